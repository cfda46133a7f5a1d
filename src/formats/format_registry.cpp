/*
 * Maps image formats to their codec functions through one constant table, and runs all detection,
 * loading, measuring and saving through that table. Reading picks a row by content first, testing
 * the leading bytes against each row's magic or sniff function in table order, and falls back to
 * the file name's extension. The chosen row's decode or measure function then does the work.
 * Saving picks the row by name only, and can switch to a reduced-palette writer. A process-wide
 * message sink, guarded by a mutex, receives the message about a name no writer accepts.
 */
#include "formats/format_registry.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "formats/avif.h"
#include "formats/bmp.h"
#include "formats/gif.h"
#include "formats/heif.h"
#include "formats/heif_boxes.h"
#include "formats/jpeg.h"
#include "formats/jpeg2000.h"
#include "formats/jxl.h"
#include "formats/mapped_file.h"
#include "formats/metafile.h"
#include "formats/png.h"
#include "formats/reason.h"
#include "formats/tiff.h"
#include "formats/ufo.h"
#include "formats/webp.h"
#include "image/dpi.h"
#include "util/ascii_case.h"
#include "util/path_text.h"

namespace tintora {

namespace {

using namespace std::string_view_literals;

// Adding a format: one row here and one codec file beside this one.
constexpr FormatRow kFormats[] = {
    {.code = FORMAT_JPEG,
     .name = "FORMAT_JPEG",
     .extensions = {".jpg", ".jpeg"},
     .alsoListed = ".jpe",
     .magic = {{0, "\xFF\xD8"sv}},
     .decode = DecodeJpegBuffer,
     .measure = MeasureJpegBuffer,
     .write = [](const std::string& path, CDibImage& page, int grey, int quality, int dpi,
                 std::string* reason) { return WriteJpegFile(path, page, quality, grey, dpi, reason); }},
    {.code = FORMAT_GIF,  //
     .name = "FORMAT_GIF",
     .extensions = {".gif"},
     .magic = {{0, "GIF"sv}},
     .decode = DecodeGifBuffer,
     .measure = MeasureGifBuffer},
    {.code = FORMAT_UFO,  // its first ten bytes are scrambled: told by the name only
     .name = "FORMAT_UFO",
     .extensions = {".ufo"},
     .decode = DecodeUfoBuffer,
     .measure = MeasureUfoBuffer},
    {.code = FORMAT_BMP,
     .name = "FORMAT_BMP",
     .extensions = {".bmp", ".dib"},
     .magic = {{0, "BM"sv}},
     .decode = DecodeBmpPage,
     .measure = MeasureBmpBuffer,
     .write =
         [](const std::string& path, CDibImage& page, int, int, int dpi, std::string* reason) {
             // The BMP writer takes its resolution from the page, so dpi is stored on the page
             // before SaveBmp. Grey and quality are ignored here, because SaveImageFile sends a
             // grey 24-bit page to the palette path instead, since this row sets greyAsPalette.
             page.SetDpi(dpi);
             return SaveBmp(page, path, reason);
         },
     .writePalette = [](const std::string& path, const KitImage& palette, int,
                        std::string* reason) { return WriteBmpFile(path, palette, reason); },
     .greyAsPalette = true},
    {.code = FORMAT_PNG,
     .name = "FORMAT_PNG",
     .extensions = {".png"},
     .magic = {{1, "PNG"sv}},
     .decode = DecodePngBuffer,
     .measure = MeasurePngBuffer,
     .write = [](const std::string& path, CDibImage& page, int grey, int, int dpi,
                 std::string* reason) { return WritePngFile(path, page, grey, dpi, reason); },
     .writePalette = [](const std::string& path, const KitImage& palette, int,
                        std::string* reason) { return WritePalettePngFile(path, palette, reason); }},
    {.code = FORMAT_TIFF,
     .name = "FORMAT_TIFF",
     .extensions = {".tif", ".tiff"},
     .magic = {{0, "II"sv}, {0, "MM"sv}},
     .decode = DecodeTiffBuffer,
     .measure = MeasureTiffBuffer,
     .write = [](const std::string& path, CDibImage& page, int grey, int, int dpi,
                 std::string* reason) { return WriteTiffFile(path, page, grey, dpi, reason); },
     .writePalette = WritePaletteTiffFile},
    {.code = FORMAT_METAFILE,  // the placeable-metafile key; EMF files are told by the name
     .name = "FORMAT_METAFILE",
     .extensions = {".wmf", ".emf"},
     .magic = {{0, "\xD7\xCD"sv}},
     .decode = DecodeMetafileBuffer},
    {.code = FORMAT_JP2,  // the JP2 signature box
     .name = "FORMAT_JP2",
     .extensions = {".jp2", ".j2c"},
     .magic = {{0,
                "\x00\x00\x00\x0C"
                "jP  \r\n\x87\n"sv}},
     .decode = [](const uint8_t* data, size_t size, CDibImage& page, int& grey,
                  std::string* reason) { return DecodeJpeg2000Buffer(FORMAT_JP2, data, size, page, grey, reason); },
     .measure = [](const uint8_t* data, size_t size, int& width,
                   int& height) { return MeasureJpeg2000Buffer(FORMAT_JP2, data, size, width, height); },
     .write = [](const std::string& path, CDibImage& page, int grey, int, int,
                 std::string* reason) { return WriteJp2File(path, page, grey, reason); }},
    {.code = FORMAT_J2K,  // a raw code-stream: SOC, then SIZ
     .name = "FORMAT_J2K",
     .extensions = {".j2k", ".jpc"},
     .magic = {{0, "\xFF\x4F\xFF\x51"sv}},
     .decode = [](const uint8_t* data, size_t size, CDibImage& page, int& grey,
                  std::string* reason) { return DecodeJpeg2000Buffer(FORMAT_J2K, data, size, page, grey, reason); },
     .measure = [](const uint8_t* data, size_t size, int& width,
                   int& height) { return MeasureJpeg2000Buffer(FORMAT_J2K, data, size, width, height); }},
    {.code = FORMAT_WEBP,  // after every other test: "WEBP" sits at offset 8
     .name = "FORMAT_WEBP",
     .extensions = {".webp"},
     .magic = {{8, "WEBP"sv}},
     .decode = DecodeWebpBuffer,
     .measure = MeasureWebpBuffer,
     // WebP has no grey form: a grey page is written as grey colour.
     .write =
         [](const std::string& path, CDibImage& page, int grey, int quality, int, std::string* reason) {
             // ToGrey works on the caller's page, not a copy, so the change outlives this save
             // whether or not the write succeeds.
             if (grey == 1)
                 page.ToGrey();
             return WriteWebpFile(path, page, quality, reason);
         }},
    // AVIF and HEIF: an `ftyp` box whose brands tell which; HEIF files that
    // hold AV1 pictures ("mif1" listing "avif") are AVIF's.
    {.code = FORMAT_AVIF,
     .name = "FORMAT_AVIF",
     .extensions = {".avif"},
     .sniff = [](const uint8_t* data, size_t size) { return SniffHeifFamily(data, size) == FORMAT_AVIF ? 1 : 0; },
     .decode = DecodeAvifBuffer,
     .measure = MeasureAvifBuffer,
     .write = [](const std::string& path, CDibImage& page, int grey, int quality, int,
                 std::string* reason) { return WriteAvifFile(path, page, grey, quality, reason); }},
    {.code = FORMAT_HEIF,
     .name = "FORMAT_HEIF",
     .extensions = {".heif", ".heic"},
     .sniff = [](const uint8_t* data, size_t size) { return SniffHeifFamily(data, size) == FORMAT_HEIF ? 1 : 0; },
     .decode = DecodeHeifBuffer,
     .measure = MeasureHeifBuffer},
    // JPEG XL: the bare codestream or the container's signature box.
    {.code = FORMAT_JXL,
     .name = "FORMAT_JXL",
     .extensions = {".jxl"},
     .magic = {{0, "\xFF\x0A"sv},
               {0,
                "\x00\x00\x00\x0C"
                "JXL \r\n\x87\n"sv}},
     .decode = DecodeJxlBuffer,
     .measure = MeasureJxlBuffer,
     .write =
         [](const std::string& path, CDibImage& page, int grey, int quality, int dpi, std::string* reason) {
             // As for WebP, the caller's own page is changed; grey is also passed on to
             // WriteJxlFile.
             if (grey == 1)
                 page.ToGrey();
             return WriteJxlFile(path, page, grey, quality, dpi, reason);
         }},
};

// Only the first 16 bytes of a file are read for the content test (at
// least that many; up to 64, so that an `ftyp` box's compatible brands are
// seen too).
constexpr size_t kSniffBytes = 16;
// The buffer for the content test. Every magic in the table must end within kSniffBytes (the
// furthest is "WEBP", ending at offset 12), because HasMagic compares without checking the length.
constexpr size_t kSniffReadBytes = 64;

std::mutex gSinkMutex;
std::function<void(const std::string&)> gMessageSink;

void ShowMessage(const std::string& text)
{
    // The sink is copied under the lock and called outside it, so a sink that calls
    // SetFormatMessageSink cannot deadlock, and a sink replaced meanwhile still completes its
    // call.
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(gSinkMutex);
        sink = gMessageSink;
    }
    if (sink)
        sink(text);
}

// Reads up to 64 leading bytes; 0 when the file cannot be opened or holds fewer than 16.
size_t ReadLeadingBytes(const std::string& path, uint8_t (&head)[kSniffReadBytes])
{
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_CLOEXEC keeps the descriptor out of
    // child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    const size_t got = ReadUpTo(fd, head, sizeof head);
    ::close(fd);
    // A 10-byte file gives 0 here, so DetectImageFormat falls back to the extension rather than
    // testing bytes that are not there.
    return got >= kSniffBytes ? got : 0;
}

bool HasMagic(const FormatRow& row, const uint8_t* head, size_t size)
{
    // Unfilled magic entries have empty bytes and are skipped; otherwise a zero-length memcmp
    // would return 0 and match every file. The first matching row wins, so a row's position in
    // kFormats sets its priority.
    for (const FormatMagic& m : row.magic)
        if (!m.bytes.empty() && std::memcmp(head + m.offset, m.bytes.data(), m.bytes.size()) == 0)
            return true;
    // The sniff function is tried only after the row's magic fails, and it gets the full leading
    // size (up to 64 bytes) so that ftyp brands can be read.
    return row.sniff && row.sniff(head, size) != 0;
}

// Extensions carry their leading dot and are compared without ASCII case, so ".JPG" names the JPEG
// row.
bool NamesFormat(const FormatRow& row, std::string_view ext)
{
    for (std::string_view e : row.extensions)
        if (!e.empty() && EqualsIgnoringAsciiCase(ext, e))
            return true;
    return false;
}

// "BMP, PNG or TIFF": the formats with a palette writer, for the reason of a
// reduced-colour save to any other name.
const std::string& PaletteFormatNames()
{
    // Built once, on first use. With the table as it stands, the rows with a palette writer are
    // BMP, PNG and TIFF. Stripping "FORMAT_" from each name gives "BMP", "PNG" and "TIFF".
    static const std::string text = [] {
        std::vector<std::string_view> names;
        for (const FormatRow& row : kFormats)
            if (row.writePalette)
                names.push_back(std::string_view(row.name).substr(std::strlen("FORMAT_")));
        std::string list;
        for (size_t i = 0; i < names.size(); ++i) {
            if (i > 0)
                list += i + 1 == names.size() ? " or " : ", ";
            list += names[i];
        }
        return list;
    }();
    return text;
}

}  // namespace

