#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/Yen.h"

// Free routines shared by the whole program: code tables, double-byte-aware trimming, numbers and
// dates, window and file routines, mail HTML pieces, bet types, tickets and stakes.
// Internal text is UTF-8; the routines with "Sjis" in their name and the character routines
// (IsDBCSChar, GetCharCode, IsBlankChar, SkipChar, CopyChar) work on raw CP932 bytes.

// ---------------------------------------------------------------------------------------------
// Distinct code types. Each keeps any stored value; routines name only the listed ones.

// Bet types in the program's numbering (condition records, vote records, JRA vote lines).
enum class Kakeshiki : int {
  None = 0,
  Tansho = 1,      // 単勝
  Fukusho = 2,     // 複勝
  Wakuren = 3,     // 枠連
  Umaren = 4,      // 馬連
  Wide = 5,        // ワイド
  Umatan = 6,      // 馬単
  Sanrenpuku = 7,  // ３連複
  Sanrentan = 8,   // ３連単
  // 枠単 of the local numbering brought into this numbering; no routine of the eight kinds names it.
  NarWakutan = 9,
};

// Bet types in the local-racing numbering (local vote records and their logs).
enum class NarKakeshiki : int {
  None = 0,
  Tansho = 1,      // 単勝
  Fukusho = 2,     // 複勝
  Wakuren = 3,     // 枠連
  Wakutan = 4,     // 枠単
  Umaren = 5,      // 馬連
  Umatan = 6,      // 馬単
  Wide = 7,        // ワイド
  Sanrenpuku = 8,  // ３連複
  Sanrentan = 9,   // ３連単
};

// Win-rate sources: 1-8 share rates from the odds pools (the code is the bet type of the pool),
// 41-48 prepared probability files.
enum class TanshoRitsuKeisan : int {
  None = 0,
  TanshoShare = 1,      // 単勝シェア率
  UmarenShare = 4,      // 馬連シェア率
  UmatanShare = 6,      // 馬単シェア率
  SanrenpukuShare = 7,  // ３連複シェア率
  SanrentanShare = 8,   // ３連単シェア率
  Yosou = 41,           // 専門紙確率
  Ketto = 42,           // 血統確率
  Inbreed = 43,         // インブリード確率
  Umaban = 44,          // 馬番確率
  Kisyu = 45,           // 騎手確率
  ABV = 46,             // AB値
  Tokei = 47,           // 時計確率
  Blend = 48,           // ブレンド確率
};

// Bet kinds in the order of a race's payout rates: the eight bet types with 枠単 inserted as 4.
enum class HaraiKakeshiki : int {
  None = 0,
  Tansho = 1,      // 単勝
  Fukusho = 2,     // 複勝
  Wakuren = 3,     // 枠連
  Wakutan = 4,     // 枠単
  Umaren = 5,      // 馬連
  Wide = 6,        // ワイド
  Umatan = 7,      // 馬単
  Sanrenpuku = 8,  // ３連複
  Sanrentan = 9,   // ３連単
};

constexpr int CodeOf(Kakeshiki k) { return static_cast<int>(k); }
constexpr int CodeOf(NarKakeshiki k) { return static_cast<int>(k); }
constexpr int CodeOf(HaraiKakeshiki k) { return static_cast<int>(k); }
constexpr int CodeOf(TanshoRitsuKeisan k) { return static_cast<int>(k); }

// The eight bet types of the program in their order.
inline constexpr std::array<Kakeshiki, 8> kAllKakeshiki = {
    Kakeshiki::Tansho, Kakeshiki::Fukusho, Kakeshiki::Wakuren,    Kakeshiki::Umaren,
    Kakeshiki::Wide,   Kakeshiki::Umatan,  Kakeshiki::Sanrenpuku, Kakeshiki::Sanrentan};

// The payout-rate kind of a bet type: 1-3 keep their code, 4-8 move up by one; None for any other code.
constexpr HaraiKakeshiki ToHaraiKakeshiki(Kakeshiki k) {
  const int c = CodeOf(k);
  if (c >= 1 && c <= 3) return static_cast<HaraiKakeshiki>(c);
  if (c >= 4 && c <= 8) return static_cast<HaraiKakeshiki>(c + 1);
  return HaraiKakeshiki::None;
}

// One bet type, or all eight at once, where an operation takes either. A selection converts to no
// Kakeshiki, so a routine that addresses the cells of one bet type can never be given "all eight".
class KakeshikiSelection {
 public:
  constexpr KakeshikiSelection(Kakeshiki k) : kakeshiki_(k) {}  // NOLINT: one bet type
  static constexpr KakeshikiSelection All() { return KakeshikiSelection(); }

