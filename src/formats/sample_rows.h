#pragma once

// Rows of interleaved samples as codec libraries hand them out (top row
// first, R G B or B G R, with or without alpha, 8 bits or 9..16 bits in two
// bytes) put into a 24-bit page: deep samples brought to 8 bits with
// rounding, alpha composited over white. Shared by the AVIF and HEIF readers.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/over_white.h"
#include "image/dib_image.h"

namespace tintora {

struct SampleLayout {
    int channels = 3;          // 3, or 4 with alpha last
    int depth = 8;             // bits a sample; above 8 each takes two bytes
    bool bgr = false;          // B G R order (else R G B)
    bool littleEndian = true;  // two-byte samples: byte order
    bool premultiplied = false;
};

// v of `depth` bits (0 .. 2^depth - 1) as 8 bits, rounded to nearest.
inline uint32_t To8Bits(uint32_t v, int depth)
{
    const uint32_t max = (uint32_t{1} << depth) - 1;
    if (v > max)
        v = max;
    return (v * 255 + max / 2) / max;
}

// Puts `height` rows of `width` pixels, `stride` bytes apart, into the page
// (its size), top row first.
inline void PutSampleRows(const uint8_t* samples, size_t stride, int width, int height, const SampleLayout& layout,
                          CDibImage& page)
{
    const int n = layout.channels;
    const bool deep = layout.depth > 8;
    const int r = layout.bgr ? 2 : 0, b = layout.bgr ? 0 : 2;
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = samples + stride * static_cast<size_t>(y);
        uint8_t* d = page.Row(page.Height() - 1 - y);
        for (int x = 0; x < width; ++x, d += 3) {
            uint32_t c[4] = {0, 0, 0, 255};
            for (int i = 0; i < n; ++i) {
                if (deep) {
                    const uint8_t* p = s + 2 * static_cast<size_t>(n * x + i);
                    const uint32_t v = layout.littleEndian ? p[0] | uint32_t{p[1]} << 8 : uint32_t{p[0]} << 8 | p[1];
                    c[i] = To8Bits(v, layout.depth);
                } else {
                    c[i] = s[static_cast<size_t>(n * x + i)];
                }
            }
            const uint32_t blue = c[b], green = c[1], red = c[r], a = c[3];
            if (n < 4 || a == 255) {
                d[0] = static_cast<uint8_t>(blue);
                d[1] = static_cast<uint8_t>(green);
                d[2] = static_cast<uint8_t>(red);
            } else if (layout.premultiplied) {
                d[0] = PremultipliedOverWhite(blue, a);
                d[1] = PremultipliedOverWhite(green, a);
                d[2] = PremultipliedOverWhite(red, a);
            } else {
                d[0] = OverWhite(blue, a);
                d[1] = OverWhite(green, a);
                d[2] = OverWhite(red, a);
            }
        }
    }
}

}  // namespace tintora
