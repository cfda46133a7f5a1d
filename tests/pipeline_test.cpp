/*
 * Checks the page enhancement pipeline against its image operations applied one by one. Each test
 * fills a CParaBlock through Apply, runs EnhancePage on a copy of a test page, and compares the
 * result byte for byte with a copy that the CDibImage operations were applied to by hand. Recorder
 * turns the progress, cancel and status callbacks into one token string, so the order of steps,
 * counts and early stops can be checked as text. Other tests pin the step order, out-of-range slot
 * values, rotation, window fitting, and the program-wide CurrentParams resize method.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "image/cpu_dispatch.h"
#include "params/param_block.h"
#include "params/pipeline.h"
#include "scoped_state.h"
#include "test_pages.h"

namespace tintora {
namespace {

using Slots = std::vector<std::pair<ParamIndex, int>>;
using test::PixelAt;

// Writes the pairs in list order, so a slot that appears twice ends with whatever the later
// SetValue leaves.
void Apply(CParaBlock& p, const Slots& slots)
{
    for (const auto& [slot, value] : slots)
        p.SetValue(slot, value);
}

// Records every callback as one token: "S:<text>" for a status, "+" for a
// progress tick, "?" for a cancel question.
struct Recorder {
    // Tokens are joined by single spaces with no trailing space, which is what the expected traces
    // in the status test are written against.
    std::string trace;
    int asks = 0;
    int cancelAt = 0;  // answer non-zero on this question (1-based); 0 never
    // Set in Run to the address of a local that EnhancePage receives as its context, so it only
    // means anything during that call.
    void* context = nullptr;
    // Stays true only while every cancel question arrives with the same context pointer that Run
    // passed in.
    bool contextOk = true;

    // The first token goes in bare and every later one gets a leading space, e.g. "+", "?" becomes
    // "+ ?".
    void Add(const std::string& token) { trace += trace.empty() ? token : " " + token; }

    // skipResize and skipRotate are passed straight through. When status is false an empty
    // StatusSink goes in, which the colour mode test shows also lets EnhancePage do its own colour
    // reduction.
    void Run(const CParaBlock& p, CDibImage& page, bool status, int skipResize = 0, int skipRotate = 0)
    {
        int marker = 0;
        context = &marker;
        // Any step that reports something other than one tick shows up as "bad delta", which holds
        // no '+', so Ticks does not count it and the trace comparison fails.
        const ProgressStep progress = [this](int delta) { Add(delta == 1 ? "+" : "bad delta"); };
        const CancelQuery cancel = [this](void* ctx) {
            contextOk = contextOk && ctx == context;
            Add("?");
            // asks counts every question, including those after the cancel point. Returning 1 on
            // the cancelAt-th question is what the cancel test expects to stop the pipeline.
            return ++asks == cancelAt ? 1 : 0;
        };
        const StatusSink sink = [this](const std::string& text) { Add("S:" + text); };
        EnhancePage(p, page, progress, cancel, &marker, status ? sink : StatusSink{}, skipResize, skipRotate);
    }

    // Counts '+' characters anywhere in the trace. The status texts used here contain none, so the
    // result equals the number of progress ticks.
    int Ticks() const
    {
        int n = 0;
        // Each find restarts one past the last hit, so adjacent '+' characters are each counted
        // once.
        for (size_t i = 0; (i = trace.find('+', i)) != std::string::npos; ++i)
            ++n;
        return n;
    }
};

class Pipeline : public ::testing::Test {
protected:
    // Constructed before and destroyed after each test, so every test in this fixture runs with
    // its own ScopedParams in place.
    const test::ScopedParams params_;
};

TEST_F(Pipeline, DefaultSetChangesNothing)
{
    // Includes a 1x1 page and odd sizes, whose 24-bit rows need padding, so a no-op set has to
    // leave even the padding bytes alone.
    for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {17, 9}, {101, 75}}) {
        const CDibImage original = test::MarkedRandom(w, h, 7u * w + h);
        // A status sink changes which colour work runs, so the default set is tried both with and
        // without one.
        for (bool status : {false, true}) {
            CParaBlock p;
            CDibImage page = original;
            Recorder r;
            r.Run(p, page, status);
            EXPECT_TRUE(test::SameBlock(page, original)) << w << "x" << h << " status " << status;
        }
    }
}

// A page with black and white in its left fifth and a narrow tone range
// elsewhere: automatic levels see a different histogram once the left is cut.
CDibImage ExtremesAtTheLeft()
{
    // 20 columns, so CroppingLeft_P 200 (tenths of a percent, as the whitening test's 100 on 50
    // columns giving 5 shows) removes exactly the four extreme columns x < 4.
    CDibImage page = test::Random(20, 12, 5);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t& v = page.Row(y)[3 * x + c];
                // Left columns alternate 0 and 255 in a checkerboard; the rest are folded into
                // 100..149, so only the left part stretches the histogram to the full range.
                v = x < 4 ? ((x + y) % 2 ? 255 : 0) : static_cast<uint8_t>(100 + v % 50);
            }
    return page;
}

// One ordering rule: the slots to set, a page maker, and two hand-written sequences. The pipeline
// must match right, and right must differ from wrong on that page.
struct OrderCase {
    const char* rule;
    Slots slots;
    CDibImage (*make)();
    void (*right)(CDibImage&);
    void (*wrong)(CDibImage&);  // the same operations in an order the pipeline must not use
};

CDibImage Random20x14()
{
    return test::Random(20, 14, 3);
}
CDibImage Random80x60()
{
    return test::Random(80, 60, 4);
}
CDibImage Random21x15()
{
    return test::Random(21, 15, 6);
}

// The order cases also show how slot values map to calls: Rotate 1 is Rotate(0), 2 is Rotate(1), 3
// is a vertical flip plus a horizontal mirror, and GreyScale 7 is ToGrey then ReduceColours(1, 1,
// 2).
TEST_F(Pipeline, StepOrderOnPagesWhereOrderMatters)
{
    const OrderCase cases[] = {
        {"enlarging comes before sharpening",
         {{ParamIndex::Resize, 150}, {ParamIndex::Sharpen, 3}},
         Random20x14,
         [](CDibImage& p) { p.Resize(150), p.Sharpen(3); },
         [](CDibImage& p) { p.Sharpen(3), p.Resize(150); }},
        {"shrinking comes after sharpening",
         {{ParamIndex::Resize, 50}, {ParamIndex::Sharpen, 3}},
         Random20x14,
         [](CDibImage& p) { p.Sharpen(3), p.Resize(50); },
         [](CDibImage& p) { p.Resize(50), p.Sharpen(3); }},
        {"margins are cut before automatic levels",
         {{ParamIndex::CroppingLeft_P, 200}, {ParamIndex::AutoLevels, 1}},
         ExtremesAtTheLeft,
         [](CDibImage& p) { p.Crop(200, 0, 0, 0, 0), p.AutoLevels(1); },
         [](CDibImage& p) { p.AutoLevels(1), p.Crop(200, 0, 0, 0, 0); }},
        {"margins are cut before enlarging",
         {{ParamIndex::CroppingLeft_P, 150}, {ParamIndex::Resize, 170}},
         Random20x14,
         [](CDibImage& p) { p.Crop(150, 0, 0, 0, 0), p.Resize(170); },
         [](CDibImage& p) { p.Resize(170), p.Crop(150, 0, 0, 0, 0); }},
        {"whitening follows brightness and shrinking",
         {{ParamIndex::CroppingLeft_P, 100},
          {ParamIndex::CroppingTop_P, 100},
          {ParamIndex::FillBlank, 1},
          {ParamIndex::Brightness, 50},
          {ParamIndex::Resize, 50}},
         Random80x60,
         [](CDibImage& p) { p.AdjustBrightness(50), p.Resize(50), p.Crop(100, 100, 0, 0, 1); },
         [](CDibImage& p) { p.Crop(100, 100, 0, 0, 1), p.AdjustBrightness(50), p.Resize(50); }},
        {"rotation follows cutting",
         {{ParamIndex::CroppingLeft_P, 150}, {ParamIndex::Rotate, 1}},
         Random20x14,
         [](CDibImage& p) { p.Crop(150, 0, 0, 0, 0), p.Rotate(0); },
         [](CDibImage& p) { p.Rotate(0), p.Crop(150, 0, 0, 0, 0); }},
        {"rotation follows whitening",
         {{ParamIndex::CroppingLeft_P, 150}, {ParamIndex::FillBlank, 1}, {ParamIndex::Rotate, 2}},
         Random20x14,
         [](CDibImage& p) { p.Crop(150, 0, 0, 0, 1), p.Rotate(1); },
         [](CDibImage& p) { p.Rotate(1), p.Crop(150, 0, 0, 0, 1); }},
        {"colour reduction comes last",
         {{ParamIndex::GreyScale, 7}, {ParamIndex::Brightness, 60}},
         Random20x14,
         [](CDibImage& p) { p.ToGrey(), p.AdjustBrightness(60), p.ReduceColours(1, 1, 2); },
         [](CDibImage& p) { p.ToGrey(), p.ReduceColours(1, 1, 2), p.AdjustBrightness(60); }},
        {"grey conversion comes before the red/blue swap",
         {{ParamIndex::GreyScale, 1}, {ParamIndex::ChangeRGB, 1}},
         Random20x14,
         [](CDibImage& p) { p.ToGrey(), p.SwapRedBlue(); },
         [](CDibImage& p) { p.SwapRedBlue(), p.ToGrey(); }},
        {"the half turn follows cutting",
         {{ParamIndex::Rotate, 3}, {ParamIndex::CroppingLeft_P, 150}, {ParamIndex::CroppingTop_P, 300}},
         Random21x15,
         [](CDibImage& p) { p.Crop(150, 300, 0, 0, 0), p.FlipVertical(), p.MirrorHorizontal(); },
         [](CDibImage& p) { p.FlipVertical(), p.MirrorHorizontal(), p.Crop(150, 300, 0, 0, 0); }},
    };
    for (const OrderCase& c : cases) {
        const CDibImage original = c.make();
        CDibImage right = original, wrong = original, page = original;
        c.right(right);
        c.wrong(wrong);
        // Guards the case itself: if both orders give the same bytes on this page, a pass would
        // prove nothing about the order, so the case stops here.
        ASSERT_FALSE(test::SameBlock(right, wrong)) << c.rule << ": the fixture does not show the order";
        CParaBlock p;
        Apply(p, c.slots);
        // Called with only the set and the page, so no progress, cancel or status callbacks are
        // given.
        EnhancePage(p, page);
        EXPECT_TRUE(test::SameBlock(page, right)) << c.rule;
    }
}

// Highlight, curve, brightness, contrast and gamma run as one composed pass;
// the page must be byte for byte what the operations give one after another,
// over edge levels (neutral, refused, past the tables), thresholds that pass
// every pixel or none, curves, automatic levels splitting the run, and grey,
// colour and 8-bit pages.
TEST_F(Pipeline, ComposedToneStepsEqualTheStepsOneByOne)
{
    // One row per parameter set in the table below. sharpen and resize are non-zero only in the
    // first and last rows, which check the composed pass where it sits between a sharpen and a
    // halving.
    struct Set {
        int highlight, threshold, levels, x1, y1, x2, y2, brightness, contrast, gamma, sharpen, resize;
    };
    const Set sets[] = {
        // highlight thr lv   x1   y1   x2   y2    br   ct   gm  sh  rs
        {100, 190, 0, 0, 0, 0, 0, 120, 130, 80, 5, 50},    // the batch's colour set
        {100, 190, 0, 0, 0, 0, 0, 100, 100, 100, 0, 100},  // all neutral
        {100, 190, 0, 0, 0, 0, 0, 0, 100, 100, 0, 100},
        {100, 190, 0, 0, 0, 0, 0, 1, 255, 0, 0, 100},
        {100, 190, 0, 0, 0, 0, 0, 250, 0, 200, 0, 100},
        {100, 190, 0, 0, 0, 0, 0, -5, 130, 80, 0, 100},  // brightness refused
        {100, 190, 0, 0, 0, 0, 0, 99, 101, -10, 0, 100},
        {150, 190, 0, 0, 0, 0, 0, 100, 100, 100, 0, 100},  // highlight alone
        {150, 190, 0, 0, 0, 0, 0, 120, 130, 80, 0, 100},
        {60, 128, 0, 0, 0, 0, 0, 120, 130, 80, 0, 100},
        {200, 0, 0, 0, 0, 0, 0, 80, 120, 110, 0, 100},    // every pixel but black passes
        {200, 255, 0, 0, 0, 0, 0, 80, 120, 110, 0, 100},  // none passes
        {150, -1, 0, 0, 0, 0, 0, 80, 120, 110, 0, 100},
        {0, 100, 0, 0, 0, 0, 0, 130, 100, 100, 0, 100},
        {-20, 100, 0, 0, 0, 0, 0, 130, 100, 100, 0, 100},
        {300, 100, 0, 0, 0, 0, 0, 100, 300, 100, 0, 100},
        {100, 190, 0, 64, 32, 192, 224, 100, 100, 100, 0, 100},  // curve alone
        {100, 190, 0, 0, 0, 255, 255, 120, 130, 80, 0, 100},     // identity curve
        {150, 170, 0, 10, 200, 240, 30, 120, 130, 80, 0, 100},
        {150, 170, 0, 0, 255, 255, 0, 90, 140, 70, 0, 100},
        {150, 170, 1, 64, 32, 192, 224, 120, 130, 80, 0, 100},  // automatic levels between
        {150, 170, 3, 0, 0, 0, 0, 120, 130, 80, 0, 100},
        {100, 190, 2, 64, 32, 192, 224, 100, 100, 100, 0, 100},
        {150, 170, -1, 64, 32, 192, 224, 120, 130, 80, 0, 100},  // levels refused
        {150, 170, 0, 64, 32, 192, 224, 120, 130, 80, 3, 50},
    };
    // Built from a colour page by ToGrey, so it stays 24-bit while its channels are equal, unlike
    // the 8-bit page in the same list.
    CDibImage grey = test::Random(37, 23, 11);
    grey.ToGrey();
    const CDibImage pages[] = {test::MarkedRandom(37, 23, 10), grey, test::Gradient(64, 9), test::EightBitPage(),
                               test::Random(1, 1, 12)};
    // The expected order is sharpen, highlight, optional automatic levels, curve, brightness,
    // contrast, gamma, resize. AutoLevels is skipped at 0, so a non-zero levels value splits the
    // tone run into two parts.
    for (const Set& s : sets) {
        CParaBlock p;
        Apply(p, {{ParamIndex::Highlight, s.highlight},
                  {ParamIndex::Threshold, s.threshold},
                  {ParamIndex::AutoLevels, s.levels},
                  {ParamIndex::X1, s.x1},
                  {ParamIndex::Y1, s.y1},
                  {ParamIndex::X2, s.x2},
                  {ParamIndex::Y2, s.y2},
                  {ParamIndex::Brightness, s.brightness},
                  {ParamIndex::Contrast, s.contrast},
                  {ParamIndex::Gamma, s.gamma},
                  {ParamIndex::Sharpen, s.sharpen},
                  {ParamIndex::Resize, s.resize}});
        for (const CDibImage& original : pages) {
            CDibImage page = original, expected = original;
            // Sharpen and AutoLevels are only called for non-zero values, while the tone
            // operations are called even with neutral or refused values, so those must be no-ops
            // by themselves.
            if (s.sharpen)
                expected.Sharpen(s.sharpen);
            expected.AdjustHighlight(s.highlight, s.threshold);
            if (s.levels)
                expected.AutoLevels(s.levels);
            expected.ApplyCurve(s.x1, s.y1, s.x2, s.y2);
            expected.AdjustBrightness(s.brightness);
            expected.AdjustContrast(s.contrast);
            expected.AdjustGamma(s.gamma);
            expected.Resize(s.resize);
            // The pipeline reads the same values from p, so any difference comes from composing
            // the tone steps, not from different arguments.
            EnhancePage(p, page);
            EXPECT_TRUE(test::SameBlock(page, expected))
                << "highlight " << s.highlight << "/" << s.threshold << " levels " << s.levels << " curve " << s.x1
                << "," << s.y1 << "," << s.x2 << "," << s.y2 << " tones " << s.brightness << "/" << s.contrast << "/"
                << s.gamma << " on a " << original.Width() << "x" << original.Height() << " page of "
                << original.BitCount() << " bits";
        }
    }
}

// A halving straight after the sharpen runs inside the sharpen's pass; the
// page must be the one the steps give one by one, on both kernel roads, and
// where something lies between them (or the halving is not exact) the steps
// run apart as before.
TEST_F(Pipeline, SharpenAndHalvingInOnePassEqualTheStepsOneByOne)
{
    struct Between {
        const char* what;
        Slots slots;
    };
    // Each entry adds slots that place a step between the sharpen and the halving, or change the
    // halving, so the fused pass must step aside. The entry with nothing added is the only one
    // that may fuse.
    const Between betweens[] = {
        {"nothing", {}},
        {"tones", {{ParamIndex::Brightness, 120}, {ParamIndex::Contrast, 130}, {ParamIndex::Gamma, 80}}},
        {"highlight and curve", {{ParamIndex::Highlight, 150}, {ParamIndex::X1, 64}, {ParamIndex::Y1, 32}}},
        {"levels", {{ParamIndex::AutoLevels, 1}, {ParamIndex::Brightness, 120}}},
        {"softening", {{ParamIndex::Blur, 2}, {ParamIndex::Gamma, 80}}},
        {"emboldening", {{ParamIndex::Erode, 1}}},
        {"a quarter", {{ParamIndex::Resize, 25}, {ParamIndex::Brightness, 120}}},
        {"margins filled", {{ParamIndex::CroppingTop_P, 100}, {ParamIndex::FillBlank, 1}}},
    };
    CDibImage grey = test::Random(38, 24, 5);
    grey.ToGrey();
    // Even sides (halved in the pass), wide enough for the 512-bit loops,
    // padded rows, an odd side (halved apart), an eight-bit page (refused).
    const CDibImage pages[] = {test::MarkedRandom(38, 24, 1), test::Random(300, 40, 2), test::Gradient(64, 10), grey,
                               test::Random(682, 6, 3),       test::Random(37, 24, 4),  test::EightBitPage()};
    // The destructor turns wide kernels back on even when an ASSERT_TRUE below returns early, so
    // later tests do not inherit the narrow road.
    struct WideKernels {
        ~WideKernels() { AllowWideKernels(true); }
    } restore;
    for (const bool wide : {true, false}) {
        // The whole table runs once with wide kernels allowed and once with them refused, so both
        // kernel roads must give the same bytes.
        AllowWideKernels(wide);
        for (int sharpen = 1; sharpen <= 9; ++sharpen)
            for (const Between& b : betweens) {
                CParaBlock p;
                // Between slots go after these, so "a quarter" writes Resize 25 after the 50. The
                // expected page reads every value back through GetValue, so it follows what the
                // block ends up holding.
                Slots slots = {{ParamIndex::Sharpen, sharpen}, {ParamIndex::Resize, 50}};
                slots.insert(slots.end(), b.slots.begin(), b.slots.end());
                Apply(p, slots);
                for (const CDibImage& original : pages) {
                    CDibImage page = original, expected = original;
                    // The expected chain is built from GetValue on every slot, so neutral defaults
                    // for unset slots take part exactly as the pipeline sees them.
                    expected.Sharpen(sharpen);
                    expected.AdjustHighlight(p.GetValue(ParamIndex::Highlight), p.GetValue(ParamIndex::Threshold));
                    if (p.GetValue(ParamIndex::AutoLevels))
                        expected.AutoLevels(p.GetValue(ParamIndex::AutoLevels));
                    expected.ApplyCurve(p.GetValue(ParamIndex::X1), p.GetValue(ParamIndex::Y1),
                                        p.GetValue(ParamIndex::X2), p.GetValue(ParamIndex::Y2));
                    expected.AdjustBrightness(p.GetValue(ParamIndex::Brightness));
                    expected.AdjustContrast(p.GetValue(ParamIndex::Contrast));
                    expected.AdjustGamma(p.GetValue(ParamIndex::Gamma));
                    if (p.GetValue(ParamIndex::Blur))
                        expected.Soften(p.GetValue(ParamIndex::Blur));
                    if (p.GetValue(ParamIndex::Erode))
                        expected.Embolden(p.GetValue(ParamIndex::Erode) + 1);
                    expected.Resize(p.GetValue(ParamIndex::Resize));
                    // Filling runs after the resize and only when FillBlank is set; with it off,
                    // the CroppingTop_P of 0 would cut nothing anyway.
                    if (p.GetValue(ParamIndex::FillBlank))
                        expected.Crop(0, p.GetValue(ParamIndex::CroppingTop_P), 0, 0, 1);
                    EnhancePage(p, page);
                    ASSERT_TRUE(test::SameBlock(page, expected))
                        << "sharpen " << sharpen << ", between: " << b.what << ", wide " << wide << ", a "
                        << original.Width() << "x" << original.Height() << " page of " << original.BitCount()
                        << " bits";
                }
            }
    }
}

TEST_F(Pipeline, WhiteningLeavesTheSizeAndPaintsAfterDarkening)
{
    CParaBlock p;
    Apply(p, {{ParamIndex::CroppingLeft_P, 100},
              {ParamIndex::CroppingBottom_P, 100},
              {ParamIndex::FillBlank, 1},
              {ParamIndex::Brightness, 20},
              {ParamIndex::Contrast, 150}});
    // 50x40 with 100 per mille on the left and bottom gives 5 white columns and 4 white rows,
    // while the page keeps its 50x40 size.
    CDibImage page = test::Random(50, 40, 8);
    EnhancePage(p, page);
    ASSERT_EQ(page.Width(), 50);
    ASSERT_EQ(page.Height(), 40);
    // 5 columns on the left and 4 rows at the bottom (stored first) are white.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            // Only the margin is checked. White there after brightness 20 and contrast 150 shows
            // the fill ran after the darkening steps, which would otherwise have changed 255.
            const bool margin = x < 5 || y < 4;
            const uint8_t* px = page.Row(y) + 3 * x;
            if (margin) {
                EXPECT_TRUE(px[0] == 255 && px[1] == 255 && px[2] == 255) << x << "," << y;
            }
        }
}

TEST_F(Pipeline, ColourModes)
{
    struct Mode {
        int mode;
        bool grey;             // turned grey before the other steps
        int g, bits, colours;  // colours 0: no reduction
    };
    // Fields are mode, grey first, then g, bits and colours as passed to ReduceColours. Modes -1,
    // 0, 2, 18 and INT_MAX change nothing, and mode 3 reduces to 256 colours without turning grey.
    const Mode modes[] = {
        {-1, false, 0, 0, 0},      {0, false, 0, 0, 0},   {1, true, 0, 0, 0},   {2, false, 0, 0, 0},
        {3, false, 0, 8, 256},     {4, true, 1, 4, 16},   {5, true, 1, 4, 8},   {6, true, 1, 4, 4},
        {7, true, 1, 1, 2},        {8, false, 0, 8, 128}, {9, false, 0, 8, 64}, {10, false, 0, 8, 32},
        {11, false, 0, 4, 16},     {12, false, 0, 4, 8},  {13, false, 0, 4, 4}, {14, false, 0, 1, 2},
        {15, true, 1, 8, 128},     {16, true, 1, 8, 64},  {17, true, 1, 8, 32}, {18, false, 0, 0, 0},
        {INT_MAX, false, 0, 0, 0},
    };
    const CDibImage original = test::Random(33, 21, 11);
    for (const Mode& m : modes) {
        CParaBlock p;
        p.SetValue(ParamIndex::GreyScale, m.mode);
        CDibImage expected = original;
        if (m.grey)
            expected.ToGrey();
        if (m.colours)
            expected.ReduceColours(m.g, m.bits, m.colours);
        CDibImage page = original;
        EnhancePage(p, page);
        EXPECT_TRUE(test::SameBlock(page, expected)) << "mode " << m.mode;
        // Even when reduced to 2 colours the page stays 24 bits per pixel, so reduction only
        // changes the pixel values.
        EXPECT_EQ(page.BitCount(), 24);

        // A caller with a status line reduces colours itself.
        CDibImage withStatus = original;
        // With a status sink given, the page comes back unchanged for every mode, including those
        // that turn grey, so all colour-mode work is left to that caller.
        EnhancePage(p, withStatus, {}, {}, nullptr, [](const std::string&) {});
        EXPECT_TRUE(test::SameBlock(withStatus, original)) << "mode " << m.mode;
    }
}

TEST_F(Pipeline, StatusTextsTicksAndQuestionsInOrder)
{
    struct Case {
        const char* what;
        Slots slots;
        int skipResize;
        const char* trace;
    };
    // Each expected trace lists status text, tick and question per step. Steps that are off still
    // tick and ask, whitening only asks, shrinking only ticks, and a Resize that enlarges or keeps
    // the size takes the early step.
    const Case cases[] = {
        {"default set",
         {},
         0,
         "+ ? + ? + ? "                          // cut, swap, negative: not run, still counted
         "S:放大 + ? + ? + ? "                   // Resize 100 takes the early step
         "S:调节高亮度 + ? + ? S:曲线调节 + ? "  // automatic levels off
         "S:调节亮度 + ? S:调节对比度 + ? SGamma "
         "+ ? + ? "  // soften, embolden off
         "? "        // whitening: asked, never counted
         "S:旋转 + ?"},
        {"every step on",
         {{ParamIndex::CroppingLeft_P, 50},
          {ParamIndex::FillBlank, 1},
          {ParamIndex::ChangeRGB, 1},
          {ParamIndex::Negate, 1},
          {ParamIndex::Resize, 50},
          {ParamIndex::LumCorrect, 1},
          {ParamIndex::Sharpen, 2},
          {ParamIndex::AutoLevels, 1},
          {ParamIndex::Blur, 1},
          {ParamIndex::Erode, 1},
          {ParamIndex::Rotate, 2}},
         0,
         "+ ? S:红蓝互换 + ? S:反白 + ? "
         "? "  // Resize 50: the early step neither runs nor counts
         "S:去阴影 + ? S:锐化 + ? S:调节高亮度 + ? S:自动色阶 + ? S:曲线调节 + ? "
         "S:调节亮度 + ? S:调节对比度 + ? SGamma "
         "S:柔化 + ? S:加粗 + ? "
         "S:缩小 + "  // counted, never asked
         "S:填白 ? "
         "S:旋转 + ?"},
        {"cut margins, resize skipped",
         {{ParamIndex::CroppingTop_P, 30}, {ParamIndex::Resize, 150}},
         1,
         "S:切边 + ? + ? + ? "
         "? "
         "+ ? + ? S:调节高亮度 + ? + ? S:曲线调节 + ? "
         "S:调节亮度 + ? S:调节对比度 + ? SGamma "
         "+ ? + ? "
         "? "
         "S:旋转 + ?"},
        {"out-of-range values still show their steps",
         {{ParamIndex::Sharpen, 12}, {ParamIndex::Blur, -1}, {ParamIndex::AutoLevels, -1}, {ParamIndex::Erode, -1}},
         0,
         "+ ? + ? + ? S:放大 + ? + ? S:锐化 + ? S:调节高亮度 + ? S:自动色阶 + ? S:曲线调节 + ? "
         "S:调节亮度 + ? S:调节对比度 + ? SGamma "
         "S:柔化 + ? S:加粗 + ? ? S:旋转 + ?"},
    };
    // All four traces hold 15 ticks with resize counted or 14 with it skipped, and the questions
    // add up to 16 with 15 ticks, which the cancel test's question numbers rely on.
    for (const Case& c : cases) {
        CParaBlock p;
        Apply(p, c.slots);
        CDibImage page = test::Random(30, 20, 1);
        Recorder r;
        r.Run(p, page, true, c.skipResize);
        std::string expected = c.trace;
        // Expands each SGamma placeholder to the gamma status text plus its tick and question. The
        // loop repeats until none is left, so every occurrence is replaced.
        for (size_t at; (at = expected.find("SGamma")) != std::string::npos;)
            expected.replace(at, 6, "S:Gamma校正 + ?");
        EXPECT_EQ(r.trace, expected) << c.what;
        EXPECT_TRUE(r.contextOk);
    }
}

// The sets cover no resize, a halving, an enlargement with a cut, a near-100 value with many steps
// on, and negative values, so the count cannot depend on which steps run.
TEST_F(Pipeline, ProgressCountsFifteenStepsOrFourteenWithoutResize)
{
    const Slots sets[] = {
        {},
        {{ParamIndex::Resize, 50}},
        {{ParamIndex::Resize, 150}, {ParamIndex::CroppingLeft_P, 100}},
        {{ParamIndex::Resize, 99},
         {ParamIndex::CroppingLeft_P, 100},
         {ParamIndex::FillBlank, 1},
         {ParamIndex::Sharpen, 9},
         {ParamIndex::Erode, 2},
         {ParamIndex::GreyScale, 4}},
        {{ParamIndex::Resize, -7}, {ParamIndex::AutoLevels, -1}, {ParamIndex::Rotate, -1}, {ParamIndex::Erode, -1}},
    };
    for (const Slots& s : sets)
        for (int skipResize : {0, 1})
            for (bool status : {false, true}) {
                CParaBlock p;
                Apply(p, s);
                CDibImage page = test::Random(25, 16, 2);
                Recorder r;
                r.Run(p, page, status, skipResize);
                // EnhanceStepCount is the number a caller can use to size a progress bar before
                // the run, so the ticks actually sent must match it.
                EXPECT_EQ(r.Ticks(), EnhanceStepCount(skipResize)) << r.trace;
                EXPECT_EQ(r.Ticks(), skipResize ? 14 : 15);
            }
}

TEST_F(Pipeline, CancelStopsAfterTheStepJustFinished)
{
    struct Case {
        const char* what;
        Slots slots;
        int cancelAt;
        void (*expected)(CDibImage&);
    };
    // cancelAt counts questions in the default order: question 1 follows the cut, 4 follows the
    // early enlargement, 15 is the whitening question and 16 the rotation question.
    const Case cases[] = {
        {"first question: only the cut is done",
         {{ParamIndex::CroppingLeft_P, 100}, {ParamIndex::Brightness, 150}, {ParamIndex::Negate, 1}},
         1,
         [](CDibImage& p) { p.Crop(100, 0, 0, 0, 0); }},
        {"after enlarging, before brightness",
         {{ParamIndex::Resize, 150}, {ParamIndex::Brightness, 150}},
         4,
         [](CDibImage& p) { p.Resize(150); }},
        {"after the turn: no colour reduction",
         {{ParamIndex::Rotate, 1}, {ParamIndex::GreyScale, 7}},
         16,
         [](CDibImage& p) { p.ToGrey(), p.Rotate(0); }},
        {"after whitening, before the turn",
         {{ParamIndex::CroppingLeft_P, 100}, {ParamIndex::FillBlank, 1}, {ParamIndex::Rotate, 2}},
         15,
         [](CDibImage& p) { p.Crop(100, 0, 0, 0, 1); }},
    };
    const CDibImage original = test::Random(40, 30, 6);
    for (const Case& c : cases) {
        CParaBlock p;
        Apply(p, c.slots);
        CDibImage page = original, expected = original;
        c.expected(expected);
        Recorder r;
        r.cancelAt = c.cancelAt;
        r.Run(p, page, false);
        // Equal to cancelAt means no question was asked after the one that returned 1, and the
        // trace ending in '?' means no step ticked after it.
        EXPECT_EQ(r.asks, c.cancelAt) << c.what << ": " << r.trace;
        EXPECT_EQ(r.trace.back(), '?') << c.what;
        EXPECT_TRUE(test::SameBlock(page, expected)) << c.what;
    }
}

TEST_F(Pipeline, SkipResizeAndSkipRotate)
{
    CParaBlock p;
    // The 40x30 page has a halving, a quarter turn and brightness, so each skip can be seen in the
    // page size.
    Apply(p, {{ParamIndex::Resize, 50}, {ParamIndex::Rotate, 1}, {ParamIndex::Brightness, 120}});
    const CDibImage original = test::Random(40, 30, 9);
    CDibImage expected = original;
    expected.AdjustBrightness(120);

    CDibImage page = original;
    Recorder r;
    // Both skips together leave only the brightness change, yet the trace still holds the rotation
    // step's text, tick and question, while the shrink text is absent.
    r.Run(p, page, true, 1, 1);
    EXPECT_TRUE(test::SameBlock(page, expected));
    EXPECT_NE(r.trace.find("S:旋转 + ?"), std::string::npos);
    EXPECT_EQ(r.trace.find("S:缩小"), std::string::npos);

    // Either skip alone.
    CDibImage turnedOnly = original;
    EnhancePage(p, turnedOnly, {}, {}, nullptr, {}, 1, 0);
    // Skipping only the resize still turns the page: 40x30 becomes 30x40.
    EXPECT_EQ(turnedOnly.Width(), 30);
    EXPECT_EQ(turnedOnly.Height(), 40);
    CDibImage shrunkOnly = original;
    EnhancePage(p, shrunkOnly, {}, {}, nullptr, {}, 0, 1);
    // Skipping only the rotation still halves: 40x30 becomes 20x15.
    EXPECT_EQ(shrunkOnly.Width(), 20);
    EXPECT_EQ(shrunkOnly.Height(), 15);
}

// Hand-edited sets: values outside the ranges must neither crash nor read
// outside a table. Each value acts like the one beside it.
TEST_F(Pipeline, OutOfRangeValuesActLikeTheNearestMeaningfulValue)
{
    struct Case {
        Slots odd;
        Slots same;  // a set in range that gives the same page ({} = unchanged)
    };
    // Most odd values act like the default set. Brightness, contrast, gamma and highlight clamp to
    // the range end beside them, and ChangeRGB, Negate and FillBlank act as 1 for any non-zero
    // value.
    const Case cases[] = {
        {{{ParamIndex::AutoLevels, -1}}, {}},
        {{{ParamIndex::AutoLevels, 5}}, {}},
        {{{ParamIndex::AutoLevels, INT_MIN}}, {}},
        {{{ParamIndex::Rotate, -1}}, {}},
        {{{ParamIndex::Rotate, 4}}, {}},
        {{{ParamIndex::Rotate, INT_MAX}}, {}},
        {{{ParamIndex::Erode, -1}}, {}},
        {{{ParamIndex::Erode, 4}}, {}},
        {{{ParamIndex::Erode, INT_MAX}}, {}},
        {{{ParamIndex::Erode, INT_MIN}}, {}},
        {{{ParamIndex::Sharpen, 10}}, {}},
        {{{ParamIndex::Sharpen, -1}}, {}},
        {{{ParamIndex::Blur, 6}}, {}},
        {{{ParamIndex::Blur, INT_MIN}}, {}},
        {{{ParamIndex::CroppingLeft_P, 1000}}, {}},
        {{{ParamIndex::CroppingLeft_P, 600}, {ParamIndex::CroppingRight_P, 400}}, {}},
        {{{ParamIndex::CroppingTop_P, -5}}, {}},
        {{{ParamIndex::CroppingLeft_P, INT_MAX}, {ParamIndex::CroppingRight_P, INT_MAX}}, {}},
        {{{ParamIndex::CroppingBottom_P, 1200}, {ParamIndex::FillBlank, 1}}, {}},
        {{{ParamIndex::GreyScale, 18}}, {}},
        {{{ParamIndex::GreyScale, INT_MIN}}, {}},
        {{{ParamIndex::Resize, -5}}, {}},
        {{{ParamIndex::Resize, INT_MAX}}, {}},
        {{{ParamIndex::Resize, INT_MIN}}, {}},
        {{{ParamIndex::Brightness, -5}}, {}},
        {{{ParamIndex::Brightness, 250}}, {{ParamIndex::Brightness, 200}}},
        {{{ParamIndex::Contrast, 300}}, {{ParamIndex::Contrast, 200}}},
        {{{ParamIndex::Contrast, -40}}, {{ParamIndex::Contrast, 0}}},
        {{{ParamIndex::Gamma, INT_MAX}}, {{ParamIndex::Gamma, 200}}},
        {{{ParamIndex::Gamma, INT_MIN}}, {{ParamIndex::Gamma, 0}}},
        {{{ParamIndex::Highlight, 900}}, {{ParamIndex::Highlight, 200}}},
        {{{ParamIndex::ChangeRGB, -3}}, {{ParamIndex::ChangeRGB, 1}}},
        {{{ParamIndex::Negate, 7}}, {{ParamIndex::Negate, 1}}},
        {{{ParamIndex::FillBlank, 5}, {ParamIndex::CroppingLeft_P, 100}},
         {{ParamIndex::FillBlank, 1}, {ParamIndex::CroppingLeft_P, 100}}},
        {{{ParamIndex::Erode, 3}}, {}},  // replaced below: Embolden(4) is a real size
    };
    const CDibImage original = test::Random(23, 17, 12);
    // Stops one before the end, so the final Erode 3 row is never compared with an empty set; that
    // value is checked against Embolden(4) below.
    for (size_t i = 0; i + 1 < std::size(cases); ++i) {
        const Case& c = cases[i];
        CParaBlock odd, same;
        Apply(odd, c.odd);
        Apply(same, c.same);
        CDibImage a = original, b = original;
        EnhancePage(odd, a);
        EnhancePage(same, b);
        EXPECT_TRUE(test::SameBlock(a, b)) << "case " << i;
    }
    // Erode 3 is past the list's range but a real bolding size.
    CParaBlock odd;
    odd.SetValue(ParamIndex::Erode, 3);
    CDibImage a = original, b = original;
    EnhancePage(odd, a);
    // Erode 3 follows the same value-plus-one mapping as in range, giving Embolden(4) rather than
    // being treated as off.
    b.Embolden(4);
    EXPECT_TRUE(test::SameBlock(a, b));
}

TEST_F(Pipeline, ExtremeSetsSurvive)
{
    for (int v : {INT_MIN, -1, 0, 1, 201, 1000, INT_MAX}) {
        CParaBlock p;
        // Every slot gets the same value, so each extreme reaches every step at once, on pages as
        // small as 1x1.
        for (const ParamIndex s : kAllSlots)
            p.SetValue(s, v);
        for (auto [w, h] : {std::pair{1, 1}, {3, 3}, {17, 9}}) {
            CDibImage page = test::Random(w, h, 13);
            Recorder r;
            r.Run(p, page, false);
            // Even with all slots at INT_MIN or INT_MAX the run gives 15 ticks and the page stays
            // 24 bits per pixel.
            EXPECT_EQ(r.Ticks(), 15) << v;
            EXPECT_EQ(page.BitCount(), 24);
        }
    }
    // Resize 0 leaves an empty page; the later steps must cope with it.
    CParaBlock p;
    // Resize 0 empties the page early, so whitening, the half turn, colour reduction and the
    // LumCorrect step then meet an empty page.
    Apply(p, {{ParamIndex::Resize, 0},
              {ParamIndex::CroppingLeft_P, 100},
              {ParamIndex::FillBlank, 1},
              {ParamIndex::Rotate, 3},
              {ParamIndex::GreyScale, 7},
              {ParamIndex::LumCorrect, 1}});
    CDibImage page = test::Random(9, 9, 1);
    EnhancePage(p, page);
    // Checks the area, so either side being 0 counts as empty.
    EXPECT_EQ(page.Width() * page.Height(), 0);
}

TEST_F(Pipeline, EmptyAndEightBitPagesAreLeftAlone)
{
    CParaBlock p;
    Apply(p, {{ParamIndex::Brightness, 150},
              {ParamIndex::Resize, 150},
              {ParamIndex::Rotate, 1},
              {ParamIndex::GreyScale, 4},
              {ParamIndex::CroppingLeft_P, 100}});
    CDibImage empty;
    // A page with no block comes back still without one, even with enlarging, turning, grey and
    // cutting all asked for.
    EnhancePage(p, empty);
    EXPECT_FALSE(empty.HasBlock());

    // An 8-bit page is left byte for byte alone by brightness, resize, rotation, colour mode and
    // cutting.
    const CDibImage eight = test::EightBitPage(6, 5);
    CDibImage page = eight;
    EnhancePage(p, page);
    // Only the negative works at any depth, and it is off here.
    EXPECT_TRUE(test::SameBlock(page, eight));
}

TEST_F(Pipeline, ApplyRotationTurnsAsTheSlotSays)
{
    const CDibImage src = test::Random(3, 2, 21);
    const int w = 3, h = 2;
    // The to function gives where source pixel (x, y) of the 3x2 page lands, so each case checks
    // every pixel and not only the output size.
    struct Case {
        int rotate;
        int outW, outH;
        // Where source pixel (x, y) lands.
        std::pair<int, int> (*to)(int x, int y, int w, int h);
    };
    const Case cases[] = {
        {0, 3, 2,
         [](int x, int y, int, int) {
             return std::pair{x, y};
         }},
        {1, 2, 3,
         [](int x, int y, int ww, int) {
             // For a counter-clockwise turn of the 3-wide page, source (0, 0) lands at (0, 2) and
             // source (2, 1) at (1, 0).
             return std::pair{y, ww - 1 - x};
         }},  // counter-clockwise
        {2, 2, 3,
         [](int x, int y, int, int hh) {
             return std::pair{hh - 1 - y, x};
         }},  // clockwise
        {3, 3, 2,
         [](int x, int y, int ww, int hh) {
             return std::pair{ww - 1 - x, hh - 1 - y};
         }},
        {-1, 3, 2,
         [](int x, int y, int, int) {
             // Rotate values outside 1..3, here -1 and 4, leave the page as it is.
             return std::pair{x, y};
         }},
        {4, 3, 2,
         [](int x, int y, int, int) {
             return std::pair{x, y};
         }},
    };
    for (const Case& c : cases) {
        CParaBlock p;
        p.SetValue(ParamIndex::Rotate, c.rotate);
        CDibImage page = src;
        ApplyRotation(p, page);
        ASSERT_EQ(page.Width(), c.outW) << c.rotate;
        ASSERT_EQ(page.Height(), c.outH) << c.rotate;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto [tx, ty] = c.to(x, y, w, h);
                EXPECT_EQ(PixelAt(page, tx, ty), PixelAt(src, x, y)) << c.rotate << " at " << x << "," << y;
            }
    }
}

// A 2000x1000 page fitted into a 1001x1001 window gives 1000x500 with no margins set.
TEST_F(Pipeline, FitSizeForWindowReadsTheSetsMargins)
{
    CDibImage page;
    ASSERT_EQ(page.Create(2000, 1000), 1);
    struct Case {
        Slots slots;
        int w, h;
    };
    const Case cases[] = {
        {{}, 1000, 500},
        {{{ParamIndex::CroppingLeft_P, 100}, {ParamIndex::CroppingRight_P, 100}}, 1250, 625},
        {{{ParamIndex::CroppingLeft_P, 100}, {ParamIndex::CroppingRight_P, 100}, {ParamIndex::FillBlank, 1}},
         1000,
         500},                                                                                 // whitened, not cut
        {{{ParamIndex::CroppingLeft_P, 600}, {ParamIndex::CroppingRight_P, 600}}, 1000, 500},  // unusable: ignored
    };
    for (const Case& c : cases) {
        CParaBlock p;
        Apply(p, c.slots);
        int w = -1, h = -1;
        // w and h start at -1 so that a call which writes neither would fail the check.
        FitSizeForWindow(page, 1001, 1001, p, w, h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

// The resampling method is CurrentParams' ResizeType, not the applied set's.
TEST_F(Pipeline, ResizeUsesTheProgramWideMethod)
{
    const CDibImage original = test::Random(13, 9, 17);
    // ResizeType 0 and 2 are set on CurrentParams directly, so the two reference pages show which
    // method each value picks.
    CurrentParams.SetValue(ParamIndex::ResizeType, 0);
    CDibImage bilinear = original;
    bilinear.Resize(180);
    CurrentParams.SetValue(ParamIndex::ResizeType, 2);
    CDibImage nearest = original;
    nearest.Resize(180);
    // Ensures the two methods differ on this page; otherwise the check below could not tell which
    // one the pipeline used.
    ASSERT_FALSE(test::SameBlock(bilinear, nearest));

    CParaBlock p;
    // The applied set asks for ResizeType 2 while CurrentParams holds 0. A bilinear match shows
    // EnhancePage ignores the set's own value.
    Apply(p, {{ParamIndex::Resize, 180}, {ParamIndex::ResizeType, 2}});
    CurrentParams.SetValue(ParamIndex::ResizeType, 0);
    CDibImage page = original;
    EnhancePage(p, page);
    EXPECT_TRUE(test::SameBlock(page, bilinear));
}

}  // namespace
}  // namespace tintora
