/*
 * Checks the five resamplers and CDibImage::ResizeTo. Each resampler is compared byte for byte,
 * row padding included, against a plain per-pixel reference written here. Small hand-worked lines
 * pin down the rounding, and random pages of odd sizes go through ExpectMatchesReference. Target
 * holds the 24-bit row layout the resamplers write, and Apply, Line, LineOf and SameAsPage move
 * pixels between it and pages. The ResizeTo tests install a method hook through the fixture, then
 * check which resampler a resize picks, what the new page looks like and that failures leave the
 * page as it was.
 */
#include "image/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "image/cpu_dispatch.h"
#include "image/dib_image.h"
#include "image/row_parallel.h"
#include "scoped_state.h"
#include "test_pages.h"

// The reference sums below must keep their written operation order.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

using namespace tintora;

namespace {

using Resampler = void (*)(const uint8_t*, int, int, uint8_t*, int, int);

// A target buffer with the 24-bit row layout, padding included.
struct Target {
    // W and H are the target size; stride is DibStride for 24 bits, so row y starts at y * stride
    // and any bytes past 3 * W in a row are padding.
    int W, H;
    size_t stride;
    std::vector<uint8_t> bytes;
    // The bytes start zeroed, which lets whole rows including padding be compared and lets the
    // refusal test read all zeros as "nothing written".
    Target(int w, int h) : W(w), H(h), stride(DibStride(w, 24)), bytes(stride * h, 0) {}
    uint8_t* Row(int y) { return bytes.data() + y * stride; }
    uint8_t At(int x, int y, int c) const { return bytes[y * stride + 3 * x + c]; }
};

// f is given only the bits pointer and the two sizes, not a stride, and writes into a fresh zeroed
// W x H target.
Target Apply(Resampler f, const CDibImage& src, int W, int H)
{
    Target t(W, H);
    f(src.Bits(), src.Width(), src.Height(), t.bytes.data(), W, H);
    return t;
}

// True only when the sizes agree and every row's first stride bytes match, padding included; used
// to tell which resampler ResizeTo ran.
bool SameAsPage(const Target& t, const CDibImage& page)
{
    if (page.Width() != t.W || page.Height() != t.H)
        return false;
    for (int y = 0; y < t.H; ++y)
        if (std::memcmp(page.Row(y), t.bytes.data() + y * t.stride, t.stride) != 0)
            return false;
    return true;
}

// A page of one row (horizontal) or one column (vertical) holding `values`
// in all three channels.
CDibImage Line(const std::vector<uint8_t>& values, bool vertical)
{
    // The page is 1 x n for a column or n x 1 for a row, and each value goes into all three bytes
    // so any channel reads it back.
    const int n = static_cast<int>(values.size());
    CDibImage img;
    img.Create(vertical ? 1 : n, vertical ? n : 1);
    for (int i = 0; i < n; ++i) {
        uint8_t* p = vertical ? img.Row(i) : img.Row(0) + 3 * i;
        p[0] = p[1] = p[2] = values[i];
    }
    return img;
}

// Reads one channel of the single row or column of t back into a vector, the inverse of Line.
std::vector<uint8_t> LineOf(const Target& t, bool vertical, int channel = 0)
{
    std::vector<uint8_t> v;
    for (int i = 0; i < (vertical ? t.H : t.W); ++i)
        v.push_back(vertical ? t.At(0, i, channel) : t.At(i, 0, channel));
    return v;
}

// ---- straightforward references, one target pixel at a time ----

int Px(const CDibImage& s, int x, int y, int c)
{
    // Channel c of pixel (x, y), three bytes per pixel from the start of the page's row.
    return s.Row(y)[3 * x + c];
}

Target RefNearest(const CDibImage& s, int W, int H)
{
    const int w = s.Width(), h = s.Height();
    Target t(W, H);
    // The step is the size ratio in 8.8 fixed point, rounded: 3 -> 2 gives floor(768 / 2 + 0.5) =
    // 384, so target 1 reads column 384 / 256 = 1; 2 -> 5 gives 102 and picks 0, 0, 0, 1, 1; 7 ->
    // 3 gives 597 and picks 0, 2, 4.
    const int sx = static_cast<int>(std::floor(w * 256.0 / W + 0.5));
    const int sy = static_cast<int>(std::floor(h * 256.0 / H + 0.5));
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            // The min keeps a rounded-up step from reading past the last column or row.
            const int x = std::min(X * sx / 256, w - 1);
            const int y = std::min(Y * sy / 256, h - 1);
            for (int c = 0; c < 3; ++c)
                t.Row(Y)[3 * X + c] = static_cast<uint8_t>(Px(s, x, y, c));
        }
    return t;
}

