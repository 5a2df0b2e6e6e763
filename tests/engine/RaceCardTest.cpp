// Race object: key, clearing, header and card from the race tables.
#include "engine/ClassRace.h"
#include "AllocationCounter.h"
#include "RaceFixture.h"
#include "platform/ResultCodes.h"

using twrt::Date;
using twrt::FixRate;
using twrt::Odds10;
using twrt::test::CardRow;
using twrt::test::RaceRow;

namespace {

// Keeps one race row that a test adjusts, inserts and then loads, so key and table row come from
// the same values.
struct RaceCard : RaceFixture {
  RaceRow row;
  // The row must already be inserted, since ReadRaceInfo returns rc::Invalid for a key without a
  // race row. A failed ASSERT_EQ leaves load() but not the calling test.
  void load() {
    race->SetRaceKey(row.jo, static_cast<uint8_t>(row.raceNo), row.date);
    ASSERT_EQ(race->ReadRaceInfo(), rc::Ok);
  }
};

// The object is reused from race to race, so a new key has to drop the odds, horses, sale flags
// and vote counts of the old one. Evaluation results are reached through the same cells as the
// odds and must survive: Tansho[3] loses its odds of 45 but keeps TekichuRitsu 125000.
TEST_F(RaceCard, SetRaceKeyOnAReusedObjectClearsOddsAndHorsesButKeepsHitRates) {
  setField(12);
  race->Uma[3].KishuCode = 55;
  race->Uma[3].TanshoRitsu = 12.5;
  race->Uma[3].Status = 1;
  race->Tansho[3].Odds = Odds10(45);
  race->Tansho[3].TekichuRitsu = FixRate(125000);
  race->Sanrentan[1][2][3].Odds = Odds10(12345);
  race->Sanrentan[1][2][3].TekichuRitsu = FixRate(777);
  race->Sanrenpuku[22][23][24].Odds = Odds10(9);
  race->Wakuren[8][8].Odds = Odds10(10);
  race->Fukusho[5].SanchakunaiRitsu = FixRate(42);
  race->Hatsubai[Kakeshiki::Tansho] = 1;
  race->Hyosu[Kakeshiki::Sanrentan] = 99;
  race->OddsKubun = "4";
  race->OddsJikoku = "15:30";
  race->FukushoChakubarai = 3;
  race->HaraimodoshiRitsu[1] = 80;

  race->SetRaceKey("42", 3, Date{2020, 2, 3});

  EXPECT_EQ(race->JoCode, "42");
  EXPECT_EQ(race->RaceNo, 3);
  EXPECT_EQ(race->KaisaiDate, (Date{2020, 2, 3}));
  // Unlike the counts and odds around it, this field goes back to -1 and not to 0.
  EXPECT_EQ(race->FukushoChakubarai, -1);
  EXPECT_EQ(race->OddsKubun, "");
  EXPECT_EQ(race->OddsJikoku, "");
  EXPECT_EQ(race->Uma[3].KishuCode, 0);
  EXPECT_EQ(race->Uma[3].Status, 0);
  EXPECT_EQ(race->Uma[3].Wakuban, 0);
  EXPECT_EQ(race->Uma[3].TanshoRitsu, 0);
  EXPECT_EQ(race->Waku[1].Tosu, 0);
  EXPECT_EQ(race->Tansho[3].Odds, Odds10(0));
  EXPECT_EQ(race->Sanrentan[1][2][3].Odds, Odds10(0));
  EXPECT_EQ(race->Sanrenpuku[22][23][24].Odds, Odds10(0));
  EXPECT_EQ(race->Wakuren[8][8].Odds, Odds10(0));
  EXPECT_EQ(race->Hatsubai[Kakeshiki::Tansho], 0);
  EXPECT_EQ(race->Hyosu[Kakeshiki::Sanrentan], 0);
  // Evaluation results stay until the computation that fills them runs again.
  EXPECT_EQ(race->Tansho[3].TekichuRitsu, FixRate(125000));
  EXPECT_EQ(race->Sanrentan[1][2][3].TekichuRitsu, FixRate(777));
  EXPECT_EQ(race->Fukusho[5].SanchakunaiRitsu, FixRate(42));
  EXPECT_EQ(race->HaraimodoshiRitsu[1], 80);
  // A new key alone leaves the 12 of the earlier race in place. The count fits the new race only
  // after ReadRaceInfo or SetTosu.
  EXPECT_EQ(race->TorokuTosu, 12);
}

TEST_F(RaceCard, ReadsTheHeaderWithLookups) {
  row.courseKubun = "B ";
  row.turfGoing = "2";
  insertRace(db.dm(), row);
  load();
  EXPECT_EQ(race->DataKubun, "7");
  EXPECT_EQ(race->TorokuTosu, 18);
  EXPECT_EQ(race->ShussoTosu, 18);
  EXPECT_EQ(race->HassoJikoku, "1540");
  EXPECT_EQ(race->JoName, "東京");
  EXPECT_EQ(race->Kyori, 2400);
  EXPECT_EQ(race->CourseKubun, "B");
  EXPECT_EQ(race->TrackCode, 11);
  EXPECT_EQ(race->BabaKubun, 1);
  EXPECT_EQ(race->TrackKubun, 1);
  EXPECT_EQ(race->BabaJotaiCode, 2);
  EXPECT_EQ(race->BabaJotai, "稍重");
  EXPECT_EQ(race->JuryoName, "馬齢");
  EXPECT_FALSE(race->JokenName.empty());
}

TEST_F(RaceCard, MissingRaceRowIsInvalid) {
  race->SetRaceKey("05", 1, Date{2015, 5, 31});
  EXPECT_EQ(race->ReadRaceInfo(), rc::Invalid);
  EXPECT_EQ(errorCount(), 0);
}

// The two characters are read together as a hexadecimal number of tenths. "1" and "9" give 0x19 =
// 25, shown as 2.5, and "0" and "A" give 0x0A = 10, shown as 1.0. Zero, empty characters and the
// non-hexadecimal "x" show one full-width space.
TEST_F(RaceCard, BaneiMoistureFromTheTwoGoingCharacters) {
  struct Case {
    std::string turf, dirt, shown;
  } cases[] = {{"1", "9", "2.5"}, {"0", "0", "\u3000"}, {"", "", "\u3000"}, {"0", "A", "1.0"}, {"x", "1", "\u3000"}};
  int raceNo = 1;
  for (const Case& c : cases) {
    RaceRow r;
    r.jo = "83";
    r.raceNo = raceNo++;
    r.kyori = 200;
    r.trackCode = 24;
    r.turfGoing = c.turf;
    r.dirtGoing = c.dirt;
    insertRace(db.dm(), r);
    race->SetRaceKey(r.jo, static_cast<uint8_t>(r.raceNo), r.date);
    ASSERT_EQ(race->ReadRaceInfo(), rc::Ok);
    EXPECT_EQ(race->BabaJotai, c.shown) << c.turf << c.dirt;
    EXPECT_EQ(race->BabaJotaiCode, 0);
  }
}

TEST_F(RaceCard, AbnormalityCodesOneToThreeMakeNonRunners) {
  row.torokuTosu = 6;
  insertRace(db.dm(), row);
  const int codes[] = {0, 1, 2, 3, 4, 5};
  for (int h = 1; h <= 6; ++h) {
    CardRow c;
    c.umaban = h;
    c.wakuban = h;
    c.kishuCode = 100 + h;
    c.ijoKubun = codes[h - 1];
    insertCardRow(db.dm(), c);
  }
  load();
  ASSERT_EQ(race->ReadShutsubahyo(), rc::Ok);
  // Codes 1 to 3 carry over into Status unchanged, while 4 and 5 give 0 just as code 0 does.
  // Horses 1, 5 and 6 therefore run, which makes both counts below 3.
  const int expected[] = {0, 1, 2, 3, 0, 0};
  for (int h = 1; h <= 6; ++h) {
    EXPECT_EQ(race->Uma[h].Status, expected[h - 1]) << "code " << codes[h - 1];
    EXPECT_EQ(race->Uma[h].Wakuban, h);
    EXPECT_EQ(race->Uma[h].KishuCode, 100 + h);
  }
  EXPECT_EQ(race->JissoTosu, 3);
  EXPECT_EQ(race->GetShussoTosu(), 3);
}

// Races 10 and 12 surround race 11 in key order and hold 16 and 10 horses. Both have more than the
// 8 of race 11, so a row taken from either would show up as horse 9.
TEST_F(RaceCard, CardOfOtherRacesIsNotRead) {
  RaceRow other = row;
  other.raceNo = 12;
  insertRaceWithCard(db.dm(), other, 10);
  row.torokuTosu = 8;
  insertRaceWithCard(db.dm(), row, 8);
  RaceRow before = row;
  before.raceNo = 10;
  insertRaceWithCard(db.dm(), before, 16);
  load();
  ASSERT_EQ(race->ReadShutsubahyo(), rc::Ok);
  EXPECT_EQ(race->JissoTosu, 8);
  EXPECT_EQ(race->Uma[9].Wakuban, 0);
}

TEST_F(RaceCard, ShortCardStoresTheRowsFoundAndFails) {
  row.torokuTosu = 12;
  insertRace(db.dm(), row);
  // Horses 9 and 10 share frame 8 with horse 8, which gives the frame count of 3 expected below.
  for (int h = 1; h <= 10; ++h) insertCardRow(db.dm(), CardRow{row.date, row.jo, row.raceNo, h <= 8 ? h : 8, h, 7, 0});
  load();
  // A card shorter than the registered count is an error, yet the rows found stay stored in Uma
  // and Waku. A caller has to go by the return code and not by the horses being filled.
  EXPECT_EQ(race->ReadShutsubahyo(), rc::Invalid);
  EXPECT_EQ(race->Uma[10].Wakuban, 8);
  EXPECT_EQ(race->Uma[10].KishuCode, 7);
  EXPECT_EQ(race->Uma[11].Wakuban, 0);
  EXPECT_EQ(race->Waku[8].Tosu, 3);
  EXPECT_EQ(errorCount(), 1);
  EXPECT_TRUE(logHas("レース番号 = 11"));
  EXPECT_TRUE(dialogs.prompts.empty());
}

TEST_F(RaceCard, NoCardRowIsNotFoundWithoutAnErrorEntry) {
  struct Case {
    const char* what;
    RaceRow race;
    std::vector<CardRow> added;  // card rows of other races, put in before the case is read
  };
  // Except for the first case, each key sorts just before a card that exists, by race, by course
  // or by day. A lookup that lands on the next greater key must notice that it belongs to another
  // race.
  RaceRow first = row, second = row, other = row, dayBefore = row;
  first.raceNo = 1;
  second.raceNo = 2;
  other.jo = "04";
  dayBefore.date = Date{2015, 5, 30};
  const Case cases[] = {
      {"no card row at all", first, {}},
      {"the next race has a card", second, {CardRow{row.date, row.jo, 3, 1, 1, 0, 0}}},
      {"the next course has a card", other, {}},
      {"the next day has a card", dayBefore, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows stay in the table from case to case. The card of race 3 added by the second case is
    // also the neighbour for the last two, so their lists are empty.
    for (const CardRow& r : c.added) insertCardRow(db.dm(), r);
    insertRace(db.dm(), c.race);
    race->SetRaceKey(c.race.jo, static_cast<uint8_t>(c.race.raceNo), c.race.date);
    ASSERT_EQ(race->ReadRaceInfo(), rc::Ok);
    EXPECT_EQ(race->ReadShutsubahyo(), rc::NotFound);
    EXPECT_EQ(race->ReadShutsubahyoSim(), rc::NotFound);
    EXPECT_EQ(errorCount(), 0);
  }
  EXPECT_TRUE(dialogs.prompts.empty());
}

TEST_F(RaceCard, BadCardValuesFailWithAnErrorEntry) {
  struct Case {
    const char* what;
    int horses;
    int badUmaban, badWakuban;
  } cases[] = {
      {"horse number 25", 3, 25, 3},
      {"frame 9", 3, 3, 9},
      {"five horses in one frame", 5, 0, 0},
  };
  int raceNo = 1;
  for (const Case& c : cases) {
    RaceRow r;
    r.raceNo = raceNo++;
    r.torokuTosu = c.horses;
    insertRace(db.dm(), r);
    for (int h = 1; h <= c.horses; ++h) {
      // badUmaban 0 marks the case without a single bad row: all five horses then go into frame 4.
      // In the other cases horse h has frame h and only the last row is replaced.
      CardRow cr{r.date, r.jo, r.raceNo, c.badUmaban ? h : 4, h, 0, 0};
      if (c.badUmaban && h == c.horses) {
        cr.umaban = c.badUmaban;
        cr.wakuban = c.badWakuban;
      }
      insertCardRow(db.dm(), cr);
    }
    const int before = errorCount();
    race->SetRaceKey(r.jo, static_cast<uint8_t>(r.raceNo), r.date);
    ASSERT_EQ(race->ReadRaceInfo(), rc::Ok);
    EXPECT_EQ(race->ReadShutsubahyo(), rc::Invalid) << c.what;
    EXPECT_EQ(errorCount(), before + 1) << c.what;
    EXPECT_TRUE(logHas("処理 : RaceClass - 出馬表情報読込")) << c.what;
    EXPECT_TRUE(logHas("レース番号 = " + std::to_string(r.raceNo))) << c.what;
  }
}

TEST_F(RaceCard, SimulationCardLeavesJockeysZero) {
  row.torokuTosu = 4;
  insertRaceWithCard(db.dm(), row, 4);
  auto sim = std::make_unique<TRace>(1, db.dm(), log, settings());
  sim->SetRaceKey(row.jo, static_cast<uint8_t>(row.raceNo), row.date);
  sim->SetTosu(4, 4);
  ASSERT_EQ(sim->ReadShutsubahyoSim(), rc::Ok);
  for (int h = 1; h <= 4; ++h) {
    EXPECT_EQ(sim->Uma[h].KishuCode, 0);
    EXPECT_EQ(sim->Uma[h].Wakuban, h);
  }
}

TEST_F(RaceCard, ShussoTosuCountsTheRunnersNotTheStoredValue) {
  setField(16);
  race->ShussoTosu = 16;
  race->Uma[4].Status = 1;
  race->Uma[9].Status = 2;
  race->Uma[17].Status = 1;  // beyond the registered count: not counted
  EXPECT_EQ(race->GetShussoTosu(), 14);
}

TEST_F(RaceCard, RaceKeyDetailNamesDateCourseAndRace) {
  race->SetRaceKey("05", 11, Date{2015, 5, 31});
  // Month and day are padded to two digits and the parts are joined with CR LF. The short-card
  // test looks for the last part in the log.
  EXPECT_EQ(race->RaceKeyDetail(), "開催日 = 2015/05/31\r\n競馬場 = 05\r\nレース番号 = 11");
}

}  // namespace

namespace {

TEST_F(RaceCard, ReloadingARaceAllocatesNothing) {
  setField(18);
  // At 30 bytes in UTF-8 the name is too long for the in-place buffer of the common std::string
  // implementations, so it takes its heap memory here, before counting starts.
  race->JoName = "東京競馬場の長い名前";
  race->SetHaraimodoshiRitsu();
  // From here on the object must manage with the memory it already has. A clear that gave up the
  // capacity of JoName would make the next assignment of the name allocate again.
  const std::size_t before = HeapAllocations();
  for (int r = 1; r <= 12; ++r) {
    race->SetRaceKey("05", static_cast<uint8_t>(r), Date{2015, 5, 31});
    race->SetTosu(16, 16);
    for (int h = 1; h <= 16; ++h) race->Uma[h].Wakuban = static_cast<uint8_t>(twrt::test::standardWakuban(16, h));
    race->CountStarters();
    race->SetHaraimodoshiRitsu();
    race->JoName = "東京競馬場の長い名前";
  }
  EXPECT_EQ(HeapAllocations(), before);
}

}  // namespace

namespace {

// Reads the same cards through two objects, one race at a time and one day at a time, and requires
// equal results. The race-by-race object is the reference, so failing cards need no expected
// values of their own.
TEST_F(RaceCard, CardsReadByDayAreThoseReadRaceByRace) {
  const Date day{2015, 5, 31}, nextDay{2015, 6, 1};
  struct Race {
    const char* what;
    std::string jo;
    int raceNo;
    Date date;
    int torokuTosu;
    std::vector<CardRow> rows;
  };
  // The stored jockey codes start at 1001, so the zero checked later shows that the simulation
  // read leaves them out, not that the rows had none.
  auto card = [](const std::string& jo, int raceNo, const Date& d, int n) {
    std::vector<CardRow> rows;
    for (int h = 1; h <= n; ++h)
      rows.push_back(CardRow{d, jo, raceNo, twrt::test::standardWakuban(n, h), h, 1000 + h, 0});
    return rows;
  };
  // The positions matter: the changes below address cards by index, and the final check relies on
  // the last entry having no non-runners. Race 2 has 10 rows for 12 registered horses.
  std::vector<Race> races = {
      {"a card with non-runners and a row of horse 0", "05", 1, day, 6, card("05", 1, day, 6)},
      {"a short card", "05", 2, day, 12, card("05", 2, day, 10)},
      {"no card", "05", 3, day, 8, {}},
      {"a horse number out of range", "05", 4, day, 3, card("05", 4, day, 3)},
      {"a frame out of range", "05", 5, day, 3, card("05", 5, day, 3)},
      {"another course", "06", 1, day, 8, card("06", 1, day, 8)},
      {"the next day", "05", 1, nextDay, 5, card("05", 1, nextDay, 5)},
  };
  races[0].rows[2].ijoKubun = 1;
  races[0].rows[4].ijoKubun = 4;
  races[0].rows.push_back(CardRow{day, "05", 1, 1, 0, 0, 2});
  races[3].rows[2].umaban = 25;
  races[4].rows[1].wakuban = 9;
  for (const Race& r : races)
    for (const CardRow& row : r.rows) insertCardRow(db.dm(), row);

  auto byRace = std::make_unique<TRace>(1, db.dm(), log, settings());
  auto byDay = std::make_unique<TRace>(1, db.dm(), log, settings());
  byDay->ReadCardsByDay(true);
  // Twice in key order, then in reverse order and in an order that goes back and forth within the day.
  std::vector<std::size_t> order;
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < races.size(); ++i) order.push_back(i);
  for (std::size_t i = races.size(); i-- > 0;) order.push_back(i);
  // Index 6 has to stay last, because the check after the loop looks at the race read last.
  for (std::size_t i : {2, 0, 5, 1, 4, 3, 6}) order.push_back(i);
  {
    for (std::size_t i : order) {
      const Race& r = races[i];
      SCOPED_TRACE(r.what);
      int results[2];
      int errors[2];
      TRace* objects[2] = {byRace.get(), byDay.get()};
      // Index 0 is the object reading by race, 1 the one reading by day. This i hides the race
      // index, which r has already used.
      for (int i = 0; i < 2; ++i) {
        const int before = errorCount();
        objects[i]->SetRaceKey(r.jo, static_cast<uint8_t>(r.raceNo), r.date);
        objects[i]->SetTosu(static_cast<uint8_t>(r.torokuTosu), static_cast<uint8_t>(r.torokuTosu));
        results[i] = objects[i]->ReadShutsubahyoSim();
        errors[i] = errorCount() - before;
      }
      EXPECT_EQ(results[1], results[0]);
      EXPECT_EQ(errors[1], errors[0]);
      EXPECT_EQ(byDay->JissoTosu, byRace->JissoTosu);
      for (int h = 1; h <= TRace::kMaxUma; ++h) {
        EXPECT_EQ(byDay->Uma[h].Status, byRace->Uma[h].Status) << h;
        EXPECT_EQ(byDay->Uma[h].Wakuban, byRace->Uma[h].Wakuban) << h;
        EXPECT_EQ(byDay->Uma[h].KishuCode, 0) << h;
      }
      for (int f = 1; f <= TRace::kMaxWaku; ++f) EXPECT_EQ(byDay->Waku[f].JissoTosu, byRace->Waku[f].JissoTosu) << f;
    }
  }
  EXPECT_EQ(byRace->Uma[3].Status, 0);  // the last race read: the next day's, all running
}

// When reading by day, the first read of a race takes in the cards of its whole day, and later
// reads of that day are served from them. Rows written afterwards become visible only once
// ReadCardsByDay is called again, even though the mode is already on.
TEST_F(RaceCard, ADayOfCardsReadAgainSeesRowsWrittenSince) {
  const Date day{2015, 5, 31};
  auto sim = std::make_unique<TRace>(1, db.dm(), log, settings());
  sim->ReadCardsByDay(true);
  for (int h = 1; h <= 4; ++h) insertCardRow(db.dm(), CardRow{day, "05", 1, h, h, 0, 0});
  sim->SetRaceKey("05", 1, day);
  sim->SetTosu(4, 4);
  ASSERT_EQ(sim->ReadShutsubahyoSim(), rc::Ok);
  for (int h = 1; h <= 4; ++h) insertCardRow(db.dm(), CardRow{day, "05", 2, h, h, 0, h == 2 ? 1 : 0});
  sim->SetRaceKey("05", 2, day);
  sim->SetTosu(4, 4);
  EXPECT_EQ(sim->ReadShutsubahyoSim(), rc::NotFound);  // the day stays as read
  sim->ReadCardsByDay(true);
  sim->SetRaceKey("05", 2, day);
  sim->SetTosu(4, 4);
  ASSERT_EQ(sim->ReadShutsubahyoSim(), rc::Ok);
  EXPECT_EQ(sim->Uma[2].Status, 1);
  EXPECT_EQ(sim->JissoTosu, 3);
}

}  // namespace

