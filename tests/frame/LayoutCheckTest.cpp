// The layout check of the all-windows test finds what it is there to find.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include "frame/RightEdit.h"
#include "frame/UnitFormUtility.h"
#include "support/LayoutCheck.h"

using namespace twrt::test;

namespace {

// A layout places its children only once the window is shown and its events have run, so the
// geometry is measured after both.
std::vector<std::string> Shown(QWidget& w) {
  w.show();
  QApplication::processEvents();
  return LayoutFaults(w);
}

}  // namespace

TEST(LayoutCheck, ALaidOutRowOfEditsAndLabelsPasses) {
  QWidget w;
  auto* h = new QHBoxLayout(&w);
  auto* year = new TRightEdit(TNumKeys::Digits, &w);
  year->SetLength(4);
  h->addWidget(year);
  h->addWidget(new QLabel(twrt::qstr("年"), &w));
  auto* amount = new TRightEdit(&w);
  // Gives the edit the longest text it has to hold, from which its width follows.
  SetWidestValue(*amount, "-999,999,999");
  h->addWidget(amount);
  const std::vector<std::string> faults = Shown(w);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
  // The edits are as wide as their widest value needs, not the usual width.
  EXPECT_LT(year->width(), amount->width());
  EXPECT_LT(amount->width(), QLineEdit().sizeHint().width());
}

TEST(LayoutCheck, OverlapCutTextAndNarrowEditAreFound) {
  QWidget w;
  w.resize(300, 100);
  auto* a = new QLabel("first", &w);
  a->setObjectName("lblA");
  // Covers x 0 to 99 and y 0 to 29. The second label starts at 50,10, so they share 50 x 20
  // pixels.
  a->setGeometry(0, 0, 100, 30);
  auto* b = new QLabel("second", &w);
  b->setObjectName("lblB");
  b->setGeometry(50, 10, 100, 30);
  auto* cut = new QLabel(twrt::qstr("的中率から減算"), &w);
  cut->setObjectName("lblCut");
  // Seven full-width characters cannot fit into 30 pixels.
  cut->setGeometry(0, 50, 30, 30);
  auto* year = new TRightEdit(TNumKeys::Digits, &w);
  year->setObjectName("edtYY1");
  year->SetLength(4);
  // Too narrow for the four digits that SetLength allows.
  year->setGeometry(200, 50, 16, 30);
  auto* out = new QLabel("out", &w);
  out->setObjectName("lblOut");
  // In a window of 300 x 100 this reaches 340 to the right and 110 down, past both edges.
  out->setGeometry(280, 80, 60, 30);
  const std::string faults = Joined(Shown(w));
  EXPECT_NE(faults.find("lblA (0,0 100x30) overlaps lblB"), std::string::npos) << faults;
  EXPECT_NE(faults.find("lblCut: text"), std::string::npos) << faults;
  EXPECT_NE(faults.find("edtYY1: value \""), std::string::npos) << faults;
  EXPECT_NE(faults.find("lblOut at (280,80 60x30) sticks out"), std::string::npos) << faults;
}
