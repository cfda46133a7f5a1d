/*
 * Checks the colour operations of CDibImage (grey conversion, red-blue swap, negation, auto levels
 * and shadow removal) and the levels helpers FindLevelsCut and BuildLevelsTable. Most tests run an
 * operation on a copy of a page and compare it with a plain reference computed pixel by pixel,
 * either a lambda given to MapPixels or ReferenceCut and ReferenceRemoveShadow. SameBlock compares
 * the whole stored block, so padding and every byte before the rows must come through as they
 * were. Refusals must return 0 and leave the page untouched.
 */
#include "image/colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "page_checks.h"
#include "test_pages.h"

using namespace tintora;
using test::EightBitPage;
using test::MarkedRandom;
using test::MarkPadding;

namespace {

// Each pixel (blue, green, red) through `f`; padding and the rest as they were.
CDibImage MapPixels(const CDibImage& src, const std::function<void(uint8_t*)>& f)
{
    // The copy carries padding and header bytes along; only the first 3 * width bytes of each row
    // are visited.
    CDibImage out(src);
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
            f(out.Row(y) + 3 * x);
    return out;
}

// Widths 1, 2, 17 and 101 give rows of 3, 6, 51 and 303 bytes, none a multiple of four, and width
// 1 and 101 x 75 test the edges and a larger page.
constexpr int kSizes[][2] = {{1, 1}, {2, 3}, {17, 9}, {101, 75}};

std::string SizeName(const int size[2])
{
    return std::to_string(size[0]) + "x" + std::to_string(size[1]);
}

}  // namespace

TEST(ToGrey, TellingPixels)
{
    struct Case {
        std::array<uint8_t, 3> bgr;
        int grey;
    };
    // Weights are 54, 183 and 19 over 256 on red, green and blue. Pure red gives 54 * 255 / 256 =
    // 53.8, truncated to 53; the last pixel gives (54 * 30 + 183 * 20 + 19 * 10) / 256 = 5470 /
    // 256 = 21.
    const Case cases[] = {
        {{0, 0, 255}, 53},      {{255, 0, 0}, 18}, {{0, 255, 0}, 182},
        {{255, 255, 255}, 255}, {{0, 0, 0}, 0},    {{10, 20, 30}, 21},
    };
    CDibImage page;
    page.Create(static_cast<int>(std::size(cases)), 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        std::memcpy(page.Row(0) + 3 * i, cases[i].bgr.data(), 3);
    ASSERT_EQ(page.ToGrey(), 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(page.Row(0)[3 * i + c], cases[i].grey) << "pixel " << i << " byte " << c;
    // The page stays 24-bit; ToGrey only equalises the channels.
    EXPECT_EQ(page.BitCount(), 24);
}

TEST(ColourOps, MatchStraightforwardDefinitionsOnOddPages)
{
    struct Op {
        const char* name;
        // A pointer to member lets both operations share one loop over sizes.
        int (CDibImage::*run)();
        std::function<void(uint8_t*)> expect;
    };
    const Op ops[] = {
        {"grey", &CDibImage::ToGrey,
         [](uint8_t* p) { p[0] = p[1] = p[2] = static_cast<uint8_t>((54 * p[2] + 183 * p[1] + 19 * p[0]) / 256); }},
        {"swap", &CDibImage::SwapRedBlue, [](uint8_t* p) { std::swap(p[0], p[2]); }},
    };
    for (const auto& size : kSizes) {
        // The seed depends on the size, so each size gets different pixels.
        const CDibImage page = MarkedRandom(size[0], size[1], 31u * size[0] + size[1]);
        for (const Op& op : ops) {
            CDibImage got(page);
            ASSERT_EQ((got.*op.run)(), 1);
            EXPECT_TRUE(test::SameBlock(got, MapPixels(page, op.expect))) << op.name << " " << SizeName(size);
        }
    }
}

TEST(Negate, InvertsEveryStoredRowByteIncludingPadding)
{
    for (const auto& size : kSizes) {
        const CDibImage page = MarkedRandom(size[0], size[1], 5u + size[0]);
        CDibImage got(page);
        ASSERT_EQ(got.Negate(), 1);
        // Offset of the first row inside the block; bytes below it must not change.
        const size_t rows = static_cast<size_t>(page.Bits() - page.Block());
        const size_t end = rows + static_cast<size_t>(page.Stride()) * page.Height();
        for (size_t i = 0; i < page.BlockSize(); ++i) {
            // Every byte of the rows, padding included, is inverted; bytes before and after the
            // rows stay.
            const int want = (i >= rows && i < end) ? 255 - page.Block()[i] : page.Block()[i];
            ASSERT_EQ(got.Block()[i], want) << SizeName(size) << " byte " << i;
        }
        // Negating twice must restore the page exactly.
        ASSERT_EQ(got.Negate(), 1);
        EXPECT_TRUE(test::SameBlock(got, page)) << SizeName(size);
    }
}

TEST(Negate, WorksOnIndexedPagesByInvertingIndices)
{
    const CDibImage page = EightBitPage(5, 3);  // stride 8: three padding bytes per row
    CDibImage got(page);
    ASSERT_EQ(got.Negate(), 1);
    EXPECT_EQ(got.BitCount(), 8);
    // Bytes below offset 40 + 1024 must keep their values and every byte from there to the end of
    // the block is inverted, padding included; BitCount staying 8 shows the indices were inverted
    // in place.
    const size_t rows = 40 + 1024;
    for (size_t i = 0; i < page.BlockSize(); ++i)
        ASSERT_EQ(got.Block()[i], i < rows ? page.Block()[i] : 255 - page.Block()[i]) << i;
}

TEST(LevelsCut, FindsBlackAndWhitePoints)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint32_t>> counts;  // value, count
        double fraction;
        int lo, hi;
    };
    const auto band = [](int from, int to, uint32_t each) {
        std::vector<std::pair<int, uint32_t>> v;
        for (int i = from; i <= to; ++i)
            v.push_back({i, each});
        return v;
    };
    // In the narrow band, 51 values x 1000 = 51000 pixels give a target of 0.006 x 51000 = 306.
    // The count at or below 99 is 0, 306 away, and at 100 it is 1000, 694 away, so the low cut
    // stops at 100. An empty histogram never finds a strictly closer step and keeps 0 and 255.
    const Case cases[] = {
        {"narrow band", band(100, 150, 1000), 0.006, 100, 150},
        {"one value", {{77, 5000}}, 0.006, 77, 77},
        {"empty histogram", {}, 0.006, 0, 255},
        {"all black", {{0, 1000}}, 0.006, 0, 0},
        {"all white", {{255, 1000}}, 0.006, 255, 255},
        // A target of 0 still steps past the first and last occupied value.
        {"full range", band(0, 255, 10), 0.0001, 1, 254},
        // Targets of 600 from both ends cross over, and the pair is exchanged.
        {"crossed", band(10, 19, 100), 0.6, 13, 16},
        // C(12) = 300 and C(13) = 600 are equally far from 450: not strictly
        // closer, so the search moves on and stops one later.
        {"tie moves on", {{10, 100}, {11, 100}, {12, 100}, {13, 300}, {14, 400}}, 0.45, 14, 13},
        {"thin tails clipped", {{40, 6}, {41, 994}, {220, 994}, {221, 6}}, 0.006, 41, 220},
    };
    for (const Case& c : cases) {
        uint32_t hist[256] = {};
        for (const auto& [v, n] : c.counts)
            hist[v] += n;
        uint8_t table[256];
        const LevelsCut cut = FindLevelsCut(hist, c.fraction, c.fraction, table);
        // The cut may come back swapped, so the bounds are compared as min and max.
        EXPECT_EQ(cut.lo, std::min(c.lo, c.hi)) << c.name;
        EXPECT_EQ(cut.hi, std::max(c.lo, c.hi)) << c.name;
        uint8_t expected[256];
        BuildLevelsTable(cut.lo, cut.hi, expected);
        // The table FindLevelsCut fills must equal the one BuildLevelsTable makes for the same
        // cut.
        EXPECT_EQ(std::memcmp(table, expected, 256), 0) << c.name;
    }
}

