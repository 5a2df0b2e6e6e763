#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"

// Generated race data of the JRA and of local racing: race days with their races, runners, one
// win-probability model per race, the finishing order drawn from that model, and the final odds and
// payouts it implies. The same seed gives the same data on every run.
namespace twrt::jvgen {

// xoshiro256** seeded through splitmix64: the same numbers everywhere, unlike the distributions
// of the standard library.
class Random {
 public:
  explicit Random(uint64_t seed);
  uint64_t next();
  // Uniform in [0, 1).
  double uniform();
  // Uniform in [0, n).
  int below(int n);
  // Standard normal (Box-Muller).
  double normal();

 private:
  uint64_t s_[4];
};

// Takeout of each pool, in the order of the bet types 単勝 複勝 枠連 馬連 ワイド 馬単 ３連複 ３連単.
inline constexpr std::array<double, 8> kTakeout{0.20, 0.20, 0.225, 0.225, 0.225, 0.25, 0.25, 0.275};
// Takeout of the local 枠単 pool.
inline constexpr double kTakeoutWakutan = 0.25;

struct Runner {
  int umaban = 0;
  int waku = 0;
  int64_t kettoNo = 0;
  std::string name;  // UTF-8, Japanese
  int kishuCode = 0;
  double p = 0;       // win probability
  int chakujun = 0;   // finishing place (0 for a horse that did not run)
  int ijo = 0;        // 異常区分: 1 出走取消, 2 競走除外 (announced on the day, refunded)
  int cardKishu = 0;  // the jockey of the card when he was changed on the day (0: not changed)
};

// Final odds in tenths as the data link delivers them, 0 where a combination does not exist.
// Indices are horse numbers (1-based) into n x n and n x n x n tables.
struct RaceOdds {
  int n = 0;
  std::vector<int> tansho, fukushoLo, fukushoHi;  // [umaban]
  bool wakurenSold = false;
  std::array<int, 81> wakuren{};            // [a * 9 + b], frames a <= b
  bool wakutanSold = false;                 // local races only, with 枠連
  std::array<int, 81> wakutan{};            // [a * 9 + b], first frame a, second frame b
  std::vector<int> umaren, wideLo, wideHi;  // [i * (n + 1) + j], i < j
  std::vector<int> umatan;                  // [i * (n + 1) + j], i != j
  std::vector<int> sanrenpuku;              // [(i * (n + 1) + j) * (n + 1) + k], i < j < k
  std::vector<int> sanrentan;               // [(i * (n + 1) + j) * (n + 1) + k], distinct
  int64_t hyosu[8] = {};                    // vote totals of the pools (tickets of 100 yen)
  int64_t hyosuWakutan = 0;                 // the local 枠単 pool

  int pair(int i, int j) const { return i * (n + 1) + j; }
  int triple(int i, int j, int k) const { return (i * (n + 1) + j) * (n + 1) + k; }
};

struct Race {
  Date date;
  std::string jo;  // racecourse code: "01".."10" JRA, "30" and above local
  int kaiji = 0, nichiji = 0, raceNo = 0;
  Date made;  // creation date of the results (the Monday after the race)
  char grade = ' ';
  int shubetsu = 0, juryo = 0, joken = 0, kyori = 0, track = 0;
  int hour = 0, minute = 0, tenko = 0, shibaBaba = 0, dirtBaba = 0;
  int moisture = 0;  // ban'ei: the moisture in tenths of a percent, its going codes the two hexadecimal digits
  std::vector<Runner> runners;  // by horse number
  std::vector<int> order;       // horse numbers of the runners by finishing place
  RaceOdds odds;
  // Varied races only:
  bool cancelled = false;  // 中止: no results, no payouts, no final odds
  int deadHeat = 0;        // the horse that shares third place with order[2] (0: none)
  int postDelay = 0;       // minutes the post time was put back on the day (hour, minute hold the new time)
  int cardTrack = 0;       // the track of the card when the course was changed on the day (0: not changed)

