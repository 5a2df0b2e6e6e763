/*
 * Checks that text sealed by a Protector comes back unchanged and that the key file behind it is
 * handled with care. The first protect makes the key file; reveal never does, so reading plain
 * text leaves the disk untouched. Each test works in its own TempHome, whose config folder holds
 * the default key file. A failed reveal gives no value, which differs from an empty string
 * revealed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/Protector.h"
#include "support/TempHome.h"

using namespace twrt;
using twrt::test::readFile;
using twrt::test::TempHome;
using twrt::test::writeFile;

TEST(Protector, ProtectsAndReveals) {
  TempHome home;
  Protector p;
  EXPECT_EQ(p.keyFile(), home.config() + "/turfwright/protect.key");
  EXPECT_FALSE(std::filesystem::exists(p.keyFile()));
  const std::string stored = p.protect("1234");
  ASSERT_TRUE(std::filesystem::exists(p.keyFile()));
  struct stat st {};
  stat(p.keyFile().c_str(), &st);
  // The mask keeps the permission bits and drops the file type that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_TRUE(Protector::isProtected(stored));
  EXPECT_EQ(stored.rfind("TWP1:", 0), 0u);
  EXPECT_EQ(stored.find("1234"), std::string::npos);
  EXPECT_NE(p.protect("1234"), stored);  // a fresh nonce each time
  EXPECT_EQ(p.reveal(stored), "1234");
  EXPECT_EQ(Protector().reveal(stored), "1234");  // the same key from the file
  EXPECT_EQ(p.reveal(p.protect("")), "");
  EXPECT_EQ(p.reveal(p.protect("暗証 番号,\"")), "暗証 番号,\"");
}

TEST(Protector, PlainTextReadsAsItStands) {
  TempHome home;
  Protector p;
  EXPECT_EQ(p.reveal("ABCD1234"), "ABCD1234");
  EXPECT_EQ(p.reveal(""), "");
  EXPECT_FALSE(std::filesystem::exists(p.keyFile()));  // reading makes no key
}

TEST(Protector, WhatCannotBeDecryptedIsUnavailable) {
  TempHome home;
  const std::string stored = Protector().protect("secret");
  std::string tampered = stored;
  // 'A' becomes 'B' and any other character becomes 'A', so the altered text always differs from
  // the stored one while keeping its length and prefix.
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  const std::string cases[] = {tampered, "TWP1:", "TWP1:not base64!", "TWP1:AAAA"};
  for (const auto& c : cases) EXPECT_FALSE(Protector().reveal(c)) << c;

  // Another key: unavailable, and the key file is left as it is.
  const std::string other(32, 'k');
  // This key has 32 bytes, the size of a generated one, so its content and not its length has to
  // make reveal fail.
  writeFile(Protector::defaultKeyFile(), other);
  EXPECT_FALSE(Protector().reveal(stored));
  // A damaged key file: unavailable, never replaced by a new key.
  writeFile(Protector::defaultKeyFile(), "short");
  Protector damaged;
  EXPECT_FALSE(damaged.reveal(stored));
  // Without a usable key, reveal reports failure by an empty result, but protect throws, so a
  // caller cannot store a value that was never sealed.
  EXPECT_THROW(damaged.protect("x"), ProtectError);
  EXPECT_EQ(readFile(Protector::defaultKeyFile()), "short");
}
