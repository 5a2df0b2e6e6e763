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
#include "autovote/UnitKonyuKiroku.h"
#include "datalink/ClassTablesJV.h"
#include "datalink/FormJVLink.h"
#include "engine/ClassAutoHandleJoken.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "frame/RightEdit.h"
#include "frame/UnitGeneral.h"
#include "platform/CommaText.h"
#include "platform/Db.h"
#include "platform/FileIpatLibrary.h"
#include "platform/Mailer.h"
#include "support/Click.h"
#include "support/FakeClock.h"
#include "support/FakeWaiter.h"
#include "support/FullDisk.h"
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

// A day of two racecourses. A varied one has no cancelled race, and among the races the conditions take a post
// time put back (not of the day's first races), a race moved to another track, scratched horses, changed
// jockeys and a dead heat for third.
Date raceDayOf(bool varied) {
  if (!varied) return RaceDayDriver::DayWithCourses(Date{2024, 3, 1}, kSeed, 2);
  return RaceDayDriver::DayWithCourses(Date{2024, 3, 1}, kSeed, 2, true, [](const jvgen::RaceDay& d) {
    bool moved = false, courseChanged = false, scratched = false, kishu = false, deadHeat = false;
    for (const jvgen::Race& r : d.races) {
      if (r.cancelled) return false;
      if (r.jo != d.races.front().jo && r.raceNo < 9) continue;
      moved = moved || (r.postDelay != 0 && r.raceNo >= 3);
      courseChanged = courseChanged || r.cardTrack != 0;
      scratched = scratched || r.shusso() < r.n();
      kishu = kishu || std::any_of(r.runners.begin(), r.runners.end(), [](auto& h) { return h.cardKishu != 0; });
      deadHeat = deadHeat || (r.deadHeat != 0 && r.cardTrack == 0);
    }
    return moved && courseChanged && scratched && kishu && deadHeat;
  });
}

struct RaceDayFixture : ::testing::Test {
  const bool varied;
  TempHome home;
  FakeClock clock{at(2024, 1, 1)};
  FakeWaiter waiter{&clock};
  ScriptedDialogs dialogs;
  TErrorLog log{false};
  TempDataModule data{home.app()};
  const Date day = raceDayOf(varied);
  RaceDayDriver driver{home.root() + "/jvlink", day, kSeed, varied};
  IpatFolderBuilder service{home.root() + "/jrabet"};
  std::unique_ptr<FileIpatLibrary> library;

  // The two conditions: 単勝 of every horse at 100 yen on the first course (account 1), and 複勝 of every
  // horse at 200 yen in races 9 to 12 of both courses with at least `tosuFrom` runners (account 2).
  std::string firstJo;
  std::string tosuFrom;

