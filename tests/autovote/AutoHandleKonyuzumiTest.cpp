// A live run started again on the same day takes over what the history shows bought.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoHandleStart.h"
#include "engine/ClassAutoHandleJoken.h"
#include "frame/ClassConfig.h"
#include "history/UnitTohyoLog.h"
#include "platform/CommaText.h"
#include "platform/Cp932.h"
#include "platform/ResultCodes.h"
#include "support/KillPoints.h"
#include "support/RaceRows.h"
#include "support/ReceivedMail.h"
#include "support/TohyoRirekiFixture.h"
#include "AutoTohyoFixture.h"
#include "LoopbackMail.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;
namespace tj = twrt::test::jv;

namespace {

const Date kDay{2024, 1, 6};

struct View : TAutoHandleStartView {
  bool timer = false;
  std::optional<Date> SelectedKaisaibi() const override { return kDay; }
  std::array<std::string, 3> ShuryoJokenTexts() const override { return {}; }
  void EnableWindow(bool) override {}
  void ShowRunning(bool) override {}
  void SwitchTimer(bool on) override { timer = on; }
};

// A row of the history: the line of `h` bought through `account`.
std::string row(const HistoryLine& h, int account = 1) {
  std::vector<std::string> f = commatext::split(h.text());
  f[14] = std::to_string(account);
  return commatext::join(f);
}

// 馬連 3-5 of 3 units (300 yen) and a 馬連 box of 1, 2 and 3 of 2 units (three pairs, 600 yen) in 中山 11R,
// bought by the run started at 9:30:15.
const HistoryLine kSingle{.raceNo = "11", .kakeshiki = 4, .leg1 = {3}, .leg2 = {5}, .units = 3,
                          .marker = "KPBETLOG001_093015_001"};
const HistoryLine kBox{.raceNo = "11", .kakeshiki = 4, .hoshiki = "2", .leg1 = {1, 2, 3}, .units = 2,
                       .marker = "KPBETLOG001_093015_001"};

struct KonyuzumiTest : TohyoRirekiFixture {
  TConfig config;
  View view;
  TAutoHandleRun run;

  KonyuzumiTest() {
    Config = &config;
    clock.set(at(2024, 1, 6, 12, 0, 0));
    for (int no : {9, 11, 12}) {
      RaceRow r;
      r.date = kDay;
      r.jo = "06";
      r.raceNo = no;
      r.hassoJikoku = no == 9 ? "1505" : no == 11 ? "1540" : "1620";
      insertRace(data.dm(), r);
    }
    prepare(run);
  }
  ~KonyuzumiTest() override { Config = nullptr; }

  // The window's settings and its condition in `r`: the fixture's run, or a run started again after a kill.
  void prepare(TAutoHandleRun& r) {
    r.Start.View = &view;
    r.AutoConfig.TekichuHanteiSpan = 3;
    r.AutoConfig.TekichuHanteiStart = 10;
    r.AutoConfig.ShoriTimeNN = 1;
    // Every race at 中山.
    EXPECT_GT(r.JokenList.Append(r.Joken, everyRaceJoken(0, "06")), 0);
  }

  void voteLog(const std::string& name, const std::vector<std::string>& rows) {
    std::string bytes;
    for (const std::string& r : rows) bytes += r + "\r\n";
    fs::create_directories(home.appFile("TohyoLog"));
    writeFile(home.appFile("TohyoLog/" + name), bytes);
  }
  void start() {
    dialogs.answer(MsgResult::Yes);
    run.Start.Start();
    ASSERT_TRUE(view.timer);
  }
  _RaceKanriWork& race(int no) {
    for (_RaceKanriWork& r : run.RaceKanri)
      if (r.RaceNo == no) return r;
    throw std::out_of_range("no race");
  }
  std::vector<int> raceNumbers() const {
    std::vector<int> out;
    for (const _RaceKanriWork& r : run.RaceKanri) out.push_back(r.RaceNo);
    return out;
  }
  std::vector<std::string> konyuzumiLines() const {
    std::vector<std::string> out;
    for (const std::string& l : run.AutoLog.Lines())
      if (l.find("購入済み") != std::string::npos) out.push_back(l);
    return out;
  }
};

}  // namespace

