/*
 * Generates made-up race days from a seed and writes them as JV-Data records into a link folder. A
 * day generator draws the fields, strengths and finishing order of each race, computeOdds derives
 * the odds from the strengths, and the optional variations then change a finished day. The record
 * functions turn a Race into bytes, and the folder writers sort those into stored and real-time
 * files. Everything hangs on the order of the random draws: a draw added, removed or moved changes
 * all that follows in its stream.
 */
#include "JVGen.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>

#include "support/JVRecordBuilder.h"

namespace twrt::jvgen {

namespace tj = twrt::test::jv;

// ---- random numbers ----

namespace {
// SplitMix64: steps x itself, so that repeated calls on one variable give a sequence, and mixes a
// copy of it into the result.
uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
// k must lie between 1 and 63, since a shift by 64 bits is undefined.
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

// The seed is spread over the state words instead of copied into them, so that neighbouring seeds
// give unlike streams and seed 0 does not leave the state all zero, from which next() could not
// get away.
Random::Random(uint64_t seed) {
  for (auto& s : s_) s = splitmix(seed);
}

// One step of xoshiro256**. The result is taken from the state before it moves on, and the order
// of the XOR lines matters, since the later ones use words that the earlier ones have changed.
uint64_t Random::next() {
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

// The upper 53 bits fill the mantissa of a double exactly, so the value runs from 0 up to but not
// including 1.
double Random::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

// For n of 1 or less no number is drawn, so such a call leaves the stream where it was.
int Random::below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }

// Box-Muller: two uniform values make one normal value with mean 0 and deviation 1. A u of 0 is
// drawn again because its logarithm is infinite.
double Random::normal() {
  double u = uniform();
  while (u <= 0) u = uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * 3.141592653589793 * uniform());
}

// ---- race model ----

int wakuOf(int umaban, int n) {
  if (n <= 8) return umaban;
  // The first 8 - extra frames hold `base` horses, the others one more.
  const int base = n / 8, extra = n % 8;
  // With 18 runners base is 2, extra 2 and small 6: horses 1 to 12 fill frames 1 to 6 in pairs, 13
  // to 15 go to frame 7 and 16 to 18 to frame 8.
  const int small = 8 - extra;
  if (umaban <= small * base) return (umaban - 1) / base + 1;
  return small + (umaban - small * base - 1) / (base + 1) + 1;
}

// Ranks by the lowest odds. Equal values share a rank and zeros, which mark cells without odds,
// are passed over: in {24, 0, 24, 57} the value 24 ranks 1 and 57 ranks 3.
int popularity(const std::vector<int>& values, int value) {
  int rank = 1;
  for (int v : values)
    if (v > 0 && v < value) ++rank;
  return rank;
}

namespace {

// Each entry is one katakana of three bytes or two of six; horseName relies on that to count
// characters.
constexpr const char* kSyllables[] = {
    "ア", "イ", "ウ", "エ", "オ", "カ",   "キ",   "ク",   "ケ",   "コ",   "サ",   "シ",   "ス",  "セ", "ソ", "タ",
    "チ", "ツ", "テ", "ト", "ナ", "ニ",   "ヌ",   "ネ",   "ノ",   "ハ",   "ヒ",   "フ",   "ヘ",  "ホ", "マ", "ミ",
    "ム", "メ", "モ", "ヤ", "ユ", "ヨ",   "ラ",   "リ",   "ル",   "レ",   "ロ",   "ワ",   "ン",  "ガ", "ギ", "グ",
    "ゲ", "ゴ", "ザ", "ジ", "ズ", "ゼ",   "ゾ",   "ダ",   "デ",   "ド",   "バ",   "ビ",   "ブ",  "ベ", "ボ", "パ",
    "ピ", "プ", "ポ", "ー", "ッ", "ティ", "ディ", "シャ", "ジュ", "キョ", "リュ", "ファ", "ヴィ"};
constexpr int kSyllableCount = static_cast<int>(sizeof kSyllables / sizeof kSyllables[0]);

std::string horseName(Random& rnd) {
  // Two to nine katakana (the JRA limit), never starting with ン, ー or ッ.
  std::string name;
  // The aim is 2 to 8 characters. A syllable of two can overshoot it by one, from 7 to 9 at the
  // most, which still keeps the limit.
  const int len = 2 + rnd.below(7);
  int chars = 0;
  while (chars < len) {
    const int s = rnd.below(kSyllableCount);
    const std::string syl = kSyllables[s];
    if (chars == 0 && (syl == "ン" || syl == "ー" || syl == "ッ")) continue;
    const int w = static_cast<int>(syl.size() / 3);  // katakana take three UTF-8 bytes
    if (chars + w > 9) break;
    name += syl;
    chars += w;
  }
  return name;
}

// Odds in tenths for probability `prob` of a pool with takeout `t`, within the field width.
int oddsOf(double prob, double t, int maxTenths) {
  if (prob <= 0) return maxTenths;
  // With t = 0.25 and prob = 0.5 this is 0.75 / 0.5 * 10 = 15, odds of 1.5. Rounding down favours
  // the pool.
  const double o = std::floor((1.0 - t) / prob * 10.0);
  // Compared as a double before the cast, since converting a value too large for int is undefined.
  // The negated form also sends a NaN to the maximum.
  if (!(o < maxTenths)) return maxTenths;
  // The floor of 10 tenths pays the stake back.
  return std::max(10, static_cast<int>(o));
}

// Fills every odds table from the win probabilities p of the runners, which must add up to 1; a
// horse with p of 0 ends at the maximum odds. The field size is r.n(), with the horses that do not
// run included. Takes one number from rnd, for the pool sizes.
void computeOdds(Race& r, Random& rnd) {
  RaceOdds& o = r.odds;
  const int n = r.n();
  o.n = n;
  std::vector<double> p(n + 1, 0.0);
  for (const auto& h : r.runners) p[h.umaban] = h.p;
  // One more than the field on each side, so that horse numbers index the tables directly and 0
  // stays unused.
  const int n1 = n + 1;
  std::vector<double> p3(static_cast<size_t>(n1) * n1 * n1, 0.0), p2(static_cast<size_t>(n1) * n1, 0.0);
  std::vector<double> place(n1, 0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (j == i) continue;
      // The chance that i wins and j is second: once i is out, j wins among the rest in proportion
      // to its strength. With p[i] = 0.5 and p[j] = 0.25 that is 0.125 / 0.5 = 0.25. The third
      // place follows in the same way below.
      const double pij = p[i] * p[j] / (1.0 - p[i]);
      p2[o.pair(i, j)] = pij;
      for (int k = 1; k <= n; ++k) {
        if (k == i || k == j) continue;
        const double x = pij * p[k] / (1.0 - p[i] - p[j]);
        p3[o.triple(i, j, k)] = x;
        // Each ordered triple counts for all three of its horses, so place[i] ends as the chance
        // of finishing in the first three.
        place[i] += x;
        place[j] += x;
        place[k] += x;
      }
    }
  o.tansho.assign(n1, 0);
  o.fukushoLo.assign(n1, 0);
  o.fukushoHi.assign(n1, 0);
  for (int i = 1; i <= n; ++i) {
    o.tansho[i] = oddsOf(p[i], kTakeout[0], 9999);
    const int f = oddsOf(place[i], kTakeout[1], 9999);
    // A place dividend depends on who else is placed, hence a range around f: f = 25 gives 20 to
    // 32 tenths. The clamps keep the low end at 10 or more and the high end at or above the low
    // one.
    o.fukushoLo[i] = std::max(10, f * 4 / 5);
    o.fukushoHi[i] = std::min(9999, std::max(o.fukushoLo[i], f * 13 / 10));
  }
  o.umaren.assign(static_cast<size_t>(n1) * n1, 0);
  o.wideLo.assign(o.umaren.size(), 0);
  o.wideHi.assign(o.umaren.size(), 0);
  o.umatan.assign(o.umaren.size(), 0);
  o.sanrenpuku.assign(p3.size(), 0);
  o.sanrentan.assign(p3.size(), 0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (i == j) continue;
      o.umatan[o.pair(i, j)] = oddsOf(p2[o.pair(i, j)], kTakeout[5], 999999);
      if (i < j) {
        // An unordered pair adds up both orders and is stored in the cell with i < j alone. The
        // other cell stays 0, so a reader must sort the numbers first.
        o.umaren[o.pair(i, j)] = oddsOf(p2[o.pair(i, j)] + p2[o.pair(j, i)], kTakeout[3], 999999);
        double w = 0;
        for (int k = 1; k <= n; ++k) {
          if (k == i || k == j) continue;
          // All six orders in which i and j are both in the first three with k as the other horse,
          // added up over every k.
          w += p3[o.triple(i, j, k)] + p3[o.triple(j, i, k)] + p3[o.triple(i, k, j)] + p3[o.triple(j, k, i)] +
               p3[o.triple(k, i, j)] + p3[o.triple(k, j, i)];
        }
        const int f = oddsOf(w, kTakeout[4], 99999);
        o.wideLo[o.pair(i, j)] = std::max(10, f * 4 / 5);
        o.wideHi[o.pair(i, j)] = std::min(99999, std::max(o.wideLo[o.pair(i, j)], f * 13 / 10));
      }
      for (int k = 1; k <= n; ++k) {
        if (k == i || k == j) continue;
        o.sanrentan[o.triple(i, j, k)] = oddsOf(p3[o.triple(i, j, k)], kTakeout[7], 9999999);
        if (i < j && j < k) {
          // The six orders of one trio; only the cell with i < j < k is filled.
          const double u = p3[o.triple(i, j, k)] + p3[o.triple(i, k, j)] + p3[o.triple(j, i, k)] +
                           p3[o.triple(j, k, i)] + p3[o.triple(k, i, j)] + p3[o.triple(k, j, i)];
          o.sanrenpuku[o.triple(i, j, k)] = oddsOf(u, kTakeout[6], 999999);
        }
      }
    }
  // 枠連 is sold with nine runners or more; a same-frame pair needs two horses in the frame.
  o.wakuren.fill(0);
  // Counts the registered field, so scratches do not stop the sale: a field of 9 that loses a
  // horse still has these odds.
  o.wakurenSold = n >= 9;
  if (o.wakurenSold) {
    std::array<double, 81> wp{};
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) {
        int a = wakuOf(i, n), b = wakuOf(j, n);
        if (a > b) std::swap(a, b);
        // Frames 3 and 5 share cell 3 * 9 + 5 = 32 whichever horse comes first. Two horses of one
        // frame add to the diagonal, and a frame with a single horse leaves its diagonal at 0,
        // which means no such bet.
        wp[a * 9 + b] += p2[o.pair(i, j)] + p2[o.pair(j, i)];
      }
    for (int a = 1; a <= 8; ++a)
      for (int b = a; b <= 8; ++b)
        if (wp[a * 9 + b] > 0) o.wakuren[a * 9 + b] = oddsOf(wp[a * 9 + b], kTakeout[2], 99999);
  }
  // The local 枠単: ordered frames, the same frame twice when it holds two horses.
  o.wakutan.fill(0);
  o.wakutanSold = r.local() && o.wakurenSold;
  if (o.wakutanSold) {
    std::array<double, 81> wp{};
    // Unlike above, the frames are not sorted: the first one is that of the winner.
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        if (i != j) wp[wakuOf(i, n) * 9 + wakuOf(j, n)] += p2[o.pair(i, j)];
    for (int a = 1; a <= 8; ++a)
      for (int b = 1; b <= 8; ++b)
        if (wp[a * 9 + b] > 0) o.wakutan[a * 9 + b] = oddsOf(wp[a * 9 + b], kTakeoutWakutan, 99999);
  }
  // Pool sizes: a few hundred thousand to a few million tickets, 単勝 the smallest of the big pools.
  const double scale = 0.5 + rnd.uniform() * 2.0;
  const double shares[8] = {0.07, 0.09, 0.03, 0.18, 0.08, 0.08, 0.16, 0.31};
  // A scale of 1.0 gives the first pool 4,000,000 * 0.07 = 280,000 tickets. The scale runs from
  // 0.5 to 2.5 and is shared by all pools of the race.
  for (int b = 0; b < 8; ++b) o.hyosu[b] = static_cast<int64_t>(std::llround(scale * 4000000.0 * shares[b]));
  if (!o.wakurenSold) o.hyosu[2] = 0;
  o.hyosuWakutan = o.wakutanSold ? static_cast<int64_t>(std::llround(scale * 4000000.0 * 0.05)) : 0;
}

// The JRA racecourses of a season, three a weekend in the order they race.
const char* const kSeasonCourses[4][3] = {
    {"06", "08", "07"},  // winter: 中山 京都 中京
    {"05", "09", "03"},  // spring: 東京 阪神 福島
    {"01", "04", "10"},  // summer: 札幌 新潟 小倉
    {"05", "08", "02"},  // autumn: 東京 京都 函館
};

// The Monday on or after d: a Saturday moves by 2 days, a Sunday by 1, a Wednesday by 8 - 3 = 5,
// and a Monday by 7 % 7 = 0.
Date mondayAfter(const Date& d) {
  const int dow = d.dayOfWeek();  // 6 Saturday, 0 Sunday
  return d.addDays(dow == 6 ? 2 : dow == 0 ? 1 : (8 - dow) % 7);
}

// Runners, their strengths, the finishing order and the odds of a race of n runners.
void fillField(Race& r, int n, int64_t kettoBase, int kishuFirst, int kishuCount, Random& rnd);

// Makes one JRA race on Saturday or Sunday. `conditions` packs weather, turf going and dirt going
// as three digits, so 231 is weather 2, turf 3 and dirt 1.
Race makeRace(const Date& day, const std::string& jo, int raceNo, int weekIndex, int conditions, Random& rnd) {
  Race r;
  r.date = day;
  r.jo = jo;
  r.raceNo = raceNo;
  // A meeting lasts four weekends, with odd day numbers on Saturday and even ones on Sunday. Week
  // index 6 gives meeting 6 / 4 % 5 + 1 = 2 and days 5 and 6.
  r.kaiji = (weekIndex / 4) % 5 + 1;
  r.nichiji = (weekIndex % 4) * 2 + (day.dayOfWeek() == 0 ? 2 : 1);
  r.made = mondayAfter(day);
  // Post times from 10:05, half an hour apart, with a lunch break after the fourth race.
  int minutes = 10 * 60 + 5 + (raceNo - 1) * 30 + (raceNo > 4 ? 20 : 0);
  // Race 5 starts 605 + 120 + 20 = 745 minutes into the day, at 12:25; race 12 at 15:55.
  r.hour = minutes / 60;
  r.minute = minutes % 60;
  const bool turf = raceNo % 2 == 1 || raceNo >= 10;
  static const int turfDistances[] = {1200, 1400, 1600, 1800, 2000, 2200, 2400};
  static const int dirtDistances[] = {1150, 1200, 1400, 1600, 1700, 1800, 1900};
  // Codes 11 and 17 are the turf tracks and 23 and 24 the dirt ones; varyDay tells a turf race by
  // the same codes.
  r.track = turf ? (rnd.below(2) ? 11 : 17) : (rnd.below(2) ? 23 : 24);
  r.kyori = turf ? turfDistances[rnd.below(7)] : dirtDistances[rnd.below(7)];
  r.tenko = conditions / 100;
  r.shibaBaba = conditions / 10 % 10;
  r.dirtBaba = conditions % 10;
  if (raceNo <= 3) {
    r.shubetsu = 12;
    r.joken = 703;  // 未勝利
  } else if (raceNo == 4) {
    r.shubetsu = 12;
    r.joken = 701;  // 新馬
  } else if (raceNo <= 8) {
    r.shubetsu = 13;
    r.joken = raceNo % 2 ? 5 : 10;
  } else if (raceNo <= 10) {
    r.shubetsu = 14;
    r.joken = raceNo == 9 ? 10 : 16;
  } else if (raceNo == 11) {
    r.shubetsu = 14;
    r.joken = 999;
    // The blank stands twice, so a third of these races carry no grade.
    static const char grades[] = {'A', 'B', 'C', 'L', ' ', ' '};
    r.grade = grades[rnd.below(6)];
  } else {
    r.shubetsu = 13;
    r.joken = 5;
  }
  r.juryo = r.joken >= 700 ? 3 : raceNo == 11 ? 2 : 4;
  // 8 to 18 runners, with jockey codes from 1001 to 1180; varyRace picks replacements from that
  // same range.
  fillField(r, 8 + rnd.below(11), 2016100000, 1001, 180, rnd);
  return r;
}

// Fills r.runners and r.order and then the odds. r.date must be set before the call, since the
// horse numbers depend on its year.
void fillField(Race& r, int n, int64_t kettoBase, int kishuFirst, int kishuCount, Random& rnd) {
  const Date& day = r.date;
  // Strengths: log-normal; a wider spread makes clearer favourites.
  const double spread = 0.7 + rnd.uniform() * 0.6;
  std::vector<double> s(n);
  double sum = 0;
  // The exponential keeps every strength above 0; dividing by the sum further down turns them into
  // win probabilities.
  for (auto& x : s) sum += (x = std::exp(spread * rnd.normal()));
  r.runners.resize(n);
  for (int i = 0; i < n; ++i) {
    Runner& h = r.runners[i];
    h.umaban = i + 1;
    h.waku = wakuOf(h.umaban, n);
    do h.name = horseName(rnd);  // no two runners of a race alike
    while (std::any_of(r.runners.begin(), r.runners.begin() + i, [&](const Runner& o) { return o.name == h.name; }));
    // The last digit of the year moves the number range: for 2024 and a base of 2016100000 the
    // numbers start at 2016500000.
    h.kettoNo = kettoBase + (day.year % 10) * 100000 + rnd.below(100000);
    h.kishuCode = kishuFirst + rnd.below(kishuCount);
    h.p = s[i] / sum;
  }
  // The finishing order drawn from the same model (each next place in proportion to strength).
  std::vector<int> left(n);
  std::iota(left.begin(), left.end(), 1);
  while (!left.empty()) {
    double total = 0;
    for (int u : left) total += r.runners[u - 1].p;
    double x = rnd.uniform() * total;
    // The last horse is the default because rounding in the repeated subtraction can leave x at 0
    // or just above it after the whole list.
    size_t pick = left.size() - 1;
    for (size_t k = 0; k < left.size(); ++k) {
      x -= r.runners[left[k] - 1].p;
      if (x < 0) {
        pick = k;
        break;
      }
    }
    // order lists horse numbers from the winner down and chakujun holds the place on the runner.
    // The two say the same thing and must be changed together, as varyRace does.
    r.order.push_back(left[pick]);
    r.runners[left[pick] - 1].chakujun = static_cast<int>(r.order.size());
    left.erase(left.begin() + static_cast<long>(pick));
  }
  // Last, because it needs the strengths of the whole field and takes a draw of its own from the
  // stream.
  computeOdds(r, rnd);
}

}  // namespace

