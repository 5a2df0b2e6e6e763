// Odds of the race from the odds files, composite share, win rates from shares and probability files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "AllocationCounter.h"
#include "JVGen.h"
#include "RaceFixture.h"
#include "datalink/UnitDataPath.h"
#include "engine/ClassRace.h"
#include "platform/ResultCodes.h"
#include "support/JVRecordBuilder.h"

namespace jv = twrt::test::jv;
using twrt::Date;
using twrt::FixCoef;
using twrt::FixRate;
using twrt::Odds10;
using twrt::datapath::Org;

namespace {

// The day selects the payout rates, so the 80, 77.5, 75 and 72.5 percent expected below depend on
// it.
const Date kDay{2015, 5, 31};

struct RaceOdds : RaceFixture {
  // Many tests provoke log errors, so boxes are off by default. A test that wants one switches
  // them on again.
  RaceOdds() { log.SetShowDialog(false); }

  // Built with the program's own path function, so the tests write where the readers look.
  std::string oddsPath(const std::string& kind, Org org = Org::JRA) {
    return twrt::datapath::oddsFile(db.dbPath(), org, kind, kDay);
  }
  std::string shisuPath(const std::string& key, Org org = Org::JRA) {
    return twrt::datapath::shisuFile(db.dbPath(), org, key, kDay);
  }
  // A day file of whole records (each ends in CR LF, as the lines of a day file do).
  static void writeDay(const std::string& path, std::initializer_list<std::string> records) {
    // The records are joined without a separator, since each brings its own line end.
    std::string bytes;
    for (const auto& r : records) bytes += r;
    twrt::test::writeFile(path, bytes);
  }

