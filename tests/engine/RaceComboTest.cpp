/*
 * Checks the functions that fill the choice lists of the race search, using code tables in a
 * database private to each test. A list that has codes comes with an array whose entry i holds the
 * code of item i, and the blank item takes position 0. Tests that need other table contents change
 * them before the fill, which reads the table when called and closes it again, also after an
 * error. An array that is too small is logged by the racecourse fill but thrown to the caller by
 * the weight-type and class fills.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ClassRace.h"
#include "engine/ClassRaceCombo.h"
#include "frame/UnitComboList.h"
#include "support/TestDb.h"
#include "engine/EngineTestLog.h"

namespace {

// This overload and the next give lists and combo boxes the same form, so that one expected vector
// fits both.
const std::vector<std::string>& Items(const TComboList& c) { return c.Items; }

std::vector<std::string> Items(const QComboBox& c) {
  std::vector<std::string> out;
  for (int i = 0; i < c.count(); ++i) out.push_back(c.itemText(i).toStdString());
  return out;
}

struct RaceComboTest : ::testing::Test {
  // env must be declared before data, because members are built in this order and data takes its
  // directory from env.home.
  twrt::test::EngineTestLog env;
  twrt::test::TempDataModule data{env.home.app()};

  // Runs statements on the code database of this test (a connection of its own).
  void ChangeCodes(const std::vector<std::string>& sql) {
    twrt::db::Connection con("test");
    con.open(data.dbPath() + "/code.db");
    for (const auto& s : sql) con.execute(s);
    con.close();
  }
};

const std::vector<std::string> kNankan = {"", "浦和", "船橋", "大井", "川崎"};
const std::vector<std::string> kNankanCodes = {"", "42", "43", "44", "45"};
const std::vector<std::string> kJra = {"",     "札幌", "函館", "福島", "新潟", "東京",
                                       "中山", "中京", "京都", "阪神", "小倉"};
const std::vector<std::string> kJraCodes = {"", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10"};
// There is no blank in front here, unlike in the lists above; the racecourse test adds it with
// concat.
const std::vector<std::string> kChihoOthers = {"門別", "盛岡", "水沢", "金沢", "笠松", "名古屋",
                                               "園田", "姫路", "益田", "高知", "佐賀", "帯広ば"};
const std::vector<std::string> kChihoOthersCodes = {"30", "35", "36", "46", "47", "48",
                                                    "50", "51", "52", "54", "55", "83"};

}  // namespace

TEST_F(RaceComboTest, RacecoursesByArea) {
  // Codes the lists pass over, "84" itself and everything above it never appear.
  ChangeCodes({"INSERT INTO \"コンボ用競馬場コード\" VALUES ('84', 'ばんえい'), ('85', '次'), ('99', '九九')"});
  auto concat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The order follows the codes, so the four 南関東 courses 42 to 45 fall between 36 and 46.
  std::vector<std::string> chiho = concat({"", "門別", "盛岡", "水沢", "浦和", "船橋", "大井", "川崎"},
                                          {"金沢", "笠松", "名古屋", "園田", "姫路", "益田", "高知", "佐賀", "帯広ば"});
  std::vector<std::string> chihoCodes = {"",   "30", "35", "36", "42", "43", "44", "45", "46",
                                         "47", "48", "50", "51", "52", "54", "55", "83"};
  // The empty area and a name the fill does not know both give all courses, those of 中央 first.
  // Starting at begin() + 1 drops the second blank when the two lists are joined.
  struct Case {
    const char* area;
    std::vector<std::string> items;
    std::vector<std::string> codes;
  } cases[] = {
      {"中央", kJra, kJraCodes},
      {"地方", chiho, chihoCodes},
      {"南関東", kNankan, kNankanCodes},
      {"南関東以外の地方", concat({""}, kChihoOthers), concat({""}, kChihoOthersCodes)},
      {"", concat(kJra, {chiho.begin() + 1, chiho.end()}),
       concat(kJraCodes, {chihoCodes.begin() + 1, chihoCodes.end()})},
      {"その他", concat(kJra, {chiho.begin() + 1, chiho.end()}),
       concat(kJraCodes, {chihoCodes.begin() + 1, chihoCodes.end()})},
  };
  for (const Case& c : cases) {
    TComboList jomei;
    std::array<std::string, 100> codes;
    codes.fill("old");
    TRaceCombo::FillJomeiCombo(c.area, jomei, codes);
    EXPECT_EQ(Items(jomei), c.items) << c.area;
    // The blank is selected here, whereas the other fills leave ItemIndex at -1.
    EXPECT_EQ(jomei.ItemIndex, 0) << c.area;
    std::vector<std::string> expected = c.codes;
    expected.resize(codes.size());  // the other entries emptied
    EXPECT_EQ(std::vector<std::string>(codes.begin(), codes.end()), expected) << c.area;
  }
  EXPECT_TRUE(env.dialogs.prompts.empty());
  EXPECT_TRUE(env.errors().empty());
  EXPECT_FALSE(data.dm().tblKeibajoCombo.active());  // closed again
}

TEST_F(RaceComboTest, AreaChangeEmptiesTheFirstFill) {
  TComboList jomei;
  std::array<std::string, 100> codes;
  TRaceCombo::FillJomeiCombo("", jomei, codes);
  // The blank is at 0, the ten 中央 courses at 1 to 10 and the regional ones from 11 on. Code 48 is
  // the tenth of these, hence entry 20.
  EXPECT_EQ(codes[20], "48");
  TRaceCombo::FillJomeiCombo("南関東", jomei, codes);
  EXPECT_EQ(Items(jomei), kNankan);
  EXPECT_EQ(std::vector<std::string>(codes.begin(), codes.begin() + 5), kNankanCodes);
  for (size_t i = 5; i < codes.size(); ++i) EXPECT_EQ(codes[i], "") << i;
}

TEST_F(RaceComboTest, RacecourseBeyondTheCodeListIsLogged) {
  TComboList jomei;
  std::array<std::string, 3> codes;  // room for the empty item and two courses
  TRaceCombo::FillJomeiCombo("南関東", jomei, codes);
  // 大井 no longer fits. The fill keeps what it has entered, still selects the blank, closes the
  // table and reports the error in the log instead of throwing.
  EXPECT_EQ(Items(jomei), (std::vector<std::string>{"", "浦和", "船橋"}));
  EXPECT_EQ(std::vector<std::string>(codes.begin(), codes.end()), (std::vector<std::string>{"", "42", "43"}));
  EXPECT_EQ(jomei.ItemIndex, 0);
  ASSERT_EQ(env.errors().size(), 1u);
  // rfind with start 0 returns 0 only if the entry begins with this text, so the wording after 内容
  // is left open.
  EXPECT_EQ(env.errors()[0].rfind("エラー : -999\r\n処理 : レース検索 - 競馬場コンボ構成\r\n内容 : ", 0), 0u)
      << env.errors()[0];
  EXPECT_FALSE(data.dm().tblKeibajoCombo.active());
}

TEST_F(RaceComboTest, EmptyCodeTablesShowTheirMessage) {
  ChangeCodes(
      {"DELETE FROM \"コンボ用競馬場コード\"", "DELETE FROM \"競走種別コード\"", "DELETE FROM \"重量種別コード\""});
  TComboList jomei, shubetsu, juryo;
  std::array<std::string, 100> jo;
  std::array<uint8_t, 12> sh{};
  std::array<uint8_t, 5> ju{};
  sh.fill(7);
  TRaceCombo::FillJomeiCombo("中央", jomei, jo);
  TRaceCombo::FillShubetsuCombo(shubetsu, sh);
  TRaceCombo::FillJuryoCombo(juryo, ju);
  EXPECT_EQ(env.dialogs.texts(), (std::vector<std::string>{"競馬場マスタがありません", "競走種別マスタがありません",
                                                           "重量種別マスタがありません"}));
  for (const auto& p : env.dialogs.prompts) {
    EXPECT_EQ(p.type, twrt::MsgType::Error);
    EXPECT_EQ(p.buttons, twrt::MsgButtons::Ok);
  }
  for (TComboList* c : {&jomei, &shubetsu, &juryo}) {
    // The blank item is still added, but unlike after a normal fill even the racecourse list has
    // nothing selected.
    EXPECT_EQ(Items(*c), std::vector<std::string>{""});
    EXPECT_EQ(c->ItemIndex, -1);  // nothing selected
  }
  EXPECT_EQ(sh[0], 7);  // entry 0 is not written
  EXPECT_FALSE(data.dm().tblKeibajoCombo.active());
  EXPECT_FALSE(data.dm().tblShubetsu.active());
  EXPECT_FALSE(data.dm().tblJuryo.active());
}

TEST_F(RaceComboTest, RaceTypesAndWeightTypesWithTheirCodes) {
  TComboList shubetsu, juryo;
  std::array<uint8_t, 12> sh{};
  // Ten types fill entries 1 to 10, so the 99 must survive at both ends, in entries 0 and 11.
  sh.fill(99);
  TRaceCombo::FillShubetsuCombo(shubetsu, sh);
  EXPECT_EQ(Items(shubetsu),
            (std::vector<std::string>{"", "サラ系２歳", "サラ系３歳", "サラ系３歳以上", "サラ系４歳以上",
                                      "サラ障害３歳以上", "サラ障害４歳以上", "アラブ系２歳", "アラブ系３歳",
                                      "アラブ系３歳以上", "アラブ系４歳以上"}));
  EXPECT_EQ(std::vector<int>(sh.begin(), sh.end()), (std::vector<int>{99, 11, 12, 13, 14, 18, 19, 21, 22, 23, 24, 99}));
  EXPECT_EQ(shubetsu.ItemIndex, -1);

  std::array<uint8_t, 5> ju{};
  TRaceCombo::FillJuryoCombo(juryo, ju);
  EXPECT_EQ(Items(juryo), (std::vector<std::string>{"", "ハンデ", "別定", "馬齢", "定量"}));
  EXPECT_EQ(std::vector<int>(ju.begin(), ju.end()), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(juryo.ItemIndex, -1);
  EXPECT_FALSE(data.dm().tblShubetsu.active());
  EXPECT_FALSE(data.dm().tblJuryo.active());
  EXPECT_TRUE(env.dialogs.prompts.empty());
}

TEST_F(RaceComboTest, CodeFillErrorsReachTheCaller) {
  TComboList juryo, shubetsu;
  std::array<uint8_t, 4> small{};  // room for three weight types of four
  // Entries 1 to 3 take three codes and the fourth type has no place. The exception leaves the
  // partly filled list as it is, but the table must still be closed.
  EXPECT_THROW(TRaceCombo::FillJuryoCombo(juryo, small), std::out_of_range);
  EXPECT_EQ(Items(juryo), (std::vector<std::string>{"", "ハンデ", "別定", "馬齢"}));  // what fitted
  EXPECT_FALSE(data.dm().tblJuryo.active());

  // 300 does not fit into uint8_t. The array has room at entry 11, so it is the value and not the
  // position that makes the fill throw; the blank and ten types stay in the list.
  ChangeCodes({"INSERT INTO \"競走種別コード\" VALUES (300, '大', '大', '大きな種別')"});
  std::array<uint8_t, 12> sh{};
  EXPECT_THROW(TRaceCombo::FillShubetsuCombo(shubetsu, sh), std::out_of_range);
  EXPECT_EQ(shubetsu.Items.size(), 11u);  // the code above 255 never became an item
  EXPECT_FALSE(data.dm().tblShubetsu.active());
  EXPECT_TRUE(env.errors().empty());
}

TEST_F(RaceComboTest, FixedLists) {
  TComboList area, track, kakeshiki, share, kakuritsu, joken;
  TRaceCombo::FillTohyoAreaCombo(area);
  TRaceCombo::FillTrackCombo(track);
  TRaceCombo::FillKakeshikiCombo(kakeshiki);
  TRaceCombo::FillShareRitsuCombo(share);
  TRaceCombo::FillKakuritsuCombo(kakuritsu);
  std::array<int32_t, 31> codes;
  // The -5 marks entries the fill does not write; its seven items use entries 0 to 6.
  codes.fill(-5);
  TRaceCombo::FillJokenCombo(joken, codes);
  struct Case {
    TComboList* list;
    std::vector<std::string> items;
  } cases[] = {
      {&area, {"中央", "地方", "南関東", "南関東以外の地方"}},
      {&track, {"", "芝", "ダート", "障害"}},
      {&kakeshiki, {"単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単"}},
      {&share, {"単勝シェア率", "馬連シェア率", "馬単シェア率", "３連複シェア率", "３連単シェア率"}},
      {&kakuritsu, {"血統確率", "インブリード確率", "馬番確率", "騎手確率", "時計確率", "ブレンド確率"}},
      {&joken, {"", "１勝クラス", "２勝クラス", "３勝クラス", "新馬", "未勝利", "オープン"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Items(*c.list), c.items);
    EXPECT_EQ(c.list->ItemIndex, -1);
  }
  // The class codes of the race table, not those of the condition files; entries above 6 untouched.
  EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.begin() + 8),
            (std::vector<int32_t>{0, 5, 10, 16, 701, 703, 999, -5}));
  EXPECT_EQ(std::find(joken.Items.begin(), joken.Items.end(), "オープン") - joken.Items.begin(), 6);

  // Filling again first empties the list.
  TRaceCombo::FillTrackCombo(track);
  EXPECT_EQ(track.Items.size(), 4u);

  // Seven codes are needed but there is room for six. This fill throws before touching the list,
  // so "keep" remains, in contrast to the weight types, where a partial list stays.
  std::array<int32_t, 6> few{};
  TComboList other;
  other.Items = {"keep"};
  EXPECT_THROW(TRaceCombo::FillJokenCombo(other, few), std::out_of_range);
  EXPECT_EQ(Items(other), std::vector<std::string>{"keep"});
}

TEST_F(RaceComboTest, TrackNames) {
  // Only 1 to 3 have a name here; 0, the next value 4 and the uint8_t maximum 255 all give ＊.
  const std::pair<int, const char*> cases[] = {{0, "＊"},   {1, "芝"}, {2, "ダート"},
                                               {3, "障害"}, {4, "＊"}, {255, "＊"}};
  for (auto [code, name] : cases) EXPECT_EQ(TRaceCombo::GetTrackName(static_cast<uint8_t>(code)), name) << code;
  // The windows reach the fills through the race class.
  EXPECT_EQ(TRace::GetTrackName(2), "ダート");
}

// The windows put the lists into their boxes with the frame's helper.
TEST_F(RaceComboTest, FillsRaiseNoChangeSignals) {
  QComboBox area, jomei;
  TComboList areas, courses;
  TRaceCombo::FillTohyoAreaCombo(areas);
  twrt::setComboList(area, areas);
  area.setCurrentIndex(2);
  // The spies are attached after the first fill and the choice of index 2, so that they count only
  // what follows.
  QSignalSpy areaChanged(&area, &QComboBox::currentIndexChanged);
  QSignalSpy jomeiChanged(&jomei, &QComboBox::currentIndexChanged);
  std::array<std::string, 100> codes;
  TRaceCombo::FillJomeiCombo(area.currentText().toStdString(), courses, codes);
  twrt::setComboList(jomei, courses);
  // Refilling moves the box from index 2 to -1. Qt would normally signal that change, so
  // setComboList has to keep it quiet.
  twrt::setComboList(area, areas);
  EXPECT_EQ(areaChanged.count(), 0);
  EXPECT_EQ(jomeiChanged.count(), 0);
  EXPECT_EQ(Items(jomei), kNankan);
  // The box takes over ItemIndex of its list: 0 for the courses, -1 for the areas.
  EXPECT_EQ(jomei.currentIndex(), 0);
  EXPECT_EQ(area.currentIndex(), -1);  // the refilled area list has nothing chosen
}
