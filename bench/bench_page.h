#pragma once

#include <cstdint>

#include "image/dib_image.h"

namespace tintora::bench {

// An A4 page scanned at 300 DPI.
inline constexpr int kA4Width = 2480;
inline constexpr int kA4Height = 3508;

// A deterministic page with text-like strokes on paper-like noise, so that
// data-dependent code paths see realistic input.
inline CDibImage MakeScanPage(int width = kA4Width, int height = kA4Height)
{
    CDibImage page;
    page.Create(width, height);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = page.Row(y);
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const bool ink = ((x / 7 + y / 11) % 9 == 0);
            const int base = ink ? 30 : 225 - (y * 40 / height);
            const int noise = static_cast<int>(seed >> 28);
            row[3 * x + 0] = static_cast<uint8_t>(base + noise);
            row[3 * x + 1] = static_cast<uint8_t>(base + noise + 3);
            row[3 * x + 2] = static_cast<uint8_t>(base + noise + 6);
        }
    }
    return page;
}

// One page shared by every benchmark of a binary, made on first use.
inline const CDibImage& ScanPage()
{
    static const CDibImage page = MakeScanPage();
    return page;
}

inline int64_t PageBytes(const CDibImage& page)
{
    return int64_t{page.Width()} * page.Height() * 3;
}

}  // namespace tintora::bench
