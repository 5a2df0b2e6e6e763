/*
 * Turns the figures of one race into the list of tickets to buy for one bet type. The rates must
 * be calculated before the target horses are chosen, because the horse rules read the ranks and
 * per-horse rates of the race object. The enumerator of the bet type and style then walks the
 * combinations; each one that passes the hit-rate, expected-value and odds tests goes into the
 * temporary list, either as itself or as a marked substitute. The decision step narrows that list,
 * expands substitutes into their covers and fills the vote list. The race object is shared working
 * storage throughout, so its substitute result and cover list hold just the latest candidate.
 */
#include "engine/ClassKaimeKosei.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "engine/ClassAutoHandleJoken.h"
#include "engine/ClassRace.h"
#include "frame/ClassErrorLog.h"
#include "platform/DateTime.h"
#include "platform/ResultCodes.h"

using K = Kakeshiki;

namespace {

// Done tables and detail marks: horses 0..24 in each of three legs.
constexpr int kSide = TKaimeKosei::kMaxUma + 1;
// With 24 horses the side is 25, so a table over three legs has 25 * 25 * 25 = 15625 cells; index
// 0 of each leg stands for an unused leg.
constexpr int kTriples = kSide * kSide * kSide;
// Flat index of a combination. Pair tables have kSide * kSide cells and therefore pass 0 as the
// first leg: at(0, 3, 7) = 3 * 25 + 7 = 82, while at(3, 7) = 2050 would lie outside them. That
// second form is for the three-leg mark table, where pairs are stored with c = 0.
int at(int a, int b, int c = 0) { return (a * kSide + b) * kSide + c; }

// A rule text as a number; empty or no number gives the default.
double num(const std::string& text, double def) {
  const auto d = twrt::parse::decimal(text);
  return d ? *d : def;
}

bool single(K k) { return k == K::Tansho || k == K::Fukusho; }

// Ends an enumerator's prepared checks however it leaves.
struct PreparedEnd {
  // A reference to prep_.on, so the flag drops on a normal return, an early return and an
  // exception alike. Were it left on, a later direct check would take the stake prepared for an
  // earlier enumeration.
  bool& on;
  ~PreparedEnd() { on = false; }
};

// DaiyoEnabled is indexed by bet type code 1..8; a code outside that range counts as switched off
// instead of reading past the table.
bool daiyoOn(const TKaimeKoseiPolicy& p, K k) {
  const int code = CodeOf(k);
  return code >= 1 && code <= 8 && p.DaiyoEnabled[code];
}

}  // namespace

// One switch covers all the bet types here. UsedRatesOnly lets CalcTekichuRitsu skip the steps
// whose cells the tickets do not read.
TKaimeKoseiPolicy TKaimeKoseiPolicy::Simulation(bool daiyoEnabled, int haibunTekichuRitsuKubun) {
  TKaimeKoseiPolicy p;
  p.DaiyoEnabled.fill(daiyoEnabled);
  p.HaibunTekichuRitsuKubun = haibunTekichuRitsuKubun;
  p.UsedRatesOnly = true;
  return p;
}

// The incoming switches are 0-based and the policy's are indexed by code, so daiyoEnabled[0] lands
// in DaiyoEnabled[1]. The usable-horse limit of 18 makes yuko throw for a higher number, and
// prepare then leaves its shortcut off for a bigger field.
TKaimeKoseiPolicy TKaimeKoseiPolicy::AutoHandle(const std::array<bool, 8>& daiyoEnabled, bool daiyo1UmatanOnly,
                                                bool daiyo4UmatanOnly, int haibunTekichuRitsuKubun,
                                                twrt::Yen jogenKingaku, uint8_t jogenKingakuKubun,
                                                TKaimeDetailLog* detailLog) {
  TKaimeKoseiPolicy p;
  p.YukoUmabanMax = 18;
  p.HaibunTekichuRitsuKubun = haibunTekichuRitsuKubun;
  for (int k = 1; k <= 8; ++k) p.DaiyoEnabled[k] = daiyoEnabled[static_cast<std::size_t>(k - 1)];
  p.Daiyo1UmatanOnly = daiyo1UmatanOnly;
  p.Daiyo4UmatanOnly = daiyo4UmatanOnly;
  p.RoundTanshoKitaichi = false;
  p.FormationLeg3TriplesOnly = true;
  p.JogenKingaku = jogenKingaku;
  p.JogenKingakuKubun = jogenKingakuKubun;
  p.ErrorNoDialog = true;
  p.KenshoProcess = "自動運転 - ";
  p.KoseiProcess = "自動運転 - 買い目構成";
  p.KetteiProcess = "自動運転 - 投票買い目の決定";
  p.DetailLog = detailLog;
  return p;
}

// The lists belong to this object, and temp_ and tohyo_ point at them, so the rest of the code
// works the same with owned and borrowed lists. The race is held by reference and has to outlive
// the object.
TKaimeKosei::TKaimeKosei(TRace& race, TKaimeJoken joken, TChushutsuJoken thresholds, TKaimeKoseiPolicy policy)
    : Joken(std::move(joken)),
      Thresholds(thresholds),
      Policy(std::move(policy)),
      race_(race),
      ownTemp_(std::make_unique<TTempKaime>()),
      ownTohyo_(std::make_unique<TTohyoKaime>()),
      temp_(ownTemp_.get()),
      tohyo_(ownTohyo_.get()) {}

// Works on the caller's lists, which must outlive this object; KaimeKosei empties both at its
// start, so anything the caller still needs has to be taken out before.
TKaimeKosei::TKaimeKosei(TRace& race, TTempKaime& tempKaime, TTohyoKaime& tohyoKaime, TKaimeJoken joken,
                         TChushutsuJoken thresholds, TKaimeKoseiPolicy policy)
    : Joken(std::move(joken)),
      Thresholds(thresholds),
      Policy(std::move(policy)),
      race_(race),
      temp_(&tempKaime),
      tohyo_(&tohyoKaime) {}

TKaimeKosei::~TKaimeKosei() = default;

// ---------------------------------------------------------------------------------------------
// Horses

void TKaimeKosei::CheckYukoUmaban() { YukoUmaban.fill(true); }