// The plain JRA day, the same for the same date and seed. A weekday gives a day without races
// instead of an error, and callers test for that.
RaceDay generateDay(const Date& day, uint64_t seed) {
  if (!day.valid()) throw std::invalid_argument("bad date");
  RaceDay rd;
  rd.date = day;
  const int dow = day.dayOfWeek();
  if (dow != 6 && dow != 0) return rd;
  // One stream per race day; the weekend's racecourses from a stream of its Saturday.
  Random rnd(seed * 1000003ull + static_cast<uint64_t>(day.toDays()));
  const Date saturday = dow == 6 ? day : day.addDays(-1);
  // Taken from the Saturday, so that both days of a weekend have the same week number and fall
  // into the same meeting.
  const int weekIndex = static_cast<int>(saturday.toDays() / 7);
  const int season = (day.month % 12) / 3;  // Dec-Feb winter, Mar-May spring, ...
  Random weekend(seed * 1000003ull + static_cast<uint64_t>(saturday.toDays()) * 7919ull);
  const int courses = 2 + weekend.below(2);
  for (int c = 0; c < courses; ++c) {
    // Drawn once for each racecourse, so its twelve races agree; writeRealtime reads the weather
    // and going from the first of them.
    const int conditions = (1 + rnd.below(3)) * 100 + (1 + rnd.below(4)) * 10 + (1 + rnd.below(4));
    for (int no = 1; no <= 12; ++no)
      rd.races.push_back(makeRace(day, kSeasonCourses[season][c], no, weekIndex, conditions, rnd));
  }
  return rd;
}

