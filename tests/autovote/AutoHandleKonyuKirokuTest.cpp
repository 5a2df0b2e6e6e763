// Every purchase call is on disk before it is made: a full disk, a kill or a second 開始 never buys a race twice
// and never loses what was bought.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autovote/ClassAutoHandleRun.h"
#include "autovote/ClassAutoHandleStart.h"
#include "autovote/ClassRakutenBetting.h"
#include "autovote/UnitKonyuKiroku.h"
#include "datalink/ClassNVBetting.h"
#include "engine/ClassAutoHandleJoken.h"
#include "frame/ClassConfig.h"
#include "frame/UnitGeneral.h"
#include "history/ClassShushiKanri.h"
#include "history/ClassTohyoRireki.h"
#include "history/UnitTohyoLog.h"
#include "platform/CommaText.h"
#include "platform/FileDataLink.h"
#include "platform/FileIpatLibrary.h"
#include "platform/ResultCodes.h"
#include "platform/TextLines.h"
#include "support/FakeWaiter.h"
#include "support/ErrorEntries.h"
#include "support/FakeClock.h"
#include "support/FileFaults.h"
#include "support/FullDisk.h"
#include "support/IpatFolderBuilder.h"
#include "support/KillPoints.h"
#include "support/LinkFolderBuilder.h"
#include "support/NamedPipe.h"
#include "support/RaceRows.h"
#include "support/ReceivedMail.h"
#include "support/TohyoRirekiFixture.h"
#include "AutoTohyoFixture.h"
#include "LoopbackMail.h"

using namespace twrt;
using namespace twrt::test;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

const Date kDay{2024, 1, 6};

// 単勝 of horse `h`, one unit, in 中山 `raceNo`R on 6 January (or on `day`).
std::string tansho(int raceNo, int h, const Date& day = kDay) {
  return jraVoteLine(fmt::ymd(day).substr(4) + "06" + (raceNo < 10 ? "0" : "") + std::to_string(raceNo), '0',
                     Kakeshiki::Tansho, {h}, {}, {}, 1);
}
// A bucket of `n` such lines of 中山11R (horses 1 to 18 over again).
Lines bucket(std::size_t n, const Date& day = kDay) {
  return tohyoBucket(6, n, [&](std::size_t k) { return tansho(11, static_cast<int>(k % 18) + 1, day); });
}

struct View : TAutoHandleStartView {
  bool timer = false;
  std::array<std::string, 3> shuryo{};
  std::optional<Date> SelectedKaisaibi() const override { return kDay; }
  std::array<std::string, 3> ShuryoJokenTexts() const override { return shuryo; }
  void EnableWindow(bool) override {}
  void ShowRunning(bool) override {}
  void SwitchTimer(bool on) override { timer = on; }
};

// The betting library that looks into the purchase records at each bet before it passes the bet on.
struct WatchingLibrary : IpatLibrary {
  IpatLibrary& inner;
  std::string app;
  std::vector<std::vector<KonyuKiroku>> seen;  // the records at each bet
  WatchingLibrary(IpatLibrary& l, std::string a) : inner(l), app(std::move(a)) {}
  int32_t bet(const IpatCodes& codes, const std::string& lines, int32_t flag, IpatBetAnswer& answer) override {
    seen.push_back(ReadKonyuKiroku(app));
    return inner.bet(codes, lines, flag, answer);
  }
  std::string errorCaption(int32_t code) override { return inner.errorCaption(code); }
  int32_t instantDeposit(const IpatCodes& codes) override { return inner.instantDeposit(codes); }
};

struct KonyuKirokuTest : TohyoRirekiFixture {
  TConfig config;
  TempDir dir;
  IpatFolderBuilder service{dir.file("jrabet")};
  FileIpatLibrary library{service.folder(), config.IpatSettingFile};
  FakeWaiter waiter{&clock};
  View view;
  std::unique_ptr<TAutoHandleRun> run;

  KonyuKirokuTest() {
    Config = &config;
    setIpatLibrary(&library);
    const IpatCodes c = ipatTestCodes(1);
    config.IpatCode[0] = TIpatCode{"メイン", c.inetId, c.kanyushaNo, c.anshoNo, c.parsNo, true};
    service.account("one", c, 1000000);
    clock.set(at(2024, 1, 6, 12, 0, 0));
    addRace(11, "1540");
    addRace(12, "1620");
    restart();
  }
  ~KonyuKirokuTest() override {
    setIpatLibrary(nullptr);
    Config = nullptr;
  }

  // The program started afresh: a new window run whose condition takes every race of 中山 through account 1.
  void restart() {
    run = std::make_unique<TAutoHandleRun>();
    run->Start.View = &view;
    run->AutoConfig.TekichuHanteiSpan = 3;
    run->AutoConfig.TekichuHanteiStart = 10;
    run->AutoConfig.ShoriTimeNN = 1;
    EXPECT_GT(run->JokenList.Append(run->Joken, everyRaceJoken(0, "06")), 0);
  }
  // 開始, confirmed, `choices` answering the list of purchases to check (the others left at their default), with
  // `boxes` boxes of OK before the confirmation: whether the run started. The boxes it showed are in
  // dialogs.prompts and dialogs.choiceListPrompts.
  bool start(const std::vector<std::size_t>& choices = {}, int boxes = 0) {
    dialogs.prompts.clear();
    dialogs.answers.clear();
    dialogs.choiceListPrompts.clear();
    dialogs.choiceListAnswers.clear();
    if (!choices.empty()) dialogs.answerChoiceList(choices);
    for (int n = 0; n < boxes; ++n) dialogs.answer(MsgResult::Ok);
    dialogs.answer(MsgResult::Yes);
    view.timer = false;
    run->Start.Start();
    return view.timer;
  }
  // The purchase of 中山11R (three lines, 300 yen) through account 1 (or `account`), as the run of `day` started at
  // 10:15:00 makes it.
  void buy(TAutoHandleRun& r, std::size_t lines = 3, const Date& day = kDay, int account = 1) {
    r.RunDate = day;
    r.StartTime = 101500;
    r.RunMode = AutoRunMode::Live;
    _RaceTohyoWork race;
    r.Tohyo.IpatTohyo(race, account, 1, bucket(lines, day), static_cast<int32_t>(lines));
  }
  // What the service sold of 中山11R, and the rows of it the voting history holds.
  std::size_t sold() const {
    const Lines l = service.boughtLines();
    return static_cast<std::size_t>(std::count_if(l.begin(), l.end(), [](auto& s) { return s.substr(5, 4) == "0611"; }));
  }
  std::size_t historyRows(const std::string& ymd = "20240106") const {
    std::size_t n = 0;
    for (const std::string& row : TohyoDayRows(home.app(), TohyoLogKind::Ipat, ymd)) {
      const Lines f = commatext::split(row);
      n += f.size() >= 15 && f[6] == "06" && f[7] == "11";
    }
    return n;
  }
  std::size_t records() const {
    const std::string folder = KonyuKirokuFolder(home.app());
    if (!fs::exists(folder)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  // The boxes of 開始 that are no confirmation, and those of them that ask to check a purchase.
  Lines boxes() const {
    Lines out;
    for (const auto& p : dialogs.prompts)
      if (p.buttons != MsgButtons::YesNo) out.push_back(p.text);
    return out;
  }
  // Each list of purchases to check: its text, then each item, its fields joined by blanks, on a line of its own.
  Lines checkBoxes() const {
    Lines out;
    for (const auto& p : dialogs.choiceListPrompts) {
      std::string text = p.list.text;
      for (const Lines& item : p.list.items) {
        text += "\r\n";
        for (std::size_t k = 0; k < item.size(); ++k) text += (k ? " " : "") + item[k];
      }
      out.push_back(text);
    }
    return out;
  }
  _RaceKanriWork& race(int no) {
    for (_RaceKanriWork& r : run->RaceKanri)
      if (r.RaceNo == no) return r;
    throw std::out_of_range("no race");
  }
  // 中山 `no`R of the day, off at `hasso`.
  void addRace(int no, const char* hasso) {
    RaceRow r;
    r.date = kDay;
    r.jo = "06";
    r.raceNo = no;
    r.hassoJikoku = hasso;
    insertRace(data.dm(), r);
  }
  void clean() {
    for (const char* f : {"TohyoLog", "KonyuKiroku", "KonyuKirokuTaihi", "KonyuKirokuKonyuzumi"})
      fs::remove_all(home.appFile(f));
    fs::remove(service.file("journal.log"));
  }
  // A record as the purchase of 中山11R writes it before its call (the call made by a failing library, the record
  // kept as it was before the call), with the answer "010" when `answered`; the folder is emptied again. Its file
  // name and bytes.
  std::pair<std::string, std::string> validRecord(bool answered) {
    clean();
    restart();
    service.script("bet", "Fault", "通信が切れました");
    EXPECT_THROW(buy(*run), IpatLibraryFault);
    service.clearScript();
    std::vector<KonyuKiroku> r = ReadKonyuKiroku(home.app());
    EXPECT_EQ(r.size(), 1u);
    if (r.empty()) return {};
    const std::string before = readFile(r[0].file);
    writeFile(r[0].file, before.substr(0, before.find("end\n") + 4));
    if (answered) {
      TohyoLogCall call = r[0].call;
      call.kekka = u"010";
      call.writtenAt = at(2024, 1, 6, 12, 0, 5);
      TKonyuKiroku().Answer(r[0].file, call);
    }
    const std::string file = r[0].file;
    std::pair<std::string, std::string> out{fs::path(file).filename().string(), readFile(file)};
    clean();
    restart();
    return out;
  }
};

const std::string kName = "中山11R 口座1（メイン）";

}  // namespace

// Each call writes its record before it is made: one record with the call's lines, without an answer; a call
// that bought nothing has its record removed before it is tried again, and none is left after the purchase.
TEST_F(KonyuKirokuTest, EveryCallIsRecordedBeforeItIsMade) {
  WatchingLibrary watching(library, home.app());
  setIpatLibrary(&watching);
  run->AutoConfig.TohyoRetryCount = 1;
  service.script("bet", "Result", "80").script("bet", "After", "1").script("bet", "Times", "1");
  buy(*run, 120);
  ASSERT_EQ(watching.seen.size(), 4u);  // the second call is tried twice
  const std::size_t lines[] = {50, 50, 50, 20}, firstLine[] = {0, 50, 50, 100};
  for (std::size_t k = 0; k < watching.seen.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(watching.seen[k].size(), 1u);
    const KonyuKiroku& r = watching.seen[k][0];
    EXPECT_FALSE(r.answered);
    EXPECT_EQ(r.jo, "06");
    EXPECT_EQ(r.raceNo, 11);
    EXPECT_EQ(r.call.account, 1);
    EXPECT_EQ(r.call.runDate, kDay);
    EXPECT_EQ(r.call.marker, "KPBETLOG001_101500_001");
    EXPECT_EQ(r.call.inetId, ipatTestCodes(1).inetId.substr(0, 3));
    ASSERT_EQ(r.call.lines.size(), lines[k]);
    EXPECT_EQ(r.call.lines[0], bucket(120)[firstLine[k]]);
  }
  EXPECT_EQ(sold(), 120u);
  EXPECT_EQ(historyRows(), 120u);
  EXPECT_EQ(records(), 0u);
  setIpatLibrary(&library);
}

// A kill at any step from the writing of the record to its removal, then 開始 after a restart, twice: the race
// is sold once at most and never again, and counted once; its rows reach the history once when the answer
// was on disk, otherwise a box asks to check the purchase and the race counts at what the call sent.
TEST_F(KonyuKirokuTest, AKillAtAnyStepBuysTheRaceOnceAndCountsItOnce) {
  const int points = killPoints([&] { buy(*run); });
  ASSERT_GE(points, 5);  // the record, the moment after it, the answer, the vote log, the removal
  int outcomes[3] = {};  // not bought, bought and recorded, bought or possibly bought with the box
  for (const bool half : {false, true}) {
    for (int killAt = 1; killAt <= points; ++killAt) {
      SCOPED_TRACE(std::to_string(killAt) + (half ? " half" : ""));
      clean();
      restart();
      ASSERT_TRUE(killedAt(killAt, half, [&] { buy(*run); }));
      const std::size_t soldAtKill = sold();
      ASSERT_TRUE(soldAtKill == 0 || soldAtKill == 3) << soldAtKill;
      for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(again ? "second start" : "first start");
        restart();
        ASSERT_TRUE(start());
        if (!race(11).Done) {
          // Never sold, no record left: the race is bought now, once.
          EXPECT_EQ(soldAtKill, 0u);
          EXPECT_TRUE(checkBoxes().empty());
          EXPECT_EQ(records(), 0u);
          EXPECT_EQ(run->TohyoRuikei, Yen{0});
          ++outcomes[0];
          buy(*run);
          EXPECT_EQ(sold(), 3u);
          continue;
        }
        EXPECT_EQ(run->TohyoRuikei, Yen{300});
        EXPECT_EQ(run->KonyuKingakuGokei, Yen{300});
        EXPECT_EQ(race(11).RaceKingaku, Yen{300});
        EXPECT_FALSE(race(12).Done);
        const Lines check = checkBoxes();
        if (check.empty()) {
          EXPECT_EQ(historyRows(), 3u);
          EXPECT_EQ(records(), 0u);
          ++outcomes[1];
        } else {
          ASSERT_EQ(check.size(), 1u);
          EXPECT_NE(check[0].find(kName + " 300円"), std::string::npos) << check[0];
          EXPECT_EQ(historyRows(), 0u);  // nothing is added on a guess
          EXPECT_EQ(records(), 1u);
          ++outcomes[2];
        }
      }
      EXPECT_LE(sold(), 3u);
    }
  }
  for (int n : outcomes) EXPECT_GT(n, 0);
}

