// The start of a live run of the automatic-mode window: race list, condition links, probability files and the
// local-racing login test.
#include "autovote/ClassAutoHandleStart.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoTekichu.h"
#include "autovote/UnitAutoHandleJikoku.h"
#include "autovote/UnitAutoSeiseki.h"
#include "autovote/UnitKonyuKiroku.h"
#include "datalink/UnitDataPath.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/Schema.h"
#include "frame/UnitGeneral.h"
#include "history/ClassTohyoRireki.h"
#include "history/UnitTohyoLine.h"
#include "history/UnitTohyoLog.h"
#include "history/UnitTohyoTaihi.h"
#include "platform/AppPaths.h"
#include "platform/CheckedInt.h"
#include "platform/Clock.h"
#include "platform/CommaText.h"
#include "platform/Cp932.h"
#include "platform/Db.h"
#include "platform/Dialogs.h"
#include "platform/ResultCodes.h"
#include "platform/UserStore.h"

namespace {

namespace c = twrt::cols;
using twrt::MsgType;

constexpr const char* kTag = "自動運転";
const std::string kStars(22, '*');

// A whole number of a column that must fit T; std::out_of_range names the column otherwise.
template <class T>
T narrow(int64_t v, const char* column) {
  // For uint8_t, 255 passes and 256 throws, where a bare cast would wrap it to 0 and file the race
  // under a wrong number.
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
    throw std::out_of_range(std::string(column) + "が範囲外です（" + std::to_string(v) + "）");
  return static_cast<T>(v);
}

std::string raceName(const _RaceKanriWork& race) { return GetJomei(race.JoCode) + std::to_string(race.RaceNo) + "R"; }

void errorEntry(const std::string& process, const std::string& content, const std::string& detail = {}) {
  if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, "自動運転 - " + process, content, detail);
}

std::string raceKey(const twrt::Date& day, const std::string& jo, int raceNo) {
  return "開催日 = " + twrt::fmt::shortDate(day) + "\r\n競馬場 = " + jo + "\r\nレース番号 = " + std::to_string(raceNo);
}

// Window off and the hourglass while a list is read; both back on every path.
class Frozen {
 public:
  // A null view is accepted; then just the hourglass is shown.
  explicit Frozen(TAutoHandleStartView* view) : view_(view) {
    if (view_) view_->EnableWindow(false);
  }
  ~Frozen() {
    if (view_) view_->EnableWindow(true);
  }
  // A copy would switch the window on again when the first of the two objects ended, while the
  // list was still being read.
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;

 private:
  TAutoHandleStartView* view_;
  twrt::BusyCursor busy_;
};

using CutRow = TohyoCutRow;

// Whether the fields of a cut-short row name its race whole: the run date, the racecourse and the race number,
// each followed by the next field.
std::optional<TohyoRowRace> namedRace(const std::vector<std::string>& f, const std::string& ymd) {
  // A number cut in the middle still reads as a number: race 11 cut to "1" would name race 1.
  // Asking for nine fields makes sure the race number was closed by its separator before the row
  // broke off.
  if (f.size() < 9) return std::nullopt;
  std::optional<TohyoRowRace> r = ReadTohyoRowRace(f);
  return r && r->ymd == ymd ? r : std::nullopt;
}
bool namesRace(const std::vector<std::string>& f, const std::string& ymd) { return namedRace(f, ymd).has_value(); }

// The race and account of a purchase record, as a user reads them.
std::string kirokuName(const TAutoHandleRun& run, const KonyuKiroku& k) {
  const TohyoLogCall& c = k.call;
  return run.RaceKozaText(c.kind == TohyoLogKind::Rakuten, c.account, c.lines.empty() ? std::string() : c.lines[0]);
}

// The racecourse and race of a purchase record ("中山11R").
std::string raceLabel(const KonyuKiroku& k) {
  const std::string jomei = GetJomei(k.jo);
  return (jomei.empty() ? "場コード" + k.jo + " " : jomei) + std::to_string(k.raceNo) + "R";
}

// The history's rows of the run day (TohyoDayRows), of each service read once needed.
class DayRows {
 public:
  DayRows(std::string app, std::string ymd) : app_(std::move(app)), ymd_(std::move(ymd)) {}
  const std::vector<std::string>& of(bool jra) {
    // The first request for a service reads its rows and later ones get the same vector, so rows
    // filed afterwards do not show. That is why Start finishes the purchase records before
    // KonyuzumiRace makes its DayRows. The returned reference lives as long as this object.
    std::optional<std::vector<std::string>>& r = rows_[jra ? 0 : 1];
    if (!r) r = TohyoDayRows(app_, jra ? TohyoLogKind::Ipat : TohyoLogKind::Rakuten, ymd_);
    return *r;
  }

 private:
  std::string app_, ymd_;
  std::optional<std::vector<std::string>> rows_[2];  // JRA, local
};

// Whether a cut-short row shows another race day.
bool otherDay(const std::vector<std::string>& f, const std::string& ymd) {
  // The date at index 5 counts when a further field follows it, so a date that was itself cut is
  // not taken for another day and its row is still shown to the user.
  return f.size() >= 7 && twrt::datapath::isYmd(f[5]) && f[5] != ymd;
}

}  // namespace

const std::string TAutoHandleStart::kRakutenLoginFailed =
    "楽天ログインできませんでした。認証情報が正しくないか、楽天競馬がメンテナンス中の可能性があります。\r\n"
    "中央競馬だけ自動運転されたい場合は地方競馬の条件のチェックを外すか、削除してください。";

void _RaceKanriWork::AddLink(int32_t row) {
  // Checked before the write because Links has a fixed size. jokenRace tests the same limit first,
  // to show the user a message that names the race instead of ending in this exception.
  if (LinkCount >= kMaxLinks)
    throw std::out_of_range("1レースに合致する条件が" + std::to_string(kMaxLinks) + "件を超えました");
  Links[LinkCount] = _RaceKanriLink{row, 0, twrt::Yen{}};
  ++LinkCount;
}

// ---------------------------------------------------------------------------------------------
// The start

TAutoHandleStart::TAutoHandleStart(TAutoHandleRun& run) : run_(run) {}

void TAutoHandleStart::refuse(const std::string& text) const { twrt::dialogs().message(MsgType::Warning, text); }

// Row numbers start at 1, as JokenList.at expects them, and are stored in that form in the links
// of a race.
std::vector<int> TAutoHandleStart::checkedRows() const {
  std::vector<int> rows;
  for (int row = 1; row <= run_.JokenList.Count(); ++row)
    if (run_.JokenList.at(row).Checked) rows.push_back(row);
  return rows;
}

// Overwrites the one condition record of the run. A caller has to take what it needs from
// run_.Joken before it loads the next row. An unreadable row throws, and the extraction or the
// start that asked for it ends there.
void TAutoHandleStart::loadRow(int row) {
  std::string why;
  if (run_.Joken.SetCommaText(run_.JokenList.at(row).CommaText, &why) != rc::Ok)
    throw std::runtime_error("条件" + std::to_string(row) + "を読めません（" + why + "）");
}

// 09:05:07 gives 90507: the leading zero is lost, so the number has five digits before ten
// o'clock. The largest value is 235959.
int32_t TAutoHandleStart::StartTimeOf(const twrt::DateTime& t) { return t.hour * 10000 + t.minute * 100 + t.second; }

