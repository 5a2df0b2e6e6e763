#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/ClassAutoHandleJoken.h"

class TConfig;

// The checks of the automatic window's condition editor that lie beyond the condition record's own
// validators, and the account choices of its account list. Failures carry the warning and the item whose
// input the window focuses (85, the bet type, for the style checks).

// The style against the bet type (`kakeshiki` by list position, 0 単勝 to 7 ３連単). 通常 is refused for
// bet types other than 単勝 and 複勝 only when asked from the target-horse setting button.
TJokenResult CheckKakeshikiHoshiki(int kakeshikiPos, int hoshiki, bool fromSettingButton);

// With the AB-value source (46) the condition needs a JRA or 南関東 racecourse in its list; any other
// source passes.
TJokenResult CheckABJo(const TAutoHandleJoken& joken);

// One entry of the account list: the slot (1 to 5) and its display name.
struct TPatChoice {
  int Slot = 0;
  std::string Name;
  bool operator==(const TPatChoice&) const = default;
};
// The JRA account slots that have a name, in slot order.
std::vector<TPatChoice> PatChoices(const TConfig& config);
// The entry of `slot` among the choices, -1 when none has it.
int PatChoiceIndex(const std::vector<TPatChoice>& choices, int slot);
// The entry of the account in use: for the area 中央 (0) the JRA account, for the other areas the
// local-racing one; the first entry when no entry has it, -1 without entries.
int SelectedPatIndex(const std::vector<TPatChoice>& choices, int area, const TConfig& config);
