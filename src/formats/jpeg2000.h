#pragma once

// JPEG 2000 with OpenJPEG: JP2 files and raw code-streams in, JP2 out.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib_image.h"

namespace tintora {

// `code` is FORMAT_JP2 (boxes) or FORMAT_J2K (a raw code-stream); anything
// else fails. A damaged stream gives the part decoded so far. An opacity
// component (named by the channel definitions, or the one component after
// the grey or RGB ones) is composited over white.
int DecodeJpeg2000Buffer(int code, const uint8_t* data, size_t size, CDibImage& page, int& grey,
                         std::string* reason = nullptr);
int ReadJpeg2000File(const std::string& path, CDibImage& page, int& grey, std::string* reason = nullptr);

// Reversible 5/3, one layer, byte budget width x height x rate / 100 (0: no
// limit, lossless). WriteJp2File takes the rate from Jp2Rate of CurrentParams.
int WriteJp2File(const std::string& path, const CDibImage& page, int grey, std::string* reason = nullptr);
int WriteJp2FileWithRate(const std::string& path, const CDibImage& page, int grey, int rate,
                         std::string* reason = nullptr);

}  // namespace tintora
