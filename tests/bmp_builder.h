#pragma once

// Builds small BMP files of every layout for the decoder tests and the fuzz
// seed corpus.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "image/dib_image.h"

namespace tintora::test {

struct BmpSpec {
    uint32_t headerSize = 40;  // 12 core, 16/64 OS/2 2.x, 40, 52, 56, 108, 124
    bool fileHeader = true;
    int32_t width = 1;
    int32_t height = 1;  // negative: top-down rows
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB, written in the header's entry size
    std::vector<uint32_t> masks;    // red, green, blue[, alpha]: inside headers of 52+ bytes, else after the header
    std::vector<uint8_t> gap;       // bytes between the colour table and the pixels
    std::vector<uint8_t> pixels;    // exactly as stored in the file
    int64_t pixelOffset = -1;       // file header's offset field; -1 computes it
};

inline std::vector<uint8_t> BuildBmp(const BmpSpec& s)
{
    std::vector<uint8_t> h(s.headerSize, 0);
    if (s.headerSize == 12) {
        WriteLe32(&h[0], 12);
        WriteLe16(&h[4], static_cast<uint16_t>(s.width));
        WriteLe16(&h[6], static_cast<uint16_t>(s.height));
        WriteLe16(&h[8], 1);
        WriteLe16(&h[10], s.bits);
    } else {
        WriteLe32(&h[0], s.headerSize);
        WriteLe32(&h[4], static_cast<uint32_t>(s.width));
        WriteLe32(&h[8], static_cast<uint32_t>(s.height));
        WriteLe16(&h[12], 1);
        WriteLe16(&h[14], s.bits);
        if (s.headerSize >= 20)
            WriteLe32(&h[16], s.compression);
        if (s.headerSize >= 24)
            WriteLe32(&h[20], static_cast<uint32_t>(s.pixels.size()));
        if (s.headerSize >= 36)
            WriteLe32(&h[32], s.coloursUsed);
    }
    std::vector<uint8_t> masks;
    for (size_t i = 0; i < s.masks.size(); ++i) {
        if (s.headerSize >= 52 && 40 + 4 * i + 4 <= s.headerSize) {
            WriteLe32(&h[40 + 4 * i], s.masks[i]);
        } else {
            uint8_t b[4];
            WriteLe32(b, s.masks[i]);
            masks.insert(masks.end(), b, b + 4);
        }
    }
    std::vector<uint8_t> table;
    for (uint32_t c : s.palette) {
        table.push_back(static_cast<uint8_t>(c));
        table.push_back(static_cast<uint8_t>(c >> 8));
        table.push_back(static_cast<uint8_t>(c >> 16));
        if (s.headerSize != 12)
            table.push_back(0);
    }
    std::vector<uint8_t> out;
    if (s.fileHeader) {
        const size_t offset = 14 + h.size() + masks.size() + table.size() + s.gap.size();
        const size_t total = offset + s.pixels.size();
        uint8_t fh[14] = {'B', 'M'};
        WriteLe32(fh + 2, static_cast<uint32_t>(total));
        WriteLe32(fh + 10, static_cast<uint32_t>(s.pixelOffset >= 0 ? s.pixelOffset : static_cast<int64_t>(offset)));
        out.assign(fh, fh + 14);
    }
    for (const std::vector<uint8_t>* part :
         std::initializer_list<const std::vector<uint8_t>*>{&h, &masks, &table, &s.gap, &s.pixels})
        out.insert(out.end(), part->begin(), part->end());
    return out;
}

// Rows given top row first, as values: palette indices for 1..8 bits, the raw
// 16- or 32-bit word, or 0xRRGGBB for 24 bits. Stored bottom-up unless topDown.
inline std::vector<uint8_t> PackRows(int bits, const std::vector<std::vector<uint32_t>>& rowsTopFirst,
                                     bool topDown = false)
{
    const int width = rowsTopFirst.empty() ? 0 : static_cast<int>(rowsTopFirst[0].size());
    const size_t stride = static_cast<size_t>(DibStride(width, bits));
    const size_t height = rowsTopFirst.size();
    std::vector<uint8_t> out(stride * height, 0);
    for (size_t r = 0; r < height; ++r) {
        uint8_t* row = out.data() + (topDown ? r : height - 1 - r) * stride;
        for (int x = 0; x < width; ++x) {
            const uint32_t v = rowsTopFirst[r][x];
            switch (bits) {
            case 1:
            case 2:
            case 4: {
                const int perByte = 8 / bits;
                const int shift = 8 - bits * (x % perByte + 1);
                row[x / perByte] |= static_cast<uint8_t>(v << shift);
                break;
            }
            case 8: row[x] = static_cast<uint8_t>(v); break;
            case 16: WriteLe16(row + 2 * x, static_cast<uint16_t>(v)); break;
            case 24:
                row[3 * x] = static_cast<uint8_t>(v);
                row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
                break;
            case 32: WriteLe32(row + 4 * x, v); break;
            }
        }
    }
    return out;
}

}  // namespace tintora::test