// The vote log cannot be written (its folder is full, or the whole disk after the record): the run ends as for
// any unrecorded purchase. 開始 in the same program run writes the vote log from the answer it holds; while it
// cannot, 開始 is refused naming the race, the account and the file. After a restart the answer in the record
// serves alike; with no answer on disk the box asks to check the purchase.
TEST_F(KonyuKirokuTest, AFullDiskAtTheVoteLogIsRecordedAtTheNextStart) {
  struct Case {
    const char* what;
    bool wholeDisk, restarted;
  } cases[] = {
      {"vote-log folder full, same run", false, false},
      {"whole disk full after the record, same run", true, false},
      {"vote-log folder full, restart", false, true},
      {"whole disk full after the record, restart", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clean();
    restart();
    const std::string logs = home.appFile("TohyoLog");
    bool recordWritten = false;
    const FullDisk::Picker full = [&](const std::string& path) {
      if (FullDisk::under(path, logs)) return true;
      if (!c.wholeDisk || !FullDisk::under(path, KonyuKirokuFolder(home.app()))) return false;
      const bool first = !recordWritten;
      recordWritten = true;
      return !first;
    };
    {
      FullDisk disk(full);
      buy(*run);
      EXPECT_EQ(sold(), 3u);
      EXPECT_EQ(run->TohyoLogFailure, kName + " 購入金額 300円");
      EXPECT_TRUE(run->CheckShuryoJoken());
      if (!c.restarted) {
        // Still full: refused, nothing bought.
        EXPECT_FALSE(start());
        const Lines b = boxes();
        ASSERT_EQ(b.size(), 1u);
        EXPECT_TRUE(b[0].starts_with(TAutoHandleStart::kKirokuMikiroku)) << b[0];
        EXPECT_NE(b[0].find(kName), std::string::npos) << b[0];
        EXPECT_NE(b[0].find(logs + "/ipat"), std::string::npos) << b[0];
        EXPECT_EQ(records(), 1u);
      }
    }
    if (c.restarted) restart();
    ASSERT_TRUE(start());
    EXPECT_TRUE(race(11).Done);
    EXPECT_EQ(run->TohyoRuikei, Yen{300});
    EXPECT_TRUE(run->TohyoLogFailure.empty());
    EXPECT_EQ(sold(), 3u);
    const bool known = !(c.wholeDisk && c.restarted);
    EXPECT_EQ(checkBoxes().size(), known ? 0u : 1u);
    EXPECT_EQ(historyRows(), known ? 3u : 0u);
    EXPECT_EQ(records(), known ? 0u : 1u);
  }
}

// The record cannot be written: nothing is bought, the run ends saying so, naming the race, the account and the
// reason, and the event log tells the same; once the disk has room the race is bought at the next start, once.
TEST_F(KonyuKirokuTest, AFullDiskAtTheRecordBuysNothing) {
  {
    FullDisk disk(FullDisk::folder(KonyuKirokuFolder(home.app())));
    buy(*run);
  }
  EXPECT_TRUE(service.journalLines(" bet(").empty());
  EXPECT_EQ(sold(), 0u);
  EXPECT_TRUE(run->TohyoLogFailure.empty()) << run->TohyoLogFailure;
  const std::string& failure = run->KonyuKirokuFailure;
  EXPECT_TRUE(failure.starts_with(kName + " " + KonyuKirokuFolder(home.app()))) << failure;
  EXPECT_NE(failure.find("ファイルに書き込めません（"), std::string::npos) << failure;
  const Lines screen = screenLines(*run, "※ 購入記録を書き込めないため投票しませんでした（" + failure + "）");
  EXPECT_EQ(screen.size(), 1u);
  EXPECT_TRUE(run->CheckShuryoJoken());
  EXPECT_EQ(screenLines(*run, "購入記録を書き込めなかったため購入せず、これ以上投票しません（" + failure + "）").size(), 1u);
  for (const std::string& l : run->AutoLog.Lines()) EXPECT_EQ(l.find("投票ログに記録できなかった"), std::string::npos) << l;
  EXPECT_EQ(processes(), Lines{"自動運転 - 購入記録出力"});
  ASSERT_FALSE(log.lines().empty());
  EXPECT_NE(log.lines().back().find("詳細 : 購入記録を書き込めなかったため購入しませんでした : " + kName),
            std::string::npos)
      << log.lines().back();
  EXPECT_NE(log.lines().back().find("内容 : " + failure.substr(kName.size() + 1)), std::string::npos)
      << log.lines().back();
  EXPECT_EQ(records(), 0u);

  ASSERT_TRUE(start());
  EXPECT_FALSE(race(11).Done);
  EXPECT_TRUE(boxes().empty());
  buy(*run);
  EXPECT_EQ(sold(), 3u);
}

// The betting call fails with no answer (the library raised): the record stays, and every later 開始 of the day
// shows the box, keeps the race from being bought for the account and counts what the call sent, also against
// the purchase cap.
TEST_F(KonyuKirokuTest, ACallWithoutAnAnswerIsShownAtEveryStart) {
  service.script("bet", "Fault", "通信が切れました");
  EXPECT_THROW(buy(*run), IpatLibraryFault);
  service.clearScript();
  EXPECT_EQ(records(), 1u);
  view.shuryo = {"300", "", ""};
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    if (n == 1) restart();
    ASSERT_TRUE(start());
    const Lines check = checkBoxes();
    ASSERT_EQ(check.size(), 1u);
    EXPECT_NE(check[0].find(kName + " 300円"), std::string::npos) << check[0];
    EXPECT_TRUE(race(11).Done);
    EXPECT_TRUE(race(11).TekichuDone);  // no row of it to check
    EXPECT_EQ(run->TohyoRuikei, Yen{300});
    EXPECT_EQ(screenLines(*run, "中山11R 購入済みのため投票しません（購入金額 300円、うち購入を確認できない投票 300円）").size(),
              1u);
    EXPECT_TRUE(run->CheckShuryoJoken());  // the cap of 300 yen is reached
    EXPECT_EQ(historyRows(), 0u);
    EXPECT_EQ(records(), 1u);
  }
}

