// The main window under a real window manager (openbox, or the one the run names, on Xvfb at 1366 x 768 with a dock
// of 32 lines): whatever twrt.ini holds, its frame with the title bar lies in the work area; a place that fits stays
// as stored; the place the user drags it to is stored.
// Frames are those the window manager tells (_NET_FRAME_EXTENTS) around the client area it put on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRect>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/FormMain.h"
#include "frame/UnitFormUtility.h"
#include "realx/RealX.h"
#include "support/MainWindowHome.h"

using namespace twrt;
using namespace twrt::test;

namespace {

struct Stored {
  const char* name;
  QRect normal;  // FormMainLeft, FormMainTop, FormMainWidth, FormMainHeight
  bool maximised = false;
};

void PrintTo(const Stored& s, std::ostream* os) { *os << s.name; }

struct MainWindowUnderWindowManager : MainWindowHome {
  void SetUp() override {
    MainWindowHome::SetUp();
    ASSERT_EQ(xSession().workArea(), kWorkArea);
  }
  void Seed(const Stored& s) { MainWindowHome::Seed(s.normal, s.maximised); }
};

// The frame the window manager tells, in the work area, and the client area as large as the stored one where that
// fits (never below the window's minimum), at the stored place moved in no further than needed.
void ExpectInWorkArea(const TfrmMain& w, const ManagedWindow& m, const QRect& stored) {
  ASSERT_TRUE(m.mapped);
  ASSERT_TRUE(m.frameTold);
  EXPECT_GT(m.extents.top(), 0) << "a title bar";
  EXPECT_TRUE(kWorkArea.contains(m.frame())) << "frame " << text(m.frame()) << " in " << text(kWorkArea);
  EXPECT_EQ(qtFrame(&w), m.frame()) << "as Qt knows it";
  const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize());
  const QSize room = kWorkArea.size().shrunkBy(m.extents);
  EXPECT_EQ(m.client.size(), stored.size().boundedTo(room).expandedTo(least)) << text(m.client);
  const QPoint wanted = stored.topLeft() - QPoint(m.extents.left(), m.extents.top());
  const QRect frame = m.frame();
  EXPECT_EQ(frame.left(), std::clamp(wanted.x(), kWorkArea.left(), kWorkArea.right() + 1 - frame.width()));
  EXPECT_EQ(frame.top(), std::clamp(wanted.y(), kWorkArea.top(), kWorkArea.bottom() + 1 - frame.height()));
}

// What a window manager does of its own with a window it maximises and restores: mutter maximises a window that
// covers more than four fifths of the work area when it first maps it, and brings such a window back from being
// maximised smaller; KWin brings a window that it mapped in its normal state back from being maximised to a height
// of its own.
bool MaximisesOfItsOwn(const QRect& frame) {
  return xSession().windowManager() == "mutter" &&
         5LL * frame.width() * frame.height() > 4LL * kWorkArea.width() * kWorkArea.height();
}
bool RestoresWhereItWas(const QRect& frame) {
  return xSession().windowManager() != "kwin" && !MaximisesOfItsOwn(frame);
}

struct RestoredUnderWindowManager : MainWindowUnderWindowManager, ::testing::WithParamInterface<Stored> {};

TEST_P(RestoredUnderWindowManager, ItsFrameLiesInTheWorkAreaAndTheStoredPlacementStays) {
  const Stored& s = GetParam();
  Seed(s);
  bool maximisedByTheWindowManager = false;
  {
    TfrmMain w(nullptr, 0);
    ASSERT_EQ(w.startup(), TfrmMain::Startup::Running);
    w.show();
    ManagedWindow m = settled(&w);
    if (!s.maximised && w.isMaximized()) {
      // The window manager's own choice, with the frame the program placed by.
      maximisedByTheWindowManager = true;
      const QRect placed = fitInArea(s.normal, kTypicalFrameMargins, w.minimumSizeHint().expandedTo(w.minimumSize()),
                                     kWorkArea);
      EXPECT_TRUE(MaximisesOfItsOwn(placed.marginsAdded(kTypicalFrameMargins))) << text(placed);
      EXPECT_TRUE(kWorkArea.contains(m.frame())) << text(m.frame());
      w.close();
    } else {
      EXPECT_EQ(w.isMaximized(), s.maximised);
      if (s.maximised) {
        EXPECT_TRUE(kWorkArea.contains(m.frame())) << text(m.frame());
        w.showNormal();
        m = settled(&w);
      }
      ASSERT_FALSE(w.isMaximized());
      ExpectInWorkArea(w, m, s.normal);
      if (RestoresWhereItWas(m.frame())) {
        // Maximised and restored again, it comes back to the same place.
        const QRect normal = m.client;
        w.showMaximized();
        settled(&w);
        w.showNormal();
        EXPECT_EQ(settled(&w).client, normal);
      }
      w.close();
    }
  }
  // The program's placement is not stored as the user's.
  EXPECT_EQ(StoredNormal(), s.normal);
  EXPECT_EQ(StoredMaximised(), maximisedByTheWindowManager);
}

