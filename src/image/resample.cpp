#include "image/resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TINTORA_HALVE_VBMI 1
#endif

#include "image/cpu_dispatch.h"
#include "image/dib_image.h"
#include "image/row_parallel.h"

// Results are defined by the exact float operation order below; a fused
// multiply-add would change the last bit of some sums and so some bytes.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace tintora {

namespace {

// Sizes are 16-bit quantities throughout.
inline int Side(int v)
{
    return static_cast<uint16_t>(v);
}

inline size_t RowBytes(int width)
{
    return static_cast<size_t>(DibStride(width, 24));
}

std::atomic<ResizeMethodSource> g_resizeMethodSource{nullptr};

}  // namespace

void SetResizeMethodSource(ResizeMethodSource source)
{
    g_resizeMethodSource.store(source);
}

ResizeMethodSource GetResizeMethodSource()
{
    return g_resizeMethodSource.load();
}

int CurrentResizeMethod()
{
    const ResizeMethodSource source = g_resizeMethodSource.load();
    return source ? source() : 1;
}

// ---- nearest neighbour ----

void ResampleNearest(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H)
{
    w = Side(w), h = Side(h), W = Side(W), H = Side(H);
    if (w == 0 || h == 0 || W == 0 || H == 0)
        return;
    const size_t srcStride = RowBytes(w), dstStride = RowBytes(W);
    // 8.8 fixed-point steps; positions grow by the step, so X * step exactly.
    const uint32_t sx = static_cast<uint32_t>(std::floor(w * 256.0 / W + 0.5));
    const uint32_t sy = static_cast<uint32_t>(std::floor(h * 256.0 / H + 0.5));

    std::vector<uint32_t> colOffset(W);
    uint64_t pos = 0;
    for (int X = 0; X < W; ++X, pos += sx)
        colOffset[X] = 3 * static_cast<uint32_t>(std::min<uint64_t>(pos >> 8, static_cast<uint64_t>(w - 1)));

    pos = 0;
    for (int Y = 0; Y < H; ++Y, pos += sy) {
        const int y = static_cast<int>(std::min<uint64_t>(pos >> 8, static_cast<uint64_t>(h - 1)));
        const uint8_t* s = src + y * srcStride;
        uint8_t* d = dst + Y * dstStride;
        for (int X = 0; X < W; ++X, d += 3) {
            const uint8_t* p = s + colOffset[X];
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
        }
    }
}

// ---- bilinear ----

namespace {

// The blend is defined in extended precision throughout, with ay held in
// single precision. It is separable, so the row blend is done once per source
// column. Double precision gives the same truncated byte unless the value lies
// within 1e-9 of an integer (its error is below 1e-12); only those values are
// recomputed in extended precision.
TINTORA_HOT_LOOP
void BilinearRow(const uint8_t* r0, const uint8_t* r1, float ay, const int* x0, const int* x1, const double* axd,
                 const long double* axl, int w, int W, double* colBlend, uint8_t* d)
{
    const double ayd = ay, nyd = 1.0 - ayd;
    for (int i = 0; i < 3 * w; ++i)
        colBlend[i] = nyd * r0[i] + ayd * r1[i];
    const long double ayl = ay, nyl = 1.0L - ayl;
    for (int X = 0; X < W; ++X, d += 3) {
        const int a = 3 * x0[X], b = 3 * x1[X];
        const double fx = axd[X], nx = 1.0 - fx;
        for (int c = 0; c < 3; ++c) {
            const double v = nx * colBlend[a + c] + fx * colBlend[b + c];
            const double whole = std::floor(v);
            if (v - whole > 1e-9 && v - whole < 1 - 1e-9) {
                d[c] = static_cast<uint8_t>(whole);
            } else {
                const long double fxl = axl[X];
                const long double ca = nyl * r0[a + c] + ayl * r1[a + c];
                const long double cb = nyl * r0[b + c] + ayl * r1[b + c];
                d[c] = static_cast<uint8_t>(std::min(255.0L, (1.0L - fxl) * ca + fxl * cb));
            }
        }
    }
}

}  // namespace