std::string TAutoHandleStart::ShuryoJokenError(std::size_t index) {
  return std::string("終了条件の") + kShuryoJokenNames.at(index) + "には0～2,147,483,647の範囲で円単位の金額を数字で入力してください";
}

// Stops at the first text that is not an amount and puts the focus there. The values reach shuryo_
// once the three texts are good, and the run's own bounds stay untouched until beginRun copies
// them.
int TAutoHandleStart::CheckShuryoJokenInputs() {
  const std::array<std::string, 3> texts = View->ShuryoJokenTexts();
  std::array<int64_t, 3> values{};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::optional<int32_t> v = TAutoHandleConfig::ShuryoJokenYen(texts[i]);
    if (!v) {
      refuse(ShuryoJokenError(i));
      View->FocusShuryoJoken(i);
      return rc::Invalid;
    }
    values[i] = *v;
  }
  shuryo_ = values;
  return rc::Ok;
}

// Does whatever can still refuse the start, in an order where later steps rely on earlier ones:
// inputs, open purchase records, race list, condition links, the day's history, probability files,
// login, question. A refusal returns with the window idle. Messages gathered on the way wait in
// notes_ and warnings_ until beginRun, after the user has said yes.
void TAutoHandleStart::Start() {
  if (!View) return;
  // 1-2
  if (ErrorLog) ErrorLog->AddTagLog(kTag, "「開始」ボタン");
  run_.StopFlag = false;
  run_.CancelRequest = false;
  // TohyoStopped() looks at these two texts, so one left over from the last run would keep the new
  // run from buying.
  run_.TohyoLogFailure.clear();
  run_.KonyuKirokuFailure.clear();
  run_.KaitoFumei.clear();
  // Off before the lists are rebuilt, so that no tick works on a half-made race list while a box
  // waits for the user.
  View->SwitchTimer(false);
  prefix_.clear();
  notes_.clear();
  warnings_.clear();
  run_.SeqNo = 0;
  try {
    // 3-4
    const std::optional<twrt::Date> day = View->SelectedKaisaibi();
    if (!day) return refuse(kNoKaisaibi);
    run_.RunDate = *day;
    run_.SetDayFolder(*day);
    // 5-6
    if (CheckTekichuHanteiSpan() != rc::Ok) return;
    if (CheckShuryoJokenInputs() != rc::Ok) return;
    if (run_.JokenList.CountTaishoJoken() == 0) return refuse(kNoTaishoJoken);
    // Test mode buys nothing, so open purchase records do not matter to it. Otherwise answered
    // records are written to the history first, and the user is asked about the remaining ones
    // after that has succeeded. Both come before KonyuzumiRace, which reads that history to decide
    // what is already bought.
    if (!run_.TestMode && (!finishKonyuKiroku() || !settleKonyuKiroku())) return;
    // 7-8
    run_.RunMode = AutoRunMode::Live;
    // Needs the run mode set just before: after a simulation the old value would keep races that
    // have already started as if they were still to run.
    if (ChushutsuKihonRace() != rc::Ok) return;
    if (ChushutsuJokenRace() != rc::Ok) return;
    // What earlier runs of the day bought, checked and mailed; the totals of the run start from it.
    run_.KonyuKingakuGokei = twrt::Yen{};
    run_.HaraimodoshiGokei = twrt::Yen{};
    run_.TohyoRuikei = twrt::Yen{};
    // The order of these calls matters. KonyuzumiRace marks the bought races and collects their
    // start times, HanteizumiRace looks at races so marked, and the recount after them replaces
    // the counts that jokenRace made before purchases were known.
    KonyuzumiRace();
    HanteizumiRace();
    // 8: the races still to buy and the bought races still to check.
    const int machi = CountKonyuKohoRace();
    // Bought races that wait for their hit check are reason enough to start, even with nothing
    // left to buy.
    if (run_.RaceCount == 0 && machi == 0) {
      // Chooses between two refusals: a race is still to run but no condition matches it, or no
      // race of the day is left to run.
      const bool toRun = std::any_of(run_.RaceKanri.begin(), run_.RaceKanri.end(),
                                     [](const _RaceKanriWork& r) { return !r.JoCode.empty() && !r.Hassozumi; });
      return refuse(toRun ? kNoRace : kNoTaishoRace);
    }
    // 9-10 (the login is tested only when a local race can still be bought)
    if (CheckShisuFile() == 1) return;
    if (HasChihouJoken() && hasChihouKonyuKoho() && !loginTest()) return;
    // 11-12
    const twrt::DateTime now = twrt::now();
    // The prefix appears up to 09:59 when the run day lies after today. At 08:00 on the 4th a run
    // for the 5th gets it; at 10:00 it does not.
    if (now.hour <= 9 && run_.RunDate > now.date) prefix_ = kTomorrowPrefix;
    std::string question = prefix_ + "自動運転を開始します。よろしいですか？" + "\r\n" + "\r\n" + "対象開催日：" +
                           twrt::fmt::shortDate(run_.RunDate) + "\r\n" + "投票候補レース数： " +
                           std::to_string(run_.RaceCount) + "\r\n" + "投票候補のべレース数： " +
                           std::to_string(run_.LinkCount);
    if (machi > 0) question += "\r\n" + std::string(kTekichuMachi) + std::to_string(machi);
    if (twrt::dialogs().message(MsgType::Confirmation, question, twrt::MsgButtons::YesNo) != twrt::MsgResult::Yes)
      return;
  } catch (const std::exception& e) {
    // Nothing has started: the window stays idle and the entry is shown.
    if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, "自動運転 - 開始処理", twrt::errorText(e), "");
    return;
  }
  // Outside the try block because beginRun has its own, which also takes back the running state of
  // the window.
  beginRun();
}

// Puts the confirmed start into effect. The start time is taken first because the name of the
// screen-log file contains it, and the timer is switched on last, when the bounds and the time of
// the last hit check are in place.
void TAutoHandleStart::beginRun() {
  // 13-17
  run_.StartTime = StartTimeOf(twrt::now());
  View->ShowRunning(true);
  if (ErrorLog) ErrorLog->SetShowDialog(false);
  try {
    run_.AutoLog.WriteAutoLog(kStars, 0, false, false);
    run_.AutoLog.WriteAutoLog(" 自動運転開始", 0, true, false);
    run_.AutoLog.WriteAutoLog(kStars, 0, false, false);
    for (const std::string& n : notes_) run_.AutoLog.WriteAutoLog(n, 0, true, false);
    for (const std::string& w : warnings_) twrt::dialogs().message(MsgType::Warning, w);
    run_.AutoLog.SaveAutoLog();
    // 18: the bounds as checked (the end check compares the balance with the negated loss bound).
    run_.KonyuKingakuJogen = twrt::Yen(shuryo_[0]);
    run_.ShushiPlus = twrt::Yen(shuryo_[1]);
    run_.ShushiMinus = twrt::Yen(shuryo_[2]);
    run_.LastTekichuHantei = twrt::now();
    // A race taken over whose results may be in already is checked at the first tick.
    for (const _RaceKanriWork& race : run_.RaceKanri) {
      if (race.JoCode.empty()) break;
      // Passes over races without a purchase, races whose hits are already counted, and races held
      // as bought without a known amount.
      if (!race.Done || race.TekichuDone || race.RaceKingaku <= twrt::Yen{}) continue;
      const twrt::DateTime post{run_.RunDate, race.HassoHour, race.HassoMinute};
      if (run_.AutoConfig.TekichuHanteiTime(post, 0) <= run_.LastTekichuHantei) {
        // Makes the next hit check due at once by dating the last one back a full span: with a
        // span of 10 minutes, a start at 14:00 is stored as 13:50. One such race is enough, and
        // going on would move the time back again, hence the break.
        run_.LastTekichuHantei = run_.LastTekichuHantei.addSeconds(-int64_t{run_.AutoConfig.TekichuHanteiSpan} * 60);
        break;
      }
    }
    View->SwitchTimer(true);
  } catch (const std::exception& e) {
    // Takes back what was switched on above. The entry is logged while dialogs are still off, and
    // they are allowed again at the end.
    errorEntry("開始処理", twrt::errorText(e));
    View->SwitchTimer(false);
    View->ShowRunning(false);
    if (ErrorLog) ErrorLog->SetShowDialog(true);
  }
}

