// The automatic mode's ticket construction of one race and condition, and the substitute pairs of the race.
#include "autovote/ClassAutoKaime.h"

#include <stdexcept>

#include "autovote/ClassAutoHandleConfig.h"
#include "autovote/ClassAutoLog.h"
#include "engine/ClassAutoHandleJoken.h"
#include "engine/ClassRace.h"
#include "frame/ClassErrorLog.h"
#include "platform/ResultCodes.h"
#include "platform/Yen.h"

namespace {

// The leading blank separates this text from the bet type names, which daiyoPairText joins to it
// directly.
const char* const kDaiyoText = " 代用馬券適用買い目有り";

}  // namespace

// Detail rows as indented screen-log lines; a mark goes after the last line with AppendAutoLog.
class TAutoKaime::DetailLog : public TKaimeDetailLog {
 public:
  explicit DetailLog(TAutoLog& log) : log_(log) {}
  // The row gets no time stamp, only the indent, and is not saved yet; AppendDetail does save, so
  // the rows written before it reach the file with it.
  void WriteDetail(const std::string& line) override { log_.WriteAutoLog(line, 0, false, true); }
  void AppendDetail(const std::string& text) override { log_.AppendAutoLog(text); }

 private:
  TAutoLog& log_;
};

// kosei_ stays null until Bind. It is the last member declared, so it is destroyed before the
// temp_ and detail_ objects handed to it.
TAutoKaime::TAutoKaime(TAutoLog& autoLog, TTohyoKaime& tohyoKaime)
    : autoLog_(autoLog),
      tohyo_(tohyoKaime),
      temp_(std::make_unique<TTempKaime>()),
      detail_(std::make_unique<DetailLog>(autoLog)) {
  KyokaUmaban.fill(true);
}

// Defined here because DetailLog is incomplete in the header and its unique_ptr needs the full
// type to delete it.
TAutoKaime::~TAutoKaime() = default;

void TAutoKaime::Bind(TRace& race, const TAutoHandleJoken& joken, const TAutoHandleConfig& config) {
  // The race is compared by address: binding another condition for the same object keeps the
  // engine and its target flags. The empty conditions and policy are placeholders that load()
  // fills before each use.
  if (race_ != &race || !kosei_)
    kosei_ = std::make_unique<TKaimeKosei>(race, *temp_, tohyo_, TKaimeJoken{}, TChushutsuJoken{}, TKaimeKoseiPolicy{});
  race_ = &race;
  joken_ = &joken;
  config_ = &config;
}

TKaimeKosei& TAutoKaime::Kosei() {
  if (!kosei_) throw std::logic_error("買い目構成の対象が設定されていません");
  return load();
}

// Copies all inputs again at every call, so a reloaded condition record, a changed setting or a
// changed KyokaUmaban entry takes effect without a new Bind. Callers check kosei_ first.
TKaimeKosei& TAutoKaime::load() {
  const TAutoHandleJoken& j = *joken_;
  const TAutoHandleConfig& c = *config_;
  TKaimeKosei& k = *kosei_;

  TKaimeJoken& m = k.Joken;
  m.Kakeshiki = j.KakeshikiCode;
  m.Hoshiki = static_cast<TKaimeHoshiki>(j.Hoshiki);
  m.HaibunKubun = static_cast<THaibunKubun>(j.KingakuHaibun);
  // An amount that does not convert becomes 0 with the invalid flag set, so the engine can tell it
  // from a real 0.
  const auto amount = ToInt32(j.HaibunKingaku);
  m.HaibunKingaku = twrt::Yen(amount ? *amount : 0);
  m.HaibunKingakuInvalid = !amount;
  m.TekichuRitsuChoseiOption = j.TekichuRitsuChoseiOption;
  m.TaishoUma = j.TaishoUma;

  // This replaces the whole policy, so MatchJoken and OnDaiyoPair must be set after it. An upper
  // amount that does not convert becomes 0, and a null detail log turns the detail rows off.
  k.Policy = TKaimeKoseiPolicy::AutoHandle({c.DaiyoEnabled1, c.DaiyoEnabled2, c.DaiyoEnabled3, c.DaiyoEnabled4,
                                            c.DaiyoEnabled5, c.DaiyoEnabled6, c.DaiyoEnabled7, c.DaiyoEnabled8},
                                           c.Daiyo1_UmaTanOnly, c.Daiyo4_UmaTanOnly, c.HaibunTekichuRitsuKubun,
                                           twrt::Yen(StrToIntDef(j.JogenKingaku, 0)), j.JogenKingakuKubun,
                                           c.LogDetailOutput ? detail_.get() : nullptr);
  k.Policy.MatchJoken = &j;
  k.Policy.OnDaiyoPair = [this](Kakeshiki a, Kakeshiki b) { AddDaiyoPair(a, b); };

  // Clearing the whole table first leaves any entry outside 1 to 18 false.
  k.YukoUmaban.fill(false);
  for (int h = 1; h <= kMaxKyokaUma; ++h) k.YukoUmaban[h] = KyokaUmaban[h];
  return k;
}

