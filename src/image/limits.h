#pragma once

#include <cstdint>

namespace tintora {

// Largest page any reader or operation will create. Checked before any pixel
// memory is allocated, so a hostile header cannot make us allocate without bound.
inline constexpr int64_t kMaxPageSide = 65535;
inline constexpr int64_t kMaxPagePixels = int64_t{1} << 28;

inline bool PageSizeAllowed(int64_t width, int64_t height)
{
    return width >= 0 && height >= 0 && width <= kMaxPageSide && height <= kMaxPageSide &&
           width * height <= kMaxPagePixels;
}

}  // namespace tintora
