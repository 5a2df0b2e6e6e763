/*
 * Replays past races in list order: each is filtered, its card and odds are loaded, tickets are
 * built from the conditions, and their payouts are looked up and tallied. Run owns the loop, the
 * progress calls and the error handling, while race() handles one race and answers whether to go
 * on or stop. One TRace and one TKaimeKosei serve all races, so each race overwrites the state of
 * the one before; the payout reader lives for a single run. TSimulationTally turns the counts into
 * rows and totals, and needs BeginRace before AddRace for each race and Finish at the end.
 */
#include "simulation/ClassSimulationRun.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "engine/ClassHaito.h"
#include "engine/ClassRace.h"
#include "engine/ClassTempKaime.h"
#include "engine/ClassTohyoKaime.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/CheckedInt.h"
#include "platform/Dialogs.h"
#include "platform/ResultCodes.h"
#include "platform/Shell.h"

using K = Kakeshiki;

namespace {

// Throws instead of cutting the value down: 256 would otherwise become 0 and address another race.
// Run catches the exception and ends the run.
uint8_t toByte(int32_t v, const char* what) {
  if (v < 0 || v > 255)
    throw std::range_error(std::string(what) + " = " + std::to_string(v) + " : 0..255 の範囲外です");
  return static_cast<uint8_t>(v);
}

std::string raceDetail(const TSimulationRace& r) {
  return "開催日 = " + twrt::fmt::shortDate(r.KaisaiDate) + "\r\n競馬場 = " + r.JoCode +
         "\r\nレース番号 = " + std::to_string(r.RaceNo);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Conditions and counters

TanshoRitsuKeisan TSimulationRunJoken::SourceCode() const {
  // For the kind TandemixAB the stored source code is ignored.
  return TanshoRitsuKeisanKubun == TTanshoRitsuKeisanKubun::TandemixAB ? TanshoRitsuKeisan::ABV : TanshoRitsuKeisanCode;
}

twrt::Yen TSimulationCounts::Balance() const { return Payout - Purchase; }

// Hits counts winning tickets and RaceHits races with at least one: a race with three winning
// tickets adds 3 to the first and 1 to the second.
void TSimulationCounts::Add(const TSimulationCounts& c) {
  Tickets = twrt::checkedAdd(Tickets, c.Tickets);
  Races = twrt::checkedAdd(Races, c.Races);
  Hits = twrt::checkedAdd(Hits, c.Hits);
  RaceHits = twrt::checkedAdd(RaceHits, c.RaceHits);
  Purchase += c.Purchase;
  Payout += c.Payout;
}

// The bet types whose odds are needed when a ticket may be replaced by equivalent tickets of
// another type. The list includes k itself; a type without a case gives an empty list.
std::vector<K> DaiyoOddsKakeshiki(K k) {
  switch (k) {
    case K::Tansho: return {K::Tansho, K::Umatan, K::Sanrentan};
    case K::Fukusho: return {K::Fukusho, K::Wide};
    case K::Wakuren:
    // Both types share one list, so a run on either also reads the odds of the other.
    case K::Umaren: return {K::Wakuren, K::Umaren, K::Umatan};
    case K::Wide: return {K::Wide, K::Sanrenpuku};
    case K::Umatan: return {K::Umatan, K::Sanrentan};
    case K::Sanrenpuku: return {K::Sanrenpuku, K::Sanrentan};
    case K::Sanrentan: return {K::Sanrentan};
    default: return {};
  }
}

// Joins the tickets with spaces and marks with * those of a bet type other than the simulated one,
// that is, the substitutes.
std::string SimulationKaimeText(const TTohyoKaime& list, K simulated) {
  std::string text;
  for (int i = 0; i < list.Count; ++i) {
    const _TohyoKaimeWork& t = list.Kaime.at(static_cast<std::size_t>(i));
    // Tickets without a stake were not bought and stay out of the text.
    if (t.Kingaku == twrt::Yen(0)) continue;
    if (!text.empty()) text += ' ';
    if (t.Kakeshiki != simulated) text += '*';
    AppendKaime(t.Kakeshiki, t.Uma1, t.Uma2, t.Uma3, text);
    // The length is counted in bytes after each ticket. Past the limit the whole text is replaced
    // by the fixed one, not cut in the middle of a ticket.
    if (text.size() > kKaimeTextLimit) return kKaimeTasuText;
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Tallies

TSimulationTally::TSimulationTally(TShukeiTanni tanni, bool raceTekichuRitsu100, std::string jomeiText,
                                   std::function<void(TSimulationRow&&)> row)
    : tanni_(tanni),
      raceTekichuRitsu100_(raceTekichuRitsu100),
      jomeiText_(std::move(jomeiText)),
      row_(std::move(row)) {}

std::string TSimulationTally::FormatMoney(twrt::Yen yen) { return twrt::fmt::thousands(yen.value); }

// The arguments are doubles so that 1 of 4 gives 25 and not an integer 0. b must not be 0; the
// callers test it first.
std::string TSimulationTally::FormatRate(double a, double b) { return FormatFloatTrunc(1, a / b * 100) + "%"; }

// The setting decides what counts as a hit. With 10 races, of which 3 were hit by two tickets
// each, it gives 3 / 10 = 30%; without it 6 / 10 = 60%, and the rate can then exceed 100%.
std::string TSimulationTally::raceRate(const TSimulationCounts& c) const {
  if (c.Races == 0) return "0.0%";
  return FormatRate(static_cast<double>(raceTekichuRitsu100_ ? c.RaceHits : c.Hits), static_cast<double>(c.Races));
}

// `ruikei` is the caller's running balance and is advanced here, so the row shows the total
// including itself. Race rows and period rows each pass their own.
void TSimulationTally::writeRow(std::array<std::string, 5> head, const TSimulationCounts& c, twrt::Yen& ruikei) {
  const twrt::Yen balance = c.Balance();
  ruikei += balance;
  TSimulationRow row;
  // The five head cells fill positions 0 to 4; the figures follow from 5 to 10.
  std::move(head.begin(), head.end(), row.Cells.begin());
  row.Purchase = c.Purchase;
  row.Payout = c.Payout;
  row.Balance = c.Balance();
  row.Ruikei = ruikei;
  row.Cells[5] = FormatMoney(c.Purchase);
  row.Cells[6] = FormatMoney(c.Payout);
  row.Cells[7] = c.Tickets > 0 ? FormatRate(static_cast<double>(c.Hits), static_cast<double>(c.Tickets)) : "0.0%";
  row.Cells[8] = raceRate(c);
  row.Cells[9] = FormatMoney(row.Balance);
  row.Cells[10] = FormatMoney(ruikei);
  // The row is given away here, so the extremes below use the local balance and `ruikei`, not its
  // fields.
  row_(std::move(row));
  // Each extreme is replaced only by a strictly greater or smaller value.
  maxShushi_ = std::max(maxShushi_, balance);
  minShushi_ = std::min(minShushi_, balance);
  maxRuikei_ = std::max(maxRuikei_, ruikei);
  minRuikei_ = std::min(minRuikei_, ruikei);
}

// Closes the previous day or month when the date leaves it. It has to run before the race's counts
// are added, or they would land in the old period.
void TSimulationTally::BeginRace(const twrt::Date& kaisaiDate) {
  if (tanni_ != TShukeiTanni::Day && tanni_ != TShukeiTanni::Month) return;
  std::string key = twrt::fmt::shortDate(kaisaiDate);
  // The first seven characters are year and month when the date is written like 2024/05/12, giving
  // 2024/05.
  if (tanni_ == TShukeiTanni::Month) key.resize(7);
  if (key == periodKey_) return;
  // The key is empty before the first race, when there is no period to write yet.
  if (!periodKey_.empty()) writePeriodRow();
  periodKey_ = std::move(key);
}

void TSimulationTally::AddRace(const TSimulationRaceTally& race) {
  const TSimulationCounts& c = race.Counts;
  if (tanni_ == TShukeiTanni::Race)
    writeRow({twrt::fmt::shortDate(race.KaisaiDate), GetJomei(race.JoCode), std::to_string(race.RaceNo), race.KaimeText,
              c.Hits > 0 ? "的中" : "×"},
             c, raceRuikei_);
  // The period counts grow in every tally unit, but are written only for days and months.
  period_.Add(c);
  totals_.Add(c);
}

void TSimulationTally::writePeriodRow() {
  writeRow({periodKey_, jomeiText_, "", "", ""}, period_, periodRuikei_);
  // The counts restart for the next period, while periodRuikei_ carries on across periods.
  period_ = {};
}

TSimulationTotals TSimulationTally::Finish() {
  // The last period has no later race to close it, so it is written here. Clearing the key keeps a
  // second call from writing it again.
  if ((tanni_ == TShukeiTanni::Day || tanni_ == TShukeiTanni::Month) && !periodKey_.empty()) {
    writePeriodRow();
    periodKey_.clear();
  }
  TSimulationTotals t;
  // Totals-only tallies write no rows, so the extremes were never updated and their texts are left
  // alone.
  if (tanni_ != TShukeiTanni::KeiNomi) {
    t.MaxShushi = FormatMoney(maxShushi_);
    t.MinShushi = FormatMoney(minShushi_);
    t.MaxRuikei = FormatMoney(maxRuikei_);
    t.MinRuikei = FormatMoney(minRuikei_);
  }
  const TSimulationCounts& c = totals_;
  t.Counts = c;
  t.TotalKonyuKingaku = FormatMoney(c.Purchase);
  t.TotalHaraimodoshiKingaku = FormatMoney(c.Payout);
  if (c.Tickets > 0) t.TotalTenTekichuRitsu = FormatRate(static_cast<double>(c.Hits), static_cast<double>(c.Tickets));
  if (c.Races > 0) t.TotalRaceTekichuRitsu = raceRate(c);
  t.TotalShushi = FormatMoney(c.Balance());
  // Payout as a share of the purchase: 8,000 yen back from 10,000 is 80%. Without a purchase there
  // is nothing to divide by.
  t.TotalKaishuRitsu = c.Purchase > twrt::Yen{}
                           ? FormatRate(static_cast<double>(c.Payout.value), static_cast<double>(c.Purchase.value))
                           : "0%";
  t.RaceCount = std::to_string(c.Races);
  // Follows the same setting as raceRate, so that the count agrees with the rate beside it.
  t.TekichuCount = std::to_string(raceTekichuRitsu100_ ? c.RaceHits : c.Hits);
  return t;
}

// ---------------------------------------------------------------------------------------------
// The run

TSimulationRun::TSimulationRun(TdmdHL& dm, TErrorLog& log, const TConfig& config, TSimulationRunJoken joken)
    : dm_(dm), log_(log), config_(config), joken_(std::move(joken)) {
  // The race has to exist first, because the ticket builder is constructed on it.
  race_ = std::make_unique<TRace>(1, dm_, log_, TRaceSettings::FromConfig(config_));
  kosei_ = std::make_unique<TKaimeKosei>(
      *race_, joken_.Kaime, joken_.Thresholds,
      TKaimeKoseiPolicy::Simulation(joken_.DaiyoEnabled, config_.HaibunTekichuRitsuKubun));
}

TSimulationRun::~TSimulationRun() = default;

// Going codes 1 to 4 map to boxes 0 to 3, so code 2 reads the box for 稍重. Code 0, a going not
// given, is refused.
bool TSimulationRun::IsTaishoBabaJotai(int code) const {
  if (code < 1 || code > 4) return false;
  return joken_.BabaJotai[static_cast<std::size_t>(code - 1)];
}

void TSimulationRun::CalcTekichuRitsu(int option) {
  kosei_->CalcTekichuRitsu(option, joken_.GensanKeisu, joken_.ChoseiKeisu);
}

// Splits the race's total amount over the tickets just built and replaces the ticket list by the
// staked ones. NotFound means no tickets, Exception any failure; the exception is not logged here,
// as race() logs the result and leaves the race out.
int TSimulationRun::HaibunHaraimodoshiTohyoKaime() {
  TTohyoKaime& list = kosei_->TohyoKaime();
  const int n = list.Count;
  if (n == 0) return rc::NotFound;
  try {
    // Entries 0..n of the race's ticket list are cleared, so n is at most its last index.
    if (n > TRace::kKaimeLast) twrt::ThrowIndexError(n, 0, TRace::kKaimeLast);
    race_->ClearKaimeList(n);
    for (int i = 0; i < n; ++i) {
      const _TohyoKaimeWork& t = list.Kaime.at(static_cast<std::size_t>(i));
      race_->AddKaime(t.Kakeshiki, t.Uma1, t.Uma2, t.Uma3);
    }
    // The shortcut takes over stakes already computed; if it declines, the race's own split does
    // the work.
    if (!takeCandidateSplit(n)) {
      int32_t count = 0;
      twrt::Yen total;
      race_->KingakuHaibun(2, joken_.Kaime.HaibunKingaku, count, total);
    }
    // Only now may the list be emptied: takeCandidateSplit compares its stakes, and the tickets
    // live on in the race's list.
    list.Clear();
    for (int i = 0; i < n; ++i) {
      const RaceKaimeWork& w = race_->Kaime[i];
      // Tickets that got no money are dropped, so the list can end shorter than n.
      if (w.Kingaku <= twrt::Yen(0)) continue;
      const int r = list.AddKaime(w.Kakeshiki, w.Uma1, w.Uma2, w.Uma3, w.Kingaku, w.TekichuRitsu);
      if (r != rc::Ok) throw std::runtime_error("購入買い目を追加できません（" + std::to_string(r) + "）");
    }
    return rc::Ok;
  } catch (const std::exception&) {
    return rc::Exception;
  }
}

// Answers true after copying the stakes into the race's list, or false with that list unchanged,
// so that the full split can still run.
bool TSimulationRun::takeCandidateSplit(int n) {
  // The candidates were split for the same equal payout when they were staked. When the race's list holds
  // exactly those tickets in that order, each with its odds, the race's split of them gives the stakes the
  // candidates have: the split of the stakes is the same with the odds in tenths and the stakes in yen.
  const TTempKaime& temp = kosei_->TempKaime();
  const TTohyoKaime& list = kosei_->TohyoKaime();
  const twrt::Yen amount = joken_.Kaime.HaibunKingaku;
  // The amount must also cover 100 yen per ticket: 5 tickets need at least 500 yen.
  if (temp.SplitBudget() != amount || amount <= twrt::Yen{} || temp.Count != n || race_->KaimeCount != n ||
      amount < twrt::kYen100 * n)
    return false;
  for (int i = 0; i < n; ++i) {
    const _TempKaimeWork& c = temp.Kaime[static_cast<std::size_t>(i)];
    const _TohyoKaimeWork& t = list.Kaime[static_cast<std::size_t>(i)];
    const RaceKaimeWork& w = race_->Kaime[i];
    // The race keeps odds in tenths, so 35 there has to equal 3.5 in the candidate. One differing
    // ticket rejects the whole shortcut.
    if (c.Daiyo != 0 || c.Kakeshiki != w.Kakeshiki || c.Uma1 != w.Uma1 || c.Uma2 != w.Uma2 || c.Uma3 != w.Uma3 ||
        t.Kingaku != c.Kingaku || w.Sentaku != 1 || w.Odds.value <= 0 ||
        c.Odds != OddsFixed4::FromTenths(w.Odds.value) || c.Kingaku <= twrt::Yen{} || c.Kingaku > twrt::Yen(INT32_MAX))
      return false;
  }
  // Written in a second pass, once every ticket has matched, so a late mismatch cannot leave a
  // mixture of stakes.
  for (int i = 0; i < n; ++i) race_->Kaime[i].Kingaku = temp.Kaime[static_cast<std::size_t>(i)].Kingaku;
  return true;
}

// A race that is left out gets one entry here and a tallied one gets its own in race(), so skips_
// runs parallel to the race list up to the point where a run stops.
void TSimulationRun::skip(TSimulationSkip why) {
  lastSkip_ = why;
  skips_.push_back(why);
}

const std::vector<K>& TSimulationRun::ticketKakeshiki() {
  // Worked out once and kept, since it depends on the run's conditions and not on the race.
  if (!ticketKakeshiki_.empty()) return ticketKakeshiki_;
  const K k = joken_.Kaime.Kakeshiki;
  ticketKakeshiki_ = joken_.DaiyoEnabled ? DaiyoOddsKakeshiki(k) : std::vector<K>{k};
  // A 馬単 cover of a 馬連 ticket is two tickets (a 枠連 ticket has none): a fixed stake under 200 yen never buys
  // it, so its odds and payouts are never looked at.
  const TKaimeJoken& kaime = joken_.Kaime;
  if (joken_.DaiyoEnabled && (k == K::Umaren || k == K::Wakuren) && kaime.HaibunKubun == THaibunKubun::Kinto &&
      !kaime.HaibunKingakuInvalid) {
    try {
      const twrt::Yen stake =
          CalcKonyuKingaku(static_cast<int>(kaime.HaibunKubun), kaime.HaibunKingaku,
                           kosei_->Policy.HaibunTekichuRitsuKubun, 0);
      // In whole 100-yen units: 199 yen gives 1 and drops 馬単, 200 yen gives 2 and keeps it.
      if (stake.value / 100 < 2)
        ticketKakeshiki_.erase(std::remove(ticketKakeshiki_.begin(), ticketKakeshiki_.end(), K::Umatan),
                               ticketKakeshiki_.end());
    } catch (const std::exception&) {
      // Each candidate meets the failure itself.
    }
  }
  return ticketKakeshiki_;
}

// Three answers matter to the caller: Ok, NotFound to leave this race out, and Invalid to stop the
// run.
int TSimulationRun::readOdds(bool jra, TanshoRitsuKeisan source) {
  TRace& race = *race_;
  auto read = [&](K kind) { return jra ? race.ReadOddsKakeshikiJRA(kind) : race.ReadOddsKakeshikiNAR(kind); };
  // The bet types the tickets, their substitutes and the win-rate source use.
  std::vector<K> kinds = ticketKakeshiki();
  if (!IsProbabilitySource(source)) {
    // A share-rate source derives win rates from the odds of one bet type, which the tickets may
    // not need themselves. It is added unless already present.
    const K share = ShareRateKakeshiki(source);
    if (share != K::None && std::find(kinds.begin(), kinds.end(), share) == kinds.end()) kinds.push_back(share);
  }
  std::sort(kinds.begin(), kinds.end());
  if (joken_.Kaime.Hoshiki != TKaimeHoshiki::TsuJo) {
    // The target horses are chosen on the 単勝 odds, and without them the race was not sold.
    if (read(K::Tansho) != rc::Ok) return rc::Invalid;
    if (race.Hatsubai[K::Tansho] == 0) return rc::NotFound;
    // Already read above, so it is taken out to avoid reading it twice.
    kinds.erase(std::remove(kinds.begin(), kinds.end(), K::Tansho), kinds.end());
  }
  if (race.ReadOddsKakeshikiList(kinds, jra) != rc::Ok) return rc::Invalid;
  if (IsProbabilitySource(source)) {
    const std::string folder = GetTanshoRitsuKeisanFolder(source);
    const int r = jra ? race.ReadYosoOddsJRA(folder) : race.ReadYosoOddsNAR(folder);
    // A race without forecast data is only left out; any other failure stops the run.
    if (r == rc::NotFound) return rc::NotFound;
    if (r != rc::Ok) return rc::Invalid;
  }
  return rc::Ok;
}

// Takes one race from the filters to the tally. `code` is set only for Stop and CardError; each
// Next is preceded by a recorded skip reason.
TSimulationRun::Step TSimulationRun::race(const TSimulationRace& r, TSimulationTally& tally, int& code) {
  TRace& race = *race_;
  TKaimeKosei& kosei = *kosei_;
  const K k = joken_.Kaime.Kakeshiki;

  // Going; ban'ei races (200 m) have none.
  const bool allGoings = std::all_of(joken_.BabaJotai.begin(), joken_.BabaJotai.end(), [](bool b) { return b; });
  // Tested first because it needs only the row values and saves loading the race. With all boxes
  // ticked the test is bypassed, so races without a going code pass; with one box cleared they are
  // left out.
  if (r.Kyori != 200 && !allGoings &&
      !IsTaishoBabaJotai(SelectBabaJotai(r.TrackCode, r.ShibaBabaJotaiCode, r.DirtBabaJotaiCode))) {
    skip(TSimulationSkip::Going);
    return Step::Next;
  }
  const uint8_t raceNo = toByte(r.RaceNo, "レース番号");
  // This also selects the race whose payouts GetHaraimodoshi reads further down.
  if (haito_->FindRace(r.JoCode, raceNo, r.KaisaiDate) != rc::Ok) {
    skip(TSimulationSkip::NoPayout);
    return Step::Next;
  }
  // Key and runner counts are set before the card is read, so nothing of the previous race
  // identifies this one.
  race.SetRaceKey(r.JoCode, raceNo, r.KaisaiDate);
  race.SetTosu(toByte(r.TorokuTosu, "登録頭数"), toByte(r.ShussoTosu, "出走頭数"));
  if (race.ReadShutsubahyoSim() != rc::Ok) {
    code = rc::Invalid;
    return Step::CardError;
  }

  const TanshoRitsuKeisan source = joken_.SourceCode();
  // Racecourse codes up to 10 take the JRA readers, the same boundary as the area condition of the
  // search: "05" is JRA, "42" is not.
  const int odds = readOdds(StrToIntDef(r.JoCode, 0) <= 10, source);
  if (odds == rc::NotFound) {
    skip(TSimulationSkip::NoOdds);
    return Step::Next;
  }
  if (odds != rc::Ok) {
    // The reader has written its error entry.
    code = rc::Invalid;
    return Step::Stop;
  }
  if (!race.IsBetTypeOnSale(k)) {
    skip(TSimulationSkip::NotOnSale);
    return Step::Next;
  }
  race.CalcTanshoRitsu(CodeOf(source));
  race.CopyTanshoRitsu();
  // From here the race counts as simulated and its period is opened, even if it yields no tickets
  // or fails a filter. SimulatedRaces can therefore exceed the tallied races, and a day or month
  // row can show only zeros.
  ++result_.SimulatedRaces;
  tally.BeginRace(r.KaisaiDate);

  // Target horses of the styles other than 通常 are chosen on unadjusted hit rates, their tickets built on
  // adjusted ones.
  kosei.CheckYukoUmaban();
  const int option = joken_.Kaime.TekichuRitsuChoseiOption;
  if (joken_.Kaime.Hoshiki == TKaimeHoshiki::TsuJo) {
    CalcTekichuRitsu(option);
    kosei.SetTaishoUma();
  } else {
    CalcTekichuRitsu(0);
    kosei.SetTaishoUma();
    // With option 0 the unadjusted rates already in place are the final ones, so no second
    // calculation is needed.
    if (option != 0) CalcTekichuRitsu(option);
  }
  kosei.KaimeKosei(k);
  TTohyoKaime& list = kosei.TohyoKaime();
  if (list.Count == 0) {
    skip(TSimulationSkip::NoTickets);
    return Step::Next;
  }

  const TChushutsuJoken& th = joken_.Thresholds;
  // The summed hit rate is tested either against the race's average 単勝 hit rate or on its own,
  // depending on the threshold mode.
  const bool sumOk =
      th.TekichuRitsuGokeiTHTRMode
          ? th.IsTekichuRitsuGokeiTHTROk(list.TekichuRitsuGokei, race.HeikinTekichuRitsu[CodeOf(K::Tansho)])
          : th.IsTekichuRitsuGokeiOk(list.TekichuRitsuGokei);
  if (!sumOk || !th.IsKitaichiGokeiOk(kosei.Kitaichi)) {
    skip(TSimulationSkip::RaceFilter);
    return Step::Next;
  }
  // Done after the filters, which have to see the sums of the tickets as built, before this step
  // drops any without a stake.
  if (joken_.Kaime.HaibunKubun == THaibunKubun::KintoHaraimodoshi) {
    const int h = HaibunHaraimodoshiTohyoKaime();
    if (h != rc::Ok) {
      log_.AddTagLog("馬券シミュレーション", "均等払い戻しの金額配分ができないためレースを除外しました（" +
                                                 twrt::fmt::shortDate(r.KaisaiDate) + " " + GetJomei(r.JoCode) + " " +
                                                 std::to_string(r.RaceNo) + "R：" + std::to_string(list.Count) +
                                                 "点、結果 " + std::to_string(h) + "）");
      skip(TSimulationSkip::HaibunFailed);
      return Step::Next;
    }
  }

  TSimulationRaceTally t;
  t.KaisaiDate = r.KaisaiDate;
  t.JoCode = r.JoCode;
  t.RaceNo = r.RaceNo;
  TSimulationCounts& c = t.Counts;
  c.Races = 1;
  c.Tickets = list.Count;
  c.Purchase = list.GokeiKingaku;
  for (int i = 0; i < list.Count; ++i) {
    const _TohyoKaimeWork& ticket = list.Kaime.at(static_cast<std::size_t>(i));
    const twrt::Yen pay = haito_->GetHaraimodoshi(ticket.Kakeshiki, ticket.Uma1, ticket.Uma2, ticket.Uma3);
    if (pay > twrt::Yen{}) {
      // The payout is multiplied by the ticket's Kosu: 350 yen with a Kosu of 3 adds 1,050 yen.
      c.Payout += pay * ticket.Kosu;
      ++c.Hits;
    }
  }
  c.RaceHits = c.Hits > 0 ? 1 : 0;
  // Only race rows show the tickets, so other tallies skip building the text.
  if (joken_.ShukeiTanni == TShukeiTanni::Race) t.KaimeText = SimulationKaimeText(list, k);
  tally.AddRace(t);
  lastSkip_ = TSimulationSkip::Tallied;
  skips_.push_back(TSimulationSkip::Tallied);
  return Step::Tallied;
}

// Returns a reference to the member result, which the next call resets. Cancelling or a failure
// ends the run without totals, but rows already delivered remain.
const TSimulationResult& TSimulationRun::Run(const std::vector<TSimulationRace>& races, TSimulationProgress& progress) {
  result_ = TSimulationResult{};
  skips_.clear();
  lastSkip_ = TSimulationSkip::Tallied;
  TSimulationTally tally(joken_.ShukeiTanni, config_.RaceTekichuRitsu100, joken_.JomeiText,
                         [&](TSimulationRow&& row) {
                           // A row the progress object accepts is its own to keep; otherwise it is
                           // collected in the result.
                           if (!progress.Row(row)) result_.Rows.push_back(std::move(row));
                         });
  const TSimulationRace* current = nullptr;
  // The races are past ones: their cards and payouts are read a day at once (only the payouts of the bet types
  // the tickets can have), and each day file is checked once.
  struct CardsByDay {
    TRace& race;
    explicit CardsByDay(TRace& r) : race(r) { race.ReadPastDays(true); }
    // The destructor switches day reading off on each way out, including early returns and
    // exceptions.
    ~CardsByDay() { race.ReadPastDays(false); }
  } cardsByDay{*race_};
  try {
    haito_ = std::make_unique<THaito>(&dm_);
    uint8_t kinds = 0;
    // Bit code - 1 stands for a bet type, so codes 1 and 6 give 1 + 32 = 33. The eight codes just
    // fit the byte.
    for (K t : ticketKakeshiki())
      if (CodeOf(t) >= 1 && CodeOf(t) <= 8) kinds |= static_cast<uint8_t>(1u << (CodeOf(t) - 1));
    haito_->ReadByDay(kinds);
    const int n = static_cast<int>(races.size());
    for (int i = 0; i < n; ++i) {
      // Cleared so that an exception from the progress calls is not logged with the details of the
      // previous race.
      current = nullptr;
      progress.Step(i + 1, n);
      if (progress.Cancelled()) {
        haito_.reset();
        result_.Code = rc::Cancelled;
        progress.Finished();
        return result_;
      }
      current = &races[static_cast<std::size_t>(i)];
      int code = rc::Ok;
      const Step step = race(*current, tally, code);
      if (step == Step::Stop || step == Step::CardError) {
        haito_.reset();
        result_.Code = code;
        // Progress is ended before the message box opens. A Stop shows no message here, as the
        // odds reader has already written its error entry.
        progress.Finished();
        if (step == Step::CardError) {
          twrt::dialogs().message(twrt::MsgType::Error, std::string(kCardErrorMessage) + "\r\n\r\n開催年月日：" +
                                                            twrt::fmt::shortDate(current->KaisaiDate) + "\r\n競馬場：" +
                                                            GetJomei(current->JoCode) + "\r\nレース番号：" +
                                                            std::to_string(current->RaceNo));
        }
        return result_;
      }
    }
    // A failure while totalling belongs to no single race.
    current = nullptr;
    result_.Totals = tally.Finish();
    result_.HasTotals = true;
    haito_.reset();
  } catch (const std::exception& e) {
    // The payout reader is released on every exit, before progress is told that the run has
    // finished.
    haito_.reset();
    result_.Code = rc::Exception;
    result_.HasTotals = false;
    result_.Totals = {};
    progress.Finished();
    log_.AddErrorLog(rc::Exception, kTokeiProcess, ExceptionText(e), current ? raceDetail(*current) : std::string());
    return result_;
  }
  progress.Finished();
  // Appears when no race got as far as building tickets. Races that did but bought nothing give
  // zero totals without this warning.
  if (result_.SimulatedRaces == 0) twrt::dialogs().message(twrt::MsgType::Warning, kNoSimulatedRaceMessage);
  if (config_.SimulationEndSound && !config_.SimulationEndSoundFileName.empty()) {
    std::filesystem::path sound(config_.SimulationEndSoundFileName);
    // A relative file name is taken from the application's folder, not from the current directory.
    if (sound.is_relative()) sound = std::filesystem::path(config_.AppPath) / sound;
    std::error_code ec;
    // The error_code form answers false for a path that cannot be examined instead of throwing,
    // which matters because this lies outside the try block.
    if (std::filesystem::is_regular_file(sound, ec)) twrt::shell().playSound(sound.string());
  }
  return result_;
}
