/*
 * Checks how THaibun splits a budget over selected bets so that their payouts come out about
 * equal. SetCount makes the list, SetItem gives selection and odds, HaibunHaraimodoshi works out
 * the stakes and GetKingaku reads them. Stakes are multiples of 100 yen, and 100 yen is the
 * minimum for a selected item. A split that cannot be made returns a code, logs an entry and
 * leaves the stakes at zero, while a bad index throws.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "engine/ClassHaibun.h"
#include "engine/EngineTestLog.h"
#include "frame/ClassErrorLog.h"
#include "platform/ResultCodes.h"

using twrt::test::EngineTestLog;

namespace {

const char* const kProcess = "資金配分クラス - 均等払戻配分";

// The entry is built by TErrorLog itself, so the tests depend on the code, process name and
// content but not on the layout.
std::string errorEntry(int code, const std::string& content) {
  return TErrorLog::ErrorText(code, kProcess, content, "");
}

THaibun filled(const std::vector<double>& odds) {
  THaibun h;
  h.SetCount(static_cast<int>(odds.size()));
  for (size_t i = 0; i < odds.size(); ++i) h.SetItem(static_cast<int>(i), true, odds[i]);
  return h;
}

std::vector<int64_t> amounts(const THaibun& h) {
  std::vector<int64_t> a;
  for (int i = 0; i < h.Count(); ++i) a.push_back(h.GetKingaku(i).value);
  return a;
}

}  // namespace

TEST(Haibun, EqualPayoutTable) {
  struct Case {
    std::vector<double> odds;
    int64_t budget;
    int result;
    std::vector<int64_t> expected;
    const char* error;  // content of the error entry, or nullptr
  };
  // Three selected items need 3 x 100 yen, so 300 just works and 299 fails. In the second case 600
  // x 1.5 and 300 x 3.0 both pay 900, while the minimum stake at 50.0 already pays 5000.
  const Case cases[] = {
      {{2.5, 4.0, 10.0}, 2000, rc::Ok, {1100, 600, 300}, nullptr},
      {{1.5, 3.0, 50.0}, 1000, rc::Ok, {600, 300, 100}, nullptr},   // the long shot keeps the minimum
      {{2.5, 4.0, 10.0}, 2050, rc::Ok, {1100, 600, 300}, nullptr},  // 50 yen stay unspent
      {{2.5, 4.0, 10.0}, 300, rc::Ok, {100, 100, 100}, nullptr},
      {{2.5, 4.0, 10.0}, 299, rc::Invalid, {0, 0, 0}, "配分資金不足です"},
      {{3.0, 3.0, 3.0}, 400, rc::Ok, {200, 100, 100}, nullptr},  // equal payouts: the first item wins
      {{5.3, 5.3}, 1100, rc::Ok, {600, 500}, nullptr},
      {{2.0}, 1000, rc::Ok, {1000}, nullptr},
  };
  for (const auto& c : cases) {
    // The log is new for each case, so the entry count below belongs to this split alone.
    EngineTestLog env;
    THaibun h = filled(c.odds);
    EXPECT_EQ(h.HaibunHaraimodoshi(twrt::Yen(c.budget)), c.result) << c.budget;
    EXPECT_EQ(amounts(h), c.expected) << c.budget;
    if (c.error) {
      ASSERT_EQ(env.errors().size(), 1u);
      EXPECT_EQ(env.errors()[0], errorEntry(rc::Invalid, c.error));
      EXPECT_EQ(env.dialogs.texts().size(), 1u);  // the event log's own error box
    } else {
      EXPECT_TRUE(env.errors().empty()) << c.budget;
    }
  }
}

TEST(Haibun, PayoutsComeOutAboutEqual) {
  EngineTestLog env;
  const std::vector<double> odds = {2.5, 4.0, 10.0};
  THaibun h = filled(odds);
  ASSERT_EQ(h.HaibunHaraimodoshi(twrt::Yen(2000)), rc::Ok);
  std::vector<double> payouts;
  for (int i = 0; i < 3; ++i) payouts.push_back(static_cast<double>(h.GetKingaku(i).value) * odds[i]);
  // Exact comparison of doubles works here because 2.5, 4.0 and 10.0 have exact binary forms: 1100
  // x 2.5 = 2750, 600 x 4 = 2400 and 300 x 10 = 3000.
  EXPECT_EQ(payouts, (std::vector<double>{2750, 2400, 3000}));
  EXPECT_EQ(h.GetGokeiKingaku(), twrt::Yen(2000));
}

TEST(Haibun, UnselectedAndOddsZeroItemsStayOut) {
  EngineTestLog env;
  THaibun h;
  h.SetCount(5);
  h.SetItem(0, true, 2.5);
  h.SetItem(1, false, 3.0);
  h.SetItem(2, true, 4.0);
  h.SetItem(3, true, 0);  // odds 0 clears the flag
  h.SetItem(4, true, 10.0);
  h.SetItem(4, true, -1);  // and leaves the odds as they were
  EXPECT_EQ(h.Item(3).Sentaku, 0);
  EXPECT_EQ(h.Item(4).Sentaku, 0);
  EXPECT_DOUBLE_EQ(h.Item(4).Odds, 10.0);
  // Valid odds with the flag set bring the item back into the split.
  h.SetItem(4, true, 10.0);
  ASSERT_EQ(h.HaibunHaraimodoshi(twrt::Yen(2000)), rc::Ok);
  // The stakes equal those of a list with only these three items. Items left out keep their index
  // and get 0.
  EXPECT_EQ(amounts(h), (std::vector<int64_t>{1100, 0, 600, 0, 300}));
}

TEST(Haibun, NothingSelectedFails) {
  EngineTestLog env;
  THaibun h;
  h.SetCount(2);
  h.SetItem(0, false, 2.0);
  // Marked as selected, but odds of 0 clear the mark, so neither item counts.
  h.SetItem(1, true, 0);
  EXPECT_EQ(h.HaibunHaraimodoshi(twrt::Yen(10000)), rc::Invalid);
  ASSERT_EQ(env.errors().size(), 1u);
  EXPECT_EQ(env.errors()[0], errorEntry(rc::Invalid, "配分すべき買い目がありません"));
  THaibun empty;
  EXPECT_EQ(empty.HaibunHaraimodoshi(twrt::Yen(10000)), rc::Invalid);
}

TEST(Haibun, AFailedSplitLeavesEveryAmountZero) {
  EngineTestLog env;
  THaibun h = filled({2.5, 4.0, 10.0});
  ASSERT_EQ(h.HaibunHaraimodoshi(twrt::Yen(2000)), rc::Ok);
  // 250 yen is below the 300 that three items need. The stakes of the earlier split must go as
  // well, or a caller that missed the code would read old amounts.
  EXPECT_EQ(h.HaibunHaraimodoshi(twrt::Yen(250)), rc::Invalid);
  EXPECT_EQ(amounts(h), (std::vector<int64_t>{0, 0, 0}));
}

TEST(Haibun, AnOverlargeBudgetIsAnExceptionEntry) {
  EngineTestLog env;
  THaibun h = filled({2.5, 4.0});
  // The exception does not leave the method: the caller gets rc::Exception, which differs from the
  // Invalid of a budget that is too small.
  EXPECT_EQ(h.HaibunHaraimodoshi(twrt::Yen(INT64_MAX)), rc::Exception);
  ASSERT_EQ(env.errors().size(), 1u);
  EXPECT_EQ(env.errors()[0], errorEntry(rc::Exception, "資金配分例外エラー"));
  EXPECT_EQ(amounts(h), (std::vector<int64_t>{0, 0}));
}

TEST(Haibun, IndexOutsideTheItemsIsARangeError) {
  THaibun h;
  h.SetCount(3);
  EXPECT_THROW(h.SetItem(3, true, 2.0), std::out_of_range);
  EXPECT_THROW(h.SetItem(-1, true, 2.0), std::out_of_range);
  EXPECT_THROW(h.GetKingaku(3), std::out_of_range);
  EXPECT_THROW(h.SetCount(-1), std::out_of_range);
  h.SetItem(1, true, 2.0);
  // Item 1 is still inside the new size, yet its values are gone, so SetCount has to come before
  // SetItem.
  h.SetCount(2);  // zeroes every field
  EXPECT_EQ(h.Item(1).Sentaku, 0);
  EXPECT_DOUBLE_EQ(h.Item(1).Odds, 0);
}

// Whatever the odds and the budget: every selected item has at least 100 yen in multiples of 100, the
// stakes never exceed the budget and less than 100 yen stays unspent.
TEST(Haibun, RandomSplitsSpendTheBudgetInHundreds) {
  EngineTestLog env;
  // The fixed seed lets a failing round be repeated with the same library.
  std::mt19937 rng(20240302);
  std::uniform_int_distribution<int> count(1, 60), tenths(10, 99999), extra(0, 500000);
  std::bernoulli_distribution pick(0.85);
  for (int round = 0; round < 300; ++round) {
    const int n = count(rng);
    THaibun h;
    h.SetCount(n);
    int k = 0;
    for (int i = 0; i < n; ++i) {
      const bool sel = pick(rng);
      k += sel;
      // Dividing by ten gives odds from 1.0 to 9999.9 with one decimal.
      h.SetItem(i, sel, tenths(rng) / 10.0);
    }
    // The budget covers the minimum for the k selected items, so the split can fail only when k is
    // 0.
    const int64_t budget = 100 * k + extra(rng);
    const int r = h.HaibunHaraimodoshi(twrt::Yen(budget));
    if (k == 0) {
      EXPECT_EQ(r, rc::Invalid);
      continue;
    }
    ASSERT_EQ(r, rc::Ok);
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
      const int64_t a = h.GetKingaku(i).value;
      if (h.Item(i).Sentaku) {
        EXPECT_GE(a, 100);
        EXPECT_EQ(a % 100, 0);
      } else {
        EXPECT_EQ(a, 0);
      }
      sum += a;
    }
    EXPECT_LE(sum, budget);
    // 100 yen or more left over would have paid for another unit on some item.
    EXPECT_LT(budget - sum, 100) << "round " << round;
  }
}
