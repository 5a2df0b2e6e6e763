/*
 * Builds a folder of test data for a DataLink, made of record files, accounts and a script, and
 * reads back what the link left there, such as balances and the journal. Setup methods that return
 * the builder can be chained, while stored and realtime return the path they wrote. The free
 * functions at the end drive a link and gather its output arguments into LinkOpen and LinkRead
 * values that a test can compare.
 */
#include "support/LinkFolderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/FileDataLink.h"
#include "platform/IniFile.h"
#include "support/TempHome.h"

namespace twrt::test {
namespace fs = std::filesystem;

// Records keep their CR LF, and a tail without one is dropped: "A\r\nBC" gives only "A\r\n".
std::vector<std::string> recordsOf(const std::string& path) {
  const std::string bytes = readFile(path);
  std::vector<std::string> out;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) break;
    out.push_back(bytes.substr(at, end + 2 - at));
    at = end + 2;
  }
  return out;
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // The directory iterator has no fixed order, so the names are sorted for tests to compare.
  std::sort(out.begin(), out.end());
  return out;
}

LinkFolderBuilder::LinkFolderBuilder(std::string folder) : folder_(std::move(folder)) {
  fs::create_directories(folder_);
}

LinkFolderBuilder& LinkFolderBuilder::version(const std::string& text) {
  writeFile(file("version"), text);
  return *this;
}

LinkFolderBuilder& LinkFolderBuilder::saveFolder() {
  fs::create_directories(file("save/data"));
  fs::create_directories(file("save/cache"));
  return *this;
}

std::string LinkFolderBuilder::joined(const std::vector<std::string>& records) {
  std::string bytes;
  for (const auto& r : records) {
    bytes += r;
    // Adds the line end only where it is missing, so "A" and "B\r\n" both end in a single one.
    if (r.size() < 2 || r.compare(r.size() - 2, 2, "\r\n") != 0) bytes += "\r\n";
  }
  return bytes;
}

std::string LinkFolderBuilder::record(const std::string& head, size_t length) {
  // `length` counts the CR LF: a head of 2 with length 10 gets 6 blanks. The check comes first
  // because the unsigned subtraction below would wrap.
  if (length < head.size() + 2) throw std::invalid_argument("record head longer than the record");
  return head + std::string(length - 2 - head.size(), ' ') + "\r\n";
}

std::string LinkFolderBuilder::stored(const std::string& spec, const std::string& stamp, const std::string& name,
                                      const std::vector<std::string>& records) {
  std::string path = file("stored/" + spec + "/" + stamp + "-" + name);
  writeFile(path, joined(records));
  return path;
}

std::string LinkFolderBuilder::realtime(const std::string& spec, const std::string& key, const std::string& name,
                                        const std::vector<std::string>& records) {
  std::string path = file("realtime/" + spec + "/" + key + "/" + name);
  writeFile(path, joined(records));
  return path;
}

LinkFolderBuilder& LinkFolderBuilder::account(const std::string& section, const std::string& loginId,
                                              const std::string& password, const std::string& code, int64_t balance,
                                              int64_t depositAmount) {
  writeLinkAccount(folder_, section, loginId, password, code, balance, depositAmount);
  return *this;
}

int64_t LinkFolderBuilder::balance(const std::string& section) const {
  IniFile ini(file("accounts.ini"));
  // Gives -1 as the default, to tell a missing balance from a balance of 0.
  return ini.readInteger(section, "Balance", -1);
}

LinkFolderBuilder& LinkFolderBuilder::script(const std::string& call, const std::string& key,
                                             const std::string& value) {
  IniFile ini(file("script.ini"));
  ini.writeString(call, key, value);
  ini.flush();
  return *this;
}

LinkFolderBuilder& LinkFolderBuilder::clearScript() {
  std::error_code ec;
  // With the error code, a removal that fails does not throw.
  fs::remove(file("script.ini"), ec);
  return *this;
}

std::string LinkFolderBuilder::journal() const {
  return fs::exists(file("journal.log")) ? readFile(file("journal.log")) : std::string();
}

std::vector<std::string> LinkFolderBuilder::journalCalls() const {
  std::vector<std::string> out;
  const std::string j = journal();
  for (size_t p = 0; p < j.size();) {
    size_t e = j.find('\n', p);
    if (e == std::string::npos) e = j.size();
    std::string line = j.substr(p, e - p);
    p = e + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "<date> <time> <call> = <result>"
    if (auto t = line.find(' ', line.find(' ') + 1); t != std::string::npos) line.erase(0, t + 1);
    if (auto eq = line.find(" = "); eq != std::string::npos) line.resize(eq);
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

LinkOpen openLink(DataLink& link, const std::string& spec, const std::string& fromTime, int option) {
  LinkOpen o;
  o.rc = link.open(spec, fromTime, option, o.readCount, o.downloadCount, o.lastFileTimestamp);
  return o;
}

// GoogleTest finds this by argument type and uses it to show a LinkRead in failure messages.
void PrintTo(const LinkRead& r, std::ostream* os) {
  *os << "{" << r.rc << ", ";
  ::testing::internal::UniversalPrint(r.record, os);
  *os << ", " << r.fileName << "}";
}

LinkRead readLink(DataLink& link) {
  LinkRead r;
  // Passed as the buffer size and changed by read; after a record it has to equal the return code
  // and the record's length.
  int size = 110000;
  r.rc = link.read(r.record, size, r.fileName);
  if (r.rc > 0) {
    EXPECT_EQ(size, r.rc);
    EXPECT_EQ(r.record.size(), static_cast<size_t>(r.rc));
  }
  // Clears the name at the end of the data, so a final result compares equal whatever read left in
  // it.
  if (r.rc == 0) r.fileName.clear();
  return r;
}

std::vector<LinkRead> readAllLink(DataLink& link, int limit) {
  std::vector<LinkRead> out;
  for (int i = 0; i < limit; ++i) {
    out.push_back(readLink(link));
    // Stops after 0 or a code below -1, with that result kept as the last entry; -1 is kept too
    // but reading goes on. Codes 5, -1, 7, 0 give four entries, and `limit` bounds a link that
    // does not end.
    if (out.back().rc == 0 || out.back().rc < -1) break;
  }
  return out;
}

}  // namespace twrt::test