  // An O1 record of race 11 at 東京 with 8 horses: 単勝 odds 10 x h tenths, 複勝 ranges, one 枠連 entry.
  static jv::O1 o1(int raceNo = 11) {
    jv::O1 r;
    r.race(kDay, "05", raceNo).dataKubun('4').happyo(5, 31, 15, 30).hatsubai(7, 7, 7).fukushoChakubaraiKey(3);
    // Horse h gets 10 x h + 10 tenths, from 2.0 for horse 1 to 9.0 for horse 8. The 複勝 range of
    // horse 3 runs from 1.4 to 2.3.
    for (int h = 1; h <= 8; ++h) r.tansho(h, 10 * h + 10, h).fukusho(h, 11 + h, 20 + h, h);
    r.wakuren(1, 2, 45, 1).hyosuTansho(1000).hyosuFukusho(2000).hyosuWakuren(300);
    return r;
  }
  static jv::O2 o2(int raceNo = 11) {
    jv::O2 r;
    r.race(kDay, "05", raceNo).hatsubai(7).entry(1, 2, 35, 1).entry(7, 8, 5000, 28).hyosu(1700);
    return r;
  }
  static jv::O3 o3(int raceNo = 11) {
    jv::O3 r;
    // ワイド odds are a range like 複勝, here 1.2 to 3.5; the lower bound is what the tests expect
    // under the default settings.
    r.race(kDay, "05", raceNo).hatsubai(7).entry(1, 2, 12, 35, 1).hyosu(900);
    return r;
  }
  static jv::O4 o4(int raceNo = 11) {
    jv::O4 r;
    // Both orders of the same pair carry different odds, so a reader that swapped the legs would
    // be noticed.
    r.race(kDay, "05", raceNo).hatsubai(7).entry(2, 1, 80, 2).entry(1, 2, 60, 1).hyosu(2500);
    return r;
  }
  static jv::O5 o5(int raceNo = 11) {
    jv::O5 r;
    r.race(kDay, "05", raceNo).hatsubai(7).entry(1, 2, 3, 99, 1).hyosu(4000);
    return r;
  }
  static jv::O6 o6(int raceNo = 11) {
    jv::O6 r;
    // Ticket 3-2-1 has odds of zero, which by default counts as no odds.
    r.race(kDay, "05", raceNo).hatsubai(7).entry(1, 2, 3, 456, 1).entry(3, 2, 1, 0, 40).hyosu(16000);
    return r;
  }
  void writeAll() {
    writeDay(oddsPath("O1"), {o1()});
    writeDay(oddsPath("O2"), {o2()});
    writeDay(oddsPath("O3"), {o3()});
    writeDay(oddsPath("O4"), {o4()});
    writeDay(oddsPath("O5"), {o5()});
    writeDay(oddsPath("O6"), {o6()});
  }
  // Place, race number and day must equal those in the records above, or the readers find no line
  // for the race.
  void setRace(int horses = 8) { setField(horses, kDay, "05", 11); }
};

// Follows one race through the six files into cells, sale flags, vote totals, combined odds and
// shares.
TEST_F(RaceOdds, ReadsEveryBetTypeOfTheRace) {
  writeAll();
  setRace();
  ASSERT_EQ(race->ReadOddsJRA(), rc::Ok);
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(race->Hatsubai[k], 1) << k;
  EXPECT_EQ(race->OddsKubun, "4");
  EXPECT_EQ(race->OddsJikoku, "15:30");
  EXPECT_EQ(race->FukushoChakubarai, 3);
  EXPECT_EQ(race->Tansho[1].Odds, Odds10(20));
  EXPECT_EQ(race->Tansho[8].Odds, Odds10(90));
  EXPECT_EQ(race->Fukusho[3].Odds, Odds10(14));  // lower bound
  EXPECT_EQ(race->Wakuren[1][2].Odds, Odds10(45));
  EXPECT_EQ(race->Umaren[1][2].Odds, Odds10(35));
  EXPECT_EQ(race->Umaren[7][8].Odds, Odds10(5000));
  EXPECT_EQ(race->Wide[1][2].Odds, Odds10(12));
  EXPECT_EQ(race->Umatan[2][1].Odds, Odds10(80));
  EXPECT_EQ(race->Umatan[1][2].Odds, Odds10(60));
  EXPECT_EQ(race->Sanrenpuku[1][2][3].Odds, Odds10(99));
  EXPECT_EQ(race->Sanrentan[1][2][3].Odds, Odds10(456));
  EXPECT_EQ(race->Sanrentan[3][2][1].Odds, Odds10(0));
  // Listed by bet type code 1 to 8, so the 枠連 total from O1 stands third and the 馬連 total from O2
  // fourth.
  const int totals[] = {1000, 2000, 300, 1700, 900, 2500, 4000, 16000};
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(race->Hyosu[k], totals[k - 1]) << k;
  // Payout rates, combined odds and shares of the day (JRA after 2014-06-07).
  EXPECT_DOUBLE_EQ(race->HaraimodoshiRitsu[1], 80);
  EXPECT_DOUBLE_EQ(race->Uma[1].GoseiOdds[GoseiKey::Tansho], 2.0);
  EXPECT_DOUBLE_EQ(race->Uma[1].Share[ShareKey::Tansho], 40.0);      // 80 % / 2.0
  EXPECT_DOUBLE_EQ(race->Uma[3].GoseiOdds[GoseiKey::Sanrentan], 0);  // 3 first has no odds
  // 1-2-3 is the one ticket with horse 1 first, so the combined odds are its own 45.6.
  EXPECT_DOUBLE_EQ(race->Uma[1].GoseiOdds[GoseiKey::Sanrentan], 45.6);
  EXPECT_DOUBLE_EQ(race->Uma[1].Share[ShareKey::Sanrentan], 72.5 / 45.6);
  // 馬単 counts the tickets with the horse in first place: 1-2 at 6.0 for horse 1, and 2-1 at 8.0
  // for horse 2.
  EXPECT_DOUBLE_EQ(race->Uma[1].GoseiOdds[GoseiKey::Umatan], 6.0);
  EXPECT_DOUBLE_EQ(race->Uma[2].GoseiOdds[GoseiKey::Umatan], 8.0);
  // A 馬連 ticket wins for two horses, so its share is halved between them: 77.5 / 3.5 / 2 is about
  // 11.07.
  EXPECT_DOUBLE_EQ(race->Uma[1].Share[ShareKey::Umaren], 77.5 / 3.5 / 2);
  // The sum leaves out 複勝, 枠連 and ワイド, which take no part in the composite share.
  EXPECT_EQ(race->HyosuGokei, 1000 + 1700 + 2500 + 4000 + 16000);
}

// O1 decides whether the race has odds at all. When it says 単勝 is not sold, reading stops before
// the other files.
TEST_F(RaceOdds, RaceWithoutTanshoSaleHasNoOdds) {
  writeAll();
  jv::O1 r = o1();
  r.hatsubai(1, 7, 7);
  writeDay(oddsPath("O1"), {r});
  setRace();
  EXPECT_EQ(race->ReadOddsJRA(), rc::NotFound);
  EXPECT_EQ(race->Hatsubai[Kakeshiki::Tansho], 0);
  EXPECT_EQ(race->Hatsubai[Kakeshiki::Umaren], 0);  // O2 was not read
  EXPECT_EQ(race->Umaren[1][2].Odds, Odds10(0));
  EXPECT_EQ(race->Tansho[1].Odds, Odds10(0));
  EXPECT_EQ(race->Hyosu[Kakeshiki::Tansho], 0);
}

TEST_F(RaceOdds, MissingFilesAndMissingRaces) {
  writeAll();
  // The file exists but holds just the neighbouring races 10 and 12, while O5 is missing
  // altogether. Both take their type off sale without a log entry, and reading goes on to O6.
  writeDay(oddsPath("O4"), {o4(10), o4(12)});
  std::filesystem::remove(oddsPath("O5"));
  setRace();
  ASSERT_EQ(race->ReadOddsJRA(), rc::Ok);
  EXPECT_EQ(race->Hatsubai[Kakeshiki::Umatan], 0);
  EXPECT_EQ(race->Hatsubai[Kakeshiki::Sanrenpuku], 0);
  EXPECT_EQ(race->Hatsubai[Kakeshiki::Sanrentan], 1);
  EXPECT_EQ(race->Umatan[1][2].Odds, Odds10(0));
  EXPECT_EQ(errorCount(), 0);
  // Without O1 nothing is on sale.
  std::filesystem::remove(oddsPath("O1"));
  // The race is set up again so that flags from the first read cannot answer for the second.
  setRace();
  EXPECT_EQ(race->ReadOddsJRA(), rc::NotFound);
}

TEST_F(RaceOdds, FirstMatchingLineWins) {
  jv::O1 second = o1();
  second.tansho(1, 999, 1);
  jv::O1 other = o1(10);
  other.tansho(1, 555, 1);
  // A record of another race comes first, so the reader must match the race number and not take
  // the first line of the file.
  writeDay(oddsPath("O1"), {other, o1(), second});
  setRace();
  // With None no single type is picked out, and the reader stores the 単勝 and 複勝 entries alike.
  ASSERT_EQ(race->ReadO1(Kakeshiki::None, true), rc::Ok);
  EXPECT_EQ(race->Tansho[1].Odds, Odds10(20));
}

// Mode 0 keeps the lower bound, 1 the middle and 2 the upper. The middle of 12 and 35 is 23.5 and
// is cut to 23. Another mode stores no odds.
TEST_F(RaceOdds, RangeOdds) {
  struct Case {
    int mode;
    int fukusho, wide;  // stored for 複勝 0012-0035 and ワイド 00012-00035
  } cases[] = {{0, 12, 12}, {1, 23, 23}, {2, 35, 35}, {3, 0, 0}};
  for (const Case& c : cases) {
    setRace();
    // The mode is applied when an entry is stored, so it has to be set before SetOddsEntry.
    race->Settings.DenmaFukushoTekiyo = static_cast<uint8_t>(c.mode);
    race->Settings.DenmaWideTekiyo = static_cast<uint8_t>(c.mode);
    // Horse 05, lower bound 0012, upper bound 0035; the ワイド entry has two legs and five-digit
    // bounds.
    race->SetOddsEntry(Kakeshiki::Fukusho, "050012003503");
    race->SetOddsEntry(Kakeshiki::Wide, "0105000120003501");
    EXPECT_EQ(race->Fukusho[5].Odds, Odds10(c.fukusho)) << c.mode;
    EXPECT_EQ(race->Wide[1][5].Odds, Odds10(c.wide)) << c.mode;
  }
}

TEST_F(RaceOdds, EntriesWithoutOddsStoreNothing) {
  setRace();
  race->SetOddsEntry(Kakeshiki::Tansho, "01----01");
  // The horse number has a blank in its first digit; such an entry is skipped rather than read as
  // horse 2.
  race->SetOddsEntry(Kakeshiki::Tansho, " 2002002");
  race->SetOddsEntry(Kakeshiki::Sanrentan, "010203*******0001");
  EXPECT_EQ(race->Tansho[1].Odds, Odds10(0));
  EXPECT_EQ(race->Tansho[2].Odds, Odds10(0));
  EXPECT_EQ(race->Sanrentan[1][2][3].Odds, Odds10(0));
  race->SetOddsEntry(Kakeshiki::Sanrenpuku, "000102000123001");  // a leg 0: no ３連複 cell
  EXPECT_EQ(race->Sanrenpuku[1][2][3].Odds, Odds10(0));
}

TEST_F(RaceOdds, SanrentanZeroOddsAsTheMaximum) {
  for (bool on : {true, false}) {
    setRace();
    race->Settings.SetMaxOddsSanrentan = on;
    // Seven zeros follow the legs 01-02-03. With the setting on they are stored as 9999999 tenths,
    // otherwise as plain zero.
    race->SetOddsEntry(Kakeshiki::Sanrentan, "01020300000000001");
    EXPECT_EQ(race->Sanrentan[1][2][3].Odds, Odds10(on ? 9999999 : 0));
  }
}

// A bad entry in O2 or O4 costs that bet type its sale flag, but the read as a whole succeeds and
// later files are still read.
TEST_F(RaceOdds, BadEntriesTakeTheirTypeOffSale) {
  writeAll();
  jv::O2 bad = o2();
  bad.entryText(3, "2501000010100");  // horse 25
  writeDay(oddsPath("O2"), {bad});
  jv::O4 worse = o4();
  worse.entryText(5, "1x02000080001");  // a leg that is no number
  writeDay(oddsPath("O4"), {worse});
  setRace();
  ASSERT_EQ(race->ReadOddsJRA(), rc::Ok);
  EXPECT_EQ(race->Hatsubai[Kakeshiki::Umaren], 0);
  // The bad entry does not end the loop over the record: 7-8 comes from the last entry, far behind
  // it.
  EXPECT_EQ(race->Umaren[1][2].Odds, Odds10(35));  // the other entries are stored
  EXPECT_EQ(race->Umaren[7][8].Odds, Odds10(5000));
  EXPECT_EQ(race->Hatsubai[Kakeshiki::Umatan], 0);
  EXPECT_EQ(race->Hatsubai[Kakeshiki::Sanrentan], 1);
  // One log entry for each failing bet type.
  EXPECT_EQ(errorCount(), 2);
  EXPECT_TRUE(logHas("処理 : RaceClass - 馬連オッズ読込"));
  EXPECT_TRUE(logHas("処理 : RaceClass - 馬単オッズ読込"));
  EXPECT_TRUE(logHas("std::out_of_range "));
  // The log shows the entry cut into its fields, legs 2501 and odds 000010, followed by the raw
  // text, so the bad field can be told from the record.
  EXPECT_TRUE(logHas("レース番号 = 11\r\n2501\r\n000010\r\n100\r\n2501000010100"));
}

TEST_F(RaceOdds, BadTanshoEntryFailsTheRead) {
  writeAll();
  jv::O1 r = o1();
  // Horse 29 lies outside the table. In O1 such an entry fails the whole call, because the other
  // pools are not read without 単勝.
  r.tanshoText(3, "29002001");
  writeDay(oddsPath("O1"), {r});
  setRace();
  EXPECT_EQ(race->ReadOddsJRA(), rc::Invalid);
  EXPECT_EQ(race->Hatsubai[Kakeshiki::Tansho], 0);
  EXPECT_TRUE(logHas("処理 : RaceClass - 単複枠オッズ読込"));
}

TEST_F(RaceOdds, ShortLineReadsBlanksBeyondItsEnd) {
  const std::string full = o1();
  // The cut falls inside the 複勝 entries: the 単勝 entries are complete, while the later 複勝 entries
  // and the vote totals are gone.
  writeDay(oddsPath("O1"), {full.substr(0, 300) + "\r\n"});
  setRace();
  EXPECT_EQ(race->ReadO1(Kakeshiki::None, true), rc::Ok);
  EXPECT_EQ(race->Hatsubai[Kakeshiki::Tansho], 1);
  EXPECT_EQ(race->Tansho[8].Odds, Odds10(90));
  EXPECT_EQ(race->Fukusho[1].Odds, Odds10(12));  // entry 1 of 複勝 lies within the line
  EXPECT_EQ(race->Fukusho[8].Odds, Odds10(0));
  // The total lies behind the cut; blanks there count as zero and are no error.
  EXPECT_EQ(race->Hyosu[Kakeshiki::Tansho], 0);
}

TEST_F(RaceOdds, AFileThatCannotBeReadIsAnErrorEntry) {
  // A folder at the path exists but cannot be read as a file. That is Invalid with a log entry,
  // where a missing file is NotFound without one.
  std::filesystem::create_directories(oddsPath("O1"));
  setRace();
  EXPECT_EQ(race->ReadOddsJRA(), rc::Invalid);
  EXPECT_TRUE(logHas("処理 : RaceClass - 単複枠オッズ読込"));
  EXPECT_TRUE(logHas("開催日 = 2015/05/31"));
}

// A key of 0 in the record leaves the number of paid places to the field size, which for 7 horses
// is 2. Another key overrules the field, as 3 does here.
TEST_F(RaceOdds, PlacesPaidFromTheRecordOrFromTheField) {
  const std::pair<int, int> cases[] = {{0, 2}, {2, 2}, {3, 3}};
  for (auto [key, places] : cases) {
    jv::O1 r = o1();
    r.fukushoChakubaraiKey(key);
    writeDay(oddsPath("O1"), {r});
    setRace(7);  // 7 horses: 2 places without odds
    ASSERT_EQ(race->ReadO1(Kakeshiki::None, true), rc::Ok);
    EXPECT_EQ(race->FukushoChakubarai, places) << key;
  }
}

TEST_F(RaceOdds, OneBetTypeAtATime) {
  writeAll();
  setRace();
  // Reading a single type opens its own file without asking O1 first, so 単勝 stays off sale and the
  // call still succeeds.
  EXPECT_EQ(race->ReadOddsKakeshikiJRA(Kakeshiki::Umatan), rc::Ok);
  EXPECT_EQ(race->Hatsubai[Kakeshiki::Tansho], 0);
  EXPECT_EQ(race->Hatsubai[Kakeshiki::Umatan], 1);
  EXPECT_EQ(race->Umatan[1][2].Odds, Odds10(60));
  EXPECT_EQ(race->Tansho[1].Odds, Odds10(0));
  EXPECT_TRUE(race->IsBetTypeOnSale(Kakeshiki::Umaren));  // the calendar rule answers
  // The per-horse values are computed for the type just read as well, not just by the full read.
  EXPECT_DOUBLE_EQ(race->Uma[1].GoseiOdds[GoseiKey::Umatan], 6.0);
  EXPECT_DOUBLE_EQ(race->HaraimodoshiRitsu[7], 75);
  EXPECT_EQ(race->ReadOddsKakeshikiJRA(Kakeshiki::Fukusho), rc::Ok);
  EXPECT_EQ(race->Fukusho[1].Odds, Odds10(12));
  EXPECT_EQ(race->Tansho[1].Odds, Odds10(0));  // only the asked entries
  // Bet type codes end at 8.
  EXPECT_EQ(race->ReadOddsKakeshikiJRA(static_cast<Kakeshiki>(9)), rc::Invalid);
}

// The vote totals weigh the shares if the race is JRA and has totals; otherwise fixed weights
// apply. Case 1 gives (1000 + 4000 + 9000 + 16000) / 1000 = 30, the fixed weights 107400 / 2470 =
// 43.48.
TEST_F(RaceOdds, CompositeShareWeights) {
  struct Case {
    bool jra;
    int32_t totals[5];   // vote totals of 単勝, 馬連, 馬単, ３連複, ３連単
    int32_t weights[5];  // the weights that apply
  } cases[] = {
      {true, {100, 200, 300, 400, 0}, {100, 200, 300, 400, 0}},
      {true, {0, 0, 0, 0, 0}, {50, 170, 250, 400, 1600}},
      {false, {100, 200, 300, 400, 0}, {50, 170, 250, 400, 1600}},
  };
  // The three arrays run in parallel: entry i holds the bet type code, share key and share of one
  // pool.
  const int kinds[] = {1, 4, 6, 7, 8};
  const int keys[] = {ShareKey::Tansho, ShareKey::Umaren, ShareKey::Umatan, ShareKey::Sanrenpuku, ShareKey::Sanrentan};
  const double shares[] = {10, 20, 30, 40, 50};
  for (const Case& c : cases) {
    setRace(2);
    for (int i = 0; i < 5; ++i) {
      race->Hyosu[kinds[i]] = c.totals[i];
      race->Uma[1].Share[keys[i]] = shares[i];
    }
    race->CalcGoseiShare(c.jra);
    int32_t gokei = 0;
    double weighted = 0;
    for (int i = 0; i < 5; ++i) {
      gokei += c.weights[i];
      weighted += c.weights[i] * shares[i];
    }
    EXPECT_EQ(race->HyosuGokei, gokei);
    EXPECT_DOUBLE_EQ(race->Uma[1].GoseiShare, RoundTo(weighted / gokei, 2));
    // Horse 2 was given no shares, so its composite is zero although the weights are not.
    EXPECT_DOUBLE_EQ(race->Uma[2].GoseiShare, 0);
  }
}

TEST_F(RaceOdds, TheDayFileIsIndexedOnceForEveryRace) {
  std::string o1s;
  for (int r = 1; r <= 12; ++r) {
    jv::O1 x = o1(r);
    // Race r gets odds of 100 + r, so a line taken from a wrong race shows up in the value.
    x.tansho(1, 100 + r, 1);
    o1s += x.bytes();
  }
  twrt::test::writeFile(oddsPath("O1"), o1s);
  for (int r = 1; r <= 12; ++r) {
    setField(8, kDay, "05", r);
    ASSERT_EQ(race->ReadO1(Kakeshiki::None, true), rc::Ok);
    EXPECT_EQ(race->Tansho[1].Odds, Odds10(100 + r));
  }
  // The file replaced: read again from its new lines.
  jv::O1 changed = o1(5);
  changed.tansho(1, 777, 1);
  // The new file holds race 5 alone, so positions remembered from the old file would no longer
  // fit.
  writeDay(oddsPath("O1"), {changed});
  setField(8, kDay, "05", 5);
  ASSERT_EQ(race->ReadO1(Kakeshiki::None, true), rc::Ok);
  EXPECT_EQ(race->Tansho[1].Odds, Odds10(777));
}

// Reading past days, each day file is checked once while its day is read: a file changed since is read anew
// once another day was read, or in the next run; a file found missing is looked for again the same way.
TEST_F(RaceOdds, PastDaysCheckEachDayFileOncePerDayAndRun) {
  const Date dayB{2015, 6, 6}, dayC{2015, 6, 7};
  auto path = [&](const Date& day) { return twrt::datapath::oddsFile(db.dbPath(), Org::JRA, "O1", day); };
  // Writes beside the day file and renames over it, so size and record layout stay the same and
  // just the file itself and its odds differ.
  auto write = [&](const Date& day, int odds) {
    jv::O1 r = o1();
    r.race(day, "05", 11).tansho(1, odds, 1);
    // Replaced as an import replaces it: another file of the same length at the path.
    writeDay(path(day) + ".new", {r});
    std::filesystem::rename(path(day) + ".new", path(day));
  };
  auto oddsOf = [&](const Date& day) {
    setField(8, day);
    // ReadO1 answers Ok for a missing file too, so the sale flag tells whether odds were found; -1
    // stands for none.
    EXPECT_EQ(race->ReadO1(Kakeshiki::None, true), rc::Ok);
    return race->Hatsubai[Kakeshiki::Tansho] == 1 ? race->Tansho[1].Odds.value : -1;
  };
  write(kDay, 20);
  write(dayB, 30);
  race->ReadPastDays(true);
  EXPECT_EQ(oddsOf(kDay), 20);
  write(kDay, 777);
  EXPECT_EQ(oddsOf(kDay), 20);  // the same day: not looked at again
  EXPECT_EQ(oddsOf(dayB), 30);
  EXPECT_EQ(oddsOf(kDay), 777);  // another day came between
  EXPECT_EQ(oddsOf(dayC), -1);   // no file: nothing on sale
  write(dayC, 40);
  // The missing file is remembered like a found one: dayC is still the current day, so the file
  // written meanwhile is not noticed.
  EXPECT_EQ(oddsOf(dayC), -1);
  write(kDay, 888);
  // Switching the mode off and on ends the run, so the next read of each day checks its file
  // again.
  race->ReadPastDays(false);
  race->ReadPastDays(true);  // the next run
  EXPECT_EQ(oddsOf(dayC), 40);
  EXPECT_EQ(oddsOf(kDay), 888);
  write(kDay, 999);
  race->ReadPastDays(false);
  EXPECT_EQ(oddsOf(kDay), 999);  // checked at every read again
}

// Bet types read as a list leave the race as reading them one by one does: odds, sale flags, payout rates and
// the per-horse values, also when a file fails and the bet types after it are not read.
TEST_F(RaceOdds, BetTypesReadAsAListEqualThemReadOneByOne) {
  using K = Kakeshiki;
  writeDay(oddsPath("O1"), {o1()});
  writeDay(oddsPath("O2"), {o2()});
  writeDay(oddsPath("O4"), {o4()});
  // The folder makes the ３連複 read fail, which the third list needs to test stopping halfway.
  std::filesystem::create_directories(oddsPath("O5"));  // no file: a folder in its place
  const std::vector<std::vector<K>> lists = {{K::Wakuren, K::Umaren, K::Umatan, K::Tansho},
                                             {K::Tansho, K::Umaren},
                                             {K::Umaren, K::Sanrenpuku, K::Tansho},
                                             {}};
  for (const auto& kinds : lists) {
    SCOPED_TRACE(kinds.size());
    // Two separate races get identical setup, so the way of reading is the one difference between
    // them. They share one log.
    auto one = std::make_unique<TRace>(0, db.dm(), log, settings());
    auto list = std::make_unique<TRace>(0, db.dm(), log, settings());
    for (TRace* t : {one.get(), list.get()}) {
      t->SetRaceKey("05", 11, kDay);
      t->SetTosu(8, 8);
      for (int h = 1; h <= 8; ++h) t->Uma[h].Wakuban = static_cast<uint8_t>(twrt::test::standardWakuban(8, h));
      t->CountStarters();
    }
    // The log counts across both races, so the errors of each are taken as differences between
    // readings of the counter.
    const int before = errorCount();
    int want = rc::Ok;
    // Stops at the first failure and keeps its code, which is what the list call has to return.
    for (K k : kinds)
      if ((want = one->ReadOddsKakeshikiJRA(k)) != rc::Ok) break;
    const int afterOne = errorCount();
    EXPECT_EQ(list->ReadOddsKakeshikiList(kinds, true), want);
    EXPECT_EQ(errorCount() - afterOne, afterOne - before);
    // Guards against two races that agree because both are empty.
    if (kinds.size() == 4) EXPECT_GT(list->Uma[1].GoseiOdds[GoseiKey::Umatan], 0);
    if (kinds.size() == 3) {
      EXPECT_EQ(want, rc::Invalid);
      EXPECT_EQ(list->Tansho[1].Odds.value, 0);  // after the folder: not read
      // The values computed for 馬連 before the failure must still be there.
      EXPECT_GT(list->Uma[1].GoseiOdds[GoseiKey::Umaren], 0);
    }
    for (K k : kAllKakeshiki) EXPECT_EQ(list->Hatsubai[k], one->Hatsubai[k]) << CodeOf(k);
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(list->HaraimodoshiRitsu[k], one->HaraimodoshiRitsu[k]) << k;
    for (int h = 1; h <= 8; ++h) {
      EXPECT_EQ(list->Tansho[h].Odds, one->Tansho[h].Odds) << h;
      for (int key = 1; key <= 8; ++key) EXPECT_EQ(list->Uma[h].GoseiOdds[key], one->Uma[h].GoseiOdds[key]) << h;
      for (int key = 1; key <= 6; ++key) EXPECT_EQ(list->Uma[h].Share[key], one->Uma[h].Share[key]) << h;
      for (int j = 1; j <= 8; ++j) {
        EXPECT_EQ(list->Umatan[h][j].Odds, one->Umatan[h][j].Odds) << h << j;
        // 馬連 cells are addressed with the lower horse first, so the other half is not compared.
        if (h < j) EXPECT_EQ(list->Umaren[h][j].Odds, one->Umaren[h][j].Odds) << h << j;
      }
    }
  }
}

TEST_F(RaceOdds, DayFileIndexFindsLinesOfAnyRace) {
  TOddsDayFile f;
  const std::string path = oddsPath("O2");
  // Races out of order and one of them twice: the index must not rely on the file being sorted.
  writeDay(path, {o2(3), o2(1), o2(1), o2(12)});
  std::string line;
  EXPECT_EQ(f.ReadRaceLine(path, 5, 1, line, 2040), TOddsDayFile::Result::Line);
  EXPECT_EQ(line.substr(0, 27), std::string(o2(1)).substr(0, 27));
  // The line has the width that was asked for.
  EXPECT_EQ(line.size(), 2040u);
  EXPECT_EQ(f.ReadRaceLine(path, 5, 12, line, 2040), TOddsDayFile::Result::Line);
  EXPECT_EQ(f.ReadRaceLine(path, 5, 2, line, 2040), TOddsDayFile::Result::NoLine);
  EXPECT_EQ(f.ReadRaceLine(path, 6, 1, line, 2040), TOddsDayFile::Result::NoLine);
  // All four lookups so far, hits and misses alike, were served by one pass over the file.
  EXPECT_EQ(f.IndexBuilds(), 1);
  EXPECT_EQ(f.ReadRaceLine(path + "x", 5, 1, line, 2040), TOddsDayFile::Result::NoFile);
}

// A day file held in memory is read again when it changes: rewritten in place with lines of the same
// length (only its times differ), replaced by another file, or removed.
TEST_F(RaceOdds, DayFileHeldInMemoryIsReadAgainWhenItChanges) {
  const std::string path = oddsPath("O2");
  auto withOdds = [](int odds) {
    jv::O2 r = o2(1);
    r.entry(1, 2, odds, 1);
    return r;
  };
  // The first entry is 1-2. Its odds are the six digits at offset 44, right behind the four digits
  // of the legs.
  auto oddsOf = [](const std::string& line) { return line.substr(44, 6); };
  enum class Change { InPlace, Replaced, Removed };
  for (Change change : {Change::InPlace, Change::Replaced, Change::Removed}) {
    SCOPED_TRACE(static_cast<int>(change));
    writeDay(path, {withOdds(35)});
    // A new object for each kind of change, so IndexBuilds counts from zero.
    TOddsDayFile f;
    std::string line;
    ASSERT_EQ(f.ReadRaceLine(path, 5, 1, line, 2040), TOddsDayFile::Result::Line);
    ASSERT_EQ(oddsOf(line), "000035");
    // A second read of the unchanged file must not add a build.
    ASSERT_EQ(f.ReadRaceLine(path, 5, 1, line, 2040), TOddsDayFile::Result::Line);
    EXPECT_EQ(f.IndexBuilds(), 1);
    const std::string fresh = withOdds(99);
    if (change == Change::InPlace) {
      // Mode r+b overwrites without truncating or replacing the file, so its length and identity
      // stay the same.
      std::FILE* out = std::fopen(path.c_str(), "r+b");
      ASSERT_NE(out, nullptr);
      std::fwrite(fresh.data(), 1, fresh.size(), out);
      std::fclose(out);
      // Two writes in quick succession could carry the same timestamp, so the modification time is
      // set to a clearly different value. UTIME_OMIT leaves the access time alone.
      const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    } else if (change == Change::Replaced) {
      writeDay(path + ".new", {fresh});
      // Renaming puts another file of the same size at the path, so its size alone would not
      // reveal the change.
      std::filesystem::rename(path + ".new", path);
    } else {
      std::filesystem::remove(path);
    }
    if (change == Change::Removed) {
      EXPECT_EQ(f.ReadRaceLine(path, 5, 1, line, 2040), TOddsDayFile::Result::NoFile);
      // The text of the previous read must not remain in the caller's buffer.
      EXPECT_TRUE(line.empty());
    } else {
      ASSERT_EQ(f.ReadRaceLine(path, 5, 1, line, 2040), TOddsDayFile::Result::Line);
      EXPECT_EQ(oddsOf(line), "000099");
      EXPECT_EQ(f.IndexBuilds(), 2);
    }
  }
}

TEST_F(RaceOdds, DayFileThatIsAFifoIsRefusedWithoutWaiting) {
  const std::string path = oddsPath("O2");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer appears, so the read runs on its own
  // thread and the test can give up waiting.
  auto read = std::async(std::launch::async, [&] {
    TOddsDayFile f;
    std::string line;
    try {
      f.ReadRaceLine(path, 5, 1, line, 2040);
    } catch (const TOddsDayFile::Error& e) {
      // True means the failure came from opening the file rather than from reading it.
      return e.opening();
    }
    return false;
  });
  const bool waited = read.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
  // A non-blocking open for writing fails while no reader has the FIFO open, hence the retry every
  // 10 ms. Without this, the future's get below would wait forever.
  if (waited) {
    // Release the reader blocked in open, so the test ends.
    for (int fd = -1; fd < 0; std::this_thread::sleep_for(std::chrono::milliseconds(10)))
      if ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) >= 0) ::close(fd);
  }
  EXPECT_FALSE(waited);
  EXPECT_TRUE(read.get());
}

