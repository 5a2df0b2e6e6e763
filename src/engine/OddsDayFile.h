#pragma once
#include <sys/types.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// One day file of odds or probability lines, read race by race. The first read of a file indexes the
// offsets of its lines by racecourse and race number (characters 20-21 and 26-27 read as numbers);
// later reads of the same unchanged file go straight to the line. A file that changed (another
// file at the path, another size or modification time) is indexed again. Lines stay raw bytes.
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

  // The first line of the race into `line`, without its line break, padded with blanks to
  // `recordLength` bytes when shorter. NoFile when the file does not exist, NoLine when it holds no
  // line of the race; Error when it cannot be opened or read.
  Result ReadRaceLine(const std::string& path, int course, int raceNo, std::string& line, std::size_t recordLength);

  // Forgets the index (the next read indexes the file again).
  void Reset();
  // Times the file was indexed (for tests and benchmarks).
  int IndexBuilds() const { return builds_; }

 private:
  struct Entry {
    int course, raceNo;  // -1 when the characters are no number
    off_t offset;
    std::size_t length;
  };
  struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtimeNs = 0;
    bool operator==(const Identity&) const = default;
  };

  void build(int fd);

  std::string path_;
  Identity id_;
  bool valid_ = false;
  std::vector<Entry> entries_;
  std::vector<char> chunk_;
  int builds_ = 0;
};