Target RefBilinear(const CDibImage& s, int W, int H)
{
    const int w = s.Width(), h = s.Height();
    Target t(W, H);
    // Positions are not multiplied out: the float ratio is added once per pixel into a long
    // double, so rounding accumulates along the row and column as the sum grows.
    const float fx = static_cast<float>(w) / W, fy = static_cast<float>(h) / H;
    long double py = 0;
    for (int Y = 0; Y < H; ++Y, py += fy) {
        long double px = 0;
        for (int X = 0; X < W; ++X, px += fx) {
            // The right and lower neighbours are clamped to the page, so at 2 -> 4 the position
            // 1.5 has x0 = x1 = 1 and copies column 1, which gives the 100 in the 0/100 line
            // example.
            const int x0 = static_cast<int>(std::floor(px)), x1 = std::min(x0 + 1, w - 1);
            const int y0 = static_cast<int>(std::floor(py)), y1 = std::min(y0 + 1, h - 1);
            const long double ax = px - x0;
            // Held in single precision, then used in extended precision like the rest.
            const long double ay = static_cast<float>(py - y0);
            for (int c = 0; c < 3; ++c) {
                const long double v = (1 - ax) * ((1 - ay) * Px(s, x0, y0, c) + ay * Px(s, x0, y1, c)) +
                                      ax * ((1 - ay) * Px(s, x1, y0, c) + ay * Px(s, x1, y1, c));
                // Truncation, not rounding: halfway between 0 and 1 gives 0.
                t.Row(Y)[3 * X + c] = static_cast<uint8_t>(v);
            }
        }
    }
    return t;
}

// The cubic convolution kernel with a = -1: 1 at distance 0, 0 at distance 1 (1 - 2 + 1 and 4 - 8
// + 5 - 1) and at 2 (4 - 16 + 20 - 8), zero beyond; its negative part is what makes hard steps
// overshoot.
double K(double d)
{
    if (d < 1)
        return 1 - 2 * d * d + d * d * d;
    if (d < 2)
        return 4 - 8 * d + 5 * d * d - d * d * d;
    return 0;
}

// First tap and the four weights along one axis for target index i.
int CubicTaps(int n, int m, int i, float wt[4])
{
    // The centre maps the middle of target pixel i back into source coordinates: n = 2, m = 4, i =
    // 0 gives 0.5 * 0.5 - 0.5 = -0.25, so i0 = -1 and the taps are columns -2 to 1 at distances
    // 1.75, 0.75, 0.25 and 1.25.
    const float scale = static_cast<float>(n) / static_cast<float>(m);
    float c = static_cast<float>(static_cast<double>(scale) * (i + 0.5) - 0.5);
    int i0 = static_cast<int>(std::floor(c));
    // Only when all four taps would lie outside the source is the centre clamped into [0, n - 1];
    // taps partly outside stay as they are and the caller clamps each read.
    if (i0 + 2 < 0 || i0 - 1 >= n) {
        c = std::clamp(c, 0.0f, static_cast<float>(n - 1));
        i0 = static_cast<int>(std::floor(c));
    }
    for (int k = 0; k < 4; ++k)
        wt[k] = static_cast<float>(K(std::fabs(static_cast<double>(i0 - 1 + k) - c)));
    // The first of the four taps, which may be negative or past n - 1.
    return i0 - 1;
}

Target RefBicubic(const CDibImage& s, int W, int H)
{
    const int w = s.Width(), h = s.Height();
    Target t(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            float wx[4], wy[4];
            const int fx = CubicTaps(w, W, X, wx), fy = CubicTaps(h, H, Y, wy);
            // A pixel whose taps leave the page on either axis is summed in long double from
            // clamped reads, any other in float; both sum each tap row first and then the rows, in
            // the order written.
            const bool edge = fx < 0 || fx + 3 >= w || fy < 0 || fy + 3 >= h;
            for (int c = 0; c < 3; ++c) {
                // Clamping each tap index repeats the border pixels for taps beyond the page.
                auto at = [&](int k, int r) {
                    return Px(s, std::clamp(fx + k, 0, w - 1), std::clamp(fy + r, 0, h - 1), c);
                };
                int v;
                if (edge) {
                    long double sum = 0;
                    for (int r = 0; r < 4; ++r) {
                        long double row = 0;
                        for (int k = 0; k < 4; ++k)
                            row += static_cast<long double>(wx[k]) * at(k, r);
                        sum += static_cast<long double>(wy[r]) * row;
                    }
                    // Adding 0.5 and truncating rounds half up; the clamp catches the dips below 0
                    // and rises above 255 that the negative weights produce at hard edges.
                    v = static_cast<int>(std::clamp(sum + 0.5L, 0.0L, 255.0L));
                } else {
                    float sum = 0;
                    for (int r = 0; r < 4; ++r) {
                        float row = 0;
                        for (int k = 0; k < 4; ++k)
                            row += wx[k] * static_cast<float>(at(k, r));
                        sum += wy[r] * row;
                    }
                    v = static_cast<int>(std::clamp(sum + 0.5f, 0.0f, 255.0f));
                }
                t.Row(Y)[3 * X + c] = static_cast<uint8_t>(v);
            }
        }
    return t;
}

