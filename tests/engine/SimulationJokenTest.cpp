/*
 * Checks that a simulation condition record survives the way into its CP932 profile file and back,
 * and that neither side is damaged when a step fails. Most tests start from filled(), whose values
 * differ from both a cleared record and the defaults for missing keys, so a field that is skipped
 * or reset shows up. Saved files are compared as raw bytes or split into key lines by keyLines(),
 * and loaded records are compared as a whole. Two kinds of empty state are kept apart: a cleared
 * record has positions at 0 and goings off, while a loaded file without the keys gives most
 * positions -1 and the goings on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "engine/ClassSimulationJoken.h"
#include "platform/Cp932.h"
#include "platform/ResultCodes.h"
#include "support/TempHome.h"

using twrt::test::readFile;
using twrt::test::TempDir;
using twrt::test::writeFile;

namespace {

// Every key of the condition file in writing order.
const std::vector<std::string> kKeyNames = {
    "SimulationJokenYY1",
    "SimulationJokenMM1",
    "SimulationJokenDD1",
    "SimulationJokenYY2",
    "SimulationJokenMM2",
    "SimulationJokenDD2",
    "SimulationJokenTohyoAreaIndex",
    "SimulationJokenJomeiIndex",
    "SimulationJokenTrackIndex",
    "SimulationJokenKyori1",
    "SimulationJokenKyori2",
    "SimulationJokenKyoriRange",
    "SimulationJokenBabaJotai1",
    "SimulationJokenBabaJotai2",
    "SimulationJokenBabaJotai3",
    "SimulationJokenBabaJotai4",
    "SimulationJokenShubetsuIndex",
    "SimulationJokenJokenIndex",
    "SimulationJokenJuryoIndex",
    "SimulationJokenTosu1",
    "SimulationJokenTosu2",
    "SimulationJokenTosuRange",
    "SimulationJokenRaceNo1",
    "SimulationJokenRaceNo2",
    "SimulationJokenKakeshikiIndex",
    "SimulationJokenDaiyoEnabled",
    "SimulationJokenTekichuRitsu1",
    "SimulationJokenTekichuRitsu2",
    "SimulationJokenTekichuRitsuRange",
    "SimulationJokenKitaichi1",
    "SimulationJokenKitaichi2",
    "SimulationJokenKitaichiRange",
    "SimulationJokenOdds1",
    "SimulationJokenOdds2",
    "SimulationJokenOddsRange",
    "SimulationJokenTekichuRitsuGokei1",
    "SimulationJokenTekichuRitsuGokei2",
    "SimulationJokenTekichuRitsuGokeiRange",
    "SimulationJokenTekichuRitsuGokeiTHTREnabled",
    "SimulationJokenTekichuRitsuGokeiTHTR1",
    "SimulationJokenTekichuRitsuGokeiTHTR2",
    "SimulationJokenTekichuRitsuGokeiTHTRRange",
    "SimulationJokenHeikinTekichuRitsuEnabled",
    "SimulationJokenHeikinTekichuRitsuKeisu1",
    "SimulationJokenHeikinTekichuRitsuKeisu2",
    "SimulationJokenHeikinTekichuRitsuRange",
    "SimulationJokenKingakuHaibunIndex",
    "SimulationJokenHaibunKingaku",
    "SimulationJokenTekichuRitsuChoseiOptionIndex",
    "SimulationJokenTekichuRitsuGensanKeisu",
    "SimulationJokenTekichuRitsuChoseiKeisu",
    "SimulationJokenTanshoRitsuKeisanKubun",
    "SimulationJokenTanshoRitsuKeisan",
    "SimulationJokenKitaichiGokei1",
    "SimulationJokenKitaichiGokei2",
    "SimulationJokenKitaichiGokeiRange",
    "SimulationJokenShukeiTanniIndex",
    "SimulationJokenHoshiki",
    "SimulationJokenTsuJoRuleNumOrder1",
    "SimulationJokenTsuJoRuleNumOrder2",
    "SimulationJokenTsuJoRitsuKubun",
    "SimulationJokenTsuJoRitsu1",
    "SimulationJokenTsuJoRitsu2",
    "SimulationJokenTsuJoHeikinTekichuRitsu",
    "SimulationJokenTsuJoHeikinTekichuRitsuKeisu1",
    "SimulationJokenTsuJoHeikinTekichuRitsuKeisu2",
    "SimulationJokenNagashiJikuRuleNumOrder",
    "SimulationJokenNagashiJikuRuleNumOrder2",
    "SimulationJokenNagashiJikuRitsuKubun",
    "SimulationJokenNagashiJikuRitsu1",
    "SimulationJokenNagashiJikuRitsu2",
    "SimulationJokenNagashiJikuTanshoKitaichi1",
    "SimulationJokenNagashiJikuTanshoKitaichi2",
    "SimulationJokenNagashiJikuHeikinTekichuRitsu",
    "SimulationJokenNagashiJikuHeikinTekichuRitsuKeisu1",
    "SimulationJokenNagashiJikuHeikinTekichuRitsuKeisu2",
    "SimulationJokenNagashiAiteRuleNum1",
    "SimulationJokenNagashiAiteRuleNum2",
    "SimulationJokenNagashiAiteRitsuKubun",
    "SimulationJokenNagashiAiteRitsu1",
    "SimulationJokenNagashiAiteRitsu2",
    "SimulationJokenNagashiAiteTanshoKitaichi1",
    "SimulationJokenNagashiAiteTanshoKitaichi2",
    "SimulationJokenNagashiAiteHeikinTekichuRitsu",
    "SimulationJokenNagashiAiteHeikinTekichuRitsuKeisu1",
    "SimulationJokenNagashiAiteHeikinTekichuRitsuKeisu2",
    "SimulationJokenNagashiMulti",
    "SimulationJokenBoxRuleNumOrder1",
    "SimulationJokenBoxRuleNumOrder2",
    "SimulationJokenBoxRitsuKubun",
    "SimulationJokenBoxRitsu1",
    "SimulationJokenBoxRitsu2",
    "SimulationJokenBoxTanshoKitaichi1",
    "SimulationJokenBoxTanshoKitaichi2",
    "SimulationJokenBoxHeikinTekichuRitsu",
    "SimulationJokenBoxHeikinTekichuRitsuKeisu1",
    "SimulationJokenBoxHeikinTekichuRitsuKeisu2",
    "SimulationJokenFrmRuleNumOrder1_1",
    "SimulationJokenFrmRuleNumOrder1_2",
    "SimulationJokenFrmRitsuKubun1",
    "SimulationJokenFrmRitsu1_1",
    "SimulationJokenFrmRitsu1_2",
    "SimulationJokenFrmTanshoKitaichi1_1",
    "SimulationJokenFrmTanshoKitaichi1_2",
    "SimulationJokenFrmHeikinTekichuRitsu1",
    "SimulationJokenFrmHeikinTekichuRitsuKeisu1_1",
    "SimulationJokenFrmHeikinTekichuRitsuKeisu1_2",
    "SimulationJokenFrmRuleNumOrder2_1",
    "SimulationJokenFrmRuleNumOrder2_2",
    "SimulationJokenFrmRitsuKubun2",
    "SimulationJokenFrmRitsu2_1",
    "SimulationJokenFrmRitsu2_2",
    "SimulationJokenFrmTanshoKitaichi2_1",
    "SimulationJokenFrmTanshoKitaichi2_2",
    "SimulationJokenFrmHeikinTekichuRitsu2",
    "SimulationJokenFrmHeikinTekichuRitsuKeisu2_1",
    "SimulationJokenFrmHeikinTekichuRitsuKeisu2_2",
    "SimulationJokenFrmRuleNumOrder3_1",
    "SimulationJokenFrmRuleNumOrder3_2",
    "SimulationJokenFrmRitsuKubun3",
    "SimulationJokenFrmRitsu3_1",
    "SimulationJokenFrmRitsu3_2",
    "SimulationJokenFrmTanshoKitaichi3_1",
    "SimulationJokenFrmTanshoKitaichi3_2",
    "SimulationJokenFrmHeikinTekichuRitsu3",
    "SimulationJokenFrmHeikinTekichuRitsuKeisu3_1",
    "SimulationJokenFrmHeikinTekichuRitsuKeisu3_2",
};

// Key lines of a saved file (CP932) in file order: key and value text as written.
std::vector<std::pair<std::string, std::string>> keyLines(const std::string& path) {
  // The text is turned into UTF-8 at once, so that values can be compared with the literals of
  // this source.
  const std::string text = twrt::cp932::toUtf8(readFile(path));
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    // A last line without CR LF runs to the end of the text. pos then lands beyond the size and
    // the loop ends.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const size_t eq = line.find('=');
    // Only the first '=' splits the line, so a value may hold more of them. Lines without one,
    // such as section headings, are dropped, and the section of a key is not looked at.
    if (eq != std::string::npos) out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    pos = end + 2;
  }
  return out;
}

// The tag runs through the text fields so that each group has values of its own, and a mix-up
// between groups or between the two ends of a window breaks the comparison. Tag "4" gives
// RuleNumOrder1 "14", Ritsu1 "3.4" and HeikinTekichuRitsuKeisu1 "0.74". The kubun is 1 or 2 in the
// calls below, never the cleared 0.
void fillRule(TTaishoUmaRule& r, const std::string& tag, uint8_t kubun) {
  r.RuleNumOrder1 = "1" + tag;
  r.RuleNumOrder2 = "2" + tag;
  r.RitsuKubun = kubun;
  r.Ritsu1 = "3." + tag;
  r.Ritsu2 = "4." + tag;
  r.TanshoKitaichi1 = "5" + tag;
  r.TanshoKitaichi2 = "6" + tag;
  r.HeikinTekichuRitsu = true;
  r.HeikinTekichuRitsuKeisu1 = "0.7" + tag;
  r.HeikinTekichuRitsuKeisu2 = "8" + tag;
}

// A record with every field away from its cleared value and from its default.
TSimulationJoken filled() {
  // A new field of the record needs a line here and a key in kKeyNames. Without the line its loss
  // in saving or loading would go unnoticed, since both records would hold the cleared value.
  TSimulationJoken j;
  j.YY1 = "2023";
  j.MM1 = "1";
  j.DD1 = "05";
  j.YY2 = "2024";
  j.MM2 = "12";
  j.DD2 = "31";
  j.TohyoAreaIndex = 2;
  j.JomeiIndex = 3;
  j.TrackIndex = 2;
  j.Kyori1 = "1200";
  j.Kyori2 = "1800";
  j.KyoriRange = true;
  // A cleared record has all four off, and a missing key reads as on. Two on and two off therefore
  // catch both mistakes: a lost key would turn 2 and 4 on, a skipped field would leave 1 and 3
  // off.
  j.BabaJotai1 = j.BabaJotai3 = true;
  j.BabaJotai2 = j.BabaJotai4 = false;
  j.ShubetsuIndex = 4;
  j.JokenIndex = 16;
  j.JuryoIndex = 2;
  j.Tosu1 = "8";
  j.Tosu2 = "16";
  j.TosuRange = true;
  j.RaceNo1 = "3";
  j.RaceNo2 = "11";
  j.KakeshikiIndex = 7;
  j.DaiyoEnabled = true;
  j.TekichuRitsu1 = "1.5";
  j.TekichuRitsu2 = "40";
  j.TekichuRitsuRange = true;
  // These text fields are not checked as numbers, so they can carry the strings that are hardest
  // to write and read back unchanged.
  j.Kitaichi1 = " 東京, 中山 ";  // Japanese text with blanks and a comma, blanks at both ends
  j.Kitaichi2 = "\"引用\"";      // quotes at both ends
  j.KitaichiRange = true;
  j.Odds1 = "全角\u3000空白";
  j.Odds2 = "'x'";
  j.OddsRange = true;
  j.TekichuRitsuGokei1 = "10";
  j.TekichuRitsuGokei2 = "200";
  j.TekichuRitsuGokeiRange = true;
  j.TekichuRitsuGokeiTHTREnabled = true;
  j.TekichuRitsuGokeiTHTR1 = "1.25";
  j.TekichuRitsuGokeiTHTR2 = "3";
  j.TekichuRitsuGokeiTHTRRange = true;
  j.HeikinTekichuRitsuEnabled = true;
  j.HeikinTekichuRitsuKeisu1 = "0.5";
  j.HeikinTekichuRitsuKeisu2 = "2";
  j.HeikinTekichuRitsuRange = true;
  j.KingakuHaibunIndex = 2;
  j.HaibunKingaku = "10000";
  j.TekichuRitsuChoseiOptionIndex = 1;
  // The two coefficients are whole numbers in ten-thousandths: 12500 / 10000 = 1.25 and -5000 /
  // 10000 = -0.5. The file holds the decimal text.
  j.TekichuRitsuGensanKeisu = 12500;  // 1.25
  j.TekichuRitsuChoseiKeisu = -5000;  // -0.5
  j.TanshoRitsuKeisanKubun = 1;
  j.TanshoRitsuKeisan = 44;
  j.KitaichiGokei1 = "90";
  j.KitaichiGokei2 = "500";
  j.KitaichiGokeiRange = true;
  j.ShukeiTanniIndex = 3;
  j.Hoshiki = 3;
  TTaishoUmaJoken& t = j.TaishoUma;
  fillRule(t.TsuJo, "1", 1);
  // fillRule has set these two, but kKeyNames has no key for them in this group. Left filled, they
  // would be lost in the file and the loaded record would not equal this one.
  t.TsuJo.TanshoKitaichi1.clear();  // the 通常 group has no 単勝 expected-value window
  t.TsuJo.TanshoKitaichi2.clear();
  fillRule(t.NagashiJiku, "2", 2);
  fillRule(t.NagashiAite, "3", 1);
  t.NagashiMulti = true;
  fillRule(t.Box, "4", 2);
  fillRule(t.Frm[0], "5", 1);
  fillRule(t.Frm[1], "6", 2);
  fillRule(t.Frm[2], "7", 1);
  return j;
}

// Returns the raw CP932 bytes. It uses EXPECT because ASSERT cannot be used in a function that
// returns a value, so after a failed save the bytes may be those of an older file.
std::string save(const TSimulationJoken& j, const std::string& path) {
  std::string why;
  EXPECT_EQ(j.SaveToFile(path, &why), rc::Ok) << why;
  return readFile(path);
}

}  // namespace

// A cleared record is enough here, because a key is written even when its value is empty. The
// comparison is exact, so a missing, extra or moved key fails it.
TEST(SimulationJoken, WritesTheKeysInOrder) {
  TempDir dir;
  TSimulationJoken j;
  save(j, dir.file("a.sim"));
  const auto lines = keyLines(dir.file("a.sim"));
  std::vector<std::string> names;
  for (const auto& l : lines) names.push_back(l.first);
  EXPECT_EQ(names, kKeyNames);
  const std::string text = twrt::cp932::toUtf8(readFile(dir.file("a.sim")));
  // The file must begin with the section heading and the first key, with nothing before them.
  EXPECT_EQ(text.substr(0, std::string("[SimulationJoken]\r\nSimulationJokenYY1=\r\n").size()),
            "[SimulationJoken]\r\nSimulationJokenYY1=\r\n");
}

TEST(SimulationJoken, SaveAndLoadKeepEveryValue) {
  TempDir dir;
  const TSimulationJoken j = filled();
  const std::string first = save(j, dir.file("a.sim"));

  // Every key carries a value of its own: none is written as for a cleared record.
  TSimulationJoken cleared;
  save(cleared, dir.file("cleared.sim"));
  // Both files list the same keys in the same order, so line i of one belongs to line i of the
  // other. The size check keeps the loop inside the shorter list.
  const auto a = keyLines(dir.file("a.sim")), c = keyLines(dir.file("cleared.sim"));
  ASSERT_EQ(a.size(), c.size());
  for (size_t i = 0; i < a.size(); ++i) {
    // These two are off in both records and so are written as "0" in both files. They are checked
    // on their own further down.
    if (a[i].first == "SimulationJokenBabaJotai2" || a[i].first == "SimulationJokenBabaJotai4") continue;  // off
    EXPECT_NE(a[i].second, c[i].second) << a[i].first;
  }

  std::map<std::string, std::string> values(a.begin(), a.end());
  EXPECT_EQ(values["SimulationJokenTekichuRitsuGensanKeisu"], "1.25");
  EXPECT_EQ(values["SimulationJokenTekichuRitsuChoseiKeisu"], "-0.5");
  // The blanks at both ends would be trimmed in reading, so the writer puts the value in quotes. A
  // full-width blank inside a value, as in Odds1, needs none.
  EXPECT_EQ(values["SimulationJokenKitaichi1"], "\" 東京, 中山 \"");
  EXPECT_EQ(values["SimulationJokenOdds1"], "全角\u3000空白");
  EXPECT_EQ(values["SimulationJokenBabaJotai2"], "0");
  EXPECT_EQ(values["SimulationJokenNagashiMulti"], "1");
  EXPECT_NE(first.find(twrt::cp932::fromUtf8("SimulationJokenJokenIndex=16\r\n")), std::string::npos);

  TSimulationJoken back;
  std::string why;
  ASSERT_EQ(back.LoadFromFile(dir.file("a.sim"), &why), rc::Ok) << why;
  EXPECT_EQ(back, j);
  EXPECT_EQ(back.TekichuRitsuGensanKeisu, 12500);
  EXPECT_EQ(back.TekichuRitsuChoseiKeisu, -5000);
  // Saving the loaded record again must give the same bytes, which also covers quoting and number
  // format, things that comparing the records cannot show.
  EXPECT_EQ(save(back, dir.file("b.sim")), first);  // byte for byte, CP932
}

TEST(SimulationJoken, MissingFileChangesNothing) {
  TempDir dir;
  TSimulationJoken j = filled();
  std::string why;
  // A missing file is its own result, NotFound and not Exception, and the message names the file.
  EXPECT_EQ(j.LoadFromFile(dir.file("none.sim"), &why), rc::NotFound);
  EXPECT_EQ(j, filled());
  EXPECT_NE(why.find("none.sim"), std::string::npos);
}

TEST(SimulationJoken, ValueOutsideItsFieldLeavesTheRecordAsItWas) {
  // Each value is a proper number that its field cannot take: 2147483648 is one more than a signed
  // 32-bit number holds, the row of nines is beyond 64 bits too, and 1e300 cannot be scaled to
  // ten-thousandths. Text that is no number is another matter and falls back to the default.
  struct Case {
    const char* key;
    const char* value;
  };
  // clang-format off
  const Case cases[] = {
      {"SimulationJokenHoshiki", "300"},
      {"SimulationJokenKingakuHaibunIndex", "-1"},
      {"SimulationJokenTohyoAreaIndex", "2147483648"},
      {"SimulationJokenJomeiIndex", "99999999999999999999"},
      {"SimulationJokenTekichuRitsuGensanKeisu", "1e300"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TempDir dir;
    // A good year comes before the bad value. A loader that filled the record key by key would
    // have stored 1999 before it failed, so the load has to take over all values or none.
    writeFile(dir.file("bad.sim"),
              std::string("[SimulationJoken]\r\nSimulationJokenYY1=1999\r\n") + c.key + "=" + c.value + "\r\n");
    TSimulationJoken j = filled();
    std::string why;
    EXPECT_EQ(j.LoadFromFile(dir.file("bad.sim"), &why), rc::Exception);
    EXPECT_EQ(j, filled());  // not even the year before it
    EXPECT_NE(why.find(c.key), std::string::npos) << why;
  }
}

TEST(SimulationJoken, MissingKeysTakeTheirDefaults) {
  TempDir dir;
  writeFile(dir.file("one.sim"), "[SimulationJoken]\r\nSimulationJokenTanshoRitsuKeisanKubun=0\r\n");
  // Starting from a filled record shows that a missing key sets its field to the default and does
  // not leave the old value.
  TSimulationJoken j = filled();
  ASSERT_EQ(j.LoadFromFile(dir.file("one.sim")), rc::Ok);
  EXPECT_TRUE(j.BabaJotai1 && j.BabaJotai2 && j.BabaJotai3 && j.BabaJotai4);
  EXPECT_EQ(j.TohyoAreaIndex, 0);
  // -1 means that nothing is selected in these fields. TohyoAreaIndex, checked above, is the
  // position that defaults to 0.
  for (int32_t v :
       {j.JomeiIndex, j.TrackIndex, j.ShubetsuIndex, j.JokenIndex, j.JuryoIndex, j.KakeshikiIndex, j.TanshoRitsuKeisan})
    EXPECT_EQ(v, -1);
  EXPECT_TRUE(j.YY1.empty() && j.Kyori1.empty() && j.Kitaichi1.empty() && j.HaibunKingaku.empty());
  EXPECT_FALSE(j.KyoriRange || j.DaiyoEnabled || j.HeikinTekichuRitsuEnabled || j.TekichuRitsuGokeiTHTREnabled);
  EXPECT_EQ(j.KingakuHaibunIndex + j.TekichuRitsuChoseiOptionIndex + j.ShukeiTanniIndex + j.Hoshiki, 0);
  EXPECT_EQ(j.TekichuRitsuGensanKeisu, 0);
  EXPECT_EQ(j.TaishoUma, TTaishoUmaJoken{});

  // Without the source-kind key too: a source code.
  writeFile(dir.file("empty.sim"), "[Other]\r\nx=1\r\n");
  // The first load has already reset the record, so it is filled again to bring the kind back to
  // 1. Only then does the 0 below prove the default. A file without the section still loads with
  // Ok.
  j = filled();
  ASSERT_EQ(j.LoadFromFile(dir.file("empty.sim")), rc::Ok);
  EXPECT_EQ(j.TanshoRitsuKeisanKubun, 0);
}

TEST(SimulationJoken, ReadsValuesAsTheProfileReaderDoes) {
  TempDir dir;
  // Section and key names match without regard to case, blanks around '=' are dropped and one pair
  // of quotes is taken off. For the switches, 5 counts as on and 0 as off.
  writeFile(dir.file("a.sim"),
            "[simulationjoken]\r\n"
            "simulationjokenyy1 = \"2024\"\r\n"
            "SimulationJokenKyoriRange=5\r\n"
            "SimulationJokenBabaJotai1=0\r\n"
            "SimulationJokenBabaJotai2=yes\r\n"
            "SimulationJokenTrackIndex=1.5\r\n"
            "SimulationJokenTekichuRitsuGensanKeisu=0.11116\r\n"
            "SimulationJokenTekichuRitsuChoseiKeisu=1e-4\r\n" +
                twrt::cp932::fromUtf8("SimulationJokenHaibunKingaku=１００円\r\n"));
  TSimulationJoken j;
  ASSERT_EQ(j.LoadFromFile(dir.file("a.sim")), rc::Ok);
  EXPECT_EQ(j.YY1, "2024");
  EXPECT_TRUE(j.KyoriRange);
  EXPECT_FALSE(j.BabaJotai1);
  EXPECT_TRUE(j.BabaJotai2);    // no number: the default
  EXPECT_EQ(j.TrackIndex, -1);  // no whole number: the default
  // 0.11116 x 10000 = 1111.6, which is rounded to 1112 and not cut to 1111. The next value, 1e-4,
  // shows that exponents are read: 0.0001 x 10000 = 1.
  EXPECT_EQ(j.TekichuRitsuGensanKeisu, 1112);
  EXPECT_EQ(j.TekichuRitsuChoseiKeisu, 1);
  // The amount is a text field, so full-width digits with 円 come through as they are.
  EXPECT_EQ(j.HaibunKingaku, "１００円");
}

TEST(SimulationJoken, SavingKeepsTheRestOfTheFile) {
  TempDir dir;
  // The existing key is in capitals to show that saving matches it without regard to case and
  // rewrites it in the usual spelling, with no second line for it.
  writeFile(
      dir.file("a.sim"),
      "; "
      "note\r\n[Before]\r\nk=v\r\n[SimulationJoken]\r\nSIMULATIONJOKENHOSHIKI=2\r\nOwnKey=kept\r\n[After]\r\nz=1\r\n");
  TSimulationJoken j = filled();
  ASSERT_EQ(j.SaveToFile(dir.file("a.sim")), rc::Ok);
  // rfind with position 0 matches at the start of the text only, so a result of 0 means that the
  // file begins with this string.
  const std::string text = readFile(dir.file("a.sim"));
  // The existing key is replaced where it stood, the new keys follow the section's last key.
  EXPECT_EQ(text.rfind("; note\r\n[Before]\r\nk=v\r\n[SimulationJoken]\r\nSimulationJokenHoshiki=3\r\nOwnKey=kept\r\n"
                       "SimulationJokenYY1=2023\r\n",
                       0),
            0u);
  EXPECT_NE(text.find("[After]\r\nz=1\r\n"), std::string::npos);
  // The foreign key OwnKey and the other sections must not disturb loading.
  TSimulationJoken back;
  ASSERT_EQ(back.LoadFromFile(dir.file("a.sim")), rc::Ok);
  EXPECT_EQ(back, j);
}

TEST(SimulationJoken, SaveFailuresAreReported) {
  TempDir dir;
  const std::string path = dir.file("a.sim");
  TSimulationJoken j = filled();
  ASSERT_EQ(j.SaveToFile(path), rc::Ok);
  const std::string before = readFile(path);

  struct Case {
    const char* what;
    std::string value;
  };
  // A line break would split the value into two lines, and the emoji has no CP932 form. The
  // control string is joined from two parts because "\x01b" would be read as the single character
  // 0x1B.
  const Case unwritable[] = {{"line break", "1\r\n2"}, {"control", std::string("a\x01") + "b"}, {"not CP932", "😀"}};
  for (const Case& c : unwritable) {
    SCOPED_TRACE(c.what);
    TSimulationJoken bad = filled();
    // The bad value sits late in the key order, so a writer that put out keys as it went would
    // already have changed the file. The unchanged bytes show that nothing is written until all
    // values have passed.
    bad.TaishoUma.Box.Ritsu1 = c.value;
    std::string why;
    EXPECT_EQ(bad.SaveToFile(path, &why), rc::Exception);
    EXPECT_NE(why.find("SimulationJokenBoxRitsu1"), std::string::npos) << why;
    EXPECT_EQ(readFile(path), before);
  }

  std::string why;
  EXPECT_EQ(j.SaveToFile(dir.path(), &why), rc::Exception);  // a folder
  EXPECT_FALSE(why.empty());
  ::chmod(path.c_str(), 0444);
  // A cleared record is used because its text differs from the stored one. Saving j again would
  // leave the same bytes even if the write had gone through.
  TSimulationJoken other;
  EXPECT_EQ(other.SaveToFile(path, &why), rc::Exception);
  EXPECT_EQ(readFile(path), before);
}

TEST(SimulationJoken, Clears) {
  TSimulationJoken j = filled();
  // The two clears split the record: this one empties the rule groups and leaves the rest, such as
  // Hoshiki and Kitaichi1. ClearJoken then brings the record to the state of a new one.
  j.ClearTaishoUma();
  EXPECT_EQ(j.TaishoUma, TTaishoUmaJoken{});
  EXPECT_EQ(j.Hoshiki, 3);
  EXPECT_EQ(j.Kitaichi1, " 東京, 中山 ");
  j.ClearJoken();
  EXPECT_EQ(j, TSimulationJoken{});
  EXPECT_EQ(j.JomeiIndex, 0);  // cleared positions are 0, not -1
  EXPECT_FALSE(j.BabaJotai1);
}

TEST(SimulationJoken, DestructorClearsTheSharedReference) {
  // The global pointer and the class differ only by the leading T. The destructor sets the pointer
  // to null only when the object being destroyed is the one it points to, so the copy in the next
  // block must not touch it.
  SimulationJoken = new TSimulationJoken;
  { TSimulationJoken other(*SimulationJoken); }  // another record leaves it alone
  EXPECT_NE(SimulationJoken, nullptr);
  delete SimulationJoken;
  EXPECT_EQ(SimulationJoken, nullptr);
}
