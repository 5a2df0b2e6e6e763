// Odds of the race from the day's odds files, the predicted 単勝 odds of the probability files, and the
// composite share. Lines are raw CP932 bytes cut by byte position; nothing is decoded but what is logged.
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "datalink/UnitDataPath.h"
#include "engine/ClassRace.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/Cp932.h"
#include "platform/ResultCodes.h"

// Positions of one bet type's entries in its record and of the fields inside an entry (1-based).
struct EntryLayout {
  // Selects at compile time which odds table storeEntryAs writes to, so two layouts with the same
  // value need another mark to tell them apart; yoso is that mark.
  Kakeshiki kakeshiki;
  bool yoso;  // predicted 単勝 entries of a probability file
  const char* process;
  std::size_t recordLength;  // line length without the line break
  std::size_t first;         // position of the first entry
  int count;
  std::size_t width;
  // One length serves both bounds of a range: storeEntryAs reads the upper bound with oddsLen too.
  std::size_t oddsPos, oddsLen;  // the odds (the lower bound of a range)
  std::size_t upperPos;          // the upper bound of a range; 0 when none
  std::size_t popPos, popLen;
  int legs;  // horse numbers (frames for 枠連) at the start of the entry
  std::size_t legWidth;
};

namespace {

// Shared by the three bet types of an O1 line and by the probability files. The last vote total
// starts at 950 and has 11 bytes, so it ends exactly at 960.
constexpr std::size_t kO1Length = 960;

using K = Kakeshiki;
// The three O1 blocks follow each other without a gap: 28 entries of 8 bytes from 44 end at 267,
// 28 of 12 from 268 end at 603, and 36 of 9 from 604 end at 927, just before the vote totals at
// 928. A change of one width or count moves all that follows.
constexpr EntryLayout kTansho{K::Tansho, false, "RaceClass - 単複枠オッズ読込", kO1Length, 44, 28, 8, 3, 4, 0, 7, 2,
                              1,         2};
constexpr EntryLayout kFukusho{
    K::Fukusho, false, "RaceClass - 単複枠オッズ読込", kO1Length, 268, 28, 12, 3, 4, 7, 11, 2, 1, 2};
constexpr EntryLayout kWakuren{K::Wakuren, false, "RaceClass - 単複枠オッズ読込", kO1Length, 604, 36, 9, 3, 5, 0, 8, 2,
                               2,          1};
// From here to kSanrentan a record is 40 bytes of head, the entries, and an 11-byte vote total.
// For 馬連 the entries end at 40 + 153 * 13 = 2029 and the total fills 2030 to 2040, the record
// length.
constexpr EntryLayout kUmaren{K::Umaren, false, "RaceClass - 馬連オッズ読込", 2040, 41, 153, 13, 5, 6, 0, 11, 3, 2, 2};
constexpr EntryLayout kWide{K::Wide, false, "RaceClass - ワイドオッズ読込", 2652, 41, 153, 17, 5, 5, 10, 15, 3, 2, 2};
constexpr EntryLayout kUmatan{K::Umatan, false, "RaceClass - 馬単オッズ読込", 4029, 41, 306, 13, 5, 6, 0, 11, 3, 2, 2};
constexpr EntryLayout kSanrenpuku{
    K::Sanrenpuku, false, "RaceClass - ３連複オッズ読込", 12291, 41, 816, 15, 7, 6, 0, 13, 3, 3, 2};
constexpr EntryLayout kSanrentan{
    K::Sanrentan, false, "RaceClass - ３連単オッズ読込", 83283, 41, 4896, 17, 7, 7, 0, 14, 4, 3, 2};
// Same positions as kTansho, but a separate object on purpose: readerOf recognises it by its
// address.
constexpr EntryLayout kYosoTansho{
    K::Tansho, true, "RaceClass - 単勝予想オッズ読込", kO1Length, 44, 28, 8, 3, 4, 0, 7, 2, 1, 2};

// Returns the constants themselves, never copies, because the address of a layout carries meaning
// in readerOf. A type without odds, None included, throws.
const EntryLayout& layoutOf(Kakeshiki t) {
  switch (t) {
    case K::Tansho: return kTansho;
    case K::Fukusho: return kFukusho;
    case K::Wakuren: return kWakuren;
    case K::Umaren: return kUmaren;
    case K::Wide: return kWide;
    case K::Umatan: return kUmatan;
    case K::Sanrenpuku: return kSanrenpuku;
    case K::Sanrentan: return kSanrentan;
    default: throw std::out_of_range("賭式 " + std::to_string(CodeOf(t)) + " のオッズはありません");
  }
}

// Bytes pos..pos+len-1 (1-based) of a line padded to its record length.
inline std::string_view cut(std::string_view s, std::size_t pos, std::size_t len) {
  // A position past the end gives an empty view and a field cut short by the end gives what is
  // left: from a line of 5 bytes, position 4 with length 3 yields 2 bytes. Callers therefore need
  // no length check of their own.
  if (pos == 0 || pos - 1 >= s.size()) return {};
  const std::size_t n = s.size() - (pos - 1);
  return std::string_view(s.data() + pos - 1, len < n ? len : n);
}

// A field of digits as a number; -1 when it holds anything else.
inline int64_t digits(std::string_view s) {
  // Eighteen digits stay below the 64-bit limit, so the loop needs no overflow test. An empty
  // field counts as unreadable, not as 0.
  if (s.empty() || s.size() > 18) return -1;
  int64_t v = 0;
  for (char c : s) {
    // Unsigned arithmetic makes a character below '0' wrap to a huge value, so the single test
    // against 9 rejects both sides.
    const unsigned d = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
    if (d > 9) return -1;
    v = v * 10 + d;
  }
  return v;
}

// A leg of an entry: digits, else the entry fails.
inline int leg(std::string_view s) {
  const int64_t v = digits(s);
  if (v < 0) throw std::invalid_argument("馬番が数字ではありません : " + twrt::cp932::toUtf8(std::string(s)));
  return static_cast<int>(v);
}

// A vote total: 0 when unreadable; beyond 32 bits a range error.
int32_t voteTotal(std::string_view s) {
  // The 11-digit field can hold more than the 32-bit total, hence the separate check after
  // parsing. A blank field is an ordinary 0 and raises nothing.
  const int64_t v = digits(s);
  if (v < 0) return 0;
  if (v > INT32_MAX) throw std::range_error("票数が範囲外です : " + std::string(s));
  return static_cast<int32_t>(v);
}

// A single character read as a number; -1 when it is none.
int digitAt(std::string_view line, std::size_t pos) {
  const std::string_view c = cut(line, pos, 1);
  return c.size() == 1 && c[0] >= '0' && c[0] <= '9' ? c[0] - '0' : -1;
}

}  // namespace