std::span<const FormatRow> FormatTable()
{
    // The span views a static array, so it stays valid for the life of the program.
    return kFormats;
}

const FormatRow* FindFormat(int code)
{
    // A linear search that returns the first row with this code; FORMAT_UNKNOWN has no row and
    // gives nullptr.
    for (const FormatRow& row : kFormats)
        if (row.code == code)
            return &row;
    return nullptr;
}

const char* FormatName(int code)
{
    const FormatRow* row = FindFormat(code);
    return row ? row->name : "FORMAT_UNKNOWN";
}

bool FormatCanBeSaved(int code)
{
    const FormatRow* row = FindFormat(code);
    return row && row->write;
}

bool FormatHasPaletteWriter(int code)
{
    const FormatRow* row = FindFormat(code);
    return row && row->writePalette;
}

const std::string& ImagePatterns()
{
    // Gives "*.jpg;*.jpeg;*.jpe;*.gif;...", with each row's alsoListed entry after its own
    // extensions and empty entries left out.
    static const std::string patterns = [] {
        std::string text;
        auto add = [&text](std::string_view ext) {
            if (ext.empty())
                return;
            if (!text.empty())
                text += ';';
            text += '*';
            text += ext;
        };
        for (const FormatRow& row : kFormats) {
            for (std::string_view e : row.extensions)
                add(e);
            add(row.alsoListed);
        }
        return text;
    }();
    return patterns;
}

