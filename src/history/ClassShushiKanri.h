#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

class TdmdHL;
class TErrorLog;
class TTohyoRireki;

// One ticket line of the voting history (texts UTF-8).
struct _DetailBetInfo {
  std::string KaisaiDate;  // yyyymmdd
  std::string JoCode;
  uint8_t RaceNo = 0;
  std::string UketsukeNo;  // 受付番号
  std::string TohyoTime;   // hh:nn
  uint8_t Kakeshiki = 0;
  std::string Hoshiki;
  std::string Kaime1, Kaime2, Kaime3;  // 18 flags each
  uint8_t Multi = 0;
  int64_t Tanka = 0;  // units x 100 yen
  int64_t Tensu = 0;
  uint8_t Settled = 0;
  int64_t Konyu = 0, Haraimodoshi = 0, Henkan = 0;  // yen

  // The 12-character race key: date, racecourse code, race number "%.2d".
  std::string RaceKey() const;
};

// One race of the found lines.
struct _RaceBetInfo {
  std::string KaisaiDate;
  std::string JoCode;
  uint8_t RaceNo = 0;
  uint8_t Tekichu = 0;  // a line paid more than 0
  int64_t LineCount = 0;
  int64_t Tensu = 0;
  uint8_t Settled = 0;  // a line is settled
  int64_t Konyu = 0, Henkan = 0, Haraimodoshi = 0;
};

// The totals over the races found: purchase, payout and refund of the races with a settled line.
struct TShushiTotals {
  int64_t Races = 0;
  int64_t BetRaces = 0;  // races whose purchase differs from their refund
  int64_t HitRaces = 0;
  int64_t Konyu = 0, Haraimodoshi = 0, Henkan = 0;
};

// The answer of a check: rc::Ok, or the code with the text to show and the control to focus.
struct TShushiCheck {
  int Code = 0;
  std::string Message;
  std::string Control;  // object name, empty when none
  bool Information = false;  // an information box rather than a warning
};

// The texts of the date edits and the range box.
struct TShushiDateInput {
  std::string YY1{}, MM1{}, DD1{}, YY2{}, MM2{}, DD2{};
  bool Range = false;
};

// The detail conditions, as codes of the combos' code arrays (empty text or -1: not given).
struct TShushiRaceJoken {
  int Area = 0;        // 0 any, 1 中央, 2 地方 (used when no racecourse is chosen)
  std::string JoCode{};  // racecourse
  std::string Grade{};
  int Juryo = -1, Shubetsu = -1, Joken = -1;
  std::string Kigo{};
  int TrackPos = 0;  // position in the track list
  bool TrackDetail = false;
  int TrackCode = 0;  // with TrackDetail
  std::string Kyori1{}, Kyori2{};
  bool KyoriRange = false;
  int Weather = -1;
  std::string Tosu1{}, Tosu2{};
  bool TosuRange = false;
};

// A race row of the detail search.
struct TShushiRace {
  twrt::Date KaisaiDate;
  std::string JoCode;
  int RaceNo = 0;
  int Kyori = 0;
  int TrackCode = 0;
  int ShibaBaba = 0, DirtBaba = 0;

  std::string RaceKey() const;
};

// The voting-history search of the history window: checks of the conditions, the races of the race table, the
// lines of the day files, their grouping by race, the totals and the texts of the three grids.
class TShushiKanri {
 public:
  TShushiKanri(TdmdHL& dm, TErrorLog& log);

  // The search dates from the edits: from and to, or the warning with the edit to focus.
  TShushiCheck CheckKensakuJoken(const TShushiDateInput& in);
  twrt::Date KensakuFrom, KensakuTo;

  // The races of レース詳細 between the search dates that meet the conditions, in date, racecourse and race
  // order. rc::Ok; rc::Invalid for a distance or runner text that is no number (with the warning);
  // rc::NotFound with "条件に一致するレースがありません"; rc::Exception (no message) when the query fails.
  TShushiCheck ChushutsuRace(const TShushiRaceJoken& j);
  std::vector<TShushiRace> Races;
  // The races the going filter keeps: position 1-4 of the going list (0 any); a race of 200 m passes always.
  std::vector<TShushiRace> BabaFilter(int babaPos) const;

  // Reads the day files of the date search: every month from the first search date to the second, JRA then
  // local, through the history reader.
  void LoadDateSearch(TTohyoRireki& rireki) const;
  // Reads the day files of the dates of the races (JRA, local, and the third kind that reads nothing).
  static void LoadRaceDates(TTohyoRireki& rireki, const std::vector<TShushiRace>& races);

  // The detail entries of the collected lines (sorted by race key): every line with legs (date search), or the
  // lines of the races kept whose bet type is `kakeshiki` (1-8; 0 any) (detail search). A line whose fields
  // cannot be read is passed over (its settlement already wrote an error entry). rc::Ok, rc::NotFound for no
  // entry, rc::Exception after an error entry.
  int WorkTorikomi(std::vector<std::string> lines);
  int MeisaiTenkai(std::vector<std::string> lines, const std::vector<TShushiRace>& races, int kakeshiki);
  std::vector<_DetailBetInfo> Details;

  // Groups the entries by race and adds up the totals.
  void Shukei();
  std::vector<_RaceBetInfo> RaceInfos;
  TShushiTotals Totals;

  // Texts of a race-grid row (11 cells), of the detail rows of a race (18 cells each, in the detail order) and
  // of the totals row (8 cells).
  static std::vector<std::string> RaceRowTexts(const _RaceBetInfo& r);
  std::vector<std::vector<std::string>> MeisaiRows(const std::string& date, const std::string& jo, int raceNo) const;
  std::vector<std::string> TotalsTexts() const;
  // Sorts detail rows by bet type, style code, then legs 1-3 descending (columns 13-17).
  static void SortMeisaiRows(std::vector<std::vector<std::string>>& rows);

  // "馬連 流し 5-1,9", with " マルチ" for a マルチ line.
  static std::string KaimeText(int kakeshiki, const std::string& hoshiki, int multi, const std::string& leg1,
                               const std::string& leg2, const std::string& leg3);
  // "%.0n": whole number with thousands separators.
  static std::string Number(int64_t v) { return twrt::fmt::thousands(v); }

 private:
  TdmdHL& dm_;
  TErrorLog& log_;
};