// ---- win rates

TEST_F(RaceOdds, ShareOfACombinedOddsAndTheDecimalTie) {
  setRace(3);
  // The share is the payout rate divided by the odds: 80 / 2.0 = 40 and 80 / 64.0 = 1.25, which
  // falls exactly between two decimals.
  race->HaraimodoshiRitsu[1] = 80;
  race->Hatsubai[Kakeshiki::Tansho] = 1;
  race->Tansho[1].Odds = Odds10(20);
  race->Tansho[2].Odds = Odds10(640);
  race->CalcUmabetsuKitaichi();
  EXPECT_DOUBLE_EQ(race->Uma[1].Share[ShareKey::Tansho], 40.0);
  EXPECT_DOUBLE_EQ(race->Uma[2].Share[ShareKey::Tansho], 1.25);
  race->CalcTanshoRitsu(1);
  // One entry per horse, with horse h at index h - 1.
  ASSERT_EQ(race->TanshoRitsuList.size(), 3u);
  EXPECT_DOUBLE_EQ(race->TanshoRitsuList[0], 40.0);
  EXPECT_DOUBLE_EQ(race->TanshoRitsuList[1], 1.3);  // halves away from zero
  EXPECT_DOUBLE_EQ(race->TanshoRitsuList[2], 0);
  // The rate is stored after rounding to one decimal: 1.3 percent is 13000.
  EXPECT_EQ(race->Uma[2].KeisanTanshoRitsu, FixRate(13000));
  EXPECT_EQ(race->Uma[3].KeisanTanshoRitsu, FixRate(0));  // option 0: no minimum
  race->CopyTanshoRitsu();
  EXPECT_DOUBLE_EQ(race->Uma[2].TanshoRitsu, 1.3);
}