// Calls without an answer of the run day and of an earlier day: 開始 lists each in one box (run day, race, account,
// amount sent; another day marked), with an event-log entry, then asks the user about each. "Bought as sent" puts
// its lines in the history and the record goes, "not bought" removes the record, "later" (the default, also
// unanswered) keeps it. A record of another day never counts or blocks the run day's race. A second 開始 then
// finds the race bought once and counted once.
TEST_F(KonyuKirokuTest, ACallWithoutAnAnswerIsSettledOnTheUsersWord) {
  using S = TAutoHandleStart;
  struct Case {
    const char* what;
    Date day;
    std::optional<std::size_t> choice;  // nullopt: unanswered
  } cases[] = {
      {"same day, bought as sent", kDay, S::KonyuSareta},
      {"same day, not bought", kDay, S::KonyuSarenai},
      {"same day, later", kDay, S::Atode},
      {"same day, unanswered", kDay, std::nullopt},
      {"earlier day, bought as sent", Date{2024, 1, 5}, S::KonyuSareta},
      {"earlier day, not bought", Date{2024, 1, 5}, S::KonyuSarenai},
      {"earlier day, later", Date{2024, 1, 5}, S::Atode},
      {"earlier day, unanswered", Date{2024, 1, 5}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clean();
    restart();
    const std::size_t logLines = log.lines().size();
    service.script("bet", "Fault", "通信が切れました");
    EXPECT_THROW(buy(*run, 3, c.day), IpatLibraryFault);
    service.clearScript();
    ASSERT_EQ(records(), 1u);
    const bool sameDay = c.day == kDay;
    const std::string ymd = fmt::ymd(c.day);
    const std::string line =
        fmt::shortDate(c.day) + " " + kName + " 300円 " + S::kKakuninFumei + "（" + kKaitoLostText + "）" +
        (sameDay ? "" : S::kBetsuKaisaibi);
    const bool bought = c.choice == S::KonyuSareta, kept = !c.choice || c.choice == S::Atode;

    restart();
    ASSERT_TRUE(start(c.choice ? std::vector<std::size_t>{*c.choice} : std::vector<std::size_t>{}));
    // One list shows it with its choices.
    const Lines check = checkBoxes();
    ASSERT_EQ(check.size(), 1u);
    EXPECT_NE(check[0].find("\r\n" + line + " " + KonyuKirokuFolder(home.app()) + "/"), std::string::npos) << check[0];
    EXPECT_EQ(check[0].find(S::kBetsuKaisaibiText) != std::string::npos, !sameDay) << check[0];
    const ChoiceList& asked = dialogs.choiceListPrompts[0].list;
    EXPECT_EQ(asked.choices, Lines(S::kKakuninChoices.begin(), S::kKakuninChoices.end()));
    EXPECT_EQ(asked.fallback, S::Atode);
    EXPECT_EQ(asked.columns, Lines(S::kKakuninColumns.begin(), S::kKakuninColumns.end()));
    // The event log holds the call and what was settled.
    const std::vector<std::string> entries(log.lines().begin() + static_cast<std::ptrdiff_t>(logLines),
                                           log.lines().end());
    const auto logged = [&](const std::string& what) {
      return std::count_if(entries.begin(), entries.end(),
                           [&](const std::string& l) { return l.find(what) != std::string::npos; });
    };
    EXPECT_EQ(logged("購入を確認できない投票 : " + line), 1);
    EXPECT_EQ(logged(std::string("購入を確認できない投票を「") + S::kKakuninChoices[S::KonyuSareta]), bought ? 1 : 0);
    EXPECT_EQ(logged(std::string("購入を確認できない投票を「") + S::kKakuninChoices[S::KonyuSarenai]),
              c.choice == S::KonyuSarenai ? 1 : 0);
    EXPECT_EQ(logged(std::string("購入を確認できない投票を「") + S::kKakuninChoices[S::Atode] + "」としました（" + line + "）"),
              kept ? 1 : 0);
    EXPECT_EQ(records(), kept ? 1u : 0u);
    EXPECT_EQ(historyRows(ymd), bought ? 3u : 0u);
    // The run day's race: blocked and counted only by a call of its own day that was bought or is kept.
    const bool blocked = sameDay && (bought || kept);
    EXPECT_EQ(race(11).Done, blocked);
    EXPECT_EQ(run->TohyoRuikei, Yen{blocked ? 300 : 0});
    EXPECT_EQ(run->KonyuKingakuGokei, Yen{blocked ? 300 : 0});
    // The race is bought now where it may be.
    if (!blocked) buy(*run);
    EXPECT_EQ(sold(), blocked ? 0u : 3u);

    // 開始 again after a restart: bought once, counted once.
    restart();
    ASSERT_TRUE(start());
    EXPECT_TRUE(race(11).Done);
    EXPECT_EQ(race(11).RaceKingaku, Yen{300});
    EXPECT_EQ(run->TohyoRuikei, Yen{300});
    EXPECT_EQ(checkBoxes().size(), kept ? 1u : 0u);
    EXPECT_EQ(dialogs.choiceListPrompts.size(), kept ? 1u : 0u);
    EXPECT_EQ(records(), kept ? 1u : 0u);
    // The run day's rows: those bought as sent or bought now; an earlier day's, those bought as sent.
    EXPECT_EQ(historyRows(), sameDay && kept ? 0u : 3u);
    if (!sameDay) EXPECT_EQ(historyRows(ymd), bought ? 3u : 0u);
    EXPECT_EQ(sold(), blocked ? 0u : 3u);
  }
}

// A kill at any write or step of 開始 settling a call as bought as sent, then 開始 after a restart settling it so
// again: the history holds the call's rows once, the record is gone, the race counts once.
TEST_F(KonyuKirokuTest, AKillWhileSettlingAsBoughtWritesTheRowsOnce) {
  const auto arrange = [&] {
    clean();
    restart();
    service.script("bet", "Fault", "通信が切れました");
    EXPECT_THROW(buy(*run), IpatLibraryFault);
    service.clearScript();
    restart();
  };
  const std::vector<std::size_t> bought{TAutoHandleStart::KonyuSareta};
  arrange();
  const int points = killPoints([&] { start(bought); });
  ASSERT_GE(points, 2);  // the vote log, the removal of the record
  for (const bool half : {false, true}) {
    for (int killAt = 1; killAt <= points; ++killAt) {
      SCOPED_TRACE(std::to_string(killAt) + (half ? " half" : ""));
      arrange();
      ASSERT_TRUE(killedAt(killAt, half, [&] { start(bought); }));
      restart();
      ASSERT_TRUE(start(bought));
      EXPECT_TRUE(race(11).Done);
      EXPECT_EQ(race(11).RaceKingaku, Yen{300});
      EXPECT_EQ(run->TohyoRuikei, Yen{300});
      EXPECT_EQ(historyRows(), 3u);
      EXPECT_EQ(records(), 0u);
      EXPECT_EQ(sold(), 0u);
    }
  }
}

// "Not bought" while the removal of its record fails: a record still in its folder is kept and the box says so;
// one that left its folder although the sync of the folder failed is settled as the user said, in the event log,
// with no box saying it is kept.
TEST_F(KonyuKirokuTest, ARecordGoneDespiteAFailedRemovalIsSettledAsNotBought) {
  using S = TAutoHandleStart;
  const std::string folder = KonyuKirokuFolder(home.app());
  for (const FileCall failing : {FileCall::Remove, FileCall::SyncFolder}) {
    SCOPED_TRACE(fileCallName(failing));
    const bool kept = failing == FileCall::Remove;
    clean();
    restart();
    service.script("bet", "Fault", "通信が切れました");
    EXPECT_THROW(buy(*run), IpatLibraryFault);
    service.clearScript();
    ASSERT_EQ(records(), 1u);
    restart();
    const std::size_t logLines = log.lines().size();
    setFileFaultForTest([&](FileCall c, const std::string& p) {
      return c == failing && (c == FileCall::Remove ? p.starts_with(folder + "/") : p == folder) ? EIO : 0;
    });
    start({S::KonyuSarenai});
    setFileFaultForTest(nullptr);
    EXPECT_EQ(records(), kept ? 1u : 0u);
    const Lines shown = boxes();
    EXPECT_EQ(
        std::count_if(shown.begin(), shown.end(),
                      [](const std::string& b) { return b.find("購入記録はそのまま残します") != std::string::npos; }),
        kept ? 1 : 0);
    const std::string settled = std::string("購入を確認できない投票を「") + S::kKakuninChoices[S::KonyuSarenai];
    EXPECT_EQ(std::count_if(log.lines().begin() + static_cast<std::ptrdiff_t>(logLines), log.lines().end(),
                            [&](const std::string& l) { return l.find(settled) != std::string::npos; }),
              kept ? 0 : 1);
    // The next 開始: the race is blocked and the box shown only while the record is kept.
    restart();
    ASSERT_TRUE(start());
    EXPECT_EQ(race(11).Done, kept);
    EXPECT_EQ(checkBoxes().size(), kept ? 1u : 0u);
  }
}

// The betting library that keeps the purchase records as they are at each bet (the answer not yet in them) and
// lets `seconds` pass in the call.
struct SlowLibrary : IpatLibrary {
  IpatLibrary& inner;
  FakeClock& clock;
  std::string folder;
  int64_t seconds;
  std::vector<std::pair<std::string, std::string>> records;  // file, bytes
  SlowLibrary(IpatLibrary& l, FakeClock& c, std::string f, int64_t s)
      : inner(l), clock(c), folder(std::move(f)), seconds(s) {}
  int32_t bet(const IpatCodes& codes, const std::string& lines, int32_t flag, IpatBetAnswer& answer) override {
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string bytes;
      readFileBytes(e.path().string(), bytes);
      records.emplace_back(e.path().string(), bytes);
    }
    clock.advanceSeconds(seconds);
    return inner.bet(codes, lines, flag, answer);
  }
  std::string errorCaption(int32_t code) override { return inner.errorCaption(code); }
  int32_t instantDeposit(const IpatCodes& codes) override { return inner.instantDeposit(codes); }
};

// A call whose rows reached the vote log while its answer in the record was cut short (a kill during its write
// after a full disk): the record stays one to check, but the purchase counts once, at its rows; "bought as sent"
// adds no row twice, also when the rows were written in a later minute than the record.
TEST_F(KonyuKirokuTest, ACallWhoseRowsAreInTheVoteLogCountsOnce) {
  using S = TAutoHandleStart;
  const char* cuts[] = {"", "answ", "answer 000 20240106120130\n"};
  for (const int64_t seconds : {int64_t{5}, int64_t{90}}) {
    for (const char* cut : cuts) {
      for (const std::size_t choice : {S::KonyuSareta, S::KonyuSarenai, S::Atode}) {
        SCOPED_TRACE(std::to_string(seconds) + "s, cut '" + cut + "', choice " + std::to_string(choice));
        clean();
        restart();
        clock.set(at(2024, 1, 6, 12, 0, 0));
        SlowLibrary slow(library, clock, KonyuKirokuFolder(home.app()), seconds);
        setIpatLibrary(&slow);
        buy(*run);
        setIpatLibrary(&library);
        ASSERT_EQ(slow.records.size(), 1u);
        ASSERT_EQ(historyRows(), 3u);
        ASSERT_EQ(records(), 0u);
        // The record as it was before its answer, and what was left of the answer.
        writeFile(slow.records[0].first, slow.records[0].second + cut);

        restart();
        ASSERT_TRUE(start({choice}));
        ASSERT_EQ(checkBoxes().size(), 1u);
        EXPECT_NE(checkBoxes()[0].find(kName + " 300円"), std::string::npos) << checkBoxes()[0];
        EXPECT_TRUE(race(11).Done);
        EXPECT_FALSE(race(11).TekichuDone);  // its rows are checked
        EXPECT_EQ(race(11).RaceKingaku, Yen{300});
        EXPECT_EQ(race(11).Ipat[1].Kingaku, Yen{300});
        EXPECT_EQ(run->TohyoRuikei, Yen{300});
        EXPECT_EQ(run->KonyuKingakuGokei, Yen{300});
        EXPECT_EQ(historyRows(), 3u);
        EXPECT_EQ(records(), choice == S::Atode ? 1u : 0u);

        restart();
        ASSERT_TRUE(start());
        EXPECT_EQ(run->TohyoRuikei, Yen{300});
        EXPECT_EQ(race(11).RaceKingaku, Yen{300});
        EXPECT_EQ(historyRows(), 3u);
        EXPECT_EQ(sold(), 3u);
      }
    }
  }
}

// A record cut short at any byte before its first "end" is dropped; at any byte of its answer it is a call
// whose answer is unknown; whole, it holds its answer. NUL bytes that a power cut left at its end change
// nothing.
TEST_F(KonyuKirokuTest, ARecordCutAtAnyByteIsTheStartOfOne) {
  const auto [name, whole] = validRecord(true);
  const std::size_t intent = whole.find("end\n") + 4;
  ASSERT_LT(intent, whole.size());
  const std::string folder = KonyuKirokuFolder(home.app());
  fs::create_directories(folder);
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    for (const bool nul : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (nul ? " with NUL bytes" : ""));
      writeFile(folder + "/" + name, whole.substr(0, n) + std::string(nul ? 4 : 0, '\0'));
      std::vector<KonyuKiroku> r;
      ASSERT_NO_THROW(r = ReadKonyuKiroku(home.app()));
      if (n < intent) {
        EXPECT_TRUE(r.empty());
        continue;
      }
      ASSERT_EQ(r.size(), 1u);
      EXPECT_EQ(r[0].answered, n == whole.size());
      EXPECT_EQ(r[0].call.lines, (Lines{tansho(11, 1), tansho(11, 2), tansho(11, 3)}));
      if (r[0].answered) {
        EXPECT_EQ(r[0].call.kekka, u"010");
      }
    }
  }
}

// The record of a call that raised, cut short at any byte after its first "end": a call whose answer is unknown,
// told as lost once the line that says so is whole; anything after it makes it no record.
TEST_F(KonyuKirokuTest, ARecordOfALostAnswerCutAtAnyByteIsOneWhoseAnswerIsUnknown) {
  clean();
  restart();
  service.script("bet", "Fault", "通信が切れました");
  EXPECT_THROW(buy(*run), IpatLibraryFault);
  service.clearScript();
  const std::vector<KonyuKiroku> r = ReadKonyuKiroku(home.app());
  ASSERT_EQ(r.size(), 1u);
  const std::string file = r[0].file, whole = readFile(file);
  const std::size_t intent = whole.find("end\n") + 4;
  const std::size_t lostLine = whole.find('\n', intent) + 1;
  ASSERT_EQ(whole.substr(intent), "lost 20240106120000\nend\n");
  for (std::size_t n = intent; n <= whole.size(); ++n) {
    SCOPED_TRACE(n);
    writeFile(file, whole.substr(0, n));
    std::vector<KonyuKiroku> read;
    ASSERT_NO_THROW(read = ReadKonyuKiroku(home.app()));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_FALSE(read[0].answered);
    EXPECT_EQ(read[0].kaitoLost, n >= lostLine);
  }
  for (const std::string& tail : {std::string("x"), std::string("answer 000 20240106120005\nend\n"),
                                  std::string("lost 20240106120000\nend\n")}) {
    writeFile(file, whole + tail);
    EXPECT_THROW(ReadKonyuKiroku(home.app()), KonyuKirokuUnreadable) << tail;
  }
  writeFile(file, whole.substr(0, intent) + "lost 20241306120000\nend\n");
  EXPECT_THROW(ReadKonyuKiroku(home.app()), KonyuKirokuUnreadable);
}