// A crash after the purchase of 11R: one row reached the day file, the log holding it and a second row stayed.
TEST_F(KonyuzumiTest, ARaceBoughtBeforeACrashIsNotBoughtAgain) {
  writeDayFile("skjra", "20240106", {row(kSingle)});
  voteLog("ipat240106093100.log", {row(kSingle), row(kBox)});
  start();

  const _RaceKanriWork& r11 = race(11);
  EXPECT_TRUE(r11.Done);
  EXPECT_FALSE(r11.TekichuDone);
  EXPECT_EQ(r11.RaceKingaku, Yen{900});
  EXPECT_EQ(r11.Ipat[1].Kingaku, Yen{900});
  EXPECT_EQ(r11.KonyuzumiStartTimes, std::vector<int32_t>{93015});
  const _RaceKanriWork& r12 = race(12);
  EXPECT_FALSE(r12.Done);
  EXPECT_EQ(r12.RaceKingaku, Yen{0});
  EXPECT_EQ(run.TohyoRuikei, Yen{900});
  EXPECT_EQ(run.KonyuKingakuGokei, Yen{900});
  EXPECT_EQ(konyuzumiLines(), std::vector<std::string>{"12:00:00 中山11R 購入済みのため投票しません（購入金額 900円）"});
  // The start reads the history and leaves it as it was.
  EXPECT_TRUE(fs::exists(home.appFile("TohyoLog/ipat240106093100.log")));
}

TEST_F(KonyuzumiTest, RowsOfOtherRacesAccountsAndServicesAreNotTakenOver) {
  const auto other = [](auto change) {
    HistoryLine h = kSingle;
    change(h);
    return h;
  };
  struct Case {
    const char* what;
    std::string kind, line;
  } cases[] = {
      {"another account", "skjra", row(kSingle, 2)},
      {"another race", "skjra", row(other([](HistoryLine& h) { h.raceNo = "10"; }))},
      {"another course", "skjra", row(other([](HistoryLine& h) { h.jo = "05"; }))},
      {"another race day", "skjra", row(other([](HistoryLine& h) { h.date = "20240105"; }))},
      {"the local service", "sknar", row(kSingle)},
  };
  for (const Case& c : cases) {
    fs::remove_all(home.appFile("TohyoLog"));
    writeDayFile(c.kind, "20240106", {c.line});
    start();
    EXPECT_FALSE(race(11).Done) << c.what;
    EXPECT_EQ(run.TohyoRuikei, Yen{0}) << c.what;
    EXPECT_TRUE(konyuzumiLines().empty()) << c.what;
  }
}

TEST_F(KonyuzumiTest, TestModeAndASimulationBuyNothingAndTakeNothingOver) {
  writeDayFile("skjra", "20240106", {row(kSingle)});
  run.TestMode = true;
  start();
  EXPECT_FALSE(race(11).Done);
  EXPECT_TRUE(konyuzumiLines().empty());
  run.TestMode = false;
  run.RunMode = AutoRunMode::Simulation;
  run.Start.KonyuzumiRace();
  EXPECT_FALSE(race(11).Done);
}

// The hit check of a race taken over counts the rows of the run that bought it, not those of other runs.
TEST_F(KonyuzumiTest, TheHitCheckOfARaceTakenOverCountsItsRows) {
  tj::HR pay = payoutRecord(kDay, "06", 11);
  pay.pay(tj::HRBet::Umaren, 1, {3, 5}, 1230, 1);
  storePayouts({pay});
  HistoryLine otherRun = kSingle;
  otherRun.marker = "KPBETLOG001_094500_001";
  writeDayFile("skjra", "20240106", {row(kSingle)});
  // Another run of the day bought 11R through account 2, which the conditions of this run do not use.
  voteLog("ipat240106094600.log", {row(otherRun, 2)});
  start();
  ASSERT_TRUE(race(11).Done);
  EXPECT_EQ(race(11).RaceKingaku, Yen{300});

  run.Tekichu.RequestSokuhoInfo = [](std::string_view, const Date&) { return rc::Ok; };
  clock.set(at(2024, 1, 6, 15, 51, 0));
  run.Timer.TekichuHanteiPass();
  EXPECT_TRUE(race(11).TekichuDone);
  EXPECT_EQ(run.HaraimodoshiGokei, Yen{3 * 1230});
  // The hit check distributed the log: every row once.
  EXPECT_EQ(ReadTohyoFileLines(dayFile("skjra", "20240106")),
            (std::vector<std::string>{row(kSingle), row(otherRun, 2)}));
}

