#include "image/margin_trim.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tintora {

namespace {

// A margin pixel's channels may differ this much from its border's level:
// paper grain, scanner noise and a slight shading stay inside it, while a
// coloured pixel has a channel further off and counts as picture.
constexpr int kTolerance = 40;
// Only white-ish and black-ish borders are cut; a mid-grey or coloured edge
// is taken for the picture reaching the edge.
constexpr int kWhiteFloor = 160;
constexpr int kBlackCeiling = 96;
// Columns are counted this many at a time, row by row, so a column margin
// reads whole cache lines and no more than one block past the margin.
constexpr int kColumnBlock = 64;
constexpr int kMinSide = 8;

inline int Luminance(const uint8_t* p)
{
    return (p[2] * 77 + p[1] * 150 + p[0] * 29) >> 8;
}

// The channel values a border of one level allows: [low, high].
struct Band {
    uint8_t low, high;
    explicit Band(int level)
        : low(static_cast<uint8_t>(std::max(0, level - kTolerance))),
          high(static_cast<uint8_t>(std::min(255, level + kTolerance)))
    {
    }
};

// 1 when a channel byte does not belong to the border. Byte comparisons
// without branches, so that the loops over it vectorise.
inline uint8_t OffByte(uint8_t value, Band band)
{
    return static_cast<uint8_t>((value < band.low) | (value > band.high));
}

// Channel bytes off the border among the `n` pixels at `p`. A grey pixel of
// the picture counts three times, a coloured one at least once: the counts
// are compared with three times a number of pixels.
int OffBytes(const uint8_t* p, int n, Band band)
{
    int count = 0;
    for (int i = 0; i < 3 * n; ++i)
        count += OffByte(p[i], band);
    return count;
}

// The level of the border whose outermost line has `n` pixels at `first`,
// `first + step`, ...: the line's median luminance when it is white-ish or
// black-ish; -1 when it is neither (no border on that side).
int BorderLevel(const uint8_t* first, ptrdiff_t step, int n)
{
    uint32_t histogram[256] = {};
    for (int i = 0; i < n; ++i)
        ++histogram[Luminance(first + i * step)];
    uint32_t seen = 0;
    int median = 0;
    while (median < 255 && (seen += histogram[median]) <= static_cast<uint32_t>(n) / 2)
        ++median;
    return median >= kWhiteFloor || median <= kBlackCeiling ? median : -1;
}

// More off bytes than this on a line of n pixels is picture: speckles and
// dust on the border stay below it.
int PictureCount(int n)
{
    return 3 * (n / 100 + 1);
}

// Lines next to the picture with more off pixels than this are kept: the
// tips of letters and thin frame lines reach into them.
int TraceCount(int n)
{
    return 3 * (n / 400 + 2);
}

// The margin once the first picture line is `found` (or the cap): lines just
// outside it that still carry traces of the picture are given back.
int GiveBackTraces(const std::vector<int>& counts, int start, int found, int n)
{
    int margin = found;
    while (margin > start && counts[static_cast<size_t>(margin - 1)] > TraceCount(n))
        --margin;
    return margin;
}

// The margin of picture rows counted from the top (or the bottom), over the
// columns [x0, x1), from row `start` (the border before it already found) to
// at most `cap` rows.
int RowMargin(const CDibImage& page, bool fromTop, int x0, int x1, int start, int cap)
{
    const int n = x1 - x0;
    if (start >= cap || n <= 0)
        return start;
    // Stored rows run bottom-up: the picture's top row is the last one.
    auto row = [&](int i) { return page.Row(fromTop ? page.Height() - 1 - i : i) + 3 * static_cast<ptrdiff_t>(x0); };
    const int level = BorderLevel(row(start), 3, n);
    if (level < 0)
        return start;
    std::vector<int> counts(static_cast<size_t>(start), 0);
    counts.reserve(static_cast<size_t>(cap));
    int found = cap;
    for (int i = start; i < cap; ++i) {
        const int count = OffBytes(row(i), n, Band(level));
        counts.push_back(count);
        if (count > PictureCount(n)) {
            found = i;
            break;
        }
    }
    return GiveBackTraces(counts, start, found, n);
}

// The margin of columns counted from the left (or the right), over the stored
// rows [y0, y1), from column `start` to at most `cap` columns.
int ColumnMargin(const CDibImage& page, bool fromLeft, int y0, int y1, int start, int cap)
{
    const int n = y1 - y0;
    if (start >= cap || n <= 0)
        return start;
    const int width = page.Width();
    // Column i from the edge is picture column fromLeft ? i : width - 1 - i.
    const int edge = fromLeft ? start : width - 1 - start;
    const int level = BorderLevel(page.Row(y0) + 3 * static_cast<ptrdiff_t>(edge), page.Stride(), n);
    if (level < 0)
        return start;
    std::vector<int> counts(static_cast<size_t>(cap), 0);
    const Band band(level);
    // Counted in 16 bits (vectors twice as wide), moved to 32 bits before
    // they could overflow.
    int byteCounts[3 * kColumnBlock];
    uint16_t partial[3 * kColumnBlock];
    int found = cap;
    for (int block = start; block < cap && found == cap; block += kColumnBlock) {
        const int length = std::min(cap - block, kColumnBlock);
        // The block's columns in picture order, from x0.
        const int x0 = fromLeft ? block : width - block - length;
        std::fill(byteCounts, byteCounts + 3 * length, 0);
        for (int from = y0; from < y1; from += 0xFFFF) {
            const int to = std::min(y1, from + 0xFFFF);
            std::fill(partial, partial + 3 * length, uint16_t{0});
            for (int y = from; y < to; ++y) {
                const uint8_t* r = page.Row(y) + 3 * static_cast<ptrdiff_t>(x0);
                for (int k = 0; k < 3 * length; ++k)
                    partial[k] = static_cast<uint16_t>(partial[k] + OffByte(r[k], band));
            }
            for (int k = 0; k < 3 * length; ++k)
                byteCounts[k] += partial[k];
        }
        for (int j = 0; j < length; ++j) {
            const int i = block + j;
            const int* c = byteCounts + 3 * (fromLeft ? j : length - 1 - j);
            const int count = c[0] + c[1] + c[2];
            counts[static_cast<size_t>(i)] = count;
            if (count > PictureCount(n)) {
                found = i;
                break;
            }
        }
    }
    return GiveBackTraces(counts, start, found, n);
}

// A side's margin from line `from` on: its border, and a border of another
// level inside it (a black lid strip, then white paper).
template <class Margin>
int NestedMargin(const Margin& margin, int from)
{
    const int outer = margin(from);
    return outer > from ? margin(outer) : outer;
}

int Cap(int size)
{
    return static_cast<int>(int64_t{size} * kTrimMaxPercent / 100);
}

}  // namespace

