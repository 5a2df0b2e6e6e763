// Hit check, results mail and the hit information of the automatic mode.
#include "autovote/ClassAutoTekichu.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/UnitAutoSeiseki.h"
#include "datalink/UnitDataPath.h"
#include "engine/ClassHaito.h"
#include "frame/ClassErrorLog.h"
#include "history/UnitTohyoLine.h"
#include "history/UnitTohyoLog.h"
#include "platform/AppPaths.h"
#include "platform/CommaText.h"
#include "platform/Cp932.h"
#include "platform/ResultCodes.h"

namespace {

// Settles a race's purchases against the payout table and reports the outcome. A hit check fetches
// the day's data, loads the voting history, finds the payout row, sums what the matching rows won,
// then updates the run's total, mails and records the race. The results mail takes the same fetch
// and payout lookup but leaves the history alone. Apart from these, the hit-information methods
// append HTML-like lines to TekichuInfo: OutputTekichuInfo adds each race to the tallies in
// TekichuShukei, and OutputTekichuShukei prints them, so it has to come after the races.
constexpr char kProcHantei[] = "自動運転 - 的中判定";
constexpr char kProcLoad[] = "自動運転 - 投票ログ読込";
// Ends a line and adds an empty one; the mail bodies put it between their sections.
const std::string kCrLf2 = "\r\n\r\n";

// A line of the race that cannot be read.
struct BadLine : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The precision pads with zeros: 5 gives "05", 12 stays "12".
std::string twoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%.2d", n);
  return b;
}

// For amounts as typed: text that is no integer counts as 0 instead of stopping the output.
int64_t integerOr0(std::string_view s) { return twrt::parse::integer(s).value_or(0); }

// Whether a history row's race is the race on `ymd` and the row was written by a run of `startTimes`.
bool raceRow(const TohyoRowRace& r, const std::string& ymd, std::string_view jo, int raceNo,
             const std::vector<int32_t>& startTimes) {
  // checkLines and RaceGyosu both select rows through this test, so their counts agree as long as
  // it stays shared. A negative start time matches no run, even if the list held the same value.
  return r.ymd == ymd && r.jo == jo && r.raceNo == raceNo && r.startTime >= 0 &&
         std::find(startTimes.begin(), startTimes.end(), r.startTime) != startTimes.end();
}