// Leaves the race's line in line_, which the callers then cut. Views taken from an earlier line
// must be dropped before this call, and line_ is to be used only when the result is Line.
TOddsDayFile::Result TRace::readRaceLine(OddsSource& src, bool jra, const std::string& kind, std::size_t recordLength) {
  // The path is made again only when the day, the tree or the kind changes.
  if (src.path.empty() || src.date != KaisaiDate || src.jra != jra || src.kind != kind) {
    // Emptied before the new path is built and the keys are set only afterwards. If building it
    // throws, the empty path forces another attempt at the next call instead of pairing an old
    // path with the new race.
    src.path.clear();
    const auto org = jra ? twrt::datapath::Org::JRA : twrt::datapath::Org::NAR;
    src.path = twrt::datapath::isOddsKind(kind) ? twrt::datapath::oddsFile(Settings.DBPath, org, kind, KaisaiDate)
                                                : twrt::datapath::shisuFile(Settings.DBPath, org, kind, KaisaiDate);
    src.date = KaisaiDate;
    src.jra = jra;
    src.kind = kind;
  }
  // A course code that is no number, or is negative, is passed on as -1.
  const auto course = ToInt32(JoCode);
  return src.file.ReadRaceLine(src.path, course && *course >= 0 ? *course : -1, RaceNo, line_, recordLength);
}