void ResampleBilinear(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H)
{
    w = Side(w), h = Side(h), W = Side(W), H = Side(H);
    if (w == 0 || h == 0 || W == 0 || H == 0)
        return;
    const size_t srcStride = RowBytes(w), dstStride = RowBytes(W);
    const float fx = static_cast<float>(w) / static_cast<float>(W);
    const float fy = static_cast<float>(h) / static_cast<float>(H);

    std::vector<int> x0(W), x1(W);
    std::vector<long double> ax(W);
    std::vector<double> axd(W);
    long double px = 0;
    for (int X = 0; X < W; ++X, px += fx) {
        const int i = std::min(static_cast<int>(px), w - 1);
        x0[X] = i;
        x1[X] = std::min(i + 1, w - 1);
        ax[X] = px - i;
        axd[X] = static_cast<double>(ax[X]);
    }

    std::vector<double> colBlend(3 * static_cast<size_t>(w));
    long double py = 0;
    for (int Y = 0; Y < H; ++Y, py += fy) {
        const int y0 = std::min(static_cast<int>(py), h - 1);
        const int y1 = std::min(y0 + 1, h - 1);
        const float ay = static_cast<float>(py - y0);
        BilinearRow(src + y0 * srcStride, src + y1 * srcStride, ay, x0.data(), x1.data(), axd.data(), ax.data(), w, W,
                    colBlend.data(), dst + Y * dstStride);
    }
}

// ---- bicubic (cubic convolution, a = -1) ----