// Counts the horses that ran, while n() counts all that were entered. The two differ once varyRace
// has taken horses out.
int Race::shusso() const {
  int n = 0;
  for (const Runner& h : runners)
    if (h.ijo == 0) ++n;
  return n;
}

// Gives back the day itself when it is a Saturday or Sunday, else the Saturday that follows.
Date nextRaceDay(const Date& day) {
  Date d = day;
  while (d.dayOfWeek() != 6 && d.dayOfWeek() != 0) d = d.addDays(1);
  return d;
}

namespace {

// Scratches, exclusions, jockey changes and a dead heat for one race; the odds follow the field
// that ran.
void varyRace(Race& r, Random& v) {
  // Returns before anything else changes, so a cancelled race has no scratches or jockey changes.
  // Its drawn order and odds stay in the Race, and the writers have to test `cancelled` before
  // using them.
  if (v.below(150) == 0) {
    r.cancelled = true;
    return;
  }
  int out = 0;
  for (Runner& h : r.runners) {
    // At most two horses drop out and at least eight keep running: a field of 9 can lose one, a
    // field of 8 or fewer none.
    if (out >= 2 || r.n() - out <= 8) break;
    const int x = v.below(1000);
    if (x >= 22) continue;
    // Draws 0 to 14 give code 1 and 15 to 21 code 2, so 1.5 % and 0.7 % of the horses tried.
    h.ijo = x < 15 ? 1 : 2;
    ++out;
  }
  for (Runner& h : r.runners)
    if (v.below(100) == 0) {
      // The jockey of the card is kept aside first; kishuCode holds the one who rides from here
      // on.
      h.cardKishu = h.kishuCode;
      // The shift of 1 to 179 is less than a full turn of 180, so a code from 1001 to 1180 comes
      // out changed: 1180 with a shift of 1 becomes 1001.
      h.kishuCode = 1001 + (h.kishuCode - 1001 + 1 + v.below(179)) % 180;
    }
  if (out > 0) {
    double sum = 0;
    // Sets the strength of the horses that are out to 0 while adding up the rest; the next line
    // brings the others back to a sum of 1, which computeOdds needs.
    for (Runner& h : r.runners) sum += h.ijo ? (h.p = 0) : h.p;
    for (Runner& h : r.runners) h.p /= sum;
    std::vector<int> order;
    // The remaining horses keep their drawn order and move up: if the second is out, the third
    // becomes second.
    for (int u : r.order)
      if (r.horse(u).ijo == 0) order.push_back(u);
    r.order = order;
    for (Runner& h : r.runners) h.chakujun = 0;
    for (size_t k = 0; k < r.order.size(); ++k) r.runners[r.order[k] - 1].chakujun = static_cast<int>(k) + 1;
    // Draws from v, so the stream that made the plain races is not touched. The pool sizes are
    // drawn anew as well.
    computeOdds(r, v);
  }
  if (r.order.size() >= 4 && v.below(40) == 0) {
    // The fourth home ties for third. r.order stays as it is, so order[2] and deadHeat are the two
    // thirds; the next horse remains fifth.
    r.deadHeat = r.order[3];
    r.runners[r.deadHeat - 1].chakujun = 3;
  }
}

// A post time put back on every other day, a turf race moved to the dirt one day in four.
void varyDay(RaceDay& rd, Random& v) {
  // Points into rd.races, which must not grow or shrink while the list is in use.
  std::vector<Race*> open;
  for (Race& r : rd.races)
    if (!r.cancelled) open.push_back(&r);
  if (open.empty()) return;
  if (v.below(2) == 0) {
    Race& r = *open[static_cast<size_t>(v.below(static_cast<int>(open.size())))];
    // The race itself takes the new time and postDelay remembers the shift, from which raRecord
    // and writeRealtime work out the old one.
    r.postDelay = 10;
    const int m = r.hour * 60 + r.minute + r.postDelay;
    r.hour = m / 60;
    r.minute = m % 60;
  }
  if (v.below(4) == 0) {
    Race& r = *open[static_cast<size_t>(v.below(static_cast<int>(open.size())))];
    // A dirt race that is picked stays as it is, so a move happens less often than one day in
    // four.
    if (r.track == 11 || r.track == 17) {
      r.cardTrack = r.track;
      r.track = r.track == 11 ? 23 : 24;
    }
  }
}

}  // namespace