// Number of entries, used as the upper bound of the horse loops. Throwing above kMaxUma keeps the
// fixed tables of kSide cells from being indexed out of range; 0 entries simply means that no loop
// runs.
int TKaimeKosei::tosu() const {
  if (race_.TorokuTosu > kMaxUma) twrt::ThrowIndexError(race_.TorokuTosu, 1, kMaxUma);
  return race_.TorokuTosu;
}

// A number outside 1..YukoUmabanMax is a failure, not an unusable horse. With a limit of 18 and 19
// entries, the 単勝 loop throws on reaching horse 19 and buildGuarded turns that into rc::Exception.
bool TKaimeKosei::yuko(int h) const {
  if (h < 1 || h > Policy.YukoUmabanMax) twrt::ThrowIndexError(h, 1, Policy.YukoUmabanMax);
  return YukoUmaban[h];
}

// Fills one row of flags per leg from the rules of the style: 流し has the axis in leg 1 and the
// partners in leg 2, ボックス uses leg 1 alone, フォーメーション has one row per column. Rows without a rule
// stay false. The ranks and rates it reads must already have been calculated for this race.
int TKaimeKosei::SetTaishoUma() {
  for (auto& l : TaishoUma) l.fill(false);
  try {
    const int n = tosu();
    auto apply = [&](int l, const TTaishoUmaRule& r, bool tsujo) {
      for (int h = 1; h <= n; ++h) {
        const RaceUmaWork& u = race_.Uma[h];
        // Both ends of the rank range count; left empty, they mean 1 to 99.
        if (u.RuleRank < num(r.RuleNumOrder1, 1) || u.RuleRank > num(r.RuleNumOrder2, 99)) continue;
        const double rate = r.RitsuKubun == 1 ? u.RenshoRitsu : r.RitsuKubun == 2 ? u.FukushoRitsu : u.TanshoRitsu;
        double lo = num(r.Ritsu1, 0), hi = num(r.Ritsu2, 100);
        // The limits become multiples of the race's average 単勝 hit rate, whichever rate the rule
        // compares: an average of 8 with factors 0.5 and 2 gives 4 to 16.
        if (r.HeikinTekichuRitsu) {
          const double average = race_.HeikinTekichuRitsu[K::Tansho];
          lo = num(r.HeikinTekichuRitsuKeisu1, 0) * average;
          hi = num(r.HeikinTekichuRitsuKeisu2, 99999) * average;
        }
        // The lower limit is included and the upper one is not, so with 5 to 10 a rate of 5 passes
        // and 10 does not. Adjoining ranges therefore never pick the same horse twice. The negated
        // form also rejects a rate that is not a number.
        if (!(rate >= lo && rate < hi)) continue;
        if (!tsujo) {
          // The rule text is brought to the scale of the stored integer, so a text of 80 is
          // compared as 800000. The product of a decimal fraction may miss the whole number by a
          // tiny amount, which decides a comparison at the very limit; the policy says whether it
          // is rounded first.
          double elo = num(r.TanshoKitaichi1, 0) * 10000, ehi = num(r.TanshoKitaichi2, 999999) * 10000;
          if (Policy.RoundTanshoKitaichi) {
            elo = static_cast<double>(twrt::RoundHalfEven(elo));
            ehi = static_cast<double>(twrt::RoundHalfEven(ehi));
          }
          const double e = static_cast<double>(race_.Tansho[h].Kitaichi.value);
          if (!(e >= elo && e < ehi)) continue;
        }
        TaishoUma[l][h] = true;
      }
    };
    const TTaishoUmaJoken& t = Joken.TaishoUma;
    switch (Joken.Hoshiki) {
      // The 通常 rule is the one that skips the expected-value range; rank and rate still apply.
      case TKaimeHoshiki::TsuJo: apply(1, t.TsuJo, true); break;
      case TKaimeHoshiki::Nagashi:
        apply(1, t.NagashiJiku, false);
        apply(2, t.NagashiAite, false);
        break;
      case TKaimeHoshiki::Box: apply(1, t.Box, false); break;
      case TKaimeHoshiki::Formation:
        apply(1, t.Frm[0], false);
        apply(2, t.Frm[1], false);
        // Leg 3 is read by the triple enumerators alone, so for a pair bet type its row may stay
        // false without changing the tickets.
        if (!Policy.FormationLeg3TriplesOnly || Joken.Kakeshiki == K::Sanrenpuku || Joken.Kakeshiki == K::Sanrentan)
          apply(3, t.Frm[2], false);
        break;
      default: break;
    }
  } catch (const std::exception&) {
    // A failure halfway would leave some legs chosen and others not; clearing them all means no
    // ticket can be built from a partial choice.
    for (auto& l : TaishoUma) l.fill(false);
    return rc::Exception;
  }
  return rc::Ok;
}

// Calculates as little as the tickets need. The two short routes serve a policy with
// UsedRatesOnly; otherwise it is the bet type alone, or all bet types when horse rules or
// substitutes read further cells. A bet type code outside 1..8 also falls back to all of them.
void TKaimeKosei::CalcTekichuRitsu(int option, twrt::FixCoef gensanKeisu, twrt::FixCoef choseiKeisu) {
  const K k = Joken.Kakeshiki;
  const int code = CodeOf(k);
  // The rule ranks and per-horse rates read the 馬連 and ３連 steps, so the target horses need every bet type.
  const bool perHorse = Joken.Hoshiki != TKaimeHoshiki::TsuJo || single(k);
  const bool daiyo = daiyoOn(Policy, k);
  if (Policy.UsedRatesOnly && !daiyo && Joken.Hoshiki == TKaimeHoshiki::TsuJo && k == K::Tansho &&
      Joken.TaishoUma.TsuJo.RitsuKubun != 2) {
    // The tickets read their own cells; the horse rule reads the win rates, or as 連勝率 the 馬連 cells (the pair
    // step). Only a 複勝率 rule needs the triple step.
    race_.CalcTekichuRitsuFailingAsAll(Joken.TaishoUma.TsuJo.RitsuKubun == 1 ? K::Umaren : K::Tansho, option,
                                       gensanKeisu, choseiKeisu);
    race_.CalcKumibanKitaichi(K::Tansho);
    race_.CalcRuleRanking();
    race_.CalcUmabetsuRitsu();
    return;
  }
  // Without perHorse the style is 通常 and the bet type has several legs. Its enumerators never ask
  // for the target horses, so ranks and per-horse rates are left uncalculated on this route.
  if (daiyo && !perHorse && Policy.UsedRatesOnly && (k == K::Wakuren || k == K::Umaren)) {
    // The pair step writes the 枠連, 馬連 and 馬単 cells, all that these tickets and their covers read.
    race_.CalcTekichuRitsuFailingAsAll(k, option, gensanKeisu, choseiKeisu);
    for (K t : {K::Wakuren, K::Umaren, K::Umatan}) race_.CalcKumibanKitaichi(t);
    return;
  }
  const bool all = perHorse || daiyo || code < 1 || code > 8;
  const KakeshikiSelection which = all ? KakeshikiSelection::All() : KakeshikiSelection(k);
  race_.CalcTekichuRitsu(which, option, gensanKeisu, choseiKeisu);
  race_.CalcKumibanKitaichi(which);
  if (perHorse) {
    race_.CalcRuleRanking();
    race_.CalcUmabetsuRitsu();
  }
}

