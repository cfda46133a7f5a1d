/*
 * Cuts a 24-bit page that is wider than tall into two new pages by copying column ranges row by
 * row, and orders the halves by reading direction. Both halves are built before either output is
 * touched, so a failure leaves the outputs as they were.
 */
#include "image/spread_split.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace tintora {

namespace {

// The columns [x0, x0 + width) of `page` as a new page with its resolution.
bool CopyColumns(const CDibImage& page, int x0, int width, CDibImage& out)
{
    if (!out.Create(width, page.Height()))
        return false;
    // Copies the page's horizontal and vertical resolution into bytes 24 and 28 of the new block.
    WriteLe32(out.Block() + 24, static_cast<uint32_t>(page.XPelsPerMeter()));
    WriteLe32(out.Block() + 28, static_cast<uint32_t>(page.YPelsPerMeter()));
    const size_t bytes = static_cast<size_t>(3) * static_cast<size_t>(width);
    for (int y = 0; y < page.Height(); ++y)
        std::memcpy(out.Row(y), page.Row(y) + 3 * static_cast<size_t>(x0), bytes);
    return true;
}

}  // namespace

bool IsSpread(const CDibImage& page)
{
    return page.HasBlock() && page.Width() > page.Height();
}

int SplitSpread(const CDibImage& spread, ReadingDirection direction, CDibImage& first, CDibImage& second)
{
    if (!spread.Is24() || !IsSpread(spread))
        return 0;
    const int width = spread.Width();
    const int firstWidth = (width + 1) / 2;  // takes the middle column of an odd width
    const int secondWidth = width - firstWidth;
    const bool leftFirst = direction == ReadingDirection::LeftToRight;
    CDibImage a, b;
    // With width 5, firstWidth is 3 and secondWidth is 2. Left to right, a takes columns 0..2 and
    // b takes columns 3..4. Right to left, a starts at secondWidth and takes columns 2..4, and b
    // takes columns 0..1.
    if (!CopyColumns(spread, leftFirst ? 0 : secondWidth, firstWidth, a) ||
        !CopyColumns(spread, leftFirst ? firstWidth : 0, secondWidth, b))
        return 0;
    first = std::move(a);
    second = std::move(b);
    return 1;
}

}  // namespace tintora
