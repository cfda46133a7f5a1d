#include "formats/format_registry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <utility>

#include "formats/bmp.h"
#include "formats/dpi.h"
#include "formats/gif.h"
#include "formats/jpeg.h"
#include "formats/jpeg2000.h"
#include "formats/mapped_file.h"
#include "formats/metafile.h"
#include "formats/png.h"
#include "formats/reason.h"
#include "formats/tiff.h"
#include "formats/ufo.h"
#include "formats/webp.h"
#include "util/ascii_case.h"

namespace tintora {

namespace {

std::mutex gSinkMutex;
std::function<void(const std::string&)> gMessageSink;

void ShowMessage(const std::string& text)
{
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(gSinkMutex);
        sink = gMessageSink;
    }
    if (sink)
        sink(text);
}


// Reads up to 16 leading bytes; false when the file cannot be opened or is shorter.
bool ReadLeadingBytes(const std::string& path, uint8_t (&head)[16])
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const size_t got = ReadUpTo(fd, head, sizeof head);
    ::close(fd);
    return got == sizeof head;
}

}  // namespace

const char* FormatName(int code)
{
    static constexpr const char* kNames[] = {
        "FORMAT_UNKNOWN", "FORMAT_JPEG", "FORMAT_UFO", "FORMAT_GIF",  "FORMAT_BMP", "FORMAT_PNG",
        "FORMAT_TIFF",    "FORMAT_METAFILE", "FORMAT_J2K", "FORMAT_JP2", "FORMAT_WEBP",
    };
    return code >= 0 && code <= FORMAT_WEBP ? kNames[code] : kNames[0];
}

int DetectFormatFromBytes(const uint8_t* b, size_t size)
{
    if (!b || size < 16)
        return FORMAT_UNKNOWN;
    static constexpr uint8_t kJp2Signature[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                  0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    if (b[0] == 0xFF && b[1] == 0xD8)
        return FORMAT_JPEG;
    if (std::memcmp(b, "GIF", 3) == 0)
        return FORMAT_GIF;
    if (b[0] == 'B' && b[1] == 'M')
        return FORMAT_BMP;
    if (std::memcmp(b + 1, "PNG", 3) == 0)
        return FORMAT_PNG;
    if ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))
        return FORMAT_TIFF;
    if (b[0] == 0xD7 && b[1] == 0xCD)
        return FORMAT_METAFILE;
    if (std::memcmp(b, kJp2Signature, sizeof kJp2Signature) == 0)
        return FORMAT_JP2;
    if (b[0] == 0xFF && b[1] == 0x4F && b[2] == 0xFF && b[3] == 0x51)
        return FORMAT_J2K;
    if (std::memcmp(b + 8, "WEBP", 4) == 0)
        return FORMAT_WEBP;
    return FORMAT_UNKNOWN;
}

int DetectFormatFromExtension(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return FORMAT_UNKNOWN;
    const std::string_view ext = name.substr(dot);
    for (const FormatExtension& e : kFormatExtensions)
        if (EqualsIgnoringAsciiCase(ext, e.ext))
            return e.code;
    return FORMAT_UNKNOWN;
}

bool IsImageExtension(std::string_view ext)
{
    if (EqualsIgnoringAsciiCase(ext, ".jpe"))
        return true;
    for (const FormatExtension& e : kFormatExtensions)
        if (EqualsIgnoringAsciiCase(ext, e.ext))
            return true;
    return false;
}

int DetectImageFormat(const std::string& path, bool sniff)
{
    if (sniff) {
        uint8_t head[16];
        if (ReadLeadingBytes(path, head)) {
            if (const int code = DetectFormatFromBytes(head, sizeof head))
                return code;
        }
    }
    return DetectFormatFromExtension(path);
}

int DecodeImageBuffer(int code, const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    switch (code) {
    case FORMAT_JPEG:
        return DecodeJpegBuffer(data, size, page, grey, reason);
    case FORMAT_UFO:
        return DecodeUfoBuffer(data, size, page, grey, reason);
    case FORMAT_GIF:
        return DecodeGifBuffer(data, size, page, grey, reason);
    case FORMAT_PNG:
        return DecodePngBuffer(data, size, page, grey, reason);
    case FORMAT_TIFF:
        return DecodeTiffBuffer(data, size, page, grey, reason);
    case FORMAT_METAFILE:
        return DecodeMetafileBuffer(data, size, page, grey, reason);
    case FORMAT_J2K:
    case FORMAT_JP2:
        return DecodeJpeg2000Buffer(code, data, size, page, grey, reason);
    case FORMAT_WEBP:
        return DecodeWebpBuffer(data, size, page, grey, reason);
    case FORMAT_BMP: {
        std::vector<uint8_t> dib;
        BmpInfo info;
        if (!DecodeBmp(data, size, dib, reason, &info))
            return 0;
        CDibImage decoded;
        if (!decoded.FromPackedDib(dib.data(), dib.size()))
            return Fail(reason, "out of memory");
        page = std::move(decoded);
        grey = info.bitCount == 1 ? 1 : 0;
        return 1;
    }
    default:
        return Fail(reason, "unknown format");
    }
}

