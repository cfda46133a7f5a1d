#pragma once

// Transparency is shown as white paper in every reader: one formula, so the
// same pixel with the same alpha reads the same from any format.

#include <cstdint>

namespace tintora {

// Colour byte c under straight (unassociated) alpha a, composited over
// white: (255 * (255 - a) + c * a) / 255, truncated.
inline uint8_t OverWhite(uint32_t c, uint32_t a)
{
    return static_cast<uint8_t>((255 * (255 - a) + c * a) / 255);
}

// The same for colour already multiplied by its alpha: white shows through by 255 - a.
inline uint8_t PremultipliedOverWhite(uint32_t c, uint32_t a)
{
    const uint32_t v = c + (255 - a);
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

}  // namespace tintora
