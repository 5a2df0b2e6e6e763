// A whole JRA race day in the automatic window on the fake clock: a generated day of two racecourses imported
// without its payouts, its odds and results served by the race-day driver as the clock reaches them, two
// conditions on two betting accounts of the service folder, the report mails through the loopback SMTP server
// (login after STARTTLS), the start with its confirmation, then one tick every ten seconds until the run ends
// and switches the computer off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "JVGen.h"
#include "autovote/ClassAutoHandleRun.h"
#include "autovote/FormAutoHandle.h"
#include "datalink/ClassTablesJV.h"
#include "datalink/FormJVLink.h"
#include "engine/ClassAutoHandleJoken.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/CommaText.h"
#include "platform/FileIpatLibrary.h"
#include "platform/Mailer.h"
#include "support/Click.h"
#include "support/FakeClock.h"
#include "support/FakeWaiter.h"
#include "support/IpatFolderBuilder.h"
#include "support/LoopbackSmtpServer.h"
#include "support/RaceDayDriver.h"
#include "support/ReceivedMail.h"
#include "support/RecordingPower.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"
#include "support/VoteLines.h"
#include "AutoHandleWindowHost.h"
#include "LoopbackMail.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSeed = 7;

std::string twoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%.2d", n);
  return b;
}

std::string raceName(const jvgen::Race& r) { return GetJomei(r.jo) + twoDigits(r.raceNo) + "R"; }

// A condition of the grid: `kakeshiki` on every horse at `yen` a ticket, on the courses of `jo` ("0" every
// JRA course), races raceFrom to raceTo (empty: all), runners tosuFrom to 18 (empty: any), bought on `account`.
std::string jokenText(Kakeshiki kakeshiki, const std::string& jo, const std::string& raceFrom,
                      const std::string& raceTo, const std::string& tosuFrom, const std::string& yen, int account) {
  TAutoHandleJoken j;
  j.Enabled = true;
  j.TohyoArea = 0;
  j.JoList = jo;
  j.RaceNo1 = raceFrom;
  j.RaceNo2 = raceTo;
  if (!tosuFrom.empty()) {
    j.TosuRange = true;
    j.Tosu1 = tosuFrom;
    j.Tosu2 = "18";
  }
  j.BabaJotai1 = j.BabaJotai2 = j.BabaJotai3 = j.BabaJotai4 = true;
  j.KakeshikiCode = kakeshiki;
  j.Hoshiki = 0;
  j.KingakuHaibun = 0;
  j.HaibunKingaku = yen;
  j.TanshoRitsuKeisanCode = 1;
  j.PatNo = static_cast<uint8_t>(account);
  return j.GetCommaText();
}

