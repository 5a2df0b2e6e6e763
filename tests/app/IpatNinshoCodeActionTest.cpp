/*
 * Fills in one account in the modal account dialog, opened through the main window's action, and
 * checks that the configuration and the event log take it. The dialog blocks the caller while it
 * is open, so the input is queued beforehand and runs inside the dialog's event loop. The fixture
 * makes folder, data module and window in that order and removes them in reverse.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/FormMain.h"
#include "autovote/FormIpatNinshoCode.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

struct IpatNinshoCodeActionTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 3, 2, 10, 0, 0)};
  ScriptedDialogs dialogs;
  FakeShell shell;
  std::unique_ptr<TempDataModule> data;
  std::unique_ptr<TfrmMain> main;

  void SetUp() override {
    fs::create_directories(home.root() + "/jv");
    setenv("TWRT_JVLINK_DIR", (home.root() + "/jv").c_str(), 1);
    data = std::make_unique<TempDataModule>(home.app());
    main = std::make_unique<TfrmMain>(nullptr, 0);
    main->show();
  }
  void TearDown() override {
    // Closing runs the shutdown while the data module still exists.
    if (main) main->close();
    main.reset();
    data.reset();
    unsetenv("TWRT_JVLINK_DIR");
  }
  // Usable only while the window is open, since ErrorLog goes with it.
  bool logged(const std::string& text) const {
    for (const auto& l : ErrorLog->lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(IpatNinshoCodeActionTest, ShowsTheAccountDialogModallyAndTakesItsAccount) {
  ASSERT_NE(Config, nullptr);
  ASSERT_EQ(Config->SelIpatNo, 0);
  bool seen = false;
  // Queued before trigger(), which returns only once the dialog has closed.
  QTimer::singleShot(0, [&] {
    auto* f = qobject_cast<TfrmIpatNinshoCode*>(QApplication::activeModalWidget());
    if (!f) return;
    seen = true;
    // Index 2 is the third account. SelIpatNo counts from 1 and so becomes 3, while IpatCode keeps
    // index 2.
    f->edtName[2]->setText("三");
    f->edtInetID[2]->setText("ABCD1234");
    f->edtKanyushaNo[2]->setText("12345678");
    f->edtAnshoNo[2]->setText("1111");
    f->edtParsNo[2]->setText("2222");
    f->radUse[2]->setChecked(true);
    f->btnOK->click();
  });
  main->Act("actIpatNinshoCodeShow")->trigger();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(logged("[メインフォーム] 「IPAT認証コード」起動"));
  EXPECT_TRUE(logged("[IPAT認証コード] 「OK」ボタン"));
  EXPECT_EQ(Config->SelIpatNo, 3);
  EXPECT_EQ(Config->SelInetID, "ABCD1234");
  EXPECT_EQ(Config->IpatCode[2].Name, "三");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