// Cancellations come first, since varyDay picks from the races still to be run.
RaceDay generateDay(const Date& day, uint64_t seed, bool varied) {
  RaceDay rd = generateDay(day, seed);
  if (!varied || rd.races.empty()) return rd;
  // A stream of its own, so the plain races stay as they are.
  Random v(seed * 2654435761ull + static_cast<uint64_t>(day.toDays()) * 97ull + 13ull);
  for (Race& r : rd.races) varyRace(r, v);
  varyDay(rd, v);
  return rd;
}

// ---- local racing ----

namespace {

constexpr const char* kNankan[] = {"42", "43", "44", "45"};  // 浦和 船橋 大井 川崎, a week each
constexpr const char* kBanei = "83";                         // 帯広 (ban'ei)

// The other racecourses that may race on a weekday (0 Sunday to 6 Saturday).
const std::vector<const char*> kLocalByWeekday[7] = {
    {"54", "55", "46", "36"},  // 高知 佐賀 金沢 水沢
    {"48", "36"},              // 名古屋 水沢
    {"30", "46", "54"},        // 門別 金沢 高知
    {"30", "50"},              // 門別 園田
    {"30", "50", "47"},        // 門別 園田 笠松
    {"50", "48"},              // 園田 名古屋
    {"54", "55", "35"},        // 高知 佐賀 盛岡
};

bool leftHanded(const std::string& jo) { return jo == "42" || jo == "43" || jo == "45" || jo == "30" || jo == "35"; }

Race makeLocalRace(const Date& day, const std::string& jo, int raceNo, int kaiji, int nichiji, int conditions,
                   Random& rnd) {
  Race r;
  r.date = day;
  r.jo = jo;
  r.raceNo = raceNo;
  r.kaiji = kaiji;
  r.nichiji = nichiji;
  // Local results are delivered the morning after, not on the following Monday.
  r.made = day.addDays(1);
  const bool banei = jo == kBanei;
  // A text compare works here because the racecourse codes are two digits long.
  const bool nankan = jo >= "42" && jo <= "45";
  // Night racing in 南関東 and at 帯広, day racing elsewhere; half an hour apart.
  const int minutes = (nankan ? 14 * 60 + 30 : banei ? 14 * 60 + 40 : 10 * 60 + 40) + (raceNo - 1) * 30;
  // The twelfth race in 南関東 starts 870 + 330 = 1200 minutes into the day, at 20:00.
  r.hour = minutes / 60;
  r.minute = minutes % 60;
  r.tenko = conditions / 100;
  if (banei) {
    r.kyori = 200;
    r.track = 29;                    // straight
    r.moisture = 5 + rnd.below(95);  // 0.5 to 9.9 %
  } else {
    static const int distances[] = {1000, 1200, 1400, 1500, 1600, 1800, 2000};
    r.kyori = distances[rnd.below(7)];
    r.track = leftHanded(jo) ? 23 : 24;
    // The turf digit of `conditions` is 0 for local racing: 203 means weather 2 and dirt going 3.
    r.dirtBaba = conditions % 10;
  }
  r.shubetsu = raceNo <= 2 ? 12 : raceNo <= 6 ? 13 : 14;
  r.joken = raceNo <= 2 ? 703 : raceNo < 10 ? 5 : 16;
  r.juryo = 3;
  // 6 to 10 runners for ban'ei and 6 to 14 elsewhere, so many local races stay below nine and sell
  // no frame bets.
  fillField(r, banei ? 6 + rnd.below(5) : 6 + rnd.below(9), 2017300000, 5001, 320, rnd);
  return r;
}

}  // namespace

// The local day for a date and seed. It has races on each day of the week: a 南関東 course from
// Monday to Friday, 帯広 from Saturday to Monday, and others drawn from the weekday table.
RaceDay generateLocalDay(const Date& day, uint64_t seed, bool varied) {
  if (!day.valid()) throw std::invalid_argument("bad date");
  RaceDay rd;
  rd.date = day;
  Random rnd(seed * 1000033ull + static_cast<uint64_t>(day.toDays()) * 31ull + 7ull);
  const int dow = day.dayOfWeek();
  // (dow + 6) % 7 counts the days since Monday: 0 on a Monday, 6 on a Sunday.
  const Date monday = day.addDays(-((dow + 6) % 7));
  const int weekIndex = static_cast<int>(monday.toDays() / 7);
  std::vector<std::string> courses;
  if (dow >= 1 && dow <= 5) courses.push_back(kNankan[weekIndex % 4]);
  if (dow == 6 || dow == 0 || dow == 1) courses.push_back(kBanei);
  std::vector<const char*> others = kLocalByWeekday[dow];
  // The wanted number of racecourses includes the fixed ones. On a Monday two are there already,
  // so a draw of 1 or 2 adds none.
  const size_t want = 1 + static_cast<size_t>(rnd.below(3));
  while (courses.size() < want && !others.empty()) {
    const auto pick = static_cast<size_t>(rnd.below(static_cast<int>(others.size())));
    courses.push_back(others[pick]);
    // A course taken is removed from the list, so it does not come up twice in a day.
    others.erase(others.begin() + static_cast<long>(pick));
  }
  for (const std::string& jo : courses) {
    const int conditions = (1 + rnd.below(3)) * 100 + (1 + rnd.below(4));
    const bool nankan = jo >= "42" && jo <= "45";
    const int kaiji = weekIndex % 20 + 1, nichiji = nankan ? dow : 1 + dow % 4;
    const int races = 10 + rnd.below(3);
    for (int no = 1; no <= races; ++no) rd.races.push_back(makeLocalRace(day, jo, no, kaiji, nichiji, conditions, rnd));
  }
  if (varied) {
    // The factors differ from those of the JRA days, which gives the two kinds of racing separate
    // streams for the same date and seed.
    Random v(seed * 2654435761ull + static_cast<uint64_t>(day.toDays()) * 89ull + 29ull);
    for (Race& r : rd.races) varyRace(r, v);
    varyDay(rd, v);
  }
  return rd;
}

// Has one entry for each date, while generateDays leaves out the days without races.
std::vector<RaceDay> generateLocalDays(const Date& from, int days, uint64_t seed) {
  if (!from.valid() || days < 0) throw std::invalid_argument("bad date range");
  std::vector<RaceDay> out;
  for (int d = 0; d < days; ++d) out.push_back(generateLocalDay(from.addDays(d), seed));
  return out;
}

std::vector<RaceDay> generateDays(const Date& from, int days, uint64_t seed) {
  if (!from.valid() || days < 0) throw std::invalid_argument("bad date range");
  std::vector<RaceDay> out;
  for (int d = 0; d < days; ++d) {
    RaceDay rd = generateDay(from.addDays(d), seed);
    if (!rd.races.empty()) out.push_back(std::move(rd));
  }
  return out;
}

// ---- records ----

std::string raRecord(const Race& r) { return raRecord(r, '7', r.made); }
std::vector<std::string> seRecords(const Race& r) { return seRecords(r, '7', r.made); }
std::string hrRecord(const Race& r) { return hrRecord(r, '2', r.made); }

