/*
 * Tests the rules that choose the horses to bet on, first through CheckTaishoUmaRule alone and
 * then through the dialog that edits them. In the dialog tests SetKakeshikiHoshiki picks the page
 * for a bet type and style, key presses fill the edits, and StoreSetting checks the groups and
 * writes them to whichever of SimulationJoken and AutoHandleJoken is set. Warnings are recorded by
 * ScriptedDialogs, so a test can read their texts afterwards. The inputs live in the dialog and
 * last from one store to the next, which several tests build on.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "engine/ClassAutoHandleJoken.h"
#include "engine/ClassSimulationJoken.h"
#include "frame/RightEdit.h"
#include "forms/FormBakenSimulationSetting.h"
#include "frame/UnitFormUtility.h"
#include "support/LayoutCheck.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "platform/ResultCodes.h"

using G = TTaishoUmaGroup;
using F = TTaishoUmaField;

// ---------------------------------------------------------------------------------------------
// The group test on its own.

TEST(TaishoUmaRuleCheck, Table) {
  // The wording is free, because the check hands this text back unchanged when a group holds no
  // value that counts.
  const char* some = "some-value text";
  // Builds a rule from short field names so that a table row shows just what it sets. A name not
  // listed falls through to the second coefficient, so a mistyped name lands there.
  auto rule = [](std::vector<std::pair<const char*, const char*>> fields, bool heikin = false) {
    TTaishoUmaRule r;
    r.HeikinTekichuRitsu = heikin;
    for (auto [name, value] : fields) {
      // As a std::string the name is compared by content; comparing the const char* values would
      // compare addresses.
      const std::string n = name;
      std::string* f = n == "rank1"    ? &r.RuleNumOrder1
                       : n == "rank2"  ? &r.RuleNumOrder2
                       : n == "ritsu1" ? &r.Ritsu1
                       : n == "ritsu2" ? &r.Ritsu2
                       : n == "kit1"   ? &r.TanshoKitaichi1
                       : n == "kit2"   ? &r.TanshoKitaichi2
                       : n == "keisu1" ? &r.HeikinTekichuRitsuKeisu1
                                       : &r.HeikinTekichuRitsuKeisu2;
      *f = value;
    }
    return r;
  };
  // Empty bounds have defaults: ranks run from 1 to 99, and an upper rate that is empty or
  // unreadable counts as 999999. The lower rank may be 1 to 24. Equal ranks are allowed, as in 3
  // to 3, but a rate or expected value must rise: 10 to 10 fails, 10 to 10.00001 is equal at four
  // decimals and fails too, and 10 to 10.0001 passes.
  struct Case {
    const char* what;
    TTaishoUmaRule rule;
    // Null stands for the 通常 group: the test for some value is left out, and so is the 単勝 expected
    // value range.
    const char* someValueText;
    int result;
    std::string text;
    // Names the edit to correct. A reversed range points to its lower bound, and an empty group
    // points to no edit because any of several would do.
    F focus;
  } cases[] = {
      {"nothing given", rule({}), some, rc::Invalid, some, F::None},
      {"only the 単勝 expected value", rule({{"kit1", "100"}}), some, rc::Invalid, some, F::None},
      {"blanks are nothing", rule({{"rank1", "  "}, {"ritsu2", " "}}), some, rc::Invalid, some, F::None},
      {"the coefficients alone are nothing", rule({{"keisu1", "1"}}), some, rc::Invalid, some, F::None},
      {"a rank from is something", rule({{"rank1", "1"}, {"kit1", "100"}}), some, 0, "", F::None},
      {"the average box is something", rule({{"keisu1", "1.5"}}, true), some, 0, "", F::None},
      {"通常 has no some-value test", rule({}), nullptr, 0, "", F::None},
      {"rank from 0", rule({{"rank1", "0"}}), some, rc::Invalid, "入力値が不正です", F::RuleNumOrder1},
      {"rank from 25", rule({{"rank1", "25"}}), some, rc::Invalid, "入力値が不正です", F::RuleNumOrder1},
      {"rank from 24, to empty (99)", rule({{"rank1", "24"}}), some, 0, "", F::None},
      {"rank to 100", rule({{"rank2", "100"}}), some, rc::Invalid, "入力値が不正です", F::RuleNumOrder2},
      {"rank to 0", rule({{"rank2", "0"}}), some, rc::Invalid, "入力値が不正です", F::RuleNumOrder2},
      {"rank from 5 to 3", rule({{"rank1", "5"}, {"rank2", "3"}}), some, rc::Invalid, "入力値が不正です",
       F::RuleNumOrder1},
      {"rank 3 to 3", rule({{"rank1", "3"}, {"rank2", "3"}}), some, 0, "", F::None},
      {"rank to empty, from blank (1)", rule({{"rank2", "1"}}), some, 0, "", F::None},
      {"rate 10 to 10", rule({{"ritsu1", "10"}, {"ritsu2", "10"}}), some, rc::Invalid, "入力値が不正です", F::Ritsu1},
      {"rate equal at four decimals", rule({{"ritsu1", "10"}, {"ritsu2", "10.00001"}}), some, rc::Invalid,
       "入力値が不正です", F::Ritsu1},
      {"rate 10 to 10.0001", rule({{"ritsu1", "10"}, {"ritsu2", "10.0001"}}), some, 0, "", F::None},
      {"rate to empty (999999)", rule({{"ritsu1", "10"}}), some, 0, "", F::None},
      {"rate to no number (999999)", rule({{"ritsu1", "10"}, {"ritsu2", "1.2.3"}}), some, 0, "", F::None},
      {"rate from 999999 to empty", rule({{"ritsu1", "999999"}}), some, rc::Invalid, "入力値が不正です", F::Ritsu1},
      {"average box ticked, coefficients empty", rule({{"rank1", "1"}}, true), some, rc::Invalid,
       "「単勝平均的中率」のチェック時は値の入力必須です", F::HeikinTekichuRitsuKeisu1},
      {"average box ticked on 通常, coefficients empty", rule({}, true), nullptr, rc::Invalid,
       "「単勝平均的中率」のチェック時は値の入力必須です", F::HeikinTekichuRitsuKeisu1},
      {"coefficient to alone", rule({{"keisu2", "2"}}, true), some, 0, "", F::None},
      {"coefficients 2 to 1", rule({{"keisu1", "2"}, {"keisu2", "1"}}, true), some, rc::Invalid, "入力値が不正です",
       F::HeikinTekichuRitsuKeisu1},
      {"the average box replaces the rate window", rule({{"ritsu1", "10"}, {"ritsu2", "10"}, {"keisu1", "1"}}, true),
       some, 0, "", F::None},
      {"単勝 expected value 5 to 5", rule({{"rank1", "1"}, {"kit1", "5"}, {"kit2", "5"}}), some, rc::Invalid,
       "入力値が不正です", F::TanshoKitaichi1},
      {"単勝 expected value to empty", rule({{"rank1", "1"}, {"kit1", "5"}}), some, 0, "", F::None},
      {"通常 has no 単勝 expected value", rule({{"kit1", "5"}, {"kit2", "5"}}), nullptr, 0, "", F::None},
  };
  // Result, text and focus are checked together, since the dialog needs all three to warn the user
  // and place the cursor.
  for (const Case& c : cases) {
    const TTaishoUmaCheck r = CheckTaishoUmaRule(c.rule, c.someValueText);
    EXPECT_EQ(r.Result, c.result) << c.what;
    EXPECT_EQ(r.Text, c.text) << c.what;
    EXPECT_EQ(r.Focus, c.focus) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// The dialog.

namespace {

// Gives each test a new dialog under a parent window and no record at all. A test calls MakeSim or
// MakeAuto for the records it wants StoreSetting to find.
struct SettingTest : ::testing::Test {
  twrt::test::TempHome home;
  twrt::test::ScriptedDialogs dialogs;
  // Has to be declared before dlg. Members are destroyed in reverse order, so the dialog goes
  // first and takes itself out of its parent's child list; otherwise the parent would delete it
  // and the unique_ptr would do so again.
  QWidget owner;
  std::unique_ptr<TfrmBakenSimulationSetting> dlg;
  std::unique_ptr<TSimulationJoken> sim;
  std::unique_ptr<TAutoHandleJoken> autoJoken;

  void SetUp() override {
    dlg = std::make_unique<TfrmBakenSimulationSetting>(&owner);
    // The global pointer only borrows the dialog, so TearDown sets it to null before the
    // unique_ptr lets go of the object.
    frmBakenSimulationSetting = dlg.get();
  }
  void TearDown() override {
    frmBakenSimulationSetting = nullptr;
    sim.reset();
    autoJoken.reset();
  }
  // Setting the global is what makes the record visible to StoreSetting, which takes no record as
  // an argument. Destroying the record sets the global back to null, as a later test confirms.
  void MakeSim() {
    sim = std::make_unique<TSimulationJoken>();
    SimulationJoken = sim.get();
  }
  void MakeAuto() {
    autoJoken = std::make_unique<TAutoHandleJoken>();
    AutoHandleJoken = autoJoken.get();
  }

  // Looks the control up by object name, so renaming a control in the dialog breaks the tests
  // here. The name is printed on failure because the null result alone would not tell which one is
  // missing.
  TRightEdit* edit(const char* name) {
    auto* e = dlg->findChild<TRightEdit*>(name);
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
  QCheckBox* box(const char* name) {
    auto* b = dlg->findChild<QCheckBox*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  QGroupBox* grp(const char* name) {
    auto* g = dlg->findChild<QGroupBox*>(name);
    EXPECT_NE(g, nullptr) << name;
    return g;
  }
  // Sends real key presses, so the key filter and the maximum length apply, and the text joins
  // what the edit already holds. setText would replace the content and pass the filter by.
  void type(const char* name, const char* text) { QTest::keyClicks(edit(name), text); }

  // A rule with every field set, so a store can be told from a cleared record.
  static TTaishoUmaRule Full(const char* rank) {
    TTaishoUmaRule r;
    r.RuleNumOrder1 = rank;
    r.RuleNumOrder2 = "9";
    r.RitsuKubun = 2;
    r.Ritsu1 = "1";
    r.TanshoKitaichi1 = "80";
    r.HeikinTekichuRitsuKeisu1 = "0.5";
    return r;
  }
  // Puts values into all seven groups and the マルチ flag. A record filled like this and later equal
  // to a default one must have been cleared in between.
  static void Fill(TTaishoUmaJoken& t) {
    t.TsuJo = t.NagashiJiku = t.NagashiAite = t.Box = Full("4");
    t.Frm = {Full("4"), Full("4"), Full("4")};
    t.NagashiMulti = true;
  }
};

}  // namespace

// The object names are not regular and have to match exactly: the partner ranks are
// edtAiteRuleNum1 and 2 without "Order", and the coefficients of axis and partners carry
// "Nagashi". For the formation the first number is the group and the second the bound, so
// edtFrmRitsu2_1 is the lower rate of group 2.
TEST_F(SettingTest, ControlsAndCaptions) {
  EXPECT_EQ(dlg->windowTitle(), "対象馬設定");
  EXPECT_EQ(dlg->objectName(), "frmBakenSimulationSetting");
  auto* pages = dlg->findChild<QTabWidget*>("pgcHoshiki");
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->count(), 4);
  EXPECT_EQ(pages->tabText(0), "通常");
  EXPECT_EQ(pages->tabText(1), "流し （馬連・ワイド・馬単・３連単）");
  EXPECT_EQ(pages->tabText(2), "ボックス");
  EXPECT_EQ(pages->tabText(3), "フォーメーション");
  EXPECT_EQ(grp("grpTsuJo")->title(), "構成馬");
  EXPECT_EQ(grp("grpJiku")->title(), "軸馬");
  EXPECT_EQ(grp("grpAite")->title(), "相手馬");
  EXPECT_EQ(grp("grpBox")->title(), "構成馬");
  EXPECT_EQ(box("chkNagashiMulti")->text(), "マルチ（馬単・３連単のみ有効）");
  EXPECT_EQ(box("chkBoxHeikinTekichuRitsu")->text(), "単勝平均的中率 × ");
  EXPECT_EQ(dlg->findChild<QPushButton*>("btnOK")->text(), "OK");
  EXPECT_EQ(dlg->findChild<QPushButton*>("btnCancel")->text(), "キャンセル");

  // Every named input of the seven groups exists; the 通常 tab has no 単勝 expected value.
  for (const char* name : {"edtTsuJoRuleNumOrder1",
                           "edtTsuJoRuleNumOrder2",
                           "edtTsuJoRitsu1",
                           "edtTsuJoRitsu2",
                           "edtTsuJoHeikinTekichuRitsuKeisu1",
                           "edtTsuJoHeikinTekichuRitsuKeisu2",
                           "edtJikuRuleNumOrder1",
                           "edtJikuRuleNumOrder2",
                           "edtJikuRitsu1",
                           "edtJikuRitsu2",
                           "edtJikuTanshoKitaichi1",
                           "edtJikuTanshoKitaichi2",
                           "edtNagashiJikuHeikinTekichuRitsuKeisu1",
                           "edtNagashiJikuHeikinTekichuRitsuKeisu2",
                           "edtAiteRuleNum1",
                           "edtAiteRuleNum2",
                           "edtAiteRitsu1",
                           "edtAiteRitsu2",
                           "edtAiteTanshoKitaichi1",
                           "edtAiteTanshoKitaichi2",
                           "edtNagashiAiteHeikinTekichuRitsuKeisu1",
                           "edtNagashiAiteHeikinTekichuRitsuKeisu2",
                           "edtBoxRuleNumOrder1",
                           "edtBoxRuleNumOrder2",
                           "edtBoxRitsu1",
                           "edtBoxRitsu2",
                           "edtBoxTanshoKitaichi1",
                           "edtBoxTanshoKitaichi2",
                           "edtBoxHeikinTekichuRitsuKeisu1",
                           "edtBoxHeikinTekichuRitsuKeisu2",
                           "edtFrmRuleNumOrder3_1",
                           "edtFrmRuleNumOrder3_2",
                           "edtFrmRitsu2_1",
                           "edtFrmRitsu2_2",
                           "edtFrmTanshoKitaichi1_1",
                           "edtFrmTanshoKitaichi1_2",
                           "edtFrmHeikinTekichuRitsuKeisu3_1",
                           "edtFrmHeikinTekichuRitsuKeisu3_2"})
    EXPECT_NE(dlg->findChild<TRightEdit*>(name), nullptr) << name;
  // Its absence agrees with the rule check, which does not look at the 単勝 expected value for this
  // group.
  EXPECT_EQ(dlg->findChild<TRightEdit*>("edtTsuJoTanshoKitaichi1"), nullptr);
  for (const char* name : {"cboTsuJoRitsuKubun", "cboJikuRitsuKubun", "cboAiteRitsuKubun", "cboBoxRitsuKubun",
                           "cboFrmRitsuKubun1", "cboFrmRitsuKubun2", "cboFrmRitsuKubun3"}) {
    auto* c = dlg->findChild<QComboBox*>(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->count(), 3);
    EXPECT_EQ(c->itemText(0), "単勝率");
    EXPECT_EQ(c->itemText(1), "連勝率");
    EXPECT_EQ(c->itemText(2), "複勝率");
    EXPECT_EQ(c->currentIndex(), 0);
  }
  for (const char* name :
       {"chkTsuJoHeikinTekichuRitsu", "chkNagashiJikuHeikinTekichuRitsu", "chkNagashiAiteHeikinTekichuRitsu",
        "chkFrmHeikinTekichuRitsu1", "chkFrmHeikinTekichuRitsu2", "chkFrmHeikinTekichuRitsu3"})
    EXPECT_NE(dlg->findChild<QCheckBox*>(name), nullptr) << name;

  // Ranks take two digits, the other edits five characters of digits and ".".
  EXPECT_EQ(edit("edtBoxRuleNumOrder1")->maxLength(), 2);
  EXPECT_EQ(edit("edtBoxRuleNumOrder1")->NumKeys(), TNumKeys::Digits);
  EXPECT_EQ(edit("edtBoxRitsu1")->maxLength(), 5);
  EXPECT_EQ(edit("edtBoxRitsu1")->NumKeys(), TNumKeys::Decimal);
  EXPECT_EQ(edit("edtFrmTanshoKitaichi2_2")->NumKeys(), TNumKeys::Decimal);
  // The "." and the "a" are dropped by the digit filter, leaving 15.
  type("edtAiteRuleNum1", "1.a5");
  EXPECT_EQ(edit("edtAiteRuleNum1")->text(), "15");
  // The "x" is filtered out and the "6" becomes the fifth character, so the "7" no longer fits.
  type("edtAiteRitsu1", "12.5x67");
  EXPECT_EQ(edit("edtAiteRitsu1")->text(), "12.56");
}

TEST_F(SettingTest, TabsCaptionsAndGroupsByBetTypeAndStyle) {
  auto* pages = dlg->findChild<QTabWidget*>("pgcHoshiki");
  // The style number is also the tab index: 0 通常, 1 流し, 2 ボックス, 3 フォーメーション. Only the tab of the
  // chosen style is shown.
  for (uint8_t style = 0; style < 4; ++style) {
    dlg->SetKakeshikiHoshiki(Kakeshiki::Umaren, style);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pages->isTabVisible(i), i == style) << int(style) << " " << i;
    EXPECT_EQ(pages->currentIndex(), style);
    EXPECT_EQ(dlg->KeptHoshiki(), style);
  }
  // One row per bet type: the titles of the formation groups, whether there is a third leg, and
  // whether マルチ can be used. The order of the rows matters, as the last one returns from three
  // legs to two and must undo what ３連単 set.
  struct Case {
    Kakeshiki k;
    std::vector<std::string> titles;
    bool third;
    bool multi;
  } cases[] = {
      {Kakeshiki::Umaren, {"構成馬 (1)", "構成馬 (2)", "構成馬 (3)"}, false, false},
      {Kakeshiki::Wide, {"構成馬 (1)", "構成馬 (2)", "構成馬 (3)"}, false, false},
      {Kakeshiki::Umatan, {"1着馬", "2着馬", "3着馬"}, false, true},
      {Kakeshiki::Sanrenpuku, {"構成馬 (1)", "構成馬 (2)", "構成馬 (3)"}, true, false},
      {Kakeshiki::Sanrentan, {"1着馬", "2着馬", "3着馬"}, true, true},
      {Kakeshiki::Umaren, {"構成馬 (1)", "構成馬 (2)", "構成馬 (3)"}, false, false},  // back from ３連単
  };
  for (const Case& c : cases) {
    dlg->SetKakeshikiHoshiki(c.k, 3);
    EXPECT_EQ(dlg->KeptKakeshiki(), c.k);
    const char* names[] = {"grpFrm1", "grpFrm2", "grpFrm3"};
    // The bool adds one group when there is a third leg; the title of a hidden third group is left
    // unchecked.
    for (int i = 0; i < 2 + c.third; ++i) EXPECT_EQ(grp(names[i])->title().toStdString(), c.titles[i]);
    // The dialog has not been shown here, so isVisible would be false for every group. isHidden
    // tells whether the group itself was hidden.
    EXPECT_FALSE(grp("grpFrm1")->isHidden());
    EXPECT_FALSE(grp("grpFrm2")->isHidden());
    EXPECT_EQ(grp("grpFrm3")->isHidden(), !c.third) << CodeOf(c.k);
    EXPECT_EQ(box("chkNagashiMulti")->isEnabled(), c.multi) << CodeOf(c.k);
  }
  // マルチ follows the bet type in every style.
  dlg->SetKakeshikiHoshiki(Kakeshiki::Sanrentan, 1);
  EXPECT_TRUE(box("chkNagashiMulti")->isEnabled());
  dlg->SetKakeshikiHoshiki(Kakeshiki::Wide, 1);
  EXPECT_FALSE(box("chkNagashiMulti")->isEnabled());
}

// The dialog opens over the main window at 1024 x 740 (its title bar included) on the page of every bet type
// and style, with every text and widest value in its control.
TEST_F(SettingTest, FitsTheSmallestMainWindowInEveryBetTypeAndStyle) {
  // height() leaves out the window frame, so the title bar is added by hand. That leaves 740 - 32
  // = 708 for the dialog's own area.
  constexpr int kTitleBar = 32;
  // Text widths depend on the font, so the program's own font has to be set before anything is
  // measured.
  owner.setFont(twrt::ProgramFont());
  dlg->setFont(twrt::ProgramFont());
  for (int k = 1; k <= 8; ++k) {
    for (uint8_t style = 0; style < 4; ++style) {
      dlg->SetKakeshikiHoshiki(static_cast<Kakeshiki>(k), style);
      dlg->show();
      // Showing only queues part of the layout work. Handling the events first lets the sizes
      // settle before they are read.
      QApplication::processEvents();
      const std::string name = std::to_string(k) + "/" + std::to_string(style);
      EXPECT_LE(dlg->width(), 1024) << name;
      EXPECT_LE(dlg->height() + kTitleBar, 740) << name;
      // The layout asks no more than the dialog has.
      EXPECT_LE(dlg->minimumSizeHint().width(), dlg->width()) << name;
      EXPECT_LE(dlg->minimumSizeHint().height(), dlg->height()) << name;
      const std::vector<std::string> faults = twrt::test::LayoutFaults(*dlg);
      // The faults are joined into the message, so one run lists all that was found for this bet
      // type and style.
      EXPECT_TRUE(faults.empty()) << name << "\n" << twrt::test::Joined(faults);
      dlg->hide();
    }
  }
}

// A ticked average box takes the place of the rate window, so the two rate edits are locked while
// the coefficients stay open. The same must hold in all seven groups.
TEST_F(SettingTest, AverageBoxesSwitchTheRateEditsAndClearingResetsAll) {
  struct Group {
    const char *chk, *ritsu1, *ritsu2, *keisu1;
  } groups[] = {
      {"chkTsuJoHeikinTekichuRitsu", "edtTsuJoRitsu1", "edtTsuJoRitsu2", "edtTsuJoHeikinTekichuRitsuKeisu1"},
      {"chkNagashiJikuHeikinTekichuRitsu", "edtJikuRitsu1", "edtJikuRitsu2", "edtNagashiJikuHeikinTekichuRitsuKeisu1"},
      {"chkNagashiAiteHeikinTekichuRitsu", "edtAiteRitsu1", "edtAiteRitsu2", "edtNagashiAiteHeikinTekichuRitsuKeisu1"},
      {"chkBoxHeikinTekichuRitsu", "edtBoxRitsu1", "edtBoxRitsu2", "edtBoxHeikinTekichuRitsuKeisu1"},
      {"chkFrmHeikinTekichuRitsu1", "edtFrmRitsu1_1", "edtFrmRitsu1_2", "edtFrmHeikinTekichuRitsuKeisu1_1"},
      {"chkFrmHeikinTekichuRitsu2", "edtFrmRitsu2_1", "edtFrmRitsu2_2", "edtFrmHeikinTekichuRitsuKeisu2_1"},
      {"chkFrmHeikinTekichuRitsu3", "edtFrmRitsu3_1", "edtFrmRitsu3_2", "edtFrmHeikinTekichuRitsuKeisu3_1"},
  };
  dlg->show();
  for (const Group& g : groups) {
    box(g.chk)->click();
    EXPECT_FALSE(edit(g.ritsu1)->isEnabled()) << g.chk;
    EXPECT_FALSE(edit(g.ritsu2)->isEnabled()) << g.chk;
    EXPECT_TRUE(edit(g.keisu1)->isEnabled()) << g.chk;
  }
  // Unticking has to give the rate edits back. The second click ticks the box again, so that all
  // seven are ticked when the form is cleared.
  box("chkBoxHeikinTekichuRitsu")->click();
  EXPECT_TRUE(edit("edtBoxRitsu1")->isEnabled());
  box("chkBoxHeikinTekichuRitsu")->click();

  // setText also reaches the rate edits that are disabled at this point, so clearing is tested on
  // them as well.
  for (TRightEdit* e : dlg->findChildren<TRightEdit*>()) e->setText("7");
  for (QComboBox* c : dlg->findChildren<QComboBox*>()) c->setCurrentIndex(2);
  box("chkNagashiMulti")->setChecked(true);
  dlg->ClearNBFForm();
  for (TRightEdit* e : dlg->findChildren<TRightEdit*>())
    EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
  for (QComboBox* c : dlg->findChildren<QComboBox*>()) EXPECT_EQ(c->currentIndex(), 0);
  for (const Group& g : groups) {
    EXPECT_FALSE(box(g.chk)->isChecked());
    EXPECT_TRUE(edit(g.ritsu1)->isEnabled());
    EXPECT_TRUE(edit(g.ritsu2)->isEnabled());
  }
  EXPECT_TRUE(box("chkNagashiMulti")->isChecked());  // keeps its state
}

TEST_F(SettingTest, StoresWithOneRecordAndWithBoth) {
  // Only the simulation window is open: its record alone is written.
  MakeSim();
  // Old values in every group make the final comparison prove that StoreSetting clears the record
  // before it writes.
  Fill(sim->TaishoUma);
  ASSERT_EQ(AutoHandleJoken, nullptr);
  dlg->SetKakeshikiHoshiki(Kakeshiki::Sanrentan, 1);
  type("edtJikuRuleNumOrder1", "1");
  type("edtJikuRuleNumOrder2", "02");
  type("edtJikuTanshoKitaichi1", "80");
  dlg->findChild<QComboBox*>("cboJikuRitsuKubun")->setCurrentIndex(1);
  type("edtAiteRitsu1", "5.5");
  box("chkNagashiMulti")->setChecked(true);
  EXPECT_EQ(dlg->StoreSetting(Kakeshiki::Sanrentan, 1), 0);
  EXPECT_TRUE(dialogs.prompts.empty());
  EXPECT_EQ(sim->Hoshiki, 1);
  // Starts from a default record and sets just what was typed. Comparing whole records then also
  // catches a value written to the wrong group.
  TTaishoUmaJoken expected;
  expected.NagashiJiku.RuleNumOrder1 = "1";
  expected.NagashiJiku.RuleNumOrder2 = "02";  // as typed, not converted
  expected.NagashiJiku.RitsuKubun = 1;
  expected.NagashiJiku.TanshoKitaichi1 = "80";
  expected.NagashiAite.Ritsu1 = "5.5";
  expected.NagashiMulti = true;
  EXPECT_TRUE(sim->TaishoUma == expected);  // the other groups were cleared

  // Both records: each gets the same rules and style.
  MakeAuto();
  // The two records start out different: this one is filled with other rules and the simulation
  // record still holds the 流し rules from above. Both must end up equal.
  Fill(autoJoken->TaishoUma);
  dlg->SetKakeshikiHoshiki(Kakeshiki::Sanrenpuku, 2);
  type("edtBoxRuleNumOrder2", "5");
  box("chkBoxHeikinTekichuRitsu")->setChecked(true);
  type("edtBoxHeikinTekichuRitsuKeisu1", "1.5");
  EXPECT_EQ(dlg->StoreSetting(Kakeshiki::Sanrenpuku, 2), 0);
  // From here on this local hides the fixture's box() function, so check boxes have to be set
  // before it. NagashiMulti keeps its default, because storing a box style writes the box group
  // only.
  TTaishoUmaJoken box;
  box.Box.RuleNumOrder2 = "5";
  box.Box.HeikinTekichuRitsu = true;
  box.Box.HeikinTekichuRitsuKeisu1 = "1.5";
  EXPECT_TRUE(sim->TaishoUma == box);
  EXPECT_TRUE(autoJoken->TaishoUma == box);
  EXPECT_EQ(sim->Hoshiki, 2);
  EXPECT_EQ(autoJoken->Hoshiki, 2);

  // 通常 for 単勝 writes the 通常 group into both.
  dlg->ClearNBFForm();
  type("edtTsuJoRuleNumOrder1", "3");
  type("edtTsuJoRitsu2", "40");
  // The dialog still shows the box page. StoreSetting goes by its two arguments and not by the
  // visible tab.
  EXPECT_EQ(dlg->StoreSetting(Kakeshiki::Tansho, 0), 0);
  TTaishoUmaJoken tsujo;
  tsujo.TsuJo.RuleNumOrder1 = "3";
  tsujo.TsuJo.Ritsu2 = "40";
  EXPECT_TRUE(sim->TaishoUma == tsujo);
  EXPECT_TRUE(autoJoken->TaishoUma == tsujo);
  EXPECT_EQ(sim->Hoshiki, 0);
  EXPECT_EQ(autoJoken->Hoshiki, 0);

  // 通常 with 馬連 stores nothing and leaves both records' rules cleared.
  Fill(sim->TaishoUma);
  Fill(autoJoken->TaishoUma);
  // A style other than the 0 passed below, so that an unwanted write to Hoshiki would show.
  sim->Hoshiki = autoJoken->Hoshiki = 2;
  // The result is 0 although no rule was written, so 0 means no objection and not that something
  // was stored.
  EXPECT_EQ(dlg->StoreSetting(Kakeshiki::Umaren, 0), 0);
  EXPECT_TRUE(sim->TaishoUma == TTaishoUmaJoken{});
  EXPECT_TRUE(autoJoken->TaishoUma == TTaishoUmaJoken{});
  EXPECT_EQ(sim->Hoshiki, 2);
  EXPECT_TRUE(dialogs.prompts.empty());

  // Only the automatic-mode record.
  sim.reset();
  EXPECT_EQ(SimulationJoken, nullptr);
  dlg->ClearNBFForm();
  type("edtBoxRuleNumOrder1", "2");
  EXPECT_EQ(dlg->StoreSetting(Kakeshiki::Umaren, 2), 0);
  EXPECT_EQ(autoJoken->TaishoUma.Box.RuleNumOrder1, "2");
}

// The simulation record takes each group as soon as it passes, so a failure can leave it partly
// written. The automatic record is cleared at the start and filled only once all tested groups
// have passed. Hoshiki changes in both only when the whole store succeeds.
TEST_F(SettingTest, FormationStoresGroupByGroup) {
  MakeSim();
  MakeAuto();
  // ３連単: group 1 passes and is written, group 2 holds nothing and fails.
  dlg->SetKakeshikiHoshiki(Kakeshiki::Sanrentan, 3);
  sim->Hoshiki = autoJoken->Hoshiki = 1;
  Fill(autoJoken->TaishoUma);
  type("edtFrmRuleNumOrder1_1", "1");
  // Group 3 is given a value here so that group 2 alone is to blame; testing stops there and this
  // value never reaches the record.
  type("edtFrmRuleNumOrder3_1", "3");
  EXPECT_EQ(dlg->StoreSetting(Kakeshiki::Sanrentan, 3), rc::Invalid);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"「単勝期待値」以外のいずれかは入力必須です"});
  EXPECT_EQ(sim->TaishoUma.Frm[0].RuleNumOrder1, "1");
  EXPECT_TRUE(sim->TaishoUma.Frm[1] == TTaishoUmaRule{});
  EXPECT_TRUE(sim->TaishoUma.Frm[2] == TTaishoUmaRule{});
  EXPECT_TRUE(autoJoken->TaishoUma == TTaishoUmaJoken{});  // cleared, nothing written
  EXPECT_EQ(sim->Hoshiki, 1);

  // Group 3 is tested for ３連単.
  dialogs.prompts.clear();
  // Group 1 still holds its "1" from the first attempt, so this attempt passes two groups and
  // fails at the third.
  type("edtFrmRuleNumOrder2_1", "2");
  edit("edtFrmRuleNumOrder3_1")->clear();
  EXPECT_EQ(dlg->StoreSetting(Kakeshiki::Sanrentan, 3), rc::Invalid);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"「単勝期待値」以外のいずれかは入力必須です"});
  EXPECT_EQ(sim->TaishoUma.Frm[1].RuleNumOrder1, "2");

  // 馬連: group 3 is hidden and not tested; the automatic record still gets what its edits hold.
  dialogs.prompts.clear();
  // Changing the bet type keeps the inputs, which is why groups 1 and 2 can be stored below
  // without typing them again.
  dlg->SetKakeshikiHoshiki(Kakeshiki::Umaren, 3);
  type("edtFrmRitsu3_1", "50");
  type("edtFrmRitsu3_2", "10");  // reversed: would fail if tested
  EXPECT_EQ(dlg->StoreSetting(Kakeshiki::Umaren, 3), 0);
  EXPECT_TRUE(dialogs.prompts.empty());
  // The records differ here: the simulation record leaves the third group empty for a two-leg bet,
  // while the automatic record takes 50 and 10 as they stand.
  EXPECT_TRUE(sim->TaishoUma.Frm[2] == TTaishoUmaRule{});
  EXPECT_EQ(autoJoken->TaishoUma.Frm[0].RuleNumOrder1, "1");
  EXPECT_EQ(autoJoken->TaishoUma.Frm[1].RuleNumOrder1, "2");
  EXPECT_EQ(autoJoken->TaishoUma.Frm[2].Ritsu1, "50");
  EXPECT_EQ(autoJoken->TaishoUma.Frm[2].Ritsu2, "10");
  EXPECT_EQ(sim->Hoshiki, 3);
  EXPECT_EQ(autoJoken->Hoshiki, 3);

  // A failing first group shows the formation text.
  dialogs.prompts.clear();
  // With all inputs empty the first group fails. Its message names the style and the dialog, while
  // groups 2 and 3 give only the short text.
  dlg->ClearNBFForm();
  EXPECT_EQ(dlg->StoreSetting(Kakeshiki::Umaren, 3), rc::Invalid);
  EXPECT_EQ(dialogs.texts(),
            std::vector<std::string>{
                "フォーメーションを選択した場合、対象馬設定画面の「単勝期待値」以外のいずれかは入力必須です"});
  // The rules of the store before this one are gone, because clearing comes ahead of the checks. A
  // failed store does not bring back the old values.
  EXPECT_TRUE(sim->TaishoUma == TTaishoUmaJoken{});
}

TEST_F(SettingTest, SomeValueTextsOfEachStyle) {
  MakeSim();
  struct Case {
    Kakeshiki k;
    uint8_t style;
    std::string text;
  } cases[] = {
      {Kakeshiki::Umaren, 1, "流しを選択した場合、対象馬設定画面の「単勝期待値」以外のいずれかは入力必須です"},
      {Kakeshiki::Umaren, 2, "ボックスを選択した場合、対象馬設定画面の「単勝期待値」以外のいずれかは入力必須です"},
      {Kakeshiki::Umaren, 3,
       "フォーメーションを選択した場合、対象馬設定画面の「単勝期待値」以外のいずれかは入力必須です"},
  };
  // All edits are empty, so the first group of each style fails. One text per store shows that
  // checking stops there and does not warn once for each empty group.
  for (const Case& c : cases) {
    dialogs.prompts.clear();
    EXPECT_EQ(dlg->StoreSetting(c.k, c.style), rc::Invalid);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{c.text});
    EXPECT_EQ(dialogs.prompts[0].type, twrt::MsgType::Warning);
    EXPECT_EQ(dialogs.prompts[0].buttons, twrt::MsgButtons::Ok);
  }
  // 流し: the partners are tested after the axis.
  dialogs.prompts.clear();
  // An upper rate on its own counts as a value, so the axis passes and the empty partners are what
  // fails.
  type("edtJikuRitsu2", "30");
  EXPECT_EQ(dlg->StoreSetting(Kakeshiki::Umaren, 1), rc::Invalid);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"「単勝期待値」以外のいずれかは入力必須です"});
  // 通常 has no such test.
  dialogs.prompts.clear();
  // Works with the edits of the 通常 page all empty, since 単勝 and 複勝 may be stored without any rule.
  EXPECT_EQ(dlg->StoreSetting(Kakeshiki::Fukusho, 0), 0);
  EXPECT_TRUE(dialogs.prompts.empty());
}

// These three checks read only the inputs: no record is created in this test. They look for some
// value in each group and leave the ranges to StoreSetting.
TEST_F(SettingTest, AutomaticModeChecks) {
  const std::string text = "対象馬設定の「単勝期待値」以外のいずれかは入力必須です。";
  dlg->SetKakeshikiHoshiki(Kakeshiki::Umaren, 1);
  EXPECT_EQ(dlg->CheckNagashiInput(), rc::Invalid);
  type("edtJikuRuleNumOrder1", "1");
  EXPECT_EQ(dlg->CheckNagashiInput(), rc::Invalid);
  // The ticked box is enough by itself, even with both coefficients empty. StoreSetting is
  // stricter and asks for a coefficient in that state.
  box("chkNagashiAiteHeikinTekichuRitsu")->setChecked(true);
  EXPECT_EQ(dlg->CheckNagashiInput(), 0);
  // Three calls but two texts: the first for the axis, the second for the partners, and none for
  // the call that passed. This check uses the short text, while box and formation use the one
  // defined at the top.
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{"「単勝期待値」以外のいずれかは入力必須です",
                                                       "「単勝期待値」以外のいずれかは入力必須です"}));

  dialogs.prompts.clear();
  type("edtBoxTanshoKitaichi1", "90");  // not a value of this test
  EXPECT_EQ(dlg->CheckBoxInput(), rc::Invalid);
  type("edtBoxRitsu1", "1");
  EXPECT_EQ(dlg->CheckBoxInput(), 0);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{text});

  dialogs.prompts.clear();
  dlg->SetKakeshikiHoshiki(Kakeshiki::Umatan, 3);
  type("edtFrmRuleNumOrder1_1", "1");
  type("edtFrmRuleNumOrder2_1", "1");
  // The check takes no bet type; it uses the one kept from SetKakeshikiHoshiki. For 馬単 the empty
  // third group does not matter.
  EXPECT_EQ(dlg->CheckFormationInput(), 0);  // two legs
  // Only the bet type changes and the inputs stay, so the failure below comes from the third group
  // alone.
  dlg->SetKakeshikiHoshiki(Kakeshiki::Sanrenpuku, 3);
  EXPECT_EQ(dlg->CheckFormationInput(), rc::Invalid);  // the third leg counts
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{text});
  // The some-value tests alone: a reversed rank range passes them.
  type("edtFrmRuleNumOrder3_1", "9");
  type("edtFrmRuleNumOrder3_2", "2");
  EXPECT_EQ(dlg->CheckFormationInput(), 0);
}

TEST_F(SettingTest, DrivenThroughItsControls) {
  MakeSim();
  owner.show();
  dlg->SetKakeshikiHoshiki(Kakeshiki::Wide, 2);
  // A bad rank keeps the dialog open with the focus on the edit; fixed, OK closes it with the rules stored.
  std::vector<std::string> seen;
  QWidget* focusAfterFailure = nullptr;
  bool openAfterFailure = false;
  // exec() blocks in its own event loop, so the steps have to be queued beforehand. The timer
  // fires once that loop runs, with the dialog already open.
  QTimer::singleShot(0, dlg.get(), [&] {
    // Key focus belongs to the active window, so without this wait focusWidget() could be null and
    // the focus check would fail by chance.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    QTest::keyClicks(edit("edtBoxRuleNumOrder1"), "5");
    QTest::keyClicks(edit("edtBoxRuleNumOrder2"), "3");
    // Rank 5 to 3 is reversed, so OK must warn and put the focus on the lower bound.
    QTest::mouseClick(dlg->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    // The state is copied now, because the second OK closes the dialog and the focus is lost with
    // it. The comparisons follow after exec() returns.
    seen = dialogs.texts();
    focusAfterFailure = QApplication::focusWidget();
    openAfterFailure = dlg->isVisible();
    // Needed because typing adds to the text: "3" followed by "8" would make 38, which is a valid
    // rank and would be stored unnoticed.
    edit("edtBoxRuleNumOrder2")->clear();
    QTest::keyClicks(edit("edtBoxRuleNumOrder2"), "8");
    QTest::mouseClick(dlg->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  EXPECT_EQ(dlg->exec(), QDialog::Accepted);
  EXPECT_EQ(seen, std::vector<std::string>{"入力値が不正です"});
  EXPECT_EQ(focusAfterFailure, edit("edtBoxRuleNumOrder1"));
  EXPECT_TRUE(openAfterFailure);
  EXPECT_EQ(sim->TaishoUma.Box.RuleNumOrder1, "5");
  EXPECT_EQ(sim->TaishoUma.Box.RuleNumOrder2, "8");
  EXPECT_EQ(sim->Hoshiki, 2);

  // The inputs persist between showings; Cancel closes without storing.
  sim->ClearTaishoUma();
  QTimer::singleShot(0, dlg.get(), [&] {
    EXPECT_EQ(edit("edtBoxRuleNumOrder1")->text(), "5");
    QTest::mouseClick(dlg->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  });
  EXPECT_EQ(dlg->exec(), QDialog::Rejected);
  EXPECT_TRUE(sim->TaishoUma == TTaishoUmaJoken{});

  // Hidden, a failing store shows its warning but moves no focus: shown again, the dialog does not start
  // on the failed edit.
  dialogs.prompts.clear();
  edit("edtBoxRitsu1")->setText("10");
  edit("edtBoxRitsu2")->setText("10");
  // exec() has returned, so the dialog is hidden while this store fails on 10 to 10.
  EXPECT_EQ(dlg->StoreSetting(Kakeshiki::Wide, 2), rc::Invalid);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"入力値が不正です"});
  QWidget* focusShown = nullptr;
  QTimer::singleShot(0, dlg.get(), [&] {
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    focusShown = QApplication::focusWidget();
    dlg->reject();
  });
  dlg->exec();
  // Checked first, because a null focus would satisfy the next comparison without proving
  // anything.
  EXPECT_NE(focusShown, nullptr);
  EXPECT_NE(focusShown, edit("edtBoxRitsu1"));
}

// SetGroupRule and GroupRule have to be exact opposites, with texts kept as typed. No record is
// needed, as both work on the controls alone.
TEST_F(SettingTest, RulesGoBackIntoTheInputs) {
  TTaishoUmaRule r;
  r.RuleNumOrder1 = "2";
  r.RuleNumOrder2 = "6";
  r.RitsuKubun = 2;
  r.Ritsu1 = "1.5";
  r.Ritsu2 = "9";
  r.TanshoKitaichi1 = "70";
  r.TanshoKitaichi2 = "120";
  r.HeikinTekichuRitsu = true;
  r.HeikinTekichuRitsuKeisu1 = "0.5";
  r.HeikinTekichuRitsuKeisu2 = "2";
  // One group from the 流し page and the last of the formation, two places where the control names
  // are built differently.
  for (G g : {G::NagashiAite, G::Frm3}) {
    dlg->SetGroupRule(g, r);
    // The rate texts survive the round trip although the ticked average box locks their edits, so
    // GroupRule reads disabled edits too.
    EXPECT_TRUE(dlg->GroupRule(g) == r);
    EXPECT_FALSE(dlg->group(g).edtRitsu1->isEnabled());
  }
  // The 通常 group keeps no 単勝 expected value.
  dlg->SetGroupRule(G::TsuJo, r);
  // The expected rule is the full one without the two values this group has no edits for; setting
  // them is not an error, they just do not come back.
  TTaishoUmaRule tsujo = r;
  tsujo.TanshoKitaichi1.clear();
  tsujo.TanshoKitaichi2.clear();
  EXPECT_TRUE(dlg->GroupRule(G::TsuJo) == tsujo);
  // Read from the control itself, because a round trip alone would not notice two coefficient
  // edits swapped on both ways.
  EXPECT_EQ(edit("edtTsuJoHeikinTekichuRitsuKeisu2")->text(), "2");
}