// A record with any field damaged or its lines ended by CR LF is no record, as are a file of another name, a
// folder, a symbolic link and a very large file. One that tells a race by its name or its header is listed at
// 開始 with that race (both races when they differ) and holds it until the user, having checked the betting
// service, settles it: "bought as sent" keeps the race from being bought that day and puts its lines in the
// history when they read whole (else a box says the history lacks them); "not bought" moves the entry aside with
// its bytes, and the race may be bought again; "later" keeps it. Each choice is in the event log. 開始 again finds
// the race bought at most once. One that tells no race refuses 開始, naming it and what to do.
TEST_F(KonyuKirokuTest, AnEntryThatIsNoRecordHoldsItsRaceUntilTheUserSettlesIt) {
  using S = TAutoHandleStart;
  addRace(13, "1700");  // a race left to buy when 11R and 12R are held
  const auto [name, whole] = validRecord(true);
  const std::string intent = whole.substr(0, whole.find("end\n") + 4);
  const std::string folder = KonyuKirokuFolder(home.app());
  const std::string line1 = tansho(11, 1);
  const std::string otherRace = name.substr(0, 15) + "2" + name.substr(16);  // the name of 中山12R
  ASSERT_EQ(otherRace.substr(12, 4), "0612");
  using Edit = std::function<std::string(std::string)>;
  const auto swap = [](std::string from, std::string to) -> Edit {
    return [=](std::string b) {
      const std::size_t at = b.find(from);
      if (at == std::string::npos) ADD_FAILURE() << from;
      return at == std::string::npos ? b : b.replace(at, from.size(), to);
    };
  };
  struct Case {
    const char* what;
    Edit edit;
    bool answered = true;   // from the record with its answer
    std::string file = {};  // another name
    bool namesRace = true;
    std::vector<int> holds = {11};  // the races of the day it tells
    bool whole = false;             // its lines read whole
  } cases[] = {
      {"CR LF line ends", [](std::string b) {
         std::string out;
         for (const char ch : b) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
         return out;
       }, true, {}, true, {11}, true},
      {"magic", swap("TWRTKONYU1", "TWRTKONYU2")},
      {"kind", swap("ipat 2024", "nar 2024")},
      {"kind unknown", swap("ipat 2024", "ipax 2024")},
      {"run date", swap(" 20240106 06", " 20240107 06")},
      {"run date invalid", swap(" 20240106 06", " 20241306 06")},
      {"racecourse", swap(" 06 11 ", " 05 11 ")},
      {"race", swap(" 06 11 ", " 06 12 "), true, {}, true, {11, 12}},
      {"race with a zero", swap(" 06 11 ", " 06 011 ")},
      {"account", swap(" 11 1 ", " 11 2 "), true, {}, true, {11}, true},
      {"marker base", swap("KPBETLOG001", "KPBETLOX001")},
      {"marker of the other service", swap("KPBETLOG001", "XRAKULOG001")},
      {"marker start time", swap("_101500_", "_106000_")},
      {"marker sequence", swap("_101500_001 ", "_101500_01 ")},
      {"marker short form", swap("KPBETLOG001_101500_001 ", "KPBETLOG001 ")},
      {"INET-ID part short", swap(" AB1 ", " AB ")},
      {"INET-ID part long", swap(" AB1 ", " AB10 ")},
      {"made-time", swap("20240106120000\n3", "20240106120001\n3"), true, {}, true, {11}, true},
      {"two blanks", swap(" 06 11", "  06 11")},
      {"header cut", swap("AB1 20240106120000\n", "AB1\n")},
      {"line count less", swap("\n3\n0", "\n2\n0")},
      {"line count more", swap("\n3\n0", "\n4\n0")},
      {"line count zero", swap("\n3\n0", "\n0\n0")},
      {"vote line racecourse", swap(line1, line1.substr(0, 5) + "05" + line1.substr(7))},
      {"vote line race", swap(line1, line1.substr(0, 7) + "12" + line1.substr(9))},
      {"vote line day", swap(line1, "00107" + line1.substr(5))},
      {"vote line letter", swap(line1, line1.substr(0, 20) + "x" + line1.substr(21))},
      {"vote line short", swap(line1 + "\n", line1.substr(1) + "\n")},
      {"vote line bet type", swap(line1, line1.substr(0, 10) + "9" + line1.substr(11))},
      {"vote line leg", swap(line1, line1.substr(0, 11) + "2" + line1.substr(12))},
      {"vote line end", swap(line1 + "\n", line1.substr(0, 71) + "1\n")},
      {"vote lines run together", swap(line1 + "\n", line1)},
      {"first end", swap("\nend\nanswer", "\nenx\nanswer")},
      {"first end, no answer", swap("\nend\n", "\nenx\n"), false},
      {"answer word", swap("answer ", "answex ")},
      {"answer marks fewer", swap(" 010 ", " 01 ")},
      {"answer mark", swap(" 010 ", " 0x0 ")},
      {"answer time", swap("20240106120005", "20241306120005")},
      {"answer end", [](std::string b) { return b.substr(0, b.size() - 4) + "enx\n"; }},
      {"after the answer", [](std::string b) { return b + "x"; }},
      {"a second answer", [](std::string b) { return b + b.substr(b.find("answer")); }},
      {"name of another race", [](std::string b) { return b; }, true, otherRace, true, {12, 11}, true},
      {"no record's name", [](std::string b) { return b; }, true, "x.txt", true, {11}, true},
      {"garbage, no record's name", [](std::string) { return std::string("hello\n"); }, true, "notes", false, {}},
  };
  const auto expectRefused = [&](const std::string& file) {
    restart();
    EXPECT_FALSE(start());
    const Lines b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_TRUE(b[0].starts_with(TAutoHandleStart::kKirokuFumei)) << b[0];
    EXPECT_NE(b[0].find(file + ": 購入記録として読めません（"), std::string::npos) << b[0];
    EXPECT_NE(b[0].find(TAutoHandleStart::KirokuIdoText("", folder)), std::string::npos) << b[0];
    EXPECT_TRUE(fs::exists(fs::symlink_status(file)));
    EXPECT_EQ(sold(), 0u);
  };
  // The entry moved into a folder of its own under `under`, by its name; empty when there is none.
  const auto movedTo = [](const std::string& under, const std::string& name) {
    std::vector<std::string> found;
    if (fs::exists(under))
      for (const auto& f : fs::directory_iterator(under))
        if (fs::exists(fs::symlink_status(f.path() / name))) found.push_back((f.path() / name).string());
    EXPECT_LE(found.size(), 1u);
    return found.empty() ? std::string() : found[0];
  };
  // Listed, held and settled by `choice`, then 開始 again.
  const auto settle = [&](const std::string& file, const std::vector<int>& holds, bool whole, std::size_t choice,
                          const std::function<void(const std::string&)>& same) {
    const std::size_t logLines = log.lines().size();
    const bool unread = choice == S::KonyuSareta && !whole;
    restart();
    ASSERT_TRUE(start({choice}, unread ? 1 : 0));
    ASSERT_EQ(dialogs.choiceListPrompts.size(), 1u);
    const ChoiceList& list = dialogs.choiceListPrompts[0].list;
    EXPECT_NE(list.text.find(S::kKakuninDamaged + KonyuKirokuTaihiFolder(home.app())), std::string::npos) << list.text;
    ASSERT_EQ(list.items.size(), 1u);
    const Lines& item = list.items[0];
    ASSERT_EQ(item.size(), S::kKakuninColumns.size());
    EXPECT_TRUE(item[4].starts_with(std::string(S::kKakuninYomenai) + "（")) << item[4];
    EXPECT_EQ(item[5], file);
    EXPECT_EQ(item[3], whole ? "300円" : "不明");
    for (const int no : holds) EXPECT_NE(item[1].find("中山" + std::to_string(no) + "R"), std::string::npos) << item[1];
    const std::string name = fs::path(file).filename().string();
    const std::string aside = movedTo(KonyuKirokuTaihiFolder(home.app()), name);
    const std::string kept = movedTo(KonyuKirokuKonyuzumiFolder(home.app()), name);
    EXPECT_EQ(fs::exists(fs::symlink_status(file)), choice == S::Atode);
    EXPECT_EQ(!aside.empty(), choice == S::KonyuSarenai);
    EXPECT_EQ(!kept.empty(), choice == S::KonyuSareta);
    if (!aside.empty()) same(aside);
    if (!kept.empty()) same(kept);
    EXPECT_EQ(historyRows(), choice == S::KonyuSareta && whole ? 3u : 0u);
    const Lines b = boxes();
    EXPECT_EQ(std::count_if(b.begin(), b.end(), [](const std::string& t) { return t.starts_with(S::kYomenaiKonyu); }),
              unread ? 1 : 0);
    const std::string settled = std::string("読めない購入記録を「") + S::kKakuninChoices[choice] + "」としました";
    EXPECT_EQ(std::count_if(log.lines().begin() + static_cast<std::ptrdiff_t>(logLines), log.lines().end(),
                            [&](const std::string& l) { return l.find(settled) != std::string::npos; }),
              1);
    for (const int no : {11, 12}) {
      const bool held = std::find(holds.begin(), holds.end(), no) != holds.end() && choice != S::KonyuSarenai;
      EXPECT_EQ(race(no).Done, held) << no;
    }
    EXPECT_EQ(sold(), 0u);
    if (!race(11).Done) buy(*run);
    const std::size_t soldNow = sold();
    restart();
    ASSERT_TRUE(start());
    EXPECT_TRUE(race(11).Done);
    EXPECT_EQ(checkBoxes().size(), choice == S::Atode ? 1u : 0u);
    EXPECT_EQ(sold(), soldNow);
    EXPECT_EQ(soldNow, choice == S::KonyuSarenai || std::find(holds.begin(), holds.end(), 11) == holds.end() ? 3u : 0u);
  };
  for (const Case& c : cases) {
    for (const std::size_t choice : {S::KonyuSareta, S::KonyuSarenai, S::Atode}) {
      SCOPED_TRACE(std::string(c.what) + ", choice " + S::kKakuninChoices[choice]);
      clean();
      fs::create_directories(folder);
      const std::string bytes = c.edit(c.answered ? whole : intent);
      if (c.file.empty()) {
        ASSERT_NE(bytes, c.answered ? whole : intent);
      }
      const std::string file = folder + "/" + (c.file.empty() ? name : c.file);
      writeFile(file, bytes);
      if (!c.namesRace) {
        expectRefused(file);
        break;
      }
      settle(file, c.holds, c.whole, choice, [&](const std::string& moved) { EXPECT_EQ(readFile(moved), bytes); });
    }
  }
  // Not a regular file, or far too large.
  struct Other {
    const char* what;
    std::function<void(const std::string&)> make;
    std::function<void(const std::string&)> same;
  } others[] = {
      {"folder", [](const std::string& f) { fs::create_directory(f); },
       [](const std::string& m) { EXPECT_TRUE(fs::is_directory(fs::symlink_status(m))); }},
      {"symbolic link", [&](const std::string& f) {
         writeFile(home.appFile("elsewhere.txt"), whole);
         fs::create_symlink(home.appFile("elsewhere.txt"), f);
       },
       [&](const std::string& m) { EXPECT_EQ(fs::read_symlink(m), home.appFile("elsewhere.txt")); }},
      {"10 MB", [&](const std::string& f) { writeFile(f, whole + std::string(10 << 20, 'x')); },
       [&](const std::string& m) { EXPECT_EQ(fs::file_size(m), whole.size() + (10u << 20)); }},
      {"10 MB of a record's start", [&](const std::string& f) { writeFile(f, std::string(10 << 20, '\0')); },
       [&](const std::string& m) { EXPECT_EQ(fs::file_size(m), 10u << 20); }},
  };
  for (const Other& o : others) {
    for (const std::size_t choice : {S::KonyuSareta, S::KonyuSarenai, S::Atode}) {
      SCOPED_TRACE(std::string(o.what) + ", choice " + S::kKakuninChoices[choice]);
      clean();
      fs::create_directories(folder);
      o.make(folder + "/" + name);
      settle(folder + "/" + name, {11}, false, choice, o.same);
    }
  }
  // Once the entry that tells no race is moved out, the start goes on.
  clean();
  fs::create_directories(folder);
  writeFile(folder + "/notes", "hello\n");
  expectRefused(folder + "/notes");
  fs::remove(folder + "/notes");
  restart();
  EXPECT_TRUE(start());
}

// The race of the name and that of the content, when they differ, are both named in the list.
TEST_F(KonyuKirokuTest, TheListNamesTheRaceOfTheNameAndOfTheContent) {
  addRace(13, "1700");
  const auto [name, whole] = validRecord(false);
  const std::string folder = KonyuKirokuFolder(home.app());
  fs::create_directories(folder);
  const std::string otherRace = name.substr(0, 15) + "2" + name.substr(16);
  writeFile(folder + "/" + otherRace, whole);
  ASSERT_TRUE(start());
  ASSERT_EQ(dialogs.choiceListPrompts.size(), 1u);
  const Lines& item = dialogs.choiceListPrompts[0].list.items.at(0);
  EXPECT_EQ(item[0], "2024/01/06");
  EXPECT_EQ(item[1], "中山12R（ファイル名）／中山11R（内容）");
  EXPECT_EQ(item[2], "口座1（メイン）");
  EXPECT_EQ(item[3], "300円");
  EXPECT_TRUE(race(11).Done);
  EXPECT_TRUE(race(12).Done);
  EXPECT_EQ(run->TohyoRuikei, Yen{300});  // what the call of its content sent
  EXPECT_EQ(race(11).RaceKingaku, Yen{300});
  EXPECT_EQ(race(11).Ipat[1].Kingaku, Yen{300});
  EXPECT_EQ(race(12).RaceKingaku, Yen{0});
}

