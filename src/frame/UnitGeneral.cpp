// Code tables, double-byte trimming, numbers, dates and the mail HTML pieces.
#include "frame/UnitGeneral.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "platform/Cp932.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Racecourses

struct Jo {
  int code;
  std::string_view name;
};

// Several names stand under two codes, such as 札幌 under 1 and 58 or 北見 under 31 and 81. GetJoCode
// takes the first match, so the order of the rows decides which code a name gets; GetJomei finds
// the name for either code.
constexpr Jo kJo[] = {
    {1, "札幌"},    {2, "函館"},      {3, "福島"},  {4, "新潟"},  {5, "東京"},  {6, "中山"},    {7, "中京"},
    {8, "京都"},    {9, "阪神"},      {10, "小倉"}, {30, "門別"}, {31, "北見"}, {32, "岩見沢"}, {33, "帯広"},
    {34, "旭川"},   {35, "盛岡"},     {36, "水沢"}, {37, "上山"}, {38, "三条"}, {39, "足利"},   {40, "宇都宮"},
    {41, "高崎"},   {42, "浦和"},     {43, "船橋"}, {44, "大井"}, {45, "川崎"}, {46, "金沢"},   {47, "笠松"},
    {48, "名古屋"}, {49, "紀三井寺"}, {50, "園田"}, {51, "姫路"}, {52, "益田"}, {53, "福山"},   {54, "高知"},
    {55, "佐賀"},   {56, "荒尾"},     {57, "中津"}, {58, "札幌"}, {59, "函館"}, {60, "新潟"},   {61, "中京"},
    {81, "北見"},   {82, "岩見沢"},   {83, "帯広"}, {84, "旭川"},
};

// ---------------------------------------------------------------------------------------------
// Win-rate sources

struct Source {
  TanshoRitsuKeisan code;
  std::string_view name;
  // Also tells the two kinds of source apart: an empty folder marks a share rate, a filled one a
  // probability. A new row's folder therefore decides what IsShareRateSource and
  // IsProbabilitySource answer.
  std::string_view folder;
};

constexpr Source kSources[] = {
    {TanshoRitsuKeisan::TanshoShare, "単勝シェア率", ""},
    {TanshoRitsuKeisan::UmarenShare, "馬連シェア率", ""},
    {TanshoRitsuKeisan::UmatanShare, "馬単シェア率", ""},
    {TanshoRitsuKeisan::SanrenpukuShare, "３連複シェア率", ""},
    {TanshoRitsuKeisan::SanrentanShare, "３連単シェア率", ""},
    {TanshoRitsuKeisan::Yosou, "専門紙確率", "YOSOU"},
    {TanshoRitsuKeisan::Ketto, "血統確率", "KETTO"},
    {TanshoRitsuKeisan::Inbreed, "インブリード確率", "INBREED"},
    {TanshoRitsuKeisan::Umaban, "馬番確率", "UMABAN"},
    {TanshoRitsuKeisan::Kisyu, "騎手確率", "KISYU"},
    {TanshoRitsuKeisan::ABV, "AB値", "ABV"},
    {TanshoRitsuKeisan::Tokei, "時計確率", "TOKEI"},
    {TanshoRitsuKeisan::Blend, "ブレンド確率", "BLEND"},
};

// The pointer leads into the constant table and stays valid. A code without a row, such as None,
// gives nullptr, which the callers turn into an empty text or false.
const Source* findSource(TanshoRitsuKeisan code) {
  for (const Source& s : kSources)
    if (s.code == code) return &s;
  return nullptr;
}

// Race classes: code and list position.
constexpr int kJokenCodes[] = {5, 10, 16, 26, 28, 29};

// ---------------------------------------------------------------------------------------------
// Trimming, one walk for both encodings. A policy gives the length of the character at a position
// (0 at the end of the text) and whether it is a blank.

struct Sjis {
  static std::size_t charLen(std::string_view s, std::size_t pos) {
    // A NUL ends the text just as its size does, so whatever follows an embedded NUL is not
    // walked.
    if (pos >= s.size() || s[pos] == '\0') return 0;
    // A lead byte with nothing after it counts as a single byte, so the walk cannot step past the
    // end.
    return IsDBCSChar(s, pos) ? 2 : 1;
  }
  static bool isBlank(std::string_view s, std::size_t pos, std::size_t, bool withZenkaku) {
    return IsBlankChar(s, pos, withZenkaku);
  }
};

