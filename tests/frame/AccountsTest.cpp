/*
 * Exercises how TConfig loads, protects, saves and applies the account slots kept as
 * comma-separated IPATCODE and RAKUTENCODE values in the user store. The tests seed raw text
 * through the fixture, let a TConfig read it, then compare both its fields and the text left in
 * the store. Slot numbers count from 1 with 0 for none, while the arrays they refer to count from
 * 0. The tests with a wrong key also swap the key file and point the global ErrorLog at a local
 * log for the length of a load.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/CommaText.h"
#include "platform/Protector.h"
#include "platform/UserStore.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

using namespace twrt;
using twrt::test::at;
using twrt::test::FakeClock;
using twrt::test::readFile;
using twrt::test::ScriptedDialogs;
using twrt::test::TempHome;
using twrt::test::writeFile;

namespace {

// Members are built from top to bottom and destroyed in reverse, so the temporary home is in place
// before the store is constructed and outlives it.
struct AccountsTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 5, 12, 10, 0, 0)};
  ScriptedDialogs dialogs;
  UserStore store;

  // Writes past TConfig, so a test can seed text that SaveIpatCode would not produce: plain codes,
  // too few items or a broken protected value.
  void put(const std::string& name, const std::string& value) {
    store.writeString("Software\\TURFWRIGHT", name, value);
  }
  // The marker keeps a missing value apart from one that is stored but empty.
  std::string raw(const std::string& name) { return store.readString("Software\\TURFWRIGHT", name).value_or("<none>"); }
  std::vector<std::string> items(const std::string& name) { return commatext::split(raw(name)); }
};

// Slot 1 has an ASCII blank in its name and slot 2 a full-width one, which are quoted differently;
// slot 4 has a name without codes; slots 3 and 5 stay default-constructed.
std::array<TIpatCode, 5> rows() {
  std::array<TIpatCode, 5> r;
  r[0] = {"My 口座", "ABCD1234", "12345678", "1111", "2222", true};
  r[1] = {"第二\u3000口座", "EFGH5678", "87654321", "3333", "4444", true};
  r[3] = {"名前だけ", "", "", "", "", true};
  return r;
}

}  // namespace

// Loading must not create the store as a side effect, hence the check on the file itself.
TEST_F(AccountsTest, NoKeyMeansNoAccounts) {
  TConfig c;
  c.LoadFromFile();
  EXPECT_TRUE(dialogs.prompts.empty());
  EXPECT_EQ(c.SelIpatNo, 0);
  EXPECT_EQ(c.SelRakutenNo, 0);
  EXPECT_EQ(c.IpatCode[0].InetID, "");
  EXPECT_FALSE(std::filesystem::exists(store.file()));
}

// A slot needs six items. The second value has five, so it is skipped whole and its leading 1 does
// not count; the first is complete but flagged 0, which leaves no slot in use.
TEST_F(AccountsTest, ShortValueLeavesItsSlotAndCannotBeInUse) {
  put("IPATCODE1", "0,一,AAAA1111,11111111,1111,1111");
  put("IPATCODE2", "1,二,BBBB2222,22222222,2222");  // five items
  TConfig c;
  // Filled beforehand so that a load which cleared or partly filled the slot would show.
  c.IpatCode[1] = {"前の値", "X", "Y", "Z", "W", true};
  c.LoadIpatCode();
  EXPECT_EQ(c.IpatCode[0].Name, "一");
  EXPECT_EQ(c.IpatCode[1].Name, "前の値");
  EXPECT_EQ(c.IpatCode[1].InetID, "X");
  EXPECT_EQ(c.SelIpatNo, 0);
  EXPECT_EQ(c.SelInetID, "");
}

// Slots 1 and 3 both carry the flag and the later one wins, so SelIpatNo is 3 and the Sel fields
// mirror IpatCode[2].
TEST_F(AccountsTest, HighestFlaggedSlotIsInUse) {
  put("IPATCODE1", "1,一,AAAA1111,11111111,1111,1112");
  put("IPATCODE3", "1,三,CCCC3333,33333333,3333,3334");
  put("RAKUTENCODE2", "1,楽天,user2,\"pass 2\",c3");
  put("RAKUTENCODE4", "0,楽天4,user4,pass4,c4");
  // Splits into 0, 楽天, 5, user5 and pass5: still five items, so the slot is accepted with each
  // field moved along by one, as the last three expectations show.
  put("RAKUTENCODE5", "0,楽天 5,user5,pass5");  // unquoted, the blank separates items
  TConfig c;
  c.LoadFromFile();
  EXPECT_EQ(c.SelIpatNo, 3);
  EXPECT_EQ(c.SelInetID, "CCCC3333");
  EXPECT_EQ(c.SelKanyushaNo, "33333333");
  EXPECT_EQ(c.SelAnshoNo, "3333");
  EXPECT_EQ(c.SelParsNo, "3334");
  EXPECT_EQ(c.IpatCode[0].ParsNo, "1112");
  EXPECT_EQ(c.SelRakutenNo, 2);
  EXPECT_EQ(c.SelRakutenID, "user2");
  EXPECT_EQ(c.SelRakutenPassword, "pass 2");
  EXPECT_EQ(c.RakutenCode[3].Code3, "c4");
  EXPECT_EQ(c.RakutenCode[4].Name, "楽天");
  EXPECT_EQ(c.RakutenCode[4].ID, "5");
  EXPECT_EQ(c.RakutenCode[4].Code3, "pass5");
}

// Loading has a write side: codes found in plain form are put back protected during the same load,
// while flag, name and surplus items keep their text.
TEST_F(AccountsTest, PlainCodesAreStoredProtectedAtOnce) {
  put("IPATCODE2", "1,\"a name\",ABCD1234,12345678,1234,5678,extra");
  put("IPATCODE4", "0,,,,,");
  put("RAKUTENCODE1", "1,地方,login,pw,333");
  TConfig c;
  c.LoadFromFile();
  EXPECT_EQ(c.SelIpatNo, 2);
  EXPECT_EQ(c.IpatCode[1].InetID, "ABCD1234");
  EXPECT_EQ(c.IpatCode[1].AnshoNo, "1234");
  EXPECT_EQ(c.SelRakutenPassword, "pw");

  auto ipat = items("IPATCODE2");
  ASSERT_EQ(ipat.size(), 7u);
  EXPECT_EQ(ipat[0], "1");
  EXPECT_EQ(ipat[1], "a name");
  EXPECT_EQ(ipat[6], "extra");
  Protector p;
  const char* codes[] = {"ABCD1234", "12345678", "1234", "5678"};
  // Items 0 and 1 are flag and name, so the four codes sit at 2 to 5.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(Protector::isProtected(ipat[2 + i]));
    EXPECT_EQ(p.reveal(ipat[2 + i]), codes[i]);
  }
  EXPECT_EQ(raw("IPATCODE2").find("ABCD1234"), std::string::npos);
  EXPECT_EQ(raw("IPATCODE4"), "0,,,,,");  // nothing secret, nothing rewritten
  auto rakuten = items("RAKUTENCODE1");
  EXPECT_EQ(rakuten[1], "地方");
  EXPECT_TRUE(Protector::isProtected(rakuten[3]));
  EXPECT_EQ(p.reveal(rakuten[3]), "pw");

  TConfig again;  // the protected form reads the same
  again.LoadFromFile();
  EXPECT_EQ(again.IpatCode[1].ParsNo, "5678");
  EXPECT_EQ(again.SelRakutenCode3, "333");
}

// The second argument of SaveIpatCode decides which slot gets the flag 1; here slot 2, so slot 1
// is written with 0.
TEST_F(AccountsTest, SavedAccountsAreProtectedAndNamesSurvive) {
  TConfig::SaveIpatCode(rows(), 2);
  EXPECT_EQ(raw("IPATCODE3"), "0,,,,,");
  EXPECT_EQ(raw("IPATCODE4"), "0,名前だけ,,,,");
  const std::string one = raw("IPATCODE1");
  // rfind with position 0 can match only at the start, so this tests a prefix; the rest of the
  // value is protected text that is not compared literally.
  EXPECT_EQ(one.rfind("0,\"My 口座\",TWP1:", 0), 0u);
  for (const char* secret : {"ABCD1234", "12345678", "1111", "2222"}) EXPECT_EQ(one.find(secret), std::string::npos);
  EXPECT_EQ(raw("IPATCODE2").rfind("1,第二\u3000口座,TWP1:", 0), 0u);  // a full-width space needs no quotes

  TConfig c;
  c.LoadIpatCode();
  EXPECT_EQ(c.IpatCode[0].Name, "My 口座");
  EXPECT_EQ(c.IpatCode[1].Name, "第二\u3000口座");
  EXPECT_EQ(c.IpatCode[3].Name, "名前だけ");
  EXPECT_EQ(c.SelIpatNo, 2);
  EXPECT_EQ(c.SelInetID, "EFGH5678");
  EXPECT_EQ(c.SelParsNo, "4444");
  // The highest slot is 5. Zero is accepted and leaves no slot flagged, as the wrong-key test
  // does.
  EXPECT_THROW(TConfig::SaveIpatCode(rows(), 6), std::out_of_range);
}

// ApplyIpatCode compares the slot with the account applied last. A difference returns true and
// removes the settings file; the same account returns false and leaves the file alone.
TEST_F(AccountsTest, BettingLibrarySettingsGoOnlyWhenTheAccountChanges) {
  TConfig::SaveIpatCode(rows(), 1);
  TConfig c;
  c.LoadIpatCode();
  const std::string settings = c.IpatSettingFile;
  writeFile(settings, "x");
  EXPECT_TRUE(c.ApplyIpatCode(1));
  EXPECT_FALSE(std::filesystem::exists(settings));
  EXPECT_EQ(c.AppliedInetID, "ABCD1234");
  // Put back so that the next call has a file it could wrongly delete.
  writeFile(settings, "x");
  EXPECT_FALSE(c.ApplyIpatCode(1));
  EXPECT_TRUE(std::filesystem::exists(settings));
  EXPECT_FALSE(c.ApplySelectedIpatCode());  // slot 1 is the one in use
  EXPECT_TRUE(c.ApplyIpatCode(2));
  EXPECT_FALSE(std::filesystem::exists(settings));
  EXPECT_TRUE(c.ApplySelectedIpatCode());  // missing file: still true
  EXPECT_EQ(c.AppliedParsNo, "2222");
  // Forgets the applied account, so slot 1 counts as a change again although it was the last one
  // applied.
  c.ClearLoginInfo();
  EXPECT_EQ(c.AppliedInetID, "");
  EXPECT_TRUE(c.ApplyIpatCode(1));
  for (int bad : {0, 6, -1}) {
    EXPECT_THROW(c.ApplyIpatCode(bad), std::out_of_range);
    EXPECT_THROW(c.IsRakutenCodeChanged(bad), std::out_of_range);
  }
}

// While RakutenLoggedIn is 0 there is nothing to compare with, so even filled slots report no
// change. Once it is set, one differing field is enough, and the empty slot 5 differs too.
TEST_F(AccountsTest, RakutenChangeOnlyCountsWithALoginOpen) {
  put("RAKUTENCODE1", "1,一,id1,pw1,c1");
  put("RAKUTENCODE2", "0,二,id2,pw2,c2");
  TConfig c;
  c.LoadFromFile();
  for (int n = 1; n <= 5; ++n) EXPECT_FALSE(c.IsRakutenCodeChanged(n));
  c.RakutenLoggedIn = 1;
  c.LoggedInRakutenID = "id1";
  c.LoggedInRakutenPassword = "pw1";
  c.LoggedInRakutenCode3 = "c1";
  EXPECT_FALSE(c.IsRakutenCodeChanged(1));
  EXPECT_TRUE(c.IsRakutenCodeChanged(2));
  EXPECT_TRUE(c.IsRakutenCodeChanged(5));
  c.LoggedInRakutenCode3 = "cX";
  EXPECT_TRUE(c.IsRakutenCodeChanged(1));
}

TEST_F(AccountsTest, WrongKeyMakesTheSlotUnavailableWithoutLoss) {
  TConfig::SaveIpatCode(rows(), 1);
  put("RAKUTENCODE1", "1,楽天,login,pw,333");
  {
    // This load rewrites the plain RAKUTENCODE1 in protected form, so the copy taken below is
    // already protected and a later rewrite would show.
    TConfig first;
    first.LoadIpatCode();
    first.LoadRakutenCode();
  }  // protects the local-racing codes
  const std::string key = readFile(Protector::defaultKeyFile());
  const std::string before1 = raw("IPATCODE1"), before2 = raw("IPATCODE2"), beforeR = raw("RAKUTENCODE1");
  // The old key is kept in a variable first, because the last part of the test needs it back.
  writeFile(Protector::defaultKeyFile(), std::string(32, 'w'));

  TErrorLog log(true);
  ErrorLog = &log;
  TConfig c;
  c.LoadFromFile();
  // The global must not outlive the local log, and the loads further down are not meant to add to
  // it.
  ErrorLog = nullptr;
  EXPECT_FALSE(c.IpatCode[0].Available);
  EXPECT_EQ(c.IpatCode[0].Name, "My 口座");
  EXPECT_EQ(c.IpatCode[0].InetID, "");
  EXPECT_EQ(c.SelIpatNo, 0);  // the account in use is not usable
  EXPECT_EQ(c.SelInetID, "");
  EXPECT_FALSE(c.RakutenCode[0].Available);
  EXPECT_EQ(c.SelRakutenNo, 0);
  EXPECT_EQ(raw("IPATCODE1"), before1);
  EXPECT_EQ(raw("RAKUTENCODE1"), beforeR);
  EXPECT_TRUE(dialogs.prompts.empty());

  std::string logText;
  for (const auto& l : log.lines()) logText += l + "\n";
  // The log has to name each slot that failed, yet contain neither a code nor the stored text.
  EXPECT_NE(logText.find("IPATCODE1"), std::string::npos);
  EXPECT_NE(logText.find("IPATCODE2"), std::string::npos);
  EXPECT_NE(logText.find("RAKUTENCODE1"), std::string::npos);
  EXPECT_NE(logText.find("ClassConfig - 口座読込"), std::string::npos);
  for (const std::string& secret :
       {std::string("ABCD1234"), std::string("1111"), std::string("login"), before1, std::string("TWP1:")})
    EXPECT_EQ(logText.find(secret), std::string::npos) << secret;

  // Saving what the dialog shows (names, no codes) keeps the stored codes; a slot given new codes takes them.
  std::array<TIpatCode, 5> shown;
  // Only the names are copied, so slot 1 is saved with empty codes, which must keep the stored
  // ones and change just the flag.
  for (size_t i = 0; i < 5; ++i) shown[i].Name = c.IpatCode[i].Name;
  shown[1] = {"第二\u3000口座", "NEWC0DE1", "99999999", "9999", "9998", true};
  TConfig::SaveIpatCode(shown, 0);
  EXPECT_EQ(items("IPATCODE1")[0], "0");
  EXPECT_NE(raw("IPATCODE2"), before2);
  // With the first key back, slot 1 is readable because its codes were never rewritten; slot 2 was
  // saved under the replaced key and now fails.
  writeFile(Protector::defaultKeyFile(), key);
  TConfig restored;
  restored.LoadIpatCode();
  EXPECT_TRUE(restored.IpatCode[0].Available);
  EXPECT_EQ(restored.IpatCode[0].InetID, "ABCD1234");
  EXPECT_EQ(restored.IpatCode[0].ParsNo, "2222");
  EXPECT_FALSE(restored.IpatCode[1].Available);  // protected under the other key
}

// The load runs with no log set, so its entry is held back until FlushPendingLog.
TEST_F(AccountsTest, EntriesMadeBeforeTheLogExistsWaitForIt) {
  put("IPATCODE5", "0,五,TWP1:AAAA,TWP1:AAAA,TWP1:AAAA,TWP1:AAAA");
  TConfig c;
  c.LoadFromFile();
  EXPECT_FALSE(c.IpatCode[4].Available);
  TErrorLog log(false);
  ErrorLog = &log;
  c.FlushPendingLog();
  // The second flush must add nothing: the entry is dropped from the waiting list once written.
  c.FlushPendingLog();
  ErrorLog = nullptr;
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("エラー : -900\r\n処理 : ClassConfig - 口座読込\r\n内容 : IPATCODE5 "),
            std::string::npos);
  EXPECT_EQ(raw("IPATCODE5"), "0,五,TWP1:AAAA,TWP1:AAAA,TWP1:AAAA,TWP1:AAAA");
}

// 65536 is one above the range of CommitKensuJV. It costs one error box but must not end the load
// before the accounts are read.
TEST_F(AccountsTest, AccountsAreStillReadAfterAnOutOfRangeKey) {
  put("IPATCODE1", "1,一,AAAA1111,11111111,1111,1111");
  writeFile(home.appFile("twrt.ini"), "[Database]\r\nCommitKensuJV=65536\r\n");
  TConfig c;
  c.LoadFromFile();
  EXPECT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_EQ(c.SelIpatNo, 1);
}

TEST_F(AccountsTest, UnreadableStoreIsAReadError) {
  // A directory at the store's path makes reading it fail, while twrt.ini beside it stays readable
  // and still delivers its 9.
  std::filesystem::create_directories(store.file());
  writeFile(home.appFile("twrt.ini"), "[System]\r\nLogHozonKikan=9\r\n");
  TConfig c;
  c.LoadFromFile();
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{"SYSTEM-ERROR\r\n設定ファイル読込エラー"}));
  EXPECT_EQ(c.LogHozonKikan, 9);
  EXPECT_EQ(c.SelIpatNo, 0);
}