void TAutoKaime::SetTaishoUma() {
  if (!kosei_) return;
  load().SetTaishoUma();
}

int TAutoKaime::KaimeKosei(Kakeshiki kakeshiki) {
  if (!kosei_) return rc::Invalid;
  TKaimeKosei& k = load();
  // 18 registered horses pass and 19 are refused. The test follows load() because the error entry
  // takes its process name from the policy.
  if (race_->TorokuTosu > kMaxKyokaUma) {
    // Horse numbers past the allowed-horse table: the race cannot be built.
    temp_->Clear();
    // The vote records are emptied along with the candidates, so no result of an earlier call
    // stands beside the error code.
    tohyo_.Clear();
    const int code = CodeOf(kakeshiki);
    if (ErrorLog)
      ErrorLog->AddErrorLogNoDialog(
          rc::Exception,
          k.Policy.KoseiProcess + (code >= 1 && code <= 8 ? "（" + GetKakeshikiName(kakeshiki) + "）" : ""),
          "登録頭数（" + std::to_string(race_->TorokuTosu) + "頭）が馬番の上限（" + std::to_string(kMaxKyokaUma) +
              "）を超えています",
          race_->RaceKeyDetail());
    return rc::Exception;
  }
  return k.KaimeKosei(kakeshiki);
}

int TAutoKaime::KaimeKettei(Kakeshiki kakeshiki) {
  if (!kosei_) return rc::Invalid;
  // Loading again applies the record's present upper amount, even if it changed after the
  // candidates were built.
  return load().KaimeKettei(kakeshiki);
}

// Reads the engine without load(), as this is a result of the last decision and not an input.
double TAutoKaime::Kitaichi() const { return kosei_ ? kosei_->Kitaichi : 0; }

// ---------------------------------------------------------------------------------------------
// Substitute pairs

void TAutoKaime::ClearDaiyoPairs() { DaiyoPairs.fill({Kakeshiki::None, Kakeshiki::None}); }

void TAutoKaime::AddDaiyoPair(Kakeshiki kakeshiki, Kakeshiki daiyoKakeshiki) {
  const std::pair<Kakeshiki, Kakeshiki> pair{kakeshiki, daiyoKakeshiki};
  // Pairs fill the slots from the front, so the first free slot proves the pair is new. Direction
  // counts: 単勝→馬単 and 馬単→単勝 take two slots.
  for (auto& slot : DaiyoPairs) {
    if (slot == pair) return;
    if (slot.first == Kakeshiki::None && slot.second == Kakeshiki::None) {
      slot = pair;
      return;
    }
  }
}

std::string TAutoKaime::daiyoPairText(const std::pair<Kakeshiki, Kakeshiki>& p) {
  return GetKakeshikiName(p.first) + "→" + GetKakeshikiName(p.second) + kDaiyoText;
}

void TAutoKaime::OutputDaiyoPairs(std::vector<std::string>& testModeList) {
  for (const auto& p : DaiyoPairs) {
    if (p.first == Kakeshiki::None && p.second == Kakeshiki::None) break;
    const std::string line = " " + daiyoPairText(p);
    testModeList.push_back(line);
    autoLog_.WriteAutoLog(line, 0, false, true);
  }
}

std::string TAutoKaime::DaiyoPairsText() const {
  std::string text;
  for (const auto& p : DaiyoPairs) {
    if (p.first == Kakeshiki::None && p.second == Kakeshiki::None) break;
    text += daiyoPairText(p) + "\r\n";
  }
  return text;
}
