// Equal-payout split of a budget.
#include "engine/ClassHaibun.h"

#include <cmath>
#include <exception>
#include <functional>
#include <queue>
#include <stdexcept>
#include <string>
#include <utility>

#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/CheckedInt.h"
#include "platform/ResultCodes.h"

namespace {

const char* const kProcess = "資金配分クラス - 均等払戻配分";

void logError(int code, const std::string& content) {
  if (ErrorLog) ErrorLog->AddErrorLog(code, kProcess, content, "");
}

// A value within 1e-6 of a whole number is that number (products of odds and yen stay exact).
double snapWhole(double x) {
  const double r = std::round(x);
  return std::fabs(x - r) <= 1e-6 ? r : x;
}

int64_t floorToInt64(double x) { return RoundToInt64(std::floor(snapWhole(x))); }

}  // namespace

void THaibun::SetCount(int n) {
  if (n < 0) throw std::out_of_range("配分の件数が負です");
  items_.assign(static_cast<size_t>(n), _HaibunWork{});
}

void THaibun::SetItem(int i, bool selected, double realOdds) {
  _HaibunWork& item = items_.at(static_cast<size_t>(i));
  if (!(realOdds > 0) || !std::isfinite(realOdds)) {
    item.Sentaku = 0;
    return;
  }
  item.Sentaku = selected ? 1 : 0;
  item.Odds = realOdds;
}

twrt::Yen THaibun::GetKingaku(int i) const { return items_.at(static_cast<size_t>(i)).Kingaku; }

twrt::Yen THaibun::GetGokeiKingaku() const {
  twrt::Yen sum;
  for (const auto& item : items_) sum += item.Kingaku;
  return sum;
}

int THaibun::HaibunHaraimodoshi(twrt::Yen budget) {
  int result = rc::Ok;
  try {
    int64_t k = 0;
    for (const auto& item : items_) k += item.Sentaku ? 1 : 0;
    if (k == 0) {
      logError(rc::Invalid, "配分すべき買い目がありません");
      result = rc::Invalid;
    } else if (budget < twrt::kYen100 * k) {
      logError(rc::Invalid, "配分資金不足です");
      result = rc::Invalid;
    } else {
      split(budget);
    }
  } catch (const std::exception&) {
    logError(rc::Exception, "資金配分例外エラー");
    result = rc::Exception;
  }
  if (result != rc::Ok) {
    for (auto& item : items_) {
      item.Kingaku = twrt::Yen{};
      item.Weight = 0;
    }
  }
  return result;
}

void THaibun::split(twrt::Yen budgetYen) {
  const double budget = static_cast<double>(budgetYen.value);
  int64_t k = 0;
  double p = 0;  // sum of 1 / odds over the selected items
  for (const auto& item : items_) {
    if (!item.Sentaku) continue;
    ++k;
    p += 1 / item.Odds;
  }
  if (budgetYen == twrt::kYen100 * k) {
    for (auto& item : items_) {
      item.Kingaku = item.Sentaku ? twrt::kYen100 : twrt::Yen{};
      item.Weight = 0;
    }
    return;
  }

  // Every selected item starts with 100 yen; those whose share of the budget in proportion to 1 / odds
  // exceeds 100 yen take part in spreading the rest.
  double q = 0;
  for (auto& item : items_) {
    item.Kingaku = twrt::Yen{};
    item.Weight = 0;
    if (!item.Sentaku) continue;
    item.Kingaku = twrt::kYen100;
    const double share = budget * ((1 / item.Odds) / p);
    if (snapWhole(share) > 100) {
      item.Weight = (1 / item.Odds) / p - 100 / budget;
      q += 1 / item.Odds;
    }
  }

  const double rest = budget - 100.0 * static_cast<double>(k);
  for (auto& item : items_) {
    if (!(item.Weight > 0)) continue;
    item.Weight = (1 / item.Odds) / q;
    item.Kingaku = twrt::kYen100 * floorToInt64(rest * item.Weight / 100) + twrt::kYen100;
  }

  // The rest goes out 100 yen at a time, each time to the item whose payout after one more 100 yen would
  // be the smallest; on equal payouts the first item wins.
  twrt::Yen left = budgetYen - GetGokeiKingaku();
  using Next = std::pair<int64_t, size_t>;  // payout after one more 100 yen, item index
  std::priority_queue<Next, std::vector<Next>, std::greater<Next>> queue;
  auto nextPayout = [](const _HaibunWork& item) {
    return floorToInt64(static_cast<double>((item.Kingaku + twrt::kYen100).value) * item.Odds);
  };
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].Weight > 0) queue.emplace(nextPayout(items_[i]), i);
  while (left >= twrt::kYen100 && !queue.empty()) {
    const size_t i = queue.top().second;
    queue.pop();
    items_[i].Kingaku += twrt::kYen100;
    left -= twrt::kYen100;
    queue.emplace(nextPayout(items_[i]), i);
  }
}