// ---------------------------------------------------------------------------------------------
// Construction

int TKaimeKosei::KaimeKosei(K kakeshiki) {
  // Both lists are emptied first because they may be borrowed or left from an earlier race, and
  // the builders only append. On an error return the temporary list keeps what had been added up
  // to then.
  temp_->Clear();
  tohyo_->Clear();
  DaiyoPairs.clear();
  Kitaichi = 0;
  if (Policy.DetailLog) {
    Policy.DetailLog->WriteDetail("  買い目   的中率      期待値    オッズ");
    Policy.DetailLog->WriteDetail(std::string(42, '-'));
  }
  int r = build(kakeshiki);
  if (r != rc::Ok) return r;
  if (Policy.DetailLog) Policy.DetailLog->WriteDetail(std::string(42, '-'));
  // An equal payout depends on the odds of all the chosen tickets together, so the stakes can be
  // split only once the list is complete. This must precede KaimeKettei, which tries the
  // substitutes on the split stakes.
  if (Joken.HaibunKubun == THaibunKubun::KintoHaraimodoshi) {
    r = temp_->KingakuHaibun(2, Joken.HaibunKingaku);
    if (r != rc::Ok) return r;
  }
  return KaimeKettei(kakeshiki);
}

int TKaimeKosei::build(K k) {
  switch (k) {
    case K::Tansho: return buildGuarded(k, &TKaimeKosei::KaimeKoseiTansho);
    case K::Fukusho: return buildGuarded(k, &TKaimeKosei::KaimeKoseiFukusho);
    case K::Wakuren: return buildGuarded(k, &TKaimeKosei::KaimeKoseiWakuren);
    case K::Umaren: return buildGuarded(k, &TKaimeKosei::KaimeKoseiUmaren);
    case K::Wide: return buildGuarded(k, &TKaimeKosei::KaimeKoseiWide);
    case K::Umatan: return buildGuarded(k, &TKaimeKosei::KaimeKoseiUmatan);
    case K::Sanrenpuku: return buildGuarded(k, &TKaimeKosei::KaimeKoseiSanrenpuku);
    case K::Sanrentan: return buildGuarded(k, &TKaimeKosei::KaimeKoseiSanrentan);
    default: return rc::Invalid;
  }
}

// True for the builders that write their detail row as each combination is checked and report a
// failure themselves. For the others dispatch writes all the rows afterwards, and kenshoFailed
// logs the failing combination with its horses. The two log paths rely on this one answer, so a
// combination gets one row and one error entry.
bool TKaimeKosei::selfChecking(K k) const {
  return k == K::Tansho || k == K::Fukusho || k == K::Wakuren || Joken.Hoshiki == TKaimeHoshiki::TsuJo;
}

// Turns an exception of a builder into a result code. The entry is written here for self-checking
// builders with a process name; a failed combination of the other builders has already been logged
// by kenshoFailed and arrives as a plain result code.
int TKaimeKosei::buildGuarded(K k, Builder builder) {
  try {
    return (this->*builder)();
  } catch (const std::exception& e) {
    if (selfChecking(k) && !Policy.KoseiProcess.empty())
      logError(Policy.KoseiProcess + "（" + GetKakeshikiName(k) + "）", twrt::errorText(e));
    return rc::Exception;
  }
}

// The enumerator of the style, with the detail rows of every combination after it when the style is not 通常.
int TKaimeKosei::dispatch(K k, Builder tsujo, Builder nagashi, Builder box, Builder formation) {
  // A style without an enumerator stays nullptr and ends in rc::Invalid, before any mark or row is
  // written.
  Builder f = nullptr;
  switch (Joken.Hoshiki) {
    case TKaimeHoshiki::TsuJo: f = tsujo; break;
    case TKaimeHoshiki::Nagashi: f = nagashi; break;
    case TKaimeHoshiki::Box: f = box; break;
    case TKaimeHoshiki::Formation: f = formation; break;
    default: break;
  }
  if (!f) return rc::Invalid;
  const bool rows = Policy.DetailLog && Joken.Hoshiki != TKaimeHoshiki::TsuJo;
  // The mark table has to be sized before the enumerator runs, since mark ignores a table of
  // another size. The rows are written even when the enumerator fails, with the marks reached so
  // far.
  if (rows) marks_.assign(kTriples, false);
  const int r = (this->*f)();
  if (rows) detailRows(k);
  return r;
}

int TKaimeKosei::KaimeKoseiTansho() { return tanshoFukusho(K::Tansho); }
int TKaimeKosei::KaimeKoseiFukusho() { return tanshoFukusho(K::Fukusho); }

// Walks all usable horses, not just the targets: the target test sits in kenshoCell after the
// detail row, so a horse that the rule rejected still appears in the log.
int TKaimeKosei::tanshoFukusho(K k) {
  const int n = tosu();
  for (int h = 1; h <= n; ++h) {
    if (!yuko(h)) continue;
    const int r = kenshoTail(k, h, 0, 0);
    if (r != rc::Ok) return r;
  }
  return rc::Ok;
}

