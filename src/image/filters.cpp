#include "image/filters.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "image/cpu_dispatch.h"
#include "image/dib_image.h"
#include "image/resample.h"
#include "image/tone.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(TINTORA_NO_CLONES)
#define TINTORA_CONVOLVE_WIDE 1
// 512-bit vectors for the auto-vectorizer: each compiler has its own word.
#if defined(__clang__)
#define TINTORA_WIDE_VECTORS __attribute__((target("avx512f,avx512bw,avx512vl"), min_vector_width(512)))
#else
#define TINTORA_WIDE_VECTORS __attribute__((target("avx512f,avx512bw,avx512vl,prefer-vector-width=512")))
#endif
#endif

namespace tintora {

namespace {

constexpr KernelFilter MakeKernel(int corner, int edge, int centre, int divisor)
{
    return KernelFilter{
        {corner, edge, corner, edge, centre, edge, corner, edge, corner}, divisor, corner, edge, centre};
}

// Sharpen levels 1..9 then soften levels 1..5; every kernel's weights add up
// to its divisor, so flat areas keep their value.
constexpr KernelFilter kKernels[14] = {
    MakeKernel(0, -20, 180, 100),    MakeKernel(0, -40, 260, 100),    MakeKernel(0, -60, 340, 100),
    MakeKernel(0, -80, 420, 100),    MakeKernel(0, -1, 5, 1),         MakeKernel(-30, -100, 620, 100),
    MakeKernel(-50, -100, 700, 100), MakeKernel(-70, -100, 780, 100), MakeKernel(-1, -1, 9, 1),
    MakeKernel(0, 1, 2, 6),          MakeKernel(1, 1, 4, 12),         MakeKernel(1, 2, 4, 16),
    MakeKernel(1, 1, 2, 10),         MakeKernel(1, 1, 1, 9),
};
constexpr int kSharpenLevels = 9;
constexpr int kSoftenLevels = 5;

// The clamped quotient is 0 for s <= 0 (truncation toward zero never makes a
// negative sum positive) and 255 for s >= 256 * D, so only s in [0, 256 * D)
// needs dividing; there a multiply and shift equals s / D. The pair is
// searched and checked over that whole range at compile time.
struct Reciprocal {
    uint32_t mul = 0;
    int shift = -1;
};

template <int D>
constexpr Reciprocal FindReciprocal()
{
    constexpr uint32_t limit = 256u * D;
    for (int shift = 0; shift < 31; ++shift) {
        const uint64_t mul = ((uint64_t{1} << shift) + D - 1) / D;
        if ((limit - 1) * mul >= (uint64_t{1} << 32))
            break;
        bool exact = true;
        for (uint32_t s = 0; s < limit && exact; ++s)
            exact = ((s * mul) >> shift) == s / D;
        if (exact)
            return Reciprocal{static_cast<uint32_t>(mul), shift};
    }
    return Reciprocal{};
}

// One pass over the interior of the page for table kernel I, in place. Each
// output row needs the untouched rows around it: the row below was saved in
// `ring` before it was overwritten, the row above is still untouched in the
// page. `ring` holds two rows of `stride` bytes. Every kernel is symmetric, so
// which neighbour counts as above does not matter.
// `done`, when given, is called with each row once it is final and no longer
// read (the tone chain that follows a sharpen runs there, on a row in cache).
using RowDone = void (*)(uint8_t* row, void* context);

template <int I>
[[gnu::always_inline]] inline void ConvolveTable(uint8_t* bits, size_t stride, int width, int height, uint8_t* ring,
                                                 RowDone done, void* context)
{
    constexpr int C = kKernels[I].corner;
    constexpr int E = kKernels[I].edge;
    constexpr int M = kKernels[I].centre;
    constexpr int D = kKernels[I].divisor;
    constexpr Reciprocal R = FindReciprocal<D>();
    static_assert(R.shift >= 0, "no exact reciprocal");
    constexpr int hi = 256 * D - 1;

    const int n = 3 * (width - 2);
    uint8_t* saved[2] = {ring, ring + stride};
    std::memcpy(saved[0], bits, stride);
    if (done)
        done(bits, context);
    for (int y = 1; y < height - 1; ++y) {
        std::memcpy(saved[y & 1], bits + y * stride, stride);
        const uint8_t* __restrict a = bits + (y + 1) * stride + 3;
        const uint8_t* __restrict m = saved[y & 1] + 3;
        const uint8_t* __restrict b = saved[(y - 1) & 1] + 3;
        uint8_t* __restrict out = bits + y * stride + 3;
        if constexpr (D == 1) {
            // Sums of one-divisor kernels stay within 16 bits (|s| <= 9 * 255),
            // so the compiler can run twice as many lanes per vector.
            for (int j = 0; j < n; ++j) {
                int16_t s = static_cast<int16_t>(M * m[j] + E * (a[j] + b[j] + m[j - 3] + m[j + 3]));
                if constexpr (C != 0)
                    s = static_cast<int16_t>(s + C * (a[j - 3] + a[j + 3] + b[j - 3] + b[j + 3]));
                s = s < 0 ? int16_t{0} : s;
                s = s > 255 ? int16_t{255} : s;
                out[j] = static_cast<uint8_t>(s);
            }
            if (done)
                done(bits + y * stride, context);
            continue;
        }
        for (int j = 0; j < n; ++j) {
            int s = M * m[j] + E * (a[j] + b[j] + m[j - 3] + m[j + 3]);
            if constexpr (C == 1)
                s += a[j - 3] + a[j + 3] + b[j - 3] + b[j + 3];
            else if constexpr (C != 0)
                s += C * (a[j - 3] + a[j + 3] + b[j - 3] + b[j + 3]);
            s = s < 0 ? 0 : s;
            s = s > hi ? hi : s;
            out[j] = static_cast<uint8_t>((static_cast<uint32_t>(s) * R.mul) >> R.shift);
        }
        if (done)
            done(bits + y * stride, context);
    }
    if (done)
        done(bits + (height - 1) * stride, context);
}

// Inlined into each instruction-set variant below, kernels included.
[[gnu::always_inline]] inline void ConvolveTableSwitch(int index, uint8_t* bits, size_t stride, int width, int height,
                                                       uint8_t* ring, RowDone done, void* context)
{
    switch (index) {
    case 0: ConvolveTable<0>(bits, stride, width, height, ring, done, context); break;
    case 1: ConvolveTable<1>(bits, stride, width, height, ring, done, context); break;
    case 2: ConvolveTable<2>(bits, stride, width, height, ring, done, context); break;
    case 3: ConvolveTable<3>(bits, stride, width, height, ring, done, context); break;
    case 4: ConvolveTable<4>(bits, stride, width, height, ring, done, context); break;
    case 5: ConvolveTable<5>(bits, stride, width, height, ring, done, context); break;
    case 6: ConvolveTable<6>(bits, stride, width, height, ring, done, context); break;
    case 7: ConvolveTable<7>(bits, stride, width, height, ring, done, context); break;
    case 8: ConvolveTable<8>(bits, stride, width, height, ring, done, context); break;
    case 9: ConvolveTable<9>(bits, stride, width, height, ring, done, context); break;
    case 10: ConvolveTable<10>(bits, stride, width, height, ring, done, context); break;
    case 11: ConvolveTable<11>(bits, stride, width, height, ring, done, context); break;
    case 12: ConvolveTable<12>(bits, stride, width, height, ring, done, context); break;
    case 13: ConvolveTable<13>(bits, stride, width, height, ring, done, context); break;
    default: break;
    }
}

TINTORA_HOT_LOOP void ConvolveTableNarrow(int index, uint8_t* bits, size_t stride, int width, int height, uint8_t* ring,
                                          RowDone done, void* context)
{
    ConvolveTableSwitch(index, bits, stride, width, height, ring, done, context);
}

#ifdef TINTORA_CONVOLVE_WIDE
// The same loops in 512-bit vectors: twice the lanes of AVX2, same bytes.
TINTORA_WIDE_VECTORS void ConvolveTableWide(int index, uint8_t* bits, size_t stride, int width, int height,
                                            uint8_t* ring, RowDone done, void* context)
{
    ConvolveTableSwitch(index, bits, stride, width, height, ring, done, context);
}
#endif

void ConvolveTableKernel(int index, uint8_t* bits, size_t stride, int width, int height, uint8_t* ring,
                         RowDone done = nullptr, void* context = nullptr)
{
#ifdef TINTORA_CONVOLVE_WIDE
    if (HasAvx512Vbmi() && WideKernelsAllowed())
        return ConvolveTableWide(index, bits, stride, width, height, ring, done, context);
#endif
    ConvolveTableNarrow(index, bits, stride, width, height, ring, done, context);
}

// Any other kernel: all nine weights, in picture row order (the first three
// weigh the row above, which is the next stored row). In place with the same
// two saved rows as the table kernels.
void ConvolveGeneric(const KernelFilter& k, uint8_t* bits, size_t stride, int width, int height, uint8_t* ring)
{
    const int* w = k.weights;
    const int n = 3 * (width - 2);
    uint8_t* saved[2] = {ring, ring + stride};
    std::memcpy(saved[0], bits, stride);
    for (int y = 1; y < height - 1; ++y) {
        std::memcpy(saved[y & 1], bits + y * stride, stride);
        const uint8_t* a = bits + (y + 1) * stride + 3;
        const uint8_t* m = saved[y & 1] + 3;
        const uint8_t* b = saved[(y - 1) & 1] + 3;
        uint8_t* out = bits + y * stride + 3;
        for (int j = 0; j < n; ++j) {
            const int s = w[0] * a[j - 3] + w[1] * a[j] + w[2] * a[j + 3] + w[3] * m[j - 3] + w[4] * m[j] +
                          w[5] * m[j + 3] + w[6] * b[j - 3] + w[7] * b[j] + w[8] * b[j + 3];
            const int q = s / k.divisor;
            out[j] = static_cast<uint8_t>(std::clamp(q, 0, 255));
        }
    }
}

int TableIndex(const KernelFilter& k)
{
    for (int i = 0; i < 14; ++i) {
        const KernelFilter& t = kKernels[i];
        if (t.divisor == k.divisor && std::equal(t.weights, t.weights + 9, k.weights))
            return i;
    }
    return -1;
}

// Per-channel minimum over columns x - H .. x + A - H - 1 of one row, clipped
// to the row. In the byte array of a 24-bit row a pixel's neighbours in the
// same channel are 3 bytes away, so the window is bytes j - 3H .. j + 3(A - H - 1).
template <int A>
[[gnu::always_inline]] inline void RowMin(const uint8_t* __restrict in, uint8_t* __restrict out, int n)
{
    constexpr int H = A / 2;
    constexpr int lo = -3 * H;
    constexpr int hi = 3 * (A - H - 1);
    auto clipped = [&](int j) {
        uint8_t v = 255;
        for (int k = lo; k <= hi; k += 3)
            if (j + k >= 0 && j + k < n)
                v = std::min(v, in[j + k]);
        return v;
    };
    const int first = std::min(-lo, n);
    const int last = std::max(first, n - hi);
    for (int j = 0; j < first; ++j)
        out[j] = clipped(j);
    for (int j = first; j < last; ++j) {
        uint8_t v = in[j + lo];
        for (int k = lo + 3; k <= hi; k += 3)
            v = std::min(v, in[j + k]);
        out[j] = v;
    }
    for (int j = last; j < n; ++j)
        out[j] = clipped(j);
}

// Rows y - H .. y + A - H - 1 (stored order) of the horizontal minima, clipped
// to the page, give the output row y. The horizontal minima of all rows sit in
// `rows` first, so the page can be overwritten row by row.
template <int A>
[[gnu::always_inline]] inline void EmboldenPass(uint8_t* bits, size_t stride, int width, int height, uint8_t* rows)
{
    constexpr int H = A / 2;
    const int n = 3 * width;
    for (int y = 0; y < height; ++y)
        RowMin<A>(bits + y * stride, rows + static_cast<size_t>(y) * n, n);
    for (int y = 0; y < height; ++y) {
        const int r0 = std::max(0, y - H);
        const int r1 = std::min(height - 1, y + A - H - 1);
        uint8_t* __restrict out = bits + y * stride;
        const uint8_t* __restrict first = rows + static_cast<size_t>(r0) * n;
        std::memcpy(out, first, static_cast<size_t>(n));
        for (int r = r0 + 1; r <= r1; ++r) {
            const uint8_t* __restrict in = rows + static_cast<size_t>(r) * n;
            for (int j = 0; j < n; ++j)
                out[j] = std::min(out[j], in[j]);
        }
    }
}

TINTORA_HOT_LOOP void EmboldenKernel(int size, uint8_t* bits, size_t stride, int width, int height, uint8_t* rows)
{
    switch (size) {
    case 2: EmboldenPass<2>(bits, stride, width, height, rows); break;
    case 3: EmboldenPass<3>(bits, stride, width, height, rows); break;
    case 4: EmboldenPass<4>(bits, stride, width, height, rows); break;
    default: break;
    }
}

// What the sharpen's pass does with each row once it is final: the tone
// chain (when given), and with `halve` the halving of each finished row pair
// into the place the in-place halving gives it, before every row still to be
// read (rows are finished in order).
struct RowFinish {
    const ToneChain* chain;
    uint8_t* bits;
    size_t stride;
    int width;
    bool halve;
};

void FinishRow(uint8_t* row, void* context)
{
    const auto* f = static_cast<const RowFinish*>(context);
    if (f->chain)
        ApplyToneChainToRow(row, f->width, *f->chain);
    const size_t y = static_cast<size_t>(row - f->bits) / f->stride;
    if (f->halve && (y & 1)) {
        const int Y = static_cast<int>(y / 2);
        HalveAreaRows(f->bits, f->width / 2, f->bits, Y, Y + 1);
    }
}

// Table kernel `index` over the rows in place, each row finished as `finish`
// says. False when the two saved rows cannot be had.
bool SharpenPass(int index, uint8_t* bits, size_t stride, int width, int height, RowFinish finish)
{
    std::unique_ptr<uint8_t[]> ring(new (std::nothrow) uint8_t[2 * stride]);
    if (!ring)
        return false;
    ConvolveTableKernel(index, bits, stride, width, height, ring.get(), FinishRow, &finish);
    return true;
}

}  // namespace

const KernelFilter* SharpenKernel(int level)
{
    return level >= 1 && level <= kSharpenLevels ? &kKernels[level - 1] : nullptr;
}

const KernelFilter* SoftenKernel(int level)
{
    return level >= 1 && level <= kSoftenLevels ? &kKernels[kSharpenLevels + level - 1] : nullptr;
}

int CDibImage::Sharpen(int level)
{
    const KernelFilter* k = SharpenKernel(level);
    return k ? Convolve3x3(*k) : 0;
}

int CDibImage::SharpenWithToneChain(int level, const ToneChain& chain, bool& toned)
{
    toned = false;
    const KernelFilter* k = SharpenKernel(level);
    const bool rowsFit = HasBlock() && width_ >= 0 && height_ >= 0 &&
                         static_cast<size_t>(Bits() - Block()) + static_cast<size_t>(stride_) * height_ <= BlockSize();
    const int index = k ? TableIndex(*k) : -1;
    if (index < 0 || !Is24() || !rowsFit || chain.identity || width_ < 3 || height_ < 3)
        return Sharpen(level);
    const size_t stride = static_cast<size_t>(stride_);
    if (!SharpenPass(index, Bits(), stride, width_, height_, RowFinish{&chain, Bits(), stride, width_, false}))
        return 0;
    toned = true;
    return 1;
}

int CDibImage::SharpenToneAndHalve(int level, const ToneChain& chain)
{
    const KernelFilter* k = SharpenKernel(level);
    const int index = k ? TableIndex(*k) : -1;
    if (index < 0 || width_ < 3 || height_ < 3 || (width_ & 1) || (height_ & 1) ||
        !HalvesInPlace(width_ / 2, height_ / 2))
        return 0;
    const size_t stride = static_cast<size_t>(stride_);
    const RowFinish finish{chain.identity ? nullptr : &chain, Bits(), stride, width_, true};
    if (!SharpenPass(index, Bits(), stride, width_, height_, finish))
        return 0;
    EndHalvingInPlace(width_ / 2, height_ / 2);
    return 1;
}

int CDibImage::Soften(int level)
{
    const KernelFilter* k = SoftenKernel(level);
    return k ? Convolve3x3(*k) : 0;
}

int CDibImage::Convolve3x3(const KernelFilter& kernel)
{
    // Kernels have a positive divisor; anything else is a caller's mistake.
    if (!Is24() || kernel.divisor <= 0)
        return 0;
    if (width_ < 3 || height_ < 3)
        return 1;
    // Two saved rows instead of a copy of the page: the pass runs in place.
    const size_t stride = static_cast<size_t>(stride_);
    std::unique_ptr<uint8_t[]> ring(new (std::nothrow) uint8_t[2 * stride]);
    if (!ring)
        return 0;
    uint8_t* bits = LockBits();
    const int index = TableIndex(kernel);
    if (index >= 0)
        ConvolveTableKernel(index, bits, stride, width_, height_, ring.get());
    else
        ConvolveGeneric(kernel, bits, stride, width_, height_, ring.get());
    UnlockBits();
    return 1;
}

int CDibImage::Embolden(int size)
{
    if (!Is24() || width_ < 3 || height_ < 3 || size < 2 || size > 4)
        return 0;
    const size_t bytes = static_cast<size_t>(3) * width_ * height_;
    std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[bytes]);
    if (!rows)
        return 0;
    EmboldenKernel(size, LockBits(), static_cast<size_t>(stride_), width_, height_, rows.get());
    UnlockBits();
    return 1;
}

}  // namespace tintora
