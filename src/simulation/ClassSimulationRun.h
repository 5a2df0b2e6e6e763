#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ClassChushutsuJoken.h"
#include "engine/ClassKaimeKosei.h"
#include "engine/FixedPoint.h"
#include "frame/UnitGeneral.h"
#include "platform/DateTime.h"
#include "platform/Yen.h"
#include "simulation/ClassSimulationKensaku.h"

class TConfig;
class TErrorLog;
class THaito;
class TRace;
class TTohyoKaime;
class TdmdHL;

// The betting simulation over the races of a search: per race the going filter, the payouts, the card and the
// odds, win rates, hit rates and expected values, the tickets of the condition with their race filters and the
// equal-payout restaking, the check of every bought ticket against the official payout, and the tallies by race,
// day or month with running totals, extremes and totals.
//
// Use from the window:
//   TSimulationRun run(dm, log, config, joken);
//   std::vector<TSimulationRace> races;
//   if (ExecKensaku(dm, joken.Kensaku, races) == 0) {
//     const TSimulationResult& r = run.Run(races, progress);  // rows go to progress.Row as they are written
//     if (r.HasTotals) ... show r.Totals ...
//   }
// The run shows its own boxes (a card that cannot be read, no race to simulate) through the platform dialogs,
// always after TSimulationProgress::Finished, and plays the end sound when the configuration asks for it.

// Tally unit (rgrShukeiTanni).
enum class TShukeiTanni : uint8_t { KeiNomi = 0, Race = 1, Day = 2, Month = 3 };

// Win-rate source kind: a share-rate source of the list, a probability source (フェルンロック), or AB値.
enum class TTanshoRitsuKeisanKubun : uint8_t { Keisanshiki = 0, Fernlock = 1, TandemixAB = 2 };

// The conditions of one run, as the window has checked them.
struct TSimulationRunJoken {
  TKensakuJoken Kensaku;       // the race search; the run itself takes the races it found
  TKaimeJoken Kaime;           // bet type, style, allocation and amount, adjustment option, target horses
  TChushutsuJoken Thresholds;  // ticket thresholds and the race filters (hit-rate sum, expected value)
  bool DaiyoEnabled = false;   // substitute tickets (chkDaiyoEnabled)
  // Goings included: 良, 稍重, 重, 不良.
  std::array<bool, 4> BabaJotai{true, true, true, true};
  TTanshoRitsuKeisanKubun TanshoRitsuKeisanKubun = TTanshoRitsuKeisanKubun::Keisanshiki;
  // Kinds 0 and 1: the code of the chosen list name (GetTanshoRitsuKeisanCode); kind 2 uses AB値 whatever it is.
  TanshoRitsuKeisan TanshoRitsuKeisanCode = TanshoRitsuKeisan::TanshoShare;
  twrt::FixCoef GensanKeisu;  // coefficient of adjustment 1 (x 10000)
  twrt::FixCoef ChoseiKeisu;  // coefficient of adjustment 2 (x 10000)
  TShukeiTanni ShukeiTanni = TShukeiTanni::KeiNomi;
  std::string JomeiText;  // the racecourse list's current text (column 1 of a period row); may be empty

  // The win-rate source code the run uses.
  TanshoRitsuKeisan SourceCode() const;
};

// One grid row: the eleven column texts (日付, 場名, レース, 買い目, 的中, 購入金額, 配当金, 点的中率, レース的中率,
// 収支, 累計) and the money behind them.
struct TSimulationRow {
  std::array<std::string, 11> Cells;
  twrt::Yen Purchase;
  twrt::Yen Payout;
  twrt::Yen Balance;
  twrt::Yen Ruikei;  // running total after this row
};

// The six counters of a race, a period or the whole run.
struct TSimulationCounts {
  int64_t Tickets = 0;
  int64_t Races = 0;
  int64_t Hits = 0;      // tickets with a payout
  int64_t RaceHits = 0;  // races with at least one hit ticket
  twrt::Yen Purchase;
  twrt::Yen Payout;

  twrt::Yen Balance() const;
  void Add(const TSimulationCounts& c);
};

