#pragma once

// UFO pages: a JFIF file whose first ten bytes were replaced.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib_image.h"

namespace tintora {

// Restores the ten standard bytes on a copy of `data` and decodes it as JPEG.
int DecodeUfoBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason = nullptr);
// The size of the page DecodeUfoBuffer makes, from the headers alone.
int MeasureUfoBuffer(const uint8_t* data, size_t size, int& width, int& height);

}  // namespace tintora