// Area weights of one axis: pairs (first, second) per source pixel, in the
// given unit; second is -1 for "end", 0 for none.
template <typename T, typename PartFn>
std::vector<std::pair<T, T>> AreaPairs(int n, int m, PartFn part)
{
    std::vector<std::pair<T, T>> pairs;
    // Each source pixel brings m units and each target pixel holds n, with acc counting the units
    // already in the current target. For 3 -> 2: pixel 0 gives (2, 0), pixel 1 straddles and gives
    // (1, 1), pixel 2 gives (2, -1) and closes target 1; part scales units before storing.
    int acc = 0;
    for (int i = 0; i < n; ++i) {
        const int e = acc + m;
        if (e > n) {
            // A straddling pixel splits: n - acc units finish the current target and the remaining
            // e - n start the next, becoming its acc.
            pairs.emplace_back(part(n - acc), part(e - n));
            acc = e - n;
        } else if (e == n) {
            // An exact fit closes the target; -1 is a marker rather than a weight, and the callers
            // check it only against zero or by sign.
            pairs.emplace_back(part(m), T(-1));
            acc = 0;
        } else {
            pairs.emplace_back(part(m), T(0));
            acc = e;
        }
    }
    return pairs;
}

Target RefShrinkFixed(const CDibImage& s, int W, int H)
{
    const int w = s.Width(), h = s.Height();
    Target t(W, H);
    // Units are scaled to 4096 per target pixel and truncated, so 3 -> 2 gives 2730 and 1365 and
    // each target collects only 4095 of 4096.
    auto px = AreaPairs<int>(w, W, [w](int k) { return k * 4096 / w; });
    auto py = AreaPairs<int>(h, H, [h](int k) { return k * 4096 / h; });
    // cur gathers the target row being filled and next the parts of source rows that spill into
    // the following target row; the spare entry per row takes the carried part after the last
    // target column.
    std::vector<uint32_t> cur(3 * (W + 1)), next(3 * (W + 1));
    int Y = 0;
    for (int y = 0; y < h && Y < H; ++y) {
        const auto [wy0, wy1] = py[y];
        int X = 0;
        for (int x = 0; x < w && X < W; ++x) {
            const auto [wx0, wx1] = px[x];
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = static_cast<uint32_t>(Px(s, x, y, c));
                // Two 4096-scale weights multiplied put the sums in units of 2^24; a target
                // collects at most 4096 * 4096 * 255, which fits in 32 bits.
                cur[3 * X + c] += wx0 * wy0 * v;
                if (wx1 > 0)
                    cur[3 * (X + 1) + c] += wx1 * wy0 * v;
                if (wy1 > 0) {
                    next[3 * X + c] += wx0 * wy1 * v;
                    if (wx1 > 0)
                        next[3 * (X + 1) + c] += wx1 * wy1 * v;
                }
            }
            // X moves on after a straddling pixel and after an exact fit, since both end the
            // current target column.
            if (wx1 != 0)
                ++X;
        }
        // When a source row closes a target row, each sum is divided by 2^24 and bit 23 adds one
        // for a remainder of half or more: 0/90/255 into two pixels gives 90 * 1365 / 4096 =
        // 29.99, so 29 + 1 = 30. next then becomes the row being filled.
        if (wy1 != 0) {
            for (int i = 0; i < 3 * W; ++i)
                t.Row(Y)[i] = static_cast<uint8_t>((cur[i] >> 24) + ((cur[i] >> 23) & 1));
            cur = next;
            std::fill(next.begin(), next.end(), 0u);
            ++Y;
        }
    }
    return t;
}

