// The two import windows under a real window manager, opened from the data menu: they lie in the work area, and
// each panel of their status bar shows its text whole while an import runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <string>

#include "app/FormMain.h"
#include "app/MainWithLinks.h"
#include "datalink/FormJVLink.h"
#include "datalink/FormNVLink.h"
#include "realx/RealX.h"

using namespace twrt;
using namespace twrt::test;

namespace {

struct ImportWindowsUnderWindowManager : MainWithLinks {};

// Each panel: its text fits it, and the whole panel is seen in the window.
std::string PanelFaults(TfrmLinkImport& w) {
  std::string faults;
  for (int i = 1; i <= 3; ++i) {
    auto* panel = w.findChild<QLabel*>(QString("staBarPanel%1").arg(i));
    if (!panel) return "no panel " + std::to_string(i);
    const QRect inWindow(panel->mapTo(&w, QPoint(0, 0)), panel->size());
    const QSize need(panel->fontMetrics().horizontalAdvance(panel->text()), panel->fontMetrics().height());
    const std::string name = "panel " + std::to_string(i) + " " + text(inWindow);
    if (!w.rect().contains(inWindow)) faults += name + " outside the window " + text(w.rect()) + "; ";
    if (panel->contentsRect().width() < need.width() || panel->contentsRect().height() < need.height())
      faults += name + " smaller than its text (" + std::to_string(need.width()) + "x" +
                std::to_string(need.height()) + "); ";
  }
  return faults;
}

TEST_F(ImportWindowsUnderWindowManager, EveryStatusPanelIsReadable) {
  main->showMaximized();
  settled(main.get());
  for (const char* action : {"actJvImport", "actNvImport"}) {
    SCOPED_TRACE(action);
    main->Act(action)->trigger();
    TfrmLinkImport* w = std::string(action) == "actJvImport" ? static_cast<TfrmLinkImport*>(frmJVLink)
                                                              : static_cast<TfrmLinkImport*>(frmNVLink);
    ASSERT_NE(w, nullptr);
    const ManagedWindow m = settled(w);
    EXPECT_TRUE(kWorkArea.contains(m.frame())) << text(m.frame());
    // As an import shows them: the link's version, the data kind in hand and the file being read.
    w->SetStatus(2, "データ種別：RACEを処理中");
    w->SetStatus(3, "RAVM2024030220240302120000.jvd");
    settled(w);
    EXPECT_EQ(PanelFaults(*w), "");
    w->close();
  }
}

}  // namespace
