/*
 * Collects the lines of one race day in memory and replaces that day's folder with files built
 * from them. Begin empties the list and readies the folder, Add keeps a line, and Flush sorts and
 * groups the lines, writes them to a hidden sibling folder and swaps it in by renames. Which of
 * the day, fresh and old folders exist on disk records how far a swap got, and Restore reads that
 * to finish or undo an interrupted one. Begin and Flush both run it before their own work.
 */
#include "datalink/ClassSokuhoDay.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>

#include "datalink/UnitJVRecord.h"
#include "frame/ClassErrorLog.h"
#include "platform/RegularFile.h"
#include "platform/ResultCodes.h"

namespace fs = std::filesystem;
using namespace twrt;

namespace {
char folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A write may take only part of the bytes, so the loop goes on from `done`; an interrupted call is
// repeated and a return of 0 counts as failure. A failing close also fails the file, since a
// delayed write error can first show there.
void writeWhole(const fs::path& path, const std::string& bytes) {
  // Opened without waiting: a named pipe or a device at the path is refused, never waited on.
  const int fd = twrt::openRegularFile(path.string(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  bool ok = fd >= 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) throw std::runtime_error("速報ファイルを書き込めません : " + path.string());
}

void removeTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);  // a link is removed itself, its target stays
}

// Does not follow links: a symbolic link to a directory is no folder here, so it is never renamed
// into the day's place.
bool isFolder(const fs::path& path) { return fs::is_directory(fs::symlink_status(path)); }

// The day folder 20240106 gives .20240106.new or .20240106.old in the same parent, which keeps the
// swap to plain renames within one directory.
fs::path beside(const fs::path& dayFolder, const char* suffix) {
  // Hidden names of eight digits and more, which the deletion of old day folders passes over.
  return dayFolder.parent_path() / ("." + dayFolder.filename().string() + suffix);
}

// Sub-folders stay with the day: those of `from` move into `to`.
void moveSubFolders(const fs::path& from, const fs::path& to,
                    const std::function<void(const std::string&, const std::string&)>& hook) {
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_directory() && !e.is_symlink()) {
      const fs::path target = to / e.path().filename();
      if (hook) hook(e.path().string(), target.string());
      fs::rename(e.path(), target);
    }
}
}  // namespace

std::string TSokuhoDay::FreshFolder(const std::string& dayFolder) { return beside(dayFolder, ".new").string(); }

std::string TSokuhoDay::OldFolder(const std::string& dayFolder) { return beside(dayFolder, ".old").string(); }

// With no day folder, fresh plus old means the swap stopped between its two renames, so the fresh
// one moves in; old alone moves back. A fresh folder without an old one may be half written and is
// deleted. With neither present nothing is touched.
void TSokuhoDay::Restore(const std::string& appPath, std::string_view yyyymmdd) {
  const fs::path folder = datapath::sokuhoFolder(appPath, yyyymmdd);
  const fs::path fresh = FreshFolder(folder), old = OldFolder(folder);
  const bool haveFresh = fs::exists(fs::symlink_status(fresh)), haveOld = fs::exists(fs::symlink_status(old));
  if (!haveFresh && !haveOld) return;
  if (!fs::exists(fs::symlink_status(folder))) {
    // The old folder moves away only once the fresh one is complete.
    if (haveOld && isFolder(fresh))
      fs::rename(fresh, folder);
    else if (isFolder(old))
      fs::rename(old, folder);
  }
  // Reached with both present when a swap stopped after its second rename: sub-folders not yet
  // moved are still in the old folder and would be lost with it.
  if (isFolder(old) && isFolder(folder)) moveSubFolders(old, folder, nullptr);
  removeTree(old);
  removeTree(fresh);  // never took the day folder's place: maybe incomplete
}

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

// Only ASCII letters are folded, so "a" and "A" compare equal. Bytes compare as unsigned, which
// puts those of multi-byte characters after all ASCII whatever the sign of char.
bool TSokuhoDay::LineLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(folded(x)) < static_cast<unsigned char>(folded(y));
  });
}

int TSokuhoDay::Begin(const Date& raceDay) {
  lines_.clear();
  try {
    const std::string folder = datapath::sokuhoFolder(appPath_, raceDay);
    Restore(appPath_, fmt::ymd(raceDay));
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The error code above is not read; this check alone decides, so a folder that already exists
    // passes.
    if (!fs::is_directory(folder)) throw std::runtime_error("速報フォルダを作成できません : " + folder);
    return rc::Ok;
  } catch (const std::exception& e) {
    return Failed("BeginSokuhoDay", twrt::errorText(e), "開催日 = " + fmt::shortDate(raceDay));
  }
}

int TSokuhoDay::Add(std::string_view line) {
  try {
    // Called only for its exception: a line that yields no file name is refused here and logged,
    // instead of making the whole Flush fail later.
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
  // Without lines the existing day folder and its files stay as they are.
  if (lines_.empty()) return rc::NotFound;
  fs::path fresh;
  try {
    const fs::path folder = datapath::sokuhoFolder(appPath_, raceDay);
    Restore(appPath_, fmt::ymd(raceDay));
    fresh = FreshFolder(folder);
    const fs::path old = OldFolder(folder);

    std::vector<const std::string*> sorted;
    sorted.reserve(lines_.size());
    for (const auto& l : lines_) sorted.push_back(&l);
    // Sorts pointers, so the strings are not copied and lines_ keeps its order. Being stable, it
    // leaves lines that differ only in letter case in the order they were added.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string* a, const std::string* b) { return LineLess(*a, *b); });
    std::map<std::string, std::string> files;
    for (const std::string* l : sorted) {
      std::string& bytes = files[FileNameOf(*l)];
      bytes += *l;
      bytes += "\r\n";
    }

    fs::create_directories(fresh);
    for (const auto& [name, bytes] : files) {
      if (WriteHook) WriteHook(name);
      writeWhole(fresh / name, bytes);
    }

    // A day folder is always there to move away, so a leftover old folder tells that the fresh one
    // was complete.
    if (!fs::exists(fs::symlink_status(folder))) fs::create_directories(folder);
    auto rename = [this](const fs::path& from, const fs::path& to) {
      if (RenameHook) RenameHook(from.string(), to.string());
      fs::rename(from, to);
    };
    rename(folder, old);
    try {
      // If this rename fails, the old folder goes back to the day's name, so readers find the
      // previous files again.
      rename(fresh, folder);
    } catch (const fs::filesystem_error& e) {
      fs::rename(old, folder);
      throw fs::filesystem_error("速報フォルダを置き換えられません", fresh, folder, e.code());
    }
    if (isFolder(old)) moveSubFolders(old, folder, RenameHook);
    // Only sub-folders were carried over; the previous day files go with the old folder, so the
    // new set replaces them entirely.
    removeTree(old);
    Pause(1000);
    return rc::Ok;
  } catch (const std::exception& e) {
    // After a completed swap this path no longer exists and nothing is removed; an old folder left
    // by a failed sub-folder move waits for the next Restore. lines_ is kept, so Flush can be
    // called again.
    if (!fresh.empty()) removeTree(fresh);
    return Failed("FlushSokuhoDay", twrt::errorText(e), "開催日 = " + fmt::shortDate(raceDay));
  }
}
