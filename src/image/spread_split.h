#pragma once

// Splitting a two-page spread (a scan of an opened book, wider than tall)
// into its two pages in reading order.

#include "image/dib_image.h"

namespace tintora {

enum class ReadingDirection {
    LeftToRight,  // the left half is read first
    RightToLeft,  // manga: the right half is read first
};

// A page wider than it is tall.
bool IsSpread(const CDibImage& page);

// Writes the half of `spread` read first into `first` and the other into
// `second`. With an odd width the middle column goes to the half read first.
// The halves keep the page's resolution. 1 on success; 0 (both outputs left
// as they were) for a page that is not a 24-bit spread or when memory runs out.
int SplitSpread(const CDibImage& spread, ReadingDirection direction, CDibImage& first, CDibImage& second);

}  // namespace tintora