// A restart after the post time of a race bought before it: the race stays for its totals, its hit check runs at
// the first tick once its results are in, with its mail; a race already run that was not bought leaves the list.
TEST_F(KonyuzumiTest, ARaceBoughtBeforeARestartAfterItsPostTimeIsCountedAndChecked) {
  tj::HR pay = payoutRecord(kDay, "06", 11);
  pay.pay(tj::HRBet::Umaren, 1, {3, 5}, 1230, 1);
  storePayouts({pay});
  writeDayFile("skjra", "20240106", {row(kSingle)});
  voteLog("ipat240106153700.log", {row(kSingle), row(kBox)});
  LoopbackMail mail(run.AutoConfig);
  run.AutoConfig.MailTekichuHantei = true;
  run.AutoConfig.MailAllSeisekiInfo = true;
  clock.set(at(2024, 1, 6, 16, 5, 0));  // after 9R and 11R, before 12R
  start();

  EXPECT_EQ(raceNumbers(), (std::vector<int>{11, 12}));
  EXPECT_EQ(run.RaceCount, 1);  // the confirmation names the races still to buy
  _RaceKanriWork& r11 = race(11);
  EXPECT_TRUE(r11.Done);
  EXPECT_FALSE(r11.TekichuDone);
  EXPECT_EQ(r11.RaceKingaku, Yen{900});
  EXPECT_EQ(run.TohyoRuikei, Yen{900});
  EXPECT_EQ(run.KonyuKingakuGokei, Yen{900});
  EXPECT_FALSE(race(12).Done);

  // The first tick checks 11R at once: its results are in.
  run.Tekichu.RequestSokuhoInfo = [](std::string_view, const Date&) { return rc::Ok; };
  clock.set(at(2024, 1, 6, 16, 5, 10));
  run.Timer.TekichuHanteiPass();
  EXPECT_TRUE(r11.TekichuDone);
  EXPECT_EQ(run.HaraimodoshiGokei, Yen{3 * 1230});
  EXPECT_FALSE(race(12).TekichuDone);
  std::vector<std::string> subjects;
  for (const SmtpMessage& m : mail.server->messages()) subjects.push_back(Mail(m.data).subject());
  ASSERT_FALSE(subjects.empty());
  EXPECT_NE(subjects[0].find("中山11R 成績"), std::string::npos) << subjects[0];
  // The balance of the end check holds both sides of 11R.
  run.ShushiPlus = Yen{3 * 1230 - 900};
  EXPECT_TRUE(run.CheckShuryoJoken());
}

// With no race taken over whose hit-check time has come, the first pass waits its interval as ever.
TEST_F(KonyuzumiTest, NoRaceTakenOverLeavesTheFirstPassAtItsInterval) {
  writeDayFile("skjra", "20240106", {row(kSingle)});
  clock.set(at(2024, 1, 6, 15, 45, 0));  // 11R run, its hit check not due before 15:50
  start();
  ASSERT_TRUE(race(11).Done);
  EXPECT_EQ(run.LastTekichuHantei, at(2024, 1, 6, 15, 45, 0));
  // Races already run and not bought are gone; test mode keeps none of them either.
  fs::remove_all(home.appFile("TohyoLog"));
  run.TestMode = true;
  start();
  EXPECT_EQ(raceNumbers(), std::vector<int>{12});
}

namespace {

// The first `n` fields of a row, as a write cut short leaves it.
std::string cutTo(const std::string& whole, std::size_t n) {
  std::vector<std::string> f = commatext::split(whole);
  f.resize(n);
  return commatext::join(f);
}

}  // namespace

