/*
 * Tests the deletion of race records over a date range, first through TRecordDelete with a
 * recording view, then through the TfrmDelete dialog. CheckInput turns the date parts into
 * StartDate and EndDate and asks for confirmation; Execute then runs three deletes over two
 * database connections and pumps events before each one. Dialog answers are scripted, and results
 * are read from return codes, prompts and row counts. The fixtures point the globals ErrorLog and
 * Config at their own objects and clear them again on teardown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "datalink/UnitDataPath.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/ClassRecordDelete.h"
#include "frame/DataModuleHL.h"
#include "frame/FormDelete.h"
#include "frame/RightEdit.h"
#include "platform/IniFile.h"
#include "platform/ResultCodes.h"
#include "support/FakeClock.h"
#include "support/RaceRows.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

// Records the bar and lets a test act at the n-th pump (before query n).
struct RecordingView : TRecordDeleteView {
  void SetBar(int maximum, int position) override { bars.emplace_back(maximum, position); }
  void Pump() override {
    // Counted before the callback, so n starts at 1 and n == 2 means the first query has run and
    // the second has not. An empty callback is skipped, as calling it would throw.
    ++pumps;
    if (onPump) onPump(pumps);
  }
  std::vector<std::pair<int, int>> bars;
  int pumps = 0;
  std::function<void(int)> onPump;
};

// Each test gets its own temporary home and database, so rows from one test cannot reach another.
struct RecordDeleteTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 3, 2, 10, 0, 0)};
  ScriptedDialogs dialogs;
  std::unique_ptr<TErrorLog> log;
  std::unique_ptr<TempDataModule> data;

  void SetUp() override {
    log = std::make_unique<TErrorLog>(false);
    ErrorLog = log.get();
    data = std::make_unique<TempDataModule>(home.app());
  }
  void TearDown() override {
    // The data module closes while ErrorLog still points at a live log. The global is cleared
    // before the log itself is destroyed with the fixture.
    data.reset();
    ErrorLog = nullptr;
  }
  TdmdHL& dm() { return data->dm(); }

  // A race with one horse and its payout row on that day.
  void addRace(const Date& d) {
    RaceRow r;
    r.date = d;
    insertRaceWithCard(dm(), r, 1);
    insertPayoutRow(dm(), r);
  }
  static int64_t count(db::Connection& con, const char* table, const Date& d) {
    // A table name cannot be a bound parameter, so it is joined into the SQL; the date is bound.
    // COUNT(*) yields one row even for an empty table, so the result of next() needs no check.
    db::Query q(con, std::string("SELECT COUNT(*) FROM \"") + table + "\" WHERE \"開催年月日\" = ?");
    q.bindDate(1, d);
    q.next();
    return db::asInteger(q.value(0));
  }
  // Rows of the day in レース詳細, 馬毎レース情報 and 払戻.
  std::array<int64_t, 3> rows(const Date& d) {
    // The horse rows live on conRacese and the other two tables on conRace. The order matches the
    // order of deletion, so {0, 1, 1} means that only the first query took effect.
    return {count(dm().conRace, tables::RaceShosai, d), count(dm().conRacese, tables::UmagotoRace, d),
            count(dm().conRace, tables::Haraimodoshi, d)};
  }
  static constexpr std::array<int64_t, 3> kAll{1, 1, 1};
  static constexpr std::array<int64_t, 3> kNone{0, 0, 0};
};

TDeleteInput range(std::string yy1, std::string mm1, std::string dd1, std::string yy2, std::string mm2,
                   std::string dd2) {
  // Race keeps its default, which has to be on, or CheckInput would stop at the missing target
  // before looking at the dates.
  TDeleteInput in;
  in.YY1 = std::move(yy1), in.MM1 = std::move(mm1), in.DD1 = std::move(dd1);
  in.YY2 = std::move(yy2), in.MM2 = std::move(mm2), in.DD2 = std::move(dd2);
  return in;
}

}  // namespace

TEST_F(RecordDeleteTest, RangesOfTheDateParts) {
  // An empty part and "*" both mean no limit, giving 0001-01-01 to 2099-12-31 when nothing is set.
  // A missing month or day widens the range: the start takes the first day, the end the last. So
  // an end of 2023/6 becomes 30 June, and 2024/2 becomes the 29th, as 2024 is a leap year.
  struct Case {
    TDeleteInput in;
    Date start, end;
  };
  const Case cases[] = {
      {range("", "", "", "", "", ""), {1, 1, 1}, {2099, 12, 31}},
      {range("*", "*", "*", "*", "*", "*"), {1, 1, 1}, {2099, 12, 31}},
      {range("2023", "", "", "2023", "6", ""), {2023, 1, 1}, {2023, 6, 30}},
      {range("2024", "2", "", "2024", "2", ""), {2024, 2, 1}, {2024, 2, 29}},
      {range("2023", "06", "05", "2024", "", ""), {2023, 6, 5}, {2024, 12, 31}},
  };
  RecordingView view;
  TRecordDelete del(dm(), view);
  for (const Case& c : cases) {
    dialogs.prompts.clear();
    dialogs.answer(MsgResult::Yes);
    // Filled in advance to show that CheckInput empties it on success and does not merely leave it
    // alone.
    std::string focus = "x";
    EXPECT_EQ(del.CheckInput(c.in, &focus), rc::Ok) << c.in.YY1 << "/" << c.in.MM2;
    EXPECT_EQ(del.StartDate, c.start);
    EXPECT_EQ(del.EndDate, c.end);
    EXPECT_EQ(focus, "");
    ASSERT_EQ(dialogs.prompts.size(), 1u);
    EXPECT_EQ(dialogs.prompts[0].text, "削除すると元に戻す事はできません。\r\n本当に削除してもよろしいですか?");
    EXPECT_EQ(dialogs.prompts[0].type, MsgType::Warning);
    EXPECT_EQ(dialogs.prompts[0].buttons, MsgButtons::YesNo);
  }
}

TEST_F(RecordDeleteTest, CheckInputRefusesInOrder) {
  // Each row expects the first refusal and the field to focus. Format is checked apart from the
  // calendar: "x" or "00" is refused at its own field, while month 13 or 29 February 2023 passes
  // as a number, fails as a date and focuses the year. With year and month both missing, the year
  // is reported first.
  struct Case {
    TDeleteInput in;
    const char* warning;
    const char* focus;
  };
  TDeleteInput noTarget;
  noTarget.Race = false;
  // A second mistake on purpose: the missing target must be reported before the bad year.
  noTarget.YY1 = "abc";
  const Case cases[] = {
      {noTarget, "削除対象を選択して下さい", "chkRace"},
      {range("0", "", "", "", "", ""), "年を正しく指定して下さい", "edtYY1"},
      {range("2023", "x", "", "", "", ""), "月を正しく指定して下さい", "edtMM1"},
      {range("", "5", "", "", "", ""), "月を指定する場合は年の指定も必要です", "edtYY1"},
      {range("2023", "5", "00", "", "", ""), "日を正しく指定して下さい", "edtDD1"},
      {range("*", "", "3", "", "", ""), "日を指定する場合は年の指定も必要です", "edtYY1"},
      {range("2023", "", "3", "", "", ""), "日を指定する場合は月の指定も必要です", "edtMM1"},
      {range("", "", "", "0000", "", ""), "年を正しく指定して下さい", "edtYY2"},
      {range("", "", "", "", "7", ""), "月を指定する場合は年の指定も必要です", "edtYY2"},
      {range("", "", "", "2023", "", "9"), "日を指定する場合は月の指定も必要です", "edtMM2"},
      {range("2023", "13", "", "", "", ""), "日付の値が不正です", "edtYY1"},
      {range("2023", "2", "29", "", "", ""), "日付の値が不正です", "edtYY1"},
      {range("", "", "", "2023", "13", ""), "日付の値が不正です", "edtYY2"},
      {range("", "", "", "2023", "4", "31"), "日付の値が不正です", "edtYY2"},
  };
  RecordingView view;
  TRecordDelete del(dm(), view);
  for (const Case& c : cases) {
    dialogs.prompts.clear();
    std::string focus;
    EXPECT_EQ(del.CheckInput(c.in, &focus), rc::Invalid) << c.warning;
    // Comparing the whole list also proves that the confirmation is not asked after a refusal.
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{c.warning}) << c.focus;
    EXPECT_EQ(dialogs.prompts[0].type, MsgType::Warning);
    EXPECT_EQ(focus, c.focus) << c.warning;
  }
  // No to the question deletes nothing and focuses nothing.
  addRace({2023, 5, 1});
  dialogs.prompts.clear();
  std::string focus;
  // The input is valid and no Yes is scripted, so the one prompt is the confirmation itself.
  // Execute stops there, before it touches the bar or a row.
  EXPECT_EQ(del.Execute(range("", "", "", "", "", ""), &focus), rc::Invalid);
  EXPECT_EQ(focus, "");
  EXPECT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_EQ(rows({2023, 5, 1}), kAll);
  EXPECT_TRUE(view.bars.empty());
}

TEST_F(RecordDeleteTest, BothEndsOfTheRangeGoAndTheDaysOutsideStay) {
  // The two inner dates are the exact ends of the range and the outer two lie one day beyond, so a
  // comparison that is off by one day at either end fails.
  const Date before{2022, 12, 31}, first{2023, 1, 1}, last{2023, 6, 30}, after{2023, 7, 1};
  for (const Date& d : {before, first, last, after}) addRace(d);
  RecordingView view;
  TRecordDelete del(dm(), view);
  dialogs.answer(MsgResult::Yes);
  EXPECT_EQ(del.Execute(range("2023", "", "", "2023", "6", "")), rc::Ok);
  EXPECT_EQ(rows(first), kNone);
  EXPECT_EQ(rows(last), kNone);
  EXPECT_EQ(rows(before), kAll);
  EXPECT_EQ(rows(after), kAll);
  EXPECT_EQ(dialogs.texts().back(), "レコード削除を完了しました");
  EXPECT_EQ(dialogs.prompts.back().type, MsgType::Information);
  // Three steps of eight, then back to 0.
  EXPECT_EQ(view.bars, (std::vector<std::pair<int, int>>{{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 0}}));
  EXPECT_EQ(view.pumps, 3);
  // Both connections take part in the run, so both must have ended their transaction.
  EXPECT_FALSE(dm().conRace.inTransaction());
  EXPECT_FALSE(dm().conRacese.inTransaction());
}

TEST_F(RecordDeleteTest, CancelAfterTheFirstQueryKeepsItAndRunsNoOther) {
  const Date day{2023, 3, 5};
  addRace(day);
  RecordingView view;
  TRecordDelete del(dm(), view);
  view.onPump = [&](int n) {
    // Cancels at the second pump, after the first delete. What has been done is kept, so only the
    // first count drops to 0. An error, in contrast, undoes everything.
    if (n == 2) del.Cancel();
  };
  dialogs.answer(MsgResult::Yes);
  EXPECT_EQ(del.Execute(range("", "", "", "", "", "")), rc::Cancelled);
  EXPECT_EQ(rows(day), (std::array<int64_t, 3>{0, 1, 1}));
  const auto texts = dialogs.texts();
  EXPECT_EQ(texts.back(), "キャンセルされました");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "レコード削除を完了しました"), 0);
  EXPECT_EQ(view.bars.back(), std::make_pair(8, 0));
  EXPECT_FALSE(dm().conRace.inTransaction());
  EXPECT_FALSE(dm().conRacese.inTransaction());

  // A new run starts without the cancel and removes the rest.
  view.onPump = nullptr;
  dialogs.answer(MsgResult::Yes);
  // Execute has to clear the earlier cancel itself, as the same object is used again. The first
  // table is already empty for that day, which must not count as a failure.
  EXPECT_EQ(del.Execute(range("", "", "", "", "", "")), rc::Ok);
  EXPECT_EQ(rows(day), kNone);
}

TEST_F(RecordDeleteTest, AnErrorInTheLastQueryRollsEveryTableBack) {
  const Date day{2023, 3, 5};
  addRace(day);
  // The trigger makes SQLite refuse the payout delete, which is the last of the three. By then the
  // other two tables have been changed, one of them on the other connection, so the rollback has
  // to cover both.
  dm().conRace.execute(
      "CREATE TRIGGER refuse_payout_delete BEFORE DELETE ON \"払戻\" BEGIN SELECT RAISE(ABORT, 'payout rows are kept'); END");
  RecordingView view;
  TRecordDelete del(dm(), view);
  dialogs.answer(MsgResult::Yes);
  EXPECT_EQ(del.Execute(range("2023", "", "", "2023", "", "")), rc::Exception);
  EXPECT_EQ(view.pumps, 3);  // the first two ran
  EXPECT_EQ(rows(day), kAll);
  EXPECT_FALSE(dm().conRace.inTransaction());
  EXPECT_FALSE(dm().conRacese.inTransaction());
  const auto texts = dialogs.texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.back().find("処理 : レコード削除"), std::string::npos) << texts.back();
  // The database's own message must reach the user along with the name of the operation.
  EXPECT_NE(texts.back().find("payout rows are kept"), std::string::npos) << texts.back();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "レコード削除を完了しました"), 0);
}

TEST_F(RecordDeleteTest, FilesOfTheRangeStay) {
  const Date day{2023, 3, 5};
  addRace(day);
  // Both files belong to the same day as the race, so a deletion that also cleared files by date
  // would hit them. The range is left open to cover every day up to 2099.
  const std::string odds = datapath::oddsFile(data->dbPath() + "/", datapath::Org::JRA, "O1", day);
  const std::string sokuho = datapath::sokuhoFolder(home.app(), day);
  fs::create_directories(fs::path(odds).parent_path());
  writeFile(odds, "O1 line\r\n");
  fs::create_directories(sokuho);
  writeFile(sokuho + "/WE05.dat", "WE line\r\n");
  RecordingView view;
  TRecordDelete del(dm(), view);
  dialogs.answer(MsgResult::Yes);
  ASSERT_EQ(del.Execute(range("", "", "", "", "", "")), rc::Ok);
  EXPECT_EQ(rows(day), kNone);
  EXPECT_EQ(readFile(odds), "O1 line\r\n");
  EXPECT_EQ(readFile(sokuho + "/WE05.dat"), "WE line\r\n");
}

// The dialog.

namespace {

// Adds a configuration and a main window to the database fixture. The forms in these tests are
// local objects with main as parent; they are destroyed first and leave its child list, so main
// does not delete them.
struct DeleteDialogTest : RecordDeleteTest {
  std::unique_ptr<TConfig> config;
  QWidget main;

  void SetUp() override {
    // The base goes first so that the log and database are ready before the configuration loads.
    // TearDown runs the other way round.
    RecordDeleteTest::SetUp();
    config = std::make_unique<TConfig>();
    config->LoadFromFile();
    Config = config.get();
    main.setGeometry(40, 40, 900, 700);
    main.show();
  }
  void TearDown() override {
    Config = nullptr;
    RecordDeleteTest::TearDown();
  }
  template <class W>
  static W* child(QWidget& form, const char* name) {
    auto* w = form.findChild<W*>(name);
    // EXPECT is used because ASSERT works only in functions returning void. The message names the
    // widget that was not found.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Looks for the text anywhere in a line, so whatever else the line holds does not matter.
  bool logged(const std::string& text) const {
    for (const auto& l : log->lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(DeleteDialogTest, ControlsTakeTheStoredRange) {
  // The values are set before the form is built, since its constructor copies them into the
  // controls.
  config->DeleteRace = false;
  config->DeleteYY1 = "2021";
  config->DeleteMM2 = "*";
  TfrmDelete form(dm(), &main);
  EXPECT_EQ(form.windowTitle(), "レコード削除");
  EXPECT_FALSE(child<QCheckBox>(form, "chkRace")->isChecked());
  EXPECT_EQ(child<QCheckBox>(form, "chkRace")->text(), "出馬表・成績");
  auto* yy1 = child<TRightEdit>(form, "edtYY1");
  EXPECT_EQ(yy1->text(), "2021");
  EXPECT_EQ(yy1->maxLength(), 4);
  EXPECT_EQ(yy1->NumKeys(), TNumKeys::Digits);
  EXPECT_TRUE(yy1->alignment() & Qt::AlignRight);
  EXPECT_EQ(child<TRightEdit>(form, "edtMM2")->text(), "*");
  EXPECT_EQ(child<TRightEdit>(form, "edtDD2")->maxLength(), 2);
  EXPECT_EQ(child<QPushButton>(form, "btnExecute")->text(), "実行");
  EXPECT_EQ(child<QPushButton>(form, "btnCancel")->text(), "キャンセル");
  EXPECT_EQ(child<QPushButton>(form, "btnClose")->text(), "閉じる");
  EXPECT_TRUE(TfrmDelete::PermitIntOnly(U'7'));
  EXPECT_TRUE(TfrmDelete::PermitIntOnly(U'\b'));
  // "*" cannot be typed, yet a stored "*" appears in edtMM2 above: the filter works on keys, not
  // on text set by code.
  EXPECT_FALSE(TfrmDelete::PermitIntOnly(U'*'));
}

TEST_F(DeleteDialogTest, ExecuteDeletesAndRefocusesOnARefusal) {
  const Date day{2023, 6, 30};
  addRace(day);
  TfrmDelete form(dm(), &main);
  form.show();
  // QApplication reports a focus widget only for the active window, so the form must be active for
  // the focus check below.
  QApplication::setActiveWindow(&form);
  auto* execute = child<QPushButton>(form, "btnExecute");
  child<TRightEdit>(form, "edtYY1")->setText("2023");
  child<TRightEdit>(form, "edtMM1")->setText("13");
  QTest::mouseClick(execute, Qt::LeftButton);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"日付の値が不正です"});
  // The month is the wrong part, but a date that does not exist is reported at the year field.
  EXPECT_EQ(QApplication::focusWidget(), child<TRightEdit>(form, "edtYY1"));
  EXPECT_TRUE(execute->isEnabled());
  EXPECT_TRUE(logged("[レコード削除] 「実行」ボタン"));

  // The range is now 1 June 2023 with an open end, which includes the row of 30 June.
  child<TRightEdit>(form, "edtMM1")->setText("6");
  dialogs.answer(MsgResult::Yes);
  QTest::mouseClick(execute, Qt::LeftButton);
  EXPECT_EQ(rows(day), kNone);
  EXPECT_EQ(dialogs.texts().back(), "レコード削除を完了しました");
  EXPECT_EQ(child<QProgressBar>(form, "prbBar")->value(), 0);
  EXPECT_EQ(child<QProgressBar>(form, "prbBar")->maximum(), 8);
  EXPECT_TRUE(execute->isEnabled());
  EXPECT_TRUE(child<QPushButton>(form, "btnClose")->isEnabled());
}

TEST_F(DeleteDialogTest, CancelPressedBeforeTheFirstQueryDeletesNothing) {
  const Date day{2023, 6, 30};
  addRace(day);
  TfrmDelete form(dm(), &main);
  form.show();
  auto* cancel = child<QPushButton>(form, "btnCancel");
  dialogs.answer(MsgResult::Yes);
  // Waits in the event queue until the deletion pumps before its first query.
  QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
  // The click returns only when the whole run is over, so the queued cancel can arrive only while
  // the deletion pumps. It lands before the first query, so no table changes, even though the
  // confirmation was answered with Yes.
  QTest::mouseClick(child<QPushButton>(form, "btnExecute"), Qt::LeftButton);
  EXPECT_EQ(rows(day), kAll);
  EXPECT_EQ(dialogs.texts().back(), "キャンセルされました");
}

TEST_F(DeleteDialogTest, CloseStoresAndSavesTheCloseBoxDoesNot) {
  const std::string ini = config->IniFileName();
  {
    TfrmDelete form(dm(), &main);
    form.show();
    child<TRightEdit>(form, "edtYY1")->setText("2019");
    child<QCheckBox>(form, "chkRace")->setChecked(false);
    form.close();  // the close box
    // The close box discards the edits: the configuration keeps its defaults and no ini file is
    // written.
    EXPECT_EQ(config->DeleteYY1, "");
    EXPECT_TRUE(config->DeleteRace);
    EXPECT_FALSE(fs::exists(ini));
  }
  TfrmDelete form(dm(), &main);
  // Queued before exec, which blocks until the dialog ends. The edits run inside its event loop,
  // and the click on btnClose lets exec return.
  QTimer::singleShot(0, &form, [&form] {
    child<TRightEdit>(form, "edtYY1")->setText("2019");
    child<TRightEdit>(form, "edtDD2")->setText("*");
    child<QCheckBox>(form, "chkRace")->setChecked(false);
    QTest::mouseClick(child<QPushButton>(form, "btnClose"), Qt::LeftButton);
  });
  form.exec();
  EXPECT_EQ(config->DeleteYY1, "2019");
  EXPECT_EQ(config->DeleteDD2, "*");
  EXPECT_FALSE(config->DeleteRace);
  EXPECT_TRUE(logged("[レコード削除] 「閉じる」ボタン"));
  // Read back from disk, as the object in memory alone would not prove that anything was saved.
  // The default "?" would show up if a key were missing.
  twrt::IniFile file(ini);
  EXPECT_EQ(file.readString("CustomSetting", "DeleteYY1", "?"), "2019");
  EXPECT_EQ(file.readString("CustomSetting", "DeleteRace", "?"), "0");
}

TEST_F(DeleteDialogTest, ClosingWhileTheDeletionRunsIsRefused) {
  const Date day{2023, 6, 30};
  addRace(day);
  TfrmDelete form(dm(), &main);
  form.show();
  dialogs.answer(MsgResult::Yes);
  // Delivered while the deletion pumps before its first query.
  QTimer::singleShot(0, &form, [&form] {
    // Two ways out are tried, as QDialog also calls reject for the Escape key. Neither may hide
    // the form or stop the deletion.
    form.close();
    form.reject();
  });
  QTest::mouseClick(child<QPushButton>(form, "btnExecute"), Qt::LeftButton);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(rows(day), kNone);
  EXPECT_EQ(dialogs.texts().back(), "レコード削除を完了しました");
  // The same call works once the run is over, so the refusal lasts only as long as the deletion.
  form.close();
  EXPECT_FALSE(form.isVisible());
}