int TKaimeKosei::KaimeKoseiWakuren() {
  const int n = tosu();
  // Usable running horses per frame, indexed 1..8.
  std::array<int, 9> running{};
  for (int h = 1; h <= n; ++h) {
    const RaceUmaWork& u = race_.Uma[h];
    if (u.Status == 0 && yuko(h) && u.Wakuban >= 1 && u.Wakuban <= 8) ++running[u.Wakuban];
  }
  for (int f1 = 1; f1 <= 8; ++f1)
    for (int f2 = f1; f2 <= 8; ++f2) {
      // A ticket on one frame twice needs two runners in it. With one runner in frame 3 and two in
      // frame 5, 3-3 is skipped while 3-5 and 5-5 are checked.
      if (f1 == f2 ? running[f1] < 2 : running[f1] < 1 || running[f2] < 1) continue;
      const int r = kenshoTail(K::Wakuren, f1, f2, 0);
      if (r != rc::Ok) return r;
    }
  return rc::Ok;
}

// フォーメーション shares the 流し enumerator: the order of a pair does not matter, so both styles mean
// every leg-1 horse with every different leg-2 horse.
int TKaimeKosei::KaimeKoseiUmaren() {
  return dispatch(K::Umaren, &TKaimeKosei::KaimeKoseiUmarenTsuJo, &TKaimeKosei::KaimeKoseiUmarenNagashi,
                  &TKaimeKosei::KaimeKoseiUmarenBox, &TKaimeKosei::KaimeKoseiUmarenNagashi);
}
int TKaimeKosei::KaimeKoseiWide() {
  return dispatch(K::Wide, &TKaimeKosei::KaimeKoseiWideTsuJo, &TKaimeKosei::KaimeKoseiWideNagashi,
                  &TKaimeKosei::KaimeKoseiWideBox, &TKaimeKosei::KaimeKoseiWideNagashi);
}
int TKaimeKosei::KaimeKoseiUmatan() {
  return dispatch(K::Umatan, &TKaimeKosei::KaimeKoseiUmatanTsuJo, &TKaimeKosei::KaimeKoseiUmatanNagashi,
                  &TKaimeKosei::KaimeKoseiUmatanBox, &TKaimeKosei::KaimeKoseiUmatanFormation);
}
int TKaimeKosei::KaimeKoseiSanrenpuku() {
  // ３連複 has no 流し.
  return dispatch(K::Sanrenpuku, &TKaimeKosei::KaimeKoseiSanrenpukuTsuJo, nullptr,
                  &TKaimeKosei::KaimeKoseiSanrenpukuBox, &TKaimeKosei::KaimeKoseiSanrenpukuFormation);
}
int TKaimeKosei::KaimeKoseiSanrentan() {
  return dispatch(K::Sanrentan, &TKaimeKosei::KaimeKoseiSanrentanTsuJo, &TKaimeKosei::KaimeKoseiSanrentanNagashi,
                  &TKaimeKosei::KaimeKoseiSanrentanBox, &TKaimeKosei::KaimeKoseiSanrentanFormation);
}

// ---- 馬連, ワイド

int TKaimeKosei::pairs(K k, TKaimeHoshiki style) {
  const int n = tosu();
  prepare(k);
  const PreparedEnd end{prep_.on};
  // Collecting the pairs first removes doubles when a horse is in both legs. With leg 1 = {3, 5}
  // and leg 2 = {3, 5, 7}, both 3-5 and 5-3 set the cell of 3-5, and the tickets come out once
  // each as 3-5, 3-7, 5-7.
  std::array<bool, kSide * kSide> done{};
  if (style == TKaimeHoshiki::Nagashi) {
    // Every pair of a leg-1 and a different leg-2 horse, then tested in ascending order.
    for (int a = 1; a <= n; ++a)
      for (int b = 1; b <= n; ++b)
        if (leg(1, a) && leg(2, b) && a != b)
          done[static_cast<std::size_t>(at(0, std::min(a, b), std::max(a, b)))] = true;
  }
  for (int i = 1; i < n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      if (style == TKaimeHoshiki::Nagashi && !done[static_cast<std::size_t>(at(0, i, j))]) continue;
      if (style == TKaimeHoshiki::Box && !(leg(1, i) && leg(1, j))) continue;
      const int r = candidate(k, i, j, 0);
      if (r != rc::Ok) return r;
    }
  return rc::Ok;
}

int TKaimeKosei::KaimeKoseiUmarenTsuJo() { return pairs(K::Umaren, TKaimeHoshiki::TsuJo); }
int TKaimeKosei::KaimeKoseiUmarenNagashi() { return pairs(K::Umaren, TKaimeHoshiki::Nagashi); }
int TKaimeKosei::KaimeKoseiUmarenBox() { return pairs(K::Umaren, TKaimeHoshiki::Box); }
int TKaimeKosei::KaimeKoseiWideTsuJo() { return pairs(K::Wide, TKaimeHoshiki::TsuJo); }
int TKaimeKosei::KaimeKoseiWideNagashi() { return pairs(K::Wide, TKaimeHoshiki::Nagashi); }
int TKaimeKosei::KaimeKoseiWideBox() { return pairs(K::Wide, TKaimeHoshiki::Box); }

// ---- 馬単