int TAutoHandleStart::CheckTekichuHanteiSpan() const {
  if (run_.AutoConfig.TekichuHanteiSpan != 0) return rc::Ok;
  refuse(kTekichuSpanZero);
  return rc::Invalid;
}

// Looks at the first column of the grid row; a text other than 中央 counts as local racing.
bool TAutoHandleStart::HasChihouJoken() const {
  for (int row : checkedRows())
    if (run_.JokenList.at(row).Texts[0] != "中央") return true;
  return false;
}

std::string TAutoHandleStart::NoRakutenAccountText() {
  return "地方競馬の投票口座（楽天競馬）が設定されていません。\r\n"
         "利用者設定ファイル（" +
         twrt::UserStore::defaultFile() +
         "）の RAKUTENCODE1～RAKUTENCODE5 に口座を登録し、使用する口座を一つ指定してください。\r\n"
         "中央競馬だけ自動運転されたい場合は地方競馬の条件のチェックを外すか、削除してください。";
}

bool TAutoHandleStart::loginTest() {
  // The local accounts as the user store holds them now, so one entered while the program runs is found; a
  // store that cannot be read keeps those read before. Without a local account in use the service is not asked.
  if (Config) Config->ReloadRakutenCode();
  if (!Config || Config->SelRakutenNo == 0) {
    refuse(NoRakutenAccountText());
    return false;
  }
  // Stays false when no login function is set or when the login throws, so both end in the same
  // refusal as a login that was turned down.
  bool ok = false;
  if (Rakuten.LoginCurrent) {
    try {
      ok = Rakuten.LoginCurrent() == 0;
      // The login was a test, so the session is closed again. If the logout throws, the error is
      // logged and ok stays true, since the login itself worked.
      if (ok && Rakuten.Logout) Rakuten.Logout();
    } catch (const std::exception& e) {
      errorEntry("楽天ログイン確認", twrt::errorText(e));
    }
  }
  if (!ok) refuse(kRakutenLoginFailed);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Races an earlier run of the day bought

bool TAutoHandleStart::finishKonyuKiroku() {
  // A failure stops the start, because a purchase missing from the history would make
  // KonyuzumiRace take its race as not bought and the run could buy it twice. The first handler
  // can name the race and the record; the second has just the error text.
  try {
    run_.Kiroku.Finish(twrt::paths::appPath());
    return true;
  } catch (const KonyuKirokuError& e) {
    const std::string name = kirokuName(run_, e.record);
    errorEntry("開始処理", e.what(), "投票ログに記録できていない購入 : " + name + "\r\n購入記録 : " + e.record.file);
    refuse(std::string(kKirokuMikiroku) + "\r\n\r\n" + name + "\r\n" + e.what() + "\r\n購入記録 : " + e.record.file);
  } catch (const std::exception& e) {
    errorEntry("開始処理", twrt::errorText(e));
    refuse(std::string(kKirokuFumei) + "\r\n\r\n" + twrt::errorText(e));
  }
  return false;
}

std::string TAutoHandleStart::KirokuIdoText(const std::string& race, const std::string& folder) {
  return "投票サービスの投票履歴で" + (race.empty() ? std::string("このファイルの投票") : race + " の投票") +
         "が購入されたかを確認してから、このファイルを購入記録のフォルダ（" + folder +
         "）の外へ移して、もう一度「開始」を押してください。";
}

std::string TAutoHandleStart::KirokuFumeiText(const KonyuKirokuDamaged& entry, const std::string& folder) {
  return std::string(kKirokuFumei) + "\r\n\r\n" + entry.why + "\r\n\r\n" + KirokuIdoText({}, folder);
}

// Puts purchase calls with no known answer and entries that cannot be read into one list, asks the
// user what became of them and applies each answer. Entries of other race days are asked about
// too. Returns false when the start must not go on: an entry tells no race, or the rows of a
// confirmed purchase could not be written.
bool TAutoHandleStart::settleKonyuKiroku() {
  const std::string app = twrt::paths::appPath();
  const std::vector<KonyuKiroku> unknown = run_.Kiroku.Unknown(app);
  std::vector<KonyuKirokuDamaged> damaged = run_.Kiroku.Damaged(app);
  // An entry that tells no race cannot be held: nothing starts while it is there.
  for (const KonyuKirokuDamaged& d : damaged) {
    if (!d.Races().empty()) continue;
    errorEntry("開始処理", d.why, "購入記録 : " + d.file);
    refuse(KirokuFumeiText(d, KonyuKirokuFolder(app)));
    return false;
  }
  // From here on each damaged entry tells at least one race, which the field texts below rely on.
  if (unknown.empty() && damaged.empty()) return true;
  TKonyuKirokuYen konyu(app);
  twrt::ChoiceList list;
  list.columns.assign(kKakuninColumns.begin(), kKakuninColumns.end());
  list.choices.assign(kKakuninChoices.begin(), kKakuninChoices.end());
  list.fallback = Atode;
  list.choiceColumn = kKakuninChoiceColumn;
  list.caption = kKakuninCaption;
  std::vector<std::string> names;  // each entry as the texts and the event log name it
  bool otherDay = false;
  // Adds to names and to list.items together, so one index serves both. The name is built before
  // the fields are moved away, and it reads five of them: date, race, account, amount and reason.
  // The event log gets its entry before the user is asked.
  const auto item = [&](std::vector<std::string> fields, const std::string& what, const std::string& detail) {
    names.push_back(fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] + " " + fields[4]);
    list.items.push_back(std::move(fields));
    if (ErrorLog)
      ErrorLog->AddErrorLogNoDialog(rc::Invalid, "自動運転 - 購入確認", what + " : " + names.back(), detail);
  };
  for (const KonyuKiroku& k : unknown) {
    const bool other = k.call.runDate != run_.RunDate;
    otherDay = otherDay || other;
    const bool nar = k.call.kind == TohyoLogKind::Rakuten;
    item({twrt::fmt::shortDate(k.call.runDate), raceLabel(k),
          run_.RaceKozaText(nar, k.call.account, {}), twrt::fmt::thousands(konyu.sent(k).value) + "円",
          std::string(kKakuninFumei) + "（" + KonyuKirokuFumeiRiyu(k) + "）" + (other ? kBetsuKaisaibi : ""), k.file},
         kKakuninFumei, "購入記録 : " + k.file);
  }
  for (const KonyuKirokuDamaged& d : damaged) {
    // Each field of the races it tells: one, or that of its name and that of its content.
    const std::vector<KonyuKiroku> races = d.Races();
    const auto field = [&](const std::function<std::string(const KonyuKiroku&)>& of) {
      // An entry can tell two races, one by its file name and one by its content. Where they agree
      // the field is shown once; where they differ both appear, as in "中山11R（ファイル名）／中山12R（内容）".
      const std::string first = of(races[0]);
      if (races.size() == 1 || of(races[1]) == first) return first;
      return first + "（ファイル名）／" + of(races[1]) + "（内容）";
    };
    // Marked as another race day when none of the races it tells falls on the run day; one match
    // is enough to treat it as today's.
    bool other = true;
    for (const KonyuKiroku& r : races) other = other && r.call.runDate != run_.RunDate;
    otherDay = otherDay || other;
    item({field([](const KonyuKiroku& r) { return twrt::fmt::shortDate(r.call.runDate); }),
          field(raceLabel),
          field([&](const KonyuKiroku& r) {
            return run_.RaceKozaText(r.call.kind == TohyoLogKind::Rakuten, r.call.account, {});
          }),
          d.whole ? twrt::fmt::thousands(konyu.sent(*d.whole).value) + "円" : std::string("不明"),
          std::string(kKakuninYomenai) + "（" + d.reason + "）" + (other ? kBetsuKaisaibi : ""), d.file},
         kKakuninYomenai, d.why);
  }
  list.text = std::string(kKakuninText) + "\r\n" + kKakuninHelp;
  if (!damaged.empty()) list.text += std::string("\r\n\r\n") + kKakuninDamaged + KonyuKirokuTaihiFolder(app);
  if (otherDay) list.text += std::string("\r\n\r\n") + kBetsuKaisaibiText;
  const std::vector<std::size_t> choices = twrt::dialogs().chooseEach(MsgType::Warning, list);

  bool bought = false;
  std::vector<std::string> unreadBought;
  for (std::size_t n = 0; n < list.items.size(); ++n) {
    // A missing answer or one out of range counts as Atode, the choice that leaves the record
    // where it is.
    const std::size_t choice = n < choices.size() && choices[n] < kKakuninChoices.size() ? choices[n] : Atode;
    const std::string& name = names[n];
    // The unknown calls were listed first and the damaged entries after them: with 2 unknown
    // calls, n = 2 is damaged[0].
    if (n >= unknown.size()) {
      settleDamaged(damaged[n - unknown.size()], choice, name, unreadBought);
      continue;
    }
    const KonyuKiroku& k = unknown[n];
    bool done = choice == Atode;
    if (!done) {
      try {
        // A confirmed purchase keeps its record, from which the last step of this method writes
        // the history rows. For a purchase that was not made the record is removed, and it no
        // longer holds the race.
        if (choice == KonyuSareta)
          run_.Kiroku.SetBought(app, k);
        else
          run_.Kiroku.Clear(k.file);
        done = true;
      } catch (const std::exception& e) {
        errorEntry("購入確認", twrt::errorText(e), "購入記録 : " + k.file);
        // A record that left its folder although its removal was not confirmed on the device is settled so.
        std::error_code ec;
        // A vanished file settles KonyuSarenai alone, whose whole effect is the removal;
        // KonyuSareta still needs its rows written. With the error code the query does not throw,
        // and a failure other than "not found" leaves done false.
        done = choice == KonyuSarenai &&
               std::filesystem::symlink_status(k.file, ec).type() == std::filesystem::file_type::not_found;
        if (!done)
          twrt::dialogs().message(
              MsgType::Warning, "購入の確認の結果を記録できませんでした。購入記録はそのまま残します。\r\n\r\n" + name +
                                    "\r\n" + twrt::errorText(e));
      }
    }
    if (done) {
      bought = bought || choice == KonyuSareta;
      const std::string settled = std::string("「") + kKakuninChoices[choice] + "」としました（" + name + "）";
      if (ErrorLog) ErrorLog->AddTagLog(kTag, "購入を確認できない投票を" + settled + " 購入記録 : " + k.file);
      if (choice != Atode) {
        note("※ 購入を確認できない投票を" + settled);
        continue;
      }
    }
    // Reached for Atode and for a choice that could not be recorded. In both cases the record
    // stays, and KonyuzumiRace counts its race as possibly bought.
    note("※ 購入を確認できない投票があります（" + name + "）。投票サービスで確認してください");
  }
  if (!unreadBought.empty()) {
    std::string text = kYomenaiKonyu;
    for (const std::string& u : unreadBought) text += "\r\n\r\n" + u;
    twrt::dialogs().message(MsgType::Warning, text);
  }
  // Rows of the purchases the user confirmed, as for an answered record.
  return !bought || finishKonyuKiroku();
}