// The boxes of the window after a run; an empty text is a box left empty.
struct TSimulationTotals {
  TSimulationCounts Counts;
  std::string TotalKonyuKingaku;         // txtTotalKonyuKingaku
  std::string TotalHaraimodoshiKingaku;  // txtTotalHaraimodoshiKingaku
  std::string TotalTenTekichuRitsu;      // txtTotalTenTekichuRitsu
  std::string TotalRaceTekichuRitsu;     // txtTotalRaceTekichuRitsu
  std::string TotalShushi;               // txtTotalShushi
  std::string TotalKaishuRitsu;          // txtTotalKaishuRitsu
  std::string RaceCount;                 // txtRaceCount
  std::string TekichuCount;              // txtTekichuCount
  std::string MaxShushi, MinShushi;      // txtMaxShushi, txtMinShushi (empty with 計のみ)
  std::string MaxRuikei, MinRuikei;      // txtMaxRuikei, txtMinRuikei (empty with 計のみ)
};

// What the window gives the run: the progress bar, the Cancel button and the grid.
class TSimulationProgress {
 public:
  virtual ~TSimulationProgress() = default;
  // Before race i of n (1-based): the bar moves on and the window processes its pending events.
  virtual void Step(int i, int n) = 0;
  // Asked once per race, right after Step: true stops the run at once (no further race, no totals).
  virtual bool Cancelled() = 0;
  // A grid row, appended as soon as it is written. A progress that keeps the row moves it away and answers true:
  // the result's rows then leave it out.
  virtual bool Row(TSimulationRow& row) = 0;
  // The run is over, however it ended: the window closes its progress box and sets the normal cursor.
  virtual void Finished() {}
};

// How a run ended.
struct TSimulationResult {
  // 0 completed (totals set), -901 cancelled, -900 ended by a failed card or odds read, -999 an exception
  // (logged); only 0 has totals.
  int Code = 0;
  bool HasTotals = false;
  TSimulationTotals Totals;
  std::vector<TSimulationRow> Rows;  // every row written that the progress did not keep, in order
  int SimulatedRaces = 0;            // races that got as far as the win rates
};

// Why a race was not tallied (or kTallied).
enum class TSimulationSkip : uint8_t {
  Tallied = 0,
  Going,         // the going is not among the ticked ones
  NoPayout,      // no payout row
  NoOdds,        // no 単勝 odds, or the probability file or its race line missing
  NotOnSale,     // the bet type is not sold in the race
  NoTickets,     // the purchase list stayed empty
  RaceFilter,    // the hit-rate sum or the expected value of the list was refused
  HaibunFailed,  // the equal-payout restaking failed (logged)
};

// One tallied race as the tallies take it.
struct TSimulationRaceTally {
  twrt::Date KaisaiDate;
  std::string JoCode;
  int RaceNo = 0;
  TSimulationCounts Counts;
  std::string KaimeText;  // column 3 of a race row
};

// The tallies of a run: race, day or month rows with their running totals, the extremes and the totals.
// BeginRace comes for every race that got its win rates (it closes a day or month when the key changes),
// AddRace for every race that is tallied, Finish once at the end.
class TSimulationTally {
 public:
  TSimulationTally(TShukeiTanni tanni, bool raceTekichuRitsu100, std::string jomeiText,
                   std::function<void(TSimulationRow&&)> row);

  void BeginRace(const twrt::Date& kaisaiDate);
  void AddRace(const TSimulationRaceTally& race);
  TSimulationTotals Finish();

  const TSimulationCounts& Totals() const { return totals_; }

  // Money as the window writes it: thousands separators, no decimals.
  static std::string FormatMoney(twrt::Yen yen);
  // a / b x 100 with one decimal, further digits cut off, and "%".
  static std::string FormatRate(double a, double b);

  static constexpr twrt::Yen kInitialMax{-999999999};
  static constexpr twrt::Yen kInitialMin{999999999};

 private:
  // Writes a row of the five leading texts and the counters, after adding its balance to `ruikei`, and
  // updates the extremes.
  void writeRow(std::array<std::string, 5> head, const TSimulationCounts& c, twrt::Yen& ruikei);
  void writePeriodRow();
  std::string raceRate(const TSimulationCounts& c) const;

