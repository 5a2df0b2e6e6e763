// The real-time day folder after a flush cut off between its renames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "datalink/ClassSokuhoDay.h"
#include "frame/ClassErrorLog.h"
#include "platform/ResultCodes.h"
#include "support/JVRecordBuilder.h"
#include "support/TempHome.h"

using namespace twrt;
namespace tj = twrt::test::jv;
namespace fs = std::filesystem;

namespace {

const Date kDay{2024, 1, 6};
const TSokuhoPolicy kPolicy{"ClassTablesJV", datapath::Org::JRA, [](std::string_view, int) { return false; }};

// The end of the process at a chosen point: nothing of the flush runs after it.
struct Killed {};

std::string jockey(int raceNo, int kishu) {
  tj::JC r;
  r.dataKubun('1').makeDate(kDay).race(kDay, "05", raceNo).kaiji(1).nichiji(2);
  r.happyo(1, 6, 9, 30).umaban(3).bamei("ウマ").after(57, kishu, "新騎手").before(57, 1170, "旧騎手");
  const std::string record = r.bytes();
  return record.substr(0, record.size() - 2);
}

struct SokuhoDayRestore : ::testing::Test {
  test::TempHome home;
  TErrorLog errors{false};
  SokuhoDayRestore() { ErrorLog = &errors; }
  ~SokuhoDayRestore() override { ErrorLog = nullptr; }

  std::string day() const { return home.appFile("Sokuho/20240106"); }
  std::unique_ptr<TSokuhoDay> writer() const {
    auto w = std::make_unique<TSokuhoDay>(home.app(), kPolicy);
    w->Pause = [](int) {};
    return w;
  }
  // The names in the Sokuho folder, and the day folder's files and sub-folders with their contents.
  std::vector<std::string> tree() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(home.appFile("Sokuho"))) {
      std::string name = fs::relative(e.path(), home.appFile("Sokuho")).string();
      if (e.is_regular_file()) name += " = " + test::readFile(e.path().string());
      out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // A day folder that an earlier flush wrote: one day file and a sub-folder of the day.
  void earlierFlush() {
    fs::create_directories(day() + "/keep");
    test::writeFile(day() + "/JC0501.dat", "old\r\n");
    test::writeFile(day() + "/keep/note.txt", "x");
  }
};

const std::vector<std::string> kOld = {"20240106", "20240106/JC0501.dat = old\r\n", "20240106/keep",
                                       "20240106/keep/note.txt = x"};

struct KillCase {
  int rename;  // the rename of the flush before which the process ends (1: day folder away, 2: fresh one in,
               // 3: the sub-folder over)
  bool newFiles;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << "before rename " << c.rename; }

struct SokuhoDayKilled : SokuhoDayRestore, ::testing::WithParamInterface<KillCase> {
  std::vector<std::string> newTree() const {
    return {"20240106", "20240106/JC0511.dat = " + jockey(11, 1088) + "\r\n", "20240106/keep",
            "20240106/keep/note.txt = x"};
  }
  void killedFlush() {
    earlierFlush();
    auto w = writer();
    ASSERT_EQ(w->Begin(kDay), rc::Ok);
    ASSERT_EQ(w->Add(jockey(11, 1088)), rc::Ok);
    int renames = 0;
    w->RenameHook = [&](const std::string&, const std::string&) {
      if (++renames == GetParam().rename) throw Killed{};
    };
    EXPECT_THROW(w->Flush(kDay), Killed);
    ASSERT_EQ(renames, GetParam().rename);
  }
};

TEST_P(SokuhoDayKilled, AReadRestoresTheNewestCompleteFolder) {
  killedFlush();
  TSokuhoDay::Restore(home.app(), "20240106");
  EXPECT_EQ(tree(), GetParam().newFiles ? newTree() : kOld);
  // Nothing more to do the next time.
  TSokuhoDay::Restore(home.app(), "20240106");
  EXPECT_EQ(tree(), GetParam().newFiles ? newTree() : kOld);
}

TEST_P(SokuhoDayKilled, TheNextRunsFlushFindsItsDayWhole) {
  killedFlush();
  auto w = writer();
  ASSERT_EQ(w->Begin(kDay), rc::Ok);
  EXPECT_EQ(tree(), GetParam().newFiles ? newTree() : kOld);
  ASSERT_EQ(w->Add(jockey(12, 1001)), rc::Ok);
  ASSERT_EQ(w->Flush(kDay), rc::Ok);
  EXPECT_EQ(tree(), (std::vector<std::string>{"20240106", "20240106/JC0512.dat = " + jockey(12, 1001) + "\r\n",
                                              "20240106/keep", "20240106/keep/note.txt = x"}));
  EXPECT_TRUE(errors.lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Renames, SokuhoDayKilled,
                         ::testing::Values(KillCase{1, false}, KillCase{2, true}, KillCase{3, true}));

TEST_F(SokuhoDayRestore, AFreshFolderAloneIsNoCompleteOne) {
  // Cut off while its files were written: the day folder stays as it was.
  earlierFlush();
  test::writeFile(home.appFile("Sokuho/.20240106.new/JC0511.dat"), "half");
  TSokuhoDay::Restore(home.app(), "20240106");
  EXPECT_EQ(tree(), kOld);

  // Without a day folder the old one comes back.
  fs::rename(day(), home.appFile("Sokuho/.20240106.old"));
  test::writeFile(home.appFile("Sokuho/.20240106.new"), "not a folder");
  TSokuhoDay::Restore(home.app(), "20240106");
  EXPECT_EQ(tree(), kOld);
}

TEST_F(SokuhoDayRestore, NothingLeftOverTouchesNothing) {
  earlierFlush();
  test::writeFile(home.appFile("Sokuho/.20240107.new/JC0511.dat"), "another day");
  TSokuhoDay::Restore(home.app(), "20240106");
  std::vector<std::string> expected = kOld;
  expected.insert(expected.begin(), {".20240107.new", ".20240107.new/JC0511.dat = another day"});
  EXPECT_EQ(tree(), expected);
}

}  // namespace
