/*
 * Drives the option dialog and the functions beneath it against a TConfig in a temporary home.
 * Values go from the config into TOptionValues as texts, on to the controls, and on OK through
 * CheckInput back into the config and its ini file. A refused value stops all of this before
 * anything is copied, and an unchanged form writes no file. Whether the ini file exists is
 * therefore used as the sign that something was saved. Rates are held in the config as whole
 * ten-thousandths and shown as decimals.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "frame/ClassConfig.h"
#include "frame/FormOptionSetting.h"
#include "frame/RightEdit.h"
#include "platform/IniFile.h"
#include "support/Click.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

struct OptionSettingTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 3, 2, 10, 0, 0)};
  ScriptedDialogs dialogs;
  FakeShell shell;
  TConfig config;
  QWidget main;

  void SetUp() override {
    // The home is new, so the tests start from the default settings. Loading creates no ini file,
    // which the tests for a missing file depend on.
    config.LoadFromFile();
    main.setGeometry(40, 40, 900, 700);
    main.show();
  }
  std::string ini() const { return config.IniFileName(); }

  // A missing control is reported by name, but the null pointer is still returned, since EXPECT
  // does not end the test.
  template <class W>
  static W* child(QWidget& form, const char* name) {
    auto* w = form.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QLineEdit* edit(QWidget& form, const char* name) { return child<QLineEdit>(form, name); }
  static QWidget* currentPage(QWidget& form) { return child<QStackedWidget>(form, "pagOption")->currentWidget(); }
  static void clickOK(QWidget& form) { QTest::mouseClick(child<QPushButton>(form, "btnOK"), Qt::LeftButton); }
};

}  // namespace

// Works on the texts alone, without a form. The commit count must be 1 to 65535 and may not be
// empty; the two periods take 0 and, as the last one shows, an empty text; the rates need a
// number, which may be negative for the minimum.
TEST_F(OptionSettingTest, CheckInputRefusesWithWarningPageAndFocus) {
  struct Case {
    std::function<void(TOptionValues&)> change;
    const char* warning;  // nullptr: passes
    const char* page;
    const char* focus;
  };
  const char* kCommit = "1以上の整数を入力する必要があります";
  const char* kPeriod = "0以上の整数を入力する必要があります";
  const char* kNumber = "数値を入力する必要があります";
  const Case cases[] = {
      {[](auto& v) { v.CommitKensuJV = "0"; }, kCommit, "tabSystem", "edtCommitKensuJV"},
      {[](auto& v) { v.CommitKensuJV = "abc"; }, kCommit, "tabSystem", "edtCommitKensuJV"},
      {[](auto& v) { v.CommitKensuJV = ""; }, kCommit, "tabSystem", "edtCommitKensuJV"},
      {[](auto& v) { v.CommitKensuJV = "65536"; }, kCommit, "tabSystem", "edtCommitKensuJV"},
      {[](auto& v) { v.CommitKensuJV = "65535"; }, nullptr, nullptr, nullptr},
      {[](auto& v) { v.LogHozonKikan = "7日"; }, kPeriod, "tabSystem", "edtLogHozonKikan"},
      {[](auto& v) { v.LogHozonKikan = "-1"; }, kPeriod, "tabSystem", "edtLogHozonKikan"},
      {[](auto& v) { v.SokuhoDataHozonKikan = "7日"; }, kPeriod, "tabSystem", "edtSokuhoDataHozonKikan"},
      {[](auto& v) { v.SokuhoDataHozonKikan = "-1"; }, kPeriod, "tabSystem", "edtSokuhoDataHozonKikan"},
      {[](auto& v) { v.LogHozonKikan = "0"; }, nullptr, nullptr, nullptr},
      {[](auto& v) { v.SokuhoDataHozonKikan = ""; }, nullptr, nullptr, nullptr},
      {[](auto& v) { v.TanshoRitsuGensanKeisu = "0.5x"; }, kNumber, "tabTanshoRitsuChosei",
       "edtTanshoRitsuGensanKeisu"},
      {[](auto& v) { v.TanshoRitsuGosaHosei = "0.5x"; }, kNumber, "tabTanshoRitsuChosei", "edtTanshoRitsuGosaHosei"},
      {[](auto& v) { v.MinTanshoRitsu = ""; }, kNumber, "tabTanshoRitsuChosei", "edtMinTanshoRitsu"},
      {[](auto& v) { v.MinTanshoRitsu = "-0.25"; }, nullptr, nullptr, nullptr},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Loaded anew for each case, so that only the one changed field can cause the refusal.
    TOptionValues v = OptionSetting::LoadOptions(config);
    c.change(v);
    const TOptionCheck check = OptionSetting::CheckInput(v);
    EXPECT_EQ(check.Ok, c.warning == nullptr) << "case " << i;
    if (c.warning) {
      EXPECT_EQ(check.Warning, c.warning) << "case " << i;
      EXPECT_EQ(check.Page, c.page) << "case " << i;
      EXPECT_EQ(check.Focus, c.focus) << "case " << i;
      // Nothing is copied from refused values.
      const bool before = config.LogOutput;
      // A second, valid change beside the refused one. If StoreOptions copied field by field
      // before checking, this one would already be in the config when it throws.
      v.LogOutput = !before;
      EXPECT_THROW(OptionSetting::StoreOptions(v, config), std::invalid_argument) << "case " << i;
      EXPECT_EQ(config.LogOutput, before);
    }
    ++i;
  }
}

TEST_F(OptionSettingTest, OkOnARefusalShowsThePageFocusesAndStaysOpen) {
  struct Case {
    const char* edit;
    const char* text;
    const char* page;
  };
  for (const Case& c : {Case{"edtCommitKensuJV", "abc", "tabSystem"}, Case{"edtLogHozonKikan", "7日", "tabSystem"},
                        Case{"edtMinTanshoRitsu", "0.5x", "tabTanshoRitsuChosei"}}) {
    // The dialogs belong to the fixture and outlive each form, so the prompt of the round before
    // must go before counting.
    dialogs.prompts.clear();
    TfrmOptionSetting form(config, &main);
    form.show();
    // Qt reports a focus widget only for the active window, so the check of the focus below needs
    // this.
    QApplication::setActiveWindow(&form);
    edit(form, c.edit)->setText(QString::fromUtf8(c.text));
    edit(form, "edtTanshoRitsuGosaHosei")->setText("2");  // a valid change that must not be stored
    clickOK(form);
    ASSERT_EQ(dialogs.prompts.size(), 1u) << c.edit;
    EXPECT_EQ(dialogs.prompts[0].type, MsgType::Warning);
    EXPECT_EQ(currentPage(form)->objectName(), c.page);
    EXPECT_EQ(QApplication::focusWidget(), edit(form, c.edit));
    EXPECT_TRUE(form.isVisible());
    // Still 1.0 in ten-thousandths; the 2 typed above would have made it 20000.
    EXPECT_EQ(config.TanshoRitsuGosaHosei, 10000);
    EXPECT_FALSE(fs::exists(ini()));
  }
}

TEST_F(OptionSettingTest, OkWithoutChangesSavesNothing) {
  // 5700 ten-thousandths show as 0.57 and a single one as 0.0001. Reading these texts back must
  // give the same integers, or the form would see a change where there is none.
  config.MinTanshoRitsu = 5700;
  config.TanshoRitsuGensanKeisu = 1;  // 0.0001
  TfrmOptionSetting form(config, &main);
  EXPECT_EQ(edit(form, "edtMinTanshoRitsu")->text(), "0.57");
  EXPECT_EQ(edit(form, "edtTanshoRitsuGensanKeisu")->text(), "0.0001");
  // False means that no value differed. The two values set above went straight into the config and
  // not through the form, so they count as unchanged and OK does not save them.
  EXPECT_FALSE(form.StoreOptions());
  form.show();
  clickOK(form);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(fs::exists(ini()));
  EXPECT_EQ(config.MinTanshoRitsu, 5700);
  EXPECT_TRUE(dialogs.prompts.empty());
}

TEST_F(OptionSettingTest, EverySettingIsTakenFromItsControl) {
  // Set to the opposite first, so that checking the box further down is a real change.
  config.SimulationEndSound = false;
  TfrmOptionSetting form(config, &main);
  form.show();
  // A click toggles, so the results expected below depend on the default settings; setChecked is
  // used where the state is simply set.
  clickButton(child<QCheckBox>(form, "chkLogOutput"));
  clickButton(child<QCheckBox>(form, "chkAutoDelete"));
  // An empty period is stored as 0 and shown as "0" when the form is opened again.
  edit(form, "edtLogHozonKikan")->setText("");
  edit(form, "edtSokuhoDataHozonKikan")->setText("30");
  clickButton(child<QCheckBox>(form, "chkMainToolBarVisible"));
  edit(form, "edtCommitKensuJV")->setText("65535");
  child<QCheckBox>(form, "chkSimulationEndSound")->setChecked(true);
  edit(form, "edtSimulationEndSoundFileName")->setText("/snd/end.wav");
  // The choices are stored as numbers, here the one at the end of the control's name; the rate
  // choice further down has no number in its name and is stored as 2.
  child<QRadioButton>(form, "radHaibunTekichuRitsu0")->setChecked(true);
  child<QCheckBox>(form, "chkRaceTekichuRitsu100")->setChecked(true);
  child<QRadioButton>(form, "rgrFukushoTekiyo2")->setChecked(true);
  child<QRadioButton>(form, "rgrWideTekiyo1")->setChecked(true);
  child<QCheckBox>(form, "chkSetMaxOddsSanrentan")->setChecked(true);
  child<QRadioButton>(form, "radTanshoRitsuGosaHosei")->setChecked(true);
  edit(form, "edtTanshoRitsuGensanKeisu")->setText("0.5");
  // 1.00005 is 10000.5 ten-thousandths, a tie that goes to the even 10000. 0.11116 is 1111.6 and
  // goes up to 1112.
  edit(form, "edtTanshoRitsuGosaHosei")->setText("1.00005");
  edit(form, "edtMinTanshoRitsu")->setText("0.11116");
  clickOK(form);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_FALSE(config.LogOutput);
  EXPECT_FALSE(config.AutoDelete);
  EXPECT_EQ(config.LogHozonKikan, 0);
  EXPECT_EQ(config.SokuhoDataHozonKikan, 30);
  EXPECT_TRUE(config.MainToolBarVisible);
  EXPECT_EQ(config.CommitKensuJV, 65535);
  EXPECT_TRUE(config.SimulationEndSound);
  EXPECT_EQ(config.SimulationEndSoundFileName, "/snd/end.wav");
  EXPECT_EQ(config.HaibunTekichuRitsuKubun, 0);
  EXPECT_TRUE(config.RaceTekichuRitsu100);
  EXPECT_EQ(config.DenmaFukushoTekiyo, 2);
  EXPECT_EQ(config.DenmaWideTekiyo, 1);
  EXPECT_TRUE(config.SetMaxOddsSanrentan);
  EXPECT_EQ(config.TanshoRitsuChoseiOption, 2);
  EXPECT_EQ(config.TanshoRitsuGensanKeisu, 5000);
  EXPECT_EQ(config.TanshoRitsuGosaHosei, 10000);  // halves to even
  EXPECT_EQ(config.MinTanshoRitsu, 1112);
  // The ini file holds the decimal text of a rate, "0.5", and not the 5000 of the config.
  IniFile file(ini());
  EXPECT_EQ(file.readString("CustomSetting", "TanshoRitsuGensanKeisu", "?"), "0.5");
  EXPECT_EQ(file.readString("Database", "CommitKensuJV", "?"), "65535");
  EXPECT_EQ(file.readString("System", "LogHozonKikan", "?"), "0");

  // Shown again as stored.
  TfrmOptionSetting again(config, &main);
  EXPECT_EQ(edit(again, "edtTanshoRitsuGensanKeisu")->text(), "0.5");
  // The rounded value comes back and not the five decimals that were typed.
  EXPECT_EQ(edit(again, "edtMinTanshoRitsu")->text(), "0.1112");
  EXPECT_EQ(edit(again, "edtLogHozonKikan")->text(), "0");
  EXPECT_TRUE(child<QRadioButton>(again, "radTanshoRitsuGosaHosei")->isChecked());
  EXPECT_TRUE(child<QRadioButton>(again, "rgrFukushoTekiyo2")->isChecked());
}

TEST_F(OptionSettingTest, VoteTotalsAreShownButNeverTakenBack) {
  config.TotalHyosuTansyo = 77;
  config.TotalHyosuSanrentan = 1600;
  TfrmOptionSetting form(config, &main);
  form.show();
  // isHidden and not isVisible: a control on a page that is not in front is invisible anyway,
  // while this tells that the group itself was hidden. Its edits are filled all the same.
  EXPECT_TRUE(child<QGroupBox>(form, "grpTotalHyosu")->isHidden());
  auto* tansyo = child<TRightEdit>(form, "edtTotalHyosuTansyo");
  EXPECT_EQ(tansyo->text(), "77");
  EXPECT_EQ(tansyo->maxLength(), 11);
  tansyo->setText("999");
  edit(form, "edtTotalHyosuSanrentan")->setText("1");
  // Without a real change OK would save nothing; this one makes the ini file appear, so that the
  // total in it can be read.
  clickButton(child<QCheckBox>(form, "chkLogOutput"));
  clickOK(form);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(config.TotalHyosuTansyo, 77);
  EXPECT_EQ(config.TotalHyosuSanrentan, 1600);
  EXPECT_EQ(IniFile(ini()).readString("CustomSetting", "TotalHyosuTansyo", "?"), "77");
}

TEST_F(OptionSettingTest, CancelStoresNothing) {
  TfrmOptionSetting form(config, &main);
  form.show();
  edit(form, "edtCommitKensuJV")->setText("100");
  QTest::mouseClick(child<QPushButton>(form, "btnCancel"), Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  // The default, as the typed 100 is dropped with the form.
  EXPECT_EQ(config.CommitKensuJV, 500);
  EXPECT_FALSE(fs::exists(ini()));
}

TEST_F(OptionSettingTest, ChoiceWithoutAnItemIsLeftAsStored) {
  // Neither number has a radio button, so both groups open with nothing checked. Taking the empty
  // choice back would overwrite the stored number, so StoreOptions has to leave it and report no
  // change.
  config.HaibunTekichuRitsuKubun = 7;
  config.TanshoRitsuChoseiOption = 5;
  TfrmOptionSetting form(config, &main);
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(child<QRadioButton>(form, ("radHaibunTekichuRitsu" + std::to_string(i)).c_str())->isChecked());
  EXPECT_FALSE(child<QRadioButton>(form, "radTanshoRitsuNotChosei")->isChecked());
  EXPECT_FALSE(form.StoreOptions());
  EXPECT_EQ(config.HaibunTekichuRitsuKubun, 7);
  EXPECT_EQ(config.TanshoRitsuChoseiOption, 5);
}

TEST_F(OptionSettingTest, TreeShowsThePageOfTheNode) {
  TfrmOptionSetting form(config, &main);
  form.show();
  EXPECT_EQ(form.windowTitle(), "オプション");
  EXPECT_EQ(currentPage(form)->objectName(), "tabDefMsg");
  EXPECT_FALSE(child<QGroupBox>(form, "grpTanshoRitsuChosei")->isHidden());  // made visible at opening
  auto* tree = child<QTreeWidget>(form, "trvCategoly");
  // Stops the test before topLevelItem(0) could return null.
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0), "環境オプション");
  EXPECT_TRUE(root->isExpanded());
  const std::pair<const char*, const char*> nodes[] = {{"システム", "tabSystem"},
                                                       {"オッズ設定", "tabOddsSet"},
                                                       {"馬券シミュレーション", "tabSimulation"},
                                                       {"単勝率調整", "tabTanshoRitsuChosei"}};
  ASSERT_EQ(root->childCount(), 4);
  for (int i = 0; i < 4; ++i) {
    QTreeWidgetItem* node = root->child(i);
    EXPECT_EQ(node->text(0), nodes[i].first);
    // Tree items are not widgets, so the click goes to the viewport at the middle of the item's
    // rectangle, which needs a visible form and an expanded root.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    EXPECT_EQ(currentPage(form)->objectName(), nodes[i].second);
  }
  // The root has a page of its own, the one shown at opening.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(root).center());
  EXPECT_EQ(currentPage(form)->objectName(), "tabDefMsg");
}

TEST_F(OptionSettingTest, SoundFileIsChosenAndPlayed) {
  config.SimulationEndSoundFileName = "/snd/old/end.wav";
  TfrmOptionSetting form(config, &main);
  form.show();
  auto* change = child<QPushButton>(form, "btnSimulationEndSound");
  auto* play = child<QPushButton>(form, "btnSimulationEndSoundSaisei");
  // Stands for a dialog closed without a choice; the name in the edit must stay.
  dialogs.answerFile(std::nullopt);
  QTest::mouseClick(change, Qt::LeftButton);
  EXPECT_EQ(edit(form, "edtSimulationEndSoundFileName")->text(), "/snd/old/end.wav");
  dialogs.answerFile("/snd/new/fanfare.wav");
  QTest::mouseClick(change, Qt::LeftButton);
  EXPECT_EQ(edit(form, "edtSimulationEndSoundFileName")->text(), "/snd/new/fanfare.wav");
  // Both dialogs open in the folder of the name in the edit at that moment. The first was
  // cancelled, so the second starts in the old folder too.
  EXPECT_EQ(dialogs.openFolders, (std::vector<std::string>{"/snd/old", "/snd/old"}));
  EXPECT_EQ(dialogs.openFilters, (std::vector<std::string>{"サウンド (*.wav)", "サウンド (*.wav)"}));

  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_EQ(shell.sounds, std::vector<std::string>{"/snd/new/fanfare.wav"});
  // With no name there is nothing to play, so the number of sounds stays at one.
  edit(form, "edtSimulationEndSoundFileName")->clear();
  QTest::mouseClick(play, Qt::LeftButton);
  EXPECT_EQ(shell.sounds.size(), 1u);
  EXPECT_EQ(config.SimulationEndSoundFileName, "/snd/old/end.wav");  // taken only by OK
}

TEST_F(OptionSettingTest, KeyFiltersLetThroughTheirCharacters) {
  // Backspace arrives as a character too; a filter refusing it would keep the user from deleting.
  for (char32_t ch : {U'0', U'9', U'\b'}) {
    EXPECT_TRUE(OptionSetting::PermitIntOnly(ch));
    EXPECT_TRUE(OptionSetting::PermitFloatOnly(ch));
    EXPECT_TRUE(OptionSetting::PermitFloatOnlyAndMinus(ch));
  }
  // The filters widen step by step: digits only, then the decimal point, then the minus sign.
  EXPECT_FALSE(OptionSetting::PermitIntOnly(U'.'));
  EXPECT_TRUE(OptionSetting::PermitFloatOnly(U'.'));
  EXPECT_FALSE(OptionSetting::PermitFloatOnly(U'-'));
  EXPECT_TRUE(OptionSetting::PermitFloatOnlyAndMinus(U'-'));
  EXPECT_FALSE(OptionSetting::PermitFloatOnlyAndMinus(U'a'));
  // Bound to no control: the edits take any text.
  TfrmOptionSetting form(config, &main);
  EXPECT_EQ(child<TRightEdit>(form, "edtLogHozonKikan")->NumKeys(), TNumKeys::Any);
  EXPECT_TRUE(child<TRightEdit>(form, "edtMinTanshoRitsu")->alignment() & Qt::AlignRight);
}
