/*
 * Checks a per-user store that keeps string values in an ini file, one section per key. Reads
 * leave the disk alone and the first write creates the file, readable and writable by its owner
 * only. A missing value reads as no value, while a store that cannot be read or written raises
 * UserStoreError. Each test has its own TempHome, so no real settings are touched.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/UserStore.h"
#include "support/TempHome.h"

using namespace twrt;
using twrt::test::readFile;
using twrt::test::TempHome;
using twrt::test::writeFile;

namespace {
mode_t modeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}
}  // namespace

TEST(UserStore, PerUserFileWithOneSectionPerKey) {
  TempHome home;
  UserStore store;
  EXPECT_EQ(store.file(), home.config() + "/turfwright/registry.ini");
  EXPECT_FALSE(store.keyExists("\\Software\\TURFWRIGHT"));
  EXPECT_FALSE(store.readString("Software\\TURFWRIGHT", "IPATCODE1"));
  EXPECT_FALSE(std::filesystem::exists(store.file()));  // reading never creates anything

  // The leading backslash of the key is dropped, so both spellings reach the same section. Names
  // of keys and values also match without regard to case, as the reads below show.
  store.writeStrings("\\Software\\TURFWRIGHT", {{"IPATCODE1", "1,\"a b\",x"}, {"IPATCODE2", ""}});
  EXPECT_EQ(modeOf(store.file()), 0600u);
  EXPECT_EQ(readFile(store.file()), "[Software\\TURFWRIGHT]\r\nIPATCODE1=1,\"a b\",x\r\nIPATCODE2=\r\n");
  EXPECT_TRUE(store.keyExists("software\\turfwright"));
  EXPECT_EQ(store.readString("Software\\TURFWRIGHT", "ipatcode1"), "1,\"a b\",x");
  // A value stored empty is present and equals "", unlike IPATCODE3 below, which has no value at
  // all.
  EXPECT_EQ(store.readString("Software\\TURFWRIGHT", "IPATCODE2"), "");
  EXPECT_FALSE(store.readString("Software\\TURFWRIGHT", "IPATCODE3"));
  EXPECT_FALSE(store.readString("Software\\Other", "IPATCODE1"));

  store.deleteValue("Software\\TURFWRIGHT", "IPATCODE2");
  EXPECT_FALSE(store.readString("Software\\TURFWRIGHT", "IPATCODE2"));
  EXPECT_TRUE(store.readString("Software\\TURFWRIGHT", "IPATCODE1"));
}

TEST(UserStore, ValuesKeepTheirBlanksAndQuotes) {
  TempHome home;
  UserStore store;
  // Each value would suffer if the reader trimmed blanks, stripped quotes, or cut at a semicolon
  // or a later equals sign.
  const std::string values[] = {" lead", "trail ", "\"a\",\"b\"", "\"", "日本語", "x=y;z"};
  int i = 0;
  for (const auto& v : values) store.writeString("K", "v" + std::to_string(i++), v);
  i = 0;
  for (const auto& v : values) EXPECT_EQ(store.readString("K", "v" + std::to_string(i++)), v);
  // A line feed would end the entry early. An equals sign in a name would shift the split, so
  // "a=b" holding "x" would read back as "a" holding "b=x". Both are refused.
  EXPECT_THROW(store.writeString("K", "bad", "a\nb"), UserStoreError);
  EXPECT_THROW(store.writeString("K", "a=b", "x"), UserStoreError);
}

TEST(UserStore, LooserFileIsNarrowedAndReadOnlyFileIsNotReplaced) {
  TempHome home;
  UserStore store;
  writeFile(store.file(), "[K]\r\na=1\r\n");
  chmod(store.file().c_str(), 0644);
  store.writeString("K", "b", "2");
  EXPECT_EQ(modeOf(store.file()), 0600u);
  chmod(store.file().c_str(), 0400);
  // The refused write must leave the earlier bytes in place, so the file still ends with b=2 and
  // has no c.
  EXPECT_THROW(store.writeString("K", "c", "3"), UserStoreError);
  EXPECT_EQ(readFile(store.file()), "[K]\r\na=1\r\nb=2\r\n");
}

TEST(UserStore, UnreadableStoreIsAnError) {
  TempHome home;
  UserStore store;
  // A folder at the file's path makes the store exist but be unreadable, which must not pass for
  // an empty store.
  std::filesystem::create_directories(store.file());
  EXPECT_THROW(store.keyExists("K"), UserStoreError);
  EXPECT_THROW(store.writeString("K", "a", "1"), UserStoreError);
}
