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

struct RaceCard : RaceFixture {
  RaceRow row;
  void load() {
    race->SetRaceKey(row.jo, static_cast<uint8_t>(row.raceNo), row.date);
    ASSERT_EQ(race->ReadRaceInfo(), rc::Ok);
  }
};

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
  const int expected[] = {0, 1, 2, 3, 0, 0};
  for (int h = 1; h <= 6; ++h) {
    EXPECT_EQ(race->Uma[h].Status, expected[h - 1]) << "code " << codes[h - 1];
    EXPECT_EQ(race->Uma[h].Wakuban, h);
    EXPECT_EQ(race->Uma[h].KishuCode, 100 + h);
  }
  EXPECT_EQ(race->JissoTosu, 3);
  EXPECT_EQ(race->GetShussoTosu(), 3);
}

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
  for (int h = 1; h <= 10; ++h) insertCardRow(db.dm(), CardRow{row.date, row.jo, row.raceNo, h <= 8 ? h : 8, h, 7, 0});
  load();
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
  EXPECT_EQ(race->RaceKeyDetail(), "開催日 = 2015/05/31\r\n競馬場 = 05\r\nレース番号 = 11");
}

}  // namespace

namespace {

TEST_F(RaceCard, ReloadingARaceAllocatesNothing) {
  setField(18);
  race->JoName = "東京競馬場の長い名前";
  race->SetHaraimodoshiRitsu();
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
