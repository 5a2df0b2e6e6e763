// The per-race task of the automatic mode and its routines.
#include "autovote/ClassAutoTohyoTask.h"

#include <QCoreApplication>
#include <cstdio>
#include <stdexcept>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/UnitAutoHandleJikoku.h"
#include "engine/ClassAutoHandleJoken.h"
#include "engine/ClassRace.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/Schema.h"
#include "frame/UnitGeneral.h"
#include "platform/Clock.h"
#include "platform/ResultCodes.h"

namespace {

// The format must take exactly one double. Text beyond 63 characters is cut off rather than
// written past the buffer.
std::string format(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}

// Pads to at least two digits and never shortens: 5 gives "05" and 123 stays "123".
std::string twoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%.2d", n);
  return b;
}

// Racecourse codes of the voting areas, as inclusive ranges; an area takes a code in any of its ranges.
struct JoRange {
  int from, to;
};
// Only the first count entries of ranges are in use. The unused entry is zero-filled and would
// match code 0, so a loop has to stop at count and not at the array size.
struct TohyoAreaRanges {
  JoRange ranges[2];
  int count;
};
// The condition's TohyoArea is the index into this table, so reordering rows changes what existing
// conditions mean. Areas may overlap: code 43 lies in rows 1 and 2, while code 84 lies in row 1
// only.
constexpr TohyoAreaRanges kTohyoAreas[] = {
    {{{1, 10}}, 1},              // 中央
    {{{11, 84}}, 1},             // 地方
    {{{42, 45}}, 1},             // 南関東
    {{{11, 41}, {46, 83}}, 2},   // 南関東以外の地方
};

}  // namespace

// The two purchase functions forward to run_.Tohyo by default and can be replaced or emptied,
// which purchase() allows for. They capture this, so a copied or moved task would hold functions
// that still reach the run through the old object. The run must outlive the task.
TAutoTohyoTask::TAutoTohyoTask(TAutoHandleRun& run) : run_(run) {
  IpatTohyo = [this](_RaceTohyoWork& race, int account, int32_t sequence, const std::vector<std::string>& lines,
                     int32_t count) { run_.Tohyo.IpatTohyo(race, account, sequence, lines, count); };
  RakutenTohyo = [this](_RaceTohyoWork& race, int account, int32_t sequence, const std::vector<std::string>& lines,
                        int32_t count) { run_.Tohyo.RakutenTohyo(race, account, sequence, lines, count); };
}

// WriteAutoLog takes the blank-line count before the time stamp flag, the reverse of the parameter
// order here.
void TAutoTohyoTask::log(const std::string& text, bool timeStamp, int emptyLinesBefore) {
  run_.AutoLog.WriteAutoLog(text, emptyLinesBefore, timeStamp, false);
}

void TAutoTohyoTask::logIndented(const std::string& text) { run_.AutoLog.WriteAutoLog(text, 0, false, true); }

// Turns a missing race object into an exception that TohyoTask() catches, so the steps can use the
// reference without testing it.
TRace& TAutoTohyoTask::race() const {
  if (!run_.Race) throw std::logic_error("レースオブジェクトがありません");
  return *run_.Race;
}

// ---------------------------------------------------------------------------------------------
// Real-time fetches

int TAutoTohyoTask::RetryFetch(const std::string& retryText, const std::function<int()>& attempt) {
  // The setting counts the extra tries: a value of 2 allows three calls, the later two logged as
  // 1回目 and 2回目. A negative value makes no call at all and returns Invalid.
  const int attempts = run_.AutoConfig.TsushinRetryCount + 1;
  int result = rc::Invalid;
  for (int i = 0; i < attempts; ++i) {
    if (i > 0) log(retryText + std::to_string(i) + "回目");
    result = attempt ? attempt() : rc::Invalid;
    if (result == rc::Ok) break;
    // The wait follows each failed attempt, the last one included, so a fetch that fails three
    // times waits three times before it returns.
    WaitWithMessages(run_.AutoConfig.RetryWaitTime * 1000);
  }
  return result;
}

// In this and the next three fetches an unset handler yields Invalid, so it runs through the same
// retries and waits as a real failure.
int TAutoTohyoTask::RequestSokuhoInfoJV(const twrt::Date& day) {
  return RetryFetch("中央競馬　速報データ取得のリトライ ",
                    [&] { return RequestSokuhoJV ? RequestSokuhoJV(day) : rc::Invalid; });
}

int TAutoTohyoTask::RequestSokuhoInfoNV(const twrt::Date& day) {
  return RetryFetch("地方競馬　速報データ取得のリトライ ",
                    [&] { return RequestSokuhoNV ? RequestSokuhoNV(day) : rc::Invalid; });
}

int TAutoTohyoTask::GetSokuhoOddsJV(const std::string& jo, int raceNo, const twrt::Date& day) {
  return RetryFetch("中央競馬　速報オッズ取得のリトライ ",
                    [&] { return GetOddsJV ? GetOddsJV(jo, raceNo, day) : rc::Invalid; });
}