// Entries that are no record of one race, settled at 開始 or left: the screen log says an entry is left only while
// one is, at that 開始 and the next; the race stays bought that day (unless every entry was not bought), counting
// the rows the history holds and, on the safe side, what a call left to settle sent.
TEST_F(KonyuKirokuTest, OnceEveryEntryOfARaceIsSettledNoneIsSaidToBeLeft) {
  using S = TAutoHandleStart;
  const auto [name, whole] = validRecord(true);
  const std::string folder = KonyuKirokuFolder(home.app());
  const auto crlf = [](const std::string& b) {
    std::string out;
    for (const char ch : b) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
  };
  const auto named = [&](char n) {
    std::string f = name;
    f[f.size() - 5] = n;
    return f;
  };
  ASSERT_EQ(name.substr(name.size() - 6), "_1.txt");
  ASSERT_TRUE(whole.starts_with("TWRTKONYU1"));
  std::string other = whole;
  other.replace(other.find("_101500_"), 8, "_111500_");
  // 'a': the call's record with CR LF line ends; 'b': that of another run's call of the race, likewise (both read
  // whole, 300 yen each); 'c': a record of the race whose first line is damaged (its lines not read).
  const std::map<char, std::pair<std::string, std::string>> entries{
      {'a', {named('1'), crlf(whole)}},
      {'b', {named('2'), crlf(other)}},
      {'c', {named('3'), "TWRTKONYU2" + whole.substr(std::string("TWRTKONYU1").size())}},
  };
  const std::string note = "中山11R 購入済みのため投票しません（購入金額 ";
  struct Case {
    std::vector<std::pair<char, std::size_t>> settled;  // in name order
    std::string note;                                    // the race's line after `note`; empty: it may be bought
    int yen = 0;                                         // the race's amount
    std::size_t rows = 0;                                // the race's rows in the history
  } cases[] = {
      {{{'a', S::KonyuSareta}}, "300円）", 300, 3},
      {{{'a', S::KonyuSarenai}}, "", 0, 0},
      {{{'a', S::Atode}}, "300円、うち購入を確認できない投票 300円、ほかに読めない購入記録あり）", 300, 0},
      {{{'a', S::KonyuSareta}, {'b', S::Atode}},
       "600円、うち購入を確認できない投票 300円、ほかに読めない購入記録あり）", 600, 3},
      {{{'a', S::KonyuSareta}, {'b', S::KonyuSareta}}, "600円）", 600, 6},
      {{{'a', S::KonyuSareta}, {'b', S::KonyuSarenai}}, "300円）", 300, 3},
      {{{'a', S::KonyuSarenai}, {'b', S::KonyuSareta}}, "300円）", 300, 3},
      {{{'c', S::KonyuSareta}}, "0円、ほかに金額の分からない購入あり）", 0, 0},
      {{{'a', S::KonyuSareta}, {'c', S::Atode}}, "300円、ほかに読めない購入記録あり）", 300, 3},
      {{{'a', S::KonyuSareta}, {'c', S::KonyuSareta}}, "300円、ほかに金額の分からない購入あり）", 300, 3},
  };
  for (const Case& c : cases) {
    std::string what;
    std::vector<std::size_t> choices;
    std::size_t left = 0;
    bool unread = false;
    for (const auto& [e, choice] : c.settled) {
      what += std::string(what.empty() ? "" : ", ") + e + " " + S::kKakuninChoices[choice];
      choices.push_back(choice);
      left += choice == S::Atode;
      unread = unread || (e == 'c' && choice == S::KonyuSareta);
    }
    SCOPED_TRACE(what);
    clean();
    fs::create_directories(folder);
    for (const auto& [e, choice] : c.settled) writeFile(folder + "/" + entries.at(e).first, entries.at(e).second);
    for (int n = 0; n < 2; ++n) {
      SCOPED_TRACE(n == 0 ? "settled" : "next 開始");
      restart();
      ASSERT_TRUE(n == 0 ? start(choices, unread ? 1 : 0) : start());
      EXPECT_EQ(checkBoxes().size(), n == 0 || left > 0 ? 1u : 0u);
      EXPECT_EQ(screenLines(*run, note), c.note.empty() ? Lines{} : Lines{note + c.note});
      EXPECT_EQ(screenLines(*run, "※ 読めない購入記録があります（").size(), left);
      for (const std::string& l : run->AutoLog.Lines())
        if (left == 0) EXPECT_EQ(l.find("読めない購入記録あり"), std::string::npos) << l;
      EXPECT_EQ(race(11).Done, !c.note.empty());
      EXPECT_EQ(race(11).RaceKingaku, Yen{c.yen});
      EXPECT_EQ(run->TohyoRuikei, Yen{c.yen});
      EXPECT_EQ(historyRows(), c.rows);
      EXPECT_EQ(sold(), 0u);
    }
  }
}

// An entry that is no record and cannot be moved aside stays where it is, its race held, and a box says so; one
// that moved although the sync of a folder failed is settled as the user said, with no such box. Settled as
// bought, its lines reach the history once however often it is settled so.
TEST_F(KonyuKirokuTest, AnEntryThatCannotBeMovedStaysAndItsLinesAreFiledOnce) {
  using S = TAutoHandleStart;
  addRace(13, "1700");
  const auto [name, whole] = validRecord(true);
  const std::string folder = KonyuKirokuFolder(home.app());
  std::string crlf;
  for (const char ch : whole) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  for (const FileCall failing : {FileCall::Rename, FileCall::SyncFolder}) {
    for (const std::size_t choice : {S::KonyuSareta, S::KonyuSarenai}) {
      SCOPED_TRACE(std::string(fileCallName(failing)) + ", " + S::kKakuninChoices[choice]);
      const bool kept = failing == FileCall::Rename;
      const bool bought = choice == S::KonyuSareta;
      clean();
      fs::create_directories(folder);
      writeFile(folder + "/" + name, crlf);
      const std::string into = (bought ? KonyuKirokuKonyuzumiFolder(home.app()) : KonyuKirokuTaihiFolder(home.app())) + "/";
      setFileFaultForTest([&](FileCall c, const std::string& p) {
        return c == failing && (c == FileCall::Rename || p.starts_with(into)) ? EIO : 0;
      });
      restart();
      start({choice}, kept ? 1 : 0);
      setFileFaultForTest(nullptr);
      const Lines b = boxes();
      EXPECT_EQ(std::count_if(b.begin(), b.end(),
                              [](const std::string& t) { return t.find("購入記録はそのまま残します") != std::string::npos; }),
                kept ? 1 : 0);
      EXPECT_EQ(fs::exists(folder + "/" + name), kept);
      if (kept) {
        EXPECT_EQ(readFile(folder + "/" + name), crlf);
      }
      EXPECT_EQ(race(11).Done, kept || bought);
      EXPECT_EQ(historyRows(), bought ? 3u : 0u);
      // Settled so again where it was kept, the move working: the rows are there once.
      restart();
      ASSERT_TRUE(start({choice}));
      EXPECT_FALSE(fs::exists(folder + "/" + name));
      EXPECT_EQ(historyRows(), bought ? 3u : 0u);
      EXPECT_EQ(race(11).Done, bought);
      EXPECT_EQ(run->TohyoRuikei, Yen{bought ? 300 : 0});
    }
  }
}

// The writer makes no record that its reader would refuse: nothing is bought then.
TEST_F(KonyuKirokuTest, ARecordThatWouldNotReadBackIsNotWritten) {
  config.IpatCode[0].InetID = "AB";  // a part of two characters
  buy(*run);
  EXPECT_TRUE(service.journalLines(" bet(").empty());
  EXPECT_EQ(sold(), 0u);
  EXPECT_TRUE(run->KonyuKirokuFailure.starts_with(kName + " ")) << run->KonyuKirokuFailure;
  EXPECT_NE(run->KonyuKirokuFailure.find("購入記録を作れません（"), std::string::npos) << run->KonyuKirokuFailure;
  EXPECT_EQ(records(), 0u);
}

// A kill, an input/output error or a full disk at every file call of a purchase (the record's open, write, sync,
// close and the sync of its folder, the folder made and synced into the program folder, the answer, the vote log
// and its folder, the removal): nothing is bought and nothing of the record is left, or the race is bought once
// and found at the next 開始, counted once.
TEST_F(KonyuKirokuTest, AFaultAtEveryFileCallBuysOnceOrNothingAndLeavesNothingUnfound) {
  struct Call {
    FileCall call;
    std::string path;
  };
  std::vector<Call> calls;
  std::size_t beforeBet = 0;
  struct BetWatch : IpatLibrary {
    IpatLibrary& inner;
    std::function<void()> onBet;
    explicit BetWatch(IpatLibrary& l) : inner(l) {}
    int32_t bet(const IpatCodes& codes, const std::string& lines, int32_t flag, IpatBetAnswer& answer) override {
      if (onBet) onBet();
      return inner.bet(codes, lines, flag, answer);
    }
    std::string errorCaption(int32_t code) override { return inner.errorCaption(code); }
    int32_t instantDeposit(const IpatCodes& codes) override { return inner.instantDeposit(codes); }
  } watch(library);
  setIpatLibrary(&watch);
  watch.onBet = [&] { beforeBet = calls.size(); };
  setFileFaultForTest([&](FileCall c, const std::string& p) {
    calls.push_back({c, p});
    return 0;
  });
  buy(*run);
  setFileFaultForTest(nullptr);
  watch.onBet = nullptr;
  ASSERT_EQ(sold(), 3u);
  // The record's calls come first: its folder made and synced into the program folder, then the record's own.
  const std::string folder = KonyuKirokuFolder(home.app());
  ASSERT_GE(beforeBet, 8u);
  EXPECT_EQ(calls[0].call, FileCall::MakeFolder);
  EXPECT_EQ(calls[0].path, folder);
  EXPECT_EQ(calls[1].call, FileCall::SyncFolder);
  EXPECT_EQ(calls[beforeBet - 2].call, FileCall::Close);
  EXPECT_EQ(calls[beforeBet - 1].call, FileCall::SyncFolder);
  EXPECT_EQ(calls[beforeBet - 1].path, folder);
  bool tohyoLogFolderSynced = false;
  for (std::size_t k = 0; k + 1 < calls.size(); ++k)
    if (calls[k].call == FileCall::MakeFolder && calls[k].path == home.appFile("TohyoLog"))
      tohyoLogFolderSynced = calls[k + 1].call == FileCall::SyncFolder;
  EXPECT_TRUE(tohyoLogFolderSynced);

  int outcomes[3] = {};  // nothing bought, bought and in the history, bought or possibly bought with the box
  for (const int fault : {0, EIO, ENOSPC}) {
    for (std::size_t n = 1; n <= calls.size(); ++n) {
      SCOPED_TRACE(std::string(fault == 0 ? "kill" : fault == EIO ? "EIO" : "ENOSPC") + " at " +
                   std::to_string(n) + " " + fileCallName(calls[n - 1].call) + " " + calls[n - 1].path);
      clean();
      restart();
      if (fault == 0) {
        ASSERT_TRUE(killedAtFileCall(static_cast<int>(n), [&] { buy(*run); }));
      } else {
        FileFaultAt at(static_cast<int>(n), fault);
        buy(*run);
        EXPECT_TRUE(at.hit);
      }
      const std::size_t soldThen = sold();
      ASSERT_TRUE(soldThen == 0 || soldThen == 3) << soldThen;
      if (n <= beforeBet) {
        EXPECT_EQ(soldThen, 0u);  // the record is not on the device: no call
      }
      if (fault != 0 && soldThen == 0) {
        EXPECT_EQ(records(), 0u);  // nothing of it left
      }
      restart();
      ASSERT_TRUE(start());
      if (!race(11).Done) {
        EXPECT_EQ(soldThen, 0u);
        EXPECT_EQ(records(), 0u);
        EXPECT_TRUE(checkBoxes().empty());
        ++outcomes[0];
        buy(*run);
        EXPECT_EQ(sold(), 3u);
        continue;
      }
      EXPECT_EQ(run->TohyoRuikei, Yen{300});
      EXPECT_EQ(race(11).RaceKingaku, Yen{300});
      const Lines check = checkBoxes();
      if (check.empty()) {
        EXPECT_EQ(soldThen, 3u);
        EXPECT_EQ(historyRows(), 3u);
        EXPECT_EQ(records(), 0u);
        ++outcomes[1];
      } else {
        // Only a kill leaves a call whose answer is unknown.
        EXPECT_EQ(fault, 0);
        ASSERT_EQ(check.size(), 1u);
        EXPECT_NE(check[0].find(kName + " 300円"), std::string::npos) << check[0];
        EXPECT_EQ(records(), 1u);
        ++outcomes[2];
      }
      EXPECT_EQ(sold(), soldThen);
    }
  }
  for (int n : outcomes) EXPECT_GT(n, 0);
  setIpatLibrary(&library);
}