bool IsImageExtension(std::string_view ext)
{
    // alsoListed names such as ".jpe" count here and in ImagePatterns, but
    // DetectFormatFromExtension checks only the extensions list.
    for (const FormatRow& row : kFormats)
        if (NamesFormat(row, ext) || (!row.alsoListed.empty() && EqualsIgnoringAsciiCase(ext, row.alsoListed)))
            return true;
    return false;
}

int DetectFormatFromBytes(const uint8_t* b, size_t size)
{
    // A null pointer or fewer than kSniffBytes is unknown, which also keeps every magic comparison
    // inside the buffer.
    if (!b || size < kSniffBytes)
        return FORMAT_UNKNOWN;
    for (const FormatRow& row : kFormats)
        if (HasMagic(row, b, size))
            return row.code;
    return FORMAT_UNKNOWN;
}

int DetectFormatFromExtension(std::string_view path)
{
    // The last dot is looked for in FileNameOf's result, so "scan.tar.bmp" gives ".bmp". A name
    // with no dot, or one ending in a dot, matches no row.
    const std::string name = FileNameOf(path);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return FORMAT_UNKNOWN;
    const std::string_view ext = std::string_view(name).substr(dot);
    for (const FormatRow& row : kFormats)
        if (NamesFormat(row, ext))
            return row.code;
    return FORMAT_UNKNOWN;
}