// The first flagged position of a leg, 0 when none.
int firstFlag(std::string_view leg) {
  // Positions count from 1, so "00100" gives 3 and 0 is free to mean no flag.
  const std::size_t p = leg.find('1');
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// What a ticket paid per 100 yen; the legs go in the payout table's order.
twrt::Yen payOf(THaito& haito, Kakeshiki k, int h1, int h2, int h3) {
  // In these bet types the order of the legs has no meaning, so a 7-3 ticket is looked up as 3-7.
  // The remaining types keep the order they were given. The legs are parameters by value, so
  // sorting them in place leaves the caller's ticket as it was.
  if (k == Kakeshiki::Wakuren || k == Kakeshiki::Umaren || k == Kakeshiki::Wide) SortUmaban2(h1, h2, h1, h2);
  if (k == Kakeshiki::Sanrenpuku) SortUmaban3(h1, h2, h3, h1, h2, h3);
  return haito.GetHaraimodoshi(k, static_cast<uint8_t>(h1), static_cast<uint8_t>(h2), static_cast<uint8_t>(h3));
}

// A number with one decimal (halves away from zero) and thousands separators, right-aligned to `width`.
std::string decimal1(double x, std::size_t width) {
  // Works on whole tenths so that the integer part can take thousands separators: 1234.56 becomes
  // 12346 tenths and prints "1,234.6". The value must not be negative, because the remainder would
  // bring a sign of its own after the point.
  const int64_t tenths = RoundToInt64(RoundTo(x, 1) * 10);
  std::string text = twrt::fmt::thousands(tenths / 10) + "." + std::to_string(tenths % 10);
  // The width is a minimum: at width 4, 5.0 becomes " 5.0" while 100.0 keeps its five characters.
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Full-width spaces that centre a text of `width` bytes in `field` bytes: half the rest, rounded up.
std::string padTo(int field, std::size_t width) {
  // A width of 13 in a field of 20 leaves 7, which gives 4 full-width spaces. A text wider than
  // its field gets none, so the count passed on is never negative.
  const int rest = field - static_cast<int>(width);
  return ZenkakuSpaces(rest > 0 ? (rest + 1) / 2 : 0);
}

}  // namespace

TAutoTekichu::TAutoTekichu(TAutoHandleRun& run) : run_(run) {}

void TAutoTekichu::log(const std::string& text) {
  // Saving after each line keeps the progress on disk if a later step of the run breaks off.
  run_.AutoLog.WriteAutoLog(text, 0, true, false);
  run_.AutoLog.SaveAutoLog();
}

// ---------------------------------------------------------------------------------------------
// Hit check

int TAutoTekichu::TekichuHantei(_RaceTekichuWork& race) {
  // A race without linked conditions has nothing to settle. It counts as a success, but its flag,
  // the total and the record stay untouched.
  if (race.LinkCount == 0) return rc::Ok;
  const std::string jomei = GetJomei(race.KeibajoCode);
  try {
    log(jomei + std::to_string(race.RaceBango) + "R 的中判定");
    log("速報データの取得");
    // The fetch comes before the payout lookup, so that a result which came in since the last pass
    // can be found in this one.
    if (!RequestSokuhoInfo || RequestSokuhoInfo(race.KeibajoCode, run_.RunDate) != rc::Ok) {
      log("的中判定時の速報データ取得エラー");
      return rc::Invalid;
    }
    log("投票ログ読込開始");
    if (const int r = LoadTohyoRireki(race.KeibajoCode, run_.RunDate); r != rc::Ok) {
      log("投票ログ読込失敗");
      // Rows of the race may be among those it could not read: the next pass checks it.
      if (r == rc::Exception) log("投票ログを読み込めないため、このレースをスキップ（" + loadError_ + "）");
      return r;
    }
    log("投票ログ読込終了");

    THaito haito;
    log("配当データ読込開始");
    // Without a payout row the check ends before any total or flag changes, so a later pass can
    // start over from the same state.
    if (haito.FindRace(race.KeibajoCode, static_cast<uint8_t>(race.RaceBango), run_.RunDate) != rc::Ok) {
      log("配当データ無し");
      return rc::NotFound;
    }
    log("配当データ読込終了");

    // The rows of this run and of the earlier runs whose purchases of the race it took over.
    std::vector<int32_t> startTimes{run_.StartTime};
    // Each start time goes in once, as the list is also handed to the day's record: a run started
    // at 100 with earlier runs {100, 90} ends up with {100, 90}.
    for (const int32_t s : race.KonyuzumiStartTimes)
      if (std::find(startTimes.begin(), startTimes.end(), s) == startTimes.end()) startTimes.push_back(s);
    twrt::Yen racePay;
    int64_t gyosu = 0;
    // Nine slots let the bet type codes 1 to 8 index directly; slot 0 stays empty.
    std::array<std::string, 9> payTexts;
    // checkLines only appends, so the hits of the race checked before must go first, or they would
    // appear in this race's mail.
    TekichuLines.clear();
    if (!checkLines(race, startTimes, haito, racePay, gyosu, payTexts)) {
      log("投票ログに一致するレコードが見つからないため、このレースをスキップ");
      return rc::NotFound;
    }
    // The total and the flag change together, so a failure before them never counts a race twice.
    const twrt::Yen ruikei = run_.HaraimodoshiGokei + racePay;
    const TAutoHandleConfig& c = run_.AutoConfig;
    // A race whose earlier check no longer matched the history's rows: both figures, in the mail and the log.
    const std::string yarinaoshi = race.ZenkaiHaraimodoshi ? "的中判定をやり直しました（払戻金額 " +
                                                                 twrt::fmt::thousands(race.ZenkaiHaraimodoshi->value) +
                                                                 "円 → " + twrt::fmt::thousands(racePay.value) + "円）"
                                                           : std::string();
    // Also serves as the switch for sending: the footer below makes it non-empty whenever the mail
    // is wanted, so an empty body further down means no mail. It is composed before the total is
    // stored, because an exception while composing must leave the race uncounted.
    std::string body;
    if (c.MailEnabled && c.MailTekichuHantei) {
      body = tekichuMailBody(race, haito, racePay, payTexts);
      log("本文構成（フッタ）");
      // Shows the new total from `ruikei`, since the run's own field does not hold this race's
      // payout yet.
      body += kCrLf2 + run_.KaimeLineText("払戻計", racePay) + "\r\n" +
              run_.KaimeLineText("投票累計", run_.TohyoRuikei) + "\r\n" + run_.KaimeLineText("払戻累計", ruikei);
      if (!yarinaoshi.empty()) body += kCrLf2 + "※ " + yarinaoshi;
    }
    run_.HaraimodoshiGokei = ruikei;
    race.TekichuHanteiZumi = true;
    if (!body.empty()) {
      log("メール送信実行");
      run_.Mail.SendMail(TMailKind::Tekichu, jomei + twoDigits(race.RaceBango) + "R", body);
    }
    // After the mail: a crash before the record mails the race once more, never leaves it unchecked.
    addKiroku(race, "的中判定", [&](const std::string& file) {
      // The row count and start times go into the record with the payout. RaceGyosu arrives at the
      // same count from the history by the same row test.
      TAutoSeisekiKiroku::AddTekichu(file, race.KeibajoCode, race.RaceBango, racePay, gyosu, startTimes);
    });
    if (!yarinaoshi.empty()) log(jomei + std::to_string(race.RaceBango) + "R " + yarinaoshi);
    log(jomei + std::to_string(race.RaceBango) + "R 的中判定完了");
    return rc::Ok;
  } catch (const std::exception& e) {
    log("的中判定処理中にエラー発生");
    if (ErrorLog)
      ErrorLog->AddErrorLogNoDialog(rc::Exception, kProcHantei, twrt::errorText(e),
                                    "開催日 = " + twrt::fmt::shortDate(run_.RunDate) + "\r\n競馬場 = " +
                                        race.KeibajoCode + "\r\nレース番号 = " + std::to_string(race.RaceBango));
    return rc::Exception;
  }
}

bool TAutoTekichu::checkLines(const _RaceTekichuWork& race, const std::vector<int32_t>& startTimes, THaito& haito,
                              twrt::Yen& racePay, int64_t& gyosu, std::array<std::string, 9>& payTexts) {
  const std::string ymd = twrt::fmt::ymd(run_.RunDate);
  const bool togaiOnly = run_.AutoConfig.MailSeisekiInfoPayTogaiOnly;
  bool matched = false;
  // Goes by index because the report of a bad row needs its position in the day file.
  for (std::size_t n = 0; n < TohyoRireki.size(); ++n) {
    const std::string& line = TohyoRireki[n];
    if (line.empty()) continue;
    try {
      const std::vector<std::string> f = twrt::commatext::split(line);
      // A row whose race cannot be read may be one of this race: it is reported, as the history reports it.
      std::string why;
      const std::optional<TohyoRowRace> r = ReadTohyoRowRace(f, &why);
      // Thrown to the handler at the end of the loop body, so one bad row is reported and the next
      // is read. Exceptions of other types leave the loop and end the whole check in
      // TekichuHantei.
      if (!r) throw BadLine(why);
      if (!raceRow(*r, ymd, race.KeibajoCode, race.RaceBango, startTimes)) continue;
      // Counted before the purchase itself is read, so a row of this race with an unreadable
      // purchase is included, as in RaceGyosu.
      ++gyosu;
      const std::optional<TohyoRowKaime> t = ReadTohyoRowKaime(f, &why);
      if (!t) throw BadLine(why);
      // The row pays what the history settles it for: the combinations its legs buy by bet type, style and マルチ.
      const auto k = static_cast<Kakeshiki>(t->kakeshiki);
      const TohyoKaimeTenkai tenkai = t->Tenkai();
      // Set for a readable row whether it won or not: a race with nothing but losing rows is
      // checked and pays 0, while one with nothing but unreadable rows is skipped.
      matched = true;
      for (const TohyoKumiban& km : tenkai.Kumiban) {
        // A row can buy several combinations, and each one that pays adds a hit line and its own
        // amount. The table pays per 100 yen and `kosu` multiplies it: 1,250 yen with a `kosu` of
        // 3 wins 3,750 yen.
        const twrt::Yen pay = payOf(haito, k, km.a, km.b, km.c);
        if (pay <= twrt::Yen{}) continue;
        const twrt::Yen won = pay * t->kosu;
        // A merged line shows its whole partner list with each paying combination; any other row the combination.
        if (t->Matome())
          TekichuLines.push_back(run_.IpatNagashiLineText(std::to_string(firstFlag(t->Leg(0))),
                                                          std::to_string(firstFlag(t->Leg(1))),
                                                          FlagsToUmabanList(t->Leg(2)), k, won));
        else
          TekichuLines.push_back(run_.KaimeLineText(k, km.a, km.b, km.c, won));
        racePay += won;
      }
      // Taken for every bet type bought, hit or not, so the mail can show these payouts without
      // reading the rows again. Types that were not bought keep an empty slot.
      if (togaiOnly) haito.GetHaraimodoshiText(k, payTexts[static_cast<std::size_t>(t->kakeshiki)]);
    } catch (const BadLine& e) {
      // Rows from the day file come first in TohyoRireki, so below tohyoRirekiFiled_ the index
      // plus 1 is the row number in that file. With 40 filed rows, index 39 is row 40 and index 40
      // is still waiting in a vote log. The row is CP932 and is converted for the event log.
      if (ErrorLog)
        ErrorLog->AddErrorLogNoDialog(
            rc::Invalid, kProcHantei, std::string("投票ログの行を読み込めません（") + twrt::errorText(e) + "）",
            (n < tohyoRirekiFiled_ ? "ファイル = " + tohyoRirekiFile_ + "\r\n行 = " + std::to_string(n + 1)
                                   : "ファイル = " + tohyoRirekiFile_ + " へ振り分け待ちの投票ログ") +
                "\r\n" + twrt::cp932::toUtf8(line));
    }
  }
  return matched;
}

std::string TAutoTekichu::tekichuMailBody(const _RaceTekichuWork& race, THaito& haito, twrt::Yen racePay,
                                          const std::array<std::string, 9>& payTexts) {
  const TAutoHandleConfig& c = run_.AutoConfig;
  log("的中判定メール送信準備");
  std::string hits;
  // Other values of the setting leave `hits` empty, so the mail says that there was a hit without
  // listing the combinations. The leading line end puts the list below the hit mark.
  if (c.MailNaiyoKubun == 0) {
    hits = "\r\n";
    for (const std::string& l : TekichuLines) hits += l + "\r\n";
  }
  log("本文構成（ヘッダ）");
  std::string body = TAutoHandleRun::RaceHeaderText(race.KeibajoCode, race.RaceBango, race.TrackCode, race.Kyori);
  if (c.MailPutSeisekiInfo) {
    log("本文構成（成績情報）");
    if (c.MailSeisekiInfoPay) {
      log("本文構成（払戻情報）");
      if (c.MailSeisekiInfoPayTogaiOnly) {
        log("当該賭式のみ");
        body += kCrLf2 + "[払戻金]";
        // checkLines filled these under the same setting; the empty slots of types not bought add
        // nothing.
        for (std::size_t k = 1; k <= 8; ++k) body += payTexts[k];
      } else {
        log("全賭式");
        std::string all;
        haito.GetHaraimodoshiText(KakeshikiSelection::All(), all);
        body += kCrLf2 + all;
      }
    }
    if (c.MailSeisekiInfoChakujun) {
      log("本文構成（着順情報）");
      body += kCrLf2 + run_.Mail.ChakujunText(race.KeibajoCode, race.RaceBango, haito.GetShussoTosu(), run_.RunDate);
    }
  }
  log("本文構成（的中情報）");
  // The summed payout decides here, not the number of hit lines; `hits` is dropped when the race
  // won nothing.
  body += kCrLf2 + (racePay > twrt::Yen{} ? "○ 的中あり" + hits : std::string("× 的中なし"));
  return body;
}

void TAutoTekichu::SendSeisekiMail(_RaceTekichuWork& race) {
  const std::string jomei = GetJomei(race.KeibajoCode);
  // These two lines go to the screen log without the save that log() adds.
  run_.AutoLog.WriteAutoLog(jomei + std::to_string(race.RaceBango) + "R 成績メールの送信", 0, true, false);
  run_.AutoLog.WriteAutoLog("速報データの取得", 0, true, false);
  if (!RequestSokuhoInfo || RequestSokuhoInfo(race.KeibajoCode, run_.RunDate) != rc::Ok) {
    log("成績メール送信時の速報データ取得エラー");
    return;
  }
  THaito haito;
  // Leaves quietly with the pending flag still set, so the mail can be tried again once the payout
  // row is there.
  if (haito.FindRace(race.KeibajoCode, static_cast<uint8_t>(race.RaceBango), run_.RunDate) != rc::Ok) return;
  const TAutoHandleConfig& c = run_.AutoConfig;
  // A part that is switched off stays empty, but the blank lines around it remain in the body.
  std::string pay, order;
  if (c.MailSeisekiInfoPay) haito.GetHaraimodoshiText(KakeshikiSelection::All(), pay);
  if (c.MailSeisekiInfoChakujun)
    order = run_.Mail.ChakujunText(race.KeibajoCode, race.RaceBango, haito.GetShussoTosu(), run_.RunDate);
  const std::string body = TAutoHandleRun::RaceHeaderText(race.KeibajoCode, race.RaceBango, race.TrackCode,
                                                          race.Kyori) +
                           kCrLf2 + pay + kCrLf2 + order;
  run_.Mail.SendMail(TMailKind::SeisekiInfo, "", body);
  // SendMail hands back no result, so the flag is cleared once the attempt is over, and the record
  // is written after that.
  race.SeisekiMailMachi = false;
  addKiroku(race, "成績メール", [&](const std::string& file) {
    TAutoSeisekiKiroku::AddSeisekiMail(file, race.KeibajoCode, race.RaceBango);
  });
  log(jomei + std::to_string(race.RaceBango) + "R 成績メール送信完了");
}

void TAutoTekichu::addKiroku(const _RaceTekichuWork& race, const std::string& what,
                             const std::function<void(const std::string&)>& add) {
  // Test mode rehearses a later day and the simulation replays an earlier one: neither keeps a record.
  if (run_.RunMode != AutoRunMode::Live || run_.TestMode) return;
  // Exceptions stop here: by now the race has been handled and its mail attempted, and a failed
  // record must not make the caller report the race itself as failed.
  try {
    add(twrt::datapath::autoSeisekiFile(run_.DayFolder, run_.RunDate));
  } catch (const std::exception& e) {
    // The race is done for this run; a run started again on the day does it and mails it once more.
    log("※ " + what + "の記録を書き込めません（" + twrt::errorText(e) + "）");
    if (ErrorLog)
      ErrorLog->AddErrorLogNoDialog(rc::Exception, "自動運転 - " + what + "の記録", twrt::errorText(e),
                                    "開催日 = " + twrt::fmt::shortDate(run_.RunDate) + "\r\n競馬場 = " +
                                        race.KeibajoCode + "\r\nレース番号 = " + std::to_string(race.RaceBango));
  }
}

int TAutoTekichu::LoadTohyoRireki(std::string_view keibajoCode, const twrt::Date& day) {
  // Everything from the previous load goes first, so a failure cannot leave another day's rows or
  // an old reason behind.
  TohyoRireki.clear();
  tohyoRirekiFile_.clear();
  tohyoRirekiFiled_ = 0;
  loadError_.clear();
  try {
    const std::string app = twrt::paths::appPath();
    // Rows it cannot file stay in their logs, where they are read all the same.
    FuriwakeTohyoRireki(app);
    const auto code = twrt::parse::integer(keibajoCode);
    if (!code) throw std::invalid_argument("競馬場コードが数値ではありません : " + std::string(keibajoCode));
    // Picks both the day file and the kind of vote log: code "05" reads "skjra" with the Ipat
    // rows, code "42" reads "sknar" with the Rakuten rows.
    const bool jra = *code >= 1 && *code <= 10;
    const std::string ymd = twrt::fmt::ymd(day);
    // Set before the rows are read, so that the event-log entry for a failed read can name the
    // file.
    tohyoRirekiFile_ = twrt::datapath::tohyoDayFile(app, jra ? "skjra" : "sknar", ymd);
    TohyoRireki = TohyoDayRows(app, jra ? TohyoLogKind::Ipat : TohyoLogKind::Rakuten, ymd, &tohyoRirekiFiled_);
    return TohyoRireki.empty() ? rc::NotFound : rc::Ok;
  } catch (const std::exception& e) {
    loadError_ = twrt::errorText(e);
    if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, kProcLoad, loadError_, tohyoRirekiFile_);
    TohyoRireki.clear();
    return rc::Exception;
  }
}