int TAutoTohyoTask::GetSokuhoOddsNV(const std::string& jo, int raceNo, const twrt::Date& day) {
  return RetryFetch("地方競馬　速報オッズ取得のリトライ ",
                    [&] { return GetOddsNV ? GetOddsNV(jo, raceNo, day) : rc::Invalid; });
}

// ---------------------------------------------------------------------------------------------
// Post time

bool TAutoTohyoTask::CheckHassoJikokuHenko(std::string_view jo, int raceNo, uint16_t& hour, uint16_t& minute) {
  if (!dmdHL) throw std::logic_error("データモジュールがありません");
  twrt::db::Table& t = dmdHL->tblRA;
  const bool opened = !t.active();
  if (opened) t.open();
  // Closes the table on every way out, early returns and exceptions included, but only if it was
  // opened here. A table that was already active stays open for whoever opened it.
  struct Closer {
    twrt::db::Table& t;
    bool on;
    ~Closer() {
      if (on) t.close();
    }
  } closer{t, opened};
  using twrt::db::Value;
  // The values must follow the order of the table's key: date, racecourse, race number. A race
  // without a row counts as unchanged.
  if (!t.seek({twrt::db::dateValue(run_.RunDate), Value(std::string(jo)), Value(int64_t{raceNo})})) return false;
  const std::string hasso = t.text(twrt::cols::HassoJikoku);
  // A time that is not four digits of a time of day cannot be compared; the race keeps the time it has.
  const std::optional<THassoJikoku> stored = ParseHassoJikoku(hasso);
  if (!stored) {
    if (ErrorLog)
      ErrorLog->AddErrorLogNoDialog(rc::Invalid, "自動運転 - 発走時刻変更確認", "発走時刻が不正です : " + hasso,
                                    GetJomei(jo) + std::to_string(raceNo) + "R");
    return false;
  }
  const int newHour = stored->Hour, newMinute = stored->Minute;
  // hour and minute are written only when the function returns true, so on any false result the
  // caller still has its old time.
  if (newHour == hour && newMinute == minute) return false;
  // The message needs the old time, so it is written before the two parameters are overwritten.
  // With 15:40 held and 15:45 stored it shows 15:40→15:45.
  log("※ " + GetJomei(jo) + std::to_string(raceNo) + "R" + "の発走時刻変更を確認（" + twoDigits(hour) + ":" +
          twoDigits(minute) + "→" + twoDigits(newHour) + ":" + twoDigits(newMinute) + "）",
      true, 1);
  hour = static_cast<uint16_t>(newHour);
  minute = static_cast<uint16_t>(newMinute);
  return true;
}

// The limit is three minutes before the post time, so 15:40 gives 15:37. An impossible time
// throws; endStep() has its own handler for that, since it calls this after the main try block has
// ended.
twrt::DateTime TAutoTohyoTask::GetWaitLimitJikoku(int hour, int minute) const {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
    throw std::out_of_range("発走時刻が不正です : " + twoDigits(hour) + ":" + twoDigits(minute));
  // In test mode the limit falls on today, whatever date the run is for, so that comparing it with
  // the current time stays meaningful.
  const twrt::Date day = run_.TestMode ? twrt::today() : run_.RunDate;
  return twrt::DateTime{day, hour, minute, 0, 0}.addSeconds(-3 * 60);
}

// ---------------------------------------------------------------------------------------------
// The race and the condition

double TAutoTohyoTask::CheckGoseiShare() {
  TRace& r = race();
  logIndented("馬番  合成シェア");
  logIndented(std::string(16, '-'));
  // Every number up to TorokuTosu is counted, whatever the horse's status.
  int zero = 0;
  for (int h = 1; h <= r.TorokuTosu; ++h) {
    const double share = r.Uma[h].GoseiShare;
    logIndented(twoDigits(h) + "   " + format("%6.2f", share));
    if (share == 0.0) ++zero;
  }
  logIndented(std::string(16, '-'));
  // The result is the fraction of horses whose share is exactly zero. With 18 horses, 18 zeros
  // give 1.0 and 17 give about 0.94, so joken() tests for 1 to detect that all are zero. A race
  // with no horses gives 0.0 and is not taken for that case.
  return r.TorokuTosu == 0 ? 0.0 : static_cast<double>(zero) / r.TorokuTosu;
}

// An area outside the table matches nothing. A racecourse code that is not a number becomes 0,
// which no range contains, so it is refused too.
bool TAutoTohyoTask::IsTohyoArea(int area, std::string_view jo) {
  if (area < 0 || area >= static_cast<int>(std::size(kTohyoAreas))) return false;
  const int c = StrToIntDef(jo, 0);
  const TohyoAreaRanges& a = kTohyoAreas[area];
  for (int i = 0; i < a.count; ++i)
    if (c >= a.ranges[i].from && c <= a.ranges[i].to) return true;
  return false;
}

bool TAutoTohyoTask::IsTohyoAreaRace(std::string_view jo) const { return IsTohyoArea(run_.Joken.TohyoArea, jo); }

