#pragma once
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ClassChushutsuJoken.h"
#include "engine/ClassTempKaime.h"
#include "engine/ClassTohyoKaime.h"
#include "engine/FixedPoint.h"
#include "engine/Indexed.h"
#include "engine/TaishoUmaRule.h"
#include "frame/UnitGeneral.h"

class TAutoHandleJoken;
class TRace;

// Style of a ticket set, as the condition records keep it (a stored value outside 0..3 is kept as it is and
// refused by the builders).
enum class TKaimeHoshiki : uint8_t { TsuJo = 0, Nagashi = 1, Box = 2, Formation = 3 };

// Stake allocation of a condition.
enum class THaibunKubun : uint8_t { Kinto = 0, TekichuRitsu = 1, KintoHaraimodoshi = 2 };

// The ticket fields of a condition.
struct TKaimeJoken {
  ::Kakeshiki Kakeshiki = ::Kakeshiki::None;
  TKaimeHoshiki Hoshiki = TKaimeHoshiki::TsuJo;
  THaibunKubun HaibunKubun = THaibunKubun::Kinto;
  twrt::Yen HaibunKingaku{};             // the unit stake, or the race's total with the equal payout
  bool HaibunKingakuInvalid = false;     // the amount's text was no number (HaibunKingaku is then 0): the builders
                                         // that check their own combinations fail at the first stake
  uint8_t TekichuRitsuChoseiOption = 0;  // hit-rate adjustment; 1 also values the substitutes of 単勝 and 複勝
                                         // with the ticket's own hit rate
  TTaishoUmaJoken TaishoUma;             // target-horse rules; NagashiMulti is the マルチ switch of 流し
};

// Rows of the detail log (the automatic mode's screen log).
class TKaimeDetailLog {
 public:
  virtual ~TKaimeDetailLog() = default;
  // One new indented line.
  virtual void WriteDetail(const std::string& line) = 0;
  // Text appended to the last line after a blank.
  virtual void AppendDetail(const std::string& text) = 0;
};

// Where the simulation and the automatic mode build differently.
struct TKaimeKoseiPolicy {
  // Highest horse number of the usable-horse table; a higher horse stops the build as a failure.
  int YukoUmabanMax = 24;
  // Rounding of a stake to 100 yen (CalcKonyuKingaku): 0 up, 1 down, other half up.
  int HaibunTekichuRitsuKubun = 2;
  // Substitute tickets searched, by the ticket's bet type.
  twrt::Indexed<bool, 1, 8> DaiyoEnabled{};
  // The substitute search of 単勝 / 馬連 tickets only with 馬単 covers.
  bool Daiyo1UmatanOnly = false;
  bool Daiyo4UmatanOnly = false;
  // Only the hit rates and expected values the tickets, their covers and their horse rule read, not those of
  // all eight bet types (the simulation): with substitutes on, those of the pair bet types for a 枠連 or 馬連
  // ticket without per-horse rules; for a 単勝 通常 ticket without substitutes, its own and those its rule reads.
  bool UsedRatesOnly = false;
  // The 単勝 expected-value window of a rule group: its bounds x 10000 rounded to whole units before the test
  // (the simulation), or used as they are.
  bool RoundTanshoKitaichi = true;
  // フォーメーション: the third column only for ３連複 and ３連単.
  bool FormationLeg3TriplesOnly = false;
  // Upper amount of the decision in yen: a limit from 100 yen on, with its rule (0 all or nothing, 1 by hit rate).
  twrt::Yen JogenKingaku{};
  uint8_t JogenKingakuKubun = 0;
  // Thresholds of the candidates: the tests of this condition record (the automatic mode), or those of the
  // selection conditions (TKaimeKosei::Thresholds) when null. The record must outlive the build.
  const TAutoHandleJoken* MatchJoken = nullptr;
  // Told each (bet type, substitute bet type) whose covering set the decision buys.
  std::function<void(::Kakeshiki, ::Kakeshiki)> OnDaiyoPair;
  // Error entries: never with a box; the texts of their processes.
  bool ErrorNoDialog = false;
  std::string KenshoProcess = "馬券シミュレーション - ";  // + bet type + "買い目検証"
  std::string KoseiProcess;  // builders of 単勝, 複勝, 枠連 and of 通常: + "（bet type）"; empty: no entry
  std::string KetteiProcess = "馬券シミュレーション - 購入買い目の決定";
  // Detail rows; nullptr writes none.
  TKaimeDetailLog* DetailLog = nullptr;