namespace {

// One entry into its cell, the layout a constant so that each bet type's parsing is its own code.
// `Full`: the entry holds all its bytes, so every field has its constant length.
template <const EntryLayout& L, bool Full>
inline void storeEntryAs(TRace& race, std::string_view entry) {
  // The Full form skips every bounds check, so it may be chosen only for an entry of at least
  // L.width bytes. Both callers test the size before they pick it.
  auto field = [entry](std::size_t pos, std::size_t len) {
    if constexpr (Full)
      return std::string_view(entry.data() + pos - 1, len);
    else
      return cut(entry, pos, len);
  };
  // An entry that does not begin with a digit is passed over silently. Once past this test and the
  // odds test, a leg that is not numeric throws instead.
  if (entry.empty() || entry[0] < '0' || entry[0] > '9') return;
  const std::string_view oddsField = field(L.oddsPos, L.oddsLen);
  const int64_t lower = digits(oddsField);
  if (lower < 0) return;  // placeholder odds of scratched or unsold combinations
  int64_t odds = lower;
  if constexpr (L.upperPos != 0) {
    // Mode 0 keeps the lower bound, 1 takes the mean, 2 the upper bound, and any other value
    // stores nothing. The mean is an integer division: 15 and 24 give 39 / 2 = 19. The upper bound
    // is read only in modes 1 and 2, so an unreadable one does no harm in mode 0.
    const uint8_t mode =
        L.kakeshiki == K::Fukusho ? race.Settings.DenmaFukushoTekiyo : race.Settings.DenmaWideTekiyo;
    if (mode == 1 || mode == 2) {
      const int64_t upper = digits(field(L.upperPos, L.oddsLen));
      if (upper < 0) throw std::invalid_argument("オッズの上限が読めません");
      odds = mode == 1 ? (lower + upper) / 2 : upper;
    } else if (mode != 0) {
      return;
    }
  }
  // Seven zeros are digits and so pass the placeholder test above with the value 0. The setting
  // turns them into the largest number the seven-digit field can show.
  if constexpr (L.kakeshiki == K::Sanrentan && !L.yoso)
    if (oddsField == "0000000" && race.Settings.SetMaxOddsSanrentan) odds = 9999999;
  // No present layout has more than seven odds digits, so this matters only if a wider field is
  // added; it guards the narrowing cast that follows.
  if (odds > INT32_MAX) throw std::range_error("オッズが範囲外です");
  const twrt::Odds10 value(static_cast<int32_t>(odds));

  int h[3] = {0, 0, 0};
  // Leg i starts at 1 + i * legWidth: bytes 1, 3 and 5 for ３連単, 1 and 2 for 枠連. All legs are read
  // before any cell is written, so a bad leg leaves the table unchanged.
  for (int i = 0; i < L.legs; ++i) h[i] = leg(field(1 + static_cast<std::size_t>(i) * L.legWidth, L.legWidth));
  if constexpr (L.yoso) {
    race.YosoTansho[h[0]].Odds = value;
  } else if constexpr (L.kakeshiki == K::Tansho) {
    race.Tansho[h[0]].Odds = value;
  } else if constexpr (L.kakeshiki == K::Fukusho) {
    race.Fukusho[h[0]].Odds = value;
  } else if constexpr (L.kakeshiki == K::Wakuren) {
    race.Wakuren[h[0]][h[1]].Odds = value;
  } else if constexpr (L.kakeshiki == K::Umaren) {
    race.Umaren[h[0]][h[1]].Odds = value;
  } else if constexpr (L.kakeshiki == K::Wide) {
    race.Wide[h[0]][h[1]].Odds = value;
  } else if constexpr (L.kakeshiki == K::Umatan) {
    race.Umatan[h[0]][h[1]].Odds = value;
  } else if constexpr (L.kakeshiki == K::Sanrenpuku) {
    // A triple with a 0 leg is dropped without an error and the type stays on sale.
    if (h[0] == 0 || h[1] == 0 || h[2] == 0) return;
    race.Sanrenpuku[h[0]][h[1]][h[2]].Odds = value;
  } else {
    race.Sanrentan[h[0]][h[1]][h[2]].Odds = value;
  }
}

template <const EntryLayout& L>
void storeEntry(TRace& race, std::string_view entry) {
  // A single entry may come from a caller at any length: a longer one is read by its first L.width
  // bytes, a shorter one through the checked form.
  if (entry.size() >= L.width)
    storeEntryAs<L, true>(race, entry);
  else
    storeEntryAs<L, false>(race, entry);
}

// The non-empty entries of a line from entry `i` on; `i` stands at the entry that threw.
template <const EntryLayout& L>
void storeEntries(TRace& race, std::string_view line, int& i) {
  for (; i < L.count; ++i) {
    const std::string_view entry = cut(line, L.first + static_cast<std::size_t>(i) * L.width, L.width);
    // On a line that ends early the remaining entries come back empty and are skipped, so a short
    // line is no failure.
    if (entry.empty() || entry[0] == ' ') continue;
    if (entry.size() == L.width)
      storeEntryAs<L, true>(race, entry);
    else
      storeEntryAs<L, false>(race, entry);
  }
}

// The two ways into the parsing of one layout: `one` for a single entry, `from` for the rest of a
// line. Choosing the pair once per call keeps the type dispatch out of the entry loop.
struct EntryReader {
  void (*one)(TRace&, std::string_view);
  void (*from)(TRace&, std::string_view, int&);
};

template <const EntryLayout& L>
constexpr EntryReader readerOf() {
  return {&storeEntry<L>, &storeEntries<L>};
}

EntryReader readerOf(const EntryLayout& l) {
  // Must come before the switch: this layout shares K::Tansho with kTansho, and without the test
  // predicted odds would overwrite the real 単勝 odds.
  if (&l == &kYosoTansho) return readerOf<kYosoTansho>();
  switch (l.kakeshiki) {
    case K::Tansho: return readerOf<kTansho>();
    case K::Fukusho: return readerOf<kFukusho>();
    case K::Wakuren: return readerOf<kWakuren>();
    case K::Umaren: return readerOf<kUmaren>();
    case K::Wide: return readerOf<kWide>();
    case K::Umatan: return readerOf<kUmatan>();
    case K::Sanrenpuku: return readerOf<kSanrenpuku>();
    default: return readerOf<kSanrentan>();
  }
}

}  // namespace

