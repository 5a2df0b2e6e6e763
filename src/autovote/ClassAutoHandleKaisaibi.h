#pragma once
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace twrt::db {
class Connection;
}

// The race days the automatic mode offers: today and tomorrow (by the program's clock) when the race table
// holds races of them, in date order, at most three.
class TAutoHandleKaisaibi {
 public:
  static constexpr std::size_t kMaxDays = 3;

  // Reads the race days from the race table on `con`. rc::Ok with at least one day; rc::NotFound without any,
  // and also when the table cannot be read (then `error` tells why). A fourth day throws std::out_of_range.
  int Load(twrt::db::Connection& con, std::string* error = nullptr);

  const std::vector<twrt::Date>& Days() const { return days_; }
  // The entries of the race-day list, one per day.
  std::vector<std::string> Entries() const;
  // "yyyy年 mm 月 dd日（ddd）" with the Japanese weekday, whatever the locale.
  static std::string EntryText(const twrt::Date& day);

 private:
  std::vector<twrt::Date> days_;
};