int TKaimeKosei::umatan(TKaimeHoshiki style) {
  const int n = tosu();
  const bool multi = style == TKaimeHoshiki::Nagashi && Joken.TaishoUma.NagashiMulti;
  prepare(K::Umatan);
  const PreparedEnd end{prep_.on};
  std::array<bool, kSide * kSide> done{};
  // Checks an order at most once with success. rc::Ok also covers a rejected candidate, which is
  // thus not checked again. A failed order stays open: a マルチ order whose failure was ignored is
  // tried again if the loop later reaches it as a regular order, and then the failure counts.
  auto once = [&](int a, int b) {
    bool& d = done[static_cast<std::size_t>(at(0, a, b))];
    if (d) return rc::Ok;
    const int r = candidate(K::Umatan, a, b, 0);
    if (r == rc::Ok) d = true;
    return r;
  };
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= n; ++b) {
      if (a == b) continue;
      switch (style) {
        case TKaimeHoshiki::TsuJo: break;
        case TKaimeHoshiki::Box:
          // Takes each pair once with the smaller number first; the reverse order follows directly
          // below, giving 1-2, 2-1, 1-3, 3-1.
          if (a > b || !leg(1, a) || !leg(1, b)) continue;
          break;
        default:  // 流し and フォーメーション: a leg-1 horse before a leg-2 horse
          if (!leg(1, a) || !leg(2, b)) continue;
          break;
      }
      int r = once(a, b);
      if (r != rc::Ok) return r;
      if (style == TKaimeHoshiki::Box) {
        r = once(b, a);
        if (r != rc::Ok) return r;
      }
      if (multi) once(b, a);  // the マルチ order goes on whatever its check gives
    }
  // The reversed orders were added between the regular ones, such as 1-5, 5-1, 1-7, 7-1. The other
  // styles need no sorting here.
  if (multi) temp_->SortByUmaban();
  return rc::Ok;
}

int TKaimeKosei::KaimeKoseiUmatanTsuJo() { return umatan(TKaimeHoshiki::TsuJo); }
int TKaimeKosei::KaimeKoseiUmatanNagashi() { return umatan(TKaimeHoshiki::Nagashi); }
int TKaimeKosei::KaimeKoseiUmatanBox() { return umatan(TKaimeHoshiki::Box); }
int TKaimeKosei::KaimeKoseiUmatanFormation() { return umatan(TKaimeHoshiki::Formation); }

// ---- ３連複

int TKaimeKosei::sanrenpuku(TKaimeHoshiki style) {
  const int n = tosu();
  prepare(K::Sanrenpuku);
  const PreparedEnd end{prep_.on};
  std::vector<bool> done;
  if (style == TKaimeHoshiki::Formation) {
    // Every triple of one horse from each column, in ascending order, then tested in ascending order.
    done.assign(kTriples, false);
    for (int a = 1; a <= n; ++a)
      for (int b = 1; b <= n; ++b)
        for (int c = 1; c <= n; ++c) {
          if (!leg(1, a) || !leg(2, b) || !leg(3, c) || a == b || a == c || b == c) continue;
          int o1, o2, o3;
          SortUmaban3(a, b, c, o1, o2, o3);
          // Sorted legs make different picks meet in one cell: with columns {1, 2}, {1, 2} and
          // {3}, the picks 1-2-3 and 2-1-3 both mark 1-2-3, which is then tested once.
          done[static_cast<std::size_t>(at(o1, o2, o3))] = true;
        }
  }
  for (int i = 1; i <= n - 2; ++i)
    for (int j = i + 1; j <= n - 1; ++j)
      for (int k = j + 1; k <= n; ++k) {
        if (style == TKaimeHoshiki::Formation && !done[static_cast<std::size_t>(at(i, j, k))]) continue;
        if (style == TKaimeHoshiki::Box && !(leg(1, i) && leg(1, j) && leg(1, k))) continue;
        const int r = candidate(K::Sanrenpuku, i, j, k);
        if (r != rc::Ok) return r;
      }
  return rc::Ok;
}

int TKaimeKosei::KaimeKoseiSanrenpukuTsuJo() { return sanrenpuku(TKaimeHoshiki::TsuJo); }
int TKaimeKosei::KaimeKoseiSanrenpukuBox() { return sanrenpuku(TKaimeHoshiki::Box); }
int TKaimeKosei::KaimeKoseiSanrenpukuFormation() { return sanrenpuku(TKaimeHoshiki::Formation); }

// ---- ３連単

int TKaimeKosei::sanrentan(TKaimeHoshiki style) {
  const int n = tosu();
  prepare(K::Sanrentan);
  const PreparedEnd end{prep_.on};
  auto check = [&](int a, int b, int c) { return candidate(K::Sanrentan, a, b, c); };
  switch (style) {
    case TKaimeHoshiki::TsuJo:
    case TKaimeHoshiki::Formation:
      for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b)
          for (int c = 1; c <= n; ++c) {
            if (a == b || a == c || b == c) continue;
            if (style == TKaimeHoshiki::Formation && !(leg(1, a) && leg(2, b) && leg(3, c))) continue;
            const int r = check(a, b, c);
            if (r != rc::Ok) return r;
          }
      return rc::Ok;
    case TKaimeHoshiki::Box:
      for (int i = 1; i <= n - 2; ++i)
        for (int j = i + 1; j <= n - 1; ++j)
          for (int k = j + 1; k <= n; ++k) {
            if (!leg(1, i) || !leg(1, j) || !leg(1, k)) continue;
            const int orders[6][3] = {{i, j, k}, {i, k, j}, {j, i, k}, {j, k, i}, {k, i, j}, {k, j, i}};
            for (const auto& o : orders) {
              const int r = check(o[0], o[1], o[2]);
              if (r != rc::Ok) return r;
            }
          }
      return rc::Ok;
    case TKaimeHoshiki::Nagashi: {
      const bool multi = Joken.TaishoUma.NagashiMulti;
      std::vector<bool> done(kTriples, false);
      auto once = [&](int a, int b, int c) {
        // An element of vector<bool> is a proxy object, so this named reference type is what lets
        // the assignment below write through to the table.
        std::vector<bool>::reference d = done[static_cast<std::size_t>(at(a, b, c))];
        if (d) return rc::Ok;
        const int r = check(a, b, c);
        if (r == rc::Ok) d = true;
        return r;
      };
      for (int a = 1; a <= n; ++a) {
        if (!leg(1, a)) continue;
        // The partners are taken as b < c, and both orders behind the axis are then checked. Axis
        // 4 with partners 2 and 6 gives 4-2-6 and 4-6-2; マルチ adds 2-4-6, 2-6-4, 6-4-2 and 6-2-4.
        // With several axis horses the same order can come up again, which the done table absorbs.
        for (int b = 1; b <= n - 1; ++b)
          for (int c = b + 1; c <= n; ++c) {
            if (!leg(2, b) || !leg(2, c) || b == a || c == a) continue;
            for (const auto& o : {std::array<int, 3>{a, b, c}, std::array<int, 3>{a, c, b}}) {
              const int r = once(o[0], o[1], o[2]);
              if (r != rc::Ok) return r;
            }
            if (!multi) continue;
            const int orders[4][3] = {{b, a, c}, {b, c, a}, {c, a, b}, {c, b, a}};
            for (const auto& o : orders) once(o[0], o[1], o[2]);  // マルチ orders go on whatever they give
          }
      }
      // Needed even without マルチ, because axis 4 with partners 2, 6 and 8 yields 4-2-6, 4-6-2,
      // 4-2-8 in that sequence.
      temp_->SortByUmaban();
      return rc::Ok;
    }
    default: return rc::Invalid;
  }
}

