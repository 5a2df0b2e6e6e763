#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/UnitGeneral.h"
#include "platform/ResultCodes.h"
#include "platform/Yen.h"

// One decided ticket.
struct _TohyoKaimeWork {
  ::Kakeshiki Kakeshiki = ::Kakeshiki::None;
  uint8_t Uma1 = 0;  // horse numbers (frame numbers for 枠連), 0 for legs the bet type does not use
  uint8_t Uma2 = 0;
  uint8_t Uma3 = 0;
  int64_t Kosu = 0;   // 100-yen units
  twrt::Yen Kingaku;  // stake
};

inline constexpr int kTohyoKaimeCapacity = 5000;
inline constexpr std::size_t kJraVoteLineLength = 72;
inline constexpr std::size_t kNarVoteLineLength = 90;

// The tickets decided for one race and condition with their totals, and the merging of the vote lines of
// one betting account into multi-selection lines.
class TTohyoKaime {
 public:
  TTohyoKaime() = default;
  TTohyoKaime(const TTohyoKaime&) = delete;
  TTohyoKaime& operator=(const TTohyoKaime&) = delete;

  // Every counter and sum 0 and every entry empty; the merged lines stay.
  void Clear();
  // Appends a ticket: rc::Ok, rc::ListFull when 5000 are in use, rc::Invalid for a bet type outside
  // 1-8, a negative stake, a hit rate that is no finite number or a total that would overflow (nothing changes on failure).
  int AddKaime(::Kakeshiki kakeshiki, uint8_t uma1, uint8_t uma2, uint8_t uma3, twrt::Yen amount,
               double hitRatePercent) {
    if (Count >= kTohyoKaimeCapacity) return rc::ListFull;
    const int code = CodeOf(kakeshiki);
    int64_t total;
    if (code < 1 || code > 8 || amount < twrt::Yen{} || !std::isfinite(hitRatePercent) ||
        __builtin_add_overflow(GokeiKingaku.value, amount.value, &total))
      return rc::Invalid;
    _TohyoKaimeWork& e = Kaime[static_cast<std::size_t>(Count)];
    e.Kakeshiki = kakeshiki;
    e.Uma1 = uma1;
    e.Uma2 = uma2;
    e.Uma3 = uma3;
    e.Kosu = amount.value / 100;
    e.Kingaku = amount;
    ++Count;
    if (filled_ < Count) filled_ = Count;
    GokeiKingaku = twrt::Yen(total);
    TekichuRitsuGokei += hitRatePercent;
    return rc::Ok;
  }
  // Adds amount (yen) x expected value (percent, from real odds and the hit rate) to the expected-value sum.
  int AddKitaichi(twrt::Yen amount, double hitRatePercent, double realOdds);
  // The stake-weighted expected value in percent: the expected-value sum / the total, 0 when the total is 0.
  double KitaichiHeikin() const;

  // n merged-line slots, all empty (a negative n gives none).
  void SetMatomeCount(int n);
  // Add one vote line of a JRA race (72 characters) or a local race (90 characters): 単勝 and 複勝 lines are
  // stored as they are; two- and three-horse lines are rewritten into the multi-selection form and merged
  // into a stored line that differs only in the collecting leg, else stored. rc::Ok, rc::Invalid when the line has
  // another length or bet type (not stored), rc::ListFull when it neither merges nor finds a free slot.
  int AddMatomeJRA(const std::string& line);
  int AddMatomeNAR(const std::string& line);

  // The merged lines in use (up to the first empty slot).
  std::vector<std::string> MatomeLines() const;

  std::array<_TohyoKaimeWork, kTohyoKaimeCapacity + 1> Kaime{};
  int32_t Count = 0;                // tickets in use, always the first ones
  twrt::Yen GokeiKingaku;           // total stake
  double TekichuRitsuGokei = 0;     // sum of the hit rates in percent
  double KitaichiGokei = 0;         // sum of amount x expected value in percent
  std::vector<std::string> Matome;  // merged lines; an empty string is a free slot

  // Positions of a vote-line layout (0-based).
  struct LineLayout {
    std::size_t length;
    std::size_t kakeshiki;  // bet type column
    std::size_t hoshiki;    // method column
    std::size_t leg[3];     // first column of each leg
    std::size_t legLength;
    int scanHorses;       // flags searched for the new horse
    std::size_t kingaku;  // first column of the units
  };

 private:
  // Rewriting into the multi-selection form.
  static std::string ToMatome2JRA(const std::string& line);
  static std::string ToMatome3JRA(const std::string& line);
  static std::string ToMatome2NAR(const std::string& line);
  static std::string ToMatome3NAR(const std::string& line);
  // Merging a rewritten line into a stored one; true when merged.
  bool MergeMatome2JRA(const std::string& line);
  bool MergeMatome3JRA(const std::string& line);
  bool MergeMatome2NAR(const std::string& line);
  bool MergeMatome3NAR(const std::string& line);
  // Sets the flag of horse (or frame) `umaban` in leg 1-3.
  static void SetUmabanJRA(std::string& line, int leg, int umaban);
  static void SetUmabanNAR(std::string& line, int leg, int umaban);

  using Rewrite = std::string (*)(const std::string&);
  using Merge = bool (TTohyoKaime::*)(const std::string&);
  int add(char kakeshiki, char lastTwoHorse, char lastThreeHorse, const std::string& line, Rewrite rewrite2,
          Rewrite rewrite3, Merge merge2, Merge merge3);
  bool merge(const LineLayout& layout, int collectingLeg, const std::string& line,
             void (*setUmaban)(std::string&, int, int));
  int store(const std::string& line);

  // Entries from this index on were not filled since the last Clear, so they are still empty.
  int32_t filled_ = 0;
};