Target RefShrinkFloat(const CDibImage& s, int W, int H)
{
    const int w = s.Width(), h = s.Height();
    Target t(W, H);
    // The same split with weights as fractions of a source pixel, k / w in float.
    auto px = AreaPairs<float>(w, W, [w](int k) { return static_cast<float>(k) / static_cast<float>(w); });
    auto py = AreaPairs<float>(h, H, [h](int k) { return static_cast<float>(k) / static_cast<float>(h); });
    std::vector<float> cur(3 * (W + 1)), next(3 * (W + 1));
    int Y = 0;
    for (int y = 0; y < h && Y < H; ++y) {
        const auto [wy0, wy1] = py[y];
        int X = 0;
        for (int x = 0; x < w && X < W; ++x) {
            const auto [wx0, wx1] = px[x];
            for (int c = 0; c < 3; ++c) {
                const float v = static_cast<float>(Px(s, x, y, c));
                cur[3 * X + c] += wx0 * wy0 * v;
                // Comparing with 0.00001 treats tiny float parts as none and keeps the -1 end
                // marker from adding weight, while the fabs tests below still count that marker as
                // an end.
                if (wx1 > 0.00001)
                    cur[3 * (X + 1) + c] += wx1 * wy0 * v;
                if (wy1 > 0.00001) {
                    next[3 * X + c] += wx0 * wy1 * v;
                    if (wx1 > 0.00001)
                        next[3 * (X + 1) + c] += wx1 * wy1 * v;
                }
            }
            if (std::fabs(wx1) > 0.00001)
                ++X;
        }
        if (std::fabs(wy1) > 0.00001) {
            for (int i = 0; i < 3 * W; ++i)
                t.Row(Y)[i] = static_cast<uint8_t>(std::min(255, static_cast<int>(cur[i] + 0.01)));
            cur = next;
            std::fill(next.begin(), next.end(), 0.0f);
            ++Y;
        }
    }
    return t;
}

// A source of w x h resized to a target of W x H.
struct Size {
    int w, h, W, H;
};

std::string Describe(const Size& s)
{
    return std::to_string(s.w) + "x" + std::to_string(s.h) + " -> " + std::to_string(s.W) + "x" + std::to_string(s.H);
}

void ExpectMatchesReference(Resampler f, Target (*ref)(const CDibImage&, int, int), const std::vector<Size>& sizes)
{
    // Each size gets its own seed, counting up from 1 in list order, so a failing page can be
    // rebuilt from its place in the list.
    uint32_t seed = 1;
    for (const Size& s : sizes) {
        const CDibImage page = test::Random(s.w, s.h, seed++);
        const Target got = Apply(f, page, s.W, s.H);
        const Target want = ref(page, s.W, s.H);
        // Whole rows, padding included: a resampler writes pixel bytes only.
        const auto diff = std::mismatch(got.bytes.begin(), got.bytes.end(), want.bytes.begin());
        if (diff.first != got.bytes.end()) {
            const size_t at = static_cast<size_t>(diff.first - got.bytes.begin());
            // Only the first differing byte of each size is reported, placed by its row and its
            // byte within the row.
            ADD_FAILURE() << Describe(s) << ": row " << at / got.stride << " byte " << at % got.stride << " is "
                          << int{*diff.first} << ", want " << int{*diff.second};
        }
    }
}

// Enlargements from 1 x 1 up, by whole and uneven factors, including one that keeps its width.
const std::vector<Size> kEnlargements = {
    {1, 1, 1, 1},    {1, 1, 3, 2}, {2, 3, 5, 7},        {7, 5, 23, 11},
    {17, 9, 40, 23}, {3, 2, 3, 9}, {101, 75, 151, 113}, {5, 4, 64, 61},
};
// Shrinks include 1:1, ratios close to one half, a side kept at its size, and 97 x 89 to 1 x 88
// where one side falls to a single pixel.
const std::vector<Size> kShrinks = {
    {1, 1, 1, 1},      {3, 1, 2, 1},       {2, 3, 1, 1},     {17, 9, 5, 4},   {101, 75, 37, 29},
    {101, 75, 50, 37}, {101, 75, 101, 40}, {64, 48, 63, 47}, {97, 89, 1, 88},
};

}  // namespace

// ---- the examples that pin the arithmetic down ----

struct NearestCase {
    // n source pixels resized to m; picks lists the source index each target pixel must copy.
    int n, m;
    std::vector<int> picks;
};

TEST(Resample, NearestPicksBy8Dot8Steps)
{
    const std::vector<NearestCase> cases = {
        {3, 2, {0, 1}},           // step 384
        {2, 5, {0, 0, 0, 1, 1}},  // step 102
        {5, 5, {0, 1, 2, 3, 4}},
        {7, 3, {0, 2, 4}},  // step 597
    };
    // The values 10 * i + 5 are all different, so each output names the source pixel it came from;
    // each case runs once along a row and once along a column.
    for (const NearestCase& nc : cases)
        for (bool vertical : {false, true}) {
            std::vector<uint8_t> values;
            for (int i = 0; i < nc.n; ++i)
                values.push_back(static_cast<uint8_t>(10 * i + 5));
            const CDibImage src = Line(values, vertical);
            const Target t = Apply(ResampleNearest, src, vertical ? 1 : nc.m, vertical ? nc.m : 1);
            std::vector<uint8_t> want;
            for (int p : nc.picks)
                want.push_back(static_cast<uint8_t>(10 * p + 5));
            EXPECT_EQ(LineOf(t, vertical), want) << nc.n << " -> " << nc.m << (vertical ? " rows" : " columns");
        }
}