namespace {

TEST_F(RaceCard, EveryClearOfTheRaceClearsTheOddsWrittenSinceTheLastOne) {
  struct Cell {
    Kakeshiki k;
    int h1, h2, h3;
  };
  const Cell cells[] = {
      {Kakeshiki::Tansho, 24, 0, 0},     {Kakeshiki::Fukusho, 1, 0, 0},     {Kakeshiki::Wakuren, 8, 8, 0},
      {Kakeshiki::Umaren, 23, 24, 0},    {Kakeshiki::Wide, 1, 2, 0},        {Kakeshiki::Umatan, 24, 1, 0},
      {Kakeshiki::Sanrenpuku, 1, 2, 3},  {Kakeshiki::Sanrentan, 24, 23, 22}, {Kakeshiki::Sanrentan, 1, 24, 12},
      {Kakeshiki::Sanrenpuku, 22, 23, 24},
  };
  for (int round = 0; round < 3; ++round) {
    // Each round writes other cells than the round before: a clear forgets what it cleared.
    for (std::size_t i = static_cast<std::size_t>(round); i < std::size(cells); i += 2) {
      // Round 0 writes cells 0, 2, 4, 6 and 8, round 1 the odd ones and round 2 cells 2, 4, 6 and
      // 8. The values run from 100 to 109, so a missed clear cannot pass as 0.
      const Cell& c = cells[i];
      race->Cell(c.k, c.h1, c.h2, c.h3).Odds = Odds10(100 + static_cast<int>(i));
    }
    // The key is the same in every round, so the clear must not depend on the key having changed.
    race->SetRaceKey("05", 1, Date{2015, 5, 31});
    const TRace& r = *race;  // read without handing out anything for writing
    for (const Cell& c : cells) {
      Odds10 odds;
      switch (c.k) {
        case Kakeshiki::Tansho: odds = r.Tansho[c.h1].Odds; break;
        case Kakeshiki::Fukusho: odds = r.Fukusho[c.h1].Odds; break;
        case Kakeshiki::Wakuren: odds = r.Wakuren[c.h1][c.h2].Odds; break;
        case Kakeshiki::Umaren: odds = r.Umaren[c.h1][c.h2].Odds; break;
        case Kakeshiki::Wide: odds = r.Wide[c.h1][c.h2].Odds; break;
        case Kakeshiki::Umatan: odds = r.Umatan[c.h1][c.h2].Odds; break;
        case Kakeshiki::Sanrenpuku: odds = r.Sanrenpuku[c.h1][c.h2][c.h3].Odds; break;
        default: odds = r.Sanrentan[c.h1][c.h2][c.h3].Odds; break;
      }
      EXPECT_EQ(odds, Odds10(0)) << round << " " << CodeOf(c.k) << " " << c.h1;
    }
  }
}

}  // namespace
