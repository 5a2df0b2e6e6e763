// The real-time fetches of the JRA import over a link folder: the day fetches, the chain of
// RequestSokuhoInfo with its day files, the odds fetch, and the guard against a stored import.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "JVGen.h"
#include "TablesJVFixture.h"
#include "datalink/ClassJVImport.h"
#include "datalink/ClassTablesJV.h"
#include "datalink/UnitDataPath.h"
#include "frame/ClassConfig.h"
#include "platform/Db.h"
#include "platform/FileDataLink.h"
#include "platform/ResultCodes.h"
#include "support/FakeWaiter.h"
#include "support/JVRecordBuilder.h"
#include "support/LinkFolderBuilder.h"

using namespace twrt;
namespace tj = twrt::test::jv;
namespace fs = std::filesystem;

namespace {

const Date kDay{2024, 1, 6};
// The key of the day fetches. The odds fetch appends racecourse and race number to it.
const std::string kKey = "20240106";

// Course, meeting and day are fixed, so cards of one day differ by race number and make separate
// rows in the race table.
tj::RA card(int no, char kind = '2') {
  tj::RA r;
  r.dataKubun(kind).makeDate(kDay).race(kDay, "05", no).kaiji(1).nichiji(1).kyori(1600).track(11).hassoJikoku(15, 0);
  return r;
}

// A complete payout record with one win row; zeroFlags fills the flag block so that it does not
// stay blank.
tj::HR payout(int no) {
  tj::HR r;
  r.dataKubun('1').makeDate(kDay).race(kDay, "05", no).kaiji(1).nichiji(1).toroku(8).shusso(8).zeroFlags();
  r.pay(tj::HRBet::Tansho, 1, {3}, 350, 1);
  return r;
}

// Racecourse 05 gives the day file its name, WE05.dat, which the tests look for.
tj::WE weather() {
  tj::WE r;
  r.dataKubun('1').makeDate(kDay).raceDate(kDay).jo("05").kaiji(1).nichiji(1);
  r.happyo(1, 6, 8, 30).henko(1).tenko(1).baba(1, 1).before(0, 0, 0);
  return r;
}

// Racecourse and race number must match the key of the folder the record is put in, such as "0605"
// for course 06, race 5.
tj::O1 odds(const std::string& jo, int no) {
  tj::O1 r;
  r.dataKubun('1').makeDate(kDay).race(kDay, jo, no).kaiji(1).nichiji(1).happyo(1, 6, 14, 30).toroku(8).shusso(8);
  r.hatsubai(7, 7, 7).tansho(1, 35, 1);
  return r;
}

// Stands in for the import window: it keeps the log lines and the button switches in order. onPump
// lets a test call back into the import while a run or fetch is still on the stack.
struct RecordingView : TJVImportView {
  std::vector<std::string> log;
  std::vector<bool> fetching;
  std::function<void()> onPump;
  void AddLog(const std::string& line) override { log.push_back(line); }
  void SetFetching(bool on) override { fetching.push_back(on); }
  void Pump() override {
    if (onPump) onPump();
  }
  // Compares the whole line, not a part of it.
  bool has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

// The import, the link and the folder builder share one directory: what a test puts into the
// folder is what the link answers with, and the journal there shows which calls were made.
struct SokuhoFetch : test::TablesJVFixture {
  test::TempDir linkDir;
  test::LinkFolderBuilder folder{linkDir.path()};
  TConfig config;
  FileDataLink link{LinkKind::JVLink, linkDir.path()};
  RecordingView view;
  test::FakeWaiter waiter{&clock};
  // Declared after the link, configuration and view it is built from, since members are
  // constructed in the order of their declaration.
  TJVImport import{&link, tables, data.dm(), config, view};
  std::vector<std::string> screen;

  SokuhoFetch() {
    config.LoadFromFile();
    // The pause is replaced by nothing, so the tests do not wait in real time.
    tables.SokuhoDay().Pause = [](int) {};
    SetSokuhoScreenLog([this](const std::string& s) { screen.push_back(s); });
  }
  // The screen log is set outside the fixture and its callback captures this object, so it must be
  // taken back before the object is gone.
  ~SokuhoFetch() override { SetSokuhoScreenLog(nullptr); }