  constexpr bool IsAll() const { return all_; }
  // All eight, or the one bet type k.
  constexpr bool Includes(Kakeshiki k) const { return all_ || kakeshiki_ == k; }
  // The one bet type; nullopt for all eight.
  constexpr std::optional<Kakeshiki> Single() const {
    return all_ ? std::nullopt : std::optional<Kakeshiki>(kakeshiki_);
  }
  friend constexpr bool operator==(KakeshikiSelection, KakeshikiSelection) = default;

 private:
  constexpr KakeshikiSelection() : all_(true) {}
  Kakeshiki kakeshiki_ = Kakeshiki::None;
  bool all_ = false;
};

// The code that stands for all eight bet types where a stored or passed code selects bet types.
inline constexpr int kKakeshikiAllCode = 99;
// A selection code: kKakeshikiAllCode all eight, any other code that bet type.
constexpr KakeshikiSelection KakeshikiSelectionFromCode(int code) {
  return code == kKakeshikiAllCode ? KakeshikiSelection::All() : KakeshikiSelection(static_cast<Kakeshiki>(code));
}
constexpr int CodeOf(KakeshikiSelection s) { return s.IsAll() ? kKakeshikiAllCode : CodeOf(*s.Single()); }

// ---------------------------------------------------------------------------------------------
// Code tables. Texts are UTF-8.

// Racecourse name of a code text read as an integer (no integer counts as 0); "？？" when unknown.
std::string GetJomei(std::string_view code);
// Code text of a racecourse name ("01", "83" for 帯広, "00" when unknown).
std::string GetJoCode(std::string_view name);
// Central racecourse: the text lies between "01" and "10" in text order.
bool IsJraJo(std::string_view code);
// South Kanto group: the text lies between "42" and "45" in text order.
bool IsNankanJo(std::string_view code);
// Ban'ei racecourse: the code read as an integer lies in 81-84.
bool IsBaneiJo(std::string_view code);

// Track kind of a track code: 1 turf, 2 dirt, 3 jump, 0 other.
int GetTrackKubun(int trackCode);
// Which going applies: 1 turf, 2 dirt, 0 none.
int GetBabaKubun(int trackCode);
// "芝", "ダ", "サ", "障" or empty.
std::string GetTrackShortName(int trackCode);
// The turf or dirt going code as the track code demands, else 0.
int SelectBabaJotai(int trackCode, int turfGoingCode, int dirtGoingCode);
// "良", "稍重", "重", "不良"; one full-width space for any other code.
std::string GetBabaJotaiName(int goingCode);

// Race class code and position in the class choice list (0 in either direction for anything else).
int JokenCodeToIndex(int classCode);
int JokenIndexToCode(int index);
// The class choice list: an empty entry for any class, then the classes by position.
inline constexpr std::array<std::string_view, 7> kJokenChoices = {"",     "１勝クラス", "２勝クラス", "３勝クラス",
                                                                  "新馬", "未勝利",     "オープン"};

// The status-bar text of the configuration's general hit-rate adjustment (option 1 subtracts, 2 corrects; the
// coefficients x 10000); nullopt for no adjustment.
std::optional<std::string> ChoseiIndicatorText(int32_t option, int64_t gensanKeisu, int64_t gosaHosei);

// Win-rate source name to code (None when unknown), code to name and to the folder key of its
// prepared probability files (both empty when unknown; the key is empty for share rates).
TanshoRitsuKeisan GetTanshoRitsuKeisanCode(std::string_view name);
std::string GetTanshoRitsuKeisanName(TanshoRitsuKeisan code);
std::string GetTanshoRitsuKeisanFolder(TanshoRitsuKeisan code);
// A listed share-rate source (1, 4, 6, 7, 8) / a listed probability source (41-48).
bool IsShareRateSource(TanshoRitsuKeisan code);
bool IsProbabilitySource(TanshoRitsuKeisan code);
// The bet type whose odds pool a share-rate source reads (None for other sources).
Kakeshiki ShareRateKakeshiki(TanshoRitsuKeisan code);

// ---------------------------------------------------------------------------------------------
// Double-byte text on CP932 bytes. A text ends at the end of the view or at its first zero byte.
// A character is double-byte when its byte is a lead byte (0x81-0x9F, 0xE0-0xFC) and the next byte
// exists and is not zero.