struct LineCase {
    const char* what;
    Resampler f;
    std::vector<uint8_t> src;
    std::vector<uint8_t> want;
};

TEST(Resample, LineExamples)
{
    const std::vector<LineCase> cases = {
        // Positions 0, 0.5, 1, 1.5; the last clamps to column 1.
        {"bilinear 0/100", ResampleBilinear, {0, 100}, {0, 50, 100, 100}},
        // Truncation, no rounding: 0.5 becomes 0.
        {"bilinear 0/1", ResampleBilinear, {0, 1}, {0, 0, 1, 1}},
        // Weights 2730 + 1365 and 1365 + 2730: each target collects 4095/4096.
        {"fixed 0/90/255", ShrinkAreaFixed, {0, 90, 255}, {30, 200}},
        {"fixed 255s", ShrinkAreaFixed, {255, 255, 255}, {255, 255}},
        // Exactly half: the fixed form rounds half up, the float form truncates.
        {"fixed half", ShrinkAreaFixed, {0, 1}, {1}},
        {"float half", ShrinkAreaFloat, {0, 1}, {0}},
        {"float 0/90/255", ShrinkAreaFloat, {0, 90, 255}, {30, 200}},
        {"float 255s", ShrinkAreaFloat, {255, 255, 255}, {255, 255}},
        {"fixed 1:1", ShrinkAreaFixed, {0, 7, 255}, {0, 7, 255}},
        {"float 1:1", ShrinkAreaFloat, {0, 7, 255}, {0, 7, 255}},
    };
    // Each case runs along a row and along a column, with the wanted length in that direction and
    // 1 across it.
    for (const LineCase& lc : cases)
        for (bool vertical : {false, true}) {
            const CDibImage src = Line(lc.src, vertical);
            const int m = static_cast<int>(lc.want.size());
            const Target t = Apply(lc.f, src, vertical ? 1 : m, vertical ? m : 1);
            EXPECT_EQ(LineOf(t, vertical), lc.want) << lc.what << (vertical ? " (rows)" : " (columns)");
        }
}

TEST(Resample, BicubicKeepsAUniformPageUniform)
{
    // Every target pixel must keep the exact colour, the extremes 0 and 255 included, from a 1 x 1
    // source up and with one side unchanged (8 -> 8).
    const std::vector<Size> sizes = {{1, 1, 4, 4}, {3, 2, 7, 5}, {17, 9, 40, 23}, {10, 10, 15, 15}, {8, 6, 8, 61}};
    const uint8_t colours[][3] = {{200, 17, 255}, {0, 0, 0}, {255, 255, 255}, {1, 128, 254}};
    for (const Size& s : sizes)
        for (const auto& c : colours) {
            const CDibImage src = test::Uniform(s.w, s.h, c[0], c[1], c[2]);
            const Target t = Apply(ResampleBicubic, src, s.W, s.H);
            for (int Y = 0; Y < s.H; ++Y)
                for (int X = 0; X < s.W; ++X)
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_EQ(t.At(X, Y, ch), c[ch]) << Describe(s) << " at " << X << "," << Y;
        }
}

TEST(Resample, BicubicOvershootIsClampedAtBothEnds)
{
    // A hard step rings past 0 and 255 with a = -1.
    const CDibImage src = Line({0, 0, 0, 255, 255, 255}, false);
    // Stretching six pixels to 23 places several targets next to the step, where the kernel's
    // negative part dips below 0 and rises past 255 until clamped.
    const Target t = Apply(ResampleBicubic, src, 23, 1);
    const std::vector<uint8_t> line = LineOf(t, false);
    EXPECT_EQ(line.front(), 0);
    EXPECT_EQ(line.back(), 255);
    // The whole line must also equal RefBicubic's.
    EXPECT_EQ(LineOf(t, false), LineOf(RefBicubic(src, 23, 1), false));
}

TEST(Resample, EmptySizesLeaveTheTargetAlone)
{
    const CDibImage src = test::Random(5, 4, 9);
    const Resampler all[] = {ResampleNearest, ResampleBilinear, ResampleBicubic, ShrinkAreaFixed, ShrinkAreaFloat};
    for (Resampler f : all) {
        std::vector<uint8_t> sentinel(64, 0xAB);
        // A zero target width, a zero target height and an empty source must each leave the
        // 0xAB-filled buffer unwritten by any of the five resamplers.
        f(src.Bits(), 5, 4, sentinel.data(), 0, 3);
        f(src.Bits(), 5, 4, sentinel.data(), 3, 0);
        f(src.Bits(), 0, 0, sentinel.data(), 3, 2);
        EXPECT_TRUE(std::all_of(sentinel.begin(), sentinel.end(), [](uint8_t b) { return b == 0xAB; }));
    }
}

