#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/DateTime.h"

class TAutoHandleRun;
struct TKonyuJokenInput;

// What the simulation needs of the automatic-mode window.
class TAutoHandleSimulationView {
 public:
  virtual ~TAutoHandleSimulationView() = default;
  // The simulating state (the date, the condition list, the end conditions and the screen log, 開始,
  // シミュレーション, 設定, the two condition-file loads and 閉じる off), or idle again with 開始 as the
  // start-allowed flag says.
  virtual void ShowSimulating(bool on) = 0;
  // The race day typed into the date dialog preset with `simYMD`; nullopt when it did not close with OK.
  virtual std::optional<twrt::Date> InputSimulationDate(const std::string& simYMD) = 0;
  // The hidden box "的中情報出力", and what the hit information's purchase conditions and picture links show.
  virtual bool OutputTekichuChecked() const = 0;
  virtual TKonyuJokenInput KonyuJokenInput() const = 0;
  virtual std::string TohyoAreaText() const = 0;
};

// The simulation of the automatic-mode window ("シミュレーション"): one race day that the user types, run
// at once. The race list and the condition links are built as for a live start (run mode 2), every linked
// race goes to the per-race task in list order without waiting, and the planned total is reported. Nothing
// is bought, vote-logged or mailed (the purchases and the mails do nothing in run mode 2); the screen log and
// the ticket-list files are written as in a live run. The hidden option writes the day's hit information to
// Data/Tekichu<yyyymmdd>.txt.
//
// Owned by the run, whose race list, run state, settings (SimYMD), screen log and hit information it uses.
// Boxes go through twrt::dialogs(). The window and the event log's error dialogs are given back on every
// path, an exception of the loop included, which then goes on to the caller.
class TAutoHandleSimulation {
 public:
  explicit TAutoHandleSimulation(TAutoHandleRun& run);
  TAutoHandleSimulation(const TAutoHandleSimulation&) = delete;
  TAutoHandleSimulation& operator=(const TAutoHandleSimulation&) = delete;

  // The window, set while it is open; without it nothing runs.
  TAutoHandleSimulationView* View = nullptr;
  // The per-race task for race `index` of the list: the run's unless set otherwise.
  std::function<int(std::size_t index)> TohyoTask;

  // "シミュレーション": every step in order.
  void Simulate();

  // The hit-information file of `day` in the program folder.
  static std::string TekichuFileName(const twrt::Date& day);

  static constexpr const char* kStarted = " シミュレーション開始";
  static constexpr const char* kCancelled = "キャンセルされました";
  static constexpr const char* kCancelledBox = "シミュレーションがキャンセルされました";
  static constexpr const char* kFinishedBox = "シミュレーションが終了しました";

 private:
  void run();
  void saveTekichu();

  TAutoHandleRun& run_;
  bool tekichu_ = false;  // this simulation made the hit information
};
