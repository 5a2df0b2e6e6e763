#pragma once
#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One day file of odds or probability lines, read race by race. The first read of a file takes its
// bytes whole and indexes its lines by racecourse and race number (characters 20-21 and 26-27 read as
// numbers); later reads of the same unchanged file are served from those bytes, with one stat of the
// path and no open. A file that changed (another file at the path, another size, modification or change
// time) is read again. Lines stay raw bytes.
class TOddsDayFile {
 public:
  enum class Result { NoFile, NoLine, Line };

  // A file that exists but cannot be opened (`opening`) or read.
  class Error : public std::runtime_error {
   public:
    Error(const std::string& what, bool opening) : std::runtime_error(what), opening_(opening) {}
    bool opening() const { return opening_; }

   private:
    bool opening_;
  };

  TOddsDayFile();

  // The first line of the race, without its line break, at least `recordLength` bytes: a shorter line
  // is padded with blanks. The view stays valid until the next read or Reset. NoFile when the file does
  // not exist, NoLine when it holds no line of the race; Error when it cannot be opened or read.
  Result ReadRaceLine(const std::string& path, int course, int raceNo, std::string_view& line,
                      std::size_t recordLength);
  // The same, the line copied into `line`.
  Result ReadRaceLine(const std::string& path, int course, int raceNo, std::string& line, std::size_t recordLength);

  // While on, a file found (or found missing) since it was switched on is not looked at again until another
  // path is read: for files that do not change meanwhile (the past days of a simulation run). Switching it, on
  // or off, has the next read check the file again.
  void CheckOnce(bool on);

  // Forgets the file (the next read reads it again).
  void Reset();
  // Times the file was read and indexed (for tests and benchmarks).
  int IndexBuilds() const { return builds_; }

 private:
  struct Entry {
    int course, raceNo;  // -1 when the characters are no number
    std::size_t offset, length;
  };
  struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtimeNs = 0, ctimeNs = 0;
    bool operator==(const Identity&) const = default;
  };

  // Reads and indexes the file; false when it does not exist.
  bool load(const std::string& path);
  void build();

  std::string path_;
  Identity id_;
  bool valid_ = false;
  bool once_ = false;     // CheckOnce
  bool checked_ = false;  // path_ checked since CheckOnce was switched
  bool missing_ = false;  // path_ was found missing
  std::string bytes_;  // the whole file
  std::vector<Entry> entries_;
  std::string padded_;  // a line shorter than its record, padded
  int builds_ = 0;
};
