#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Yen.h"

// What the hit checks and the results mails of the live runs of a race day have done, kept in the day folder
// (twrt::datapath::autoSeisekiFile): a line is added, on the device, after each hit check and after each results
// mail, so that a run started again on the day counts a race checked before without checking and mailing it
// again, and sends no results mail twice.
//
// Lines (ASCII, CR LF):
//   "TEKICHU2,<racecourse>,<race>,<payout>,<rows>,<start time>,..."  a hit check, its payout, the number of the
//                                                                     history's rows of the race it counted and
//                                                                     the start times of the runs whose rows they are
//   "TEKICHU,<racecourse>,<race>,<payout>,<start time>,..."          the same without the number of rows (written
//                                                                     before it was kept; still read)
//   "SEISEKI,<racecourse>,<race>"                                    a results mail sent
// A line cut short before its CR, or not of these forms, is not read: its race is checked or mailed once more.
// Every LF ends a line, and a line is added only after a LF, so no such line hides a later one.
struct TAutoSeisekiKiroku {
  struct Tekichu {
    std::string JoCode;
    int RaceNo = 0;
    twrt::Yen Haraimodoshi;
    std::optional<int64_t> Gyosu;  // the rows it counted; unknown for a line without it
    std::vector<int32_t> StartTimes;
  };
  std::vector<Tekichu> TekichuList;                      // in file order
  std::vector<std::pair<std::string, int>> SeisekiMail;  // racecourse, race

  // The record in `file`; empty when there is none. Throws std::runtime_error when the file cannot be read.
  static TAutoSeisekiKiroku Read(const std::string& file);
  // The last hit check of the race that counted the rows of every start time of `startTimes`; nullptr when none.
  const Tekichu* FindTekichu(std::string_view jo, int raceNo, const std::vector<int32_t>& startTimes) const;
  bool SeisekiMailSent(std::string_view jo, int raceNo) const;

  // Add one line to `file`, whole and on the device before they return. std::runtime_error when it cannot be
  // written (the file is as it was).
  static void AddTekichu(const std::string& file, std::string_view jo, int raceNo, twrt::Yen haraimodoshi,
                         int64_t gyosu, const std::vector<int32_t>& startTimes);
  static void AddSeisekiMail(const std::string& file, std::string_view jo, int raceNo);
};