TEST(LevelsCut, TableStretchesTheBandWithHalfUpRounding)
{
    uint8_t t[256];
    BuildLevelsTable(100, 150, t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[100], 0);
    // (110 - 100) * 255 / 50 = 51 exactly.
    EXPECT_EQ(t[110], 51);
    EXPECT_EQ(t[150], 255);
    EXPECT_EQ(t[255], 255);

    // A band of zero width gives the identity table rather than a division by zero.
    BuildLevelsTable(40, 40, t);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(t[v], v);

    // Every band: entries agree with exact rational rounding of k * 255 / (hi - lo),
    // except at exact halves, where repeated addition may land on either side.
    for (int lo = 0; lo < 255; lo += 7)
        for (int hi = lo + 1; hi < 256; hi += 3) {
            BuildLevelsTable(lo, hi, t);
            const int d = hi - lo;
            for (int v = 0; v < 256; ++v) {
                SCOPED_TRACE(std::to_string(lo) + ".." + std::to_string(hi) + " v " + std::to_string(v));
                if (v < lo) {
                    ASSERT_EQ(t[v], 0);
                } else if (v > hi) {
                    ASSERT_EQ(t[v], 255);
                } else {
                    const int k = v - lo;
                    const int twice = 2 * k * 255 + d;  // 2 * (k * 255 / d + 0.5) * d
                    const int exact = twice / (2 * d);
                    // The remainder is zero only when k * 255 / d ends in exactly .5; then one
                    // lower is also accepted.
                    if (twice % (2 * d) == 0)
                        ASSERT_TRUE(t[v] == exact || t[v] == exact - 1);
                    else
                        ASSERT_EQ(t[v], exact);
                }
            }
        }
}

// Mode 1 cuts each channel on its own histogram. Each channel holds every value from 100 to 150
// exactly 1000 times, so each gets the narrow band's cut and the same table.
TEST(AutoLevels, NarrowBandIsStretchedPerChannel)
{
    // 51 values 100..150, each 1000 times in each channel, arranged differently per channel.
    CDibImage page;
    page.Create(1000, 51);
    for (int y = 0; y < 51; ++y)
        for (int x = 0; x < 1000; ++x) {
            uint8_t* p = page.Row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(100 + y);
            p[1] = static_cast<uint8_t>(150 - y);
            p[2] = static_cast<uint8_t>(100 + (x + y) % 51);
        }
    uint8_t table[256];
    BuildLevelsTable(100, 150, table);
    const CDibImage expected = MapPixels(page, [&](uint8_t* p) {
        for (int c = 0; c < 3; ++c)
            p[c] = table[p[c]];
    });
    ASSERT_EQ(page.AutoLevels(1), 1);
    EXPECT_TRUE(test::SameBlock(page, expected));
    // Blue in row 10 is 100 + 10 = 110, which maps to 51.
    EXPECT_EQ(page.Row(10)[0], 51);  // 110 -> 51
}

// One value per channel gives a cut of equal bounds, and equal bounds give the identity table, so
// nothing changes.
TEST(AutoLevels, UniformPageIsUnchangedInEveryMode)
{
    const CDibImage page = test::Uniform(6, 5, 40, 120, 200);
    for (int mode = 1; mode <= 4; ++mode) {
        CDibImage got(page);
        EXPECT_EQ(got.AutoLevels(mode), 1) << mode;
        EXPECT_TRUE(test::SameBlock(got, page)) << mode;
    }
}

// Modes 3 and 4 build one table from the mean of the three channels and apply it to all of them,
// so equal channels stay equal while the contrast still changes.
TEST(AutoLevels, ContrastModesKeepGreyPixelsGrey)
{
    CDibImage page = test::Random(23, 17, 99);
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x) {
            uint8_t* p = page.Row(y) + 3 * x;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(60 + p[0] / 3);
        }
    for (int mode : {3, 4}) {
        CDibImage got(page);
        ASSERT_EQ(got.AutoLevels(mode), 1);
        EXPECT_EQ(got.IsGreyImage(), 1) << mode;
        EXPECT_FALSE(test::SamePixels(got, page)) << mode;
    }
}

// Straightforward reading of the histogram rules: full cumulative arrays, then scans.
LevelsCut ReferenceCut(const std::array<uint32_t, 256>& hist, double fraction)
{
    int64_t n = 0;
    for (uint32_t c : hist)
        n += c;
    // 64-bit sums keep large counts from overflowing.
    const int64_t target = static_cast<int64_t>(std::floor(n * fraction + 0.5));
    int64_t below[256], above[256];
    int64_t run = 0;
    for (int k = 0; k < 256; ++k)
        below[k] = (run += hist[k]);
    run = 0;
    for (int v = 255; v >= 0; --v)
        above[v] = (run += hist[v]);
    LevelsCut cut{0, 255};
    for (int k = 0; k <= 254; ++k)
        if (std::llabs(below[k] - target) < std::llabs(below[k + 1] - target)) {
            cut.lo = k + 1;
            break;
        }
    for (int v = 255; v >= 1; --v)
        if (std::llabs(above[v] - target) < std::llabs(above[v - 1] - target)) {
            cut.hi = v - 1;
            break;
        }
    if (cut.hi < cut.lo)
        std::swap(cut.lo, cut.hi);
    return cut;
}

TEST(AutoLevels, MatchesStraightforwardHistogramsOnOddPages)
{
    // Indexed by mode, so entry 0 is never used: modes 1 and 3 cut at 0.006, mode 2 at 0.001 and
    // mode 4 at 0.0001.
    const double fractions[] = {0, 0.006, 0.001, 0.006, 0.0001};
    const int sizes[][2] = {{2, 2}, {2, 3}, {17, 9}, {101, 75}, {64, 200}};
    for (const auto& size : sizes) {
        // Squeeze random bytes into a band so that the cut points are interior.
        CDibImage page = test::Random(size[0], size[1], 4242u + size[0]);
        for (int y = 0; y < page.Height(); ++y)
            for (int i = 0; i < 3 * page.Width(); ++i)
                page.Row(y)[i] = static_cast<uint8_t>(30 + page.Row(y)[i] * (i % 3 + 1) / 5);
        MarkPadding(page);
        for (int mode = 1; mode <= 4; ++mode) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " on " + SizeName(size));
            std::array<std::array<uint32_t, 256>, 3> hist{};
            std::array<std::array<uint8_t, 256>, 3> tables{};
            for (int y = 0; y < page.Height(); ++y)
                for (int x = 0; x < page.Width(); ++x) {
                    const uint8_t* p = page.Row(y) + 3 * x;
                    // Modes 1 and 2 keep a histogram per channel; modes 3 and 4 keep one of the
                    // integer mean of the three bytes.
                    if (mode <= 2)
                        for (int c = 0; c < 3; ++c)
                            ++hist[c][p[c]];
                    else
                        ++hist[0][(p[0] + p[1] + p[2]) / 3];
                }
            for (int c = 0; c < (mode <= 2 ? 3 : 1); ++c) {
                const LevelsCut cut = ReferenceCut(hist[c], fractions[mode]);
                BuildLevelsTable(cut.lo, cut.hi, tables[c].data());
            }
            if (mode > 2)
                tables[1] = tables[2] = tables[0];
            const CDibImage expected = MapPixels(page, [&](uint8_t* p) {
                for (int c = 0; c < 3; ++c)
                    p[c] = tables[c][p[c]];
            });
            CDibImage got(page);
            ASSERT_EQ(got.AutoLevels(mode), 1);
            EXPECT_TRUE(test::SameBlock(got, expected));
        }
    }
}