bool TAutoTohyoTask::IsSameKishu(int horse, const TKishuCodes& recorded) const {
  // Horse numbers start at 1, so entry 0 is refused along with anything past the end of the
  // recorded codes.
  if (horse < 1 || horse >= static_cast<int>(recorded.size()))
    throw std::out_of_range("馬番が範囲外です : " + std::to_string(horse));
  return race().Uma[horse].KishuCode == recorded[static_cast<std::size_t>(horse)];
}

void TAutoTohyoTask::CheckKishuHenko(const TKishuCodes& recorded) {
  // All horses are allowed again first. Otherwise the exclusions of the condition handled before
  // would carry over, and they would also remain when the setting is off and the function returns
  // early.
  run_.Kaime.KyokaUmaban.fill(true);
  if (!run_.AutoConfig.KishuHenkoJogai) return;
  const TRace& r = race();
  std::string cleared;
  for (int h = 1; h <= r.TorokuTosu; ++h) {
    if (IsSameKishu(h, recorded)) continue;
    run_.Kaime.KyokaUmaban[h] = false;
    if (!cleared.empty()) cleared += ",";
    cleared += twoDigits(h);
  }
  log("騎手変更により馬券対象外となる馬番 = " + (cleared.empty() ? std::string("なし") : cleared));
}

// joken() calls this twice per condition with different options, so each call has to rebuild
// everything it derives from the hit rates.
void TAutoTohyoTask::CalcTekichuRitsu(int option) {
  TRace& r = race();
  const TAutoHandleJoken& j = run_.Joken;
  r.CalcTekichuRitsu(KakeshikiSelection::All(), option, twrt::FixCoef(j.TekichuRitsuGensanKeisu),
                     twrt::FixCoef(j.TekichuRitsuChoseiKeisu));
  r.CalcKumibanKitaichi(KakeshikiSelection::All());
  // Ranking and per-horse rates are left out only when Hoshiki is 0 and the bet type is neither
  // Tansho nor Fukusho.
  if (j.Hoshiki != 0 || j.KakeshikiCode == Kakeshiki::Tansho || j.KakeshikiCode == Kakeshiki::Fukusho) {
    r.CalcRuleRanking();
    r.CalcUmabetsuRitsu();
  }
}

// Returns no value when the condition may go on, and otherwise the text to log for its
// cancellation.
std::optional<std::string> TAutoTohyoTask::BabaJotaiCancel(const TRace& race, const TAutoHandleJoken& joken) {
  const bool accepted[] = {joken.BabaJotai1, joken.BabaJotai2, joken.BabaJotai3, joken.BabaJotai4};
  // This comes before the test for an unknown state, so a condition that accepts all four states
  // also passes when the code is 0.
  if (race.Kyori == 200 || (accepted[0] && accepted[1] && accepted[2] && accepted[3])) return std::nullopt;
  const int code = race.BabaJotaiCode;
  if (code == 0) return "馬場状態が不明のため、この条件をキャンセル";
  // Codes 1 to 4 map to entries 0 to 3. Code 3 passes only if BabaJotai3 is set, and a code above
  // 4 falls through to the cancellation.
  if (code >= 1 && code <= 4 && accepted[code - 1]) return std::nullopt;
  return "馬場状態" + GetBabaJotaiName(code) + "が条件に合わないため、この条件をキャンセル";
}

// Both ends are inclusive. Tosu1 12 without a range gives 12 to 12; with a range and Tosu2 16 it
// gives 12 to 16. A Tosu1 that is 0 or not a number never means an exact count: the window then
// runs from 0 to Tosu2, or to 99 if that is not a number either.
TTosuWindow TAutoTohyoTask::GetTosuWindow(const TAutoHandleJoken& joken) {
  const int first = StrToIntDef(joken.Tosu1, 0);
  const int second = StrToIntDef(joken.Tosu2, 99);
  if (!joken.TosuRange && first != 0) return {first, first};
  return {first, second};
}

// ---------------------------------------------------------------------------------------------
// The task

namespace {

const std::string kRule40(40, '-');
const std::string kRule24(24, '-');

}  // namespace

// The mail names the race through jo_ and raceNo_, so it can be used only after TohyoTask() has
// set them.
void TAutoTohyoTask::notice(const std::string& reason) { run_.Mail.SendErrorMail(reason, jo_, raceNo_); }

void TAutoTohyoTask::save() { run_.AutoLog.SaveAutoLog(); }

// Handlers of queued events run inside this call, so state they share with the task may differ
// afterwards.
void TAutoTohyoTask::pump() { QCoreApplication::processEvents(); }

