/*
 * Checks the tone operations of CDibImage and the lookup tables behind them. The first tests pin
 * the table functions (brightness, contrast and gamma columns, Bézier evaluation and sampling, the
 * curve table) to exact formulas and sample values. The later tests run each page operation on
 * random pages whose row padding carries a marker. Each result is compared with MapBytes, a plain
 * per-byte lookup, so a skipped byte or a write into padding shows. AllowWideKernels switches the
 * wide kernel on and off and is restored afterwards. Refusal tests expect a failed call to leave
 * the page as it was.
 */
#include "image/tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/cpu_dispatch.h"
#include "image/dib_image.h"
#include "page_checks.h"
#include "test_pages.h"

using namespace tintora;
using test::EightBitPage;
using test::MarkedRandom;
using test::MarkPadding;

namespace {

// Padding bytes get a marker so that an operation writing past 3 * width shows.

// Each pixel byte through `f`; padding and everything else as it was.
CDibImage MapBytes(const CDibImage& src, const std::function<uint8_t(uint8_t)>& f)
{
    // Copying src first keeps padding and everything past the pixels as they were. Only the first
    // 3 * width bytes of each row go through f, so an operation that touched padding no longer
    // matches.
    CDibImage out(src);
    for (int y = 0; y < out.Height(); ++y)
        for (int i = 0; i < 3 * out.Width(); ++i)
            out.Row(y)[i] = f(out.Row(y)[i]);
    return out;
}

// The array starts zeroed, so any entry BuildCurveTable skipped would read 0 rather than stale
// data.
std::array<uint8_t, 256> Curve(int y1, int y2)
{
    std::array<uint8_t, 256> t{};
    BuildCurveTable(y1, y2, t.data());
    return t;
}

// 101 pixels make rows of 303 bytes: four 64-byte steps of the wide lookup and a tail.
constexpr int kSizes[][2] = {{1, 1}, {2, 3}, {17, 9}, {21, 2}, {22, 2}, {101, 75}};

}  // namespace

TEST(ToneTables, TellingValues)
{
    // One table function at one level, with its expected outputs at the six inputs listed in
    // inputs.
    struct Case {
        const char* name;
        uint8_t (*table)(int, int);
        int level;
        std::array<int, 6> expected;  // v = 0, 1, 64, 128, 192, 255
    };
    const Case cases[] = {
        {"brightness", BrightnessValue, 50, {0, 0, 32, 64, 96, 127}},
        {"brightness", BrightnessValue, 150, {0, 1, 96, 192, 255, 255}},
        {"contrast", ContrastValue, 50, {64, 65, 96, 128, 160, 191}},
        {"contrast", ContrastValue, 150, {0, 0, 32, 128, 224, 255}},
        {"contrast", ContrastValue, 200, {0, 0, 0, 128, 255, 255}},
        {"gamma", GammaValue, 50, {0, 16, 128, 181, 221, 255}},
        {"gamma", GammaValue, 150, {0, 0, 32, 91, 167, 255}},
        {"gamma", GammaValue, 200, {0, 0, 16, 64, 145, 255}},
    };
    const int inputs[] = {0, 1, 64, 128, 192, 255};
    // The value functions are read only after BuildToneTables has run, so every case below sees
    // built tables.
    BuildToneTables();
    for (const Case& c : cases)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(c.table(inputs[k], c.level), c.expected[k])
                << c.name << " level " << c.level << " v " << inputs[k];
}

