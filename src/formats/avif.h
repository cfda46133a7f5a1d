#pragma once

// AVIF with libavif (AV1 pictures decoded by dav1d, encoded by libaom): a
// still picture, or the first frame of a sequence. Transparency over white,
// 10- and 12-bit samples brought to 8 bits with rounding, the file's clean
// aperture (`clap`), `irot` and `imir` applied (else an EXIF orientation). AVIF stores no resolution:
// pages read from it say 96 DPI and the writer stores none.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib_image.h"

namespace tintora {

// grey = 1 for a monochrome (4:0:0) picture.
int DecodeAvifBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason = nullptr);
// The size of the page DecodeAvifBuffer makes, from the boxes alone (turned
// as the page will be).
int MeasureAvifBuffer(const uint8_t* data, size_t size, int& width, int& height);

// The AV1 quantizer (0 best .. 63 worst) the writer uses for a JPEG quality
// of 1..100 (values outside are brought in): (100 - q) × 63 / 100, rounded.
int AvifQuantizerForQuality(int quality);

// The encoder speed the writer uses (libavif's scale, 0 slowest .. 10 fastest).
inline constexpr int kAvifWriteSpeed = 8;

// Writes a colour page as 8-bit 4:2:0 full-range YUV, a grey page (grey 1)
// as 4:0:0, at the quantizer of `quality`. Written beside `path` and
// renamed over it only when complete.
int WriteAvifFile(const std::string& path, CDibImage& page, int grey, int quality, std::string* reason = nullptr);

}  // namespace tintora
