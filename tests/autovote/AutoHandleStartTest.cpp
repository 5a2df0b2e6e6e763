#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoHandleStart.h"
#include "autovote/FormAutoHandle.h"
#include "autovote/UnitKonyuKiroku.h"
#include "datalink/FormNVLink.h"
#include "datalink/UnitDataPath.h"
#include "engine/ClassAutoHandleJoken.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/RightEdit.h"
#include "frame/UnitGeneral.h"
#include "platform/CheckedInt.h"
#include "platform/UserStore.h"
#include "support/Click.h"
#include "support/ErrorEntries.h"
#include "support/FakeClock.h"
#include "support/LinkFolderBuilder.h"
#include "support/RaceRows.h"
#include "support/RecordingPower.h"
#include "support/ScriptedDialogs.h"
#include "support/TabOrder.h"
#include "support/TempHome.h"
#include "support/TestDb.h"
#include "support/VoteLines.h"
#include "AutoHandleWindowHost.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;
using Start = TAutoHandleStart;

namespace {

// A condition of 単勝 with the 単勝 share rates unless `source` says otherwise; `jo` "0" is every course of the
// area; `raceNo` empty is every race.
struct Joken {
  int area = 0;
  std::string jo = "0";
  std::string raceNo;
  uint8_t source = 1;
  bool on = true;

  std::string text() const {
    TAutoHandleJoken j;
    j.Enabled = on;
    j.TohyoArea = area;
    j.JoList = jo;
    j.RaceNo1 = j.RaceNo2 = raceNo;
    j.BabaJotai1 = j.BabaJotai2 = j.BabaJotai3 = j.BabaJotai4 = true;
    j.KakeshikiCode = Kakeshiki::Tansho;
    j.Kitaichi1 = "100";
    j.HaibunKingaku = "100";
    j.TanshoRitsuKeisanCode = source;
    j.PatNo = 1;
    return j.GetCommaText();
  }
};

Joken J(int area = 0, std::string jo = "0", std::string raceNo = "", uint8_t source = 1, bool on = true) {
  return Joken{area, std::move(jo), std::move(raceNo), source, on};
}
Joken tokyo11() { return J(0, "05", "11"); }
Joken oi(const std::string& raceNo = "") { return J(1, "44", raceNo); }

// Races of the list as course and number.
std::vector<std::pair<std::string, int>> keys(const std::vector<_RaceKanriWork>& list) {
  std::vector<std::pair<std::string, int>> out;
  for (const _RaceKanriWork& r : list) out.emplace_back(r.JoCode, r.RaceNo);
  return out;
}

using Keys = std::vector<std::pair<std::string, int>>;

const std::string kStars(22, '*');

struct Fixture : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 1, 6, 8, 0, 0)};
  ScriptedDialogs dialogs;
  TErrorLog log{false};
  TempDataModule data{home.app()};
  LinkFolderBuilder nv{home.root() + "/nv"};

  Fixture() {
    ErrorLog = &log;
    Config = new TConfig();
    setenv("TWRT_NVLINK_DIR", nv.folder().c_str(), 1);
    nv.account("A1", "nv-one", "pass-one", "code-one", 10000);
    nv.account("A2", "nv-two", "pass-two", "code-two", 10000);
    SelectRakuten(2, "nv-two", "pass-two");
  }
  ~Fixture() override {
    unsetenv("TWRT_NVLINK_DIR");
    delete Config;
    Config = nullptr;
    ErrorLog = nullptr;
  }

  // The local account in use (slot 0: none) as the user store holds it, where 開始 reads it.
  static void SelectRakuten(int slot, const std::string& id, const std::string& password) {
    UserStore store;
    for (int n = 1; n <= 5; ++n) store.deleteValue(kRegistryKey, "RAKUTENCODE" + std::to_string(n));
    if (slot > 0)
      store.writeString(kRegistryKey, "RAKUTENCODE" + std::to_string(slot), "1,楽天," + id + "," + password + ",code");
    Config->LoadRakutenCode();
    ASSERT_EQ(Config->SelRakutenNo, slot);
  }
  // The purchase record of a call for 東京11R of the day of `made` (単勝 3, two units, account 1) left without
  // its answer; its file.
  std::string tokyo11Kiroku(const twrt::DateTime& made) {
    KonyuKiroku k;
    k.call.lines = {jraVoteLine(fmt::ymd(made.date).substr(4) + "0511", '0', Kakeshiki::Tansho, {3}, {}, {}, 2)};
    k.call.marker = "KPBETLOG001_" + fmt::ymdhns(made.addSeconds(-60)).substr(8, 6) + "_001";
    k.call.runDate = made.date;
    k.call.inetId = "ABC";
    k.call.account = 1;
    k.jo = "05";
    k.raceNo = 11;
    k.madeAt = made;
    return TKonyuKiroku().Write(home.app(), k);
  }
  RaceRow race(const std::string& jo, int no, const std::string& hasso, Date d = Date{2024, 1, 6}) {
    RaceRow r;
    r.date = d;
    r.jo = jo;
    r.raceNo = no;
    r.hassoJikoku = hasso;
    insertRace(data.dm(), r);
    return r;
  }
  std::vector<std::string> texts() const { return dialogs.texts(); }
  std::string lastText() const { return dialogs.prompts.empty() ? std::string() : dialogs.prompts.back().text; }
  bool asked() const {
    for (const auto& p : dialogs.prompts)
      if (p.buttons == MsgButtons::YesNo) return true;
    return false;
  }
};

// ---------------------------------------------------------------------------------------------
// Through the window

struct AutoHandleStartTest : Fixture, AutoHandleWindowHost {
  AutoHandleStartTest() { fs::create_directories(home.appFile("AutoHandle")); }
  ~AutoHandleStartTest() override {
    CloseWindow();
    delete frmNVLink;
  }
  void Add(const Joken& j) {
    ASSERT_GT(win->SetJokenRow(j.text(), run().JokenList.Count() + 1), 0);
    win->CountTaishoJoken();
  }
  // 開始, answering the confirmation with `answer`.
  void Click(MsgResult answer = MsgResult::Yes) {
    dialogs.answers.clear();
    dialogs.answer(answer);
    clickButton(win->btnStart);
    dialogs.answers.clear();
  }
  std::string confirmation() const {
    for (const auto& p : dialogs.prompts)
      if (p.buttons == MsgButtons::YesNo) return p.text;
    return {};
  }
  bool idle() const {
    return win->RunState() == TAutoHandleState::Idle && !win->timAuto->isActive() && win->btnStart->isEnabled() &&
           !win->lblIndicator->isVisible() && log.showDialog();
  }
  // A run going on, its キャンセル pressed by the keyboard and the tick that ends it: キャンセル has the focus
  // while the run goes on, 開始 once it has ended.
  void cancelByTheKeyboard() {
    auto focused = [] { return NameOf(QApplication::focusWidget()); };
    EXPECT_EQ(focused(), "btnCancel") << "while the run goes on";
    QTest::keyClick(win->btnCancel, Qt::Key_Space);
    clock.advanceSeconds(10);
    win->timAutoTimer();
    QApplication::processEvents();
    ASSERT_TRUE(idle());
    EXPECT_EQ(focused(), "btnStart") << "after the run";
  }
};

