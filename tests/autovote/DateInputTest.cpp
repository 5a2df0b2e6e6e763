// The date dialog of the simulation: preset, validation and the way its answer reaches the caller.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autovote/FormDateInput.h"
#include "frame/RightEdit.h"
#include "support/ScriptedDateInput.h"
#include "support/ScriptedDialogs.h"

using namespace twrt;
using twrt::test::ScriptedDateInput;
using twrt::test::ScriptedDialogs;

namespace {

const char* const kInvalid = "入力された日付が不正です";

// dialogs is declared before dlg, so it exists before the window is built and is destroyed after
// it. Prompts are therefore recorded for the whole life of the dialog.
struct DateInputTest : ::testing::Test {
  ScriptedDialogs dialogs;
  std::unique_ptr<TfrmDateInput> dlg = std::make_unique<TfrmDateInput>();

  TRightEdit* edit(const char* name) {
    // ASSERT_NE cannot be used in a function that returns a value, so an edit that is not found is
    // reported by its name and null is returned.
    auto* e = dlg->findChild<TRightEdit*>(name);
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
  std::vector<std::string> texts() {
    return {edit("edtYY")->text().toStdString(), edit("edtMM")->text().toStdString(),
            edit("edtDD")->text().toStdString()};
  }
  void show() {
    dlg->show();
    dlg->activateWindow();
    // A failed ASSERT here leaves only show(); the test that called it runs on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  }
  void type(const char* y, const char* m, const char* d) {
    for (auto [name, text] : {std::pair{"edtYY", y}, {"edtMM", m}, {"edtDD", d}}) {
      // Typed characters are added to the text already there, so a full edit would take none of
      // them without clear(). Keys are used instead of setText so that the filtering of typed
      // characters takes part.
      edit(name)->clear();
      QTest::keyClicks(edit(name), text);
    }
  }
  void clickOK() { QTest::mouseClick(dlg->findChild<QPushButton*>("btnOK"), Qt::LeftButton); }
};

}  // namespace

TEST_F(DateInputTest, ItsCaptionTextsAndInputs) {
  EXPECT_EQ(dlg->windowTitle().toStdString(), "日付入力");
  EXPECT_TRUE(dlg->isModal());
  std::vector<std::string> labels;
  for (const QLabel* l : dlg->findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
  EXPECT_EQ(labels, (std::vector<std::string>{"買い目シミュレーションを行う開催日付を入力して下さい", "日付：", "年",
                                              "月", "日"}));
  EXPECT_EQ(edit("edtYY")->maxLength(), 4);
  EXPECT_EQ(edit("edtMM")->maxLength(), 2);
  EXPECT_EQ(edit("edtDD")->maxLength(), 2);
  EXPECT_EQ(dlg->findChild<QPushButton*>("btnOK")->text().toStdString(), "OK");
  EXPECT_EQ(dlg->findChild<QPushButton*>("btnCancel")->text().toStdString(), "キャンセル");
  // Digits only, and no more than each edit holds.
  show();
  // "2a0091" loses the a, then 2009 fills the four places and the 1 no longer fits. "1x23" gives
  // 12 in the same way, and "-05" loses its sign.
  type("2a0091", "1x23", "-05");
  EXPECT_EQ(texts(), (std::vector<std::string>{"2009", "12", "05"}));
}

TEST_F(DateInputTest, SetDateFillsTheEditsOnlyFromEightCharacters) {
  struct Case {
    const char* text;
    std::vector<std::string> edits;
  } cases[] = {
      {"20090105", {"2009", "01", "05"}},
      {"", {"", "", ""}},
      {"2009015", {"", "", ""}},
      {"200901050", {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Seven and nine characters lie on either side of the accepted eight. Starting from filled
    // edits shows that a refused text empties them instead of leaving 1999-12-31 in place.
    dlg->SetDate("19991231");  // whatever was there before
    dlg->SetDate(c.text);
    EXPECT_EQ(texts(), c.edits);
  }
}

TEST_F(DateInputTest, OKClosesWithAValidDate) {
  show();
  // 2008 is a leap year, so 29 February exists. The month is given as a single digit, so padding
  // with a zero is not required.
  type("2008", "2", "29");
  clickOK();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->GetDate(), (Date{2008, 2, 29}));
  EXPECT_TRUE(dialogs.prompts.empty());
}

TEST_F(DateInputTest, AnInvalidDateIsRefusedAndClosesAsCancelled) {
  struct Case {
    const char *y, *m, *d;
  } cases[] = {{"2009", "02", "29"}, {"", "", ""}, {"2009", "13", "01"}, {"2009", "04", "31"}, {"2009", "01", "00"}};
  // The cases are 29 February outside a leap year, three empty edits, month 13, 31 April and day
  // 0. They share one dialog, so the prompts are emptied for each round.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.y) + "-" + c.m + "-" + c.d);
    dialogs.prompts.clear();
    // A new QDialog already has the result Rejected, so Accepted is set first. The Rejected
    // checked below must then come from the click on OK.
    dlg->setResult(QDialog::Accepted);
    show();
    type(c.y, c.m, c.d);
    clickOK();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(dlg->isVisible());
    ASSERT_EQ(dialogs.prompts.size(), 1u);
    EXPECT_EQ(dialogs.prompts[0].text, kInvalid);
    EXPECT_EQ(dialogs.prompts[0].type, MsgType::Warning);
    EXPECT_EQ(dialogs.prompts[0].buttons, MsgButtons::Ok);
  }
}

TEST(DateInput, TheScriptedAnswerGivesTheDateOrNothing) {
  ScriptedDialogs dialogs;
  ScriptedDateInput input;
  // The answers are used up in this order, one for each call of InputDate. The second is no valid
  // date and gives nothing, just as cancelling does, but with a warning.
  input.date("2008", "02", "29");
  input.date("2009", "02", "29");
  input.cancel();
  EXPECT_EQ(InputDate("20090105", nullptr), (Date{2008, 2, 29}));
  EXPECT_EQ(InputDate("", nullptr), std::nullopt);
  EXPECT_EQ(InputDate("20080229", nullptr), std::nullopt);
  EXPECT_EQ(InputDate("20080229", nullptr), std::nullopt);  // nothing scripted: cancelled
  EXPECT_EQ(input.presets, (std::vector<ScriptedDateInput::Texts>{
                               {"2009", "01", "05"}, {"", "", ""}, {"2008", "02", "29"}, {"2008", "02", "29"}}));
  // cancel() counts as an answer, so only the fourth call is unanswered.
  EXPECT_EQ(input.unanswered, 1);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{kInvalid});
}

TEST(DateInput, WithoutAScriptTheUserAnswersTheModalDialog) {
  ScriptedDialogs dialogs;
  QWidget owner;
  std::string preset;
  QWidget* parent = nullptr;
  // The user keeps the preset and presses OK.
  QTimer::singleShot(0, [&] {
    // This runs inside the event loop of the modal dialog that InputDate opens below. InputDate
    // returns only once the dialog is closed, so the click has to be queued before the call.
    auto* d = qobject_cast<TfrmDateInput*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    parent = d->parentWidget();
    preset = d->edtYY->text().toStdString() + d->edtMM->text().toStdString() + d->edtDD->text().toStdString();
    QTest::mouseClick(d->btnOK, Qt::LeftButton);
  });
  EXPECT_EQ(InputDate("20240602", &owner), (Date{2024, 6, 2}));
  EXPECT_EQ(preset, "20240602");
  EXPECT_EQ(parent, &owner);
  // The dialog is a child of owner, so one that was still alive would be found here.
  EXPECT_TRUE(owner.findChildren<TfrmDateInput*>().isEmpty());  // freed again
  // Closing with Cancel.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TfrmDateInput*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(InputDate("20240602", &owner), std::nullopt);
  EXPECT_TRUE(dialogs.prompts.empty());
}
