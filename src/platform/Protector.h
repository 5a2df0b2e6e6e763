#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Protection of stored secrets for the current user (in place of the data-protection service):
// libsodium secretbox under a random 32-byte key kept in $XDG_CONFIG_HOME/turfwright/protect.key
// (mode 0600, made on first protection). A protected value is "TWP1:" + base64(nonce + ciphertext);
// a value without that prefix is plain text and reads as it stands.
namespace twrt {

class ProtectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Protector {
 public:
  static constexpr std::string_view kPrefix = "TWP1:";

  Protector();                              // the per-user key file
  explicit Protector(std::string keyFile);  // another key file (tests)
  ~Protector();
  Protector(const Protector&) = delete;
  Protector& operator=(const Protector&) = delete;

  static std::string defaultKeyFile();
  const std::string& keyFile() const { return keyFile_; }

  static bool isProtected(std::string_view stored) { return stored.substr(0, kPrefix.size()) == kPrefix; }

  // The protected form of a secret. Makes the key file when there is none; throws ProtectError when the
  // key file cannot be read or made, or holds no key (an existing key file is never replaced).
  std::string protect(std::string_view secret);
  // The secret behind a stored value: plain text as it stands, a protected value decrypted; nullopt when
  // a protected value cannot be decrypted (no key, another key, damaged text).
  std::optional<std::string> reveal(std::string_view stored);

 private:
  // The key, loaded once; `create` makes the key file when it does not exist.
  const std::string* key(bool create);

  std::string keyFile_;
  std::optional<std::string> key_;
};

}  // namespace twrt