// Nothing is caught on this path: a bad leg or bound reaches the caller as an exception, and the
// sale flag is not touched. Only readEntries logs and clears flags.
void TRace::SetOddsEntry(Kakeshiki t, std::string_view entry) { setOddsEntry(layoutOf(t), entry); }
void TRace::SetYosoOddsEntry(std::string_view entry) { setOddsEntry(kYosoTansho, entry); }

void TRace::setOddsEntry(const EntryLayout& l, std::string_view entry) { readerOf(l).one(*this, entry); }

// Every entry of the type from the line; a failed entry is logged and the type taken off sale. With
// `stopOnFailure` the first failure ends the reading with false.
bool TRace::readEntries(const EntryLayout& l, bool stopOnFailure) {
  const std::string_view line(line_);
  const EntryReader reader = readerOf(l);
  // The loop turns only after a failure, since `from` otherwise runs to the end of the line and
  // returns. If entry 5 throws, i stands at 5, the entry is logged, and reading resumes at 6.
  for (int i = 0; i < l.count; ++i) {
    try {
      reader.from(*this, line, i);
      return true;
    } catch (const std::exception& e) {
      const std::string_view entry = cut(line, l.first + static_cast<std::size_t>(i) * l.width, l.width);
      const std::string_view combo = entry.substr(0, static_cast<std::size_t>(l.legs) * l.legWidth);
      // For a range the logged odds run from the lower bound to the end of the upper one: 7 + 3 -
      // 1 = 9 for 複勝, so bytes 4 to 9.
      const std::size_t oddsEnd = (l.upperPos ? l.upperPos : l.oddsPos) + l.oddsLen - 1;
      const std::string_view odds = cut(entry, l.oddsPos, oddsEnd - l.oddsPos + 1);
      const std::string_view pop = cut(entry, l.popPos, l.popLen);
      auto text = [](std::string_view s) { return twrt::cp932::toUtf8(std::string(s)); };
      logRaceError(rc::Exception, l.process, ExceptionText(e),
                   text(combo) + "\r\n" + text(odds) + "\r\n" + text(pop) + "\r\n" + text(entry));
      // Predicted odds have no sale flag of their own; clearing this one for them would take the
      // real 単勝 off sale.
      if (!l.yoso) Hatsubai[l.kakeshiki] = 0;
      if (stopOnFailure) return false;
    }
  }
  // Reached when the last entry failed. True therefore does not mean that every entry was good;
  // the cleared sale flag tells that.
  return true;
}

