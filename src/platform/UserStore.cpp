/*
 * Keeps named strings in an ini file, one section for each key path, and holds nothing between
 * calls but the file's path. Reads and changes each open the file anew; changes are made on the
 * IniFile object and reach the disk through save. encode and decode are a pair around the stored
 * form, while section and checkName refuse text that would break the file's lines. An IniError
 * from opening or flushing leaves here as a UserStoreError.
 */
#include "platform/UserStore.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/AppPaths.h"
#include "platform/IniFile.h"

namespace twrt {
namespace {

constexpr mode_t kFileMode = 0600;

// "\Software\TURFWRIGHT" and "Software\TURFWRIGHT" name the same key.
std::string section(const std::string& keyPath) {
  size_t b = 0;
  while (b < keyPath.size() && (keyPath[b] == '\\' || keyPath[b] == '/')) ++b;
  std::string s = keyPath.substr(b);
  // A bracket or line break would break the section header. A path made of separators alone is
  // empty by now and is refused too.
  if (s.empty() || s.find_first_of("[]\r\n") != std::string::npos) throw UserStoreError("キーのパスが不正です");
  return s;
}

void checkName(const std::string& name) {
  if (name.empty() || name.find_first_of("=[]\r\n") != std::string::npos || name.front() == ';' ||
      name.front() == '#' || name.front() == ' ' || name.back() == ' ')
    throw UserStoreError("値の名前が不正です");
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The ini line drops surrounding blanks, so a value that has them, or that starts with a double quote,
// is kept in double quotes.
std::string encode(const std::string& v) {
  if (v.find_first_of("\r\n") != std::string::npos) throw UserStoreError("値に改行が含まれています");
  if (!v.empty() && (isBlank(v.front()) || isBlank(v.back()) || v.front() == '"')) return '"' + v + '"';
  return v;
}

// Takes off one pair of quotes only. encode stores the value "a", quotes included, as ""a"", which
// comes back as "a"; a value with a quote only at its end was stored bare and stays as it is.
std::string decode(const std::string& v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

IniFile::Options options() { return IniFile::Options{kFileMode, false}; }

IniFile open(const std::string& file) {
  try {
    return IniFile(file, options());
  } catch (const IniError&) {
    throw UserStoreError("ユーザー設定ファイルを読み込めません");
  }
}

void save(IniFile& ini, const std::string& file) {
  std::error_code ec;
  const auto folder = std::filesystem::path(file).parent_path();
  // Only a folder made here is narrowed to its owner; one that already exists keeps its mode.
  if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  }
  // An existing file is narrowed to the owner before it is replaced; the replacement keeps that mode.
  struct stat st {};
  // lstat keeps chmod away from the target of a link. A file with mode 0644 becomes 0600, while
  // one without any write bit, such as 0444, keeps its mode.
  if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) != kFileMode &&
      (st.st_mode & 0222) != 0)
    ::chmod(file.c_str(), kFileMode);
  try {
    ini.flush();
  } catch (const IniError&) {
    throw UserStoreError("ユーザー設定ファイルに書き込めません");
  }
}

}  // namespace

UserStore::UserStore() : file_(defaultFile()) {}
UserStore::UserStore(std::string file) : file_(std::move(file)) {}

std::string UserStore::defaultFile() { return paths::join(paths::configDir(), "registry.ini"); }

bool UserStore::keyExists(const std::string& keyPath) const { return open(file_).hasSection(section(keyPath)); }

std::optional<std::string> UserStore::readString(const std::string& keyPath, const std::string& name) const {
  checkName(name);
  auto v = open(file_).value(section(keyPath), name);
  if (!v) return std::nullopt;
  return decode(*v);
}

void UserStore::writeStrings(const std::string& keyPath,
                             const std::vector<std::pair<std::string, std::string>>& values) {
  const std::string s = section(keyPath);
  IniFile ini = open(file_);
  for (const auto& [name, value] : values) {
    // A bad name or value throws here, before save, so none of the values given with it reach the
    // file.
    checkName(name);
    ini.writeString(s, name, encode(value));
  }
  save(ini, file_);
}

void UserStore::deleteValue(const std::string& keyPath, const std::string& name) {
  checkName(name);
  IniFile ini = open(file_);
  ini.deleteKey(section(keyPath), name);
  // When the deletion changed nothing, the file is neither rewritten nor created.
  if (ini.dirty()) save(ini, file_);
}

}  // namespace twrt
