/*
 * Holds the condition list as rows numbered from 1, each with its check state, its grid texts and
 * the comma text it was built from. Texts are parsed by the caller's joken object, which serves as
 * a work area and is overwritten by the methods that take it. Loading collects rows in a separate
 * list and takes them over only when at least one was accepted. The original bytes of accepted
 * lines are remembered, so that saving returns unchanged conditions byte for byte; LoadJokenFile
 * and SaveJokenFile also carry the refused lines through.
 */
#include "autovote/ClassAutoHandleJokenList.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Cp932.h"
#include "platform/IniFile.h"
#include "platform/ResultCodes.h"
#include "platform/SystemErrorText.h"
#include "platform/TextLines.h"

namespace {

// Index of an optional column in the flags, -1 for any other column.
int optionalIndex(int column) {
  const auto& cols = TAutoHandleJokenList::kOptionalColumns;
  const auto it = std::find(cols.begin(), cols.end(), column);
  return it == cols.end() ? -1 : static_cast<int>(it - cols.begin());
}

// The file's lines without their line ends; a missing file gives none.
std::vector<std::string> readLines(const std::string& path) {
  struct stat st {};
  // Only a file that does not exist counts as empty. Other stat failures go on to readFileLines
  // instead of passing for an empty list.
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return {};
  return twrt::readFileLines(path);
}

}  // namespace

const TAutoHandleJokenList::Row& TAutoHandleJokenList::at(int row) const {
  // Row 1 is rows_[0]; 0 and Count() + 1 both throw.
  if (row < 1 || row > Count()) throw std::out_of_range("条件一覧の行番号が範囲外です: " + std::to_string(row));
  return rows_[static_cast<std::size_t>(row - 1)];
}

// Reuses the range check of at(). The const_cast is sound because this method is not const, so the
// row belongs to a modifiable list.
TAutoHandleJokenList::Row& TAutoHandleJokenList::rowRef(int row) { return const_cast<Row&>(at(row)); }

std::vector<std::string> TAutoHandleJokenList::CommaTexts() const {
  std::vector<std::string> texts;
  texts.reserve(rows_.size());
  for (const Row& r : rows_) texts.push_back(r.CommaText);
  return texts;
}

// Returns the row written, or -1 with the list unchanged when the text is empty or joken refuses
// it. Any row past the end appends: row 10 in a list of 3 becomes row 4.
int TAutoHandleJokenList::SetJokenRow(TAutoHandleJoken& joken, const std::string& text, int row, std::string* why) {
  if (row < 1) throw std::out_of_range("条件一覧の行番号が範囲外です: " + std::to_string(row));
  if (text.empty()) {
    if (why) *why = "条件が空です";
    return -1;
  }
  if (joken.SetCommaText(text, why) != rc::Ok) return -1;
  Row r;
  r.Checked = joken.Enabled;
  r.Texts = joken.GridTexts();
  // Keeps the text as given, not as joken would format it, because writeLines looks up the loaded
  // bytes by exactly this text.
  r.CommaText = text;
  if (row > Count()) {
    // Only appending is limited; a full list can still have its rows replaced.
    if (Count() >= kMaxRows) throw std::length_error("条件一覧の行数が上限を超えました");
    rows_.push_back(std::move(r));
    return Count();
  }
  rowRef(row) = std::move(r);
  return row;
}

int TAutoHandleJokenList::Append(TAutoHandleJoken& joken, const std::string& text, std::string* why) {
  return SetJokenRow(joken, text, Count() + 1, why);
}

void TAutoHandleJokenList::Delete(int row) {
  // Called for its range check alone, before the iterator arithmetic below.
  at(row);
  rows_.erase(rows_.begin() + (row - 1));
}

int TAutoHandleJokenList::MoveUp(TAutoHandleJoken& joken, int row) {
  at(row);
  if (row <= 1) return row;
  // Copies, not references: the first SetJokenRow overwrites one of the two rows before the other
  // text is used. Afterwards joken holds the moved condition.
  const std::string upper = at(row - 1).CommaText, lower = at(row).CommaText;
  SetJokenRow(joken, upper, row);
  SetJokenRow(joken, lower, row - 1);
  return row - 1;
}

int TAutoHandleJokenList::MoveDown(TAutoHandleJoken& joken, int row) {
  at(row);
  if (row >= Count()) return row;
  // Copied for the same reason as in MoveUp, but here joken ends up holding the condition that was
  // displaced, not the moved one.
  const std::string upper = at(row).CommaText, lower = at(row + 1).CommaText;
  SetJokenRow(joken, upper, row + 1);
  SetJokenRow(joken, lower, row);
  return row + 1;
}

void TAutoHandleJokenList::SetChecked(TAutoHandleJoken& joken, int row, bool on) {
  Row& r = rowRef(row);
  std::string why;
  if (joken.SetCommaText(r.CommaText, &why) != rc::Ok) throw std::runtime_error(why);
  joken.Enabled = on;
  // The check state is part of the comma text, so the text is generated anew. If it differs from
  // the loaded text, writeLines no longer finds its original bytes and encodes it afresh.
  r.CommaText = joken.GetCommaText();
  r.Checked = on;
}