TEST(ToneTables, EveryEntryFollowsItsRule)
{
    // Every level from 0 to 200 and every byte value are checked, covering both ends that the
    // clamping tests later rely on.
    for (int level = 0; level <= 200; ++level) {
        uint8_t bc[256], cc[256], gc[256];
        BrightnessColumn(level, bc);
        ContrastColumn(level, cc);
        GammaColumn(level, gc);
        for (int v = 0; v < 256; ++v) {
            SCOPED_TRACE("level " + std::to_string(level) + " v " + std::to_string(v));
            // Worked: v 64 at level 50 gives floor(3200 / 100.0) = 32, the brightness entry in
            // TellingValues. At level 200, v 200 gives 400, capped to 255.
            const int bright = std::min(255, static_cast<int>(std::floor(v * level / 100.0)));
            // trunc goes toward zero, so negative offsets round up. Level 50 and v 1 give
            // trunc(-63.5) = -63, plus 128 is 65, the second contrast entry in TellingValues. v 0
            // gives -64 + 128 = 64.
            const int contrast = std::clamp(static_cast<int>(std::trunc(level * (v - 128) / 100.0)) + 128, 0, 255);
            ASSERT_EQ(BrightnessValue(v, level), bright);
            ASSERT_EQ(ContrastValue(v, level), contrast);
            // Gamma is 255 * (v / 255)^(level / 100) rounded half up; the table's
            // own formula may round a hair differently, never by a whole step.
            const double ideal = level == 0 ? 255.0 : 255.0 * std::pow(v / 255.0, level / 100.0);
            // The extra 1e-9 lets a value lying exactly halfway between two steps land on either
            // side without failing.
            ASSERT_NEAR(GammaValue(v, level), ideal, 0.5 + 1e-9);
            // Each column builder must agree, entry for entry, with the single-value function at
            // the same level.
            ASSERT_EQ(bc[v], BrightnessValue(v, level));
            ASSERT_EQ(cc[v], ContrastValue(v, level));
            ASSERT_EQ(gc[v], GammaValue(v, level));
        }
    }
}

TEST(ToneTables, NeutralAndExtremeColumns)
{
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(BrightnessValue(v, 100), v);
        EXPECT_EQ(ContrastValue(v, 100), v);
        EXPECT_EQ(GammaValue(v, 100), v);
        EXPECT_EQ(BrightnessValue(v, 0), 0);
        // At level 0 every offset from 128 is multiplied by zero, so every byte lands on 128.
        EXPECT_EQ(ContrastValue(v, 0), 128);
        EXPECT_EQ(GammaValue(v, 0), 255) << v;  // 0^0 counts as 1
        // Level 200 doubles each byte and caps at 255: 127 gives 254, 128 gives 255.
        EXPECT_EQ(BrightnessValue(v, 200), std::min(255, 2 * v));
    }
}

TEST(Bezier, DeCasteljauMatchesBernsteinForm)
{
    // The middle controls lie outside 0..255, so intermediate points must not be clamped during
    // evaluation.
    const int c[4] = {0, -39, 293, 255};
    for (double t : {0.0, 0.125, 0.3, 0.5, 0.77, 0.99609375, 1.0}) {
        const double u = 1.0 - t;
        // The Bernstein form of the cubic is written out independently of BezierValue and serves
        // as the reference.
        const double bern = u * u * u * c[0] + 3 * u * u * t * c[1] + 3 * u * t * t * c[2] + t * t * t * c[3];
        EXPECT_NEAR(BezierValue(3, c, t), bern, 1e-9) << t;
    }
    const int line[2] = {10, 30};
    // Degree 1 is linear interpolation: 10 + 0.25 * (30 - 10) = 15.
    EXPECT_DOUBLE_EQ(BezierValue(1, line, 0.25), 15.0);
    const int point[1] = {42};
    // Degree 0 has a single control and returns it for any t.
    EXPECT_DOUBLE_EQ(BezierValue(0, point, 0.6), 42.0);
}

TEST(Bezier, SampleStepsByOneOverCountAndRoundsHalfUp)
{
    // A line from 0 to 300 sampled 3 times: t = 0, 1/3, 2/3 (never 1).
    const int line[2] = {0, 300};
    int out[3];
    // Samples sit at t = i / count, so count 3 gives t = 0, 1/3 and 2/3, which map to 0, 100 and
    // 200.
    SampleBezier(1, line, 3, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 100);
    EXPECT_EQ(out[2], 200);
    // 0.5 rounds up, -0.5 rounds up to 0.
    const int halves[2] = {1, 0};
    int two[2];
    // From 1 to 0 over two samples: t = 0 gives 1, and t = 0.5 gives 0.5, which rounds up to 1.
    SampleBezier(1, halves, 2, two);
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(two[1], 1);
    const int neg[2] = {0, -2};
    int four[4];
    // From 0 to -2 over four samples: t = 0.25 gives -0.5, which rounds up to 0 (not away from
    // zero). t = 0.5 gives exactly -1.
    SampleBezier(1, neg, 4, four);
    EXPECT_EQ(four[1], 0);  // -0.5
    EXPECT_EQ(four[2], -1);
}