int TKaimeKosei::KaimeKoseiSanrentanTsuJo() { return sanrentan(TKaimeHoshiki::TsuJo); }
int TKaimeKosei::KaimeKoseiSanrentanNagashi() { return sanrentan(TKaimeHoshiki::Nagashi); }
int TKaimeKosei::KaimeKoseiSanrentanBox() { return sanrentan(TKaimeHoshiki::Box); }
int TKaimeKosei::KaimeKoseiSanrentanFormation() { return sanrentan(TKaimeHoshiki::Formation); }

// ---------------------------------------------------------------------------------------------
// Candidate checks

int TKaimeKosei::KaimeKenshoUmaren(int h1, int h2) { return kensho(K::Umaren, h1, h2, 0); }
int TKaimeKosei::KaimeKenshoWide(int h1, int h2) { return kensho(K::Wide, h1, h2, 0); }
int TKaimeKosei::KaimeKenshoUmatan(int first, int second) { return kensho(K::Umatan, first, second, 0); }
int TKaimeKosei::KaimeKenshoSanrenpuku(int h1, int h2, int h3) { return kensho(K::Sanrenpuku, h1, h2, h3); }
int TKaimeKosei::KaimeKenshoSanrentan(int first, int second, int third) {
  return kensho(K::Sanrentan, first, second, third);
}

// Full check of one combination with legs in any order; unordered bet types are sorted first,
// since their cells are addressed in ascending order. rc::Ok does not tell whether a ticket was
// added, because a rejected combination returns it too. Leg 3 is looked at for triples only: the 0
// of a pair would make yuko throw.
int TKaimeKosei::kensho(K k, int h1, int h2, int h3) {
  try {
    int a = h1, b = h2, c = h3;
    if (k == K::Umaren || k == K::Wide) SortUmaban2(h1, h2, a, b);
    if (k == K::Sanrenpuku) SortUmaban3(h1, h2, h3, a, b, c);
    if (!yuko(a) || !yuko(b)) return rc::Ok;
    if ((k == K::Sanrenpuku || k == K::Sanrentan) && !yuko(c)) return rc::Ok;
    return kenshoTail(k, a, b, c);
  } catch (const std::exception& e) {
    return kenshoFailed(k, h1, h2, h3, e);
  }
}

// May be called only from inside a catch block, as the bare throw passes on the exception being
// handled. For a self-checking builder the exception thus leaves kensho or candidate and ends in
// buildGuarded; otherwise it is logged here with date, course, race and horses.
int TKaimeKosei::kenshoFailed(K k, int h1, int h2, int h3, const std::exception& e) {
  // Builders that check their own combinations report the failure as theirs.
  if (selfChecking(k) && !Policy.KoseiProcess.empty()) throw;
  const twrt::Date& d = race_.KaisaiDate;
  char date[16];
  std::snprintf(date, sizeof date, "%02d/%02d/%02d", d.year % 100, d.month, d.day);
  std::string horses = std::to_string(h1) + "-" + std::to_string(h2);
  if (k == K::Sanrenpuku || k == K::Sanrentan) horses += "-" + std::to_string(h3);
  logError(Policy.KenshoProcess + GetKakeshikiName(k) + "買い目検証\r\n" + date + "\r\n" + GetJomei(race_.JoCode) +
               "\r\n" + std::to_string(race_.RaceNo) + "R\r\n" + horses,
           twrt::errorText(e));
  return rc::Exception;
}

// Works out once per enumeration what would be the same for every candidate. The reset comes
// first, so a field above the usable limit, say 20 entries with a limit of 18, leaves the shortcut
// off and candidate falls back to kensho.
void TKaimeKosei::prepare(K k) {
  Prepared& p = prep_;
  p = Prepared{};
  const int n = tosu();
  // Every horse of the card can be looked up without a failure; otherwise each candidate takes the long way.
  if (n > Policy.YukoUmabanMax) return;
  p.kakeshiki = k;
  p.sale = race_.IsBetTypeOnSale(k);
  for (int h = 1; h <= n; ++h) p.ok[static_cast<std::size_t>(h)] = YukoUmaban[h] && race_.Uma[h].Status == 0;
  p.self = selfChecking(k);
  // A hit-rate stake differs from ticket to ticket and cannot be prepared. The other kinds do not
  // depend on the hit rate, so 0 is passed for it and the amount is reused. If this fails,
  // fixedStake stays unset and the calculation is repeated where the failure can be reported with
  // its horses.
  if (Joken.HaibunKubun != THaibunKubun::TekichuRitsu) {
    try {
      p.stake = CalcKonyuKingaku(static_cast<int>(Joken.HaibunKubun), Joken.HaibunKingaku,
                                 Policy.HaibunTekichuRitsuKubun, 0);
      p.fixedStake = true;
    } catch (const std::exception&) {
      // Each candidate meets the failure itself.
    }
  }
  p.on = true;
}

// The same as kensho for the legs the enumerators give: the validity test is the running and usable flags of
// the horses and the sale of the bet type (the legs being distinct, in order and on the card).
int TKaimeKosei::candidate(K k, int h1, int h2, int h3) {
  // The prepared flags hold for one bet type; without them, or for another type, the full check
  // decides.
  if (!prep_.on || k != prep_.kakeshiki) return kensho(k, h1, h2, h3);
  try {
    const auto& ok = prep_.ok;
    if (!prep_.sale || !ok[static_cast<std::size_t>(h1)] || !ok[static_cast<std::size_t>(h2)]) return rc::Ok;
    if ((k == K::Sanrenpuku || k == K::Sanrentan) && !ok[static_cast<std::size_t>(h3)]) return rc::Ok;
    return kenshoCell(k, prep_.self, h1, h2, h3);
  } catch (const std::exception& e) {
    return kenshoFailed(k, h1, h2, h3, e);
  }
}