// Handles one race from fetch to finish: fetch(), reload(), joken() for each linked condition,
// then purchase() and the mail. Next::Go moves on and Next::Stop ends the race early. Exceptions
// from these steps are logged and become rc::Exception, and endStep() runs on every path, because
// it decides whether the race is finished or stays open for another try.
int TAutoTohyoTask::TohyoTask(_RaceKanriWork& race) {
  bool postTimeChanged = false;
  // The members below hold the state of a single race. They are reset before the try block because
  // the exception handler and endStep() read them even when the first step fails.
  result_ = rc::Ok;
  purchaseReached_ = false;
  mailSent_ = false;
  bought_ = twrt::Yen{};
  mailText_.clear();
  jo_ = race.JoCode;
  raceNo_ = race.RaceNo;
  try {
    // 1-3
    run_.TestModeList.clear();
    run_.TestModeCount = 0;
    run_.TestModeKingaku = twrt::Yen{};
    // Decides the data source, the odds reader and the purchase route for the whole race. A code
    // that is not a number becomes 0 and so takes the central side.
    jra_ = StrToIntDef(jo_, 0) <= 10;
    const std::string jomei = GetJomei(jo_);
    if (ShowStatus) ShowStatus(jomei + std::to_string(raceNo_) + "Rの投票処理実行中");
    log(kRule40, false, 1);
    log(jomei + twoDigits(raceNo_) + "Rの投票処理", false);
    log(kRule40, false);
    log("開始");
    save();
    // 4
    const bool installed = Config && (jra_ ? Config->JVLinkInstalled : Config->NVLinkInstalled) != 0;
    if (!installed) {
      log(jra_ ? "JV-Linkがインストールされていないため中央競馬の処理はできません"
               : "UmaConnがインストールされていないため地方競馬の処理はできません");
      result_ = rc::Invalid;
    } else if (fetch(race, postTimeChanged) == Next::Go && !postTimeChanged && reload(race) == Next::Go) {
      // 13-33; a condition that ends the race goes straight to the end step.
      Next next = Next::Go;
      for (std::size_t i = 0; i < race.LinkCount && next == Next::Go; ++i) {
        _RaceKanriLink& link = race.Links.at(i);
        // A link that has a sequence number or an amount was already handled in an earlier call
        // for this race, and handling it again would bet twice.
        if (link.SeqNo != 0 || link.Kingaku > twrt::Yen{}) continue;
        // Row 0 marks the end of the links in use, even if LinkCount is larger.
        if (link.Row == 0) break;
        next = joken(race, link);
      }
      // After a Stop nothing is bought, not even the lines that earlier conditions of this race
      // have already put into their buckets.
      if (next == Next::Go) {
        // 34-36
        if (run_.AutoConfig.NagashiMatome)
          nagashiMatome();
        else
          testModeMail();
        purchase(race);
        save();
        // Set before the call: if sending throws, the handler below must not send the same mail a
        // second time.
        mailSent_ = true;
        run_.Tohyo.SendTohyoMail(race, raceNo_, jo_, mailText_, run_.Race->TrackCode);
        save();
      }
    }
  } catch (const std::exception& e) {
    if (ErrorLog)
      ErrorLog->AddErrorLogNoDialog(rc::Exception, "自動運転 - 投票タスク", twrt::errorText(e),
                                    "競馬場 = " + GetJomei(jo_) + "\r\nレース番号 = " + std::to_string(raceNo_));
    log(std::string("投票タスク内で例外エラーが発生（") + twrt::errorText(e) + "）");
    result_ = rc::Exception;
    // What the purchase bought, or may have bought, before it failed is mailed as well.
    if (purchaseReached_ && !mailSent_) {
      mailSent_ = true;
      // The failure may have been the missing race object itself, so the track code then comes
      // from the scheduled race.
      run_.Tohyo.SendTohyoMail(race, raceNo_, jo_, mailText_, run_.Race ? run_.Race->TrackCode : race.TrackCode);
    }
  }
  endStep(race, postTimeChanged);
  return result_;
}

// Failed fetches are only reported and the race goes on with the data at hand. The one result that
// stops it is a changed post time.
TAutoTohyoTask::Next TAutoTohyoTask::fetch(_RaceKanriWork& race, bool& postTimeChanged) {
  const std::string side = jra_ ? "中央競馬" : "地方競馬";
  // 5
  const bool fetchDay = run_.RunMode == AutoRunMode::Live ||
                        !(race.DataKubun == "7" && twrt::today() > run_.RunDate);
  // 6
  if (fetchDay) {
    // Skipped only outside a live run, when DataKubun is "7" and the run date has passed.
    const int r = jra_ ? RequestSokuhoInfoJV(run_.RunDate) : RequestSokuhoInfoNV(run_.RunDate);
    if (r != rc::Ok) {
      notice(side + "　速報データ取得エラーですが自動運転は続行します");
    } else {
      log(side + "　速報データ取得成功");
      // Checked only after a successful fetch.
      if (CheckHassoJikokuHenko(race)) {
        // Tells endStep() to leave the race unfinished, so it can be taken up again at its new
        // time.
        postTimeChanged = true;
        return Next::Stop;
      }
    }
  }
  // 7
  const int r = jra_ ? GetSokuhoOddsJV(jo_, raceNo_, run_.RunDate) : GetSokuhoOddsNV(jo_, raceNo_, run_.RunDate);
  if (r != rc::Ok)
    notice(side + "　速報オッズ取得エラーですが自動運転は続行します");
  else
    log(side + "　速報オッズ取得成功");
  // 8
  if (!dmdHL) throw std::logic_error("データモジュールがありません");
  pump();
  // Closing and reopening here means that the reads in reload() go through connections opened
  // after the fetches have ended.
  dmdHL->CloseRaceConnections();
  pump();
  dmdHL->OpenRaceConnections();
  pump();
  return Next::Go;
}