TEST_F(RaceOdds, AdjustmentOptionsAndTheMinimum) {
  setRace(10);
  for (int h = 1; h <= 10; ++h) race->Uma[h].Share[ShareKey::Tansho] = h == 1 ? 8.0 : 25.0;
  // Option 1 subtracts, here 10 points: 25 - 10 = 15 percent. The result for horse 1 would be
  // negative, which is where the minimum steps in.
  race->Settings.TanshoRitsuChoseiOption = 1;
  race->Settings.TanshoRitsuGensanKeisu = FixCoef(10000);
  race->CalcTanshoRitsu(1);
  EXPECT_EQ(race->Uma[1].KeisanTanshoRitsu, FixRate(1000));  // 8 % - 10 % raised to the minimum 0.1 %
  EXPECT_EQ(race->Uma[2].KeisanTanshoRitsu, FixRate(150000));
  race->Settings.TanshoRitsuChoseiOption = 2;
  // Option 2 multiplies, here by 1.2: 25 becomes 30 and 8 becomes 9.6 percent.
  race->Settings.TanshoRitsuGosaHosei = FixCoef(12000);
  race->CalcTanshoRitsu(1);
  EXPECT_EQ(race->Uma[2].KeisanTanshoRitsu, FixRate(300000));
  EXPECT_EQ(race->Uma[1].KeisanTanshoRitsu, FixRate(96000));
  // The minimum now lies above the 9.6 percent of horse 1, so that rate is raised to it.
  race->Settings.MinTanshoRitsu = FixRate(100000);  // 10 %
  race->CalcTanshoRitsu(1);
  EXPECT_EQ(race->Uma[1].KeisanTanshoRitsu, FixRate(100000));
  EXPECT_DOUBLE_EQ(race->MinTanshoRitsu, 10.0);
  race->Settings.TanshoRitsuChoseiOption = 7;  // unknown: leaves the rates as they were
  // A value the calculation would not produce here, so any write to the rate would be seen.
  race->Uma[1].KeisanTanshoRitsu = FixRate(4242);
  race->CalcTanshoRitsu(1);
  EXPECT_EQ(race->Uma[1].KeisanTanshoRitsu, FixRate(4242));
}

