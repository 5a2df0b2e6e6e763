#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Per-user store of named text values under key paths (in place of the registry of the current user):
// the file $XDG_CONFIG_HOME/turfwright/registry.ini, mode 0600, one section per key path such as
// "Software\TURFWRIGHT". Key paths and value names match without regard to case. Every change is
// written at once, atomically. Error texts never carry values.
namespace twrt {

class UserStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UserStore {
 public:
  UserStore();                           // the per-user file
  explicit UserStore(std::string file);  // another file (tests)

  static std::string defaultFile();
  const std::string& file() const { return file_; }

  // Whether the key exists; never creates it. Throws UserStoreError when the store cannot be read.
  bool keyExists(const std::string& keyPath) const;
  // The value, or nullopt when the key or the value does not exist. Throws UserStoreError when unreadable.
  std::optional<std::string> readString(const std::string& keyPath, const std::string& name) const;
  // Writes values (creating the key when missing) in one atomic replacement of the file.
  // Values hold no line breaks. Throws UserStoreError on failure; the file then stays as it was.
  void writeStrings(const std::string& keyPath, const std::vector<std::pair<std::string, std::string>>& values);
  void writeString(const std::string& keyPath, const std::string& name, const std::string& value) {
    writeStrings(keyPath, {{name, value}});
  }
  void deleteValue(const std::string& keyPath, const std::string& name);

 private:
  std::string file_;
};

}  // namespace twrt