uint16_t TAutoHandleJokenList::CountTaishoJoken() const {
  const auto n = std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.Checked; });
  // Checked before the cast, which would silently cut off a larger count.
  if (n > kMaxRows) throw std::range_error("対象条件数が上限を超えました");
  return static_cast<uint16_t>(n);
}

void TAutoHandleJokenList::ResetEmptyColumns() { emptyColumns_.fill(true); }

// Assumes each optional column is empty and clears its flag at the first row whose text is not
// "*". Changing the rows does not call this, so the flags describe the list as of the last call.
void TAutoHandleJokenList::CheckEmptyColumns() {
  ResetEmptyColumns();
  if (rows_.empty()) {
    // With no rows there is nothing to judge by, so the columns keep their normal width.
    emptyColumns_.fill(false);
    return;
  }
  for (std::size_t i = 0; i < kOptionalColumns.size(); ++i) {
    // Texts begins at grid column 2, so column 5 is Texts[3].
    const std::size_t text = static_cast<std::size_t>(kOptionalColumns[i] - 2);
    for (const Row& r : rows_) {
      if (r.Texts[text] != "*") {
        emptyColumns_[i] = false;
        break;
      }
    }
  }
}

bool TAutoHandleJokenList::EmptyColumn(int column) const {
  const int i = optionalIndex(column);
  return i >= 0 && emptyColumns_[static_cast<std::size_t>(i)];
}

int TAutoHandleJokenList::ColumnWidth(int column) const {
  if (column < 0 || column >= kColumnCount) throw std::out_of_range("列番号が範囲外です: " + std::to_string(column));
  return EmptyColumn(column) ? 0 : kColumnWidths[static_cast<std::size_t>(column)];
}

// ---------------------------------------------------------------------------------------------
// Files

TAutoHandleJokenList::Refused TAutoHandleJokenList::LoadFromFile(TAutoHandleJoken& joken, const std::string& path) {
  const std::vector<std::string> lines = readLines(path);
  Refused refused;
  std::vector<Row> loaded;
  TAutoHandleJokenList next;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Blank lines are skipped without being refused, so they are not written back, but they still
    // count in the reported line numbers.
    if (lines[i].empty()) continue;
    bool decoded = false;
    const std::string text = twrt::cp932::toUtf8(lines[i], &decoded);
    // A line that does not decode is refused without reaching the parser.
    if (!decoded || next.Append(joken, text) < 0) {
      refused.LineNumbers.push_back(static_cast<int>(i) + 1);
      refused.Lines.push_back(lines[i]);
    } else {
      // Different bytes can decode to the same text, so each text keeps a list of its lines in
      // file order.
      next.fileBytes_[text].push_back(lines[i]);
    }
  }
  // A file without a single accepted condition leaves the current rows and their bytes in place.
  if (!next.empty()) {
    rows_ = std::move(next.rows_);
    fileBytes_ = std::move(next.fileBytes_);
  }
  return refused;
}

TAutoHandleJokenList::Refused TAutoHandleJokenList::LoadJokenFile(TAutoHandleJoken& joken, const std::string& path) {
  Refused refused = LoadFromFile(joken, path);
  // Set here and not in LoadFromFile, so loading another list through that method leaves these
  // lines alone.
  kept_ = refused.Lines;
  return refused;
}

void TAutoHandleJokenList::writeLines(const std::string& path, bool withKept) const {
  std::string bytes;
  std::map<std::string, std::size_t> used;  // the loaded bytes of a text taken so far
  for (const Row& r : rows_) {
    const auto loaded = fileBytes_.find(r.CommaText);
    // Counts per text, so the nth row with a text takes the nth loaded line. If a text was loaded
    // twice and now stands in three rows, the third is encoded anew.
    std::size_t& n = used[r.CommaText];
    if (loaded != fileBytes_.end() && n < loaded->second.size())
      bytes += loaded->second[n++];
    else
      bytes += twrt::cp932::fromUtf8(r.CommaText);
    bytes += "\r\n";
  }
  if (withKept)
    for (const std::string& line : kept_) bytes += line + "\r\n";
  // Everything is assembled before this point, so an exception while encoding leaves the file
  // untouched.
  twrt::writeFileAtomically(path, bytes, 0644);
}

void TAutoHandleJokenList::SaveToFile(const std::string& path) const { writeLines(path, false); }

void TAutoHandleJokenList::SaveJokenFile(const std::string& path) const {
  // Refused lines alone are enough to keep the file. With neither rows nor refused lines it is
  // deleted, and a file that is already gone counts as success.
  if (!rows_.empty() || !kept_.empty()) {
    writeLines(path, true);
    return;
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw std::runtime_error(path + ": ファイルを削除できません（" + twrt::systemErrorText(errno) + "）");
}

std::string TAutoHandleJokenList::RefusedText(const Refused& refused) {
  std::string numbers;
  for (int n : refused.LineNumbers) {
    if (!numbers.empty()) numbers += ", ";
    numbers += std::to_string(n);
  }
  return "条件として読み込めない行があります。\r\nこの行は一覧に表示せず、そのままファイルに残します。\r\n\r\n行番号 : " +
         numbers;
}
