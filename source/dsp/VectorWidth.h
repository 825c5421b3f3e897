#pragma once

// The widest vector instructions the processor runs, found once. The few hot
// kernels built for several widths dispatch on it; every width computes the
// same IEEE operations lane by lane, so results are bit for bit those of the
// baseline (the library is built with floating-point contraction off, so no
// width fuses a multiply and an add).

#include <cstdint>

namespace zib::dsp
{
enum class VectorWidth : std::uint8_t
{
    Baseline = 0, // SSE2, which every x86-64 has, or whatever the target has
    Avx2 = 1,
    Avx512 = 2,
};

// The width kernels use now: the processor's widest, or less if limited.
VectorWidth vectorWidth() noexcept;

// The widest the processor and the operating system support.
VectorWidth widestVectorWidth() noexcept;

// Kernels use at most this width from now on (for tests and benchmarks that
// compare widths); widths the processor lacks are never used.
void limitVectorWidth (VectorWidth most) noexcept;

// The reference paths: every effect whose fast form (vector lanes, block
// stretches, filters run side by side) has a plain per-sample form runs that
// instead. Both give the same bits; tests compare the two through this one
// switch (tests/support/ReferencePaths.h) and nothing else sets it. Read by
// the effects once per block.
void useReferencePaths (bool on) noexcept;
bool referencePaths() noexcept;

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZIB_VECTOR_DISPATCH 1
#define ZIB_TARGET_AVX2 __attribute__ ((target ("avx2")))
#define ZIB_TARGET_AVX512 __attribute__ ((target ("avx512f")))
#else
#define ZIB_VECTOR_DISPATCH 0
#endif
} // namespace zib::dsp
