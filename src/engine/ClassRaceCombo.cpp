/*
 * Builds the choices of the race-search lists, some from fixed texts and some from code tables of
 * the shared data module. Every list goes through one helper that replaces its items and drops the
 * selection. A table-backed list opens its table, walks the rows and closes it again, writing each
 * kept row's name and code at the same position in the list and the caller's array. The racecourse
 * list logs a failure during its walk and keeps what it has; the other table-backed lists let
 * exceptions reach the caller.
 */
#include "engine/ClassRaceCombo.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/Schema.h"
#include "frame/UnitGeneral.h"
#include "platform/Dialogs.h"
#include "platform/ResultCodes.h"

namespace {

// The list with these items and none chosen.
void Refill(TComboList& list, const std::vector<std::string>& items) {
  list.Items = items;
  list.ItemIndex = -1;
}

// Taking a pointer to member lets the null check on dmdHL run before any table of it is touched.
twrt::db::Table& CodeTable(twrt::db::Table TdmdHL::*table) {
  if (!dmdHL) throw std::logic_error("データモジュールが作成されていません");
  return dmdHL->*table;
}

// Closes the table on every way out.
struct TableCloser {
  twrt::db::Table& table;
  ~TableCloser() { table.close(); }
};

void ShowNoTable(const char* text) { twrt::dialogs().message(twrt::MsgType::Error, text, twrt::MsgButtons::Ok); }

// Racecourse codes the lists never offer.
constexpr std::array<std::string_view, 21> kPassedOverJo = {"31", "32", "33", "34", "37", "38", "39",
                                                            "40", "41", "49", "53", "56", "57", "58",
                                                            "59", "60", "61", "80", "81", "82", "84"};

// Whether the area named by the area list's text keeps the racecourse code (compared as text).
bool AreaKeeps(std::string_view area, std::string_view code) {
  // Text order matches number order only for codes of equal length: "09" sorts before "10", but
  // "9" would sort after it.
  const bool nankan = code >= "42" && code <= "45";
  if (area == "中央") return code <= "10";
  if (area == "地方") return code > "10";
  if (area == "南関東") return nankan;
  if (area == "南関東以外の地方") return code > "10" && !nankan;
  // An empty or unknown area text filters nothing out.
  return true;
}

// The empty item, then one item per row of a code table, its code in the entry of the item.
void FillCodeCombo(TComboList& list, twrt::db::Table& table, const char* nameField, const char* codeField,
                   const char* noTableText, std::span<uint8_t> codes) {
  Refill(list, {""});
  // Declared before the open, so the table is closed even when opening or reading throws.
  TableCloser closer{table};
  table.open();
  if (table.isEmpty()) {
    ShowNoTable(noTableText);
    return;
  }
  size_t i = 0;
  for (bool row = table.first(); row; row = table.next()) {
    const int64_t code = table.integer(codeField);
    // i + 1 is the entry this row would take. With 3 entries, two rows fill entries 1 and 2, and
    // the third row throws before the list grows, so items and codes stay aligned.
    if (i + 1 >= codes.size())
      throw std::out_of_range(table.tableName() + " のコード一覧が満杯です（" + std::to_string(codes.size()) + "件）");
    // Without this check the cast below would wrap: 256 would be stored as 0.
    if (code < 0 || code > 255)
      throw std::out_of_range(table.tableName() + " のコードが範囲外です（" + std::to_string(code) + "、0～255）");
    list.Items.push_back(table.text(nameField));
    codes[++i] = static_cast<uint8_t>(code);
  }
}

}  // namespace

void TRaceCombo::FillTohyoAreaCombo(TComboList& area) { Refill(area, {"中央", "地方", "南関東", "南関東以外の地方"}); }

