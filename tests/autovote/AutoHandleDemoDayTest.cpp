// A new user's first day on the demo: on each day of a week the demo set-up of ./run.sh (the two demo links
// and the demo service folder) and the import of both demo links give the automatic window today and
// tomorrow to run, each with its real-time data; a run on today's local races through the local demo's
// betting account (entered as the README says) buys, hit-checks and mails, and the voting history settles it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Demo.h"
#include "JVGen.h"
#include "autovote/ClassAutoHandleRun.h"
#include "autovote/FormAutoHandle.h"
#include "datalink/ClassTablesJV.h"
#include "datalink/FormJVLink.h"
#include "datalink/FormNVLink.h"
#include "engine/ClassAutoHandleJoken.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/DataModuleHL.h"
#include "frame/UnitGeneral.h"
#include "history/ClassTohyoRireki.h"
#include "platform/CommaText.h"
#include "platform/Db.h"
#include "platform/FileDataLink.h"
#include "platform/IniFile.h"
#include "platform/UserStore.h"
#include "support/Click.h"
#include "support/FakeClock.h"
#include "support/FakeWaiter.h"
#include "support/ReceivedMail.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"
#include "AutoHandleWindowHost.h"
#include "LoopbackMail.h"
#include "TanshoJoken.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kDemoSeed = 1;  // the seed of ./run.sh's jvgen --demo
using Account = jvgen::DemoLinkAccount;

std::string twoDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%.2d", n);
  return b;
}

// 単勝 of every horse at 100 yen in races `raceFrom` to 12 of the local racecourse `jo`.
std::string localTanshoJoken(const std::string& jo, int raceFrom) {
  TAutoHandleJoken j = tanshoJoken(1);
  j.JoList = jo;
  j.RaceNo1 = std::to_string(raceFrom);
  j.RaceNo2 = "12";
  return j.GetCommaText();
}

struct AutoHandleDemoDay : ::testing::Test, AutoHandleWindowHost {
  TempHome home;
  FakeClock clock{at(2026, 12, 14, 8)};
  FakeWaiter waiter{&clock};
  ScriptedDialogs dialogs;
  TErrorLog log{false};
  TempDataModule data{home.app()};
  std::ostringstream setUpSaid;

  AutoHandleDemoDay() {
    for (const char* v : {"TWRT_JVLINK_DIR", "TWRT_NVLINK_DIR", "TWRT_JRABET_DIR"}) unsetenv(v);
    ErrorLog = &log;
    fs::create_directories(home.appFile("AutoHandle"));
  }
  ~AutoHandleDemoDay() override {
    CloseWindow();
    delete frmJVLink;
    delete frmNVLink;
    delete Config;
    Config = nullptr;
    ErrorLog = nullptr;
  }

  // ./run.sh on the morning of `day` (a few days of stored data, enough for the race days it serves), the
  // local demo account entered in the user store as the README tells (unless `withAccount` is false), and the
  // program's start-up: the configuration read, both links installed, both demo links imported.
  void installOn(const Date& day, bool withAccount = true) {
    clock.set(DateTime{day, 8, 0, 0, 0});
    ASSERT_EQ(jvgen::makeDemoLink(LinkKind::JVLink, kDemoSeed, 3, setUpSaid), jvgen::DemoOutcome::Made);
    ASSERT_EQ(jvgen::makeDemoLink(LinkKind::NVLink, kDemoSeed, 2, setUpSaid), jvgen::DemoOutcome::Made);
    ASSERT_EQ(jvgen::makeDemoService(setUpSaid), jvgen::DemoOutcome::Made);
    if (withAccount)
      UserStore().writeString("Software\\TURFWRIGHT", "RAKUTENCODE1",
                              std::string("1,demo,") + Account::kLoginId + "," + Account::kPassword + "," +
                                  Account::kCode);
    Config = new TConfig();
    Config->LoadFromFile();
    ASSERT_EQ(Config->SelRakutenNo, withAccount ? 1 : 0);
    Config->JVLinkInstalled = 1;
    Config->NVLinkInstalled = 1;
    EnsureJVLinkForm(nullptr);
    frmJVLink->Tables().SokuhoDay().Pause = [](int) {};
    ASSERT_EQ(frmJVLink->Import().ImportJVData("RACE", "20000101000000", 1), 0);
    EnsureNVLinkForm(nullptr);
    frmNVLink->Tables().SokuhoDay().Pause = [](int) {};
    ASSERT_EQ(frmNVLink->Import().ImportJVData("RACE", "20000101000000", 1), 0);
  }

