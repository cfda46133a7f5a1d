#pragma once

// HEIF/HEIC with libheif (HEVC pictures by libde265): the primary picture,
// with the transformations the file declares (`irot`, `imir`, `clap`, as
// libheif applies them) or else its EXIF orientation; transparency over
// white; 10- and 12-bit samples brought to 8 bits with rounding. HEIF stores
// no resolution: pages read from it say 96 DPI.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib_image.h"

namespace tintora {

// grey = 1 for a monochrome picture.
int DecodeHeifBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason = nullptr);
// The size of the page DecodeHeifBuffer makes, from the boxes alone.
int MeasureHeifBuffer(const uint8_t* data, size_t size, int& width, int& height);

}  // namespace tintora
