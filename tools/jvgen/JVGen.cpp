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
uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

Random::Random(uint64_t seed) {
  for (auto& s : s_) s = splitmix(seed);
}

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

double Random::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

int Random::below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }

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
  const int small = 8 - extra;
  if (umaban <= small * base) return (umaban - 1) / base + 1;
  return small + (umaban - small * base - 1) / (base + 1) + 1;
}

int popularity(const std::vector<int>& values, int value) {
  int rank = 1;
  for (int v : values)
    if (v > 0 && v < value) ++rank;
  return rank;
}

namespace {

constexpr const char* kSyllables[] = {
    "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ", "チ", "ツ",
    "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ", "ム", "メ", "モ", "ヤ",
    "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ン", "ガ", "ギ", "グ", "ゲ", "ゴ", "ザ", "ジ", "ズ", "ゼ",
    "ゾ", "ダ", "デ", "ド", "バ", "ビ", "ブ", "ベ", "ボ", "パ", "ピ", "プ", "ポ", "ー", "ッ", "ティ", "ディ", "シャ",
    "ジュ", "キョ", "リュ", "ファ", "ヴィ"};
constexpr int kSyllableCount = static_cast<int>(sizeof kSyllables / sizeof kSyllables[0]);

std::string horseName(Random& rnd) {
  // Two to nine katakana (the JRA limit), never starting with ン, ー or ッ.
  std::string name;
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
  const double o = std::floor((1.0 - t) / prob * 10.0);
  if (!(o < maxTenths)) return maxTenths;
  return std::max(10, static_cast<int>(o));
}

void computeOdds(Race& r, Random& rnd) {
  RaceOdds& o = r.odds;
  const int n = r.n();
  o.n = n;
  std::vector<double> p(n + 1, 0.0);
  for (const auto& h : r.runners) p[h.umaban] = h.p;
  const int n1 = n + 1;
  std::vector<double> p3(static_cast<size_t>(n1) * n1 * n1, 0.0), p2(static_cast<size_t>(n1) * n1, 0.0);
  std::vector<double> place(n1, 0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (j == i) continue;
      const double pij = p[i] * p[j] / (1.0 - p[i]);
      p2[o.pair(i, j)] = pij;
      for (int k = 1; k <= n; ++k) {
        if (k == i || k == j) continue;
        const double x = pij * p[k] / (1.0 - p[i] - p[j]);
        p3[o.triple(i, j, k)] = x;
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
        o.umaren[o.pair(i, j)] = oddsOf(p2[o.pair(i, j)] + p2[o.pair(j, i)], kTakeout[3], 999999);
        double w = 0;
        for (int k = 1; k <= n; ++k) {
          if (k == i || k == j) continue;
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
          const double u = p3[o.triple(i, j, k)] + p3[o.triple(i, k, j)] + p3[o.triple(j, i, k)] +
                           p3[o.triple(j, k, i)] + p3[o.triple(k, i, j)] + p3[o.triple(k, j, i)];
          o.sanrenpuku[o.triple(i, j, k)] = oddsOf(u, kTakeout[6], 999999);
        }
      }
    }
  // 枠連 is sold with nine runners or more; a same-frame pair needs two horses in the frame.
  o.wakuren.fill(0);
  o.wakurenSold = n >= 9;
  if (o.wakurenSold) {
    std::array<double, 81> wp{};
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) {
        int a = wakuOf(i, n), b = wakuOf(j, n);
        if (a > b) std::swap(a, b);
        wp[a * 9 + b] += p2[o.pair(i, j)] + p2[o.pair(j, i)];
      }
    for (int a = 1; a <= 8; ++a)
      for (int b = a; b <= 8; ++b)
        if (wp[a * 9 + b] > 0) o.wakuren[a * 9 + b] = oddsOf(wp[a * 9 + b], kTakeout[2], 99999);
  }
  // Pool sizes: a few hundred thousand to a few million tickets, 単勝 the smallest of the big pools.
  const double scale = 0.5 + rnd.uniform() * 2.0;
  const double shares[8] = {0.07, 0.09, 0.03, 0.18, 0.08, 0.08, 0.16, 0.31};
  for (int b = 0; b < 8; ++b) o.hyosu[b] = static_cast<int64_t>(std::llround(scale * 4000000.0 * shares[b]));
  if (!o.wakurenSold) o.hyosu[2] = 0;
}