// Applies the user's choice to one entry that cannot be read as a record. Atode leaves it in
// place, KonyuSareta settles it as bought, and the remaining choice sets it aside. A failure is
// shown and noted here and does not stop the start.
void TAutoHandleStart::settleDamaged(const KonyuKirokuDamaged& entry, std::size_t choice, const std::string& name,
                                     std::vector<std::string>& unreadBought) {
  const std::string app = twrt::paths::appPath();
  const std::string settled = std::string("読めない購入記録を「") + kKakuninChoices[choice] + "」としました（" + name + "）";
  if (choice == Atode) {
    if (ErrorLog) ErrorLog->AddTagLog(kTag, settled + " 購入記録 : " + entry.file);
    note("※ 読めない購入記録があります（" + name + "）。投票サービスで確認してください");
    return;
  }
  std::string moved;
  // Tells whether the purchase got its rows in the history. If it did not, the entry goes into
  // unreadBought, and the caller shows those together in one box after the last entry.
  bool written = false;
  try {
    if (choice == KonyuSareta)
      written = run_.Kiroku.SetDamagedBought(app, entry);
    else
      moved = run_.Kiroku.SetAside(app, entry);
  } catch (const std::exception& e) {
    errorEntry("購入確認", twrt::errorText(e), "購入記録 : " + entry.file);
    // An entry that left its folder although the sync of a folder failed is settled so.
    std::error_code ec;
    if (std::filesystem::symlink_status(entry.file, ec).type() == std::filesystem::file_type::not_found) {
      // The return value was lost with the exception, so both results are worked out again: rows
      // can exist only if the call reads whole, and the folder follows from the choice.
      written = choice == KonyuSareta && entry.whole.has_value();
      moved = choice == KonyuSareta ? KonyuKirokuKonyuzumiFolder(app) : KonyuKirokuTaihiFolder(app);
    } else {
      twrt::dialogs().message(MsgType::Warning, "購入の確認の結果を記録できませんでした。購入記録はそのまま残します。\r\n\r\n" +
                                                    name + "\r\n" + twrt::errorText(e));
      note("※ 読めない購入記録があります（" + name + "）。投票サービスで確認してください");
      return;
    }
  }
  if (choice == KonyuSareta && !written) unreadBought.push_back(name + "\r\n購入記録 : " + entry.file);
  if (ErrorLog)
    ErrorLog->AddTagLog(kTag, settled + " 購入記録 : " + entry.file + (moved.empty() ? "" : " 移動先 : " + moved) +
                                  (choice == KonyuSareta && !written ? " 買い目を読めないため投票履歴には記録していません" : ""));
  note("※ " + settled);
}

