/*
 * Builds the expected pictures for orientation tests. Each function rebuilds a Grid by asking, for
 * every output position, which source pixel lands there, so all the turns and flips share the loop
 * in Turn. Opaque adds full alpha to every value, and ExifWithOrientation wraps one orientation
 * value in a small EXIF block.
 */
#pragma once

// Small pictures turned and mirrored by hand: what a reader that applies a
// file's orientation must give. Grids are 0xRRGGBB values, top row first.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "test_pages.h"

namespace tintora::test::turned {

// at(g, x, y) returns the source pixel for output column x, row y. With swap set, the output is w
// rows by h columns. g and its first row must be non-empty, since g[0] is read.
inline Grid Turn(const Grid& g, const std::function<uint32_t(const Grid&, size_t, size_t)>& at, bool swap)
{
    const size_t h = g.size(), w = g[0].size();
    Grid out(swap ? w : h, std::vector<uint32_t>(swap ? h : w));
    for (size_t y = 0; y < out.size(); ++y)
        for (size_t x = 0; x < out[0].size(); ++x)
            out[y][x] = at(g, x, y);
    return out;
}
inline Grid FlipTopBottom(const Grid& g)
{
    return Turn(
        g, [](const Grid& s, size_t x, size_t y) { return s[s.size() - 1 - y][x]; }, false);
}
inline Grid FlipLeftRight(const Grid& g)
{
    return Turn(
        g, [](const Grid& s, size_t x, size_t y) { return s[y][s[0].size() - 1 - x]; }, false);
}
inline Grid Clockwise(const Grid& g)
{
    // Worked on kSmall: the 3 by 2 grid becomes 2 by 3, and output row 0 is {s[1][0], s[0][0]} =
    // {0xFFFF00, 0xFF0000}, the left column read bottom to top.
    return Turn(
        g, [](const Grid& s, size_t x, size_t y) { return s[s.size() - 1 - x][y]; }, true);
}
inline Grid Anticlockwise(const Grid& g)
{
    return Turn(
        g, [](const Grid& s, size_t x, size_t y) { return s[x][s[0].size() - 1 - y]; }, true);
}
inline Grid HalfTurn(const Grid& g)
{
    // Flipping both ways is the same as a half turn; the order of the two flips does not matter.
    return FlipTopBottom(FlipLeftRight(g));
}
inline Grid Transpose(const Grid& g)
{
    return Turn(
        g, [](const Grid& s, size_t x, size_t y) { return s[x][y]; }, true);
}
inline Grid Transverse(const Grid& g)
{
    return Turn(
        g, [](const Grid& s, size_t x, size_t y) { return s[s.size() - 1 - x][s[0].size() - 1 - y]; }, true);
}

// Three by two, every pixel its own colour.
inline const Grid kSmall = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFF00, 0x00FFFF, 0x000000}};

inline std::vector<std::vector<uint32_t>> Opaque(const Grid& g)
{
    std::vector<std::vector<uint32_t>> argb = g;
    for (auto& row : argb)
        for (uint32_t& v : row)
            v |= 0xFF000000u;
    return argb;
}

// An EXIF block (TIFF structure, big-endian) holding one Orientation.
inline std::vector<uint8_t> ExifWithOrientation(int orientation)
{
    // orientation is narrowed to one byte, so only values 0..255 pass through unchanged.
    std::vector<uint8_t> b = {'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
                              0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<uint8_t>(orientation),
                              0,    0,    0, 0,  0, 0};
    return b;
}

}  // namespace tintora::test::turned