namespace {

double CubicKernel(double d)
{
    if (d < 1)
        return 1 - 2 * d * d + d * d * d;
    if (d < 2)
        return 4 - 8 * d + 5 * d * d - d * d * d;
    return 0;
}

struct CubicTaps {
    int first;  // index of the first of the four taps
    float wt[4];
    bool edge;  // some tap lies outside the source and is clamped
};

// The coordinate is the exact value of scale * (i + 0.5) - 0.5 rounded once
// to single precision; the distances are exact and each weight is rounded once.
std::vector<CubicTaps> CubicAxis(int n, int m)
{
    std::vector<CubicTaps> taps(m);
    const float scale = static_cast<float>(n) / static_cast<float>(m);
    for (int i = 0; i < m; ++i) {
        float c = static_cast<float>(static_cast<double>(scale) * (i + 0.5) - 0.5);
        int i0 = static_cast<int>(std::floor(c));
        if (i0 + 2 < 0 || i0 - 1 >= n) {
            c = std::clamp(c, 0.0f, static_cast<float>(n - 1));
            i0 = static_cast<int>(std::floor(c));
        }
        CubicTaps& t = taps[i];
        t.first = i0 - 1;
        for (int k = 0; k < 4; ++k)
            t.wt[k] = static_cast<float>(CubicKernel(std::fabs(static_cast<double>(i0 - 1 + k) - c)));
        t.edge = t.first < 0 || t.first + 3 > n - 1;
    }
    return taps;
}

inline uint8_t CubicByte(float v)
{
    v += 0.5f;
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

// A pixel whose taps reach past the border: clamped taps, extended precision,
// the same order as the interior.
void CubicEdgePixel(const uint8_t* src, size_t stride, int w, int h, const CubicTaps& tx, const CubicTaps& ty,
                    uint8_t* d)
{
    int cols[4];
    for (int k = 0; k < 4; ++k)
        cols[k] = 3 * std::clamp(tx.first + k, 0, w - 1);
    for (int c = 0; c < 3; ++c) {
        long double v = 0;
        for (int r = 0; r < 4; ++r) {
            const uint8_t* row = src + std::clamp(ty.first + r, 0, h - 1) * stride + c;
            const long double t =
                static_cast<long double>(tx.wt[0]) * row[cols[0]] + static_cast<long double>(tx.wt[1]) * row[cols[1]] +
                static_cast<long double>(tx.wt[2]) * row[cols[2]] + static_cast<long double>(tx.wt[3]) * row[cols[3]];
            v += static_cast<long double>(ty.wt[r]) * t;
        }
        v += 0.5L;
        d[c] = static_cast<uint8_t>(std::clamp(v, 0.0L, 255.0L));
    }
}

// Horizontal pass of one source row over the interior target columns
// [x0, x1): t = w0*s0 + w1*s1 + w2*s2 + w3*s3 in single precision.
TINTORA_HOT_LOOP
void CubicRowPass(const uint8_t* row, const CubicTaps* taps, int x0, int x1, float* out)
{
    for (int X = x0; X < x1; ++X) {
        const CubicTaps& t = taps[X];
        const uint8_t* s = row + 3 * t.first;
        const float w0 = t.wt[0], w1 = t.wt[1], w2 = t.wt[2], w3 = t.wt[3];
        float* o = out + 3 * X;
        for (int c = 0; c < 3; ++c)
            o[c] = w0 * static_cast<float>(s[c]) + w1 * static_cast<float>(s[3 + c]) +
                   w2 * static_cast<float>(s[6 + c]) + w3 * static_cast<float>(s[9 + c]);
    }
}

// Vertical pass: rows in order, each row's sum weighted and added.
TINTORA_HOT_LOOP
void CubicColumnPass(const float* t0, const float* t1, const float* t2, const float* t3, const float* wy, int from,
                     int to, uint8_t* d)
{
    const float w0 = wy[0], w1 = wy[1], w2 = wy[2], w3 = wy[3];
    for (int i = from; i < to; ++i) {
        float v = w0 * t0[i];
        v += w1 * t1[i];
        v += w2 * t2[i];
        v += w3 * t3[i];
        d[i] = CubicByte(v);
    }
}

}  // namespace

void ResampleBicubic(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H)
{
    w = Side(w), h = Side(h), W = Side(W), H = Side(H);
    if (w == 0 || h == 0 || W == 0 || H == 0)
        return;
    const size_t srcStride = RowBytes(w), dstStride = RowBytes(W);
    const std::vector<CubicTaps> tx = CubicAxis(w, W);
    const std::vector<CubicTaps> ty = CubicAxis(h, H);

    // Tap positions grow with X, so the edge columns lie at both ends and the
    // interior columns form one run [xa, xb).
    int xa = 0;
    while (xa < W && tx[xa].edge)
        ++xa;
    int xb = xa;
    while (xb < W && !tx[xb].edge)
        ++xb;

    // Horizontal sums of the four source rows a target row needs, by row index mod 4.
    std::vector<float> ring(4 * 3 * static_cast<size_t>(W));
    int ringRow[4] = {-1, -1, -1, -1};
    auto rowSums = [&](int j) -> const float* {
        float* slot = ring.data() + static_cast<size_t>(j & 3) * 3 * W;
        if (ringRow[j & 3] != j) {
            CubicRowPass(src + j * srcStride, tx.data(), xa, xb, slot);
            ringRow[j & 3] = j;
        }
        return slot;
    };

    for (int Y = 0; Y < H; ++Y) {
        const CubicTaps& t = ty[Y];
        uint8_t* d = dst + Y * dstStride;
        if (t.edge || xa == xb) {
            for (int X = 0; X < W; ++X)
                CubicEdgePixel(src, srcStride, w, h, tx[X], t, d + 3 * X);
            continue;
        }
        const float* r0 = rowSums(t.first);
        const float* r1 = rowSums(t.first + 1);
        const float* r2 = rowSums(t.first + 2);
        const float* r3 = rowSums(t.first + 3);
        CubicColumnPass(r0, r1, r2, r3, t.wt, 3 * xa, 3 * xb, d);
        for (int X = 0; X < xa; ++X)
            CubicEdgePixel(src, srcStride, w, h, tx[X], t, d + 3 * X);
        for (int X = xb; X < W; ++X)
            CubicEdgePixel(src, srcStride, w, h, tx[X], t, d + 3 * X);
    }
}

// ---- area averaging ----

namespace {

// Per source pixel along one axis: the target index it starts in, its part of
// that target pixel, and its part of the next one (a straddle), the end marker
// (it closes the target pixel), or none.
template <typename Part>
struct AreaAxis {
    std::vector<int> target;
    std::vector<Part> first;
    std::vector<Part> second;
};

AreaAxis<uint32_t> FixedAxis(int n, int m, std::vector<int32_t>& secondSigned)
{
    AreaAxis<uint32_t> a;
    a.target.resize(n);
    a.first.resize(n);
    a.second.resize(n);
    secondSigned.resize(n);
    auto part = [n](int64_t k) { return static_cast<int32_t>(k * 4096 / n); };
    int acc = 0, index = 0;
    for (int i = 0; i < n; ++i) {
        const int e = acc + m;
        int32_t first, second;
        if (e > n) {
            first = part(n - acc);
            second = part(e - n);
            acc = e - n;
        } else if (e == n) {
            first = part(m);
            second = -1;
            acc = 0;
        } else {
            first = part(m);
            second = 0;
            acc = e;
        }
        a.target[i] = index;
        a.first[i] = static_cast<uint32_t>(first);
        a.second[i] = second > 0 ? static_cast<uint32_t>(second) : 0u;
        secondSigned[i] = second;
        if (second != 0)
            ++index;
    }
    return a;
}

// Adds one source row's horizontal parts into sums[0 .. 3 * (W + 1)).
TINTORA_HOT_LOOP
void FixedRowPass(const uint8_t* row, int w, const int* target, const uint32_t* first, const uint32_t* second,
                  uint32_t* sums)
{
    for (int x = 0; x < w; ++x) {
        uint32_t* s = sums + 3 * target[x];
        const uint32_t a = first[x], b = second[x];
        const uint32_t v0 = row[3 * x], v1 = row[3 * x + 1], v2 = row[3 * x + 2];
        s[0] += a * v0;
        s[1] += a * v1;
        s[2] += a * v2;
        s[3] += b * v0;
        s[4] += b * v1;
        s[5] += b * v2;
    }
}

TINTORA_HOT_LOOP
void FixedColumnPass(const uint32_t* sums, uint32_t wy, uint32_t* acc, int n)
{
    for (int i = 0; i < n; ++i)
        acc[i] += wy * sums[i];
}

TINTORA_HOT_LOOP
void FixedWriteRow(const uint32_t* acc, int n, uint8_t* d)
{
    for (int i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>((acc[i] >> 24) + ((acc[i] >> 23) & 1));
}

}  // namespace

namespace {

// Output rows [Y, yEnd) of the fixed-point area shrink, reading from source
// row `y`. With `carryIn`, row y finished output row Y - 1 and only its share
// of output row Y is taken from it.
void ShrinkAreaFixedRows(const uint8_t* src, size_t srcStride, int w, int h, uint8_t* dst, size_t dstStride, int W,
                         const AreaAxis<uint32_t>& ax, const AreaAxis<uint32_t>& ay,
                         const std::vector<int32_t>& wySigned, int y, int Y, int yEnd, bool carryIn)
{
    // Integer sums may be regrouped freely: wy * sum(wx * v) equals the sum of
    // wx * wy * v, so each source row is first summed horizontally.
    const int n = 3 * W;
    std::vector<uint32_t> sums(3 * (static_cast<size_t>(W) + 1));
    std::vector<uint32_t> cur(n), next(n);
    if (carryIn) {
        FixedRowPass(src + y * srcStride, w, ax.target.data(), ax.first.data(), ax.second.data(), sums.data());
        if (ay.second[y] > 0)
            FixedColumnPass(sums.data(), ay.second[y], cur.data(), n);
        ++y;
    }
    for (; y < h && Y < yEnd; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        FixedRowPass(src + y * srcStride, w, ax.target.data(), ax.first.data(), ax.second.data(), sums.data());
        FixedColumnPass(sums.data(), ay.first[y], cur.data(), n);
        if (ay.second[y] > 0)
            FixedColumnPass(sums.data(), ay.second[y], next.data(), n);
        if (wySigned[y] != 0) {
            FixedWriteRow(cur.data(), n, dst + Y * dstStride);
            cur.swap(next);
            std::fill(next.begin(), next.end(), 0u);
            ++Y;
        }
    }
}

// Two source rows summed per byte: 16-bit lanes, contiguous, so the
// compiler vectorises it at any width.
TINTORA_HOT_LOOP
void SumRowPair(const uint8_t* a, const uint8_t* b, int n, uint16_t* sums)
{
    for (int i = 0; i < n; ++i)
        sums[i] = static_cast<uint16_t>(a[i] + b[i]);
}

// Each target byte from two neighbouring pixel sums, rounded half up: what
// the general fixed-point pass gives when every weight is exactly one half
// (4096 / 2 on each axis, a product of 2^22: (acc >> 24) + bit 23 is
// (sum + 2) >> 2). Loads of six and stores of three per pixel, which the
// compiler turns into shuffles where the target has them.
TINTORA_HOT_LOOP
void HalveRowPair(const uint16_t* sums, int W, uint8_t* d)
{
    for (int X = 0; X < W; ++X) {
        const uint16_t* s = sums + 6 * X;
        d[3 * X + 0] = static_cast<uint8_t>((s[0] + s[3] + 2) >> 2);
        d[3 * X + 1] = static_cast<uint8_t>((s[1] + s[4] + 2) >> 2);
        d[3 * X + 2] = static_cast<uint8_t>((s[2] + s[5] + 2) >> 2);
    }
}

#ifdef TINTORA_HALVE_VBMI
// Byte k of 16 target pixels (48 bytes) comes from byte 6 * (k / 3) + k % 3
// of the left source pixel of its pair, and 3 bytes on from the right one.
struct HalveIndex {
    alignas(64) uint8_t left[64]{};
    alignas(64) uint8_t right[64]{};
    constexpr HalveIndex()
    {
        for (int k = 0; k < 48; ++k) {
            left[k] = static_cast<uint8_t>(6 * (k / 3) + k % 3);
            right[k] = static_cast<uint8_t>(left[k] + 3);
        }
    }
};
constexpr HalveIndex kHalveIndex;

// 16 target pixels per step from 32 source pixels of each row: byte permutes
// pick each pair's two pixels, 16-bit lanes add the four and round. Every
// store lands before the bytes still to be read, so it works in place.
// Returns the target pixels done.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int HalveRowsVbmi(const uint8_t* a, const uint8_t* b, int W,
                                                                         uint8_t* d)
{
    const __m512i left = _mm512_load_si512(kHalveIndex.left);
    const __m512i right = _mm512_load_si512(kHalveIndex.right);
    const __m512i two = _mm512_set1_epi16(2);
    const __mmask64 tail = 0xFFFFFFFFull;  // the step's last 32 of its 96 bytes
    int X = 0;
    for (; X + 16 <= W; X += 16) {
        const size_t at = 6 * static_cast<size_t>(X);
        const __m512i a0 = _mm512_loadu_si512(a + at), a1 = _mm512_maskz_loadu_epi8(tail, a + at + 64);
        const __m512i b0 = _mm512_loadu_si512(b + at), b1 = _mm512_maskz_loadu_epi8(tail, b + at + 64);
        const __m512i p[4] = {_mm512_permutex2var_epi8(a0, left, a1), _mm512_permutex2var_epi8(a0, right, a1),
                              _mm512_permutex2var_epi8(b0, left, b1), _mm512_permutex2var_epi8(b0, right, b1)};
        __m512i low = two, high = two;
        for (const __m512i& q : p) {
            low = _mm512_add_epi16(low, _mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xFF, q, 0)));
            high = _mm512_add_epi16(high, _mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xFF, q, 1)));
        }
        // (The zero-masked forms of extract and narrow give the same lanes;
        // the plain ones trip GCC 12's uninitialised-value warning.)
        uint8_t* out = d + 3 * static_cast<size_t>(X);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, _mm512_srli_epi16(low, 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                         _mm256_castsi256_si128(_mm512_maskz_cvtepi16_epi8(~__mmask32{0}, _mm512_srli_epi16(high, 2))));
    }
    return X;
}
#endif

}  // namespace

void HalveAreaRows(const uint8_t* src, int W, uint8_t* dst, int yBegin, int yEnd)
{
    W = Side(W);
    const size_t srcStride = RowBytes(2 * W), dstStride = RowBytes(W);
    std::vector<uint16_t> sums(6 * static_cast<size_t>(W));
#ifdef TINTORA_HALVE_VBMI
    const bool wide = HasAvx512Vbmi() && WideKernelsAllowed();
#endif
    for (int Y = yBegin; Y < yEnd; ++Y) {
        const uint8_t* r0 = src + 2 * static_cast<size_t>(Y) * srcStride;
        uint8_t* d = dst + static_cast<size_t>(Y) * dstStride;
        int done = 0;
#ifdef TINTORA_HALVE_VBMI
        if (wide)
            done = HalveRowsVbmi(r0, r0 + srcStride, W, d);
#endif
        const size_t skip = 6 * static_cast<size_t>(done);
        SumRowPair(r0 + skip, r0 + srcStride + skip, 6 * (W - done), sums.data());
        HalveRowPair(sums.data(), W - done, d + 3 * static_cast<size_t>(done));
    }
}

void ShrinkAreaFixed(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H)
{
    w = Side(w), h = Side(h), W = Side(W), H = Side(H);
    if (w == 0 || h == 0 || W == 0 || H == 0 || W > w || H > h)
        return;
    const size_t srcStride = RowBytes(w), dstStride = RowBytes(W);
    if (w == 2 * W && h == 2 * H) {
        // Exact halving, the usual shrink of a scanned page: each target
        // pixel is a plain 2 x 2 average, no straddling weights.
        const int bands = RowBandCount(int64_t{w} * h, H, int64_t{1} << 19, 2);
        ForEachRowBand(H, bands, [&](const RowBand& band) { HalveAreaRows(src, W, dst, band.begin, band.end); });
        return;
    }
    std::vector<int32_t> wxSigned, wySigned;
    const AreaAxis<uint32_t> ax = FixedAxis(w, W, wxSigned);
    const AreaAxis<uint32_t> ay = FixedAxis(h, H, wySigned);

    // Large pages: the output rows in two bands, the second on a thread of its
    // own starting at the source row that finishes the last row of the first.
    // Every output row is summed exactly as in one pass, so the result is the
    // same. Two at most: a batch already converts one file per core.
    int bands = H >= 2 ? RowBandCount(int64_t{w} * h, H, int64_t{1} << 19, 2) : 1;
    std::vector<int> finishing;  // the source row that completes each output row
    if (bands > 1) {
        finishing.reserve(static_cast<size_t>(H));
        for (int y = 0; y < h; ++y)
            if (wySigned[y] != 0)
                finishing.push_back(y);
        if (static_cast<size_t>(RowBandOf(H, bands, bands - 1).begin) > finishing.size())
            bands = 1;
    }
    ForEachRowBand(H, bands, [&](const RowBand& band) {
        if (band.begin == 0)
            ShrinkAreaFixedRows(src, srcStride, w, h, dst, dstStride, W, ax, ay, wySigned, 0, 0, band.end, false);
        else
            ShrinkAreaFixedRows(src, srcStride, w, h, dst, dstStride, W, ax, ay, wySigned,
                                finishing[static_cast<size_t>(band.begin - 1)], band.begin, band.end, true);
    });
}

void ShrinkAreaFloat(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H)
{
    w = Side(w), h = Side(h), W = Side(W), H = Side(H);
    if (w == 0 || h == 0 || W == 0 || H == 0 || W > w || H > h)
        return;
    const size_t srcStride = RowBytes(w), dstStride = RowBytes(W);

    auto axis = [](int n, int m) {
        AreaAxis<float> a;
        a.target.resize(n);
        a.first.resize(n);
        a.second.resize(n);
        auto part = [n](int k) { return static_cast<float>(k) / static_cast<float>(n); };
        int acc = 0, index = 0;
        for (int i = 0; i < n; ++i) {
            const int e = acc + m;
            a.target[i] = index;
            if (e > n) {
                a.first[i] = part(n - acc);
                a.second[i] = part(e - n);
                acc = e - n;
            } else if (e == n) {
                a.first[i] = part(m);
                a.second[i] = -1.0f;
                acc = 0;
            } else {
                a.first[i] = part(m);
                a.second[i] = 0.0f;
                acc = e;
            }
            if (std::fabs(a.second[i]) > 0.00001)
                ++index;
        }
        return a;
    };
    const AreaAxis<float> ax = axis(w, W);
    const AreaAxis<float> ay = axis(h, H);

    // Floating sums keep their order: each accumulator receives its terms
    // source row by source row, pixel by pixel, as (wx * wy) * v.
    std::vector<float> cur(3 * (static_cast<size_t>(W) + 1)), next(cur.size());
    int Y = 0;
    for (int y = 0; y < h && Y < H; ++y) {
        const uint8_t* row = src + y * srcStride;
        const float wy0 = ay.first[y], wy1 = ay.second[y];
        const bool nextRow = wy1 > 0.00001;
        for (int x = 0; x < w; ++x) {
            const float wx0 = ax.first[x], wx1 = ax.second[x];
            const bool nextCol = wx1 > 0.00001;
            float* c0 = cur.data() + 3 * ax.target[x];
            float* n0 = next.data() + 3 * ax.target[x];
            for (int c = 0; c < 3; ++c) {
                const float v = row[3 * x + c];
                c0[c] += wx0 * wy0 * v;
                if (nextCol)
                    c0[3 + c] += wx1 * wy0 * v;
                if (nextRow) {
                    n0[c] += wx0 * wy1 * v;
                    if (nextCol)
                        n0[3 + c] += wx1 * wy1 * v;
                }
            }
        }
        if (std::fabs(wy1) > 0.00001) {
            uint8_t* d = dst + Y * dstStride;
            for (int i = 0; i < 3 * W; ++i)
                d[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(cur[i] + 0.01), 0, 255));
            cur.swap(next);
            std::fill(next.begin(), next.end(), 0.0f);
            ++Y;
        }
    }
}

