/*
 * Adapts the window's simulation input and progress interface to the simulation engine, and the
 * engine's totals back to the window's form. A run converts the input to conditions, searches for
 * the races and, only when that succeeds, simulates them. Grid rows reach the window while the run
 * is still going; the result code and any totals come back at the end.
 */
#include "simulation/ClassSimulationRunnerImpl.h"

#include <vector>

#include "platform/Dialogs.h"
#include "platform/ResultCodes.h"

namespace {

// The run's progress calls on the window's side.
class GridProgress : public TSimulationProgress {
 public:
  explicit GridProgress(TSimulationGridProgress& grid) : grid_(grid) {}
  void Step(int /*i*/, int n) override {
    // The maximum is sent only when the count changes. Since max_ starts at -1, the first step of
    // a run sends it before the bar moves: with 12 races, SetMaxCount(12) comes once, then 12
    // steps if nothing stops the run.
    if (n != max_) {
      max_ = n;
      grid_.SetMaxCount(n);
    }
    grid_.Step();
  }
  bool Cancelled() override { return grid_.IsCancelled(); }
  bool Row(TSimulationRow& row) override {
    // Only the cell texts are moved out. Answering true makes the run leave the row out of its
    // result, so the grid holds the sole copy.
    grid_.AddRow(TSimulationGridRow{std::move(row.Cells)});
    return true;
  }
  void Finished() override { grid_.CloseProgress(); }

 private:
  TSimulationGridProgress& grid_;
  int max_ = -1;
};

}  // namespace

TSimulationRunJoken RunJokenFromInput(const TSimulationInput& in) {
  TSimulationRunJoken j;
  TKensakuJoken& k = j.Kensaku;
  k.Kikan1 = in.KikanStart;
  k.Kikan2 = in.KikanEnd;
  k.TohyoAreaIndex = in.TohyoArea;
  k.JoCode = in.JomeiCode;
  k.TrackIndex = in.Track;
  // Without a value, the search condition keeps its own default; the same goes for JuryoCode.
  if (in.ShubetsuCode) k.ShubetsuCode = *in.ShubetsuCode;
  k.JokenCode = in.JokenCode;
  if (in.JuryoCode) k.JuryoCode = *in.JuryoCode;
  k.Kyori1 = in.Kyori1;
  k.Kyori2 = in.Kyori2;
  k.Tosu1 = in.Tosu1;
  k.Tosu2 = in.Tosu2;
  k.RaceNo1 = in.RaceNo1;
  k.RaceNo2 = in.RaceNo2;

  TKaimeJoken& m = j.Kaime;
  m.Kakeshiki = in.Kakeshiki;
  m.Hoshiki = static_cast<TKaimeHoshiki>(in.Hoshiki);
  m.HaibunKubun = static_cast<THaibunKubun>(in.HaibunKubun);
  m.HaibunKingaku = twrt::Yen(in.HaibunKingaku);
  m.TekichuRitsuChoseiOption = in.ChoseiOption;
  m.TaishoUma = in.TaishoUma;

  j.Thresholds = in.Chushutsu;
  j.DaiyoEnabled = in.DaiyoEnabled;
  j.BabaJotai = in.BabaJotai;
  j.TanshoRitsuKeisanKubun = static_cast<TTanshoRitsuKeisanKubun>(in.TanshoRitsuKeisanKubun);
  j.TanshoRitsuKeisanCode = in.TanshoRitsuKeisanCode;
  j.GensanKeisu = twrt::FixCoef(in.GensanKeisu);
  j.ChoseiKeisu = twrt::FixCoef(in.ChoseiKeisu);
  // The cast keeps the number, so the input must number its choices as the enum does: 2 becomes
  // Day.
  j.ShukeiTanni = static_cast<TShukeiTanni>(in.ShukeiTanni);
  j.JomeiText = in.JomeiName;
  return j;
}

TSimulationGridTotals GridTotalsFromRun(const TSimulationTotals& t) {
  TSimulationGridTotals g;
  g.KonyuKingaku = t.TotalKonyuKingaku;
  g.HaraimodoshiKingaku = t.TotalHaraimodoshiKingaku;
  g.TenTekichuRitsu = t.TotalTenTekichuRitsu;
  g.RaceTekichuRitsu = t.TotalRaceTekichuRitsu;
  g.Shushi = t.TotalShushi;
  g.KaishuRitsu = t.TotalKaishuRitsu;
  g.RaceCount = t.RaceCount;
  g.TekichuCount = t.TekichuCount;
  g.MaxShushi = t.MaxShushi;
  g.MinShushi = t.MinShushi;
  g.MaxRuikei = t.MaxRuikei;
  g.MinRuikei = t.MinRuikei;
  return g;
}

TSimulationRunnerImpl::TSimulationRunnerImpl(TdmdHL& dm, TErrorLog& log, const TConfig& config)
    : dm_(dm), log_(log), config_(config) {}

TSimulationOutcome TSimulationRunnerImpl::Run(const TSimulationInput& input, TSimulationGridProgress& progress) {
  TSimulationOutcome outcome;
  const TSimulationRunJoken joken = RunJokenFromInput(input);
  std::vector<TSimulationRace> races;
  outcome.Result = ExecKensaku(dm_, joken.Kensaku, races);
  if (outcome.Result != rc::Ok) {
    // The adapter does not exist yet on this path, so the box is closed directly, before the
    // message appears.
    progress.CloseProgress();
    if (outcome.Result == rc::NotFound) twrt::dialogs().message(twrt::MsgType::Information, kKensakuNoRaceMessage);
    return outcome;
  }
  TSimulationRun run(dm_, log_, config_, joken);
  GridProgress grid(progress);
  // r refers to a result owned by run, so the totals are copied into the outcome before run goes
  // out of scope.
  const TSimulationResult& r = run.Run(races, grid);
  outcome.Result = r.Code;
  if (r.HasTotals) outcome.Totals = GridTotalsFromRun(r.Totals);
  return outcome;
}