TEST(CurveTable, TellingTables)
{
    struct Case {
        int y1, y2;
        std::array<int, 7> expected;  // index 0, 32, 64, 128, 192, 224, 255
    };
    const Case cases[] = {
        {0, 255, {0, 11, 40, 128, 215, 244, 255}},
        {-39, 293, {0, 1, 29, 127, 226, 253, 255}},
        {0, 100, {0, 5, 18, 69, 150, 200, 253}},
        {155, 255, {0, 55, 105, 186, 237, 250, 255}},
    };
    const int at[] = {0, 32, 64, 128, 192, 224, 255};
    for (const Case& c : cases) {
        // Curve takes the two inner values. Each table is read only at the fixed indexes in at.
        const auto t = Curve(c.y1, c.y2);
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(t[at[k]], c.expected[k]) << c.y1 << "," << c.y2 << " index " << at[k];
    }
}

TEST(CurveTable, StraightControlsGiveTheScaledRampNotTheIdentity)
{
    const auto t = Curve(85, 170);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t[i], static_cast<int>(std::floor(255.0 * i / 256.0 + 0.5))) << i;
    // Worked: 255 * 192 / 256 = 191.25 rounds to 191, and 255 * 255 / 256 ≈ 254.004 rounds to 254,
    // so the last entry stops short of 255.
    EXPECT_EQ(t[192], 191);
    EXPECT_EQ(t[255], 254);
}

TEST(CurveTable, ControlsOutsideTheByteRangeStayMonotoneAndClamped)
{
    // Far outside: the raw curve overshoots below 0 and above 255 before clamping.
    const auto t = Curve(-400, 700);
    // The ends stay pinned at 0 and 255, and each entry must be at least its left neighbour.
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 255);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(t[i], t[i - 1]) << i;
    // -39 and 293 give an S shape: entries below the middle come out darker and entries above it
    // brighter.
    const auto s = Curve(-39, 293);
    EXPECT_LT(s[64], 64);
    EXPECT_GT(s[192], 192);
}