// ---- ResizeTo ----

bool CDibImage::HalvesInPlace(int newWidth, int newHeight) const
{
    const int method = CurrentResizeMethod();
    return Is24() && (method == 0 || method == 1) && newWidth >= 1 && newHeight >= 1 && width_ == 2 * newWidth &&
           height_ == 2 * newHeight && width_ <= 4096 && height_ <= 4096 && DibHeaderSize(block_.data.get()) == 40 &&
           Bits() == block_.data.get() + kInfoHeaderSize &&
           kInfoHeaderSize + static_cast<size_t>(stride_) * height_ <= block_.size;
}

void CDibImage::EndHalvingInPlace(int newWidth, int newHeight)
{
    uint8_t* bits = Bits();
    const size_t dstStride = RowBytes(newWidth);
    const size_t used = 3 * static_cast<size_t>(newWidth);
    for (int Y = 0; Y < newHeight; ++Y)
        std::memset(bits + Y * dstStride + used, 0, dstStride - used);
    const size_t size = kInfoHeaderSize + dstStride * newHeight + 4;
    std::memset(bits + dstStride * newHeight, 0, 4);
    uint8_t resolution[8];
    std::memcpy(resolution, block_.data.get() + 24, 8);
    WriteInfoHeader(block_.data.get(), newWidth, newHeight, 24, 0, 0);
    std::memcpy(block_.data.get() + 24, resolution, 8);
    DibBlock block = std::move(block_);
    block.Shrink(size);
    Attach(std::move(block));
}

