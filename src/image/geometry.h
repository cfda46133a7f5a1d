#pragma once

#include <cstddef>
#include <cstdint>

namespace tintora {

struct MarginCounts {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Per-mille margins of a width x height page in pixels:
// floor((size * perMille * 10 + 5) / 10000), taken literally (so 3.5 pixels
// give 3); counts of 2 or less, and negative ones, become 0.
MarginCounts MarginPixels(int width, int height, int left, int top, int right, int bottom);
// False for per-mille margins the crop refuses (negative ones, or a pair
// that leaves nothing of an axis): the page is then left whole.
bool MarginsUsable(int left, int top, int right, int bottom);

// Reverses the order of `height` rows of `stride` bytes in place, through
// `scratch` (at least one row) or byte by byte when `scratch` is null. The
// fallback of FlipVertical when no second page can be had.
void ReverseRowsInPlace(uint8_t* bits, size_t stride, int height, uint8_t* scratch);

}  // namespace tintora