// A row cut short after its race (an 11-field row of 11R, the account cut off) marks the race bought wherever the
// history keeps it: in a vote log not yet distributed, among the rows a distribution set aside, in a day file's
// torn tail or its ".damaged" companion. Nothing is counted for it and no box is shown.
TEST_F(KonyuzumiTest, ARowCutShortThatNamesItsRaceMarksItBought) {
  const std::string cut = cutTo(row(kSingle), 11);
  const std::string whole = row(kSingle);
  const std::string noAccount = whole.substr(0, whole.size() - 1);  // cut right after the comma before its account
  struct Case {
    const char* what;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"vote log", [&] { voteLog("ipat240106093100.log", {cut}); }},
      {"set aside", [&] { voteLog("rejectedipat240106093100.log", {cut}); }},
      {"vote log, cut before its account", [&] { writeFile(home.appFile("TohyoLog/ipat240106093100.log"), noAccount); }},
      {"set aside, cut before its account", [&] { voteLog("rejectedipat240106093100.log", {noAccount}); }},
      {"torn day file", [&] { writeDayFile("skjra", "20240106", {row(kBox), cut}); }},
      {"damaged", [&] {
         writeDayFile("skjra", "20240106", {});
         writeFile(dayFile("skjra", "20240106") + ".damaged", cut + "\r\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home.appFile("TohyoLog"));
    fs::create_directories(home.appFile("TohyoLog"));
    const std::size_t before = konyuzumiLines().size();
    c.write();
    dialogs.prompts.clear();
    start();
    EXPECT_TRUE(race(11).Done);
    EXPECT_FALSE(race(12).Done);
    EXPECT_EQ(dialogs.prompts.size(), 1u);  // the confirmation only
    const std::vector<std::string> lines = konyuzumiLines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_NE(lines.back().find("中山11R 購入済みのため投票しません"), std::string::npos);
    EXPECT_NE(lines.back().find("途中で切れた投票ログの行あり"), std::string::npos);
  }
  // A row cut short of another race day, or of the local service, marks nothing.
  HistoryLine yesterday = kSingle;
  yesterday.date = "20240105";
  fs::remove_all(home.appFile("TohyoLog"));
  voteLog("ipat240106093100.log", {cutTo(row(yesterday), 11)});
  voteLog("nar240106093100.log", {cut});
  start();
  EXPECT_FALSE(race(11).Done);
}

// A row cut short before it names its race is shown in one box, with its file and line, before the run starts;
// rows of logs written on another day are not.
TEST_F(KonyuzumiTest, ARowCutShortThatNamesNoRaceIsShownBeforeTheRun) {
  voteLog("ipat240106093100.log", {row(kSingle, 2), cutTo(row(kSingle), 6)});
  voteLog("rejectednar240106101500.log", {cutTo(row(kSingle), 3)});
  voteLog("ipat240105093100.log", {cutTo(row(kSingle), 4)});
  // The record of an unfinished set-aside holds no rows of its own.
  voteLog("rejectednar240106101500.log.pending", {"0", cutTo(row(kSingle), 3), "end"});
  dialogs.prompts.clear();
  start();
  std::vector<std::string> boxes;
  for (const auto& p : dialogs.prompts)
    if (p.buttons != MsgButtons::YesNo) boxes.push_back(p.text);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(home.appFile("TohyoLog/ipat240106093100.log") + " 2行目"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find(home.appFile("TohyoLog/rejectednar240106101500.log") + " 1行目"), std::string::npos);
  EXPECT_EQ(boxes[0].find("ipat240105093100.log"), std::string::npos);
  EXPECT_EQ(boxes[0].find(".pending"), std::string::npos) << boxes[0];
  EXPECT_FALSE(race(11).Done);  // nothing names it
  EXPECT_TRUE(view.timer);
}

namespace {

// 馬連 3-5 of 1 unit (100 yen) in 中山 12R, bought by the run started at 9:30:15.
const HistoryLine k12{.raceNo = "12", .kakeshiki = 4, .leg1 = {3}, .leg2 = {5}, .units = 1,
                      .marker = "KPBETLOG001_093015_001"};

// A day whose 11R (900 yen) and 12R (100 yen) a run bought before it was killed: 馬連 3-5 pays 1,230 yen in
// 11R and 290 yen in 12R; 9R has its payouts too. The hit-check mails and the results mails of every race are on.
struct RestartTest : KonyuzumiTest {
  LoopbackMail mail{run.AutoConfig};
  RestartTest() {
    std::vector<std::string> pays;
    for (auto [no, yen] : {std::pair{9, 450}, std::pair{11, 1230}, std::pair{12, 290}}) {
      tj::HR pay = payoutRecord(kDay, "06", no);
      pay.pay(tj::HRBet::Umaren, 1, {3, 5}, yen, 1);
      pays.push_back(pay);
    }
    storePayouts(pays);
    writeDayFile("skjra", "20240106", {row(kSingle), row(kBox), row(k12)});
    run.AutoConfig.MailTekichuHantei = true;
    run.AutoConfig.MailAllSeisekiInfo = true;
    run.Tekichu.RequestSokuhoInfo = [](std::string_view, const Date&) { return rc::Ok; };
  }
  // A run started again in place of one that was killed: the window's settings, its mails to the same server.
  std::unique_ptr<TAutoHandleRun> restart() {
    auto r = std::make_unique<TAutoHandleRun>();
    r->AutoConfig = run.AutoConfig;
    prepare(*r);
    r->Tekichu.RequestSokuhoInfo = [](std::string_view, const Date&) { return rc::Ok; };
    return r;
  }
  // A run started again at `t` in place of one that was killed, 開始 confirmed (view.timer tells whether it runs).
  std::unique_ptr<TAutoHandleRun> startAgain(const DateTime& t) {
    std::unique_ptr<TAutoHandleRun> r = restart();
    clock.set(t);
    dialogs.answer(MsgResult::Yes);
    view.timer = false;
    r->Start.Start();
    return r;
  }
  // Subjects of the mails received from `from` on; a results mail as its subject and race.
  std::vector<std::string> subjects(std::size_t from = 0) const {
    std::vector<std::string> out;
    const auto& messages = mail.server->messages();
    for (std::size_t i = from; i < messages.size(); ++i) {
      const Mail m(messages[i].data);
      std::string s = m.subject();
      if (s == "01/06成績情報") s += " " + m.text().substr(0, m.text().find("R") + 1);
      out.push_back(s);
    }
    return out;
  }
  std::string lastBody() const { return Mail(mail.server->messages().back().data).text(); }
  std::string seisekiFile() const { return home.app() + "/Auto/2024/01/06/AutoSeiseki240106.txt"; }
  static bool logHas(const TAutoHandleRun& r, const std::string& text) {
    for (const std::string& l : r.AutoLog.Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

using Subjects = std::vector<std::string>;

}  // namespace

// Killed after the purchase of the last race and started again after its post time: the start has nothing left
// to buy but the hit check of 12R, asks for it, checks it with its one mail whose totals hold the whole day,
// and ends as a run ends when every race is done.
TEST_F(RestartTest, ARestartAfterTheLastPostTimeChecksTheBoughtRaceAndEnds) {
  start();  // at noon
  clock.set(at(2024, 1, 6, 15, 51, 0));
  run.Timer.TekichuHanteiPass();  // 9R's results mail, 11R's hit check and results mail
  ASSERT_EQ(subjects(), (Subjects{"01/06成績情報 中山09R", "01/06中山11R 成績", "01/06成績情報 中山11R"}));

  clock.set(at(2024, 1, 6, 16, 25, 0));  // 12R ran at 16:20
  std::unique_ptr<TAutoHandleRun> again = restart();
  dialogs.prompts.clear();
  dialogs.answer(MsgResult::Yes);
  view.timer = false;
  again->Start.Start();
  ASSERT_TRUE(view.timer) << ::testing::PrintToString(dialogs.texts());
  ASSERT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_NE(dialogs.prompts[0].text.find("投票候補レース数： 0\r\n投票候補のべレース数： 0\r\n"
                                         "的中判定待ちの購入済みレース数： 1"),
            std::string::npos)
      << dialogs.prompts[0].text;
  EXPECT_EQ(again->TohyoRuikei, Yen{1000});
  EXPECT_EQ(again->HaraimodoshiGokei, Yen{3 * 1230});
  EXPECT_TRUE(logHas(*again, "中山11R 的中判定済み（払戻金額 3,690円）"));

  const std::size_t before = mail.server->messages().size();
  for (int i = 0; i < 60 && !again->StopFlag; ++i) {
    clock.set(clock.now().addSeconds(10));
    again->AutoHandleTick();
  }
  ASSERT_TRUE(again->StopFlag);
  EXPECT_EQ(subjects(before), (Subjects{"01/06中山12R 成績", "01/06成績情報 中山12R", "01/06自動運転"}));
  const Mail tekichu(mail.server->messages()[before].data);
  EXPECT_NE(tekichu.text().find("○ 的中あり"), std::string::npos) << tekichu.text();
  EXPECT_NE(tekichu.text().find("払戻累計 (3980)"), std::string::npos) << tekichu.text();
  EXPECT_EQ(again->HaraimodoshiGokei, Yen{3 * 1230 + 290});
  EXPECT_TRUE(logHas(*again, "全レースの処理を完了"));
  EXPECT_EQ(lastBody().find("全レースの処理を完了"), std::string::npos);

  // A further start finds nothing left to do and mails nothing.
  const std::size_t after = mail.server->messages().size();
  std::unique_ptr<TAutoHandleRun> third = restart();
  clock.set(at(2024, 1, 6, 16, 40, 0));
  dialogs.prompts.clear();
  view.timer = false;
  third->Start.Start();
  EXPECT_FALSE(view.timer);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{TAutoHandleStart::kNoTaishoRace});
  EXPECT_EQ(mail.server->messages().size(), after);
}

// Restarts before the last race: no hit-check mail and no results mail goes twice, and every race counts once in
// the totals, whichever run checked it.
TEST_F(RestartTest, RestartsSendNoMailTwiceAndCountEveryRaceOnce) {
  start();  // at noon
  clock.set(at(2024, 1, 6, 15, 51, 0));
  run.Timer.TekichuHanteiPass();
  for (int restarts = 0; restarts < 3; ++restarts) {
    SCOPED_TRACE(restarts);
    const std::size_t before = mail.server->messages().size();
    std::unique_ptr<TAutoHandleRun> again = startAgain(at(2024, 1, 6, 15, 55 + restarts, 0));
    ASSERT_TRUE(view.timer);
    EXPECT_EQ(again->TohyoRuikei, Yen{1000});
    EXPECT_EQ(again->HaraimodoshiGokei, Yen{3 * 1230});
    for (int i = 0; i < 30; ++i) {
      clock.set(clock.now().addSeconds(10));
      again->Timer.TekichuHanteiPass();
    }
    EXPECT_EQ(again->HaraimodoshiGokei, Yen{3 * 1230});
    EXPECT_EQ(subjects(before), Subjects{});
  }
  EXPECT_EQ(subjects(), (Subjects{"01/06成績情報 中山09R", "01/06中山11R 成績", "01/06成績情報 中山11R"}));
}

// The record of a hit check that cannot be written is logged, and the run goes on; a run started again checks and
// mails the race once more (a mail twice rather than a hit check lost), and still counts it once.
TEST_F(RestartTest, ARecordThatCannotBeWrittenMailsTheRaceAgainAfterARestart) {
  start();  // at noon
  fs::create_directories(seisekiFile());  // a folder where the record goes
  clock.set(at(2024, 1, 6, 15, 51, 0));
  run.Timer.TekichuHanteiPass();
  EXPECT_TRUE(race(11).TekichuDone);
  EXPECT_TRUE(logHas(run, "※ 的中判定の記録を書き込めません"));
  EXPECT_TRUE(logHas(run, "※ 成績メールの記録を書き込めません"));
  EXPECT_EQ(processes(), (std::vector<std::string>{"自動運転 - 成績メールの記録", "自動運転 - 的中判定の記録",
                                                   "自動運転 - 成績メールの記録"}));

  // A record that cannot be read leaves every bought race to be checked.
  std::unique_ptr<TAutoHandleRun> again = restart();
  clock.set(at(2024, 1, 6, 15, 55, 0));
  dialogs.answer(MsgResult::Yes);
  again->Start.Start();
  EXPECT_EQ(again->HaraimodoshiGokei, Yen{0});
  EXPECT_TRUE(logHas(*again, "的中判定と成績メールの記録を読めないため"));
  EXPECT_EQ(processes().back(), "自動運転 - 的中判定と成績メールの記録");

  fs::remove_all(seisekiFile());
  const std::size_t before = mail.server->messages().size();
  again = restart();
  dialogs.answer(MsgResult::Yes);
  again->Start.Start();
  EXPECT_EQ(again->HaraimodoshiGokei, Yen{0});
  clock.set(at(2024, 1, 6, 15, 55, 10));
  again->Timer.TekichuHanteiPass();
  EXPECT_EQ(again->HaraimodoshiGokei, Yen{3 * 1230});
  // 9R, run and not bought, is no race of the new run.
  EXPECT_EQ(subjects(before), (Subjects{"01/06中山11R 成績", "01/06成績情報 中山11R"}));
}

// A hit check recorded without the rows it counted (as the record was written before it kept them) does not tell
// whether rows came since: the race is checked again, once, with its mail, and counted once.
TEST_F(RestartTest, AHitCheckRecordedWithoutItsRowsIsCheckedAgainOnce) {
  start();  // at noon
  clock.set(at(2024, 1, 6, 15, 51, 0));
  run.Timer.TekichuHanteiPass();
  std::string bytes = readFile(seisekiFile());
  const std::string head = "TEKICHU2,06,11,3690,2,";
  const std::size_t found = bytes.find(head);
  ASSERT_NE(found, std::string::npos) << bytes;
  writeFile(seisekiFile(), bytes.replace(found, head.size(), "TEKICHU,06,11,3690,"));
  for (int restarts = 0; restarts < 2; ++restarts) {
    SCOPED_TRACE(restarts);
    const std::size_t before = mail.server->messages().size();
    std::unique_ptr<TAutoHandleRun> again = startAgain(at(2024, 1, 6, 15, 55 + restarts, 0));
    ASSERT_TRUE(view.timer);
    EXPECT_EQ(
        logHas(*again,
               "中山11R 的中判定の記録に判定した行の数がないため、的中判定をやり直します（前回の払戻金額 3,690円）"),
        restarts == 0);
    EXPECT_EQ(again->HaraimodoshiGokei, Yen{restarts == 0 ? 0 : 3 * 1230});
    for (int i = 0; i < 20; ++i) {
      clock.set(clock.now().addSeconds(10));
      again->Timer.TekichuHanteiPass();
    }
    EXPECT_EQ(again->HaraimodoshiGokei, Yen{3 * 1230});
    EXPECT_EQ(subjects(before), restarts == 0 ? Subjects{"01/06中山11R 成績"} : Subjects{});
  }
  EXPECT_NE(lastBody().find("※ 的中判定をやり直しました（払戻金額 3,690円 → 3,690円）"), std::string::npos)
      << lastBody();
}

// The record cut at every byte of its last two lines (a kill or a full disk while 11R's hit check or results
// mail was recorded), or replaced by random bytes: a run started again checks and mails 11R once more only for a
// line that did not reach the record whole, counts it once, and the lines it adds are read by the run started
// after it, which mails nothing.
TEST_F(RestartTest, ACutOrDamagedRecordMailsNoRaceTwice) {
  start();  // at noon
  clock.set(at(2024, 1, 6, 15, 51, 0));
  run.Timer.TekichuHanteiPass();
  ASSERT_EQ(subjects(), (Subjects{"01/06成績情報 中山09R", "01/06中山11R 成績", "01/06成績情報 中山11R"}));
  const std::string whole = readFile(seisekiFile());
  const std::string seiseki = "SEISEKI,06,11\r\n";
  const std::size_t tekichuAt = whole.find("TEKICHU2,06,11,");
  ASSERT_NE(tekichuAt, std::string::npos) << whole;
  ASSERT_TRUE(whole.ends_with(seiseki)) << whole;
  const std::size_t seisekiAt = whole.size() - seiseki.size();

  struct Case {
    std::string bytes;
    bool tekichu, seiseki;  // whether the line of 11R's hit check, of its results mail, is whole (but for its LF)
  };
  std::vector<Case> cases;
  for (std::size_t cut = tekichuAt; cut < whole.size(); ++cut)
    cases.push_back({whole.substr(0, cut), cut + 1 >= seisekiAt, cut + 1 >= whole.size()});
  std::mt19937 rng(20240106);
  for (int n = 0; n < 4; ++n) {
    std::string bytes(16 + rng() % 48, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 256);
    cases.push_back({bytes, false, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    writeFile(seisekiFile(), c.bytes);
    Subjects expected;
    if (!c.tekichu) expected.push_back("01/06中山11R 成績");
    if (!c.seiseki) expected.push_back("01/06成績情報 中山11R");
    for (int restarts = 0; restarts < 2; ++restarts) {
      SCOPED_TRACE(restarts);
      const std::size_t before = mail.server->messages().size();
      std::unique_ptr<TAutoHandleRun> again = restart();
      clock.set(at(2024, 1, 6, 15, 55, 0));
      dialogs.answer(MsgResult::Yes);
      view.timer = false;
      again->Start.Start();
      ASSERT_TRUE(view.timer);
      for (int i = 0; i < 20; ++i) {
        clock.set(clock.now().addSeconds(10));
        again->Timer.TekichuHanteiPass();
      }
      EXPECT_EQ(again->HaraimodoshiGokei, Yen{3 * 1230});
      EXPECT_EQ(subjects(before), restarts == 0 ? expected : Subjects{});
    }
  }
}

// The confirmation counts the races still to buy, not those bought before, and names the bought races whose hit
// check is still to come.
TEST_F(RestartTest, TheConfirmationCountsOnlyTheRacesStillToBuy) {
  start();  // at noon
  const std::string question = dialogs.prompts.back().text;
  EXPECT_NE(question.find("投票候補レース数： 1\r\n投票候補のべレース数： 1\r\n的中判定待ちの購入済みレース数： 2"),
            std::string::npos)
      << question;
  EXPECT_EQ(run.RaceCount, 1);
  // With nothing bought the confirmation is as ever.
  fs::remove_all(home.appFile("TohyoLog"));
  dialogs.prompts.clear();
  start();
  EXPECT_EQ(dialogs.prompts.back().text.substr(dialogs.prompts.back().text.find("投票候補")),
            "投票候補レース数： 3\r\n投票候補のべレース数： 3");
}

// Local races that can no longer be bought need no login: a restart with only a bought local race left to check
// starts without asking the service (here without a local account at all), one with a local race to buy does not.
TEST_F(KonyuzumiTest, TheLoginIsTestedOnlyWhenALocalRaceCanStillBeBought) {
  RaceRow oi;
  oi.date = kDay;
  oi.jo = "44";
  oi.raceNo = 11;
  oi.hassoJikoku = "1545";
  insertRace(data.dm(), oi);
  ASSERT_GT(run.JokenList.Append(run.Joken, everyRaceJoken(1, "44")), 0);
  ASSERT_EQ(config.SelRakutenNo, 0);
  HistoryLine local = kSingle;
  local.jo = "44";
  writeDayFile("sknar", "20240106", {row(local)});
  clock.set(at(2024, 1, 6, 16, 0, 0));  // 大井11R has run; 中山12R is still to buy
  dialogs.prompts.clear();
  start();
  ASSERT_EQ(run.RaceKanri.size(), 2u);
  EXPECT_EQ(run.RaceKanri[0].JoCode, "44");
  EXPECT_TRUE(run.RaceKanri[0].Done);
  EXPECT_EQ(run.RaceKanri[1].RaceNo, 12);
  EXPECT_EQ(dialogs.prompts.size(), 1u);  // the confirmation only
  // Before its post time the local race would be bought: no start without a local account.
  fs::remove_all(home.appFile("TohyoLog"));
  clock.set(at(2024, 1, 6, 15, 0, 0));
  dialogs.prompts.clear();
  view.timer = false;
  run.Start.Start();
  EXPECT_FALSE(view.timer);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{TAutoHandleStart::NoRakutenAccountText()});
}

// A distribution killed in the middle of its append leaves a fragment too short to name its race at the end of the
// day file; the vote log still holds the row whole. The start takes the race over from that row without a box, and
// once the row is distributed nothing of the fragment stays.
TEST_F(KonyuzumiTest, AFragmentOfARowStillInAVoteLogIsNoCutRow) {
  writeDayFile("skjra", "20240106", {row(kBox)});
  writeFile(dayFile("skjra", "20240106"), readFile(dayFile("skjra", "20240106")) + row(kSingle).substr(0, 30));
  voteLog("ipat240106093100.log", {row(kSingle)});
  for (const bool distributed : {false, true}) {
    SCOPED_TRACE(distributed);
    if (distributed) {
      ASSERT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
      EXPECT_EQ(ReadTohyoFileLines(dayFile("skjra", "20240106")), (std::vector<std::string>{row(kBox), row(kSingle)}));
      EXPECT_FALSE(fs::exists(dayFile("skjra", "20240106") + ".damaged"));
    }
    // So are those an earlier version set aside into the companion, once their row is filed.
    if (distributed) writeFile(dayFile("skjra", "20240106") + ".damaged", row(kSingle).substr(0, 30) + "\r\n");
    dialogs.prompts.clear();
    start();
    EXPECT_EQ(dialogs.prompts.size(), 1u);  // the confirmation only
    EXPECT_TRUE(race(11).Done);
    EXPECT_EQ(race(11).RaceKingaku, Yen{900});
    ASSERT_FALSE(konyuzumiLines().empty());
    EXPECT_EQ(konyuzumiLines().back(), "12:00:00 中山11R 購入済みのため投票しません（購入金額 900円）");
  }
}

// Two calls bought 馬連 3-5 of 11R ten seconds apart; the distribution of the second's vote log was killed after the
// day file took its row and before the log went; the program starts again with its folder reached through a
// symbolic link. The start counts the two purchases, not the waiting log on top of the day file, and the hit check,
// which distributes the log, files its row once.
TEST_F(KonyuzumiTest, ALogKilledAfterItsRowWasFiledCountsOnceThroughALinkToTheProgramFolder) {
  tj::HR pay = payoutRecord(kDay, "06", 11);
  pay.pay(tj::HRBet::Umaren, 1, {3, 5}, 1230, 1);
  storePayouts({pay});
  TohyoLogCall call;
  call.kekka = u"0";
  call.lines = {jraVoteLine("01060611", '0', Kakeshiki::Umaren, {3}, {5}, {}, 3)};
  call.marker = kSingle.marker;
  call.runDate = kDay;
  call.inetId = "AB123456";
  call.account = 1;
  clock.set(at(2024, 1, 6, 10, 15, 0));
  WriteTohyoLog(home.app(), call);
  ASSERT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
  clock.advanceSeconds(10);
  const std::string log = WriteTohyoLog(home.app(), call);
  const std::string day = dayFile("skjra", "20240106");
  ASSERT_TRUE(fs::exists(home.appFile("TohyoLog/furiwake_" + fs::path(log).filename().string())));
  ASSERT_TRUE(killedAtCall(FileCall::Close, day, [&] { FuriwakeTohyoRireki(home.app()); }));
  ASSERT_EQ(ReadTohyoFileLines(day).size(), 2u);
  ASSERT_TRUE(fs::exists(log));

  const std::string link = home.root() + "/link";
  fs::create_directory_symlink(home.app(), link);
  setenv("TURFWRIGHT_HOME", link.c_str(), 1);
  clock.set(at(2024, 1, 6, 12, 0, 0));
  start();
  ASSERT_TRUE(race(11).Done);
  EXPECT_EQ(race(11).RaceKingaku, Yen{600});
  EXPECT_EQ(run.TohyoRuikei, Yen{600});
  EXPECT_EQ(run.KonyuKingakuGokei, Yen{600});
  EXPECT_EQ(konyuzumiLines(), std::vector<std::string>{"12:00:00 中山11R 購入済みのため投票しません（購入金額 600円）"});

  run.Tekichu.RequestSokuhoInfo = [](std::string_view, const Date&) { return rc::Ok; };
  clock.set(at(2024, 1, 6, 15, 51, 0));
  run.Timer.TekichuHanteiPass();
  EXPECT_TRUE(race(11).TekichuDone);
  EXPECT_EQ(run.HaraimodoshiGokei, Yen{2 * 3 * 1230});
  EXPECT_FALSE(fs::exists(log));
  EXPECT_EQ(ReadTohyoFileLines(day).size(), 2u);
}