bool IsDBCSChar(std::string_view s, std::size_t pos);
// Lead byte x 256 + trail byte for a double-byte character, else the byte (0 at the end).
unsigned GetCharCode(std::string_view s, std::size_t pos);
// Codes 0-32 and 127; with `withZenkaku` also the full-width space 0x8140.
bool IsBlankChar(std::string_view s, std::size_t pos, bool withZenkaku);
// Advances `pos` past one character; 2 or 1, 0 at the end.
int SkipChar(std::string_view s, std::size_t& pos);
// Copies one character of `buf` from `r` to `w` (w <= r; both bytes when `dbcs` and it is double-byte)
// and advances both; the bytes copied, 0 at the end.
int CopyChar(std::string& buf, std::size_t& w, std::size_t& r, bool dbcs);

enum class TrimMode : int { Both = 0, Leading = 1, Trailing = 2, All = 3 };

// Removes blanks in place and returns the buffer, cut at its first zero byte. A character is never split.
std::string& TrimBlanksSjis(std::string& buf, TrimMode mode, bool withZenkaku);
// A copy without leading and trailing blanks, full-width spaces included (raw record fields).
std::string TrimZenkakuSjis(std::string_view cp932);

// The same on UTF-8 text; the full-width space is U+3000.
std::string& TrimBlanks(std::string& buf, TrimMode mode, bool withZenkaku);
std::string TrimZenkaku(std::string_view utf8);

// n full-width spaces (UTF-8); empty for n <= 0.
std::string ZenkakuSpaces(int n);

// ---------------------------------------------------------------------------------------------
// Numbers and dates.

// A 32-bit integer: optional sign, surrounding blanks allowed.
std::optional<int32_t> ToInt32(std::string_view s);
bool IsInteger(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t def);

// To the nearest integer, halves to even. NaN, infinities and values outside the range throw
// std::range_error.
int64_t RoundToInt64(double x);
// To `decimals` decimals, halves away from zero.
double RoundTo(double x, int decimals);

// `value` with decimals + 1 decimals (halves away from zero), then its last character cut:
// 1.2399 with one decimal gives "1.2", 1.2999 gives "1.3". With no decimals the integer part alone.
std::string FormatFloatTrunc(int decimals, double value);

// 1 when month is 1-12 and day fits the month (year 1-9999); else 0.
int IsValidYMD(int year, int month, int day);
// "yyyymmdd": year from characters 1-4, month 5-6, day 7-8 (no integer counts as 0); 1 and the date
// when valid, else 0 and the empty date Date{}.
int StrToDateYMD(std::string_view text, twrt::Date& out);
// First day of a period (0 = part not given): no year or a year before 1986 gives 1986-01-01, no month
// January 1, no day the 1st; false when the date is invalid.
bool GetKikanStartDate(int year, int month, int day, twrt::Date& out);
// Last day of a period: no year gives 2099-12-31, no month December 31, no day the month's last day.
bool GetKikanEndDate(int year, int month, int day, twrt::Date& out);

// ---------------------------------------------------------------------------------------------
// Window and file routines. Deletions never follow a symbolic link: a link is removed itself.

// True when a top-level window or an MDI child window (or the widget it holds) has that object name.
bool IsFormOpen(const std::string& name);

// Returns after `ms` milliseconds, processing events all the while (a local event loop with a timer).
void WaitWithMessages(int ms);
// Replaces the wait of WaitWithMessages (tests); nullptr restores the real one. The caller keeps ownership.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void wait(int ms) = 0;
};
void SetWaiter(Waiter* waiter);

// Creates the file's folder with its parents and an empty file when missing; 1 when the file exists
// afterwards, 0 when it could not be made.
int ForceFile(const std::string& path);
// Deletes every entry directly inside the folder that is no folder, except hidden ones (names beginning
// with "."); sub-folders are not entered. Failures are ignored.
void DeleteFolderFiles(const std::string& folder);
// Empties the folder: sub-folders go to the trash (DeleteFolder), every other entry is deleted.
void ClearFolder(const std::string& folder);
// Moves an existing folder with its content to the trash; a link is removed itself. Failures are ignored.
void DeleteFolder(const std::string& folder);

// ---------------------------------------------------------------------------------------------
// Mail HTML pieces (UTF-8).

std::string HtmlDiv(const std::string& text);
// The payout with thousands separators and "円", highlighted by the bet type's thresholds.
std::string FormatHaitoHtml(Kakeshiki kakeshiki, twrt::Yen payout);
// The rate with one decimal cut and "％", highlighted from 100 and from 1000.
std::string FormatRitsuHtml(double ratePercent);