// Without O2 the 馬連 share is zero for each horse. The list keeps that zero, while the horse's own
// rate is raised to the minimum of 0.1 percent.
TEST_F(RaceOdds, APoolNotOnSaleGivesNoWinRate) {
  writeAll();
  std::filesystem::remove(oddsPath("O2"));
  setRace();
  ASSERT_EQ(race->ReadOddsJRA(), rc::Ok);
  race->Settings.TanshoRitsuChoseiOption = 2;
  race->CalcTanshoRitsu(4);
  for (int h = 1; h <= 8; ++h) {
    EXPECT_DOUBLE_EQ(race->TanshoRitsuList[static_cast<size_t>(h - 1)], 0);
    EXPECT_EQ(race->Uma[h].KeisanTanshoRitsu, FixRate(1000));
  }
}

TEST_F(RaceOdds, AutomaticAdjustmentToOneHundredPercent) {
  // Rates move in steps of 0.1, downward from the highest and upward from the lowest. A sum of
  // 100.3 takes one step from each of three horses; 99.8 adds one to 19.8 and one to 30.0. In the
  // fourth case horse 2 has status 1 and stays at zero.
  struct Case {
    std::vector<double> rates;
    std::vector<uint8_t> status;
    std::vector<double> adjusted;
    // Compared after rounding: 0.25 becomes 0.3 and holds a rate of 0.3 in place, while 0.14
    // becomes 0.1 and lets it drop to 0.2.
    double minimum = 0.1;
  } cases[] = {
      {{50.0, 30.0, 20.3}, {0, 0, 0}, {49.9, 29.9, 20.2}},
      {{50.0, 30.0, 19.8}, {0, 0, 0}, {50.0, 30.1, 19.9}},
      {{49.9, 49.9}, {0, 0}, {50.0, 50.0}},
      {{30.0, 0, 50.0, 19.8}, {0, 1, 0, 0}, {30.1, 0, 50.0, 19.9}},
      {{20.0, 30.0, 50.0}, {0, 0, 0}, {20.0, 30.0, 50.0}},
      {{60.0, 60.0}, {0, 0}, {50.0, 50.0}},
      // The minimum rounded to one decimal, halves away from zero: a long shot at it is not lowered.
      {{33.4, 33.4, 33.4, 0.1}, {0, 0, 0, 0}, {33.4, 33.3, 33.2, 0.1}, 0.05},
      {{33.3, 33.3, 33.3, 0.3}, {0, 0, 0, 0}, {33.3, 33.2, 33.2, 0.3}, 0.25},
      {{33.3, 33.3, 33.3, 0.3}, {0, 0, 0, 0}, {33.3, 33.3, 33.2, 0.2}, 0.14},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.rates.size());
    setRace(n);
    race->TanshoRitsuList = c.rates;
    // The list is set by hand, so its total has to be summed here as well; the adjustment takes it
    // as given.
    race->TanshoRitsuGokei = 0;
    for (int h = 1; h <= n; ++h) {
      race->Uma[h].Status = c.status[static_cast<size_t>(h - 1)];
      race->TanshoRitsuGokei += c.rates[static_cast<size_t>(h - 1)];
    }
    race->MinTanshoRitsu = c.minimum;
    const double before = race->TanshoRitsuGokei;
    EXPECT_EQ(race->AdjustTanshoRitsu(), rc::Ok);
    for (int h = 1; h <= n; ++h)
      EXPECT_DOUBLE_EQ(race->TanshoRitsuList[static_cast<size_t>(h - 1)], c.adjusted[static_cast<size_t>(h - 1)])
          << c.rates[0] << " horse " << h;
    // The adjustment changes the list but leaves the total at the sum from before.
    EXPECT_DOUBLE_EQ(race->TanshoRitsuGokei, before);
  }
}

