// Race object: the real-time corrections of going, runners and jockeys from the day files.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ClassRace.h"
#include "RaceFixture.h"
#include "platform/ResultCodes.h"
#include "support/JVRecordBuilder.h"

using twrt::Date;
using twrt::test::RaceRow;
namespace tj = twrt::test::jv;

namespace {

// The folder name in dayFile and the month and day 5, 31 in the record builders repeat this date
// by hand, so all of them must change together.
const Date kDay{2015, 5, 31};

// Tests change row first and then call load(), since load() copies the row into the database and
// later changes to the row no longer reach the race. The defaults give a race of 12 runners with
// the post time 15:25.
struct RaceSokuho : RaceFixture {
  RaceRow row;
  RaceSokuho() {
    row.dataKubun = "2";
    row.torokuTosu = row.shussoTosu = 12;
    row.hassoJikoku = "1525";
  }
  // Stores the race with its card and reads both back through the Race object, so the day files
  // are applied on top of a loaded race. A failed ASSERT here leaves only load(), not the test
  // that called it.
  void load() {
    twrt::test::insertRaceWithCard(db.dm(), row, row.torokuTosu);
    race->SetRaceKey(row.jo, static_cast<uint8_t>(row.raceNo), row.date);
    ASSERT_EQ(race->ReadRaceInfo(), rc::Ok);
    ASSERT_EQ(race->ReadShutsubahyo(), rc::Ok);
  }
  // A day file of the race day: the records without their CR LF, each on a line.
  void dayFile(const std::string& name, const std::vector<std::string>& records) {
    const std::string folder = home.appFile("Sokuho/20150531");
    std::filesystem::create_directories(folder);
    std::string bytes;
    // The last two bytes of a record are taken to be its CR LF and are put back after the cut. An
    // empty list writes an empty file, which is how a test takes the effect of an earlier day file
    // away.
    for (const auto& r : records) bytes += r.substr(0, r.size() - 2) + "\r\n";
    twrt::test::writeFile(folder + "/" + name, bytes);
  }
  // Kind 2 is the weather-only announcement, so it alone gets a different weather code. Kinds 1
  // and 3 carry a going.
  tj::WE going(int hour, int minute, int kind, int turf, int dirt) const {
    tj::WE we;
    we.dataKubun('1').makeDate(kDay).raceDate(kDay).jo(row.jo).kaiji(3).nichiji(12).happyo(5, 31, hour, minute);
    we.henko(kind).tenko(kind == 2 ? 3 : 1).baba(turf, dirt);
    return we;
  }
  // The kind given here is the one that shows up later as the Status of the horse: '1' gives 1 and
  // '2' gives 2.
  tj::AV scratch(int umaban, char kind = '1') const {
    tj::AV av;
    av.dataKubun(kind).makeDate(kDay).race(kDay, row.jo, row.raceNo).happyo(5, 31, 9, 0).umaban(umaban).jiyu(1);
    return av;
  }
  // The code before the change is 1000 + umaban, the same as the card gives each horse. The minute
  // sets the order of several changes for one horse.
  tj::JC jockey(int umaban, int kishu, int minute = 0) const {
    tj::JC jc;
    jc.dataKubun('1').makeDate(kDay).race(kDay, row.jo, row.raceNo).happyo(5, 31, 10, minute).umaban(umaban);
    jc.after(57, kishu, "新騎手").before(57, 1000 + umaban, "旧騎手");
    return jc;
  }
  // The course in the three names comes from the row, so row.jo must have its final value before
  // they are called. The race number 11 is fixed in the last two.
  std::string we() const { return "WE" + row.jo + ".dat"; }
  std::string av() const { return "AV" + row.jo + "11.dat"; }
  std::string jc() const { return "JC" + row.jo + "11.dat"; }
};

struct GateCase {
  const char* jo;
  const char* dataKubun;
  bool applied;
};

// GoogleTest finds this by its name and prints the case readably when it fails.
void PrintTo(const GateCase& c, std::ostream* os) { *os << "jo " << c.jo << " kind " << c.dataKubun; }

struct RaceSokuhoGate : RaceSokuho, ::testing::WithParamInterface<GateCase> {};

// Both reads return Ok whether or not the data is applied, so the gate can be seen only in the
// values. A refused file must leave the card as loaded: jockey 1003 on horse 3 and 12 runners.
TEST_P(RaceSokuhoGate, OnlyWhileTheTableHoldsNoLaterData) {
  const GateCase c = GetParam();
  row.jo = c.jo;
  row.dataKubun = c.dataKubun;
  load();
  dayFile(we(), {going(9, 0, 3, 4, 4)});
  dayFile(av(), {scratch(5)});
  dayFile(jc(), {jockey(3, 5555)});
  EXPECT_EQ(race->ReadSokuhoRaceInfo(), rc::Ok);
  EXPECT_EQ(race->ReadSokuhoShutsubaInfo(), rc::Ok);
  EXPECT_EQ(race->BabaJotai, c.applied ? "不良" : "良");
  EXPECT_EQ(race->Uma[5].Status, c.applied ? 1 : 0);
  EXPECT_EQ(race->JissoTosu, c.applied ? 11 : 12);
  EXPECT_EQ(race->Uma[3].KishuCode, c.applied ? 5555 : 1003);
}

// The limit depends on the course as well as the kind: 05 still takes corrections at kind 2 but
// not at 3, while 44 takes them at 6 and stops at 7.
INSTANTIATE_TEST_SUITE_P(DataKubun, RaceSokuhoGate,
                         ::testing::Values(GateCase{"05", "1", true}, GateCase{"05", "2", true},
                                           GateCase{"05", "3", false}, GateCase{"05", "7", false},
                                           GateCase{"44", "6", true}, GateCase{"44", "7", false},
                                           GateCase{"10", "3", false}));

TEST_F(RaceSokuho, GoingAnnouncedUpToThePostTime) {
  load();
  // Five minutes after the post time of 15:25, so the line is passed over. The next file is
  // stamped exactly 15:25 and counts, which makes the limit inclusive.
  dayFile(we(), {going(15, 30, 3, 4, 4)});
  EXPECT_EQ(race->ReadSokuhoRaceInfo(), rc::Ok);
  EXPECT_EQ(race->BabaJotaiCode, 1);
  dayFile(we(), {going(15, 25, 3, 3, 4)});
  EXPECT_EQ(race->ReadSokuhoRaceInfo(), rc::Ok);
  EXPECT_EQ(race->BabaJotaiCode, 3);
  EXPECT_EQ(race->BabaJotai, "重");
}

// Taking the lines in file order would end with the 8:00 dirt code 2. Sorting puts 12:00 last,
// which gives 3.
TEST_F(RaceSokuho, TheLineThatSortsLastWins) {
  row.trackCode = 23;  // ダート: the dirt going counts
  load();
  // Written out of order; the later announcement sorts last.
  dayFile(we(), {going(12, 0, 3, 1, 3), going(8, 0, 1, 1, 2)});
  EXPECT_EQ(race->ReadSokuhoRaceInfo(), rc::Ok);
  EXPECT_EQ(race->BabaJotaiCode, 3);
  EXPECT_EQ(race->BabaJotai, "重");
}

TEST_F(RaceSokuho, WeatherOnlyChangeIsNotUsed) {
  load();
  // The record carries going 4 for turf and dirt although its kind is 2, so a reader that ignored
  // the kind would show 不良.
  dayFile(we(), {going(11, 0, 2, 4, 4)});
  EXPECT_EQ(race->ReadSokuhoRaceInfo(), rc::Ok);
  EXPECT_EQ(race->BabaJotaiCode, 1);
  EXPECT_EQ(race->BabaJotai, "良");
}

TEST_F(RaceSokuho, BanneiMoisture) {
  row.jo = "83";
  row.kyori = 200;
  row.turfGoing = "1";
  row.dirtGoing = "E";  // 3.0
  load();
  ASSERT_EQ(race->BabaJotai, "3.0");
  // The going codes are set to 0 first, then babaText replaces those two characters with the
  // moisture text.
  tj::WE w = going(9, 0, 3, 0, 0);
  w.babaText("32");
  dayFile(we(), {w});
  EXPECT_EQ(race->ReadSokuhoRaceInfo(), rc::Ok);
  EXPECT_EQ(race->BabaJotai, "5.0");
  EXPECT_EQ(race->BabaJotaiCode, 0);
  // The second read must replace the 5.0 of the first: "00" shows as a full-width blank and does
  // not keep the old figure.
  w.babaText("00");
  dayFile(we(), {w});
  EXPECT_EQ(race->ReadSokuhoRaceInfo(), rc::Ok);
  EXPECT_EQ(race->BabaJotai, "　");
}

TEST_F(RaceSokuho, ScratchLowersTheRunnerAndFrameCounts) {
  load();
  // The frame and its counts are taken before the file is read, so the test compares against the
  // loaded card. The drop of exactly one holds because horse 9 runs in another frame.
  const int frame = race->Uma[5].Wakuban;
  const int frameHorses = race->Waku[frame].Tosu, frameRunners = race->Waku[frame].JissoTosu;
  dayFile(av(), {scratch(5), scratch(9, '2')});
  EXPECT_EQ(race->ReadSokuhoShutsubaInfo(), rc::Ok);
  EXPECT_EQ(race->Uma[5].Status, 1);
  EXPECT_EQ(race->Uma[9].Status, 2);
  EXPECT_EQ(race->JissoTosu, 10);
  EXPECT_EQ(race->GetShussoTosu(), 10);
  EXPECT_EQ(race->Waku[frame].Tosu, frameHorses);
  EXPECT_EQ(race->Waku[frame].JissoTosu, frameRunners - 1);
  EXPECT_FALSE(race->IsValidTicket(Kakeshiki::Tansho, 5, 0, 0));
}

TEST_F(RaceSokuho, JockeyChangeReplacesOnlyItsHorsesJockey) {
  load();
  // The 10:30 change is written before the 10:10 one, so 1088 wins by announcement time and not by
  // its place in the file.
  dayFile(jc(), {jockey(7, 1088, 30), jockey(7, 1170, 10)});
  EXPECT_EQ(race->ReadSokuhoShutsubaInfo(), rc::Ok);
  EXPECT_EQ(race->Uma[7].KishuCode, 1088);
  for (int h = 1; h <= 12; ++h)
    if (h != 7) {
      EXPECT_EQ(race->Uma[h].KishuCode, 1000 + h) << h;
    }
  EXPECT_EQ(race->JissoTosu, 12);
}

TEST_F(RaceSokuho, MissingFilesChangeNothing) {
  load();
  EXPECT_EQ(race->ReadSokuhoRaceInfo(), rc::Ok);
  EXPECT_EQ(race->ReadSokuhoShutsubaInfo(), rc::Ok);
  EXPECT_EQ(race->BabaJotai, "良");
  EXPECT_EQ(race->JissoTosu, 12);
  EXPECT_EQ(errorCount(), 0);
}

// A going of 0 means unknown and its name is a full-width blank.
struct BlankGoingCase {
  int trackCode;
  const char* codes;  // characters 36 and 37: turf, dirt
  int going;
  const char* name;
};

void PrintTo(const BlankGoingCase& c, std::ostream* os) { *os << "track " << c.trackCode << " '" << c.codes << "'"; }

struct RaceSokuhoBlankGoing : RaceSokuho, ::testing::WithParamInterface<BlankGoingCase> {};

// A blank code is a going not announced: that going is unknown, the other one still applies.
TEST_P(RaceSokuhoBlankGoing, ReadsAsUnknownWithoutAnError) {
  const BlankGoingCase c = GetParam();
  row.trackCode = c.trackCode;
  load();
  tj::WE w = going(9, 0, 3, 0, 0);
  w.babaText(c.codes);
  dayFile(we(), {w});
  EXPECT_EQ(race->ReadSokuhoRaceInfo(), rc::Ok);
  EXPECT_EQ(race->BabaJotaiCode, c.going);
  EXPECT_EQ(race->BabaJotai, c.name);
  EXPECT_EQ(errorCount(), 0);
}

// Track codes 23 and 24 read the second character and 11 the first. So " 3" gives 重 on track 23
// but unknown on 11, even though the dirt code is there.
INSTANTIATE_TEST_SUITE_P(Codes, RaceSokuhoBlankGoing,
                         ::testing::Values(BlankGoingCase{23, " 3", 3, "重"}, BlankGoingCase{11, " 3", 0, "　"},
                                           BlankGoingCase{11, "2 ", 2, "稍重"}, BlankGoingCase{24, "2 ", 0, "　"},
                                           BlankGoingCase{24, "  ", 0, "　"}));

// Lines are applied one by one: the good 8:00 line has set turf going 2 before the 9:00 line
// fails. The going read turns the failure into a result code and a log entry, unlike the runners'
// read, which throws.
TEST_F(RaceSokuho, FailuresOfTheGoingAreLogged) {
  load();
  tj::WE bad = going(9, 0, 3, 0, 0);
  bad.babaText("x ");
  dayFile(we(), {going(8, 0, 3, 2, 2), bad});
  EXPECT_EQ(race->ReadSokuhoRaceInfo(), rc::Exception);
  EXPECT_TRUE(logHas("処理 : RACEクラス - 速報レースデータ読込み"));
  EXPECT_EQ(race->BabaJotai, "稍重");  // the line before the failure stays applied
}

TEST_F(RaceSokuho, FailuresOfTheRunnersReachTheCaller) {
  load();
  dayFile(av(), {scratch(25)});
  EXPECT_THROW(race->ReadSokuhoShutsubaInfo(), std::out_of_range);
  tj::JC noCode = jockey(3, 0);
  noCode.raw(77, "12a45");
  // The scratch of horse 25 must go first, or its out_of_range would hide the failure of the
  // jockey file.
  dayFile(av(), {});
  dayFile(jc(), {noCode});
  EXPECT_THROW(race->ReadSokuhoShutsubaInfo(), std::runtime_error);
  // 257 lines are one too many. After pop_back the same file with 256 lines is accepted, which
  // fixes the limit from both sides.
  std::vector<std::string> many(257, jockey(3, 1088));
  dayFile(jc(), many);
  EXPECT_THROW(race->ReadSokuhoShutsubaInfo(), std::range_error);
  many.pop_back();
  dayFile(jc(), many);
  EXPECT_EQ(race->ReadSokuhoShutsubaInfo(), rc::Ok);
}

}  // namespace
