/*
 * Encrypts and decrypts short secrets with one symmetric key kept in a file. Both directions fetch
 * the key through the same loader, which reads the file once and keeps the key in memory until the
 * object is destroyed. Only encryption may create the file; decryption without a key yields
 * nothing. A new key is written under a temporary name and then linked into place, so processes
 * starting together end up with the same key.
 */
#include "platform/Protector.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/AppPaths.h"
#include "platform/RegularFile.h"
#include "platform/Temporaries.h"

namespace twrt {
namespace {

void initSodium() {
  static std::once_flag once;
  // If initialization throws, the flag stays unset and the next object tries again.
  std::call_once(once, [] {
    if (sodium_init() < 0) throw ProtectError("暗号ライブラリを初期化できません");
  });
}

// Whole key file, or nullopt when it does not exist. Throws when it exists but is no key.
std::optional<std::string> readKeyFile(const std::string& path) {
  int fd = openRegularFile(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw ProtectError("鍵ファイルを読み込めません");
  }
  // One byte more than a key is requested, so a file that is too long shows up: 33 bytes read
  // instead of 32.
  std::string key(crypto_secretbox_KEYBYTES + 1, '\0');
  size_t got = 0;
  while (got < key.size()) {
    ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both stop here; the length check below rejects whatever is
    // incomplete.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got != crypto_secretbox_KEYBYTES) {
    sodium_memzero(key.data(), key.size());
    throw ProtectError("鍵ファイルに鍵がありません");
  }
  key.resize(got);
  return key;
}

// Makes a new key file; when another process made one first, that one is used.
std::string makeKeyFile(const std::string& path) {
  std::error_code ec;
  const auto folder = std::filesystem::path(path).parent_path();
  if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    // Restricts only a folder created here; an existing one keeps its permissions.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  }
  std::string key(crypto_secretbox_KEYBYTES, '\0');
  randombytes_buf(key.data(), key.size());
  removeStaleTemporaries(path);
  const std::string tmp = temporaryName(path);
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw ProtectError("鍵ファイルを作成できません");
  bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  // The key must be on disk before it gets its final name, or a crash could leave a damaged key
  // file behind.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    throw ProtectError("鍵ファイルを作成できません");
  }
  // link() fails when the key file appeared meanwhile, so an existing key is never replaced.
  const int linked = ::link(tmp.c_str(), path.c_str());
  // Saved at once, because the unlink that follows may change errno.
  const int err = errno;
  ::unlink(tmp.c_str());
  if (linked != 0) {
    sodium_memzero(key.data(), key.size());
    if (err == EEXIST) {
      // The key generated here has been wiped; secrets must be encrypted under the one in the
      // file.
      if (auto other = readKeyFile(path)) return *other;
    }
    throw ProtectError("鍵ファイルを作成できません");
  }
  return key;
}

}  // namespace

Protector::Protector() : Protector(defaultKeyFile()) {}
Protector::Protector(std::string keyFile) : keyFile_(std::move(keyFile)) { initSodium(); }

Protector::~Protector() {
  if (key_) sodium_memzero(key_->data(), key_->size());
}

std::string Protector::defaultKeyFile() { return paths::join(paths::configDir(), "protect.key"); }

// Returns null only when the file is missing and create is false. That outcome is not remembered,
// so a later call looks for the file again.
const std::string* Protector::key(bool create) {
  if (!key_) {
    key_ = readKeyFile(keyFile_);
    if (!key_ && create) key_ = makeKeyFile(keyFile_);
  }
  return key_ ? &*key_ : nullptr;
}

std::string Protector::protect(std::string_view secret) {
  const std::string& k = *key(true);
  // Layout is nonce, tag, ciphertext: a 10-byte secret takes 24 + 16 + 10 = 50 bytes.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size());
  unsigned char* nonce = box.data();
  // Each call draws a new nonce, since reusing one under the same key would break the encryption;
  // equal secrets therefore get different stored texts.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(secret.data()),
                        secret.size(), nonce, reinterpret_cast<const unsigned char*>(k.data()));
  std::string b64(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the terminating zero, which is cut off here: 50 bytes give 68
  // characters from a buffer of 69.
  b64.resize(std::char_traits<char>::length(b64.c_str()));
  return std::string(kPrefix) + b64;
}

std::optional<std::string> Protector::reveal(std::string_view stored) {
  if (!isProtected(stored)) return std::string(stored);
  const std::string* k = nullptr;
  try {
    k = key(false);
  } catch (const ProtectError&) {
    // An unreadable or malformed key file counts as an unavailable secret here, whereas protecting
    // lets the exception through.
    return std::nullopt;
  }
  if (!k) return std::nullopt;
  const std::string_view b64 = stored.substr(kPrefix.size());
  // Too short to hold a nonce and a tag (the empty text among them): unavailable, never decoded.
  constexpr size_t kMinEncoded = sodium_base64_ENCODED_LEN(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES,
                                                           sodium_base64_VARIANT_ORIGINAL) -
                                 1;
  // The smallest box, 40 bytes for an empty secret, encodes to 56 characters.
  if (b64.size() < kMinEncoded) return std::nullopt;
  std::vector<unsigned char> box(b64.size());
  size_t len = 0;
  // With no end pointer and no ignored characters given, the whole text must be valid base64;
  // trailing characters or blanks make it fail.
  if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  const unsigned char* nonce = box.data();
  const size_t cipherLen = len - crypto_secretbox_NONCEBYTES;
  std::string plain(cipherLen - crypto_secretbox_MACBYTES, '\0');
  // The tag is verified before anything is decrypted, so a wrong key or a changed byte gives
  // nullopt, not garbage.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 cipherLen, nonce, reinterpret_cast<const unsigned char*>(k->data())) != 0)
    return std::nullopt;
  return plain;
}

}  // namespace twrt