TAutoTohyoTask::Next TAutoTohyoTask::reload(_RaceKanriWork& race) {
  TRace& r = this->race();
  // 9
  log("レースデータ読込");
  // The key must be set before the reads below, which take no arguments and depend on it to know
  // their race.
  r.SetRaceKey(jo_, static_cast<uint8_t>(raceNo_), run_.RunDate);
  struct Read {
    int (TRace::*read)();
    const char* error;
  };
  static constexpr Read kReads[] = {{&TRace::ReadRaceInfo, "レース情報読込エラー"},
                                    {&TRace::ReadShutsubahyo, "出馬表情報読込エラー"},
                                    {&TRace::ReadSokuhoRaceInfo, "速報レース情報読込エラー"},
                                    {&TRace::ReadSokuhoShutsubaInfo, "速報出馬情報読込エラー"}};
  // The table order is the read order. The first failure mails its own text and stops the race, so
  // later steps never work on a partly read race.
  for (const Read& read : kReads) {
    if ((r.*read.read)() != rc::Ok) {
      notice(read.error);
      result_ = rc::Invalid;
      return Next::Stop;
    }
  }
  // 10
  if (run_.AutoConfig.CourseHenkoCancel) {
    // Works on a trimmed copy so that padding blanks in the stored value do not look like a change
    // of course.
    std::string course = r.CourseKubun;
    TrimBlanks(course, TrimMode::Both, true);
    if (r.TrackCode != race.TrackCode || r.Kyori != race.Kyori || course != race.CourseKubun) {
      notice("コース変更があったため、このレースを対象から除外");
      logIndented("トラック " + std::to_string(r.TrackCode) + "→" + std::to_string(race.TrackCode));
      logIndented("距離 " + std::to_string(r.Kyori) + "→" + std::to_string(race.Kyori));
      logIndented("コース " + course + "→" + race.CourseKubun);
      result_ = rc::Invalid;
      return Next::Stop;
    }
  }
  // 11
  if ((jra_ ? r.ReadOddsJRA() : r.ReadOddsNAR()) != rc::Ok) {
    notice("オッズ情報読込エラー");
    result_ = rc::Invalid;
    return Next::Stop;
  }
  // 12
  const std::size_t size = TAutoTohyo::TohyoMatomeSize(StrToIntDef(jo_, 0));
  // Empties every account's bucket before the conditions add to it; lines left over from the race
  // before would otherwise be bought again.
  for (_TohyoMatomeWork& bucket : Matome) bucket.Init(size);
  run_.Kaime.Bind(r, run_.Joken, run_.AutoConfig);
  // The pairs are collected over all conditions of a race, so they are cleared once per race and
  // not in joken().
  run_.Kaime.ClearDaiyoPairs();
  save();
  return Next::Go;
}

// A false result cancels this condition only; joken() then returns Go and the next one gets its
// turn. Each check logs its own reason.
bool TAutoTohyoTask::filters(_RaceKanriWork& race) {
  TRace& r = this->race();
  const TAutoHandleJoken& j = run_.Joken;
  const std::string head = GetJomei(jo_) + std::to_string(raceNo_);
  // 16
  if (!IsTohyoAreaRace(race.JoCode)) {
    log("投票場所(" + j.TohyoAreaText() + ")が条件に合わないため、この条件をキャンセル");
    return false;
  }
  // 17
  if (!r.IsBetTypeOnSale(j.KakeshikiCode)) {
    log(GetKakeshikiName(j.KakeshikiCode) + "のオッズが存在しないため、この条件をキャンセル");
    return false;
  }
  // 18
  log(head + "Rの馬場状態：" + GetBabaJotaiName(r.BabaJotaiCode));
  if (const std::optional<std::string> cancel = BabaJotaiCancel(r, j)) {
    log(*cancel);
    return false;
  }
  // 19
  const int n = r.GetShussoTosu();
  log(head + "Rの出走頭数：" + std::to_string(n) + "頭");
  const TTosuWindow w = GetTosuWindow(j);
  // A window of 12 to 12 passes only with exactly 12 runners.
  if (n < w.from || n > w.to) {
    log("出走頭数（" + std::to_string(n) + "頭）が条件範囲外のため、この条件をキャンセル");
    return false;
  }
  // 20
  const auto source = static_cast<TanshoRitsuKeisan>(j.TanshoRitsuKeisanCode);
  // More than a check: for a probability source this also loads the odds into the race, so it has
  // to run before joken() calculates the win rates.
  if (IsProbabilitySource(source)) {
    const std::string folder = GetTanshoRitsuKeisanFolder(source);
    if ((jra_ ? r.ReadYosoOddsJRA(folder) : r.ReadYosoOddsNAR(folder)) != rc::Ok) {
      log(GetTanshoRitsuKeisanName(source) + "がないため、この条件を終了します");
      return false;
    }
  } else if (IsShareRateSource(source) && r.Hatsubai[ShareRateKakeshiki(source)] == 0) {
    log("シェア率のデータがないのでこの条件を終了します。条件：" + GetTanshoRitsuKeisanName(source));
    return false;
  }
  return true;
}

