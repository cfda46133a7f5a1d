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
// The size of the page DecodeJpeg2000Buffer makes, from the boxes and the
// code-stream's size marker alone.
int MeasureJpeg2000Buffer(int code, const uint8_t* data, size_t size, int& width, int& height);

// Reversible 5/3, one layer, byte budget width x height x rate / 100 (0: no
// limit, lossless). WriteJp2File takes the rate from CurrentJp2Rate().
int WriteJp2File(const std::string& path, const CDibImage& page, int grey, std::string* reason = nullptr);
int WriteJp2FileWithRate(const std::string& path, const CDibImage& page, int grey, int rate,
                         std::string* reason = nullptr);

// The rate WriteJp2File uses: the program-wide parameter set's Jp2Rate,
// through a hook the parameter module installs (this layer does not know the
// set); until then the slot's default 15.
using Jp2RateSource = int (*)();
void SetJp2RateSource(Jp2RateSource source);
Jp2RateSource GetJp2RateSource();
int CurrentJp2Rate();

}  // namespace tintora
