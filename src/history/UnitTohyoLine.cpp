// Vote-line legs and their ticket text.
#include "history/UnitTohyoLine.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

#include "platform/DateTime.h"
#include "platform/ResultCodes.h"

namespace {

// A number outside 1 to maxUmaban leaves the leg all zeros, which is how an unused leg is written.
// Number 3 sets the third character: "00100...". legLength must be at least maxUmaban, or the
// index would run past the string.
std::string umabanBits(int umaban, std::size_t legLength, int maxUmaban) {
  std::string leg(legLength, '0');
  if (umaban >= 1 && umaban <= maxUmaban) leg[static_cast<std::size_t>(umaban) - 1] = '1';
  return leg;
}

// The parts both line layouts share, checked: mmdd + racecourse + race number, and the units "%.5d".
bool lineHead(const twrt::Date& runDate, std::string_view jo, int raceNo, const _TohyoKaimeWork& kaime, int maxUmaban,
              std::string& head, std::string& kosu) {
  // The two-digit check comes before formatting because jo is a view with no promised terminator;
  // "%.2s" below then reads exactly these two characters.
  if (!runDate.valid() || jo.size() != 2 ||
      !std::all_of(jo.begin(), jo.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  if (raceNo < 1 || raceNo > 99 || kaime.Kosu < 1 || kaime.Kosu > kMaxLineKosu) return false;
  if (kaime.Kakeshiki < Kakeshiki::Tansho || kaime.Kakeshiki > Kakeshiki::Sanrentan) return false;
  // Only numbers that are too high are refused. Zero or a negative number passes and becomes an
  // all-zero leg, so bets with fewer than three legs go through here.
  for (int uma : {kaime.Uma1, kaime.Uma2, kaime.Uma3})
    if (uma > maxUmaban) return false;
  char b[32];
  // 5 April, racecourse "06", race 11 gives "004050611". The range checks above keep each part at
  // two digits, so the head is always nine characters.
  std::snprintf(b, sizeof b, "0%02d%02d%.2s%.2d", runDate.month, runDate.day, jo.data(), raceNo);
  head = b;
  // The precision pads 12 to "00012" but never cuts a longer number; the column width rests on the
  // kMaxLineKosu check above.
  std::snprintf(b, sizeof b, "%.5lld", static_cast<long long>(kaime.Kosu));
  kosu = b;
  return true;
}

}  // namespace

std::string IpatUmabanBits(int umaban) { return umabanBits(umaban, kIpatLine.legLength, kIpatLine.maxUmaban); }

std::string RakutenUmabanBits(int umaban) { return umabanBits(umaban, kRakutenLine.legLength, kRakutenLine.maxUmaban); }

// Later legs with no flagged number add neither separator nor text, so a bet using legs 1 and 3
// reads as two joined lists. ">" marks the two kinds where finishing order counts.
std::string UmabanBitsToText(Kakeshiki kakeshiki, std::string_view leg1, std::string_view leg2, std::string_view leg3) {
  const char* separator = kakeshiki == Kakeshiki::Umatan || kakeshiki == Kakeshiki::Sanrentan ? ">" : "-";
  std::string text = FlagsToUmabanList(leg1);
  for (std::string_view leg : {leg2, leg3}) {
    const std::string list = FlagsToUmabanList(leg);
    if (!list.empty()) text += separator + list;
  }
  return text;
}

// `line` is assigned only on success; after rc::Invalid it still holds what the caller passed in.
int IpatTohyoLine(const twrt::Date& runDate, std::string_view jo, int raceNo, const _TohyoKaimeWork& kaime,
                  std::string& line) {
  std::string head, kosu;
  if (!lineHead(runDate, jo, raceNo, kaime, kIpatLine.maxUmaban, head, kosu)) return rc::Invalid;
  line = head + "0" + std::to_string(CodeOf(kaime.Kakeshiki)) + IpatUmabanBits(kaime.Uma1) +
         IpatUmabanBits(kaime.Uma2) + IpatUmabanBits(kaime.Uma3) + kosu + "00";
  return rc::Ok;
}

// Differs from the IPAT line in the code's source and place: here the converted bet code comes
// before the "0", there the plain code follows it.
int RakutenTohyoLine(const twrt::Date& runDate, std::string_view jo, int raceNo, const _TohyoKaimeWork& kaime,
                     std::string& line) {
  std::string head, kosu, narCode;
  if (!lineHead(runDate, jo, raceNo, kaime, kRakutenLine.maxUmaban, head, kosu)) return rc::Invalid;
  ToNarKakeshikiCode(std::to_string(CodeOf(kaime.Kakeshiki)), narCode);
  // narCode starts empty, so this refuses a kind that yields no code as well as one whose code
  // would shift the columns after it.
  if (narCode.size() != 1) return rc::Invalid;
  line = head + narCode + "0" + RakutenUmabanBits(kaime.Uma1) + RakutenUmabanBits(kaime.Uma2) +
         RakutenUmabanBits(kaime.Uma3) + kosu + "00";
  return rc::Ok;
}

// ---------------------------------------------------------------------------------------------
// Buckets

void _TohyoMatomeWork::Init(std::size_t n) {
  // Creates n free slots. An empty string is the mark of a free slot, and the other methods rely
  // on the used ones forming an unbroken run from the start.
  Lines.assign(n, std::string());
  Count = 0;
}

int _TohyoMatomeWork::Add(std::string line) {
  // An empty line would look like a free slot: the next Add would overwrite it while Count had
  // already counted it.
  if (line.empty()) return rc::Invalid;
  // The index of the first free slot is also the number of lines in use; it equals Lines.size()
  // when the bucket is full.
  const std::size_t free = inUse();
  if (free == Lines.size() || Count == std::numeric_limits<int32_t>::max()) return rc::ListFull;
  Lines[free] = std::move(line);
  ++Count;
  return rc::Ok;
}

namespace {
std::size_t firstEmpty(const std::vector<std::string>& lines) {
  return static_cast<std::size_t>(
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); }) - lines.begin());
}
}  // namespace

