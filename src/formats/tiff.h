#pragma once

// TIFF with libtiff: the first page of any TIFF in, shown upright for every
// Orientation (JPEG data inside a TIFF goes to the JPEG decoder), single-page
// LZW and Group 4 files out.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib_image.h"
#include "image/kit_image.h"

namespace tintora {

int DecodeTiffBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason = nullptr);
// The size of the first page as stored, upright by its orientation, from the
// first directory alone.
int MeasureTiffBuffer(const uint8_t* data, size_t size, int& width, int& height);

// Colour (RGB) or grey ((B+G+R)/3, MinIsBlack) page, LZW with predictor 2,
// resolution `dpi` per inch (96 when dpi <= 0).
int WriteTiffFile(const std::string& path, const CDibImage& page, int grey, int dpi, std::string* reason = nullptr);

// A 1-, 4- or 8-bit palette image: Group 4 MinIsWhite for two grey entries,
// MinIsBlack for a grey ramp, else Palette with a ColorMap.
int WritePaletteTiffFile(const std::string& path, const KitImage& image, int dpi, std::string* reason = nullptr);

// Sets the resolution of the first directory of the TIFF file at `path` to
// `dpi` per inch, rewriting that directory in place (libtiff leaves the old
// one as unused bytes). libtiff is set up exactly as for reading.
int WriteTiffResolution(const std::string& path, int dpi, std::string* reason = nullptr);

// Stretches the axis with the coarser resolution so pixels become square.
void MakeSquarePixels(CDibImage& page, float xResolution, float yResolution);

}  // namespace tintora
