#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frame/ClassErrorLog.h"
#include "history/UnitTohyoTaihi.h"
#include "platform/FileAppend.h"
#include "support/ErrorEntries.h"
#include "support/FakeClock.h"
#include "support/KillPoints.h"
#include "support/TempHome.h"
#include "support/TohyoLogRows.h"

using namespace twrt;
using namespace twrt::test;
using namespace twrt::test::tohyolog;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

const std::string kRow = kJraRow;                   // 15 fields
const std::string kTorn = kJraRow.substr(0, 60);    // 8 fields, cut in the race number
const std::string kTorn2 = kJraRow.substr(0, 30);   // 2 fields
const std::string kTornText = "壊れた最終行を退避しました";
const std::string kNoAccount = kJraRow.substr(0, kJraRow.size() - 1);  // 15 fields, cut before its account
const std::string kNuls(12, '\0');                                   // as a power cut leaves them
// A settled row: 24 fields.
const std::string kSettled = kJraRow + ",1,300,1,0,0,0,0,0,0";

TEST(TohyoTornTail, TheLastRowsCutShortFromTheFirstOfThem) {
  struct Case {
    std::string bytes;
    std::optional<std::size_t> at;
    Lines rows;
    std::size_t first = 0, last = 0;
  } cases[] = {
      {"", std::nullopt, {}},
      {kRow + "\r\n", std::nullopt, {}},
      {kRow, std::nullopt, {}},  // whole, only its line end missing
      {kRow + "\r\n" + kTorn, kRow.size() + 2, {kTorn}, 2, 2},
      {kRow + "\r\n" + kTorn + "\r\n", kRow.size() + 2, {kTorn}, 2, 2},
      {kRow + "\r\n" + kTorn + "\r", kRow.size() + 2, {kTorn}, 2, 2},
      {kRow + "\r\n" + kTorn + "\r\n\r\n" + kTorn2 + "\r\n\r\n", kRow.size() + 2, {kTorn, kTorn2}, 2, 4},
      // An empty line before the first torn row stays.
      {kRow + "\r\n\r\n" + kTorn, kRow.size() + 4, {kTorn}, 3, 3},
      // A torn row with a whole one after it is no tail.
      {kTorn + "\r\n" + kRow + "\r\n", std::nullopt, {}},
      {kRow + "\r\n\r\n", std::nullopt, {}},
      {kTorn + "\n" + kTorn2, 0, {kTorn, kTorn2}, 1, 2},
      // A last row without its line end is whole only with every field and its account.
      {kRow + "\r\n" + kNoAccount, kRow.size() + 2, {kNoAccount}, 2, 2},
      {kRow + "\r\n" + kNoAccount + "\r\n", kRow.size() + 2, {kNoAccount}, 2, 2},
      {kRow + "\r\n" + kNoAccount + "7", kRow.size() + 2, {kNoAccount + "7"}, 2, 2},
      {kRow + "\r\n" + kSettled, std::nullopt, {}},
      {kRow + "\r\n" + kSettled.substr(0, kSettled.size() - 1), kRow.size() + 2, {kSettled.substr(0, kSettled.size() - 1)}, 2, 2},
      {kRow + "\r\n" + kRow + ",1,300", kRow.size() + 2, {kRow + ",1,300"}, 2, 2},
      // NUL bytes at the end belong to the tail; alone they hold no row.
      {kRow + "\r\n" + kNuls, kRow.size() + 2, {}},
      {kRow + kNuls, kRow.size(), {}},
      {kRow + "\r\n" + kTorn + kNuls, kRow.size() + 2, {kTorn}, 2, 2},
      {kRow + "\r\n" + kTorn + "\r\n" + kNuls, kRow.size() + 2, {kTorn}, 2, 2},
      {kRow + "\r\n" + kNoAccount + kNuls, kRow.size() + 2, {kNoAccount}, 2, 2},
      {kNuls, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::optional<TohyoTornTail> tail = FindTohyoTornTail(c.bytes);
    ASSERT_EQ(tail.has_value(), c.at.has_value());
    if (!tail) continue;
    EXPECT_EQ(tail->at, *c.at);
    EXPECT_EQ(tail->rows, c.rows);
    EXPECT_EQ(tail->firstLine, c.first);
    EXPECT_EQ(tail->lastLine, c.last);
  }
}

// Cut at every byte of its last row, a file's tail is that row's start until the row is whole.
TEST(TohyoTornTail, ACutAtEveryByteOfTheLastRow) {
  const std::string other = kJraRow.substr(0, kJraRow.size() - 1) + "1";
  for (const std::string& last : {kRow, kSettled})
    for (std::size_t n = 0; n <= last.size() + 2; ++n)
      for (const bool nuls : {false, true}) {
        SCOPED_TRACE(std::to_string(n) + (nuls ? " with NULs" : ""));
        const std::string cut = (last + "\r\n").substr(0, n);
        const std::optional<TohyoTornTail> tail = FindTohyoTornTail(other + "\r\n" + cut + (nuls ? kNuls : ""));
        // The start of a settled row as long as the row the vote log wrote is that row.
        const bool whole = n == 0 || n >= last.size() || cut == kRow;
        ASSERT_EQ(tail.has_value(), !whole || nuls);
        if (!tail) continue;
        EXPECT_EQ(tail->at, other.size() + 2 + (whole ? cut.size() : 0));
        EXPECT_EQ(tail->rows, whole ? Lines{} : Lines{cut});
      }
}

TEST(TohyoRowCutShort, FewFieldsOrNoAccount) {
  EXPECT_FALSE(TohyoRowCutShort(""));
  EXPECT_FALSE(TohyoRowCutShort(kRow));
  EXPECT_FALSE(TohyoRowCutShort(kSettled));
  EXPECT_TRUE(TohyoRowCutShort(kTorn));
  EXPECT_TRUE(TohyoRowCutShort(kNoAccount));
  EXPECT_TRUE(TohyoRowWhole(kRow));
  EXPECT_TRUE(TohyoRowWhole(kSettled));
  EXPECT_FALSE(TohyoRowWhole(kNoAccount));
  EXPECT_FALSE(TohyoRowWhole(kNoAccount + "0"));
  EXPECT_FALSE(TohyoRowWhole(kNoAccount + "6"));
  EXPECT_FALSE(TohyoRowWhole(kRow + ",1"));
}

struct TohyoTaihiTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 3, 2, 15, 38, 0)};
  TErrorLog errors{false};

  TohyoTaihiTest() {
    errors.SetShowDialog(false);
    ErrorLog = &errors;
    fs::create_directories(folder());
  }
  ~TohyoTaihiTest() override {
    setAppendWriteForTest(nullptr);
    setTohyoTaihiStepForTest(nullptr);
    ErrorLog = nullptr;
  }
  std::string folder() const { return home.appFile("TohyoLog/2024/03"); }
  std::string file() const { return folder() + "/skjra20240302.txt"; }
  std::string companion() const { return TohyoDamagedFile(file()); }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder())) out.insert(e.path().filename().string());
    return out;
  }
  std::string prepare() { return PrepareTohyoAppend(file(), companion(), "投票関連処理 - 投票履歴データ振分", &errors); }
};