// Per channel, exactly in the order of the definition: float coefficients,
// double sums and terms, a residual array, then the stretch.
void ReferenceRemoveShadow(CDibImage& img)
{
    const int w = img.Width(), h = img.Height();
    for (int c = 0; c < 3; ++c) {
        auto v = [&](int i, int x) { return static_cast<double>(img.Row(i)[3 * x + c]); };
        std::vector<float> s(w), t(w), S(h), T(h);
        // With h odd, h / 2 ends in .5 and never equals a row; with h even, the other rows still
        // count, so for any h of at least 1 the denominator is above zero.
        const float b = static_cast<float>(h) / 2.0f;
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int i = 0; i < h; ++i)
                sum += v(i, x);
            const double m = sum / h;
            double num = 0, den = 0;
            for (int i = 0; i < h; ++i) {
                num += (i - static_cast<double>(b)) * (v(i, x) - m);
                den += (i - static_cast<double>(b)) * (i - static_cast<double>(b));
            }
            // The float casts matter: the tests expect the same bytes, and double throughout could
            // round differently.
            s[x] = static_cast<float>(num / den);
            t[x] = static_cast<float>(m - static_cast<double>(b) * s[x]);
        }
        const float B = static_cast<float>(w) / 2.0f;
        for (int i = 0; i < h; ++i) {
            std::vector<double> f(w);
            double sum = 0;
            for (int x = 0; x < w; ++x) {
                f[x] = static_cast<double>(i) * s[x] + t[x];
                sum += f[x];
            }
            const double M = sum / w;
            double num = 0, den = 0;
            for (int x = 0; x < w; ++x) {
                num += (x - static_cast<double>(B)) * (f[x] - M);
                den += (x - static_cast<double>(B)) * (x - static_cast<double>(B));
            }
            S[i] = static_cast<float>(num / den);
            T[i] = static_cast<float>(M - static_cast<double>(B) * S[i]);
        }
        std::vector<int> r(static_cast<size_t>(w) * h);
        int rmin = std::numeric_limits<int>::max(), rmax = std::numeric_limits<int>::min();
        for (int i = 0; i < h; ++i)
            for (int x = 0; x < w; ++x) {
                // trunc rounds toward zero, for negative residuals too.
                const int res = static_cast<int>(std::trunc(v(i, x) - (static_cast<double>(x) * S[i] + T[i])));
                r[static_cast<size_t>(i) * w + x] = res;
                rmin = std::min(rmin, res);
                rmax = std::max(rmax, res);
            }
        // Equal residuals give k = 0, so every byte becomes 0; this is how a single pixel turns
        // black.
        const float k = rmax == rmin ? 0.0f : 255.0f / static_cast<float>(rmax - rmin);
        for (int i = 0; i < h; ++i)
            for (int x = 0; x < w; ++x)
                img.Row(i)[3 * x + c] =
                    static_cast<uint8_t>(std::floor(static_cast<double>(r[static_cast<size_t>(i) * w + x] - rmin) * k));
    }
}

TEST(RemoveShadow, LinearRampAcrossThePageBecomesZero)
{
    CDibImage page;
    page.Create(100, 37);
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x) {
            uint8_t* p = page.Row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(10 + x);
            p[1] = static_cast<uint8_t>(120 + x);
            p[2] = static_cast<uint8_t>(200 - x);
        }
    ASSERT_EQ(page.RemoveShadow(), 1);
    // Each channel is exactly linear in x, so the fitted plane matches it, the residuals are
    // equal, and every byte becomes 0.
    EXPECT_TRUE(test::SamePixels(page, test::Uniform(100, 37, 0, 0, 0)));
}

TEST(RemoveShadow, SinglePixelBecomesBlack)
{
    CDibImage page = test::Uniform(1, 1, 12, 200, 99);
    ASSERT_EQ(page.RemoveShadow(), 1);
    EXPECT_TRUE(test::SamePixels(page, test::Uniform(1, 1, 0, 0, 0)));
}

