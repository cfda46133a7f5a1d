#pragma once

#include <atomic>
#include <cstdint>

namespace tintora {

// Largest page any reader or operation will create. Checked before any pixel
// memory is allocated, so a hostile header cannot make us allocate without bound.
inline constexpr int64_t kMaxPageSide = 65535;
inline constexpr int64_t kMaxPagePixels = int64_t{1} << 28;

// The reason text every reader gives for a page above the limit.
inline constexpr const char* kTooLargeReason = "too large";

namespace detail {
inline std::atomic<int64_t> gPagePixelLimit{kMaxPagePixels};
}

// Fuzz targets lower the pixel limit so that a declared page size cannot turn
// each run into a decode of hundreds of megabytes; nothing else changes it.
inline void SetPagePixelLimit(int64_t pixels)
{
    detail::gPagePixelLimit.store(pixels < kMaxPagePixels ? pixels : kMaxPagePixels, std::memory_order_relaxed);
}
inline int64_t PagePixelLimit()
{
    return detail::gPagePixelLimit.load(std::memory_order_relaxed);
}

inline bool PageSizeAllowed(int64_t width, int64_t height)
{
    return width >= 0 && height >= 0 && width <= kMaxPageSide && height <= kMaxPageSide &&
           width * height <= PagePixelLimit();
}

}  // namespace tintora
