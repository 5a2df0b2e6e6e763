#pragma once

// The vector instructions the evaluation kernels use: the baseline of the processor family (SSE2
// on x86-64) or, where the processor has it, AVX2. Every level gives the same results.
namespace twrt {

enum class VectorLevel { Baseline, Avx2 };

// The best level this processor offers.
VectorLevel BestVectorLevel();
// The level in use: the best one unless set lower.
VectorLevel ActiveVectorLevel();
// Sets the level in use, at most the best one (for tests and comparisons).
void SetVectorLevel(VectorLevel level);

}  // namespace twrt