TEST_F(AutoHandleStartTest, TodayAtThreePmSkipsTheRacesAlreadyRun) {
  race("05", 1, "1450");
  race("05", 2, "1500");
  race("06", 11, "1540");
  race("05", 3, "1510");
  clock.set(at(2024, 1, 6, 15, 0, 0));
  Open();
  Add(J());
  Click();
  EXPECT_EQ(keys(run().RaceKanri), (Keys{{"05", 2}, {"05", 3}, {"06", 11}}));
  const _RaceKanriWork& r = run().RaceKanri[1];
  EXPECT_EQ(r.DataKubun, "7");
  EXPECT_EQ(r.HassoHour, 15);
  EXPECT_EQ(r.HassoMinute, 10);
  EXPECT_EQ(r.TrackCode, 11);
  EXPECT_EQ(r.Kyori, 2400);
  EXPECT_EQ(r.CourseKubun, "A");
  EXPECT_FALSE(r.SeisekiMailPending);
  EXPECT_EQ(r.KishuCode[1], 0);
  EXPECT_EQ(run().RaceCount, 3);
}

TEST_F(AutoHandleStartTest, TomorrowKeepsEveryRace) {
  race("05", 1, "0950", Date{2024, 1, 7});
  race("05", 2, "1025", Date{2024, 1, 7});
  clock.set(at(2024, 1, 6, 20, 0, 0));
  Open();
  Add(J());
  Click();
  EXPECT_EQ(keys(run().RaceKanri), (Keys{{"05", 1}, {"05", 2}}));
  EXPECT_EQ(run().RunDate, (Date{2024, 1, 7}));
}

TEST_F(AutoHandleStartTest, TomorrowPrefixOnlyBeforeTen) {
  race("06", 11, "1540", Date{2024, 1, 7});
  for (auto [hour, minute, prefix] : {std::tuple{8, 30, true}, std::tuple{10, 0, false}}) {
    dialogs.prompts.clear();
    clock.set(at(2024, 1, 6, hour, minute, 0));
    Open();
    if (run().JokenList.empty()) Add(J());
    Click(MsgResult::No);
    const std::string body = std::string("自動運転を開始します。よろしいですか？\r\n\r\n対象開催日：2024/01/07\r\n") +
                             "投票候補レース数： 1\r\n投票候補のべレース数： 1";
    EXPECT_EQ(confirmation(), (prefix ? std::string(Start::kTomorrowPrefix) : std::string()) + body) << hour;
    EXPECT_EQ(win->Run()->Start.Prefix().empty(), !prefix);
    sub->close();
    delete sub;
    sub = nullptr;
    win = nullptr;
  }
}

TEST_F(AutoHandleStartTest, WindowLeftOpenPastMidnightKeepsNoRaceOfYesterday) {
  race("05", 12, "2100");
  clock.set(at(2024, 1, 6, 20, 0, 0));
  Open();
  Add(J());
  clock.set(at(2024, 1, 7, 0, 30, 0));
  Click();
  EXPECT_EQ(lastText(), Start::kNoTaishoRace);
  EXPECT_TRUE(run().RaceKanri.empty());
  EXPECT_FALSE(asked());
  EXPECT_TRUE(idle());
}

TEST_F(AutoHandleStartTest, TwoConditionsOnOneRaceGiveTwoLinksInGridOrder) {
  race("05", 11, "1540");
  race("05", 10, "1505");
  race("06", 11, "1545");
  Open();
  Add(tokyo11());
  Add(J(0, "06", "11", 1, false));  // unchecked
  Add(tokyo11());
  Click(MsgResult::No);
  EXPECT_EQ(run().RaceCount, 1);
  EXPECT_EQ(run().LinkCount, 2);
  const _RaceKanriWork& r = run().RaceKanri.at(1);
  ASSERT_EQ(r.JoCode, "05");
  ASSERT_EQ(r.RaceNo, 11);
  ASSERT_EQ(r.LinkCount, 2);
  EXPECT_EQ(r.Links[0].Row, 1);
  EXPECT_EQ(r.Links[1].Row, 3);
  EXPECT_EQ(r.Links[2].Row, 0);
  EXPECT_EQ(r.Links[0].SeqNo, 0);
  EXPECT_EQ(run().RaceKanri.at(0).LinkCount, 0);
  EXPECT_NE(confirmation().find("投票候補レース数： 1\r\n投票候補のべレース数： 2"), std::string::npos);
  EXPECT_TRUE(idle());
}

TEST_F(AutoHandleStartTest, RacecourseCodesOfTheConditionsAreBound) {
  race("05", 11, "1540");
  race("06", 11, "1545");
  race("08", 11, "1550");
  Open();
  Add(J(0, "05"));
  Add(J(0, "0605"));
  Add(J(0, "08", "", 1, false));  // unchecked: not collected
  const Start::JoClause clause = run().Start.GetJoListSQL();
  EXPECT_EQ(clause.Code, rc::Ok);
  EXPECT_EQ(clause.SQL, " AND 競馬場コード IN (?,?) ");
  EXPECT_EQ(clause.Codes, (std::vector<std::string>{"05", "06"}));
  Click(MsgResult::No);
  EXPECT_EQ(keys(run().RaceKanri), (Keys{{"05", 11}, {"06", 11}}));
}

TEST_F(AutoHandleStartTest, ConditionWithoutCodesAddsNoClause) {
  race("05", 11, "1540");
  race("08", 11, "1550");
  Open();
  Add(J());
  EXPECT_EQ(run().Start.GetJoListSQL().SQL, "");
  // Beside a condition that names a course it still needs every race of the day.
  Add(J(0, "05"));
  const Start::JoClause clause = run().Start.GetJoListSQL();
  EXPECT_EQ(clause.SQL, "");
  EXPECT_TRUE(clause.Codes.empty());
  Click(MsgResult::No);
  EXPECT_EQ(keys(run().RaceKanri), (Keys{{"05", 11}, {"08", 11}}));
}

TEST_F(AutoHandleStartTest, HostileRacecourseTextIsRefusedBeforeAQuery) {
  race("05", 11, "1540");
  Open();
  Add(J(0, "05') OR 1=1 --"));
  const std::string before = run().JokenList.at(1).CommaText;
  EXPECT_EQ(run().Start.GetJoListSQL().Code, rc::Invalid);
  Click();
  EXPECT_EQ(lastText(), TAutoHandleJoken::JoListError("05') OR 1=1 --"));
  EXPECT_FALSE(asked());
  EXPECT_TRUE(run().RaceKanri.empty());
  EXPECT_EQ(run().JokenList.at(1).CommaText, before);
  EXPECT_TRUE(idle());
}

