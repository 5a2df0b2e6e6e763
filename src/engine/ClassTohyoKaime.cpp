// Decided tickets of one race and condition, and the merging of vote lines.
#include "engine/ClassTohyoKaime.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/ResultCodes.h"

namespace {

// JRA: method col 10, bet type col 11, legs of 18 flags from col 12, units from col 66.
constexpr TTohyoKaime::LineLayout kJra{kJraVoteLineLength, 10, 9, {11, 29, 47}, 18, 18, 65};
// Local: bet type col 10, method col 11, legs of 24 flags from col 12 (at most 16 runners), units col 84.
constexpr TTohyoKaime::LineLayout kNar{kNarVoteLineLength, 9, 10, {11, 35, 59}, 24, 16, 83};

void setFlag(const TTohyoKaime::LineLayout& layout, std::string& line, int leg, int umaban) {
  if (leg < 1 || leg > 3 || umaban < 1 || static_cast<std::size_t>(umaban) > layout.legLength)
    throw std::out_of_range("投票データの着順または馬番が範囲外です");
  line.at(layout.leg[leg - 1] + static_cast<std::size_t>(umaban) - 1) = '1';
}

// The first horse flagged in the leg among the searched positions, 0 when none.
int flaggedHorse(const TTohyoKaime::LineLayout& layout, const std::string& line, int leg) {
  for (int p = 1; p <= layout.scanHorses; ++p)
    if (line[layout.leg[leg - 1] + static_cast<std::size_t>(p) - 1] == '1') return p;
  return 0;
}

// Equal outside the collecting leg: bet type, method, fixed legs, units and the race columns.
bool sameOutsideLeg(const TTohyoKaime::LineLayout& layout, const std::string& a, const std::string& b, int leg) {
  if (a.size() != b.size()) return false;
  const std::size_t from = layout.leg[leg - 1], to = from + layout.legLength;
  return a.compare(0, from, b, 0, from) == 0 && a.compare(to, std::string::npos, b, to, std::string::npos) == 0;
}

}  // namespace

void TTohyoKaime::Clear() {
  const auto used = static_cast<std::size_t>(std::clamp(std::max(filled_, Count), 0, kTohyoKaimeCapacity + 1));
  std::fill_n(Kaime.begin(), used, _TohyoKaimeWork{});
  filled_ = 0;
  Count = 0;
  GokeiKingaku = twrt::Yen{};
  TekichuRitsuGokei = 0;
  KitaichiGokei = 0;
}

int TTohyoKaime::AddKitaichi(twrt::Yen amount, double hitRatePercent, double realOdds) {
  KitaichiGokei += static_cast<double>(amount.value) * CalcKitaichi(realOdds, hitRatePercent);
  return rc::Ok;
}

double TTohyoKaime::KitaichiHeikin() const {
  return GokeiKingaku == twrt::Yen{} ? 0 : KitaichiGokei / static_cast<double>(GokeiKingaku.value);
}

void TTohyoKaime::SetMatomeCount(int n) { Matome.assign(n > 0 ? static_cast<std::size_t>(n) : 0, std::string()); }

std::vector<std::string> TTohyoKaime::MatomeLines() const {
  std::vector<std::string> lines;
  for (const auto& l : Matome) {
    if (l.empty()) break;
    lines.push_back(l);
  }
  return lines;
}

int TTohyoKaime::AddMatomeJRA(const std::string& line) {
  if (line.size() != kJra.length) return rc::Invalid;
  return add(line[kJra.kakeshiki], '6', '8', line, &ToMatome2JRA, &ToMatome3JRA, &TTohyoKaime::MergeMatome2JRA,
             &TTohyoKaime::MergeMatome3JRA);
}

int TTohyoKaime::AddMatomeNAR(const std::string& line) {
  if (line.size() != kNar.length) return rc::Invalid;
  return add(line[kNar.kakeshiki], '7', '9', line, &ToMatome2NAR, &ToMatome3NAR, &TTohyoKaime::MergeMatome2NAR,
             &TTohyoKaime::MergeMatome3NAR);
}