// A call that raises after it went out, through the JRA library and through the local service, as the second
// call of a purchase of 60 lines: what it sent (10 lines) counts as bought, once, in the account and in the race,
// its lines are marked as not known in the purchase mail, the screen log and the event log name it, and its
// record says, also to the next program, that its answer was lost.
TEST_F(KonyuKirokuTest, ACallWhoseAnswerIsLostCountsWhatItSentInTheAccountAndTheRace) {
  LinkFolderBuilder link(dir.file("nvlink"));
  link.account("acct", "raku1", "pass1", "code1", 1000000);
  FileDataLink nv(LinkKind::NVLink, link.folder());
  TNVBetting nvBetting(&nv, config);
  TRakutenLinkBetting betting(nvBetting);
  config.RakutenCode[0] = TRakutenCode{"楽天", "raku1", "pass1", "code1", true};
  config.SelRakutenNo = 1;
  for (const bool nar : {false, true}) {
    SCOPED_TRACE(nar ? "local" : "JRA");
    clean();
    restart();
    run->AutoConfig.MailEnabled = true;
    run->AutoConfig.MailNaiyoKubun = 0;  // the ticket list
    run->Tohyo.RakutenBetting = &betting;
    _RaceTohyoWork race;
    Lines lines = bucket(60);
    if (nar) {
      for (std::size_t k = 0; k < 60; ++k)
        lines[k] = narVoteLine("01064411", NarKakeshiki::Tansho, '0', {static_cast<int>(k % 16) + 1}, {}, {}, 1);
      link.script("vote", "Fault", "automation error").script("vote", "After", "1").script("vote", "Times", "1");
    } else {
      service.script("bet", "Fault", "応答がありません").script("bet", "After", "1").script("bet", "Times", "1");
    }
    run->RunDate = kDay;
    run->StartTime = 101500;
    run->RunMode = AutoRunMode::Live;
    if (nar)
      EXPECT_THROW(run->Tohyo.RakutenTohyo(race, 1, 1, lines, 60), DataLinkFault);
    else
      EXPECT_THROW(run->Tohyo.IpatTohyo(race, 1, 1, lines, 60), IpatLibraryFault);
    service.clearScript();
    const _TohyoKozaWork& koza = nar ? race.Rakuten[1] : race.Ipat[1];
    EXPECT_EQ(koza.Kingaku, Yen{6000});
    EXPECT_EQ(koza.Fumei, Yen{1000});
    EXPECT_EQ(race.FumeiKingaku(), Yen{1000});
    const std::string name = (nar ? GetJomei("44") + "11R 口座1" : kName) + " 1,000円";
    EXPECT_EQ(run->KaitoFumei, Lines{name});
    ASSERT_GE(run->TohyoKekka.size(), 2u);
    EXPECT_EQ(run->TohyoKekka[1].FumeiText, name);
    EXPECT_EQ(run->TohyoKekka[1].FumeiKingaku, Yen{1000});
    EXPECT_EQ(screenLines(*run, "※ " + TAutoTohyo::KaitoFumeiText(name)).size(), 1u);
    std::size_t entries = 0;
    for (const std::string& l : log.lines())
      entries += l.find("内容 : 購入を確認できない投票 : " + name) != std::string::npos;
    EXPECT_EQ(entries, 1u);

    // The summary: 6,000 yen in the race and the run, the result naming the call to check.
    Yen raceBought;
    std::string mail;
    run->Tohyo.ShukeiTohyoKekka(raceBought, lines, nar ? "44" : "06", mail);
    EXPECT_EQ(raceBought, Yen{6000});
    EXPECT_EQ(run->TohyoRuikei, Yen{6000});
    EXPECT_EQ(screenLines(*run, "投票金額 = 6000円").size(), 1u);
    EXPECT_NE(mail.find(std::string(TAutoTohyo::kKaitoFumeiResult) + "\r\n" + TAutoTohyo::KaitoFumeiText(name)),
              std::string::npos)
        << mail;
    std::size_t unknownMarks = 0, bought = 0;
    for (std::size_t p = 0; (p = mail.find(" ？\r\n", p)) != std::string::npos; ++p) ++unknownMarks;
    for (std::size_t p = 0; (p = mail.find(" ○\r\n", p)) != std::string::npos; ++p) ++bought;
    EXPECT_EQ(unknownMarks, 10u);
    EXPECT_EQ(bought, 50u);
    EXPECT_EQ(mail.find(TAutoTohyo::kNoPurchaseCaption), std::string::npos);
    // The balance is that of the call that answered.
    EXPECT_NE(run->Tohyo.ZandakaText(race, nar ? "44" : "06").find("残高"), std::string::npos);

    // Its record: the answer lost, in this program and the next.
    const std::vector<KonyuKiroku> held = run->Kiroku.Unknown(home.app());
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0].kaitoLost);
    EXPECT_EQ(KonyuKirokuFumeiRiyu(held[0]), kKaitoLostText);
    EXPECT_EQ(held[0].call.lines.size(), 10u);
    restart();
    const std::vector<KonyuKiroku> read = run->Kiroku.Unknown(home.app());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0].kaitoLost);
    std::string bytes;
    ASSERT_TRUE(readFileBytes(read[0].file, bytes));
    EXPECT_NE(bytes.find("\nend\nlost 20240106120000\nend\n"), std::string::npos) << bytes;
  }
  // A record left by a program that ended during its call says so.
  KonyuKiroku ended = ReadKonyuKiroku(home.app()).at(0);
  std::string bytes;
  ASSERT_TRUE(readFileBytes(ended.file, bytes));
  writeFile(ended.file, bytes.substr(0, bytes.find("lost ")));
  restart();
  ASSERT_EQ(run->Kiroku.Unknown(home.app()).size(), 1u);
  EXPECT_EQ(KonyuKirokuFumeiRiyu(run->Kiroku.Unknown(home.app())[0]), kShuryoText);
}

// One account's purchase of 60 lines goes in two calls, the second repeating lines of the first (the same 単勝
// of two conditions), both answering in one second or five seconds apart (one vote log, or two): a kill, an
// input/output error or a full disk at any file call of the purchase, then 開始 (a call whose answer is unknown
// settled as the service shows it) and the distribution into the day file: every line the service sold has one
// row, never more, and the race is not bought again.
TEST_F(KonyuKirokuTest, RowsOfACallThatRepeatsLinesOfTheFirstAreItsOwn) {
  // Lines 50 to 59 are those of horses 15 to 18 and 1 to 6, as lines of the first call are.
  const Lines lines = bucket(60);
  ASSERT_EQ(lines[50], lines[14]);
  ASSERT_EQ(lines[59], lines[5]);
  std::map<std::size_t, int> outcomes;  // lines sold
  for (const int64_t seconds : {int64_t{0}, int64_t{5}}) {
    SlowLibrary slow(library, clock, KonyuKirokuFolder(home.app()), seconds);
    setIpatLibrary(&slow);
    const auto purchase = [&] {
      clock.set(at(2024, 1, 6, 12, 0, 0));
      buy(*run, 60);
    };
    clean();
    restart();
    int files = 0;
    setFileFaultForTest([&](FileCall, const std::string&) {
      ++files;
      return 0;
    });
    purchase();
    setFileFaultForTest(nullptr);
    ASSERT_EQ(sold(), 60u);
    ASSERT_EQ(historyRows(), 60u);
    ASSERT_GT(files, 20);
    for (const int fault : {0, EIO, ENOSPC}) {
      for (int n = 1; n <= files; ++n) {
        SCOPED_TRACE(std::to_string(seconds) + "s, " + (fault == 0 ? "kill" : fault == EIO ? "EIO" : "ENOSPC") +
                     " at " + std::to_string(n));
        clean();
        restart();
        if (fault == 0) {
          ASSERT_TRUE(killedAtFileCall(n, purchase));
        } else {
          FileFaultAt at(n, fault);
          purchase();
        }
        const std::size_t soldThen = sold();
        ASSERT_TRUE(soldThen == 0 || soldThen == 50 || soldThen == 60) << soldThen;
        ++outcomes[soldThen];
        restart();
        // The user's word on a call whose answer is unknown: what the service shows.
        std::vector<std::size_t> choices;
        for (const KonyuKiroku& k : run->Kiroku.Unknown(home.app()))
          choices.push_back(soldThen >= (k.call.lines.size() == 50 ? 50u : 60u) ? TAutoHandleStart::KonyuSareta
                                                                                : TAutoHandleStart::KonyuSarenai);
        ASSERT_TRUE(start(choices));
        EXPECT_EQ(historyRows(), soldThen);
        EXPECT_EQ(records(), 0u);
        EXPECT_EQ(race(11).Done, soldThen > 0);
        if (soldThen > 0) {
          EXPECT_EQ(race(11).RaceKingaku, Yen{static_cast<int64_t>(soldThen) * 100});
        }
        // Into the day file, and 開始 once more: nothing changes.
        EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
        EXPECT_EQ(historyRows(), soldThen);
        restart();
        ASSERT_TRUE(start());
        EXPECT_EQ(historyRows(), soldThen);
      }
    }
    setIpatLibrary(&library);
  }
  EXPECT_GT(outcomes[50], 0);
  EXPECT_GT(outcomes[60], 0);
}

namespace {

// 中山11R, whose 単勝 of horse 3 pays 810 yen (or `tansho3`), with the hit-check mails going to a loopback server.
struct KakuninTekichuTest : KonyuKirokuTest {
  TAutoHandleConfig mailSettings;
  LoopbackMail mail{mailSettings};

  explicit KakuninTekichuTest(int64_t tansho3 = 810) {
    const IpatCodes c = ipatTestCodes(2);
    config.IpatCode[1] = TIpatCode{"サブ", c.inetId, c.kanyushaNo, c.anshoNo, c.parsNo, true};
    service.account("two", c, 1000000);
    test::jv::HR pay = payoutRecord(kDay, "06", 11);
    pay.pay(test::jv::HRBet::Tansho, 1, {3}, tansho3, 1);
    storePayouts({pay});
  }
  // The program started afresh with conditions on every race of 中山 through account 1 and through account 2, the
  // hit-check mails on and the day's real-time data at hand.
  void again() {
    restart();
    TAutoHandleJoken j;
    ASSERT_EQ(j.SetCommaText(everyRaceJoken(0, "06")), rc::Ok);
    j.PatNo = 2;
    ASSERT_GT(run->JokenList.Append(run->Joken, j.GetCommaText()), 0);
    TAutoHandleConfig& c = run->AutoConfig;
    c.MailEnabled = true;
    c.MailServer = mailSettings.MailServer;
    c.MailFrom = mailSettings.MailFrom;
    c.MailTo = mailSettings.MailTo;
    c.MailSmtp = true;
    c.MailSmtpPort = mailSettings.MailSmtpPort;
    c.MailTekichuHantei = true;
    run->Tekichu.RequestSokuhoInfo = [](std::string_view, const Date&) { return rc::Ok; };
  }
  // The payout and the purchase of 中山11R by the voting history, every line settled.
  std::pair<Yen, Yen> history() {
    EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
    TTohyoRireki rireki(data.dm(), log, home.app());
    EXPECT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Ok);
    Yen pay, konyu;
    for (const std::string& l : rireki.Lines) {
      const Lines f = commatext::split(l);
      if (f.size() != TTohyoRireki::kFieldCount || f[0] != "202401060611") continue;
      EXPECT_EQ(f[TTohyoRireki::fSettled], "1") << l;
      pay += Yen{parse::integer(f[TTohyoRireki::fHaraimodoshi]).value_or(-1)};
      konyu += Yen{parse::integer(f[TTohyoRireki::fKonyu]).value_or(-1)};
    }
    return {pay, konyu};
  }
  std::vector<Mail> mails(std::size_t from) const {
    std::vector<Mail> out;
    const auto& messages = mail.server->messages();
    for (std::size_t i = from; i < messages.size(); ++i) out.emplace_back(messages[i].data);
    return out;
  }
};

}  // namespace

