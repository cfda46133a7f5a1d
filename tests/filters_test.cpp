/*
 * Checks the library's sharpen, soften, general 3x3 convolution and embolden filters against plain
 * per-pixel reference versions written here, on pages from Random, Uniform and InkOnPaper. Each
 * filter runs on a copy, so the untouched page stays available to the reference and to SameBlock.
 * The convolution tests run with the wide kernels allowed and then forbidden, and expect the
 * one-pixel border to stay as it was, sums to truncate toward zero before clamping to 0..255, and
 * uniform pages to stay unchanged. Embolden is expected to take a per-channel minimum over an
 * a-by-a window, and bad levels, windows, divisors and too-small embolden pages to return 0 with
 * the page untouched.
 */
#include "image/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/cpu_dispatch.h"
#include "image/dib_image.h"
#include "page_checks.h"
#include "test_pages.h"

using namespace tintora;
using tintora::test::EightBitPage;
using tintora::test::Random;
using tintora::test::SameBlock;
using tintora::test::Uniform;

namespace {

// Kernels written out again here, so a typo in the library's table shows.
struct RefKernel {
    // The nine weights are symmetric: four corners, four edges and one centre. For every level in
    // both tables the weights add up to the divisor, e.g. sharpen 1 gives 180 - 4*20 = 100 and
    // soften 2 gives 4 + 4 + 4 = 12, so a flat area keeps its value.
    int corner, edge, centre, divisor;
};
const RefKernel kSharpenRef[9] = {{0, -20, 180, 100},    {0, -40, 260, 100},    {0, -60, 340, 100},
                                  {0, -80, 420, 100},    {0, -1, 5, 1},         {-30, -100, 620, 100},
                                  {-50, -100, 700, 100}, {-70, -100, 780, 100}, {-1, -1, 9, 1}};
const RefKernel kSoftenRef[5] = {{0, 1, 2, 6}, {1, 1, 4, 12}, {1, 2, 4, 16}, {1, 1, 2, 10}, {1, 1, 1, 9}};

// Pixels are three bytes each, so channel c of column x sits at byte 3x + c of stored row y.
uint8_t& At(CDibImage& img, int x, int y, int c)
{
    return img.Row(y)[3 * x + c];
}
uint8_t At(const CDibImage& img, int x, int y, int c)
{
    return img.Row(y)[3 * x + c];
}

// The definition, pixel by pixel. `w` is in picture row order: w[0..2] weigh
// the row above, which is the next stored row.
CDibImage ReferenceConvolve(const CDibImage& src, const int w[9], int divisor)
{
    // Starting from a copy leaves the one-pixel border as it was, since the loops below only visit
    // pixels with all eight neighbours.
    CDibImage out(src);
    for (int y = 1; y + 1 < src.Height(); ++y)
        for (int x = 1; x + 1 < src.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                // Index (1 - dy) * 3 + (dx + 1) maps dy = +1, the next stored row, to w[0..2], the
                // row above in the picture.
                int s = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        s += w[(1 - dy) * 3 + (dx + 1)] * At(src, x + dx, y + dy, c);
                // Integer division truncates toward zero before the clamp, so -7 / 6 gives -1 and
                // then 0, not -2.
                const int q = s / divisor;
                At(out, x, y, c) = static_cast<uint8_t>(q < 0 ? 0 : q > 255 ? 255 : q);
            }
    return out;
}

CDibImage ReferenceConvolve(const CDibImage& src, const RefKernel& k)
{
    // Spreads the three kinds of weight over the nine places in picture order before the shared
    // convolution runs.
    const int w[9] = {k.corner, k.edge, k.corner, k.edge, k.centre, k.edge, k.corner, k.edge, k.corner};
    return ReferenceConvolve(src, w, k.divisor);
}

CDibImage ReferenceEmbolden(const CDibImage& src, int a)
{
    // With h = a / 2 the window runs from x - h to x - h + a - 1; for a = 4 that is x - 2 to x +
    // 1, one column more to the left than to the right.
    const int h = a / 2;
    CDibImage out(src);
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                // Starts at white so that only pixels inside the page can pull the value down;
                // unlike the convolution, border pixels are computed too.
                int m = 255;
                for (int yy = y - h; yy <= y - h + a - 1; ++yy)
                    for (int xx = x - h; xx <= x - h + a - 1; ++xx)
                        if (yy >= 0 && yy < src.Height() && xx >= 0 && xx < src.Width())
                            m = std::min<int>(m, At(src, xx, yy, c));
                At(out, x, y, c) = static_cast<uint8_t>(m);
            }
    return out;
}