namespace {
// The entries and the card show a race as it was announced, before changes. Used for race and
// horse records; hrRecord gives the same characters without asking this.
bool isCard(char dataKubun) { return dataKubun == '1' || dataKubun == '2'; }

// A ban'ei moisture as its two going characters: the tenths in hexadecimal ("19" for 2.5 %).
std::string hex2(int tenths) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[(tenths >> 4) & 15], digits[tenths & 15]};
}
}  // namespace

std::string raRecord(const Race& r, char dataKubun, const Date& made) {
  const bool card = isCard(dataKubun);
  // hour and minute hold the time after a delay, so the card takes it off again: a race put back
  // to 12:35 is still announced for 12:25.
  const int post = r.hour * 60 + r.minute - (card ? r.postDelay : 0);
  tj::RA ra;
  ra.dataKubun(dataKubun).makeDate(made).race(r.date, r.jo, r.raceNo).kaiji(r.kaiji).nichiji(r.nichiji);
  ra.grade(r.grade).shubetsu(r.shubetsu).kigo("000").juryo(r.juryo).joken(r.joken).kyori(r.kyori);
  ra.track(card && r.cardTrack ? r.cardTrack : r.track);
  // The card counts every entered horse as a starter, since scratches come later.
  ra.course("  ").hassoJikoku(post / 60, post % 60).toroku(r.n()).shusso(card ? r.n() : r.shusso()).tenko(r.tenko);
  ra.shibaBaba(r.shibaBaba).dirtBaba(r.dirtBaba);
  if (r.moisture) ra.at(889, hex2(r.moisture));
  return ra.bytes();
}

// One record for each entered horse, in horse number order. The card gives the first jockey and no
// scratch; a cancelled race gives neither places nor scratches.
std::vector<std::string> seRecords(const Race& r, char dataKubun, const Date& made) {
  const bool card = isCard(dataKubun);
  const bool results = !card && !r.cancelled;
  std::vector<std::string> out;
  out.reserve(r.runners.size());
  for (const Runner& h : r.runners) {
    tj::SE se;
    se.dataKubun(dataKubun).makeDate(made).race(r.date, r.jo, r.raceNo).kaiji(r.kaiji).nichiji(r.nichiji);
    se.waku(h.waku).umaban(h.umaban).kettoNo(h.kettoNo).bamei(h.name);
    se.kishuCode(card && h.cardKishu ? h.cardKishu : h.kishuCode).ijoKubun(card || r.cancelled ? 0 : h.ijo);
    se.nyusenJuni(results ? h.chakujun : 0).chakujun(results ? h.chakujun : 0);
    out.push_back(se.bytes());
  }
  return out;
}

// Needs a race that was run, with at least three horses in r.order, as the first three are read
// without a check. A deadHeat of 0 means a single third.
std::string hrRecord(const Race& r, char dataKubun, const Date& made) {
  const RaceOdds& o = r.odds;
  const int a = r.order[0], b = r.order[1], c = r.order[2], d = r.deadHeat;
  tj::HR hr;
  hr.dataKubun(dataKubun).makeDate(made).race(r.date, r.jo, r.raceNo).kaiji(r.kaiji).nichiji(r.nichiji);
  hr.toroku(r.n()).shusso(r.shusso()).zeroFlags();
  // Refunds: every bet type, the horses that did not run, a frame left without runners, and a
  // frame left without a pair.
  if (r.shusso() < r.n()) {
    for (tj::HRBet bet : {tj::HRBet::Tansho, tj::HRBet::Fukusho, tj::HRBet::Wakuren, tj::HRBet::Umaren, tj::HRBet::Wide,
                          tj::HRBet::Umatan, tj::HRBet::Sanrenpuku, tj::HRBet::Sanrentan})
      if (bet != tj::HRBet::Wakuren || o.wakurenSold) hr.henkan(bet, 1);
    if (o.wakutanSold) hr.henkan(tj::HRBet::Reserved, 1);
    int horses[9] = {}, running[9] = {};
    for (const Runner& h : r.runners) {
      ++horses[h.waku];
      if (h.ijo)
        hr.henkanUma(h.umaban, 1);
      else
        ++running[h.waku];
    }
    if (o.wakurenSold)
      for (int f = 1; f <= 8; ++f) {
        // A frame of two that loses one horse refunds its same-frame bets alone; losing both
        // refunds the frame too. A frame of three that loses one still has a pair and refunds
        // neither.
        if (horses[f] > 0 && running[f] == 0) hr.henkanWaku(f, 1);
        if (horses[f] >= 2 && running[f] < 2) hr.henkanDowaku(f, 1);
      }
  }
  // Odds are in tenths and payouts in yen for 100 yen, hence the factor 10: odds of 3.2 are stored
  // as 32 and pay 320.
  hr.pay(tj::HRBet::Tansho, 1, {a}, o.tansho[a] * 10, popularity(o.tansho, o.tansho[a]));
  std::vector<int> placed{a, b, c};
  if (d) placed.push_back(d);
  int k = 1;
  // Place bets pay the low end of their range, and the popularity is ranked on the low end too.
  for (int h : placed)
    hr.pay(tj::HRBet::Fukusho, k++, {h}, o.fukushoLo[h] * 10, popularity(o.fukushoLo, o.fukushoLo[h]));
  if (o.wakurenSold) {
    int fa = r.horse(a).waku, fb = r.horse(b).waku;
    // The odds are stored with the smaller frame first, so the pair is put in that order for the
    // lookup.
    if (fa > fb) std::swap(fa, fb);
    const std::vector<int> waku(o.wakuren.begin(), o.wakuren.end());
    const int odds = o.wakuren[fa * 9 + fb];
    hr.pay(tj::HRBet::Wakuren, 1, {fa, fb}, odds * 10, popularity(waku, odds));
  }
  if (o.wakutanSold) {
    // The local records pay 枠単 in the block that the JRA ones leave reserved.
    const int fa = r.horse(a).waku, fb = r.horse(b).waku;
    const std::vector<int> wakutan(o.wakutan.begin(), o.wakutan.end());
    const int odds = o.wakutan[fa * 9 + fb];
    hr.pay(tj::HRBet::Reserved, 1, {fa, fb}, odds * 10, popularity(wakutan, odds));
  }
  const int lo = std::min(a, b), hi = std::max(a, b);
  hr.pay(tj::HRBet::Umaren, 1, {lo, hi}, o.umaren[o.pair(lo, hi)] * 10, popularity(o.umaren, o.umaren[o.pair(lo, hi)]));
  // ワイド: every pair of the first three (either third when they tied), in combination order.
  std::vector<std::pair<int, int>> widePairs;
  // Positions 2 and 3 are the tied thirds, which make no winning pair with each other. With 5, 2,
  // 9 and 4 placed the pairs are 2-4, 2-5, 2-9, 4-5 and 5-9.
  for (size_t x = 0; x < placed.size(); ++x)
    for (size_t y = x + 1; y < placed.size(); ++y)
      if (!(x >= 2 && y >= 2)) widePairs.push_back({std::min(placed[x], placed[y]), std::max(placed[x], placed[y])});
  std::sort(widePairs.begin(), widePairs.end());
  k = 1;
  for (auto [x, y] : widePairs) {
    const int w = o.wideLo[o.pair(x, y)];
    hr.pay(tj::HRBet::Wide, k++, {x, y}, w * 10, popularity(o.wideLo, w));
  }
  hr.pay(tj::HRBet::Umatan, 1, {a, b}, o.umatan[o.pair(a, b)] * 10, popularity(o.umatan, o.umatan[o.pair(a, b)]));
  std::vector<std::array<int, 3>> pukus, tans;
  for (int third : d ? std::vector<int>{c, d} : std::vector<int>{c}) {
    std::array<int, 3> top{a, b, third};
    // Copied before the sort below, because the ordered bet needs the finishing order and the
    // unordered one looks up ascending numbers.
    tans.push_back(top);
    std::sort(top.begin(), top.end());
    pukus.push_back(top);
  }
  std::sort(pukus.begin(), pukus.end());
  std::sort(tans.begin(), tans.end());
  k = 1;
  for (const auto& t : pukus) {
    const int puku = o.sanrenpuku[o.triple(t[0], t[1], t[2])];
    hr.pay(tj::HRBet::Sanrenpuku, k++, {t[0], t[1], t[2]}, puku * 10, popularity(o.sanrenpuku, puku));
  }
  k = 1;
  for (const auto& t : tans) {
    const int tan = o.sanrentan[o.triple(t[0], t[1], t[2])];
    hr.pay(tj::HRBet::Sanrentan, k++, {t[0], t[1], t[2]}, tan * 10, popularity(o.sanrentan, tan));
  }
  return hr.bytes();
}