TEST_F(RaceOdds, TwoProbabilitySourcesInTurn) {
  jv::O1 yosou;
  yosou.race(kDay, "05", 11);
  // At a payout rate of 80 percent, odds of 4.0 to 16.0 give shares from 20 down to 5.
  for (int h = 1; h <= 4; ++h) yosou.tansho(h, 40 * h, h);  // 4.0, 8.0, 12.0, 16.0
  writeDay(shisuPath("YOSOU"), {yosou});
  jv::O1 ketto;
  ketto.race(kDay, "05", 11);
  // Horse 4 had odds in the first source, so its blank here shows whether the second read clears
  // the old value.
  for (int h = 1; h <= 3; ++h) ketto.tansho(h, 20, h);  // horse 4 left blank
  writeDay(shisuPath("KETTO"), {ketto});
  setRace(4);
  ASSERT_EQ(race->ReadYosoOddsJRA("YOSOU"), rc::Ok);
  EXPECT_EQ(race->YosoTansho[4].Odds, Odds10(160));
  EXPECT_DOUBLE_EQ(race->Uma[4].GoseiOdds[GoseiKey::YosoTansho], 16.0);
  EXPECT_DOUBLE_EQ(race->Uma[4].Share[ShareKey::YosoTansho], 5.0);
  EXPECT_DOUBLE_EQ(race->Uma[1].Share[ShareKey::YosoTansho], 20.0);
  ASSERT_EQ(race->ReadYosoOddsJRA("KETTO"), rc::Ok);
  // Odds, share and combined odds of the first source must all go, or horse 4 would enter the win
  // rates with a stale 5 percent.
  EXPECT_EQ(race->YosoTansho[4].Odds, Odds10(0));
  EXPECT_DOUBLE_EQ(race->Uma[4].Share[ShareKey::YosoTansho], 0);
  EXPECT_DOUBLE_EQ(race->Uma[4].GoseiOdds[GoseiKey::YosoTansho], 0);
  EXPECT_DOUBLE_EQ(race->Uma[1].Share[ShareKey::YosoTansho], 40.0);
  race->CalcTanshoRitsu(42);
  // 40 + 40 + 40 + 0 = 120: lowered to 100 in steps from the top, never passing the next horse.
  double sum = 0;
  for (double r : race->TanshoRitsuList) sum += r;
  EXPECT_NEAR(sum, 100.0, 1e-9);
  EXPECT_DOUBLE_EQ(race->TanshoRitsuList[3], 0);
  EXPECT_EQ(race->Uma[4].KeisanTanshoRitsu, FixRate(0));
}

