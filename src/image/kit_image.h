#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tintora {

struct RgbQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
    bool operator==(const RgbQuad&) const = default;
};

// A plain in-memory image handed between the page and the writers: the
// packed-DIB shape (bottom-up rows padded to 4 bytes, colour table for
// indexed depths) without the header bytes.
struct KitImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;  // 1, 4, 8 or 24
    int stride = 0;    // bytes per stored row
    int xPelsPerMeter = 0;
    int yPelsPerMeter = 0;
    int coloursImportant = 0;  // 0 = all
    std::vector<RgbQuad> palette;
    std::vector<uint8_t> pixels;  // stride * height bytes, row 0 = bottom row

    static int StrideFor(int width, int bitCount)
    {
        return static_cast<int>(((static_cast<int64_t>(width) * bitCount + 31) / 32) * 4);
    }

    // Lays out a zeroed image; returns false when the size is refused or memory is short.
    bool Create(int w, int h, int bits);

    uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * stride; }
    const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * stride; }

    // The image as a packed DIB (40-byte header, colour table, rows).
    std::vector<uint8_t> ToPackedDib() const;
};

}  // namespace tintora
