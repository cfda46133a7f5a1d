#include "image/cpu_dispatch.h"

#include <atomic>

namespace tintora {

namespace {
std::atomic<bool> wideKernels{true};
}

bool WideKernelsAllowed()
{
    return wideKernels.load(std::memory_order_relaxed);
}

void AllowWideKernels(bool allowed)
{
    wideKernels.store(allowed, std::memory_order_relaxed);
}

}  // namespace tintora