// A place that fits the frame the window manager draws, at the corners of the work area, is kept as stored, with the
// frame at the same place, start after start.
TEST_F(MainWindowUnderWindowManager, APlaceThatFitsItsFrameStaysOverStarts) {
  Seed({"", {300, 200, 900, 500}});
  QMargins e;
  {
    TfrmMain w(nullptr, 0);
    w.show();
    e = settled(&w).extents;
    w.close();
  }
  const QRect work = kWorkArea.marginsRemoved(e);
  const QRect places[] = {
      {work.topLeft(), QSize(1024, work.height())},
      {work.bottomRight() - QPoint(899, 499), QSize(900, 500)},
  };
  for (const QRect& place : places) {
    SCOPED_TRACE(text(place));
    Seed({"", place});
    for (int start = 1; start <= 3; ++start) {
      SCOPED_TRACE(start);
      TfrmMain w(nullptr, 0);
      w.show();
      const ManagedWindow m = settled(&w);
      EXPECT_FALSE(w.isMaximized());
      EXPECT_EQ(m.client, place);
      EXPECT_EQ(m.frame(), place.marginsAdded(e));
      w.close();
      EXPECT_EQ(StoredNormal(), place);
    }
  }
}

// A window that Qt had moved before the window manager framed it: Qt's widget keeps the frame of that move (none)
// while the window manager tells its frame later, with no move after it. Here the window already stands where the
// program places it by the frame it assumes, so the program's placement sends no move either.
TEST_F(MainWindowUnderWindowManager, FramedAfterQtMovedItItIsPlacedByTheFrameTold) {
  const Stored s{"", {-300, -150, 800, 600}};
  Seed(s);
  TfrmMain w(nullptr, 0);
  ASSERT_EQ(w.startup(), TfrmMain::Startup::Running);
  const QRect byAssumed = fitInArea(s.normal, kTypicalFrameMargins,
                                    w.minimumSizeHint().expandedTo(w.minimumSize()), kWorkArea);
  w.winId();
  w.windowHandle()->setGeometry(byAssumed);
  ASSERT_TRUE(waitUntil([&] { return xSession().managed(&w).client == byAssumed && w.geometry() == byAssumed; },
                        10000));
  QTest::qWait(200);
  w.show();
  ExpectInWorkArea(w, settled(&w), s.normal);
  w.close();
  EXPECT_EQ(StoredNormal(), s.normal);
}

const Stored kStored[] = {
    {"DefaultSizeMaximised", {0, 0, 1024, 740}, true},
    {"DefaultSize", {0, 0, 1024, 740}},
    {"TopUnderTheTitleBar", {300, 12, 800, 600}},
    {"LeftOnTheBorder", {2, 100, 800, 600}},
    {"Negative", {-300, -150, 800, 600}},
    {"LargerThanTheScreen", {0, 0, 1600, 1000}},
    {"LargerThanTheScreenOffTheCorner", {100, 100, 1600, 1000}},
    {"LargerThanTheScreenMaximised", {0, 0, 1600, 1000}, true},
    {"BeyondTheLowerRightCorner", {900, 400, 800, 600}},
    {"WhereItFits", {300, 200, 900, 500}},
};

INSTANTIATE_TEST_SUITE_P(MainWindow, RestoredUnderWindowManager, ::testing::ValuesIn(kStored),
                         [](const auto& info) { return std::string(info.param.name); });

struct Drag {
  const char* name;
  QRect stored;
  QPoint by;
};

struct DraggedUnderWindowManager : MainWindowUnderWindowManager, ::testing::WithParamInterface<Drag> {};

// Drags the title bar of the window by `by` as a user does with the mouse.
void DragTitleBar(const ManagedWindow& m, QPoint by) {
  const QPoint grab(m.frame().left() + m.frame().width() / 3, m.frame().top() + m.extents.top() / 2);
  const QPoint start = grab + QPoint(by.x() > 0 ? 12 : -12, by.y() > 0 ? 12 : -12), to = grab + by;
  const auto n = [](int v) { return std::to_string(v); };
  ASSERT_EQ(runWhileLooping({"xdotool", "mousemove", n(grab.x()), n(grab.y()), "sleep", "0.1", "mousedown", "1",
                             "sleep", "0.1", "mousemove", n(start.x()), n(start.y()), "sleep", "0.1", "mousemove",
                             n(to.x()), n(to.y()), "sleep", "0.2", "mouseup", "1"}),
            0);
}

TEST_P(DraggedUnderWindowManager, TheFirstDragIsStoredAndTheWindowComesBackThere) {
  const Drag& d = GetParam();
  Seed({"", d.stored});
  QRect moved;
  {
    TfrmMain w(nullptr, 0);
    w.show();
    const ManagedWindow before = settled(&w);
    ASSERT_TRUE(before.frameTold);
    DragTitleBar(before, d.by);
    const ManagedWindow after = settled(&w);
    ASSERT_EQ(after.client.topLeft(), before.client.topLeft() + d.by) << text(after.client);
    moved = after.client;
    w.close();
  }
  EXPECT_EQ(StoredNormal(), moved);
  EXPECT_FALSE(StoredMaximised());
  {
    TfrmMain w(nullptr, 0);
    w.show();
    ExpectInWorkArea(w, settled(&w), moved);
    w.close();
  }
  EXPECT_EQ(StoredNormal(), moved);
}

// Away from the edges of the work area, where openbox holds a window back.
const Drag kDrags[] = {
    {"FromTheStoredPlace", {300, 200, 900, 500}, {120, -80}},
    {"FromThePlaceTheProgramMade", {0, 0, 1024, 740}, {80, 0}},
    {"UpAndLeft", {400, 200, 700, 400}, {-150, -100}},
};

INSTANTIATE_TEST_SUITE_P(MainWindow, DraggedUnderWindowManager, ::testing::ValuesIn(kDrags),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
