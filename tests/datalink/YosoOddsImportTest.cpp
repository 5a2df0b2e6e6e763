// The predicted-odds import: periods, base address, line checks, download and storing.
#include "datalink/ClassYosoOddsImport.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "datalink/ClassTablesJV.h"
#include "datalink/ClassTablesNV.h"
#include "datalink/UnitDataPath.h"
#include "engine/ClassRace.h"
#include "frame/ClassConfig.h"
#include "frame/ClassErrorLog.h"
#include "platform/ResultCodes.h"
#include "support/FakeClock.h"
#include "support/GatedHttpClient.h"
#include "support/LoopbackServer.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"
#include "support/TestDb.h"

using namespace twrt;
using twrt::test::LoopbackServer;

namespace {

// One day before the date of the fixture's clock, so race date and import date cannot be mixed up
// in the converted lines.
const Date kDay{2024, 3, 9};

// A downloaded line: race date, racecourse, race number, then entries for horses 1..n (horse, odds
// 20 + 10 x h tenths, rank), blanks for the other entries: 156 bytes.
std::string yosoLine(const std::string& ymd, const std::string& jo, const std::string& raceNo, int horses) {
  // These 12 characters decide where the line is stored; the 18 entries of 8 after them bring it
  // to 12 + 144 = 156.
  std::string s = ymd + jo + raceNo;
  for (int h = 1; h <= 18; ++h) {
    char b[16];
    // Horse 4 becomes "04006004": number 04, odds 0060 for 6.0, rank 04. The highest odds, 200 for
    // horse 18, still fit the four digits, so an entry stays at 8 characters.
    std::snprintf(b, sizeof b, "%02d%04d%02d", h, 20 + 10 * h, h);
    s += h <= horses ? std::string(b, 8) : std::string(8, ' ');
  }
  return s;
}

// The last line gets its CR LF too, as each line of the download does.
std::string body(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Records what the import shows; a pump can act (a stop request).
struct RecordingView : TYosoOddsView {
  std::vector<std::string> log;
  // Each text is kept with its panel number in front, as in "1:DB登録中...", and none is overwritten,
  // so a passing status can still be found after the run.
  std::vector<std::string> statuses;
  // Counted because an empty log alone does not show that it was cleared.
  int clears = 0;
  // Stays at -1 until the import reports a percentage.
  int progress = -1;
  std::string postCount;
  int busy = 0;
  // Runs inside the import's own call to Pump, which lets a test ask for a stop at a chosen point
  // of the work without a second thread.
  std::function<void()> onPump;

  void AddLog(const std::string& line) override { log.push_back(line); }
  void ClearLog() override {
    log.clear();
    ++clears;
  }
  void SetStatus(int panel, const std::string& text) override {
    statuses.push_back(std::to_string(panel) + ":" + text);
  }
  void SetProgress(int percent) override { progress = percent; }
  void SetPostCount(const std::string& text) override { postCount = text; }
  void SetBusy(bool on) override { busy += on ? 1 : 0; }
  void Pump() override {
    // An empty std::function throws when called, and most tests set none.
    if (onPump) onPump();
  }
  bool has(const std::string& text) const {
    for (const auto& l : log)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

// The order of the members matters: they are built from top to bottom and destroyed in reverse.
// The home directory has to exist before the data module, and each writer before the wrapper that
// refers to it.
struct YosoOddsImportTest : ::testing::Test {
  test::TempHome home;
  // This date reaches the stored lines as the import date.
  test::FakeClock clock{test::at(2024, 3, 10, 9, 0, 0)};
  test::ScriptedDialogs dialogs;
  TErrorLog log{false};
  test::TempDataModule data{home.app()};
  TConfig config;
  TJVTables jra{data.dm(), data.dbPath() + "/"};
  TNVTables nv{data.dm(), data.dbPath() + "/"};
  TYosoOddsWriterOf<TJVTables> jraWriter{jra};
  TYosoOddsWriterOf<TNVTables> narWriter{nv};
  RecordingView view;

  YosoOddsImportTest() { ErrorLog = &log; }
  // The global pointer is cleared before the member it points to is destroyed, so nothing is left
  // pointing at a dead log.
  ~YosoOddsImportTest() override { ErrorLog = nullptr; }

  // Sets the addresses first and then lets GetBaseURL settle the base, as Start builds its
  // download address from it. With a list address this already makes a request; without one it
  // makes none.
  std::unique_ptr<TYosoOddsImport> make(const std::string& base, const std::string& list = "") {
    config.YosoOddsBaseURL = base;
    config.YosoOddsListURL = list;
    auto import = std::make_unique<TYosoOddsImport>(config, data.dm(), view, jraWriter, narWriter);
    import->GetBaseURL();
    return import;
  }
  std::string yosouFile(datapath::Org org = datapath::Org::JRA) const {
    return datapath::shisuFile(data.dbPath(), org, "YOSOU", kDay);
  }
  // Looks in the error log, while RecordingView::has looks in the lines shown to the user. Some
  // messages go to both.
  bool logged(const std::string& text) const {
    for (const auto& l : log.lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST(YosoOddsYears, NewestThenEveryYearDownTo2010) {
  const auto rows = TYosoOddsImport::YearList(2024);
  // 15 years from 2024 down to 2010, and the row for the newest data in front.
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[0].Label, "最新");
  EXPECT_EQ(rows[0].Key, "0000");
  for (size_t i = 1; i < rows.size(); ++i) {
    // Row 1 is 2024 - 1 + 1 = 2024 and row 15 is 2024 - 15 + 1 = 2010.
    const std::string year = std::to_string(2024 - static_cast<int>(i) + 1);
    EXPECT_EQ(rows[i].Label, year + "年分");
    EXPECT_EQ(rows[i].Key, year);
  }
  EXPECT_EQ(rows.back().Key, "2010");
  EXPECT_EQ(TYosoOddsImport::YearList(2010).size(), 2u);
  // 2263 - 2010 + 1 = 254 years and the newest row.
  EXPECT_EQ(TYosoOddsImport::YearList(2263).size(), 255u);
}

TEST(YosoOddsYears, ClockYearIsUsed) {
  test::FakeClock clock{test::at(2031, 1, 1, 0, 0, 0)};
  const auto rows = TYosoOddsImport::YearList();
  // 2031 - 2010 + 1 = 22 years and the newest row; the year comes from the fake clock.
  ASSERT_EQ(rows.size(), 23u);
  EXPECT_EQ(rows[1].Key, "2031");
}

TEST(YosoOddsBase, OnlyHttpsOnTheDefaultHostOrBelowIsTaken) {
  // An address is accepted when its scheme is https in upper or lower case, its host is this one
  // or ends in a dot and this one, and its path ends in a slash. A port is allowed; user
  // information, a query, a fragment or a blank is not. Sharing the first or last letters of the
  // host is not enough, and neither is the host's name in the path.
  const std::string def = "https://yoso.test/";
  struct Case {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://yoso.test/", true},
      {"https://cdn.yoso.test/x/", true},
      {"HTTPS://YOSO.test/data/", true},
      {"https://yoso.test:8443/", true},
      {"http://yoso.test/", false},
      {"https://yoso.test.evil.test/", false},
      {"https://evilyoso.test/", false},
      {"https://u@yoso.test/", false},
      {"https://u:p@yoso.test/", false},
      {"https://@yoso.test/", false},
      {"https://evil.test/@yoso.test/", false},
      {"https://yoso.test/x", false},
      {"https://yoso.test", false},
      {"https://yoso.test/?a=/", false},
      {"https://yoso.test/#/", false},
      {"https://yoso.test/a b/", false},
      {"https:///", false},
      {"ftp://yoso.test/", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TYosoOddsImport::IsAcceptedBaseURL(c.url, def), c.accepted) << c.url;
    if (c.accepted) {
      EXPECT_EQ(TYosoOddsImport::ExtensionFor(c.url, def), ".DAT") << c.url;
    }
  }
  // Without a default there is no host to compare with, so nothing is accepted.
  EXPECT_FALSE(TYosoOddsImport::IsAcceptedBaseURL("https://yoso.test/", ""));
  // The extension follows the host: .DAT for the default host and those below it, .TXT for
  // another, even when the default's name appears in its path.
  EXPECT_EQ(TYosoOddsImport::ExtensionFor("https://other.test/", def), ".TXT");
  EXPECT_EQ(TYosoOddsImport::ExtensionFor("https://other.test/yoso.test/", def), ".TXT");
  EXPECT_EQ(TYosoOddsImport::ExtensionFor(def, def), ".DAT");
}

TEST(YosoOddsLines, PathPartsAndLengthAreChecked) {
  const std::string good = yosoLine("20240309", "05", "11", 4);
  ASSERT_EQ(good.size(), 156u);
  EXPECT_EQ(TYosoOddsImport::CheckLine(good), "");
  // Racecourse 45, a local one, passes the same check as the JRA course above.
  EXPECT_EQ(TYosoOddsImport::CheckLine(yosoLine("20240309", "45", "01", 12)), "");
  // 156 bytes are the minimum; what follows them is ignored.
  EXPECT_EQ(TYosoOddsImport::CheckLine(good + "extra"), "");
  // The cases change one part of a good line at a time. 30 February has eight digits but is no
  // date, and a blank in place of a leading zero is refused for racecourse and race number. An
  // empty line is reported by its length, so the length is checked before the parts.
  struct Case {
    std::string line;
    const char* reason;
  } cases[] = {
      {good.substr(0, 155), "行の長さが足りません（155 バイト）"},
      {"", "行の長さが足りません（0 バイト）"},
      {"20240230" + good.substr(8), "開催日が不正です"},
      {"2024/3/9" + good.substr(8), "開催日が不正です"},
      {"20240309" "99" + good.substr(10), "競馬場コードが不正です"},
      {"20240309" "00" + good.substr(10), "競馬場コードが不正です"},
      {"20240309" " 5" + good.substr(10), "競馬場コードが不正です"},
      {"20240309" "/." + good.substr(10), "競馬場コードが不正です"},
      {"2024030905" "00" + good.substr(12), "レース番号が不正です"},
      {"2024030905" "1/" + good.substr(12), "レース番号が不正です"},
      {"2024030905" " 1" + good.substr(12), "レース番号が不正です"},
  };
  // The answer is the reason as text, and an empty text means the line is accepted.
  for (const Case& c : cases) EXPECT_EQ(TYosoOddsImport::CheckLine(c.line), c.reason) << c.line;
}

TEST_F(YosoOddsImportTest, AddressListWithAnEmptyFirstLineKeepsTheDefault) {
  // The second line would be a proper https address. The default stays because the first line is
  // what counts, and it is empty.
  LoopbackServer server(LoopbackServer::Routes{{"/list.txt", {200, "\r\nhttps://cdn.yoso.test/\r\n"}}});
  // Gives GetBaseURL something to clear, which the last two checks rely on.
  view.log.push_back("before");
  auto import = make(server.url("/yoso/"), server.url("/list.txt"));
  EXPECT_EQ(import->BaseURL, server.url("/yoso/"));
  EXPECT_EQ(import->Extension, ".DAT");
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/list.txt"});
  // The downloaded list is a temporary file and is gone once it has been read.
  EXPECT_FALSE(std::filesystem::exists(import->ListFile()));
  EXPECT_TRUE(view.log.empty());
  EXPECT_EQ(view.clears, 1);
}

TEST_F(YosoOddsImportTest, AddressListThatIsNoAcceptableBaseKeepsTheDefault) {
  // The 404 and 500 answers carry https addresses, yet an answer with such a status is not read as
  // a list. The last case is a successful answer with nothing in it.
  struct Case {
    int status;
    std::string body;
  } cases[] = {
      {200, "http://127.0.0.1/other/\r\n"},  // not https, and not the default's host
      {404, "<html>https://127.0.0.1/</html>\r\n"},
      {500, "https://127.0.0.1/\r\n"},
      {200, ""},
  };
  for (const Case& c : cases) {
    LoopbackServer server(LoopbackServer::Routes{{"/list.txt", {c.status, c.body}}});
    auto import = make(server.url("/yoso/"), server.url("/list.txt"));
    EXPECT_EQ(import->BaseURL, server.url("/yoso/")) << c.status << c.body;
    EXPECT_EQ(import->Extension, ".DAT");
    EXPECT_FALSE(std::filesystem::exists(import->ListFile()));
  }
  // Checked after the loop because the error log keeps its lines over all four rounds.
  EXPECT_TRUE(logged("取得先一覧のアドレスは使いません : http://127.0.0.1/other/"));
}

TEST_F(YosoOddsImportTest, WithoutAListAddressNothingIsAsked) {
  LoopbackServer server(LoopbackServer::Routes{});
  auto import = make(server.url("/yoso/"));
  EXPECT_EQ(import->BaseURL, server.url("/yoso/"));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(YosoOddsImportTest, LinesGoToTheirTreeAndAShortLineIsRefused) {
  const std::string jraLine = yosoLine("20240309", "05", "11", 4);
  const std::string narLine = yosoLine("20240309", "45", "03", 6);
  // Comes third in the download, after two good lines, and is cut to 100 bytes while its date,
  // racecourse and race number stay readable for the message.
  const std::string shortLine = yosoLine("20240309", "06", "01", 4).substr(0, 100);
  LoopbackServer server(LoopbackServer::Routes{{"/yoso/ozz/2024.DAT", {200, body({jraLine, narLine, shortLine})}}});
  auto import = make(server.url("/yoso/"));

  // A refused line does not fail the import; the others are stored and the result is Ok.
  EXPECT_EQ(import->Start("2024"), rc::Ok);
  // Base address, "ozz/", the key of the period and the extension make up the request.
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/yoso/ozz/2024.DAT"});
  EXPECT_EQ(test::readFile(yosouFile()), YosoOddsToO1Line(jraLine, Date{2024, 3, 10}) + "\r\n");
  EXPECT_EQ(test::readFile(yosouFile(datapath::Org::NAR)), YosoOddsToO1Line(narLine, Date{2024, 3, 10}) + "\r\n");
  // Counts stored lines, so the refused one is left out.
  EXPECT_EQ(import->PostCount, 2);
  EXPECT_EQ(view.postCount, "2");
  // Two of three lines, 200 / 3 in whole percent.
  EXPECT_EQ(view.progress, 66);
  // The whole log is compared, so an additional, missing or moved message fails the test too. The
  // refused line is named by its number, counted from 1, and its first 12 characters.
  const std::vector<std::string> expected = {
      "*** 現在ダウンロード中です。暫くお待ち下さい ***",
      "　専門紙確率データ(2024) ダウンロード完了",
      "*** ダウンロード終了 ***",
      "",
      "*** DBへの登録開始 ***",
      "  2024年03月09日 東京11R の専門紙確率データ読込",
      "  2024年03月09日 川崎03R の専門紙確率データ読込",
      "  3行目は登録しません（行の長さが足りません（100 バイト）） : 202403090601",
      "*** DBへの登録終了 ***",
  };
  EXPECT_EQ(view.log, expected);
  EXPECT_TRUE(logged("[専門紙確率データのインポート] インポート処理開始"));
  EXPECT_TRUE(logged("[専門紙確率データのインポート] 3行目は登録しません（行の長さが足りません（100 バイト））"));
  EXPECT_NE(std::find(view.statuses.begin(), view.statuses.end(), "1:DB登録中..."), view.statuses.end());
  EXPECT_FALSE(logged("エラー : "));  // a refused line is no error of a writer

  // The race reads the stored lines back as its predicted odds.
  TRaceSettings settings;
  settings.DBPath = data.dbPath() + "/";
  TRace race(0, data.dm(), log, settings);
  race.SetRaceKey("05", 11, kDay);
  race.SetTosu(4, 4);
  ASSERT_EQ(race.ReadYosoOddsJRA("YOSOU"), rc::Ok);
  // yosoLine gives horse h odds of 20 + 10 x h tenths: 30 for horse 1 and 60, that is 6.0, for
  // horse 4.
  for (int h = 1; h <= 4; ++h) EXPECT_EQ(race.YosoTansho[h].Odds, Odds10(20 + 10 * h)) << h;
  // The same race object moves on to the local race, whose lines lie in the other tree and are
  // read by the other method.
  race.SetRaceKey("45", 3, kDay);
  race.SetTosu(6, 6);
  ASSERT_EQ(race.ReadYosoOddsNAR("YOSOU"), rc::Ok);
  EXPECT_EQ(race.YosoTansho[6].Odds, Odds10(80));
}

TEST_F(YosoOddsImportTest, NotFoundSavesNothing) {
  LoopbackServer server(LoopbackServer::Routes{{"/yoso/ozz/0000.DAT", {404, "<html><body>Not Found</body></html>"}}});
  auto import = make(server.url("/yoso/"));
  // 404 is a normal answer meaning that there is no new data, so the result is Ok and no abort is
  // shown.
  EXPECT_EQ(import->Start("0000"), rc::Ok);
  EXPECT_FALSE(std::filesystem::exists(import->PeriodFile("0000")));
  EXPECT_FALSE(std::filesystem::exists(data.dbPath() + "/JRA/YOSOU"));
  EXPECT_TRUE(view.has("新しいデータはありません"));
  EXPECT_FALSE(view.has("ダウンロード完了"));
  EXPECT_FALSE(view.has("処理を中止しました"));
  EXPECT_FALSE(std::filesystem::exists(yosouFile(datapath::Org::NAR)));
}

TEST_F(YosoOddsImportTest, AnotherStatusOrNoAnswerAborts) {
  // The body of the 500 answer is a perfectly good line, which must not be stored because of its
  // status. The 302 counts as a failure as well: its target is not fetched.
  LoopbackServer server(LoopbackServer::Routes{{"/yoso/ozz/2024.DAT", {500, body({yosoLine("20240309", "05", "11", 4)})}},
                                               {"/yoso/ozz/2023.DAT", {302, "", "Location: /elsewhere\r\n"}}});
  struct Case {
    std::string base, key, why;
  } cases[] = {
      {server.url("/yoso/"), "2024", "（HTTPステータス 500）"},
      {server.url("/yoso/"), "2023", "（HTTPステータス 302）"},
      {"http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort()) + "/yoso/", "2024", "（"},
  };
  for (const Case& c : cases) {
    view.log.clear();
    auto import = make(c.base);
    EXPECT_EQ(import->Start(c.key), rc::Invalid) << c.key;
    EXPECT_TRUE(view.has("専門紙確率データ(" + c.key + ") のダウンロードに失敗しました" + c.why)) << c.key;
    // Fatal, since the index size() - 2 below would wrap around on a shorter log.
    ASSERT_GE(view.log.size(), 2u);
    EXPECT_EQ(view.log[view.log.size() - 2], "*** 処理を中止しました ***");
    EXPECT_EQ(view.log.back(), "");
    EXPECT_FALSE(view.has("新しいデータはありません"));
    EXPECT_FALSE(view.has("ダウンロード終了"));
    EXPECT_FALSE(std::filesystem::exists(import->PeriodFile(c.key)));
  }
  EXPECT_FALSE(std::filesystem::exists(yosouFile()));
}

TEST_F(YosoOddsImportTest, UnauthorizedGives401AndNoData) {
  LoopbackServer server(LoopbackServer::Routes{{"/yoso/ozz/0000.DAT", {401, "denied", "WWW-Authenticate: Basic\r\n"}}});
  auto import = make(server.url("/yoso/"));
  // Called directly, because Start does not pass the status on: 401 comes back as the result, and
  // the error body is not saved as a period file.
  EXPECT_EQ(import->DownloadToFile("x", server.url("/yoso/ozz/0000.DAT"), import->PeriodFile("0000")), 401);
  EXPECT_FALSE(std::filesystem::exists(import->PeriodFile("0000")));
  // Removes what the direct call may have logged, so the message below comes from Start.
  view.log.clear();
  // 401 is treated like 404, as no new data, and not as an aborted download.
  EXPECT_EQ(import->Start("0000"), rc::Ok);
  EXPECT_TRUE(view.has("新しいデータはありません"));
  // Looks at the last request the server received: the challenge is not answered with credentials.
  EXPECT_EQ(server.requests().back().find("Authorization"), std::string::npos);
}

TEST_F(YosoOddsImportTest, CancelDuringTheImportLeavesTheDayFilesUnwritten) {
  const std::string first = yosoLine("20240309", "05", "01", 4);
  const std::string second = yosoLine("20240309", "05", "02", 4);
  const std::string third = yosoLine("20240309", "45", "01", 4);
  LoopbackServer server(LoopbackServer::Routes{{"/yoso/ozz/2024.DAT", {200, body({first, second, third})}}});
  auto import = make(server.url("/yoso/"));
  // The line for race 2 is logged before it is stored. The next pump sees it and asks for the
  // stop, so race 1 is the last one counted and the racecourse 45 line is never reached.
  view.onPump = [&] {
    if (view.has("東京02R")) import->RequestCancel();
  };
  EXPECT_EQ(import->Start("2024"), rc::Cancelled);
  EXPECT_EQ(view.log.back(), "*** キャンセルされました ***");
  EXPECT_EQ(import->PostCount, 1);
  // Race 1 was counted but sits in memory until the end of the import. Opening may leave an empty
  // file behind, so both no file and an empty one are accepted.
  EXPECT_TRUE(!std::filesystem::exists(yosouFile()) || test::readFile(yosouFile()).empty());
  EXPECT_FALSE(std::filesystem::exists(yosouFile(datapath::Org::NAR)));
}

TEST_F(YosoOddsImportTest, WithoutABaseNothingIsDownloaded) {
  LoopbackServer server(LoopbackServer::Routes{});
  auto import = make("");
  // The missing address is reported in a dialog before any work starts, which is why the log stays
  // empty.
  EXPECT_EQ(import->Start("2024"), rc::Invalid);
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"専門紙確率データの取得先が設定されていません"});
  EXPECT_TRUE(view.log.empty());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(YosoOddsImportTest, DownloadRunsOffTheGuiThreadWhileEventsAreProcessed) {
  // The client answers only once the GUI thread has processed an event: a stop request.
  test::GatedHttpClient client({200, body({yosoLine("20240309", "05", "11", 4)}), "", ""});
  auto import = make("http://127.0.0.1:9/yoso/");
  // The timer fires only when the GUI thread processes events. If Start blocked that thread during
  // the download, neither the stop nor the opening of the gate would happen and the client would
  // never answer.
  QTimer::singleShot(0, [&] {
    import->RequestCancel();
    // Opened after the stop request, so the request is already in place when the answer arrives.
    client.open();
  });
  const int r = import->Start("0000");

  EXPECT_TRUE(client.opened());
  // The client remembers the thread that called it, which must not be the one running this test.
  EXPECT_NE(client.thread(), std::this_thread::get_id());
  const HttpRequest seen = client.seen();
  EXPECT_EQ(seen.url, "http://127.0.0.1:9/yoso/ozz/0000.DAT");
  EXPECT_EQ(seen.connectTimeoutSecs, 30);
  EXPECT_EQ(seen.timeoutSecs, 120);
  EXPECT_TRUE(seen.userName.empty());
  EXPECT_TRUE(seen.password.empty());
  // The answer was a complete 200 with a good line, so the stop request alone accounts for this
  // result.
  EXPECT_EQ(r, rc::Cancelled);
  EXPECT_TRUE(view.has("*** ダウンロードがキャンセルされました ***"));
  EXPECT_EQ(view.log.back(), "*** キャンセルされました ***");
  EXPECT_FALSE(std::filesystem::exists(yosouFile()) && !test::readFile(yosouFile()).empty());
}