std::size_t _TohyoMatomeWork::inUse() const { return firstEmpty(Lines); }

std::vector<std::string> _TohyoMatomeWork::LinesInUse() const {
  return std::vector<std::string>(Lines.begin(), Lines.begin() + static_cast<std::ptrdiff_t>(inUse()));
}

// Returns the lines of one call, counted from 0, as a copy. The last call may be shorter, and a
// call past the end gives an empty list.
std::vector<std::string> TohyoCallLines(const std::vector<std::string>& lines, std::size_t call) {
  const std::size_t end = firstEmpty(lines);
  // Testing by division first keeps a huge call number from overflowing the multiplication below.
  // When the lines fill two calls exactly, call 2 still passes here and is stopped by `first >=
  // last`.
  if (call >= end / kTohyoLinesPerCall + 1) return {};
  const std::size_t first = call * kTohyoLinesPerCall;
  const std::size_t last = std::min(end, first + kTohyoLinesPerCall);
  if (first >= last) return {};
  return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                  lines.begin() + static_cast<std::ptrdiff_t>(last));
}

std::vector<std::string> _TohyoMatomeWork::CallLines(std::size_t call) const { return TohyoCallLines(Lines, call); }

// ---------------------------------------------------------------------------------------------
// The race of a history row

std::string TohyoRowRace::Key() const {
  // The race number is padded to two digits so that keys have equal length: "20240405", "06" and
  // race 3 give "202404050603".
  char rr[16];
  std::snprintf(rr, sizeof rr, "%.2d", raceNo);
  return ymd + jo + rr;
}

