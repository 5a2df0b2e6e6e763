#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/IpatLibrary.h"

// Lays out a service folder of the JRA betting library's stand-in for tests (see
// platform/FileIpatLibrary.h for the layout).
namespace twrt::test {

// The codes of test account n (1-9): INET-ID "IN0000n0"-like texts of the right lengths, all distinct.
IpatCodes ipatTestCodes(int n);

class IpatFolderBuilder {
 public:
  // Creates the folder when missing.
  explicit IpatFolderBuilder(std::string folder);

  const std::string& folder() const { return folder_; }
  std::string file(const std::string& rel) const { return folder_ + "/" + rel; }

  // An account of accounts.ini; its codes are kept hashed.
  IpatFolderBuilder& account(const std::string& section, const IpatCodes& codes, int64_t balance,
                             int64_t depositAmount = 0);
  int64_t balance(const std::string& section) const;

  // One key of script.ini: script("bet", "Result", "900").
  IpatFolderBuilder& script(const std::string& kind, const std::string& key, const std::string& value);
  IpatFolderBuilder& clearScript();

  std::string journal() const;
  // The journal's lines that contain `text`.
  std::vector<std::string> journalLines(const std::string& text) const;
  // The vote lines the journal shows bought, in order.
  std::vector<std::string> boughtLines() const;

 private:
  std::string folder_;
};

}  // namespace twrt::test