TEST_F(AutoHandleStartTest, JockeyCodesAreFilledWithTheJockeyChangeOption) {
  RaceRow r;
  r.date = Date{2024, 1, 6};
  insertRaceWithCard(data.dm(), r, 18);
  Open();
  run().AutoConfig.KishuHenkoJogai = true;
  Add(tokyo11());
  Click(MsgResult::No);
  ASSERT_EQ(run().RaceKanri.size(), 1u);
  for (int h = 1; h <= 18; ++h) EXPECT_EQ(run().RaceKanri[0].KishuCode[static_cast<std::size_t>(h)], 1000 + h);
  EXPECT_TRUE(asked());
}

TEST_F(AutoHandleStartTest, MissingCardRowGivesTheInconsistencyError) {
  RaceRow r;
  r.date = Date{2024, 1, 6};
  insertRace(data.dm(), r);  // 登録頭数 18
  for (int h = 1; h <= 17; ++h) {
    CardRow c;
    c.date = r.date;
    c.umaban = h;
    c.kishuCode = 2000 + h;
    insertCardRow(data.dm(), c);
  }
  Open();
  run().AutoConfig.KishuHenkoJogai = true;
  Add(tokyo11());
  const std::string before = run().JokenList.at(1).CommaText;
  Click();
  ASSERT_FALSE(dialogs.prompts.empty());
  EXPECT_EQ(dialogs.prompts.back().text, Start::kDenmaMismatch);
  EXPECT_EQ(dialogs.prompts.back().type, MsgType::Error);
  EXPECT_FALSE(asked());
  EXPECT_EQ(run().JokenList.at(1).CommaText, before);
  EXPECT_TRUE(idle());
}

// A stored post time that is no time of day leaves its race out with a screen-log line and an error entry
// naming it; the other races of the day are kept.
TEST_F(AutoHandleStartTest, RaceWhosePostTimeIsNoTimeOfDayIsPassedOver) {
  const std::vector<std::string> bad = {"1575", "2400", "154", "15:4", ""};
  for (std::size_t i = 0; i < bad.size(); ++i) race("05", static_cast<int>(i) + 1, bad[i]);
  race("06", 11, "1600");
  Open();
  Add(J());
  const std::size_t from = run().AutoLog.Lines().size();
  Click(MsgResult::No);
  EXPECT_TRUE(asked());
  EXPECT_EQ(keys(run().RaceKanri), (Keys{{"06", 11}}));
  EXPECT_EQ(errorProcesses(log), std::vector<std::string>(bad.size(), "自動運転 - 基本レース抽出"));
  std::vector<std::string> screen(run().AutoLog.Lines().begin() + static_cast<long>(from), run().AutoLog.Lines().end());
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < bad.size(); ++i) {
    const std::string no = std::to_string(i + 1);
    expected.push_back("08:00:00 ※ 東京" + no + "Rの発走時刻が不正なため対象外としました（" + bad[i] + "）");
    EXPECT_TRUE(std::any_of(log.lines().begin(), log.lines().end(), [&](const std::string& l) {
      return l.find("発走時刻が不正です : " + bad[i] + "\r\n") != std::string::npos &&
             l.find("レース番号 = " + no) != std::string::npos;
    })) << bad[i];
  }
  std::sort(screen.begin(), screen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(screen, expected);
  EXPECT_TRUE(idle());
}

// ---------------------------------------------------------------------------------------------
// End conditions

// An end-condition input that is not whole yen of 0 or more refuses the start before anything is read: the
// message names the input, the input has the focus, nothing runs and the computer is never switched off.
TEST_F(AutoHandleStartTest, EndConditionThatIsNoWholeYenRefusesTheStart) {
  race("05", 11, "1540");
  Open();
  Add(tokyo11());
  run().AutoConfig.Shutdown = true;
  QLineEdit* edits[] = {win->edtKonyuKingakuJogen, win->edtShushiPlus, win->edtShushiMinus};
  for (std::size_t i = 0; i < 3; ++i) {
    for (const char* text : {"-3000", "3,000", "1.5", "+100", "３０００", "10円", "-0", "2147483648"}) {
      SCOPED_TRACE(std::to_string(i) + " " + text);
      for (QLineEdit* e : edits) e->setText("");
      edits[i]->setText(QString::fromUtf8(text));
      win->btnStart->setFocus();
      dialogs.prompts.clear();
      Click();
      ASSERT_EQ(texts(), std::vector<std::string>{Start::ShuryoJokenError(i)});
      EXPECT_NE(lastText().find(Start::kShuryoJokenNames[i]), std::string::npos);
      EXPECT_EQ(win->focusWidget(), edits[i]);
      EXPECT_TRUE(run().RaceKanri.empty());
      EXPECT_TRUE(idle());
      EXPECT_EQ(edits[i]->text().toStdString(), text);  // kept for the user to mend
    }
  }
  EXPECT_EQ(recordedPower().calls, 0);
  EXPECT_EQ(Start::ShuryoJokenError(2),
            "終了条件の収支（マイナス）には0～2,147,483,647の範囲で円単位の金額を数字で入力してください");

  // Whole yen, blanks around them and empty inputs start the run.
  edits[0]->setText(" 12000 ");
  edits[1]->setText("0");
  edits[2]->setText("");
  dialogs.prompts.clear();
  Click();
  EXPECT_EQ(win->RunState(), TAutoHandleState::Running);
  EXPECT_EQ(run().KonyuKingakuJogen, twrt::Yen{12000});
  EXPECT_EQ(run().ShushiPlus, twrt::Yen{0});
  EXPECT_EQ(run().ShushiMinus, twrt::Yen{0});
}