int TKaimeKosei::kenshoTail(K k, int h1, int h2, int h3) {
  if (!race_.IsValidTicket(k, h1, h2, h3)) return rc::Ok;
  return kenshoCell(k, selfChecking(k), h1, h2, h3);
}

// The order of the tests matters. The detail row comes first so that rejected combinations are
// listed as well, and the hit rate is tested before any stake or substitute is calculated. A
// substitute is judged before the expected value and odds of the ticket itself, since it may pass
// where the ticket would not.
int TKaimeKosei::kenshoCell(K k, bool self, int h1, int h2, int h3) {
  if (self && Policy.DetailLog) detailRow(k, h1, h2, h3, false);
  if (single(k) && !leg(1, h1)) return rc::Ok;
  const RaceKumibanWork& cell = std::as_const(race_).Cell(k, h1, h2, h3);
  const double hit = cell.TekichuRitsu.Percent();
  if (!tekichuRitsuOk(hit, race_.HeikinTekichuRitsu[k])) return rc::Ok;
  // Reached only by a candidate that passed the hit rate, so an amount that is no whole number
  // raises no failure in a race without such a candidate.
  if (self && Joken.HaibunKingakuInvalid &&
      (Joken.HaibunKubun == THaibunKubun::Kinto || Joken.HaibunKubun == THaibunKubun::TekichuRitsu))
    throw std::invalid_argument("配分金額が整数ではありません");
  // The ratio of a hit-rate stake is the hit rate as a fraction.
  const twrt::Yen stake = prep_.on && prep_.fixedStake
                              ? prep_.stake
                              : CalcKonyuKingaku(static_cast<int>(Joken.HaibunKubun), Joken.HaibunKingaku,
                                                 Policy.HaibunTekichuRitsuKubun, hit / 100);
  // With an equal payout the stake is not known until the whole list is split, so KaimeKettei
  // tries the substitutes for that kind.
  if (Joken.HaibunKubun != THaibunKubun::KintoHaraimodoshi && daiyoOn(Policy, k)) {
    const bool byRate = single(k) && Joken.TekichuRitsuChoseiOption == 1;
    if (daiyoBetter(k, h1, h2, h3, stake, byRate)) {
      // daiyoBetter has just left its result here. The entry takes the bet type of the covers but
      // keeps the legs of the original ticket, with odds 0; KaimeKettei needs those legs to expand
      // the covers. It gets no mark in the detail log.
      const DaiyoKekkaWork& d = race_.DaiyoKekka[1];
      return temp_->AddKaime(1, static_cast<K>(d.Kakeshiki), static_cast<uint8_t>(h1), static_cast<uint8_t>(h2),
                             static_cast<uint8_t>(h3), d.TekichuRitsu, 0, stake);
    }
  }
  if (!kitaichiOk(cell.Kitaichi.Percent())) return rc::Ok;
  if (!oddsOk(cell.Odds.Real())) return rc::Ok;
  const int r = temp_->AddKaime(0, k, static_cast<uint8_t>(h1), static_cast<uint8_t>(h2), static_cast<uint8_t>(h3), hit,
                                cell.Odds.value, stake);
  // For a self-checking builder the row of this ticket is the last one written, so the mark can be
  // appended to it. Otherwise the rows do not exist yet and the mark is kept for detailRows.
  if (r == rc::Ok && Policy.DetailLog) {
    if (self)
      Policy.DetailLog->AppendDetail("○");
    else
      mark(h1, h2, h3);
  }
  return r;
}

// Leaves the comparison in race_.DaiyoKekka[1], where both callers read the bet type of the covers
// on success; the next call replaces it. The limits are applied to the expected value and combined
// odds of the substitute, not to those of the ticket.
bool TKaimeKosei::daiyoBetter(K k, int h1, int h2, int h3, twrt::Yen stake, bool byTargetRate) {
  const bool umatanOnly = k == K::Tansho ? Policy.Daiyo1UmatanOnly : k == K::Umaren ? Policy.Daiyo4UmatanOnly : false;
  // The candidate is a valid ticket, and the decision expands the covers it buys itself.
  race_.CompareSubstituteBetsKeepingList(k, h1, h2, h3, stake, umatanOnly, byTargetRate);
  const DaiyoKekkaWork& d = race_.DaiyoKekka[1];
  return d.Yuri == 1 && kitaichiOk(d.Kitaichi) && oddsOk(d.GoseiOdds);
}

// A MatchJoken in the policy replaces the thresholds of this object entirely. Either source has
// two modes: the hit rate measured against the average of the bet type, or taken by itself.
bool TKaimeKosei::tekichuRitsuOk(double hit, double average) const {
  if (const TAutoHandleJoken* j = Policy.MatchJoken)
    return j->HeikinTekichuRitsuEnabled ? j->MatchHeikinTekichuRitsu(hit, average) : j->MatchTekichuRitsu(hit);
  return Thresholds.HeikinTekichuRitsuMode ? Thresholds.IsHeikinTekichuRitsuOk(hit, average)
                                           : Thresholds.IsTekichuRitsuOk(hit);
}

bool TKaimeKosei::kitaichiOk(double value) const {
  return Policy.MatchJoken ? Policy.MatchJoken->MatchKitaichi(value) : Thresholds.IsKitaichiOk(value);
}

bool TKaimeKosei::oddsOk(double odds) const {
  return Policy.MatchJoken ? Policy.MatchJoken->MatchOdds(odds) : Thresholds.IsOddsOk(odds);
}

// ---------------------------------------------------------------------------------------------
// Decision