int CDibImage::ResizeTo(int newWidth, int newHeight)
{
    if (!Is24())
        return 0;
    if (newWidth == width_ && newHeight == height_)
        return 1;
    if (HalvesInPlace(newWidth, newHeight)) {
        // Exact halving inside the page's own block: each target row lies
        // before the source rows still to be read, so the page needs no
        // second block (a batch worker's memory is the decoded page), and the
        // block ends up as ResizeFrom would make it, byte for byte.
        HalveAreaRows(Bits(), newWidth, Bits(), 0, newHeight);
        EndHalvingInPlace(newWidth, newHeight);
        return 1;
    }
    CDibImage out;
    if (!out.ResizeFrom(*this, newWidth, newHeight))
        return 0;
    DibBlock block = std::move(out.block_);
    out.Release();
    Attach(std::move(block));
    return 1;
}

int CDibImage::ResizeFrom(const CDibImage& source, int newWidth, int newHeight)
{
    if (!source.Is24() || &source == this)
        return 0;
    if (newWidth == source.width_ && newHeight == source.height_) {
        *this = source;
        return HasBlock() ? 1 : 0;
    }
    CDibImage out;
    if (!out.Create(newWidth, newHeight))
        return 0;

    const int w = source.width_, h = source.height_, W = newWidth, H = newHeight;
    const int method = CurrentResizeMethod();
    const uint8_t* s = source.Bits();
    uint8_t* d = out.Bits();
    if (method != 0 && method != 1) {
        ResampleNearest(s, w, h, d, W, H);
    } else if (W >= w && H >= h) {
        (method == 0 ? ResampleBilinear : ResampleBicubic)(s, w, h, d, W, H);
    } else if (W > w || H > h) {
        // One side shrinks while the other grows: area averaging needs both
        // sides to shrink, so the method's enlarging resampler serves.
        (method == 0 ? ResampleBilinear : ResampleBicubic)(s, w, h, d, W, H);
    } else if (w <= 4096 && h <= 4096) {
        ShrinkAreaFixed(s, w, h, d, W, H);
    } else {
        ShrinkAreaFloat(s, w, h, d, W, H);
    }

    // The page keeps its recorded resolution.
    std::memcpy(out.block_.data.get() + 24, source.block_.data.get() + 24, 8);
    *this = std::move(out);
    return 1;
}

}  // namespace tintora
