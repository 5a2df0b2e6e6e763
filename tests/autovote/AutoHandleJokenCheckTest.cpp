/*
 * Checks the rules that accept or refuse a condition, bet type against style and course list
 * against calculation code, comparing refusals by their full text. A separate part turns named
 * account slots into a choice list and finds the entry to select.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autovote/UnitAutoHandleJokenCheck.h"
#include "frame/ClassConfig.h"
#include "platform/ResultCodes.h"
#include "support/TempHome.h"

namespace {

const std::string kTanFuku = "単勝・複勝のいずれかで使用可能です";
const std::string kNagashi = "馬連・ワイド・馬単・３連単のいずれかで使用可能です。";
const std::string kBox = "馬連・ワイド・馬単・３連複・３連単のいずれかで使用可能です。";

}  // namespace

TEST(AutoHandleJokenCheck, StyleAgainstBetType) {
  struct Case {
    int kakeshiki, hoshiki;
    bool fromButton;
    std::string warning;  // empty: accepted
  };
  // Bet type 3 with style 0 passes unless the check comes from the button. Bet type 6 is refused
  // for style 1 but passes for style 2.
  const std::vector<Case> cases = {
      {0, 0, false, ""},      {3, 0, false, ""},       {3, 0, true, kTanFuku}, {1, 0, true, ""},
      {2, 1, false, kNagashi}, {6, 1, false, kNagashi}, {3, 1, false, ""},     {7, 1, true, ""},
      {0, 2, false, kBox},    {2, 3, false, kBox},     {6, 2, false, ""},     {3, 3, false, ""},
  };
  for (const Case& c : cases) {
    const TJokenResult r = CheckKakeshikiHoshiki(c.kakeshiki, c.hoshiki, c.fromButton);
    EXPECT_EQ(r.Message, c.warning) << c.kakeshiki << "/" << c.hoshiki;
    EXPECT_EQ(r.Code, c.warning.empty() ? rc::Ok : rc::Invalid);
    if (!c.warning.empty()) {
      EXPECT_EQ(r.Item, 85);
    }
  }
}

TEST(AutoHandleJokenCheck, ABValueNeedsAJraOrNankanCourse) {
  TAutoHandleJoken j;
  j.TanshoRitsuKeisanCode = 46;
  // One fitting course is enough: 464705 passes through 05, although 46 and 47 alone are refused.
  for (const auto& [list, ok] : std::vector<std::pair<std::string, bool>>{
           {"4647", false}, {"", false}, {"44", true}, {"464705", true}, {"30", false}}) {
    j.JoList = list;
    const TJokenResult r = CheckABJo(j);
    EXPECT_EQ(r.ok(), ok) << list;
    if (!ok) {
      EXPECT_EQ(r.Message, "AB値は中央または南関東の競馬場を指定してください。");
    }
  }
  // The list refused above passes with code 44, so the course rule depends on the calculation
  // code.
  j.JoList = "4647";
  j.TanshoRitsuKeisanCode = 44;
  EXPECT_TRUE(CheckABJo(j).ok());
}

TEST(AutoHandleJokenCheck, AccountChoicesCarryTheirSlot) {
  twrt::test::TempHome home;
  TConfig config;
  config.IpatCode[0].Name = "一番";
  config.IpatCode[2].Name = "三番";
  // Slots without a name are left out, and a slot number is the array index plus one, so
  // IpatCode[2] becomes slot 3 at position 1.
  const std::vector<TPatChoice> choices = PatChoices(config);
  EXPECT_EQ(choices, (std::vector<TPatChoice>{{1, "一番"}, {3, "三番"}}));
  EXPECT_EQ(PatChoiceIndex(choices, 3), 1);
  EXPECT_EQ(PatChoiceIndex(choices, 2), -1);

  config.SelIpatNo = 3;
  config.SelRakutenNo = 1;
  EXPECT_EQ(SelectedPatIndex(choices, 0, config), 1);
  EXPECT_EQ(SelectedPatIndex(choices, 1, config), 0);
  // Slot 0 matches no entry and falls back to the first one; an empty list gives -1.
  config.SelIpatNo = 0;
  EXPECT_EQ(SelectedPatIndex(choices, 0, config), 0);
  EXPECT_EQ(SelectedPatIndex({}, 0, config), -1);
}