// The JRA racecourses of a season, three a weekend in the order they race.
const char* const kSeasonCourses[4][3] = {
    {"06", "08", "07"},  // winter: 中山 京都 中京
    {"05", "09", "03"},  // spring: 東京 阪神 福島
    {"01", "04", "10"},  // summer: 札幌 新潟 小倉
    {"05", "08", "02"},  // autumn: 東京 京都 函館
};

Date mondayAfter(const Date& d) {
  const int dow = d.dayOfWeek();  // 6 Saturday, 0 Sunday
  return d.addDays(dow == 6 ? 2 : dow == 0 ? 1 : (8 - dow) % 7);
}

Race makeRace(const Date& day, const std::string& jo, int raceNo, int weekIndex, int conditions, Random& rnd) {
  Race r;
  r.date = day;
  r.jo = jo;
  r.raceNo = raceNo;
  r.kaiji = (weekIndex / 4) % 5 + 1;
  r.nichiji = (weekIndex % 4) * 2 + (day.dayOfWeek() == 0 ? 2 : 1);
  r.made = mondayAfter(day);
  // Post times from 10:05, half an hour apart, with a lunch break after the fourth race.
  int minutes = 10 * 60 + 5 + (raceNo - 1) * 30 + (raceNo > 4 ? 20 : 0);
  r.hour = minutes / 60;
  r.minute = minutes % 60;
  const bool turf = raceNo % 2 == 1 || raceNo >= 10;
  static const int turfDistances[] = {1200, 1400, 1600, 1800, 2000, 2200, 2400};
  static const int dirtDistances[] = {1150, 1200, 1400, 1600, 1700, 1800, 1900};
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
    static const char grades[] = {'A', 'B', 'C', 'L', ' ', ' '};
    r.grade = grades[rnd.below(6)];
  } else {
    r.shubetsu = 13;
    r.joken = 5;
  }
  r.juryo = r.joken >= 700 ? 3 : raceNo == 11 ? 2 : 4;

  const int n = 8 + rnd.below(11);
  // Strengths: log-normal; a wider spread makes clearer favourites.
  const double spread = 0.7 + rnd.uniform() * 0.6;
  std::vector<double> s(n);
  double sum = 0;
  for (auto& x : s) sum += (x = std::exp(spread * rnd.normal()));
  r.runners.resize(n);
  for (int i = 0; i < n; ++i) {
    Runner& h = r.runners[i];
    h.umaban = i + 1;
    h.waku = wakuOf(h.umaban, n);
    do h.name = horseName(rnd);  // no two runners of a race alike
    while (std::any_of(r.runners.begin(), r.runners.begin() + i, [&](const Runner& o) { return o.name == h.name; }));
    h.kettoNo = 2016100000 + (day.year % 10) * 100000 + rnd.below(100000);
    h.kishuCode = 1001 + rnd.below(180);
    h.p = s[i] / sum;
  }
  // The finishing order drawn from the same model (each next place in proportion to strength).
  std::vector<int> left(n);
  std::iota(left.begin(), left.end(), 1);
  while (!left.empty()) {
    double total = 0;
    for (int u : left) total += r.runners[u - 1].p;
    double x = rnd.uniform() * total;
    size_t pick = left.size() - 1;
    for (size_t k = 0; k < left.size(); ++k) {
      x -= r.runners[left[k] - 1].p;
      if (x < 0) {
        pick = k;
        break;
      }
    }
    r.order.push_back(left[pick]);
    r.runners[left[pick] - 1].chakujun = static_cast<int>(r.order.size());
    left.erase(left.begin() + static_cast<long>(pick));
  }
  computeOdds(r, rnd);
  return r;
}

}  // namespace