namespace {

// Popularity of every value (0 stays 0): 1 + the number of smaller positive values.
std::vector<int> ranks(const std::vector<int>& values) {
  std::vector<int> sorted;
  for (int v : values)
    if (v > 0) sorted.push_back(v);
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> out(values.size(), 0);
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] > 0)
      out[i] = static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), values[i]) - sorted.begin()) + 1;
  return out;
}

struct OddsStamp {
  char dataKubun;
  Date made;
  int hour, minute;
};

// Fills the fields that all odds records share and hands the builder back for chaining. The
// announcement has the date of the race, also when the record is made days later.
template <class B>
B& oddsHeader(B& b, const Race& r, const OddsStamp& st) {
  b.dataKubun(st.dataKubun).makeDate(st.made).race(r.date, r.jo, r.raceNo).kaiji(r.kaiji).nichiji(r.nichiji);
  b.happyo(r.date.month, r.date.day, st.hour, st.minute).toroku(r.n()).shusso(r.shusso());
  return b;
}

// For 0 to 99 only; a larger number would give a character that is no digit.
std::string twoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

// An entry of a horse that did not run: its combination, "*" for the odds, blanks for the popularity.
template <class B>
void starred(B& rec, int slot, std::initializer_list<int> legs, std::size_t popularityLen) {
  std::string e;
  for (int h : legs) e += twoDigits(h);
  // The legs and the popularity must fit into kWidth, as the unsigned subtraction would wrap
  // round. The stars fill all odds fields of the entry, both ends of the range in an O3.
  e.append(B::kWidth - e.size() - popularityLen, '*');
  e.append(popularityLen, ' ');
  rec.entryText(slot, e);
}

}  // namespace

std::vector<std::string> oddsRecords(const Race& r) { return oddsRecords(r, '5', r.made, r.hour, r.minute); }

// The records come in the order O1 to O6, followed by OA for local racing. writeResults maps them
// to files by position and writeRealtime takes the last one as OA, so this order must stay.
std::vector<std::string> oddsRecords(const Race& r, char dataKubun, const Date& made, int hour, int minute) {
  const RaceOdds& o = r.odds;
  const int n = r.n();
  const OddsStamp st{dataKubun, made, hour, minute};
  auto out_ = [&r](int h) { return r.horse(h).ijo != 0; };
  std::vector<std::string> out;

  tj::O1 o1;
  oddsHeader(o1, r, st).hatsubai(7, 7, o.wakurenSold ? 7 : 0).fukushoChakubaraiKey(3);
  const auto tanRank = ranks(o.tansho), fukuRank = ranks(o.fukushoLo);
  for (int h = 1; h <= n; ++h) {
    o1.tansho(h, o.tansho[h], tanRank[h]);
    o1.fukusho(h, o.fukushoLo[h], o.fukushoHi[h], fukuRank[h]);
  }
  if (o.wakurenSold) {
    const std::vector<int> waku(o.wakuren.begin(), o.wakuren.end());
    const auto wakuRank = ranks(waku);
    for (int a = 1; a <= 8; ++a)
      for (int b = a; b <= 8; ++b)
        if (o.wakuren[a * 9 + b] > 0) o1.wakuren(a, b, o.wakuren[a * 9 + b], wakuRank[a * 9 + b]);
  }
  // A second pass, since it has to replace the entries that the loop above wrote for these horses.
  for (int h = 1; h <= n; ++h)
    if (out_(h)) {
      o1.tanshoText(h, twoDigits(h) + "****  ");
      o1.fukushoText(h, twoDigits(h) + "********  ");
    }
  o1.hyosuTansho(o.hyosu[0]).hyosuFukusho(o.hyosu[1]).hyosuWakuren(o.hyosu[2]);
  out.push_back(o1.bytes());

  tj::O2 o2;
  tj::O3 o3;
  tj::O4 o4;
  oddsHeader(o2, r, st).hatsubai(7).hyosu(o.hyosu[3]);
  oddsHeader(o3, r, st).hatsubai(7).hyosu(o.hyosu[4]);
  oddsHeader(o4, r, st).hatsubai(7).hyosu(o.hyosu[5]);
  const auto umarenRank = ranks(o.umaren), wideRank = ranks(o.wideLo), umatanRank = ranks(o.umatan);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (i == j) continue;
      const int p = o.pair(i, j);
      // Every order has its own entry here, while the unordered O2 and O3 get theirs when i < j.
      o4.entry(i, j, o.umatan[p], umatanRank[p]);
      if (i < j) {
        o2.entry(i, j, o.umaren[p], umarenRank[p]);
        o3.entry(i, j, o.wideLo[p], o.wideHi[p], wideRank[p]);
      }
      // One horse that did not run is enough to star the combination. This comes after the normal
      // entries because it writes over them.
      if (out_(i) || out_(j)) {
        starred(o4, tj::orderedPairSlot(i, j), {i, j}, 3);
        if (i < j) {
          starred(o2, tj::pairSlot(i, j), {i, j}, 3);
          starred(o3, tj::pairSlot(i, j), {i, j}, 3);
        }
      }
    }
  out.push_back(o2.bytes());
  out.push_back(o3.bytes());
  out.push_back(o4.bytes());

  tj::O5 o5;
  tj::O6 o6;
  oddsHeader(o5, r, st).hatsubai(7).hyosu(o.hyosu[6]);
  oddsHeader(o6, r, st).hatsubai(7).hyosu(o.hyosu[7]);
  const auto pukuRank = ranks(o.sanrenpuku), tanRank3 = ranks(o.sanrentan);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k) {
        if (i == j || j == k || i == k) continue;
        const int t = o.triple(i, j, k);
        o6.entry(i, j, k, o.sanrentan[t], tanRank3[t]);
        if (i < j && j < k) o5.entry(i, j, k, o.sanrenpuku[t], pukuRank[t]);
        if (out_(i) || out_(j) || out_(k)) {
          // The ordered triples need four characters of popularity: 18 runners make 18 * 17 * 16 =
          // 4896 of them, but just 816 unordered ones.
          starred(o6, tj::orderedTripleSlot(i, j, k), {i, j, k}, 4);
          if (i < j && j < k) starred(o5, tj::tripleSlot(i, j, k), {i, j, k}, 3);
        }
      }
  out.push_back(o5.bytes());
  out.push_back(o6.bytes());

  // A local race has its OA record even when the bet is not sold, marked 0 and without entries, so
  // it is there as the last record in either case.
  if (r.local()) {
    tj::OA oa;
    oddsHeader(oa, r, st).hatsubai(o.wakutanSold ? 7 : 0).hyosu(o.hyosuWakutan);
    if (o.wakutanSold) {
      const std::vector<int> wakutan(o.wakutan.begin(), o.wakutan.end());
      const auto wakutanRank = ranks(wakutan);
      for (int a = 1; a <= 8; ++a)
        for (int b = 1; b <= 8; ++b)
          if (o.wakutan[a * 9 + b] > 0) oa.entry(a, b, o.wakutan[a * 9 + b], wakutanRank[a * 9 + b]);
    }
    out.push_back(oa.bytes());
  }
  return out;
}