struct Utf8 {
  static std::size_t charLen(std::string_view s, std::size_t pos) {
    if (pos >= s.size() || s[pos] == '\0') return 0;
    const auto c = static_cast<unsigned char>(s[pos]);
    // A stray continuation byte, or a byte that can start no sequence, counts as a character of
    // one byte.
    std::size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 1;
    // Only continuation bytes really present are counted: E3 81 followed by a letter gives 2, so a
    // broken sequence does not swallow the letter.
    std::size_t len = 1;
    while (len < n && pos + len < s.size() && (static_cast<unsigned char>(s[pos + len]) & 0xC0) == 0x80) ++len;
    return len;
  }
  static bool isBlank(std::string_view s, std::size_t pos, std::size_t len, bool withZenkaku) {
    const auto c = static_cast<unsigned char>(s[pos]);
    // Control characters count as blanks too. A stray byte of 0x80 or above also has length 1 but
    // is no blank.
    if (len == 1) return c <= 32 || c == 127;
    return withZenkaku && s.substr(pos, len) == "\xE3\x80\x80";
  }
};

template <class Enc>
std::string& trimWalk(std::string& buf, TrimMode mode, bool withZenkaku) {
  // Reading and writing share the buffer. The write position never passes the read position, so
  // copying forwards overwrites only bytes already read.
  std::size_t r = 0, w = 0;
  auto move = [&](std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) buf[w + i] = buf[r + i];
    w += len;
    r += len;
  };
  std::size_t len;
  if (mode == TrimMode::All) {
    // Blanks between words go as well, not only those at the ends.
    while ((len = Enc::charLen(buf, r)) != 0) {
      if (Enc::isBlank(buf, r, len, withZenkaku))
        r += len;
      else
        move(len);
    }
  } else {
    // Leading blanks: dropped by Both and Leading, kept by Trailing.
    while ((len = Enc::charLen(buf, r)) != 0 && Enc::isBlank(buf, r, len, withZenkaku)) {
      // Trailing keeps this run by copying it, and the run is not remembered as a cut point, so a
      // text of nothing but blanks comes through whole.
      if (mode == TrimMode::Trailing)
        move(len);
      else
        r += len;
    }
    if (mode == TrimMode::Leading) {
      while ((len = Enc::charLen(buf, r)) != 0) move(len);
    } else {
      // Both and Trailing: remember where a run of blanks begins; a text ending inside it is cut there.
      std::size_t runStart = std::string::npos;
      // With Both, two blanks inside "a  b" followed by two at the end start a run at 1, which the
      // b cancels, then one at 4; the text is cut to 4 bytes.
      while ((len = Enc::charLen(buf, r)) != 0) {
        if (Enc::isBlank(buf, r, len, withZenkaku)) {
          if (runStart == std::string::npos) runStart = w;
        } else {
          runStart = std::string::npos;
        }
        move(len);
      }
      if (runStart != std::string::npos) w = runStart;
    }
  }
  // Shortens the buffer to what was written, which also drops an embedded NUL and all that follows
  // it.
  buf.resize(w);
  return buf;
}

// The text goes in as it is, without escaping, so it must not contain characters that HTML would
// read as markup.
std::string span(std::string_view color, const std::string& text) {
  return "<b><span style=\"color: " + std::string(color) + ";\">" + text + "</span></b>";
}

constexpr std::string_view kOrange = "#ff9900";
constexpr std::string_view kRed = "#ff0000";

struct HaitoThreshold {
  // In yen and inclusive, like the lower bound: from here on a payout is orange, from the lower
  // bound up to here red.
  int64_t upper;
  int64_t lower;
};