// Mostly paper with scattered ink, extreme values and mid tones: every clamp
// and both signs of the sum get exercised.
CDibImage InkOnPaper(int w, int h, uint32_t seed)
{
    // Bytes under 96 become paper (255), 96 to 127 become ink (0), 128 to 159 drop by 100 into
    // 28..59, and the rest stay; 150, for example, becomes 50.
    CDibImage img = Random(w, h, seed);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = img.Row(y);
        for (int i = 0; i < 3 * w; ++i) {
            const uint8_t r = p[i];
            p[i] = r < 96 ? 255 : r < 128 ? 0 : r < 160 ? static_cast<uint8_t>(r - 100) : r;
        }
    }
    return img;
}

// Widths past 100 pixels run the vector loops' bodies, not only their tails.
const std::vector<std::pair<int, int>> kOddSizes = {{1, 1},  {2, 3},    {3, 2},   {3, 3},   {17, 9},
                                                    {4, 40}, {101, 75}, {129, 5}, {300, 6}, {683, 4}};

}  // namespace

// Both roads: the 512-bit loops where the processor has them, and the others.
TEST(Filters, EveryLevelMatchesTheDefinitionOnOddPages)
{
    struct WideKernels {
        // The destructor turns wide kernels back on even when an ASSERT leaves the test early, so
        // later tests see the default.
        ~WideKernels() { AllowWideKernels(true); }
    } restore;
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide kernels" : "narrow kernels");
        AllowWideKernels(wide);
        uint32_t seed = 1;
        for (auto [w, h] : kOddSizes)
            for (int kind = 0; kind < 2; ++kind) {
                const CDibImage page = kind ? InkOnPaper(w, h, seed) : Random(w, h, seed);
                // Each page gets its own seed, so no two sizes or kinds share contents.
                ++seed;
                for (int level = 1; level <= 9; ++level) {
                    CDibImage got(page);
                    ASSERT_EQ(got.Sharpen(level), 1);
                    EXPECT_TRUE(SameBlock(got, ReferenceConvolve(page, kSharpenRef[level - 1])))
                        << "sharpen " << level << " on " << w << "x" << h << " kind " << kind;
                }
                for (int level = 1; level <= 5; ++level) {
                    CDibImage got(page);
                    ASSERT_EQ(got.Soften(level), 1);
                    EXPECT_TRUE(SameBlock(got, ReferenceConvolve(page, kSoftenRef[level - 1])))
                        << "soften " << level << " on " << w << "x" << h << " kind " << kind;
                }
            }
    }
}

TEST(Filters, UniformPagesStayUnchangedAtEveryLevel)
{
    // Each channel gets its own constant, so a filter that mixed channels would also show.
    for (uint8_t v : {0, 1, 99, 254, 255}) {
        const CDibImage page = Uniform(9, 7, v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2));
        for (int level = 1; level <= 9; ++level) {
            CDibImage p(page);
            p.Sharpen(level);
            EXPECT_TRUE(SameBlock(p, page)) << "sharpen " << level << " value " << int(v);
        }
        for (int level = 1; level <= 5; ++level) {
            CDibImage p(page);
            p.Soften(level);
            EXPECT_TRUE(SameBlock(p, page)) << "soften " << level << " value " << int(v);
        }
    }
}

TEST(Filters, SmallFixturesShowClampAndTruncation)
{
    struct Case {
        std::string name;
        // Worked example for sharpen 1 with a negative sum: 180*10 - 20*4*200 = 1800 - 16000 =
        // -14200, and -14200 / 100 = -142 clamps to 0.
        int centre;  // value of the middle pixel of a 3x3 page
        int around;  // value of its four edge neighbours
        int cornerValue;
        std::function<int(CDibImage&)> apply;
        int expected;  // middle pixel afterwards
    };
    // Sharpen 5 on a white dot with dark neighbours gives 5*255 = 1275, which clamps to 255.
    const std::vector<Case> cases = {
        {"sharpen 5, white dot clamps to 255", 255, 0, 0, [](CDibImage& p) { return p.Sharpen(5); }, 255},
        {"soften 1, 2*60/6", 60, 0, 0, [](CDibImage& p) { return p.Soften(1); }, 20},
        // 2*1 - 4*... : soften weights are positive, so force a negative sum with sharpen.
        {"sharpen 1, negative sum clamps to 0", 10, 200, 0, [](CDibImage& p) { return p.Sharpen(1); }, 0},
        // 180*100 - 20*4*90 = 10800 -> 108
        {"sharpen 1, exact quotient", 100, 90, 0, [](CDibImage& p) { return p.Sharpen(1); }, 108},
        // 780*50 - 100*4*50 - 70*4*51 = 39000 - 20000 - 14280 = 4720 -> 47
        {"sharpen 8 uses corners", 50, 50, 51, [](CDibImage& p) { return p.Sharpen(8); }, 47},
        // (1*4*10 + 1*4*10 + 4*13)/12 = 132/12 = 11
        {"soften 2 adds corners", 13, 10, 10, [](CDibImage& p) { return p.Soften(2); }, 11},
    };
    for (const Case& c : cases) {
        CDibImage p = Uniform(3, 3, 0, 0, 0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                const bool centre = x == 1 && y == 1, edge = (x == 1) != (y == 1);
                const int v = centre ? c.centre : edge ? c.around : c.cornerValue;
                for (int ch = 0; ch < 3; ++ch)
                    At(p, x, y, ch) = static_cast<uint8_t>(v);
            }
        const CDibImage before(p);
        ASSERT_EQ(c.apply(p), 1) << c.name;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(At(p, 1, 1, ch), c.expected) << c.name;
        // The ring is the border and keeps its values.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                // Only channel 0 of the ring is compared; every channel of the middle pixel was
                // checked above.
                if (x != 1 || y != 1) {
                    EXPECT_EQ(At(p, x, y, 0), At(before, x, y, 0)) << c.name;
                }
            }
    }
}

TEST(Filters, NegativeSumTruncatesTowardZeroBeforeClamping)
{
    // A hand-made kernel whose quotient is small and negative: -7 / 6 gives -1
    // (not -2), which still clamps to 0; +7 / 6 gives 1.
    for (int sign : {-1, 1}) {
        KernelFilter k{{0, 0, 0, 0, 7 * sign, 0, 0, 0, 0}, 6, 0, 0, 7 * sign};
        // On an all-ones page only the centre weight contributes, so the sum is 7 * sign and the
        // quotient is -1 or 1.
        CDibImage p = Uniform(3, 3, 1, 1, 1);
        ASSERT_EQ(p.Convolve3x3(k), 1);
        EXPECT_EQ(At(p, 1, 1, 0), sign < 0 ? 0 : 1);
    }
}

