/*
 * Tests CDibImage's in-place geometry: quarter turns, vertical flip, horizontal mirror, crop by
 * per-mille margins, resize by percent and the fit-to-window size, along with the helpers
 * MarginPixels and ReverseRowsInPlace. Many tests build seeded random 24-bit pages with Random,
 * change a copy and compare it with the original, either pixel by pixel in picture coordinates
 * through PicturePixel or over the whole block with SameBlock. Row(y) indexes stored rows, which
 * the crop-fill test treats as bottom-up. Operations return 1 on success and 0 on refusal, and a
 * refused crop or resize must leave the block unchanged.
 */
#include "image/geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "page_checks.h"
#include "test_pages.h"

using namespace tintora;
using tintora::test::EightBitPage;
using tintora::test::PicturePixel;
using tintora::test::Random;
using tintora::test::SameBlock;
using tintora::test::SamePixels;

namespace {

// Compares one 24-bit pixel of three bytes, so row padding never enters the comparison.
bool SamePixel(const uint8_t* a, const uint8_t* b)
{
    return std::memcmp(a, b, 3) == 0;
}

// Odd sizes, one below the rotation tile and some across tile edges.
const std::vector<std::pair<int, int>> kSizes = {{1, 1}, {2, 3}, {3, 2}, {17, 9}, {33, 65}, {101, 75}};

}  // namespace

TEST(Geometry, MarginPixelsRoundsAndDropsTinyMargins)
{
    struct Case {
        int size, perMille, expected;
    };
    // The expected values truncate size * perMille / 1000 and drop anything under three pixels. 7
    // at 500 gives 3.5 and expects 3, and 1499 at 2 gives 2.998 and expects 0, while 1500 gives
    // exactly 3 and keeps it. A negative value or a zero size gives 0.
    const std::vector<Case> cases = {
        {1000, 100, 100}, {1000, 2, 0}, {1000, 3, 3}, {200, 50, 10}, {2000, 100, 200},    {1499, 2, 0},    {1500, 2, 3},
        {2999, 1, 0},     {3001, 1, 3}, {7, 500, 3},  {0, 500, 0},   {65535, 999, 65469}, {1000, -100, 0},
    };
    for (const Case& c : cases) {
        const MarginCounts m = MarginPixels(c.size, c.size, c.perMille, 0, 0, 0);
        EXPECT_EQ(m.left, c.expected) << c.size << " " << c.perMille;
        // Each margin reads its own axis and its own value.
        const MarginCounts all = MarginPixels(c.size, 1000, 0, 10, c.perMille, 20);
        EXPECT_EQ(all.left, 0);
        EXPECT_EQ(all.top, 10);
        EXPECT_EQ(all.right, c.expected);
        EXPECT_EQ(all.bottom, 20);
    }
}

TEST(Geometry, RotateMovesPixelsAsDefined)
{
    for (auto [w, h] : kSizes) {
        const CDibImage page = Random(w, h, static_cast<uint32_t>(w * 100 + h));
        for (int clockwise : {0, 1}) {
            CDibImage r(page);
            ASSERT_EQ(r.Rotate(clockwise), 1);
            ASSERT_EQ(r.Width(), h);
            ASSERT_EQ(r.Height(), w);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // On a w-by-h page a right turn sends (x, y) to (h-1-y, x) and a left turn
                    // sends it to (y, w-1-x); the result is h wide and w high.
                    const int nx = clockwise ? h - 1 - y : y;
                    const int ny = clockwise ? x : w - 1 - x;
                    ASSERT_TRUE(SamePixel(PicturePixel(r, nx, ny), PicturePixel(page, x, y)))
                        << w << "x" << h << " cw=" << clockwise << " at " << x << "," << y;
                }
        }
    }
}

TEST(Geometry, RotateSmallExample)
{
    CDibImage page = Random(3, 2, 5);
    const std::vector<uint8_t> topLeft(PicturePixel(page, 0, 0), PicturePixel(page, 0, 0) + 3);
    CDibImage right(page), left(page);
    ASSERT_EQ(right.Rotate(1), 1);
    ASSERT_EQ(left.Rotate(0), 1);
    // On the 3x2 page, top-left (0, 0) goes to (2-1-0, 0) = (1, 0) after a right turn, the
    // top-right of the 2x3 result. After a left turn it goes to (0, 3-1-0) = (0, 2), its
    // bottom-left.
    EXPECT_TRUE(SamePixel(PicturePixel(right, 1, 0), topLeft.data()));
    EXPECT_TRUE(SamePixel(PicturePixel(left, 0, 2), topLeft.data()));
}

TEST(Geometry, TurnsAndFlipsComposeToIdentity)
{
    for (auto [w, h] : kSizes) {
        const CDibImage page = Random(w, h, static_cast<uint32_t>(w + 7 * h));
        const std::string size = std::to_string(w) + "x" + std::to_string(h);

        // One page p runs through every step below, so each check also depends on the steps before
        // it having restored the page.
        CDibImage p(page);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(p.Rotate(1), 1);
        EXPECT_TRUE(SameBlock(p, page)) << "four right turns " << size;
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(p.Rotate(0), 1);
        EXPECT_TRUE(SameBlock(p, page)) << "four left turns " << size;

        ASSERT_EQ(p.Rotate(1), 1);
        ASSERT_EQ(p.Rotate(0), 1);
        EXPECT_TRUE(SameBlock(p, page)) << "right then left " << size;

        ASSERT_EQ(p.FlipVertical(), 1);
        ASSERT_EQ(p.FlipVertical(), 1);
        EXPECT_TRUE(SameBlock(p, page)) << "flip twice " << size;

        ASSERT_EQ(p.MirrorHorizontal(), 1);
        ASSERT_EQ(p.MirrorHorizontal(), 1);
        EXPECT_TRUE(SameBlock(p, page)) << "mirror twice " << size;

        // A half turn is a flip and a mirror, whichever way it is reached.
        CDibImage half(page), turned(page);
        half.FlipVertical();
        half.MirrorHorizontal();
        turned.Rotate(1);
        turned.Rotate(1);
        EXPECT_TRUE(SamePixels(half, turned)) << "half turn " << size;
    }
}

TEST(Geometry, FlipAndMirrorMovePixelsAsDefined)
{
    for (auto [w, h] : kSizes) {
        const CDibImage page = Random(w, h, static_cast<uint32_t>(3 * w + h));
        CDibImage flipped(page), mirrored(page);
        ASSERT_EQ(flipped.FlipVertical(), 1);
        ASSERT_EQ(mirrored.MirrorHorizontal(), 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Flip sends row y to h-1-y and mirror sends column x to w-1-x. At width 17 the 51
                // pixel bytes of a row leave padding at the end of the stride, which the loop
                // below compares.
                ASSERT_TRUE(SamePixel(PicturePixel(flipped, x, h - 1 - y), PicturePixel(page, x, y)));
                ASSERT_TRUE(SamePixel(PicturePixel(mirrored, w - 1 - x, y), PicturePixel(page, x, y)));
            }
        // Mirroring leaves the row padding alone.
        for (int y = 0; y < h; ++y)
            EXPECT_EQ(std::memcmp(mirrored.Row(y) + 3 * w, page.Row(y) + 3 * w, page.Stride() - 3 * w), 0);
    }
}

TEST(Geometry, InPlaceRowReversalMatchesFlip)
{
    for (auto [w, h] : kSizes) {
        const CDibImage page = Random(w, h, static_cast<uint32_t>(w * h + 1));
        CDibImage flipped(page);
        flipped.FlipVertical();
        // The scratch buffer holds one stored row. Passing nullptr instead must give the same
        // result without a buffer.
        std::vector<uint8_t> scratch(page.Stride());
        for (uint8_t* buffer : {scratch.data(), static_cast<uint8_t*>(nullptr)}) {
            CDibImage p(page);
            ReverseRowsInPlace(p.Bits(), static_cast<size_t>(p.Stride()), p.Height(), buffer);
            EXPECT_TRUE(SameBlock(p, flipped)) << w << "x" << h << (buffer ? " buffered" : " bytewise");
        }
    }
}

TEST(Geometry, TurnsKeepTheResolution)
{
    CDibImage p = Random(5, 3, 1);
    // The resolution values sit at offsets 24 and 28 of the block, as XPelsPerMeter and
    // YPelsPerMeter read them back. Two different values show whether an operation swaps them.
    WriteLe32(p.Block() + 24, 11811);
    WriteLe32(p.Block() + 28, 3779);
    ASSERT_EQ(p.Rotate(1), 1);
    // A quarter turn exchanges the two values along with width and height, and the flip below
    // keeps them.
    EXPECT_EQ(p.XPelsPerMeter(), 3779);
    EXPECT_EQ(p.YPelsPerMeter(), 11811);
    ASSERT_EQ(p.FlipVertical(), 1);
    EXPECT_EQ(p.XPelsPerMeter(), 3779);
    EXPECT_EQ(p.YPelsPerMeter(), 11811);
}

TEST(Geometry, CropFillPaintsExactlyTheMargins)
{
    // 11 pixels wide: rows carry 3 padding bytes, which only the top and
    // bottom margin rows paint. Unequal margins catch a swapped side.
    const int W = 11, H = 10;
    const CDibImage page = Random(W, H, 21);
    // Per mille of 11 wide and 10 high, left 3.3 and right 4.4 truncate to 3 and 4, and top 3 and
    // bottom 5 come out exact.
    const MarginCounts m = MarginPixels(W, H, 300, 300, 400, 500);
    ASSERT_EQ(m.left, 3);
    ASSERT_EQ(m.top, 3);
    ASSERT_EQ(m.right, 4);
    ASSERT_EQ(m.bottom, 5);

    CDibImage expected(page);
    for (int y = 0; y < H; ++y) {
        uint8_t* row = expected.Row(y);
        // Row(0) is the bottom stored row. The bottom margin is rows 0..4 and the top margin rows
        // 7..9, and both are painted across the whole stride, padding included.
        const bool wholeRow = y < m.bottom || y >= H - m.top;
        for (int i = 0; i < expected.Stride(); ++i) {
            const int x = i / 3;
            // In the other rows only the pixel bytes of columns 0..2 and 7..10 become 0xFF; the 3
            // padding bytes after byte 33 keep their random values.
            if (wholeRow || (i < 3 * W && (x < m.left || x >= W - m.right)))
                row[i] = 0xFF;
        }
    }
    CDibImage p(page);
    ASSERT_EQ(p.Crop(300, 300, 400, 500, 1), 1);
    EXPECT_TRUE(SameBlock(p, expected));
}

TEST(Geometry, CropCutKeepsTheInnerRectangleInsideTheSameBlock)
{
    struct Case {
        int left, top, right, bottom;
    };
    const std::vector<Case> cases = {
        {300, 300, 400, 200}, {300, 0, 0, 0}, {0, 300, 0, 0}, {0, 0, 300, 0}, {0, 0, 0, 300}, {0, 250, 0, 400},
    };
    for (auto [W, H] : std::vector<std::pair<int, int>>{{11, 10}, {13, 17}, {40, 9}}) {
        const CDibImage page = Random(W, H, static_cast<uint32_t>(W * H));
        for (const Case& c : cases) {
            const MarginCounts m = MarginPixels(W, H, c.left, c.top, c.right, c.bottom);
            CDibImage p(page);
            // Fill 0 cuts. For 11x10 with 300,300,400,200 the margins are 3,3,4,2, leaving 4x5 at
            // a 4-pixel stride inside a block of unchanged total size, with the header width and
            // height updated. On 10 rows, {0, 250, 0, 400} gives a top of 2.5 that drops to 0
            // beside a bottom of 4.
            ASSERT_EQ(p.Crop(c.left, c.top, c.right, c.bottom, 0), 1);
            const int nw = W - m.left - m.right, nh = H - m.top - m.bottom;
            const std::string what = std::to_string(W) + "x" + std::to_string(H) + " margins " +
                                     std::to_string(c.left) + "," + std::to_string(c.top) + "," +
                                     std::to_string(c.right) + "," + std::to_string(c.bottom);
            ASSERT_EQ(p.Width(), nw) << what;
            ASSERT_EQ(p.Height(), nh) << what;
            EXPECT_EQ(p.Stride(), DibStride(nw, 24)) << what;
            EXPECT_EQ(DibWidth(p.Block()), nw) << what;
            EXPECT_EQ(DibHeight(p.Block()), nh) << what;
            EXPECT_EQ(p.BlockSize(), page.BlockSize()) << what;
            for (int y = 0; y < nh; ++y)
                for (int x = 0; x < nw; ++x)
                    ASSERT_TRUE(SamePixel(PicturePixel(p, x, y), PicturePixel(page, x + m.left, y + m.top)))
                        << what << " at " << x << "," << y;
        }
    }
}

TEST(Geometry, CropExamplesAndRefusals)
{
    const CDibImage page = Random(1000, 800, 4);
    CDibImage cut(page);
    // 100 per mille of 1000 is 100 pixels, leaving 900.
    ASSERT_EQ(cut.Crop(100, 0, 0, 0, 0), 1);
    EXPECT_EQ(cut.Width(), 900);
    EXPECT_EQ(cut.Height(), 800);

    CDibImage tiny(page);
    // 2 per mille of 1000 is 2 pixels, under the three-pixel floor, so the crop returns 1 and
    // changes nothing.
    ASSERT_EQ(tiny.Crop(2, 0, 0, 0, 0), 1);
    EXPECT_TRUE(SameBlock(tiny, page));

    // A cut page works with the other operations at its new stride.
    CDibImage turned(cut);
    // Four turns of the 900-wide cut page run the other code at the narrower stride left in the
    // same block.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(turned.Rotate(1), 1);
    EXPECT_TRUE(SamePixels(turned, cut));

    struct Refusal {
        int left, top, right, bottom;
    };
    // Refused cases are no margin at all, a negative value, opposite margins reaching 1000 per
    // mille together (500+500 or 999+1), and one margin above 1000. Each must return 0 with the
    // block untouched, whether cutting or filling.
    const std::vector<Refusal> refused = {
        {0, 0, 0, 0}, {-10, 0, 0, 0}, {0, 0, 0, -1}, {500, 0, 500, 0}, {0, 999, 0, 1}, {0, 0, 1200, 0},
    };
    for (const Refusal& r : refused)
        for (int fill : {0, 1}) {
            CDibImage p = Random(20, 20, 8);
            const CDibImage before(p);
            EXPECT_EQ(p.Crop(r.left, r.top, r.right, r.bottom, fill), 0)
                << r.left << "," << r.top << "," << r.right << "," << r.bottom << " fill " << fill;
            EXPECT_TRUE(SameBlock(p, before));
        }

    // Just under the limit one pixel is left on that axis.
    CDibImage narrow = Random(20, 20, 8);
    // 500 and 499 per mille of 20 give 10 and 9.98, truncated to 9, so their sum of 999 is
    // accepted and one column stays.
    ASSERT_EQ(narrow.Crop(500, 0, 499, 0, 0), 1);
    EXPECT_EQ(narrow.Width(), 20 - 10 - 9);
}

TEST(Geometry, OperationsRefuseEmptyAndIndexedPages)
{
    // Crop and resize get arguments that succeed on an ordinary page, so a refusal can only come
    // from the page itself.
    const std::vector<std::pair<std::string, std::function<int(CDibImage&)>>> ops = {
        {"rotate right", [](CDibImage& p) { return p.Rotate(1); }},
        {"rotate left", [](CDibImage& p) { return p.Rotate(0); }},
        {"flip", [](CDibImage& p) { return p.FlipVertical(); }},
        {"mirror", [](CDibImage& p) { return p.MirrorHorizontal(); }},
        {"crop", [](CDibImage& p) { return p.Crop(100, 100, 100, 100, 0); }},
        {"crop fill", [](CDibImage& p) { return p.Crop(100, 100, 100, 100, 1); }},
        {"resize 100", [](CDibImage& p) { return p.Resize(100); }},
        {"resize 50", [](CDibImage& p) { return p.Resize(50); }},
    };
    for (const auto& [name, op] : ops)
        tintora::test::ExpectRefusesEmptyAndEightBit(name, op);
}

TEST(Geometry, ResizeByPercent)
{
    const CDibImage page = Random(101, 75, 6);
    CDibImage same(page);
    // 100 percent returns 1 and leaves the block byte for byte identical, and a negative percent
    // returns 0 and leaves it alone.
    EXPECT_EQ(same.Resize(100), 1);
    EXPECT_TRUE(SameBlock(same, page));

    CDibImage negative(page);
    EXPECT_EQ(negative.Resize(-50), 0);
    EXPECT_TRUE(SameBlock(negative, page));

    struct Case {
        int percent, width, height;
    };
    // Sizes truncate size * percent / 100: 50 percent of 101x75 is 50.5x37.5, giving 50x37, and 33
    // percent is 33.33x24.75, giving 33x24. 0 percent is accepted and leaves a 0x0 page.
    for (const Case& c : std::vector<Case>{{50, 50, 37}, {0, 0, 0}, {200, 202, 150}, {33, 33, 24}}) {
        CDibImage p(page);
        ASSERT_EQ(p.Resize(c.percent), 1) << c.percent;
        EXPECT_EQ(p.Width(), c.width) << c.percent;
        EXPECT_EQ(p.Height(), c.height) << c.percent;
    }
}

TEST(Geometry, FitSizeForWindow)
{
    struct Case {
        std::string name;
        int pageW, pageH, winW, winH;
        PageMargins margins;
        int width, height;
    };
    // The usable area is one pixel smaller than the window on each axis (1001 gives 1000, 600
    // gives 599), and a page that fits is never enlarged. With fill 0 only the cut part must fit:
    // 100 per mille off each side of 2000 leaves 1600, and scaling by 1000/1600 makes the whole
    // page 1250x625. Fill, refused margins and negative margins all size the page as if uncut.
    const std::vector<Case> cases = {
        {"width limits", 2000, 1000, 1001, 1001, {}, 1000, 500},
        {"cut margins widen the result", 2000, 1000, 1001, 1001, {100, 0, 100, 0, 0}, 1250, 625},
        {"fill ignores margins", 2000, 1000, 1001, 1001, {100, 0, 100, 0, 1}, 1000, 500},
        // 1000 x 2000 into 800 x 600: height limits, fw = (1000*599*10/2000 + 5)/10 = 300 (299.5 rounds up)
        {"height limits", 1000, 2000, 801, 600, {}, 300, 599},
        // Cut size 1000 x 1600: fw = (1000*599*10/1600 + 5)/10 = (3743 + 5)/10 = 374,
        // and the full height 599 * 1000 / 800 = 748.
        {"height limits with margins", 1000, 2000, 801, 600, {0, 100, 0, 100, 0}, 374, 748},
        {"fits: never enlarged", 640, 480, 1001, 1001, {}, 640, 480},
        {"fits exactly", 1000, 1000, 1001, 1001, {}, 1000, 1000},
        {"one pixel too wide", 1001, 10, 1001, 1001, {}, 1000, 10},
        // Cut size fits: the page keeps its full size even though it is larger than the window.
        {"fits once cut", 1200, 500, 1001, 1001, {100, 0, 100, 0, 0}, 1200, 500},
        {"refused margins count as none", 2000, 1000, 1001, 1001, {600, 0, 600, 0, 0}, 1000, 500},
        {"negative margins count as none", 2000, 1000, 1001, 1001, {-100, 0, 0, 0, 0}, 1000, 500},
        {"one-pixel window", 2000, 1000, 1, 1, {}, 1, 1},
        {"empty window", 2000, 1000, 0, -5, {}, 1, 1},
        {"tall thin page", 1, 10000, 1001, 1001, {}, 0, 1000},
    };
    for (const Case& c : cases) {
        const CDibImage page = tintora::test::Uniform(c.pageW, c.pageH, 1, 2, 3);
        int w = -1, h = -1;
        // The outputs start at -1 so any output left unwritten fails. The tall thin page rounds
        // its width in tenths, (1*1000*10/10000 + 5)/10 = 0, so a width of 0 is expected, while a
        // one-pixel or empty window still yields 1x1.
        page.FitSizeForWindow(c.winW, c.winH, c.margins, w, h);
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
    }

    CDibImage empty;
    int w = -1, h = -1;
    // A page with no pixels gives 0x0 whatever the window.
    empty.FitSizeForWindow(1001, 1001, PageMargins{}, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}