// Marks the linked races that earlier runs of the day bought, or may have bought, so that this run
// leaves them alone, and adds their amounts to the run's totals. The evidence comes from history
// rows, rows cut short, calls without a known answer and damaged entries. In doubt a race counts
// as bought, because a missed race costs less than a double purchase.
void TAutoHandleStart::KonyuzumiRace() {
  if (run_.RunMode != AutoRunMode::Live || run_.TestMode) {
    // No history is read in this case, so a race that has already started has nothing left to show
    // and is dropped.
    std::erase_if(run_.RaceKanri, [](const _RaceKanriWork& r) { return r.Hassozumi; });
    return;
  }
  const std::string app = twrt::paths::appPath();
  const std::string ymd = twrt::fmt::ymd(run_.RunDate);
  DayRows dayRows(app, ymd);  // read when a race needs them
  TKonyuKirokuYen konyu(app);
  // Rows cut short by a failed write: one that names its race marks it bought (for every account of its
  // conditions, its own being cut off); one that names none is shown to the user.
  const std::vector<CutRow> cutRows = TohyoCutShortRows(app, ymd);
  // Points into cutRows, which therefore has to stay unchanged until the warning at the end is
  // built.
  std::vector<const CutRow*> unnamed;
  for (const CutRow& c : cutRows)
    if (!namesRace(c.fields, ymd) && !otherDay(c.fields, ymd)) unnamed.push_back(&c);
  // Purchase calls of the day whose answer is unknown: bought, or possibly bought.
  std::vector<KonyuKiroku> unknown = run_.Kiroku.Unknown(app);
  std::erase_if(unknown, [&](const KonyuKiroku& k) { return k.call.runDate != run_.RunDate; });
  // What a call whose answer is unknown may have bought: every line it sent, unless the history holds rows of the
  // call (its answer came and those rows are what it bought; they count already).
  const auto possiblyBought = [&](const KonyuKiroku& k) {
    const std::vector<bool> filed = KonyuKirokuFiledLines(k, dayRows.of(k.call.kind == TohyoLogKind::Ipat));
    const bool answered = std::find(filed.begin(), filed.end(), true) != filed.end();
    return answered ? twrt::Yen{} : konyu.sent(k);
  };
  // Entry k belongs to unknown[k]. It is filled after the calls of other days are removed, so that
  // the two indexes match.
  std::vector<twrt::Yen> unknownYen;
  for (const KonyuKiroku& k : unknown) unknownYen.push_back(possiblyBought(k));
  // Entries that are no record hold the races they tell of the day, for every account; one whose call reads whole
  // counts as that call does. Those settled as bought hold their races too, their readable rows counting already;
  // none of them is left to settle.
  struct Hold {
    KonyuKiroku race;
    twrt::Yen yen;
    bool settled = false;    // settled as bought
    bool uncounted = false;  // settled as bought, the history holding none of its rows of the race
  };
  std::vector<Hold> holds;
  for (const KonyuKirokuDamaged& d : run_.Kiroku.Damaged(app))
    for (const KonyuKiroku& r : d.Races()) {
      // When an entry tells two races, both are held but just the one matching the whole call
      // carries its amount, so the money is not counted twice.
      const bool counted = d.whole && KonyuKirokuSameRace(*d.whole, r);
      holds.push_back({counted ? *d.whole : r, counted ? possiblyBought(*d.whole) : twrt::Yen{}});
    }
  for (const KonyuKirokuDamaged& d : KonyuKirokuKonyuzumi(app))
    for (const KonyuKiroku& r : d.Races()) {
      // Tested before the history is asked, since dayRows holds the rows of the run day alone.
      if (r.call.runDate != run_.RunDate) continue;
      bool filed = false;
      if (d.whole && KonyuKirokuSameRace(*d.whole, r)) {
        const std::vector<bool> lines =
            KonyuKirokuFiledLines(*d.whole, dayRows.of(r.call.kind == TohyoLogKind::Ipat));
        filed = std::find(lines.begin(), lines.end(), true) != lines.end();
      }
      holds.push_back({r, twrt::Yen{}, true, !filed});
    }
  // Still needed for the entries of the first loop, which did not look at the day.
  std::erase_if(holds, [&](const Hold& h) { return h.race.call.runDate != run_.RunDate; });
  for (_RaceKanriWork& race : run_.RaceKanri) {
    if (race.JoCode.empty()) break;
    if (race.LinkCount == 0 || race.Done) continue;
    const bool jra = IsJraJo(race.JoCode);
    // The accounts that the race's conditions buy with. A purchase found for a different account
    // does not hold the race: rows of account 3 do not stop a condition that buys with account 1.
    std::vector<int64_t> accounts;
    for (std::size_t k = 0; k < race.LinkCount; ++k) {
      loadRow(race.Links[k].Row);
      accounts.push_back(run_.Joken.PatNo);
    }
    // Indexed by the account number itself, 1 to 5; this method does not use entry 0.
    std::array<_TohyoKozaWork, 6>& slots = jra ? race.Ipat : race.Rakuten;
    twrt::Yen total;
    bool bought = false;
    for (const std::string& row : dayRows.of(jra)) {
      const std::vector<std::string> f = twrt::commatext::split(row);
      // Field 14, the account, is read below, so a row needs at least 15 fields. Shorter ones are
      // handled through cutRows.
      const std::optional<TohyoRowRace> r = f.size() < 15 ? std::nullopt : ReadTohyoRowRace(f);
      if (!r || r->ymd != ymd || r->jo != race.JoCode || r->raceNo != race.RaceNo) continue;
      const std::optional<int64_t> account = twrt::parse::integer(f[14]);
      if (!account || *account < 1 || *account > 5 ||
          std::find(accounts.begin(), accounts.end(), *account) == accounts.end())
        continue;
      const twrt::Yen amount = konyu(row);
      bought = true;
      _TohyoKozaWork& slot = slots[static_cast<std::size_t>(*account)];
      slot.Kingaku += amount;
      total += amount;
      // Collects each start time once. HanteizumiRace uses them to find the hit check that an
      // earlier run made for this race.
      if (r->startTime >= 0 && std::find(race.KonyuzumiStartTimes.begin(), race.KonyuzumiStartTimes.end(),
                                         r->startTime) == race.KonyuzumiStartTimes.end())
        race.KonyuzumiStartTimes.push_back(r->startTime);
    }
    bool cutShort = false;
    for (const CutRow& c : cutRows)
      if (const std::optional<TohyoRowRace> r = namedRace(c.fields, ymd);
          c.jra == jra && r && r->jo == race.JoCode && r->raceNo == race.RaceNo)
        cutShort = true;
    // Calls of an account of the race whose answer is unknown count on the safe side: all they sent.
    bool uncertain = false;
    twrt::Yen uncertainYen;
    for (std::size_t k = 0; k < unknown.size(); ++k) {
      const KonyuKiroku& u = unknown[k];
      if ((u.call.kind == TohyoLogKind::Ipat) != jra || u.jo != race.JoCode || u.raceNo != race.RaceNo ||
          std::find(accounts.begin(), accounts.end(), int64_t{u.call.account}) == accounts.end())
        continue;
      uncertain = true;
      uncertainYen += unknownYen[k];
      _TohyoKozaWork& slot = slots[static_cast<std::size_t>(u.call.account)];
      // The amount goes into Kingaku as spent and into Fumei as the part of it that is not
      // confirmed.
      slot.Kingaku += unknownYen[k];
      slot.Fumei += unknownYen[k];
    }
    bool held = false;       // by an entry still to settle
    bool heldKonyu = false;  // by entries settled as bought
    bool uncounted = false;  // of them, one whose rows the history lacks
    // Accounts are not compared here, unlike above: an entry that cannot be read holds the race
    // for whichever account its conditions use. Whether it is settled changes the wording of the
    // note, not the holding.
    for (const Hold& h : holds) {
      if ((h.race.call.kind == TohyoLogKind::Ipat) != jra || h.race.jo != race.JoCode || h.race.raceNo != race.RaceNo)
        continue;
      (h.settled ? heldKonyu : held) = true;
      uncounted = uncounted || h.uncounted;
      uncertainYen += h.yen;
      if (h.yen > twrt::Yen{} && h.race.call.account >= 1 && h.race.call.account <= 5) {
        _TohyoKozaWork& slot = slots[static_cast<std::size_t>(h.race.call.account)];
        slot.Kingaku += h.yen;
        slot.Fumei += h.yen;
      }
    }
    // One sign is enough, even without an amount: a race known just from a row cut short is marked
    // bought with 0 yen.
    if (!bought && !cutShort && !uncertain && !held && !heldKonyu) continue;
    race.Done = true;
    // With rows of 3,000 yen and a lost call of 2,000 yen this is 5,000, the note names 2,000 of
    // it as unconfirmed, and the race still waits for its hit check. With the lost call alone,
    // total is 0 and the hit check counts as done.
    race.RaceKingaku = total + uncertainYen;
    // The hit check finds the whole rows only.
    race.TekichuDone = total == twrt::Yen{};
    run_.TohyoRuikei += total + uncertainYen;
    // Earlier purchases of the day thus count towards the purchase cap of this run.
    run_.KonyuKingakuGokei = run_.TohyoRuikei;
    note(raceName(race) + " 購入済みのため投票しません（購入金額 " +
         twrt::fmt::thousands((total + uncertainYen).value) + "円" +
         (uncertainYen > twrt::Yen{} ? "、うち購入を確認できない投票 " + twrt::fmt::thousands(uncertainYen.value) + "円"
                                     : "") +
         (cutShort ? "、ほかに途中で切れた投票ログの行あり" : "") + (held ? "、ほかに読めない購入記録あり" : "") +
         (uncounted ? "、ほかに金額の分からない購入あり" : "") + "）");
  }
  if (!unnamed.empty()) {
    constexpr std::size_t kListed = 20;
    std::string text = "投票ログに、途中で切れてレースを特定できない行があります。\r\n"
                       "購入済みのレースが再度投票されないか確認してください。\r\n";
    // Lists the first 20 rows and sums up the rest: 23 rows give 20 lines and "ほか3行". The box
    // itself waits in warnings_ until beginRun.
    for (std::size_t k = 0; k < unnamed.size() && k < kListed; ++k)
      text += "\r\n" + unnamed[k]->file + " " + std::to_string(unnamed[k]->line) + "行目";
    if (unnamed.size() > kListed) text += "\r\nほか" + std::to_string(unnamed.size() - kListed) + "行";
    note("※ 途中で切れてレースを特定できない投票ログの行が" + std::to_string(unnamed.size()) + "行あります");
    warnings_.push_back(text);
  }
  // Races already run are kept only for what they bought.
  std::erase_if(run_.RaceKanri, [](const _RaceKanriWork& r) { return r.Hassozumi && !r.Done; });
}

