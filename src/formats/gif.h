#pragma once

// GIF with giflib: the first image, the transparent index shown white.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib_image.h"

namespace tintora {

int DecodeGifBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason = nullptr);
// The size of the page DecodeGifBuffer makes, from the headers alone.
int MeasureGifBuffer(const uint8_t* data, size_t size, int& width, int& height);

}  // namespace tintora