TEST(Filters, AnyOtherKernelUsesAllNineWeightsInPictureOrder)
{
    // Asymmetric, so a swap of the row above and the row below shows.
    const int w[9] = {3, -1, 0, 2, 5, -2, 0, 1, -4};
    KernelFilter k{};
    std::copy(w, w + 9, k.weights);
    k.divisor = 3;
    // The corner, edge and centre fields echo w[0], w[1] and w[4], yet the reference uses all nine
    // weights, so the test expects the weights array to decide the result.
    k.corner = 3;
    k.edge = -1;
    k.centre = 5;
    for (auto [wd, ht] : kOddSizes) {
        // The seed comes from the size, so each size gets a different page.
        const CDibImage page = InkOnPaper(wd, ht, static_cast<uint32_t>(wd * 31 + ht));
        CDibImage got(page);
        ASSERT_EQ(got.Convolve3x3(k), 1);
        EXPECT_TRUE(SameBlock(got, ReferenceConvolve(page, w, 3))) << wd << "x" << ht;
    }
}

TEST(Filters, RefusesBadLevelsKernelsAndPages)
{
    const CDibImage page = Random(6, 5, 7);
    // Sharpen levels outside 1..9 and soften levels outside 1..5 are expected to return 0 and
    // leave every byte as it was.
    for (int level : {-1, 0, 10, 100}) {
        CDibImage p(page);
        EXPECT_EQ(p.Sharpen(level), 0) << level;
        EXPECT_TRUE(SameBlock(p, page));
    }
    for (int level : {-1, 0, 6}) {
        CDibImage p(page);
        EXPECT_EQ(p.Soften(level), 0) << level;
        EXPECT_TRUE(SameBlock(p, page));
    }
    EXPECT_EQ(SharpenKernel(0), nullptr);
    EXPECT_EQ(SoftenKernel(6), nullptr);

    // A divisor of zero or below is refused before any pixel changes.
    for (int divisor : {0, -3}) {
        KernelFilter k{{0, 0, 0, 0, 1, 0, 0, 0, 0}, divisor, 0, 0, 1};
        CDibImage p(page);
        EXPECT_EQ(p.Convolve3x3(k), 0);
        EXPECT_TRUE(SameBlock(p, page));
    }

    const std::vector<std::pair<std::string, std::function<int(CDibImage&)>>> ops = {
        {"sharpen", [](CDibImage& p) { return p.Sharpen(3); }},
        {"soften", [](CDibImage& p) { return p.Soften(3); }},
        {"convolve", [](CDibImage& p) { return p.Convolve3x3(*SharpenKernel(1)); }},
        {"embolden", [](CDibImage& p) { return p.Embolden(3); }},
    };
    // Each filter goes to the shared helper with its name, so a failure message shows which filter
    // failed.
    for (const auto& [name, op] : ops)
        tintora::test::ExpectRefusesEmptyAndEightBit(name, op);
}

TEST(Filters, PagesWithoutAnInteriorSucceedUnchanged)
{
    // With either side under 3 there is no pixel with all eight neighbours; the filters still
    // report success, while Embolden refuses such pages below.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{2, 100}, {100, 2}, {1, 1}, {0, 0}}) {
        const CDibImage page = Random(w, h, 3);
        for (int level = 1; level <= 9; ++level) {
            CDibImage p(page);
            EXPECT_EQ(p.Sharpen(level), 1);
            EXPECT_TRUE(SameBlock(p, page)) << w << "x" << h;
        }
        for (int level = 1; level <= 5; ++level) {
            CDibImage p(page);
            EXPECT_EQ(p.Soften(level), 1);
            EXPECT_TRUE(SameBlock(p, page)) << w << "x" << h;
        }
    }
}

TEST(Embolden, MatchesTheDefinitionForEveryWindow)
{
    uint32_t seed = 11;
    for (auto [w, h] : std::vector<std::pair<int, int>>{{3, 3}, {3, 17}, {4, 4}, {5, 3}, {17, 9}, {101, 75}})
        for (int a = 2; a <= 4; ++a) {
            // Sparse ink keeps the minima varied; a fully random page is mostly near 0.
            CDibImage page = Random(w, h, seed++);
            for (int y = 0; y < h; ++y)
                for (int i = 0; i < 3 * w; ++i) {
                    uint8_t& b = page.Row(y)[i];
                    // Bytes under 230 become paper in 200..255 and the rest become ink in 0..25;
                    // 240, for example, becomes 10.
                    b = b < 230 ? static_cast<uint8_t>(200 + b % 56) : static_cast<uint8_t>(b - 230);
                }
            CDibImage got(page);
            ASSERT_EQ(got.Embolden(a), 1);
            EXPECT_TRUE(SameBlock(got, ReferenceEmbolden(page, a))) << "a=" << a << " " << w << "x" << h;
        }
}