// Takes over what earlier runs already checked and mailed, so that payouts are not counted twice
// and results are not mailed again. It relies on the marks, amounts and start times that
// KonyuzumiRace has just set.
void TAutoHandleStart::HanteizumiRace() {
  if (run_.RunMode != AutoRunMode::Live || run_.TestMode) return;
  const std::string file = twrt::datapath::autoSeisekiFile(run_.DayFolder, run_.RunDate);
  TAutoSeisekiKiroku kiroku;
  try {
    kiroku = TAutoSeisekiKiroku::Read(file);
  } catch (const std::exception& e) {
    // Without it the bought races are checked and mailed again: better twice than never.
    note("※ 的中判定と成績メールの記録を読めないため、購入済みのレースを改めて判定します（" + twrt::errorText(e) + "）");
    errorEntry("的中判定と成績メールの記録", twrt::errorText(e), file);
    return;
  }
  DayRows dayRows(twrt::paths::appPath(), twrt::fmt::ymd(run_.RunDate));
  for (_RaceKanriWork& race : run_.RaceKanri) {
    if (race.JoCode.empty()) break;
    // Stands before the purchase test because results mails also concern races that were not
    // bought.
    if (kiroku.SeisekiMailSent(race.JoCode, race.RaceNo)) race.SeisekiMailPending = false;
    if (!race.Done || race.TekichuDone || race.RaceKingaku <= twrt::Yen{} || race.KonyuzumiStartTimes.empty()) continue;
    const TAutoSeisekiKiroku::Tekichu* t = kiroku.FindTekichu(race.JoCode, race.RaceNo, race.KonyuzumiStartTimes);
    if (!t) continue;
    // The rows the check counted, as the history holds them now.
    const int64_t gyosu = TAutoTekichu::RaceGyosu(dayRows.of(IsJraJo(race.JoCode)), run_.RunDate, race.JoCode,
                                                  race.RaceNo, t->StartTimes);
    if (t->Gyosu != gyosu) {
      // The row count differs, for example 12 rows at the check and 15 now, so the race is checked
      // again. The old payout is kept apart and not added to the total, because the new check adds
      // its own.
      race.ZenkaiHaraimodoshi = t->Haraimodoshi;
      note(raceName(race) +
           (t->Gyosu ? " 的中判定の後に投票履歴の行が変わったため" : " 的中判定の記録に判定した行の数がないため") +
           "、的中判定をやり直します（前回の払戻金額 " + twrt::fmt::thousands(t->Haraimodoshi.value) + "円）");
      continue;
    }
    // The row count still agrees, so the earlier result stands: its payout enters the run's total
    // and the race is not checked again.
    race.TekichuDone = true;
    run_.HaraimodoshiGokei += t->Haraimodoshi;
    note(raceName(race) + " 的中判定済み（払戻金額 " + twrt::fmt::thousands(t->Haraimodoshi.value) + "円）");
  }
}

// Counts again after the purchases are known: races still to buy go into RaceCount and their links
// into LinkCount, while bought races that wait for their hit check are returned. Of 12 linked
// races with 4 bought and 1 of those checked, RaceCount is 8 and the result 3.
int TAutoHandleStart::CountKonyuKohoRace() {
  run_.RaceCount = 0;
  run_.LinkCount = 0;
  int machi = 0;
  for (const _RaceKanriWork& race : run_.RaceKanri) {
    if (race.JoCode.empty()) break;
    if (race.LinkCount == 0) continue;
    if (race.Done) {
      if (!race.TekichuDone) ++machi;
      continue;
    }
    ++run_.RaceCount;
    run_.LinkCount = static_cast<uint16_t>(run_.LinkCount + race.LinkCount);
  }
  return machi;
}

bool TAutoHandleStart::hasChihouKonyuKoho() const {
  return std::any_of(run_.RaceKanri.begin(), run_.RaceKanri.end(), [](const _RaceKanriWork& r) {
    return !r.JoCode.empty() && r.LinkCount > 0 && !r.Done && !IsJraJo(r.JoCode);
  });
}