  int n() const { return static_cast<int>(runners.size()); }
  bool local() const { return jo >= "30"; }
  // Horses that ran.
  int shusso() const;
  const Runner& horse(int umaban) const { return runners.at(umaban - 1); }
};

struct RaceDay {
  Date date;
  std::vector<Race> races;  // racecourse by racecourse, races 1 to 12
};

// The races of one day: on a Saturday or Sunday two or three racecourses with twelve races each,
// 8 to 18 runners a race; no races on the other days. A day's data depends only on the day and the
// seed, so any range holds the same days.
RaceDay generateDay(const Date& day, uint64_t seed);
// The same days made varied (see GenOptions); the races stay those of the plain day.
RaceDay generateDay(const Date& day, uint64_t seed, bool varied);
// The race days in [from, from + days).
std::vector<RaceDay> generateDays(const Date& from, int days, uint64_t seed);

// The local races of one day: racing on every day of the week, one to three racecourses a day (a
// course of the 南関東 group 42-45 from Monday to Friday, its week's meeting; 帯広 ban'ei from
// Saturday to Monday; others by their weekdays), ten to twelve races a course, 6 to 14 runners (ban'ei
// 6 to 10 over 200 m with a moisture for its going). Results are delivered the morning after.
RaceDay generateLocalDay(const Date& day, uint64_t seed, bool varied = false);
std::vector<RaceDay> generateLocalDays(const Date& from, int days, uint64_t seed);

// The frame of a horse among n runners (horses spread over eight frames, the last frames fullest).
int wakuOf(int umaban, int n);

// Records (CP932, CR LF) of one race: the results as delivered the Monday after.
std::string raRecord(const Race& r);
std::vector<std::string> seRecords(const Race& r);
std::string hrRecord(const Race& r);

// The records of one stage of a race's life, by data kind: "1" entries and "2" the card (as
// announced before the day), "5" (real-time) and "7" results (a cancelled race's results are "9").
std::string raRecord(const Race& r, char dataKubun, const Date& made);
std::vector<std::string> seRecords(const Race& r, char dataKubun, const Date& made);
// Payouts of data kind "1" (real-time) or "2"; refunds for the horses that did not run, every
// payout of a dead heat.
std::string hrRecord(const Race& r, char dataKubun, const Date& made);

// The records of a race once its day is over, as the real-time service serves them: the results (RA and
// SE of kind "5", "9" for a cancelled race) and the payouts (HR of kind "1", empty for a cancelled
// race), created on the race day.
struct RealtimeResults {
  std::string ra;
  std::vector<std::string> se;
  std::string hr;
};
RealtimeResults realtimeResults(const Race& r);

// The final odds records of a race: O1 to O6, and OA (枠単) for a local race.
std::vector<std::string> oddsRecords(const Race& r);
// Odds records of the given kind, creation date and announcement time; scratched horses hold
// "****" in their entries.
std::vector<std::string> oddsRecords(const Race& r, char dataKubun, const Date& made, int hour, int minute);

// The WF record of a local race day (kept whole in TU.DAT): its race date, five legs (the last races
// of its first racecourse) and a sale total.
std::string wfRecord(const RaceDay& day, char dataKubun, const Date& made);

// Popularity of one value among others (1 + the number of smaller positive values).
int popularity(const std::vector<int>& values, int value);

// The record kinds of the stored files, one file per race day and kind, in delivery order.
inline constexpr const char* kStoredKinds[] = {"RA", "SE", "HR", "O1", "O2", "O3", "O4", "O5", "O6"};
// Those of a local link folder: the JRA kinds, then OA and WF.
inline constexpr const char* kLocalStoredKinds[] = {"RA", "SE", "HR", "O1", "O2", "O3", "O4", "O5", "O6", "OA", "WF"};

struct FolderStats {
  int raceDays = 0, races = 0, files = 0;
  int64_t records = 0, bytes = 0;
  std::string lastTimestamp;  // the newest file's

  // Adds what `other` wrote.
  FolderStats& operator+=(const FolderStats& other);
};

// Writes a JRA link folder (see platform/FileDataLink.h): version, save/ and the stored "RACE"
// files of every race day in [from, from + days), each named <stamp>-<kind><yyyymmdd>.jvd with its
// delivery time, the Monday after the race.
FolderStats writeLinkFolder(const std::string& folder, const Date& from, int days, uint64_t seed);

struct GenOptions {
  // Races as varied as real ones, each at about these rates: a race cancelled 1 in 150; a runner
  // scratched (出走取消) 15 and excluded (競走除外) 7 in 1000, at most two a race and never below
  // eight runners, with the refunds in the payouts; a dead heat for third 1 in 40 races (four 複勝,
  // five ワイド, two ３連複 and two ３連単 payouts); a jockey changed on the day 1 in 100 runners; a
  // post time put back 10 minutes every other day and a turf race moved to the dirt one day in four
  // (the card holds what was announced before, the results what was run; on a real-time day the
  // changes come as JC, TC and CC records). Each race week is delivered in the data kinds of its life: the entries
  // (kind 1) on Thursday, the card (kind 2) on Friday, the results (RA, SE 7; HR 2; odds 5) on
  // Monday, so later records update earlier rows.
  bool varied = false;
  // A race day served as real-time data, as the service serves it at the end of the day; its stored
  // data holds the entries and the card only:
  //   realtime/0B15/<yyyymmdd>/  each race's latest records: the same results and payouts as 0B12
  //   realtime/0B14/<yyyymmdd>/  WE of every racecourse (the state at 08:30, a weather-only change
  //                              now and then), AV, JC, TC, CC
  //   realtime/0B12/<yyyymmdd>/  results (RA, SE of kind 5) and payouts (HR of kind 1)
  //   realtime/0B30/<yyyymmddjjrr>/  odds O1 to O6 of each race 60 and 30 minutes before the post
  //                              (kind 1) and at the post (kind 3, the final odds)
  std::optional<Date> realtimeDay;
  // A local link folder (version 0203): the local races of every day, with the 枠単 odds (OA) and
  // payouts and one WF record a race day. Entries (kind 1) come two days before, the card (kind 2)
  // the day before, the results the morning after. On the real-time day the WF record comes with the
  // results in 0B12 and each odds time of 0B30 has its OA record in a file of its own (<hhmm>OA.jvd).
  bool local = false;
};

FolderStats writeLinkFolder(const std::string& folder, const Date& from, int days, uint64_t seed,
                            const GenOptions& options);
// Writes only the real-time day of `options` (its stored entries and card, its real-time folders).
FolderStats writeRealtimeDay(const std::string& folder, const Date& day, uint64_t seed, bool varied,
                             bool local = false);

// The first JRA race day (Saturday or Sunday) on or after `day`.
Date nextRaceDay(const Date& day);

}  // namespace twrt::jvgen