  TShukeiTanni tanni_;
  bool raceTekichuRitsu100_;
  std::string jomeiText_;
  std::function<void(TSimulationRow&&)> row_;
  TSimulationCounts totals_;
  TSimulationCounts period_;
  std::string periodKey_;
  twrt::Yen periodRuikei_;
  twrt::Yen raceRuikei_;
  twrt::Yen maxShushi_ = kInitialMax, minShushi_ = kInitialMin;
  twrt::Yen maxRuikei_ = kInitialMax, minRuikei_ = kInitialMin;
};

// The tickets of a purchase list with a stake, in list order, each as FormatKaime writes it and with "*" in
// front when its bet type is not the simulated one, joined by one blank; a text longer than 30000 characters
// gives kKaimeTasuText.
std::string SimulationKaimeText(const TTohyoKaime& list, ::Kakeshiki simulated);
inline constexpr const char* kKaimeTasuText = "※買い目多数につき表示不可";
inline constexpr std::size_t kKaimeTextLimit = 30000;

inline constexpr const char* kNoSimulatedRaceMessage = "シミュレーション可能なレースが1件もありません";
inline constexpr const char* kCardErrorMessage = "馬毎レース情報が正しくありません";
inline constexpr const char* kTokeiProcess = "馬券購入シミュレーション - 統計処理";
inline constexpr const char* kHaibunProcess = "馬券購入シミュレーション - 均等払い戻し";

// The bet types whose odds a 通常 run reads with substitute tickets on (the bet type and its covers).
std::vector<::Kakeshiki> DaiyoOddsKakeshiki(::Kakeshiki k);

// The run. One object serves one set of conditions; Run may be called again for another race list.
class TSimulationRun {
 public:
  TSimulationRun(TdmdHL& dm, TErrorLog& log, const TConfig& config, TSimulationRunJoken joken);
  ~TSimulationRun();
  TSimulationRun(const TSimulationRun&) = delete;
  TSimulationRun& operator=(const TSimulationRun&) = delete;

  // Walks the races in their order; the result stays until the next run.
  const TSimulationResult& Run(const std::vector<TSimulationRace>& races, TSimulationProgress& progress);
  const TSimulationResult& Result() const { return result_; }

  // Going code 1-4 against the ticked goings (良, 稍重, 重, 不良); 0 and any other code are false.
  bool IsTaishoBabaJotai(int babaJotaiCode) const;
  // Hit rates and expected values of the race with the adjustment option (all eight bet types when substitutes
  // are on or the target horses need per-horse rates, which then follow).
  void CalcTekichuRitsu(int option);
  // The purchase list restaked for an equal payout of the amount over the tickets on sale: 0, -902 for an
  // empty list, -999 when the race's ticket list cannot hold it or a failure occurs.
  int HaibunHaraimodoshiTohyoKaime();

  // Why the last race walked was not tallied (Tallied when it was).
  TSimulationSkip LastSkip() const { return lastSkip_; }
  // Skip reasons of the last run, one per race walked (for tests and the log).
  const std::vector<TSimulationSkip>& Skips() const { return skips_; }

  TRace& Race() { return *race_; }
  TKaimeKosei& Kosei() { return *kosei_; }
  const TSimulationRunJoken& Joken() const { return joken_; }

 private:
  enum class Step { Next, Tallied, Stop, CardError };
  Step race(const TSimulationRace& r, TSimulationTally& tally, int& code);
  // The odds of the race for the style and source: 0, -902 (skip) or -900 (end of the run).
  int readOdds(bool jra, TanshoRitsuKeisan source);
  // The bet types of the tickets and of the covers they can buy, made once for the run.
  const std::vector<::Kakeshiki>& ticketKakeshiki();
  void skip(TSimulationSkip why);
  // Gives the race's n tickets the stakes of the candidates' equal-payout split when it is theirs: true, or
  // false (nothing changed) when the race's list must be split.
  bool takeCandidateSplit(int n);

  TdmdHL& dm_;
  TErrorLog& log_;
  const TConfig& config_;
  TSimulationRunJoken joken_;
  std::unique_ptr<TRace> race_;
  std::unique_ptr<TKaimeKosei> kosei_;
  std::unique_ptr<THaito> haito_;
  TSimulationResult result_;
  TSimulationSkip lastSkip_ = TSimulationSkip::Tallied;
  std::vector<TSimulationSkip> skips_;
  std::vector<::Kakeshiki> ticketKakeshiki_;
};