// Held back because the screen log of the run has no start time yet. After a refused start the
// texts are dropped when Start next clears them.
void TAutoHandleStart::note(const std::string& text) { notes_.push_back(text); }

// ---------------------------------------------------------------------------------------------
// Race list

TAutoHandleStart::JoClause TAutoHandleStart::GetJoListSQL() {
  // Collects the racecourses of the checked conditions, each code once, as a clause with one
  // placeholder per code: two codes give "IN (?,?)". An empty SQL means no restriction. The caller
  // binds Codes in the same order.
  JoClause clause;
  bool everyCourse = false;
  for (int row : checkedRows()) {
    loadRow(row);
    std::vector<std::string> codes;
    if (!TAutoHandleJoken::JoCodes(run_.Joken.JoList, codes)) {
      clause.Code = rc::Invalid;
      clause.Message = TAutoHandleJoken::JoListError(run_.Joken.JoList);
      clause.Codes.clear();
      return clause;
    }
    // A condition on every course of its area needs every race of the day.
    if (codes.empty()) everyCourse = true;
    for (const std::string& code : codes)
      if (std::find(clause.Codes.begin(), clause.Codes.end(), code) == clause.Codes.end()) clause.Codes.push_back(code);
  }
  // One condition without a course outweighs the named ones: with one condition on a single course
  // and another on every course, the clause is dropped and the whole day is read.
  if (everyCourse) clause.Codes.clear();
  if (clause.Codes.empty()) return clause;
  clause.SQL = std::string(" AND ") + c::KeibajoCode + " IN (";
  for (std::size_t i = 0; i < clause.Codes.size(); ++i) clause.SQL += i ? ",?" : "?";
  clause.SQL += ") ";
  return clause;
}

int TAutoHandleStart::ChushutsuKihonRace() {
  Notice notice;
  int r;
  {
    // Lives in its own block so that the window is enabled and the hourglass gone before the
    // message box opens below.
    Frozen frozen(View);
    try {
      r = kihonRace(notice);
    } catch (const std::exception& e) {
      errorEntry("基本レース抽出", twrt::errorText(e), "開催日 = " + twrt::fmt::shortDate(run_.RunDate));
      notice = {MsgType::Warning, kKihonRaceException};
      r = rc::Exception;
    }
  }
  show(notice);
  return r;
}

int TAutoHandleStart::kihonRace(Notice& notice) {
  // Emptied first and filled at the very end, so a failure on the way leaves an empty list and not
  // the races of an earlier run.
  run_.RaceKanri.clear();
  const JoClause jo = GetJoListSQL();
  if (jo.Code != rc::Ok) {
    notice = {MsgType::Warning, jo.Message};
    return rc::Invalid;
  }
  if (!dmdHL) throw std::logic_error("データベースに接続されていません");
  twrt::db::Query q(dmdHL->conRace, std::string("SELECT * FROM ") + twrt::tables::RaceShosai + " WHERE " +
                                        c::KaisaiNengappi + " = ?" + jo.SQL + " ORDER BY " + c::HassoJikoku + ", " +
                                        c::KeibajoCode);
  q.bindDate(1, run_.RunDate);
  // Parameter 1 is the date, so the course codes start at 2, in the order of the placeholders.
  for (std::size_t i = 0; i < jo.Codes.size(); ++i) q.bind(static_cast<int>(i) + 2, jo.Codes[i]);

  // A live run keeps the races that have not started: on the run day or later than it, by the clock.
  const twrt::DateTime now = twrt::now();
  // On the run day at 13:00, a race at 12:50 counts as already run and one at 13:00 does not. For
  // a later day the threshold is that day's midnight, so no race is behind it; for a day already
  // past, the whole list is.
  const twrt::DateTime threshold = now.date >= run_.RunDate ? now : twrt::DateTime{run_.RunDate};
  const bool live = run_.RunMode != AutoRunMode::Simulation;
  const bool seisekiMail = run_.AutoConfig.MailEnabled && run_.AutoConfig.MailAllSeisekiInfo;
  bool found = false;
  std::size_t kept = 0;  // races still to run
  std::vector<_RaceKanriWork> list;
  while (q.next()) {
    found = true;
    const std::string hasso = q.text(c::HassoJikoku);
    const std::string joCode = q.text(c::KeibajoCode);
    const std::optional<THassoJikoku> post = ParseHassoJikoku(hasso);
    if (!post) {
      // No time of day: the race could never become due; the others run without it.
      passOver(joCode, q.integer(c::RaceBango), hasso);
      continue;
    }
    const int hour = post->Hour, minute = post->Minute;
    // A race already run stays for the history to show whether it was bought (KonyuzumiRace).
    const bool hassozumi = live && twrt::DateTime{run_.RunDate, hour, minute} < threshold;
    // Races already run do not use up the limit. The first race beyond kMaxRaces ends the
    // extraction before the list is handed over.
    if (!hassozumi && ++kept > kMaxRaces) {
      notice = {MsgType::Warning,
                "対象となるレースが" + std::to_string(kMaxRaces) + "レースを超えています。条件を絞ってください"};
      return rc::Exception;
    }
    _RaceKanriWork race;
    race.DataKubun = q.text(c::DataKubun);
    race.JoCode = joCode;
    // A number that does not fit throws and fails the whole extraction, unlike a bad post time,
    // which costs just its own race.
    race.RaceNo = narrow<uint8_t>(q.integer(c::RaceBango), c::RaceBango);
    race.HassoHour = static_cast<uint16_t>(hour);
    race.HassoMinute = static_cast<uint16_t>(minute);
    race.TrackCode = narrow<uint8_t>(q.integer(c::TrackCode), c::TrackCode);
    race.Kyori = narrow<uint16_t>(q.integer(c::Kyori), c::Kyori);
    race.CourseKubun = TrimZenkaku(q.text(c::CourseKubun));
    race.SeisekiMailPending = seisekiMail;
    race.Hassozumi = hassozumi;
    list.push_back(std::move(race));
  }
  // Separates a day without race data from a day whose races were all passed over for their post
  // times.
  if (!found) {
    notice = {MsgType::Warning, kNoRaceData};
    return rc::NotFound;
  }
  if (list.empty()) {
    notice = {MsgType::Warning, kNoTaishoRace};
    return rc::NotFound;
  }
  run_.RaceKanri = std::move(list);
  return rc::Ok;
}

// Writes to the screen log directly and not through note(), whose texts appear in beginRun and so
// would not show in a simulation.
void TAutoHandleStart::passOver(const std::string& jo, int64_t raceNo, const std::string& hasso) {
  const std::string name = GetJomei(jo) + std::to_string(raceNo) + "R";
  run_.AutoLog.WriteAutoLog("※ " + name + "の発走時刻が不正なため対象外としました（" + hasso + "）", 0, true, false);
  if (ErrorLog)
    ErrorLog->AddErrorLogNoDialog(rc::Invalid, "自動運転 - 基本レース抽出", "発走時刻が不正です : " + hasso,
                                  raceKey(run_.RunDate, jo, static_cast<int>(raceNo)));
}

void TAutoHandleStart::show(const Notice& notice) const {
  if (!notice.text.empty()) twrt::dialogs().message(notice.type, notice.text);
}

// ---------------------------------------------------------------------------------------------
// Condition links