// A negative loss bound pasted into the input (the key filter lets only digits through when typed) is
// refused at the start.
TEST_F(AutoHandleStartTest, PastedNegativeLossBoundIsRefused) {
  race("05", 11, "1540");
  Open();
  Add(tokyo11());
  run().AutoConfig.Shutdown = true;
  QLineEdit* minus = win->edtShushiMinus;
  QTest::keyClicks(minus, "-3a0");
  EXPECT_EQ(minus->text(), "30");
  minus->clear();
  QApplication::clipboard()->setText("-3000");
  minus->setFocus();
  QTest::keyClick(minus, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(minus->text(), "-3000");
  Click();
  EXPECT_EQ(lastText(), Start::ShuryoJokenError(2));
  EXPECT_FALSE(asked());
  EXPECT_TRUE(idle());
  EXPECT_FALSE(win->timAuto->isActive());
  QApplication::processEvents();
  EXPECT_EQ(recordedPower().calls, 0);
}

// A negative bound read from twrtauto.ini is shown as it is stored and refused at the start; the file keeps it.
TEST_F(AutoHandleStartTest, NegativeBoundOfTheSettingsFileIsRefusedAndKept) {
  const std::string ini = home.appFile("twrtauto.ini");
  writeFile(ini, "[Kihon]\r\nShushiPlus=-3000\r\nShushiMinus=-3000\r\n");
  race("05", 11, "1540");
  Open();
  Add(tokyo11());
  EXPECT_EQ(win->edtShushiPlus->text(), "-3000");
  EXPECT_EQ(win->edtShushiMinus->text(), "-3000");
  const std::string before = readFile(ini);
  Click();
  EXPECT_EQ(lastText(), Start::ShuryoJokenError(1));
  EXPECT_EQ(win->focusWidget(), win->edtShushiPlus);
  EXPECT_FALSE(asked());
  EXPECT_TRUE(idle());
  EXPECT_EQ(readFile(ini), before);
  EXPECT_EQ(recordedPower().calls, 0);
  // Closing the window writes the settings back without mending the bounds behind the user's back.
  CloseWindow();
  const std::string after = readFile(ini);
  EXPECT_NE(after.find("ShushiPlus=-3000\r\n"), std::string::npos) << after;
  EXPECT_NE(after.find("ShushiMinus=-3000\r\n"), std::string::npos) << after;
}

// A stored end condition that is no amount (a fraction, letters, beyond the keys' 32 bits) is shown as it stands,
// without a box: the start refuses it naming and focusing its input, and the file keeps the text until the user
// gives that input an amount.
TEST_F(AutoHandleStartTest, StoredEndConditionThatIsNoAmountIsShownRefusedAndKept) {
  const char* const keys[] = {"KonyuKingakuJogen", "ShushiPlus", "ShushiMinus"};
  const std::string ini = home.appFile("twrtauto.ini");
  race("05", 11, "1540");
  for (const char* stored : {"1.5", "abc", "3000000000", "+100", "12345678901234567890"}) {
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(std::string(keys[i]) + "=" + stored);
      writeFile(ini, std::string("[Kihon]\r\n") + keys[i] + "=" + stored + "\r\n");
      dialogs.prompts.clear();
      Open();
      EXPECT_TRUE(dialogs.prompts.empty());
      QLineEdit* edits[] = {win->edtKonyuKingakuJogen, win->edtShushiPlus, win->edtShushiMinus};
      EXPECT_EQ(edits[i]->text().toStdString(), stored);
      EXPECT_EQ(edits[(i + 1) % 3]->text(), "");
      if (run().JokenList.Count() == 0) Add(tokyo11());
      win->btnStart->setFocus();
      Click();
      EXPECT_EQ(texts(), std::vector<std::string>{Start::ShuryoJokenError(i)});
      EXPECT_EQ(win->focusWidget(), edits[i]);
      EXPECT_FALSE(asked());
      EXPECT_TRUE(idle());
      CloseWindow();
      const std::string after = readFile(ini);
      EXPECT_NE(after.find(std::string(keys[i]) + "=" + stored + "\r\n"), std::string::npos) << after;
    }
  }
  // Once the user gives the input an amount, that amount is stored; the untouched key keeps its text.
  writeFile(ini, "[Kihon]\r\nShushiPlus=abc\r\nShushiMinus=1.5\r\n");
  Open();
  win->edtShushiMinus->clear();
  QTest::keyClicks(win->edtShushiMinus, "3000");
  CloseWindow();
  const std::string after = readFile(ini);
  EXPECT_NE(after.find("ShushiPlus=abc\r\n"), std::string::npos) << after;
  EXPECT_NE(after.find("ShushiMinus=3000\r\n"), std::string::npos) << after;
  // An input emptied by the user is no condition, and is stored so.
  Open();
  EXPECT_EQ(win->edtShushiMinus->text(), "3000");
  win->edtShushiPlus->clear();
  CloseWindow();
  EXPECT_NE(readFile(ini).find("ShushiPlus=0\r\n"), std::string::npos) << readFile(ini);
}

// The inputs take every amount up to the largest the end conditions hold, and the run and the file get it whole.
TEST_F(AutoHandleStartTest, EndConditionsTakeTheLargestAmount) {
  const std::string ini = home.appFile("twrtauto.ini");
  race("05", 11, "1540");
  Open();
  Add(tokyo11());
  for (QLineEdit* e : {win->edtKonyuKingakuJogen, win->edtShushiPlus, win->edtShushiMinus}) {
    e->clear();
    QTest::keyClicks(e, "21474836479");  // one digit more than fits
    EXPECT_EQ(e->text(), "2147483647");
  }
  dialogs.prompts.clear();
  Click();
  ASSERT_EQ(win->RunState(), TAutoHandleState::Running);
  EXPECT_EQ(run().KonyuKingakuJogen, twrt::Yen{2147483647});
  EXPECT_EQ(run().ShushiPlus, twrt::Yen{2147483647});
  EXPECT_EQ(run().ShushiMinus, twrt::Yen{2147483647});
  CloseWindow();
  const std::string after = readFile(ini);
  for (const char* key : {"KonyuKingakuJogen", "ShushiPlus", "ShushiMinus"})
    EXPECT_NE(after.find(std::string(key) + "=2147483647\r\n"), std::string::npos) << after;
  Open();
  EXPECT_EQ(win->edtShushiMinus->text(), "2147483647");
}

TEST_F(AutoHandleStartTest, MissingProbabilityFileIsListedOnce) {
  race("05", 11, "1540");
  Open();
  Add(J(0, "05", "", 41));
  Add(J(0, "0506", "", 41));
  Click();
  EXPECT_EQ(lastText(), "以下の指数がありません。\r\n\r\n" + GetTanshoRitsuKeisanName(TanshoRitsuKeisan::Yosou) +
                            "（中央）\r\n");
  EXPECT_FALSE(asked());

  // With the file there the start goes on to the confirmation.
  const std::string file = datapath::shisuFile(Config->DBPath, datapath::Org::JRA, "YOSOU", Date{2024, 1, 6});
  fs::create_directories(fs::path(file).parent_path());
  writeFile(file, "");
  dialogs.prompts.clear();
  Click(MsgResult::No);
  EXPECT_TRUE(asked());
}

TEST_F(AutoHandleStartTest, ShareRateConditionNeverNeedsAFile) {
  race("05", 11, "1540");
  Open();
  Add(J(0, "05", "", 46));
  Add(J(0, "05", "", 1));
  run().JokenList.SetChecked(run().Joken, 1, false);
  Click(MsgResult::No);
  EXPECT_TRUE(asked());
  EXPECT_EQ(texts().size(), 1u);
}