  // The simulation: one substitute switch for every bet type, the configuration's rounding.
  static TKaimeKoseiPolicy Simulation(bool daiyoEnabled, int haibunTekichuRitsuKubun);
  // The automatic mode: its own switches, rounding, upper amount and log.
  static TKaimeKoseiPolicy AutoHandle(const std::array<bool, 8>& daiyoEnabled, bool daiyo1UmatanOnly,
                                      bool daiyo4UmatanOnly, int haibunTekichuRitsuKubun, twrt::Yen jogenKingaku,
                                      uint8_t jogenKingakuKubun, TKaimeDetailLog* detailLog);
};

// Ticket construction of one race for one condition: usable and target horses, the candidates of the bet type
// and style in their fixed order, the check of each candidate against the thresholds with its stake and
// substitute, and the decision into the purchase list with the covering sets of the substitutes expanded.
//
// Results: 0, -900 (bet type or style that cannot be built), -902 (no candidate), -906 (a list is full), -999
// (a failure, logged as the policy says).
class TKaimeKosei {
 public:
  static constexpr int kMaxUma = 24;

  TKaimeKosei(TRace& race, TKaimeJoken joken, TChushutsuJoken thresholds, TKaimeKoseiPolicy policy);
  // The same on lists that the caller owns (they must outlive this object).
  TKaimeKosei(TRace& race, TTempKaime& tempKaime, TTohyoKaime& tohyoKaime, TKaimeJoken joken,
              TChushutsuJoken thresholds, TKaimeKoseiPolicy policy);
  ~TKaimeKosei();
  TKaimeKosei(const TKaimeKosei&) = delete;
  TKaimeKosei& operator=(const TKaimeKosei&) = delete;

  // ---- Horses of the race
  // Every horse 1..24 usable.
  void CheckYukoUmaban();
  // Target flags of the three legs from the rule groups of the style: 0, or -999 when the race has more
  // horses than the flags hold.
  int SetTaishoUma();
  // Hit rates and expected values for the run with the given adjustment: all eight bet types when substitutes
  // are on or when the target horses need the per-horse rates, which then follow (rule ranks, 連勝率, 複勝率);
  // otherwise the bet type alone.
  void CalcTekichuRitsu(int option, twrt::FixCoef gensanKeisu, twrt::FixCoef choseiKeisu);

  // ---- Construction
  // Empties both lists, builds the candidates of the bet type, spreads the equal payout and decides.
  int KaimeKosei(::Kakeshiki kakeshiki);

  // Builders by bet type (the candidates go to TempKaime).
  int KaimeKoseiTansho();
  int KaimeKoseiFukusho();
  int KaimeKoseiWakuren();
  int KaimeKoseiUmaren();
  int KaimeKoseiWide();
  int KaimeKoseiUmatan();
  int KaimeKoseiSanrenpuku();
  int KaimeKoseiSanrentan();

  // Enumerators by bet type and style.
  int KaimeKoseiUmarenTsuJo();
  int KaimeKoseiUmarenNagashi();  // 流し and フォーメーション
  int KaimeKoseiUmarenBox();
  int KaimeKoseiWideTsuJo();
  int KaimeKoseiWideNagashi();  // 流し and フォーメーション
  int KaimeKoseiWideBox();
  int KaimeKoseiUmatanTsuJo();
  int KaimeKoseiUmatanNagashi();
  int KaimeKoseiUmatanBox();
  int KaimeKoseiUmatanFormation();
  int KaimeKoseiSanrenpukuTsuJo();
  int KaimeKoseiSanrenpukuBox();
  int KaimeKoseiSanrenpukuFormation();
  int KaimeKoseiSanrentanTsuJo();
  int KaimeKoseiSanrentanNagashi();
  int KaimeKoseiSanrentanBox();
  int KaimeKoseiSanrentanFormation();

  // Candidate checks: 0 when the ticket was added or refused, else the failure.
  int KaimeKenshoUmaren(int h1, int h2);
  int KaimeKenshoWide(int h1, int h2);
  int KaimeKenshoUmatan(int first, int second);
  int KaimeKenshoSanrenpuku(int h1, int h2, int h3);
  int KaimeKenshoSanrentan(int first, int second, int third);

