// The stand-in of the JRA betting library: purchases, refusals, scripted answers and its settings file.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/FileDataLink.h"
#include "platform/FileIpatLibrary.h"
#include "platform/IniFile.h"
#include "support/FakeClock.h"
#include "support/IpatFolderBuilder.h"
#include "support/TempHome.h"
#include "support/VoteLines.h"

using namespace twrt;
using twrt::test::IpatFolderBuilder;
using twrt::test::ipatTestCodes;
using twrt::test::jraVoteLine;

namespace {

// Month, day, racecourse and race, two digits each: 03 02 05 11. In a vote line this text starts
// at position 1, behind one leading digit, so the bad-line cases further down patch position 1 for
// the date, 5 for the racecourse and 7 for the race.
const std::string kTokyo11 = "03020511";

// 馬連 3-11 at `units` units, 東京 11R on 2 March.
std::string umaren(int units = 3) { return jraVoteLine(kTokyo11, '0', Kakeshiki::Umaren, {3}, {11}, {}, units); }

// Vote lines are joined without a separator; the library can only tell them apart by their fixed
// length of 72 characters.
std::string repeat(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// The fifth of the seven digits of a code's absolute value.
char fifthDigit(int32_t code) {
  // Widened to long long before the absolute value is taken, so that even the lowest int32_t has
  // one. The buffer holds the 19 digits a long long can have and the closing zero.
  char b[24];
  // The precision pads with zeros to seven digits: -899 becomes 0000899, whose fifth digit is 8,
  // and 80 becomes 0000080, whose fifth digit is 0.
  std::snprintf(b, sizeof b, "%.7lld", static_cast<long long>(std::llabs(static_cast<long long>(code))));
  return b[4];
}

// Each test gets a new fixture and so starts with fresh folders, an empty journal and the two
// accounts at their opening balances. The expected balances rely on this and are counted down from
// 10000 yen.
class FileIpatLibraryTest : public ::testing::Test {
 protected:
  // Members are built in the order of their declaration, not of this list: `service` needs `dir`,
  // and `lib` needs both `service` and, through settings(), `home`. Moving `lib` above any of them
  // would use an object that is not built yet.
  FileIpatLibraryTest()
      : clock(test::at(2024, 3, 2, 15, 30, 0)), service(dir.file("jrabet")), lib(service.folder(), settings()) {
    // A balance of 10000 yen, and 5000 yen that an instant deposit adds.
    service.account("one", ipatTestCodes(1), 10000, 5000);
    service.account("two", ipatTestCodes(2), 0);
  }
  std::string settings() const { return home.appFile(kIpatSettingFileName); }
  // Results go to the shared `answer`, so expectations have to be checked before the next bet
  // overwrites it.
  int32_t bet(const std::string& lines, int account = 1, int32_t flag = 1) {
    return lib.bet(ipatTestCodes(account), lines, flag, answer);
  }

  // Declared first so that the settings path exists for the members below and outlives them.
  test::TempHome home;
  test::TempDir dir;
  test::FakeClock clock;
  IpatFolderBuilder service;
  FileIpatLibrary lib;
  IpatBetAnswer answer;
};

TEST_F(FileIpatLibraryTest, TheExampleLineIsBoughtAndJournaled) {
  // Pins the layout that the position patches of other tests depend on: method at position 9, bet
  // type at 10, then one flag per horse from 11 on. Horse 3 of the first leg is therefore the 1 at
  // position 13, and 3 units end the line as 300.
  ASSERT_EQ(umaren(), "003020511040010000000000000000000000000100000000000000000000000000000300");
  EXPECT_EQ(bet(umaren()), ipatrc::Ok);
  EXPECT_EQ(answer.amount, 300);
  EXPECT_EQ(answer.balance, 9700);
  // Counted in units of 100 yen: 9700 / 100 = 97.
  EXPECT_EQ(answer.purchasable, 97);
  // The number of lines bought, not of lines sent; the partial purchases below send three and get
  // 2.
  EXPECT_EQ(answer.fourth, 1);
  // One mark per line, in the order sent: 0 is bought, 1 a bad line, 2 over the balance, and 9 a
  // line of a call that failed as a whole.
  EXPECT_EQ(answer.marks, "0");
  EXPECT_EQ(service.balance("one"), 9700);
  EXPECT_EQ(service.boughtLines(), std::vector<std::string>{umaren()});
  EXPECT_EQ(service.journalLines(" bought " + umaren() + " 300").size(), 1u);
  // The journal names the account by the INET-ID's first three characters only.
  EXPECT_EQ(service.journalLines("bet(AB1*****,lines=1,flag=1) = 0 amount=300").size(), 1u);
  EXPECT_EQ(service.journal().find(ipatTestCodes(1).inetId), std::string::npos);
}

TEST_F(FileIpatLibraryTest, NoCodeIsKeptInClear) {
  // Searched with the equals sign in front, so only a value that begins with the code counts. A
  // four-digit code could turn up by chance inside some longer text.
  const std::string accounts = test::readFile(service.file("accounts.ini"));
  for (int n : {1, 2}) {
    const IpatCodes c = ipatTestCodes(n);
    for (const std::string& code : {c.inetId, c.kanyushaNo, c.anshoNo, c.parsNo})
      EXPECT_EQ(accounts.find("=" + code), std::string::npos) << code;
  }
}

// The cost is combinations times units times 100 yen. A merged line counts one combination for
// each horse of its last leg: 1 with 2, 5 and 9 at 2 units is 3 x 2 x 100 = 600.
TEST_F(FileIpatLibraryTest, CostsOfSingleAndMergedLines) {
  struct Case {
    std::string line;
    int32_t cost;
  } cases[] = {
      {umaren(1), 100},
      {jraVoteLine(kTokyo11, '0', Kakeshiki::Tansho, {6}, {}, {}, 12), 1200},
      {jraVoteLine(kTokyo11, '3', Kakeshiki::Umaren, {1}, {}, {2, 5, 9}, 2), 600},
      {jraVoteLine(kTokyo11, '3', Kakeshiki::Wakuren, {1}, {}, {2, 8}, 1), 200},
      {jraVoteLine(kTokyo11, '6', Kakeshiki::Sanrentan, {1}, {2}, {3, 4, 5, 6}, 1), 400},
      {jraVoteLine(kTokyo11, '0', Kakeshiki::Sanrenpuku, {1}, {2}, {3}, 5), 500},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bet(c.line), ipatrc::Ok) << c.line;
    EXPECT_EQ(answer.amount, c.cost) << c.line;
  }
  // All cases draw on one account: 100 + 1200 + 600 + 200 + 400 + 500 = 3000.
  EXPECT_EQ(service.balance("one"), 10000 - 3000);
}

TEST_F(FileIpatLibraryTest, ABadLineIsRefusedAloneAndTheOthersBought) {
  // Overwrites as many characters as `text` has, so the line keeps its length. A changed length
  // would have the whole call refused instead of the one line.
  auto with = [](std::string line, std::size_t pos, const std::string& text) {
    return line.replace(pos, text.size(), text);
  };
  // Every entry breaks one rule of the format. The closing balance counts 17 entries, so adding or
  // removing one means changing that number too.
  const std::string bad[] = {
      with(umaren(), 1, "0230"),                                           // 30 February
      with(umaren(), 1, "1302"),                                           // month 13
      with(umaren(), 5, "00"),                                             // racecourse 00
      with(umaren(), 5, "30"),                                             // a local racecourse
      with(umaren(), 7, "13"),                                             // race 13
      with(umaren(), 10, "9"),                                             // bet type 9
      with(umaren(), 10, "0"),                                             // bet type 0
      with(umaren(), 9, "1"),                                              // method 1
      jraVoteLine(kTokyo11, '6', Kakeshiki::Umaren, {1}, {2}, {3}, 1),     // method 6 on a two-horse type
      jraVoteLine(kTokyo11, '3', Kakeshiki::Sanrentan, {1}, {}, {3}, 1),   // method 3 on a three-horse type
      jraVoteLine(kTokyo11, '3', Kakeshiki::Umaren, {1}, {2}, {3}, 1),     // merged line with a leg 2
      jraVoteLine(kTokyo11, '0', Kakeshiki::Umaren, {3, 4}, {11}, {}, 1),  // two flags in a single ticket
      jraVoteLine(kTokyo11, '0', Kakeshiki::Tansho, {3}, {11}, {}, 1),     // a leg the type does not use
      jraVoteLine(kTokyo11, '0', Kakeshiki::Umaren, {3}, {}, {}, 1),       // a leg missing
      umaren(0),                                                           // no unit
      with(umaren(), 20, "2"),                                             // a flag that is no flag
      with(umaren(), 0, "A"),                                              // not a digit
  };
  for (const std::string& line : bad) {
    ASSERT_EQ(line.size(), 72u);
    // The bad line stands between two good ones, which shows that the lines after it are still
    // handled: 100 + 200 = 300 yen are bought, and only the middle mark is 1.
    EXPECT_EQ(bet(umaren(1) + line + umaren(2)), ipatrc::Partial) << line;
    EXPECT_EQ(answer.marks, "010") << line;
    EXPECT_EQ(answer.amount, 300) << line;
    EXPECT_EQ(answer.fourth, 2) << line;
  }
  EXPECT_EQ(bet(umaren(1) + umaren(0)), ipatrc::Partial);
  // A batch of nothing but bad lines buys nothing.
  EXPECT_EQ(bet(umaren(0) + umaren(0)), ipatrc::BadLines);
  EXPECT_EQ(answer.marks, "11");
  EXPECT_EQ(answer.amount, 0);
  // 17 rounds of 300 yen and the single 100 yen line leave 4800; the batch of bad lines took
  // nothing.
  EXPECT_EQ(service.balance("one"), 10000 - 17 * 300 - 100);
}

TEST_F(FileIpatLibraryTest, ABatchOverTheBalanceBuysNothing) {
  // 60 + 41 units cost 10100 yen against a balance of 10000. The first line would fit by itself,
  // but the total decides, so both are marked 2 and neither is bought.
  EXPECT_EQ(bet(umaren(60) + umaren(41)), ipatrc::OverBalance);
  EXPECT_EQ(answer.amount, 0);
  EXPECT_EQ(answer.marks, "22");
  EXPECT_EQ(answer.balance, 10000);
  EXPECT_EQ(service.balance("one"), 10000);
  EXPECT_TRUE(service.boughtLines().empty());
  // 60 + 40 units cost exactly 10000 yen: spending the balance down to zero is allowed.
  EXPECT_EQ(bet(umaren(60) + umaren(40)), ipatrc::Ok);
  EXPECT_EQ(answer.balance, 0);
  EXPECT_EQ(answer.purchasable, 0);
}

TEST_F(FileIpatLibraryTest, CallsRefusedAsAWhole) {
  // `marks` is how many 9s are expected, one per line sent. The short line has 71 characters and
  // still gets a mark, with the same code as too many lines.
  struct Case {
    const char* what;
    std::string lines;
    IpatCodes codes;
    int32_t flag;
    int32_t code;
    std::size_t marks;
  } cases[] = {
      {"no lines", "", ipatTestCodes(1), 1, ipatrc::NoLines, 0},
      {"51 lines", repeat(umaren(1), 51), ipatTestCodes(1), 1, ipatrc::TooManyLines, 51},
      {"a short line", umaren(1).substr(1), ipatTestCodes(1), 1, ipatrc::TooManyLines, 1},
      {"flag 0", umaren(1), ipatTestCodes(1), 0, ipatrc::BadFlag, 1},
      {"another account's P-ARS",
       umaren(1),
       {ipatTestCodes(1).inetId, ipatTestCodes(1).kanyushaNo, ipatTestCodes(1).anshoNo, ipatTestCodes(2).parsNo},
       1,
       ipatrc::WrongCodes,
       1},
      {"no account", umaren(1), ipatTestCodes(3), 1, ipatrc::WrongCodes, 1},
      {"a short INET-ID", umaren(1), {"AB10001", "12345671", "9011", "5178"}, 1, ipatrc::WrongCodes, 1},
      {"empty codes", umaren(1), {}, 1, ipatrc::WrongCodes, 1},
  };
  for (const auto& c : cases) {
    // Calls the library directly, because the helper can only pass a matching set of codes.
    EXPECT_EQ(lib.bet(c.codes, c.lines, c.flag, answer), c.code) << c.what;
    EXPECT_EQ(answer.amount, 0) << c.what;
    EXPECT_EQ(answer.marks, std::string(c.marks, '9')) << c.what;
  }
  // 50 lines are the most one call takes.
  EXPECT_EQ(bet(repeat(umaren(1), 50)), ipatrc::Ok);
  EXPECT_EQ(answer.marks, std::string(50, '0'));
  // 50 lines of 100 yen cost 5000. That exactly 5000 remain also shows that none of the refused
  // calls above touched the balance.
  EXPECT_EQ(service.balance("one"), 5000);
}

TEST_F(FileIpatLibraryTest, WhatARetryCannotMendIsOfTheStopClass) {
  // A new code of this class has to keep an 8 as the fifth of its seven digits; the sign does not
  // matter, as fifthDigit() drops it.
  for (int32_t code : {ipatrc::WrongCodes, ipatrc::OverBalance, ipatrc::SalesClosed, ipatrc::NoService,
                       ipatrc::BadLines, ipatrc::NoLines, ipatrc::TooManyLines, ipatrc::BadFlag})
    EXPECT_EQ(fifthDigit(code), '8') << code;
  // These two are the failures that a later attempt may get past.
  for (int32_t code : {ipatrc::Communication, ipatrc::SystemError}) EXPECT_NE(fifthDigit(code), '8') << code;
}

TEST_F(FileIpatLibraryTest, CaptionsComeFromOneTable) {
  EXPECT_EQ(lib.errorCaption(ipatrc::OverBalance), "購入限度額を超えるため購入できません");
  EXPECT_EQ(lib.errorCaption(ipatrc::NoService), ipatErrorCaption(ipatrc::NoService));
  // A code without a caption is put into the text itself, so the number is not lost.
  EXPECT_EQ(lib.errorCaption(-12345), "不明なエラーです（コード=-12345）");
  // Captions need no service folder, so even the NoService answer can be put into words.
  FileIpatLibrary none(dir.file("missing"), settings());
  EXPECT_EQ(none.errorCaption(ipatrc::WrongCodes), ipatErrorCaption(ipatrc::WrongCodes));
}

TEST_F(FileIpatLibraryTest, WithoutAServiceFolderEveryCallSaysSo) {
  FileIpatLibrary none(dir.file("missing"), settings());
  EXPECT_EQ(none.bet(ipatTestCodes(1), umaren() + umaren(), 1, answer), ipatrc::NoService);
  // The lines are still counted when there is no service: two sent, two marks.
  EXPECT_EQ(answer.marks, "99");
  EXPECT_EQ(none.instantDeposit(ipatTestCodes(1)), ipatrc::NoService);
  // A refused call leaves nothing behind, neither the service folder nor a settings file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
  EXPECT_FALSE(std::filesystem::exists(settings()));
}

TEST_F(FileIpatLibraryTest, TheServiceFolderOfTheSettings) {
  ::unsetenv("TWRT_JRABET_DIR");
  EXPECT_EQ(ipatServiceFolder(), "");
  // Built without a folder, this library looks the folder up at each call. The same object
  // therefore answers NoService, then Ok once a folder is stored, then NoService again when the
  // environment names another one.
  FileIpatLibrary program;
  EXPECT_EQ(program.bet(ipatTestCodes(1), umaren(), 1, answer), ipatrc::NoService);
  storeIpatServiceFolder(service.folder());
  EXPECT_EQ(ipatServiceFolder(), service.folder());
  EXPECT_EQ(program.settingFile(), home.appFile("kpbetsetting.ini"));
  EXPECT_EQ(program.bet(ipatTestCodes(1), umaren(), 1, answer), ipatrc::Ok);
  EXPECT_TRUE(std::filesystem::exists(home.appFile("kpbetsetting.ini")));
  // The link folders keep their own settings beside it.
  EXPECT_EQ(storedLinkFolder(LinkKind::JVLink), "");
  ::setenv("TWRT_JRABET_DIR", dir.file("other").c_str(), 1);
  // The environment variable wins over the stored folder. It belongs to the whole process, so it
  // is removed again at the end, or later tests would find it.
  EXPECT_EQ(ipatServiceFolder(), dir.file("other"));
  EXPECT_EQ(program.bet(ipatTestCodes(1), umaren(), 1, answer), ipatrc::NoService);
  ::unsetenv("TWRT_JRABET_DIR");
}

TEST_F(FileIpatLibraryTest, TheSettingsFileHoldsAnInetIdHashAndGoesWithTheAccount) {
  EXPECT_EQ(bet(umaren()), ipatrc::Ok);
  ASSERT_TRUE(std::filesystem::exists(settings()));
  const std::string text = test::readFile(settings());
  // The marker that opens an Argon2 hash in its encoded form.
  EXPECT_NE(text.find("$argon2"), std::string::npos);
  EXPECT_EQ(text.find(ipatTestCodes(1).inetId), std::string::npos);
  EXPECT_EQ(service.journalLines("settings made").size(), 1u);
  EXPECT_EQ(bet(umaren()), ipatrc::Ok);
  // The shorter search text matches both "settings made" and "settings replaced", so a count of
  // one shows that the second bet of the same account left the file alone.
  EXPECT_EQ(service.journalLines("settings").size(), 1u);
  // Another account without the file deleted first, and then with it deleted.
  bet(umaren(), 2);
  // Account two has no money for this bet, so its result is not checked; the settings file changes
  // hands all the same.
  EXPECT_EQ(service.journalLines("settings replaced").size(), 1u);
  std::filesystem::remove(settings());
  bet(umaren(), 1);
  // With the file gone there is nothing to replace, so account one makes it anew, for the second
  // time in this journal.
  EXPECT_EQ(service.journalLines("settings made").size(), 2u);
}

TEST_F(FileIpatLibraryTest, InstantDepositAddsTheAccountsDeposit) {
  EXPECT_EQ(lib.instantDeposit(ipatTestCodes(1)), ipatrc::Ok);
  EXPECT_EQ(service.balance("one"), 15000);
  EXPECT_EQ(lib.instantDeposit(ipatTestCodes(2)), ipatrc::Ok);
  // Account two was set up without a deposit sum: the call succeeds and adds nothing.
  EXPECT_EQ(service.balance("two"), 0);
  EXPECT_EQ(lib.instantDeposit(ipatTestCodes(3)), ipatrc::WrongCodes);
  EXPECT_EQ(service.journalLines("deposit(AB1*****) = 0 amount=5000").size(), 1u);
}

struct FundsCase {
  const char* key;
  const char* value;
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside the struct. It lets
// a failing case show as Balance=-2 and not as raw bytes.
void PrintTo(const FundsCase& c, std::ostream* os) { *os << c.key << "=" << c.value; }

TEST_F(FileIpatLibraryTest, FundsOutsideZeroToATrillionYenAreADamagedFile) {
  // Values just outside the range, the two ends of a 64-bit integer, where careless adding would
  // overflow, and text that is only partly a number.
  for (const FundsCase& c : {FundsCase{"Balance", "-2"}, FundsCase{"Balance", "1000000000001"},
                             FundsCase{"Balance", "9223372036854775807"}, FundsCase{"Balance", "12x"},
                             FundsCase{"Deposit", "-1"}, FundsCase{"Deposit", "1000000000001"},
                             FundsCase{"Deposit", "-9223372036854775808"}}) {
    SCOPED_TRACE(::testing::PrintToString(c));
    // Sets both sums right again, so that each round has a single damaged value.
    service.account("one", ipatTestCodes(1), 10000, 5000);
    {
      // Writes past the builder straight into the file. The object lives in its own block and is
      // flushed there, before the library reads the file.
      IniFile accounts(service.file("accounts.ini"), IniFile::Options{0600, true});
      accounts.writeString("one", c.key, c.value);
      accounts.flush();
    }
    // Taken after the damage, so the comparison shows that a refused bet does not rewrite or
    // repair the file.
    const std::string before = test::readFile(service.file("accounts.ini"));
    // Counted anew each round, because the Deposit cases do buy a line.
    const std::size_t bought = service.boughtLines().size();
    // A bet works with the balance alone, so a damaged deposit sum does not stop it.
    EXPECT_EQ(bet(umaren()), std::string(c.key) == "Balance" ? ipatrc::SystemError : ipatrc::Ok);
    if (std::string(c.key) == "Balance") {
      EXPECT_EQ(service.boughtLines().size(), bought);
      EXPECT_EQ(test::readFile(service.file("accounts.ini")), before);
    }
    // Read again because in the Deposit cases the bet has rightly changed the balance.
    const std::string afterBet = test::readFile(service.file("accounts.ini"));
    // A deposit needs both sums, so damage to either one stops it.
    EXPECT_EQ(lib.instantDeposit(ipatTestCodes(1)), ipatrc::SystemError);
    EXPECT_EQ(test::readFile(service.file("accounts.ini")), afterBet);
  }
}

TEST_F(FileIpatLibraryTest, ABalanceMayReachATrillionYenAndNoMore) {
  // 5000 yen below the limit: the first deposit lands exactly on a trillion and is accepted, the
  // second would pass it and changes nothing.
  service.account("one", ipatTestCodes(1), 1'000'000'000'000 - 5000, 5000);
  EXPECT_EQ(lib.instantDeposit(ipatTestCodes(1)), ipatrc::Ok);
  EXPECT_EQ(service.balance("one"), 1'000'000'000'000);
  EXPECT_EQ(lib.instantDeposit(ipatTestCodes(1)), ipatrc::SystemError);
  EXPECT_EQ(service.balance("one"), 1'000'000'000'000);
  EXPECT_EQ(bet(umaren()), ipatrc::Ok);
  EXPECT_EQ(service.balance("one"), 1'000'000'000'000 - 300);
  // The account now holds 999999999700 yen, more than the answer's field can take, so the field
  // shows its highest value. The file keeps the exact sum.
  EXPECT_EQ(answer.balance, INT32_MAX);
}

TEST_F(FileIpatLibraryTest, AScriptedResultAnswersWithoutBuying) {
  service.script("bet", "Result", "-899");
  EXPECT_EQ(bet(umaren()), -899);
  EXPECT_EQ(answer.amount, 0);
  EXPECT_EQ(answer.marks, "9");
  EXPECT_EQ(service.balance("one"), 10000);
  // Even a scripted success buys nothing: the caller sees 0 while amount and balance stay as they
  // were.
  service.script("bet", "Result", "0");
  EXPECT_EQ(bet(umaren()), 0);
  EXPECT_EQ(answer.amount, 0);
  EXPECT_TRUE(service.boughtLines().empty());
}

TEST_F(FileIpatLibraryTest, AGhostBuysAndThenAnswersFailure) {
  // The opposite of Result: the line is bought and paid for, yet the caller gets 80 and an answer
  // that looks like a failed call. Only the balance and the journal show the purchase.
  service.script("bet", "Ghost", "80");
  EXPECT_EQ(bet(umaren()), 80);
  EXPECT_EQ(answer.amount, 0);
  EXPECT_EQ(answer.fourth, 0);
  EXPECT_EQ(answer.marks, "9");
  EXPECT_EQ(service.balance("one"), 9700);
  EXPECT_EQ(service.boughtLines(), std::vector<std::string>{umaren()});
  service.script("bet", "Ghost", "");
  EXPECT_EQ(bet(umaren()), ipatrc::SystemError);
}

TEST_F(FileIpatLibraryTest, ScriptedMarksAmountAndResultAfterWork) {
  // With Marks the work is done as scripted: the line marked 0 is bought for 100 yen, the one
  // marked 9 is not, and 809 comes back as Partial.
  service.script("bet", "Marks", "09").script("bet", "Result", "809");
  EXPECT_EQ(bet(umaren(1) + umaren(2)), ipatrc::Partial);
  EXPECT_EQ(answer.marks, "09");
  EXPECT_EQ(answer.amount, 100);
  EXPECT_EQ(service.boughtLines(), std::vector<std::string>{umaren(1)});
  // Amount changes only what is reported. The line is still paid for, which with the 100 yen
  // before leaves 9800.
  service.clearScript().script("bet", "Amount", "0");
  EXPECT_EQ(bet(umaren(1)), ipatrc::Ok);
  EXPECT_EQ(answer.amount, 0);
  EXPECT_EQ(answer.marks, "0");
  EXPECT_EQ(service.balance("one"), 9800);
}

TEST_F(FileIpatLibraryTest, AfterAndTimesChooseTheScriptedCalls) {
  // The first call passes, the next two get the script, and the fourth works again. Two real
  // purchases of 100 yen leave 9800.
  service.script("bet", "Result", "900").script("bet", "After", "1").script("bet", "Times", "2");
  std::vector<int32_t> codes;
  for (int i = 0; i < 4; ++i) codes.push_back(bet(umaren(1)));
  EXPECT_EQ(codes, (std::vector<int32_t>{0, 900, 900, 0}));
  EXPECT_EQ(service.balance("one"), 9800);
}

TEST_F(FileIpatLibraryTest, AFaultRaises) {
  service.script("deposit", "Fault", "access violation");
  EXPECT_THROW(lib.instantDeposit(ipatTestCodes(1)), IpatLibraryFault);
  service.script("caption", "Fault", "");
  EXPECT_THROW(lib.errorCaption(0), IpatLibraryFault);
  // The journal has the entry although the call ended in an exception.
  EXPECT_EQ(service.journalLines("raised access violation").size(), 1u);
}

TEST_F(FileIpatLibraryTest, AnUnreadableAccountFileIsASystemError) {
  std::filesystem::remove(service.file("accounts.ini"));
  // A folder in the file's place cannot be read by anyone, whereas taking away permissions would
  // not stop root.
  std::filesystem::create_directory(service.file("accounts.ini"));
  EXPECT_EQ(bet(umaren()), ipatrc::SystemError);
  EXPECT_EQ(answer.marks, "9");
  EXPECT_NE(fifthDigit(ipatrc::SystemError), '8');
}

TEST_F(FileIpatLibraryTest, TheLibraryInUseCanBeReplaced) {
  FileIpatLibrary* mine = &lib;
  // The library in use is only pointed at, not owned. It has to be taken out again before the
  // fixture is destroyed, or the pointer would dangle.
  setIpatLibrary(mine);
  EXPECT_EQ(&ipatLibrary(), mine);
  setIpatLibrary(nullptr);
  EXPECT_NE(&ipatLibrary(), mine);
}

}  // namespace
