#pragma once

#include <cstdint>

namespace tintora {

// Each fills a W x H 24-bit target from a w x h 24-bit source; rows are
// addressed with the 24-bit stride of their own width, row 0 first. Sizes are
// taken as 16-bit values; an empty source or target leaves the target as it
// is, and so do the two area shrinks when either side of the target is larger
// than the source. Only the 3 * W pixel bytes of each target row are written.
void ResampleNearest(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H);
void ResampleBilinear(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H);
void ResampleBicubic(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H);
void ShrinkAreaFixed(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H);
// ShrinkAreaFixed's path for a 2W x 2H source: target rows [yBegin, yEnd),
// each byte the rounded average of its 2 x 2 block. Bytes equal the general
// fixed-point pass.
void HalveAreaRows(const uint8_t* src, int W, uint8_t* dst, int yBegin, int yEnd);
void ShrinkAreaFloat(const uint8_t* src, int w, int h, uint8_t* dst, int W, int H);

// The resampling method ResizeTo uses: 0 bilinear, 1 bicubic, anything else
// nearest. It reads the program-wide parameter set through this hook, which
// the parameter module installs; until then the default 1 is used.
using ResizeMethodSource = int (*)();
void SetResizeMethodSource(ResizeMethodSource source);
ResizeMethodSource GetResizeMethodSource();
// The hook's method, else the default.
int CurrentResizeMethod();

}  // namespace tintora
