// Payout rates of a race by racecourse group and date, and the per-horse combined odds by code.
#include <array>
#include <initializer_list>
#include <optional>

#include "engine/ClassRace.h"
#include "frame/UnitGeneral.h"

namespace {

using twrt::Date;

constexpr double kDefault = 73.8;
constexpr double K = -1;  // a rate the row leaves as it is

// One row of rates: for the courses listed (codes as numbers), for race dates from..to inclusive
// (an empty date leaves that side open), the nine rates 単勝 複勝 枠連 枠単 馬連 ワイド 馬単 ３連複 ３連単.
struct RateRow {
  std::initializer_list<int> codes;
  Date from, to;
  std::array<double, 9> rates;
};

// Rows are tried in order; the first that matches sets the rates. A race that no row matches keeps
// the default everywhere.
const RateRow kRows[] = {
    // JRA
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, {2014, 6, 6}, {78.8, 78.8, K, K, K, K, K, K, K}},
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {2014, 6, 7}, {}, {80, 80, 77.5, K, 77.5, 77.5, 75, 75, 72.5}},
    // 帯広
    {{33, 83}, {2014, 4, 1}, {}, {80, 80, K, K, 75, K, 75, 72.5, 72.5}},
    // 北海道
    {{30, 58}, {2014, 4, 1}, {}, {80, 80, 75, K, 75, 80, 75, 70, 70}},
    // 岩手
    {{35, 36}, {2014, 4, 1}, {}, {80, 80, 75, K, 75, 75, 75, 72.5, 72.5}},
    // 南関東 (浦和 for its first days at one rate)
    {{44}, {2014, 4, 1}, {2014, 4, 19}, {75, 75, 75, 75, 75, 75, 75, 75, 75}},
    {{42, 43, 44, 45}, {2014, 4, 1}, {}, {80, 80, 75, 75, 75, 75, 75, 72.5, 72.5}},
    // 金沢
    {{46}, {2014, 4, 1}, {}, {80, 80, 75, 75, 75, 75, 75, 72.5, 72.5}},
    // 東海
    {{47, 48}, {2014, 4, 1}, {}, {80, 80, 75, K, 75, 75, 75, 72.5, 72.5}},
    // 園田
    {{50}, {2014, 4, 1}, {2015, 3, 31}, {80, 80, 77.5, K, 77.5, 77.5, 75, 75, 72.5}},
    {{50}, {2015, 4, 1}, {}, {80, 80, 75, K, 77.5, 75, 75, 72.5, 72.5}},
    // 高知 (the last race of a day: see below)
    {{54}, {2014, 4, 1}, {}, {80, 80, 75, K, 75, 75, 75, 72.5, 72.5}},
    // 佐賀
    {{55}, {2014, 4, 1}, {}, {80, 80, 75, K, 75, 75, 75, 75, 72.5}},
};

// 高知: the ３連単 of the last race of a day after this date.
constexpr Date kKochiLastRaceAfter{2014, 6, 6};
constexpr double kKochiLastRaceSanrentan = 77;

bool matches(const RateRow& row, int code, const Date& d) {
  bool listed = false;
  for (int c : row.codes) listed = listed || c == code;
  if (!listed) return false;
  if (row.from.valid() && d < row.from) return false;
  if (row.to.valid() && d > row.to) return false;
  return true;
}

}  // namespace

void TRace::SetHaraimodoshiRitsu() {
  HaraimodoshiRitsu.fill(kDefault);
  const int code = StrToIntDef(JoCode, 0);
  for (const RateRow& row : kRows) {
    if (!matches(row, code, KaisaiDate)) continue;
    for (int k = 1; k <= 9; ++k)
      if (row.rates[k - 1] != K) HaraimodoshiRitsu[k] = row.rates[k - 1];
    break;
  }
  if (code == 54 && KaisaiDate > kKochiLastRaceAfter && IsKochiLastRace(JoCode, RaceNo, KaisaiDate))
    HaraimodoshiRitsu[HaraiKakeshiki::Sanrentan] = kKochiLastRaceSanrentan;
}

double TRace::GetHaraimodoshiRitsu(TanshoRitsuKeisan sourceCode) const {
  // The codes 1-8 name the bet type of a pool; 枠連 (3) has none.
  const int code = CodeOf(sourceCode);
  const auto k = static_cast<Kakeshiki>(code);
  if (code < 1 || code > 8 || k == Kakeshiki::Wakuren) return 80;
  return HaraimodoshiRitsu[ToHaraiKakeshiki(k)];
}

double TRace::GetUmabetsuGoseiOdds(int horse, Kakeshiki kakeshiki) const {
  const RaceUmaWork& u = Uma[horse];
  if (u.Status != 0) return 0;
  int key = 0;
  switch (kakeshiki) {
    case Kakeshiki::Tansho: key = GoseiKey::Tansho; break;
    case Kakeshiki::Fukusho: key = GoseiKey::Fukusho; break;
    case Kakeshiki::Umaren: key = GoseiKey::Umaren; break;
    case Kakeshiki::Wide: key = GoseiKey::Wide; break;
    case Kakeshiki::Umatan: key = GoseiKey::Umatan; break;
    case Kakeshiki::Sanrenpuku: key = GoseiKey::Sanrenpuku; break;
    case Kakeshiki::Sanrentan: key = GoseiKey::Sanrentan; break;
    default: return 0;
  }
  return Hatsubai[kakeshiki] == 1 ? u.GoseiOdds[key] : 0;
}

double TRace::GetUmabetsuGoseiOdds(int horse, TanshoRitsuKeisan sourceCode) const {
  const int code = CodeOf(sourceCode);
  if (code >= 41 && code <= 48) return Uma[horse].Status != 0 ? 0 : Uma[horse].GoseiOdds[GoseiKey::YosoTansho];
  return GetUmabetsuGoseiOdds(horse, static_cast<Kakeshiki>(code));
}
