/*
 * Tests how five account rows are checked, stored and taken over into the running configuration.
 * One table drives the row check on plain data; the remaining tests work the real dialog through
 * its widgets, found by object name. Outcomes are read back from four places: the scripted message
 * boxes, the stored values, the shared Config object and the log. The fixture points the global
 * pointers at its own objects before a test opens the dialog, and stored rows have to be written
 * before open(), because the fields are already filled when it returns.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "autovote/FormIpatNinshoCode.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/CommaText.h"
#include "platform/Protector.h"
#include "platform/UserStore.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

using namespace twrt;
using twrt::test::ScriptedDialogs;
using twrt::test::TempHome;

namespace {

const char* const kKey = "Software\\TURFWRIGHT";
// These texts are compared in full with what the row check returns and the dialog shows, so a
// change of wording there has to be made here too.
const char* const kInetID = "INET-IDは8文字でなければなりません";
const char* const kKanyusha = "加入者番号は8文字でなければなりません";
const char* const kAnsho = "暗証番号は4文字でなければなりません";
const char* const kPars = "P-ARS番号は4文字でなければなりません";
const char* const kIncomplete = "選択された口座の項目に不備があります";
const char* const kNoneChosen = "使用する口座が選択されていませんが終了しますか？";

// A row that passes the length checks with 8, 8, 4 and 4 characters. The table starts from it and
// spoils single fields, so a refusal can be traced to the spoiled field.
TIpatRow Full(const std::string& name, bool use = false) {
  return TIpatRow{use, name, "ABCD1234", "12345678", "1111", "2222"};
}

// The automatic-mode window as the dialog sees it, counting the calls.
struct FakeAutoHandle : TAutoHandleAccountView {
  // Steers which refresh the dialog requests after a successful OK: with 2 the tests expect a grid
  // selection change, with 0 an area change, and in both cases not the other one.
  int joken = 0;
  int areaChanges = 0;
  int selections = 0;
  int JokenCount() const override { return joken; }
  void cboTohyoAreaChange() override { ++areaChanges; }
  void grdListSelectionChanged() override { ++selections; }
};

// Members are destroyed in reverse order of declaration, so home outlives the log, configuration
// and store declared after it.
struct IpatNinshoCodeTest : ::testing::Test {
  TempHome home;
  ScriptedDialogs dialogs;
  TErrorLog log{false};
  TConfig config;
  UserStore store;
  std::unique_ptr<TfrmIpatNinshoCode> dlg;

  IpatNinshoCodeTest() {
    ErrorLog = &log;
    Config = &config;
  }
  ~IpatNinshoCodeTest() override {
    // The dialog goes first, while Config and ErrorLog still point at live objects.
    dlg.reset();
    Config = nullptr;
    ErrorLog = nullptr;
    // Tests point this at a window on their own stack, which is gone by now; clearing it keeps the
    // stale pointer out of the next test.
    AutoHandleAccountView = nullptr;
  }
  void open() {
    dlg = std::make_unique<TfrmIpatNinshoCode>();
    dlg->show();
    dlg->activateWindow();
    // QApplication::focusWidget() gives null while no window of the application is active, so the
    // focus check depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  }
  QLineEdit* edit(const std::string& name) {
    auto* e = dlg->findChild<QLineEdit*>(QString::fromStdString(name));
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
  // setText() cuts text to the field's maxLength, so a 9-character INET-ID can't be entered this
  // way; the table covers that case instead.
  void type(const std::string& name, const char* text) { edit(name)->setText(QString::fromUtf8(text)); }
  // Takes the row number from 1 to 5 and leaves the radio button alone, so a test chooses the
  // account in use separately through use().
  void fill(int n, const char* name, const char* inet, const char* kanyusha, const char* ansho, const char* pars) {
    const std::string s = std::to_string(n);
    type("edtName" + s, name);
    type("edtInetID" + s, inet);
    type("edtKanyushaNo" + s, kanyusha);
    type("edtAnshoNo" + s, ansho);
    type("edtParsNo" + s, pars);
  }
  QRadioButton* use(int n) { return dlg->findChild<QRadioButton*>(QString("radUse%1").arg(n)); }
  // Reads the stored row afresh and splits it: item 0 is the in-use flag, item 1 the name, items 2
  // to 5 the codes. A missing value is split as an empty string.
  std::vector<std::string> items(int n) {
    return commatext::split(store.readString(kKey, "IPATCODE" + std::to_string(n)).value_or(""));
  }
  std::string logText() const {
    std::string t;
    for (const auto& l : log.lines()) t += l + "\n";
    return t;
  }
};

}  // namespace

TEST(IpatRowsCheck, Table) {
  using Rows = std::array<TIpatRow, 5>;
  using Edit = std::function<void(Rows&)>;
  // One edit to five default rows and the verdict expected for it. Row and chosen count from 1,
  // with 0 for none, so an edit of r[2] is reported as row 3. A refusal reports chosen as 0 even
  // if the row is marked in use.
  struct Case {
    const char* what;
    Edit edit;
    const char* text;  // nullptr: accepted
    int row;
    TIpatField focus;
    int chosen;
  } cases[] = {
      {"all empty", [](Rows&) {}, nullptr, 0, TIpatField::None, 0},
      {"one full row in use", [](Rows& r) { r[1] = Full("二", true); }, nullptr, 0, TIpatField::None, 2},
      {"a full row not in use", [](Rows& r) { r[1] = Full("二"); }, nullptr, 0, TIpatField::None, 0},
      {"a name only counts as empty", [](Rows& r) { r[0].Name = "名前だけ"; }, nullptr, 0, TIpatField::None, 0},
      {"7-character INET-ID on an unused row",
       [](Rows& r) {
         r[2] = Full("三");
         r[2].InetID = "ABC1234";
       },
       kInetID, 3, TIpatField::InetID, 0},
      {"9-character INET-ID",
       [](Rows& r) {
         r[0] = Full("一", true);
         r[0].InetID = "ABCD12345";
       },
       kInetID, 1, TIpatField::InetID, 0},
      {"加入者番号 of 7",
       [](Rows& r) {
         r[4] = Full("五");
         r[4].KanyushaNo = "1234567";
       },
       kKanyusha, 5, TIpatField::KanyushaNo, 0},
      {"暗証番号 of 3",
       [](Rows& r) {
         r[0] = Full("一");
         r[0].AnshoNo = "111";
       },
       kAnsho, 1, TIpatField::AnshoNo, 0},
      {"P-ARS番号 of 5",
       [](Rows& r) {
         r[0] = Full("一");
         r[0].ParsNo = "22222";
       },
       kPars, 1, TIpatField::ParsNo, 0},
      {"only a P-ARS番号: INET-ID first", [](Rows& r) { r[3].ParsNo = "2222"; }, kInetID, 4, TIpatField::InetID, 0},
      {"INET-ID before 暗証番号",
       [](Rows& r) {
         r[0] = Full("一");
         r[0].InetID = "A";
         r[0].AnshoNo = "1";
       },
       kInetID, 1, TIpatField::InetID, 0},
      {"characters, not bytes",
       [](Rows& r) {
         r[0] = Full("一", true);
         // Four full-width digits take 12 bytes in UTF-8 but are 4 characters, so a check on byte
         // length would refuse this row.
         r[0].AnshoNo = "１２３４";
       },
       nullptr, 0, TIpatField::None, 1},
      {"the first bad row wins",
       [](Rows& r) {
         r[1] = Full("二");
         // Row 2 fails in its last field and row 4 in its first. Reporting row 2 shows that a row
         // is checked through before the next one is looked at.
         r[1].ParsNo = "2";
         r[3] = Full("四");
         r[3].InetID = "x";
       },
       kPars, 2, TIpatField::ParsNo, 0},
      {"a chosen row without codes",
       [](Rows& r) {
         r[1] = Full("二");
         // Without the flag this name-only row would count as empty and pass. Being chosen makes
         // it an error, and since no single field is to blame, the focus is None.
         r[3].Use = true;
         r[3].Name = "四";
       },
       kIncomplete, 4, TIpatField::None, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rows rows;
    c.edit(rows);
    const TIpatRowsCheck r = CheckIpatRows(rows);
    EXPECT_EQ(r.Result, c.text ? -900 : 0);
    // The fallback to "" keeps a null pointer out of the string comparison for accepted cases.
    EXPECT_EQ(r.Text, c.text ? c.text : "");
    EXPECT_EQ(r.Row, c.row);
    EXPECT_EQ(r.Focus, c.focus);
    EXPECT_EQ(r.Chosen, c.chosen);
  }
}

TEST_F(IpatNinshoCodeTest, OpensWithTheStoredRows) {
  Protector protector;
  // Row 1 is plain, row 2 is one item short, and row 3 mixes protected and plain codes. Row 2 is
  // dropped whole, so neither its name nor its flag of 1 reaches the form, and row 3 ends up as
  // the chosen one.
  store.writeStrings(kKey, {{"IPATCODE1", "0,一,AAAA1111,11111111,1111,1112"},
                            {"IPATCODE2", "1,二,BBBB2222,22222222,2222"},  // five items: left empty
                            {"IPATCODE3", "1,\"三 口座\"," + protector.protect("CCCC3333") + "," +
                                              protector.protect("33333333") + ",3333,3334"}});
  open();
  EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("IPAT認証コード"));
  EXPECT_EQ(edit("edtInetID1")->text(), "AAAA1111");
  EXPECT_EQ(edit("edtName2")->text(), "");
  EXPECT_FALSE(use(2)->isChecked());
  EXPECT_TRUE(use(3)->isChecked());
  EXPECT_EQ(edit("edtName3")->text(), QString::fromUtf8("三 口座"));
  EXPECT_EQ(edit("edtInetID3")->text(), "CCCC3333");
  EXPECT_EQ(edit("edtKanyushaNo3")->text(), "33333333");
  EXPECT_EQ(edit("edtParsNo3")->text(), "3334");
  EXPECT_NE(logText().find("[IPAT認証コード] 起動"), std::string::npos);
}

TEST_F(IpatNinshoCodeTest, SecretCodesEcho) {
  open();
  for (int n = 1; n <= 5; ++n) {
    EXPECT_EQ(edit("edtParsNo" + std::to_string(n))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit("edtAnshoNo" + std::to_string(n))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit("edtInetID" + std::to_string(n))->echoMode(), QLineEdit::Normal);
  }
  EXPECT_EQ(edit("edtInetID1")->maxLength(), 8);
  EXPECT_EQ(edit("edtParsNo1")->maxLength(), 4);
}

TEST_F(IpatNinshoCodeTest, ShortInetIDOnAnUnusedRowIsRefusedAndFocused) {
  open();
  // Row 1 is complete and chosen, so the refusal can come only from row 3, which isn't in use. The
  // missing key afterwards shows that the good row isn't saved on its own either.
  fill(1, "一", "ABCD1234", "12345678", "1111", "2222");
  use(1)->setChecked(true);
  fill(3, "三", "ABC1234", "12345678", "1111", "2222");
  dlg->btnOK->click();
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{kInetID}));
  EXPECT_EQ(dialogs.prompts[0].type, MsgType::Error);
  EXPECT_EQ(QApplication::focusWidget(), edit("edtInetID3"));
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_FALSE(store.keyExists(kKey));
  EXPECT_EQ(config.SelIpatNo, 0);
}

TEST_F(IpatNinshoCodeTest, ChosenRowWithoutCodesIsRefused) {
  open();
  fill(1, "一", "ABCD1234", "12345678", "1111", "2222");
  // A name without codes is acceptable on a row not in use, as row 4 of the saving test shows;
  // choosing the row is what makes it incomplete.
  type("edtName2", "二");
  use(2)->setChecked(true);
  dlg->btnOK->click();
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{kIncomplete}));
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_FALSE(store.keyExists(kKey));
}

TEST_F(IpatNinshoCodeTest, SavesProtectedReloadsConfigAndRefreshesTheAutomaticWindow) {
  store.writeString(kKey, "IPATCODE2", "1,古い,OLDX0000,00000000,0000,0000");  // plain
  FakeAutoHandle window;
  window.joken = 2;
  AutoHandleAccountView = &window;
  open();
  EXPECT_TRUE(use(2)->isChecked());
  fill(2, "新しい 口座", "NEWX1234", "87654321", "4321", "8765");
  type("edtName4", "名前だけ");
  dlg->btnOK->click();
  EXPECT_TRUE(dialogs.prompts.empty());
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(config.SelIpatNo, 2);
  EXPECT_EQ(config.SelInetID, "NEWX1234");
  EXPECT_EQ(config.SelParsNo, "8765");
  // IpatCode counts from 0 while SelIpatNo counts from 1, so account 2 sits at index 1.
  EXPECT_EQ(config.IpatCode[1].Name, "新しい 口座");
  EXPECT_EQ(config.IpatCode[3].Name, "名前だけ");
  const auto row2 = items(2);
  // Stops the test here if the row is short, since the lines below index up to item 5.
  ASSERT_EQ(row2.size(), 6u);
  EXPECT_EQ(row2[0], "1");
  EXPECT_EQ(row2[1], "新しい 口座");
  // The flag and the name stay readable; the four codes are stored protected, although the row
  // they replace was plain.
  for (size_t i = 2; i < 6; ++i) EXPECT_TRUE(Protector::isProtected(row2[i])) << i;
  // A row with only a display name: "0", the name and empty codes.
  EXPECT_EQ(items(4), (std::vector<std::string>{"0", "名前だけ", "", "", "", ""}));
  // Untouched rows are written as well, and empty codes stay empty instead of becoming protected
  // text.
  EXPECT_EQ(items(1), (std::vector<std::string>{"0", "", "", "", "", ""}));
  EXPECT_EQ(window.selections, 1);
  EXPECT_EQ(window.areaChanges, 0);
  EXPECT_NE(logText().find("[IPAT認証コード] 「OK」ボタン"), std::string::npos);
}

TEST_F(IpatNinshoCodeTest, NoChoiceAndYesLeavesNoAccountInUse) {
  store.writeString(kKey, "IPATCODE1", "0,一,ABCD1234,12345678,1111,2222");
  // Loads the stored row into Config, so that the later checks can tell an account that is kept
  // from a selection that is cleared.
  config.LoadIpatCode();
  config.SelIpatNo = 1;  // an account in use from before
  config.SelInetID = "ABCD1234";
  config.SelAnshoNo = "1111";
  FakeAutoHandle window;  // no conditions in its grid
  AutoHandleAccountView = &window;
  open();
  for (int n = 1; n <= 5; ++n) ASSERT_FALSE(use(n)->isChecked());
  // The answer is queued before the click because the question comes up while click() is still
  // running. No leaves the dialog open and the selection at 1; the Yes queued later closes it and
  // clears the selection.
  dialogs.answer(MsgResult::No);
  dlg->btnOK->click();
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{kNoneChosen}));
  EXPECT_EQ(dialogs.prompts[0].buttons, MsgButtons::YesNo);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(config.SelIpatNo, 1);
  dialogs.answer(MsgResult::Yes);
  dlg->btnOK->click();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(config.SelIpatNo, 0);
  EXPECT_EQ(config.SelInetID, "");
  EXPECT_EQ(config.SelAnshoNo, "");
  EXPECT_EQ(items(1)[0], "0");
  EXPECT_EQ(config.IpatCode[0].InetID, "ABCD1234");  // the account stays, only not in use
  EXPECT_EQ(window.areaChanges, 1);
  EXPECT_EQ(window.selections, 0);
}

TEST_F(IpatNinshoCodeTest, ReadOnlyStoreKeepsTheDialogOpenAndConfigUnchanged) {
  store.writeString(kKey, "IPATCODE1", "1,一,ABCD1234,12345678,1111,2222");
  config.LoadIpatCode();
  // Kept to compare the whole file after the failed save, which also rules out a partly written
  // row.
  const std::string before = twrt::test::readFile(store.file());
  ::chmod(store.file().c_str(), 0400);
  // Mode 0400 still allows reading, so the dialog opens with row 1 and the failure comes at
  // saving. The test needs a user bound by file permissions, which root is not.
  open();
  fill(1, "一", "ZZZZ9999", "99999999", "9999", "9999");
  fill(2, "二", "YYYY8888", "88888888", "8888", "8888");
  use(2)->setChecked(true);
  dlg->btnOK->click();
  EXPECT_TRUE(dlg->isVisible());
  // Rejected is also the value of a dialog that hasn't been finished, so together with isVisible()
  // this means that OK did not close it.
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  EXPECT_EQ(config.SelIpatNo, 1);
  EXPECT_EQ(config.SelInetID, "ABCD1234");
  EXPECT_EQ(config.IpatCode[0].InetID, "ABCD1234");
  EXPECT_EQ(edit("edtInetID2")->text(), "YYYY8888");  // the rows as typed
  EXPECT_TRUE(use(2)->isChecked());
  EXPECT_EQ(twrt::test::readFile(store.file()), before);
  const std::string entry = logText();
  EXPECT_NE(entry.find("IPAT認証コード レジストリ保存"), std::string::npos);
  EXPECT_NE(entry.find("レジストリキーを開けない"), std::string::npos);
  EXPECT_NE(entry.find("\\Software\\TURFWRIGHT"), std::string::npos);
  // The failure entry names the key but must not carry the codes that were typed.
  EXPECT_EQ(entry.find("YYYY8888"), std::string::npos);
  // Writable again, the same OK goes through.
  ::chmod(store.file().c_str(), 0600);
  // Nothing is typed again: the entries kept in the form are what this second OK saves.
  dlg->btnOK->click();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(config.SelInetID, "YYYY8888");
}

TEST_F(IpatNinshoCodeTest, CancelStoresNothing) {
  open();
  // The row is valid and chosen, so OK would have saved it; the empty store is therefore due to
  // the cancel button alone.
  fill(1, "一", "ABCD1234", "12345678", "1111", "2222");
  use(1)->setChecked(true);
  dlg->btnCancel->click();
  EXPECT_EQ(dlg->result(), QDialog::Rejected);
  EXPECT_FALSE(store.keyExists(kKey));
  EXPECT_EQ(config.SelIpatNo, 0);
  EXPECT_NE(logText().find("[IPAT認証コード] 「キャンセル」ボタン"), std::string::npos);
}
