/*
 * Changes 24-bit page images in place: grey, negative, red–blue swap, automatic levels and shadow
 * removal, along with the level-table helpers. Each CDibImage method first checks, through
 * StoredRowBytes or Usable24, that the rows lie inside the block. If that check fails, it returns
 * 0 and leaves the page alone; on success it returns 1. AutoLevels counts a histogram, lets
 * FindLevelsCut choose the black and white points, and builds the mapping with BuildLevelsTable.
 * RemoveShadow fits a linear lighting surface per channel and stretches what remains after it is
 * subtracted.
 */
#include "image/colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "image/dib_image.h"
#include "image/tone.h"

namespace tintora {

namespace {

// Bytes from the first stored row to the end of the last, when they lie
// inside the block; Attach takes blocks as they come. -1 when they do not.
int64_t StoredRowBytes(const CDibImage& img)
{
    // A missing block or a negative stride gives no usable row range.
    if (!img.HasBlock() || img.Stride() < 0)
        return -1;
    // The magnitude of the height is used, so a negative (top-down) height measures the same
    // number of rows.
    const int64_t rows = std::llabs(static_cast<int64_t>(img.Height()));
    const int64_t offset = img.Bits() - img.Block();
    const int64_t bytes = rows * img.Stride();
    // The rows start at Bits(), which lies `offset` bytes into the block, so they must end by
    // BlockSize().
    if (offset + bytes > static_cast<int64_t>(img.BlockSize()))
        return -1;
    return bytes;
}

bool Usable24(const CDibImage& img)
{
    // Also rejects negative sizes, which would make the row loops below meaningless.
    return img.Is24() && img.Width() >= 0 && img.Height() >= 0 && StoredRowBytes(img) >= 0;
}

// The weights 54 + 183 + 19 sum to 256, so the >> 8 in GreyRow yields a weighted mean: white gives
// 255 × 256 >> 8 = 255. They are close to the BT.709 luma weights scaled to 256.
struct GreyWeights {
    std::array<uint16_t, 256> red, green, blue;
    constexpr GreyWeights() : red(), green(), blue()
    {
        for (int i = 0; i < 256; ++i) {
            red[i] = static_cast<uint16_t>(54 * i);
            green[i] = static_cast<uint16_t>(183 * i);
            blue[i] = static_cast<uint16_t>(19 * i);
        }
    }
};
constexpr GreyWeights kGrey;

void GreyRow(uint8_t* p, int width)
{
    // Pixels are stored blue, green, red, so p[2] carries the red weight.
    for (int x = 0; x < width; ++x, p += 3) {
        const unsigned grey = (kGrey.red[p[2]] + kGrey.green[p[1]] + kGrey.blue[p[0]]) >> 8;
        p[0] = p[1] = p[2] = static_cast<uint8_t>(grey);
    }
}

void NegateBytes(uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(255 - p[i]);
}

void SwapRow(uint8_t* p, int width)
{
    for (int x = 0; x < width; ++x, p += 3) {
        const uint8_t b = p[0];
        p[0] = p[2];
        p[2] = b;
    }
}

// The tables apply in stored order: tb to blue, tg to green, tr to red.
void ChannelTablesRow(uint8_t* p, int width, const uint8_t* tb, const uint8_t* tg, const uint8_t* tr)
{
    for (int x = 0; x < width; ++x, p += 3) {
        p[0] = tb[p[0]];
        p[1] = tg[p[1]];
        p[2] = tr[p[2]];
    }
}

// `fraction` is the share of pixels the cut aims to clip at each end; `perChannel` chooses three
// histograms over one of the channel mean.
struct LevelsMode {
    bool perChannel;
    double fraction;
};

bool LookupLevelsMode(int mode, LevelsMode& out)
{
    // Only modes 1 to 4 exist; any other mode makes AutoLevels return 0 without touching the page.
    switch (mode) {
    case 1: out = {true, 0.006}; return true;
    case 2: out = {true, 0.001}; return true;
    case 3: out = {false, 0.006}; return true;
    case 4: out = {false, 0.0001}; return true;
    default: return false;
    }
}

}  // namespace

// Values below lo map to 0 and values above hi map to 255; lo..hi is stretched linearly. For lo =
// 10 and hi = 245, the step is 255 / 235, about 1.085, so table[10] = 0 and table[245] = 255.
void BuildLevelsTable(int lo, int hi, uint8_t table[256])
{
    lo = std::clamp(lo, 0, 255);
    hi = std::clamp(hi, 0, 255);
    if (lo >= hi) {
        // lo = hi has no range to stretch; a reversed pair is never passed here.
        for (int v = 0; v < 256; ++v)
            table[v] = static_cast<uint8_t>(v);
        return;
    }
    for (int v = 0; v < lo; ++v)
        table[v] = 0;
    for (int v = hi + 1; v < 256; ++v)
        table[v] = 255;
    // Repeated addition in extended precision, not k * step.
    const long double step = 255.0L / static_cast<long double>(hi - lo);
    long double acc = 0.0L;
    for (int k = 0; k <= hi - lo; ++k) {
        // floor(x + 0.5) rounds halves upward; the cap below catches accumulated error past 255.
        const long double rounded = std::floor(acc + 0.5L);
        table[lo + k] = static_cast<uint8_t>(rounded > 255.0L ? 255 : static_cast<int>(rounded));
        acc += step;
    }
}

LevelsCut FindLevelsCut(const uint32_t histogram[256], double lowFraction, double highFraction, uint8_t table[256])
{
    int64_t n = 0;
    for (int v = 0; v < 256; ++v)
        n += histogram[v];
    // The target pixel counts at each end, rounded: with n = 1000 and 0.006, dLo = 6.
    const auto dLo = static_cast<int64_t>(std::floor(static_cast<double>(n) * lowFraction + 0.5));
    const auto dHi = static_cast<int64_t>(std::floor(static_cast<double>(n) * highFraction + 0.5));

    LevelsCut cut;
    cut.lo = 0;
    int64_t below = histogram[0];  // C(k)
    // The walk stops at the first bin whose cumulative count lies strictly closer to dLo than the
    // next bin's; ties walk on. With counts 0, 3, 5, 10 in bins 0..3 and dLo = 6, the comparisons
    // are 6 vs 3, 3 vs 2, then 2 vs 12, so lo = 3.
    for (int k = 0; k <= 254; ++k) {
        const int64_t next = below + histogram[k + 1];  // C(k + 1)
        if (std::llabs(below - dLo) < std::llabs(next - dLo)) {
            cut.lo = k + 1;
            break;
        }
        below = next;
    }
    cut.hi = 255;
    int64_t above = histogram[255];  // D(v)
    // Mirrors the low walk from the top, using the count at or above each value.
    for (int v = 255; v >= 1; --v) {
        const int64_t next = above + histogram[v - 1];  // D(v - 1)
        if (std::llabs(above - dHi) < std::llabs(next - dHi)) {
            cut.hi = v - 1;
            break;
        }
        above = next;
    }
    // With one value v filling the whole histogram, both walks stop at v, so lo = hi and
    // BuildLevelsTable leaves the identity. A crossing of the two points is put back in order
    // here.
    if (cut.hi < cut.lo)
        std::swap(cut.lo, cut.hi);

    // With nothing to clip, the identity table is written directly.
    if (cut.lo == 0 && cut.hi == 255) {
        for (int v = 0; v < 256; ++v)
            table[v] = static_cast<uint8_t>(v);
    } else {
        BuildLevelsTable(cut.lo, cut.hi, table);
    }
    return cut;
}

int CDibImage::ToGrey()
{
    if (!Usable24(*this))
        return 0;
    // Each stored row is greyed in place; any row padding is left as it was.
    for (int y = 0; y < height_; ++y)
        GreyRow(Row(y), width_);
    return 1;
}

int CDibImage::Negate()
{
    // Any bit depth: padding and indices are inverted as stored bytes.
    const int64_t bytes = StoredRowBytes(*this);
    if (bytes < 0)
        return 0;
    // The whole stored range is inverted, row padding included.
    NegateBytes(Bits(), static_cast<size_t>(bytes));
    return 1;
}

int CDibImage::SwapRedBlue()
{
    if (!Usable24(*this))
        return 0;
    for (int y = 0; y < height_; ++y)
        SwapRow(Row(y), width_);
    return 1;
}

int CDibImage::AutoLevels(int mode)
{
    LevelsMode m;
    // A page needs at least 2 × 2 pixels and a known mode.
    if (!Usable24(*this) || width_ < 2 || height_ < 2 || !LookupLevelsMode(mode, m))
        return 0;

    // Modes 1 and 2 cut each channel separately, which can shift the colour balance; modes 3 and 4
    // use a single cut for all three.
    if (m.perChannel) {
        uint32_t hist[3][256] = {};
        for (int y = 0; y < height_; ++y) {
            const uint8_t* p = Row(y);
            for (int x = 0; x < width_; ++x, p += 3) {
                ++hist[0][p[0]];
                ++hist[1][p[1]];
                ++hist[2][p[2]];
            }
        }
        uint8_t tables[3][256];
        for (int c = 0; c < 3; ++c)
            FindLevelsCut(hist[c], m.fraction, m.fraction, tables[c]);
        for (int y = 0; y < height_; ++y)
            ChannelTablesRow(Row(y), width_, tables[0], tables[1], tables[2]);
    } else {
        uint32_t hist[256] = {};
        for (int y = 0; y < height_; ++y) {
            const uint8_t* p = Row(y);
            for (int x = 0; x < width_; ++x, p += 3)
                ++hist[(p[0] + p[1] + p[2]) / 3];
        }
        uint8_t table[256];
        FindLevelsCut(hist, m.fraction, m.fraction, table);
        // Only 3 × width bytes of each row pass through the table, so the padding is not changed.
        const int rowBytes = 3 * width_;
        for (int y = 0; y < height_; ++y)
            ApplyTableToRow(Row(y), rowBytes, table);
    }
    return 1;
}

// The three channels are independent, so each pass below handles all three at
// once (index j = 3x + c along a row); every sum still runs in the order of the
// per-channel definition. Sums and intermediate terms are double; the fitted
// coefficients, the centres and the stretch factor are stored as float.
int CDibImage::RemoveShadow()
{
    if (!Usable24(*this))
        return 0;
    const int w = width_;
    const int h = height_;
    // An empty page counts as success with nothing to do.
    if (w == 0 || h == 0)
        return 1;
    const size_t rowLen = static_cast<size_t>(3) * w;

    std::vector<uint32_t> colSum;
    std::vector<double> colMean, colNum;
    std::vector<float> s, t, rowS, rowT;
    // If memory for the fits runs out, the page stays unchanged and 0 is returned.
    try {
        colSum.assign(rowLen, 0);
        colMean.resize(rowLen);
        colNum.assign(rowLen, 0.0);
        s.resize(rowLen);
        t.resize(rowLen);
        rowS.resize(static_cast<size_t>(3) * h);
        rowT.resize(static_cast<size_t>(3) * h);
    } catch (const std::bad_alloc&) {
        return 0;
    }

    // Column fits: v(i, x) ~ s[x] * i + t[x] around the centre b = h / 2.
    for (int i = 0; i < h; ++i) {
        const uint8_t* p = Row(i);
        for (size_t j = 0; j < rowLen; ++j)
            colSum[j] += p[j];
    }
    for (size_t j = 0; j < rowLen; ++j)
        colMean[j] = static_cast<double>(colSum[j]) / h;
    // Rows are measured from b = h / 2. Even when h = 1 this gives d = −0.5, so colDen is never
    // zero.
    const float b = static_cast<float>(h) / 2.0f;
    double colDen = 0.0;
    for (int i = 0; i < h; ++i) {
        const double d = static_cast<double>(i) - b;
        colDen += d * d;
        const uint8_t* p = Row(i);
        for (size_t j = 0; j < rowLen; ++j)
            colNum[j] += d * (static_cast<double>(p[j]) - colMean[j]);
    }
    for (size_t j = 0; j < rowLen; ++j) {
        s[j] = static_cast<float>(colNum[j] / colDen);
        // The intercept puts the fitted line through the column mean at i = b.
        t[j] = static_cast<float>(colMean[j] - static_cast<double>(b) * s[j]);
    }

    // Row fits of the column fits: the lighting surface S[i] * x + T[i].
    const float bx = static_cast<float>(w) / 2.0f;
    double rowDen = 0.0;
    for (int x = 0; x < w; ++x) {
        const double d = static_cast<double>(x) - bx;
        rowDen += d * d;
    }
    // For each row i, the column fits evaluated at i are fitted again as a line across x. This
    // gives a plane-like lighting estimate for each channel.
    for (int i = 0; i < h; ++i) {
        const double di = i;
        double sum[3] = {0.0, 0.0, 0.0};
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += di * s[3 * x + c] + t[3 * x + c];
        double mean[3], num[3] = {0.0, 0.0, 0.0};
        for (int c = 0; c < 3; ++c)
            mean[c] = sum[c] / w;
        for (int x = 0; x < w; ++x) {
            const double d = static_cast<double>(x) - bx;
            for (int c = 0; c < 3; ++c)
                num[c] += d * ((di * s[3 * x + c] + t[3 * x + c]) - mean[c]);
        }
        for (int c = 0; c < 3; ++c) {
            const float slope = static_cast<float>(num[c] / rowDen);
            rowS[3 * i + c] = slope;
            rowT[3 * i + c] = static_cast<float>(mean[c] - static_cast<double>(bx) * slope);
        }
    }

    // The cast truncates toward zero, so a residual of −3.7 becomes −3.
    auto residual = [&](int i, int x, int c, uint8_t v) {
        const double fit = static_cast<double>(x) * rowS[3 * i + c] + rowT[3 * i + c];
        return static_cast<int>(static_cast<double>(v) - fit);
    };

    // First pass: the range of the residuals, per channel, over the whole page.
    int rmin[3], rmax[3];
    for (int c = 0; c < 3; ++c) {
        rmin[c] = std::numeric_limits<int>::max();
        rmax[c] = std::numeric_limits<int>::min();
    }
    for (int i = 0; i < h; ++i) {
        const uint8_t* p = Row(i);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int r = residual(i, x, c, p[3 * x + c]);
                rmin[c] = std::min(rmin[c], r);
                rmax[c] = std::max(rmax[c], r);
            }
    }

    // Maps rmin..rmax onto 0..255. With rmin = −40 and rmax = 60, k = 2.55, and a residual of 10
    // becomes 50 × 2.55 = 127.5, stored as 127. A flat channel gets k = 0 and turns entirely to 0.
    float k[3];
    for (int c = 0; c < 3; ++c)
        k[c] = rmax[c] == rmin[c] ? 0.0f : 255.0f / static_cast<float>(rmax[c] - rmin[c]);
    // Residuals are computed again rather than kept: a page-sized integer
    // array per channel costs more memory traffic than the arithmetic.
    for (int i = 0; i < h; ++i) {
        uint8_t* p = Row(i);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int r = residual(i, x, c, p[3 * x + c]);
                const double scaled = static_cast<double>(r - rmin[c]) * k[c];
                // The clamp keeps float rounding at the ends inside a byte.
                p[3 * x + c] = static_cast<uint8_t>(std::clamp(static_cast<int>(scaled), 0, 255));
            }
    }
    return 1;
}

}  // namespace tintora