TEST_F(RaceOdds, ProbabilityFileFailures) {
  setRace(4);
  EXPECT_EQ(race->ReadYosoOddsJRA("YOSOU"), rc::NotFound);
  jv::O1 other;
  other.race(kDay, "05", 10).tansho(1, 20, 1);
  writeDay(shisuPath("YOSOU"), {other});
  // The file is there but holds race 10, which gives the same answer as no file.
  EXPECT_EQ(race->ReadYosoOddsJRA("YOSOU"), rc::NotFound);
  jv::O1 bad;
  // The bad entry stands between two good ones. Unlike the 馬連 reader, this one stops there: horse
  // 1 is stored and horse 3 is not.
  bad.race(kDay, "05", 11).tansho(1, 20, 1).tanshoText(2, "25002001").tansho(3, 30, 3);
  writeDay(shisuPath("YOSOU"), {bad});
  EXPECT_EQ(race->ReadYosoOddsJRA("YOSOU"), rc::Invalid);
  EXPECT_TRUE(logHas("処理 : RaceClass - 単勝予想オッズ読込"));
  EXPECT_EQ(race->YosoTansho[1].Odds, Odds10(20));
  EXPECT_EQ(race->YosoTansho[3].Odds, Odds10(0));          // the rest is not read
  EXPECT_EQ(race->ReadYosoOddsJRA("../O1"), rc::Invalid);  // no folder key of the program
}

