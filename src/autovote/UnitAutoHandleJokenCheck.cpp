/*
 * Checks a condition's bet style and racecourses, and builds the list of named JRA accounts with
 * the entry to preselect. The checks return a default result when they pass. List positions and
 * account slots are different numbers, so a slot goes through PatChoiceIndex before it is used as
 * a position.
 */
#include "autovote/UnitAutoHandleJokenCheck.h"

#include "frame/ClassConfig.h"
#include "frame/UnitGeneral.h"
#include "platform/ResultCodes.h"

namespace {

constexpr int kKakeshikiItem = 85;

TJokenResult refused(const char* text) { return TJokenResult{rc::Invalid, text, kKakeshikiItem}; }

}  // namespace

TJokenResult CheckKakeshikiHoshiki(int kakeshikiPos, int hoshiki, bool fromSettingButton) {
  // Positions: 0 単勝, 1 複勝, 2 枠連, 3 馬連, 4 ワイド, 5 馬単, 6 ３連複, 7 ３連単.
  if (fromSettingButton && hoshiki == 0 && kakeshikiPos != 0 && kakeshikiPos != 1)
    return refused("単勝・複勝のいずれかで使用可能です");
  // Position 6 (３連複) is refused here with style 1 but passes the next test with style 2 or 3.
  if (hoshiki == 1 && kakeshikiPos != 3 && kakeshikiPos != 4 && kakeshikiPos != 5 && kakeshikiPos != 7)
    return refused("馬連・ワイド・馬単・３連単のいずれかで使用可能です。");
  if ((hoshiki == 2 || hoshiki == 3) && (kakeshikiPos < 3 || kakeshikiPos > 7))
    return refused("馬連・ワイド・馬単・３連複・３連単のいずれかで使用可能です。");
  return {};
}

TJokenResult CheckABJo(const TAutoHandleJoken& joken) {
  if (joken.TanshoRitsuKeisanCode != CodeOf(TanshoRitsuKeisan::ABV)) return {};
  const std::string& list = joken.JoList;
  // Codes are two characters each. An odd last character is ignored, and an empty list falls
  // through to the refusal.
  for (std::size_t i = 0; i + 2 <= list.size(); i += 2) {
    const std::string_view code = std::string_view(list).substr(i, 2);
    if (IsJraJo(code) || IsNankanJo(code)) return {};
  }
  return TJokenResult{rc::Invalid, "AB値は中央または南関東の競馬場を指定してください。", -1};
}

std::vector<TPatChoice> PatChoices(const TConfig& config) {
  std::vector<TPatChoice> choices;
  // Unnamed slots are skipped but numbers are kept: names in slots 1 and 4 give entries 0 and 1
  // with Slot 1 and 4.
  for (std::size_t i = 0; i < config.IpatCode.size(); ++i)
    if (!config.IpatCode[i].Name.empty()) choices.push_back({static_cast<int>(i) + 1, config.IpatCode[i].Name});
  return choices;
}

int PatChoiceIndex(const std::vector<TPatChoice>& choices, int slot) {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].Slot == slot) return static_cast<int>(i);
  return -1;
}

int SelectedPatIndex(const std::vector<TPatChoice>& choices, int area, const TConfig& config) {
  if (choices.empty()) return -1;
  const int i = PatChoiceIndex(choices, area == 0 ? config.SelIpatNo : config.SelRakutenNo);
  // With those two entries, slot 4 selects entry 1, and slot 2 falls back to entry 0.
  return i < 0 ? 0 : i;
}