// Payout thresholds by bet type 1-8.
constexpr HaitoThreshold kHaitoThresholds[] = {
    {4500, 1500}, {1500, 500},    {6000, 2000},   {15000, 5000},
    {4500, 1500}, {30000, 10000}, {30000, 10000}, {300000, 100000},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Code tables

std::string GetJomei(std::string_view code) {
  // Text that is no number becomes 0, which has no row, so it ends in the same answer as an
  // unknown code.
  const int n = StrToIntDef(code, 0);
  for (const Jo& j : kJo)
    if (j.code == n) return std::string(j.name);
  return "？？";
}

std::string GetJoCode(std::string_view name) {
  // The first row in code order wins, except that 帯広 is 83 and never 33.
  for (const Jo& j : kJo) {
    if (j.code == 33 || j.name != name) continue;
    char b[8];
    std::snprintf(b, sizeof b, "%02d", j.code);
    return b;
  }
  // No row has code 0, so GetJomei answers this code with its unknown mark.
  return "00";
}

// Compared as text, so the code must have exactly two digits: "5" without its zero sorts after
// "10" and is refused.
bool IsJraJo(std::string_view code) { return code >= "01" && code <= "10"; }
bool IsNankanJo(std::string_view code) { return code >= "42" && code <= "45"; }

bool IsBaneiJo(std::string_view code) {
  // Compared as a number, unlike the two tests above. The codes 31 to 34 share their names with 81
  // to 84 but do not count.
  const int n = StrToIntDef(code, 0);
  return n >= 81 && n <= 84;
}

int GetTrackKubun(int t) {
  if (t >= 10 && t <= 22) return 1;
  // 27 and 28 are left out on purpose of the range: they get 0 here, and GetTrackShortName gives
  // them a name of their own.
  if ((t >= 23 && t <= 26) || t == 29) return 2;
  if (t >= 51 && t <= 59) return 3;
  return 0;
}

int GetBabaKubun(int t) {
  switch (GetTrackKubun(t)) {
    case 1:
    // Jump races count with turf, so SelectBabaJotai answers the turf going for a track code of
    // 54.
    case 3: return 1;
    case 2: return 2;
    default: return 0;
  }
}

std::string GetTrackShortName(int t) {
  switch (GetTrackKubun(t)) {
    case 1: return "芝";
    case 2: return "ダ";
    case 3: return "障";
    default: return t == 27 || t == 28 ? "サ" : "";
  }
}

int SelectBabaJotai(int trackCode, int turfGoingCode, int dirtGoingCode) {
  switch (GetBabaKubun(trackCode)) {
    case 1: return turfGoingCode;
    case 2: return dirtGoingCode;
    // A track of neither kind, 27 and 28 included, has no going; GetBabaJotaiName turns the 0 into
    // one full-width blank.
    default: return 0;
  }
}

std::string GetBabaJotaiName(int goingCode) {
  switch (goingCode) {
    case 1: return "良";
    case 2: return "稍重";
    case 3: return "重";
    case 4: return "不良";
    default: return "　";
  }
}

int JokenCodeToIndex(int classCode) {
  // Positions count from 1 so that 0 can mean no class: code 26 is the fourth entry and gives 4,
  // and JokenIndexToCode turns 4 back into 26. The limit of 6 in both functions must match the
  // table's length.
  for (int i = 0; i < 6; ++i)
    if (kJokenCodes[i] == classCode) return i + 1;
  return 0;
}

int JokenIndexToCode(int index) { return index >= 1 && index <= 6 ? kJokenCodes[index - 1] : 0; }

TanshoRitsuKeisan GetTanshoRitsuKeisanCode(std::string_view name) {
  // The whole name must match byte for byte, including the full-width digit in names such as
  // ３連複シェア率.
  for (const Source& s : kSources)
    if (s.name == name) return s.code;
  return TanshoRitsuKeisan::None;
}

std::string GetTanshoRitsuKeisanName(TanshoRitsuKeisan code) {
  const Source* s = findSource(code);
  return s ? std::string(s->name) : std::string();
}

std::string GetTanshoRitsuKeisanFolder(TanshoRitsuKeisan code) {
  const Source* s = findSource(code);
  return s ? std::string(s->folder) : std::string();
}

bool IsShareRateSource(TanshoRitsuKeisan code) {
  const Source* s = findSource(code);
  // A code without a row is neither a share rate nor a probability, so the two tests are not
  // opposites of each other.
  return s && s->folder.empty();
}

bool IsProbabilitySource(TanshoRitsuKeisan code) {
  const Source* s = findSource(code);
  return s && !s->folder.empty();
}

Kakeshiki ShareRateKakeshiki(TanshoRitsuKeisan code) {
  // The number is carried over unchanged, so each share-rate source must have the same number as
  // its bet type in Kakeshiki.
  return IsShareRateSource(code) ? static_cast<Kakeshiki>(CodeOf(code)) : Kakeshiki::None;
}

// ---------------------------------------------------------------------------------------------
// Double-byte text

bool IsDBCSChar(std::string_view s, std::size_t pos) {
  // The position must be the start of a character: the second byte of a pair can itself look like
  // a lead byte. That second byte is only checked to be there and not NUL.
  return pos + 1 < s.size() && s[pos] != '\0' && twrt::cp932::isLeadByte(static_cast<unsigned char>(s[pos])) &&
         s[pos + 1] != '\0';
}

unsigned GetCharCode(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return 0;
  const auto lead = static_cast<unsigned char>(s[pos]);
  // The lead byte becomes the high one: 0x81 and 0x40 give 0x8140, the full-width blank that
  // IsBlankChar looks for.
  if (IsDBCSChar(s, pos)) return lead * 256u + static_cast<unsigned char>(s[pos + 1]);
  return lead;
}

bool IsBlankChar(std::string_view s, std::size_t pos, bool withZenkaku) {
  const unsigned c = GetCharCode(s, pos);
  // The end of the text has code 0 and so counts as blank. A loop that skips blanks must test for
  // the end first, as trimWalk does with charLen.
  return c <= 32 || c == 127 || (withZenkaku && c == 0x8140);
}

int SkipChar(std::string_view s, std::size_t& pos) {
  // At the end of the text the length is 0 and the position stays, which a caller's loop can take
  // as its signal to stop.
  const std::size_t n = Sjis::charLen(s, pos);
  pos += n;
  return static_cast<int>(n);
}

int CopyChar(std::string& buf, std::size_t& w, std::size_t& r, bool dbcs) {
  std::size_t n = Sjis::charLen(buf, r);
  // Without dbcs a pair is copied one byte per call. The write position must not be ahead of the
  // read position, since both are in the same buffer.
  if (n == 2 && !dbcs) n = 1;
  for (std::size_t i = 0; i < n; ++i) buf[w + i] = buf[r + i];
  w += n;
  r += n;
  return static_cast<int>(n);
}

std::string& TrimBlanksSjis(std::string& buf, TrimMode mode, bool withZenkaku) {
  return trimWalk<Sjis>(buf, mode, withZenkaku);
}

std::string TrimZenkakuSjis(std::string_view cp932) {
  std::string s(cp932);
  return TrimBlanksSjis(s, TrimMode::Both, true);
}

std::string& TrimBlanks(std::string& buf, TrimMode mode, bool withZenkaku) {
  return trimWalk<Utf8>(buf, mode, withZenkaku);
}

std::string TrimZenkaku(std::string_view utf8) {
  std::string s(utf8);
  return TrimBlanks(s, TrimMode::Both, true);
}

std::string ZenkakuSpaces(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "　";
  return s;
}

// ---------------------------------------------------------------------------------------------
// Numbers and dates

std::optional<int32_t> ToInt32(std::string_view s) {
  const auto v = twrt::parse::integer(s);
  // The parsed value is wider than 32 bits, so it is checked before the cast; a number out of
  // range is treated like text that is no number.
  if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(*v);
}

bool IsInteger(std::string_view s) { return ToInt32(s).has_value(); }

// The default also stands for a number out of range, so a caller that must tell bad input from a
// real value equal to the default needs ToInt32.
int32_t StrToIntDef(std::string_view s, int32_t def) { return ToInt32(s).value_or(def); }

int64_t RoundToInt64(double x) {
  // Follows the current rounding mode, by default halves to the even neighbour: 2.5 gives 2 and
  // 3.5 gives 4. NaN fails both comparisons below and so throws as well.
  const double r = std::nearbyint(x);
  // 2^63 is exact as a double; every double below it converts.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    throw std::range_error("数値が64ビット整数の範囲を超えています");
  return static_cast<int64_t>(r);
}

double RoundTo(double x, int decimals) {
  const double f = std::pow(10.0, decimals);
  // Halves go away from zero here, unlike in RoundToInt64: 12.25 to one decimal becomes 122.5,
  // then 123, then 12.3.
  return std::round(x * f) / f;
}

std::string FormatFloatTrunc(int decimals, double value) {
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
  const int shown = decimals + 1;
  // Rounding one place further than shown removes the small errors of binary fractions before the
  // cut: 0.29 to two decimals becomes 290 and prints 0.29, where cutting 28.999... would print
  // 0.28. With one decimal, 12.349 becomes 1235 and prints 12.3.
  const double scaled = std::round(std::fabs(value) * std::pow(10.0, shown));
  // The digits of the rounded value with one more decimal than shown, at least one before the point.
  char small[24];
  std::string large;
  std::string_view digits;
  // Below this bound every whole number is exact in a double and has at most 16 digits, so the
  // small buffer suffices.
  if (scaled < 9e15) {
    digits = std::string_view(small, static_cast<std::size_t>(
                                         std::to_chars(small, small + sizeof small, static_cast<int64_t>(scaled)).ptr - small));
  } else {
    // The largest finite double has 309 digits before the point.
    large.resize(400);
    large.resize(static_cast<std::size_t>(std::snprintf(large.data(), large.size(), "%.0f", scaled)));
    digits = large;
  }
  // Zeros are put in front so that one digit stands before the point: 0.05 with one decimal has
  // the digits "5", gets two zeros and prints 0.0.
  const std::size_t need = static_cast<std::size_t>(shown) + 1;
  const std::size_t zeros = digits.size() < need ? need - digits.size() : 0;
  const std::size_t whole = digits.size() + zeros - static_cast<std::size_t>(shown);  // digits before the point
  std::string text;
  text.reserve(whole + static_cast<std::size_t>(decimals) + 2);
  // A value that rounds to nothing loses its sign: -0.001 with one decimal prints 0.0.
  if (value < 0 && scaled != 0) text += '-';
  // The padded digits, the point before the decimals, the extra decimal left out.
  for (std::size_t i = 0; i < whole + static_cast<std::size_t>(decimals); ++i) {
    // With no decimals the loop ends before this position, so no point is written.
    if (i == whole) text += '.';
    text += i < zeros ? '0' : digits[i - zeros];
  }
  return text;
}

int IsValidYMD(int year, int month, int day) { return twrt::Date::isValid(year, month, day) ? 1 : 0; }

int StrToDateYMD(std::string_view text, twrt::Date& out) {
  auto part = [&](std::size_t pos, std::size_t len) {
    // substr throws for a start beyond the end, so a short text gives 0 for its missing parts and
    // then fails the date check. "20240105" gives 2024, 1 and 5; anything after the eighth
    // character is ignored.
    return pos < text.size() ? StrToIntDef(text.substr(pos, len), 0) : 0;
  };
  const int y = part(0, 4), m = part(4, 2), d = part(6, 2);
  if (!IsValidYMD(y, m, d)) {
    out = twrt::Date{};
    return 0;
  }
  out = twrt::Date{y, m, d};
  return 1;
}

bool GetKikanStartDate(int year, int month, int day, twrt::Date& out) {
  // Month and day are ignored in this case, so the period starts at the first day of 1986 whatever
  // they say.
  if (year < 1986)  // no year, or before the data begins
    out = twrt::Date{1986, 1, 1};
  else if (month == 0)
    out = twrt::Date{year, 1, 1};
  else if (day == 0)
    out = twrt::Date{year, month, 1};
  else
    out = twrt::Date{year, month, day};
  // A day that its month does not have is not corrected, only reported through the result.
  return out.valid();
}

bool GetKikanEndDate(int year, int month, int day, twrt::Date& out) {
  // Only year 0 leaves the end open; an early year such as 1980 is taken as given, unlike in
  // GetKikanStartDate. Year 2024 and month 2 without a day end on the 29th.
  if (year == 0)
    out = twrt::Date{2099, 12, 31};
  else if (month == 0)
    out = twrt::Date{year, 12, 31};
  else if (day == 0)
    out = twrt::Date{year, month, twrt::Date::daysInMonth(year, month)};
  else
    out = twrt::Date{year, month, day};
  return out.valid();
}

// ---------------------------------------------------------------------------------------------
// Mail HTML pieces

std::string HtmlDiv(const std::string& text) { return "<div>" + text + "</div>"; }

std::string FormatHaitoHtml(Kakeshiki kakeshiki, twrt::Yen payout) {
  const int64_t payoutYen = payout.value;
  const std::string text = twrt::fmt::thousands(payoutYen) + "円";
  const int k = CodeOf(kakeshiki);
  // Guards the table access below: a bet type outside 1 to 8 has no thresholds and stays
  // uncoloured.
  if (k < 1 || k > 8) return text;
  const HaitoThreshold& t = kHaitoThresholds[k - 1];
  // The higher bound is tested first, as a payout that reaches it also reaches the lower one. For
  // bet type 1, 1499 stays plain, 1500 is red and 4500 orange.
  if (payoutYen >= t.upper) return span(kOrange, text);
  if (payoutYen >= t.lower) return span(kRed, text);
  return text;
}

std::string FormatRitsuHtml(double ratePercent) {
  const std::string text = FormatFloatTrunc(1, ratePercent) + "％";
  // The colour goes by the rate itself, not by the shortened text. NaN fails both comparisons and
  // stays plain.
  if (ratePercent >= 1000) return span(kOrange, text);
  if (ratePercent >= 100) return span(kRed, text);
  return text;
}

std::optional<std::string> ChoseiIndicatorText(int32_t option, int64_t gensanKeisu, int64_t gosaHosei) {
  // Each option reads only its own coefficient; for any other option there is no text at all,
  // which differs from an empty one.
  if (option == 1) return "平均的中率×" + twrt::fmt::fixed4(gensanKeisu) + "減算中";
  if (option == 2) return "的中率×" + twrt::fmt::fixed4(gosaHosei) + "を補正中";
  return std::nullopt;
}