  std::string localFolder() const { return jvgen::demoLinkFolder(LinkKind::NVLink); }
  int64_t balance() const {
    return IniFile(localFolder() + "/accounts.ini").readInteger(Account::kSection, "Balance", -1);
  }
  // Whether a demo link serves the day's results as real-time data.
  static bool servesResults(const Date& day) {
    for (LinkKind kind : {LinkKind::JVLink, LinkKind::NVLink})
      if (fs::is_directory(jvgen::demoLinkFolder(kind) + "/realtime/0B12/" + fmt::ymd(day))) return true;
    return false;
  }

  // A later ./run.sh on the morning of `day`, then an import of both links in the mode 通常 (from the time of
  // the last import).
  void startAgainOn(const Date& day) {
    clock.set(DateTime{day, 8, 0, 0, 0});
    ASSERT_EQ(jvgen::makeDemoLink(LinkKind::JVLink, kDemoSeed, 3, setUpSaid), jvgen::DemoOutcome::Renewed);
    ASSERT_EQ(jvgen::makeDemoLink(LinkKind::NVLink, kDemoSeed, 2, setUpSaid), jvgen::DemoOutcome::Renewed);
    ASSERT_EQ(jvgen::makeDemoService(setUpSaid), jvgen::DemoOutcome::Renewed);
    for (TfrmLinkImport* form : {static_cast<TfrmLinkImport*>(frmJVLink), static_cast<TfrmLinkImport*>(frmNVLink)})
      ASSERT_EQ(form->Import().ImportJVData("RACE", form->Import().LatestTime("RACE"), 1), 0);
  }
  // The racecourses of the day's races in the race table.
  std::set<std::string> coursesOf(const Date& day) {
    std::set<std::string> out;
    twrt::db::Query q(dmdHL->conRace, "SELECT DISTINCT 競馬場コード FROM レース詳細 WHERE 開催年月日 = ?");
    q.bindDate(1, day);
    while (q.next()) out.insert(q.text("競馬場コード"));
    return out;
  }

  void tick() {
    clock.advanceSeconds(10);
    win->timAutoTimer();
  }

  // What a run on today's last two races of its first local racecourse buys and is paid.
  struct LocalRun {
    int lines = 0;
    int64_t payouts = 0;
    std::set<std::string> buying;  // "大井11R"
  };
  // The condition of that run (単勝 of every horse at 100 yen) in the window's list, today chosen, the options
  // of the run set and the clock an hour before the first of the races; what the run should buy.
  LocalRun prepareLocalRun(const Date& today) {
    LocalRun want;
    const jvgen::RaceDay day = jvgen::generateLocalDay(today, kDemoSeed, true);
    if (day.races.empty()) {
      ADD_FAILURE() << "no local race";
      return want;
    }
    const std::string jo = day.races.front().jo;
    int lastRace = 0;
    for (const jvgen::Race& r : day.races)
      if (r.jo == jo) lastRace = std::max(lastRace, r.raceNo);
    const int raceFrom = lastRace - 1;
    std::vector<const jvgen::Race*> chosen;
    for (const jvgen::Race& r : day.races)
      if (r.jo == jo && r.raceNo >= raceFrom) chosen.push_back(&r);
    if (chosen.size() != 2u) {
      ADD_FAILURE() << chosen.size() << " races chosen";
      return want;
    }
    for (const jvgen::Race* r : chosen) {
      if (r->cancelled) continue;
      want.buying.insert(GetJomei(r->jo) + twoDigits(r->raceNo) + "R");
      for (const jvgen::Runner& h : r->runners) want.lines += h.ijo == 0;
      want.payouts += r->odds.tansho.at(static_cast<std::size_t>(r->order.front())) * 10;
    }
    EXPECT_GT(want.lines, 0);

    TAutoHandleConfig& c = run().AutoConfig;
    c.MailAccount = "twrt-user";
    c.MailPass = "twrt-pass";
    c.MailTekichuHantei = true;
    c.ShoriTimeNN = 1;
    c.ShoriTimeSS = 0;
    c.TekichuHanteiStart = 10;
    c.TekichuHanteiSpan = 3;
    c.WaitGoseiShareZero = false;
    c.Shutdown = false;
    c.CourseHenkoCancel = false;
    c.KishuHenkoJogai = false;
    EXPECT_GT(win->SetJokenRow(localTanshoJoken(jo, raceFrom), 1), 0);
    win->CountTaishoJoken();
    win->cboKaisaibi->setCurrentIndex(0);
    const jvgen::Race& first = *chosen.front();
    clock.set(DateTime{today, first.hour - 1, first.minute, 0, 0});
    return want;
  }
  // The started run to its end: bought once a running horse, paid as the results say, the demo account debited
  // to the yen, a purchase mail and a results mail of each race and the end mail, and every line settled by the
  // voting history.
  void runToTheEnd(const Date& today, const LocalRun& want, const LoopbackMail& mails) {
    TAutoHandleRun& r = run();
    int ticks = 0;
    while (!r.StopFlag && ticks < 2000) {
      tick();
      ++ticks;
    }
    ASSERT_TRUE(r.StopFlag) << "the run did not end";

    EXPECT_EQ(balance(), Account::kBalance - 100 * want.lines);
    EXPECT_EQ(r.HaraimodoshiGokei, twrt::Yen{want.payouts});
    std::vector<std::string> errors;
    for (const std::string& l : log.lines())
      if (l.find("エラー : ") != std::string::npos) errors.push_back(l);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);