MarginCounts FindPageMargins(const CDibImage& page)
{
    MarginCounts m;
    if (!page.Is24() || page.Width() < kMinSide || page.Height() < kMinSide)
        return m;
    const int width = page.Width(), height = page.Height();
    // A border of another colour on a neighbouring side (a black lid strip
    // beside white paper) spoils the outer lines of the first look; once the
    // sides are known, the others are looked at again between them, from
    // where the first look stopped (what was border stays border).
    MarginCounts rowsFor{-1, -1, -1, -1}, columnsFor{-1, -1, -1, -1};
    for (int round = 0; round < 3; ++round) {
        bool changed = false;
        if (m.left != rowsFor.left || m.right != rowsFor.right) {
            const int x0 = m.left, x1 = width - m.right;
            m.top = NestedMargin([&](int start) { return RowMargin(page, true, x0, x1, start, Cap(height)); }, m.top);
            m.bottom =
                NestedMargin([&](int start) { return RowMargin(page, false, x0, x1, start, Cap(height)); }, m.bottom);
            rowsFor = m;
            changed = true;
        }
        if (m.top != columnsFor.top || m.bottom != columnsFor.bottom) {
            // Stored rows run bottom-up: the bottom margin is the first rows.
            const int y0 = m.bottom, y1 = height - m.top;
            m.left =
                NestedMargin([&](int start) { return ColumnMargin(page, true, y0, y1, start, Cap(width)); }, m.left);
            m.right =
                NestedMargin([&](int start) { return ColumnMargin(page, false, y0, y1, start, Cap(width)); }, m.right);
            columnsFor = m;
            changed = true;
        }
        if (!changed)
            break;
    }
    // As with the set's own margins, a pixel or two is noise at the edge of
    // the scan (or a frame line drawn there), not a border worth cutting.
    for (int* side : {&m.left, &m.top, &m.right, &m.bottom})
        if (*side <= 2)
            *side = 0;
    return m;
}

int CutPixelMargins(CDibImage& page, const MarginCounts& m)
{
    if (!page.Is24())
        return 0;
    if (m.left < 0 || m.top < 0 || m.right < 0 || m.bottom < 0)
        return 0;
    if ((m.left | m.top | m.right | m.bottom) == 0)
        return 0;
    const int width = page.Width(), height = page.Height();
    if (int64_t{m.left} + m.right >= width || int64_t{m.top} + m.bottom >= height)
        return 0;
    const int newWidth = width - m.left - m.right;
    const int newHeight = height - m.top - m.bottom;
    const size_t stride = static_cast<size_t>(page.Stride());
    const size_t newStride = static_cast<size_t>(DibStride(newWidth, 24));
    const size_t rowBytes = static_cast<size_t>(3) * static_cast<size_t>(newWidth);
    uint8_t* bits = page.Bits();
    // The bottom margin is the first stored rows. Every row moves to a lower
    // address (a shorter stride, no fewer rows skipped), so working first to
    // last never overwrites a row still to be read.
    for (int y = 0; y < newHeight; ++y)
        std::memmove(bits + static_cast<size_t>(y) * newStride,
                     bits + static_cast<size_t>(y + m.bottom) * stride + 3 * static_cast<size_t>(m.left), rowBytes);
    page.SetGeometryInPlace(newWidth, newHeight);
    return 1;
}

int AutoTrimPage(CDibImage& page)
{
    return CutPixelMargins(page, FindPageMargins(page));
}

}  // namespace tintora