int TAutoHandleStart::ChushutsuJokenRace() {
  Notice notice;
  int r;
  {
    twrt::BusyCursor busy;
    try {
      r = jokenRace(notice);
    } catch (const std::exception& e) {
      errorEntry("条件レース抽出", twrt::errorText(e), "開催日 = " + twrt::fmt::shortDate(run_.RunDate));
      r = rc::Exception;
    }
  }
  show(notice);
  return r;
}

// Runs the query of each checked condition over the run day and links the condition to the listed
// races it returns. A race that the query finds but the list lacks is ignored. One condition that
// cannot be turned into a query stops the extraction.
int TAutoHandleStart::jokenRace(Notice& notice) {
  run_.RaceCount = 0;
  run_.LinkCount = 0;
  const std::vector<int> rows = checkedRows();
  if (rows.empty()) return rc::NotFound;
  // Clears the links before adding new ones, so that calling this twice on the same list does not
  // double them.
  for (_RaceKanriWork& race : run_.RaceKanri) {
    race.LinkCount = 0;
    race.Links = {};
  }
  if (!dmdHL) throw std::logic_error("データベースに接続されていません");
  for (int row : rows) {
    loadRow(row);
    const TRaceQuery rq = run_.Joken.BuildRaceSQL();
    if (!rq.ok()) {
      notice = {MsgType::Warning, "条件" + std::to_string(row) + "：" + rq.Message};
      return rc::Invalid;
    }
    twrt::db::Query q(dmdHL->conRace, rq.SQL);
    q.bindDate(std::string(":") + c::KaisaiNengappi, run_.RunDate);
    for (const auto& [name, value] : rq.Params) q.bind(name, value);
    while (q.next()) {
      const std::string jo = q.text(c::KeibajoCode);
      const int64_t raceNo = q.integer(c::RaceBango);
      for (_RaceKanriWork& race : run_.RaceKanri) {
        if (race.JoCode.empty()) break;
        if (race.JoCode != jo || race.RaceNo != raceNo) continue;
        if (race.LinkCount >= _RaceKanriWork::kMaxLinks) {
          notice = {MsgType::Warning, raceName(race) + "に合致する条件が" + std::to_string(_RaceKanriWork::kMaxLinks) +
                                          "件を超えています。条件を絞ってください"};
          return rc::Exception;
        }
        race.AddLink(row);
        // Races already run are left out because they are not bought any more, and a mismatch in
        // their card should not stop the start.
        if (run_.AutoConfig.KishuHenkoJogai && !race.Hassozumi) {
          if (const int r = readKishuCodes(race, q.integer(c::TorokuTosu), notice); r != rc::Ok) return r;
        }
      }
    }
  }
  // A simulation goes by these counts. A live start replaces them in CountKonyuKohoRace, which
  // also takes out the bought races.
  for (const _RaceKanriWork& race : run_.RaceKanri) {
    if (race.LinkCount == 0 || race.Hassozumi) continue;
    ++run_.RaceCount;
    run_.LinkCount = static_cast<uint16_t>(run_.LinkCount + race.LinkCount);
  }
  return rc::Ok;
}

// Stores the jockey code of each horse of the race under its horse number. An incomplete or
// impossible card ends the whole condition extraction, not just this race.
int TAutoHandleStart::readKishuCodes(_RaceKanriWork& race, int64_t torokuTosu, Notice& notice) {
  twrt::db::Query q(dmdHL->conRacese, std::string("SELECT ") + c::Umaban + ", " + c::KishuCode + " FROM " +
                                          twrt::tables::UmagotoRace + " WHERE " + c::KaisaiNengappi + " = ? AND " +
                                          c::KeibajoCode + " = ? AND " + c::RaceBango + " = ?");
  q.bindDate(1, run_.RunDate);
  q.bind(2, race.JoCode);
  q.bind(3, int64_t{race.RaceNo});
  std::vector<std::pair<int64_t, int32_t>> card;
  while (q.next())
    card.emplace_back(q.integer(c::Umaban), narrow<int32_t>(q.integer(c::KishuCode), c::KishuCode));
  // The card must have as many rows as the race has registered horses: 16 registered and 15 rows
  // is refused, since one horse would be left without its jockey.
  if (static_cast<int64_t>(card.size()) != torokuTosu) {
    errorEntry("条件レース抽出", kDenmaMismatch,
               raceKey(run_.RunDate, race.JoCode, race.RaceNo) + "\r\n" + c::TorokuTosu + " = " +
                   std::to_string(torokuTosu) + "\r\n出馬表 = " + std::to_string(card.size()));
    notice = {MsgType::Error, kDenmaMismatch};
    return rc::Invalid;
  }
  for (const auto& [umaban, kishu] : card) {
    // The horse number is the index into KishuCode, so it is tested before the write; index 0 is
    // not filled.
    if (umaban < 1 || umaban > _RaceKanriWork::kMaxUmaban) {
      notice = {MsgType::Warning, raceName(race) + "の出馬表の馬番が範囲外です（馬番 = " + std::to_string(umaban) + "）"};
      return rc::Exception;
    }
    race.KishuCode[static_cast<std::size_t>(umaban)] = kishu;
  }
  return rc::Ok;
}

// ---------------------------------------------------------------------------------------------
// Probability files

int TAutoHandleStart::CheckShisuFile() {
  // Sorted as the program's code page sorts them, each once.
  std::map<std::string, std::string> missing;
  for (int row : checkedRows()) {
    loadRow(row);
    const auto kind = static_cast<TanshoRitsuKeisan>(run_.Joken.TanshoRitsuKeisanCode);
    // Conditions that take their win rates from another kind of source need no file.
    if (!IsProbabilitySource(kind)) continue;
    // Every course of the area for a condition that names none.
    std::vector<std::string> codes;
    if (!TAutoHandleJoken::JoCodes(TAutoHandleJoken::ExpandJoList(run_.Joken.TohyoArea, run_.Joken.JoList), codes))
      continue;
    for (const std::string& jo : codes) {
      bool raced = false;
      for (const _RaceKanriWork& race : run_.RaceKanri) {
        if (race.JoCode.empty()) break;
        // Bought races do not count, so a file is asked for just where the course still has a race
        // that is not done.
        if (race.JoCode == jo && !race.Done) raced = true;
      }
      if (!raced) continue;
      const bool jra = IsJraJo(jo);
      const std::string dbPath = Config ? Config->DBPath : std::string();
      const std::string file = twrt::datapath::shisuFile(dbPath, jra ? twrt::datapath::Org::JRA : twrt::datapath::Org::NAR,
                                                         GetTanshoRitsuKeisanFolder(kind), run_.RunDate);
      // The path depends on JRA or local racing, the source and the date, not on the course.
      // Several courses can therefore miss the same file, and the map names it once.
      if (std::filesystem::exists(file)) continue;
      const std::string name = GetTanshoRitsuKeisanName(kind) +
                               (jra ? "（中央）" : kind == TanshoRitsuKeisan::ABV ? "（南関東）" : "（地方）");
      missing.emplace(twrt::cp932::fromUtf8(name), name);
    }
  }
  // 0 lets the start go on. 1 means that the missing files have already been shown, so Start
  // returns without a message of its own.
  if (missing.empty()) return 0;
  std::string text = "以下の指数がありません。\r\n\r\n";
  for (const auto& [key, name] : missing) text += name + "\r\n";
  refuse(text);
  return 1;
}
