// The automatic window under a real window manager, restored after its first opening in a main window of 1366
// columns: its conditions show without scrolling sideways, and a turn of the mouse wheel over them scrolls them,
// also over a list box, whose choice stays. Maximised in the maximised main window, it shows the buttons that store
// a condition whole, however far its inputs scroll.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "app/MainWithLinks.h"
#include "frame/ClassConfig.h"
#include "frame/UnitChildWindow.h"
#include "realx/RealX.h"
#include "support/LayoutCheck.h"

using namespace twrt;
using namespace twrt::test;

namespace {

struct AutomaticWindowUnderWindowManager : MainWithLinks {
  // Opens the window from the menu; nullptr when it did not open.
  QMdiSubWindow* open() {
    main->Item("mnuAutoHandle")->trigger();
    QMdiSubWindow* sub = nullptr;
    waitUntil(
        [&] {
          for (QMdiSubWindow* s : main->mdiArea()->subWindowList())
            if (ChildForm(s) && ChildForm(s)->objectName() == "frmAutoHandle") sub = s;
          return sub != nullptr;
        },
        5000);
    return sub;
  }
};

TEST_F(AutomaticWindowUnderWindowManager, ItsConditionsScrollByTheWheelAndNotSideways) {
  main->showNormal();
  main->setGeometry(kWorkArea.x(), 40, kWorkArea.width() - 2, 560);
  settled(main.get());
  Config->FormAutoHandleWidth = Config->FormAutoHandleHeight = 0;
  QMdiSubWindow* sub = open();
  ASSERT_NE(sub, nullptr);
  sub->showNormal();
  settled(main.get());
  QWidget& w = *ChildForm(sub);
  auto* inputs = w.findChild<QScrollArea*>("scrJoken");
  auto* area = w.findChild<QComboBox*>("cboTohyoArea");
  ASSERT_TRUE(inputs && area);
  EXPECT_EQ(inputs->horizontalScrollBar()->maximum(), 0);
  QScrollBar* bar = inputs->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the conditions fit: nothing to scroll";
  bar->setValue(0);
  settled(main.get());
  const int chosen = area->currentIndex();
  const QPoint over = area->mapToGlobal(area->rect().center());
  ASSERT_EQ(runWhileLooping({"xdotool", "mousemove", std::to_string(over.x()), std::to_string(over.y()), "sleep",
                             "0.2", "click", "5", "sleep", "0.1", "click", "5", "sleep", "0.2"}),
            0);
  ASSERT_TRUE(waitUntil([&] { return bar->value() > 0; }, 2000)) << "the wheel did not scroll the conditions";
  EXPECT_EQ(area->currentIndex(), chosen) << "the wheel changed the list box under the pointer";
  sub->close();
}

TEST_F(AutomaticWindowUnderWindowManager, MaximisedOnALaptopItShowsTheConditionButtonsWhole) {
  main->showMaximized();
  settled(main.get());
  Config->FormAutoHandleWidth = Config->FormAutoHandleHeight = 0;
  Config->FormAutoHandlePnlShuryoJokenHeight = 0;
  QMdiSubWindow* sub = open();
  ASSERT_NE(sub, nullptr);
  settled(main.get());
  ASSERT_TRUE(sub->isMaximized());
  QWidget& w = *ChildForm(sub);
  QWidget& area = *main->mdiArea()->viewport();
  const std::string where = "child " + text(sub->geometry()) + " in an area of " + text(area.rect());
  for (const char* name : {"btnClear", "btnNew", "btnUpdate"}) {
    auto* b = w.findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_TRUE(WhollyInSight(*b, area)) << name << " at " << text(QRect(b->mapTo(&area, QPoint(0, 0)), b->size()))
                                         << ", " << where;
  }
  const std::vector<std::string> cut = CutByViewport(*w.findChild<QScrollArea*>("scrJoken"));
  EXPECT_TRUE(cut.empty()) << where << "\n" << Joined(cut);
  sub->close();
}

}  // namespace
