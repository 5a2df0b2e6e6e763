/*
 * Detects the processor's best vector level once and keeps the level in use in one atomic, which
 * starts at that best and can be lowered but never raised above it.
 */
#include "engine/VectorLevel.h"

#include <atomic>

namespace twrt {

namespace {

VectorLevel detect() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return VectorLevel::Avx2;
#endif
  return VectorLevel::Baseline;
}

std::atomic<VectorLevel>& active() {
  static std::atomic<VectorLevel> level{BestVectorLevel()};
  return level;
}

}  // namespace

VectorLevel BestVectorLevel() {
  static const VectorLevel best = detect();
  return best;
}

VectorLevel ActiveVectorLevel() { return active().load(std::memory_order_relaxed); }

void SetVectorLevel(VectorLevel level) {
  // A request for Avx2 on a processor without it gives Baseline.
  active().store(level == VectorLevel::Avx2 ? BestVectorLevel() : VectorLevel::Baseline, std::memory_order_relaxed);
}

}  // namespace twrt