// Takes its legs from the racecourse of the day's first race.
std::string wfRecord(const RaceDay& day, char dataKubun, const Date& made) {
  if (day.races.empty()) throw std::invalid_argument("a day without races has no WF record");
  tj::WF wf;
  wf.dataKubun(dataKubun).makeDate(made).raceDate(day.date);
  std::vector<const Race*> first;
  for (const Race& r : day.races)
    if (r.jo == day.races.front().jo) first.push_back(&r);
  // Picks the last five races: of twelve, those at index 7 to 11. A course with five or fewer
  // gives them all.
  const size_t from = first.size() > 5 ? first.size() - 5 : 0;
  int leg = 1;
  int64_t total = 0;
  for (size_t k = from; k < first.size(); ++k) {
    const Race& r = *first[k];
    wf.leg(leg++, r.jo, r.kaiji, r.nichiji, r.raceNo);
    total += r.odds.hyosu[0] / 10;
  }
  wf.hatsubai(total);
  return wf.bytes();
}

// ---- link folder ----

namespace {

// Replaces a file that is there. A file that could not be opened, say for want of its directory,
// also ends in the exception, so callers create the directories first.
void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Writes the records back to back. An empty list makes no file and leaves the counts alone.
void writeFile(FolderStats& stats, const fs::path& path, const std::vector<std::string>& records) {
  if (records.empty()) return;
  std::string bytes;
  for (const auto& rec : records) bytes += rec;
  writeBytes(path, bytes);
  ++stats.files;
  stats.records += static_cast<int64_t>(records.size());
  stats.bytes += static_cast<int64_t>(bytes.size());
}

// A stored file named by its delivery time.
void writeStored(FolderStats& stats, const fs::path& root, const DateTime& stamp, const char* kind, const Date& day,
                 const std::vector<std::string>& records) {
  if (records.empty()) return;
  const std::string ts = fmt::ymdhns(stamp);
  writeFile(stats, root / "stored" / "RACE" / (ts + "-" + kind + fmt::ymd(day) + ".jvd"), records);
  // Keeps the latest time, as files are not written in time order: a local day's results come out
  // the next morning, but the card of the next day, written after them, is dated earlier.
  if (ts > stats.lastTimestamp) stats.lastTimestamp = ts;
}

// Existing directories are no error, so this can run again on a folder that is already laid out.
fs::path prepare(const std::string& folder, bool local) {
  const fs::path root(folder);
  fs::create_directories(root / "stored" / "RACE");
  fs::create_directories(root / "save" / "data");
  fs::create_directories(root / "save" / "cache");
  writeBytes(root / "version", local ? "0203\r\n" : "0410\r\n");
  return root;
}

// The files of a day a minute apart from `minute`; JRA: Sunday's half an hour after Saturday's.
DateTime stampOf(const Date& day, const Date& delivered, int minute, int k, bool local) {
  // Results start at minute 540, so Saturday's second file is stamped 09:01 and Sunday's first
  // 09:30. Both days arrive on one Monday, and the half hour keeps their times apart.
  const int m = minute + (local || day.dayOfWeek() == 6 ? 0 : 30) + k;
  return DateTime{delivered, m / 60, m % 60, 0, 0};
}

// The entries and the card of a race day: JRA on Thursday 19:00 and Friday 11:00, local racing two
// days before at 17:00 and the day before at 11:00.
void writeCardLife(FolderStats& stats, const fs::path& root, const RaceDay& day, bool local) {
  // Sunday goes back to its Saturday, so that both days have their entries and card on the same
  // Thursday and Friday.
  const Date saturday = day.date.dayOfWeek() == 6 ? day.date : day.date.addDays(-1);
  const Date entries = local ? day.date.addDays(-2) : saturday.addDays(-2);
  const Date card = local ? day.date.addDays(-1) : saturday.addDays(-1);
  const struct {
    char kind;
    Date made;
    int minute;
  } stages[] = {{'1', entries, (local ? 17 : 19) * 60}, {'2', card, 11 * 60}};
  for (const auto& st : stages) {
    std::vector<std::string> ra, se;
    for (const Race& r : day.races) {
      ra.push_back(raRecord(r, st.kind, st.made));
      for (auto& x : seRecords(r, st.kind, st.made)) se.push_back(std::move(x));
    }
    writeStored(stats, root, stampOf(day.date, st.made, st.minute, 0, local), "RA", day.date, ra);
    writeStored(stats, root, stampOf(day.date, st.made, st.minute, 1, local), "SE", day.date, se);
  }
}

// The results of a race day, delivered from 09:00 of the day of their creation (JRA the Monday
// after, local racing the morning after); a local day ends with its OA and WF files.
void writeResults(FolderStats& stats, const fs::path& root, const RaceDay& day, bool local) {
  // Index 0 is RA, 1 SE, 2 HR, 3 to 8 the six odds records, 9 OA and 10 WF. The names in
  // kLocalStoredKinds are read by the same index.
  std::vector<std::string> files[11];
  for (const Race& r : day.races) {
    files[0].push_back(raRecord(r, r.cancelled ? '9' : '7', r.made));
    for (auto& se : seRecords(r, r.cancelled ? '9' : '7', r.made)) files[1].push_back(std::move(se));
    // A cancelled race leaves its race and horse records, marked '9', but no payouts or odds.
    if (r.cancelled) continue;
    files[2].push_back(hrRecord(r));
    auto odds = oddsRecords(r);
    for (size_t k = 0; k < odds.size(); ++k) files[3 + k].push_back(std::move(odds[k]));
  }
  const Date made = day.races.front().made;
  if (local) files[10].push_back(wfRecord(day, '2', made));
  // JRA days stop after the sixth odds file, since their lists 9 and 10 are empty.
  const int kinds = local ? 11 : 9;
  for (int k = 0; k < kinds; ++k)
    writeStored(stats, root, stampOf(day.date, made, 9 * 60, k, local), kLocalStoredKinds[k], day.date, files[k]);
}

}  // namespace

// The same builders as for the stored results, but dated on the race day itself. The payout is an
// empty string for a cancelled race.
RealtimeResults realtimeResults(const Race& r) {
  const char kind = r.cancelled ? '9' : '5';
  return {raRecord(r, kind, r.date), seRecords(r, kind, r.date), r.cancelled ? std::string() : hrRecord(r, '1', r.date)};
}

