// The program's icon on the main window, each working child window and the import windows, in place of
// Qt's default.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <string>

#include "app/FormMain.h"
#include "app/MainWithLinks.h"
#include "datalink/FormJVLink.h"
#include "datalink/FormNVLink.h"
#include "frame/UnitChildWindow.h"
#include "frame/UnitFormUtility.h"

using namespace twrt;
using namespace twrt::test;

namespace {

using ProgramIconOfEveryWindow = MainWithLinks;

QImage Image(const QIcon& icon, int size) { return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32); }

// The icon a window shows equals the program's at the sizes a title bar and a task bar use.
::testing::AssertionResult HasProgramIcon(const QWidget& w) {
  const std::string name = w.objectName().toStdString();
  if (w.windowIcon().isNull()) return ::testing::AssertionFailure() << name << ": no icon";
  for (int size : {16, 32, 48})
    if (Image(w.windowIcon(), size) != Image(ProgramIcon(), size))
      return ::testing::AssertionFailure() << name << ": another icon at " << size;
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(ProgramIcon, DrawnAtEverySize) {
  const QIcon icon = ProgramIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 32, 64}) {
    const QImage image = Image(icon, size);
    EXPECT_EQ(image.size(), QSize(size, size));
    // Not blank: the turf at the middle of the left edge, the track's white above the middle.
    EXPECT_GT(qAlpha(image.pixel(size / 20, size / 2)), 200) << size;
    EXPECT_NE(image.pixel(size / 20, size / 2), image.pixel(size / 2, size * 27 / 100)) << size;
  }
}

TEST_F(ProgramIconOfEveryWindow, MainChildAndImportWindows) {
  EXPECT_TRUE(HasProgramIcon(*main));
  main->Act("actShushiKanriShow")->trigger();
  main->Act("actBakenSimulationShow")->trigger();
  auto subs = main->mdiArea()->subWindowList();
  ASSERT_EQ(subs.size(), 2);
  for (QMdiSubWindow* sub : subs) {
    EXPECT_TRUE(HasProgramIcon(*sub));
    ASSERT_NE(ChildForm(sub), nullptr);
    EXPECT_TRUE(HasProgramIcon(*ChildForm(sub)));
  }
  main->mdiArea()->closeAllSubWindows();
  QApplication::processEvents();
  main->Act("actAutoHandleShow")->trigger();
  subs = main->mdiArea()->subWindowList();
  ASSERT_EQ(subs.size(), 1);
  ASSERT_NE(ChildForm(subs[0]), nullptr);
  EXPECT_EQ(ChildForm(subs[0])->objectName(), "frmAutoHandle");
  EXPECT_TRUE(HasProgramIcon(*subs[0]));

  main->Act("actJvImport")->trigger();
  main->Act("actNvImport")->trigger();
  ASSERT_NE(frmJVLink, nullptr);
  ASSERT_NE(frmNVLink, nullptr);
  EXPECT_TRUE(HasProgramIcon(*frmJVLink));
  EXPECT_TRUE(HasProgramIcon(*frmNVLink));
}
