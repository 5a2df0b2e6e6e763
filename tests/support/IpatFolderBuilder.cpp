/*
 * Writes and reads back the files of a service folder: accounts.ini, script.ini and journal.log.
 * Nothing but the folder's path is kept in memory, so each query opens its file again and sees
 * what others have written meanwhile. The setters return the builder for chaining.
 */
#include "support/IpatFolderBuilder.h"

#include <filesystem>
#include <sstream>

#include "platform/FileIpatLibrary.h"
#include "platform/IniFile.h"
#include "support/TempHome.h"

namespace twrt::test {
namespace fs = std::filesystem;

IpatCodes ipatTestCodes(int n) {
  // Each text holds n, so accounts differ: n = 3 gives AB300003, 12345673, 9031 and 5378. A
  // two-digit n would lengthen them.
  const std::string d = std::to_string(n);
  return IpatCodes{"AB" + d + "0000" + d, "1234567" + d, "90" + d + "1", "5" + d + "78"};
}

IpatFolderBuilder::IpatFolderBuilder(std::string folder) : folder_(std::move(folder)) {
  fs::create_directories(folder_);
}

IpatFolderBuilder& IpatFolderBuilder::account(const std::string& section, const IpatCodes& codes, int64_t balance,
                                              int64_t depositAmount) {
  writeIpatServiceAccount(folder_, section, codes, balance, depositAmount);
  return *this;
}

int64_t IpatFolderBuilder::balance(const std::string& section) const {
  IniFile ini(file("accounts.ini"));
  // -1 stands for a section or key that is missing.
  return ini.readInteger(section, "Balance", -1);
}

IpatFolderBuilder& IpatFolderBuilder::script(const std::string& kind, const std::string& key,
                                             const std::string& value) {
  IniFile ini(file("script.ini"));
  ini.writeString(kind, key, value);
  ini.flush();
  return *this;
}

IpatFolderBuilder& IpatFolderBuilder::clearScript() {
  std::error_code ec;
  fs::remove(file("script.ini"), ec);
  return *this;
}

std::string IpatFolderBuilder::journal() const {
  // Before the first entry there is no file; the empty text makes the line queries return nothing.
  return fs::exists(file("journal.log")) ? readFile(file("journal.log")) : std::string();
}

std::vector<std::string> IpatFolderBuilder::journalLines(const std::string& text) const {
  std::vector<std::string> out;
  std::istringstream in(journal());
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) out.push_back(line);
  return out;
}

std::vector<std::string> IpatFolderBuilder::boughtLines() const {
  std::vector<std::string> out;
  for (const std::string& line : journalLines(" bought ")) {
    // 8 is the length of " bought " with both blanks.
    const std::size_t at = line.find(" bought ") + 8;
    out.push_back(line.substr(at, FileIpatLibrary::LineWidth));
  }
  return out;
}

}  // namespace twrt::test