  // The chosen candidates into the purchase list; Kitaichi := its amount-weighted expected value.
  int KaimeKettei(::Kakeshiki kakeshiki);

  TKaimeJoken Joken;
  TChushutsuJoken Thresholds;  // HeikinTekichuRitsuMode picks the hit-rate test (unless Policy.MatchJoken)
  TKaimeKoseiPolicy Policy;

  twrt::Indexed<bool, 1, kMaxUma> YukoUmaban{};  // usable horses
  // Target flags: leg 1 the 通常 targets, the 流し axis, the BOX horses or the first フォーメーション column;
  // leg 2 the 流し partners or the second column; leg 3 the third column.
  twrt::Indexed<twrt::Indexed<bool, 1, kMaxUma>, 1, 3> TaishoUma{};

  TTempKaime& TempKaime() { return *temp_; }
  TTohyoKaime& TohyoKaime() { return *tohyo_; }
  const TTempKaime& TempKaime() const { return *temp_; }
  const TTohyoKaime& TohyoKaime() const { return *tohyo_; }

  // After a decision: the purchase list's amount-weighted expected value in percent (0 without amount), which
  // the race filters test with the list's hit-rate sum (TohyoKaime().TekichuRitsuGokei).
  double Kitaichi = 0;
  // After a decision: each (bet type, substitute bet type) whose covering set was bought, once, in order.
  std::vector<std::pair<::Kakeshiki, ::Kakeshiki>> DaiyoPairs;

 private:
  using Builder = int (TKaimeKosei::*)();
  int build(::Kakeshiki k);
  int buildGuarded(::Kakeshiki k, Builder builder);
  int dispatch(::Kakeshiki k, Builder tsujo, Builder nagashi, Builder box, Builder formation);
  int tanshoFukusho(::Kakeshiki k);
  int pairs(::Kakeshiki k, TKaimeHoshiki style);
  int umatan(TKaimeHoshiki style);
  int sanrenpuku(TKaimeHoshiki style);
  int sanrentan(TKaimeHoshiki style);
  // Checks of a ticket whose horses are in the bet type's order and usable.
  int kenshoTail(::Kakeshiki k, int h1, int h2, int h3);
  // The checks after the validity test.
  int kenshoCell(::Kakeshiki k, bool self, int h1, int h2, int h3);
  int kensho(::Kakeshiki k, int h1, int h2, int h3);
  // A failure of a check: rethrown for the builder that reports it, else logged (rc::Exception).
  int kenshoFailed(::Kakeshiki k, int h1, int h2, int h3, const std::exception& e);
  // What an enumerator's candidates share: prepare() at its start, then candidate() for each combination,
  // whose legs are distinct, in the bet type's order and within the card.
  struct Prepared {
    bool on = false;
    ::Kakeshiki kakeshiki = ::Kakeshiki::None;
    bool sale = false;                   // the bet type on sale
    std::array<bool, kMaxUma + 1> ok{};  // usable and running horses
    bool self = false;                   // selfChecking
    bool fixedStake = false;             // a stake that does not depend on the hit rate
    twrt::Yen stake;
  };
  void prepare(::Kakeshiki k);
  int candidate(::Kakeshiki k, int h1, int h2, int h3);
  // True when the first substitute result is better and passes the expected-value and odds tests.
  bool daiyoBetter(::Kakeshiki k, int h1, int h2, int h3, twrt::Yen stake, bool byTargetRate);
  // The threshold tests of the policy.
  bool tekichuRitsuOk(double hitRate, double averageHitRate) const;
  bool kitaichiOk(double value) const;
  bool oddsOk(double odds) const;
  bool yuko(int h) const;
  bool leg(int l, int h) const { return TaishoUma[l][h]; }
  int tosu() const;
  bool selfChecking(::Kakeshiki k) const;
  void logError(const std::string& process, const std::string& content) const;
  // Detail log rows.
  void detailRow(::Kakeshiki k, int h1, int h2, int h3, bool mark);
  void detailRows(::Kakeshiki k);
  void mark(int h1, int h2, int h3);

  TRace& race_;
  std::unique_ptr<TTempKaime> ownTemp_;  // the lists when the caller gives none
  std::unique_ptr<TTohyoKaime> ownTohyo_;
  TTempKaime* temp_;
  TTohyoKaime* tohyo_;
  std::vector<bool> marks_;  // detail marks by (h1, h2, h3), 0 for an unused leg
  Prepared prep_;
};