struct RaceDayFixture : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 1, 1)};
  FakeWaiter waiter{&clock};
  ScriptedDialogs dialogs;
  TErrorLog log{false};
  TempDataModule data{home.app()};
  const Date day = RaceDayDriver::DayWithCourses(Date{2024, 3, 1}, kSeed, 2);
  RaceDayDriver driver{home.root() + "/jvlink", day, kSeed};
  IpatFolderBuilder service{home.root() + "/jrabet"};
  std::unique_ptr<FileIpatLibrary> library;

  // The two conditions: 単勝 of every horse at 100 yen on the first course (account 1), and 複勝 of every
  // horse at 200 yen in races 9 to 12 of both courses with at least `tosuFrom` runners (account 2).
  std::string firstJo;
  std::string tosuFrom;

  RaceDayFixture() {
    setenv("TWRT_JVLINK_DIR", driver.folder().c_str(), 1);
    ErrorLog = &log;
    Config = new TConfig();
    Config->JVLinkInstalled = 1;
    Config->NVLinkInstalled = 0;
    for (int n : {1, 2}) {
      const IpatCodes c = ipatTestCodes(n);
      Config->IpatCode[static_cast<std::size_t>(n - 1)] =
          TIpatCode{n == 1 ? "メイン" : "サブ", c.inetId, c.kanyushaNo, c.anshoNo, c.parsNo, true};
    }
    service.account("one", ipatTestCodes(1), 1000000).account("two", ipatTestCodes(2), 1000000);
    library = std::make_unique<FileIpatLibrary>(service.folder(), Config->IpatSettingFile);
    setIpatLibrary(library.get());
    fs::create_directories(home.appFile("AutoHandle"));

    firstJo = driver.day().races.front().jo;
    // The least runners of the late races that still leaves one of them out.
    int most = 0;
    for (const jvgen::Race& r : driver.day().races)
      if (r.raceNo >= 9) most = std::max(most, r.n());
    tosuFrom = std::to_string(most);

    // The morning of the race day: the stored entries and card are imported, the payouts are still to come.
    clock.set(DateTime{day, 8, 0, 0, 0});
    EnsureJVLinkForm(nullptr);
    frmJVLink->Tables().SokuhoDay().Pause = [](int) {};
    EXPECT_EQ(frmJVLink->Import().ImportJVData("RACE", "20000101000000", 1), 0);
  }
  ~RaceDayFixture() override {
    delete frmJVLink;
    setIpatLibrary(nullptr);
    unsetenv("TWRT_JVLINK_DIR");
    delete Config;
    Config = nullptr;
    ErrorLog = nullptr;
  }

  // Which conditions take a race, and which of them buy.
  bool linkedA(const jvgen::Race& r) const { return r.jo == firstJo; }
  bool linkedB(const jvgen::Race& r) const { return r.raceNo >= 9; }
  bool buysB(const jvgen::Race& r) const { return linkedB(r) && r.n() >= std::stoi(tosuFrom); }
  bool linked(const jvgen::Race& r) const { return linkedA(r) || linkedB(r); }
  bool buys(const jvgen::Race& r) const { return linkedA(r) || buysB(r); }

  // The vote lines the day should buy: one a horse of each condition that takes the race.
  std::vector<std::string> expectedLines() const {
    std::vector<std::string> out;
    for (const jvgen::Race& r : driver.day().races) {
      const std::string key = twoDigits(r.date.month) + twoDigits(r.date.day) + r.jo + twoDigits(r.raceNo);
      for (int h = 1; h <= r.n(); ++h) {
        if (linkedA(r)) out.push_back(jraVoteLine(key, '0', Kakeshiki::Tansho, {h}, {}, {}, 1));
        if (buysB(r)) out.push_back(jraVoteLine(key, '0', Kakeshiki::Fukusho, {h}, {}, {}, 2));
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The window of the run in its main window; closed before the day's folders and links go.
struct AutoHandleRaceDay : RaceDayFixture, AutoHandleWindowHost {
  // Screen-log texts (time stamps cut off) that end with `tail`, in order.
  std::vector<std::string> screenEndingWith(const std::string& tail) {
    std::vector<std::string> out;
    for (std::string l : run().AutoLog.Lines()) {
      if (l.size() < tail.size() || l.compare(l.size() - tail.size(), tail.size(), tail) != 0) continue;
      if (l.size() > 9 && l[2] == ':' && l[5] == ':' && l[8] == ' ') l = l.substr(9);
      out.push_back(l);
    }
    return out;
  }
  bool screenHas(const std::string& text) {
    for (const std::string& l : run().AutoLog.Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  // One tick of the window's timer, ten seconds after the last.
  void tick() {
    clock.advanceSeconds(10);
    driver.Serve(clock.now());
    win->timAutoTimer();
  }
};

}  // namespace

TEST_F(AutoHandleRaceDay, WholeDayInSeconds) {
  ASSERT_EQ(driver.day().races.size(), 24u);
  std::vector<const jvgen::Race*> linkedRaces, buyingRaces;
  for (const jvgen::Race& r : driver.day().races) {
    if (linked(r)) linkedRaces.push_back(&r);
    if (buys(r)) buyingRaces.push_back(&r);
  }
  // The day holds a race that a condition takes and then cancels for its runners: it buys nothing.
  ASSERT_LT(buyingRaces.size(), linkedRaces.size());

  Open();
  TAutoHandleRun& r = run();
  TAutoHandleConfig& c = r.AutoConfig;
  LoopbackMail mails(c);
  c.MailAccount = "twrt-user";
  c.MailPass = "twrt-pass";
  c.MailTekichuHantei = true;
  c.MailAllSeisekiInfo = false;
  c.ShoriTimeNN = 1;
  c.ShoriTimeSS = 0;
  c.TekichuHanteiStart = 10;
  c.TekichuHanteiSpan = 3;
  c.Shutdown = true;
  ASSERT_GT(win->SetJokenRow(jokenText(Kakeshiki::Tansho, firstJo, "", "", "", "100", 1), 1), 0);
  ASSERT_GT(win->SetJokenRow(jokenText(Kakeshiki::Fukusho, "0", "9", "12", tosuFrom, "200", 2), 2), 0);
  win->CountTaishoJoken();
  const auto& days = win->Kaisaibi().Days();
  const auto selected = std::find(days.begin(), days.end(), day);
  ASSERT_NE(selected, days.end());
  win->cboKaisaibi->setCurrentIndex(static_cast<int>(selected - days.begin()));

  dialogs.answer(MsgResult::Yes);
  clickButton(win->btnStart);
  ASSERT_EQ(win->RunState(), TAutoHandleState::Running) << ::testing::PrintToString(dialogs.texts());
  EXPECT_EQ(r.RaceCount, linkedRaces.size());

  int ticks = 0;
  while (!r.StopFlag && ticks < 4000) {
    tick();
    ++ticks;
  }
  QApplication::processEvents();  // the deferred power-off
  ASSERT_TRUE(r.StopFlag) << "the run did not end";
  // It ends at the first hit-check pass that finds the last buying race checkable: its results are out from
  // the post on, the check begins 10 minutes after it and the passes are 3 minutes apart.
  DateTime lastCheck{};
  for (const jvgen::Race* race : buyingRaces)
    lastCheck = std::max(lastCheck, RaceDayDriver::postTime(*race).addSeconds(10 * 60));
  EXPECT_GE(clock.now(), lastCheck);
  EXPECT_LE(clock.now(), lastCheck.addSeconds(3 * 60 + 10));
  EXPECT_LT(ticks, 3600);
  // Nothing failed on the way.
  for (const std::string& l : log.lines()) EXPECT_EQ(l.find("エラー : "), std::string::npos) << l;

  // Each race a condition takes is processed once, in the order of the post times (then racecourse code).
  std::vector<const jvgen::Race*> byPost = linkedRaces;
  std::stable_sort(byPost.begin(), byPost.end(), [](const jvgen::Race* a, const jvgen::Race* b) {
    return std::tie(a->hour, a->minute, a->jo) < std::tie(b->hour, b->minute, b->jo);
  });
  std::vector<std::string> expectedOrder;
  for (const jvgen::Race* race : byPost) expectedOrder.push_back(raceName(*race) + "の投票処理");
  EXPECT_EQ(screenEndingWith("の投票処理"), expectedOrder);

  // The service's journal and the day's voting history hold each bought line once.
  const std::vector<std::string> expected = expectedLines();
  std::vector<std::string> bought = service.boughtLines();
  std::sort(bought.begin(), bought.end());
  EXPECT_EQ(bought, expected);
  const std::string dayFile = home.appFile("TohyoLog/" + std::to_string(day.year) + "/" + twoDigits(day.month) +
                                           "/skjra" + fmt::ymd(day) + ".txt");
  ASSERT_TRUE(fs::exists(dayFile)) << dayFile;
  std::vector<std::string> history;
  {
    const std::string bytes = readFile(dayFile);
    for (std::size_t p = 0; p < bytes.size();) {
      const std::size_t eol = bytes.find("\r\n", p);
      const std::vector<std::string> f = commatext::split(bytes.substr(p, eol - p));
      p = eol == std::string::npos ? bytes.size() : eol + 2;
      ASSERT_GE(f.size(), 13u);
      const std::string key = f[5].substr(4, 4) + f[6] + f[7];
      history.push_back("0" + key + f[9] + f[8] + f[10] + f[12] + "00");
    }
  }
  std::sort(history.begin(), history.end());
  EXPECT_EQ(history, expected);

  // Each buying race is hit-checked, and the payout total is what the generated results pay.
  std::vector<std::string> checked = screenEndingWith("R 的中判定完了");
  std::vector<std::string> expectedChecked;
  for (const jvgen::Race* race : buyingRaces)
    expectedChecked.push_back(GetJomei(race->jo) + std::to_string(race->raceNo) + "R 的中判定完了");
  std::sort(checked.begin(), checked.end());
  std::sort(expectedChecked.begin(), expectedChecked.end());
  EXPECT_EQ(checked, expectedChecked);
  int64_t payouts = 0;
  for (const std::string& line : expected) payouts += driver.Payout(line);
  EXPECT_GT(payouts, 0);
  EXPECT_EQ(r.HaraimodoshiGokei, payouts);
  for (const _RaceKanriWork& e : r.RaceKanri) {
    if (e.LinkCount == 0) continue;
    EXPECT_TRUE(e.Done) << e.JoCode << int{e.RaceNo};
    EXPECT_TRUE(e.TekichuDone) << e.JoCode << int{e.RaceNo};
  }

  // A purchase mail and a hit-check mail of each buying race, and the end mail; every one sent after a login
  // over TLS.
  const std::string mmdd = twoDigits(day.month) + "/" + twoDigits(day.day);
  std::multiset<std::string> expectedSubjects{mmdd + "自動運転"};
  for (const jvgen::Race* race : buyingRaces) {
    expectedSubjects.insert(mmdd + raceName(*race) + " 投票");
    expectedSubjects.insert(mmdd + raceName(*race) + " 成績");
  }
  std::multiset<std::string> subjects;
  std::string endBody;
  for (const SmtpMessage& m : mails.server->messages()) {
    const Mail mail(m.data);
    subjects.insert(mail.subject());
    if (mail.subject() == mmdd + "自動運転") endBody = mail.text();
    EXPECT_TRUE(m.tls);
    EXPECT_EQ(m.user, "twrt-user");
  }
  EXPECT_EQ(subjects, expectedSubjects);
  EXPECT_NE(endBody.find("\r\n自動運転終了\r\n"), std::string::npos) << endBody;
  EXPECT_EQ(endBody.find("全レースの処理を完了"), std::string::npos) << endBody;

  // The end: every race done, the window idle again, the computer switched off once.
  EXPECT_TRUE(screenHas("全レースの処理を完了"));
  EXPECT_TRUE(screenHas("自動運転終了"));
  EXPECT_EQ(win->RunState(), TAutoHandleState::Idle);
  EXPECT_EQ(recordedPower().calls, 1);
}
