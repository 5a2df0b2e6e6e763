/*
 * Checks THaito, which finds the payout row of one race and then tells what a bet paid or writes
 * the payouts as mail text. The tests insert rows through dm.conRace and call FindRace first,
 * because the lookups answer for the race found last. With no race found, a lookup gives 0 yen and
 * the text is empty. Read failures are logged and count as no payout. ReadByDay changes how rows
 * are fetched but must not change the answers.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/ClassHaito.h"
#include "engine/EngineTestLog.h"
#include "frame/AutoLogSink.h"
#include "frame/DataModuleHL.h"
#include "platform/ResultCodes.h"
#include "support/TestDb.h"

using twrt::Date;
using twrt::test::EngineTestLog;
using twrt::test::TempDataModule;
namespace db = twrt::db;

namespace {

using Row = std::map<std::string, db::Value>;

const Date kDay{2024, 3, 2};

// One payout row of race `race` at 東京 on 2 March 2024, written through the race connection.
void insertRow(TdmdHL& dm, int race, int starters, const Row& columns) {
  // The names and the question marks grow together with the bound values, so the three must stay
  // in the same order. Names are quoted because some start with a digit, such as 3連単払戻組番1.
  std::string names = "\"開催年月日\", \"競馬場コード\", \"レース番号\", \"出走頭数\"", marks = "?, ?, ?, ?";
  std::vector<db::Value> values = {db::dateValue(kDay), std::string("05"), int64_t{race}, int64_t{starters}};
  for (const auto& [name, v] : columns) {
    names += ", \"" + name + "\"";
    marks += ", ?";
    values.push_back(v);
  }
  dm.conRace.execute("INSERT INTO \"払戻\" (" + names + ") VALUES (" + marks + ")", values);
}

// Numbers of horses and frames are stored as text and amounts as integers. "0307" is horses 3 and
// 7 with two digits each, while the frame pair "36" has one digit each.
db::Value t(const char* s) { return std::string(s); }
db::Value n(int64_t v) { return v; }

// Race 11: dead-heat 単勝, two paid 複勝 places, and one paid combination or more of every other type.
const Row kRace11 = {
    {"単勝払戻馬番1", t("03")},      {"単勝払戻払戻金1", n(410)},    {"単勝払戻馬番2", t("07")},
    {"単勝払戻払戻金2", n(380)},     {"複勝払戻馬番1", t("03")},     {"複勝払戻払戻金1", n(150)},
    {"複勝払戻馬番2", t("07")},      {"複勝払戻払戻金2", n(210)},    {"複勝払戻馬番3", t("05")},
    {"複勝払戻払戻金3", n(0)},       {"複勝払戻馬番4", t("12")},     {"複勝払戻払戻金4", n(999)},
    {"枠連払戻組番1", t("36")},      {"枠連払戻払戻金1", n(1230)},   {"馬連払戻組番1", t("0307")},
    {"馬連払戻払戻金1", n(870)},     {"ワイド払戻組番1", t("0307")}, {"ワイド払戻払戻金1", n(300)},
    {"ワイド払戻組番2", t("0312")},  {"ワイド払戻払戻金2", n(500)},  {"ワイド払戻組番3", t("0712")},
    {"ワイド払戻払戻金3", n(800)},   {"馬単払戻組番1", t("0412")},   {"馬単払戻払戻金1", n(5000)},
    {"3連複払戻組番1", t("030712")}, {"3連複払戻払戻金1", n(2340)},  {"3連単払戻組番1", t("120304")},
    {"3連単払戻払戻金1", n(123450)},
};

// Race 12: the payouts of a results mail.
const Row kRace12 = {
    {"単勝払戻馬番1", t("05")},      {"単勝払戻払戻金1", n(1230)},     {"複勝払戻馬番1", t("05")},
    {"複勝払戻払戻金1", n(150)},     {"複勝払戻馬番2", t("12")},       {"複勝払戻払戻金2", n(320)},
    {"3連単払戻組番1", t("051203")}, {"3連単払戻払戻金1", n(1234560)}, {"3連単払戻組番2", t("051210")},
    {"3連単払戻払戻金2", n(98760)},
};

// Members are built in the order declared: the data module needs the home folder of env, and dm
// refers into data. Destruction runs the other way, so the log outlives the database.
struct HaitoTest : ::testing::Test {
  EngineTestLog env;
  TempDataModule data{env.home.app()};
  TdmdHL& dm = data.dm();
};

// Keeps the lines and counts the saves, so a test can check that a message was both written and
// saved.
struct RecordingSink : TAutoLogSink {
  std::vector<std::string> lines;
  int saves = 0;
  void WriteAutoLog(const std::string& text, int, bool, bool) override { lines.push_back(text); }
  void SaveAutoLog() override { ++saves; }
};

}  // namespace

TEST_F(HaitoTest, PayoutLookups) {
  insertRow(dm, 11, 14, kRace11);
  THaito haito;
  ASSERT_EQ(haito.FindRace("05", 11, kDay), rc::Ok);
  EXPECT_EQ(haito.GetShussoTosu(), 14);
  struct Case {
    int kakeshiki, h1, h2, h3;
    int64_t pay;
  };
  // Numbers must come in the stored order even for bets where order does not matter: 馬連 3-7 pays
  // 870 but 7-3 pays 0. Horse 12 has 999 in the fourth 複勝 slot, but the zero amount in the third
  // ends the search. Types 0 and 9 do not exist and give 0.
  const Case cases[] = {
      {1, 3, 0, 0, 410},   {1, 7, 0, 0, 380}, {1, 5, 0, 0, 0},   // dead heat in slots 1 and 2
      {2, 7, 0, 0, 210},   {2, 5, 0, 0, 0},   {2, 12, 0, 0, 0},  // stops at the zero slot
      {3, 3, 6, 0, 1230},  {3, 6, 3, 0, 0},                      // frames in their order
      {4, 3, 7, 0, 870},   {4, 7, 3, 0, 0},   {5, 7, 12, 0, 800},  {5, 3, 12, 0, 500}, {5, 12, 7, 0, 0},
      {6, 4, 12, 0, 5000}, {6, 12, 4, 0, 0},  {7, 3, 7, 12, 2340}, {7, 3, 7, 11, 0},   {8, 12, 3, 4, 123450},
      {8, 3, 12, 4, 0},    {0, 3, 0, 0, 0},   {9, 3, 0, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(haito.GetHaraimodoshi(static_cast<Kakeshiki>(c.kakeshiki), c.h1, c.h2, c.h3), twrt::Yen(c.pay))
        << c.kakeshiki << " " << c.h1 << "-" << c.h2 << "-" << c.h3;
  // Neither a losing bet nor an unknown type counts as an error.
  EXPECT_TRUE(env.errors().empty());
}

TEST_F(HaitoTest, MailText) {
  insertRow(dm, 12, 16, kRace12);
  THaito haito;
  ASSERT_EQ(haito.FindRace("05", 12, kDay), rc::Ok);
  // The old content shows that the method replaces the text and does not append to it.
  std::string text = "old";
  haito.GetHaraimodoshiText(KakeshikiSelection::All(), text);
  // Further payouts of a type are indented to line up with the first: five blanks under 単勝 and
  // seven under ３連単, as a full-width character takes two columns.
  EXPECT_EQ(text,
            "[払戻金]"
            "\r\n単勝 5 1,230円"
            "\r\n複勝 5 150円"
            "\r\n     12 320円"
            "\r\n３連単 5>12>3 1,234,560円"
            "\r\n       5>12>10 98,760円");
  // A single bet type comes without the heading, so its text starts with the line break.
  haito.GetHaraimodoshiText(Kakeshiki::Fukusho, text);
  EXPECT_EQ(text, "\r\n複勝 5 150円\r\n     12 320円");
  haito.GetHaraimodoshiText(Kakeshiki::Umaren, text);  // nothing paid
  EXPECT_EQ(text, "");
  haito.GetHaraimodoshiText(static_cast<Kakeshiki>(50), text);
  EXPECT_EQ(text, "");
}

TEST_F(HaitoTest, MailTextJoinsEachBetTypeWithItsSeparator) {
  insertRow(dm, 11, 14, kRace11);
  THaito haito;
  ASSERT_EQ(haito.FindRace("05", 11, kDay), rc::Ok);
  std::string text;
  haito.GetHaraimodoshiText(KakeshikiSelection::All(), text);
  // A hyphen joins numbers whose order does not matter and ">" those where it does. Leading zeros
  // go, so "0412" becomes 4>12. The 複勝 slots after the zero amount are left out here too.
  EXPECT_EQ(text,
            "[払戻金]"
            "\r\n単勝 3 410円"
            "\r\n     7 380円"
            "\r\n複勝 3 150円"
            "\r\n     7 210円"
            "\r\n枠連 3-6 1,230円"
            "\r\n馬連 3-7 870円"
            "\r\nワイド 3-7 300円"
            "\r\n       3-12 500円"
            "\r\n       7-12 800円"
            "\r\n馬単 4>12 5,000円"
            "\r\n３連複 3-7-12 2,340円"
            "\r\n３連単 12>3>4 123,450円");
}

TEST_F(HaitoTest, AMissingRowIsNotFound) {
  insertRow(dm, 11, 14, kRace11);
  THaito haito;
  ASSERT_EQ(haito.FindRace("05", 11, kDay), rc::Ok);
  // Each of the three calls changes one part of the key: race number, racecourse or day.
  EXPECT_EQ(haito.FindRace("05", 10, kDay), rc::NotFound);
  EXPECT_EQ(haito.FindRace("06", 11, kDay), rc::NotFound);
  EXPECT_EQ(haito.FindRace("05", 11, Date{2024, 3, 3}), rc::NotFound);
  // The number of starters survives a failed search, so it does not tell whether a race was found;
  // found() does.
  EXPECT_EQ(haito.GetShussoTosu(), 14);  // kept from the last race found
  EXPECT_FALSE(haito.found());
  // Horse 3 paid 410 in the race found before. A failed search must not go on answering from that
  // row.
  EXPECT_EQ(haito.GetHaraimodoshi(Kakeshiki::Tansho, 3, 0, 0), twrt::Yen(0));
  std::string text = "old";
  haito.GetHaraimodoshiText(KakeshikiSelection::All(), text);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(env.errors().empty());
}

TEST_F(HaitoTest, LookupsKeepTheirRaceWhenTheSharedTableMoves) {
  insertRow(dm, 11, 14, kRace11);
  insertRow(dm, 12, 16, kRace12);
  THaito first;
  ASSERT_EQ(first.FindRace("05", 11, kDay), rc::Ok);
  {
    // Both objects use the same table of the data module, and this search moves it to race 12.
    THaito second;
    ASSERT_EQ(second.FindRace("05", 12, kDay), rc::Ok);
    EXPECT_EQ(second.GetHaraimodoshi(Kakeshiki::Tansho, 5, 0, 0), twrt::Yen(1230));
  }
  EXPECT_FALSE(dm.tblRefHaraimodoshi.active());  // closed with its user
  // Horse 3 still pays 410, and horse 5, which pays 1230 in race 12, pays nothing here. The first
  // object must therefore not read from wherever the shared table stands now.
  EXPECT_EQ(first.GetHaraimodoshi(Kakeshiki::Tansho, 3, 0, 0), twrt::Yen(410));
  EXPECT_EQ(first.GetHaraimodoshi(Kakeshiki::Tansho, 5, 0, 0), twrt::Yen(0));
}

TEST_F(HaitoTest, AMisreadIsLoggedOnceAndCountsAsNoPayout) {
  Row row = kRace11;
  // The combination "ab" is not a number, so reading the 馬連 slot fails although the row itself is
  // found.
  row["馬連払戻組番1"] = t("ab");
  insertRow(dm, 11, 14, row);
  THaito haito;
  ASSERT_EQ(haito.FindRace("05", 11, kDay), rc::Ok);
  EXPECT_EQ(haito.GetHaraimodoshi(Kakeshiki::Umaren, 3, 7, 0), twrt::Yen(0));
  // Asking again gives 0 again, but the entry count below shows that the same failure is not
  // logged twice.
  EXPECT_EQ(haito.GetHaraimodoshi(Kakeshiki::Umaren, 3, 7, 0), twrt::Yen(0));
  EXPECT_EQ(haito.GetHaraimodoshi(Kakeshiki::Tansho, 3, 0, 0), twrt::Yen(410));  // other bet types still pay
  ASSERT_EQ(env.errors().size(), 1u);
  EXPECT_EQ(env.errors()[0],
            "エラー : -999\r\n処理 : ClassHaito - 払戻金取得\r\n内容 : 組番を読めません : ab\r\n詳細 : "
            "開催日 = 2024/03/02\r\n競馬場 = 05\r\nレース番号 = 11\r\n列 = 馬連払戻組番1");

  // The mail text reports through AutoLogSink and not through the event log. One unreadable type
  // empties the whole text, so no partial list of payouts goes out.
  RecordingSink sink;
  AutoLogSink = &sink;
  std::string text = "old";
  haito.GetHaraimodoshiText(KakeshikiSelection::All(), text);
  // The sink is a local object, so the global must not keep pointing at it. The last call below
  // then runs with no sink at all.
  AutoLogSink = nullptr;
  EXPECT_EQ(text, "");
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"本文構成（払戻情報）処理時エラー（組番を読めません : ab）"}));
  EXPECT_EQ(sink.saves, 1);
  text = "old";
  haito.GetHaraimodoshiText(KakeshikiSelection::All(), text);  // no window open: nothing written
  EXPECT_EQ(text, "");
}

TEST_F(HaitoTest, AMissingColumnIsLoggedWithItsName) {
  insertRow(dm, 11, 14, kRace11);
  dm.conRace.execute("ALTER TABLE \"払戻\" DROP COLUMN \"3連単払戻払戻金2\"");
  THaito haito;
  ASSERT_EQ(haito.FindRace("05", 11, kDay), rc::Ok);
  EXPECT_EQ(haito.GetHaraimodoshi(Kakeshiki::Sanrentan, 12, 3, 4), twrt::Yen(123450));  // found in slot 1
  // No match in slot 1 sends the search on to slot 2, whose amount column is gone. That gives 0
  // yen and an entry naming the column.
  EXPECT_EQ(haito.GetHaraimodoshi(Kakeshiki::Sanrentan, 1, 2, 3), twrt::Yen(0));
  ASSERT_EQ(env.errors().size(), 1u);
  EXPECT_NE(env.errors()[0].find("処理 : ClassHaito - 払戻金取得"), std::string::npos);
  EXPECT_NE(env.errors()[0].find("\r\n列 = 3連単払戻払戻金2"), std::string::npos);
}

TEST_F(HaitoTest, AClosedConnectionIsAnErrorUntilItOpensAgain) {
  insertRow(dm, 11, 14, kRace11);
  dm.conRace.close();
  THaito haito;
  EXPECT_EQ(haito.FindRace("05", 11, kDay), rc::Exception);
  // The second failure returns the same code but adds no entry.
  EXPECT_EQ(haito.FindRace("05", 11, kDay), rc::Exception);
  ASSERT_EQ(env.errors().size(), 1u);
  EXPECT_NE(env.errors()[0].find("処理 : ClassHaito - 払戻データ検索"), std::string::npos);
  EXPECT_NE(env.errors()[0].find("開催日 = 2024/03/02\r\n競馬場 = 05\r\nレース番号 = 11"), std::string::npos);
  EXPECT_EQ(haito.GetHaraimodoshi(Kakeshiki::Tansho, 3, 0, 0), twrt::Yen(0));
  // The object needs no reset: once the connection is open, the next FindRace works and lookups
  // pay again.
  dm.conRace.open();
  EXPECT_EQ(haito.FindRace("05", 11, kDay), rc::Ok);
  EXPECT_EQ(haito.GetHaraimodoshi(Kakeshiki::Tansho, 3, 0, 0), twrt::Yen(410));
}

namespace {

// One payout row of any race and day.
void insertRowOn(TdmdHL& dm, const Date& day, const char* jo, int race, int starters, const Row& columns) {
  // Works like insertRow but leaves day and racecourse to the caller.
  std::string names = "\"開催年月日\", \"競馬場コード\", \"レース番号\", \"出走頭数\"", marks = "?, ?, ?, ?";
  std::vector<db::Value> values = {db::dateValue(day), std::string(jo), int64_t{race}, int64_t{starters}};
  for (const auto& [name, v] : columns) {
    names += ", \"" + name + "\"";
    marks += ", ?";
    values.push_back(v);
  }
  dm.conRace.execute("INSERT INTO \"払戻\" (" + names + ") VALUES (" + marks + ")", values);
}

// Code 1 takes the lowest bit and code 8 the highest, so the eight bet types fill one byte: 単勝 is
// 0x01, 馬連 0x08 and ３連単 0x80.
constexpr uint8_t bitOf(Kakeshiki k) { return static_cast<uint8_t>(1u << (CodeOf(k) - 1)); }

}  // namespace

TEST_F(HaitoTest, PayoutsReadByDayAnswerAsRaceByRace) {
  const Date nextDay{2024, 3, 3};
  Row misread = kRace11;
  misread["馬連払戻組番1"] = t("ab");
  insertRowOn(dm, kDay, "05", 11, 14, kRace11);
  insertRowOn(dm, kDay, "05", 12, 16, kRace12);
  insertRowOn(dm, kDay, "06", 1, 10, misread);
  insertRowOn(dm, nextDay, "05", 11, 12, kRace12);
  struct Key {
    const char* jo;
    int race;
    Date day;
  };
  // The keys include a missing race, a race asked twice, and a change to the next day and back.
  // Race 11 of "05" exists on both days with different payouts, so mixing up the days shows.
  const Key keys[] = {{"05", 10, kDay}, {"05", 11, kDay},     {"05", 12, kDay},     {"06", 1, kDay},
                      {"05", 11, kDay}, {"05", 11, nextDay}, {"05", 12, nextDay}, {"05", 12, kDay}};
  struct Ticket {
    Kakeshiki k;
    uint8_t h1, h2, h3;
  };
  const Ticket tickets[] = {{Kakeshiki::Tansho, 3, 0, 0},     {Kakeshiki::Tansho, 5, 0, 0},
                            {Kakeshiki::Fukusho, 12, 0, 0},   {Kakeshiki::Wakuren, 3, 6, 0},
                            {Kakeshiki::Umaren, 3, 7, 0},     {Kakeshiki::Wide, 7, 12, 0},
                            {Kakeshiki::Umatan, 4, 12, 0},    {Kakeshiki::Sanrenpuku, 3, 7, 12},
                            {Kakeshiki::Sanrentan, 12, 3, 4}, {Kakeshiki::Sanrentan, 5, 12, 10}};
  // Everything a race object answers, in order.
  auto answers = [&](THaito& h) {
    // Answers are collected as text, so two ways of reading can be compared in one step, including
    // return codes, starters and mail text.
    std::vector<std::string> out;
    for (const Key& k : keys) {
      out.push_back("find " + std::to_string(h.FindRace(k.jo, static_cast<uint8_t>(k.race), k.day)) + " starters " +
                    std::to_string(h.GetShussoTosu()));
      for (const Ticket& tk : tickets)
        out.push_back(std::to_string(h.GetHaraimodoshi(tk.k, tk.h1, tk.h2, tk.h3).value));
      std::string text;
      h.GetHaraimodoshiText(KakeshikiSelection::All(), text);
      out.push_back(text);
    }
    return out;
  };
  THaito byRace;
  // Reading race by race gives the expected answers and the expected log entries for the passes
  // below.
  const std::vector<std::string> want = answers(byRace);
  const std::vector<std::string> errors = env.errors();
  ASSERT_EQ(errors.size(), 1u);  // the misread 馬連, once
  // The masks are 0xFF, 0x81 and 0x08. Tickets of other types are asked as well, so a type outside
  // the mask must still get its correct answer.
  for (uint8_t kinds : {uint8_t{0xFF}, uint8_t(bitOf(Kakeshiki::Tansho) | bitOf(Kakeshiki::Sanrentan)),
                        bitOf(Kakeshiki::Umaren)}) {
    SCOPED_TRACE(static_cast<int>(kinds));
    const std::size_t before = env.errors().size();
    THaito byDay;
    byDay.ReadByDay(kinds);
    EXPECT_EQ(answers(byDay), want);
    const std::vector<std::string> now = env.errors();
    // The log is shared by the passes, so only the entries added by this one are compared. They
    // must be the same single misread.
    EXPECT_EQ(std::vector<std::string>(now.begin() + static_cast<std::ptrdiff_t>(before), now.end()), errors);
  }
}

TEST_F(HaitoTest, ADayReadAgainSeesRowsWrittenSince) {
  insertRowOn(dm, kDay, "05", 11, 14, kRace11);
  THaito haito;
  haito.ReadByDay(bitOf(Kakeshiki::Tansho));
  ASSERT_EQ(haito.FindRace("05", 11, kDay), rc::Ok);
  EXPECT_EQ(haito.FindRace("05", 12, kDay), rc::NotFound);
  insertRowOn(dm, kDay, "05", 12, 16, kRace12);
  EXPECT_EQ(haito.FindRace("05", 12, kDay), rc::NotFound);  // the day stays as read
  // Calling ReadByDay again makes the next search read the day anew. Code that writes payouts
  // while a THaito is in use needs this call to see them.
  haito.ReadByDay(bitOf(Kakeshiki::Tansho));
  ASSERT_EQ(haito.FindRace("05", 12, kDay), rc::Ok);
  EXPECT_EQ(haito.GetHaraimodoshi(Kakeshiki::Tansho, 5, 0, 0), twrt::Yen(1230));
  EXPECT_EQ(haito.GetShussoTosu(), 16);
}