RaceDay generateDay(const Date& day, uint64_t seed) {
  if (!day.valid()) throw std::invalid_argument("bad date");
  RaceDay rd;
  rd.date = day;
  const int dow = day.dayOfWeek();
  if (dow != 6 && dow != 0) return rd;
  // One stream per race day; the weekend's racecourses from a stream of its Saturday.
  Random rnd(seed * 1000003ull + static_cast<uint64_t>(day.toDays()));
  const Date saturday = dow == 6 ? day : day.addDays(-1);
  const int weekIndex = static_cast<int>(saturday.toDays() / 7);
  const int season = (day.month % 12) / 3;  // Dec-Feb winter, Mar-May spring, ...
  Random weekend(seed * 1000003ull + static_cast<uint64_t>(saturday.toDays()) * 7919ull);
  const int courses = 2 + weekend.below(2);
  for (int c = 0; c < courses; ++c) {
    const int conditions = (1 + rnd.below(3)) * 100 + (1 + rnd.below(4)) * 10 + (1 + rnd.below(4));
    for (int no = 1; no <= 12; ++no)
      rd.races.push_back(makeRace(day, kSeasonCourses[season][c], no, weekIndex, conditions, rnd));
  }
  return rd;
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

std::string raRecord(const Race& r) {
  tj::RA ra;
  ra.dataKubun('7').makeDate(r.made).race(r.date, r.jo, r.raceNo).kaiji(r.kaiji).nichiji(r.nichiji);
  ra.grade(r.grade).shubetsu(r.shubetsu).kigo("000").juryo(r.juryo).joken(r.joken).kyori(r.kyori).track(r.track);
  ra.course("  ").hassoJikoku(r.hour, r.minute).toroku(r.n()).shusso(r.n()).tenko(r.tenko);
  ra.shibaBaba(r.shibaBaba).dirtBaba(r.dirtBaba);
  return ra.bytes();
}

std::vector<std::string> seRecords(const Race& r) {
  std::vector<std::string> out;
  out.reserve(r.runners.size());
  for (const Runner& h : r.runners) {
    tj::SE se;
    se.dataKubun('7').makeDate(r.made).race(r.date, r.jo, r.raceNo).kaiji(r.kaiji).nichiji(r.nichiji);
    se.waku(h.waku).umaban(h.umaban).kettoNo(h.kettoNo).bamei(h.name).kishuCode(h.kishuCode).ijoKubun(0);
    se.nyusenJuni(h.chakujun).chakujun(h.chakujun);
    out.push_back(se.bytes());
  }
  return out;
}

std::string hrRecord(const Race& r) {
  const RaceOdds& o = r.odds;
  const int a = r.order[0], b = r.order[1], c = r.order[2];
  tj::HR hr;
  hr.dataKubun('2').makeDate(r.made).race(r.date, r.jo, r.raceNo).kaiji(r.kaiji).nichiji(r.nichiji);
  hr.toroku(r.n()).shusso(r.n()).zeroFlags();
  hr.pay(tj::HRBet::Tansho, 1, {a}, o.tansho[a] * 10, popularity(o.tansho, o.tansho[a]));
  int k = 1;
  for (int h : {a, b, c}) hr.pay(tj::HRBet::Fukusho, k++, {h}, o.fukushoLo[h] * 10, popularity(o.fukushoLo, o.fukushoLo[h]));
  if (o.wakurenSold) {
    int fa = r.horse(a).waku, fb = r.horse(b).waku;
    if (fa > fb) std::swap(fa, fb);
    const std::vector<int> waku(o.wakuren.begin(), o.wakuren.end());
    const int odds = o.wakuren[fa * 9 + fb];
    hr.pay(tj::HRBet::Wakuren, 1, {fa, fb}, odds * 10, popularity(waku, odds));
  }
  const int lo = std::min(a, b), hi = std::max(a, b);
  hr.pay(tj::HRBet::Umaren, 1, {lo, hi}, o.umaren[o.pair(lo, hi)] * 10, popularity(o.umaren, o.umaren[o.pair(lo, hi)]));
  std::array<int, 3> top{a, b, c};
  std::sort(top.begin(), top.end());
  const std::pair<int, int> widePairs[] = {{top[0], top[1]}, {top[0], top[2]}, {top[1], top[2]}};
  k = 1;
  for (auto [x, y] : widePairs) {
    const int w = o.wideLo[o.pair(x, y)];
    hr.pay(tj::HRBet::Wide, k++, {x, y}, w * 10, popularity(o.wideLo, w));
  }
  hr.pay(tj::HRBet::Umatan, 1, {a, b}, o.umatan[o.pair(a, b)] * 10, popularity(o.umatan, o.umatan[o.pair(a, b)]));
  const int puku = o.sanrenpuku[o.triple(top[0], top[1], top[2])];
  hr.pay(tj::HRBet::Sanrenpuku, 1, {top[0], top[1], top[2]}, puku * 10, popularity(o.sanrenpuku, puku));
  const int tan = o.sanrentan[o.triple(a, b, c)];
  hr.pay(tj::HRBet::Sanrentan, 1, {a, b, c}, tan * 10, popularity(o.sanrentan, tan));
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

template <class B>
B& oddsHeader(B& b, const Race& r) {
  b.dataKubun('5').makeDate(r.made).race(r.date, r.jo, r.raceNo).kaiji(r.kaiji).nichiji(r.nichiji);
  b.happyo(r.date.month, r.date.day, r.hour, r.minute).toroku(r.n()).shusso(r.n());
  return b;
}

}  // namespace

std::vector<std::string> oddsRecords(const Race& r) {
  const RaceOdds& o = r.odds;
  const int n = r.n();
  std::vector<std::string> out;

  tj::O1 o1;
  oddsHeader(o1, r).hatsubai(7, 7, o.wakurenSold ? 7 : 0).fukushoChakubaraiKey(3);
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
  o1.hyosuTansho(o.hyosu[0]).hyosuFukusho(o.hyosu[1]).hyosuWakuren(o.hyosu[2]);
  out.push_back(o1.bytes());

  tj::O2 o2;
  tj::O3 o3;
  tj::O4 o4;
  oddsHeader(o2, r).hatsubai(7).hyosu(o.hyosu[3]);
  oddsHeader(o3, r).hatsubai(7).hyosu(o.hyosu[4]);
  oddsHeader(o4, r).hatsubai(7).hyosu(o.hyosu[5]);
  const auto umarenRank = ranks(o.umaren), wideRank = ranks(o.wideLo), umatanRank = ranks(o.umatan);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (i == j) continue;
      const int p = o.pair(i, j);
      o4.entry(i, j, o.umatan[p], umatanRank[p]);
      if (i < j) {
        o2.entry(i, j, o.umaren[p], umarenRank[p]);
        o3.entry(i, j, o.wideLo[p], o.wideHi[p], wideRank[p]);
      }
    }
  out.push_back(o2.bytes());
  out.push_back(o3.bytes());
  out.push_back(o4.bytes());

  tj::O5 o5;
  tj::O6 o6;
  oddsHeader(o5, r).hatsubai(7).hyosu(o.hyosu[6]);
  oddsHeader(o6, r).hatsubai(7).hyosu(o.hyosu[7]);
  const auto pukuRank = ranks(o.sanrenpuku), tanRank3 = ranks(o.sanrentan);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      for (int k = 1; k <= n; ++k) {
        if (i == j || j == k || i == k) continue;
        const int t = o.triple(i, j, k);
        o6.entry(i, j, k, o.sanrentan[t], tanRank3[t]);
        if (i < j && j < k) o5.entry(i, j, k, o.sanrenpuku[t], pukuRank[t]);
      }
  out.push_back(o5.bytes());
  out.push_back(o6.bytes());
  return out;
}