int TRace::ReadO1(Kakeshiki filter, bool jra) {
  // Cleared first so that a race without a line ends with rc::Ok and nothing on sale. readOddsFile
  // depends on that to report NotFound.
  Hatsubai[K::Tansho] = Hatsubai[K::Fukusho] = Hatsubai[K::Wakuren] = 0;
  try {
    if (readRaceLine(oddsFiles_[0], jra, "O1", kO1Length) != TOddsDayFile::Result::Line) return rc::Ok;
    const std::string_view line(line_);
    Hatsubai[K::Tansho] = digitAt(line, 40) == 7;
    Hatsubai[K::Fukusho] = digitAt(line, 41) == 7;
    Hatsubai[K::Wakuren] = digitAt(line, 42) == 7;
    OddsKubun.assign(cut(line, 3, 1));
    // Two pairs of digits joined by a colon: "0930" at 32 to 35 becomes "09:30".
    OddsJikoku.assign(cut(line, 32, 2));
    OddsJikoku += ':';
    OddsJikoku.append(cut(line, 34, 2));
    const int places = digitAt(line, 43);
    // Only a positive digit replaces the number of places; a 0 or blank keeps the one already
    // held.
    if (places > 0 && places != FukushoChakubarai) FukushoChakubarai = places;
    // Without 単勝 on sale reading ends here for all three types: their vote totals and their odds
    // tables keep what they held.
    if (Hatsubai[K::Tansho] != 1) return rc::Ok;
    Hyosu[K::Tansho] = voteTotal(cut(line, 928, 11));
    Hyosu[K::Fukusho] = voteTotal(cut(line, 939, 11));
    Hyosu[K::Wakuren] = voteTotal(cut(line, 950, 11));
  } catch (const std::exception& e) {
    logRaceError(rc::Exception, kTansho.process, ExceptionText(e));
    Hatsubai[K::Tansho] = Hatsubai[K::Fukusho] = Hatsubai[K::Wakuren] = 0;
    return rc::Invalid;
  }
  const std::string_view line(line_);
  auto wanted = [filter](Kakeshiki k) { return filter == K::None || filter == k; };
  // A bad 単勝 entry ends the whole read as Invalid, whereas a bad 複勝 or 枠連 entry costs only that
  // type its sale flag.
  if (wanted(K::Tansho) && digitAt(line, 40) == 7 && !readEntries(kTansho, true)) return rc::Invalid;
  if (wanted(K::Fukusho) && digitAt(line, 41) == 7) readEntries(kFukusho, false);
  if (wanted(K::Wakuren) && digitAt(line, 42) == 7) readEntries(kWakuren, false);
  return rc::Ok;
}

int TRace::readPoolOdds(Kakeshiki t, bool jra) {
  static const char* const kKinds[] = {"O2", "O3", "O4", "O5", "O6"};
  const EntryLayout& l = layoutOf(t);
  // Indexes the kinds from 0, while slot 0 of oddsFiles_ belongs to O1, hence pool + 1 there. ３連単
  // with code 8 gives 4, so "O6" and slot 5. Only codes 4 to 8 may come in; a lower one would
  // index before the array.
  const int pool = CodeOf(t) - 4;  // O2 for 馬連 .. O6 for ３連単
  Hatsubai[t] = 0;
  try {
    if (readRaceLine(oddsFiles_[static_cast<std::size_t>(pool + 1)], jra, kKinds[pool], l.recordLength) !=
        TOddsDayFile::Result::Line)
      return rc::Ok;
  } catch (const std::exception& e) {
    logRaceError(rc::Exception, l.process, ExceptionText(e));
    return rc::Invalid;
  }
  // Has to precede readEntries, which clears the flag when an entry fails; set afterwards it would
  // put the type back on sale.
  Hatsubai[t] = 1;
  readEntries(l, false);
  try {
    // The total follows directly after the last entry, for 馬連 at 41 + 153 * 13 = 2030. A total
    // beyond 32 bits takes the type off sale although its odds are already stored.
    Hyosu[t] = voteTotal(cut(line_, l.first + static_cast<std::size_t>(l.count) * l.width, 11));
  } catch (const std::exception& e) {
    logRaceError(rc::Exception, l.process, ExceptionText(e));
    Hatsubai[t] = 0;
    return rc::Invalid;
  }
  return rc::Ok;
}