void TAutoTohyoTask::logTanshoRitsu(TanshoRitsuKeisan source) {
  TRace& r = race();
  const std::string name = GetTanshoRitsuKeisanName(source);
  log("買い目抽出に使用される単勝率（" + name + "、払戻率：" + format("%4.1f", r.GetHaraimodoshiRitsu(source)) + "％）");
  std::string header = "馬番  単勝率  ";
  if (source == TanshoRitsuKeisan::TanshoShare)
    header += "単勝オッズ";
  else if (IsProbabilitySource(source))
    header += name;
  else
    header += "合成オッズ";
  logIndented(header);
  logIndented(kRule24);
  for (int h = 1; h <= r.TorokuTosu; ++h) {
    // Horses whose status is not 0 are left out of the list.
    if (r.Uma[h].Status != 0) continue;
    logIndented(twoDigits(h) + "    " + format("%5.2f", r.Uma[h].TanshoRitsu) + "    " +
                format("%6.2f", r.GetUmabetsuGoseiOdds(h, source)));
  }
  logIndented(kRule24);
}

// Handles one condition and adds its bets to the bucket of its account; buying happens later in
// purchase(). Go means continue with the next condition, even if this one was cancelled, while
// Stop ends the race.
TAutoTohyoTask::Next TAutoTohyoTask::joken(_RaceKanriWork& race, _RaceKanriLink& link) {
  TRace& r = this->race();
  TAutoHandleJoken& j = run_.Joken;
  // 14
  log("抽出条件（" + std::to_string(link.Row) + "）行目についての処理", true, 1);
  std::string why;
  // The shared condition object is overwritten for each link, so everything below sees the current
  // condition only. Text that cannot be read throws and ends the whole race before anything is
  // bought.
  if (j.SetCommaText(run_.JokenList.at(link.Row).CommaText, &why) != rc::Ok)
    throw std::runtime_error("抽出条件（" + std::to_string(link.Row) + "）を読めません（" + why + "）");
  if (const TJokenResult ranges = j.CalcRanges(); !ranges.ok()) throw std::runtime_error(ranges.Message);
  // 15
  if (run_.RunMode == AutoRunMode::Live && run_.AutoConfig.WaitGoseiShareZero) {
    const double f = CheckGoseiShare();
    const twrt::DateTime now = twrt::now();
    // With a post time of 15:40 and all shares zero, a pass at 15:30 is repeated at 15:31. From
    // 15:37 on there is no further try and the race stops without a purchase.
    if (f >= 1 && now < GetWaitLimitJikoku(race)) {
      log("オッズが全て０のため１分後に再度処理します");
      // While this is set and the limit has not passed, endStep() does not mark the race as done.
      race.RetryPending = true;
      race.NextTry = now.addSeconds(60);
      return Next::Stop;
    }
    // Must be cleared on both remaining paths, or endStep() could keep the race open after it was
    // handled.
    race.RetryPending = false;
    race.NextTry = now;
    if (f >= 1) {
      log("オッズが全て０ですが発走時刻まで３分を切ったのでこれで終了します");
      return Next::Stop;
    }
  }
  // 16-20
  if (!filters(race)) return Next::Go;
  // 21
  const auto source = static_cast<TanshoRitsuKeisan>(j.TanshoRitsuKeisanCode);
  r.CalcTanshoRitsu(j.TanshoRitsuKeisanCode);
  r.CopyTanshoRitsu();
  CheckKishuHenko(race.KishuCode);
  // The hit rates are calculated with option 0 before SetTaishoUma() and again after it with the
  // condition's own option. The second pass replaces the first, so the extraction works with the
  // adjusted rates.
  CalcTekichuRitsu(0);
  run_.Kaime.SetTaishoUma();
  CalcTekichuRitsu(j.TekichuRitsuChoseiOption);
  // 22
  logTanshoRitsu(source);
  // 23
  run_.TohyoKaime.Clear();
  const std::string kakeshikiName = GetKakeshikiName(j.KakeshikiCode);
  log("買い目抽出（" + kakeshikiName + "）");
  logIndented(TAutoMail::ChoseiOptionText(j.TekichuRitsuChoseiOption, twrt::FixCoef(j.TekichuRitsuGensanKeisu),
                                          twrt::FixCoef(j.TekichuRitsuChoseiKeisu)));
  logIndented("使用オッズ = " + r.GetOddsKindName());
  // 24
  const int k = run_.Kaime.KaimeKosei(j.KakeshikiCode);
  // NotFound is not an error here: it runs on to the zero-count check below, which cancels the
  // condition with its own message.
  if (k != rc::Ok && k != rc::NotFound) {
    notice("買い目抽出でエラーが発生");
    return Next::Go;
  }
  // 25
  const TTempKaime& temp = run_.Kaime.TempKaime();
  TTohyoKaime& tohyo = run_.TohyoKaime;
  log(std::to_string(temp.Count) + "件が条件に一致" + "（合計金額 = " + std::to_string(temp.GokeiKingaku.value) +
      "円）");
  if (temp.Count > 0) {
    logIndented("内、" + std::to_string(temp.SentakuCount) + "件を買い目として抽出" + "（合計金額 = " +
                std::to_string(tohyo.GokeiKingaku.value) + "円）");
    if (temp.SentakuDaiyoCount > 0) logIndented("（" + std::to_string(temp.SentakuDaiyoCount) + "件を代用馬券に展開）");
  }
  // 26
  if (tohyo.Count == 0) {
    notice("抽出された買い目がゼロ件のため、この条件をキャンセル");
    return Next::Go;
  }
  // 27
  const double gokei = tohyo.TekichuRitsuGokei;
  // Exactly one of two tests applies: a fixed range for the total hit rate, or one measured
  // against the average win hit rate.
  if (!j.TekichuRitsuGokeiTHTREnabled) {
    if (!j.MatchTekichuRitsuGokei(gokei)) {
      notice("的中率合計が条件範囲外のため、この条件をキャンセル（合計的中率 " + format("%.1f", gokei) + "%）");
      return Next::Go;
    }
  } else if (!j.MatchTekichuRitsuGokeiTHTR(gokei, r.HeikinTekichuRitsu[Kakeshiki::Tansho])) {
    notice("的中率合計（単勝平均的中率×ｎ指定）が条件範囲外のため、この条件をキャンセル（合計的中率 " +
           format("%.1f", gokei) + "%）");
    return Next::Go;
  }
  // 28
  const double kitaichi = run_.Kaime.Kitaichi();
  if (!j.MatchKitaichiGokei(kitaichi)) {
    notice("期待値合計が条件範囲外のため、この条件をキャンセル（期待値合計 " + format("%.1f", kitaichi) + "%）");
    return Next::Go;
  }
  // 29
  _TohyoMatomeWork& bucket = Matome.at(j.PatNo);
  twrt::Yen amount;
  for (int i = 0; i < tohyo.Count; ++i) {
    const _TohyoKaimeWork& t = tohyo.Kaime.at(static_cast<std::size_t>(i));
    // Entries without units produce no line and add nothing to the amount.
    if (t.Kosu == 0) continue;
    std::string line;
    const int made = jra_ ? IpatTohyoLine(run_.RunDate, jo_, raceNo_, t, line)
                          : RakutenTohyoLine(run_.RunDate, jo_, raceNo_, t, line);
    if (made != rc::Ok) throw std::invalid_argument("投票データを作成できません（" + FormatKaime(t.Kakeshiki, t.Uma1, t.Uma2, t.Uma3) + "）");
    // A full bucket throws instead of dropping the bet. As purchase() has not run yet, nothing of
    // this race is bought.
    if (bucket.Add(line) != rc::Ok)
      throw std::length_error("投票データが多すぎます（口座" + std::to_string(j.PatNo) + "：" +
                              std::to_string(bucket.Lines.size()) + "件まで）");
    // Kosu counts units of 100 yen, so 3 units add 300 yen.
    amount += twrt::kYen100 * t.Kosu;
  }
  // 30
  if (run_.SeqNo == UINT16_MAX) throw std::overflow_error("処理番号が上限を超えました");
  // The check above keeps the 16-bit number from wrapping to 0, which TohyoTask() reads as a link
  // not yet handled.
  ++run_.SeqNo;
  link.SeqNo = run_.SeqNo;
  // 31
  if (j.PatNo == 0) {
    // Account 0 has a bucket but purchase() goes through accounts 1 to 5 only, so these lines
    // could never be bought. The race ends here instead of losing them silently.
    notice("投票実行エラー（認証コードを設定し直した場合、\r\nアプリケーションを再起動させて下さい）");
    result_ = rc::Invalid;
    return Next::Stop;
  }
  // 32
  if (amount != twrt::Yen{}) {
    link.Kingaku = amount;
    // This is the planned amount; in a live run with test mode off endStep() replaces it with what
    // was bought.
    race.RaceKingaku += amount;
  }
  run_.SimulationYoteiGokei += amount;
  // 33
  if (!run_.AutoConfig.NagashiMatome) {
    // With merging on, the lists are written per account by nagashiMatome() instead.
    run_.OutputKaimeList(jo_, raceNo_, link.Row, j.KakeshikiCode);
    if (run_.Tekichu.OutputTekichu) {
      pump();
      run_.Tekichu.OutputTekichuInfo(jo_, raceNo_, j.KakeshikiCode);
    }
    save();
  }
  return Next::Go;
}

