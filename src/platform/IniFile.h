#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Ini files: CP932 text with CR LF, sections and keys matched without regard to case,
// unknown lines kept, an existing key replaced in place, a new key appended at the end of its
// section and a new section at the end of the file. Changes are held until flush(), which writes
// the whole file to a temporary file and renames it over the old one. A line that is not changed,
// and a key written with the value it already has, go back to the file byte for byte (also bytes
// that are not CP932).
namespace twrt {

class IniError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IniFile {
 public:
  struct Options {
    mode_t newFileMode = 0644;  // mode of a file that does not exist yet
    bool cp932 = true;          // file text is CP932 (else UTF-8)
  };

  // Loads the file when it exists; a missing file is empty. Throws IniError when it exists but cannot be read.
  explicit IniFile(std::string path);
  IniFile(std::string path, Options options);

  const std::string& path() const { return path_; }

  std::optional<std::string> value(const std::string& section, const std::string& key) const;
  bool hasKey(const std::string& section, const std::string& key) const { return value(section, key).has_value(); }
  bool hasSection(const std::string& section) const;
  std::string readString(const std::string& section, const std::string& key, const std::string& def) const;
  // A missing key or a text that is no whole number reads as the default.
  int64_t readInteger(const std::string& section, const std::string& key, int64_t def) const;
  // Any non-zero integer is true; a missing key or no number reads as the default.
  bool readBool(const std::string& section, const std::string& key, bool def) const;

  void writeString(const std::string& section, const std::string& key, const std::string& value);
  void writeInteger(const std::string& section, const std::string& key, int64_t value);
  void writeBool(const std::string& section, const std::string& key, bool value);
  void deleteKey(const std::string& section, const std::string& key);
  void eraseSection(const std::string& section);

  std::vector<std::string> sections() const;
  std::vector<std::string> keys(const std::string& section) const;

  // Writes the file atomically. Throws IniError on failure; a file without write permission is not replaced.
  void flush();
  bool dirty() const { return dirty_; }

 private:
  // Index of the header line of a section, or -1.
  long findSection(const std::string& section) const;
  // Index of the key line inside the section starting at `header`, or -1.
  long findKey(long header, const std::string& key) const;
  // End (exclusive) of the section whose header is at `header`.
  long sectionEnd(long header) const;

  std::string path_;
  Options options_;
  // Replaces line `i` (or inserts it before `i`) with a line the program writes.
  void setLine(size_t i, std::string text);
  void insertLine(size_t i, std::string text);

  std::vector<std::string> lines_;  // text of each line (UTF-8)
  std::vector<std::string> raw_;    // the same line as it stands in the file
  bool dirty_ = false;
};

// Writes `bytes` to `path` through a temporary file in the same folder and a rename.
// The file gets `mode` (or the existing file's mode when `keepMode` and it exists). Throws IniError on failure.
void writeFileAtomically(const std::string& path, const std::string& bytes, mode_t mode, bool keepMode = true);
// The same for lines, each written with CR LF, without joining them first (the file keeps its mode).
void writeLinesAtomically(const std::string& path, const std::vector<std::string>& lines, mode_t mode);

}  // namespace twrt