  explicit RaceDayFixture(bool isVaried) : varied(isVaried) {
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
      if (r.raceNo >= 9) most = std::max(most, r.shusso());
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

  // A race whose stored post time was made no time of day before the start (racecourse and race number; none
  // when empty): the start passes it over.
  std::string noTime;
  bool passedOver(const jvgen::Race& r) const { return noTime == r.jo + twoDigits(r.raceNo); }
  void storeNoTime(const jvgen::Race& r, const std::string& hasso) {
    twrt::db::Query q(data.dm().conRace, "UPDATE レース詳細 SET 発走時刻 = ? WHERE 開催年月日 = ? AND 競馬場コード = ? "
                                         "AND レース番号 = ?");
    q.bind(1, hasso).bindDate(2, r.date).bind(3, r.jo).bind(4, int64_t{r.raceNo});
    ASSERT_EQ(q.exec(), 1);
    noTime = r.jo + twoDigits(r.raceNo);
  }

  // Which conditions take a race, and which of them buy: a race moved to another track buys nothing.
  bool linkedA(const jvgen::Race& r) const { return r.jo == firstJo && !passedOver(r); }
  bool linkedB(const jvgen::Race& r) const { return r.raceNo >= 9 && !passedOver(r); }
  static bool courseChanged(const jvgen::Race& r) { return r.cardTrack != 0; }
  bool buysA(const jvgen::Race& r) const { return linkedA(r) && !courseChanged(r); }
  bool buysB(const jvgen::Race& r) const {
    return linkedB(r) && !courseChanged(r) && r.shusso() >= std::stoi(tosuFrom);
  }
  bool linked(const jvgen::Race& r) const { return linkedA(r) || linkedB(r); }
  bool buys(const jvgen::Race& r) const { return buysA(r) || buysB(r); }

  // The vote lines the day should buy: one a running horse of each condition that takes the race (on the varied
  // day not a horse whose jockey was changed).
  std::vector<std::string> expectedLines() const {
    std::vector<std::string> out;
    for (const jvgen::Race& r : driver.day().races) {
      const std::string key = twoDigits(r.date.month) + twoDigits(r.date.day) + r.jo + twoDigits(r.raceNo);
      for (int h = 1; h <= r.n(); ++h) {
        if (r.horse(h).ijo != 0 || (varied && r.horse(h).cardKishu != 0)) continue;
        if (buysA(r)) out.push_back(jraVoteLine(key, '0', Kakeshiki::Tansho, {h}, {}, {}, 1));
        if (buysB(r)) out.push_back(jraVoteLine(key, '0', Kakeshiki::Fukusho, {h}, {}, {}, 2));
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The window of the run in its main window; closed before the day's folders and links go.
struct AutoHandleRaceDay : RaceDayFixture, AutoHandleWindowHost {
  explicit AutoHandleRaceDay(bool isVaried = false) : RaceDayFixture(isVaried) {}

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

  // The vote lines of the day's JRA day file of the voting history, sorted.
  std::vector<std::string> historyLines() {
    const std::string dayFile = home.appFile("TohyoLog/" + std::to_string(day.year) + "/" + twoDigits(day.month) +
                                             "/skjra" + fmt::ymd(day) + ".txt");
    EXPECT_TRUE(fs::exists(dayFile)) << dayFile;
    std::vector<std::string> history;
    const std::string bytes = fs::exists(dayFile) ? readFile(dayFile) : std::string();
    for (std::size_t p = 0; p < bytes.size();) {
      const std::size_t eol = bytes.find("\r\n", p);
      const std::vector<std::string> f = commatext::split(bytes.substr(p, eol - p));
      p = eol == std::string::npos ? bytes.size() : eol + 2;
      EXPECT_GE(f.size(), 13u);
      if (f.size() < 13) continue;
      const std::string key = f[5].substr(4, 4) + f[6] + f[7];
      history.push_back("0" + key + f[9] + f[8] + f[10] + f[12] + "00");
    }
    std::sort(history.begin(), history.end());
    return history;
  }

  // One tick of the window's timer, ten seconds after the last.
  void tick() {
    clock.advanceSeconds(10);
    driver.Serve(clock.now());
    win->timAutoTimer();
  }

  // The day's lines of a race and what they cost.
  std::vector<std::string> linesOf(const jvgen::Race& r) const {
    const std::string key = twoDigits(day.month) + twoDigits(day.day) + r.jo + twoDigits(r.raceNo);
    std::vector<std::string> out;
    for (const std::string& line : expectedLines())
      if (line.substr(1, 8) == key) out.push_back(line);
    return out;
  }
  Yen stake(const jvgen::Race& r) const {
    Yen yen;
    for (const std::string& line : linesOf(r)) yen += Yen{100 * std::stoll(line.substr(65, 5))};
    return yen;
  }
  // The lines the service sold, sorted.
  std::vector<std::string> sold() const {
    std::vector<std::string> l = service.boughtLines();
    std::sort(l.begin(), l.end());
    return l;
  }
  // The texts of the mails with `subject`.
  std::vector<std::string> bodies(const std::string& subject) const {
    std::vector<std::string> out;
    for (const SmtpMessage& m : mails->server->messages())
      if (Mail(m.data).subject() == subject) out.push_back(Mail(m.data).text());
    return out;
  }
  std::string mmdd() const { return twoDigits(day.month) + "/" + twoDigits(day.day); }
  _RaceKanriWork& entry(const jvgen::Race& r) {
    for (_RaceKanriWork& e : run().RaceKanri)
      if (e.JoCode == r.jo && e.RaceNo == r.raceNo) return e;
    throw std::out_of_range("no entry");
  }

  std::unique_ptr<LoopbackMail> mails;
  bool allSeiseki = false;    // the results mail of every race, also on a plain day
  std::string konyuJogen;     // the purchase cap typed at the start
  std::string shushiPlus;     // and the profit bound
  std::string extraJoken;     // a third condition of the grid, when not empty
  int tekichuHanteiSpan = 3;  // minutes between the hit-check passes

  // Opens the window with the day's settings and the two conditions, selects the race day and starts the run
  // ("開始", confirmed), in test mode or live, with the loss bound typed as `shushiMinus`.
  void startDay(bool testMode, const std::string& shushiMinus = "") {
    Open();
    TAutoHandleRun& r = run();
    TAutoHandleConfig& c = r.AutoConfig;
    mails = std::make_unique<LoopbackMail>(c);
    c.MailAccount = "twrt-user";
    c.MailPass = "twrt-pass";
    c.MailTekichuHantei = true;
    // The varied day also mails the results of every race.
    c.MailAllSeisekiInfo = varied || allSeiseki;
    c.MailSeisekiInfoPay = true;
    c.MailSeisekiInfoChakujun = true;
    c.ShoriTimeNN = 1;
    c.ShoriTimeSS = 0;
    c.TekichuHanteiStart = 10;
    c.TekichuHanteiSpan = static_cast<uint8_t>(tekichuHanteiSpan);
    c.Shutdown = true;
    c.CourseHenkoCancel = true;
    c.MailTohyoCancel = true;
    c.KishuHenkoJogai = varied;
    c.WaitGoseiShareZero = false;
    c.NagashiMatome = true;
    ASSERT_GT(win->SetJokenRow(jokenText(Kakeshiki::Tansho, firstJo, "", "", "", "100", 1), 1), 0);
    ASSERT_GT(win->SetJokenRow(jokenText(Kakeshiki::Fukusho, "0", "9", "12", tosuFrom, "200", 2), 2), 0);
    if (!extraJoken.empty()) ASSERT_GT(win->SetJokenRow(extraJoken, 3), 0);
    win->CountTaishoJoken();
    const auto& days = win->Kaisaibi().Days();
    const auto selected = std::find(days.begin(), days.end(), day);
    ASSERT_NE(selected, days.end());
    win->cboKaisaibi->setCurrentIndex(static_cast<int>(selected - days.begin()));

    win->chkTestMode->setChecked(testMode);
    win->edtKonyuKingakuJogen->setText(QString::fromStdString(konyuJogen));
    win->edtShushiPlus->setText(QString::fromStdString(shushiPlus));
    win->edtShushiMinus->setText(QString::fromStdString(shushiMinus));
    dialogs.answer(MsgResult::Yes);
    clickButton(win->btnStart);
    ASSERT_EQ(win->RunState(), TAutoHandleState::Running) << ::testing::PrintToString(dialogs.texts());
  }

  // Ticks until the run ends (at most 4000 ticks) and lets the deferred power-off happen; the ticks made.
  int runDay() {
    TAutoHandleRun& r = run();
    int ticks = 0;
    while (!r.StopFlag && ticks < 4000) {
      tick();
      ++ticks;
    }
    QApplication::processEvents();  // the deferred power-off
    return ticks;
  }

  // The whole day: the start at 08:00, then a tick every ten seconds until the run ends; what it bought,
  // checked and mailed against the generated day.
  void playDay() {
    ASSERT_EQ(driver.day().races.size(), 24u);
    std::vector<const jvgen::Race*> linkedRaces, buyingRaces;
    for (const jvgen::Race& r : driver.day().races) {
      if (linked(r)) linkedRaces.push_back(&r);
      if (buys(r)) buyingRaces.push_back(&r);
    }
    // The day holds a race that a condition takes and then cancels for its runners: it buys nothing.
    ASSERT_LT(buyingRaces.size(), linkedRaces.size());

    startDay(false);
    if (HasFatalFailure()) return;
    TAutoHandleRun& r = run();
    EXPECT_EQ(r.RaceCount, linkedRaces.size());
    const int ticks = runDay();
    ASSERT_TRUE(r.StopFlag) << "the run did not end";
    // It ends once the last race is through: a race that buys nothing at its processing time (3 minutes before
    // the post), a buying race at the first hit-check pass that finds it checkable (its results are out from
    // the post on, the check begins 10 minutes after it and the passes are 3 minutes apart).
    DateTime last{};
    for (const jvgen::Race* race : linkedRaces)
      last = std::max(last, RaceDayDriver::postTime(*race).addSeconds(buys(*race) ? 10 * 60 : -3 * 60));
    EXPECT_GE(clock.now(), last);
    EXPECT_LE(clock.now(), last.addSeconds(3 * 60 + 10));
    EXPECT_LT(ticks, 3600);
    // Nothing failed on the way; a race passed over at the start has its one entry.
    std::vector<std::string> errors;
    for (const std::string& l : log.lines())
      if (l.find("エラー : ") != std::string::npos) errors.push_back(l);
    ASSERT_EQ(errors.size(), noTime.empty() ? 0u : 1u) << ::testing::PrintToString(errors);
    if (!noTime.empty()) {
      EXPECT_NE(errors[0].find("処理 : 自動運転 - 基本レース抽出"), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find("発走時刻が不正です"), std::string::npos) << errors[0];
    }

    // Each race a condition takes is processed once, in the order of the post times as they are run; races due
    // together go in the order of the list (the card's post times, then racecourse code).
    std::vector<const jvgen::Race*> byPost = linkedRaces;
    std::stable_sort(byPost.begin(), byPost.end(), [](const jvgen::Race* a, const jvgen::Race* b) {
      return std::tuple(RaceDayDriver::postTime(*a), RaceDayDriver::cardPostTime(*a), a->jo) <
             std::tuple(RaceDayDriver::postTime(*b), RaceDayDriver::cardPostTime(*b), b->jo);
    });
    std::vector<std::string> expectedOrder;
    for (const jvgen::Race* race : byPost) expectedOrder.push_back(raceName(*race) + "の投票処理");
    EXPECT_EQ(screenEndingWith("の投票処理"), expectedOrder);

    // The service's journal and the day's voting history hold each bought line once.
    const std::vector<std::string> expected = expectedLines();
    std::vector<std::string> bought = service.boughtLines();
    std::sort(bought.begin(), bought.end());
    EXPECT_EQ(bought, expected);
    EXPECT_EQ(historyLines(), expected);

    // Each buying race is hit-checked, and the payout total is what the generated results pay.
    std::vector<std::string> checked = screenEndingWith("R 的中判定完了");
    std::vector<std::string> expectedChecked;
    for (const jvgen::Race* race : buyingRaces)
      expectedChecked.push_back(GetJomei(race->jo) + std::to_string(race->raceNo) + "R 的中判定完了");
    std::sort(checked.begin(), checked.end());
    std::sort(expectedChecked.begin(), expectedChecked.end());
    EXPECT_EQ(checked, expectedChecked);
    twrt::Yen payouts;
    for (const std::string& line : expected) payouts += twrt::Yen{driver.Payout(line)};
    EXPECT_GT(payouts, twrt::Yen{0});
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
    // The notice of a race left out for its course change goes as its purchase mail.
    for (const jvgen::Race* race : linkedRaces)
      if (courseChanged(*race)) expectedSubjects.insert(mmdd + raceName(*race) + " 投票");
    std::multiset<std::string> subjects;
    std::string endBody;
    std::map<std::string, std::string> seiseki;  // results mails by their race
    for (const SmtpMessage& m : mails->server->messages()) {
      const Mail mail(m.data);
      if (mail.subject() == mmdd + "成績情報") {
        const std::string text = mail.text();
        EXPECT_TRUE(seiseki.emplace(text.substr(0, text.find("R") + 1), text).second) << text;
      } else {
        subjects.insert(mail.subject());
      }
      if (mail.subject() == mmdd + "自動運転") endBody = mail.text();
      EXPECT_TRUE(m.tls);
      EXPECT_EQ(m.user, "twrt-user");
    }
    EXPECT_EQ(subjects, expectedSubjects);
    // A results mail for each race of the day once its hit-check time has come at a pass (3 minutes apart),
    // with its finishing order; a dead heat shows both thirds.
    int results = 0, deadHeats = 0;
    for (const jvgen::Race& race : driver.day().races) {
      const DateTime s = RaceDayDriver::postTime(race).addSeconds(10 * 60);
      const auto m = seiseki.find(raceName(race));
      if (!varied || s > clock.now()) {
        EXPECT_EQ(m, seiseki.end()) << raceName(race);
        continue;
      }
      if (s > clock.now().addSeconds(-(3 * 60 + 10))) continue;  // after the last pass or before it
      ASSERT_NE(m, seiseki.end()) << raceName(race);
      EXPECT_NE(m->second.find("[着順]\r\n1着 "), std::string::npos) << m->second;
      int thirds = 0;
      for (std::size_t p = 0; (p = m->second.find("\r\n3着 ", p)) != std::string::npos; ++p) ++thirds;
      EXPECT_EQ(thirds, race.deadHeat ? 2 : 1) << m->second;
      ++results;
      deadHeats += race.deadHeat != 0;
    }
    if (varied) {
      EXPECT_GT(results, 20);
      EXPECT_GT(deadHeats, 0);
    }
    EXPECT_NE(endBody.find("\r\n自動運転終了\r\n"), std::string::npos) << endBody;
    EXPECT_EQ(endBody.find("全レースの処理を完了"), std::string::npos) << endBody;

    // The end: every race done, the window idle again, the computer switched off once.
    EXPECT_TRUE(screenHas("全レースの処理を完了"));
    EXPECT_TRUE(screenHas("自動運転終了"));
    EXPECT_EQ(win->RunState(), TAutoHandleState::Idle);
    EXPECT_EQ(recordedPower().calls, 1);
  }
};

// A race of the first course whose stored post time is no time of day ("1575") is passed over at the start with
// its screen-log line and one error entry; every other race is bought and checked and the run ends as usual.
struct AutoHandleRaceDayWithoutAPostTime : AutoHandleRaceDay {
  const jvgen::Race* without = nullptr;
  void SetUp() override {
    // A morning race of the first course that would buy.
    for (const jvgen::Race& r : driver.day().races)
      if (!without && r.jo == firstJo && r.raceNo >= 3 && r.raceNo < 9 && buysA(r) && !r.cancelled) without = &r;
    ASSERT_NE(without, nullptr);
    storeNoTime(*without, "1575");
  }
};

struct AutoHandleVariedRaceDay : AutoHandleRaceDay {
  AutoHandleVariedRaceDay() : AutoHandleRaceDay(true) {}
};

}  // namespace

TEST_F(AutoHandleRaceDay, WholeDayInSeconds) { playDay(); }

TEST_F(AutoHandleRaceDayWithoutAPostTime, TheOtherRacesRunAndTheRunEnds) {
  playDay();
  const jvgen::Race& r = *without;
  EXPECT_TRUE(screenHas("※ " + GetJomei(r.jo) + std::to_string(r.raceNo) + "Rの発走時刻が不正なため対象外としました（1575）"));
  for (const _RaceKanriWork& e : run().RaceKanri) EXPECT_FALSE(e.JoCode == r.jo && e.RaceNo == r.raceNo);
  EXPECT_FALSE(service.boughtLines().empty());
  for (const std::string& line : service.boughtLines()) EXPECT_NE(line.substr(5, 4), r.jo + twoDigits(r.raceNo)) << line;
}

// Scratched horses and those whose jockey was changed are not bought, a race whose post time was put back is
// processed once at its new time, a race moved to another track is left out with a notice, and a dead heat
// pays both thirds.
TEST_F(AutoHandleVariedRaceDay, ChangesOfTheDay) {
  playDay();
  int moved = 0;
  for (const jvgen::Race& r : driver.day().races) {
    if (!linked(r) || r.postDelay == 0) continue;
    ++moved;
    const DateTime card = RaceDayDriver::cardPostTime(r), post = RaceDayDriver::postTime(r);
    char change[64];
    std::snprintf(change, sizeof change, "（%.2d:%.2d→%.2d:%.2d）", card.hour, card.minute, post.hour, post.minute);
    EXPECT_EQ(screenEndingWith(GetJomei(r.jo) + std::to_string(r.raceNo) + "Rの発走時刻変更を確認" + change).size(),
              1u);
  }
  EXPECT_GT(moved, 0);
}

// A rehearsal with the test-mode box checked: every race is taken up as on the day, but nothing is bought and
// nothing is checked; each account's merged list and the end are mailed as tests, and the computer is still
// switched off.
TEST_F(AutoHandleRaceDay, TestModeRehearsesTheDayWithoutBuying) {
  startDay(true);
  if (HasFatalFailure()) return;
  TAutoHandleRun& r = run();
  EXPECT_TRUE(r.TestMode);
  runDay();
  ASSERT_TRUE(r.StopFlag) << "the run did not end";

  EXPECT_TRUE(service.boughtLines().empty());
  EXPECT_TRUE(service.journalLines("bet").empty());
  EXPECT_FALSE(fs::exists(home.appFile("TohyoLog/" + std::to_string(day.year))));
  EXPECT_TRUE(screenEndingWith("R 的中判定完了").empty());
  EXPECT_EQ(r.HaraimodoshiGokei, twrt::Yen{0});
  EXPECT_EQ(r.KonyuKingakuGokei, twrt::Yen{0});

  // Each race is marked checked once its hit-check time has come; the run ends at the pass after the last.
  const std::string mmdd = twoDigits(day.month) + "/" + twoDigits(day.day);
  std::multiset<std::string> expectedSubjects{mmdd + "自動運転　テスト"};
  std::size_t taken = 0;
  DateTime last{};
  for (const jvgen::Race& race : driver.day().races) {
    if (!linked(race)) continue;
    ++taken;
    last = std::max(last, RaceDayDriver::postTime(race).addSeconds(buys(race) ? 10 * 60 : -3 * 60));
    // The merged list of each account that has lines.
    if (buysA(race)) expectedSubjects.insert(mmdd + raceName(race) + "_1 投票　テスト");
    if (buysB(race)) expectedSubjects.insert(mmdd + raceName(race) + "_2 投票　テスト");
  }
  EXPECT_EQ(screenEndingWith("の投票処理").size(), taken);
  EXPECT_GE(clock.now(), last);
  EXPECT_LE(clock.now(), last.addSeconds(3 * 60 + 10));
  for (const _RaceKanriWork& e : r.RaceKanri)
    if (e.LinkCount > 0) {
      EXPECT_TRUE(e.Done && e.TekichuDone) << e.JoCode << int{e.RaceNo};
    }

  std::multiset<std::string> subjects;
  for (const SmtpMessage& m : mails->server->messages()) {
    const Mail mail(m.data);
    subjects.insert(mail.subject());
    if (mail.subject() != mmdd + "自動運転　テスト") {
      EXPECT_NE(mail.text().find("合計件数："), std::string::npos) << mail.text();
    }
  }
  EXPECT_EQ(subjects, expectedSubjects);
  EXPECT_TRUE(screenHas("全レースの処理を完了"));
  EXPECT_EQ(recordedPower().calls, 1);
}

// キャンセル in the middle of the day ends the run at the next tick: no end mail, no power-off, the window idle.
TEST_F(AutoHandleRaceDay, CancelEndsTheRunAtTheNextTick) {
  startDay(false);
  if (HasFatalFailure()) return;
  TAutoHandleRun& r = run();
  while (clock.now() < DateTime{day, 12, 0, 0, 0}) tick();
  ASSERT_FALSE(r.StopFlag);
  const std::size_t processed = screenEndingWith("の投票処理").size();
  EXPECT_GT(processed, 0u);
  const std::size_t mailed = mails->server->messages().size();
  clickButton(win->btnCancel);
  EXPECT_FALSE(r.StopFlag);  // taken up by the tick
  tick();
  QApplication::processEvents();
  EXPECT_TRUE(r.StopFlag);
  EXPECT_EQ(screenEndingWith("キャンセルされました").size(), 1u);
  EXPECT_EQ(screenEndingWith("の投票処理").size(), processed);
  EXPECT_FALSE(screenHas("全レースの処理を完了"));
  EXPECT_EQ(mails->server->messages().size(), mailed);
  EXPECT_EQ(win->RunState(), TAutoHandleState::Idle);
  EXPECT_FALSE(win->timAuto->isActive());
  EXPECT_EQ(recordedPower().calls, 0);
}

// The vote-log folder is full when the day's first buying race is bought: the purchase is not recorded and the run
// ends. The user frees the disk and presses 開始 again before the race's post time: the race is not bought again,
// its rows reach the history, and the day runs to its end with every line bought, recorded and checked once.
TEST_F(AutoHandleRaceDay, AFullVoteLogFolderThenAnotherStartBuysEveryRaceOnce) {
  startDay(false);
  if (HasFatalFailure()) return;
  TAutoHandleRun& r = run();
  r.AutoConfig.Shutdown = false;  // the window stays open for the second start
  const jvgen::Race* first = nullptr;
  for (const jvgen::Race& race : driver.day().races)
    if (buys(race) && (!first || RaceDayDriver::postTime(race) < RaceDayDriver::postTime(*first))) first = &race;
  ASSERT_NE(first, nullptr);
  {
    FullDisk disk(FullDisk::folder(home.appFile("TohyoLog")));
    for (int ticks = 0; !r.StopFlag && ticks < 4000; ++ticks) tick();
  }
  ASSERT_TRUE(r.StopFlag);
  EXPECT_LT(clock.now(), RaceDayDriver::postTime(*first));
  EXPECT_TRUE(screenHas("購入を投票ログに記録できなかったため、これ以上投票しません（" +
                        GetJomei(first->jo) + std::to_string(first->raceNo) + "R "))
      << ::testing::PrintToString(run().AutoLog.Lines());
  const std::vector<std::string> soldBefore = service.boughtLines();
  ASSERT_FALSE(soldBefore.empty());

  dialogs.answer(MsgResult::Yes);
  clickButton(win->btnStart);
  ASSERT_EQ(win->RunState(), TAutoHandleState::Running) << ::testing::PrintToString(dialogs.texts());
  EXPECT_TRUE(screenHas(GetJomei(first->jo) + std::to_string(first->raceNo) + "R 購入済みのため投票しません"));
  runDay();
  ASSERT_TRUE(r.StopFlag);
  EXPECT_TRUE(screenHas("全レースの処理を完了"));

  const std::vector<std::string> expected = expectedLines();
  std::vector<std::string> sold = service.boughtLines();
  std::sort(sold.begin(), sold.end());
  EXPECT_EQ(sold, expected);
  EXPECT_EQ(historyLines(), expected);
  twrt::Yen payouts, spent;
  for (const std::string& line : expected) {
    payouts += twrt::Yen{driver.Payout(line)};
    spent += twrt::Yen{100 * std::stoi(line.substr(65, 5))};
  }
  EXPECT_EQ(r.HaraimodoshiGokei, payouts);
  EXPECT_EQ(r.KonyuKingakuGokei, spent);
  EXPECT_TRUE(fs::is_empty(home.appFile("KonyuKiroku")));
}

// The purchase-record folder is full when the day's first buying race is due: nothing is bought, and the screen
// log, the event log and the end mail say so, naming the race, the account and the reason. No purchase mail goes
// for the call that was never made.
TEST_F(AutoHandleRaceDay, AFullRecordFolderEndsTheRunSayingNothingWasBought) {
  startDay(false);
  if (HasFatalFailure()) return;
  TAutoHandleRun& r = run();
  const jvgen::Race* first = nullptr;
  for (const jvgen::Race& race : driver.day().races)
    if (buys(race) && (!first || RaceDayDriver::postTime(race) < RaceDayDriver::postTime(*first))) first = &race;
  ASSERT_NE(first, nullptr);
  {
    FullDisk disk(FullDisk::folder(KonyuKirokuFolder(home.app())));
    runDay();
  }
  ASSERT_TRUE(r.StopFlag);
  EXPECT_LT(clock.now(), RaceDayDriver::postTime(*first));
  EXPECT_TRUE(service.boughtLines().empty());

  const std::string name = GetJomei(first->jo) + std::to_string(first->raceNo) + "R " +
                           (buysA(*first) ? "口座1（メイン）" : "口座2（サブ）");
  const std::string reason = "購入記録を書き込めなかったため購入せず、これ以上投票しません（" + name + " " +
                             KonyuKirokuFolder(home.app()) + "/";
  const std::vector<std::string> ended = screenEndingWith("））");
  ASSERT_EQ(ended.size(), 1u) << ::testing::PrintToString(r.AutoLog.Lines());
  EXPECT_TRUE(ended[0].starts_with(reason)) << ended[0];
  EXPECT_NE(ended[0].find("ファイルに書き込めません（"), std::string::npos) << ended[0];
  for (const std::string& l : r.AutoLog.Lines()) {
    EXPECT_EQ(l.find("投票ログに記録できなかった"), std::string::npos) << l;
    EXPECT_EQ(l.find("投票結果 ……"), std::string::npos) << l;
  }

  // The event log: the purchase not made, with the race, the account and the reason.
  std::size_t entries = 0;
  for (const std::string& l : log.lines()) {
    if (l.find("処理 : 自動運転 - 購入記録出力") == std::string::npos) continue;
    ++entries;
    EXPECT_NE(l.find("内容 : " + KonyuKirokuFolder(home.app()) + "/"), std::string::npos) << l;
    EXPECT_NE(l.find("詳細 : 購入記録を書き込めなかったため購入しませんでした : " + name), std::string::npos) << l;
  }
  EXPECT_EQ(entries, 1u);

  // Only the end mail: it holds the end reason of the screen log.
  const std::string mmdd = twoDigits(day.month) + "/" + twoDigits(day.day);
  std::vector<std::string> subjects;
  std::string endBody;
  for (const SmtpMessage& m : mails->server->messages()) {
    const Mail mail(m.data);
    subjects.push_back(mail.subject());
    if (mail.subject() == mmdd + "自動運転") endBody = mail.text();
  }
  EXPECT_EQ(subjects, std::vector<std::string>{mmdd + "自動運転"});
  EXPECT_NE(endBody.find("自動運転終了\r\n" + ended[0] + "\r\n"), std::string::npos) << endBody;
}

// A loss bound of 3000 ends the run once purchases exceed payouts by 3,000 yen, not at the first tick: the
// reason is logged and mailed, and the computer is switched off.
TEST_F(AutoHandleRaceDay, LossBoundEndsTheRunAndSwitchesOff) {
  startDay(false, "3000");
  if (HasFatalFailure()) return;
  TAutoHandleRun& r = run();
  EXPECT_EQ(r.ShushiMinus, twrt::Yen{3000});
  runDay();
  ASSERT_TRUE(r.StopFlag);
  EXPECT_FALSE(screenEndingWith("の投票処理").empty());
  EXPECT_GE(r.KonyuKingakuGokei - r.HaraimodoshiGokei, twrt::Yen{3000});
  EXPECT_EQ(screenEndingWith("収支（マイナス）が設定額に達しました").size(), 1u);
  EXPECT_FALSE(screenHas("全レースの処理を完了"));
  // The day was not over.
  EXPECT_LT(clock.now(), RaceDayDriver::postTime(driver.day().races.back()));
  const std::string mmdd = twoDigits(day.month) + "/" + twoDigits(day.day);
  std::string endBody;
  for (const SmtpMessage& m : mails->server->messages())
    if (Mail(m.data).subject() == mmdd + "自動運転") endBody = Mail(m.data).text();
  EXPECT_NE(endBody.find("自動運転終了\r\n収支（マイナス）が設定額に達しました"), std::string::npos) << endBody;
  EXPECT_EQ(recordedPower().calls, 1);
}

// Killed after the day's last purchase (the window closed with the run going) and started again four minutes
// after that race's post time: nothing is bought twice, every bought race is hit-checked with its one mail and
// has its one results mail, the totals of the new run are the day's, and it ends with its end mail and the
// power-off once the last hit check is made.
TEST_F(AutoHandleRaceDay, ARestartAfterTheLastPurchaseFinishesTheDayOnce) {
  allSeiseki = true;
  startDay(false);
  if (HasFatalFailure()) return;
  const jvgen::Race* lastBuy = nullptr;
  for (const jvgen::Race& race : driver.day().races)
    if (buys(race) && (!lastBuy || RaceDayDriver::postTime(race) >= RaceDayDriver::postTime(*lastBuy))) lastBuy = &race;
  ASSERT_NE(lastBuy, nullptr);
  const auto done = [&] {
    for (const _RaceKanriWork& e : run().RaceKanri)
      if (e.JoCode == lastBuy->jo && e.RaceNo == lastBuy->raceNo) return e.Done;
    return false;
  };
  while (!done() && !run().StopFlag && clock.now() < RaceDayDriver::postTime(*lastBuy)) tick();
  ASSERT_TRUE(done());
  ASSERT_FALSE(run().StopFlag);

  const std::string mmdd = twoDigits(day.month) + "/" + twoDigits(day.day);
  std::multiset<std::string> subjects;
  std::map<std::string, int> seiseki;  // results mails by their race
  const auto collect = [&] {
    for (const SmtpMessage& m : mails->server->messages()) {
      const Mail mail(m.data);
      if (mail.subject() == mmdd + "成績情報")
        ++seiseki[mail.text().substr(0, mail.text().find("R") + 1)];
      else
        subjects.insert(mail.subject());
    }
  };
  collect();
  mails.reset();
  CloseWindow();

  clock.set(RaceDayDriver::postTime(*lastBuy).addSeconds(4 * 60));
  driver.Serve(clock.now());
  dialogs.prompts.clear();
  startDay(false);
  if (HasFatalFailure()) return;
  std::string question;
  for (const auto& p : dialogs.prompts)
    if (p.buttons == MsgButtons::YesNo) question = p.text;
  EXPECT_NE(question.find("的中判定待ちの購入済みレース数： "), std::string::npos) << question;
  TAutoHandleRun& r = run();
  runDay();
  ASSERT_TRUE(r.StopFlag) << "the run did not end";
  collect();

  const std::vector<std::string> expected = expectedLines();
  std::vector<std::string> bought = service.boughtLines();
  std::sort(bought.begin(), bought.end());
  EXPECT_EQ(bought, expected);
  twrt::Yen payouts, stakes;
  for (const std::string& line : expected) {
    payouts += twrt::Yen{driver.Payout(line)};
    stakes += twrt::Yen{100 * std::stoll(line.substr(65, 5))};
  }
  EXPECT_EQ(r.HaraimodoshiGokei, payouts);
  EXPECT_EQ(r.TohyoRuikei, stakes);
  EXPECT_EQ(r.KonyuKingakuGokei, stakes);

  std::multiset<std::string> expectedSubjects{mmdd + "自動運転"};
  for (const jvgen::Race& race : driver.day().races) {
    if (!buys(race)) continue;
    expectedSubjects.insert(mmdd + raceName(race) + " 投票");
    expectedSubjects.insert(mmdd + raceName(race) + " 成績");
    EXPECT_EQ(seiseki[raceName(race)], 1) << raceName(race);
  }
  EXPECT_EQ(subjects, expectedSubjects);
  for (const auto& [race, count] : seiseki) EXPECT_LE(count, 1) << race;
  EXPECT_TRUE(screenHas("全レースの処理を完了"));
  EXPECT_EQ(recordedPower().calls, 1);
  std::vector<std::string> errors;
  for (const std::string& l : log.lines())
    if (l.find("エラー : ") != std::string::npos) errors.push_back(l);
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
}

namespace {

// The day's first buying race, bought by the first condition alone (account 1), and its lines.
struct FirstPurchase {
  const jvgen::Race* race = nullptr;
  std::vector<std::string> lines;
  twrt::Yen yen;
};

struct AutoHandleLostAnswer : AutoHandleRaceDay {
  FirstPurchase first;
  std::string name;  // its race and account as the texts name them

  void SetUp() override {
    for (const jvgen::Race& r : driver.day().races)
      if (buys(r) && (!first.race || RaceDayDriver::postTime(r) < RaceDayDriver::postTime(*first.race)))
        first.race = &r;
    ASSERT_NE(first.race, nullptr);
    ASSERT_FALSE(buysB(*first.race));
    first.lines = linesOf(*first.race);
    first.yen = stake(*first.race);
    ASSERT_FALSE(first.lines.empty());
    name = GetJomei(first.race->jo) + std::to_string(first.race->raceNo) + "R 口座1（メイン） " +
           fmt::thousands(first.yen.value) + "円";
    // The first bet raises after it went out; the later ones work.
    service.script("bet", "Fault", "応答がありません").script("bet", "Times", "1");
  }

  // The lines the day buys but for those of the first race.
  std::vector<std::string> afterFirst() const {
    std::vector<std::string> out;
    for (const std::string& line : expectedLines())
      if (std::find(first.lines.begin(), first.lines.end(), line) == first.lines.end()) out.push_back(line);
    return out;
  }
  // What the lost call's run shows: the race counted as bought, the texts of the screen log and the mails.
  void expectTold() {
    TAutoHandleRun& r = run();
    const std::string told = TAutoTohyo::KaitoFumeiText(name);
    EXPECT_TRUE(screenHas("※ " + told)) << ::testing::PrintToString(r.AutoLog.Lines());
    EXPECT_TRUE(screenHas(std::string("投票結果 …… ") + TAutoTohyo::kKaitoFumeiResult));
    EXPECT_FALSE(screenHas(TAutoTohyo::kNoPurchaseCaption));
    EXPECT_TRUE(screenHas("投票金額 = " + YenText(first.yen)));
    _RaceKanriWork& e = entry(*first.race);
    EXPECT_TRUE(e.Done);
    EXPECT_TRUE(e.TekichuDone);  // no row to check
    EXPECT_EQ(e.RaceKingaku, first.yen);
    EXPECT_EQ(e.Ipat[1].Kingaku, first.yen);
    EXPECT_EQ(r.KaitoFumei, std::vector<std::string>{name});
    // The purchase mail of the race: the result and the race's amount.
    const std::vector<std::string> tohyo = bodies(mmdd() + raceName(*first.race) + " 投票");
    ASSERT_EQ(tohyo.size(), 1u);
    EXPECT_NE(tohyo[0].find(std::string(TAutoTohyo::kKaitoFumeiResult) + "\r\n" + told), std::string::npos)
        << tohyo[0];
    EXPECT_NE(tohyo[0].find(r.KaimeLineText("投票計", first.yen)), std::string::npos) << tohyo[0];
    // The end mail.
    const std::vector<std::string> end = bodies(mmdd() + "自動運転");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_NE(end[0].find("購入金額が設定額に達しました\r\n※ " + told), std::string::npos) << end[0];
  }

  // 開始 once more with no cap, the record answered as `choice` in the list of purchases to check: the list says
  // the answer was lost.
  void startAgain(std::size_t choice) {
    konyuJogen.clear();
    dialogs.prompts.clear();
    dialogs.choiceListPrompts.clear();
    dialogs.answers.clear();
    dialogs.answerChoiceList({choice});
    startDay(false);
    run().AutoConfig.Shutdown = false;
    ASSERT_EQ(dialogs.choiceListPrompts.size(), 1u);
    const ChoiceList& list = dialogs.choiceListPrompts[0].list;
    EXPECT_TRUE(list.text.starts_with(TAutoHandleStart::kKakuninText)) << list.text;
    ASSERT_EQ(list.items.size(), 1u);
    const std::vector<std::string>& item = list.items[0];
    EXPECT_EQ(item[1] + " " + item[2] + " " + item[3], name);
    EXPECT_EQ(item[4], std::string(TAutoHandleStart::kKakuninFumei) + "（" + kKaitoLostText + "）");
    EXPECT_EQ(list.text.find(kShuryoText), std::string::npos) << list.text;
  }
};

}  // namespace

// A cap of exactly what the lost call sent ends the run after that race: nothing more is bought. Started again
// after a restart, the box says the answer was lost; left to check later, the race is not bought, and the others
// are, each once.
TEST_F(AutoHandleLostAnswer, TheCapReachedByTheLostCallEndsTheRunAndARestartDoesNotBuyItsRace) {
  konyuJogen = std::to_string(first.yen.value);
  startDay(false);
  if (HasFatalFailure()) return;
  run().AutoConfig.Shutdown = false;
  runDay();
  ASSERT_TRUE(run().StopFlag);
  EXPECT_LT(clock.now(), RaceDayDriver::postTime(*first.race));
  EXPECT_EQ(run().KonyuKingakuGokei, first.yen);
  EXPECT_EQ(run().TohyoRuikei, first.yen);
  EXPECT_TRUE(sold().empty());
  EXPECT_EQ(screenEndingWith("購入金額が設定額に達しました").size(), 1u);
  expectTold();
  EXPECT_EQ(ReadKonyuKiroku(home.app()).size(), 1u);

  mails.reset();
  CloseWindow();
  startAgain(TAutoHandleStart::Atode);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(screenHas(GetJomei(first.race->jo) + std::to_string(first.race->raceNo) + "R 購入済みのため投票しません"));
  EXPECT_EQ(entry(*first.race).RaceKingaku, first.yen);
  runDay();
  ASSERT_TRUE(run().StopFlag);
  EXPECT_EQ(sold(), afterFirst());
  EXPECT_EQ(ReadKonyuKiroku(home.app()).size(), 1u);
}

// A cap one yen above it lets the next buying race be bought, and then ends the run. 開始 again in the same
// program says the answer was lost; settled as not bought the record goes, and the race, whose post time has
// passed, is not bought.
TEST_F(AutoHandleLostAnswer, TheNextRaceIsBoughtBelowTheCapAndASecondStartSaysTheAnswerWasLost) {
  konyuJogen = std::to_string(first.yen.value + 1);
  startDay(false);
  if (HasFatalFailure()) return;
  run().AutoConfig.Shutdown = false;
  runDay();
  ASSERT_TRUE(run().StopFlag);
  const jvgen::Race* second = nullptr;
  for (const jvgen::Race& r : driver.day().races)
    if (buys(r) && &r != first.race &&
        (!second || RaceDayDriver::postTime(r) < RaceDayDriver::postTime(*second)))
      second = &r;
  ASSERT_NE(second, nullptr);
  std::vector<std::string> secondLines;
  twrt::Yen secondYen;
  const std::string key = twoDigits(day.month) + twoDigits(day.day) + second->jo + twoDigits(second->raceNo);
  for (const std::string& line : expectedLines())
    if (line.substr(1, 8) == key) {
      secondLines.push_back(line);
      secondYen += twrt::Yen{100 * std::stoll(line.substr(65, 5))};
    }
  EXPECT_EQ(sold(), secondLines);
  EXPECT_EQ(run().KonyuKingakuGokei, first.yen + secondYen);
  expectTold();

  if (clock.now() < RaceDayDriver::postTime(*first.race).addSeconds(60)) {
    clock.set(RaceDayDriver::postTime(*first.race).addSeconds(60));
    driver.Serve(clock.now());
  }
  startAgain(TAutoHandleStart::KonyuSarenai);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(ReadKonyuKiroku(home.app()).empty());
  runDay();
  ASSERT_TRUE(run().StopFlag);
  EXPECT_EQ(sold(), afterFirst());
}

namespace {

// Runs started again on the race day.
struct AutoHandleRestartDay : AutoHandleRaceDay {
  enum Field { Jogen, Plus, Minus };

  // When a race is due: the first tick after it.
  static DateTime shoriJikoku(const jvgen::Race& r) { return RaceDayDriver::postTime(r).addSeconds(-3 * 60); }
  // What the day's lines of a race pay.
  Yen pay(const jvgen::Race& r) const {
    Yen yen;
    for (const std::string& line : linesOf(r)) yen += Yen{driver.Payout(line)};
    return yen;
  }
  // The first race bought by the first condition alone that `accepts`, and the buying race after it.
  std::pair<const jvgen::Race*, const jvgen::Race*> racesWhere(const std::function<bool(const jvgen::Race&)>& accepts) {
    return racePairWhere([&](const jvgen::Race& r, const jvgen::Race&) { return accepts(r); });
  }
  // The same with the buying race after it, where `accepts` takes the pair.
  std::pair<const jvgen::Race*, const jvgen::Race*> racePairWhere(
      const std::function<bool(const jvgen::Race&, const jvgen::Race&)>& accepts) {
    std::vector<const jvgen::Race*> buying;
    for (const jvgen::Race& r : driver.day().races)
      if (buys(r)) buying.push_back(&r);
    std::stable_sort(buying.begin(), buying.end(), [](const jvgen::Race* a, const jvgen::Race* b) {
      return RaceDayDriver::postTime(*a) < RaceDayDriver::postTime(*b);
    });
    for (std::size_t i = 0; i + 1 < buying.size(); ++i)
      if (!buysB(*buying[i]) && accepts(*buying[i], *buying[i + 1])) return {buying[i], buying[i + 1]};
    return {nullptr, nullptr};
  }
  // Where the screen log first has `text`; past its end when nowhere.
  std::size_t screenIndex(const std::string& text) {
    const std::vector<std::string>& lines = run().AutoLog.Lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(text) != std::string::npos) return i;
    return lines.size();
  }

  // The program started at `t` (the window of an earlier run closed as a kill leaves it) and 開始 pressed with the
  // end condition `field` at `yen`, `choices` answering the list of purchases to check; no power-off unless
  // `shutdown`.
  void startAt(const DateTime& t, Field field, Yen yen, bool shutdown = false,
               const std::vector<std::size_t>& choices = {}) {
    mails.reset();
    CloseWindow();
    host.show();
    clock.set(t);
    driver.Serve(t);
    konyuJogen = shushiPlus = "";
    std::string shushiMinus;
    (field == Jogen ? konyuJogen : field == Plus ? shushiPlus : shushiMinus) = std::to_string(yen.value);
    dialogs.answers.clear();
    dialogs.choiceListAnswers.clear();
    if (!choices.empty()) dialogs.answerChoiceList(choices);
    startDay(false, shushiMinus);
    run().AutoConfig.Shutdown = shutdown;
  }
  // The run, just started again, ends at its first tick with `riyu`, its end mail and the power-off, and buys
  // nothing.
  void expectEndsAtOnce(const std::string& riyu) {
    const std::size_t bets = service.journalLines("bet").size();
    const DateTime from = clock.now();
    recordedPower().reset();
    runDay();
    ASSERT_TRUE(run().StopFlag);
    EXPECT_EQ(clock.now(), from.addSeconds(10));
    EXPECT_EQ(service.journalLines("bet").size(), bets);
    EXPECT_TRUE(screenEndingWith("の投票処理").empty());
    EXPECT_EQ(screenEndingWith(riyu).size(), 1u);
    const std::vector<std::string> ended = bodies(mmdd() + "自動運転");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NE(ended[0].find("\r\n自動運転終了\r\n" + riyu), std::string::npos) << ended[0];
    EXPECT_EQ(recordedPower().calls, 1);
  }
};

struct BoundCase {
  const char* name;
  AutoHandleRestartDay::Field field;
  const char* riyu;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

struct AutoHandleRestartOnABound : AutoHandleRestartDay, ::testing::WithParamInterface<BoundCase> {};

}  // namespace

// A run ends on its purchase cap, its loss bound, or its profit bound after a hit. 開始 again with the same bound as
// the next buying race is due: nothing more is bought, and the run ends at its first tick with the bound's message,
// its end mail and the power-off, the hit check that came due since counted; with a bound a yen above the day's
// figures the race is bought.
TEST_P(AutoHandleRestartOnABound, NothingIsBoughtWhileTheDaysFiguresMeetTheBound) {
  const Field field = GetParam().field;
  const std::string riyu = GetParam().riyu;
  // The race whose purchase or hit check meets the bound, exactly once it is checked.
  const auto [race, next] = racesWhere(
      [&](const jvgen::Race& r) { return field == Jogen || (field == Minus ? pay(r) < stake(r) : pay(r) > stake(r)); });
  ASSERT_NE(race, nullptr);
  const Yen bound = field == Jogen   ? stake(*race)
                    : field == Minus ? stake(*race) - pay(*race)
                                     : pay(*race) - stake(*race);
  ASSERT_LT(RaceDayDriver::postTime(*race).addSeconds(10 * 60), shoriJikoku(*next));

  // Started a minute before the race is due, the run ends on the bound once the race is bought, or checked.
  startAt(shoriJikoku(*race).addSeconds(-60), field, bound);
  if (HasFatalFailure()) return;
  runDay();
  ASSERT_TRUE(run().StopFlag);
  EXPECT_LT(clock.now(), shoriJikoku(*next));
  ASSERT_EQ(screenEndingWith(riyu).size(), 1u);
  std::vector<std::string> bought = linesOf(*race);
  ASSERT_EQ(sold(), bought);

  startAt(shoriJikoku(*next).addSeconds(5), field, bound, true);
  if (HasFatalFailure()) return;
  expectEndsAtOnce(riyu);
  EXPECT_EQ(sold(), bought);
  EXPECT_EQ(run().KonyuKingakuGokei, stake(*race));
  EXPECT_EQ(run().HaraimodoshiGokei, pay(*race));

  startAt(clock.now(), field, bound + Yen{1});
  if (HasFatalFailure()) return;
  for (int ticks = 0; !entry(*next).Done && !run().StopFlag && ticks < 100; ++ticks) tick();
  EXPECT_TRUE(screenHas(raceName(*next) + "の投票処理"));
  for (const std::string& line : linesOf(*next)) bought.push_back(line);
  std::sort(bought.begin(), bought.end());
  EXPECT_EQ(sold(), bought);
  // The cap and the loss bound, met again by that purchase, end the run after it, as ever.
  EXPECT_EQ(run().StopFlag, field != Plus);
  EXPECT_EQ(screenEndingWith(riyu).size(), field != Plus ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, AutoHandleRestartOnABound,
    ::testing::Values(BoundCase{"PurchaseCap", AutoHandleRestartDay::Jogen, TAutoHandleTimer::kJogen},
                      BoundCase{"LossBound", AutoHandleRestartDay::Minus, TAutoHandleTimer::kMinus},
                      BoundCase{"ProfitBound", AutoHandleRestartDay::Plus, TAutoHandleTimer::kPlus}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

namespace {

struct KakuninCase {
  const char* name;
  AutoHandleRestartDay::Field field;
};
void PrintTo(const KakuninCase& c, std::ostream* os) { *os << c.name; }

// A hit of the first condition bought through account 2 as well; the answer of the second call is lost, and the
// run hit-checks the race on the rows of the first.
struct AutoHandleRestartAfterAConfirmation : AutoHandleRestartDay, ::testing::WithParamInterface<KakuninCase> {
  const jvgen::Race* race = nullptr;
  const jvgen::Race* next = nullptr;
  void SetUp() override {
    std::tie(race, next) = racesWhere([&](const jvgen::Race& r) { return pay(r) > stake(r); });
    ASSERT_NE(race, nullptr);
    ASSERT_LT(RaceDayDriver::postTime(*race).addSeconds(10 * 60), shoriJikoku(*next));
    extraJoken = jokenText(Kakeshiki::Tansho, race->jo, std::to_string(race->raceNo), std::to_string(race->raceNo), "",
                           "100", 2);
    service.script("bet", "Fault", "応答がありません").script("bet", "After", "1").script("bet", "Times", "1");
  }
};

}  // namespace

// The race's purchase confirmed as bought at 開始 as the next buying race is due: the start's figures (the whole
// purchase, the race not yet checked) meet the loss bound, those of the re-check it asks for meet the profit bound.
// The race is checked again before anything is bought: the profit bound ends the run at its first tick, nothing
// bought; the loss bound no longer holds, and the next race is bought after the re-check.
TEST_P(AutoHandleRestartAfterAConfirmation, TheRecheckCountsBeforeTheNextPurchase) {
  const Field field = GetParam().field;
  startAt(shoriJikoku(*race).addSeconds(-60), Jogen, Yen{});
  if (HasFatalFailure()) return;
  for (int ticks = 0; !entry(*race).TekichuDone && ticks < 200; ++ticks) tick();
  ASSERT_TRUE(entry(*race).TekichuDone);
  ASSERT_FALSE(run().StopFlag);
  ASSERT_EQ(run().KaitoFumei.size(), 1u);
  ASSERT_EQ(run().HaraimodoshiGokei, pay(*race));

  const Yen whole = pay(*race) + pay(*race), bought = stake(*race) + stake(*race);
  const Yen bound = field == Plus ? whole - bought : bought;
  startAt(shoriJikoku(*next).addSeconds(5), field, bound, true, {TAutoHandleStart::KonyuSareta});
  if (HasFatalFailure()) return;
  const std::string jo = GetJomei(race->jo) + std::to_string(race->raceNo) + "R ";
  EXPECT_TRUE(screenHas(jo + "的中判定の後に投票履歴の行が変わったため、的中判定をやり直します（前回の払戻金額 " +
                        fmt::thousands(pay(*race).value) + "円）"));
  EXPECT_EQ(run().KonyuKingakuGokei, bought);
  EXPECT_EQ(run().HaraimodoshiGokei, Yen{});
  std::vector<std::string> sales = sold();
  const std::string yarinaoshi = jo + "的中判定をやり直しました（払戻金額 " + fmt::thousands(pay(*race).value) +
                                 "円 → " + fmt::thousands(whole.value) + "円）";
  if (field == Plus) {
    expectEndsAtOnce(TAutoHandleTimer::kPlus);
    EXPECT_TRUE(screenHas(yarinaoshi));
  } else {
    for (int ticks = 0; !entry(*next).Done && !run().StopFlag && ticks < 100; ++ticks) tick();
    EXPECT_FALSE(run().StopFlag);
    const std::size_t konyu = screenIndex(raceName(*next) + "の投票処理");
    EXPECT_LT(konyu, run().AutoLog.Lines().size());
    EXPECT_LT(screenIndex(yarinaoshi), konyu);
    for (const std::string& line : linesOf(*next)) sales.push_back(line);
    std::sort(sales.begin(), sales.end());
    EXPECT_EQ(sold(), sales);
  }
  EXPECT_EQ(run().HaraimodoshiGokei, whole);
}

INSTANTIATE_TEST_SUITE_P(Bounds, AutoHandleRestartAfterAConfirmation,
                         ::testing::Values(KakuninCase{"ProfitBound", AutoHandleRestartDay::Plus},
                                           KakuninCase{"LossBound", AutoHandleRestartDay::Minus}),
                         [](const ::testing::TestParamInfo<KakuninCase>& info) {
                           return std::string(info.param.name);
                         });

namespace {

// Where a run ends on its bound before the hit-check pass of its tick: at the check before a purchase at the first
// tick of a run started again (the pass due), at that check later in a run (passes an hour and a half apart, so
// not due), or at the end check after that purchase (the pass not due).
enum class EndStep { CheckAtRestart, CheckBeforeAPurchase, AfterAPurchase };

struct EndCase {
  const char* name;
  EndStep step;
  AutoHandleRestartDay::Field field;
  const char* riyu;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

struct AutoHandleEndBeforeThePass : AutoHandleRestartDay, ::testing::WithParamInterface<EndCase> {
  std::map<std::string, int> seiseki;  // results mails by their race, over the runs

  AutoHandleEndBeforeThePass() { allSeiseki = true; }
  void countSeiseki() {
    if (!mails) return;
    for (const std::string& text : bodies(mmdd() + "成績情報")) ++seiseki[text.substr(0, text.find("R") + 1)];
  }
  // The races of the run whose hit-check time has come.
  std::map<std::string, int> checkable() {
    std::map<std::string, int> out;
    for (const _RaceKanriWork& e : run().RaceKanri) {
      if (e.JoCode.empty()) break;
      if (DateTime{day, e.HassoHour, e.HassoMinute, 0, 0}.addSeconds(10 * 60) <= clock.now())
        out[GetJomei(e.JoCode) + twoDigits(e.RaceNo) + "R"] = 1;
    }
    return out;
  }
};

}  // namespace

// The run ends on its bound before the pass of its tick: each race of the run whose hit-check time has come still
// has its one results mail, before the end mail, the time of the last pass left as it was; 開始 again mails none of
// them twice. Nothing is bought while the bound holds.
TEST_P(AutoHandleEndBeforeThePass, EveryRaceCheckedHasItsResultsMailOnce) {
  const EndCase& c = GetParam();
  const Field field = c.field;
  const auto [race, next] = racePairWhere([&](const jvgen::Race& r, const jvgen::Race& n) {
    if (field == Plus) return pay(r) > stake(r);
    if (field == Minus) return c.step == EndStep::AfterAPurchase ? pay(r) < stake(n) : pay(r) < stake(r);
    return true;
  });
  ASSERT_NE(race, nullptr);
  ASSERT_LT(RaceDayDriver::postTime(*race).addSeconds(10 * 60), shoriJikoku(*next));
  // Met once the race is checked, or once the next race is bought after it.
  Yen bound = field == Jogen ? stake(*race) : field == Minus ? stake(*race) - pay(*race) : pay(*race) - stake(*race);
  if (c.step == EndStep::AfterAPurchase) bound += stake(*next);
  ASSERT_GT(bound, Yen{});
  std::vector<std::string> bought = linesOf(*race);

  if (c.step == EndStep::CheckAtRestart) {
    // Closed once the race is bought, before its hit check; 開始 again as the next race is due.
    startAt(shoriJikoku(*race).addSeconds(-60), Jogen, Yen{});
    if (HasFatalFailure()) return;
    for (int ticks = 0; !entry(*race).Done && ticks < 100; ++ticks) tick();
    ASSERT_TRUE(entry(*race).Done);
    ASSERT_FALSE(run().StopFlag);
    countSeiseki();
    startAt(shoriJikoku(*next).addSeconds(5), field, bound, true);
    if (HasFatalFailure()) return;
    const DateTime lastPass = run().LastTekichuHantei;
    expectEndsAtOnce(c.riyu);
    EXPECT_EQ(run().LastTekichuHantei, lastPass);
  } else {
    tekichuHanteiSpan = 90;
    startAt(shoriJikoku(*race).addSeconds(-60), field, bound);
    if (HasFatalFailure()) return;
    const DateTime lastPass = run().LastTekichuHantei;
    ASSERT_LT(shoriJikoku(*next).addSeconds(10), lastPass.addSeconds(90 * 60));
    runDay();
    ASSERT_TRUE(run().StopFlag);
    EXPECT_EQ(run().LastTekichuHantei, lastPass);
    EXPECT_EQ(screenEndingWith(c.riyu).size(), 1u);
    if (c.step == EndStep::AfterAPurchase) {
      for (const std::string& line : linesOf(*next)) bought.push_back(line);
      std::sort(bought.begin(), bought.end());
    }
  }
  EXPECT_EQ(sold(), bought);
  EXPECT_TRUE(entry(*race).TekichuDone);
  EXPECT_TRUE(screenHas(GetJomei(race->jo) + std::to_string(race->raceNo) + "R 的中判定完了"));
  const std::map<std::string, int> expected = checkable();
  EXPECT_EQ(expected.count(raceName(*race)), 1u);
  // Later in a run, a race it did not buy among them.
  if (c.step != EndStep::CheckAtRestart) {
    EXPECT_GT(expected.size(), 1u);
  }
  // The results mails come before the end mail, as the pass's do.
  const std::vector<SmtpMessage> sent = mails->server->messages();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(Mail(sent.back().data).subject(), mmdd() + "自動運転");
  EXPECT_LT(screenIndex("R 成績メール送信完了"), screenIndex(c.riyu));
  countSeiseki();
  EXPECT_EQ(seiseki, expected);

  // 開始 again with the same bound: it ends at its first tick and mails none of them again.
  startAt(clock.now(), field, bound, true);
  if (HasFatalFailure()) return;
  expectEndsAtOnce(c.riyu);
  EXPECT_EQ(sold(), bought);
  countSeiseki();
  EXPECT_EQ(seiseki, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, AutoHandleEndBeforeThePass,
    ::testing::Values(
        EndCase{"PurchaseCapAtTheCheckOfARestart", EndStep::CheckAtRestart, AutoHandleRestartDay::Jogen,
                TAutoHandleTimer::kJogen},
        EndCase{"LossBoundAtTheCheckOfARestart", EndStep::CheckAtRestart, AutoHandleRestartDay::Minus,
                TAutoHandleTimer::kMinus},
        EndCase{"ProfitBoundAtTheCheckOfARestart", EndStep::CheckAtRestart, AutoHandleRestartDay::Plus,
                TAutoHandleTimer::kPlus},
        EndCase{"ProfitBoundAtTheCheckBeforeAPurchase", EndStep::CheckBeforeAPurchase, AutoHandleRestartDay::Plus,
                TAutoHandleTimer::kPlus},
        EndCase{"PurchaseCapAfterAPurchase", EndStep::AfterAPurchase, AutoHandleRestartDay::Jogen,
                TAutoHandleTimer::kJogen},
        EndCase{"LossBoundAfterAPurchase", EndStep::AfterAPurchase, AutoHandleRestartDay::Minus,
                TAutoHandleTimer::kMinus}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });
