#pragma once

// The page formats as one table, one row a format: its code and name, the
// extensions that name it, the leading bytes that identify it, its decoder
// from bytes in memory and its writers. Every page comes in by one road
// (LoadImageFile: the file opened and mapped once, then LoadImageBytes: the
// bytes, then the name, pick the row, whose decoder sees only the bytes) and
// goes out by SaveImageFile or ReduceColoursAndSave, which pick the row by the
// name alone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "image/dib_image.h"
#include "image/kit_image.h"

namespace tintora {

enum FormatCode : int {
    FORMAT_UNKNOWN = 0,
    FORMAT_JPEG = 1,
    FORMAT_UFO = 2,
    FORMAT_GIF = 3,
    FORMAT_BMP = 4,
    FORMAT_PNG = 5,
    FORMAT_TIFF = 6,
    FORMAT_METAFILE = 7,
    FORMAT_J2K = 8,
    FORMAT_JP2 = 9,
    FORMAT_WEBP = 10,
    FORMAT_AVIF = 11,
    FORMAT_HEIF = 12,
    // JPEG XL
    FORMAT_JXL = 13,
};

// Decodes a whole file held in memory into a 24-bit page and the grey flag
// (1 when the source is grey or two-level as the format defines it). Returns
// 1, or 0 with a short reason; on failure `page` and `grey` are unchanged.
using DecodeFn = int (*)(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason);

// The width and height of the page the decoder would make, read from the
// headers alone (no pixels decoded, nothing allocated by the page's size).
// Returns 1, or 0 when the headers do not tell.
using MeasureFn = int (*)(const uint8_t* data, size_t size, int& width, int& height);

// Writes a colour (grey 0) or grey (grey 1) page. `page` may be changed (its
// resolution fields); callers pass a copy.
using WriteFn = int (*)(const std::string& path, CDibImage& page, int grey, int quality, int dpi, std::string* reason);

// Writes a palette image of the colour reduction; its pixels per metre are
// set, and `dpi` (above 0) is the same resolution for formats that store DPI.
using PaletteWriteFn = int (*)(const std::string& path, const KitImage& palette, int dpi, std::string* reason);

// Bytes that identify a format: `bytes` at `offset` within a file's first 16.
struct FormatMagic {
    size_t offset = 0;
    std::string_view bytes{};  // empty: no test
};

struct FormatRow {
    int code = FORMAT_UNKNOWN;
    const char* name = "FORMAT_UNKNOWN";  // as FormatName gives it
    // The extensions that name the format: with the dot, lower case; unused
    // places empty.
    std::string_view extensions[3]{};
    // Listed among the pages of a folder, but naming no format: such a file
    // is read only when its leading bytes say what it is (".jpe").
    std::string_view alsoListed{};
    // Any one of these identifies the format; none: told by the name only.
    FormatMagic magic[2]{};
    // For formats no fixed bytes tell apart (AVIF and HEIF share the `ftyp`
    // box and differ in its brands): the code this row answers for `data`,
    // or 0. It sees the first 16 bytes at least, the whole file when it is
    // in memory.
    int (*sniff)(const uint8_t* data, size_t size) = nullptr;
    DecodeFn decode = nullptr;
    MeasureFn measure = nullptr;            // none: the page is decoded to be measured
    WriteFn write = nullptr;                // none: pages cannot be saved so
    PaletteWriteFn writePalette = nullptr;  // none: no reduced-colour form
    // Grey pages are saved as 8-bit grey palette images (the format has no
    // grey form of its own).
    bool greyAsPalette = false;
};

// Every format, in the order both the content test and the name test try
// them. A row whose leading bytes could also begin another format's file
// (WebP's "WEBP" at offset 8) stands after that format.
std::span<const FormatRow> FormatTable();

// The row of `code`; nullptr for FORMAT_UNKNOWN and any other number.
const FormatRow* FindFormat(int code);

// "FORMAT_JPEG" ... for the codes of the table, "FORMAT_UNKNOWN" otherwise.
const char* FormatName(int code);

// True when pages of `code` can be saved / saved with reduced colours.
bool FormatCanBeSaved(int code);
bool FormatHasPaletteWriter(int code);

// Every name a folder list shows and a batch reads by default, as patterns:
// "*.jpg;*.jpeg;*.jpe;*.gif;..." (each row's extensions, then its listed one).
const std::string& ImagePatterns();

// True when `ext` (with the dot, any case) is one of ImagePatterns().
bool IsImageExtension(std::string_view ext);

// The code of the leading bytes alone (the first 16 bytes of a file, more
// where a row's sniff can use them), 0 when fewer than 16 bytes are given or
// nothing matches.
int DetectFormatFromBytes(const uint8_t* data, size_t size);

// The code of the extension of `path` (case-insensitive), 0 without a match.
int DetectFormatFromExtension(std::string_view path);

// With `sniff` the file's first 16 bytes decide before the extension; readers
// sniff, writers never do.
int DetectImageFormat(const std::string& path, bool sniff);

// Reads any page file into a 24-bit `page`: the file is opened and mapped
// once and its bytes go to LoadImageBytes. `grey` is set as the format's
// decoder defines it. Returns 1 or 0; on failure `page` and `grey` are left
// as they were and `reason` (when given) says why in a few words: "cannot
// open", "not a file", "empty", "too large" (also for a page above the size
// limit), "not a page file", or the decoder's own. `format` (when given)
// gets the code the bytes were read as. A page read from a file that broke
// off or was damaged part-way (the rest white) is a success whose reason is
// kIncompleteReason ("incomplete"); after any other success it is empty.
[[nodiscard]] int LoadImageFile(const std::string& path, CDibImage& page, int& grey, std::string* reason = nullptr,
                                int* format = nullptr);

// The same for bytes that are already in memory (an archive entry, a file
// mapped by the caller): the first 16 bytes decide, then the extension of
// `name`, which need not name an existing file.
[[nodiscard]] int LoadImageBytes(const uint8_t* data, size_t size, std::string_view name, CDibImage& page, int& grey,
                                 std::string* reason = nullptr, int* format = nullptr);

// The same for a page wanted no larger than `side` pixels (a thumbnail):
// JPEG pages are read at a smaller scale where the codec can (its longer
// side still at least `side`), every other format whole. Results and
// reasons as LoadImageFile and LoadImageBytes; `storedWidth` and
// `storedHeight` (when given) receive the page's size as stored.
[[nodiscard]] int LoadImageFileForSide(const std::string& path, int side, CDibImage& page, int& grey,
                                       std::string* reason = nullptr, int* storedWidth = nullptr,
                                       int* storedHeight = nullptr);
[[nodiscard]] int LoadImageBytesForSide(const uint8_t* data, size_t size, std::string_view name, int side,
                                        CDibImage& page, int& grey, std::string* reason = nullptr,
                                        int* storedWidth = nullptr, int* storedHeight = nullptr);

// The size of the page a file or bytes in memory hold (picked as
// LoadImageFile and LoadImageBytes pick the row), from the headers where the
// row has a measure, else by decoding. 1, or 0 when it cannot be told.
[[nodiscard]] int ReadImageSize(const std::string& path, int& width, int& height);
[[nodiscard]] int ReadImageSizeBytes(const uint8_t* data, size_t size, std::string_view name, int& width, int& height);

// The measure of the row of `code`, whatever the bytes say (fuzz targets and
// tests); 0 for a row without one.
[[nodiscard]] int MeasureImageBuffer(int code, const uint8_t* data, size_t size, int& width, int& height);

// The decoder of the row of `code`, whatever the bytes say. Used by the fuzz
// targets and tests.
[[nodiscard]] int DecodeImageBuffer(int code, const uint8_t* data, size_t size, CDibImage& page, int& grey,
                                    std::string* reason = nullptr);

// Writes a colour (grey 0) or grey (grey 1) page in the format of the
// extension of `path`. `page` may be changed (its resolution fields, a grey
// conversion); callers pass a copy. An extension no writer serves shows the
// extension message through the message sink and returns 0.
[[nodiscard]] int SaveImageFile(const std::string& path, CDibImage& page, int grey, int quality, int dpi,
                                std::string* reason = nullptr);

// Reduces `page` to a palette image (grey: grey palette of `colours` levels)
// and writes it in the format of the extension of `path` (BMP, PNG or TIFF:
// the rows with a palette writer). Any other extension writes nothing and
// returns 0. `page` is changed (ToGrey).
[[nodiscard]] int ReduceColoursAndSave(CDibImage& page, int grey, int bits, int colours, const std::string& path,
                                       int dpi, std::string* reason = nullptr);

// The text of the extension message of SaveImageFile.
inline constexpr const char* kSaveExtensionMessage =
    "抱歉，保存的文件名只能以jpg、jp2、png、bmp或tif为扩展名，请更正。";

// Where SaveImageFile shows its one message. The viewer installs a message
// box; without a sink nothing is shown (the text still travels in `reason`).
void SetFormatMessageSink(std::function<void(const std::string&)> sink);

}  // namespace tintora