TEST(Embolden, WindowReachesLeftAndDownInThePicture)
{
    // Picture coordinates, y growing downward; stored row = height - 1 - y.
    struct Case {
        int a;
        std::vector<std::pair<int, int>> dark;  // picture offsets from the ink pixel
    };
    const std::vector<Case> cases = {
        {2, {{0, 0}, {1, 0}, {0, -1}, {1, -1}}},
        {3, {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}},
        // Window: two columns left, one right, two rows below, one above; ink
        // reaches one left, two right, one below, two above.
        {4,
         {{-1, -2},
          {0, -2},
          {1, -2},
          {2, -2},
          {-1, -1},
          {0, -1},
          {1, -1},
          {2, -1},
          {-1, 0},
          {0, 0},
          {1, 0},
          {2, 0},
          {-1, 1},
          {0, 1},
          {1, 1},
          {2, 1}}},
    };
    // Ink sits at picture point (3, 3), which is stored row H - 1 - py; on a 7x7 page even the a =
    // 4 spread stays inside the page.
    const int W = 7, H = 7, px = 3, py = 3;
    for (const Case& c : cases) {
        CDibImage p = Uniform(W, H, 255, 255, 255);
        for (int ch = 0; ch < 3; ++ch)
            At(p, px, H - 1 - py, ch) = 0;
        ASSERT_EQ(p.Embolden(c.a), 1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool dark =
                    std::find(c.dark.begin(), c.dark.end(), std::make_pair(x - px, y - py)) != c.dark.end();
                // Only channel 1 is read; all three channels of the ink pixel were set to 0.
                EXPECT_EQ(At(p, x, H - 1 - y, 1), dark ? 0 : 255) << "a=" << c.a << " at " << x << "," << y;
            }
    }
}

TEST(Embolden, ChannelsAreIndependent)
{
    CDibImage p = Uniform(4, 3, 255, 255, 255);
    // With a = 3 the window around each of the two neighbouring pixels covers both, and every
    // other pixel is 255, so each channel takes its own minimum: 10, 10 and 200.
    const uint8_t left[3] = {200, 10, 200}, right[3] = {10, 200, 200};
    for (int ch = 0; ch < 3; ++ch) {
        At(p, 1, 1, ch) = left[ch];
        At(p, 2, 1, ch) = right[ch];
    }
    ASSERT_EQ(p.Embolden(3), 1);
    for (int x : {1, 2})
        EXPECT_EQ((std::vector<int>{At(p, x, 1, 0), At(p, x, 1, 1), At(p, x, 1, 2)}), (std::vector<int>{10, 10, 200}));
}

TEST(Embolden, RefusesWindowsAndSmallPages)
{
    const CDibImage page = Random(5, 5, 9);
    // Windows outside 2..4 are refused with the page unchanged.
    for (int a : {-1, 0, 1, 5}) {
        CDibImage p(page);
        EXPECT_EQ(p.Embolden(a), 0) << a;
        EXPECT_TRUE(SameBlock(p, page));
    }
    // Pages narrower or shorter than 3 pixels are refused, even though the window of 2 would fit.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{2, 5}, {5, 2}, {1, 1}, {0, 0}}) {
        const CDibImage small = Random(w, h, 2);
        CDibImage p(small);
        EXPECT_EQ(p.Embolden(2), 0) << w << "x" << h;
        EXPECT_TRUE(SameBlock(p, small));
    }
}
