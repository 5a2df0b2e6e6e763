/*
 * Checks how TConfig reads twrt.ini, fills in defaults, and writes the file back byte for byte.
 * One table, kRows, lists each key with its section, kind and default, and its order is the order
 * of writing. From it the fixture builds a map of values and fileText turns such a map into the
 * expected file, so a test can compare whole files. Other tests write small files by hand, load
 * them, and look at fields, error boxes and the saved text. The fake clock is fixed because
 * several defaults are derived from the current time.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "frame/ClassConfig.h"
#include "platform/Cp932.h"
#include "support/FakeClock.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

using namespace twrt;
using twrt::test::at;
using twrt::test::FakeClock;
using twrt::test::readFile;
using twrt::test::ScriptedDialogs;
using twrt::test::TempHome;
using twrt::test::writeFile;

namespace {

// Compared in full, line break included, so a change to the wording or to the CRLF in the program
// has to be repeated here.
const char* const kReadError = "SYSTEM-ERROR\r\n設定ファイル読込エラー";
const char* const kWriteError = "SYSTEM-ERROR\r\n設定ファイル書込エラー";

// Selects the value EveryKeyRoundTrips writes for a key. Byte and Word are unsigned 8 and 16 bit
// numbers, Int is signed 32 bit, Bool is written as 0 or 1, Stamp is a date with an optional time,
// and Fixed is a decimal held as an integer scaled by 10000. Times stored as a bare run of digits,
// such as RACE, are Text.
enum Kind { Text, Int, Byte, Word, Bool, Stamp, Fixed };

// A key added to the program needs a row at the place where it is written: the golden file and the
// round trip both depend on the order, not just on the set of keys.
struct Row {
  const char* section;
  const char* key;
  Kind kind;
  const char* def;  // written form of the default under the clock of the fixture; "@backup" is the backup folder
};

// Every key of twrt.ini in writing order with its default.
const Row kRows[] = {
    {"System", "BackUpDir", Text, "@backup"},
    {"Database", "DatabaseDriver", Text, "Access"},
    {"UmaConn", "UmaConnCheckMonth", Text, "202402"},
    {"CurrentInformation", "RACE", Text, "20240324140509"},
    {"CurrentInformation", "RACENV", Text, "20240324140509"},
    {"CurrentInformation", "FormMainTop", Int, "0"},
    {"CurrentInformation", "FormMainLeft", Int, "0"},
    {"CurrentInformation", "FormMainHeight", Int, "740"},
    {"CurrentInformation", "FormMainWidth", Int, "1024"},
    {"CurrentInformation", "FormMainMaximize", Bool, "1"},
    {"CurrentInformation", "ChildFormMaximize", Bool, "0"},
    {"CurrentInformation", "FormBakenSimulationHeight", Int, "0"},
    {"CurrentInformation", "FormBakenSimulationWidth", Int, "0"},
    {"CurrentInformation", "FormShushiKanriHeight", Int, "0"},
    {"CurrentInformation", "FormShushiKanriWidth", Int, "0"},
    {"CurrentInformation", "FormAutoHandleHeight", Int, "0"},
    {"CurrentInformation", "FormAutoHandleWidth", Int, "0"},
    {"CurrentInformation", "FormAutoHandlePnlShuryoJokenHeight", Int, "0"},
    {"System", "LogOutput", Bool, "1"},
    {"System", "AutoDelete", Bool, "1"},
    {"System", "LogHozonKikan", Int, "7"},
    {"System", "SokuhoDataHozonKikan", Int, "14"},
    {"System", "YosoOddsListURL", Text, ""},
    {"System", "YosoOddsBaseURL", Text, ""},
    {"CustomSetting", "MainToolBarVisible", Bool, "0"},
    {"Database", "CommitKensuJV", Word, "500"},
    {"CustomSetting", "DenmaFukushoTekiyo", Byte, "0"},
    {"CustomSetting", "DenmaWideTekiyo", Byte, "0"},
    {"CustomSetting", "TotalHyosuTansyo", Int, "50"},
    {"CustomSetting", "TotalHyosuUmaren", Int, "170"},
    {"CustomSetting", "TotalHyosuUmatan", Int, "250"},
    {"CustomSetting", "TotalHyosuSanrenpuku", Int, "400"},
    {"CustomSetting", "TotalHyosuSanrentan", Int, "1600"},
    {"CustomSetting", "SetMaxOddsSanrentan", Bool, "0"},
    {"CustomSetting", "SimulationEndSound", Bool, "0"},
    {"CustomSetting", "SimulationEndSoundFileName", Text, ""},
    {"CustomSetting", "HaibunTekichuRitsuKubun", Byte, "2"},
    {"CustomSetting", "RaceTekichuRitsu100", Bool, "0"},
    {"CustomSetting", "TanshoRitsuChoseiOption", Int, "0"},
    {"CustomSetting", "TanshoRitsuGensanKeisu", Fixed, "1"},
    {"CustomSetting", "TanshoRitsuGosaHosei", Fixed, "1"},
    {"CustomSetting", "MinTanshoRitsu", Fixed, "0.1"},
    {"CustomSetting", "SimulationJokenYY1", Text, ""},
    {"CustomSetting", "SimulationJokenMM1", Text, ""},
    {"CustomSetting", "SimulationJokenDD1", Text, ""},
    {"CustomSetting", "SimulationJokenYY2", Text, ""},
    {"CustomSetting", "SimulationJokenMM2", Text, ""},
    {"CustomSetting", "SimulationJokenDD2", Text, ""},
    {"CustomSetting", "SimulationJokenJRAFlagIndex", Int, "0"},
    {"CustomSetting", "SimulationJokenJomeiIndex", Int, "-1"},
    {"CustomSetting", "SimulationJokenTrackIndex", Int, "-1"},
    {"CustomSetting", "SimulationJokenKyori1", Text, ""},
    {"CustomSetting", "SimulationJokenKyori2", Text, ""},
    {"CustomSetting", "SimulationJokenKyoriRange", Bool, "0"},
    {"CustomSetting", "SimulationJokenBabaJotai1", Bool, "1"},
    {"CustomSetting", "SimulationJokenBabaJotai2", Bool, "1"},
    {"CustomSetting", "SimulationJokenBabaJotai3", Bool, "1"},
    {"CustomSetting", "SimulationJokenBabaJotai4", Bool, "1"},
    {"CustomSetting", "SimulationJokenShubetsuIndex", Int, "-1"},
    {"CustomSetting", "SimulationJokenJokenIndex", Int, "-1"},
    {"CustomSetting", "SimulationJokenJuryoIndex", Int, "-1"},
    {"CustomSetting", "SimulationJokenTosu1", Text, ""},
    {"CustomSetting", "SimulationJokenTosu2", Text, ""},
    {"CustomSetting", "SimulationJokenTosuRange", Bool, "0"},
    {"CustomSetting", "SimulationJokenRaceNo1", Text, ""},
    {"CustomSetting", "SimulationJokenRaceNo2", Text, ""},
    {"CustomSetting", "SimulationJokenKakeshikiIndex", Int, "-1"},
    {"CustomSetting", "SimulationJokenDaiyoEnabled", Bool, "0"},
    {"CustomSetting", "SimulationJokenTekichuRitsu1", Text, ""},
    {"CustomSetting", "SimulationJokenTekichuRitsu2", Text, ""},
    {"CustomSetting", "SimulationJokenTekichuRitsuRange", Bool, "0"},
    {"CustomSetting", "SimulationJokenKitaichi1", Text, ""},
    {"CustomSetting", "SimulationJokenKitaichi2", Text, ""},
    {"CustomSetting", "SimulationJokenKitaichiRange", Bool, "0"},
    {"CustomSetting", "SimulationJokenOdds1", Text, ""},
    {"CustomSetting", "SimulationJokenOdds2", Text, ""},
    {"CustomSetting", "SimulationJokenOddsRange", Bool, "0"},
    {"CustomSetting", "SimulationJokenTekichuRitsuGokei1", Text, ""},
    {"CustomSetting", "SimulationJokenTekichuRitsuGokei2", Text, ""},
    {"CustomSetting", "SimulationJokenTekichuRitsuGokeiRange", Bool, "0"},
    {"CustomSetting", "SimulationJokenHeikinTekichuRitsuEnabled", Bool, "0"},
    {"CustomSetting", "SimulationJokenHeikinTekichuRitsuKeisu", Text, ""},
    {"CustomSetting", "SimulationJokenHeikinTekichuRitsuKeisu2", Text, ""},
    {"CustomSetting", "SimulationJokenHeikinTekichuRitsuRange", Bool, "0"},
    {"CustomSetting", "SimulationJokenKitaichiGokei1", Text, ""},
    {"CustomSetting", "SimulationJokenKitaichiGokei2", Text, ""},
    {"CustomSetting", "SimulationJokenKitaichiGokeiRange", Bool, "0"},
    {"CustomSetting", "SimulationJokenKingakuHaibunIndex", Byte, "0"},
    {"CustomSetting", "SimulationJokenHaibunKingaku", Text, ""},
    {"CustomSetting", "SimulationJokenShukeiTanniIndex", Byte, "0"},
    {"CustomSetting", "SimulationJokenTekichuRitsuGokeiTHTREnabled", Bool, "0"},
    {"CustomSetting", "SimulationJokenTekichuRitsuGokeiTHTR1", Text, ""},
    {"CustomSetting", "SimulationJokenTekichuRitsuGokeiTHTR2", Text, ""},
    {"CustomSetting", "SimulationJokenTekichuRitsuGokeiTHTRRange", Bool, "0"},
    {"CustomSetting", "SimulationJokenTekichuRitsuChoseiOption", Byte, "0"},
    {"CustomSetting", "SimulationJokenTekichuRitsuGensanKeisu", Fixed, "1"},
    {"CustomSetting", "SimulationJokenTekichuRitsuChoseiKeisu", Fixed, "1"},
    {"CustomSetting", "SimulationJokenHoshiki", Byte, "0"},
    {"CustomSetting", "SimulationJokenTanshoRitsuKeisanIndex", Byte, "0"},
    {"CustomSetting", "SimulationJokenTanshoRitsuKeisan", Int, "-1"},
    {"CustomSetting", "SimulationJokenTanshoRitsuKeisanFernlock", Int, "-1"},
    {"CustomSetting", "SimulationJokenTsuJoRuleNumOrder1", Text, ""},
    {"CustomSetting", "SimulationJokenTsuJoRuleNumOrder2", Text, ""},
    {"CustomSetting", "SimulationJokenTsuJoRitsuKubun", Byte, "0"},
    {"CustomSetting", "SimulationJokenTsuJoRitsu1", Text, ""},
    {"CustomSetting", "SimulationJokenTsuJoRitsu2", Text, ""},
    {"CustomSetting", "SimulationJokenTsuJoHeikinTekichuRitsu", Bool, "0"},
    {"CustomSetting", "SimulationJokenTsuJoHeikinTekichuRitsuKeisu1", Text, ""},
    {"CustomSetting", "SimulationJokenTsuJoHeikinTekichuRitsuKeisu2", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiJikuRuleNumOrder", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiJikuRuleNumOrder2", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiJikuRitsuKubun", Byte, "0"},
    {"CustomSetting", "SimulationJokenNagashiJikuRitsu1", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiJikuRitsu2", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiJikuTanshoKitaichi1", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiJikuTanshoKitaichi2", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiJikuHeikinTekichuRitsu", Bool, "0"},
    {"CustomSetting", "SimulationJokenNagashiJikuHeikinTekichuRitsuKeisu1", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiJikuHeikinTekichuRitsuKeisu2", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiAiteRuleNum1", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiAiteRuleNum2", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiAiteRitsuKubun", Byte, "0"},
    {"CustomSetting", "SimulationJokenNagashiAiteRitsu1", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiAiteRitsu2", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiAiteTanshoKitaichi1", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiAiteTanshoKitaichi2", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiAiteHeikinTekichuRitsu", Bool, "0"},
    {"CustomSetting", "SimulationJokenNagashiAiteHeikinTekichuRitsuKeisu1", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiAiteHeikinTekichuRitsuKeisu2", Text, ""},
    {"CustomSetting", "SimulationJokenNagashiMulti", Bool, "0"},
    {"CustomSetting", "SimulationJokenBoxRuleNumOrder1", Text, ""},
    {"CustomSetting", "SimulationJokenBoxRuleNumOrder2", Text, ""},
    {"CustomSetting", "SimulationJokenBoxRitsuKubun", Byte, "0"},
    {"CustomSetting", "SimulationJokenBoxRitsu1", Text, ""},
    {"CustomSetting", "SimulationJokenBoxRitsu2", Text, ""},
    {"CustomSetting", "SimulationJokenBoxTanshoKitaichi1", Text, ""},
    {"CustomSetting", "SimulationJokenBoxTanshoKitaichi2", Text, ""},
    {"CustomSetting", "SimulationJokenBoxHeikinTekichuRitsu", Bool, "0"},
    {"CustomSetting", "SimulationJokenBoxHeikinTekichuRitsuKeisu1", Text, ""},
    {"CustomSetting", "SimulationJokenBoxHeikinTekichuRitsuKeisu2", Text, ""},
    {"CustomSetting", "SimulationJokenFrmRuleNumOrder1_1", Text, ""},
    {"CustomSetting", "SimulationJokenFrmRuleNumOrder1_2", Text, ""},
    {"CustomSetting", "SimulationJokenFrmRitsuKubun1", Byte, "0"},
    {"CustomSetting", "SimulationJokenFrmRitsu1_1", Text, ""},
    {"CustomSetting", "SimulationJokenFrmRitsu1_2", Text, ""},
    {"CustomSetting", "SimulationJokenFrmTanshoKitaichi1_1", Text, ""},
    {"CustomSetting", "SimulationJokenFrmTanshoKitaichi1_2", Text, ""},
    {"CustomSetting", "SimulationJokenFrmHeikinTekichuRitsu1", Bool, "0"},
    {"CustomSetting", "SimulationJokenFrmHeikinTekichuRitsuKeisu1_1", Text, ""},
    {"CustomSetting", "SimulationJokenFrmHeikinTekichuRitsuKeisu1_2", Text, ""},
    {"CustomSetting", "SimulationJokenFrmRuleNumOrder2_1", Text, ""},
    {"CustomSetting", "SimulationJokenFrmRuleNumOrder2_2", Text, ""},
    {"CustomSetting", "SimulationJokenFrmRitsuKubun2", Byte, "0"},
    {"CustomSetting", "SimulationJokenFrmRitsu2_1", Text, ""},
    {"CustomSetting", "SimulationJokenFrmRitsu2_2", Text, ""},
    {"CustomSetting", "SimulationJokenFrmTanshoKitaichi2_1", Text, ""},
    {"CustomSetting", "SimulationJokenFrmTanshoKitaichi2_2", Text, ""},
    {"CustomSetting", "SimulationJokenFrmHeikinTekichuRitsu2", Bool, "0"},
    {"CustomSetting", "SimulationJokenFrmHeikinTekichuRitsuKeisu2_1", Text, ""},
    {"CustomSetting", "SimulationJokenFrmHeikinTekichuRitsuKeisu2_2", Text, ""},
    {"CustomSetting", "SimulationJokenFrmRuleNumOrder3_1", Text, ""},
    {"CustomSetting", "SimulationJokenFrmRuleNumOrder3_2", Text, ""},
    {"CustomSetting", "SimulationJokenFrmRitsuKubun3", Byte, "0"},
    {"CustomSetting", "SimulationJokenFrmRitsu3_1", Text, ""},
    {"CustomSetting", "SimulationJokenFrmRitsu3_2", Text, ""},
    {"CustomSetting", "SimulationJokenFrmTanshoKitaichi3_1", Text, ""},
    {"CustomSetting", "SimulationJokenFrmTanshoKitaichi3_2", Text, ""},
    {"CustomSetting", "SimulationJokenFrmHeikinTekichuRitsu3", Bool, "0"},
    {"CustomSetting", "SimulationJokenFrmHeikinTekichuRitsuKeisu3_1", Text, ""},
    {"CustomSetting", "SimulationJokenFrmHeikinTekichuRitsuKeisu3_2", Text, ""},
    {"ColWidths", "ColShushiKanriDetailUkeNo", Word, "56"},
    {"ColWidths", "ColShushiKanriDetailTime", Word, "56"},
    {"ColWidths", "ColShushiKanriDetailJomei", Word, "56"},
    {"ColWidths", "ColShushiKanriDetailRaceNo", Word, "40"},
    {"ColWidths", "ColShushiKanriDetailKaime", Word, "178"},
    {"ColWidths", "ColShushiKanriDetailTensu", Word, "56"},
    {"ColWidths", "ColShushiKanriDetailTanka", Word, "56"},
    {"ColWidths", "ColShushiKanriDetailKonyuKingaku", Word, "82"},
    {"ColWidths", "ColShushiKanriDetailTekichu", Word, "56"},
    {"ColWidths", "ColShushiKanriDetailHaraimodoshiKingaku", Word, "82"},
    {"ColWidths", "ColShushiKanriDetailHenkanKingaku", Word, "82"},
    {"ColWidths", "ColShushiKanriDetailBetShushi", Word, "85"},
    {"CustomSetting", "ShushiKanriRaceHeight", Word, "168"},
    {"CustomSetting", "DeleteRace", Bool, "1"},
    {"CustomSetting", "DeleteOdds6", Bool, "1"},
    {"CustomSetting", "DeleteOdds1", Bool, "1"},
    {"CustomSetting", "DeleteHanro", Bool, "1"},
    {"CustomSetting", "DeleteYY1", Text, ""},
    {"CustomSetting", "DeleteMM1", Text, ""},
    {"CustomSetting", "DeleteDD1", Text, ""},
    {"CustomSetting", "DeleteYY2", Text, ""},
    {"CustomSetting", "DeleteMM2", Text, ""},
    {"CustomSetting", "DeleteDD2", Text, ""},
    {"CustomSetting", "LatestDate", Text, "20240229140509"},
    {"Ipat", "AutoZandakaKanri", Bool, "1"},
    {"Ipat", "IpatLatestKaishiKingaku", Int, "0"},
    {"Ipat", "IpatLatestKonyuKingaku", Int, "0"},
    {"Ipat", "IpatLatestHaraimodoshiKingaku", Int, "0"},
    {"Ipat", "IpatLatestGendogaku", Int, "0"},
    {"Ipat", "IpatLatestKonyuKanouKensu", Int, "0"},
    {"Ipat", "IpatLatestUpdateTime", Text, ""},
    {"Ipat", "IpatLatestKanriDate", Stamp, "2024/03/30"},
    {"NAR", "NARLatestKaishiKingaku", Int, "0"},
    {"NAR", "NARLatestKonyuKingaku", Int, "0"},
    {"NAR", "NARLatestHaraimodoshiKingaku", Int, "0"},
    {"NAR", "NARLatestGendogaku", Int, "0"},
    {"NAR", "NARLatestKonyuKanouKensu", Int, "0"},
    {"NAR", "NARLatestUpdateTime", Text, ""},
    {"NAR", "NARLatestKanriDate", Stamp, "2024/03/30"},
};

// 1-based position of a key in writing order.
int position(const std::string& key) {
  // Counts exactly as the loop in EveryKeyRoundTrips does, so a test can work out the value given
  // to a key from its name. CommitKensuJV is the 26th row, so its value there is 60026.
  int i = 0;
  for (const Row& r : kRows) {
    ++i;
    if (key == r.key) return i;
  }
  // For a name not in the table; the expectation built from it then matches no written value, so a
  // misspelt key fails the test.
  return -1;
}

// The file as written: sections in order of first writing, each key in its section in writing order.
std::string fileText(const std::map<std::string, std::string>& values) {
  // The map below sorts its sections by name, so the order of first appearance has to be kept
  // separately. A section that comes up again later, as System does at LogOutput, adds its keys to
  // the block it already has.
  std::vector<std::string> sections;
  std::map<std::string, std::vector<std::string>> lines;
  for (const Row& r : kRows) {
    // Must come before the next line, because indexing the map creates the entry and the section
    // would then never look new.
    if (!lines.count(r.section)) sections.push_back(r.section);
    // at() throws when a key of the table has no value, so an incomplete map stops the test
    // instead of yielding an empty setting.
    lines[r.section].push_back(std::string(r.key) + "=" + values.at(r.key));
  }
  std::string text;
  for (const auto& s : sections) {
    // A blank line goes between sections only, neither before the first nor after the last.
    if (!text.empty()) text += "\r\n";
    text += "[" + s + "]\r\n";
    for (const auto& l : lines[s]) text += l + "\r\n";
  }
  // The literals here are UTF-8 while the file is CP932. Converting at the end lets the tests
  // compare raw bytes with what is on disk.
  return cp932::fromUtf8(text);
}

// The clock stands at 2024-03-31 14:05:09, from which the dated defaults of the table follow.
// Seven days back gives 20240324140509 for RACE. One month back has no 31 February and ends on the
// last day of that leap month, 20240229140509, and the month before is 202402. Yesterday is
// 2024/03/30. Changing the clock means changing those rows as well.
struct ConfigTest : ::testing::Test {
  TempHome home;
  FakeClock clock{at(2024, 3, 31, 14, 5, 9)};
  ScriptedDialogs dialogs;
  std::string iniPath() const { return home.appFile("twrt.ini"); }
  std::map<std::string, std::string> defaults() const {
    std::map<std::string, std::string> v;
    // The backup folder lies in the temporary home, whose path is known only at run time, so the
    // table holds a marker that is replaced here.
    for (const Row& r : kRows) v[r.key] = std::string(r.def) == "@backup" ? home.app() + "/backup" : r.def;
    return v;
  }
};

}  // namespace

// The constructor fills in paths, file names and the two values taken from the clock, LatestDate
// and UmaConnCheckMonth. The other defaults come with LoadFromFile: until then CommitKensuJV is 0
// and not 500, and SimulationJokenJomeiIndex is 0 and not -1, which are different settings.
TEST_F(ConfigTest, ConstructorSetsPathsAndLeavesSettingsEmpty) {
  TConfig c;
  EXPECT_EQ(c.AppPath, home.app());
  EXPECT_EQ(c.DBPath, home.app() + "/db/");
  EXPECT_EQ(c.NarTUFile, home.app() + "/db/NAR/TU.DAT");
  EXPECT_EQ(c.IpatSettingFile, home.app() + "/kpbetsetting.ini");
  EXPECT_EQ(c.KakeshikiKijunDate, (Date{2005, 1, 1}));
  EXPECT_EQ(c.DBFileName, (std::array<std::string, 3>{"race.db", "code.db", "racese.db"}));
  EXPECT_EQ(c.LatestDate, "20240229140509");
  EXPECT_EQ(c.UmaConnCheckMonth, "202402");
  EXPECT_EQ(c.JVLinkInstalled, 0);
  EXPECT_EQ(c.NVLinkInstalled, 0);
  EXPECT_EQ(c.CommitKensuJV, 0);
  EXPECT_FALSE(c.LogOutput);
  EXPECT_EQ(c.SimulationJokenJomeiIndex, 0);
  EXPECT_EQ(c.RACE, "");
}

// A missing file is no error: the load shows no box and takes each default, and only the save
// creates the file.
TEST_F(ConfigTest, MissingFileGivesDefaultsAndSavesTheGoldenFile) {
  TConfig c;
  c.LoadFromFile();
  EXPECT_TRUE(dialogs.prompts.empty());
  EXPECT_EQ(c.RACE, "20240324140509");
  EXPECT_EQ(c.RACENV, "20240324140509");
  EXPECT_EQ(c.CommitKensuJV, 500);
  EXPECT_EQ(c.HaibunTekichuRitsuKubun, 2);
  // Fixed values are scaled by 10000, so the default 0.1 of the table becomes 1000 and 1 becomes
  // 10000.
  EXPECT_EQ(c.MinTanshoRitsu, 1000);
  EXPECT_EQ(c.TanshoRitsuGensanKeisu, 10000);
  EXPECT_EQ(c.SimulationJokenTanshoRitsuKeisanFernlock, -1);
  EXPECT_EQ(c.SimulationJokenJRAFlagIndex, 0);
  EXPECT_TRUE(c.SimulationJokenBabaJotai4);
  EXPECT_EQ(c.SimulationJokenTekichuRitsuChoseiKeisu, 10000);
  EXPECT_EQ(c.IpatLatestKanriDate, (DateTime{Date{2024, 3, 30}}));
  EXPECT_EQ(c.BackUpDir, home.app() + "/backup");
  // Loading alone must leave the disk untouched.
  EXPECT_FALSE(std::filesystem::exists(iniPath()));
  c.SaveToFile();
  EXPECT_TRUE(dialogs.prompts.empty());
  // One comparison covers key order, section order, blank lines, line ends and the spelling of
  // each default.
  EXPECT_EQ(readFile(iniPath()), fileText(defaults()));
}

// The file is built from the table, loaded, deleted and saved again. A key that is read into the
// wrong field, written from the wrong one or left out changes the text, since most values carry
// the row number.
TEST_F(ConfigTest, EveryKeyRoundTrips) {
  // A value other than the default for every key.
  std::map<std::string, std::string> v;
  int i = 0;
  for (const Row& r : kRows) {
    ++i;
    switch (r.kind) {
      // Mixes a character outside ASCII with an inner blank, so conversion and trimming are both
      // put to the test.
      case Text: v[r.key] = "値" + std::to_string(i) + " x"; break;
      // Negative and below -100000, so a detour through 16 bits or an unsigned type would be
      // noticed.
      case Int: v[r.key] = std::to_string(-100000 - i); break;
      // Stays within 200 to 249: inside a byte, but above 127, where a signed 8 bit type would
      // turn negative. The values repeat every 50 rows.
      case Byte: v[r.key] = std::to_string(200 + i % 50); break;
      // Above 32767, so a signed 16 bit type would fail, and still below 65536 for each row of the
      // table.
      case Word: v[r.key] = std::to_string(60000 + i); break;
      case Bool: v[r.key] = std::string(r.def) == "1" ? "0" : "1"; break;
      // The hour has no leading zero, which is how the program writes it; padding it here would
      // make the final comparison fail.
      case Stamp: v[r.key] = "2023/12/31 " + std::to_string(i % 24) + ":59:58"; break;
      // Four decimals are as many as the scaled integer holds, so nothing is rounded.
      // MinTanshoRitsu is row 42, is written as -42.2345 and is read as -422345.
      case Fixed: v[r.key] = "-" + std::to_string(i) + ".2345"; break;
    }
  }
  writeFile(iniPath(), fileText(v));
  TConfig c;
  c.LoadFromFile();
  EXPECT_TRUE(dialogs.prompts.empty());
  // The comparisons from here on tie single fields to their keys; the file comparison alone could
  // not notice two keys swapped in both loading and saving.
  EXPECT_EQ(c.SimulationJokenTsuJoHeikinTekichuRitsuKeisu1,
            "値" + std::to_string(position("SimulationJokenTsuJoHeikinTekichuRitsuKeisu1")) + " x");
  EXPECT_EQ(c.CommitKensuJV, 60000 + position("CommitKensuJV"));
  EXPECT_EQ(c.SimulationJokenHoshiki, 200 + position("SimulationJokenHoshiki") % 50);
  EXPECT_EQ(c.SimulationJokenTanshoRitsuKeisanFernlock, -100000 - position("SimulationJokenTanshoRitsuKeisanFernlock"));
  EXPECT_EQ(c.MinTanshoRitsu, -(position("MinTanshoRitsu") * 10000 + 2345));
  EXPECT_FALSE(c.FormMainMaximize);
  EXPECT_TRUE(c.SimulationJokenNagashiMulti);
  EXPECT_EQ(c.NARLatestKanriDate, (at(2023, 12, 31, position("NARLatestKanriDate") % 24, 59, 58)));
  // With the old file gone, the save cannot keep existing lines and has to write each key from the
  // fields.
  std::filesystem::remove(iniPath());
  c.SaveToFile();
  EXPECT_EQ(readFile(iniPath()), fileText(v));
}

// CommitKensuJV at 65536 and the byte values -1 and 300 lie outside their types and take their
// defaults, while the limits 65535 and 255 are accepted. Keys after a bad one are still read, down
// to the last section.
TEST_F(ConfigTest, OutOfRangeNumberTakesTheDefaultAndLoadingGoesOn) {
  writeFile(
      iniPath(),
      "[Database]\r\nCommitKensuJV=65536\r\n[CustomSetting]\r\nHaibunTekichuRitsuKubun=-1\r\nTotalHyosuTansyo=77\r\n"
      "SimulationJokenHoshiki=300\r\nShushiKanriRaceHeight=65535\r\nDenmaWideTekiyo=255\r\n"
      "[NAR]\r\nNARLatestGendogaku=12345\r\n");
  TConfig c;
  c.LoadFromFile();
  // ASSERT rather than EXPECT, because the next lines index the list and must not run on an empty
  // one.
  ASSERT_EQ(dialogs.prompts.size(), 1u);  // one box for the whole file
  EXPECT_EQ(dialogs.prompts[0].text, kReadError);
  EXPECT_EQ(dialogs.prompts[0].type, MsgType::Error);
  EXPECT_EQ(c.CommitKensuJV, 500);
  EXPECT_EQ(c.HaibunTekichuRitsuKubun, 2);
  EXPECT_EQ(c.SimulationJokenHoshiki, 0);
  EXPECT_EQ(c.TotalHyosuTansyo, 77);
  EXPECT_EQ(c.ShushiKanriRaceHeight, 65535);
  EXPECT_EQ(c.DenmaWideTekiyo, 255);
  EXPECT_EQ(c.NARLatestGendogaku, 12345);
  EXPECT_EQ(c.TotalHyosuSanrentan, 1600);
  // The next save keeps the user's settings instead of zeros.
  c.SaveToFile();
  // The save has replaced the bad texts with defaults that are in range, so this load adds no
  // second box and the count at the end stays at one.
  TConfig again;
  again.LoadFromFile();
  EXPECT_EQ(again.TotalHyosuTansyo, 77);
  EXPECT_EQ(again.CommitKensuJV, 500);
  EXPECT_EQ(again.LogHozonKikan, 7);
  EXPECT_EQ(dialogs.prompts.size(), 1u);
}

// Unlike a byte or word out of range, text that is no number falls back to the default silently.
// An empty value, 12.5 for an integer, a decimal comma and an integer too large for 32 bits all
// count as such text, while blanks around a number are ignored.
TEST_F(ConfigTest, TextsThatAreNoNumberReadAsTheDefault) {
  struct Case {
    const char* line;
    // Returns a 64 bit integer so that flags, bytes, words and scaled decimals can share one table
    // and one comparison.
    std::function<int64_t(const TConfig&)> get;
    int64_t expected;
  };
  // The decimals show the rounding to four places, where an exact half goes to the even neighbour.
  // 0.03125 is 312.5 units and becomes 312, 0.00125 is 12.5 and becomes 12, but 0.00135 is 13.5
  // and becomes 14. 0.11116 is 1111.6 and simply rounds up to 1112. For flags, any whole number
  // other than zero is true, so -7 reads as 1, while yes is no number and gives the default 1.
  const Case cases[] = {
      {"[Database]\r\nCommitKensuJV=abc", [](const TConfig& c) { return c.CommitKensuJV; }, 500},
      {"[Database]\r\nCommitKensuJV=", [](const TConfig& c) { return c.CommitKensuJV; }, 500},
      {"[Database]\r\nCommitKensuJV= 65535 ", [](const TConfig& c) { return c.CommitKensuJV; }, 65535},
      {"[CurrentInformation]\r\nFormMainHeight=12.5", [](const TConfig& c) { return c.FormMainHeight; }, 740},
      {"[CurrentInformation]\r\nFormMainHeight=-3", [](const TConfig& c) { return c.FormMainHeight; }, -3},
      {"[CurrentInformation]\r\nFormMainHeight=2147483648", [](const TConfig& c) { return c.FormMainHeight; }, 740},
      {"[System]\r\nLogOutput=yes", [](const TConfig& c) { return c.LogOutput; }, 1},
      {"[System]\r\nLogOutput=0", [](const TConfig& c) { return c.LogOutput; }, 0},
      {"[System]\r\nLogOutput=-7", [](const TConfig& c) { return c.LogOutput; }, 1},
      {"[CustomSetting]\r\nMinTanshoRitsu=0,5", [](const TConfig& c) { return c.MinTanshoRitsu; }, 1000},
      {"[CustomSetting]\r\nMinTanshoRitsu=0.11116", [](const TConfig& c) { return c.MinTanshoRitsu; }, 1112},
      {"[CustomSetting]\r\nMinTanshoRitsu=0.03125", [](const TConfig& c) { return c.MinTanshoRitsu; }, 312},
      {"[CustomSetting]\r\nMinTanshoRitsu=-0.03125", [](const TConfig& c) { return c.MinTanshoRitsu; }, -312},
      {"[CustomSetting]\r\nMinTanshoRitsu=0.00125", [](const TConfig& c) { return c.MinTanshoRitsu; }, 12},
      {"[CustomSetting]\r\nMinTanshoRitsu=0.00135", [](const TConfig& c) { return c.MinTanshoRitsu; }, 14},
      {"[CustomSetting]\r\nMinTanshoRitsu=1.00005", [](const TConfig& c) { return c.MinTanshoRitsu; }, 10000},
      {"[CustomSetting]\r\nMinTanshoRitsu=2.5e-4", [](const TConfig& c) { return c.MinTanshoRitsu; }, 2},
      {"[CustomSetting]\r\nTanshoRitsuGosaHosei=2", [](const TConfig& c) { return c.TanshoRitsuGosaHosei; }, 20000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    // Replaces the file on each round, so a case sees only its own key and the defaults of the
    // rest.
    writeFile(iniPath(), std::string(k.line) + "\r\n");
    TConfig c;
    c.LoadFromFile();
    EXPECT_EQ(k.get(c), k.expected);
  }
  // The dialogs object is shared by all rounds, so one check after the loop shows that none of the
  // cases raised a box.
  EXPECT_TRUE(dialogs.prompts.empty());
}

// Matching ignores case in both section and key names, for reading as well as for finding the line
// to keep when saving.
TEST_F(ConfigTest, KeysAndSectionsMatchWithoutRegardToCase) {
  writeFile(iniPath(),
            "[system]\r\nlogoutput=0\r\n[CUSTOMSETTING]\r\nminTANSHOritsu=0.25\r\nsimulationjokenyy1=2023\r\n");
  TConfig c;
  c.LoadFromFile();
  EXPECT_FALSE(c.LogOutput);
  EXPECT_EQ(c.MinTanshoRitsu, 2500);
  EXPECT_EQ(c.SimulationJokenYY1, "2023");
  c.SaveToFile();
  const std::string text = cp932::toUtf8(readFile(iniPath()));
  // Kept in place under the file's own section header (as it stands: the value did not change), not
  // added a second time.
  EXPECT_NE(text.find("[system]\r\nlogoutput=0\r\n"), std::string::npos);
  // find does respect case, so a hit on the program's own spelling would mean that a second entry
  // had been written beside the user's.
  EXPECT_EQ(text.find("LogOutput="), std::string::npos);
  EXPECT_EQ(text.find("[System]"), std::string::npos);
}

// A save edits the existing file rather than producing a new one: lines it does not know, and
// values that still read the same, must come back with their exact bytes.
TEST_F(ConfigTest, SavingKeepsWhatTheProgramDoesNotChange) {
  // A UTF-8 comment, bytes that are not CP932 in a key of its own, and a text value given back unchanged.
  const std::string comment = "; メモ: UTF-8 のまま";
  // Passing these bytes through a conversion to UTF-8 and back could alter them, so the line
  // survives only if it is copied as it stands.
  const std::string foreign = "Note=\x80\xfd\xfe";
  // The slash also ends the hex escape before it. An escape takes in every hex digit that follows,
  // so a letter such as b placed directly after a0 would become part of the byte.
  writeFile(iniPath(), comment + "\r\n[System]\r\n" + foreign + "\r\nBackUpDir=\x82\xa0/b\r\n");
  TConfig c;
  c.LoadFromFile();
  c.SaveToFile();
  const std::string bytes = readFile(iniPath());
  // Only the start of the file is compared, because the save adds the keys that were missing after
  // these lines.
  EXPECT_EQ(bytes.rfind(comment + "\r\n[System]\r\n" + foreign + "\r\nBackUpDir=\x82\xa0/b\r\n", 0), 0u);
}

TEST_F(ConfigTest, FixedPointIsWrittenInItsShortestForm) {
  writeFile(iniPath(), "[CustomSetting]\r\nMinTanshoRitsu=0.11116\r\n");
  TConfig c;
  c.LoadFromFile();
  // Changed after the load, so the written 1.25 can only come from the field.
  c.TanshoRitsuGensanKeisu = 12500;
  c.SaveToFile();
  const std::string text = readFile(iniPath());
  EXPECT_NE(text.find("MinTanshoRitsu=0.1112\r\n"), std::string::npos);
  EXPECT_NE(text.find("TanshoRitsuGensanKeisu=1.25\r\n"), std::string::npos);
  EXPECT_NE(text.find("TanshoRitsuGosaHosei=1\r\n"), std::string::npos);
}

// Month and day may be read with one digit but are written with two. The time is left out at
// midnight, and its hour is written without a leading zero. A date the calendar does not have, or
// one without slashes, gives yesterday by the fixture's clock, and the next save puts that date in
// place of the old text.
TEST_F(ConfigTest, DateTimeKeys) {
  struct Case {
    const char* stored;
    DateTime expected;
    const char* written;
  };
  const Case cases[] = {
      {"2024/01/05", at(2024, 1, 5), "2024/01/05"},
      {"2024/1/5 9:03:07", at(2024, 1, 5, 9, 3, 7), "2024/01/05 9:03:07"},
      {"2024/02/30", at(2024, 3, 30), "2024/03/30"},  // no date: yesterday
      {"20240105", at(2024, 3, 30), "2024/03/30"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored);
    // The section header is needed, since the same kind of key also exists under NAR with a name
    // of its own.
    writeFile(iniPath(), std::string("[Ipat]\r\nIpatLatestKanriDate=") + k.stored + "\r\n");
    TConfig c;
    c.LoadFromFile();
    EXPECT_EQ(c.IpatLatestKanriDate, k.expected);
    c.SaveToFile();
    EXPECT_NE(readFile(iniPath()).find(std::string("IpatLatestKanriDate=") + k.written + "\r\n"), std::string::npos);
  }
}

// The key name has to agree between the loading and the saving side. If they differed, the value
// would be written but come back as its default, an empty text.
TEST_F(ConfigTest, SimulationKeyIsReadBackUnderItsName) {
  {
    // The inner scope ends this object before the second one loads, so the values found below can
    // only have come through the file.
    TConfig c;
    c.LoadFromFile();
    c.SimulationJokenTsuJoHeikinTekichuRitsuKeisu1 = "1.5";
    c.SimulationJokenTekichuRitsuChoseiKeisu = 12500;
    c.SaveToFile();
  }
  EXPECT_NE(readFile(iniPath()).find("SimulationJokenTsuJoHeikinTekichuRitsuKeisu1=1.5\r\n"), std::string::npos);
  TConfig c;
  c.LoadFromFile();
  EXPECT_EQ(c.SimulationJokenTsuJoHeikinTekichuRitsuKeisu1, "1.5");
  EXPECT_EQ(c.SimulationJokenTekichuRitsuChoseiKeisu, 12500);
}

// The JV and NV times are separate fields, and both setters and getters react to RACE alone. The
// calls with other names use a date in 2099, so a value stored by mistake would stand out.
TEST_F(ConfigTest, LatestTimeOnlyForRace) {
  TConfig c;
  c.LoadFromFile();
  c.SetJVLatestTime("RACE", "20240101000000");
  c.SetJVLatestTime("DIFF", "20990101000000");
  c.SetNVLatestTime("RACE", "20230101000000");
  c.SetNVLatestTime("BLOD", "20990101000000");
  EXPECT_EQ(c.RACE, "20240101000000");
  EXPECT_EQ(c.RACENV, "20230101000000");
  // A getter leaves its argument untouched for a name it does not handle, so callers have to set
  // it beforehand.
  std::string t = "keep";
  c.GetJVLatestTime("SNPN", t);
  EXPECT_EQ(t, "keep");
  c.GetJVLatestTime("RACE", t);
  EXPECT_EQ(t, "20240101000000");
  // The lower-case name is not recognised, unlike key names in the file, so the variable still
  // holds the JV time from the call before.
  c.GetNVLatestTime("race", t);
  EXPECT_EQ(t, "20240101000000");
  c.GetNVLatestTime("RACE", t);
  EXPECT_EQ(t, "20230101000000");
}

// Each failed save reports the error anew, without remembering that it was shown before, and the
// file keeps its old content.
TEST_F(ConfigTest, ReadOnlyFileShowsTheWriteErrorOnEverySave) {
  writeFile(iniPath(), "[System]\r\nLogHozonKikan=30\r\n");
  chmod(iniPath().c_str(), 0444);
  TConfig c;
  c.LoadFromFile();
  EXPECT_EQ(c.LogHozonKikan, 30);
  // Differs from the stored 30, so the save has a real change to write and a file altered by
  // mistake would show a 5.
  c.LogHozonKikan = 5;
  c.SaveToFile();
  c.SaveToFile();
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{kWriteError, kWriteError}));
  EXPECT_EQ(dialogs.prompts[0].type, MsgType::Error);
  EXPECT_EQ(readFile(iniPath()), "[System]\r\nLogHozonKikan=30\r\n");
}

// A directory at the file's path can be neither read nor written as a file. The load shows the
// read error and still supplies defaults, so the object stays usable; the save shows the write
// error and leaves what is at the path alone.
TEST_F(ConfigTest, UnreadableFileGivesDefaultsAndIsNotWrittenOver) {
  std::filesystem::create_directories(iniPath());
  TConfig c;
  c.LoadFromFile();
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{kReadError}));
  EXPECT_EQ(c.CommitKensuJV, 500);
  c.SaveToFile();
  // The dialogs object collects prompts over the whole test, so the list holds the error from the
  // load first and the one from the save after it.
  EXPECT_EQ(dialogs.texts(), (std::vector<std::string>{kReadError, kWriteError}));
  EXPECT_TRUE(std::filesystem::is_directory(iniPath()));
}