void TRaceCombo::FillJomeiCombo(std::string_view areaText, TComboList& jomei, std::span<std::string> codes) {
  Refill(jomei, {""});
  std::fill(codes.begin(), codes.end(), std::string());

  twrt::db::Table& table = CodeTable(&TdmdHL::tblKeibajoCombo);
  // The walk below stops at the first code past "84", so it depends on rows arriving in code
  // order.
  table.setIndexName(twrt::db::kPrimaryKey);
  TableCloser closer{table};
  table.open();
  if (table.isEmpty()) {
    ShowNoTable("競馬場マスタがありません");
    return;
  }
  // Only the walk is guarded: a missing data module or a failed open still throws to the caller.
  try {
    size_t j = 0;
    for (bool row = table.first(); row; row = table.next()) {
      const std::string code = table.text(twrt::cols::KeibajoCode);
      if (code > "84") break;
      if (std::find(kPassedOverJo.begin(), kPassedOverJo.end(), code) != kPassedOverJo.end()) continue;
      if (!AreaKeeps(areaText, code)) continue;
      if (j + 1 >= codes.size())
        throw std::out_of_range("競馬場コード一覧が満杯です（" + std::to_string(codes.size()) + "件）");
      jomei.Items.push_back(table.text(twrt::cols::JoRyakumei3));
      codes[++j] = code;
    }
  } catch (const std::exception& e) {
    if (ErrorLog) ErrorLog->AddErrorLog(rc::Exception, "レース検索 - 競馬場コンボ構成", twrt::errorText(e), "");
  }
  // Also reached after a logged failure, with the racecourses added so far; the return for an
  // empty table leaves nothing selected.
  jomei.ItemIndex = 0;
}

void TRaceCombo::FillTrackCombo(TComboList& track) {
  Refill(track, {"", GetTrackName(1), GetTrackName(2), GetTrackName(3)});
}

void TRaceCombo::FillShubetsuCombo(TComboList& shubetsu, std::span<uint8_t> codes) {
  FillCodeCombo(shubetsu, CodeTable(&TdmdHL::tblShubetsu), twrt::cols::Ryakumei8, twrt::cols::ShubetsuCode,
                "競走種別マスタがありません", codes);
}

void TRaceCombo::FillJuryoCombo(TComboList& juryo, std::span<uint8_t> codes) {
  FillCodeCombo(juryo, CodeTable(&TdmdHL::tblJuryo), twrt::cols::Meisho, twrt::cols::JuryoCode,
                "重量種別マスタがありません", codes);
}

void TRaceCombo::FillJokenCombo(TComboList& joken, std::span<int32_t> codes) {
  constexpr size_t n = std::size(kJokenComboCodes);
  // Names and codes are paired by position alone, so a class added to one table only must not
  // compile.
  static_assert(n == kJokenChoices.size());
  if (codes.size() < n)
    throw std::out_of_range("条件コード一覧が不足しています（" + std::to_string(codes.size()) + "件、" + std::to_string(n) +
                            "件必要）");
  Refill(joken, std::vector<std::string>(kJokenChoices.begin(), kJokenChoices.end()));
  // Entries of a longer array past the copied codes keep their old values.
  std::copy(std::begin(kJokenComboCodes), std::end(kJokenComboCodes), codes.begin());
}

void TRaceCombo::FillKakeshikiCombo(TComboList& kakeshiki) {
  std::vector<std::string> names;
  for (Kakeshiki k : kAllKakeshiki) names.push_back(GetKakeshikiName(k));
  Refill(kakeshiki, names);
}

namespace {
// Only names go into the list, so an item's position or text is all that ties it to its source;
// reordering the arguments changes what each index means.
void FillSourceCombo(TComboList& list, std::initializer_list<TanshoRitsuKeisan> sources) {
  std::vector<std::string> names;
  for (TanshoRitsuKeisan s : sources) names.push_back(GetTanshoRitsuKeisanName(s));
  Refill(list, names);
}
}  // namespace

void TRaceCombo::FillShareRitsuCombo(TComboList& source) {
  using enum TanshoRitsuKeisan;
  FillSourceCombo(source, {TanshoShare, UmarenShare, UmatanShare, SanrenpukuShare, SanrentanShare});
}

void TRaceCombo::FillKakuritsuCombo(TComboList& source) {
  using enum TanshoRitsuKeisan;
  FillSourceCombo(source, {Ketto, Inbreed, Umaban, Kisyu, Tokei, Blend});
}

std::string TRaceCombo::GetTrackName(uint8_t trackCode) {
  switch (trackCode) {
    case 1: return "芝";
    case 2: return "ダート";
    case 3: return "障害";
    default: return "＊";
  }
}
