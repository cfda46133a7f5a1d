#pragma once

// JPEG/JFIF with libjpeg(-turbo): the in-memory decoder shared by the JPEG,
// UFO and TIFF readers, the marker/EXIF header scan, and the progressive writer.

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib_image.h"

namespace tintora {

struct JpegHeaderInfo {
    int orientation = 0;        // EXIF Orientation 1..8, 0 when unknown
    bool invertedCmyk = false;  // four-component values stored inverted (Adobe)
    bool jfifSeen = false;      // an APP0 segment came before the APP14 segment
    int width = 0, height = 0;  // of the first frame header, 0 when none was reached
};

// Walks the marker segments up to the first scan; never fails, returns what
// it found before it stopped.
JpegHeaderInfo ScanJpegHeader(const uint8_t* data, size_t size);

// The EXIF Orientation (1..8) of an EXIF block: the TIFF structure, found
// within the first bytes (after "Exif\0\0" or a HEIF item's offset field);
// 0 when there is none or it is damaged. Shared with the AVIF and HEIF readers.
int ReadExifOrientation(const uint8_t* exif, size_t size);

// Turns and mirrors a page read as stored so that it shows as EXIF
// orientation `orientation` asks (1 or anything outside 2..8: unchanged).
// False when a turn could not get its memory.
bool ApplyExifOrientation(CDibImage& page, int orientation);

// The size of the page DecodeJpegBuffer makes (EXIF orientation applied),
// from the headers alone; 1, or 0 when no frame header was found.
int MeasureJpegBuffer(const uint8_t* data, size_t size, int& width, int& height);

// Decodes one complete JPEG stream held in memory into a 24-bit page; a
// stream that breaks off after a good header still gives a page (white where
// nothing was decoded). Applies the EXIF orientation. grey = 1 for one
// component. Returns 1 or 0; on failure `page` and `grey` are unchanged.
int DecodeJpegBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason = nullptr);

// The same at 1/2, 1/4 or 1/8 of the stored size, scaled by the codec while
// it decodes: the smallest of those whose longer side keeps at least
// `minSide` pixels (the whole page when none does). For thumbnails; the size
// limit applies to the stored size, which `storedWidth` and `storedHeight`
// (when given) receive, turned as the page is.
int DecodeJpegBufferReduced(const uint8_t* data, size_t size, int minSide, CDibImage& page, int& grey,
                            std::string* reason = nullptr, int* storedWidth = nullptr, int* storedHeight = nullptr);

// Progressive JFIF (optimised Huffman tables, standard scan script), 4:2:0
// YCbCr for grey 0 or one component for grey 1, JFIF 1.01 density `dpi` in
// dots per inch (16 bits, not clamped here). Written to a temporary file and
// renamed over `path` only when complete.
int WriteJpegFile(const std::string& path, const CDibImage& page, int quality, int grey, int dpi,
                  std::string* reason = nullptr);

}  // namespace tintora