int DetectImageFormat(const std::string& path, bool sniff)
{
    // Callers pass sniff=false when the file may not exist yet, as in saving. When both tests are
    // possible, content wins: a PNG named ".jpg" is PNG.
    if (sniff) {
        uint8_t head[kSniffReadBytes];
        if (const size_t got = ReadLeadingBytes(path, head)) {
            if (const int code = DetectFormatFromBytes(head, got))
                return code;
        }
    }
    return DetectFormatFromExtension(path);
}

int DecodeImageBuffer(int code, const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    const FormatRow* row = FindFormat(code);
    if (!row)
        return Fail(reason, "unknown format");
    // After a success the reason is empty unless the page is incomplete.
    if (reason)
        reason->clear();
    return row->decode(data, size, page, grey, reason);
}

int LoadImageBytes(const uint8_t* data, size_t size, std::string_view name, CDibImage& page, int& grey,
                   std::string* reason, int* format)
{
    int code = DetectFormatFromBytes(data, size);
    if (code == FORMAT_UNKNOWN)
        code = DetectFormatFromExtension(name);
    const FormatRow* row = FindFormat(code);
    if (!row)
        return Fail(reason, "not a page file");
    // Set once a row is found and before decoding, so it holds the code even when the decode then
    // fails.
    if (format)
        *format = code;
    if (reason)
        reason->clear();
    return row->decode(data, size, page, grey, reason);
}

int MeasureImageBuffer(int code, const uint8_t* data, size_t size, int& width, int& height)
{
    const FormatRow* row = FindFormat(code);
    // 0 when the code has no row or the row has no measure function, as with metafiles.
    return row && row->measure ? row->measure(data, size, width, height) : 0;
}