TEST_F(AutoHandleStartTest, LocalProbabilityFilesNameTheirArea) {
  race("44", 11, "1540");
  race("30", 11, "1545");
  Open();
  Add(J(1, "44", "", 46));
  Add(J(1, "4430", "", 41));
  Add(J(1, "30", "", 41));
  Click();
  EXPECT_EQ(lastText(), "以下の指数がありません。\r\n\r\n" + GetTanshoRitsuKeisanName(TanshoRitsuKeisan::ABV) +
                            "（南関東）\r\n" + GetTanshoRitsuKeisanName(TanshoRitsuKeisan::Yosou) + "（地方）\r\n");
  EXPECT_EQ(nv.journal().find("login"), std::string::npos);
}

TEST_F(AutoHandleStartTest, RefusalsComeInTheirOrder) {
  race("05", 11, "1540");
  race("44", 11, "1545");
  SelectRakuten(2, "nv-two", "wrong");
  Open();
  run().AutoConfig.TekichuHanteiSpan = 0;
  Add(J(1, "44", "12", 1, false));

  Click();
  EXPECT_EQ(lastText(), Start::kTekichuSpanZero);
  EXPECT_TRUE(run().RaceKanri.empty());

  run().AutoConfig.TekichuHanteiSpan = 3;
  Click();
  EXPECT_EQ(lastText(), Start::kNoTaishoJoken);

  run().JokenList.SetChecked(run().Joken, 1, true);
  Click();
  EXPECT_EQ(lastText(), Start::kNoRace);
  EXPECT_EQ(keys(run().RaceKanri), (Keys{{"44", 11}}));

  race("44", 12, "1615");
  Click();
  EXPECT_EQ(lastText(), Start::kRakutenLoginFailed);
  EXPECT_NE(nv.journal().find("login() = "), std::string::npos);
  EXPECT_EQ(nv.journal().find("login() = 0"), std::string::npos);
  EXPECT_FALSE(asked());
  EXPECT_TRUE(idle());
}

TEST_F(AutoHandleStartTest, GoodPasswordLogsInWithTheSelectedAccountAndOut) {
  race("44", 11, "1545");
  Open();
  Add(oi());
  Click(MsgResult::No);
  const std::string journal = nv.journal();
  const std::size_t in = journal.find("login() = 0"), out = journal.find("logout() = 0");
  ASSERT_NE(in, std::string::npos) << journal;
  ASSERT_NE(out, std::string::npos) << journal;
  EXPECT_LT(in, out);
  EXPECT_TRUE(asked());

  // Slot 1's codes would not have logged in.
  SelectRakuten(2, "nv-one", "pass-two");
  dialogs.prompts.clear();
  Click();
  EXPECT_EQ(lastText(), Start::kRakutenLoginFailed);
}

TEST_F(AutoHandleStartTest, NoSelectedLocalAccountStopsWithoutAskingTheService) {
  race("44", 11, "1545");
  SelectRakuten(0, "", "");
  Open();
  Add(oi());
  Add(tokyo11());
  Click();
  // Not the login message: no login was tried. The refusal says where accounts are set up.
  EXPECT_EQ(lastText(), Start::NoRakutenAccountText());
  EXPECT_EQ(lastText().find("ログインできませんでした"), std::string::npos);
  EXPECT_NE(lastText().find("地方競馬の投票口座（楽天競馬）が設定されていません"), std::string::npos);
  EXPECT_NE(lastText().find(UserStore::defaultFile()), std::string::npos);
  EXPECT_NE(lastText().find("RAKUTENCODE1"), std::string::npos);
  EXPECT_FALSE(asked());
  EXPECT_TRUE(idle());
  EXPECT_EQ(nv.journal(), "");
  // Without the local condition the JRA races alone may run.
  run().JokenList.SetChecked(run().Joken, 1, false);
  race("05", 11, "1540");
  Click(MsgResult::No);
  EXPECT_TRUE(asked());
}

// 開始 reads the local accounts of the user store afresh: an account entered while the window is open is used at
// once, writing nothing to the store.
TEST_F(AutoHandleStartTest, ALocalAccountEnteredWhileTheWindowIsOpenIsUsedAtTheNextStart) {
  race("44", 11, "1545");
  SelectRakuten(0, "", "");
  Open();
  Add(oi());
  Click();
  EXPECT_EQ(texts(), std::vector<std::string>{Start::NoRakutenAccountText()});

  const std::string line = "RAKUTENCODE1=1,地方,nv-one,pass-one,code-one";
  writeFile(UserStore::defaultFile(), "[Software\\TURFWRIGHT]\n" + line + "\n");
  dialogs.prompts.clear();
  Click(MsgResult::No);
  EXPECT_TRUE(asked()) << ::testing::PrintToString(texts());
  EXPECT_EQ(texts().size(), 1u);
  EXPECT_NE(nv.journal().find("login() = 0"), std::string::npos);
  EXPECT_EQ(Config->SelRakutenNo, 1);
  EXPECT_EQ(Config->RakutenCode[0].Code3, "code-one");
  EXPECT_EQ(readFile(UserStore::defaultFile()), "[Software\\TURFWRIGHT]\n" + line + "\n");
}

// A store that cannot be read, or a value that is no account, at 開始: the start-up's message for it; a store that
// cannot be read keeps the account read before, a value that is no account leaves none in use, as a new start would.
TEST_F(AutoHandleStartTest, AStoreThatIsNoAccountAtTheStartGetsTheStartUpsMessage) {
  const std::string kReadError = "SYSTEM-ERROR\r\n設定ファイル読込エラー";
  const std::string kNoAccount = Start::NoRakutenAccountText();
  struct Case {
    const char* what;
    bool accountBefore;
    std::string store;  // the file's text; empty: a folder in its place
    std::vector<std::string> texts;
    bool login;
    std::string logged;
  };
  const std::string head = "[Software\\TURFWRIGHT]\n";
  const std::vector<Case> cases = {
      {"unreadable, account before", true, "", {kReadError, "confirmation"}, true, ""},
      {"unreadable, no account before", false, "", {kReadError, kNoAccount}, false, ""},
      {"four items", true, head + "RAKUTENCODE2=1,楽天,nv-two,pass-two\n", {kNoAccount}, false, ""},
      {"no equals sign", true, head + "RAKUTENCODE2 1,楽天,nv-two,pass-two,code\n", {kNoAccount}, false, ""},
      {"not in use", true, head + "RAKUTENCODE2=0,楽天,nv-two,pass-two,code\n", {kNoAccount}, false, ""},
      {"codes that cannot be decrypted", true, head + "RAKUTENCODE2=1,楽天,TWP1:AAAA,TWP1:AAAA,TWP1:AAAA\n",
       {kNoAccount}, false, "RAKUTENCODE2 の認証コードを復号できません。この口座は使用できません"},
  };
  race("44", 11, "1545");
  Open();
  Add(oi());
  const std::string file = UserStore::defaultFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file);
    SelectRakuten(c.accountBefore ? 2 : 0, "nv-two", "pass-two");
    fs::remove(file);
    if (c.store.empty())
      fs::create_directories(file);
    else
      writeFile(file, c.store);
    fs::remove(nv.folder() + "/journal.log");
    dialogs.prompts.clear();
    const std::size_t first = log.lines().size();
    Click(MsgResult::No);
    std::vector<std::string> shown = texts();
    if (asked()) shown.back() = "confirmation";
    EXPECT_EQ(shown, c.texts);
    EXPECT_EQ(nv.journal().find("login() = 0") != std::string::npos, c.login) << nv.journal();
    EXPECT_EQ(Config->SelRakutenNo, c.login ? 2 : 0);
    EXPECT_TRUE(idle());
    std::string entries;
    for (std::size_t i = first; i < log.lines().size(); ++i) entries += log.lines()[i] + "\n";
    if (c.logged.empty()) {
      EXPECT_EQ(entries.find("エラー : "), std::string::npos) << entries;
    } else {
      EXPECT_NE(entries.find(c.logged), std::string::npos) << entries;
    }
    if (!c.store.empty()) EXPECT_EQ(readFile(file), c.store);  // nothing written
  }
  fs::remove_all(file);
}