  // The real-time opens of the journal, in order ("0B12,20240106").
  std::vector<std::string> opens() const {
    std::vector<std::string> out;
    for (const auto& c : folder.journalCalls())
      if (c.rfind("rtopen(", 0) == 0) out.push_back(c.substr(7, c.size() - 8));
    return out;
  }
  int closes() const {
    const std::string j = folder.journal();
    int n = 0;
    // Steps on by seven, the length of "close()", so that each call is counted once.
    for (size_t p = 0; (p = j.find("close()", p)) != std::string::npos; p += 7) ++n;
    return n;
  }
  int64_t count(db::Connection& con, const char* table) {
    // The name is quoted because the tables have Japanese names.
    db::Query q(con, std::string("SELECT count(*) FROM \"") + table + "\"");
    q.next();
    return q.integer("count(*)");
  }
  int64_t raCount() { return count(data.dm().conRace, tables::RaceShosai); }
  int64_t hrCount() { return count(data.dm().conRace, tables::Haraimodoshi); }
  std::string dayFolder() const { return home.appFile("Sokuho/" + kKey); }
  // Looks for the caption in brackets followed directly by the text. The line may go on after it,
  // so the start of a message is enough.
  bool tagged(const std::string& text) const {
    for (const auto& l : log.lines())
      if (l.find(std::string("[") + kJVLinkCaption + "] " + text) != std::string::npos) return true;
    return false;
  }
};

// Results come first and the weather second. The day files are written when both are through.
TEST_F(SokuhoFetch, ChainOfTheJRALinkThenTheDayFiles) {
  folder.realtime("0B12", kKey, "RA.jvd", {card(1, '5'), card(2, '5')});
  folder.realtime("0B12", kKey, "HR.jvd", {payout(1), payout(2)});
  folder.realtime("0B14", kKey, "WE.jvd", {weather()});
  // The JRA link's chain leaves the cards (0B15) alone.
  folder.realtime("0B15", kKey, "RA.jvd", {card(3)});

  EXPECT_EQ(import.RequestSokuhoInfo(kDay), 0);
  EXPECT_EQ(opens(), (std::vector<std::string>{"0B12," + kKey, "0B14," + kKey}));
  // One close for each open.
  EXPECT_EQ(closes(), 2);
  // Card 3 waits under 0B15; a count of 3 would mean that the chain had asked for it.
  EXPECT_EQ(raCount(), 2);
  EXPECT_EQ(hrCount(), 2);
  EXPECT_TRUE(fs::exists(dayFolder() + "/WE05.dat"));
  EXPECT_TRUE(tagged("速報開催情報取得メソッド"));
  EXPECT_TRUE(tagged("速報系ダウンロード実行（0B12," + kKey + "）"));
  EXPECT_TRUE(view.has("> RA.jvd 2件"));
  EXPECT_TRUE(view.has("> 読込処理終了"));
  EXPECT_EQ(view.fetching, (std::vector<bool>{true, false}));
  // A successful fetch leaves the screen log empty.
  EXPECT_TRUE(screen.empty());
  EXPECT_TRUE(processes().empty());
}

TEST_F(SokuhoFetch, FirstFailureStopsTheChainAndLeavesTheDayFiles) {
  folder.realtime("0B12", kKey, "RA.jvd", {card(1, '5')});
  folder.realtime("0B14", kKey, "WE.jvd", {weather()});
  ASSERT_EQ(import.RequestSokuhoInfo(kDay), 0);
  const std::string earlier = test::readFile(dayFolder() + "/WE05.dat");

  // The script holds for later opens too, until clearScript. The link's -401 does not reach the
  // caller: the result is rc::Invalid and the screen text ends in -900.
  folder.script("rtopen", "Result", "-401");
  EXPECT_EQ(import.RequestSokuhoInfo(kDay), rc::Invalid);
  EXPECT_EQ(opens().size(), 3u);  // two of the first call, then 0B12 only
  EXPECT_EQ(opens().back(), "0B12," + kKey);
  EXPECT_TRUE(tagged("速報レース情報(成績確定後）取得エラー"));
  EXPECT_EQ(screen, (std::vector<std::string>{"速報レース情報(成績確定後）取得エラー：-900"}));
  // The file of the first call is unchanged, so a failed chain does not touch the day files.
  EXPECT_EQ(test::readFile(dayFolder() + "/WE05.dat"), earlier);

  // The second of the chain fails: its text, and still no flush.
  folder.clearScript().script("rtopen", "After", "1").script("rtopen", "Result", "-401");
  // Removed first, so that a file found afterwards could come from nowhere but the failed chain.
  fs::remove(dayFolder() + "/WE05.dat");
  FileDataLink fresh{LinkKind::JVLink, linkDir.path()};
  TJVImport second{&fresh, tables, data.dm(), config, view};
  EXPECT_EQ(second.RequestSokuhoInfo(kDay), rc::Invalid);
  EXPECT_EQ(screen.back(), "速報開催情報(一括)取得エラー：-900");
  EXPECT_FALSE(fs::exists(dayFolder() + "/WE05.dat"));
}

TEST_F(SokuhoFetch, NothingForTheDayFiles) {
  // Records, but none for the day files: the tables are current, the earlier day files stay.
  fs::create_directories(dayFolder());
  test::writeFile(dayFolder() + "/WE05.dat", "earlier\r\n");
  folder.realtime("0B12", kKey, "RA.jvd", {card(1, '5')});
  // 0B14 has no data and its open answers -1. That does not count as a failure, and the records of
  // 0B12 are enough for a result of 0.
  EXPECT_EQ(import.RequestSokuhoInfo(kDay), 0);
  EXPECT_EQ(test::readFile(dayFolder() + "/WE05.dat"), "earlier\r\n");
  EXPECT_EQ(raCount(), 1);
}

TEST_F(SokuhoFetch, DayWithoutRealTimeData) {
  // Every open answers -1: each day fetch is fine, the day as a whole is not.
  EXPECT_EQ(import.GetSokuhoRaceSeiseki(kDay), 0);
  EXPECT_EQ(import.GetSokuhoKaisaiIkkatsu(kDay), 0);
  EXPECT_EQ(import.RequestSokuhoInfo(kDay), rc::Invalid);
  EXPECT_TRUE(screen.empty());
  // Two single fetches and the two of the chain. An open that answers -1 is followed by a close as
  // well, and the chain goes on to its second kind.
  EXPECT_EQ(closes(), 4);
}

TEST_F(SokuhoFetch, DayFetchResults) {
  folder.realtime("0B15", kKey, "RA.jvd", {card(1), card(2)});
  EXPECT_EQ(import.GetSokuhoRace(kDay), 0);
  EXPECT_EQ(raCount(), 2);
  EXPECT_EQ(opens(), (std::vector<std::string>{"0B15," + kKey}));

  // A failed open, and an open that raises (the link is initialised again).
  folder.script("rtopen", "Result", "-502");
  EXPECT_EQ(import.GetSokuhoRace(kDay), rc::Invalid);
  folder.clearScript().script("rtopen", "Fault", "automation error");
  EXPECT_EQ(import.GetSokuhoRace(kDay), rc::Invalid);
  EXPECT_TRUE(tagged("速報系ダウンロード 例外発生"));
  // The fault is still scripted. Called directly, the open reports rc::Exception, which the day
  // fetch above turns into rc::Invalid.
  EXPECT_EQ(import.OpenSokuho("0B15", kKey), rc::Exception);
  EXPECT_EQ(closes(), 3);
}

TEST_F(SokuhoFetch, KindWithoutWriterFailsTheJRARead) {
  // A record the JRA writer has no writer for stops the read; the batch of the fetch goes back.
  tj::O1 oa = odds("05", 1);
  // An otherwise well-formed record whose two letters of kind are changed. It lies between two
  // cards, so the first card has been read when the failure comes.
  std::string wrong = oa;
  wrong.replace(0, 2, "OA");
  folder.realtime("0B12", kKey, "RA.jvd", {card(1, '5'), wrong, card(2, '5')});
  EXPECT_EQ(import.GetSokuhoRaceSeiseki(kDay), rc::Invalid);
  EXPECT_EQ(import.CancelFlag, -1);
  EXPECT_TRUE(view.has("> 読込処理中にエラー"));
  // Not 1: the card read before the failure is taken back with the batch.
  EXPECT_EQ(raCount(), 0);
  EXPECT_FALSE(tables.SokuhoTablesOpen());
}

TEST_F(SokuhoFetch, ReadErrorOfTheLink) {
  folder.realtime("0B12", kKey, "RA.jvd", {card(1, '5')});
  folder.script("read", "Result", "-402");
  EXPECT_EQ(import.GetSokuhoRaceSeiseki(kDay), rc::Invalid);
  EXPECT_TRUE(view.has("> 読込処理中にエラー"));
  bool logged = false;
  // The log line keeps the link's own code, -402, while the caller gets rc::Invalid.
  for (const auto& l : log.lines()) logged |= l.find("JVRead()でエラー発生  -402 （") != std::string::npos;
  EXPECT_TRUE(logged);
}

// The odds key is day, racecourse and race number with two digits each: 20240106, 06 and 5 make
// "202401060605".
TEST_F(SokuhoFetch, OddsOfOneRace) {
  folder.realtime("0B30", kKey + "0605", "O1.jvd", {odds("06", 5)});
  EXPECT_EQ(import.GetSokuhoOdds("06", 5, kDay), 0);
  EXPECT_EQ(opens(), (std::vector<std::string>{"0B30," + kKey + "0605"}));
  EXPECT_TRUE(tagged("速報オッズ取得メソッド"));
  // The file must hold this one record and nothing else: 960 bytes and a single CR LF.
  const std::string line = std::string(odds("06", 5)).substr(0, tj::O1().size() - 2) + "\r\n";
  EXPECT_EQ(test::readFile(datapath::oddsFile(tables.DBPath(), datapath::Org::JRA, "O1", kDay)), line);

  // No odds yet: the open's -1; a broken key is refused before the link is asked.
  EXPECT_EQ(import.GetSokuhoOdds("06", 6, kDay), -1);
  EXPECT_EQ(import.GetSokuhoOdds("6", 5, kDay), rc::Invalid);
  EXPECT_EQ(import.GetSokuhoOdds("06", 100, kDay), rc::Invalid);
  // The two valid keys reached the link. The racecourse with one digit and race 100 did not, as
  // neither fits the two digits of its part.
  EXPECT_EQ(opens().size(), 2u);
  EXPECT_EQ(closes(), 2);
}

TEST_F(SokuhoFetch, StopRequestDoesNotReachALaterFetch) {
  folder.stored("RACE", "20240105090000", "RA.jvd", {card(1), card(2)});
  folder.realtime("0B15", kKey, "RA.jvd", {card(3)});
  // Asks for the stop from within the run, as a click during message handling would.
  view.onPump = [this] { import.RequestStop(); };
  ASSERT_EQ(import.SetParam(TJVImportInput{1, true, "20240101", "000000"}).Result, 0);
  import.Run(1);
  EXPECT_TRUE(view.has("> 読込処理 キャンセル"));
  // Taken away before the fetch, or the callback would ask for a stop again and the flag would
  // prove nothing.
  view.onPump = nullptr;
  EXPECT_EQ(import.CancelFlag, 9);
  EXPECT_EQ(import.GetSokuhoRace(kDay), 0);
  // The fetch resets the 9 left by the cancelled run and so reads to its end.
  EXPECT_EQ(import.CancelFlag, 0);
  EXPECT_TRUE(view.has("> 読込処理終了"));
}

TEST_F(SokuhoFetch, FetchDuringAStoredImportIsRefused) {
  folder.stored("RACE", "20240105090000", "RA.jvd", {card(1), card(2)});
  folder.realtime("0B12", kKey, "RA.jvd", {card(1, '5')});
  std::vector<int> asked;
  // Runs while Run is on the stack, so both fetches meet an import in progress. The check on asked
  // limits this to the first pump.
  view.onPump = [&] {
    if (asked.empty()) {
      asked.push_back(import.RequestSokuhoInfo(kDay));
      asked.push_back(import.GetSokuhoOdds("05", 1, kDay));
    }
  };
  ASSERT_EQ(import.SetParam(TJVImportInput{1, true, "20240101", "000000"}).Result, 0);
  // The refused fetches leave the running import undisturbed.
  EXPECT_EQ(import.Run(1), 0);
  EXPECT_EQ(asked, (std::vector<int>{rc::Invalid, rc::Invalid}));
  EXPECT_TRUE(opens().empty());
  EXPECT_TRUE(tagged("蓄積系データのインポート中のため速報開催情報取得を行いません"));
  EXPECT_TRUE(view.has("全件DBに反映されました"));
  // A refused fetch does not switch the window's button either.
  EXPECT_TRUE(view.fetching.empty());

  // Once the import is over, the same fetch runs.
  view.onPump = nullptr;
  EXPECT_FALSE(import.Importing());
  EXPECT_EQ(import.GetSokuhoRaceSeiseki(kDay), 0);
}

TEST_F(SokuhoFetch, FetchDuringAFetchIsRefused) {
  folder.realtime("0B12", kKey, "RA.jvd", {card(1, '5')});
  folder.realtime("0B14", kKey, "WE.jvd", {weather()});
  std::vector<int> asked;
  view.onPump = [&] {
    // One attempt is enough; later pumps of the same fetch do nothing.
    if (!asked.empty()) return;
    asked.push_back(import.RequestSokuhoInfo(kDay));
    import.SetSabunParam();
    asked.push_back(import.Run(0));  // nor a stored import during a fetch
  };
  EXPECT_EQ(import.RequestSokuhoInfo(kDay), 0);
  EXPECT_EQ(asked, (std::vector<int>{rc::Invalid, rc::Invalid}));
  EXPECT_TRUE(tagged("速報系データの取得中のため蓄積系データのインポートを行いません"));
  EXPECT_FALSE(view.has("中央競馬　蓄積系データのインポート開始"));
  // The two opens belong to the outer chain, which still completes and writes its day files.
  EXPECT_EQ(opens().size(), 2u);
  EXPECT_TRUE(tagged("速報系データの取得中のため速報開催情報取得を行いません"));
  EXPECT_TRUE(fs::exists(dayFolder() + "/WE05.dat"));
}

TEST_F(SokuhoFetch, NormalImportEndsWithTodaysCards) {
  // Today is the fake clock's day.
  const std::string today = "20240108";
  tj::RA todays;
  todays.dataKubun('2').makeDate(kDay).race(Date{2024, 1, 8}, "06", 1).kaiji(1).nichiji(2).kyori(1200).track(23);
  folder.realtime("0B15", today, "RA.jvd", {todays});
  // The default input is the normal import, run as mode 0. No stored data is in the folder, yet
  // the real-time fetch at the end still takes place.
  ASSERT_EQ(import.SetParam(TJVImportInput{}).Result, 0);
  EXPECT_EQ(import.Run(0), 0);
  EXPECT_TRUE(view.has("新規データはありません"));
  EXPECT_EQ(opens(), (std::vector<std::string>{"0B15," + today}));
  EXPECT_EQ(raCount(), 1);
  // Gives the index of a line in the log. A missing line gives the length of the log, which is
  // greater than the index of a line that is there.
  const auto at = [&](const std::string& l) { return std::find(view.log.begin(), view.log.end(), l) - view.log.begin(); };
  EXPECT_LT(at("中央競馬　速報系データのインポート開始"), at("> 読込処理終了"));
  EXPECT_LT(at("> 読込処理終了"), at("中央競馬　速報系データのインポート終了"));
  // The import's own fetch does not tell the window: its button stays off for the whole run.
  EXPECT_TRUE(view.fetching.empty());

  // Modes 1 and 2 make no real-time fetch.
  ASSERT_EQ(import.SetParam(TJVImportInput{1, true, "20240101", "000000"}).Result, 0);
  import.Run(1);
  // Still the one open of the normal import.
  EXPECT_EQ(opens().size(), 1u);
}

// A generated real-time day: after the chain every race of the day has its payouts and every
// racecourse its weather file.
TEST_F(SokuhoFetch, GeneratedRealTimeDay) {
  const Date live{2024, 3, 9};
  jvgen::GenOptions options;
  options.varied = true;
  options.realtimeDay = live;
  jvgen::writeLinkFolder(linkDir.path(), Date{2024, 3, 1}, 10, 7, options);
  EXPECT_EQ(import.RequestSokuhoInfo(live), 0);
  // Generated again with the same seed 7 and the same variation as the folder, so these are the
  // races the link delivers.
  const auto day = jvgen::generateDay(live, 7, true);
  db::Query hr(data.dm().conRace,
               "SELECT count(*) FROM \"払戻\" WHERE \"開催年月日\" = ? AND \"競馬場コード\" = ? AND \"レース番号\" = ?");
  int paid = 0;
  for (const auto& r : day.races) {
    // A cancelled race has no payouts to look for.
    if (r.cancelled) continue;
    hr.bind(1, db::dateValue(r.date)).bind(2, r.jo).bind(3, int64_t{r.raceNo});
    hr.next();
    // Counts a race when it has exactly one payout row, so a row written twice fails as well as a
    // missing one.
    paid += hr.integer("count(*)") == 1;
    // Needed before the next race's values can be bound to the same statement.
    hr.reset();
    EXPECT_TRUE(fs::exists(home.appFile("Sokuho/20240309/WE" + r.jo + ".dat"))) << r.jo;
  }
  // Without this, a day on which all races were cancelled would pass the comparison below with 0
  // on both sides.
  EXPECT_GT(paid, 0);
  EXPECT_EQ(paid, std::count_if(day.races.begin(), day.races.end(), [](const auto& r) { return !r.cancelled; }));
  EXPECT_TRUE(processes().empty());

  // And the odds of one race.
  const auto& first = day.races.front();
  EXPECT_EQ(import.GetSokuhoOdds(first.jo, first.raceNo, live), 0);
  // One odds fetch brings the other kinds of bet too, so the largest record, O6, must have its
  // file.
  EXPECT_TRUE(fs::exists(datapath::oddsFile(tables.DBPath(), datapath::Org::JRA, "O6", live)));
}

}  // namespace
