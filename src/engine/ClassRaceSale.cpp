// Sale rules, runner and frame counts, ticket validity.
#include "engine/ClassRace.h"
#include "frame/UnitGeneral.h"

bool TRace::IsBetTypeOnSale(Kakeshiki kakeshiki) const {
  // Once odds are read the stored flags decide; a type without a flag is not sold.
  const int code = CodeOf(kakeshiki);
  if (Hatsubai[Kakeshiki::Tansho] == 1) return code >= 1 && code <= 8 && Hatsubai[kakeshiki] == 1;
  // No odds read for the race: the calendar rule.
  switch (kakeshiki) {
    case Kakeshiki::Wakuren: return KaisaiDate < Settings.KakeshikiKijunDate || TorokuTosu > 8;
    case Kakeshiki::Umaren: return KaisaiDate >= Settings.KakeshikiKijunDate || TorokuTosu > 8;
    default: return true;
  }
}

void TRace::CountStarters() {
  JissoTosu = 0;
  Waku.fill(RaceWakuWork{});
  int maxWaku = 0;
  for (int h = 1; h <= TorokuTosu; ++h) {
    const RaceUmaWork& u = Uma[h];
    if (u.Status == 0) ++JissoTosu;
    const int f = u.Wakuban;
    if (f == 0) continue;
    RaceWakuWork& w = Waku[f];
    if (f > maxWaku) maxWaku = f;
    w.Tosu = static_cast<uint8_t>(w.Tosu + 1);
    w.Umaban[w.Tosu] = static_cast<uint8_t>(h);  // a fifth horse in a frame is a range error
    if (u.Status == 0) w.JissoTosu = static_cast<uint8_t>(w.JissoTosu + 1);
  }
  int pairedFrames = 0;
  for (const RaceWakuWork& w : Waku)
    if (w.JissoTosu >= 2) ++pairedFrames;

  HeikinTekichuRitsu.fill(0);
  const int n = JissoTosu;
  // A bet type without combinations for n runners keeps 0: no ticket of it is valid.
  auto average = [n](double hits, Kakeshiki k) {
    const int64_t c = CalcKumiawaseSu(k, n);
    return c > 0 ? hits / static_cast<double>(c) : 0.0;
  };
  if (n > 0) {
    HeikinTekichuRitsu[Kakeshiki::Tansho] = 100.0 / n;
    HeikinTekichuRitsu[Kakeshiki::Fukusho] = 300.0 / n;
    for (Kakeshiki k : {Kakeshiki::Umaren, Kakeshiki::Umatan, Kakeshiki::Sanrenpuku, Kakeshiki::Sanrentan})
      HeikinTekichuRitsu[k] = average(100, k);
    HeikinTekichuRitsu[Kakeshiki::Wide] = average(300, Kakeshiki::Wide);
  }
  if (maxWaku > 1) HeikinTekichuRitsu[Kakeshiki::Wakuren] = 100.0 / (maxWaku * (maxWaku - 1) / 2 + pairedFrames);

  if (Hatsubai[Kakeshiki::Tansho] == 0) FukushoChakubarai = TorokuTosu < 5 ? 0 : TorokuTosu < 8 ? 2 : 3;
}

bool TRace::IsValidTicket(Kakeshiki kakeshiki, int h1, int h2, int h3) const {
  for (int h : {h1, h2, h3})
    if (h < 0 || h > TorokuTosu) return false;
  if (!IsBetTypeOnSale(kakeshiki)) return false;
  // A leg the bet type uses must be a horse (or frame) number: 0 is never one.
  auto runs = [this](int h) { return h != 0 && Uma[h].Status == 0; };
  switch (kakeshiki) {
    case Kakeshiki::Tansho:
    case Kakeshiki::Fukusho: return runs(h1);
    case Kakeshiki::Wakuren:
      if (h1 == 0 || h2 == 0) return false;
      if (h1 == h2) return Waku[h1].JissoTosu >= 2;
      return h1 < h2 && Waku[h1].JissoTosu >= 1 && Waku[h2].JissoTosu >= 1;
    case Kakeshiki::Umaren:
    case Kakeshiki::Wide: return h1 < h2 && runs(h1) && runs(h2);
    case Kakeshiki::Umatan: return h1 != h2 && runs(h1) && runs(h2);
    case Kakeshiki::Sanrenpuku: return h1 < h2 && h2 < h3 && runs(h1) && runs(h2) && runs(h3);
    case Kakeshiki::Sanrentan: return h1 != h2 && h1 != h3 && h2 != h3 && runs(h1) && runs(h2) && runs(h3);
    default: return true;
  }
}