TEST_F(RaceOdds, CombinedOddsOfOneHorse) {
  setRace(4);
  race->Hatsubai[Kakeshiki::Tansho] = 1;
  race->Tansho[2].Odds = Odds10(45);
  double c = -1;
  // The three flags choose the places of the horse that count: first, second, third.
  EXPECT_EQ(race->CalcUmabetsuGoseiOdds(Kakeshiki::Tansho, 2, true, false, false, c), rc::Ok);
  EXPECT_DOUBLE_EQ(c, 4.5);
  // A horse without odds is no failure: the call returns Ok and sets the output to 0 rather than
  // leaving the 4.5.
  EXPECT_EQ(race->CalcUmabetsuGoseiOdds(Kakeshiki::Tansho, 3, true, false, false, c), rc::Ok);
  EXPECT_DOUBLE_EQ(c, 0);
  // Two 馬単 tickets with the horse second: 1 / (1/2 + 1/4).
  race->Hatsubai[Kakeshiki::Umatan] = 1;
  race->Umatan[1][2].Odds = Odds10(20);
  race->Umatan[3][2].Odds = Odds10(40);
  // Here the horse is first, so this ticket must stay out of the sum until the first flag is set
  // too.
  race->Umatan[2][1].Odds = Odds10(10);
  EXPECT_EQ(race->CalcUmabetsuGoseiOdds(Kakeshiki::Umatan, 2, false, true, false, c), rc::Ok);
  EXPECT_DOUBLE_EQ(c, 1 / (10.0 / 20 + 10.0 / 40));
  // The function builds its tickets in the race's own working list, so a caller loses the list it
  // had there.
  EXPECT_EQ(race->KaimeCount, 2);
  // With both places the third ticket joins: 1 / (0.5 + 0.25 + 1) is about 0.57.
  EXPECT_EQ(race->CalcUmabetsuGoseiOdds(Kakeshiki::Umatan, 2, true, true, false, c), rc::Ok);
  EXPECT_DOUBLE_EQ(c, 1 / (10.0 / 20 + 10.0 / 40 + 10.0 / 10));
}

TEST_F(RaceOdds, BadBetTypeOfCombinedOddsShowsItsBoxUnlessBoxesAreOff) {
  setRace(4);
  double c = 0;
  // With boxes off the return code is the one sign of the error that the caller gets.
  EXPECT_EQ(race->CalcUmabetsuGoseiOdds(static_cast<Kakeshiki>(9), 1, true, false, false, c), rc::Invalid);
  EXPECT_TRUE(dialogs.prompts.empty());
  log.SetShowDialog(true);
  EXPECT_EQ(race->CalcUmabetsuGoseiOdds(Kakeshiki::None, 1, true, false, false, c), rc::Invalid);
  ASSERT_EQ(dialogs.prompts.size(), 1u);
  EXPECT_EQ(dialogs.prompts[0].text, "馬毎期待値算出関数エラー : 不正な賭式指定");
}

TEST_F(RaceOdds, ReloadingTheOddsOfARaceAllocatesNothing) {
  writeAll();
  setRace();
  // The first read may allocate its buffers, so it runs before the counter is taken.
  ASSERT_EQ(race->ReadOddsJRA(), rc::Ok);
  const std::size_t before = HeapAllocations();
  // The loop repeats the whole path from race key to copied win rates; any step that allocated
  // again would raise the counter.
  for (int i = 0; i < 3; ++i) {
    race->SetRaceKey("05", 11, kDay);
    race->SetTosu(8, 8);
    ASSERT_EQ(race->ReadOddsJRA(), rc::Ok);
    race->CalcTanshoRitsu(1);
    race->CopyTanshoRitsu();
  }
  EXPECT_EQ(HeapAllocations(), before);
}

}  // namespace

namespace {

// The per-horse combined odds that the odds readers compute equal, to the last bit, those of the
// ticket list, on every horse and pool of a generated race day.
TEST_F(RaceOdds, PerHorseCombinedOddsEqualThoseOfTheTicketList) {
  twrt::jvgen::RaceDay day;
  // Moves forward from the starting date until the generator returns a day with races.
  for (Date d{2020, 1, 4}; day.races.empty(); d = d.addDays(1)) day = twrt::jvgen::generateDay(d, 7);
  std::array<std::string, 6> files;
  for (const auto& r : day.races) {
    const auto records = twrt::jvgen::oddsRecords(r);
    // Each of the six files collects its records from the races of the day, as a day file does.
    for (size_t k = 0; k < 6; ++k) files[k] += records.at(k);
  }
  const char* kinds[] = {"O1", "O2", "O3", "O4", "O5", "O6"};
  for (size_t k = 0; k < 6; ++k)
    twrt::test::writeFile(twrt::datapath::oddsFile(db.dbPath(), Org::JRA, kinds[k], day.date), files[k]);
  for (const auto& r : day.races) {
    race->SetRaceKey(r.jo, static_cast<uint8_t>(r.raceNo), r.date);
    race->SetTosu(static_cast<uint8_t>(r.n()), static_cast<uint8_t>(r.n()));
    for (const auto& h : r.runners) race->Uma[h.umaban].Wakuban = static_cast<uint8_t>(h.waku);
    // The scratch must be set before CountStarters and the read, as the per-horse values are
    // computed while reading.
    race->Uma[2].Status = 1;  // one scratch
    race->CountStarters();
    ASSERT_EQ(race->ReadOddsJRA(), rc::Ok);
    // Pairs the bet type code with the key of its per-horse value. 枠連, type 3, is not compared,
    // since it bets on frames.
    const std::pair<int, int> pools[] = {{1, GoseiKey::Tansho},   {2, GoseiKey::Fukusho}, {4, GoseiKey::Umaren},
                                         {5, GoseiKey::Wide},     {6, GoseiKey::Umatan},  {7, GoseiKey::Sanrenpuku},
                                         {8, GoseiKey::Sanrentan}};
    for (int h = 1; h <= r.n(); ++h)
      for (auto [t, key] : pools) {
        double c = -1;
        ASSERT_EQ(race->CalcUmabetsuGoseiOdds(static_cast<Kakeshiki>(t), h, true, false, false, c), rc::Ok);
        // Compared without tolerance, so both ways must add up in a manner that rounds alike. The
        // scratched horse is expected at zero whatever its tickets give.
        ASSERT_EQ(race->Uma[h].GoseiOdds[key], h == 2 ? 0 : c)
            << "race " << r.raceNo << " horse " << h << " kind " << t;
      }
    // Keeps the comparison from passing on odds that are all zero.
    EXPECT_GT(race->Uma[1].GoseiOdds[GoseiKey::Sanrentan], 0);
  }
}

}  // namespace