    const std::string mmdd = twoDigits(today.month) + "/" + twoDigits(today.day);
    std::multiset<std::string> expected{mmdd + "自動運転"};
    for (const std::string& race : want.buying) {
      expected.insert(mmdd + race + " 投票");
      expected.insert(mmdd + race + " 成績");
    }
    std::multiset<std::string> subjects;
    for (const SmtpMessage& m : mails.server->messages()) subjects.insert(Mail(m.data).subject());
    EXPECT_EQ(subjects, expected);

    TTohyoRireki rireki(data.dm(), log, home.app());
    ASSERT_EQ(rireki.LoadTohyoRireki(fmt::ymd(today), TTohyoRireki::kNar), 0);
    EXPECT_EQ(rireki.Lines.size(), static_cast<std::size_t>(want.lines));
    int64_t konyu = 0, haraimodoshi = 0;
    for (const std::string& line : rireki.Lines) {
      const std::vector<std::string> f = commatext::split(line);
      ASSERT_EQ(f.size(), static_cast<std::size_t>(TTohyoRireki::kFieldCount)) << line;
      EXPECT_EQ(f[TTohyoRireki::fSettled], "1") << line;
      konyu += std::stoll(f[TTohyoRireki::fKonyu]);
      haraimodoshi += std::stoll(f[TTohyoRireki::fHaraimodoshi]);
    }
    EXPECT_EQ(konyu, 100 * want.lines);
    EXPECT_EQ(haraimodoshi, want.payouts);
  }
};

// Monday 2026-12-14 to Sunday 2026-12-20.
class AutoHandleDemoWeek : public AutoHandleDemoDay, public ::testing::WithParamInterface<int> {};

TEST_P(AutoHandleDemoWeek, TodayAndTomorrowRunOnTheDemo) {
  const Date today = Date{2026, 12, 14}.addDays(GetParam());
  installOn(today);
  if (HasFatalFailure()) return;

  // The window offers today and tomorrow, each with the results that its real-time data brings.
  Open();
  EXPECT_EQ(win->Kaisaibi().Days(), (std::vector<Date>{today, today.addDays(1)})) << setUpSaid.str();
  EXPECT_TRUE(win->btnStart->isEnabled());
  for (const Date& d : win->Kaisaibi().Days()) EXPECT_TRUE(servesResults(d)) << fmt::ymd(d);
  EXPECT_TRUE(dialogs.texts().empty()) << ::testing::PrintToString(dialogs.texts());

  // Today's last two races of its first local racecourse, bought through the demo account.
  LoopbackMail mails(run().AutoConfig);
  const LocalRun want = prepareLocalRun(today);
  if (HasFailure()) return;
  dialogs.answer(MsgResult::Yes);
  clickButton(win->btnStart);
  ASSERT_EQ(win->RunState(), TAutoHandleState::Running) << ::testing::PrintToString(dialogs.texts());
  runToTheEnd(today, want, mails);
}

