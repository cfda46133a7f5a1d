#pragma once

// Format codes, telling a file's format from its leading bytes and its
// extension, and the one road every page takes in (LoadImageFile) and out
// (SaveImageFile, ReduceColoursAndSave).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "image/dib_image.h"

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
};

// "FORMAT_JPEG" ... for codes 0..10, "FORMAT_UNKNOWN" otherwise.
const char* FormatName(int code);

// The extensions a page may carry, in the order the extension test tries
// them, each with its code. Folder lists and scans take their patterns from here.
struct FormatExtension {
    const char* ext;  // with the dot, lower case
    int code;
};
inline constexpr FormatExtension kFormatExtensions[] = {
    {".jpg", FORMAT_JPEG}, {".jpeg", FORMAT_JPEG},   {".gif", FORMAT_GIF},      {".ufo", FORMAT_UFO},
    {".bmp", FORMAT_BMP},  {".dib", FORMAT_BMP},     {".png", FORMAT_PNG},      {".tif", FORMAT_TIFF},
    {".tiff", FORMAT_TIFF}, {".wmf", FORMAT_METAFILE}, {".emf", FORMAT_METAFILE}, {".jp2", FORMAT_JP2},
    {".j2c", FORMAT_JP2},  {".j2k", FORMAT_J2K},     {".jpc", FORMAT_J2K},      {".webp", FORMAT_WEBP},
};

// Every name a folder list shows and a batch reads by default: the table
// above plus ".jpe", which is read as JPEG when its leading bytes say so.
inline constexpr std::string_view kImagePatterns =
    "*.jpg;*.jpeg;*.jpe;*.gif;*.ufo;*.bmp;*.dib;*.png;*.tif;*.tiff;*.wmf;*.emf;*.jp2;*.j2k;*.jpc;*.j2c;*.webp";

// True when `ext` (with the dot, any case) is one of kImagePatterns.
bool IsImageExtension(std::string_view ext);

// The code of the leading bytes alone (the first 16 bytes of a file), 0 when
// fewer than 16 bytes are given or nothing matches.
int DetectFormatFromBytes(const uint8_t* data, size_t size);

// The code of the extension of `path` (case-insensitive), 0 without a match.
int DetectFormatFromExtension(std::string_view path);

// With `sniff` the file's first 16 bytes decide before the extension; readers
// sniff, writers never do.
int DetectImageFormat(const std::string& path, bool sniff);

// Reads any page file into a 24-bit `page`. `grey` is set to 1 when the source
// is grey or two-level as its reader defines it. Returns 1 or 0; on failure
// `page` and `grey` are left as they were and `reason` (when given) says why
// in a few words ("too large" for a page above the size limit).
int LoadImageFile(const std::string& path, CDibImage& page, int& grey, std::string* reason = nullptr);

// The same from bytes in memory, the format told by `code` (as
// DetectImageFormat would give it). Used by the fuzz targets and tests.
int DecodeImageBuffer(int code, const uint8_t* data, size_t size, CDibImage& page, int& grey,
                      std::string* reason = nullptr);

// Writes a colour (grey 0) or grey (grey 1) page in the format of the
// extension of `path`. `page` may be changed (its resolution fields, a grey
// conversion); callers pass a copy. An extension no writer serves shows the
// extension message through the message sink and returns 0.
int SaveImageFile(const std::string& path, CDibImage& page, int grey, int quality, int dpi,
                  std::string* reason = nullptr);

// Reduces `page` to a palette image (grey: grey palette of `colours` levels)
// and writes it as an indexed BMP, PNG or TIFF, by the extension alone. Any
// other extension writes nothing and returns 0. `page` is changed (ToGrey).
int ReduceColoursAndSave(CDibImage& page, int grey, int bits, int colours, const std::string& path, int dpi,
                         std::string* reason = nullptr);

// The text of the extension message of SaveImageFile.
inline constexpr const char* kSaveExtensionMessage =
    "抱歉，保存的文件名只能以jpg、jp2、png、bmp或tif为扩展名，请更正。";

// Where SaveImageFile shows its one message. The viewer installs a message
// box; without a sink nothing is shown (the text still travels in `reason`).
void SetFormatMessageSink(std::function<void(const std::string&)> sink);

}  // namespace tintora
