#pragma once

// PNG with libpng: every colour type and depth in, 8-bit RGB/grey and
// palette images out.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib_image.h"
#include "image/kit_image.h"

namespace tintora {

// grey = 1 for a file of bit depth 1. Alpha is composited over white.
int DecodePngBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason = nullptr);
// The size of the page DecodePngBuffer makes, from the header alone.
int MeasurePngBuffer(const uint8_t* data, size_t size, int& width, int& height);

// Colour page (RGB, grey 0) or grey page (the blue byte of each pixel, grey 1)
// with pHYs = ClampDpi(dpi) in pixels per metre.
int WritePngFile(const std::string& path, const CDibImage& page, int grey, int dpi, std::string* reason = nullptr);

// A 1-, 4- or 8-bit palette image; pHYs from the image's own pixels per metre.
int WritePalettePngFile(const std::string& path, const KitImage& image, std::string* reason = nullptr);

}  // namespace tintora