int ReadImageSizeBytes(const uint8_t* data, size_t size, std::string_view name, int& width, int& height)
{
    int code = DetectFormatFromBytes(data, size);
    if (code == FORMAT_UNKNOWN)
        code = DetectFormatFromExtension(name);
    const FormatRow* row = FindFormat(code);
    if (!row)
        return 0;
    int w = 0, h = 0;
    if (row->measure) {
        if (!row->measure(data, size, w, h))
            return 0;
    } else {
        // Metafiles: their size is the drawing's, known once it is played.
        CDibImage page;
        int grey = 0;
        if (!row->decode(data, size, page, grey, nullptr) || !page.HasBlock())
            return 0;
        w = page.Width();
        h = page.Height();
    }
    // width and height are written only when both sizes come out positive; on any failure the
    // caller's values stay as they were.
    if (w <= 0 || h <= 0)
        return 0;
    width = w;
    height = h;
    return 1;
}

int ReadImageSize(const std::string& path, int& width, int& height)
{
    // The path serves as the name for the extension fallback when the content test fails.
    return UseFileBytes(
        path, [&](const uint8_t* data, size_t size) { return ReadImageSizeBytes(data, size, path, width, height); });
}

int LoadImageFile(const std::string& path, CDibImage& page, int& grey, std::string* reason, int* format)
{
    return UseFileBytes(
        path,
        [&](const uint8_t* data, size_t size) { return LoadImageBytes(data, size, path, page, grey, reason, format); },
        reason);
}

int LoadImageBytesForSide(const uint8_t* data, size_t size, std::string_view name, int side, CDibImage& page, int& grey,
                          std::string* reason, int* storedWidth, int* storedHeight)
{
    int code = DetectFormatFromBytes(data, size);
    if (code == FORMAT_UNKNOWN)
        code = DetectFormatFromExtension(name);
    // Only JPEG gets a reduced decode for a requested side; side <= 0 or any other format decodes
    // at full size, and the stored size is then the page's own.
    if (code == FORMAT_JPEG && side > 0)
        return DecodeJpegBufferReduced(data, size, side, page, grey, reason, storedWidth, storedHeight);
    // LoadImageBytes runs detection again on the same bytes; only the JPEG case above uses the
    // code found here.
    if (!LoadImageBytes(data, size, name, page, grey, reason))
        return 0;
    if (storedWidth)
        *storedWidth = page.Width();
    if (storedHeight)
        *storedHeight = page.Height();
    return 1;
}

int LoadImageFileForSide(const std::string& path, int side, CDibImage& page, int& grey, std::string* reason,
                         int* storedWidth, int* storedHeight)
{
    return UseFileBytes(
        path,
        [&](const uint8_t* data, size_t size) {
            return LoadImageBytesForSide(data, size, path, side, page, grey, reason, storedWidth, storedHeight);
        },
        reason);
}

int SaveImageFile(const std::string& path, CDibImage& page, int grey, int quality, int dpi, std::string* reason)
{
    // Checked before the name, so an empty page fails with "empty page" even when the name is also
    // unusable.
    if (!page.HasBlock() || page.Width() <= 0 || page.Height() <= 0)
        return Fail(reason, "empty page");
    // Chosen by name alone, since sniffing would read whatever file already sits at the
    // destination.
    const FormatRow* row = FindFormat(DetectImageFormat(path, false));
    if (!row || !row->write) {
        ShowMessage(kSaveExtensionMessage);
        return Fail(reason, kSaveExtensionMessage);
    }
    if (grey == 1 && row->greyAsPalette && page.Is24())
        return ReduceColoursAndSave(page, 1, 8, 256, path, dpi, reason);
    return row->write(path, page, grey, quality, dpi, reason);
}

int ReduceColoursAndSave(CDibImage& page, int grey, int bits, int colours, const std::string& path, int dpi,
                         std::string* reason)
{
    // Anything but a 24-bit page is refused, under the same "empty page" reason.
    if (!page.Is24())
        return Fail(reason, "empty page");
    const FormatRow* row = FindFormat(DetectImageFormat(path, false));
    if (!row || !row->writePalette) {
        if (reason)
            *reason = "reduced colours need a " + PaletteFormatNames() + " name";
        return 0;
    }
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
    return row->writePalette(path, palette, dpi, reason);
}

void SetFormatMessageSink(std::function<void(const std::string&)> sink)
{
    // An empty function silences messages, because ShowMessage calls the sink only when it is set.
    std::lock_guard<std::mutex> lock(gSinkMutex);
    gMessageSink = std::move(sink);
}

}  // namespace tintora
