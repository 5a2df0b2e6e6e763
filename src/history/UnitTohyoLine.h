#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ClassTohyoKaime.h"
#include "frame/UnitGeneral.h"
#include "platform/DateTime.h"

// Vote lines: the fixed-width text lines the betting services take, one per ticket (or per merged
// multi-selection ticket), and the small routines around their legs. Positions below are 0-based.
//
//   JRA line (72):   "0" mmdd jo(2) rr(2) method(1) bet type(1, program numbering) leg1 leg2 leg3 (18 flags each)
//                    units(5) "0" "0"
//   local line (90): "0" mmdd jo(2) rr(2) bet type(1, local numbering) method(1) leg1 leg2 leg3 (24 flags each)
//                    units(5) "0" "0"
//
// A leg is a row of '0'/'1' flags, position n for horse (or frame) number n; the units are 100-yen units.

// Columns of one vote-line layout.
struct TohyoLineLayout {
  std::size_t length;
  std::size_t jo;         // racecourse code, 2 characters
  std::size_t hoshiki;    // method
  std::size_t kakeshiki;  // bet type
  std::size_t leg[3];     // first column of each leg
  std::size_t legLength;
  int maxUmaban;     // flags of a leg that the texts read
  std::size_t kosu;  // units, 5 digits
};

inline constexpr TohyoLineLayout kIpatLine{72, 5, 9, 10, {11, 29, 47}, 18, 18, 65};
inline constexpr TohyoLineLayout kRakutenLine{90, 5, 10, 9, {11, 35, 59}, 24, 16, 83};

// An 18-flag leg with the flag of `umaban` for 1 to 18; any other number gives all "0".
std::string IpatUmabanBits(int umaban);
// A 24-flag leg with the flag of `umaban` for 1 to 16 (local races have at most 16 runners); others all "0".
std::string RakutenUmabanBits(int umaban);

// The ticket text of three legs: each leg's flagged numbers 1 to 18 joined by ",", the legs joined by ">" for
// 馬単 and ３連単 and by "-" for every other type; an empty leg adds nothing (1>2,5>3,7,9, 3-11, 6).
// A leg shorter than 18 flags throws std::out_of_range.
std::string UmabanBitsToText(Kakeshiki kakeshiki, std::string_view leg1, std::string_view leg2, std::string_view leg3);

// ---------------------------------------------------------------------------------------------
// Single-ticket lines

// Units one vote line can carry (five digits).
inline constexpr int64_t kMaxLineKosu = 99999;

// The vote line of one decided ticket of a JRA race (72) or a local race (90): run date as mmdd, the racecourse
// code, the race number "%.2d", the bet type (local numbering for a local line), method "0", one leg per horse
// of the ticket (frames for 枠連; a horse 0 gives a leg of zeros) and the units "%.5d".
// rc::Ok with `line` set; rc::Invalid, `line` unchanged, for units outside 1 to 99999, a bet type outside 1-8,
// a horse above 18 (JRA) or 16 (local), a racecourse code that is not two digits, a race number outside
// 1-99 or an invalid run date.
int IpatTohyoLine(const twrt::Date& runDate, std::string_view jo, int raceNo, const _TohyoKaimeWork& kaime,
                  std::string& line);
int RakutenTohyoLine(const twrt::Date& runDate, std::string_view jo, int raceNo, const _TohyoKaimeWork& kaime,
                     std::string& line);

// ---------------------------------------------------------------------------------------------
// Buckets of vote lines

inline constexpr std::size_t kTohyoMatomeBuckets = 6;     // indexed by the account number 0-5; 1-5 are bought
inline constexpr std::size_t kIpatMatomeLines = 2700;     // lines of a bucket of a JRA race (54 calls)
inline constexpr std::size_t kRakutenMatomeLines = 3000;  // of a local race (60 calls)
inline constexpr std::size_t kTohyoLinesPerCall = 50;     // lines one purchase call sends

// The vote lines of one betting account and race. The lines in use are always the first ones; the first empty
// entry ends them.
// The lines of purchase call `call` in a bucket's lines: those in use (up to the first empty entry) among
// entries call × 50 to call × 50 + 49.
std::vector<std::string> TohyoCallLines(const std::vector<std::string>& lines, std::size_t call);

struct _TohyoMatomeWork {
  std::vector<std::string> Lines;
  int32_t Count = 0;  // single-ticket lines appended; merging replaces the lines and leaves it

