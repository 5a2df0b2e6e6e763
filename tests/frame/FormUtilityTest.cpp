// Placement of a window inside the part of the screen that windows may take.
#include <gtest/gtest.h>

#include <QMargins>
#include <QRect>
#include <QSize>

#include "frame/UnitFormUtility.h"

namespace {

// A laptop of 1366 x 768 with a desktop panel of 32 lines at the bottom.
const QRect kArea(0, 0, 1366, 736);
const QMargins kFrame(4, 30, 4, 4);

TEST(FitInArea, TheWholeFrameLiesInTheArea) {
  struct Case {
    const char* what;
    QRect inner;
    QMargins frame;
    QSize minimum;
    QRect area;
    QRect fitted;
  };
  const Case cases[] = {
      {"already inside stays", {100, 80, 800, 600}, kFrame, {400, 300}, kArea, {100, 80, 800, 600}},
      {"inner area at 0,0: the title bar comes down into the area", {0, 0, 1024, 600}, kFrame, {400, 300}, kArea,
       {4, 30, 1024, 600}},
      {"too high: shrunk to the area's height with the title bar",
       {0, 0, 1024, 740},
       kFrame,
       {400, 300},
       kArea,
       {4, 30, 1024, 736 - 34}},
      {"larger than the area both ways", {0, 0, 1600, 1000}, kFrame, {400, 300}, kArea, {4, 30, 1366 - 8, 736 - 34}},
      {"beyond the right and lower edges: moved in", {1000, 500, 800, 600}, kFrame, {400, 300}, kArea,
       {1366 - 804, 736 - 604, 800, 600}},
      {"above and left of the area: moved in", {-300, -50, 800, 600}, kFrame, {400, 300}, kArea, {4, 30, 800, 600}},
      {"never below its minimum: the title bar stays in the area", {0, 0, 1024, 740}, kFrame, {1400, 800}, kArea,
       {4, 30, 1400, 800}},
      {"an area that does not start at 0,0 (a panel at the top)", {0, 0, 1024, 740}, kFrame, {400, 300},
       {0, 32, 1366, 736}, {4, 62, 1024, 736 - 34}},
      {"no frame", {0, 0, 1024, 740}, QMargins(), {400, 300}, kArea, {0, 0, 1024, 736}},
  };
  for (const Case& c : cases) {
    const QRect fitted = twrt::fitInArea(c.inner, c.frame, c.minimum, c.area);
    EXPECT_EQ(fitted, c.fitted) << c.what;
    if (c.minimum.width() <= c.area.width() && c.minimum.height() <= c.area.height()) {
      EXPECT_TRUE(c.area.contains(fitted.marginsAdded(c.frame))) << c.what;
    }
  }
}

// A frame the window manager has not told yet is taken as a typical one, title bar included.
TEST(FitInArea, TheTypicalFrameHasATitleBar) {
  EXPECT_GE(twrt::kTypicalFrameMargins.top(), 24);
  const QRect fitted = twrt::fitInArea({0, 0, 1024, 740}, twrt::kTypicalFrameMargins, {400, 300}, kArea);
  EXPECT_TRUE(kArea.contains(fitted.marginsAdded(twrt::kTypicalFrameMargins)));
  EXPECT_EQ(fitted.top(), twrt::kTypicalFrameMargins.top());
}

}  // namespace
