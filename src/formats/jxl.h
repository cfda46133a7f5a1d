#pragma once

// JPEG XL with libjxl: the first frame of a bare codestream or a container,
// turned upright by the codestream's orientation, alpha over white, samples
// of any depth rounded to 8 bits; resolution from an Exif box where there is
// one. Writing: lossy at a distance from the JPEG quality, lossless at
// quality 100, and JPEG files recompressed so that the JPEG can be rebuilt
// from the JPEG XL file byte for byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/dib_image.h"

namespace tintora {

int DecodeJxlBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason = nullptr);
// The size of the page DecodeJxlBuffer makes (orientation applied), from the
// codestream header alone.
int MeasureJxlBuffer(const uint8_t* data, size_t size, int& width, int& height);

// The Butteraugli distance of a JPEG quality 1..100, as cjxl's --quality maps
// it: 0 (lossless) at 100, 0.1 + (100 - q) x 0.09 from 30 up, a parabola below.
double JxlDistanceFromQuality(int quality);

// The encoder effort every writer here uses (libjxl's 1..9 scale).
inline constexpr int kJxlEffort = 7;

// Writes a colour (grey 0) or grey (grey 1) page: lossless at quality 100 or
// more, else lossy at JxlDistanceFromQuality(quality). `dpi` above 0 goes
// into an Exif box (XResolution, YResolution, inches). Written to a temporary
// file and renamed over `path` only when complete.
int WriteJxlFile(const std::string& path, const CDibImage& page, int grey, int quality, int dpi,
                 std::string* reason = nullptr);

// Recompresses a whole JPEG file losslessly, keeping what is needed to give
// the same JPEG file back. 0 (nothing written) when libjxl cannot take the
// JPEG as it is (CMYK, arithmetic coding, ...).
int RecompressJpegToJxlFile(const std::string& path, const uint8_t* jpeg, size_t size, std::string* reason = nullptr);

// The JPEG file a recompressed JPEG XL file was made from; 0 when the file
// holds no reconstruction data or is damaged.
int ReconstructJpegFromJxl(const uint8_t* data, size_t size, std::vector<uint8_t>& jpeg);

}  // namespace tintora
