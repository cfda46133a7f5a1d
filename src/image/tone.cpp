#include "image/tone.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TINTORA_BYTE_TABLE_VBMI 1
#endif

#include "image/cpu_dispatch.h"
#include "image/dib_image.h"

namespace tintora {

namespace {

constexpr int kNeutralLevel = 100;

// Entry (v, L) lives at v * 201 + L, so the levels of one input value lie together.
struct ToneTables {
    uint8_t brightness[256 * kToneLevels];
    uint8_t contrast[256 * kToneLevels];
    uint8_t gamma[256 * kToneLevels];

    ToneTables()
    {
        for (int v = 0; v < 256; ++v) {
            for (int level = 0; level < kToneLevels; ++level) {
                const size_t at = static_cast<size_t>(v) * kToneLevels + level;
                brightness[at] = static_cast<uint8_t>(std::min(255, v * level / 100));
                // Integer division truncates toward zero, as the definition wants.
                const int t = level * (v - 128) / 100;
                contrast[at] = static_cast<uint8_t>(std::clamp(t + 128, 0, 255));
                const double e = level * 0.01;
                const double g = std::pow(255.0, e) / 255.0;
                // pow(0, 0) is 1, so level 0 maps even v = 0 to 255.
                const double out = std::floor(std::pow(static_cast<double>(v), e) / g + 0.5);
                gamma[at] = static_cast<uint8_t>(std::min(255.0, out));
            }
        }
    }
};

// A function-local static: built once, thread-safe, and present for callers
// that never called BuildToneTables.
const ToneTables& Tables()
{
    static const ToneTables tables;
    return tables;
}

// Hand-edited parameter sets may carry levels past either end; they read the
// nearest column rather than failing. Negative brightness is refused by the caller.
int ClampLevel(int level)
{
    return std::clamp(level, 0, kToneLevels - 1);
}

void Column(const uint8_t* table, int level, uint8_t out[256])
{
    const int l = ClampLevel(level);
    for (int v = 0; v < 256; ++v)
        out[v] = table[static_cast<size_t>(v) * kToneLevels + l];
}

uint8_t Entry(const uint8_t* table, int v, int level)
{
    return table[static_cast<size_t>(std::clamp(v, 0, 255)) * kToneLevels + ClampLevel(level)];
}

// The stored rows must lie inside the block; Attach takes blocks as they come.
bool RowsFit(const CDibImage& img)
{
    if (img.Width() < 0 || img.Height() < 0)
        return false;
    const size_t offset = static_cast<size_t>(img.Bits() - img.Block());
    return offset + static_cast<size_t>(img.Stride()) * static_cast<size_t>(img.Height()) <= img.BlockSize();
}

bool Usable24(const CDibImage& img)
{
    return img.Is24() && RowsFit(img);
}

void ApplyToPage(CDibImage& img, const uint8_t table[256])
{
    const int rowBytes = 3 * img.Width();
    for (int y = 0; y < img.Height(); ++y)
        ApplyTableToRow(img.Row(y), rowBytes, table);
}

void HighlightRow(uint8_t* row, int width, int64_t limit, const uint8_t* table)
{
    for (int x = 0; x < width; ++x, row += 3) {
        const unsigned b = row[0], g = row[1], r = row[2];
        // Branch-free select: paper and ink alternate too often for the predictor.
        const unsigned mask = 0u - static_cast<unsigned>(static_cast<int64_t>(b + g + r) > limit);
        row[0] = static_cast<uint8_t>(b ^ ((b ^ table[b]) & mask));
        row[1] = static_cast<uint8_t>(g ^ ((g ^ table[g]) & mask));
        row[2] = static_cast<uint8_t>(r ^ ((r ^ table[r]) & mask));
    }
}

// The highlight test on the pixel as it arrives, then one of the two tables.
void ToneChainRow(uint8_t* row, int width, int64_t limit, const uint8_t* plain, const uint8_t* lifted)
{
    for (int x = 0; x < width; ++x, row += 3) {
        const unsigned b = row[0], g = row[1], r = row[2];
        const uint8_t* t = static_cast<int64_t>(b + g + r) > limit ? lifted : plain;
        row[0] = t[b];
        row[1] = t[g];
        row[2] = t[r];
    }
}

// Runs `step` after what the chain holds: table[chain[v]] on both tables.
void Append(ToneChain& chain, const uint8_t step[256])
{
    for (int v = 0; v < 256; ++v) {
        chain.plain[v] = step[chain.plain[v]];
        chain.lifted[v] = step[chain.lifted[v]];
    }
    chain.identity = false;
}

}  // namespace

void ApplyToneChainToRow(uint8_t* row, int width, const ToneChain& chain)
{
    if (chain.identity)
        return;
    if (chain.highlight)
        ToneChainRow(row, width, chain.limit, chain.plain, chain.lifted);
    else
        ApplyTableToRow(row, 3 * width, chain.plain);
}

ToneChain EmptyToneChain()
{
    ToneChain chain;
    for (int v = 0; v < 256; ++v)
        chain.plain[v] = chain.lifted[v] = static_cast<uint8_t>(v);
    return chain;
}

// Each Add* keeps the neutral and refused cases of its page operation below.
void AddHighlight(ToneChain& chain, int level, int threshold)
{
    if (level == kNeutralLevel)
        return;
    uint8_t table[256];
    BrightnessColumn(level, table);
    std::memcpy(chain.lifted, table, sizeof table);
    chain.limit = 3 * static_cast<int64_t>(threshold);
    chain.highlight = true;
    chain.identity = false;
}

void AddCurve(ToneChain& chain, int x1, int y1, int x2, int y2)
{
    if (x1 == 0 && y1 == 0 && ((x2 == 0 && y2 == 0) || (x2 == 255 && y2 == 255)))
        return;
    uint8_t table[256];
    BuildCurveTable(y1, y2, table);
    Append(chain, table);
}

void AddBrightness(ToneChain& chain, int level)
{
    if (level < 0 || level == kNeutralLevel)
        return;
    uint8_t table[256];
    BrightnessColumn(level, table);
    Append(chain, table);
}

void AddContrast(ToneChain& chain, int level)
{
    if (level == kNeutralLevel)
        return;
    uint8_t table[256];
    ContrastColumn(level, table);
    Append(chain, table);
}

void AddGamma(ToneChain& chain, int level)
{
    if (level == kNeutralLevel)
        return;
    uint8_t table[256];
    GammaColumn(level, table);
    Append(chain, table);
}

void BuildToneTables()
{
    (void)Tables();
}

uint8_t BrightnessValue(int v, int level)
{
    return Entry(Tables().brightness, v, level);
}
uint8_t ContrastValue(int v, int level)
{
    return Entry(Tables().contrast, v, level);
}
uint8_t GammaValue(int v, int level)
{
    return Entry(Tables().gamma, v, level);
}

void BrightnessColumn(int level, uint8_t out[256])
{
    Column(Tables().brightness, level, out);
}
void ContrastColumn(int level, uint8_t out[256])
{
    Column(Tables().contrast, level, out);
}
void GammaColumn(int level, uint8_t out[256])
{
    Column(Tables().gamma, level, out);
}

double BezierValue(int n, const int* c, double t)
{
    if (n < 0)
        return 0.0;
    // The curve editor uses degree 3; higher degrees fall back to the heap.
    double small[16];
    std::vector<double> large;
    double* r = small;
    if (n >= 16) {
        large.resize(static_cast<size_t>(n) + 1);
        r = large.data();
    }
    for (int k = 0; k <= n; ++k)
        r[k] = static_cast<double>(c[k]);
    for (int left = n; left > 0; --left)
        for (int k = 0; k < left; ++k)
            r[k] = (1.0 - t) * r[k] + t * r[k + 1];
    return r[0];
}

void SampleBezier(int n, const int* c, int count, int* out)
{
    if (count <= 0)
        return;
    const double step = 1.0 / count;
    double t = 0.0;
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<int>(std::floor(BezierValue(n, c, t) + 0.5));
        t += step;
    }
}

