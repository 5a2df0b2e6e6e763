#pragma once
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ClassKaimeKosei.h"
#include "engine/ClassTempKaime.h"
#include "engine/ClassTohyoKaime.h"
#include "engine/Indexed.h"
#include "frame/UnitGeneral.h"

class TAutoHandleConfig;
class TAutoHandleJoken;
class TAutoLog;
class TRace;

// The automatic mode's tickets of one race and condition: target horses, candidates by bet type and style with
// their stakes and substitutes, and the decision into the run's vote records under the condition's upper amount.
// The construction itself is TKaimeKosei with the automatic policy: the condition record's thresholds, the
// allowed-horse table, the settings' substitute switches and rounding, unrounded expected-value bounds of the
// target horses, error entries without a box and the detail rows in the screen log.
//
// Bind the race object, the condition record and the settings once (the record is read at every call, so it may
// be reloaded between conditions); then, per condition: SetTaishoUma, the hit rates with the condition's
// adjustment, KaimeKosei. The substitute pairs collect over all conditions of a race until ClearDaiyoPairs.
class TAutoKaime {
 public:
  static constexpr int kMaxKyokaUma = 18;
  static constexpr int kMaxDaiyoPairs = 10;

  // Detail rows go to `autoLog`, decided tickets to `tohyoKaime`; both must outlive this object.
  TAutoKaime(TAutoLog& autoLog, TTohyoKaime& tohyoKaime);
  ~TAutoKaime();
  TAutoKaime(const TAutoKaime&) = delete;
  TAutoKaime& operator=(const TAutoKaime&) = delete;

  // The objects read by the calls below. Binding another race object starts with clear target flags.
  void Bind(TRace& race, const TAutoHandleJoken& joken, const TAutoHandleConfig& config);
  bool IsBound() const { return race_ != nullptr; }

  // Allowed horses 1..18 (the jockey test of the per-race task clears some); all allowed at first.
  twrt::Indexed<bool, 1, kMaxKyokaUma> KyokaUmaban;

  // Target flags of legs 1 to 3 from the rule groups of the condition's style (nothing set for a style outside
  // 0..3, leg 3 only for ３連複 and ３連単). Does nothing before Bind.
  void SetTaishoUma();
  // Empties the candidates, builds those of the bet type, spreads an equal payout and decides: 0, -900 (a bet
  // type or style that cannot be built, or nothing bound), -902 (no candidate or none selected), -906, -999 (an
  // error entry; also for a race of more than 18 registered horses).
  int KaimeKosei(Kakeshiki kakeshiki);
  // The decision alone, on the candidates as they are.
  int KaimeKettei(Kakeshiki kakeshiki);
  // The construction with the condition's current values: its builders (KaimeKoseiTansho ...
  // KaimeKoseiSanrentanFormation), candidate checks (KaimeKenshoUmaren ... KaimeKenshoSanrentan) and target flags
  // are those of the automatic mode. Throws std::logic_error before Bind.
  TKaimeKosei& Kosei();

  TTempKaime& TempKaime() { return *temp_; }
  const TTempKaime& TempKaime() const { return *temp_; }
  // The stake-weighted expected value of the vote records after a decision (0 without stakes).
  double Kitaichi() const;

  // ---- Substitute pairs of the race: (bet type, substitute bet type), the pairs in use first, (None, None) free.
  std::array<std::pair<Kakeshiki, Kakeshiki>, kMaxDaiyoPairs> DaiyoPairs{};
  void ClearDaiyoPairs();
  // Records the pair once; with every slot taken by other pairs it is not recorded.
  void AddDaiyoPair(Kakeshiki kakeshiki, Kakeshiki daiyoKakeshiki);
  // For each pair the line " 単勝→馬単 代用馬券適用買い目有り", added to `testModeList` and to the screen log
  // (indented).
  void OutputDaiyoPairs(std::vector<std::string>& testModeList);
  // For each pair "単勝→馬単 代用馬券適用買い目有り" and CR LF; empty without pairs.
  std::string DaiyoPairsText() const;

 private:
  class DetailLog;
  // The engine with the condition's values, the allowed horses and the automatic policy.
  TKaimeKosei& load();
  static std::string daiyoPairText(const std::pair<Kakeshiki, Kakeshiki>& p);

  TAutoLog& autoLog_;
  TTohyoKaime& tohyo_;
  std::unique_ptr<TTempKaime> temp_;
  std::unique_ptr<DetailLog> detail_;
  TRace* race_ = nullptr;
  const TAutoHandleJoken* joken_ = nullptr;
  const TAutoHandleConfig* config_ = nullptr;
  std::unique_ptr<TKaimeKosei> kosei_;
};
