// The window lines of the race filters shared by the simulation and automatic-mode windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <string>
#include <vector>

#include "forms/UnitJokenControls.h"
#include "frame/RightEdit.h"
#include "frame/UnitFormUtility.h"
#include "support/LayoutCheck.h"

namespace {

struct RangeLine {
  const char* caption;
  const char* stem;
  int length;
  const char* unit;
  TRightEdit *lo = nullptr, *hi = nullptr;
  QLabel *loLabel = nullptr, *hiLabel = nullptr;
  QCheckBox* range = nullptr;
};

}  // namespace

// The unit before a range box keeps the usual gap from it with the range on and off, and the edits are as wide
// as their values however wide the group is.
TEST(JokenLines, RangeLinesKeepTheGapAndEditsAsWideAsTheirValues) {
  QWidget group;
  group.setFont(twrt::ProgramFont());
  auto* grid = new QGridLayout(&group);
  twrt::joken::Compact(grid);
  TJokenLines lines(&group, grid);
  std::vector<RangeLine> ranges = {{"距離：", "Kyori", 4, "ｍ"}, {"頭数：", "Tosu", 2, "頭"}};
  for (RangeLine& r : ranges) lines.Range(r.caption, r.stem, r.length, r.unit, r.lo, r.loLabel, r.hi, r.hiLabel, r.range);
  TRightEdit *from = nullptr, *to = nullptr;
  lines.RaceNo(from, to);
  lines.Finish();
  group.show();
  group.resize(group.sizeHint().width() + 200, group.sizeHint().height());

  for (bool on : {false, true}) {
    for (RangeLine& r : ranges) twrt::joken::ShowRange(r.loLabel, r.hi, r.hiLabel, r.unit, on);
    QApplication::processEvents();
    for (RangeLine& r : ranges) {
      QLabel* unit = on ? r.hiLabel : r.loLabel;
      EXPECT_EQ(r.range->x() - unit->geometry().right() - 1, twrt::joken::kRangeBoxGap) << r.stem << " " << on;
      EXPECT_EQ(r.loLabel->text().toStdString(), std::string(r.unit) + (on ? " ～" : "")) << r.stem;
      EXPECT_EQ(r.hi->isVisible(), on) << r.stem;
    }
    for (TRightEdit* e : {ranges[0].lo, ranges[0].hi, ranges[1].lo, ranges[1].hi, from, to}) {
      if (!e->isVisible()) continue;
      EXPECT_GE(twrt::test::ExcessWidth(*e), 0) << e->objectName().toStdString();
      EXPECT_LE(twrt::test::ExcessWidth(*e), 2) << e->objectName().toStdString();
    }
    const std::vector<std::string> faults = twrt::test::LayoutFaults(group);
    EXPECT_TRUE(faults.empty()) << twrt::test::Joined(faults);
  }
}