// ---- link folder ----

namespace {

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

FolderStats writeLinkFolder(const std::string& folder, const Date& from, int days, uint64_t seed) {
  namespace fs = std::filesystem;
  if (!from.valid() || days < 0) throw std::invalid_argument("bad date range");
  const fs::path root(folder);
  fs::create_directories(root / "stored" / "RACE");
  fs::create_directories(root / "save" / "data");
  fs::create_directories(root / "save" / "cache");
  writeBytes(root / "version", "0410\r\n");
  FolderStats stats;
  for (int d = 0; d < days; ++d) {
    const RaceDay day = generateDay(from.addDays(d), seed);
    if (day.races.empty()) continue;
    ++stats.raceDays;
    stats.races += static_cast<int>(day.races.size());
    std::vector<std::string> files[9];
    for (const Race& r : day.races) {
      files[0].push_back(raRecord(r));
      for (auto& se : seRecords(r)) files[1].push_back(std::move(se));
      files[2].push_back(hrRecord(r));
      auto odds = oddsRecords(r);
      for (size_t k = 0; k < odds.size(); ++k) files[3 + k].push_back(std::move(odds[k]));
    }
    // Delivered the Monday after: Saturday's files from 09:00, Sunday's from 09:30, a minute apart.
    const Date made = day.races.front().made;
    const int startMinute = day.date.dayOfWeek() == 6 ? 9 * 60 : 9 * 60 + 30;
    for (int k = 0; k < 9; ++k) {
      const int minute = startMinute + k;
      const DateTime stamp{made, minute / 60, minute % 60, 0, 0};
      const std::string ts = fmt::ymdhns(stamp);
      std::string bytes;
      for (const auto& rec : files[k]) bytes += rec;
      writeBytes(root / "stored" / "RACE" / (ts + "-" + kStoredKinds[k] + fmt::ymd(day.date) + ".jvd"), bytes);
      ++stats.files;
      stats.records += static_cast<int64_t>(files[k].size());
      stats.bytes += static_cast<int64_t>(bytes.size());
      if (ts > stats.lastTimestamp) stats.lastTimestamp = ts;
    }
  }
  return stats;
}

}  // namespace twrt::jvgen
