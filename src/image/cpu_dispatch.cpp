/*
 * Holds the switch that lets the wide-instruction kernels run, and reports whether the processor
 * has AVX-512 F, BW and VBMI.
 */
#include "image/cpu_dispatch.h"

#include <atomic>

namespace tintora {

namespace {
std::atomic<bool> wideKernels{true};
}

bool WideKernelsAllowed()
{
    // Relaxed order is enough: the flag publishes no other data along with it.
    return wideKernels.load(std::memory_order_relaxed);
}

void AllowWideKernels(bool allowed)
{
    wideKernels.store(allowed, std::memory_order_relaxed);
}

bool HasAvx512Vbmi()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Asked once and cached in a static; on other compilers and architectures the answer is always
    // false.
    static const bool has =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return has;
#else
    return false;
#endif
}

}  // namespace tintora
