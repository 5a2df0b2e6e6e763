/*
 * Runs the folder and file routines on real directories inside a temporary home, then looks at
 * what is left, what went to the trash and whether the targets of links survived. Each folder test
 * that needs a tree builds a fresh one, since the routines destroy it. The window tests look up
 * forms by object name and check that waiting keeps Qt events flowing, both in real time and with
 * an installed fake waiter.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "frame/UnitGeneral.h"
#include "support/FakeClock.h"
#include "support/FakeWaiter.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;
using twrt::test::readFile;
using twrt::test::TempHome;
using twrt::test::writeFile;

namespace {

// Lists one level only, with hidden entries and links under their own names. A missing folder
// makes directory_iterator throw.
std::set<std::string> names(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// symlink_status does not follow links, so a dangling link counts as present; fs::exists(path)
// alone would report it as missing.
bool present(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

// A work folder with plain files, a hidden file, a sub-folder, links to a file, to a folder and to
// nothing, and the links' targets outside it.
struct Tree {
  // work and outside are built from root, so root must stay declared before them: members are
  // initialised in the order of declaration.
  explicit Tree(const TempHome& home) : root(home.root() + "/tree"), work(root + "/work"), outside(root + "/outside") {
    writeFile(work + "/a.txt", "a");
    writeFile(work + "/b.DAT", "b");
    writeFile(work + "/.hidden", "h");
    writeFile(work + "/sub/inner.txt", "i");
    writeFile(outside + "/target.txt", "t");
    writeFile(outside + "/dir/keep.txt", "k");
    fs::create_symlink(outside + "/target.txt", work + "/linkToFile");
    fs::create_directory_symlink(outside + "/dir", work + "/linkToDir");
    fs::create_symlink(root + "/nowhere", work + "/dangling");
  }
  void expectTargetsUntouched() const {
    EXPECT_EQ(readFile(outside + "/target.txt"), "t");
    EXPECT_EQ(readFile(outside + "/dir/keep.txt"), "k");
  }
  std::string root, work, outside;
};

std::string trashFiles(const TempHome& home) { return home.data() + "/Trash/files"; }

}  // namespace

TEST(FolderRoutines, DeleteFolderFilesKeepsHiddenFilesFoldersAndLinkTargets) {
  TempHome home;
  Tree t(home);
  DeleteFolderFiles(t.work);
  // Both plain files and all three links are gone. They were deleted outright, which is why no
  // trash folder appears below.
  EXPECT_EQ(names(t.work), (std::set<std::string>{".hidden", "sub"}));
  EXPECT_EQ(readFile(t.work + "/sub/inner.txt"), "i");
  t.expectTargetsUntouched();
  EXPECT_FALSE(present(trashFiles(home)));
}

TEST(FolderRoutines, DeleteFolderFilesNeverEntersALinkedFolder) {
  TempHome home;
  Tree t(home);
  DeleteFolderFiles(t.work + "/linkToDir");
  // The trailing slash matters: the system resolves "link/" to the folder behind it, so a link
  // check on the unstripped path would miss the link.
  DeleteFolderFiles(t.work + "/linkToDir/");
  t.expectTargetsUntouched();
  EXPECT_TRUE(present(t.work + "/linkToDir"));
  // A missing path and a plain file are both ignored without an error.
  DeleteFolderFiles(t.root + "/missing");
  DeleteFolderFiles(t.work + "/a.txt");
  EXPECT_EQ(readFile(t.work + "/a.txt"), "a");
}

TEST(FolderRoutines, ClearFolderTrashesSubFoldersAndDeletesTheRest) {
  TempHome home;
  Tree t(home);
  // Hidden folders must be cleared too, although DeleteFolderFiles leaves hidden entries alone.
  writeFile(t.work + "/.cache/x", "x");
  ClearFolder(t.work);
  // The folder itself stays and is merely empty.
  EXPECT_TRUE(names(t.work).empty());
  EXPECT_EQ(readFile(trashFiles(home) + "/sub/inner.txt"), "i");
  EXPECT_EQ(readFile(trashFiles(home) + "/.cache/x"), "x");
  // Links are removed themselves, never trashed nor followed.
  EXPECT_EQ(names(trashFiles(home)), (std::set<std::string>{".cache", "sub"}));
  t.expectTargetsUntouched();
}

TEST(FolderRoutines, ClearFolderOfALinkLeavesItsTargetAlone) {
  TempHome home;
  Tree t(home);
  ClearFolder(t.work + "/linkToDir");
  t.expectTargetsUntouched();
  EXPECT_FALSE(present(trashFiles(home)));
}

TEST(FolderRoutines, DeleteFolderMovesTheFolderToTheTrash) {
  TempHome home;
  Tree t(home);
  // The trailing slash must not reach the name in the trash, which is "sub"; the last component of
  // "sub/" would be empty.
  DeleteFolder(t.work + "/sub/");
  EXPECT_FALSE(present(t.work + "/sub"));
  EXPECT_EQ(readFile(trashFiles(home) + "/sub/inner.txt"), "i");

  // A link is removed itself, without a copy in the trash.
  DeleteFolder(t.work + "/linkToDir");
  EXPECT_FALSE(present(t.work + "/linkToDir"));
  t.expectTargetsUntouched();
  EXPECT_EQ(names(trashFiles(home)), (std::set<std::string>{"sub"}));

  // Not a folder, or not there: nothing happens.
  DeleteFolder(t.work + "/a.txt");
  DeleteFolder(t.root + "/missing");
  EXPECT_EQ(readFile(t.work + "/a.txt"), "a");

  // The folder moves as a whole, so its hidden file goes along, and the links inside move as
  // links.
  DeleteFolder(t.work);
  EXPECT_FALSE(present(t.work));
  EXPECT_EQ(readFile(trashFiles(home) + "/work/.hidden"), "h");
  t.expectTargetsUntouched();
}

TEST(FolderRoutines, ForceFile) {
  TempHome home;
  const std::string path = home.root() + "/db/JRA/O1/2024/0105.DAT";
  // The missing parent folders are created along with the empty file.
  EXPECT_EQ(ForceFile(path), 1);
  EXPECT_EQ(readFile(path), "");
  writeFile(path, "kept");
  // The result is 1 for an existing file as well, so it does not tell whether the file was new.
  EXPECT_EQ(ForceFile(path), 1);
  EXPECT_EQ(readFile(path), "kept");
  // A dangling link is left as it is; nothing is made at its target.
  fs::create_symlink(home.root() + "/target", home.root() + "/link");
  EXPECT_EQ(ForceFile(home.root() + "/link"), 1);
  EXPECT_FALSE(present(home.root() + "/target"));
  // The parent here is a plain file, so no folder can be made and the result is 0.
  EXPECT_EQ(ForceFile(path + "/below-a-file"), 0);
}

// ---------------------------------------------------------------------------------------------
// Windows

TEST(WindowRoutines, IsFormOpenFindsTopLevelAndMdiChildren) {
  QMainWindow main;
  main.setObjectName("frmMain");
  auto* area = new QMdiArea;
  main.setCentralWidget(area);
  auto* child = new QWidget;
  child->setObjectName("frmAutoHandle");
  QMdiSubWindow* sub = area->addSubWindow(child);
  // None of these windows has been shown: a form counts as open while it exists, visible or not.
  EXPECT_TRUE(IsFormOpen("frmMain"));
  EXPECT_TRUE(IsFormOpen("frmAutoHandle"));
  EXPECT_FALSE(IsFormOpen("frmShushiKanri"));
  {
    QWidget alone;
    alone.setObjectName("frmBakenSimulation");
    EXPECT_TRUE(IsFormOpen("frmBakenSimulation"));
  }
  EXPECT_FALSE(IsFormOpen("frmBakenSimulation"));
  // Deleting the sub-window also deletes the form inside it, through Qt's parent ownership.
  delete sub;
  EXPECT_FALSE(IsFormOpen("frmAutoHandle"));
  // An empty name must match nothing, even though the MDI area has no object name.
  EXPECT_FALSE(IsFormOpen(""));
}

TEST(WindowRoutines, WaitProcessesEventsUntilTheTimeHasPassed) {
  bool fired = false;
  QTimer::singleShot(5, [&] { fired = true; });
  QElapsedTimer elapsed;
  elapsed.start();
  WaitWithMessages(40);
  EXPECT_GE(elapsed.elapsed(), 40);
  EXPECT_TRUE(fired);
}

TEST(WindowRoutines, AnInstalledWaiterTakesTheWait) {
  twrt::test::FakeClock clock(twrt::test::at(2024, 1, 6, 10, 0, 0));
  bool fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  {
    // The waiter moves the fake clock by each wait: 60 s and 3 s take 10:00:00 to 10:01:03.
    twrt::test::FakeWaiter waiter(&clock);
    QElapsedTimer elapsed;
    elapsed.start();
    WaitWithMessages(60000);
    WaitWithMessages(3000);
    // Real waits would last 63 s, so this limit tells them from faked ones even on a slow machine.
    EXPECT_LT(elapsed.elapsed(), 30000);
    EXPECT_EQ(waiter.waits, (std::vector<int>{60000, 3000}));
  }
  // Nothing else here runs the event loop, so the faked wait must still have processed events.
  EXPECT_TRUE(fired);
  EXPECT_EQ(twrt::now(), twrt::test::at(2024, 1, 6, 10, 1, 3));
}
