#pragma once

// GIF with giflib: the first image, the transparent index shown white.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib_image.h"

namespace tintora {

int DecodeGifBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason = nullptr);

}  // namespace tintora