// 開始 pressed by the keyboard leaves the focus on a control the user sees: on 開始 again after a refusal and after
// a declined confirmation, on キャンセル while the run goes on, and on 開始 once the run has ended.
TEST_F(AutoHandleStartTest, TheFocusIsOnAShownControlAfterStartAndAfterTheRun) {
  race("05", 11, "1540");
  Open();
  Activate(*win);
  auto focused = [] { return NameOf(QApplication::focusWidget()); };
  auto pressStart = [&](MsgResult answer) {
    win->btnStart->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focused(), "btnStart");
    dialogs.prompts.clear();
    dialogs.answers.clear();
    dialogs.answer(answer);
    QTest::keyClick(win->btnStart, Qt::Key_Space);
    dialogs.answers.clear();
  };
  pressStart(MsgResult::Yes);  // no condition: refused
  EXPECT_EQ(lastText(), Start::kNoTaishoJoken);
  EXPECT_TRUE(idle());
  EXPECT_EQ(focused(), "btnStart") << "after a refusal";

  Add(tokyo11());
  pressStart(MsgResult::No);
  EXPECT_TRUE(asked());
  EXPECT_TRUE(idle());
  EXPECT_EQ(focused(), "btnStart") << "after a declined confirmation";

  pressStart(MsgResult::Yes);
  ASSERT_EQ(win->RunState(), TAutoHandleState::Running);
  cancelByTheKeyboard();
}

// The confirmation as a box of its own: it takes the focus from the window, and the window is active again only
// after the run has begun (as a window manager gives it back), so 開始 is disabled while the window is not active.
TEST_F(AutoHandleStartTest, TheFocusComesBackToStartAfterARunBegunFromABoxOfItsOwn) {
  race("05", 11, "1540");
  Open();
  Add(tokyo11());
  Activate(*win);
  QWidget box;
  box.setObjectName("box");
  auto* yes = new QPushButton("はい", &box);
  dialogs.whileShown = [&] {
    box.show();
    Activate(box);
    yes->setFocus(Qt::OtherFocusReason);
  };
  win->btnStart->setFocus(Qt::TabFocusReason);
  dialogs.answer(MsgResult::Yes);
  QTest::keyClick(win->btnStart, Qt::Key_Space);
  dialogs.whileShown = nullptr;
  ASSERT_EQ(win->RunState(), TAutoHandleState::Running);
  box.hide();
  Activate(*win);
  cancelByTheKeyboard();
}

TEST_F(AutoHandleStartTest, ConfirmationNoLeavesTheWindowIdle) {
  race("05", 11, "1540");
  Open();
  Add(tokyo11());
  const std::size_t lines = run().AutoLog.Lines().size();
  Click(MsgResult::No);
  EXPECT_TRUE(asked());
  EXPECT_TRUE(idle());
  EXPECT_EQ(run().AutoLog.Lines().size(), lines);
  EXPECT_EQ(run().StartTime, 0);
}

TEST_F(AutoHandleStartTest, ConfirmationYesRuns) {
  race("05", 11, "1540");
  clock.set(at(2024, 1, 6, 9, 5, 7));
  Open();
  Add(tokyo11());
  win->edtKonyuKingakuJogen->setText("");
  win->edtShushiPlus->setText("5000");
  win->edtShushiMinus->setText("3000");
  run().KonyuKingakuGokei = run().HaraimodoshiGokei = run().TohyoRuikei = twrt::Yen{700};
  run().CancelRequest = run().StopFlag = true;
  Click();
  EXPECT_EQ(win->RunState(), TAutoHandleState::Running);
  EXPECT_TRUE(win->timAuto->isActive());
  EXPECT_TRUE(win->lblIndicator->isVisible());
  EXPECT_FALSE(win->btnStart->isEnabled());
  EXPECT_FALSE(win->pnlMain->isEnabled());
  EXPECT_FALSE(log.showDialog());
  EXPECT_EQ(run().StartTime, 90507);
  EXPECT_EQ(run().RunMode, AutoRunMode::Live);
  EXPECT_EQ(run().LastTekichuHantei, clock.now());
  EXPECT_EQ(run().KonyuKingakuJogen, twrt::Yen{0});
  EXPECT_EQ(run().ShushiPlus, twrt::Yen{5000});
  EXPECT_EQ(run().ShushiMinus, twrt::Yen{3000});
  EXPECT_EQ(run().KonyuKingakuGokei + run().HaraimodoshiGokei + run().TohyoRuikei, twrt::Yen{0});
  EXPECT_FALSE(run().CancelRequest);
  EXPECT_FALSE(run().StopFlag);
  const auto& lines = run().AutoLog.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{kStars, "09:05:07  自動運転開始", kStars}));
  EXPECT_TRUE(fs::exists(run().AutoLogFileName()));
  EXPECT_EQ(run().DayFolder, home.app() + "/Auto/2024/01/06");
  EXPECT_TRUE(std::any_of(log.lines().begin(), log.lines().end(), [](const std::string& l) {
    return l.find("[自動運転] 「開始」ボタン") != std::string::npos;
  }));
}

