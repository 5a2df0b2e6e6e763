#include "datalink/ClassSokuhoDay.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <thread>

#include "datalink/UnitJVRecord.h"
#include "frame/ClassErrorLog.h"
#include "platform/ResultCodes.h"

namespace fs = std::filesystem;
using namespace twrt;

namespace {
char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void writeWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("速報ファイルを書き込めません : " + path.string());
}

void removeTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);  // a link is removed itself, its target stays
}
}  // namespace

TSokuhoDay::TSokuhoDay(std::string appPath, const TSokuhoPolicy& policy)
    : Pause([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      appPath_(std::move(appPath)),
      policy_(policy) {}

int TSokuhoDay::Failed(const char* operation, const std::string& message, const std::string& detail) const {
  if (ErrorLog) ErrorLog->AddErrorLog(rc::Invalid, std::string(policy_.unit) + " - " + operation, message, detail);
  return rc::Invalid;
}

std::string TSokuhoDay::FileNameOf(std::string_view line) {
  return datapath::sokuhoFileName(jv::field(line, 1, 2), jv::field(line, 20, 2), jv::field(line, 26, 2));
}

bool TSokuhoDay::LineLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(folded(x)) < static_cast<unsigned char>(folded(y));
  });
}

int TSokuhoDay::Begin(const Date& raceDay) {
  lines_.clear();
  try {
    const std::string folder = datapath::sokuhoFolder(appPath_, raceDay);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder)) throw std::runtime_error("速報フォルダを作成できません : " + folder);
    return rc::Ok;
  } catch (const std::exception& e) {
    return Failed("BeginSokuhoDay", twrt::errorText(e), "開催日 = " + fmt::shortDate(raceDay));
  }
}

int TSokuhoDay::Add(std::string_view line) {
  try {
    FileNameOf(line);
    lines_.emplace_back(line);
    return rc::Ok;
  } catch (const std::exception& e) {
    Failed("AddSokuhoLine", twrt::errorText(e), jv::head(line, 19));
    if (ErrorLog) ErrorLog->AddLog(jv::logText(line));
    return rc::Invalid;
  }
}

int TSokuhoDay::Flush(const Date& raceDay) {
  if (lines_.empty()) return rc::NotFound;
  fs::path fresh;
  try {
    const fs::path folder = datapath::sokuhoFolder(appPath_, raceDay);
    const std::string ymd = fmt::ymd(raceDay);
    // Hidden names of eight digits and more, which the deletion of old day folders passes over.
    fresh = folder.parent_path() / ("." + ymd + ".new");
    const fs::path old = folder.parent_path() / ("." + ymd + ".old");

    std::vector<const std::string*> sorted;
    sorted.reserve(lines_.size());
    for (const auto& l : lines_) sorted.push_back(&l);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string* a, const std::string* b) { return LineLess(*a, *b); });
    std::map<std::string, std::string> files;
    for (const std::string* l : sorted) {
      std::string& bytes = files[FileNameOf(*l)];
      bytes += *l;
      bytes += "\r\n";
    }

    removeTree(fresh);
    fs::create_directories(fresh);
    for (const auto& [name, bytes] : files) {
      if (WriteHook) WriteHook(name);
      writeWhole(fresh / name, bytes);
    }

    if (fs::exists(fs::symlink_status(folder))) {
      removeTree(old);
      fs::rename(folder, old);
      std::error_code ec;
      fs::rename(fresh, folder, ec);
      if (ec) {
        fs::rename(old, folder);
        throw fs::filesystem_error("速報フォルダを置き換えられません", fresh, folder, ec);
      }
      // Sub-folders stay with the day; the old day files go.
      if (fs::is_directory(fs::symlink_status(old)))
        for (const auto& e : fs::directory_iterator(old))
          if (e.is_directory() && !e.is_symlink()) fs::rename(e.path(), folder / e.path().filename());
      removeTree(old);
    } else {
      fs::create_directories(folder.parent_path());
      fs::rename(fresh, folder);
    }
    Pause(1000);
    return rc::Ok;
  } catch (const std::exception& e) {
    if (!fresh.empty()) removeTree(fresh);
    return Failed("FlushSokuhoDay", twrt::errorText(e), "開催日 = " + fmt::shortDate(raceDay));
  }
}