TEST(Resample, AreaShrinksRefuseAGrowingSide)
{
    const CDibImage src = test::Random(5, 4, 3);
    for (Resampler f : {ShrinkAreaFixed, ShrinkAreaFloat}) {
        // The width grows from 5 to 6 while the height shrinks, so the area shrinks must leave the
        // zeroed target as it was.
        const Target t = Apply(f, src, 6, 2);
        EXPECT_TRUE(std::all_of(t.bytes.begin(), t.bytes.end(), [](uint8_t b) { return b == 0; }));
    }
}

// ---- against the references on random pages of odd sizes ----

TEST(Resample, NearestMatchesReference)
{
    // Nearest, bilinear and bicubic are checked both ways; the area shrinks only on kShrinks.
    ExpectMatchesReference(ResampleNearest, RefNearest, kEnlargements);
    ExpectMatchesReference(ResampleNearest, RefNearest, kShrinks);
}

TEST(Resample, BilinearMatchesReference)
{
    ExpectMatchesReference(ResampleBilinear, RefBilinear, kEnlargements);
    ExpectMatchesReference(ResampleBilinear, RefBilinear, kShrinks);
}

TEST(Resample, BicubicMatchesReference)
{
    ExpectMatchesReference(ResampleBicubic, RefBicubic, kEnlargements);
    ExpectMatchesReference(ResampleBicubic, RefBicubic, kShrinks);
}

TEST(Resample, ShrinkAreaFixedMatchesReference)
{
    ExpectMatchesReference(ShrinkAreaFixed, RefShrinkFixed, kShrinks);
}

// Pages of a million pixels and more are shrunk on two threads; the rows
// where the halves meet (carried parts, exact fits, odd heights) must match.
TEST(Resample, ShrinkAreaFixedSplitMatchesReference)
{
    ExpectMatchesReference(ShrinkAreaFixed, RefShrinkFixed,
                           {{1024, 1024, 501, 709},
                            {1400, 800, 700, 400},
                            {1100, 1001, 3, 2},
                            {1030, 1031, 1030, 1031},
                            {2000, 600, 999, 599},
                            {1024, 1025, 17, 1}});
}

// The same on one thread and on two whatever the machine: pages past the
// split size with output heights of 1 and 2, primes, and a band edge on an
// exact fit.
TEST(Resample, ShrinkAreaFixedIsTheSameOnOneThreadOrTwo)
{
    // Every size runs with the row thread count forced to 1 and then 2, against the same
    // single-pass reference.
    const std::vector<Size> sizes = {{1031, 1021, 509, 1},  {1031, 1021, 509, 2},    {1031, 1021, 1031, 1021},
                                     {1031, 1021, 7, 1019}, {2048, 1024, 1024, 512}, {1024, 1024, 1, 3},
                                     {1100, 1001, 1100, 3}};
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const ScopedRowThreads forced(threads);
        ExpectMatchesReference(ShrinkAreaFixed, RefShrinkFixed, sizes);
    }
}

// Exact halves take the 2 x 2 average: it must give the general pass's bytes
// at every width (odd ones leave a tail after the vector part) and height,
// on one thread and on two (A4 at 300 DPI splits).
TEST(Resample, ShrinkAreaFixedHalvingMatchesReference)
{
    std::vector<Size> sizes;
    for (int W : {1, 2, 3, 5, 7, 8, 15, 16, 17, 31, 33, 63, 65})
        for (int H : {1, 2, 3, 7})
            sizes.push_back({2 * W, 2 * H, W, H});
    sizes.push_back({2480, 3508, 1240, 1754});
    sizes.push_back({2 * 1021, 2 * 513, 1021, 513});
    // The destructor allows wide kernels again when the test leaves, a failed assertion included,
    // so later tests do not inherit the plain loops.
    struct WideKernels {
        ~WideKernels() { AllowWideKernels(true); }
    } restore;
    // Four runs: wide kernels and plain loops, each on one and on two threads.
    for (const bool wide : {true, false})
        for (int threads : {1, 2}) {
            SCOPED_TRACE(std::to_string(threads) + (wide ? " threads, wide kernels" : " threads, plain loops"));
            AllowWideKernels(wide);
            const ScopedRowThreads forced(threads);
            ExpectMatchesReference(ShrinkAreaFixed, RefShrinkFixed, sizes);
        }
}

TEST(Resample, ShrinkAreaFloatMatchesReference)
{
    ExpectMatchesReference(ShrinkAreaFloat, RefShrinkFloat, kShrinks);
}

