#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "frame/UnitComboList.h"

// The drop-down lists of the race-search and condition inputs, as plain lists that the windows put into
// their boxes (twrt::setComboList). Each fill empties its list first. Lists of an optional condition
// begin with an empty item (no condition); a coded list fills the caller's code array beside it, entry i
// belonging to item i (entry 0 to the empty item).
//
// These need no race: they are class-level operations of the race class, which derives from this one.
class TRaceCombo {
 public:
  // Class codes of the race table (競走条件コード) by item of the class list.
  static constexpr int32_t kJokenComboCodes[7] = {0, 5, 10, 16, 701, 703, 999};

  // "中央", "地方", "南関東", "南関東以外の地方".
  static void FillTohyoAreaCombo(TComboList& area);
  // The empty item, then the racecourses that the area named `areaText` (the text chosen in the area
  // list) keeps, in code order, their code texts in `codes` (every entry is emptied first). Item 0 is
  // selected afterwards. A racecourse beyond the codes' capacity ends the walk with an error entry.
  static void FillJomeiCombo(std::string_view areaText, TComboList& jomei, std::span<std::string> codes);
  // The empty item, then "芝", "ダート", "障害": the item index is the track code.
  static void FillTrackCombo(TComboList& track);
  // The empty item, then the race types / weight types of their code tables with their codes.
  // A row beyond the capacity of `codes` or a code above 255 throws std::out_of_range; the list then
  // holds the items filled before it.
  static void FillShubetsuCombo(TComboList& shubetsu, std::span<uint8_t> codes);
  static void FillJuryoCombo(TComboList& juryo, std::span<uint8_t> codes);
  // The empty item and the six classes, with their codes in entries 0 to 6 (kJokenComboCodes);
  // `codes` needs at least 7 entries, else std::out_of_range before anything is filled.
  static void FillJokenCombo(TComboList& joken, std::span<int32_t> codes);
  // The eight bet types, no empty item: item index + 1 is the bet type.
  static void FillKakeshikiCombo(TComboList& kakeshiki);
  // The win-rate sources of the share rates and of the probability files, by their names.
  static void FillShareRitsuCombo(TComboList& source);
  static void FillKakuritsuCombo(TComboList& source);

  // "芝", "ダート", "障害" for 1, 2, 3; "＊" for any other code.
  static std::string GetTrackName(uint8_t trackCode);
};