// ---------------------------------------------------------------------------------------------
// Bet-type names and separators. The forms with an output text leave it as it was for a code that
// is not listed; the returning forms give an empty text for it.

void GetKakeshikiName(Kakeshiki k, std::string& out);
std::string GetKakeshikiName(Kakeshiki k);
// Three full-width characters wide ("単勝　").
void GetKakeshikiNamePad(Kakeshiki k, std::string& out);
std::string GetKakeshikiNamePad(Kakeshiki k);
void GetNarKakeshikiName(NarKakeshiki k, std::string& out);
std::string GetNarKakeshikiName(NarKakeshiki k);
void GetNarKakeshikiNamePad(NarKakeshiki k, std::string& out);
std::string GetNarKakeshikiNamePad(NarKakeshiki k);
// ">" for an ordered combination, "-" for an unordered one, empty for single-horse and unknown types.
std::string GetKaimeSeparator(Kakeshiki k);
std::string GetNarKaimeSeparator(NarKakeshiki k);

// Conversions between the numberings (nullopt for a code the map does not list).
std::optional<NarKakeshiki> ToNarKakeshiki(Kakeshiki k);
std::optional<Kakeshiki> FromNarKakeshiki(NarKakeshiki k);
// The same on one-character code texts; a text not listed leaves `out` as it was.
void ToNarKakeshikiCode(std::string_view code, std::string& out);
void FromNarKakeshikiCode(std::string_view code, std::string& out);
// Local method code text to the program's method code text; a text not listed leaves `out` as it was.
void FromNarHoshikiCode(std::string_view code, std::string& out);

// ---------------------------------------------------------------------------------------------
// Tickets.

// The ticket as text, every number two digits: "03", "03-12", "03>12", "01-02-10", "01>02>10".
void FormatKaime(Kakeshiki k, int h1, int h2, int h3, std::string& out);
std::string FormatKaime(Kakeshiki k, int h1, int h2, int h3);
// The same text after the end of `out` (nothing for a code not listed).
void AppendKaime(Kakeshiki k, int h1, int h2, int h3, std::string& out);

// Flag legs: position n (1-based) of a '0'/'1' text stands for horse or frame n. The program's legs
// have 18 positions; a text shorter than that throws std::out_of_range.
std::string FlagsToUmabanList(std::string_view flags);  // "1,5,7"
int CountUmabanFlags(std::string_view flags);
// Three 18-position legs from the three 24-position local legs (characters 1-18, 25-42, 49-66),
// legs 1, 2, 3 for method codes 0-2 and 6-8, legs 1, 3, 2 for 3-5; empty for any other code.
std::string FromNarSelection(std::string_view methodCode, std::string_view narSelection);
// A style code as a number: a code of digits gives its value (0 to 255), any other its first character's code
// minus 55 ("A" 10, "B" 11, ...); -1 for an empty code or digits above 255.
int HoshikiCodeToInt(std::string_view code);

bool SortUmaban2(int a, int b, int& lo, int& hi);
bool SortUmaban3(int a, int b, int c, int& o1, int& o2, int& o3);

// Combinations of a bet type for n runners.
int64_t CalcKumiawaseSu(Kakeshiki k, int runners);

// ---------------------------------------------------------------------------------------------
// Stakes and expected values. Stakes are whole yen in multiples of 100; a product within 1e-6 of a
// whole number counts as that number before it is rounded. A non-finite stake throws std::range_error,
// an overlarge one std::range_error or std::overflow_error.

// Kind 0: the amount; kind 1: floor(amount x hitRatePercent / 100) x 100, at least 100; other kinds 0.
twrt::Yen CalcTekichuRitsuKingaku(int kind, twrt::Yen amount, double hitRatePercent);
// Stake of one ticket. Kind 0 (equal stakes): the amount; kind 1: amount x ratio, raised to 100 when
// below; other kinds 0. Then to a multiple of 100 by `rounding`: 0 up, 1 down, other half up.
twrt::Yen CalcKonyuKingaku(int kind, twrt::Yen amount, int rounding, double ratio);
// Real odds of a hit rate in percent: 100 / rate, 0 for rate 0.
double TekichuRitsuToOdds(double hitRatePercent);
// Expected value in percent of real odds and a hit rate in percent: odds x rate, 0 for rate 0.
double CalcKitaichi(double realOdds, double hitRatePercent);