TEST(ToneOps, MatchStraightforwardPerByteLookupOnOddPages)
{
    struct Op {
        std::string name;
        std::function<int(CDibImage&)> run;
        std::function<uint8_t(uint8_t)> expect;
    };
    // The curve op is expected to feed only its second and fourth arguments to the table:
    // ApplyCurve(10, -39, 200, 293) must equal Curve(-39, 293).
    const auto curve = Curve(-39, 293);
    std::array<uint8_t, 256> custom{};
    for (int i = 0; i < 256; ++i)
        custom[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
    const std::vector<Op> ops = {
        {"brightness 37", [](CDibImage& p) { return p.AdjustBrightness(37); },
         [](uint8_t v) { return static_cast<uint8_t>(v * 37 / 100); }},
        {"brightness 163", [](CDibImage& p) { return p.AdjustBrightness(163); },
         [](uint8_t v) { return static_cast<uint8_t>(std::min(255, v * 163 / 100)); }},
        {"contrast 71", [](CDibImage& p) { return p.AdjustContrast(71); },
         [](uint8_t v) { return ContrastValue(v, 71); }},
        {"contrast 180", [](CDibImage& p) { return p.AdjustContrast(180); },
         [](uint8_t v) { return ContrastValue(v, 180); }},
        {"gamma 40", [](CDibImage& p) { return p.AdjustGamma(40); }, [](uint8_t v) { return GammaValue(v, 40); }},
        {"gamma 199", [](CDibImage& p) { return p.AdjustGamma(199); }, [](uint8_t v) { return GammaValue(v, 199); }},
        {"curve", [](CDibImage& p) { return p.ApplyCurve(10, -39, 200, 293); }, [&](uint8_t v) { return curve[v]; }},
        {"table", [&](CDibImage& p) { return p.ApplyTable(custom.data()); }, [&](uint8_t v) { return custom[v]; }},
    };
    // Both roads: the processor's wide byte-table kernel where it has one, and the plain loop.
    struct WideKernels {
        // The destructor turns wide kernels back on even when an ASSERT leaves the test early, so
        // later tests do not silently run only the plain loop.
        ~WideKernels() { AllowWideKernels(true); }
    } restore;
    for (const bool wide : {true, false}) {
        // With false, the plain per-byte loop runs even where a wide kernel exists. With true, the
        // wide kernel runs where the processor has one.
        AllowWideKernels(wide);
        for (const auto& size : kSizes) {
            // The seed depends on the width, so each size gets different bytes while staying
            // repeatable.
            const CDibImage page = MarkedRandom(size[0], size[1], 1000u + size[0]);
            for (const Op& op : ops) {
                SCOPED_TRACE(op.name + " on " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                             (wide ? " wide" : " plain"));
                // Each op works on its own copy, so one op's result never becomes the next op's
                // input.
                CDibImage got(page);
                // Every tone op returns 1 on success.
                ASSERT_EQ(op.run(got), 1);
                // The reference is MapBytes of the untouched page, so padding must still match the
                // marked original.
                EXPECT_TRUE(test::SameBlock(got, MapBytes(page, op.expect)));
            }
        }
    }
}

TEST(ToneOps, LevelZeroPagesAreBlackWhiteOrMidGrey)
{
    // Each case names a page operation by member pointer and the grey value that operation must
    // leave on every pixel at level 0.
    struct Case {
        const char* name;
        int (CDibImage::*op)(int);
        int value;
    };
    const Case cases[] = {
        {"brightness", &CDibImage::AdjustBrightness, 0},
        {"gamma", &CDibImage::AdjustGamma, 255},
        {"contrast", &CDibImage::AdjustContrast, 128},
    };
    for (const Case& c : cases) {
        CDibImage page = test::Gradient(7, 5);
        // At level 0, brightness multiplies by zero, gamma raises to the power zero, and contrast
        // flattens everything onto 128.
        ASSERT_EQ((page.*c.op)(0), 1) << c.name;
        EXPECT_TRUE(test::SamePixels(page, test::Uniform(7, 5, c.value, c.value, c.value))) << c.name;
    }
}

TEST(ToneOps, NeutralLevelsLeaveEveryByteAlone)
{
    const CDibImage page = MarkedRandom(17, 9, 7);
    // Every op is at its neutral setting, so the result must match the page byte for byte, padding
    // included.
    const std::vector<std::pair<const char*, std::function<int(CDibImage&)>>> ops = {
        {"brightness", [](CDibImage& p) { return p.AdjustBrightness(100); }},
        {"contrast", [](CDibImage& p) { return p.AdjustContrast(100); }},
        {"gamma", [](CDibImage& p) { return p.AdjustGamma(100); }},
        {"highlight", [](CDibImage& p) { return p.AdjustHighlight(100, 0); }},
        {"curve 0,0,255,255", [](CDibImage& p) { return p.ApplyCurve(0, 0, 255, 255); }},
        {"curve 0,0,0,0", [](CDibImage& p) { return p.ApplyCurve(0, 0, 0, 0); }},
    };
    for (const auto& [name, run] : ops) {
        CDibImage got(page);
        EXPECT_EQ(run(got), 1) << name;
        EXPECT_TRUE(test::SameBlock(got, page)) << name;
    }
}

TEST(ToneOps, CurveNeutralityNeedsBothPointsOnTheDiagonalEnds)
{
    const CDibImage page = MarkedRandom(17, 9, 8);
    // Both settings below have 0 and 255 as their second and fourth values, yet only (0, 0, 255,
    // 255) is neutral. Neutrality depends on all four values, not just on the pair that picks the
    // table.
    const auto sCurve = Curve(0, 255);
    // (0, 0, 0, 255) and (1, 0, 255, 255) are not neutral: both apply the S-curve.
    for (const auto& p : std::vector<std::array<int, 4>>{{0, 0, 0, 255}, {1, 0, 255, 255}}) {
        CDibImage got(page);
        ASSERT_EQ(got.ApplyCurve(p[0], p[1], p[2], p[3]), 1);
        EXPECT_TRUE(test::SameBlock(got, MapBytes(page, [&](uint8_t v) { return sCurve[v]; })))
            << p[0] << "," << p[1] << "," << p[2] << "," << p[3];
    }
}

TEST(ToneOps, HighlightTouchesOnlyPixelsAboveThreeTimesTheThreshold)
{
    struct Case {
        std::array<uint8_t, 3> in;  // blue, green, red
        std::array<uint8_t, 3> out;
    };
    // level 150, threshold 190: the sum must exceed 570.
    const Case cases[] = {
        {{190, 190, 190}, {190, 190, 190}}, {{191, 190, 190}, {255, 255, 255}}, {{190, 190, 191}, {255, 255, 255}},
        {{250, 250, 10}, {250, 250, 10}},   {{255, 255, 61}, {255, 255, 91}},   {{0, 0, 0}, {0, 0, 0}},
    };
    CDibImage page;
    // std::size(cases) is 6, so each case becomes one pixel column of a 6 by 2 page and is checked
    // on both rows.
    page.Create(static_cast<int>(std::size(cases)), 2);
    MarkPadding(page);
    for (size_t i = 0; i < std::size(cases); ++i)
        for (int y = 0; y < 2; ++y)
            std::memcpy(page.Row(y) + 3 * i, cases[i].in.data(), 3);
    CDibImage expected(page);
    for (size_t i = 0; i < std::size(cases); ++i)
        for (int y = 0; y < 2; ++y)
            std::memcpy(expected.Row(y) + 3 * i, cases[i].out.data(), 3);
    // Worked: 191 + 190 + 190 = 571 exceeds 570, so each channel becomes min(255, v * 150 / 100).
    // 191 gives 286 and 190 gives 285, both capped to 255, and 255, 255, 61 gives 255, 255, 91.
    // Sums of exactly 570 or of 510 are left alone.
    ASSERT_EQ(page.AdjustHighlight(150, 190), 1);
    EXPECT_TRUE(test::SameBlock(page, expected));
}

TEST(ToneOps, HighlightMatchesStraightforwardDefinitionOnOddPages)
{
    // Threshold -5 gives 3 * -5 = -15, below any pixel sum, so every pixel changes. Threshold 255
    // needs a sum above 765, which no pixel reaches, so nothing changes. Level 0 blackens every
    // pixel above its threshold.
    const int settings[][2] = {{150, 190}, {60, 100}, {200, 0}, {0, 128}, {130, -5}, {170, 255}};
    for (const auto& size : kSizes) {
        const CDibImage page = MarkedRandom(size[0], size[1], 77u * size[1]);
        for (const auto& s : settings) {
            SCOPED_TRACE(std::to_string(s[0]) + "/" + std::to_string(s[1]) + " on " + std::to_string(size[0]) + "x" +
                         std::to_string(size[1]));
            CDibImage expected(page);
            for (int y = 0; y < page.Height(); ++y)
                for (int x = 0; x < page.Width(); ++x) {
                    uint8_t* p = expected.Row(y) + 3 * x;
                    // The reference uses a strict greater-than against 3 * threshold, then scales
                    // each channel by level / 100 with integer division and caps at 255.
                    if (p[0] + p[1] + p[2] > 3 * s[1])
                        for (int c = 0; c < 3; ++c)
                            p[c] = static_cast<uint8_t>(std::min(255, p[c] * s[0] / 100));
                }
            CDibImage got(page);
            ASSERT_EQ(got.AdjustHighlight(s[0], s[1]), 1);
            EXPECT_TRUE(test::SameBlock(got, expected));
        }
    }
}

TEST(ToneOps, LevelsOutsideTheTablesAreClampedToItsEnds)
{
    const CDibImage page = MarkedRandom(17, 9, 21);
    // Each tuple holds an operation, a level past the table's ends, and the in-range level that
    // must give the same bytes.
    const std::vector<std::tuple<const char*, int (CDibImage::*)(int), int, int>> cases = {
        {"brightness", &CDibImage::AdjustBrightness, 250, 200},
        {"contrast", &CDibImage::AdjustContrast, 1000, 200},
        {"contrast", &CDibImage::AdjustContrast, -5, 0},
        {"gamma", &CDibImage::AdjustGamma, 201, 200},
        {"gamma", &CDibImage::AdjustGamma, -1, 0},
    };
    for (const auto& [name, op, level, same] : cases) {
        CDibImage a(page), b(page);
        ASSERT_EQ((a.*op)(level), 1) << name << " " << level;
        ASSERT_EQ((b.*op)(same), 1);
        EXPECT_TRUE(test::SameBlock(a, b)) << name << " " << level;
    }
    // Highlight level 300 must act exactly like 200.
    CDibImage a(page), b(page);
    ASSERT_EQ(a.AdjustHighlight(300, 100), 1);
    ASSERT_EQ(b.AdjustHighlight(200, 100), 1);
    EXPECT_TRUE(test::SameBlock(a, b));
}

TEST(ToneOps, FailuresLeaveThePageUnchanged)
{
    // The table's contents do not matter, since the op only has to be refused.
    const uint8_t table[256] = {};
    // The neutral levels are listed too: brightness 100 and contrast 100 must also return 0 on
    // these pages rather than pass as no-ops.
    const std::vector<std::pair<const char*, std::function<int(CDibImage&)>>> ops = {
        {"brightness", [](CDibImage& p) { return p.AdjustBrightness(120); }},
        {"brightness 100", [](CDibImage& p) { return p.AdjustBrightness(100); }},
        {"contrast", [](CDibImage& p) { return p.AdjustContrast(120); }},
        {"contrast 100", [](CDibImage& p) { return p.AdjustContrast(100); }},
        {"gamma", [](CDibImage& p) { return p.AdjustGamma(120); }},
        {"highlight", [](CDibImage& p) { return p.AdjustHighlight(120, 10); }},
        {"curve", [](CDibImage& p) { return p.ApplyCurve(0, 0, 0, 255); }},
        {"table", [&](CDibImage& p) { return p.ApplyTable(table); }},
    };
    for (const auto& [name, run] : ops)
        test::ExpectRefusesEmptyAndEightBit(name, run, EightBitPage(9, 4));

    const CDibImage page = MarkedRandom(5, 3, 2);
    // A negative brightness level is refused rather than clamped to 0, unlike the contrast and
    // gamma cases above, and the page must stay untouched.
    for (int level : {-1, -100}) {
        CDibImage got(page);
        EXPECT_EQ(got.AdjustBrightness(level), 0);
        EXPECT_TRUE(test::SameBlock(got, page));
    }
}

TEST(ToneOps, NeutralCurveSucceedsEvenOnAnIndexedPage)
{
    // The two neutral curve settings succeed on an indexed page and leave it unchanged, while
    // other ops refuse such pages. On an empty page the same call still returns 0.
    const CDibImage eight = EightBitPage(9, 4);
    CDibImage got(eight);
    EXPECT_EQ(got.ApplyCurve(0, 0, 255, 255), 1);
    EXPECT_EQ(got.ApplyCurve(0, 0, 0, 0), 1);
    EXPECT_TRUE(test::SameBlock(got, eight));
    CDibImage empty;
    EXPECT_EQ(empty.ApplyCurve(0, 0, 0, 0), 0);
}
