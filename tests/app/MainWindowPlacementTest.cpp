// The main window on a laptop of 1366 x 768 with a desktop panel: 736 lines are left for windows. Shown or
// restored, the window lies wholly in them, frame and title bar included; what twrt.ini holds stays what the user
// gave.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRect>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/FormMain.h"
#include "frame/ClassConfig.h"
#include "frame/UnitFormUtility.h"
#include "support/MainWindowHome.h"

using namespace twrt;
using namespace twrt::test;

namespace {

const QRect kAvailable(0, 0, 1366, 736);

// A stored placement of the main window.
struct Stored {
  const char* name;
  QRect normal;  // FormMainLeft, FormMainTop, FormMainWidth, FormMainHeight
  bool maximised;
};

struct MainWindowOnLaptop : MainWindowHome {
  void SetUp() override {
    MainWindowHome::SetUp();
    setAvailableAreaForTest(kAvailable);
  }
  void TearDown() override {
    setAvailableAreaForTest({});
    MainWindowHome::TearDown();
  }
  void Seed(const Stored& s) { MainWindowHome::Seed(s.normal, s.maximised); }
};

struct RestoredMainWindow : MainWindowOnLaptop, ::testing::WithParamInterface<Stored> {};

std::string Rect(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST_P(RestoredMainWindow, LiesInTheAvailableAreaAndKeepsTheStoredPlacement) {
  const Stored& s = GetParam();
  Seed(s);
  {
    TfrmMain w(nullptr, 0);
    ASSERT_EQ(w.startup(), TfrmMain::Startup::Running);
    w.show();
    Settle();
    EXPECT_EQ(w.isMaximized(), s.maximised);
    if (w.isMaximized()) {
      w.showNormal();
      Settle();
    }
    ASSERT_FALSE(w.isMaximized());
    // The frame is known here (the test platform draws one), and it lies in the area with the title bar.
    ASSERT_NE(w.frameGeometry(), w.geometry());
    EXPECT_TRUE(kAvailable.contains(w.frameGeometry())) << Rect(w.frameGeometry());
    EXPECT_GT(w.geometry().top(), kAvailable.top());
    // Made smaller only where the stored size does not fit, and never below the window's minimum.
    const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize());
    EXPECT_GE(w.width(), least.width());
    EXPECT_GE(w.height(), least.height());
    EXPECT_EQ(w.width(), std::min(s.normal.width(), kAvailable.width() - (w.frameGeometry().width() - w.width())));
    EXPECT_EQ(w.height(), std::min(s.normal.height(), kAvailable.height() - (w.frameGeometry().height() - w.height())));
    // Maximised and restored again, it comes back to the same place.
    const QRect normal = w.geometry();
    w.showMaximized();
    Settle();
    w.showNormal();
    Settle();
    EXPECT_EQ(w.geometry(), normal);
    EXPECT_TRUE(kAvailable.contains(w.frameGeometry())) << Rect(w.frameGeometry());
    w.close();
  }
  // The program's placement is not stored as the user's.
  EXPECT_EQ(StoredNormal(), s.normal);
}

const Stored kStored[] = {
    {"DefaultSizeMaximised", {0, 0, 1024, 740}, true},
    {"DefaultSizeNormal", {0, 0, 1024, 740}, false},
    {"LargerThanTheScreen", {0, 0, 1600, 1000}, false},
    {"LargerThanTheScreenMaximised", {0, 0, 1600, 1000}, true},
    {"BeyondTheLowerRightCorner", {900, 400, 800, 600}, false},
};

INSTANTIATE_TEST_SUITE_P(MainWindow, RestoredMainWindow, ::testing::ValuesIn(kStored),
                         [](const auto& info) { return std::string(info.param.name); });

// Moved by the user after it was placed, the window stores where the user put it.
TEST_F(MainWindowOnLaptop, APlaceTheUserGaveIsStored) {
  Seed({"", {0, 0, 1024, 740}, false});
  {
    TfrmMain w(nullptr, 0);
    w.show();
    Settle();
    w.setGeometry(40, 50, 900, 600);
    Settle();
    w.close();
  }
  EXPECT_EQ(StoredNormal(), QRect(40, 50, 900, 600));
}

}  // namespace
