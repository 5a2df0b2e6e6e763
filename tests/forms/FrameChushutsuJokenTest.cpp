/*
 * Drives one TfraChushutsuJoken inside a shown, active window by clicks, typed keys, focus moves
 * and direct calls, then checks its widgets, its threshold results and the warnings it raises.
 * Child widgets are found by object name, so those names are part of what the tests fix. Warnings
 * end up in a scripted dialog object that records each prompt, and that object can also grab the
 * focus in mid-warning to provoke nested checks. GoogleTest builds a new fixture for each test,
 * but the table-driven tests reuse one frame across their rows, so each row has to clear what the
 * row before it left.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "forms/FrameChushutsuJoken.h"
#include "forms/UnitJokenControls.h"
#include "frame/RightEdit.h"
#include "frame/UnitFormUtility.h"
#include "support/Click.h"
#include "support/LayoutCheck.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "platform/ResultCodes.h"

namespace {

// A message box that takes the focus while it is open, as a real one does, and counts nesting.
struct FocusTakingDialogs : twrt::test::ScriptedDialogs {
  // Null leaves the focus where it is while a box is open. The widget belongs to the frame under
  // test, not to this object.
  QWidget* takes = nullptr;
  int depth = 0;
  int maxDepth = 0;
  twrt::MsgResult message(twrt::MsgType type, const std::string& text, twrt::MsgButtons buttons,
                          const std::string& caption) override {
    ++depth;
    // The peak is kept because depth is back at 0 by the time a test can look: one box at a time
    // gives 1, and a box raised inside another gives 2.
    maxDepth = std::max(maxDepth, depth);
    // The focus moves after depth is raised and before the prompt is recorded, so a check started
    // by the resulting focus-out runs inside this call and shows up as nesting.
    if (takes) takes->setFocus(Qt::TabFocusReason);
    auto r = ScriptedDialogs::message(type, text, buttons, caption);
    --depth;
    return r;
  }
};

// The window owns the frame and the button through Qt parentage, so the two raw pointers are never
// deleted here. Members are destroyed in reverse order, which means the widgets go while the
// dialogs still exist.
struct FrameTest : ::testing::Test {
  twrt::test::TempHome home;
  FocusTakingDialogs dialogs;
  QWidget window;
  TfraChushutsuJoken* fra = nullptr;
  QPushButton* other = nullptr;

  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    fra = new TfraChushutsuJoken(&window);
    other = new QPushButton("other", &window);
    other->setObjectName("other");
    // Makes the button reachable by Tab as well as by click, whatever policy the platform gives
    // push buttons by default.
    other->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(fra);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() needs an active window, so the focus checks would mean nothing
    // without this wait. A fatal failure here keeps the test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  template <class T>
  T* get(const char* name) {
    // The search matches class and object name together, so a child that was renamed or changed to
    // another class comes back as null, and the failure message then says which name was asked
    // for.
    T* w = fra->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  TRightEdit* edit(const char* name) { return get<TRightEdit>(name); }
  QCheckBox* box(const char* name) { return get<QCheckBox>(name); }
  QLabel* label(const char* name) { return get<QLabel>(name); }

  // Clicks a box as the user does.
  void click(const char* name) { twrt::test::clickButton(box(name)); }
  // Types into an edit (through its key filter) and leaves it for another control.
  void typeAndLeave(const char* name, const char* typed) {
    // Moving the focus to the button delivers the focus-out at once, so the exit check has
    // finished, with any warning recorded, when this helper returns.
    TRightEdit* e = edit(name);
    e->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(e, typed);
    other->setFocus(Qt::MouseFocusReason);
  }
};

}  // namespace

TEST_F(FrameTest, StartsClearWithTheUpperEditsHidden) {
  for (const char* name : {"chkTekichuRitsuRange", "chkKitaichiRange", "chkOddsRange", "chkTekichuRitsuGokeiRange",
                           "chkTekichuRitsuGokeiTHTRRange", "chkKitaichiGokeiRange"}) {
    EXPECT_EQ(box(name)->text(), "範囲指定");
    EXPECT_FALSE(box(name)->isChecked());
    // isVisible() is true only if the ancestors are shown as well, so this relies on SetUp having
    // shown the window.
    EXPECT_TRUE(box(name)->isVisible()) << name;
  }
  // The average multiple has no range box in the frame's own design.
  EXPECT_FALSE(box("chkHeikinTekichuRitsuRange")->isVisible());
  for (const char* name : {"edtTekichuRitsu2", "edtHeikinTekichuRitsuKeisu2", "edtKitaichi2", "edtOdds2",
                           "edtTekichuRitsuGokei2", "edtTekichuRitsuGokeiTHTR2", "edtKitaichiGokei2"})
    EXPECT_FALSE(edit(name)->isVisible()) << name;
  // Two pairs of inputs exclude each other: hit rate against average multiple, and plain sum
  // against sum multiple. With both mode boxes off, the first of each pair is the enabled one.
  EXPECT_TRUE(edit("edtTekichuRitsu1")->isEnabled());
  EXPECT_FALSE(edit("edtHeikinTekichuRitsuKeisu1")->isEnabled());
  EXPECT_TRUE(edit("edtTekichuRitsuGokei1")->isEnabled());
  EXPECT_FALSE(edit("edtTekichuRitsuGokeiTHTR1")->isEnabled());
  EXPECT_EQ(edit("edtOdds1")->maxLength(), 6);
  EXPECT_EQ(edit("edtTekichuRitsuGokeiTHTR1")->maxLength(), 4);
  EXPECT_EQ(edit("edtTekichuRitsuGokeiTHTR2")->maxLength(), 4);
  EXPECT_EQ(edit("edtKitaichiGokei2")->NumKeys(), TNumKeys::Decimal);
}

TEST_F(FrameTest, EditsTakeDigitsAndPointOnly) {
  TRightEdit* e = edit("edtKitaichi1");
  e->setFocus();
  // The filter works key by key: the letters and the minus are dropped and 1, 2, point and 5
  // remain. It does not judge whether the result is a number, so "1..2" can still be typed, as the
  // exit checks rely on.
  QTest::keyClicks(e, "1a2.-5x");
  EXPECT_EQ(e->text(), "12.5");
}

TEST_F(FrameTest, RangeAndModeSwitchesThroughTheBoxes) {
  click("chkTekichuRitsuRange");
  EXPECT_TRUE(edit("edtTekichuRitsu2")->isVisible());
  EXPECT_TRUE(label("lblTekichuRitsu2")->isVisible());
  EXPECT_EQ(label("lblTekichuRitsu1")->text(), "%以上");
  EXPECT_EQ(label("lblTekichuRitsu2")->text(), "%未満");
  click("chkTekichuRitsuRange");
  EXPECT_FALSE(edit("edtTekichuRitsu2")->isVisible());
  EXPECT_FALSE(label("lblTekichuRitsu2")->isVisible());

  // The odds captions change with the range because that upper bound is included: "from" and a
  // bare unit replace "or more". The hit rate excludes its upper bound, so its captions read "or
  // more" and "less than".
  EXPECT_EQ(label("lblOdds1")->text(), "倍以上");
  click("chkOddsRange");
  EXPECT_EQ(label("lblOdds1")->text(), "倍～");
  EXPECT_EQ(label("lblOdds2")->text(), "倍");
  EXPECT_TRUE(edit("edtOdds2")->isVisible());
  click("chkOddsRange");
  EXPECT_EQ(label("lblOdds1")->text(), "倍以上");

  click("chkTekichuRitsuGokeiTHTRRange");  // disabled while its mode is off
  EXPECT_FALSE(box("chkTekichuRitsuGokeiTHTRRange")->isChecked());
  click("chkTekichuRitsuGokeiTHTREnabled");
  for (const char* name :
       {"lblTekichuRitsuGokei", "edtTekichuRitsuGokei1", "lblTekichuRitsuGokei1", "chkTekichuRitsuGokeiRange"})
    EXPECT_FALSE(fra->findChild<QWidget*>(name)->isEnabled()) << name;
  for (const char* name : {"lblTekichuRitsuGokeiTHTR", "edtTekichuRitsuGokeiTHTR1", "lblTekichuRitsuGokeiTHTR1",
                           "chkTekichuRitsuGokeiTHTRRange"})
    EXPECT_TRUE(fra->findChild<QWidget*>(name)->isEnabled()) << name;
  click("chkTekichuRitsuGokeiTHTRRange");
  EXPECT_TRUE(edit("edtTekichuRitsuGokeiTHTR2")->isVisible());
  // Visibility and enabling are separate: the range box makes the upper edit visible, while the
  // mode box decides whether it takes input. Both have to be on for it to be usable.
  EXPECT_TRUE(edit("edtTekichuRitsuGokeiTHTR2")->isEnabled());
  EXPECT_EQ(label("lblTekichuRitsuGokeiTHTR1")->text(), "以上");
  EXPECT_EQ(label("lblTekichuRitsuGokeiTHTR2")->text(), "未満");

  click("chkHeikinTekichuRitsuEnabled");
  EXPECT_FALSE(edit("edtTekichuRitsu1")->isEnabled());
  EXPECT_FALSE(box("chkTekichuRitsuRange")->isEnabled());
  EXPECT_FALSE(label("lblTekichuRitsu")->isEnabled());
  EXPECT_EQ(label("lblTekichuRitsu")->text(), "的中率：");
  EXPECT_TRUE(edit("edtHeikinTekichuRitsuKeisu1")->isEnabled());
  EXPECT_TRUE(label("lblHeikinTekichuRitsu")->isEnabled());
  // The average multiple's range switch shows the upper edit and label, never the box itself.
  fra->SetHeikinTekichuRitsuRange(true);
  EXPECT_TRUE(edit("edtHeikinTekichuRitsuKeisu2")->isVisible());
  EXPECT_TRUE(label("lblHeikinTekichuRitsuKeisu2")->isVisible());
  EXPECT_FALSE(box("chkHeikinTekichuRitsuRange")->isVisible());
  click("chkHeikinTekichuRitsuEnabled");
  EXPECT_TRUE(edit("edtTekichuRitsu1")->isEnabled());
  EXPECT_FALSE(edit("edtHeikinTekichuRitsuKeisu1")->isEnabled());

  // Clearing empties every edit and turns every box and switch off.
  edit("edtKitaichi1")->setText("120");
  click("chkKitaichiGokeiRange");
  // At this point the sum multiple's mode and range are still on from the clicks above, and the
  // average's range was turned on by a call instead of a click. Clearing has to undo all of these,
  // not just the box ticked last.
  fra->ClearJoken();
  for (TRightEdit* e : fra->findChildren<TRightEdit*>()) EXPECT_TRUE(e->text().isEmpty());
  for (QCheckBox* b : fra->findChildren<QCheckBox*>()) EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
  EXPECT_FALSE(edit("edtKitaichiGokei2")->isVisible());
  EXPECT_FALSE(edit("edtTekichuRitsuGokeiTHTR2")->isVisible());
  EXPECT_FALSE(edit("edtHeikinTekichuRitsuKeisu2")->isVisible());
  EXPECT_TRUE(edit("edtTekichuRitsuGokei1")->isEnabled());
  EXPECT_FALSE(edit("edtTekichuRitsuGokeiTHTR1")->isEnabled());
  EXPECT_TRUE(dialogs.prompts.empty());
}

TEST_F(FrameTest, ThresholdTests) {
  // The values index the groups table below, so both must keep the same order.
  enum Test { Tekichu, Heikin, Kitaichi, Odds, Gokei, THTR, KitaichiGokei };
  struct Case {
    Test test;
    // Both texts are put in with setText, not typed, which is how a row can hold "abc" although
    // the key filter refuses letters.
    const char* lower;
    const char* upper;
    bool range;
    double value;
    // The bounds act as multiples of this number. A lower text of "1.5" with an average of 10 asks
    // for at least 15, so 15 passes; with an average of 11 it asks for 16.5, so 15 fails.
    double average;  // tests with an average only
    bool ok;
  } cases[] = {
      // lower inclusive, upper exclusive
      {Tekichu, "10", "", false, 10, 0, true},
      {Tekichu, "10", "", false, 9.99, 0, false},
      {Tekichu, "", "10", true, 10, 0, false},
      {Tekichu, "", "10", true, 9.99, 0, true},
      {Tekichu, "", "10", false, 50, 0, true},  // the upper edit counts only with the range box
      {Tekichu, "", "", true, 998.9, 0, true},  // empty upper: 999
      {Tekichu, "", "", true, 999, 0, false},
      {Tekichu, "abc", "", false, 0, 0, true},  // no number: 0
      {Kitaichi, "100", "", false, 100, 0, true},
      {Kitaichi, "100", "150", true, 150, 0, false},
      {Kitaichi, "", "", true, 999998, 0, true},  // empty upper: 999999
      {Kitaichi, "", "", true, 999999, 0, false},
      {Kitaichi, "", ".", true, 999999, 0, false},  // no number: the empty-upper value
      {KitaichiGokei, "50", "", false, 49.9, 0, false},
      {KitaichiGokei, "", "", true, 999999, 0, false},
      {KitaichiGokei, "", "200", true, 199.99, 0, true},
      {Gokei, "20", "", false, 20, 0, true},
      {Gokei, "", "", true, 999, 0, false},
      {Gokei, "", "", true, 998, 0, true},
      // odds: upper inclusive, four decimals, 0 never
      {Odds, "", "", false, 0, 0, false},
      {Odds, "", "", true, 0, 0, false},
      {Odds, "", "", false, 0.00004, 0, false},  // 0 at four decimals
      {Odds, "", "", false, 0.1, 0, true},
      {Odds, "2.5", "", false, 2.5, 0, true},
      {Odds, "2.5", "", false, 2.49999, 0, true},  // 2.5000 at four decimals
      {Odds, "2.5", "", false, 2.4999, 0, false},
      {Odds, "", "10", true, 10, 0, true},
      {Odds, "", "10", true, 10.0001, 0, false},
      {Odds, "", "", true, 99999999, 0, true},  // empty upper: 99999999
      {Odds, "", "", true, 100000000, 0, false},
      // multiples of an average
      {Heikin, "1.5", "", false, 15, 10, true},
      {Heikin, "1.5", "", false, 15, 11, false},
      {Heikin, "", "2", true, 20, 10, false},
      {Heikin, "", "2", true, 19.9, 10, true},
      {Heikin, "", "", true, 999998, 1, true},  // empty upper: 999999
      {Heikin, "", "", true, 999999, 1, false},
      {THTR, "2", "", false, 10, 5, true},
      {THTR, "2", "", false, 9.9, 5, false},
      {THTR, "", "3", true, 15, 5, false},
      {THTR, "", "", true, 998, 1, true},  // empty upper: 999
      {THTR, "", "", true, 999, 1, false},
  };
  // One row for each Test value, in the enum's order. A swapped pair would fill one group's edits
  // and then test another's.
  struct Group {
    const char *lower, *upper, *range;
  } groups[] = {
      {"edtTekichuRitsu1", "edtTekichuRitsu2", "chkTekichuRitsuRange"},
      {"edtHeikinTekichuRitsuKeisu1", "edtHeikinTekichuRitsuKeisu2", "chkHeikinTekichuRitsuRange"},
      {"edtKitaichi1", "edtKitaichi2", "chkKitaichiRange"},
      {"edtOdds1", "edtOdds2", "chkOddsRange"},
      {"edtTekichuRitsuGokei1", "edtTekichuRitsuGokei2", "chkTekichuRitsuGokeiRange"},
      {"edtTekichuRitsuGokeiTHTR1", "edtTekichuRitsuGokeiTHTR2", "chkTekichuRitsuGokeiTHTRRange"},
      {"edtKitaichiGokei1", "edtKitaichiGokei2", "chkKitaichiGokeiRange"},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Without this, text or a ticked range box from the previous row would also take part in the
    // result.
    fra->ClearJoken();
    const Group& g = groups[c.test];
    edit(g.lower)->setText(c.lower);
    edit(g.upper)->setText(c.upper);
    // setChecked works on hidden and disabled boxes too. That matters for the average's range box,
    // which is hidden here, and for the sum multiple's, which is disabled while its mode is off.
    box(g.range)->setChecked(c.range);
    bool ok = false;
    // Both mode boxes are off after the clear, yet the average and sum multiple tests still apply
    // their own edits. These functions do not look at the mode; choosing which one to call is left
    // to the caller.
    switch (c.test) {
      case Tekichu: ok = fra->IsTekichuRitsuOk(c.value); break;
      case Heikin: ok = fra->IsHeikinTekichuRitsuOk(c.value, c.average); break;
      case Kitaichi: ok = fra->IsKitaichiOk(c.value); break;
      case Odds: ok = fra->IsOddsOk(c.value); break;
      case Gokei: ok = fra->IsTekichuRitsuGokeiOk(c.value); break;
      case THTR: ok = fra->IsTekichuRitsuGokeiTHTROk(c.value, c.average); break;
      case KitaichiGokei: ok = fra->IsKitaichiGokeiOk(c.value); break;
    }
    EXPECT_EQ(ok, c.ok) << "case " << i << ": " << g.lower << " '" << c.lower << "' '" << c.upper << "' range "
                        << c.range << " value " << c.value;
    ++i;
  }
}

TEST_F(FrameTest, ThresholdsFollowTheModeBoxes) {
  EXPECT_FALSE(fra->Joken().HeikinTekichuRitsuMode);
  click("chkHeikinTekichuRitsuEnabled");
  click("chkTekichuRitsuGokeiTHTREnabled");
  EXPECT_TRUE(fra->Joken().HeikinTekichuRitsuMode);
  EXPECT_TRUE(fra->Joken().TekichuRitsuGokeiTHTRMode);
  // A copy of the thresholds tests like the frame.
  edit("edtKitaichi1")->setText("110");
  TChushutsuJoken copy = fra->Joken();
  EXPECT_FALSE(copy.IsKitaichiOk(109.9));
  EXPECT_TRUE(copy.IsKitaichiOk(110));
  fra->ClearJoken();
  EXPECT_FALSE(fra->Joken().HeikinTekichuRitsuMode);
  // The cleared edit reads as a lower bound of 0, which is included, so 0 passes. With the earlier
  // 110 still in force it would fail.
  EXPECT_TRUE(fra->IsKitaichiOk(0));
}

TEST_F(FrameTest, ValidateJokenOrderAndTexts) {
  struct Setting {
    const char* name;
    const char* text;  // edits: their text; boxes: ticked when non-null
  };
  // A ticked range has to leave room for some value. Where the upper bound is excluded, 5 to 5 is
  // empty and fails; for odds it is included, so 5 to 5 passes and only 5 to 4.9 fails. An empty
  // upper edit takes part with its default, so a lower value of 999999 against it is empty as
  // well.
  struct Case {
    std::vector<Setting> settings;
    int result;
    const char* message;
    // Null beside a message means the focus is expected to stay on the button.
    const char* focus;
  } cases[] = {
      {{}, 0, nullptr, nullptr},
      // a reversed range without its range box ticked is not checked
      {{{"edtKitaichi1", "5"}, {"edtKitaichi2", "3"}}, 0, nullptr, nullptr},
      {{{"chkKitaichiRange", ""}, {"edtKitaichi1", "5"}, {"edtKitaichi2", "5"}},
       rc::Invalid,
       "期待値の範囲指定が不正です",
       "edtKitaichi1"},
      {{{"chkOddsRange", ""}, {"edtOdds1", "5"}, {"edtOdds2", "5"}}, 0, nullptr, nullptr},
      {{{"chkOddsRange", ""}, {"edtOdds1", "5"}, {"edtOdds2", "4.9"}},
       rc::Invalid,
       "オッズの範囲指定が不正です",
       "edtOdds1"},
      // empty upper: 999999
      {{{"chkKitaichiRange", ""}, {"edtKitaichi1", "999998"}}, 0, nullptr, nullptr},
      {{{"chkKitaichiRange", ""}, {"edtKitaichi1", "999999"}},
       rc::Invalid,
       "期待値の範囲指定が不正です",
       "edtKitaichi1"},
      {{{"chkTekichuRitsuRange", ""}, {"edtTekichuRitsu1", "20"}, {"edtTekichuRitsu2", "10"}},
       rc::Invalid,
       "的中率の範囲指定が不正です",
       "edtTekichuRitsu1"},
      // with the average mode on the multiple is checked in place of the hit rate
      {{{"chkTekichuRitsuRange", ""},
        {"edtTekichuRitsu1", "20"},
        {"edtTekichuRitsu2", "10"},
        {"chkHeikinTekichuRitsuEnabled", ""}},
       0,
       nullptr,
       nullptr},
      {{{"chkHeikinTekichuRitsuEnabled", ""},
        {"chkHeikinTekichuRitsuRange", ""},
        {"edtHeikinTekichuRitsuKeisu1", "2"},
        {"edtHeikinTekichuRitsuKeisu2", "1"},
        {"chkKitaichiRange", ""},
        {"edtKitaichi1", "9"},
        {"edtKitaichi2", "1"}},
       rc::Invalid,
       "平均的中率の範囲指定が不正です",
       "edtHeikinTekichuRitsuKeisu1"},
      // the first failure in the order wins
      {{{"chkKitaichiGokeiRange", ""},
        {"edtKitaichiGokei1", "9"},
        {"edtKitaichiGokei2", "1"},
        {"chkOddsRange", ""},
        {"edtOdds1", "9"},
        {"edtOdds2", "1"}},
       rc::Invalid,
       "オッズの範囲指定が不正です",
       "edtOdds1"},
      // both sums are checked whatever the sum mode; a disabled edit cannot take the focus
      {{{"chkTekichuRitsuGokeiRange", ""},
        {"edtTekichuRitsuGokei1", "9"},
        {"edtTekichuRitsuGokei2", "9"},
        {"chkTekichuRitsuGokeiTHTREnabled", ""}},
       rc::Invalid,
       "的中率合計の範囲指定が不正です",
       nullptr},
      {{{"chkTekichuRitsuGokeiRange", ""}, {"edtTekichuRitsuGokei1", "9"}, {"edtTekichuRitsuGokei2", "9"}},
       rc::Invalid,
       "的中率合計の範囲指定が不正です",
       "edtTekichuRitsuGokei1"},
      {{{"chkTekichuRitsuGokeiTHTREnabled", ""},
        {"chkTekichuRitsuGokeiTHTRRange", ""},
        {"edtTekichuRitsuGokeiTHTR1", "3"},
        {"edtTekichuRitsuGokeiTHTR2", "2"}},
       rc::Invalid,
       "的中率合計（単平均的率指定）の範囲指定が不正です",
       "edtTekichuRitsuGokeiTHTR1"},
      {{{"chkKitaichiGokeiRange", ""}, {"edtKitaichiGokei1", "9"}, {"edtKitaichiGokei2", "1"}},
       rc::Invalid,
       "期待値合計の範囲指定が不正です",
       "edtKitaichiGokei1"},
  };
  int i = 0;
  for (const Case& c : cases) {
    // The last failure left the focus in an edit with text in it. Emptying it before the focus
    // moves away keeps that move from running an exit check on old text, and clearing the prompts
    // last drops whatever the reset may have raised.
    fra->ClearJoken();
    other->setFocus();
    dialogs.prompts.clear();
    for (const Setting& s : c.settings) {
      // A name that is no check box is taken to be an edit. Setting text on an edit without the
      // focus runs no exit check, so the prompts counted below come from ValidateJoken alone.
      if (auto* b = fra->findChild<QCheckBox*>(s.name))
        b->setChecked(s.text != nullptr);
      else
        edit(s.name)->setText(s.text);
    }
    EXPECT_EQ(fra->ValidateJoken(), c.result) << "case " << i;
    if (c.message) {
      // Exactly one prompt shows that validation stops at the first failure. The assertion also
      // guards the indexing that follows.
      ASSERT_EQ(dialogs.prompts.size(), 1u) << "case " << i;
      EXPECT_EQ(dialogs.prompts[0].text, c.message) << "case " << i;
      EXPECT_EQ(dialogs.prompts[0].type, twrt::MsgType::Warning);
      EXPECT_EQ(dialogs.prompts[0].buttons, twrt::MsgButtons::Ok);
      EXPECT_EQ(QApplication::focusWidget(), c.focus ? static_cast<QWidget*>(edit(c.focus)) : other) << "case " << i;
    } else {
      EXPECT_TRUE(dialogs.prompts.empty()) << "case " << i;
    }
    ++i;
  }
}

// Each upper edit accepts one more than its lower partner where a maximum is tested: 101 against
// 100, 301 against 300, 55 against 54. As those upper bounds are excluded, a range can still take
// in the largest lower value. Odds have a minimum of 1, which is why "1..2", read as 0, fails
// there while "." passes as a hit rate.
TEST_F(FrameTest, ExitChecks) {
  struct Case {
    const char* edit;
    const char* typed;
    const char* message;  // nullptr: passes
  } cases[] = {
      {"edtTekichuRitsu1", "100", nullptr},
      {"edtTekichuRitsu1", "100.5", "的中率の値が不正です"},
      {"edtTekichuRitsu1", "0", nullptr},
      {"edtTekichuRitsu1", ".", nullptr},  // no number counts as 0
      {"edtTekichuRitsu2", "101", nullptr},
      {"edtTekichuRitsu2", "101.1", "的中率の値が不正です"},
      {"edtKitaichi1", "999999", nullptr},
      {"edtKitaichi2", "0", nullptr},
      {"edtOdds1", "0.5", "オッズの値が不正です"},
      {"edtOdds1", "1", nullptr},
      {"edtOdds2", "1..2", "オッズの値が不正です"},  // no number counts as 0
      {"edtTekichuRitsuGokei1", "300", nullptr},
      {"edtTekichuRitsuGokei1", "301", "的中率合計の値が不正です"},
      {"edtTekichuRitsuGokei2", "301", nullptr},
      {"edtTekichuRitsuGokei2", "302", "的中率合計の値が不正です"},
      {"edtTekichuRitsuGokeiTHTR1", "54", nullptr},
      {"edtTekichuRitsuGokeiTHTR1", "54.1", "的中率合計（単平均的率×ｎ指定）の値が不正です"},
      {"edtTekichuRitsuGokeiTHTR2", "55", nullptr},
      {"edtTekichuRitsuGokeiTHTR2", "56", "的中率合計（単勝平均的中率×ｎ指定）の値が不正です"},
      {"edtKitaichiGokei1", "0.1", nullptr},
  };
  // The upper edits are hidden until their ranges are on, and a hidden edit cannot take the focus
  // for typing. The sum multiple's mode is clicked before its range because that range box ignores
  // clicks while the mode is off.
  click("chkTekichuRitsuRange");
  click("chkOddsRange");
  click("chkTekichuRitsuGokeiRange");
  click("chkTekichuRitsuGokeiTHTREnabled");
  click("chkTekichuRitsuGokeiTHTRRange");
  click("chkKitaichiRange");
  click("chkKitaichiGokeiRange");
  other->setFocus();
  for (const Case& c : cases) {
    // The sum multiple's edits take input only in its mode, the plain sum's only outside it.
    box("chkTekichuRitsuGokeiTHTREnabled")->setChecked(std::string(c.edit).find("THTR") != std::string::npos);
    // Cleared after the mode switch, which may disable the edit that has the focus and so move the
    // focus by itself.
    dialogs.prompts.clear();
    edit(c.edit)->clear();
    typeAndLeave(c.edit, c.typed);
    if (c.message) {
      ASSERT_EQ(dialogs.prompts.size(), 1u) << c.edit << " " << c.typed;
      EXPECT_EQ(dialogs.prompts[0].text, c.message);
      EXPECT_EQ(dialogs.prompts[0].type, twrt::MsgType::Warning);
      // A refused value is wiped and the focus returns to the edit. Because it is now empty, the
      // next row can leave it without a second warning.
      EXPECT_TRUE(edit(c.edit)->text().isEmpty()) << c.edit;
      EXPECT_EQ(QApplication::focusWidget(), edit(c.edit)) << c.edit;
    } else {
      EXPECT_TRUE(dialogs.prompts.empty()) << c.edit << " " << c.typed;
      // An accepted text stays just as typed; even "." is not rewritten as 0.
      EXPECT_EQ(edit(c.edit)->text().toStdString(), c.typed);
      EXPECT_EQ(QApplication::focusWidget(), other);
    }
  }
  // The coefficients of the average multiple have no check.
  dialogs.prompts.clear();
  click("chkHeikinTekichuRitsuEnabled");
  // Turned on by a call because the range box is hidden in this frame and cannot be clicked as a
  // user would.
  fra->SetHeikinTekichuRitsuRange(true);
  typeAndLeave("edtHeikinTekichuRitsuKeisu1", "999999");
  typeAndLeave("edtHeikinTekichuRitsuKeisu2", "0");
  EXPECT_TRUE(dialogs.prompts.empty());
}

TEST_F(FrameTest, AnEmptyEditIsNeverChecked) {
  edit("edtOdds1")->setFocus();
  // An empty text would read as 0 and fail the odds minimum of 1, so the exit check has to skip
  // empty edits before it looks at the value. Otherwise the user could not tab past an unused
  // field.
  QTest::keyClick(edit("edtOdds1"), Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), edit("edtOdds1"));
  EXPECT_TRUE(dialogs.prompts.empty());
  // A failing value that was set, not typed, is checked when the user leaves the edit.
  edit("edtOdds1")->setText("0.5");
  edit("edtOdds1")->setFocus();
  QTest::keyClick(edit("edtOdds1"), Qt::Key_Tab);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"オッズの値が不正です"});
  EXPECT_TRUE(edit("edtOdds1")->text().isEmpty());
  EXPECT_TRUE(fra->IsOddsOk(0.5));  // the emptied edit is a lower bound of 0 again
}

TEST_F(FrameTest, AWarningDoesNotReenterWhileItsBoxIsOpen) {
  FocusTakingDialogs& boxes = dialogs;
  // The box takes the focus from one failing edit onto another failing one.
  other->setFocus();
  boxes.takes = edit("edtTekichuRitsu1");
  // 200 is above the hit rate's limit of 100, so this edit would raise its own warning if its exit
  // check ran.
  edit("edtTekichuRitsu1")->setText("200");
  typeAndLeave("edtOdds1", "0.5");
  EXPECT_EQ(boxes.maxDepth, 1);
  // Covers what the depth cannot. When the box closes, the focus goes from the hit rate edit back
  // to the odds edit, and that focus-out could raise a second warning after the first, with depth
  // never above 1. One text proves the guard still holds during that move.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"オッズの値が不正です"});
  EXPECT_EQ(QApplication::focusWidget(), edit("edtOdds1"));
  EXPECT_EQ(edit("edtTekichuRitsu1")->text(), "200");  // untouched: it was never left by the user

  // The range check's box is guarded the same way.
  boxes.prompts.clear();
  click("chkKitaichiRange");
  edit("edtKitaichi1")->setText("9");
  edit("edtKitaichi2")->setText("1");
  boxes.takes = edit("edtTekichuRitsu1");
  edit("edtOdds1")->setText("0.5");
  // Two failing edits lose the focus during the validation: this one when the box opens, and the
  // hit rate edit, still holding 200, when the focus moves on to the failed range. Neither may add
  // a warning.
  edit("edtOdds1")->setFocus();
  EXPECT_EQ(fra->ValidateJoken(), rc::Invalid);
  EXPECT_EQ(boxes.maxDepth, 1);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"期待値の範囲指定が不正です"});
  EXPECT_EQ(QApplication::focusWidget(), edit("edtKitaichi1"));
}

// Ticking range boxes shows the upper edits in room the frame already has: its size is that of its widest
// state whatever is ticked, and at its least size every caption and widest value fits in every state.
TEST_F(FrameTest, EveryTickedStateFitsTheSizeOfTheWidest) {
  // Set before anything is measured, since the size hints depend on the font.
  window.setFont(twrt::ProgramFont());
  // As the two windows show it.
  fra->chkHeikinTekichuRitsuRange->show();
  fra->lblHeikinTekichuRitsu->setText("平均的中率×");
  QApplication::processEvents();
  // Measured once with nothing ticked, then used as the expected size for each state below. If
  // hidden upper edits gave up their room, ticking a range would make these numbers grow.
  const QSize least = fra->minimumSizeHint();
  const QSize hint = fra->sizeHint();
  // The smallest window gives the captions and values the least room, so text that does not fit
  // shows up here. Layout changes are posted as events, which is why the events are processed
  // before the frame's size is read.
  window.resize(window.minimumSizeHint());
  QApplication::processEvents();
  const QSize shown = fra->size();

  const char* all[] = {"chkTekichuRitsuRange", "chkHeikinTekichuRitsuRange", "chkKitaichiRange", "chkOddsRange",
                       "chkTekichuRitsuGokeiRange", "chkTekichuRitsuGokeiTHTRRange", "chkKitaichiGokeiRange"};
  // Starts with one empty list, the state with nothing ticked. Each range box alone, all of them
  // together and the two multiple forms follow.
  std::vector<std::vector<const char*>> cases = {{}};
  for (const char* one : all) cases.push_back({one});
  cases.push_back(std::vector<const char*>(std::begin(all), std::end(all)));
  // The multiples' forms with their ranges.
  cases.push_back({"chkHeikinTekichuRitsuEnabled", "chkHeikinTekichuRitsuRange", "chkTekichuRitsuGokeiTHTREnabled",
                   "chkTekichuRitsuGokeiTHTRRange"});
  for (const auto& ticked : cases) {
    fra->ClearJoken();
    std::string name;
    for (const char* b : ticked) {
      // The clicks follow the order of the list, so a mode box has to come before the range box it
      // enables.
      click(b);
      name += std::string(b) + " ";
    }
    QApplication::processEvents();
    for (auto [now, was] : {std::pair{fra->minimumSizeHint(), least}, {fra->sizeHint(), hint}, {fra->size(), shown}}) {
      EXPECT_EQ(now.width(), was.width()) << name;
      EXPECT_EQ(now.height(), was.height()) << name;
    }
    const std::vector<std::string> faults = twrt::test::LayoutFaults(*fra);
    EXPECT_TRUE(faults.empty()) << name << "\n" << twrt::test::Joined(faults);
  }

  // Each range box keeps the gap from the unit before it, shown or not.
  for (auto [unit, range] : {std::pair{"lblTekichuRitsu2", "chkTekichuRitsuRange"},
                             std::pair{"lblOdds2", "chkOddsRange"}, std::pair{"lblKitaichiGokei2", "chkKitaichiGokeiRange"}}) {
    // QRect::right() is the last pixel inside the label, hence the extra 1. A label at x 100 with
    // width 20 has its right at 119, so a box at x 128 gives 128 - 119 - 1 = 8 pixels of gap.
    EXPECT_EQ(box(range)->x() - label(unit)->geometry().right() - 1, twrt::joken::kRangeBoxGap) << range;
    // The last state ticked only the multiples' boxes, so these units are measured while their
    // ranges are off. The width still has to hold the caption, which shows that the layout keeps
    // their room.
    EXPECT_GE(label(unit)->width(), label(unit)->fontMetrics().horizontalAdvance(label(unit)->text())) << unit;
  }
}
