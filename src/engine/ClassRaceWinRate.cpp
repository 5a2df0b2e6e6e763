// Per-horse combined odds and pool shares, predicted shares, and the win rate of every horse.
#include <array>
#include <cstdlib>
#include <exception>

#include "engine/ClassRace.h"
#include "engine/SmallSort.h"
#include "frame/ClassErrorLog.h"
#include "frame/UnitGeneral.h"
#include "platform/ResultCodes.h"

using twrt::FixRate;

void TRace::CalcUmabetsuKitaichi() {
  // Starting from 0 makes a type off sale or a scratched horse show nothing from an earlier read.
  // The predicted values are spared because they come from another file and are worked out in
  // CalcYosoShare.
  for (int h = 1; h <= TorokuTosu; ++h) {
    RaceUmaWork& u = Uma[h];
    for (int key = 1; key <= 8; ++key)
      if (key != GoseiKey::YosoTansho) u.GoseiOdds[key] = 0;
    for (int key : {ShareKey::Tansho, ShareKey::Umaren, ShareKey::Umatan, ShareKey::Sanrenpuku, ShareKey::Sanrentan})
      u.Share[key] = 0;
  }
  // `places` is the number of horses a winning combination holds without regard to order. Each
  // such combination counts for all of its horses, so the share is divided by it.
  struct Pool {
    Kakeshiki kakeshiki;
    int goseiKey, shareKey, places;  // shareKey 0: no share
  };
  using K = Kakeshiki;
  static constexpr Pool kPools[] = {
      {K::Tansho, GoseiKey::Tansho, ShareKey::Tansho, 1},
      {K::Fukusho, GoseiKey::Fukusho, 0, 0},
      {K::Umaren, GoseiKey::Umaren, ShareKey::Umaren, 2},
      {K::Wide, GoseiKey::Wide, 0, 0},
      {K::Umatan, GoseiKey::Umatan, ShareKey::Umatan, 1},
      {K::Sanrenpuku, GoseiKey::Sanrenpuku, ShareKey::Sanrenpuku, 3},
      {K::Sanrentan, GoseiKey::Sanrentan, ShareKey::Sanrentan, 1},
  };
  HorseGoseiOdds sums;
  for (const Pool& p : kPools) {
    if (Hatsubai[p.kakeshiki] != 1) continue;
    horseGoseiOdds(p.kakeshiki, sums);
    for (int h = 1; h <= TorokuTosu; ++h) {
      RaceUmaWork& u = Uma[h];
      if (u.Status != 0) continue;
      const double c = sums[static_cast<std::size_t>(h)].value();
      u.GoseiOdds[p.goseiKey] = c;
      // Combined odds of 0 would divide by zero; such a horse keeps share 0.
      if (p.shareKey != 0 && c > 0) {
        // SetHaraimodoshiRitsu must have run before. A rate of 77.5 and combined 馬連 odds of 3.1
        // give 25, halved to 12.5 for the two places.
        double share = HaraimodoshiRitsu[ToHaraiKakeshiki(p.kakeshiki)] / c;
        if (p.places > 1) share /= p.places;
        u.Share[p.shareKey] = share;
      }
    }
  }
}

void TRace::CalcYosoShare() {
  for (int h = 1; h <= TorokuTosu; ++h) {
    RaceUmaWork& u = Uma[h];
    u.GoseiOdds[GoseiKey::YosoTansho] = 0;
    // Skipped horses get no new share and rely on ReadYosoOddsFile having zeroed it. The test for
    // positive odds also protects the division below.
    if (u.Status != 0 || YosoTansho[h].Odds.value <= 0) continue;
    const double c = CalcYosoGoseiOdds(h);
    u.GoseiOdds[GoseiKey::YosoTansho] = c;
    // Predicted odds use a fixed rate of 80 instead of the race's own table: combined odds of 4
    // give 20 percent.
    u.Share[ShareKey::YosoTansho] = 80 / c;
  }
}

