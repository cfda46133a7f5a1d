#pragma once

// Checks that the tests of the page operations share.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "test_pages.h"

namespace tintora::test {

// An operation on 24-bit pages refuses (returns 0) an empty page, which it
// leaves without a block, and an 8-bit page, which it leaves as it was.
inline void ExpectRefusesEmptyAndEightBit(const std::string& name, const std::function<int(CDibImage&)>& run,
                                          const CDibImage& eight = EightBitPage())
{
    CDibImage empty;
    EXPECT_EQ(run(empty), 0) << name;
    EXPECT_FALSE(empty.HasBlock()) << name;
    CDibImage got(eight);
    EXPECT_EQ(run(got), 0) << name;
    EXPECT_TRUE(SameBlock(got, eight)) << name;
}

// What a buffer decoder made of a file: its result, the grey flag, the
// picture and the reason of a refusal.
struct Decoded {
    int ok = 0;
    int grey = -1;
    Grid grid;
    std::string reason;
};

// The mean absolute difference of two 24-bit pages of one size, per
// channel byte: the error a lossy writer's round trip is held to.
inline double MeanDifference(const CDibImage& a, const CDibImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int i = 0; i < 3 * a.Width(); ++i)
            sum += std::abs(a.Row(y)[i] - b.Row(y)[i]);
    return sum / (3.0 * a.Width() * a.Height());
}

// The same, keeping the page itself (its resolution, its padding).
struct DecodedPage {
    int ok = 0;
    int grey = -1;
    CDibImage page;
    std::string reason;
};

template <typename Decoder>
DecodedPage DecodePage(Decoder decode, const std::vector<uint8_t>& file)
{
    DecodedPage d;
    d.ok = decode(file.data(), file.size(), d.page, d.grey, &d.reason);
    return d;
}

// A decoder of that shape refuses `file`: it gives a reason (`reason` itself
// when given) and leaves the page and the grey flag as they were.
template <typename Decoder>
void ExpectRefusedLeavingThePage(Decoder decode, const std::vector<uint8_t>& file, const char* reason)
{
    CDibImage page = Uniform(2, 2, 1, 2, 3);
    int grey = 7;
    std::string said;
    EXPECT_EQ(decode(file.data(), file.size(), page, grey, &said), 0);
    EXPECT_FALSE(said.empty());
    if (reason) {
        EXPECT_EQ(said, reason);
    }
    EXPECT_EQ(page.Width(), 2);
    EXPECT_EQ(PixelAt(page, 0, 0), 0x030201u);
    EXPECT_EQ(grey, 7);
}

// Runs a decoder of the shape (data, size, page, grey, reason) on `file`; the
// pages it makes are 24-bit.
template <typename Decoder>
Decoded DecodeToGrid(Decoder decode, const std::vector<uint8_t>& file)
{
    Decoded d;
    CDibImage page;
    d.ok = decode(file.data(), file.size(), page, d.grey, &d.reason);
    if (d.ok) {
        EXPECT_EQ(page.BitCount(), 24);
        d.grid = GridOf(page);
    }
    return d;
}

}  // namespace tintora::test