TEST(RemoveShadow, LightingGradientIsFlattenedAndInkStretched)
{
    // Paper darkening towards one corner with a dark bar: the bar ends at 0, the
    // paper near the top of the range in every channel, whatever the cast.
    CDibImage page;
    page.Create(60, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool ink = x >= 25 && x < 35;
            uint8_t* p = page.Row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(ink ? 20 : 150 + x / 2 + y);
            p[1] = static_cast<uint8_t>(ink ? 25 : 160 + x / 2 + y);
            p[2] = static_cast<uint8_t>(ink ? 30 : 120 + x / 2 + y);
        }
    CDibImage expected(page);
    ReferenceRemoveShadow(expected);
    ASSERT_EQ(page.RemoveShadow(), 1);
    EXPECT_TRUE(test::SamePixels(page, expected));
    for (int c = 0; c < 3; ++c) {
        int lo = 255, hi = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                lo = std::min<int>(lo, page.Row(y)[3 * x + c]);
                hi = std::max<int>(hi, page.Row(y)[3 * x + c]);
            }
        EXPECT_EQ(lo, 0) << c;
        // The top may stop at 254 because the stretch floors a product with a float factor, which
        // can fall just short of 255.
        EXPECT_GE(hi, 254) << c;
    }
}

TEST(RemoveShadow, MatchesStraightforwardDefinitionOnOddPages)
{
    // Pages one pixel wide or high exercise both fits with a single column or a single row.
    const int sizes[][2] = {{1, 1}, {1, 7}, {9, 1}, {2, 3}, {17, 9}, {101, 75}};
    for (const auto& size : sizes) {
        const CDibImage page = MarkedRandom(size[0], size[1], 808u + size[0] * 3u + size[1]);
        CDibImage expected(page);
        ReferenceRemoveShadow(expected);
        CDibImage got(page);
        ASSERT_EQ(got.RemoveShadow(), 1);
        EXPECT_TRUE(test::SameBlock(got, expected)) << SizeName(size);
    }
}

TEST(ColourOps, FailuresLeaveThePageUnchanged)
{
    const std::vector<std::pair<const char*, std::function<int(CDibImage&)>>> ops = {
        {"grey", [](CDibImage& p) { return p.ToGrey(); }},
        {"swap", [](CDibImage& p) { return p.SwapRedBlue(); }},
        {"levels", [](CDibImage& p) { return p.AutoLevels(1); }},
        {"contrast levels", [](CDibImage& p) { return p.AutoLevels(3); }},
        {"shadow", [](CDibImage& p) { return p.RemoveShadow(); }},
    };
    // Each operation must refuse an empty page and a 9 x 4 eight-bit page without changing them.
    for (const auto& [name, run] : ops)
        test::ExpectRefusesEmptyAndEightBit(name, run, EightBitPage(9, 4));
    CDibImage empty;
    // Negate works on eight-bit pages, so only the empty case is checked: it returns 0 and still
    // has no block.
    EXPECT_EQ(empty.Negate(), 0);
    EXPECT_FALSE(empty.HasBlock());
}

TEST(AutoLevels, RefusesThinPagesAndUnknownModes)
{
    struct Case {
        int w, h, mode;
    };
    // Widths or heights of 1 are refused in any mode, and modes 0, 5 and -1 are refused on a 6 x 6
    // page; each returns 0 and leaves the block as it was.
    const Case cases[] = {{1, 5, 1}, {5, 1, 3}, {1, 1, 2}, {6, 6, 0}, {6, 6, 5}, {6, 6, -1}};
    for (const Case& c : cases) {
        const CDibImage page = MarkedRandom(c.w, c.h, 3);
        CDibImage got(page);
        EXPECT_EQ(got.AutoLevels(c.mode), 0) << c.w << "x" << c.h << " mode " << c.mode;
        EXPECT_TRUE(test::SameBlock(got, page));
    }
}