// ---- ResizeTo ----

namespace {

// The method the installed hook reports; UseMethod sets it before installing TestMethod as the
// source.
int g_method = 1;
int TestMethod()
{
    return g_method;
}

class ResizeToTest : public ::testing::Test {
protected:
    void UseMethod(int method)
    {
        g_method = method;
        SetResizeMethodSource(TestMethod);
    }

private:
    const test::ScopedResizeMethodSource saved_;  // the tests install their own
};

}  // namespace

// Halving works inside the page's own block; the page must come out exactly
// as a fresh one made by ResizeFrom: header (resolution kept), zeroed row
// padding (the source's bytes lie there before), the block's size and end.
TEST_F(ResizeToTest, HalvingInPlaceGivesTheBlockOfANewPage)
{
    uint32_t seed = 40;
    struct WideKernels {
        ~WideKernels() { AllowWideKernels(true); }
    } restore;
    for (int method : {0, 1})
        for (auto [W, H] : {std::pair{1, 1}, {3, 2}, {5, 7}, {8, 3}, {33, 17}, {1240, 20}}) {
            AllowWideKernels(method == 0);  // both roads, in place
            UseMethod(method);
            // A page twice the target size in both directions, so every case is an exact half; the
            // 600 DPI must carry over to the result.
            CDibImage page = test::MarkedRandom(2 * W, 2 * H, seed++);
            page.SetDpi(600);
            CDibImage expected;
            // The expected page is built from page by ResizeFrom before the in-place resize
            // changes it.
            ASSERT_TRUE(expected.ResizeFrom(page, W, H));
            ASSERT_TRUE(page.ResizeTo(W, H));
            EXPECT_TRUE(test::SameBlock(page, expected)) << W << "x" << H << " method " << method;
            EXPECT_EQ(page.Width(), W);
            EXPECT_EQ(page.Stride(), DibStride(W, 24));
        }
}

TEST_F(ResizeToTest, MethodDefaultsToBicubicUntilAHookIsInstalled)
{
    // With no hook installed the method reads as 1, which this test's name calls bicubic.
    SetResizeMethodSource(nullptr);
    EXPECT_EQ(CurrentResizeMethod(), 1);
    UseMethod(2);
    EXPECT_EQ(CurrentResizeMethod(), 2);
}

struct DispatchCase {
    int method;
    Size size;
    Resampler expected;
    const char* name;
};

TEST_F(ResizeToTest, ChoosesTheResamplerByMethodAndDirection)
{
    // The cases pin the choice: area averaging when no side grows, the float form once a source
    // side passes 4096, nearest for method 2 and for 7 and -1, and bicubic or bilinear by method
    // when any side grows.
    const std::vector<DispatchCase> cases = {
        {1, {40, 30, 80, 60}, ResampleBicubic, "bicubic enlarges"},
        {1, {40, 30, 41, 30}, ResampleBicubic, "one side equal, other grows"},
        {0, {40, 30, 80, 60}, ResampleBilinear, "bilinear enlarges"},
        {1, {40, 30, 20, 15}, ShrinkAreaFixed, "bicubic shrinks by area"},
        {0, {40, 30, 20, 15}, ShrinkAreaFixed, "bilinear shrinks by area"},
        {1, {40, 30, 40, 15}, ShrinkAreaFixed, "one side equal, other shrinks"},
        {1, {4096, 3, 2048, 2}, ShrinkAreaFixed, "4096 is still fixed point"},
        {1, {4097, 3, 2048, 2}, ShrinkAreaFloat, "wide source"},
        {0, {3, 4100, 2, 2050}, ShrinkAreaFloat, "tall source"},
        {1, {5000, 5, 5000, 4}, ShrinkAreaFloat, "source size decides, not target"},
        {2, {40, 30, 80, 60}, ResampleNearest, "nearest enlarges"},
        {2, {40, 30, 23, 17}, ResampleNearest, "nearest shrinks"},
        {7, {40, 30, 23, 61}, ResampleNearest, "unknown method"},
        {-1, {40, 30, 23, 17}, ResampleNearest, "negative method"},
        // One side grows while the other shrinks: area averaging cannot serve.
        {1, {40, 30, 50, 20}, ResampleBicubic, "mixed, bicubic"},
        {0, {40, 30, 20, 50}, ResampleBilinear, "mixed, bilinear"},
    };
    const Resampler all[] = {ResampleNearest, ResampleBilinear, ResampleBicubic, ShrinkAreaFixed, ShrinkAreaFloat};
    uint32_t seed = 100;
    for (const DispatchCase& dc : cases) {
        UseMethod(dc.method);
        const Size& s = dc.size;
        const CDibImage src = test::Random(s.w, s.h, seed++);
        // The resize works on a copy, so src stays unchanged as the input for the five direct
        // calls below.
        CDibImage page(src);
        ASSERT_EQ(page.ResizeTo(s.W, s.H), 1) << dc.name;
        ASSERT_EQ(page.Width(), s.W);
        ASSERT_EQ(page.Height(), s.H);
        for (Resampler f : all) {
            const bool same = SameAsPage(Apply(f, src, s.W, s.H), page);
            // The others must differ, or the case would not tell them apart.
            EXPECT_EQ(same, f == dc.expected) << dc.name;
        }
    }
}