void BuildCurveTable(int y1, int y2, uint8_t out[256])
{
    const int c[4] = {0, y1, y2, 255};
    int samples[256];
    SampleBezier(3, c, 256, samples);
    for (int i = 0; i < 256; ++i)
        out[i] = static_cast<uint8_t>(std::clamp(samples[i], 0, 255));
}

#ifdef TINTORA_BYTE_TABLE_VBMI
namespace {

// 64 lookups per step: two 128-entry byte permutes cover the table's halves
// and the index's top bit picks between them. Returns the bytes done.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int LookupVbmi(uint8_t* row, int rowBytes,
                                                                      const uint8_t table[256])
{
    const __m512i t0 = _mm512_loadu_si512(table);
    const __m512i t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128);
    const __m512i t3 = _mm512_loadu_si512(table + 192);
    int i = 0;
    for (; i + 64 <= rowBytes; i += 64) {
        const __m512i v = _mm512_loadu_si512(row + i);
        const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
        _mm512_storeu_si512(row + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
    return i;
}

}  // namespace
#endif

void ApplyTableToRow(uint8_t* row, int rowBytes, const uint8_t table[256])
{
    int i = 0;
#ifdef TINTORA_BYTE_TABLE_VBMI
    if (rowBytes >= 64 && HasAvx512Vbmi() && WideKernelsAllowed())
        i = LookupVbmi(row, rowBytes, table);
#endif
    // Eight independent lookups per step keep the load ports busy; the byte
    // gather itself does not vectorise.
    for (; i + 8 <= rowBytes; i += 8) {
        uint64_t in;
        std::memcpy(&in, row + i, 8);
        uint64_t out = 0;
        for (int k = 0; k < 8; ++k)
            out |= static_cast<uint64_t>(table[(in >> (8 * k)) & 0xFF]) << (8 * k);
        std::memcpy(row + i, &out, 8);
    }
    for (; i < rowBytes; ++i)
        row[i] = table[row[i]];
}