// A new user without a local account: 開始 with a local condition refuses and says where accounts go; the README's
// line for the demo account entered there, with the window still open, the next 開始 logs in with it and the run
// buys, is paid and settles as a run started after a restart does.
TEST_F(AutoHandleDemoDay, TheDemoAccountEnteredAsTheRefusalSaysIsUsedAtTheNextStart) {
  const Date today{2026, 12, 15};
  installOn(today, false);
  if (HasFatalFailure()) return;
  Open();
  LoopbackMail mails(run().AutoConfig);
  const LocalRun want = prepareLocalRun(today);
  if (HasFailure()) return;
  const std::string localJournal = localFolder() + "/journal.log";
  fs::remove(localJournal);  // the import's own calls
  dialogs.answer(MsgResult::Yes);
  clickButton(win->btnStart);
  ASSERT_EQ(dialogs.texts(), std::vector<std::string>{TAutoHandleStart::NoRakutenAccountText()});
  EXPECT_EQ(win->RunState(), TAutoHandleState::Idle);
  EXPECT_FALSE(fs::exists(localJournal));

  // The file the refusal names, with the README's line in its section, mode 0600.
  const std::string refusal = dialogs.texts().front();
  const std::string open = "利用者設定ファイル（", close = "）";
  const std::size_t from = refusal.find(open) + open.size();
  const std::string file = refusal.substr(from, refusal.find(close, from) - from);
  ASSERT_EQ(file, home.config() + "/turfwright/registry.ini");
  const std::string header = "[Software\\TURFWRIGHT]";
  std::string text = fs::exists(file) ? readFile(file) : std::string();
  const std::size_t at = text.find(header);
  const std::string line = "RAKUTENCODE1=1,demo,demo2024,demopass,1234\n";
  if (at == std::string::npos)
    text += header + "\n" + line;
  else
    text.insert(text.find('\n', at) + 1, line);
  writeFile(file, text);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

  dialogs.prompts.clear();
  dialogs.answer(MsgResult::Yes);
  clickButton(win->btnStart);
  ASSERT_EQ(win->RunState(), TAutoHandleState::Running) << ::testing::PrintToString(dialogs.texts());
  EXPECT_EQ(Config->SelRakutenNo, 1);
  const std::string journal = readFile(localJournal);  // the login test: in with the account entered, and out
  EXPECT_NE(journal.find("login() = 0"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("login() = 0"), journal.find("login() = ")) << journal;
  runToTheEnd(today, want, mails);
}

// A later ./run.sh serves the days of its own day, and the import in the mode 通常 brings their cards: installed
// on a Thursday, started again on the Saturday; installed on a Sunday, again on the Wednesday; on a Monday, again
// on the Friday.
TEST_F(AutoHandleDemoDay, EachLaterStartGivesItsOwnTodayAndTomorrow) {
  struct Case {
    Date installed;
    int later;
  };
  for (const Case& c : {Case{Date{2026, 12, 17}, 2}, Case{Date{2026, 12, 20}, 3}, Case{Date{2026, 12, 14}, 4}}) {
    SCOPED_TRACE(fmt::ymd(c.installed) + " +" + std::to_string(c.later));
    TempHome own;
    TempDataModule db{own.app()};
    installOn(c.installed);
    if (HasFatalFailure()) return;
    const Date day = c.installed.addDays(c.later);
    startAgainOn(day);
    if (HasFatalFailure()) return;
    Open();
    EXPECT_EQ(win->Kaisaibi().Days(), (std::vector<Date>{day, day.addDays(1)})) << setUpSaid.str();
    EXPECT_TRUE(win->btnStart->isEnabled());
    CloseWindow();
    // The JRA days among them hold the JRA card too.
    for (const Date& d : {day, day.addDays(1)}) {
      const std::set<std::string> courses = coursesOf(d);
      const bool jra = std::any_of(courses.begin(), courses.end(), [](const std::string& jo) { return jo < "30"; });
      EXPECT_EQ(jra, d.dayOfWeek() == 6 || d.dayOfWeek() == 0) << fmt::ymd(d);
      EXPECT_TRUE(servesResults(d)) << fmt::ymd(d);
    }
    delete frmJVLink;
    delete frmNVLink;
    delete Config;
    Config = nullptr;
  }
}

const char* const kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

INSTANTIATE_TEST_SUITE_P(EachDay, AutoHandleDemoWeek, ::testing::Range(0, 7),
                         [](const auto& info) { return std::string(kWeekdays[info.param]); });

}  // namespace