void TRace::CalcTanshoRitsu(int sourceCode) {
  TanshoRitsuList.clear();
  TanshoRitsuGokei = 0;
  MinTanshoRitsu = Settings.MinTanshoRitsu.Percent();
  int key;
  switch (sourceCode) {
    case 4: key = ShareKey::Umaren; break;
    case 6: key = ShareKey::Umatan; break;
    case 7: key = ShareKey::Sanrenpuku; break;
    case 8: key = ShareKey::Sanrentan; break;
    default: key = sourceCode >= 41 && sourceCode <= 48 ? ShareKey::YosoTansho : ShareKey::Tansho; break;
  }
  for (int h = 1; h <= TorokuTosu; ++h) {
    // The rounding to one decimal is a condition of AdjustTanshoRitsu, which counts in tenths.
    // Entry h - 1 of the list belongs to horse h, scratched horses included.
    const double r = RoundTo(Uma[h].Share[key], 1);
    TanshoRitsuList.push_back(r);
    TanshoRitsuGokei += r;
  }
  // Only predicted rates are brought to a sum of 100, and before the loop below reads the list.
  if (sourceCode >= 41 && sourceCode <= 48) AdjustTanshoRitsu();

  const FixRate minRate = FixRate::FromPercent(MinTanshoRitsu);
  for (int h = 1; h <= TorokuTosu; ++h) {
    const double r = TanshoRitsuList.at(static_cast<size_t>(h - 1));
    FixRate& k = Uma[h].KeisanTanshoRitsu;
    switch (Settings.TanshoRitsuChoseiOption) {
      // This continue leaves for the next horse, so unadjusted rates skip the minimum. 12.3
      // percent is stored as 123000.
      case 0: k = FixRate(twrt::RoundHalfEven(r * 10000)); continue;
      case 1: {
        // Subtracts a part of the average hit rate: with 10 runners it is 10, and a coefficient
        // value of 5000 takes off 50000, turning 123000 into 73000.
        const double taken = static_cast<double>(
            twrt::RoundHalfEven(HeikinTekichuRitsu[1] * static_cast<double>(Settings.TanshoRitsuGensanKeisu.value)));
        k = FixRate(twrt::RoundHalfEven(r * 10000 - taken));
        break;
      }
      case 2: k = FixRate(twrt::RoundHalfEven(r * static_cast<double>(Settings.TanshoRitsuGosaHosei.value))); break;
      default: continue;
    }
    // The deduction can push a rate below the minimum, even below 0; options 1 and 2 are raised to
    // it here.
    if (static_cast<double>(k.value) < MinTanshoRitsu * 10000) k = minRate;
  }
}

int TRace::AdjustTanshoRitsu() {
  try {
    const int64_t d = twrt::RoundHalfEven((TanshoRitsuGokei - 100) * 10000);
    if (d == 0) return rc::Ok;
    const bool over = d > 0;
    // Every rate has one decimal: the work is done in tenths of a percentage point.
    struct Entry {
      int horse;
      int64_t tenths;
    };
    // Holds the running horses only; a scratched horse takes no part and keeps its list entry.
    std::array<Entry, kMaxUma> e{};
    int k = 0;
    for (int h = 1; h <= TorokuTosu; ++h)
      if (Uma[h].Status == 0) e.at(static_cast<size_t>(k++)) = {h, twrt::RoundHalfEven(TanshoRitsuList.at(h - 1) * 10)};
    if (k == 0) return rc::Ok;
    twrt::StableInsertionSort(e.begin(), e.begin() + k,
                              [](const Entry& a, const Entry& b) { return a.tenths > b.tenths; });

    // A total of 100.7 gives d = 7000 and so 7 steps. The added 500 rounds to the nearest step.
    int64_t remaining = (std::llabs(d) + 500) / 1000;  // steps of 0.1 (1,000 on the rate scale)
    const int64_t min10 = twrt::RoundHalfEven(RoundTo(MinTanshoRitsu, 1) * 10);  // 0.05 is 0.1
    bool fallback = false;
    while (remaining > 0 && !fallback) {
      bool changed = false;
      if (over) {
        for (int i = 0; i < k && remaining > 0; ++i) {
          const int64_t next = i + 1 < k ? e[i + 1].tenths : 0;
          // A tenth is taken only if the rate does not fall below the next one and stands above
          // the minimum, which keeps the ranking. With 200, 200 and 100 the second horse gives way
          // first.
          if (e[i].tenths - 1 >= next && e[i].tenths > min10) {
            --e[i].tenths;
            --remaining;
            changed = true;
          }
        }
      } else {
        // Starts at 1 because the leader has nobody above it; the others rise only as far as the
        // horse in front, and never beyond 100 percent.
        for (int i = 1; i < k && remaining > 0; ++i) {
          if (e[i - 1].tenths >= e[i].tenths + 1 && e[i].tenths < 1000) {
            ++e[i].tenths;
            --remaining;
            changed = true;
          }
        }
      }
      fallback = !changed;
    }
    // No pass can move a rate without passing its neighbour: every horse in turn, no tests.
    while (remaining > 0) {
      for (int j = 0; j < k && remaining > 0; ++j, --remaining) {
        // An excess is taken from the lowest rate upwards, a shortage is added from the highest
        // downwards. The minimum and the cap no longer apply here.
        if (over)
          --e[k - 1 - j].tenths;
        else
          ++e[j].tenths;
      }
    }
    // The entries are in order of rate, so the stored horse number leads back to the right place.
    // Writing only now means an exception during the work leaves the list as it was.
    for (int i = 0; i < k; ++i) TanshoRitsuList.at(static_cast<size_t>(e[i].horse - 1)) = e[i].tenths / 10.0;
    return rc::Ok;
  } catch (const std::exception& ex) {
    log_.AddErrorLog(rc::Exception, "RACEクラス - 単勝率自動調整", twrt::errorText(ex), "");
    return rc::Exception;
  }
}

int TRace::CopyTanshoRitsu() {
  // Needs CalcTanshoRitsu to have filled the list for this number of horses; with a shorter list
  // at() throws.
  for (int h = 1; h <= TorokuTosu; ++h) Uma[h].TanshoRitsu = TanshoRitsuList.at(static_cast<size_t>(h - 1));
  return rc::Ok;
}