int TRace::ReadO2(bool jra) { return readPoolOdds(K::Umaren, jra); }
int TRace::ReadO3(bool jra) { return readPoolOdds(K::Wide, jra); }
int TRace::ReadO4(bool jra) { return readPoolOdds(K::Umatan, jra); }
int TRace::ReadO5(bool jra) { return readPoolOdds(K::Sanrenpuku, jra); }
int TRace::ReadO6(bool jra) { return readPoolOdds(K::Sanrentan, jra); }

int TRace::readOddsFile(bool jra) {
  if (ReadO1(K::None, jra) != rc::Ok) return rc::Invalid;
  if (Hatsubai[K::Tansho] == 0) return rc::NotFound;
  // A pool without a line for the race is no failure and just stays off sale. A real failure stops
  // here, leaving the pools read so far in place but the rates and per-horse values not renewed.
  for (Kakeshiki t : {K::Umaren, K::Wide, K::Umatan, K::Sanrenpuku, K::Sanrentan})
    if (readPoolOdds(t, jra) != rc::Ok) return rc::Invalid;
  // The rates must be set before the per-horse values, whose shares are a payout rate divided by
  // combined odds.
  SetHaraimodoshiRitsu();
  CalcUmabetsuKitaichi();
  return rc::Ok;
}

int TRace::ReadOddsFileJRA() { return readOddsFile(true); }
int TRace::ReadOddsFileNAR() { return readOddsFile(false); }

int TRace::ReadOddsJRA() {
  const int r = readOddsFile(true);
  // The composite share weighs the shares that readOddsFile has just worked out, so it is formed
  // only after a complete read.
  if (r == rc::Ok) CalcGoseiShare(true);
  return r;
}

int TRace::ReadOddsNAR() {
  const int r = readOddsFile(false);
  if (r == rc::Ok) CalcGoseiShare(false);
  return r;
}

int TRace::readOddsKakeshiki(Kakeshiki t, bool jra, bool perHorse) {
  int r = rc::Invalid;
  const int code = CodeOf(t);
  if (code >= 1 && code <= 3)
    r = ReadO1(t, jra);
  else if (code >= 4 && code <= 8)
    r = readPoolOdds(t, jra);
  // Done after a failed read as well, so that the per-horse values follow the sale flags the
  // failure has cleared. A code outside 1 to 8 reads nothing and returns Invalid.
  SetHaraimodoshiRitsu();
  if (perHorse) CalcUmabetsuKitaichi();
  return r == rc::Ok ? rc::Ok : rc::Invalid;
}

int TRace::ReadOddsKakeshikiList(const std::vector<Kakeshiki>& kakeshiki, bool jra) {
  // The per-horse values are worked out anew from the odds and sale flags each time, which no read uses.
  int r = rc::Ok;
  for (Kakeshiki t : kakeshiki)
    if ((r = readOddsKakeshiki(t, jra, false)) != rc::Ok) break;
  if (!kakeshiki.empty()) CalcUmabetsuKitaichi();
  return r;
}

int TRace::ReadOddsKakeshikiJRA(Kakeshiki t) { return readOddsKakeshiki(t, true); }
int TRace::ReadOddsKakeshikiNAR(Kakeshiki t) { return readOddsKakeshiki(t, false); }