// A purchase of an earlier race day whose answer is unknown is listed at 開始 through the window, and the user
// settles it there as not bought: its record goes, the run day is neither blocked nor counted, the run starts.
TEST_F(AutoHandleStartTest, AnUnknownPurchaseOfAnEarlierDayIsSettledFromTheWindow) {
  race("05", 11, "1540");
  Config->IpatCode[0].Name = "一番";
  const std::string file = tokyo11Kiroku(at(2024, 1, 5, 9, 31, 0));
  ASSERT_EQ(ReadKonyuKiroku(home.app()).size(), 1u);
  Open();
  Add(tokyo11());
  // A record the program left in the middle of its call.
  const std::string line = std::string("2024/01/05 東京11R 口座1（一番） 200円 ") + Start::kKakuninFumei + "（" +
                           kShuryoText + "）" + Start::kBetsuKaisaibi;
  dialogs.answers.clear();
  dialogs.answer(MsgResult::Yes);  // the confirmation
  dialogs.answerChoiceList({Start::KonyuSarenai});
  clickButton(win->btnStart);
  ASSERT_EQ(win->RunState(), TAutoHandleState::Running) << ::testing::PrintToString(texts());
  ASSERT_EQ(dialogs.choiceListPrompts.size(), 1u);
  const twrt::ChoiceList& list = dialogs.choiceListPrompts[0].list;
  EXPECT_TRUE(list.text.starts_with(Start::kKakuninText)) << list.text;
  EXPECT_TRUE(list.text.ends_with(Start::kBetsuKaisaibiText)) << list.text;
  EXPECT_EQ(list.caption, Start::kKakuninCaption);
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0], (std::vector<std::string>{"2024/01/05", "東京11R", "口座1（一番）", "200円",
                                                     std::string(Start::kKakuninFumei) + "（" + kShuryoText + "）" +
                                                         Start::kBetsuKaisaibi,
                                                     file}));
  EXPECT_TRUE(ReadKonyuKiroku(home.app()).empty());
  ASSERT_EQ(run().RaceKanri.size(), 1u);
  EXPECT_FALSE(run().RaceKanri[0].Done);
  EXPECT_EQ(run().TohyoRuikei, twrt::Yen{0});
  EXPECT_EQ(run().RaceCount, 1);
  const auto& screen = run().AutoLog.Lines();
  EXPECT_EQ(
      std::count_if(screen.begin(), screen.end(),
                    [&](const std::string& l) {
                      return l.ends_with("※ 購入を確認できない投票を「購入されていない」としました（" + line + "）");
                    }),
      1);
  EXPECT_EQ(errorProcesses(log), std::vector<std::string>{"自動運転 - 購入確認"});
}

// A purchase record of the run day saved by an editor (CR LF line ends), of a call the service bought: 開始
// through the window lists it as unreadable, naming its race and what it sent; settled there as bought, its line
// reaches the history, the race is not bought again and the record moves aside with its bytes.
TEST_F(AutoHandleStartTest, ARecordSavedByAnEditorIsSettledAsBoughtFromTheWindow) {
  race("05", 11, "1540");
  const std::string file = tokyo11Kiroku(at(2024, 1, 6, 7, 31, 0));
  std::string crlf;
  for (const char ch : readFile(file)) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  writeFile(file, crlf);
  Open();
  Add(tokyo11());
  dialogs.answers.clear();
  dialogs.answer(MsgResult::Yes);  // the confirmation
  dialogs.answerChoiceList({Start::KonyuSareta});
  clickButton(win->btnStart);
  ASSERT_EQ(win->RunState(), TAutoHandleState::Running) << ::testing::PrintToString(texts());
  ASSERT_EQ(dialogs.choiceListPrompts.size(), 1u);
  const std::vector<std::string>& item = dialogs.choiceListPrompts[0].list.items.at(0);
  EXPECT_EQ(item[0], "2024/01/06");
  EXPECT_EQ(item[1], "東京11R");
  EXPECT_EQ(item[3], "200円");
  EXPECT_TRUE(item[4].starts_with(Start::kKakuninYomenai)) << item[4];
  EXPECT_EQ(item[5], file);
  EXPECT_FALSE(std::filesystem::exists(file));
  std::vector<std::string> moved;
  for (const auto& f : std::filesystem::recursive_directory_iterator(KonyuKirokuKonyuzumiFolder(home.app())))
    if (f.is_regular_file()) moved.push_back(f.path().string());
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(readFile(moved[0]), crlf);
  EXPECT_EQ(TohyoDayRows(home.app(), TohyoLogKind::Ipat, "20240106").size(), 1u);
  ASSERT_EQ(run().RaceKanri.size(), 1u);
  EXPECT_TRUE(run().RaceKanri[0].Done);
  EXPECT_EQ(run().TohyoRuikei, twrt::Yen{200});
  EXPECT_EQ(run().RaceCount, 0);
}

// An overflow of the balance stops the tick; its entry in the event log is in Japanese and the run goes on.
TEST_F(AutoHandleStartTest, AnOverflowOfTheBalanceReachesTheEventLogInJapanese) {
  race("05", 11, "1540");
  Open();
  Add(tokyo11());
  Click();
  ASSERT_EQ(win->RunState(), TAutoHandleState::Running);
  run().HaraimodoshiGokei = twrt::Yen{std::numeric_limits<int64_t>::min()};
  run().KonyuKingakuGokei = twrt::Yen{1};
  win->timAutoTimer();
  EXPECT_EQ(errorProcesses(log), std::vector<std::string>{"自動運転 - timAutoTimer"});
  EXPECT_NE(log.lines().back().find(std::string("内容 : ") + twrt::kOverflowText + "\r\n"), std::string::npos)
      << log.lines().back();
  EXPECT_EQ(std::string(twrt::kOverflowText), "計算結果が数値の範囲を超えました（オーバーフロー）");
  EXPECT_EQ(win->RunState(), TAutoHandleState::Running);
  EXPECT_TRUE(win->timAuto->isActive());
}

// ---------------------------------------------------------------------------------------------
// The plain class

struct FakeView : TAutoHandleStartView {
  std::optional<Date> day{Date{2024, 1, 6}};
  std::array<std::string, 3> shuryo{"", "", "3000"};
  bool enabled = true, running = false, timer = false, throwOnTimer = false;
  std::vector<bool> enables;
  std::optional<Date> SelectedKaisaibi() const override { return day; }
  std::array<std::string, 3> ShuryoJokenTexts() const override { return shuryo; }
  void EnableWindow(bool on) override {
    enabled = on;
    enables.push_back(on);
  }
  void ShowRunning(bool on) override { running = on; }
  void SwitchTimer(bool on) override {
    if (on && throwOnTimer) throw std::runtime_error("timer");
    timer = on;
  }
};

struct AutoHandleStartClassTest : Fixture {
  TAutoHandleRun run;
  FakeView view;
  AutoHandleStartClassTest() {
    run.Start.View = &view;
    run.AutoConfig.TekichuHanteiSpan = 3;
    run.RunDate = Date{2024, 1, 6};
  }
  void Add(const Joken& j) { ASSERT_GT(run.JokenList.Append(run.Joken, j.text()), 0); }
};