// A purchase call of 中山11R loses its answer while the other call of the race answers (two accounts, or one
// account's 50 lines answered and its last 10 lost); the run hit-checks the race on the rows of the call that
// answered. After a restart the user sets the call, its record readable or damaged but for CR LF line ends, to
// "bought as sent": its rows reach the history, the stored hit check no longer counts, and the race is checked
// again, so that the run's payout total, its balance and its end conditions are the history's. The new 成績 mail
// and the screen log give both figures; a further start takes the new check as it is and mails nothing.
TEST_F(KakuninTekichuTest, APurchaseConfirmedAfterTheHitCheckIsCheckedAgain) {
  struct Case {
    const char* what;
    bool twoAccounts;
    bool damaged;
    // End conditions met by the history's balance and not by that of the stored check, or the other way round,
    // and the reason the run ends by them.
    std::array<std::string, 3> shuryo;
    const char* riyu;
  } cases[] = {
      {"two accounts", true, false, {"", "1000", ""}, TAutoHandleTimer::kPlus},
      {"two accounts, damaged record", true, true, {"", "1000", ""}, TAutoHandleTimer::kPlus},
      {"one account, two calls", false, false, {"", "", "3000"}, ""},
      {"one account, two calls, damaged record", false, true, {"", "", "3000"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clean();
    fs::remove_all(home.appFile("Auto"));
    FileIpatLibrary fresh{service.folder(), config.IpatSettingFile};  // its scripts count the calls from 1
    setIpatLibrary(&fresh);
    again();
    clock.set(at(2024, 1, 6, 12, 0, 0));
    // Horse 3 is line 3 of each call of three lines; lines 3, 21 and 39 of the first call of 50 and line 7 of the
    // call of the last 10.
    Yen answered, whole, bought;
    if (c.twoAccounts) {
      buy(*run);
      service.script("bet", "Fault", "応答がありません");
      EXPECT_THROW(buy(*run, 3, kDay, 2), IpatLibraryFault);
      answered = Yen{810}, whole = Yen{1620}, bought = Yen{600};
    } else {
      service.script("bet", "Fault", "応答がありません").script("bet", "After", "1").script("bet", "Times", "1");
      EXPECT_THROW(buy(*run, 60), IpatLibraryFault);
      answered = Yen{3 * 810}, whole = Yen{4 * 810}, bought = Yen{6000};
    }
    service.clearScript();
    const std::vector<KonyuKiroku> lost = run->Kiroku.Unknown(home.app());
    ASSERT_EQ(lost.size(), 1u);
    // The run's hit check of the race after its post time.
    run->SetDayFolder(kDay);
    clock.set(at(2024, 1, 6, 15, 51, 0));
    _RaceTekichuWork work{.KeibajoCode = "06", .RaceBango = 11, .LinkCount = 1};
    ASSERT_EQ(run->Tekichu.TekichuHantei(work), rc::Ok);
    ASSERT_EQ(run->HaraimodoshiGokei, answered);
    if (c.damaged) {
      std::string crlf;
      for (const char ch : readFile(lost[0].file)) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
      writeFile(lost[0].file, crlf);
    }

    // 開始 after a restart, the call bought as sent.
    again();
    clock.set(at(2024, 1, 6, 16, 0, 0));
    view.shuryo = c.shuryo;
    ASSERT_TRUE(start({TAutoHandleStart::KonyuSareta}));
    ASSERT_EQ(dialogs.choiceListPrompts.size(), 1u);
    EXPECT_EQ(historyRows(), c.twoAccounts ? 6u : 60u);
    EXPECT_EQ(records(), 0u);
    EXPECT_TRUE(race(11).Done);
    EXPECT_FALSE(race(11).TekichuDone);
    EXPECT_EQ(
        screenLines(*run, "中山11R 的中判定の後に投票履歴の行が変わったため、的中判定をやり直します（前回の払戻金額 " +
                              fmt::thousands(answered.value) + "円）")
            .size(),
        1u)
        << ::testing::PrintToString(run->AutoLog.Lines());
    EXPECT_TRUE(screenLines(*run, "中山11R 的中判定済み").empty());
    const std::size_t before = mail.server->messages().size();
    run->Timer.TekichuHanteiPass();
    EXPECT_TRUE(race(11).TekichuDone);

    const auto [pay, konyu] = history();
    EXPECT_EQ(pay, whole);
    EXPECT_EQ(konyu, bought);
    EXPECT_EQ(run->HaraimodoshiGokei, pay);
    EXPECT_EQ(run->KonyuKingakuGokei, konyu);
    EXPECT_EQ(run->HaraimodoshiGokei - run->KonyuKingakuGokei, pay - konyu);
    EXPECT_EQ(run->Timer.ShuryoRiyu(), c.riyu);
    const std::string yarinaoshi = "的中判定をやり直しました（払戻金額 " + fmt::thousands(answered.value) + "円 → " +
                                   fmt::thousands(pay.value) + "円）";
    EXPECT_EQ(screenLines(*run, "中山11R " + yarinaoshi).size(), 1u);
    const std::vector<Mail> sent = mails(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subject(), "01/06中山11R 成績");
    const std::string body = sent[0].text();
    EXPECT_NE(body.find(run->KaimeLineText("払戻計", pay) + "\r\n" + run->KaimeLineText("投票累計", konyu) + "\r\n" +
                        run->KaimeLineText("払戻累計", pay) + "\r\n\r\n※ " + yarinaoshi),
              std::string::npos)
        << body;

    // The next start takes the new check as it is.
    again();
    ASSERT_TRUE(start());
    EXPECT_TRUE(race(11).TekichuDone);
    EXPECT_EQ(run->HaraimodoshiGokei, pay);
    EXPECT_EQ(screenLines(*run, "中山11R 的中判定済み（払戻金額 " + fmt::thousands(pay.value) + "円）").size(), 1u);
    const std::size_t after = mail.server->messages().size();
    run->Timer.TekichuHanteiPass();
    EXPECT_EQ(mail.server->messages().size(), after);
    EXPECT_EQ(run->HaraimodoshiGokei, pay);
    view.shuryo = {};
    setIpatLibrary(&library);
  }
}

namespace {

// 中山11R, whose 単勝 of horse 3 pays 270 yen, bought through account 1 and account 2 (three lines each, horse 3
// among them) by the run started at 10:15:00, with a fault that makes every file call on the race day's skjra day
// file fail.
struct DayFileFaultTest : KakuninTekichuTest {
  const std::string day = dayFile("skjra", "20240106");
  int faults = 0;  // the calls on the day file that failed

  std::optional<FileIpatLibrary> fresh;  // the service stand-in of a day started afresh

  DayFileFaultTest() : KakuninTekichuTest(270) {}
  ~DayFileFaultTest() override { setFileFaultForTest(nullptr); }
  // The day afresh at 12:00: no history, purchase records or day folder, a new service stand-in, the program
  // started again.
  void freshDay() {
    clean();
    fs::remove_all(home.appFile("Auto"));
    fresh.emplace(service.folder(), config.IpatSettingFile);
    setIpatLibrary(&*fresh);
    again();
    clock.set(at(2024, 1, 6, 12, 0, 0));
  }
  // 11R bought for account 1 and filed, then for account 2 with its vote log still waiting; 開始 after the race,
  // the day file moved aside: its path, where the file now is.
  std::string boughtTwiceAndTheDayFileAside() {
    clock.set(at(2024, 1, 6, 12, 0, 0));
    buy(*run);
    EXPECT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
    clock.advanceSeconds(10);
    buy(*run, 3, kDay, 2);
    startAfterTheRace();
    const std::string aside = day + ".aside";
    fs::rename(day, aside);
    return aside;
  }
  void failDayFile(int err) {
    setFileFaultForTest([this, err](FileCall, const std::string& p) { return p == day ? (++faults, err) : 0; });
  }
  // 開始 at 16:00, after 11R's post time, with `choices` for the list of purchases to check.
  void startAfterTheRace(const std::vector<std::size_t>& choices = {}) {
    again();
    clock.set(at(2024, 1, 6, 16, 0, 0));
    ASSERT_TRUE(start(choices));
    ASSERT_TRUE(race(11).Done);
  }
  // The day afresh, both purchases of 11R filed into the day file, then `edit` applied to the fields of each of
  // account 2's rows there.
  void buyAndEditAccount2(const std::function<void(Lines&)>& edit) {
    freshDay();
    buy(*run);
    clock.advanceSeconds(10);
    buy(*run, 3, kDay, 2);
    ASSERT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
    std::string edited;
    for (const std::string& row : ReadTohyoFileLines(day)) {
      Lines f = commatext::split(row);
      if (f.at(14) == "2") edit(f);
      edited += commatext::join(f) + "\r\n";
    }
    writeFile(day, edited);
  }
  long entries(const char* process) const {
    const Lines processes = errorProcesses(log);
    return static_cast<long>(std::count(processes.begin(), processes.end(), process));
  }
  // 開始 after the race, its hit-check pass, the voting history and a further 開始: the start's bought total is
  // `konyu`, the pass's payout total and the 成績 mail's figures are `pay` and `konyu`, the settled lines and the
  // window's detail search for the race hold the same, and the next 開始 keeps the check. The hit check and the
  // settlement each report `badRows` rows.
  void expectTheRunAsTheHistory(Yen pay, Yen konyu, long badRows) {
    startAfterTheRace();
    EXPECT_EQ(run->TohyoRuikei, konyu);
    const long hanteiBefore = entries("自動運転 - 的中判定");
    const std::size_t before = mail.server->messages().size();
    run->Timer.TekichuHanteiPass();
    EXPECT_TRUE(race(11).TekichuDone);
    EXPECT_EQ(run->HaraimodoshiGokei, pay);
    EXPECT_EQ(entries("自動運転 - 的中判定") - hanteiBefore, badRows);
    const std::vector<Mail> sent = mails(before);
    EXPECT_EQ(sent.size(), 1u);
    for (const Mail& m : sent)
      EXPECT_NE(m.text().find(run->KaimeLineText("払戻計", pay) + "\r\n" + run->KaimeLineText("投票累計", konyu) +
                              "\r\n" + run->KaimeLineText("払戻累計", pay)),
                std::string::npos)
          << m.text();

    // The history: the day's lines, and the window's detail search for the race.
    const long rirekiBefore = entries("投票履歴 - 的中判定");
    EXPECT_EQ(history(), std::make_pair(pay, konyu));
    EXPECT_EQ(entries("投票履歴 - 的中判定") - rirekiBefore, badRows);
    TTohyoRireki rireki(data.dm(), log, home.app());
    ASSERT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Ok);
    TShushiKanri kanri(data.dm(), log);
    TShushiRace race11;
    race11.KaisaiDate = kDay;
    race11.JoCode = "06";
    race11.RaceNo = 11;
    ASSERT_EQ(kanri.MeisaiTenkai(rireki.Lines, {race11}, 0), rc::Ok);
    kanri.Shukei();
    ASSERT_EQ(kanri.RaceInfos.size(), 1u);
    EXPECT_EQ(kanri.RaceInfos[0].Haraimodoshi, pay.value);
    EXPECT_EQ(kanri.RaceInfos[0].Konyu, konyu.value);
    EXPECT_EQ(kanri.Totals.Haraimodoshi, pay.value);

    again();
    ASSERT_TRUE(start());
    EXPECT_TRUE(race(11).TekichuDone);
    EXPECT_EQ(run->HaraimodoshiGokei, pay);
  }
};

const Yen kHistoryPay{2 * 270}, kHistoryKonyu{2 * 300};

}  // namespace

// The hit-check pass of 11R while the distribution cannot file a row into the day file: the check counts the rows
// still waiting in a vote log, as the start counts them, and none twice. The run's payout total is the history's
// once the race is checked, its one 成績 mail says so, and the next start takes the check over without a mail.
TEST_F(DayFileFaultTest, AHitCheckCountsTheRowsTheDistributionCouldNotFile) {
  struct Case {
    const char* what;
    int err;
    std::function<void()> bought;  // the purchases and what came after them, to the start after the race
    const char* yarinaoshi;        // the line of the check made again, or nothing
  } cases[] = {
      {"checked again after account 2's purchase was confirmed at the start", EIO,
       [&] {
         buy(*run);
         service.script("bet", "Fault", "応答がありません");
         EXPECT_THROW(buy(*run, 3, kDay, 2), IpatLibraryFault);
         service.clearScript();
         // The check of 11R on account 1's rows, recorded; then 開始 with account 2's call bought as sent.
         run->SetDayFolder(kDay);
         clock.set(at(2024, 1, 6, 15, 51, 0));
         _RaceTekichuWork work{.KeibajoCode = "06", .RaceBango = 11, .LinkCount = 1};
         ASSERT_EQ(run->Tekichu.TekichuHantei(work), rc::Ok);
         ASSERT_EQ(run->HaraimodoshiGokei, Yen{270});
         startAfterTheRace({TAutoHandleStart::KonyuSareta});
       },
       "的中判定をやり直しました（払戻金額 270円 → 540円）"},
      {"first check, account 2's rows in a vote log", ENOSPC,
       [&] {
         buy(*run);
         ASSERT_EQ(FuriwakeTohyoRireki(home.app()), rc::Ok);
         clock.advanceSeconds(10);
         buy(*run, 3, kDay, 2);
         startAfterTheRace();
       },
       nullptr},
      {"first check, account 2's rows added to a log the day file holds", EIO,
       [&] {
         // A distribution killed once the day file took account 1's rows; account 2's call in the same second adds
         // its rows to that log.
         buy(*run);
         ASSERT_TRUE(killedAtCall(FileCall::Close, day, [&] { FuriwakeTohyoRireki(home.app()); }));
         ASSERT_EQ(ReadTohyoFileLines(day).size(), 3u);
         buy(*run, 3, kDay, 2);
         startAfterTheRace();
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshDay();
    c.bought();
    ASSERT_FALSE(race(11).TekichuDone);
    const std::size_t before = mail.server->messages().size();
    faults = 0;
    failDayFile(c.err);
    run->Timer.TekichuHanteiPass();
    setFileFaultForTest(nullptr);
    EXPECT_GT(faults, 0);
    EXPECT_TRUE(race(11).TekichuDone);
    EXPECT_EQ(run->HaraimodoshiGokei, kHistoryPay);
    const std::vector<Mail> sent = mails(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subject(), "01/06中山11R 成績");
    std::string footer = run->KaimeLineText("払戻計", kHistoryPay) + "\r\n" +
                         run->KaimeLineText("投票累計", kHistoryKonyu) + "\r\n" +
                         run->KaimeLineText("払戻累計", kHistoryPay);
    if (c.yarinaoshi) footer += std::string("\r\n\r\n※ ") + c.yarinaoshi;
    EXPECT_NE(sent[0].text().find(footer), std::string::npos) << sent[0].text();
    EXPECT_EQ(sent[0].text().find("やり直し") != std::string::npos, c.yarinaoshi != nullptr);

    // The next start, the rows still waiting, finds the rows the check counted.
    startAfterTheRace();
    EXPECT_TRUE(race(11).TekichuDone);
    EXPECT_EQ(run->HaraimodoshiGokei, kHistoryPay);
    EXPECT_EQ(screenLines(*run, "中山11R 的中判定済み（払戻金額 540円）").size(), 1u);
    const std::size_t after = mail.server->messages().size();
    run->Timer.TekichuHanteiPass();
    EXPECT_EQ(mail.server->messages().size(), after);
    // The history, every row filed once: the payout the run counted.
    EXPECT_EQ(history(), std::make_pair(kHistoryPay, kHistoryKonyu));
    setIpatLibrary(&library);
  }
}

// The history's rows cannot be read (its day file a folder where the file belongs): 11R stays unchecked, the
// screen log says why, nothing is counted or mailed; the pass after the fault is gone checks it.
TEST_F(DayFileFaultTest, AHistoryThatCannotBeReadLeavesTheRaceToTheNextPass) {
  const std::string aside = boughtTwiceAndTheDayFileAside();
  if (HasFatalFailure()) return;
  fs::create_directory(day);
  const std::size_t before = mail.server->messages().size();
  run->Timer.TekichuHanteiPass();
  EXPECT_FALSE(race(11).TekichuDone);
  EXPECT_EQ(run->HaraimodoshiGokei, Yen{0});
  EXPECT_EQ(mail.server->messages().size(), before);
  EXPECT_EQ(screenLines(*run, "投票ログ読込失敗").size(), 1u);
  EXPECT_EQ(screenLines(*run, "投票ログを読み込めないため、このレースをスキップ（" + day + ": ファイルを読み込めません）")
                .size(),
            1u)
      << ::testing::PrintToString(run->AutoLog.Lines());

  fs::remove(day);
  fs::rename(aside, day);
  clock.advanceSeconds(3 * 60);
  run->Timer.TekichuHanteiPass();
  EXPECT_TRUE(race(11).TekichuDone);
  EXPECT_EQ(run->HaraimodoshiGokei, kHistoryPay);
  EXPECT_EQ(mails(before).size(), 1u);
  EXPECT_EQ(history(), std::make_pair(kHistoryPay, kHistoryKonyu));
}

// Account 2's rows of 中山11R hand-edited in the day file, their race number written otherwise than the run writes
// it: the start's count of what was bought, the hit check, the settlement and the history window read the race by
// one rule, so the run's figures are the history's. A race number that rule cannot read counts nowhere and the hit
// check reports each such row, as the settlement does.
TEST_F(DayFileFaultTest, ARowsRaceNumberIsReadAlikeByTheRunAndTheHistory) {
  struct Case {
    const char* raceNo;
    bool readable;
  } cases[] = {{"011", true}, {" 11", true}, {"+11", true}, {"1a", false}, {"", false}, {"111", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("race number '") + c.raceNo + "'");
    buyAndEditAccount2([&](Lines& f) { f.at(TTohyoRireki::fRaceNo) = c.raceNo; });
    expectTheRunAsTheHistory(c.readable ? kHistoryPay : Yen{270}, c.readable ? kHistoryKonyu : Yen{300},
                             c.readable ? 0 : 3);
    setIpatLibrary(&library);
  }
}

// Account 2's row of horse 3 in 中山11R hand-edited in the day file, its ticket fields (bet type, style, legs,
// マルチ, units) written otherwise than the run writes them: the hit check pays each row for the combinations the
// settlement expands it into, and both read the fields by one rule, so the run's figures are the history's. A row
// whose ticket fields that rule cannot read counts nowhere and both report it. Account 1's row of horse 3 pays
// 270 yen of 300 bought, account 2's rows of horses 1 and 2 cost 200 and pay nothing.
TEST_F(DayFileFaultTest, ARowsTicketFieldsAreReadAlikeByTheRunAndTheHistory) {
  test::jv::HR payouts = payoutRecord(kDay, "06", 11);
  payouts.pay(test::jv::HRBet::Tansho, 1, {3}, 270, 1)
      .pay(test::jv::HRBet::Wakuren, 1, {1, 3}, 560, 1)
      .pay(test::jv::HRBet::Umaren, 1, {1, 3}, 1230, 1)
      .pay(test::jv::HRBet::Umatan, 1, {3, 1}, 2450, 1)
      .pay(test::jv::HRBet::Sanrentan, 1, {3, 1, 2}, 12340, 1);
  storePayouts({payouts});
  const auto legs = [](std::vector<int> l1, std::vector<int> l2, std::vector<int> l3) {
    return legOf(18, l1) + legOf(18, l2) + legOf(18, l3);
  };
  struct Case {
    const char* what;
    const char* kakeshiki;  // nullptr: as written
    const char* hoshiki;
    std::string legs;  // empty: as written
    const char* multi;
    const char* kosu;
    Yen pay, konyu;
    long badRows;
  } cases[] = {
      {"style 00", nullptr, "00", "", nullptr, nullptr, Yen{540}, Yen{600}, 0},
      {"style ' 0', no rule", "8", " 0", legs({3}, {1}, {2}), nullptr, nullptr, Yen{270}, Yen{500}, 0},
      {"style empty", nullptr, "", "", nullptr, nullptr, Yen{270}, Yen{500}, 1},
      {"馬連 BOX", "4", "2", legs({1, 2, 3}, {}, {}), nullptr, nullptr, Yen{270 + 1230}, Yen{800}, 0},
      {"３連単 軸1頭流しマルチ", "8", "9", legs({3}, {}, {1, 2}), nullptr, nullptr, Yen{270 + 12340}, Yen{1100}, 0},
      {"単勝, two horses", nullptr, "0", legs({3, 5}, {}, {}), nullptr, nullptr, Yen{270}, Yen{600}, 0},
      {"馬単 マルチ", "6", "0", legs({1}, {3}, {}), "1", nullptr, Yen{270 + 2450}, Yen{600}, 0},
      {"マルチ x", nullptr, nullptr, "", "x", nullptr, Yen{270}, Yen{500}, 1},
      {"units ' 1'", nullptr, nullptr, "", nullptr, " 1", Yen{540}, Yen{600}, 0},
      {"units 01", nullptr, nullptr, "", nullptr, "01", Yen{540}, Yen{600}, 0},
      {"units -1", nullptr, nullptr, "", nullptr, "-1", Yen{270}, Yen{500}, 1},
      {"units 100000", nullptr, nullptr, "", nullptr, "100000", Yen{270}, Yen{500}, 1},
      {"bet type 03", "03", "0", legs({1}, {3}, {}), nullptr, nullptr, Yen{270 + 560}, Yen{600}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    buyAndEditAccount2([&](Lines& f) {
      if (f.at(TTohyoRireki::fKaime) != legs({3}, {}, {})) return;
      if (c.kakeshiki) f.at(TTohyoRireki::fKakeshiki) = c.kakeshiki;
      if (c.hoshiki) f.at(TTohyoRireki::fHoshiki) = c.hoshiki;
      if (!c.legs.empty()) f.at(TTohyoRireki::fKaime) = c.legs;
      if (c.multi) f.at(TTohyoRireki::fMulti) = c.multi;
      if (c.kosu) f.at(TTohyoRireki::fKosu) = c.kosu;
    });
    expectTheRunAsTheHistory(c.pay, c.konyu, c.badRows);
    setIpatLibrary(&library);
  }
}

// A named pipe in place of the day file, a vote log of account 2 waiting for it: the hit-check pass, 開始 and the
// voting history each take it as a file that cannot be read, with their entries and lines, and none waits on the
// pipe. Once the file is back the race is checked as the history holds it.
TEST_F(DayFileFaultTest, ANamedPipeAtTheDayFileIsAFileThatCannotBeRead) {
  const std::string aside = boughtTwiceAndTheDayFileAside();
  if (HasFatalFailure()) return;
  const std::string unreadable = day + ": ファイルを読み込めません";
  const std::size_t before = mail.server->messages().size();
  const auto entries = [&](const std::string& process) {
    const std::vector<std::string> all = errorProcesses(log);
    return std::count(all.begin(), all.end(), process);
  };
  {
    NamedPipe pipe(day);
    run->Timer.TekichuHanteiPass();
    EXPECT_FALSE(race(11).TekichuDone);
    EXPECT_EQ(run->HaraimodoshiGokei, Yen{0});
    EXPECT_EQ(mail.server->messages().size(), before);
    EXPECT_EQ(screenLines(*run, "投票ログ読込失敗").size(), 1u);
    EXPECT_EQ(screenLines(*run, "投票ログを読み込めないため、このレースをスキップ（" + unreadable + "）").size(), 1u)
        << ::testing::PrintToString(run->AutoLog.Lines());
    EXPECT_EQ(entries("自動運転 - 投票ログ読込"), 1);

    // 開始 again: the day's purchases cannot be counted, so nothing starts.
    again();
    clock.set(at(2024, 1, 6, 16, 5, 0));
    EXPECT_FALSE(start());
    EXPECT_EQ(entries("自動運転 - 開始処理"), 1);

    // The history window's read of the day.
    TTohyoRireki rireki(data.dm(), log, home.app());
    EXPECT_EQ(rireki.LoadTohyoRireki("20240106", TTohyoRireki::kJra), rc::Exception);
    EXPECT_TRUE(rireki.Lines.empty());
    EXPECT_EQ(entries("投票履歴 - 投票履歴データ読込"), 1);
    EXPECT_FALSE(pipe.waited());
  }
  fs::rename(aside, day);
  startAfterTheRace();
  run->Timer.TekichuHanteiPass();
  EXPECT_TRUE(race(11).TekichuDone);
  EXPECT_EQ(run->HaraimodoshiGokei, kHistoryPay);
  EXPECT_EQ(mails(before).size(), 1u);
  EXPECT_EQ(history(), std::make_pair(kHistoryPay, kHistoryKonyu));
}
