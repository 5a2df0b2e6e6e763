/*
 * Checks the comma text of a TAutoHandleJoken, in which 127 items stand in a fixed order.
 * fullItems builds a complete text, loaded parses it, and the tests compare the fields, the text
 * written back, shorter texts and refused ones. The last tests cover the clearing methods, which
 * depend on the global Config, and the destructor, which resets the global AutoHandleJoken. Items
 * are addressed by position, so moving one means changing fullItems and the literal indexes in the
 * tests together.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/ClassAutoHandleJoken.h"
#include "frame/ClassConfig.h"
#include "platform/CommaText.h"
#include "platform/Cp932.h"
#include "support/FakeClock.h"
#include "support/TempHome.h"

using twrt::commatext::join;
using twrt::commatext::split;
using Items = std::vector<std::string>;

namespace {

// A rule group's ten items (nine with `withKitaichi` off: eight) with a tag of their own.
void addRule(Items& items, const std::string& tag, bool withKitaichi, const std::string& kubun) {
  // The leading digits tell the field and the tag tells the group, so a swapped field or group
  // shows in the failure text. Tag 4 gives "14", "24", "3.4", "4.4", "54", "64", "0.74" and "84".
  items.push_back("1" + tag);   // rank from
  items.push_back("2" + tag);   // rank to
  items.push_back(kubun);       // rate kind
  items.push_back("3." + tag);  // rate from
  items.push_back("4." + tag);  // rate to
  // Without this pair the group is two items shorter, so a reader that expected it would shift
  // whatever follows.
  if (withKitaichi) {
    items.push_back("5" + tag);  // 単勝 expected value from
    items.push_back("6" + tag);  // to
  }
  items.push_back("1");          // average switch
  items.push_back("0.7" + tag);  // coefficient from
  items.push_back("8" + tag);    // coefficient to
}

// A full condition: every item set, each to a value of its own.
Items fullItems() {
  Items i = {
      "予備 の,テキスト",  // 0 (blank and comma)
      "1",                 // 1
      "2",                 // 2 南関東
      "424344",            // 3
      "2",                 // 4 ダート
      "1",
      "1200",
      "1800",  // 5-7
      "1",
      "0",
      "1",
      "0",  // 8-11
      "11",
      "サラ系\u3000３歳",  // 12, 13 (a full-width space is text)
      "703",
      "未勝利",  // 14, 15
      "3",
      "別定",  // 16, 17
      "1",
      "8",
      "16",  // 18-20
      "3",
      "11",  // 21, 22
      "3",   // 23 ﾌｫｰﾒｰｼｮﾝ
  };
  // The call order is the order of the groups in the text: axis, partner, the multi switch at 44,
  // box, then the three formation columns. The rate kind alternates between 1 and 2, so reading a
  // neighbouring group's kind fails.
  addRule(i, "1", true, "1");  // 24-33
  addRule(i, "2", true, "2");  // 34-43
  i.push_back("1");            // 44
  addRule(i, "3", true, "1");  // 45-54
  addRule(i, "4", true, "2");  // 55-64
  addRule(i, "5", true, "1");  // 65-74
  addRule(i, "6", true, "2");  // 75-84
  // Some values here test quoting and exact text: 95 contains double quotes and 115 has outer
  // blanks, and both must come back unchanged.
  const Items rest = {
      "8",                               // 85
      "1",      "1.5",  "40",            // 86-88
      "1",      "1",    "0.5",     "2",  // 89-92
      "1",      "90",   "\"300\"",       // 93-95 (a double quote)
      "1",      "2.5",  "99.9",          // 96-98
      "1",      "10",   "200",           // 99-101
      "1",      "1",    "1.25",    "3",  // 102-105
      "1",      "95",   "500",           // 106-108
      "2",      "1000",                  // 109, 110
      "44",                              // 111
      "2",      "1.25", "-0.5",          // 112-114
      " 5000 ",                          // 115 (blanks at both ends)
      "1",      "3",    "1",             // 116-118
  };
  i.insert(i.end(), rest.begin(), rest.end());
  // This group and item 118 form the tail that a shorter text may lack, so the group has to stay
  // last.
  addRule(i, "7", false, "1");  // 119-126
  return i;
}

// EXPECT is used because ASSERT needs a function returning void. After a refusal the test
// therefore goes on with a default record, and the reason in `why` is printed first.
TAutoHandleJoken loaded(const Items& items) {
  TAutoHandleJoken j;
  std::string why;
  EXPECT_EQ(j.SetCommaText(join(items), &why), rc::Ok) << why;
  return j;
}

// Mirrors addRule and must change with it. A group without the expected value pair must leave
// those two fields empty. The trace adds the tag to a failure, as the same lines run for seven
// groups.
void expectRule(const TTaishoUmaRule& r, const std::string& tag, bool withKitaichi, uint8_t kubun) {
  SCOPED_TRACE("rule " + tag);
  EXPECT_EQ(r.RuleNumOrder1, "1" + tag);
  EXPECT_EQ(r.RuleNumOrder2, "2" + tag);
  EXPECT_EQ(r.RitsuKubun, kubun);
  EXPECT_EQ(r.Ritsu1, "3." + tag);
  EXPECT_EQ(r.Ritsu2, "4." + tag);
  EXPECT_EQ(r.TanshoKitaichi1, withKitaichi ? "5" + tag : "");
  EXPECT_EQ(r.TanshoKitaichi2, withKitaichi ? "6" + tag : "");
  EXPECT_TRUE(r.HeikinTekichuRitsu);
  EXPECT_EQ(r.HeikinTekichuRitsuKeisu1, "0.7" + tag);
  EXPECT_EQ(r.HeikinTekichuRitsuKeisu2, "8" + tag);
}

}  // namespace

TEST(AutoHandleJoken, ItemsLandInTheirFields) {
  const TAutoHandleJoken j = loaded(fullItems());
  EXPECT_EQ(j.Reserved, "予備 の,テキスト");
  EXPECT_TRUE(j.Enabled);
  EXPECT_EQ(j.TohyoArea, 2);
  EXPECT_EQ(j.JoList, "424344");
  EXPECT_EQ(j.Track, 2);
  EXPECT_TRUE(j.KyoriRange);
  // Range limits are kept as text, so a pair is joined with a slash and compared in one go.
  EXPECT_EQ(j.Kyori1 + "/" + j.Kyori2, "1200/1800");
  // Items 8 to 11 are 1, 0, 1, 0, so two neighbouring flags read in the wrong order fail here.
  EXPECT_TRUE(j.BabaJotai1 && !j.BabaJotai2 && j.BabaJotai3 && !j.BabaJotai4);
  EXPECT_EQ(j.ShubetsuCode, 11);
  EXPECT_EQ(j.ShubetsuName, "サラ系\u3000３歳");
  EXPECT_EQ(j.JokenCode, 703);
  EXPECT_EQ(j.JokenName, "未勝利");
  EXPECT_EQ(j.JuryoCode, 3);
  EXPECT_EQ(j.JuryoName, "別定");
  EXPECT_TRUE(j.TosuRange);
  EXPECT_EQ(j.Tosu1 + "/" + j.Tosu2, "8/16");
  EXPECT_EQ(j.RaceNo1 + "/" + j.RaceNo2, "3/11");
  EXPECT_EQ(j.Hoshiki, 3);
  expectRule(j.TaishoUma.NagashiJiku, "1", true, 1);
  expectRule(j.TaishoUma.NagashiAite, "2", true, 2);
  EXPECT_TRUE(j.TaishoUma.NagashiMulti);
  expectRule(j.TaishoUma.Box, "3", true, 1);
  expectRule(j.TaishoUma.Frm[0], "4", true, 2);
  expectRule(j.TaishoUma.Frm[1], "5", true, 1);
  expectRule(j.TaishoUma.Frm[2], "6", true, 2);
  expectRule(j.TaishoUma.TsuJo, "7", false, 1);
  EXPECT_EQ(j.KakeshikiCode, Kakeshiki::Sanrentan);
  EXPECT_TRUE(j.TekichuRitsuRange);
  EXPECT_EQ(j.TekichuRitsu1 + "/" + j.TekichuRitsu2, "1.5/40");
  EXPECT_TRUE(j.HeikinTekichuRitsuEnabled && j.HeikinTekichuRitsuRange);
  EXPECT_EQ(j.HeikinTekichuRitsuKeisu1 + "/" + j.HeikinTekichuRitsuKeisu2, "0.5/2");
  EXPECT_TRUE(j.KitaichiRange);
  EXPECT_EQ(j.Kitaichi1 + "/" + j.Kitaichi2, "90/\"300\"");
  EXPECT_TRUE(j.OddsRange);
  EXPECT_EQ(j.Odds1 + "/" + j.Odds2, "2.5/99.9");
  EXPECT_TRUE(j.TekichuRitsuGokeiRange);
  EXPECT_EQ(j.TekichuRitsuGokei1 + "/" + j.TekichuRitsuGokei2, "10/200");
  EXPECT_TRUE(j.TekichuRitsuGokeiTHTREnabled && j.TekichuRitsuGokeiTHTRRange);
  EXPECT_EQ(j.TekichuRitsuGokeiTHTR1 + "/" + j.TekichuRitsuGokeiTHTR2, "1.25/3");
  EXPECT_TRUE(j.KitaichiGokeiRange);
  EXPECT_EQ(j.KitaichiGokei1 + "/" + j.KitaichiGokei2, "95/500");
  EXPECT_EQ(j.KingakuHaibun, 2);
  EXPECT_EQ(j.HaibunKingaku, "1000");
  EXPECT_EQ(j.TanshoRitsuKeisanCode, 44);
  EXPECT_EQ(j.TekichuRitsuChoseiOption, 2);
  // Coefficients are held as integers in units of 1/10000: "1.25" becomes 12500 and "-0.5" becomes
  // -5000.
  EXPECT_EQ(j.TekichuRitsuGensanKeisu, 12500);
  EXPECT_EQ(j.TekichuRitsuChoseiKeisu, -5000);
  EXPECT_EQ(j.JogenKingaku, " 5000 ");
  EXPECT_EQ(j.JogenKingakuKubun, 1);
  EXPECT_EQ(j.PatNo, 3);
  EXPECT_EQ(j.TanshoRitsuKeisanKubun, 1);
}

TEST(AutoHandleJoken, CommaTextRoundTrip) {
  const Items items = fullItems();
  const TAutoHandleJoken j = loaded(items);
  const std::string text = j.GetCommaText();
  // Comparing the split items shows that no content is lost. The next three checks fix the written
  // form: coefficients without padding zeros, quotes around items with a blank or comma, and none
  // for a full-width space.
  EXPECT_EQ(split(text), items);
  EXPECT_NE(text.find(",1.25,-0.5,\" 5000 \","), std::string::npos);
  EXPECT_NE(text.find(",サラ系\u3000３歳,"), std::string::npos);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("\"予備 の,テキスト\",1,", 0), 0u);

  TAutoHandleJoken back;
  ASSERT_EQ(back.SetCommaText(text), rc::Ok);
  EXPECT_EQ(back, j);
  bool ok1 = false, ok2 = false;
  // The two texts must also agree as CP932 bytes. Both flags are checked as well, because two
  // failed conversions could compare equal.
  EXPECT_EQ(twrt::cp932::fromUtf8(back.GetCommaText(), &ok2), twrt::cp932::fromUtf8(text, &ok1));
  EXPECT_TRUE(ok1 && ok2);

  // A cleared record writes all 127 items too.
  EXPECT_EQ(split(TAutoHandleJoken{}.GetCommaText()).size(), 127u);
}

TEST(AutoHandleJoken, OlderTextsOf118To126Items) {
  // A tail that is not complete is ignored as a whole. With 120 items, item 118 is "1" in the text
  // and still reads as 0.
  for (size_t n : {118u, 120u, 126u}) {
    SCOPED_TRACE(n);
    Items items = fullItems();
    items.resize(n);
    TAutoHandleJoken j;
    // Old values are set first, so the checks below show that the missing fields are reset and not
    // merely left alone.
    j.TanshoRitsuKeisanKubun = 2;
    j.TaishoUma.TsuJo.Ritsu1 = "old";
    ASSERT_EQ(j.SetCommaText(join(items)), rc::Ok);
    EXPECT_EQ(j.TanshoRitsuKeisanKubun, 0);
    EXPECT_EQ(j.TaishoUma.TsuJo, TTaishoUmaRule{});
    EXPECT_EQ(j.PatNo, 3);
    // This is item 84, the last one of the sixth rule group: "8" followed by tag 6.
    EXPECT_EQ(j.TaishoUma.Frm[2].HeikinTekichuRitsuKeisu2, "86");
    const Items out = split(j.GetCommaText());
    ASSERT_EQ(out.size(), 127u);
    EXPECT_EQ(Items(out.begin(), out.begin() + 118), Items(items.begin(), items.begin() + 118));
    EXPECT_EQ(out[118], "0");
    // A default rule is written as eight items, with 0 for the rate kind and the average switch
    // and empty text for the limits.
    EXPECT_EQ(Items(out.begin() + 119, out.end()), Items({"", "", "0", "", "", "0", "", ""}));
  }
}

TEST(AutoHandleJoken, RefusedTextsLeaveTheRecordAsItWas) {
  struct Case {
    const char* what;
    std::function<void(Items&)> change;
    int code;
  };
  // clang-format off
  const Case cases[] = {
      {"117 items", [](Items& i) { i.resize(117); }, rc::Invalid},
      {"one item", [](Items& i) { i.resize(1); }, rc::Invalid},
      {"byte 256", [](Items& i) { i[4] = "256"; }, rc::Invalid},
      {"byte -1", [](Items& i) { i[117] = "-1"; }, rc::Invalid},
      {"rule byte 256", [](Items& i) { i[26] = "256"; }, rc::Invalid},
      {"class code 65536", [](Items& i) { i[14] = "65536"; }, rc::Invalid},
      {"area beyond 32 bits", [](Items& i) { i[2] = "2147483648"; }, rc::Invalid},
      {"bet type no number", [](Items& i) { i[85] = "x"; }, rc::Invalid},
      {"coefficient no number", [](Items& i) { i[113] = "1,5"; }, rc::Invalid},
  };
  // clang-format on
  const TAutoHandleJoken before = loaded(fullItems());
  // The list covers too few items, numbers outside the field's range and text that is no number.
  // "1,5" stays a single item because join quotes it, so it fails as a number and not by shifting
  // the items.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Items items = fullItems();
    // Item 1 is Enabled, which is true in `before`. A reader that stored fields before meeting the
    // bad item would leave it false and fail the comparison.
    items[1] = "0";
    c.change(items);
    TAutoHandleJoken j = before;
    std::string why;
    EXPECT_EQ(j.SetCommaText(join(items), &why), c.code);
    EXPECT_EQ(j, before);
    EXPECT_FALSE(why.empty());
  }
  TAutoHandleJoken j = before;
  // A text without items gives NotFound, while one with too few items gives Invalid, so a caller
  // can tell the two apart.
  EXPECT_EQ(j.SetCommaText(""), rc::NotFound);
  EXPECT_EQ(j.SetCommaText("  "), rc::NotFound);
  EXPECT_EQ(j, before);

  // The widest values that fit.
  Items items = fullItems();
  // These sit just inside the limits refused above: 255 for a byte and 65535 for the class code.
  // The area is signed, so it takes the -1 that a byte item refuses.
  items[4] = "255";
  items[14] = "65535";
  items[2] = "-1";
  items[6] = "";  // an empty number item reads 0 where it is a number, as typed where it is text
  items[109] = "";
  TAutoHandleJoken w = loaded(items);
  EXPECT_EQ(w.Track, 255);
  EXPECT_EQ(w.JokenCode, 65535);
  EXPECT_EQ(w.TohyoArea, -1);
  EXPECT_EQ(w.KingakuHaibun, 0);
}

TEST(AutoHandleJoken, UnquotedBlanksSeparateItems) {
  // 117 items as written, 118 as read: the last one holds a blank.
  Items items = fullItems();
  items.resize(116);
  TAutoHandleJoken j;
  std::string why;
  // The 116 joined items end at index 115, so "1 3" becomes items 116 and 117 and reaches the
  // minimum of 118.
  ASSERT_EQ(j.SetCommaText(join(items) + ",1 3", &why), rc::Ok) << why;
  EXPECT_EQ(j.JogenKingakuKubun, 1);
  EXPECT_EQ(j.PatNo, 3);

  // A blank inside the racecourse item moves "300" into the track byte: refused, the record as it was.
  items = fullItems();
  // The "@" marks a place that can be found and replaced in the finished text. Putting "42 300"
  // into the items would not do, since join would quote it and keep it whole.
  items[3] = "@";
  std::string text = join(items);
  text.replace(text.find(",@,"), 3, ",42 300,");
  const TAutoHandleJoken before = loaded(fullItems());
  j = before;
  why.clear();
  EXPECT_EQ(j.SetCommaText(text, &why), rc::Invalid);
  EXPECT_EQ(j, before);
  EXPECT_NE(why.find("300"), std::string::npos) << why;
}

// A flag item other than "1" reads as false and does not refuse the text, unlike a bad number.
// loaded confirms that these three are accepted.
TEST(AutoHandleJoken, FlagsAreExactlyOne) {
  Items items = fullItems();
  items[1] = "2";
  items[5] = "true";
  items[8] = "\" 1\"";
  const TAutoHandleJoken j = loaded(items);
  EXPECT_FALSE(j.Enabled);
  EXPECT_FALSE(j.KyoriRange);
  EXPECT_FALSE(j.BabaJotai1);
}

TEST(AutoHandleJoken, Clears) {
  twrt::test::FakeClock clock(twrt::test::at(2024, 3, 31, 14, 5, 9));
  TConfig config;
  config.SelIpatNo = 4;
  // The global points at a local object, so it must be set back to null before this test ends.
  Config = &config;
  TAutoHandleJoken j = loaded(fullItems());
  const TAutoHandleJoken full = j;
  // ClearJoken keeps the six members compared next and takes PatNo from Config. The loaded PatNo
  // was 3, so the 4 can only come from SelIpatNo.
  j.ClearJoken();
  EXPECT_EQ(j.Reserved, full.Reserved);
  EXPECT_EQ(j.JoList, full.JoList);
  EXPECT_EQ(j.Hoshiki, full.Hoshiki);
  EXPECT_EQ(j.TanshoRitsuKeisanKubun, full.TanshoRitsuKeisanKubun);
  EXPECT_EQ(j.JogenKingakuKubun, full.JogenKingakuKubun);
  EXPECT_EQ(j.TaishoUma, full.TaishoUma);
  EXPECT_EQ(j.PatNo, 4);
  // Starting from a default record and copying only the kept members makes the comparison fail for
  // a field that ClearJoken forgets.
  TAutoHandleJoken expected;  // everything else empty, 0 or false
  expected.Reserved = j.Reserved;
  expected.JoList = j.JoList;
  expected.Hoshiki = j.Hoshiki;
  expected.TanshoRitsuKeisanKubun = j.TanshoRitsuKeisanKubun;
  expected.JogenKingakuKubun = j.JogenKingakuKubun;
  expected.TaishoUma = j.TaishoUma;
  expected.PatNo = 4;
  EXPECT_EQ(j, expected);
  Config = nullptr;
  // With no Config the number falls back to 0.
  j.ClearJoken();
  EXPECT_EQ(j.PatNo, 0);

  j.ClearTaishoUma();
  EXPECT_EQ(j.TaishoUma, TTaishoUmaJoken{});
  // The reset value of the racecourse list is "0", not an empty text.
  j.ResetJoList();
  EXPECT_EQ(j.JoList, "0");
}

TEST(AutoHandleJoken, DestructorClearsTheSharedReference) {
  // The copy in the inner block dies first and must leave the global alone. Only destroying the
  // object that the global points to sets it to null.
  AutoHandleJoken = new TAutoHandleJoken;
  { TAutoHandleJoken copy(*AutoHandleJoken); }
  EXPECT_NE(AutoHandleJoken, nullptr);
  delete AutoHandleJoken;
  EXPECT_EQ(AutoHandleJoken, nullptr);
}
