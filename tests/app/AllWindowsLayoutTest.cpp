// Every window and dialog of the program, opened offscreen at its default size with the program's font:
// no visible sibling controls overlap and every text and widest value fits its control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FormMain.h"
#include "app/MainWithLinks.h"
#include "autovote/FormAutoHandle.h"
#include "autovote/FormAutoHandleOption.h"
#include "autovote/FormDateInput.h"
#include "autovote/FormFukusuJoSentaku.h"
#include "autovote/FormIpatNinshoCode.h"
#include "datalink/FormJVLink.h"
#include "datalink/FormNVLink.h"
#include "datalink/FormYosoOdds.h"
#include "forms/FormBakenSimulationSetting.h"
#include "frame/ClassConfig.h"
#include "frame/FormAbout.h"
#include "frame/FormAlarmDialog.h"
#include "frame/FormDelete.h"
#include "frame/FormOptionSetting.h"
#include "frame/FormProgress.h"
#include "frame/FormSplash.h"
#include "frame/FormWebOpen.h"
#include "frame/UnitFormUtility.h"
#include "history/FormShushiKanri.h"
#include "platform/ChoiceBox.h"
#include "simulation/FormBakenSimulation.h"
#include "support/LayoutCheck.h"
#include "support/PurchasesToCheck.h"

using namespace twrt::test;

namespace {

// A dialog fits a 768-line screen with a desktop panel of 40 lines and its own title of 28 lines.
constexpr int kDialogHeight = 664;

struct Window {
  const char* name;
  std::function<std::unique_ptr<QWidget>(TfrmMain&)> open;
  QSize size = {};              // the default size the window opens at (empty: the one its layout asks)
  const char* grid = nullptr;  // a result grid, and the rows it shows at that size
  int rows = 0;
};

// The main window over a temporary program folder with its links, as the program starts.
struct AllWindows : MainWithLinks, ::testing::WithParamInterface<Window> {};

// The faults of the window on every page of its tabs.
std::vector<std::string> FaultsOnEveryPage(QWidget& w) {
  std::vector<std::string> faults = LayoutFaults(w);
  for (QTabWidget* tabs : w.findChildren<QTabWidget*>()) {
    const int was = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
      if (i == was || !tabs->isTabVisible(i)) continue;
      tabs->setCurrentIndex(i);
      QApplication::processEvents();
      for (std::string& f : LayoutFaults(*tabs->widget(i)))
        faults.push_back(tabs->tabText(i).toStdString() + ": " + f);
    }
    tabs->setCurrentIndex(was);
  }
  return faults;
}

template <class T, class... A>
std::unique_ptr<QWidget> Make(A&&... a) {
  return std::make_unique<T>(std::forward<A>(a)...);
}

// The target-horse dialog on the page of a style.
std::unique_ptr<QWidget> Setting(TfrmMain& m, Kakeshiki k, uint8_t hoshiki) {
  auto d = std::make_unique<TfrmBakenSimulationSetting>(&m);
  d->SetKakeshikiHoshiki(k, hoshiki);
  return d;
}

// The list of purchases to check at 開始.
std::unique_ptr<QWidget> KonyuKakunin(TfrmMain& m) {
  return twrt::NewChoiceList(&m, twrt::MsgType::Warning, PurchasesToCheck(4), QRect(0, 0, 1366, 736));
}

const Window kWindows[] = {
    {"Main", [](TfrmMain&) { return std::unique_ptr<QWidget>(); }},
    {"BakenSimulation", [](TfrmMain&) { return Make<TfrmBakenSimulation>(); }, {1000, 680}, "grdSimulation", 8},
    {"BakenSimulationSetting", [](TfrmMain& m) { return Setting(m, Kakeshiki::Tansho, 0); }},
    {"BakenSimulationSettingNagashi", [](TfrmMain& m) { return Setting(m, Kakeshiki::Sanrentan, 1); }},
    {"BakenSimulationSettingBox", [](TfrmMain& m) { return Setting(m, Kakeshiki::Umaren, 2); }},
    {"BakenSimulationSettingFormation", [](TfrmMain& m) { return Setting(m, Kakeshiki::Sanrentan, 3); }},
    {"AutoHandle", [](TfrmMain&) { return Make<TfrmAutoHandle>(); }},
    {"AutoHandleOption",
     [](TfrmMain& m) {
       static TAutoHandleConfig config;
       return Make<TfrmAutoHandleOption>(config, TSendMailSub{}, &m);
     }},
    {"DateInput", [](TfrmMain& m) { return Make<TfrmDateInput>(&m); }},
    {"FukusuJoSentaku", [](TfrmMain& m) { return Make<TfrmFukusuJoSentaku>(&m); }},
    {"IpatNinshoCode", [](TfrmMain& m) { return Make<TfrmIpatNinshoCode>(&m); }},
    {"ShushiKanri", [](TfrmMain&) { return Make<TfrmShushiKanri>(); }, {960, 640}},
    {"About", [](TfrmMain& m) { return Make<TfrmAbout>(&m); }},
    {"Splash", [](TfrmMain& m) { return Make<TfrmSplash>(&m); }},
    {"WebOpen", [](TfrmMain& m) { return Make<TfrmWebOpen>(&m); }},
    {"OptionSetting", [](TfrmMain& m) { return Make<TfrmOptionSetting>(*Config, &m); }},
    {"Progress",
     [](TfrmMain& m) {
       auto p = std::make_unique<TfrmProgress>(&m);
       p->ShowProgress("しばらくお待ち下さい", true, true);
       return std::unique_ptr<QWidget>(std::move(p));
     }},
    {"AlarmDialog", [](TfrmMain& m) { return Make<TfrmAlarmDialog>(&m); }},
    {"Delete", [](TfrmMain& m) { return Make<TfrmDelete>(*dmdHL, &m); }},
    {"YosoOdds", [](TfrmMain& m) { return Make<TfrmYosoOdds>(&m); }},
    {"JVLink", [](TfrmMain& m) { return Make<TfrmJVLink>(&m); }},
    {"NVLink", [](TfrmMain& m) { return Make<TfrmNVLink>(&m); }},
    {"KonyuKakunin", KonyuKakunin},
};

TEST_P(AllWindows, ControlsNeitherOverlapNorCutTheirTexts) {
  std::unique_ptr<QWidget> w = GetParam().open(*main);
  QWidget& shown = w ? *w : static_cast<QWidget&>(*main);
  shown.show();
  QApplication::processEvents();
  QApplication::processEvents();
  // The window keeps the font of the program.
  EXPECT_EQ(shown.font().pointSize(), twrt::ProgramFont().pointSize());
  EXPECT_EQ(shown.font().family(), twrt::ProgramFont().family());
  // The layout needs no more than the default size.
  if (!GetParam().size.isEmpty()) {
    EXPECT_EQ(shown.size(), GetParam().size) << GetParam().name;
  }
  if (qobject_cast<QDialog*>(&shown)) {
    EXPECT_LE(shown.height(), kDialogHeight) << GetParam().name;
  }
  if (GetParam().grid) {
    auto* grid = shown.findChild<QTableView*>(GetParam().grid);
    ASSERT_NE(grid, nullptr);
    EXPECT_GE(VisibleRows(*grid, grid->verticalHeader()->defaultSectionSize()), GetParam().rows);
  }
  const std::vector<std::string> faults = FaultsOnEveryPage(shown);
  EXPECT_TRUE(faults.empty()) << GetParam().name << " " << shown.width() << "x" << shown.height() << "\n"
                              << Joined(faults);
  if (w) w->close();
}

INSTANTIATE_TEST_SUITE_P(Program, AllWindows, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