void TRace::CalcGoseiShare(bool jra) {
  int64_t w1 = 0, w4 = 0, w6 = 0, w7 = 0, w8 = 0;
  // Only a JRA race uses the vote totals it has read; otherwise the weights stay 0 and the
  // configured totals below step in, as they do for a JRA race without votes.
  if (jra) {
    w1 = Hyosu[K::Tansho];
    w4 = Hyosu[K::Umaren];
    w6 = Hyosu[K::Umatan];
    w7 = Hyosu[K::Sanrenpuku];
    w8 = Hyosu[K::Sanrentan];
  }
  if (w1 == 0 && w4 == 0 && w6 == 0 && w7 == 0 && w8 == 0) {
    w1 = Settings.TotalHyosuTansyo;
    w4 = Settings.TotalHyosuUmaren;
    w6 = Settings.TotalHyosuUmatan;
    w7 = Settings.TotalHyosuSanrenpuku;
    w8 = Settings.TotalHyosuSanrentan;
  }
  const int64_t sum = w1 + w4 + w6 + w7 + w8;
  // Summed in 64 bits because the total is kept in 32. The exception is not caught here and
  // reaches the caller of ReadOddsJRA or ReadOddsNAR.
  if (sum > INT32_MAX || sum < INT32_MIN) throw std::overflow_error("票数合計が範囲外です");
  HyosuGokei = static_cast<int32_t>(sum);
  // Avoids a division by zero; the horses then keep the composite share they had.
  if (HyosuGokei < 1) return;
  for (int h = 1; h <= TorokuTosu; ++h) {
    RaceUmaWork& u = Uma[h];
    // A mean weighted by votes: 100 votes at a share of 20 and 300 at 24 give (2000 + 7200) / 400
    // = 23. A pool where the horse has share 0 still counts in the divisor and pulls the mean
    // down.
    const double s =
        static_cast<double>(w1) * u.Share[ShareKey::Tansho] + static_cast<double>(w4) * u.Share[ShareKey::Umaren] +
        static_cast<double>(w6) * u.Share[ShareKey::Umatan] + static_cast<double>(w7) * u.Share[ShareKey::Sanrenpuku] +
        static_cast<double>(w8) * u.Share[ShareKey::Sanrentan];
    u.GoseiShare = RoundTo(s / HyosuGokei, 2);
  }
}

int TRace::ReadYosoOddsFile(bool jra, const std::string& folderKey) {
  // A source read before into this race never lends its values to a horse this one leaves blank.
  for (int h = 1; h <= kMaxUma; ++h) {
    YosoTansho[h].Odds = twrt::Odds10{};
    Uma[h].Share[ShareKey::YosoTansho] = 0;
    Uma[h].GoseiOdds[GoseiKey::YosoTansho] = 0;
  }
  try {
    switch (readRaceLine(yoso_, jra, folderKey, kO1Length)) {
      case TOddsDayFile::Result::NoFile:
      case TOddsDayFile::Result::NoLine: return rc::NotFound;
      case TOddsDayFile::Result::Line: break;
    }
  } catch (const TOddsDayFile::Error& e) {
    logRaceError(rc::Exception, kYosoTansho.process, ExceptionText(e));
    // A failure to open the file is Invalid; other errors of the file reader count as if the race
    // had no predicted odds. Both are logged.
    return e.opening() ? rc::Invalid : rc::NotFound;
  } catch (const std::exception& e) {
    logRaceError(rc::Exception, kYosoTansho.process, ExceptionText(e));
    return rc::Invalid;
  }
  // Stops at the first bad entry; the horses stored before it keep their predicted odds, but the
  // callers work out no shares.
  return readEntries(kYosoTansho, true) ? rc::Ok : rc::Invalid;
}

int TRace::ReadYosoOddsJRA(const std::string& folderKey) {
  const int r = ReadYosoOddsFile(true, folderKey);
  if (r == rc::Ok) CalcYosoShare();
  return r;
}

int TRace::ReadYosoOddsNAR(const std::string& folderKey) {
  const int r = ReadYosoOddsFile(false, folderKey);
  if (r == rc::Ok) CalcYosoShare();
  return r;
}
