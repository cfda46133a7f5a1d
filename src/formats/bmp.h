#pragma once

// BMP and DIB files: our own decoder working from bytes in memory, and the
// writer every BMP output goes through.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "image/kit_image.h"

namespace tintora {

// What the file declares, before any decoding.
struct BmpInfo {
    int width = 0;
    int height = 0;            // always positive; see topDown
    bool topDown = false;      // negative height in the file
    int bitCount = 0;          // the file's own bits per pixel (1 for two-colour files)
    uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
    uint32_t headerSize = 0;   // 12 core, 16..64 OS/2 2.x, 40, 52, 56, 108 or 124
    bool fileHeader = false;   // false for a bare DIB without the 14-byte "BM" header
    bool alpha = false;        // set by DecodeBmp when the image was composited over white
};

// Largest BMP file we read: a 32-bit page of the largest allowed size plus
// room for headers, tables and trailing data. Anything bigger cannot be a page.
inline constexpr uint64_t kMaxBmpFileSize = (uint64_t{1} << 30) + (uint64_t{1} << 24);

// Reads and checks the headers only; allocates nothing.
bool ReadBmpInfo(const uint8_t* data, size_t size, BmpInfo& info, std::string* reason = nullptr);

// Decodes a BMP file or a bare DIB into a packed DIB with a 40-byte header
// and bottom-up rows:
// - indexed files keep their depth (RLE files become 8 bits) with a full
//   colour table for that depth; entries the file lacks are black, so an
//   index beyond the file's table gives black;
// - RLE runs are clipped at the row end; pixels a delta skips, and everything
//   after a stream that ends early, keep index 0 (the file still decodes);
// - 16- and 32-bit files become 24 bits, decoded by their bit masks, each
//   field of n bits scaled to 0..255 (v * 255 / (2^n - 1), rounded); 16-bit
//   files without masks are 5-5-5 with each value times 8;
// - alpha comes from a bit-field alpha mask or, for plain 32-bit files, from
//   byte 3; an image carries alpha only when some pixel's alpha is non-zero
//   (all-zero alpha is old-style padding), and is then composited over white:
//   c' = (255 * (255 - a) + c * a) / 255;
// - resolution fields are left 0: a page takes no resolution from its file.
// Refused (false with a short reason: "truncated", "too large", "bad size",
// "bad header", "bad bit count", "unsupported compression", "not a BMP")
// before any allocation: sizes out of range or beyond the page limits,
// uncompressed pixel data running past the end, headers that do not fit.
bool DecodeBmp(const uint8_t* data, size_t size, std::vector<uint8_t>& packedDib, std::string* reason = nullptr,
               BmpInfo* info = nullptr);

// A BMP file or bare DIB held in memory as a 24-bit page, grey = 1 for a
// two-colour (1-bit) file. Files over kMaxBmpFileSize are "too large".
// `page` and `grey` are changed only on success.
int DecodeBmpPage(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason = nullptr);
// The size of the page DecodeBmpPage makes, from the headers alone.
int MeasureBmpBuffer(const uint8_t* data, size_t size, int& width, int& height);

// The page image's own BMP reader and writer. LoadBmp reads a BMP or DIB file
// into `page` (24 bits; `page` is changed only on success; `info` gets what the
// file declares). SaveBmp writes `page` as it is (WriteBmpFile below).
[[nodiscard]] int LoadBmp(CDibImage& page, const std::string& path, BmpInfo* info = nullptr,
                          std::string* reason = nullptr);
[[nodiscard]] int SaveBmp(CDibImage& page, const std::string& path, std::string* reason = nullptr);

// Writes a packed DIB with a 40-byte header as a BMP file. The header's image
// size is first set to stride x height in `packedDib` itself (kept as stored
// for RLE compression 1 and 2). Returns 1 on success, 0 on failure; a failed
// write leaves any existing file at `path` as it was.
[[nodiscard]] int WriteBmpFile(const std::string& path, uint8_t* packedDib, size_t size, std::string* reason = nullptr);

// An indexed or 24-bit kit image (with its resolution fields) as a BMP file.
[[nodiscard]] int WriteBmpFile(const std::string& path, const KitImage& image, std::string* reason = nullptr);

}  // namespace tintora