int TKaimeKosei::KaimeKettei(K kakeshiki) {
  // The pairs and the expected value start afresh here, but the vote list does not: KaimeKosei
  // empties it, and this step only appends.
  DaiyoPairs.clear();
  Kitaichi = 0;
  try {
    TTempKaime& t = *temp_;
    if (t.Count == 0) return rc::NotFound;
    // The upper limit is switched on from 100 yen, so an amount of 0 means that there is none.
    int r = t.ChushutsuKaime(Policy.JogenKingaku >= twrt::kYen100, Policy.JogenKingakuKubun, Policy.JogenKingaku);
    if (r != rc::Ok) return r;
    if (t.SentakuCount == 0) return rc::NotFound;
    TTohyoKaime& tohyo = *tohyo_;
    for (int i = 0; i < t.Count; ++i) {
      _TempKaimeWork& e = t.Kaime[static_cast<std::size_t>(i)];
      if (e.Sentaku != 1) continue;
      // With the equal payout the substitutes are tried now, on the split stakes.
      if (Joken.HaibunKubun == THaibunKubun::KintoHaraimodoshi && e.Daiyo == 0 && daiyoOn(Policy, e.Kakeshiki) &&
          daiyoBetter(e.Kakeshiki, e.Uma1, e.Uma2, e.Uma3, e.Kingaku, false)) {
        // Rewriting the entry sends it through the cover branch below; its split stake becomes the
        // sum to spread over the covers.
        e.Daiyo = 1;
        e.Kakeshiki = static_cast<K>(race_.DaiyoKekka[1].Kakeshiki);
      }
      if (e.Daiyo != 1) {
        r = tohyo.AddKaime(e.Kakeshiki, e.Uma1, e.Uma2, e.Uma3, e.Kingaku, e.TekichuRitsu);
        if (r != rc::Ok) return r;
        tohyo.AddKitaichi(e.Kingaku, e.TekichuRitsu, e.Odds.Real());
        continue;
      }
      // Each combination of original and substitute bet type is kept once, while the callback runs
      // for every substituted ticket: two 単勝 tickets replaced by 馬単 give one pair and two calls.
      const std::pair<K, K> pair{kakeshiki, e.Kakeshiki};
      if (std::find(DaiyoPairs.begin(), DaiyoPairs.end(), pair) == DaiyoPairs.end()) DaiyoPairs.push_back(pair);
      if (Policy.OnDaiyoPair) Policy.OnDaiyoPair(kakeshiki, e.Kakeshiki);
      // The comparison did not leave the covers behind, so they are expanded now. race_.Kaime is
      // refilled for each substituted ticket, and its covers must therefore reach the vote list
      // before the loop goes on.
      race_.ExpandCoverTickets(kakeshiki, e.Kakeshiki, e.Uma1, e.Uma2, e.Uma3);
      race_.CalcKaimeGokei();
      int32_t count = 0;
      twrt::Yen total;
      race_.KingakuHaibun(2, e.Kingaku, count, total);
      for (int j = 0; j < race_.KaimeCount; ++j) {
        const RaceKaimeWork& w = race_.Kaime[j];
        // A cover that received no share of the stake is left out, as it would be a ticket of 0
        // yen.
        if (w.Sentaku != 1 || w.Kingaku == twrt::Yen(0)) continue;
        r = tohyo.AddKaime(w.Kakeshiki, w.Uma1, w.Uma2, w.Uma3, w.Kingaku, w.TekichuRitsu);
        if (r != rc::Ok) return r;
        tohyo.AddKitaichi(w.Kingaku, w.TekichuRitsu, w.Odds.Real());
      }
    }
    // Set only when every ticket got through; any earlier return leaves it at 0, though tickets
    // already added stay in the vote list.
    Kitaichi = tohyo.KitaichiHeikin();
    return rc::Ok;
  } catch (const std::exception& e) {
    logError(Policy.KetteiProcess, twrt::errorText(e));
    return rc::Exception;
  }
}

// ---------------------------------------------------------------------------------------------
// Log

void TKaimeKosei::logError(const std::string& process, const std::string& content) const {
  // Without an error log the failure shows in the result code alone.
  if (!ErrorLog) return;
  if (Policy.ErrorNoDialog)
    ErrorLog->AddErrorLogNoDialog(rc::Exception, process, content, "");
  else
    ErrorLog->AddErrorLog(rc::Exception, process, content, "");
}

void TKaimeKosei::detailRow(K k, int h1, int h2, int h3, bool marked) {
  if (!Policy.DetailLog) return;
  const RaceKumibanWork& cell = std::as_const(race_).Cell(k, h1, h2, h3);
  char row[96];
  // The ticket text is padded or cut to eight bytes to keep the columns aligned. The temporary
  // string behind c_str() lives until the end of this statement, which is long enough for the
  // call.
  std::snprintf(row, sizeof row, "%8.8s  %7.4f  %10.4f %9.1f", FormatKaime(k, h1, h2, h3).c_str(),
                cell.TekichuRitsu.Percent(), cell.Kitaichi.Percent(), cell.Odds.Real());
  Policy.DetailLog->WriteDetail(row);
  if (marked) Policy.DetailLog->AppendDetail("○");
}

void TKaimeKosei::mark(int h1, int h2, int h3) {
  // The size test covers a check called directly, without dispatch having set up the table; the
  // mark is then dropped.
  if (marks_.size() == static_cast<std::size_t>(kTriples)) marks_[static_cast<std::size_t>(at(h1, h2, h3))] = true;
}

// Lists the whole field in ascending order, including combinations that the style never
// enumerated, which appear without a mark. Eight horses give 28 rows for 馬連 or ワイド, 56 for 馬単 or
// ３連複 and 336 for ３連単.
void TKaimeKosei::detailRows(K k) {
  const int n = tosu();
  auto row = [&](int a, int b, int c) { detailRow(k, a, b, c, marks_[static_cast<std::size_t>(at(a, b, c))]); };
  for (int a = 1; a <= n; ++a)
    for (int b = 1; b <= n; ++b) {
      if (b == a) continue;
      if (k == K::Umaren || k == K::Wide) {
        if (b > a) row(a, b, 0);
      } else if (k == K::Umatan) {
        row(a, b, 0);
      } else {
        for (int c = 1; c <= n; ++c) {
          if (c == a || c == b) continue;
          // Unordered triples are listed only in ascending form, the same form in which the
          // enumerator marked them.
          if (k == K::Sanrentan || (a < b && b < c)) row(a, b, c);
        }
      }
    }
}
