/*
 * Checks how the settings object behind twrtauto.ini loads, defaults and saves its keys, and how
 * it keeps the mail account and password in the separate user store. One table of keys, kRows,
 * drives both the expected file text and the generated values, so its order and defaults must
 * match what a save writes. Most tests plant a file or store values, load, check the fields, save,
 * and compare what was written. The fixture gives each test its own program folder, recorded
 * dialogs and error log; file errors are looked for in the dialogs, account errors in the log.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/Cp932.h"
#include "platform/Protector.h"
#include "platform/UserStore.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

using namespace twrt;
using twrt::test::at;
using twrt::test::readFile;
using twrt::test::ScriptedDialogs;
using twrt::test::TempHome;
using twrt::test::writeFile;

namespace {

// Compared with the recorded dialog text in full, so the CR LF between the two lines counts too.
const char* const kReadError = "SYSTEM-ERROR\r\n自動運転設定ファイル読込エラー";
const char* const kWriteError = "SYSTEM-ERROR\r\n自動運転設定ファイル書込エラー";
const char* const kKey = "Software\\TURFWRIGHT";

// Selects the sample value a key gets in EveryKeyRoundTrips. Byte and Word keys have upper limits:
// 256 and 65536 are refused at load.
enum Kind { Text, Int, Byte, Word, Bool, Stamp };

// One expected line of the file. The key alone, without its section, indexes the value maps, so a
// key name may occur only once in the whole table.
struct Row {
  const char* section;
  const char* key;
  Kind kind;
  const char* def;  // written form of the default
};

// Every key of twrtauto.ini in writing order with its default.
const Row kRows[] = {
    {"Kanri", "SimYMD", Text, ""},
    {"Kanri", "LatestDate", Stamp, "2006/01/01"},
    {"Kanri", "MailLatestDate", Stamp, "2006/01/01"},
    {"Kihon", "ShoriTimeNN", Word, "1"},
    {"Kihon", "ShoriTimeSS", Word, "0"},
    {"Kihon", "SokuhoSpan", Word, "10"},
    {"Kihon", "TekichuHanteiStart", Word, "10"},
    {"Kihon", "TekichuHanteiSpan", Word, "3"},
    {"Kihon", "CourseHenkoCancel", Bool, "0"},
    {"Kihon", "WaitGoseiShareZero", Bool, "0"},
    {"Kihon", "JokenGendogakuTekiyo", Bool, "0"},
    {"Kihon", "JokenGendogaku", Int, "0"},
    {"Kihon", "JokenGendogakuKind", Byte, "0"},
    {"Kihon", "TsushinRetryCount", Byte, "1"},
    {"Kihon", "TohyoRetryCount", Byte, "1"},
    {"Kihon", "RetryWaitTime", Byte, "3"},
    {"Kihon", "NagashiMatome", Bool, "1"},
    {"Kihon", "KonyuKingakuJogen", Int, "0"},
    {"Kihon", "ShushiPlus", Int, "0"},
    {"Kihon", "ShushiMinus", Int, "0"},
    {"Kihon", "TimeAdjust", Byte, "1"},
    {"Option", "KishuHenkoJogai", Bool, "0"},
    {"Option", "DaiyoEnabled1", Bool, "0"},
    {"Option", "DaiyoEnabled2", Bool, "0"},
    {"Option", "DaiyoEnabled3", Bool, "0"},
    {"Option", "DaiyoEnabled4", Bool, "0"},
    {"Option", "DaiyoEnabled5", Bool, "0"},
    {"Option", "DaiyoEnabled6", Bool, "0"},
    {"Option", "DaiyoEnabled7", Bool, "0"},
    {"Option", "DaiyoEnabled8", Bool, "0"},
    {"Option", "Daiyo1_UmaTanOnly", Bool, "0"},
    {"Option", "Daiyo4_UmaTanOnly", Bool, "0"},
    {"Option", "LogDetailOutput", Bool, "1"},
    {"Option", "Shutdown", Bool, "0"},
    {"Option", "HaibunTekichuRitsuKubun", Byte, "2"},
    {"Mail", "MailHoshiki", Byte, "0"},
    {"Mail", "MailEnabled", Bool, "0"},
    {"Mail", "MailServer", Text, ""},
    {"Mail", "MailFrom", Text, ""},
    {"Mail", "MailTo", Text, ""},
    {"Mail", "MailNaiyoKubun", Byte, "1"},
    {"Mail", "MailKetaKubun", Byte, "1"},
    {"Mail", "MailTohyoCancel", Bool, "0"},
    {"Mail", "MailTekichuHantei", Bool, "0"},
    {"Mail", "MailPutSeisekiInfo", Bool, "0"},
    {"Mail", "MailAllSeisekiInfo", Bool, "0"},
    {"Mail", "MailRetry", Bool, "0"},
    {"Mail", "MailSeisekiInfoPay", Bool, "1"},
    {"Mail", "MailSeisekiInfoPayTogaiOnly", Bool, "0"},
    {"Mail", "MailSeisekiInfoChakujun", Bool, "1"},
    {"Mail", "MailSmtp", Bool, "0"},
    {"Mail", "MailSmtpPort", Int, "25"},
};

// The file as written: sections in order, a blank line between them.
std::string fileText(const std::map<std::string, std::string>& values) {
  // Walks the table and starts a new section whenever the section name changes. Rows of one
  // section must therefore stand together; a split section would get its header twice. A key
  // absent from the map makes at() throw rather than yield an empty value.
  std::string text, section;
  for (const Row& r : kRows) {
    if (section != r.section) {
      if (!section.empty()) text += "\r\n";
      section = r.section;
      text += "[" + section + "]\r\n";
    }
    text += std::string(r.key) + "=" + values.at(r.key) + "\r\n";
  }
  return text;
}

std::map<std::string, std::string> defaults() {
  std::map<std::string, std::string> v;
  for (const Row& r : kRows) v[r.key] = r.def;
  return v;
}

// The global ErrorLog points at the fixture's own log while a test runs. The destructor body
// clears it before the members are destroyed, so no later test finds a pointer to a dead log.
struct AutoHandleConfigTest : ::testing::Test {
  TempHome home;
  ScriptedDialogs dialogs;
  TErrorLog log{false};
  UserStore store;

  AutoHandleConfigTest() { ErrorLog = &log; }
  ~AutoHandleConfigTest() override { ErrorLog = nullptr; }

  std::string iniPath() const { return home.appFile("twrtauto.ini"); }
  std::string raw(const std::string& name) { return store.readString(kKey, name).value_or("<none>"); }
  std::string logText() const {
    std::string t;
    for (const auto& l : log.lines()) t += l + "\n";
    return t;
  }
};

}  // namespace

TEST_F(AutoHandleConfigTest, MissingFileGivesTheDefaultsAndTheGoldenFile) {
  TAutoHandleConfig c;
  EXPECT_EQ(c.AppPath, home.app());
  EXPECT_EQ(c.TekichuHanteiStart, 0);  // nothing before loading
  c.LoadFromFile();
  EXPECT_TRUE(dialogs.prompts.empty());
  // A race is processed 3 minutes before its post time; hits are checked from 10 minutes after, every 3.
  const DateTime post = at(2024, 6, 2, 15, 40, 0);
  EXPECT_EQ(c.ShoriTime(post), at(2024, 6, 2, 15, 37, 0));
  // The second argument counts the checks from 0: post time + 10 + 3 × n minutes, so n = 2 gives
  // 15:40 + 16 = 15:56.
  EXPECT_EQ(c.TekichuHanteiTime(post, 0), at(2024, 6, 2, 15, 50, 0));
  EXPECT_EQ(c.TekichuHanteiTime(post, 1), at(2024, 6, 2, 15, 53, 0));
  EXPECT_EQ(c.TekichuHanteiTime(post, 2), at(2024, 6, 2, 15, 56, 0));
  EXPECT_EQ(c.LatestDate, at(2006, 1, 1));
  EXPECT_TRUE(c.NagashiMatome);
  EXPECT_EQ(c.SmtpPort(), 25);
  // Loading a missing file must not create it; only the save below does.
  EXPECT_FALSE(std::filesystem::exists(iniPath()));
  c.SaveToFile();
  EXPECT_TRUE(dialogs.prompts.empty());
  // Compares every byte, including key order and blank lines. The defaults are plain ASCII, so no
  // conversion to CP932 is needed here.
  EXPECT_EQ(readFile(iniPath()), fileText(defaults()));
}

TEST_F(AutoHandleConfigTest, EveryKeyRoundTrips) {
  std::map<std::string, std::string> v;
  // The row number goes into each value, so two keys of the same number or text kind that were
  // swapped would show up. It starts at 1 for the first row.
  int i = 0;
  for (const Row& r : kRows) {
    ++i;
    switch (r.kind) {
      case Text: v[r.key] = "値" + std::to_string(i) + " x"; break;
      case Int: v[r.key] = std::to_string(1000 + i); break;  // MailSmtpPort stays inside 1-65535
      // The last Byte key is row 42, giving 242. A Byte key placed after row 55 would pass 255 and
      // be refused at load.
      case Byte: v[r.key] = std::to_string(200 + i); break;
      case Word: v[r.key] = std::to_string(60000 + i); break;
      // The opposite of the default, so a flag that is never read keeps its default and fails the
      // comparison after the save.
      case Bool: v[r.key] = std::string(r.def) == "1" ? "0" : "1"; break;
      // The row number serves as the hour, written without a leading zero: row 3 gives 3:59:58.
      // Stamp keys must stay within the first 23 rows.
      case Stamp: v[r.key] = "2023/12/31 " + std::to_string(i) + ":59:58"; break;
    }
  }
  // The file is stored in CP932 while the fields hold UTF-8, so the Japanese sample texts test the
  // conversion both ways.
  const std::string text = cp932::fromUtf8(fileText(v));
  writeFile(iniPath(), text);
  TAutoHandleConfig c;
  c.LoadFromFile();
  EXPECT_TRUE(dialogs.prompts.empty());
  EXPECT_EQ(c.SimYMD, "値1 x");
  EXPECT_EQ(c.MailLatestDate, at(2023, 12, 31, 3, 59, 58));
  EXPECT_EQ(c.ShoriTimeNN, 60004);
  EXPECT_EQ(c.TohyoRetryCount, 215);
  EXPECT_FALSE(c.NagashiMatome);
  EXPECT_TRUE(c.DaiyoEnabled8);
  EXPECT_EQ(c.MailTo, "値40 x");
  // The table has 52 rows, so the port is 1052.
  EXPECT_EQ(c.MailSmtpPort, 1000 + static_cast<int>(std::size(kRows)));  // the last key
  EXPECT_EQ(c.SmtpPort(), c.MailSmtpPort);                               // MailSmtp is on
  // With the old file gone, the text compared below can come only from the loaded fields.
  std::filesystem::remove(iniPath());
  c.SaveToFile();
  EXPECT_EQ(readFile(iniPath()), text);
}

TEST_F(AutoHandleConfigTest, DaiyoEnabled8SurvivesASave) {
  // A key the program does not know must survive too, so a save has to update the existing file
  // rather than replace it with the known keys alone.
  writeFile(iniPath(), "[Option]\r\nDaiyoEnabled8=1\r\nUnknownKey=kept\r\n");
  TAutoHandleConfig c;
  c.LoadFromFile();
  EXPECT_TRUE(c.DaiyoEnabled8);
  c.DaiyoEnabled1 = true;
  c.SaveToFile();
  const std::string text = readFile(iniPath());
  EXPECT_NE(text.find("DaiyoEnabled8=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("UnknownKey=kept\r\n"), std::string::npos);
  TAutoHandleConfig again;
  again.LoadFromFile();
  EXPECT_TRUE(again.DaiyoEnabled8);
  EXPECT_TRUE(again.DaiyoEnabled1);
}

TEST_F(AutoHandleConfigTest, OutOfRangeNumberTakesTheDefaultAndLaterKeysAreStillRead) {
  // Each bad number lies just outside its range: 256 for a byte, 65536 for a word, -1 below zero
  // and 0 below the lowest port. Good keys follow the bad ones in both sections to show that
  // reading goes on.
  writeFile(iniPath(),
            "[Kihon]\r\nTohyoRetryCount=256\r\nShoriTimeNN=65536\r\nRetryWaitTime=-1\r\nKonyuKingakuJogen=5000\r\n"
            "[Mail]\r\nMailServer=smtp.example.jp\r\nMailSmtp=1\r\nMailSmtpPort=0\r\n");
  store.writeString(kKey, "MAILACCOUNT", "user@example.jp");
  TAutoHandleConfig c;
  c.LoadFromFile();
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{kReadError}));  // one box for the whole file
  EXPECT_EQ(dialogs.prompts[0].type, MsgType::Error);
  EXPECT_EQ(c.TohyoRetryCount, 1);
  EXPECT_EQ(c.ShoriTimeNN, 1);
  EXPECT_EQ(c.RetryWaitTime, 3);
  EXPECT_EQ(c.KonyuKingakuJogen, 5000);
  EXPECT_EQ(c.MailServer, "smtp.example.jp");
  EXPECT_EQ(c.MailSmtpPort, 25);
  EXPECT_EQ(c.TekichuHanteiSpan, 3);
  // Loading the file also loads the account from the user store, even when some numbers were
  // refused.
  EXPECT_EQ(c.MailAccount, "user@example.jp");
}

TEST_F(AutoHandleConfigTest, PortRangeAtLoad) {
  const struct {
    const char* stored;
    int32_t port;
    bool box;
  } cases[] = {{"1", 1, false}, {"65535", 65535, false}, {"65536", 25, true}, {"-25", 25, true}, {"abc", 25, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored);
    // The dialogs belong to the fixture and collect over the loop, so each case has to start with
    // an empty list.
    dialogs.prompts.clear();
    writeFile(iniPath(), std::string("[Mail]\r\nMailSmtpPort=") + k.stored + "\r\n");
    TAutoHandleConfig c;
    c.LoadFromFile();
    EXPECT_EQ(c.MailSmtpPort, k.port);
    EXPECT_EQ(dialogs.prompts.size(), k.box ? 1u : 0u);
  }
}

TEST_F(AutoHandleConfigTest, FolderInPlaceOfTheFileIsLeftAlone) {
  // A folder at the path exists but can be neither read nor written as a file, which makes both
  // the load and the save fail.
  std::filesystem::create_directories(iniPath());
  TAutoHandleConfig c;
  c.LoadFromFile();
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{kReadError}));
  EXPECT_EQ(c.TekichuHanteiStart, 10);  // the defaults, not zeros
  c.MailAccount = "after";
  c.SaveToFile();
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{kReadError, kWriteError}));
  EXPECT_TRUE(std::filesystem::is_directory(iniPath()));
  EXPECT_EQ(raw("MAILACCOUNT"), "after");  // the account is saved all the same
}

TEST_F(AutoHandleConfigTest, MailAccountWithoutKeyIsEmpty) {
  TAutoHandleConfig c;
  c.MailAccount = "x";
  c.MailPass = "y";
  // Values set beforehand must be emptied, not left standing, when the store holds none. The load
  // must not create the store file either.
  c.LoadMailAccount();
  EXPECT_EQ(c.MailAccount, "");
  EXPECT_EQ(c.MailPass, "");
  EXPECT_FALSE(std::filesystem::exists(store.file()));
}

TEST_F(AutoHandleConfigTest, PlainPasswordIsProtectedAtOnce) {
  store.writeStrings(kKey, {{"MAILACCOUNT", "account1"}, {"MAILPASS", "secret pass"}});
  TAutoHandleConfig c;
  c.LoadMailAccount();
  EXPECT_EQ(c.MailAccount, "account1");
  EXPECT_EQ(c.MailPass, "secret pass");
  EXPECT_TRUE(c.MailPassAvailable);
  // No save has run yet: the load itself replaced the plain password in the store with its
  // protected form.
  const std::string stored = raw("MAILPASS");
  EXPECT_TRUE(Protector::isProtected(stored));
  EXPECT_EQ(stored.find("secret"), std::string::npos);
  // A separately made Protector can read the value, so the protection does not depend on the
  // object that wrote it.
  EXPECT_EQ(Protector().reveal(stored), "secret pass");
  // A save protects again with a fresh nonce, and the value still reads back.
  c.SaveMailAccount();
  EXPECT_TRUE(Protector::isProtected(raw("MAILPASS")));
  TAutoHandleConfig again;
  again.LoadMailAccount();
  EXPECT_EQ(again.MailPass, "secret pass");
  // Searches the whole store file, so a plain copy left under another name would be found as well.
  EXPECT_EQ(readFile(store.file()).find("secret"), std::string::npos);
}

TEST_F(AutoHandleConfigTest, ForeignPasswordIsUnavailableKeptAndNeverLogged) {
  twrt::test::TempDir other;
  std::string foreign;
  {
    // Protecting with a key file of its own yields a well-formed value that the program's key
    // cannot open.
    Protector p(other.file("other.key"));
    foreign = p.protect("hidden-pass");
  }
  store.writeStrings(kKey, {{"MAILACCOUNT", "acct-name"}, {"MAILPASS", foreign}});
  TAutoHandleConfig c;
  c.LoadMailAccount();
  EXPECT_EQ(c.MailPass, "");
  EXPECT_FALSE(c.MailPassAvailable);
  EXPECT_EQ(c.MailAccount, "acct-name");
  const std::string entry = logText();
  // The entry names the value that could not be read, but contains neither the password, its
  // protected text nor the account.
  EXPECT_NE(entry.find("MAILPASS"), std::string::npos);
  EXPECT_EQ(entry.find("hidden-pass"), std::string::npos);
  EXPECT_EQ(entry.find(foreign), std::string::npos);
  EXPECT_EQ(entry.find("acct-name"), std::string::npos);
  // The close without a new password keeps the stored one; a typed one replaces it.
  c.SaveMailAccount();
  EXPECT_EQ(raw("MAILPASS"), foreign);
  // A non-empty password is enough to replace the unreadable one; the test does not touch
  // MailPassAvailable.
  c.MailPass = "new pass";
  c.SaveMailAccount();
  EXPECT_NE(raw("MAILPASS"), foreign);
  EXPECT_EQ(Protector().reveal(raw("MAILPASS")), "new pass");
}

TEST_F(AutoHandleConfigTest, StoreThatCannotBeWrittenIsAnErrorEntry) {
  std::filesystem::create_directories(store.file());  // a folder in place of the store
  TAutoHandleConfig c;
  c.MailAccount = "acct-name";
  c.MailPass = "pw-value";
  c.SaveMailAccount();
  const std::string entry = logText();
  // The entry must say which operation failed, why, and on which key, without the values being
  // saved.
  EXPECT_NE(entry.find("自動運転オプション レジストリ保存"), std::string::npos);
  EXPECT_NE(entry.find("レジストリキーを開けない"), std::string::npos);
  EXPECT_NE(entry.find("\\Software\\TURFWRIGHT"), std::string::npos);
  EXPECT_EQ(entry.find("pw-value"), std::string::npos);
  EXPECT_EQ(entry.find("acct-name"), std::string::npos);
}

// An end-condition key that holds no amount reads as 0 and is written back as it stands while kept; an amount
// (also a normalised one) is the number. The other keys of the file are read as ever.
TEST_F(AutoHandleConfigTest, EndConditionTextThatIsNoAmountIsKept) {
  // A sign, a fraction or a number above 2147483647 is no amount: 3000000000 reads as 0 and is
  // written back unchanged. Digits that fit are normalised, so 007 becomes 7, and an empty value
  // becomes 0 without being kept.
  const struct {
    const char* stored;
    int32_t value;
    bool kept;
    const char* written;
  } cases[] = {{"1.5", 0, true, "1.5"},          {"abc", 0, true, "abc"},   {"3000000000", 0, true, "3000000000"},
               {"-3000", 0, true, "-3000"},      {"+100", 0, true, "+100"}, {"2147483647", 2147483647, false, "2147483647"},
               {"007", 7, false, "7"},           {"", 0, false, "0"},       {"5000", 5000, false, "5000"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored);
    dialogs.prompts.clear();
    writeFile(iniPath(), std::string("[Kihon]\r\nShushiMinus=") + k.stored + "\r\nTekichuHanteiSpan=5\r\n");
    TAutoHandleConfig c;
    c.LoadFromFile();
    EXPECT_TRUE(dialogs.prompts.empty());
    EXPECT_EQ(c.ShushiMinus, k.value);
    // Index 2 stands for ShushiMinus and index 0 for KonyuKingakuJogen. The text read is
    // remembered even when it is a valid amount.
    EXPECT_EQ(c.ShuryoJokenStored[2], k.stored);
    EXPECT_EQ(c.ShuryoJokenKeep, (std::array<bool, 3>{false, false, k.kept}));
    EXPECT_EQ(c.TekichuHanteiSpan, 5);
    c.SaveToFile();
    const std::string text = readFile(iniPath());
    // The line breaks on both sides make the match cover the whole line, so 1.5 cannot pass as the
    // start of a longer value.
    EXPECT_NE(text.find(std::string("\r\nShushiMinus=") + k.written + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nKonyuKingakuJogen=0\r\n"), std::string::npos) << text;
  }
  // Once an amount is taken for it, the number is written.
  writeFile(iniPath(), "[Kihon]\r\nKonyuKingakuJogen=1.5\r\n");
  TAutoHandleConfig c;
  c.LoadFromFile();
  ASSERT_TRUE(c.ShuryoJokenKeep[0]);
  c.KonyuKingakuJogen = 12000;
  // Whoever sets a new amount must also clear the flag, since a set flag means the remembered text
  // is written back, here 1.5.
  c.ShuryoJokenKeep[0] = false;
  c.SaveToFile();
  EXPECT_NE(readFile(iniPath()).find("\r\nKonyuKingakuJogen=12000\r\n"), std::string::npos);
}
