#pragma once

// WebP with libwebp: a still picture, or the first frame of an animation on
// its canvas; transparency is composited over white, and a damaged body still
// gives a page.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib_image.h"

namespace tintora {

int DecodeWebpBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason = nullptr);
// The size of the page DecodeWebpBuffer makes, from the headers alone.
int MeasureWebpBuffer(const uint8_t* data, size_t size, int& width, int& height);

}  // namespace tintora
