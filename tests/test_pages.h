#pragma once

// Small pages for tests. Every channel differs, so a loop that reads the
// wrong channel shows up.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/dib_image.h"

namespace tintora::test {

inline CDibImage Uniform(int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    CDibImage img;
    img.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.Row(y) + 3 * x;
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return img;
}

inline CDibImage Gradient(int w, int h)
{
    CDibImage img;
    img.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.Row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(x + y * 5 + 40);
            p[2] = static_cast<uint8_t>(255 - x * 3 - y * 2);
        }
    return img;
}

inline CDibImage Random(int w, int h, uint32_t seed)
{
    CDibImage img;
    img.Create(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = img.Row(y);
        for (int i = 0; i < 3 * w; ++i) {
            seed = seed * 1664525u + 1013904223u;
            p[i] = static_cast<uint8_t>(seed >> 24);
        }
    }
    return img;
}

// Fills the padding bytes of every row with a pattern, so that an operation
// that writes padding it should leave alone shows up.
inline void MarkPadding(CDibImage& img)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int i = 3 * img.Width(); i < img.Stride(); ++i)
            img.Row(y)[i] = static_cast<uint8_t>(0x5A ^ i ^ y);
}

inline CDibImage MarkedRandom(int w, int h, uint32_t seed)
{
    CDibImage img = Random(w, h, seed);
    MarkPadding(img);
    return img;
}

// An 8-bit grey-palette page taken as it is, without conversion: what the
// 24-bit operations must refuse.
inline CDibImage EightBitPage(int w = 4, int h = 4)
{
    const int stride = DibStride(w, 8);
    DibBlock block;
    block.Allocate(40 + 1024 + static_cast<size_t>(stride) * h, true);
    uint8_t* d = block.data.get();
    WriteInfoHeader(d, w, h, 8, 0, 0);
    for (int i = 0; i < 256; ++i)
        d[40 + 4 * i] = d[41 + 4 * i] = d[42 + 4 * i] = static_cast<uint8_t>(i);
    for (int i = 0; i < stride * h; ++i)
        d[40 + 1024 + i] = static_cast<uint8_t>(i * 37 + 11);
    CDibImage img;
    img.Attach(std::move(block));
    return img;
}

// Whole block equal, header, padding and spare bytes included.
inline bool SameBlock(const CDibImage& a, const CDibImage& b)
{
    return a.HasBlock() && b.HasBlock() && a.BlockSize() == b.BlockSize() &&
           std::memcmp(a.Block(), b.Block(), a.BlockSize()) == 0;
}

// Picture coordinates: (0, 0) is the top-left pixel, whereas rows are stored
// bottom-up. The pixel's blue, green and red.
inline const uint8_t* PicturePixel(const CDibImage& page, int x, int y)
{
    return page.Row(page.Height() - 1 - y) + 3 * x;
}

// The same pixel as 0xRRGGBB.
inline uint32_t PixelAt(const CDibImage& page, int x, int y)
{
    const uint8_t* p = PicturePixel(page, x, y);
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

// A picture as 0xRRGGBB values (or palette indices), top row first.
using Grid = std::vector<std::vector<uint32_t>>;

inline Grid GridOf(const CDibImage& page)
{
    Grid g(static_cast<size_t>(page.Height()), std::vector<uint32_t>(static_cast<size_t>(page.Width())));
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x)
            g[static_cast<size_t>(y)][static_cast<size_t>(x)] = PixelAt(page, x, y);
    return g;
}

// Largest difference of any channel byte between two pages of one size.
inline int MaxDifference(const CDibImage& a, const CDibImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int i = 0; i < 3 * a.Width(); ++i)
            worst = std::max(worst, std::abs(a.Row(y)[i] - b.Row(y)[i]));
    return worst;
}

// Pixels (not padding) equal.
inline bool SamePixels(const CDibImage& a, const CDibImage& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.Row(y), b.Row(y), static_cast<size_t>(3) * a.Width()) != 0)
            return false;
    return true;
}

}  // namespace tintora::test