TEST_F(ResizeToTest, KeepsResolutionAndMakesAPlain24BitPage)
{
    UseMethod(1);
    for (const Size& s : {Size{31, 17, 62, 40}, Size{31, 17, 9, 5}}) {
        CDibImage page = test::Random(s.w, s.h, 5);
        page.SetDpi(300);
        ASSERT_EQ(page.ResizeTo(s.W, s.H), 1);
        // 300 dots per inch is 300 / 0.0254 = 11811.02 per metre, expected as 11811 on both axes.
        EXPECT_EQ(page.XPelsPerMeter(), 11811);
        EXPECT_EQ(page.YPelsPerMeter(), 11811);
        EXPECT_EQ(page.BitCount(), 24);
        EXPECT_EQ(page.Stride(), DibStride(s.W, 24));
        // A 40-byte header, the padded rows and 4 further bytes; the bounds rectangle must span
        // the new size.
        EXPECT_EQ(page.BlockSize(), 40u + static_cast<size_t>(page.Stride()) * s.H + 4);
        int32_t l, t, r, b;
        page.Bounds()->GetRect(l, t, r, b);
        EXPECT_EQ(r, s.W);
        EXPECT_EQ(b, s.H);
    }
}

TEST_F(ResizeToTest, SameSizeSucceedsWithoutTouchingThePage)
{
    CDibImage page = test::Random(13, 7, 2);
    // The block pointer shows whether the same-size call kept the existing block rather than
    // building a new one.
    const uint8_t* block = page.Block();
    const CDibImage before(page);
    EXPECT_EQ(page.ResizeTo(13, 7), 1);
    EXPECT_EQ(page.Block(), block);
    EXPECT_TRUE(test::SameBlock(page, before));
}

TEST_F(ResizeToTest, ToZeroSizeGivesAnEmptyPage)
{
    CDibImage page = test::Random(13, 7, 2);
    // A 0 x 0 resize succeeds and keeps a block, and growing from it gives a black page rather
    // than a failure.
    ASSERT_EQ(page.ResizeTo(0, 0), 1);
    EXPECT_TRUE(page.HasBlock());
    EXPECT_EQ(page.Width(), 0);
    EXPECT_EQ(page.Height(), 0);
    // And back up from nothing: a black page of the asked size.
    ASSERT_EQ(page.ResizeTo(3, 2), 1);
    EXPECT_TRUE(test::SamePixels(page, test::Uniform(3, 2, 0, 0, 0)));
}

TEST_F(ResizeToTest, FailuresChangeNothing)
{
    // A page without a block cannot be resized and stays without one.
    CDibImage empty;
    EXPECT_EQ(empty.ResizeTo(10, 10), 0);
    EXPECT_FALSE(empty.HasBlock());

    CDibImage page = test::Random(13, 7, 2);
    const CDibImage before(page);
    // Each refused size returns 0 and must leave the block byte for byte as before.
    EXPECT_EQ(page.ResizeTo(70000, 7), 0);      // side above the limit
    EXPECT_EQ(page.ResizeTo(20000, 20000), 0);  // too many pixels
    EXPECT_EQ(page.ResizeTo(-4, 7), 0);
    EXPECT_TRUE(test::SameBlock(page, before));

    // A page that is not 24-bit (as a reader might deliver) is refused.
    std::vector<uint8_t> dib(40 + 8 + 4, 0);
    WriteLe32(&dib[0], 40);
    WriteLe32(&dib[4], 4);
    WriteLe32(&dib[8], 1);
    WriteLe16(&dib[12], 1);
    WriteLe16(&dib[14], 1);
    DibBlock block;
    ASSERT_TRUE(block.Allocate(dib.size(), true));
    std::memcpy(block.data.get(), dib.data(), dib.size());
    CDibImage mono;
    // Attach has to accept the page, so the later 0 is ResizeTo refusing a page that was valid to
    // attach.
    ASSERT_EQ(mono.Attach(std::move(block)), 1);
    const CDibImage monoBefore(mono);
    EXPECT_EQ(mono.ResizeTo(8, 2), 0);
    EXPECT_TRUE(test::SameBlock(mono, monoBefore));
}