int CDibImage::AdjustBrightness(int level)
{
    if (!Usable24(*this) || level < 0)
        return 0;
    if (level == kNeutralLevel)
        return 1;
    uint8_t table[256];
    BrightnessColumn(level, table);
    ApplyToPage(*this, table);
    return 1;
}

int CDibImage::AdjustContrast(int level)
{
    if (!Usable24(*this))
        return 0;
    if (level == kNeutralLevel)
        return 1;
    uint8_t table[256];
    ContrastColumn(level, table);
    ApplyToPage(*this, table);
    return 1;
}

int CDibImage::AdjustGamma(int level)
{
    if (!Usable24(*this))
        return 0;
    if (level == kNeutralLevel)
        return 1;
    uint8_t table[256];
    GammaColumn(level, table);
    ApplyToPage(*this, table);
    return 1;
}

int CDibImage::AdjustHighlight(int level, int threshold)
{
    if (!Usable24(*this))
        return 0;
    if (level == kNeutralLevel)
        return 1;
    uint8_t table[256];
    BrightnessColumn(level, table);
    const int64_t limit = 3 * static_cast<int64_t>(threshold);
    for (int y = 0; y < height_; ++y)
        HighlightRow(Row(y), width_, limit, table);
    return 1;
}

int CDibImage::ApplyCurve(int x1, int y1, int x2, int y2)
{
    if (!HasBlock())
        return 0;
    // The identity curve is recognised before the bit count is looked at.
    if (x1 == 0 && y1 == 0 && ((x2 == 0 && y2 == 0) || (x2 == 255 && y2 == 255)))
        return 1;
    if (!Usable24(*this))
        return 0;
    uint8_t table[256];
    BuildCurveTable(y1, y2, table);
    ApplyToPage(*this, table);
    return 1;
}

int CDibImage::ApplyToneChain(const ToneChain& chain)
{
    if (!Usable24(*this))
        return 0;
    for (int y = 0; y < height_ && !chain.identity; ++y)
        ApplyToneChainToRow(Row(y), width_, chain);
    return 1;
}

int CDibImage::ApplyTable(const uint8_t table[256])
{
    if (!Usable24(*this) || !table)
        return 0;
    ApplyToPage(*this, table);
    return 1;
}

}  // namespace tintora