int LoadImageFile(const std::string& path, CDibImage& page, int& grey, std::string* reason)
{
    switch (const int code = DetectImageFormat(path, true)) {
    case FORMAT_JPEG:
        return ReadJpegFile(path, page, grey, reason);
    case FORMAT_UFO:
        return ReadUfoFile(path, page, grey, reason);
    case FORMAT_GIF:
        return ReadGifFile(path, page, grey, reason);
    case FORMAT_PNG:
        return ReadPngFile(path, page, grey, reason);
    case FORMAT_TIFF:
        return ReadTiffFile(path, page, grey, reason);
    case FORMAT_METAFILE:
        return ReadMetafile(path, page, grey, reason);
    case FORMAT_J2K:
    case FORMAT_JP2:
        return ReadJpeg2000File(path, page, grey, reason);
    case FORMAT_WEBP:
        return ReadWebpFile(path, page, grey, reason);
    case FORMAT_BMP: {
        CDibImage decoded;
        BmpInfo info;
        if (!LoadBmpFile(path, decoded, &info, reason))
            return 0;
        page = std::move(decoded);
        grey = info.bitCount == 1 ? 1 : 0;
        return 1;
    }
    default:
        (void)code;
        return Fail(reason, "not a page file");
    }
}

int SaveImageFile(const std::string& path, CDibImage& page, int grey, int quality, int dpi, std::string* reason)
{
    if (!page.HasBlock() || page.Width() <= 0 || page.Height() <= 0)
        return Fail(reason, "empty page");
    switch (DetectImageFormat(path, false)) {
    case FORMAT_JPEG:
        return WriteJpegFile(path, page, quality, grey, dpi, reason);
    case FORMAT_BMP:
        if (grey == 1 && page.Is24())
            return ReduceColoursAndSave(page, 1, 8, 256, path, dpi, reason);
        page.SetDpi(dpi);
        return WriteBmpFile(path, page.Block(), page.BlockSize(), reason);
    case FORMAT_PNG:
        return WritePngFile(path, page, grey, dpi, reason);
    case FORMAT_TIFF:
        return WriteTiffFile(path, page, grey, dpi, reason);
    case FORMAT_JP2:
        return WriteJp2File(path, page, grey, reason);
    default:
        ShowMessage(kSaveExtensionMessage);
        return Fail(reason, kSaveExtensionMessage);
    }
}

int ReduceColoursAndSave(CDibImage& page, int grey, int bits, int colours, const std::string& path, int dpi,
                         std::string* reason)
{
    if (!page.Is24())
        return Fail(reason, "empty page");
    const int code = DetectImageFormat(path, false);
    if (code != FORMAT_BMP && code != FORMAT_PNG && code != FORMAT_TIFF)
        return Fail(reason, "reduced colours need a BMP, PNG or TIFF name");
    if (grey == 1)
        page.ToGrey();
    KitImage palette;
    if (!page.ReduceToPaletteImage(grey, bits, colours, palette))
        return Fail(reason, "colour reduction failed");
    if (dpi <= 0)
        dpi = 96;
    // Rounded here, unlike ClampDpi's truncation.
    const int ppm = static_cast<int>(std::min(std::floor(dpi * kInchesPerMetre + 0.5), 2147483647.0));
    palette.xPelsPerMeter = palette.yPelsPerMeter = ppm;
    switch (code) {
    case FORMAT_PNG:
        return WritePalettePngFile(path, palette, reason);
    case FORMAT_TIFF:
        return WritePaletteTiffFile(path, palette, dpi, reason);
    default:
        return WriteBmpFile(path, palette, reason);
    }
}

void SetFormatMessageSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard<std::mutex> lock(gSinkMutex);
    gMessageSink = std::move(sink);
}

}  // namespace tintora