TEST_F(TohyoTaihiTest, AFileIsMadeReadyForWholeRows) {
  struct Case {
    std::optional<std::string> bytes;
    std::string front, after, setAside, detail;
  } cases[] = {
      {std::nullopt, "", "", "", ""},
      {kRow, "\r\n", kRow, "", ""},
      {kRow + "\r", "\n", kRow + "\r", "", ""},
      {kRow + "\r\n" + kTorn, "", kRow + "\r\n", kTorn + "\r\n", "2行目 → "},
      {kRow + "\r\n" + kTorn + "\r\n\r\n" + kTorn2, "", kRow + "\r\n", kTorn + "\r\n" + kTorn2 + "\r\n", "2行目～4行目 → "},
      {kRow + "\r\n" + kNoAccount, "", kRow + "\r\n", kNoAccount + "\r\n", "2行目 → "},
      {kRow + "\r\n" + kTorn + kNuls, "", kRow + "\r\n", kTorn + "\r\n", "2行目 → "},
      // NUL bytes alone are cut off without a trace.
      {kRow + "\r\n" + kNuls, "", kRow + "\r\n", "", ""},
      {kRow + kNuls, "\r\n", kRow, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.value_or("(none)"));
    fs::remove_all(folder());
    fs::create_directories(folder());
    if (c.bytes) writeFile(file(), *c.bytes);
    writeFile(companion(), "earlier\r\n");
    const int before = entriesInLogFile(errors, kTornText);
    const std::string detail = "詳細 : " + file() + " " + c.detail + companion();
    const int detailBefore = entriesInLogFile(errors, detail);
    EXPECT_EQ(prepare(), c.front);
    EXPECT_EQ(fs::exists(file()), c.bytes.has_value());
    if (c.bytes) {
      EXPECT_EQ(readFile(file()), c.after);
    }
    EXPECT_EQ(readFile(companion()), "earlier\r\n" + c.setAside);
    EXPECT_EQ(entriesInLogFile(errors, kTornText) - before, c.setAside.empty() ? 0 : 1);
    if (!c.detail.empty()) {
      EXPECT_EQ(entriesInLogFile(errors, detail) - detailBefore, 1);
    }
    const std::set<std::string> files = c.bytes ? std::set<std::string>{"skjra20240302.txt", "skjra20240302.txt.damaged"}
                                                : std::set<std::string>{"skjra20240302.txt.damaged"};
    EXPECT_EQ(names(), files);  // no record left
  }
}