void TAutoTohyoTask::nagashiMatome() {
  TTohyoKaime& tohyo = run_.TohyoKaime;
  const int size = static_cast<int>(TAutoTohyo::TohyoMatomeSize(StrToIntDef(jo_, 0)));
  for (int account = 1; account <= 5; ++account) {
    _TohyoMatomeWork& bucket = Matome.at(static_cast<std::size_t>(account));
    // Restarts the merge for each account, so lines of different accounts are never joined. The
    // size is the one the buckets were set up with, which gives the copy below an entry for each
    // line.
    tohyo.SetMatomeCount(size);
    for (const std::string& line : bucket.Lines) {
      // Lines are filled from the front, so the first empty one ends the used part.
      if (line.empty()) break;
      if ((jra_ ? tohyo.AddMatomeJRA(line) : tohyo.AddMatomeNAR(line)) != rc::Ok)
        throw std::runtime_error("投票データをまとめられません（口座" + std::to_string(account) + "）");
    }
    // The merged lines replace the originals in place, and these are what purchase() sends.
    for (std::size_t i = 0; i < bucket.Lines.size(); ++i) bucket.Lines[i] = tohyo.Matome.at(i);
    run_.OutputTohyoList(jo_, raceNo_, account);
  }
  save();
}

void TAutoTohyoTask::testModeMail() {
  if (!run_.TestMode || !run_.AutoConfig.MailEnabled || run_.TestModeList.empty()) return;
  std::vector<std::string>& list = run_.TestModeList;
  const std::string pairs = run_.Kaime.DaiyoPairsText();
  // Splits the text at each line break: "A\r\nB" gives A and B, and a break at the very end adds
  // no empty entry.
  for (std::size_t from = 0; from < pairs.size();) {
    const std::size_t end = pairs.find("\r\n", from);
    list.push_back(pairs.substr(from, end == std::string::npos ? std::string::npos : end - from));
    from = end == std::string::npos ? pairs.size() : end + 2;
  }
  // These additions stay in the run's list until TohyoTask() clears it for the next race.
  list.push_back("");
  list.push_back("合計件数：" + std::to_string(run_.TestModeCount) + "    購入金額：" +
                 twrt::YenText(run_.TestModeKingaku));
  std::string body;
  for (const std::string& line : list) body += line + "\r\n";
  if (run_.OnSendMail) run_.OnSendMail(2, GetJomei(jo_) + twoDigits(raceNo_) + "R", body);
}