int64_t TAutoTekichu::RaceGyosu(const std::vector<std::string>& lines, const twrt::Date& day,
                                std::string_view keibajoCode, int raceBango, const std::vector<int32_t>& startTimes) {
  const std::string ymd = twrt::fmt::ymd(day);
  int64_t n = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    // A row whose race cannot be read is left out of the count, just as checkLines reports such a
    // row without counting it.
    const std::optional<TohyoRowRace> r = ReadTohyoRowRace(twrt::commatext::split(line));
    if (r && raceRow(*r, ymd, keibajoCode, raceBango, startTimes)) ++n;
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// Hit information

void TAutoTekichu::ClearTekichuShukei() { TekichuShukei.fill(Shukei{}); }

void TAutoTekichu::OutputKonyuJoken(const TKonyuJokenInput& in) {
  TekichuInfo.push_back(HtmlDiv("購入条件"));
  TekichuInfo.push_back(HtmlDiv(""));
  // The amount is grouped for display, "1000" as "1,000". The selector values None and others
  // without a case print no line.
  const std::string amount = twrt::fmt::thousands(integerOr0(in.HaibunKingaku));
  switch (in.HaibunKubun) {
    case TKonyuJokenInput::HaibunKinto: TekichuInfo.push_back(HtmlDiv("均等買い　単価" + amount + "円")); break;
    case TKonyuJokenInput::HaibunTekichuRitsu: TekichuInfo.push_back(HtmlDiv("的中率買い　単価" + amount + "円")); break;
    case TKonyuJokenInput::HaibunHaraimodoshi:
      TekichuInfo.push_back(HtmlDiv("均等払い戻し　配分合計金額" + amount + "円"));
      break;
    default: break;
  }
  switch (in.TanshoRitsuSource) {
    case TKonyuJokenInput::SourceKeisan: TekichuInfo.push_back(HtmlDiv("単勝率計算式：" + in.TanshoRitsuKeisan)); break;
    case TKonyuJokenInput::SourceFernlock:
      TekichuInfo.push_back(HtmlDiv("単勝率計算式：" + in.TanshoRitsuKeisanFernlock));
      break;
    case TKonyuJokenInput::SourceTandemixAB: TekichuInfo.push_back(HtmlDiv("単勝率計算式：AB値")); break;
    default: break;
  }
  if (in.ChoseiOption == 1)
    TekichuInfo.push_back(HtmlDiv("平均的中率× " + in.TekichuRitsuGensanKeisu + "を誤差として的中率から減算"));
  else if (in.ChoseiOption == 2)
    TekichuInfo.push_back(HtmlDiv("的中率× " + in.TekichuRitsuChoseiKeisu + "を誤差補正した的中率として扱う"));

  const TChushutsuJokenInput& j = in.Joken;
  // Either the window in multiples of the average hit rate or the one in percent is shown, not
  // both; the multiples carry no unit. Each window here passes `below` as true, so its upper end
  // reads as exclusive.
  if (j.HeikinTekichuRitsuEnabled)
    OutputRangeText("平均的中率", "", j.HeikinTekichuRitsuKeisu1, j.HeikinTekichuRitsuKeisu2,
                    j.HeikinTekichuRitsuRange, true);
  else
    OutputRangeText("的中率", "％", j.TekichuRitsu1, j.TekichuRitsu2, j.TekichuRitsuRange, true);
  OutputRangeText("期待値", "％", j.Kitaichi1, j.Kitaichi2, j.KitaichiRange, true);
  OutputRangeText("オッズ", "倍", j.Odds1, j.Odds2, j.OddsRange, true);
  if (j.TekichuRitsuGokeiTHTREnabled)
    OutputRangeText("的中率合計（単勝平均的中率×ｎ）", "", j.TekichuRitsuGokeiTHTR1, j.TekichuRitsuGokeiTHTR2,
                    j.TekichuRitsuGokeiTHTRRange, true);
  else
    OutputRangeText("的中率合計", "％", j.TekichuRitsuGokei1, j.TekichuRitsuGokei2, j.TekichuRitsuGokeiRange, true);
  OutputRangeText("期待値合計", "％", j.KitaichiGokei1, j.KitaichiGokei2, j.KitaichiGokeiRange, true);
}

void TAutoTekichu::OutputRangeText(std::string_view label, std::string_view unit, const std::string& from,
                                   const std::string& to, bool range, bool below) {
  // The numbers only decide which ends are shown; the text repeats the input as typed. From "10"
  // to "20" with "％" gives "10％以上20％未満" after the label, and a lower end of "0" leaves "20％未満".
  // Text that is no number counts as 0 and drops out. With `range` off the upper value is ignored.
  const double lo = twrt::parse::decimal(from).value_or(0);
  const double hi = twrt::parse::decimal(to).value_or(0);
  const std::string u(unit);
  std::string text;
  if (range) {
    if (lo > 0 || hi > 0) {
      text = std::string(label) + "：";
      if (lo > 0) text += from + u + "以上";
      if (hi > 0) text += to + u + (below ? "未満" : "以下");
    }
  } else if (lo > 0) {
    text = std::string(label) + "：" + from + u + "以上";
  }
  if (!text.empty()) TekichuInfo.push_back(HtmlDiv(text));
}

void TAutoTekichu::OutputHoseiLink(std::string_view tohyoArea) {
  // None of these has a starting value, so a branch must either set all four or return before they
  // are used.
  const char *picture, *thumb, *title, *height;
  if (tohyoArea == "中央") {
    picture = kHoseiChuoPicture, thumb = kHoseiChuoThumb, title = "中央補正入力", height = "386";
  } else if (tohyoArea == "地方") {
    picture = kHoseiChihoPicture, thumb = kHoseiChihoThumb, title = "地方補正入力", height = "377";
  } else {
    return;
  }
  // The link opens in this entry and closes in the next, so the two must stay next to each other
  // in TekichuInfo.
  TekichuInfo.push_back(std::string("<a href=\"") + picture + "\" title=\"" + title + "\" target=\"_blank\">");
  TekichuInfo.push_back(std::string("<img src=\"") + thumb + "\" width=\"480\" height=\"" + height +
                        "\" border=\"0\" alt=\"" + title + "\" hspace=\"5\" class=\"pict\"></a>");
}

void TAutoTekichu::OutputTekichuInfo(std::string_view keibajoCode, int raceBango, Kakeshiki kakeshiki) {
  const int code = CodeOf(kakeshiki);
  // The range test protects the index into TekichuShukei further down.
  if (!OutputTekichu || code < 1 || code > 8) return;
  THaito haito;
  if (haito.FindRace(std::string(keibajoCode), static_cast<uint8_t>(raceBango), run_.RunDate) != rc::Ok) return;
  twrt::Yen pay;
  std::string hit;
  const TTohyoKaime& kaime = run_.TohyoKaime;
  for (int32_t i = 0; i < kaime.Count; ++i) {
    const _TohyoKaimeWork& t = kaime.Kaime.at(static_cast<std::size_t>(i));
    // Tickets with nothing bought are passed over, and the search ends at the first ticket that
    // pays, so one race and condition gives at most one hit line.
    if (t.Kosu == 0) continue;
    pay = payOf(haito, t.Kakeshiki, t.Uma1, t.Uma2, t.Uma3);
    if (pay > twrt::Yen{}) {
      hit = UmabanBitsToText(t.Kakeshiki, IpatUmabanBits(t.Uma1), IpatUmabanBits(t.Uma2), IpatUmabanBits(t.Uma3));
      break;
    }
  }
  Shukei& s = TekichuShukei[static_cast<std::size_t>(code)];
  // Each decided ticket is tallied at 100 yen whatever its Kosu, to match the payout per 100 yen:
  // 12 tickets add 1,200 yen. Purchases and races are added before the return for a miss, since
  // lost races must lower both rates.
  s.Konyu += twrt::kYen100 * kaime.Count;
  s.Haraimodoshi += pay;
  ++s.Races;
  if (pay <= twrt::Yen{}) return;
  ++s.TekichuRaces;
  const std::string heading = GetJomei(keibajoCode) + twoDigits(raceBango) + "R";
  // Several conditions can hit in one race, and the heading is written just for the first. The
  // search compares whole entries, so the heading has to stay an entry of its own without markup.
  if (std::find(TekichuInfo.begin(), TekichuInfo.end(), heading) == TekichuInfo.end()) {
    TekichuInfo.push_back("<br /><br />");
    TekichuInfo.push_back(heading);
  }
  const std::string label = GetKakeshikiName(kakeshiki) + hit;
  TekichuInfo.push_back("<br />");
  // Measured in CP932 bytes, where a full-width character takes two, the same as its columns on
  // screen; UTF-8 lengths would spoil the alignment. A label of 10 bytes with "1,250" makes 15 of
  // 20, which leaves 3 full-width spaces.
  TekichuInfo.push_back(label + padTo(20, twrt::cp932::width(label + twrt::fmt::thousands(pay.value))) +
                        FormatHaitoHtml(kakeshiki, pay));
}

void TAutoTekichu::OutputTekichuShukei() {
  TekichuInfo.push_back("<br />");
  TekichuInfo.push_back("<br />");
  for (Kakeshiki k : kAllKakeshiki) {
    if (k == Kakeshiki::Wakuren) continue;
    const Shukei& s = TekichuShukei[static_cast<std::size_t>(CodeOf(k))];
    const std::string konyu = twrt::fmt::thousands(s.Konyu.value), harai = twrt::fmt::thousands(s.Haraimodoshi.value);
    // 3 hits in 12 races give "25.0"; a bet type without races shows " 0.0" instead of dividing by
    // zero.
    const std::string hitRate =
        decimal1(s.Races == 0 ? 0.0 : static_cast<double>(s.TekichuRaces) * 100 / static_cast<double>(s.Races), 4);
    // Tests the purchases and not the races, because a race with no decided tickets raises Races
    // while Konyu stays 0. Purchases of 1,200 yen with 1,500 yen paid back give a rate of 125.
    const std::string returnRate =
        s.Konyu == twrt::Yen{}
            ? decimal1(0, 5) + "％"
            : FormatRitsuHtml(static_cast<double>(s.Haraimodoshi.value) * 100 / static_cast<double>(s.Konyu.value));
    TekichuInfo.push_back(HtmlDiv("・" + GetKakeshikiName(k)));
    // The amounts are plain digits and commas, so their size is also their width: "1,200" leaves 3
    // of 8 and gets 2 full-width spaces.
    TekichuInfo.push_back(HtmlDiv("　購入金額計" + padTo(8, konyu.size()) + konyu + "円　" + "払戻金額計" +
                                  padTo(8, harai.size()) + harai + "円  "));
    TekichuInfo.push_back(HtmlDiv("　的中率" + hitRate + "％　" + "回収率" + returnRate));
  }
}