  // `n` empty entries and a count of 0.
  void Init(std::size_t n);
  // Puts the line into the first empty entry and counts it: rc::Ok, rc::ListFull when no entry is free,
  // rc::Invalid for an empty line.
  int Add(std::string line);
  // The lines in use.
  std::vector<std::string> LinesInUse() const;
  // The lines of purchase call `call`: the lines in use among entries call × 50 to call × 50 + 49.
  std::vector<std::string> CallLines(std::size_t call) const;

 private:
  std::size_t inUse() const;  // index of the first empty entry
};

using TohyoMatomeBuckets = std::array<_TohyoMatomeWork, kTohyoMatomeBuckets>;

// ---------------------------------------------------------------------------------------------
// The race of a history row

// The race of a row of the vote logs and day files (its comma-text fields, as UnitTohyoLog lists them), as every
// reader of the history takes it: field 5 the run date, eight digits of a valid date; field 6 the racecourse
// code, two digits; field 7 the race number, read by its value (blanks around it, a "+" and leading zeros allowed,
// so "11", "011" and "+11" are race 11), 1 to 99; and the start time of the run that wrote the row, characters 13
// to 18 of the marker (field 0) read as a number, -1 when the marker holds none.
struct TohyoRowRace {
  std::string ymd;
  std::string jo;
  int raceNo = 0;
  int32_t startTime = -1;

  // The 12-character race key: run date, racecourse code and race number "%.2d".
  std::string Key() const;
};

// The race of a row; nullopt when the row has no race field 7 or one of the three cannot be read, with the reason
// in `why` when given.
std::optional<TohyoRowRace> ReadTohyoRowRace(const std::vector<std::string>& fields, std::string* why = nullptr);
// The same over views of the fields (a line read in place).
std::optional<TohyoRowRace> ReadTohyoRowRace(std::span<const std::string_view> fields, std::string* why = nullptr);

// ---------------------------------------------------------------------------------------------
// The tickets of a history row

// A combination a row buys: the first, second and third number (0 where the bet type has no such leg), in the
// payout table's order (枠連 lower bracket first; 馬連, ワイド and ３連複 ascending; 馬単 and ３連単 as they
// finish).
struct TohyoKumiban {
  int a = 0, b = 0, c = 0;
  bool operator==(const TohyoKumiban&) const = default;
};

// What a row's legs buy by its bet type, style and マルチ flag: every combination once, in the order the legs
// first give it, and the tickets as the legs give them (a 枠連 pair named in both orders is two tickets and one
// combination).
struct TohyoKaimeTenkai {
  std::vector<TohyoKumiban> Kumiban;
  int Count = 0;
};

// The expansion of three 18-flag legs of bet type 1-8 in style `style` (HoshikiCodeToInt of the style code), the
// same for every reader of the history; a bet type or style without a rule buys nothing. A leg shorter than 18
// flags throws std::out_of_range.
TohyoKaimeTenkai ExpandTohyoKaime(int kakeshiki, int style, bool multi, std::string_view leg1, std::string_view leg2,
                                  std::string_view leg3);

// The ticket fields of a row of the vote logs and day files, as every reader of the history takes them: a row
// has 15 to 24 fields; field 8 the bet type 1 to 8 and field 12 the units 0 to 99999, each read by its value
// (blanks around it, a "+" and leading zeros allowed); field 9 the style code as written, not empty; field 10 the
// three legs, 54 flags "0"/"1"; field 11 the マルチ flag 0 to 255 by its value, 1 meaning マルチ.
struct TohyoRowKaime {
  int kakeshiki = 0;
  std::string hoshiki;
  std::string legs;
  int multi = 0;
  int64_t kosu = 0;

  // Leg 0, 1 or 2: 18 flags.
  std::string_view Leg(int i) const { return std::string_view(legs).substr(static_cast<std::size_t>(i) * 18, 18); }
  // The combinations the row buys.
  TohyoKaimeTenkai Tenkai() const;
  // Whether the row is a merged line as vote-line merging writes it (the axis in leg 1, for three-horse bets the
  // second axis in leg 2, the partners in leg 3; no マルチ).
  bool Matome() const;
};

// The ticket fields of a row; nullopt when one of them cannot be read, with the reason in `why` when given.
std::optional<TohyoRowKaime> ReadTohyoRowKaime(const std::vector<std::string>& fields, std::string* why = nullptr);
