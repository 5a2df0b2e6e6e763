// The simulation of the automatic-mode window: one typed race day run at once, nothing bought.
#include "autovote/ClassAutoHandleSimulation.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

#include "autovote/ClassAutoHandleRun.h"
#include "frame/ClassErrorLog.h"
#include "platform/AppPaths.h"
#include "platform/Cp932.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/ResultCodes.h"

namespace {

constexpr const char* kTag = "自動運転";
const std::string kStars(32, '*');

// Lets a press of キャンセル reach the run while the race loop holds the window's thread; without it
// CancelRequest would still be false when the loop reads it.
void pump() { QCoreApplication::processEvents(); }

std::string japaneseDate(const twrt::Date& d) {
  char b[32];
  std::snprintf(b, sizeof b, "%04d年%02d月%02d日", d.year, d.month, d.day);
  return b;
}

}  // namespace

TAutoHandleSimulation::TAutoHandleSimulation(TAutoHandleRun& run) : run_(run) {
  // The task is looked up when it is called, not here: this object is a member built with the
  // run's own address, and the run's Task member is constructed after it.
  TohyoTask = [this](std::size_t index) { return run_.TohyoTask(index); };
}

std::string TAutoHandleSimulation::TekichuFileName(const twrt::Date& day) {
  return twrt::paths::join(twrt::paths::join(twrt::paths::appPath(), "Data"), "Tekichu" + twrt::fmt::ymd(day) + ".txt");
}

void TAutoHandleSimulation::Simulate() {
  if (!View) return;
  // 1-2
  if (ErrorLog) ErrorLog->AddTagLog(kTag, "「シミュレーション」ボタン");
  if (run_.JokenList.CountTaishoJoken() == 0) {
    twrt::dialogs().message(twrt::MsgType::Warning, TAutoHandleStart::kNoTaishoJoken);
    return;
  }
  // 3; the window's sequence counter is its live run's: the simulation counts on its own.
  run_.CancelRequest = false;
  const uint16_t seqNo = run_.SeqNo;
  run_.SeqNo = 0;
  tekichu_ = false;
  View->ShowSimulating(true);
  if (ErrorLog) ErrorLog->SetShowDialog(false);

  // 13, on every path from here on.
  struct FinalStep {
    TAutoHandleSimulation& s;
    uint16_t seqNo;
    ~FinalStep() {
      // This destructor also runs while an exception of the loop unwinds, and a second exception
      // leaving it then would terminate the program, so a failing view is logged here and the
      // steps below still follow.
      try {
        if (s.View) s.View->ShowSimulating(false);
      } catch (const std::exception& e) {
        if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, "自動運転 - シミュレーション", e.what(), "");
      }
      if (ErrorLog) ErrorLog->SetShowDialog(true);
      s.run_.SeqNo = seqNo;
      // Hit information that this simulation did not make, because the box was off or the run
      // ended before step 9, is left as it was.
      if (s.tekichu_) {
        s.run_.Tekichu.OutputTekichu = false;
        s.run_.Tekichu.TekichuInfo.clear();
        s.tekichu_ = false;
      }
    }
  } finalStep{*this, seqNo};
  run();
}

void TAutoHandleSimulation::run() {
  TAutoHandleRun& r = run_;
  // 4
  r.AutoLog.WriteAutoLog(kStars, 0, false, false);
  r.AutoLog.WriteAutoLog(kStarted, 0, true, false);
  r.AutoLog.WriteAutoLog(kStars, 0, false, false);
  // 5-6
  const std::optional<twrt::Date> day = View->InputSimulationDate(r.AutoConfig.SimYMD);
  pump();
  if (!day) return;
  r.RunDate = *day;
  r.SetDayFolder(*day);
  // Stored so that the date dialog of the next simulation is preset with this day.
  r.AutoConfig.SimYMD = twrt::fmt::ymd(*day);
  // 7-8
  r.RunMode = AutoRunMode::Simulation;
  // The run mode has to be set before this call: in another mode a past day's races count as
  // already run and stay out of RaceCount. Both extractions show their own box, so a plain return
  // is enough.
  if (r.Start.ChushutsuKihonRace() != rc::Ok) return;
  if (r.Start.ChushutsuJokenRace() != rc::Ok) return;
  if (r.RaceCount == 0) {
    twrt::dialogs().message(twrt::MsgType::Warning, TAutoHandleStart::kNoRace);
    return;
  }
  // 9
  if (View->OutputTekichuChecked()) {
    TAutoTekichu& t = r.Tekichu;
    t.ClearTekichuShukei();
    t.TekichuInfo.clear();
    tekichu_ = true;
    t.OutputTekichu = true;
    t.TekichuInfo.push_back(japaneseDate(*day) + " 的中情報");
    t.OutputKonyuJoken(View->KonyuJokenInput());
    t.TekichuInfo.push_back("<br />");
    t.OutputHoseiLink(View->TohyoAreaText());
  }
  // 10
  {
    twrt::BusyCursor busy;
    r.SimulationYoteiGokei = twrt::Yen{};
    for (std::size_t i = 0; i < r.RaceKanri.size(); ++i) {
      pump();
      // A cancel takes effect between two races, not inside one. It skips the planned total and
      // the hit-information file, and the final step then drops the lines collected so far.
      if (r.CancelRequest) {
        r.AutoLog.WriteAutoLog(kCancelled, 1, true, false);
        r.AutoLog.SaveAutoLog();
        twrt::dialogs().message(twrt::MsgType::Information, kCancelledBox);
        return;
      }
      const _RaceKanriWork& race = r.RaceKanri[i];
      if (race.JoCode.empty()) break;
      // The list is new: a race not yet done with a link is still to be processed.
      if (race.LinkCount > 0 && !race.Done) TohyoTask(i);
    }
  }
  // 11
  r.AutoLog.WriteAutoLog("投票金額合計 = " + twrt::YenText(r.SimulationYoteiGokei), 0, true, false);
  r.AutoLog.SaveAutoLog();
  // 12
  if (tekichu_ && !r.Tekichu.TekichuInfo.empty()) saveTekichu();
  twrt::dialogs().message(twrt::MsgType::Information, kFinishedBox);
}

void TAutoHandleSimulation::saveTekichu() {
  TAutoTekichu& t = run_.Tekichu;
  t.OutputTekichuShukei();
  const std::string file = TekichuFileName(run_.RunDate);
  // A failed save, of the folder or of the file, is logged and shown here and goes no further, so
  // the caller still reaches its finished box.
  try {
    const std::string folder = twrt::paths::join(twrt::paths::appPath(), "Data");
    if (!twrt::paths::makeFolders(folder)) throw std::runtime_error(folder + ": フォルダを作成できません");
    std::string bytes;
    for (const std::string& line : t.TekichuInfo) bytes += twrt::cp932::fromUtf8(line) + "\r\n";
    twrt::writeFileAtomically(file, bytes, 0644);
  } catch (const std::exception& e) {
    if (ErrorLog) ErrorLog->AddErrorLogNoDialog(rc::Exception, "自動運転 - 的中情報出力", e.what(), file);
    twrt::dialogs().message(twrt::MsgType::Error, std::string("的中情報ファイルを保存できません\r\n") + e.what());
  }
}