TEST_F(AutoHandleStartClassTest, FailureWhileSwitchingOnReturnsTheWindowToIdle) {
  race("05", 11, "1540");
  Add(tokyo11());
  view.throwOnTimer = true;
  dialogs.answer(MsgResult::Yes);
  run.Start.Start();
  EXPECT_FALSE(view.running);
  EXPECT_FALSE(view.timer);
  EXPECT_TRUE(log.showDialog());
  EXPECT_EQ(errorProcesses(log), (std::vector<std::string>{"自動運転 - 開始処理"}));
  EXPECT_EQ(view.enables, (std::vector<bool>{false, true}));
}

TEST_F(AutoHandleStartClassTest, NoRaceDaySelected) {
  view.day.reset();
  Add(tokyo11());
  run.Start.Start();
  EXPECT_EQ(lastText(), Start::kNoKaisaibi);
  EXPECT_TRUE(view.enables.empty());
}

TEST_F(AutoHandleStartClassTest, SimulationKeepsTheRacesAlreadyRun) {
  race("05", 10, "1000");
  race("05", 11, "1540");
  clock.set(at(2024, 1, 8, 12, 0, 0));
  Add(J(0, "05", "10"));
  run.RunMode = AutoRunMode::Simulation;
  ASSERT_EQ(run.Start.ChushutsuKihonRace(), rc::Ok);
  EXPECT_EQ(keys(run.RaceKanri), (Keys{{"05", 10}, {"05", 11}}));
  ASSERT_EQ(run.Start.ChushutsuJokenRace(), rc::Ok);
  EXPECT_EQ(run.RaceCount, 1);
  EXPECT_EQ(run.RaceKanri[0].LinkCount, 1);
  // Linking again does not double the links.
  ASSERT_EQ(run.Start.ChushutsuJokenRace(), rc::Ok);
  EXPECT_EQ(run.LinkCount, 1);

  // A live run marks them run and keeps them only for what the history shows bought: nothing, so the start has
  // no race to work on.
  run.RunMode = AutoRunMode::Live;
  ASSERT_EQ(run.Start.ChushutsuKihonRace(), rc::Ok);
  EXPECT_EQ(keys(run.RaceKanri), (Keys{{"05", 10}, {"05", 11}}));
  EXPECT_TRUE(run.RaceKanri[0].Hassozumi && run.RaceKanri[1].Hassozumi);
  dialogs.prompts.clear();
  run.Start.Start();
  EXPECT_EQ(texts(), std::vector<std::string>{Start::kNoTaishoRace});
  EXPECT_TRUE(run.RaceKanri.empty());
  EXPECT_FALSE(view.timer);
}

TEST_F(AutoHandleStartClassTest, MissingDayGivesItsMessage) {
  Add(J());
  EXPECT_EQ(run.Start.ChushutsuKihonRace(), rc::NotFound);
  EXPECT_EQ(lastText(), Start::kNoRaceData);
  EXPECT_EQ(view.enables, (std::vector<bool>{false, true}));
}

TEST_F(AutoHandleStartClassTest, MoreThan255RacesAreRefusedWithAClearMessage) {
  for (int no = 1; no <= 200; ++no) race("05", no, "1600");
  for (int no = 1; no <= 56; ++no) race("06", no, "1600");
  Add(J());
  EXPECT_EQ(run.Start.ChushutsuKihonRace(), rc::Exception);
  EXPECT_NE(lastText().find("255"), std::string::npos);
  EXPECT_TRUE(run.RaceKanri.empty());
}

TEST_F(AutoHandleStartClassTest, MoreThan100LinksToOneRaceAreRefusedWithAClearMessage) {
  race("05", 11, "1540");
  for (int i = 0; i < 101; ++i) Add(tokyo11());
  ASSERT_EQ(run.Start.ChushutsuKihonRace(), rc::Ok);
  EXPECT_EQ(run.Start.ChushutsuJokenRace(), rc::Exception);
  EXPECT_EQ(lastText(), "東京11Rに合致する条件が100件を超えています。条件を絞ってください");
  EXPECT_EQ(run.RaceKanri[0].LinkCount, 100);
}

TEST_F(AutoHandleStartClassTest, HorseNumberOutsideOneToEighteenIsRefused) {
  RaceRow r = race("05", 11, "1540");
  (void)r;
  CardRow c;
  c.date = Date{2024, 1, 6};
  c.umaban = 19;
  insertCardRow(data.dm(), c);
  for (int h = 1; h <= 17; ++h) {
    c.umaban = h;
    insertCardRow(data.dm(), c);
  }
  run.AutoConfig.KishuHenkoJogai = true;
  Add(tokyo11());
  ASSERT_EQ(run.Start.ChushutsuKihonRace(), rc::Ok);
  EXPECT_EQ(run.Start.ChushutsuJokenRace(), rc::Exception);
  EXPECT_EQ(lastText(), "東京11Rの出馬表の馬番が範囲外です（馬番 = 19）");
}

TEST_F(AutoHandleStartClassTest, ResultsMailPendingWithBothMailOptions) {
  race("05", 11, "1540");
  Add(J());
  run.AutoConfig.MailEnabled = true;
  run.AutoConfig.MailAllSeisekiInfo = true;
  ASSERT_EQ(run.Start.ChushutsuKihonRace(), rc::Ok);
  EXPECT_TRUE(run.RaceKanri[0].SeisekiMailPending);
  run.AutoConfig.MailEnabled = false;
  ASSERT_EQ(run.Start.ChushutsuKihonRace(), rc::Ok);
  EXPECT_FALSE(run.RaceKanri[0].SeisekiMailPending);
}

TEST(AutoHandleStartValues, EndConditionInputs) {
  const std::vector<std::pair<std::string, std::optional<int32_t>>> cases = {
      {"3000", 3000},       {"", 0},           {"abc", std::nullopt}, {"12x", std::nullopt}, {" 500 ", 500},
      {"-3000", std::nullopt}, {"+1", std::nullopt}, {"1 000", std::nullopt}, {"0", 0},   {"007", 7},
      {"1.5", std::nullopt}, {"2147483647", 2147483647}, {"0002147483647", 2147483647},
      {"2147483648", std::nullopt}, {"3000000000", std::nullopt}, {"999999999999999999", std::nullopt},
      {"99999999999999999999999", std::nullopt}};
  for (const auto& [text, value] : cases)
    EXPECT_EQ(TAutoHandleConfig::ShuryoJokenYen(text), value) << text;
  EXPECT_EQ(Start::StartTimeOf(at(2024, 1, 6, 9, 5, 7)), 90507);
  EXPECT_EQ(Start::StartTimeOf(at(2024, 1, 6, 23, 59, 59)), 235959);
}

}  // namespace