void TAutoTohyoTask::purchase(_RaceKanriWork& race) {
  // The one guard of the purchase: a live run with test mode off.
  if (run_.RunMode != AutoRunMode::Live || run_.TestMode) return;
  // Set before the first call, so that a failure in any account still leads to a result mail and
  // to the update of the running total in endStep().
  purchaseReached_ = true;
  bought_ = twrt::Yen{};
  // Puts the log on record before money is spent.
  save();
  for (int account = 1; account <= 5; ++account) {
    _TohyoMatomeWork& bucket = Matome.at(static_cast<std::size_t>(account));
    // An account without bets is passed over before the stop check, so it gets no summary.
    if (bucket.Count < 1) continue;
    // A purchase that could not be recorded: nothing more is bought.
    if (run_.TohyoStopped()) break;
    const auto& buy = jra_ ? IpatTohyo : RakutenTohyo;
    // Each account's summary counts its own calls only: a purchase that fails before its first call
    // leaves no results of the account before it.
    run_.TohyoKekka.clear();
    try {
      // The sequence number is the last one given out, shared by all accounts of the race, even if
      // several conditions filled the buckets.
      if (buy) buy(race, account, run_.SeqNo, bucket.Lines, bucket.Count);
    } catch (...) {
      // What the account bought before the failure still counts.
      run_.Tohyo.ShukeiTohyoKekka(bought_, bucket.Lines, jo_, mailText_);
      // Leaves the remaining accounts unbought; TohyoTask() logs the error and mails the summary
      // gathered so far.
      throw;
    }
    run_.Tohyo.ShukeiTohyoKekka(bought_, bucket.Lines, jo_, mailText_);
  }
  save();
}

// Closes the race unless it has to come back: after a changed post time, or while a retry is
// pending and the limit has not passed. In those cases neither the amount nor the done flags are
// touched.
void TAutoTohyoTask::endStep(_RaceKanriWork& race, bool postTimeChanged) {
  try {
    // 37
    if (!postTimeChanged && !(race.RetryPending && twrt::now() <= GetWaitLimitJikoku(race))) {
      // In a live run the race's amount is what was bought, whatever stopped the task.
      if (run_.RunMode == AutoRunMode::Live && !run_.TestMode) {
        // If 1,000 yen were planned and 600 bought, the race counts 600; if the task stopped
        // before the purchase, it counts 0.
        race.RaceKingaku = bought_;
        if (purchaseReached_) run_.KonyuKingakuGokei = run_.TohyoRuikei;
      }
      log("終了");
      log("", false);
      save();
      race.Done = true;
      // The hit check finds the rows of calls that answered only.
      if (race.RaceKingaku - race.FumeiKingaku() <= twrt::Yen{}) race.TekichuDone = true;
    }
  } catch (const std::exception& e) {
    // A post time that cannot be a time: the race is finished.
    if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, "自動運転 - 投票タスク", twrt::errorText(e), "");
    race.Done = true;
    // A race that bought 500 yen, all of it with unknown outcome, comes to 0 here and needs no hit
    // check.
    if (race.RaceKingaku - race.FumeiKingaku() <= twrt::Yen{}) race.TekichuDone = true;
    result_ = rc::Exception;
  }
  // 38
  if (ShowStatus) ShowStatus("");
  pump();
}