namespace {

std::string hhmm(int minutes) { return twoDigits(minutes / 60) + twoDigits(minutes % 60); }

// Writes the real-time files of a whole day as they stand when it is over. It has a stream of its
// own for the weather and the moving odds, so the races themselves do not change.
void writeRealtime(FolderStats& stats, const fs::path& root, const RaceDay& day, uint64_t seed) {
  const std::string ymd = fmt::ymd(day.date);
  const Date made = day.date;
  const int m = day.date.month, dd = day.date.day;
  Random rnd(seed * 40503ull + static_cast<uint64_t>(day.date.toDays()) * 7ull + 5ull);

  // The latest race, per-horse and payout records of every race at the end of the day: 0B15 serves
  // them as 0B12 does, so that a later 0B15 fetch does not put the card back over the results.
  std::vector<std::string> rra, rse, rhr;
  for (const Race& r : day.races) {
    RealtimeResults x = realtimeResults(r);
    rra.push_back(std::move(x.ra));
    for (auto& h : x.se) rse.push_back(std::move(h));
    if (!x.hr.empty()) rhr.push_back(std::move(x.hr));
  }
  // Writes the three result files under the given data kind and returns the directory, which the
  // local WF file needs further down.
  const auto writeResultsOf = [&](const char* spec) {
    const fs::path dir = root / "realtime" / spec / ymd;
    fs::create_directories(dir);
    writeFile(stats, dir / ("HR" + ymd + ".jvd"), rhr);
    writeFile(stats, dir / ("RA" + ymd + ".jvd"), rra);
    writeFile(stats, dir / ("SE" + ymd + ".jvd"), rse);
    return dir;
  };
  writeResultsOf("0B15");

  // 0B14: weather and going, scratches, jockey changes, post-time and course changes.
  std::vector<std::string> we, av, jc, tc, cc;
  for (size_t i = 0; i < day.races.size(); ++i) {
    const Race& r = day.races[i];
    // The first race of each racecourse. This relies on the generators adding the races course by
    // course.
    if (i == 0 || day.races[i - 1].jo != r.jo) {
      tj::WE w;
      w.dataKubun('1').makeDate(made).raceDate(r.date).jo(r.jo).kaiji(r.kaiji).nichiji(r.nichiji).happyo(m, dd, 8, 30);
      w.henko(1).tenko(r.tenko).baba(r.shibaBaba, r.dirtBaba).before(0, 0, 0);
      if (r.moisture) w.babaText(hex2(r.moisture));
      we.push_back(w.bytes());
      if (rnd.below(3) == 0) {
        // The weather turns; the going stays.
        const int tenko = r.tenko % 3 + 1;
        // Reuses the first record, so the going stays while the weather moves on by one: 1 to 2, 2
        // to 3, 3 to 1. `before` holds the old values.
        w.happyo(m, dd, 11, 0).henko(2).tenko(tenko).before(r.tenko, r.shibaBaba, r.dirtBaba);
        we.push_back(w.bytes());
      }
    }
    for (const Runner& h : r.runners) {
      if (h.ijo) {
        tj::AV a;
        a.dataKubun(h.ijo == 1 ? '1' : '2')
            .makeDate(made)
            .race(r.date, r.jo, r.raceNo)
            .kaiji(r.kaiji)
            .nichiji(r.nichiji);
        // The horse number serves as the minute, so two scratches in a race have different times;
        // jockey changes follow in the same way from 09:30.
        a.happyo(m, dd, 9, h.umaban).umaban(h.umaban).bamei(h.name).jiyu(1);
        av.push_back(a.bytes());
      }
      if (h.cardKishu) {
        tj::JC j;
        j.dataKubun('1').makeDate(made).race(r.date, r.jo, r.raceNo).kaiji(r.kaiji).nichiji(r.nichiji);
        j.happyo(m, dd, 9, 30 + h.umaban).umaban(h.umaban).bamei(h.name);
        j.after(55, h.kishuCode, "代騎手").before(55, h.cardKishu, "元騎手");
        jc.push_back(j.bytes());
      }
    }
    if (r.postDelay) {
      const int post = r.hour * 60 + r.minute;
      tj::TC t;
      t.dataKubun('1').makeDate(made).race(r.date, r.jo, r.raceNo).kaiji(r.kaiji).nichiji(r.nichiji);
      // r.hour and r.minute are already the new time, so the old one is the post less the delay.
      t.happyo(m, dd, 9, 45).after(post / 60, post % 60).before((post - r.postDelay) / 60, (post - r.postDelay) % 60);
      tc.push_back(t.bytes());
    }
    if (r.cardTrack) {
      tj::CC c;
      c.dataKubun('1').makeDate(made).race(r.date, r.jo, r.raceNo).kaiji(r.kaiji).nichiji(r.nichiji);
      // The distance stays; cardTrack is the turf track the race was moved from.
      c.happyo(m, dd, 9, 50).after(r.kyori, r.track).before(r.kyori, r.cardTrack).jiyu(1);
      cc.push_back(c.bytes());
    }
  }
  const fs::path info = root / "realtime" / "0B14" / ymd;
  fs::create_directories(info);
  writeFile(stats, info / "AV.jvd", av);
  writeFile(stats, info / "CC.jvd", cc);
  writeFile(stats, info / "JC.jvd", jc);
  writeFile(stats, info / "TC.jvd", tc);
  writeFile(stats, info / "WE.jvd", we);

  // 0B12: results and payouts, with the local day's WF.
  const fs::path results = writeResultsOf("0B12");
  if (day.races.front().local()) writeFile(stats, results / ("WF" + ymd + ".jvd"), {wfRecord(day, '1', made)});

  // 0B30: the odds of each race as they moved towards the post.
  for (const Race& r : day.races) {
    if (r.cancelled) continue;
    const fs::path dir = root / "realtime" / "0B30" / (ymd + r.jo + twoDigits(r.raceNo));
    fs::create_directories(dir);
    const int post = r.hour * 60 + r.minute;
    for (int before : {60, 30, 0}) {
      // Each step starts from the final race, not from the step before.
      Race moving = r;
      if (before > 0) {
        double sum = 0;
        // Strengths wander less as the post comes near: the deviation is 0.12 at 60 minutes and
        // 0.06 at 30. A horse that is out keeps its 0.
        for (Runner& h : moving.runners) sum += (h.p *= std::exp(0.02 * before / 10.0 * rnd.normal()));
        for (Runner& h : moving.runners) h.p /= sum;
        computeOdds(moving, rnd);
      }
      // At 0 minutes nothing was moved, so these are the very odds from which the payouts are
      // made.
      auto odds = oddsRecords(moving, before > 0 ? '1' : '3', made, (post - before) / 60, (post - before) % 60);
      if (r.local()) {
        // The 枠単 odds in a file of their own: a real-time read skips the rest of a file at them.
        writeFile(stats, dir / (hhmm(post - before) + "OA.jvd"), {odds.back()});
        // Taken out after its own file is written, so that the main file holds O1 to O6 alone.
        odds.pop_back();
      }
      writeFile(stats, dir / (hhmm(post - before) + ".jvd"), odds);
    }
  }
}

}  // namespace

// Adds the counts but keeps the later of the two timestamps.
FolderStats& FolderStats::operator+=(const FolderStats& other) {
  raceDays += other.raceDays;
  races += other.races;
  files += other.files;
  records += other.records;
  bytes += other.bytes;
  if (other.lastTimestamp > lastTimestamp) lastTimestamp = other.lastTimestamp;
  return *this;
}

FolderStats writeLinkFolder(const std::string& folder, const Date& from, int days, uint64_t seed) {
  return writeLinkFolder(folder, from, days, seed, GenOptions{});
}

FolderStats writeLinkFolder(const std::string& folder, const Date& from, int days, uint64_t seed,
                            const GenOptions& options) {
  // Checked before prepare(), so a bad call leaves no directories behind.
  if (!from.valid() || days < 0) throw std::invalid_argument("bad date range");
  const fs::path root = prepare(folder, options.local);
  FolderStats stats;
  for (int d = 0; d < days; ++d) {
    const Date date = from.addDays(d);
    // The real-time day gets no stored results, as its races count as not yet delivered. It is
    // written after the loop, also when it lies outside the range.
    if (options.realtimeDay && date == *options.realtimeDay) continue;
    const RaceDay day =
        options.local ? generateLocalDay(date, seed, options.varied) : generateDay(date, seed, options.varied);
    if (day.races.empty()) continue;
    ++stats.raceDays;
    stats.races += static_cast<int>(day.races.size());
    // Only varied folders have the earlier entries and card; a plain one goes straight to the
    // results.
    if (options.varied) writeCardLife(stats, root, day, options.local);
    writeResults(stats, root, day, options.local);
  }
  if (options.realtimeDay) {
    stats += writeRealtimeDay(folder, *options.realtimeDay, seed, options.varied, options.local);
  }
  return stats;
}

// Stores the entries and card of the day, varied or not, and puts its results under the real-time
// directories. With the seed of the stored days the races are those that writeLinkFolder would
// make for this date. A day without races writes nothing beyond the prepared folder.
FolderStats writeRealtimeDay(const std::string& folder, const Date& date, uint64_t seed, bool varied, bool local) {
  if (!date.valid()) throw std::invalid_argument("bad date");
  const fs::path root = prepare(folder, local);
  FolderStats stats;
  const RaceDay day = local ? generateLocalDay(date, seed, varied) : generateDay(date, seed, varied);
  if (day.races.empty()) return stats;
  ++stats.raceDays;
  stats.races += static_cast<int>(day.races.size());
  writeCardLife(stats, root, day, local);
  writeRealtime(stats, root, day, seed);
  return stats;
}

}  // namespace twrt::jvgen
