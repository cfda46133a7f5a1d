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

// Writes a page as a still WebP: lossy (VP8) at `quality` 1..99, lossless
// (VP8L) at 100 or more, with libwebp's default method 4 as cwebp uses it. A
// grey page is written as colour (WebP has no grey form). No resolution is
// written: WebP has none but in an optional EXIF chunk. Written to a
// temporary file and renamed over `path` only when complete.
int WriteWebpFile(const std::string& path, const CDibImage& page, int quality, std::string* reason = nullptr);

}  // namespace tintora
