#pragma once

// Small pages for tests. Every channel differs, so a loop that reads the
// wrong channel shows up.

#include <cstdint>
#include <cstring>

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
