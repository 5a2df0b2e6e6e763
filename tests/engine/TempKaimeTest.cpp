/*
 * Checks the list of candidate bets: adding entries, choosing among them by rule and upper amount,
 * sorting, and splitting stakes. Lists are built by listOf() from short rows, and since sorting
 * moves whole entries, the tests follow them by their first horse number or their hit rate. Count
 * and GokeiKingaku have to agree with the entries after each step, and a refused or failed
 * addition must leave both as they were. Where an EngineTestLog is set up, the tests also tell
 * plain refusals, which log nothing, from failures that are logged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/ClassTempKaime.h"
#include "engine/EngineTestLog.h"
#include "frame/ClassErrorLog.h"
#include "platform/ResultCodes.h"

using twrt::test::EngineTestLog;

namespace {

// One row of arguments for AddKaime, in its order. The odds are given in tenths, so 53 stands for
// 5.3, and 0 is used for entries without odds.
struct Cand {
  uint8_t daiyo;
  Kakeshiki k;
  uint8_t h1, h2, h3;
  double rate;
  int64_t tenths;
  int64_t amount;
};

// The list is kept on the heap because it holds its whole capacity of entries inside itself.
// Clear() comes before the first addition, as in the other tests that build a list.
std::unique_ptr<TTempKaime> listOf(const std::vector<Cand>& cands) {
  auto t = std::make_unique<TTempKaime>();
  t->Clear();
  for (const auto& c : cands)
    EXPECT_EQ(t->AddKaime(c.daiyo, c.k, c.h1, c.h2, c.h3, c.rate, c.tenths, twrt::Yen(c.amount)), rc::Ok);
  return t;
}

// Uma1 of the entries in use, in list order (the tests tag entries by it).
std::vector<int> tags(const TTempKaime& t) {
  std::vector<int> v;
  for (int i = 0; i < t.Count; ++i) v.push_back(t.Kaime[i].Uma1);
  return v;
}

// Follows the current order of the list, so after a choice by hit rate the tags come out highest
// rate first.
std::vector<int> chosenTags(const TTempKaime& t) {
  std::vector<int> v;
  for (int i = 0; i < t.Count; ++i)
    if (t.Kaime[i].Sentaku) v.push_back(t.Kaime[i].Uma1);
  return v;
}

std::vector<int64_t> stakes(const TTempKaime& t) {
  std::vector<int64_t> v;
  for (int i = 0; i < t.Count; ++i) v.push_back(t.Kaime[i].Kingaku.value);
  return v;
}

Cand tansho(uint8_t h, double rate, int64_t tenths, int64_t amount) {
  return {0, Kakeshiki::Tansho, h, 0, 0, rate, tenths, amount};
}

}  // namespace

TEST(TempKaime, AddKaimeFillsTheNextEntry) {
  auto t = listOf({{0, Kakeshiki::Umatan, 3, 12, 0, 4.25, 53, 250}, {1, Kakeshiki::Sanrentan, 1, 2, 3, 0.5, 0, 300}});
  ASSERT_EQ(t->Count, 2);
  const auto& e = t->Kaime[0];
  EXPECT_EQ(e.Sentaku, 0);
  EXPECT_EQ(e.Daiyo, 0);
  EXPECT_EQ(e.Kakeshiki, Kakeshiki::Umatan);
  EXPECT_EQ(e.Uma1, 3);
  EXPECT_EQ(e.Uma2, 12);
  EXPECT_EQ(e.Uma3, 0);
  EXPECT_DOUBLE_EQ(e.TekichuRitsu, 4.25);
  // The odds are held in ten-thousandths: 53 tenths x 1000 = 53000, which reads as 5.3.
  EXPECT_EQ(e.Odds.raw, 53000);
  EXPECT_DOUBLE_EQ(e.Odds.Real(), 5.3);
  // Kosu counts whole units of 100 yen, so a stake of 250 gives 2, while Kingaku keeps the full
  // 250.
  EXPECT_EQ(e.Kosu, 2);
  EXPECT_EQ(e.Kingaku.value, 250);
  EXPECT_EQ(t->Kaime[1].Daiyo, 1);
  EXPECT_EQ(t->GokeiKingaku.value, 550);
  EXPECT_EQ(t->Kaime[2].Kakeshiki, Kakeshiki::None);  // entries after the count stay empty

  t->Clear();
  EXPECT_EQ(t->Count, 0);
  EXPECT_EQ(t->GokeiKingaku.value, 0);
  EXPECT_EQ(t->Kaime[0].Uma1, 0);
  EXPECT_EQ(t->Kaime[0].Odds.raw, 0);
}

TEST(TempKaime, BadArgumentsChangeNothing) {
  auto t = listOf({tansho(1, 10, 30, 100)});
  // Each row has one wrong argument and is otherwise valid: no bet type, an unknown type, a
  // substitute flag above 1, a hit rate that is NaN or infinite, negative odds, a negative stake.
  const Cand bad[] = {
      {0, Kakeshiki::None, 1, 0, 0, 1, 30, 100},
      {0, static_cast<Kakeshiki>(9), 1, 0, 0, 1, 30, 100},
      {2, Kakeshiki::Tansho, 1, 0, 0, 1, 30, 100},
      {0, Kakeshiki::Tansho, 1, 0, 0, std::numeric_limits<double>::quiet_NaN(), 30, 100},
      {0, Kakeshiki::Tansho, 1, 0, 0, std::numeric_limits<double>::infinity(), 30, 100},
      {0, Kakeshiki::Tansho, 1, 0, 0, 1, -1, 100},
      {0, Kakeshiki::Tansho, 1, 0, 0, 1, 30, -100},
  };
  for (const auto& c : bad)
    EXPECT_EQ(t->AddKaime(c.daiyo, c.k, c.h1, c.h2, c.h3, c.rate, c.tenths, twrt::Yen(c.amount)), rc::Invalid);
  EXPECT_EQ(t->Count, 1);
  EXPECT_EQ(t->GokeiKingaku.value, 100);
}

TEST(TempKaime, The5001stCandidateIsRefused) {
  EngineTestLog env;
  auto t = std::make_unique<TTempKaime>();
  t->Clear();
  // The remainder keeps the horse number between 1 and 18 however long the list gets.
  for (int i = 0; i < kTempKaimeCapacity; ++i)
    ASSERT_EQ(t->AddKaime(0, Kakeshiki::Sanrentan, 1 + i % 18, 2, 3, 0.01, 1000, twrt::Yen(100)), rc::Ok);
  EXPECT_EQ(t->AddKaime(0, Kakeshiki::Tansho, 7, 0, 0, 50, 20, twrt::Yen(100)), rc::ListFull);
  EXPECT_EQ(t->Count, kTempKaimeCapacity);
  EXPECT_EQ(t->GokeiKingaku.value, 100 * kTempKaimeCapacity);
  // The array has at least one entry beyond the capacity. It must stay empty, which shows that the
  // refused candidate was not written there.
  EXPECT_EQ(t->Kaime[kTempKaimeCapacity].Kakeshiki, Kakeshiki::None);
  EXPECT_TRUE(env.errors().empty());
}

TEST(TempKaime, AnOverflowIsALoggedException) {
  EngineTestLog env;
  auto t = listOf({tansho(1, 10, 30, 100)});
  // Two different overflows: these odds fit as tenths but not after the scaling by 1000. In the
  // second call the stake itself fits, but adding it to the 100 already in the total does not.
  EXPECT_EQ(t->AddKaime(0, Kakeshiki::Tansho, 2, 0, 0, 1, std::numeric_limits<int64_t>::max() / 10, twrt::Yen(100)),
            rc::Exception);
  EXPECT_EQ(t->AddKaime(0, Kakeshiki::Tansho, 2, 0, 0, 1, 30, twrt::Yen(std::numeric_limits<int64_t>::max())),
            rc::Exception);
  EXPECT_EQ(t->Count, 1);
  EXPECT_EQ(t->GokeiKingaku.value, 100);
  ASSERT_EQ(env.errors().size(), 2u);
  EXPECT_NE(env.errors()[0].find("エラー : -999\r\n処理 : テンポラリ買い目クラス - 買い目追加\r\n内容 : "),
            std::string::npos);
}

TEST(TempKaime, ChoiceByRule) {
  // Hit rates 30, 20, 10 in list order with stakes 500, 600, 100: total 1200.
  const std::vector<Cand> base = {tansho(1, 30, 20, 500), tansho(2, 20, 30, 600), tansho(3, 10, 50, 100)};
  struct Case {
    bool limit;
    int rule;
    int64_t upper;
    int result;
    std::vector<int> chosen;
  };
  // Rule 0 takes the whole list or nothing: the total of 1200 passes at 1200 and fails at 1199.
  // Rule 1 takes entries from the highest hit rate down until the next would pass the limit. At
  // 1000, 500 + 600 = 1100 is too much and the choice ends there. Choosing nothing is still Ok,
  // but an unknown rule under a limit is Invalid.
  const Case cases[] = {
      {false, 0, 0, rc::Ok, {1, 2, 3}},   {false, 7, 0, rc::Ok, {1, 2, 3}},  // without a limit the rule does not matter
      {true, 0, 1200, rc::Ok, {1, 2, 3}}, {true, 0, 1199, rc::Ok, {}},
      {true, 1, 1000, rc::Ok, {1}},  // stops at the second though the third would fit
      {true, 1, 1100, rc::Ok, {1, 2}},    {true, 1, 1200, rc::Ok, {1, 2, 3}},
      {true, 1, 499, rc::Ok, {}},         {true, 2, 5000, rc::Invalid, {}},
  };
  for (const auto& c : cases) {
    // Each case gets a new list, since a choice marks the entries and may reorder them.
    auto t = listOf(base);
    EXPECT_EQ(t->ChushutsuKaime(c.limit, c.rule, twrt::Yen(c.upper)), c.result) << c.rule << " " << c.upper;
    EXPECT_EQ(chosenTags(*t), c.chosen) << c.rule << " " << c.upper;
    EXPECT_EQ(t->SentakuCount, static_cast<int>(c.chosen.size()));
  }
  auto empty = std::make_unique<TTempKaime>();
  empty->Clear();
  EXPECT_EQ(empty->ChushutsuKaime(false, 0, twrt::Yen(0)), rc::NotFound);
}

TEST(TempKaime, ChoiceByHitRateSortsStablyHighestFirst) {
  auto t = listOf({tansho(1, 5, 20, 100), tansho(2, 10, 20, 100), tansho(3, 5, 20, 100), tansho(4, 20, 20, 100),
                   tansho(5, 10, 20, 100), tansho(6, 5, 20, 100)});
  // Four stakes of 100 reach the limit exactly. The rates 5, 10, 5, 20, 10, 5 sort to 20, 10, 10,
  // 5, 5, 5, and equal rates keep the order in which they were added, so of the three fives only
  // horse 1 is taken.
  ASSERT_EQ(t->ChushutsuKaime(true, 1, twrt::Yen(400)), rc::Ok);
  EXPECT_EQ(tags(*t), (std::vector<int>{4, 2, 5, 1, 3, 6}));
  EXPECT_EQ(chosenTags(*t), (std::vector<int>{4, 2, 5, 1}));

  auto same = listOf({tansho(9, 1, 20, 100), tansho(8, 1, 20, 100), tansho(7, 1, 20, 100)});
  same->SortByTekichuRitsu();
  EXPECT_EQ(tags(*same), (std::vector<int>{9, 8, 7}));
}

TEST(TempKaime, ChoiceCountsSubstitutes) {
  auto t = listOf(
      {{1, Kakeshiki::Umatan, 1, 0, 0, 30, 0, 500}, tansho(2, 20, 30, 600), {1, Kakeshiki::Wide, 3, 0, 0, 10, 0, 100}});
  // 500 + 600 = 1100 meets the limit, so the last entry stays out. Of the two chosen only the
  // first is a substitute.
  ASSERT_EQ(t->ChushutsuKaime(true, 1, twrt::Yen(1100)), rc::Ok);
  EXPECT_EQ(t->SentakuCount, 2);
  EXPECT_EQ(t->SentakuDaiyoCount, 1);
  ASSERT_EQ(t->ChushutsuKaime(false, 0, twrt::Yen(0)), rc::Ok);  // a second choice starts afresh
  EXPECT_EQ(t->SentakuCount, 3);
  EXPECT_EQ(t->SentakuDaiyoCount, 2);
  // The total of 1200 is over 10, so rule 0 takes nothing, and both counts must drop back from the
  // earlier choice.
  ASSERT_EQ(t->ChushutsuKaime(true, 0, twrt::Yen(10)), rc::Ok);
  EXPECT_EQ(t->SentakuCount, 0);
  EXPECT_EQ(t->SentakuDaiyoCount, 0);
}

// A leg above 99 takes three digits in the text, so it sorts by its text and not by its value.
TEST(TempKaime, SortByUmabanWritesThreeDigitsAboveNinetyNine) {
  auto t = listOf({{0, Kakeshiki::Sanrentan, 99, 1, 2, 1, 50, 100},
                   {0, Kakeshiki::Sanrentan, 100, 1, 2, 2, 50, 100},
                   {0, Kakeshiki::Sanrentan, 5, 200, 7, 3, 50, 100},
                   {0, Kakeshiki::Sanrentan, 5, 20, 8, 4, 50, 100}});
  t->SortByUmaban();
  // The hit rates 1 to 4 serve as tags here, because two entries share the same first horse.
  std::vector<double> rates;
  for (int i = 0; i < t->Count; ++i) rates.push_back(t->Kaime[i].TekichuRitsu);
  // "0520007" < "052008" < "1000102" < "990102"
  EXPECT_EQ(rates, (std::vector<double>{3, 4, 2, 1}));
}

TEST(TempKaime, SortByUmabanUsesTheTwoDigitText) {
  // With two digits per horse, "0102" comes before "0110", so 1>2 precedes 1>10. Without the
  // leading zeros "110" would sort before "12". The two entries for 1>2 differ in rate and stake,
  // which shows that their order is kept.
  auto t = listOf({{0, Kakeshiki::Umatan, 3, 1, 0, 1, 50, 100},
                   {0, Kakeshiki::Umatan, 1, 10, 0, 2, 50, 100},
                   {0, Kakeshiki::Umatan, 1, 2, 0, 3, 50, 100},
                   {0, Kakeshiki::Umatan, 2, 1, 0, 4, 50, 100},
                   {0, Kakeshiki::Umatan, 1, 2, 0, 5, 50, 200}});
  t->SortByUmaban();
  std::vector<std::string> keys;
  std::vector<double> rates;
  for (int i = 0; i < t->Count; ++i) {
    keys.push_back(std::to_string(t->Kaime[i].Uma1) + ">" + std::to_string(t->Kaime[i].Uma2));
    rates.push_back(t->Kaime[i].TekichuRitsu);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"1>2", "1>2", "1>10", "2>1", "3>1"}));
  EXPECT_EQ(rates, (std::vector<double>{3, 5, 2, 4, 1}));  // whole entries move; equal keys keep their order
  EXPECT_EQ(t->GokeiKingaku.value, 600);
}

TEST(TempKaime, KingakuHaibunModes) {
  EngineTestLog env;
  const std::vector<Cand> base = {tansho(1, 5, 25, 0), tansho(2, 0.5, 40, 0), tansho(3, 12.34, 100, 0)};
  struct Case {
    int mode;
    int64_t value;
    int result;
    std::vector<int64_t> stakes;
    int64_t total;
  };
  // Mode 0 stakes the value on each entry. Mode 1 follows the hit rate: 1000 x 12.34 / 100 =
  // 123.4, cut to 123 units, gives 12300. Mode 2 shares the value out so that payouts come close:
  // 1100 x 2.5 = 2750, 600 x 4 = 2400, 300 x 10 = 3000. It needs at least 100 for each entry, so
  // 300 works for three and 299 does not.
  const Case cases[] = {
      {0, 300, rc::Ok, {300, 300, 300}, 900},
      {1, 100, rc::Ok, {500, 100, 1200}, 1800},  // floor(value x rate / 100) x 100, at least 100
      {1, 1000, rc::Ok, {5000, 500, 12300}, 17800},
      {2, 2000, rc::Ok, {1100, 600, 300}, 2000},
      {2, 2050, rc::Ok, {1100, 600, 300}, 2000},  // the total is what is really staked
      {2, 300, rc::Ok, {100, 100, 100}, 300},
      {2, 299, rc::Invalid, {0, 0, 0}, 0},
      {0, 0, rc::Invalid, {0, 0, 0}, 0},
      {1, -100, rc::Invalid, {0, 0, 0}, 0},
      {3, 1000, rc::Invalid, {0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    auto t = listOf(base);
    EXPECT_EQ(t->KingakuHaibun(c.mode, twrt::Yen(c.value)), c.result) << c.mode << " " << c.value;
    EXPECT_EQ(stakes(*t), c.stakes) << c.mode << " " << c.value;
    EXPECT_EQ(t->GokeiKingaku.value, c.total) << c.mode << " " << c.value;
    // The unit count must follow the new stake, and it has to agree after a refused split as well.
    for (int i = 0; i < t->Count; ++i) EXPECT_EQ(t->Kaime[i].Kosu, t->Kaime[i].Kingaku.value / 100);
  }
  auto empty = std::make_unique<TTempKaime>();
  empty->Clear();
  EXPECT_EQ(empty->KingakuHaibun(2, twrt::Yen(1000)), rc::NotFound);
  // Invalid arguments and an empty list are answered by the result code alone, without a log
  // entry.
  EXPECT_TRUE(env.errors().empty());
}

TEST(TempKaime, EqualPayoutThenUpperAmountSeesTheRealTotal) {
  EngineTestLog env;
  auto t = listOf({tansho(1, 30, 25, 0), tansho(2, 20, 40, 0), tansho(3, 10, 100, 0)});
  // Only 2000 of the 2050 can be staked in units of 100. Had the list kept 2050 as its total, the
  // limit of 2000 in the next step would refuse all three entries.
  ASSERT_EQ(t->KingakuHaibun(2, twrt::Yen(2050)), rc::Ok);
  ASSERT_EQ(t->ChushutsuKaime(true, 0, twrt::Yen(2000)), rc::Ok);
  EXPECT_EQ(t->SentakuCount, 3);
}

TEST(TempKaime, EqualPayoutLeavesOddsZeroEntriesOut) {
  EngineTestLog env;
  auto t = listOf(
      {tansho(1, 30, 25, 0), {1, Kakeshiki::Umatan, 5, 0, 0, 9, 0, 700}, tansho(2, 20, 40, 0), tansho(3, 10, 100, 0)});
  // The entry without odds has no payout to level, so its old stake of 700 becomes 0 and is no
  // longer in the total. The other three share the 2000 as if it were not there.
  ASSERT_EQ(t->KingakuHaibun(2, twrt::Yen(2000)), rc::Ok);
  EXPECT_EQ(stakes(*t), (std::vector<int64_t>{1100, 0, 600, 300}));
  EXPECT_EQ(t->GokeiKingaku.value, 2000);
  EXPECT_TRUE(env.errors().empty());
}

TEST(TempKaime, AFailedSplitKeepsTheStakes) {
  EngineTestLog env;
  // Neither entry has odds, so mode 2 finds nothing to split on. Unlike a bad argument this is
  // logged, and the old stakes remain.
  auto t = listOf({{1, Kakeshiki::Umatan, 1, 0, 0, 9, 0, 700}, {1, Kakeshiki::Wide, 2, 0, 0, 9, 0, 300}});
  EXPECT_EQ(t->KingakuHaibun(2, twrt::Yen(1000)), rc::Invalid);
  EXPECT_EQ(stakes(*t), (std::vector<int64_t>{700, 300}));
  EXPECT_EQ(t->GokeiKingaku.value, 1000);
  ASSERT_EQ(env.errors().size(), 1u);
  EXPECT_NE(env.errors()[0].find("配分すべき買い目がありません"), std::string::npos);

  // Half the largest value plus one fits for one entry, but twice that overflows the total. No
  // entry may have taken the new stake when this is noticed.
  EXPECT_EQ(t->KingakuHaibun(0, twrt::Yen(std::numeric_limits<int64_t>::max() / 2 + 1)), rc::Exception);
  EXPECT_EQ(stakes(*t), (std::vector<int64_t>{700, 300}));
  EXPECT_EQ(t->GokeiKingaku.value, 1000);
  ASSERT_EQ(env.errors().size(), 2u);
  EXPECT_NE(env.errors()[1].find("処理 : テンポラリ買い目クラス - 金額配分"), std::string::npos);
}

TEST(TempKaime, ClearEmptiesEveryEntryFilledSinceTheLastClear) {
  auto t = std::make_unique<TTempKaime>();
  auto isEmpty = [](const _TempKaimeWork& e) {
    return e.Sentaku == 0 && e.Daiyo == 0 && e.Kakeshiki == Kakeshiki::None && e.Uma1 == 0 && e.Uma2 == 0 &&
           e.Uma3 == 0 && e.TekichuRitsu == 0 && e.Odds == OddsFixed4{} && e.Kosu == 0 && e.Kingaku == twrt::Yen{};
  };
  // Forty entries are cleared, then a single one is added and cleared. The second Clear sees a
  // count of 1, so anything the first one left further back would still be there at the end.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(t->AddKaime(0, Kakeshiki::Umatan, 1, 2, 0, 5, 123, twrt::Yen(300)), rc::Ok);
  ASSERT_EQ(t->ChushutsuKaime(false, 0, twrt::Yen{}), rc::Ok);
  t->Clear();
  ASSERT_EQ(t->AddKaime(0, Kakeshiki::Tansho, 7, 0, 0, 10, 25, twrt::Yen(100)), rc::Ok);
  t->Clear();
  // Entries written directly behind a count set by hand are emptied as well.
  t->Count = 3;
  // These entries did not come through AddKaime, so Clear has to go by Count too and not only by
  // what was added.
  for (int i = 0; i < 3; ++i) t->Kaime[static_cast<std::size_t>(i)].Uma1 = 9;
  t->Clear();
  // Goes through the whole array and not just the entries up to Count, so leftovers anywhere are
  // found.
  for (const _TempKaimeWork& e : t->Kaime) ASSERT_TRUE(isEmpty(e));
  EXPECT_EQ(t->Count, 0);
  EXPECT_EQ(t->SentakuCount, 0);
  EXPECT_EQ(t->GokeiKingaku, twrt::Yen{});
}