namespace {

// The rule of ReadTohyoRowRace over `count` fields held as strings or as views.
template <class Field>
std::optional<TohyoRowRace> readRowRace(const Field* f, std::size_t count, std::string* why) {
  constexpr std::size_t fMarker = 0, fDate = 5, fJo = 6, fRace = 7;
  // Writes the reason only if the caller asked for one; `why` is left untouched when the row is
  // accepted.
  const auto refuse = [&](std::string reason) -> std::optional<TohyoRowRace> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (count <= fRace) return refuse("項目数が不足しています (" + std::to_string(count) + ")");
  const std::string_view date = f[fDate], jo = f[fJo];
  if (!twrt::parse::ymd(date)) return refuse("開催日が不正です : " + std::string(date));
  if (jo.size() != 2 || !std::all_of(jo.begin(), jo.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return refuse("競馬場コードが不正です : " + std::string(jo));
  const std::optional<int64_t> raceNo = twrt::parse::integer(f[fRace]);
  if (!raceNo || *raceNo < 1 || *raceNo > 99) return refuse("レース番号が不正です : " + std::string(f[fRace]));
  TohyoRowRace race{std::string(date), std::string(jo), static_cast<int>(*raceNo)};
  const std::string_view marker = f[fMarker];
  // The start time is optional: characters 12 to 17 of the marker are read as one number, so
  // "093015" becomes 93015. A short marker or unreadable time leaves startTime at its default and
  // does not refuse the row.
  if (marker.size() >= 19)
    if (const std::optional<int64_t> t = twrt::parse::integer(marker.substr(12, 6)); t && *t >= 0 && *t <= 235959)
      race.startTime = static_cast<int32_t>(*t);
  return race;
}

}  // namespace

std::optional<TohyoRowRace> ReadTohyoRowRace(const std::vector<std::string>& f, std::string* why) {
  return readRowRace(f.data(), f.size(), why);
}

std::optional<TohyoRowRace> ReadTohyoRowRace(std::span<const std::string_view> f, std::string* why) {
  return readRowRace(f.data(), f.size(), why);
}

// ---------------------------------------------------------------------------------------------
// The tickets of a history row

namespace {

constexpr int kLegFlags = 18;

// The flagged numbers 1-18 of an 18-flag leg, ascending.
std::vector<int> legNumbers(std::string_view leg) {
  // A short leg throws rather than counting as unflagged. Characters after the eighteenth are
  // ignored.
  if (leg.size() < kLegFlags) throw std::out_of_range("買い目の長さが不足しています : " + std::string(leg));
  std::vector<int> out;
  for (int i = 0; i < kLegFlags; ++i)
    if (leg[static_cast<std::size_t>(i)] == '1') out.push_back(i + 1);
  return out;
}

// The combinations marked so far, each once, in the order first marked.
class Marks {
 public:
  // b and c may be 0 for a place the bet does not use, but a must be a real number. The check also
  // guards the array index below.
  void mark(int a, int b, int c) {
    if (a < 1 || a > kLegFlags || b < 0 || b > kLegFlags || c < 0 || c > kLegFlags)
      throw std::out_of_range("組番が範囲外です : " + std::to_string(a) + "-" + std::to_string(b) + "-" +
                              std::to_string(c));
    // The three numbers act as digits in base 19: 3-5-0 lands at (3 * 19 + 5) * 19 + 0 = 1178.
    uint8_t& m = seen_[static_cast<std::size_t>((a * kSide + b) * kSide + c)];
    if (m) return;
    m = 1;
    order_.push_back({a, b, c});
  }
  // The combinations, 枠連 pairs turned lower bracket first, and the tickets as marked.
  TohyoKaimeTenkai done(bool wakuren) const {
    TohyoKaimeTenkai t;
    // Count is taken before the 枠連 pairs are folded. With 3-5 and 5-3 both marked, Count is 2
    // while Kumiban holds the single pair 3-5.
    t.Count = static_cast<int>(order_.size());
    if (!wakuren) {
      t.Kumiban = order_;
      return t;
    }
    for (TohyoKumiban k : order_) {
      if (k.a > k.b) std::swap(k.a, k.b);
      if (std::find(t.Kumiban.begin(), t.Kumiban.end(), k) == t.Kumiban.end()) t.Kumiban.push_back(k);
    }
    return t;
  }

 private:
  // One more than the highest number, because 0 stands for an unused place and needs its own
  // index.
  static constexpr int kSide = kLegFlags + 1;
  std::array<uint8_t, kSide * kSide * kSide> seen_{};
  std::vector<TohyoKumiban> order_;
};

}  // namespace

// `kakeshiki` picks the kind of bet, `s` the way the legs combine and `m` whether other orders are
// added. A combination of these, or a number of flags, that no branch accepts gives an empty
// result with Count 0. All three legs are parsed first, so a short leg throws even if the kind
// does not use it.
TohyoKaimeTenkai ExpandTohyoKaime(int kakeshiki, int s, bool m, std::string_view leg1, std::string_view leg2,
                                  std::string_view leg3) {
  const std::vector<int> l1 = legNumbers(leg1), l2 = legNumbers(leg2), l3 = legNumbers(leg3);
  const std::size_t c1 = l1.size(), c2 = l2.size(), c3 = l3.size();
  Marks marks;
  const auto mark = [&](int a, int b, int c) { marks.mark(a, b, c); };
  const auto pair = [&](int a, int b) {  // sorted, different numbers
    if (a != b) mark(std::min(a, b), std::max(a, b), 0);
  };
  // `both` adds the reverse order as a second ticket; a number paired with itself is dropped.
  const auto ordered = [&](int a, int b, bool both) {
    if (a == b) return;
    mark(a, b, 0);
    if (both) mark(b, a, 0);
  };
  const auto triple = [&](int a, int b, int c) {  // sorted, different numbers
    if (a == b || a == c || b == c) return;
    int v[3] = {a, b, c};
    std::sort(v, v + 3);
    mark(v[0], v[1], v[2]);
  };
  const auto orderedTriple = [&](int a, int b, int c, bool all) {
    if (a == b || a == c || b == c) return;
    if (!all) {
      mark(a, b, c);
      return;
    }
    // next_permutation stops after the highest order, so the numbers must be sorted first for all
    // six orders to be marked.
    int v[3] = {a, b, c};
    std::sort(v, v + 3);
    do mark(v[0], v[1], v[2]);
    while (std::next_permutation(v, v + 3));
  };
  // Brackets run only from 1 to 8, while a leg has 18 flags; higher ones are left out.
  const auto brackets = [](const std::vector<int>& leg) {
    std::vector<int> out;
    for (int x : leg)
      if (x <= 8) out.push_back(x);
    return out;
  };

  switch (kakeshiki) {
    case 1:
    case 2:
      if (c1 == 1) mark(l1[0], 0, 0);
      break;
    case 3:
      // This kind calls `mark` directly instead of `pair`, because two horses of the same bracket
      // make a valid bet such as 4-4.
      if (s == 0 && c1 == 1 && c2 == 1) {
        mark(l1[0], l2[0], 0);
      } else if (s == 1 && c1 > 0 && c2 > 0) {
        // Legs 2 and 3 both supply partners for leg 1. Brackets {1,2} against {1,2} mark 1-1, 1-2,
        // 2-1 and 2-2: four tickets, but three pairs after folding.
        for (int a : brackets(l1)) {
          for (int b : brackets(l2)) mark(a, b, 0);
          for (int b : brackets(l3)) mark(a, b, 0);
        }
      } else if (s == 2 && c1 >= 2) {
        const std::vector<int> w = brackets(l1);
        for (std::size_t i = 0; i < w.size(); ++i)
          for (std::size_t j = i + 1; j < w.size(); ++j) mark(w[i], w[j], 0);
      } else if (s == 3 && c1 > 0 && c3 > 0) {
        // Only the lowest flagged number of leg 1 is the fixed one. The pair is sorted before
        // marking, and the fixed bracket may meet itself.
        for (int b : brackets(l3)) mark(std::min(l1[0], b), std::max(l1[0], b), 0);
      }
      break;
    case 4:
    case 5:
      if (s == 0 && c1 == 1 && c2 == 1) {
        pair(l1[0], l2[0]);
      } else if (s == 1 && c1 > 0 && c2 > 0) {
        // Sorting before marking merges mirrored pairs: {1,2} against {1,2} gives the one ticket
        // 1-2, unlike the 枠連 case above.
        for (int a : l1)
          for (int b : l2) pair(a, b);
      } else if (s == 2 && c1 >= 2) {
        for (std::size_t i = 0; i < c1; ++i)
          for (std::size_t j = i + 1; j < c1; ++j) pair(l1[i], l1[j]);
      } else if (s == 3 && c1 == 1 && c3 > 0) {
        for (int b : l3) pair(l1[0], b);
      }
      break;
    case 6:
      if (s == 0 && c1 == 1 && c2 == 1) {
        ordered(l1[0], l2[0], m);
      } else if (s == 1 && c1 > 0 && c2 > 0) {
        for (int a : l1)
          for (int b : l2) ordered(a, b, m);
      } else if (s == 2 && c1 >= 2) {
        // Every pair is marked in both orders whatever `m` says, so three horses give six tickets.
        for (std::size_t i = 0; i < c1; ++i)
          for (std::size_t j = i + 1; j < c1; ++j) ordered(l1[i], l1[j], true);
      } else if ((s == 3 || s == 4 || s == 9) && c1 == 1 && c3 > 0) {
        // The fixed horse of leg 1 comes first for 3, second for 4 and in both places for 9; `m`
        // makes 3 and 4 behave like 9.
        for (int b : l3) {
          if (s == 3) ordered(l1[0], b, m);
          if (s == 4) ordered(b, l1[0], m);
          if (s == 9) ordered(l1[0], b, true);
        }
      }
      break;
    case 7:
      if (s == 0 && c1 == 1 && c2 == 1 && c3 == 1) {
        triple(l1[0], l2[0], l3[0]);
      } else if (s == 1 && c1 > 0 && c2 > 0 && c3 > 0) {
        for (int a : l1)
          for (int b : l2)
            for (int c : l3) triple(a, b, c);
      } else if (s == 2 && c1 >= 3) {
        for (std::size_t i = 0; i < c1; ++i)
          for (std::size_t j = i + 1; j < c1; ++j)
            for (std::size_t q = j + 1; q < c1; ++q) triple(l1[i], l1[j], l1[q]);
      } else if (s == 3 && c1 == 1 && c3 >= 2) {
        // Four partners give six tickets. If the fixed horse is also flagged in leg 3, `triple`
        // drops the combinations that would repeat it.
        for (std::size_t i = 0; i < c3; ++i)
          for (std::size_t j = i + 1; j < c3; ++j) triple(l1[0], l3[i], l3[j]);
      } else if (s == 6 && c1 == 1 && c2 == 1 && c3 > 0) {
        for (int c : l3) triple(l1[0], l2[0], c);
      }
      break;
    case 8:
      if (s == 0 && c1 == 1 && c2 == 1 && c3 == 1) {
        orderedTriple(l1[0], l2[0], l3[0], m);
      } else if (s == 1 && c1 > 0 && c2 > 0 && c3 > 0) {
        for (int a : l1)
          for (int b : l2)
            for (int c : l3) orderedTriple(a, b, c, m);
      } else if (s == 2 && c1 >= 3) {
        for (std::size_t i = 0; i < c1; ++i)
          for (std::size_t j = i + 1; j < c1; ++j)
            for (std::size_t q = j + 1; q < c1; ++q) orderedTriple(l1[i], l1[j], l1[q], true);
      } else if ((s == 3 || s == 4 || s == 5 || s == 9) && c1 == 1 && c3 >= 2) {
        const int x = l1[0];
        for (std::size_t i = 0; i < c3; ++i)
          for (std::size_t j = i + 1; j < c3; ++j) {
            const int p = l3[i], q = l3[j];
            const bool all = m || s == 9;
            // Partners are tried in both orders since finishing order counts. Fixed horse 1 with
            // partners 2, 3 and 4 gives 3 pairs * 2 = 6 tickets, or 3 * 6 = 18 with `all`, where
            // the second pass only meets combinations already marked.
            for (const auto& [u, v] : {std::pair{p, q}, std::pair{q, p}}) {
              if (s == 3 || s == 9) orderedTriple(x, u, v, all);
              if (s == 4) orderedTriple(u, x, v, all);
              if (s == 5) orderedTriple(u, v, x, all);
            }
          }
      } else if ((s == 6 || s == 7 || s == 8 || s == 10) && c1 == 1 && c2 == 1 && c3 > 0) {
        const int a1 = l1[0], a2 = l2[0];
        const bool all = m || s == 10;
        // The two fixed horses keep their relative order, and `s` says which place the partner
        // takes: third for 6 and 10, second for 7, first for 8.
        for (int c : l3) {
          if (s == 6 || s == 10) orderedTriple(a1, a2, c, all);
          if (s == 7) orderedTriple(a1, c, a2, all);
          if (s == 8) orderedTriple(c, a1, a2, all);
        }
      }
      break;
    default: break;
  }
  // 枠連 pairs are paid and refunded lower bracket first, whichever leg named a bracket.
  return marks.done(kakeshiki == 3);
}

// Only a multi value of exactly 1 adds the other orders, although the reader accepts 0 to 255.
TohyoKaimeTenkai TohyoRowKaime::Tenkai() const {
  return ExpandTohyoKaime(kakeshiki, HoshikiCodeToInt(hoshiki), multi == 1, Leg(0), Leg(1), Leg(2));
}

// True only for one fixed horse (method 3) in kinds 3 to 6, or two fixed horses (method 6) in
// kinds 7 and 8, without multi. Other fixed-horse methods, such as 4 in kind 6, give false.
bool TohyoRowKaime::Matome() const {
  const int s = HoshikiCodeToInt(hoshiki);
  return multi != 1 && ((kakeshiki >= 3 && kakeshiki <= 6 && s == 3) || ((kakeshiki == 7 || kakeshiki == 8) && s == 6));
}

std::optional<TohyoRowKaime> ReadTohyoRowKaime(const std::vector<std::string>& f, std::string* why) {
  constexpr std::size_t fKakeshiki = 8, fHoshiki = 9, fKaime = 10, fMulti = 11, fKosu = 12, kRowFields = 15,
                        kFieldCount = 24;
  const auto refuse = [&](std::string reason) -> std::optional<TohyoRowKaime> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  // The fields read here end at index 12, yet a row must have at least 15 and at most 24 fields to
  // be taken as a whole row.
  if (f.size() < kRowFields) return refuse("項目数が不足しています (" + std::to_string(f.size()) + ")");
  if (f.size() > kFieldCount) return refuse("項目数が多すぎます (" + std::to_string(f.size()) + ")");
  const std::optional<int64_t> kakeshiki = twrt::parse::integer(f[fKakeshiki]);
  if (!kakeshiki || *kakeshiki < 1 || *kakeshiki > 8) return refuse("賭式が不正です : " + f[fKakeshiki]);
  // The method is checked only for being present; it stays as text and is converted when Tenkai or
  // Matome runs.
  if (f[fHoshiki].empty()) return refuse("方式がありません");
  const std::string& legs = f[fKaime];
  // Exactly 54 flags of 0 or 1, three legs of 18, which is the leg length legNumbers insists on.
  if (legs.size() != 3 * kLegFlags || legs.find_first_not_of("01") != std::string::npos)
    return refuse("買い目が不正です : " + legs);
  const std::optional<int64_t> multi = twrt::parse::integer(f[fMulti]);
  if (!multi || *multi < 0 || *multi > 255) return refuse("マルチが不正です : " + f[fMulti]);
  const std::optional<int64_t> kosu = twrt::parse::integer(f[fKosu]);
  // Zero units are accepted in a history row, whereas lineHead refuses to build a line with fewer
  // than one.
  if (!kosu || *kosu < 0 || *kosu > kMaxLineKosu) return refuse("口数が不正です : " + f[fKosu]);
  return TohyoRowKaime{static_cast<int>(*kakeshiki), f[fHoshiki], legs, static_cast<int>(*multi), *kosu};
}