// Bet types "1" and "2" are stored as they are, "3" to lastTwoHorse are two-horse types and the following
// ones up to lastThreeHorse three-horse types.
int TTohyoKaime::add(char kakeshiki, char lastTwoHorse, char lastThreeHorse, const std::string& line, Rewrite rewrite2,
                     Rewrite rewrite3, Merge merge2, Merge merge3) {
  if (kakeshiki == '1' || kakeshiki == '2') return store(line);
  Rewrite rewrite;
  Merge merge;
  if (kakeshiki >= '3' && kakeshiki <= lastTwoHorse) {
    rewrite = rewrite2;
    merge = merge2;
  } else if (kakeshiki > lastTwoHorse && kakeshiki <= lastThreeHorse) {
    rewrite = rewrite3;
    merge = merge3;
  } else {
    return rc::Invalid;
  }
  const std::string m = rewrite(line);
  return (this->*merge)(m) ? rc::Ok : store(m);
}

// Two-horse JRA line: method "3", leg 2 moves to leg 3 and leg 2 becomes all "0".
std::string TTohyoKaime::ToMatome2JRA(const std::string& line) {
  std::string m = line;
  m[kJra.hoshiki] = '3';
  m.replace(kJra.leg[2], kJra.legLength, line, kJra.leg[1], kJra.legLength);
  m.replace(kJra.leg[1], kJra.legLength, kJra.legLength, '0');
  return m;
}

std::string TTohyoKaime::ToMatome3JRA(const std::string& line) {
  std::string m = line;
  m[kJra.hoshiki] = '6';
  return m;
}

std::string TTohyoKaime::ToMatome2NAR(const std::string& line) {
  std::string m = line;
  m[kNar.hoshiki] = '1';
  return m;
}

std::string TTohyoKaime::ToMatome3NAR(const std::string& line) {
  std::string m = line;
  m[kNar.hoshiki] = '6';
  return m;
}

bool TTohyoKaime::MergeMatome2JRA(const std::string& line) { return merge(kJra, 3, line, &SetUmabanJRA); }
bool TTohyoKaime::MergeMatome3JRA(const std::string& line) { return merge(kJra, 3, line, &SetUmabanJRA); }
bool TTohyoKaime::MergeMatome2NAR(const std::string& line) { return merge(kNar, 2, line, &SetUmabanNAR); }
bool TTohyoKaime::MergeMatome3NAR(const std::string& line) { return merge(kNar, 3, line, &SetUmabanNAR); }

void TTohyoKaime::SetUmabanJRA(std::string& line, int leg, int umaban) { setFlag(kJra, line, leg, umaban); }
void TTohyoKaime::SetUmabanNAR(std::string& line, int leg, int umaban) { setFlag(kNar, line, leg, umaban); }

// Sets the new line's horse in the collecting leg of the first stored line that matches it and does not
// hold that horse yet (an identical ticket goes to a line of its own).
bool TTohyoKaime::merge(const LineLayout& layout, int collectingLeg, const std::string& line,
                        void (*setUmaban)(std::string&, int, int)) {
  const int horse = flaggedHorse(layout, line, collectingLeg);
  if (horse == 0) return false;
  const std::size_t flag = layout.leg[collectingLeg - 1] + static_cast<std::size_t>(horse) - 1;
  for (std::string& stored : Matome) {
    if (stored.empty()) return false;
    if (!sameOutsideLeg(layout, stored, line, collectingLeg) || stored[flag] == '1') continue;
    setUmaban(stored, collectingLeg, horse);
    return true;
  }
  return false;
}

int TTohyoKaime::store(const std::string& line) {
  for (std::string& slot : Matome) {
    if (slot.empty()) {
      slot = line;
      return rc::Ok;
    }
  }
  return rc::ListFull;
}
