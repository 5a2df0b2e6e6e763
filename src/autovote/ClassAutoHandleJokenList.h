#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/ClassAutoHandleJoken.h"

// The condition list of the automatic-mode window: one buying condition per row, numbered from 1 as the
// grid numbers them (row 0 is the grid's header). A row keeps the condition's comma text, which is the
// condition itself, its check state and the texts the grid shows in columns 2 to 26.
//
// Rows are written through a condition record (the window's shared AutoHandleJoken), which afterwards holds
// the condition last loaded. Row numbers outside 1..Count() throw std::out_of_range.
class TAutoHandleJokenList {
 public:
  static constexpr int kColumnCount = 28;
  static constexpr int kCheckColumn = 1;
  static constexpr int kTextColumn = 27;
  // Widths of the grid's columns (the comma-text column is hidden).
  static constexpr std::array<int, kColumnCount> kColumnWidths = {
      12, 44, 132, 56, 66, 56, 88, 66, 120, 108, 66, 66, 56, 64, 100, 100, 80, 80, 140, 80, 66, 56, 80, 96, 66, 120, 96, 0};
  // The columns hidden while every row shows "*" in them.
  static constexpr std::array<int, 16> kOptionalColumns = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 16, 17, 18, 19, 24};
  // Rows a grid may hold (a 16-bit count).
  static constexpr int kMaxRows = 65535;
  // The condition-list file in the program folder.
  static constexpr const char* kFileName = "AutoHandleJoken.dat";

  struct Row {
    bool Checked = false;                                   // column 1: item 1 of the comma text
    std::array<std::string, TAutoHandleJoken::kGridColumns> Texts;  // columns 2 to 26
    std::string CommaText;                                  // column 27
  };

  // The lines of a file that are no condition: their numbers (from 1) and their bytes as they stood.
  struct Refused {
    std::vector<int> LineNumbers;
    std::vector<std::string> Lines;
    bool empty() const { return LineNumbers.empty(); }
  };

  int Count() const { return static_cast<int>(rows_.size()); }
  bool empty() const { return rows_.empty(); }
  const Row& at(int row) const;
  // Column 27 of every row, in row order.
  std::vector<std::string> CommaTexts() const;

  // Loads `text` into `joken` and writes row `row` from it; a row at or past the end is appended first
  // (then the new row's number is returned). A text the record refuses changes nothing and gives -1, with
  // `why` telling the reason.
  int SetJokenRow(TAutoHandleJoken& joken, const std::string& text, int row, std::string* why = nullptr);
  // Appends the condition; its row number, or -1 as above. std::length_error beyond kMaxRows rows.
  int Append(TAutoHandleJoken& joken, const std::string& text, std::string* why = nullptr);
  void Delete(int row);
  // Exchanges the condition with its neighbour above / below and returns the row it went to; at the edge
  // nothing changes and the row is returned as it was.
  int MoveUp(TAutoHandleJoken& joken, int row);
  int MoveDown(TAutoHandleJoken& joken, int row);
  // A click on the row's check box: item 1 of its comma text := `on`; the shown texts do not change.
  void SetChecked(TAutoHandleJoken& joken, int row, bool on);
  // Every row removed (the kept lines stay).
  void Clear() { rows_.clear(); }

  // Rows whose check box is checked.
  uint16_t CountTaishoJoken() const;

  // The sixteen empty-column flags: all set by ResetEmptyColumns; CheckEmptyColumns clears a flag as soon as
  // one row shows something other than exactly "*" in its column, and clears all without rows.
  void ResetEmptyColumns();
  void CheckEmptyColumns();
  bool EmptyColumn(int column) const;
  // A column's width after CheckEmptyColumns: 0 for a flagged optional column, else its table width.
  int ColumnWidth(int column) const;

  // ---- Files: CP932 text, one comma text a line, CR LF.

  // The lines of a condition file that it can read: a file with at least one condition replaces every row
  // (in file order); empty lines are skipped. The lines that are no condition come back in `refused`.
  // Throws std::runtime_error when the file exists but cannot be read; a missing file changes nothing.
  Refused LoadFromFile(TAutoHandleJoken& joken, const std::string& path);
  // Writes column 27 of every row, replacing the file (atomically); a row whose text is as loaded keeps the
  // bytes it had in the file. Throws on failure.
  void SaveToFile(const std::string& path) const;

  // The condition-list file: like LoadFromFile, and the refused lines are kept to be written back.
  Refused LoadJokenFile(TAutoHandleJoken& joken, const std::string& path);
  // Writes every row and then the kept lines; without either, deletes the file. Throws on failure.
  void SaveJokenFile(const std::string& path) const;
  // Lines of the condition-list file that are no condition, kept as they stood.
  const std::vector<std::string>& KeptLines() const { return kept_; }

  // The warning for refused lines: their line numbers.
  static std::string RefusedText(const Refused& refused);

 private:
  Row& rowRef(int row);
  void writeLines(const std::string& path, bool withKept) const;

  std::vector<Row> rows_;
  std::vector<std::string> kept_;
  // The bytes of the conditions as the last loaded file held them, by their text: a condition saved with the
  // same text keeps them (a CP932 character with two codes reads back as one text).
  std::map<std::string, std::vector<std::string>> fileBytes_;
  std::array<bool, 16> emptyColumns_{};
};