// A kill at any write or step of the set-aside, also half-way through a write: the next writer finishes it, the
// rows reach the companion once and the entry is written once.
TEST_F(TohyoTaihiTest, AKillAtAnyStepIsFinishedOnceAndLoggedOnce) {
  const std::string torn = kRow + "\r\n" + kTorn + "\r\n" + kTorn2;
  auto fixture = [&] {
    fs::remove_all(folder());
    fs::create_directories(folder());
    writeFile(file(), torn);
    writeFile(companion(), "earlier\r\n");
  };
  fixture();
  const int points = killPoints([&] { EXPECT_EQ(prepare(), ""); });
  ASSERT_EQ(points, 4);  // the record, the rows set aside, the cut, the entry
  const std::string clean = readFile(companion());
  ASSERT_EQ(clean, "earlier\r\n" + kTorn + "\r\n" + kTorn2 + "\r\n");
  for (const bool half : {false, true})
    for (int killAt = 1; killAt <= points; ++killAt) {
      SCOPED_TRACE(std::to_string(killAt) + (half ? " half" : ""));
      fixture();
      const int before = entriesInLogFile(errors, kTornText);
      ASSERT_TRUE(killedAt(killAt, half, [&] { prepare(); }));
      EXPECT_EQ(prepare(), "");
      EXPECT_EQ(readFile(file()), kRow + "\r\n");
      EXPECT_EQ(readFile(companion()), clean);
      EXPECT_EQ(entriesInLogFile(errors, kTornText) - before, 1);
      EXPECT_EQ(names(), (std::set<std::string>{"skjra20240302.txt", "skjra20240302.txt.damaged"}));
      // Repeated, nothing more happens.
      EXPECT_EQ(prepare(), "");
      EXPECT_EQ(readFile(companion()), clean);
      EXPECT_EQ(entriesInLogFile(errors, kTornText) - before, 1);
    }
}

// A torn row that is the start of a row about to be appended whole is dropped; the others of its tail are set aside.
TEST_F(TohyoTaihiTest, AFragmentOfARowFiledAfterwardsIsDropped) {
  const std::string other = kJraRow.substr(0, kJraRow.size() - 1) + "1";
  struct Case {
    std::string bytes, setAside, detail;
  } cases[] = {
      {other + "\r\n" + kTorn, "", ""},
      {other + "\r\n" + kNoAccount + kNuls, "", ""},
      {other + "\r\n" + kTorn2 + "\r\n" + "KPBETLOG001_X" + "\r\n" + kTorn, "KPBETLOG001_X\r\n", "3行目 → "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    fs::remove_all(folder());
    fs::create_directories(folder());
    writeFile(file(), c.bytes);
    const int before = entriesInLogFile(errors, kTornText);
    EXPECT_EQ(PrepareTohyoAppend(file(), companion(), "投票関連処理 - 投票履歴データ振分", &errors, {kRow}), "");
    EXPECT_EQ(readFile(file()), other + "\r\n");
    EXPECT_EQ(fs::exists(companion()), !c.setAside.empty());
    EXPECT_EQ(entriesInLogFile(errors, kTornText) - before, c.setAside.empty() ? 0 : 1);
    if (!c.setAside.empty()) {
      EXPECT_EQ(readFile(companion()), c.setAside);
      EXPECT_EQ(entriesInLogFile(errors, "詳細 : " + file() + " " + c.detail + companion()), 1);
    }
  }
}

TEST_F(TohyoTaihiTest, ACompanionThatCannotBeWrittenLeavesEverythingAsItWas) {
  writeFile(file(), kRow + "\r\n" + kTorn);
  fs::create_directories(companion());  // a folder where the companion belongs
  EXPECT_THROW(prepare(), std::runtime_error);
  EXPECT_EQ(readFile(file()), kRow + "\r\n" + kTorn);
  EXPECT_EQ(names(), (std::set<std::string>{"skjra20240302.txt", "skjra20240302.txt.damaged"}));
  EXPECT_EQ(entriesInLogFile(errors, kTornText), 0);
}

}  // namespace
