#include "dsp/VectorWidth.h"

#include <algorithm>
#include <atomic>

namespace zib::dsp
{
namespace
{
VectorWidth detect() noexcept
{
#if ZIB_VECTOR_DISPATCH
    // The compiler's check includes the operating system saving the wide registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f"))
        return VectorWidth::Avx512;
    if (__builtin_cpu_supports ("avx2"))
        return VectorWidth::Avx2;
#endif
    return VectorWidth::Baseline;
}

const VectorWidth kWidest = detect(); // at load time, never on the audio thread
std::atomic<VectorWidth> limit { VectorWidth::Avx512 };
std::atomic<bool> reference { false };
} // namespace

VectorWidth widestVectorWidth() noexcept { return kWidest; }

VectorWidth vectorWidth() noexcept { return std::min (kWidest, limit.load (std::memory_order_relaxed)); }

void limitVectorWidth (VectorWidth most) noexcept { limit.store (most, std::memory_order_relaxed); }

void useReferencePaths (bool on) noexcept { reference.store (on, std::memory_order_relaxed); }

bool referencePaths() noexcept { return reference.load (std::memory_order_relaxed); }
} // namespace zib::dsp
