#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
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
#include "datalink/FormNVLink.h"
#include "datalink/UnitDataPath.h"
#include "engine/ClassAutoHandleJoken.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/RightEdit.h"
#include "frame/UnitGeneral.h"
#include "support/Click.h"
#include "support/ErrorEntries.h"
#include "support/FakeClock.h"
#include "support/LinkFolderBuilder.h"
#include "support/RaceRows.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"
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

  static void SelectRakuten(int slot, const std::string& id, const std::string& password) {
    Config->SelRakutenNo = static_cast<uint8_t>(slot);
    Config->SelRakutenID = id;
    Config->SelRakutenPassword = password;
    Config->SelRakutenCode3 = "code";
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

TEST_F(AutoHandleStartTest, PostTimeThatIsNotFourDigitsStopsTheStart) {
  race("05", 11, "154");
  Open();
  Add(J());
  Click();
  EXPECT_EQ(lastText(), Start::kKihonRaceException);
  EXPECT_EQ(errorProcesses(log), (std::vector<std::string>{"自動運転 - 基本レース抽出"}));
  EXPECT_FALSE(asked());
  EXPECT_TRUE(win->isEnabled());
  EXPECT_TRUE(idle());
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
  EXPECT_EQ(lastText(), Start::kRakutenLoginFailed);
  EXPECT_EQ(nv.journal(), "");
  // Without the local condition the JRA races alone may run.
  run().JokenList.SetChecked(run().Joken, 1, false);
  race("05", 11, "1540");
  Click(MsgResult::No);
  EXPECT_TRUE(asked());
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

  run.RunMode = AutoRunMode::Live;
  EXPECT_EQ(run.Start.ChushutsuKihonRace(), rc::NotFound);
  EXPECT_EQ(lastText(), Start::kNoTaishoRace);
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
  const std::vector<std::pair<std::string, int64_t>> cases = {{"3000", 3000}, {"", 0}, {"abc", 0}, {"12x", 0},
                                                               {" 500 ", 500}};
  for (const auto& [text, value] : cases) EXPECT_EQ(Start::ShuryoJokenValue(text), twrt::Yen{value}) << text;
  EXPECT_EQ(Start::StartTimeOf(at(2024, 1, 6, 9, 5, 7)), 90507);
  EXPECT_EQ(Start::StartTimeOf(at(2024, 1, 6, 23, 59, 59)), 235959);
}

}  // namespace
