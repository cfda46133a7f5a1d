#include "image/margin_trim.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "image/dib_image.h"
#include "image/spread_split.h"
#include "test_pages.h"

namespace tintora {
namespace {

// A scanned page: a border of level `paper` with grain of +-`grain` and
// specks of the opposite colour on about one pixel in 500, around a picture
// of random colours `m` pixels in from each side. Rows are named from the
// top, as the picture shows them.
CDibImage ScannedPage(int w, int h, const MarginCounts& m, int paper, int grain, uint32_t seed = 7)
{
    CDibImage page = test::Random(w, h, seed);
    uint32_t s = seed * 31u + 5u;
    for (int top = 0; top < h; ++top) {
        uint8_t* row = page.Row(h - 1 - top);
        for (int x = 0; x < w; ++x) {
            if (x >= m.left && x < w - m.right && top >= m.top && top < h - m.bottom)
                continue;
            s = s * 1664525u + 1013904223u;
            int v = paper + static_cast<int>((s >> 16) % static_cast<uint32_t>(2 * grain + 1)) - grain;
            if ((s >> 8) % 500 == 0)
                v = 255 - paper;
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return page;
}

// Whether `cut` is the part of `whole` inside margins `m`, byte for byte.
bool IsInnerPart(const CDibImage& whole, const CDibImage& cut, const MarginCounts& m)
{
    if (cut.Width() != whole.Width() - m.left - m.right || cut.Height() != whole.Height() - m.top - m.bottom)
        return false;
    for (int y = 0; y < cut.Height(); ++y)
        if (std::memcmp(cut.Row(y), whole.Row(y + m.bottom) + 3 * m.left, static_cast<size_t>(3) * cut.Width()) != 0)
            return false;
    return true;
}

std::string Text(const MarginCounts& m)
{
    return std::to_string(m.left) + "," + std::to_string(m.top) + "," + std::to_string(m.right) + "," +
           std::to_string(m.bottom);
}

// White paper and a black lid, with grain and specks, are cut to the
// picture: never into it, and at most a couple of noisy lines short of it.
TEST(MarginTrim, WhiteAndBlackBordersWithNoiseAreCutToThePicture)
{
    struct Case {
        const char* name;
        int w, h;
        MarginCounts margins;
        int paper, grain;
    };
    const Case cases[] = {
        {"white, all sides", 300, 400, {30, 25, 12, 40}, 235, 20},
        {"white, grainy, uneven", 321, 457, {5, 60, 44, 3}, 225, 30},
        {"black lid", 300, 400, {22, 18, 35, 9}, 18, 15},
        {"white, top and left only", 200, 300, {17, 33, 0, 0}, 250, 5},
        {"clean white", 64, 80, {8, 9, 10, 11}, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CDibImage whole = ScannedPage(c.w, c.h, c.margins, c.paper, c.grain);
        const MarginCounts found = FindPageMargins(whole);
        SCOPED_TRACE("found " + Text(found) + " for " + Text(c.margins));
        const int want[] = {c.margins.left, c.margins.top, c.margins.right, c.margins.bottom};
        const int got[] = {found.left, found.top, found.right, found.bottom};
        for (int side = 0; side < 4; ++side) {
            EXPECT_LE(got[side], want[side]) << "side " << side;
            EXPECT_GE(got[side], want[side] - 2) << "side " << side;
        }
        CDibImage page = whole;
        EXPECT_EQ(AutoTrimPage(page), 1);
        EXPECT_TRUE(IsInnerPart(whole, page, found));
    }
}

// A black strip down one side of white paper (a book pushed against the
// lid's edge) does not hide the white margins of the other sides.
TEST(MarginTrim, BordersOfTwoColoursAreBothCut)
{
    const MarginCounts m{20, 15, 25, 30};
    CDibImage page = ScannedPage(300, 400, m, 240, 10);
    for (int y = 0; y < page.Height(); ++y)
        std::memset(page.Row(y), 10, 3 * 12);  // the left 12 columns black
    const MarginCounts found = FindPageMargins(page);
    EXPECT_EQ(found.left, m.left) << Text(found);
    EXPECT_GE(found.top, m.top - 2) << Text(found);
    EXPECT_GE(found.right, m.right - 2) << Text(found);
    EXPECT_GE(found.bottom, m.bottom - 2) << Text(found);
}

// Pages whose picture reaches the edges keep every pixel: photographs,
// coloured or mid-grey edges, a single frame line at the edge, and what the
// trim cannot read.
TEST(MarginTrim, PagesWithoutMarginsAreLeftWhole)
{
    CDibImage framed = test::Random(120, 160, 5);
    for (int y = 0; y < framed.Height(); ++y) {
        std::memset(framed.Row(y), 0, 3);
        std::memset(framed.Row(y) + 3 * (framed.Width() - 1), 0, 3);
    }
    std::memset(framed.Row(0), 0, 3 * 120);
    std::memset(framed.Row(159), 0, 3 * 120);
    struct Case {
        const char* name;
        CDibImage page;
    };
    const Case cases[] = {
        {"photograph", test::Random(200, 300, 3)},
        {"mid grey edge", ScannedPage(200, 300, {20, 20, 20, 20}, 128, 5)},
        {"yellow edge", test::Uniform(100, 100, 40, 230, 240)},
        {"frame line at the edge", framed},
        {"too small", test::Uniform(7, 40, 255, 255, 255)},
        {"8 bits", test::EightBitPage(40, 40)},
        {"empty", CDibImage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarginCounts found = FindPageMargins(c.page);
        EXPECT_EQ(Text(found), "0,0,0,0");
        CDibImage page = c.page;
        EXPECT_EQ(AutoTrimPage(page), 0);
        EXPECT_EQ(page.Width(), c.page.Width());
        EXPECT_EQ(page.Height(), c.page.Height());
        if (c.page.HasBlock()) {
            EXPECT_EQ(std::memcmp(page.Block(), c.page.Block(), c.page.BlockSize()), 0);
        }
    }
}

// However wide the border, no side loses more than a fifth of its extent:
// a small picture in a large scan, and a blank page.
TEST(MarginTrim, NoSideLosesMoreThanAFifth)
{
    const CDibImage small = ScannedPage(503, 707, {200, 300, 150, 260}, 240, 10);
    EXPECT_EQ(Text(FindPageMargins(small)), "100,141,100,141");  // floor(503 / 5), floor(707 / 5)
    const CDibImage blank = test::Uniform(100, 50, 255, 255, 255);
    EXPECT_EQ(Text(FindPageMargins(blank)), "20,10,20,10");
    // One side at the limit, the others as found.
    const CDibImage oneSide = ScannedPage(400, 400, {120, 10, 10, 10}, 240, 0);
    EXPECT_EQ(Text(FindPageMargins(oneSide)), "80,10,10,10");
}

// Cutting pixel margins keeps the inner part with the right row order, and
// refuses margins that leave nothing.
TEST(MarginTrim, CutPixelMarginsKeepsTheInnerPartOrRefuses)
{
    const CDibImage whole = test::MarkedRandom(13, 9, 4);
    const MarginCounts cuts[] = {{1, 2, 3, 4}, {0, 0, 12, 0}, {5, 0, 0, 0}, {0, 8, 0, 0}};
    for (const MarginCounts& m : cuts) {
        SCOPED_TRACE(Text(m));
        CDibImage page = whole;
        ASSERT_EQ(CutPixelMargins(page, m), 1);
        EXPECT_TRUE(IsInnerPart(whole, page, m));
        EXPECT_EQ(page.Stride(), DibStride(page.Width(), 24));
    }
    const MarginCounts refused[] = {{0, 0, 0, 0}, {7, 0, 6, 0}, {0, 5, 0, 4}, {-1, 0, 0, 0}};
    for (const MarginCounts& m : refused) {
        SCOPED_TRACE(Text(m));
        CDibImage page = whole;
        EXPECT_EQ(CutPixelMargins(page, m), 0);
        EXPECT_EQ(std::memcmp(page.Block(), whole.Block(), whole.BlockSize()), 0);
    }
}

// A page whose every column x holds the value x, on every row.
CDibImage Columns(int w, int h)
{
    CDibImage page;
    page.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memset(page.Row(y) + 3 * x, x, 3);
    return page;
}

std::string ColumnsOf(const CDibImage& page)
{
    std::string text;
    for (int x = 0; x < page.Width(); ++x) {
        for (int y = 0; y < page.Height(); ++y)
            if (page.Row(y)[3 * x] != page.Row(0)[3 * x])
                return "mixed";
        text += std::to_string(page.Row(0)[3 * x]);
    }
    return text;
}

// A spread becomes its two pages in reading order; with an odd width the
// middle column goes to the page read first.
TEST(SpreadSplit, HalvesInReadingOrderWithTheMiddleColumnFirst)
{
    struct Case {
        int w;
        ReadingDirection direction;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {8, ReadingDirection::LeftToRight, "0123", "4567"},  {8, ReadingDirection::RightToLeft, "4567", "0123"},
        {9, ReadingDirection::LeftToRight, "01234", "5678"}, {9, ReadingDirection::RightToLeft, "45678", "0123"},
        {3, ReadingDirection::RightToLeft, "12", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + (c.direction == ReadingDirection::LeftToRight ? " ltr" : " rtl"));
        CDibImage spread = Columns(c.w, 2);
        WriteLe32(spread.Block() + 24, 11811);  // 300 DPI
        WriteLe32(spread.Block() + 28, 5905);
        CDibImage first, second;
        ASSERT_EQ(SplitSpread(spread, c.direction, first, second), 1);
        EXPECT_EQ(ColumnsOf(first), c.first);
        EXPECT_EQ(ColumnsOf(second), c.second);
        EXPECT_EQ(first.XPelsPerMeter(), 11811);
        EXPECT_EQ(second.YPelsPerMeter(), 5905);
    }
}

// A page not wider than tall is no spread: nothing is split and the
// outputs stay as they were.
TEST(SpreadSplit, PagesNotWiderThanTallAreNotSplit)
{
    const CDibImage pages[] = {Columns(6, 6), Columns(5, 9), test::EightBitPage(8, 4), CDibImage()};
    for (const CDibImage& page : pages) {
        CDibImage first = Columns(2, 1), second;
        EXPECT_EQ(SplitSpread(page, ReadingDirection::LeftToRight, first, second), 0);
        EXPECT_EQ(ColumnsOf(first), "01");
        EXPECT_FALSE(second.HasBlock());
    }
    EXPECT_TRUE(IsSpread(Columns(7, 6)));
    EXPECT_FALSE(IsSpread(Columns(6, 6)));
}

}  // namespace
}  // namespace tintora
