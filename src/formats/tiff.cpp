#include "formats/tiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "formats/jpeg.h"
#include "formats/old_jpeg.h"
#include "formats/over_white.h"
#include "formats/reason.h"
#include "formats/safe_file.h"
#include "image/limits.h"
#include "util/byte_order.h"

namespace tintora {

namespace {

// libtiff's own messages never reach the user: the process-wide handlers are
// switched off once, and every handle gets its own that only records errors.
void SilenceLibtiff()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
    });
}

struct TiffErrors {
    bool error = false;
};

int RecordError(TIFF*, void* user, const char*, const char*, va_list)
{
    if (user)
        static_cast<TiffErrors*>(user)->error = true;
    return 1;  // handled: the process-wide handler is not called
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* t) const noexcept { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

struct FreeRaster {
    void operator()(uint32_t* p) const noexcept { std::free(p); }
};

// Largest single buffer libtiff may allocate while reading: one strip of a
// full-size page at four bytes per pixel, so any legal page still reads while a
// header cannot ask for more.
tmsize_t MaxSingleAlloc()
{
    const int64_t bytes = PagePixelLimit() * 4 + (int64_t{1} << 20);
    return static_cast<tmsize_t>(std::max<int64_t>(bytes, int64_t{16} << 20));
}

// Options for one handle: this handle's errors recorded, warnings dropped,
// one allocation capped. The process-wide handlers go off first.
class TiffOptions {
public:
    explicit TiffOptions(TiffErrors& errors) : opts_(TIFFOpenOptionsAlloc())
    {
        SilenceLibtiff();
        if (!opts_)
            return;
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts_, MaxSingleAlloc());
        TIFFOpenOptionsSetErrorHandlerExtR(opts_, RecordError, &errors);
        TIFFOpenOptionsSetWarningHandlerExtR(opts_, IgnoreWarning, nullptr);
    }
    ~TiffOptions()
    {
        if (opts_)
            TIFFOpenOptionsFree(opts_);
    }
    TiffOptions(const TiffOptions&) = delete;
    TiffOptions& operator=(const TiffOptions&) = delete;

    TIFFOpenOptions* get() const { return opts_; }

private:
    TIFFOpenOptions* opts_;
};

TiffPtr OpenTiff(const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc readProc,
                 TIFFReadWriteProc writeProc, TIFFSeekProc seekProc, TIFFCloseProc closeProc, TIFFSizeProc sizeProc,
                 TIFFMapFileProc mapProc, TIFFUnmapFileProc unmapProc, TiffErrors& errors)
{
    const TiffOptions opts(errors);
    if (!opts.get())
        return {};
    return TiffPtr(TIFFClientOpenExt(name, mode, handle, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                     unmapProc, opts.get()));
}

// ---- the read stream over the file's bytes ----

struct ReadStream {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
};

tmsize_t StreamRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* s = static_cast<ReadStream*>(h);
    if (n <= 0 || s->pos >= s->size)
        return 0;
    const uint64_t k = std::min<uint64_t>(static_cast<uint64_t>(n), s->size - s->pos);
    std::memcpy(buf, s->data + s->pos, static_cast<size_t>(k));
    s->pos += k;
    return static_cast<tmsize_t>(k);
}

tmsize_t StreamRefuseWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t StreamSeek(thandle_t h, toff_t off, int whence)
{
    auto* s = static_cast<ReadStream*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = s->pos;
    else if (whence == SEEK_END)
        base = s->size;
    // Relative offsets arrive as two's complement; positions stay within 0..size.
    const auto delta = static_cast<int64_t>(off);
    uint64_t target;
    if (whence == SEEK_SET)
        target = off;
    else if (delta < 0)
        target = static_cast<uint64_t>(-delta) > base ? 0 : base - static_cast<uint64_t>(-delta);
    else
        target = base + static_cast<uint64_t>(delta);
    s->pos = std::min(target, s->size);
    return s->pos;
}

int StreamClose(thandle_t)
{
    return 0;
}
toff_t StreamSize(thandle_t h)
{
    return static_cast<ReadStream*>(h)->size;
}

int StreamMap(thandle_t h, void** base, toff_t* size)
{
    auto* s = static_cast<ReadStream*>(h);
    // libtiff only reads through a map opened for reading.
    *base = const_cast<uint8_t*>(s->data);
    *size = s->size;
    return 1;
}

void StreamUnmap(thandle_t, void*, toff_t) {}

// ---- the write stream onto the writer's temporary file ----

struct FileStream {
    int fd = -1;
    uint64_t pos = 0;
    bool failed = false;
};

tmsize_t FileRefuseRead(thandle_t, void*, tmsize_t)
{
    return -1;
}

tmsize_t FileWrite(thandle_t h, void* buf, tmsize_t n)
{
    auto* f = static_cast<FileStream*>(h);
    const auto* p = static_cast<const uint8_t*>(buf);
    tmsize_t done = 0;
    while (done < n) {
        const ssize_t k = ::pwrite(f->fd, p + done, static_cast<size_t>(n - done), static_cast<off_t>(f->pos));
        if (k <= 0) {
            if (k < 0 && errno == EINTR)
                continue;
            f->failed = true;
            return -1;
        }
        done += k;
        f->pos += static_cast<uint64_t>(k);
    }
    return done;
}

toff_t FileSize(thandle_t h)
{
    struct stat st;
    if (::fstat(static_cast<FileStream*>(h)->fd, &st) != 0)
        return 0;
    return static_cast<toff_t>(st.st_size);
}

toff_t FileSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<FileStream*>(h);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(f->pos);
    else if (whence == SEEK_END)
        base = static_cast<int64_t>(FileSize(h));
    const int64_t target = whence == SEEK_SET ? static_cast<int64_t>(off) : base + static_cast<int64_t>(off);
    if (target < 0)
        return static_cast<toff_t>(-1);
    f->pos = static_cast<uint64_t>(target);
    return f->pos;
}

// The writer owns the descriptor; libtiff must not close it.
int FileClose(thandle_t)
{
    return 0;
}
int FileNoMap(thandle_t, void**, toff_t*)
{
    return 0;
}
void FileNoUnmap(thandle_t, void*, toff_t) {}

// ---- a minimal view of one image file directory, for the JPEG tags that
// libtiff only exposes for some compressions ----

struct IfdEntry {
    uint16_t type = 0;
    uint64_t count = 0;
    uint64_t valueOffset = 0;  // where the values start in the file
};

class IfdView {
public:
    IfdView(const uint8_t* data, size_t size, bool bigEndian, bool bigTiff, uint64_t dirOffset)
        : d_(data), size_(size), be_(bigEndian), big_(bigTiff), dir_(dirOffset)
    {
    }

    bool Find(uint16_t tag, IfdEntry& out) const
    {
        const uint64_t countSize = big_ ? 8 : 2;
        const uint64_t entrySize = big_ ? 20 : 12;
        if (dir_ >= size_ || size_ - dir_ < countSize)
            return false;
        const uint64_t n = big_ ? Get(dir_, 8) : Get(dir_, 2);
        const uint64_t first = dir_ + countSize;
        if (n > (size_ - first) / entrySize)
            return false;
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t e = first + i * entrySize;
            if (Get(e, 2) != tag)
                continue;
            out.type = static_cast<uint16_t>(Get(e + 2, 2));
            out.count = big_ ? Get(e + 4, 8) : Get(e + 4, 4);
            const uint64_t inlineSize = big_ ? 8 : 4;
            const uint64_t valueField = e + (big_ ? 12 : 8);
            const uint64_t unit = TypeSize(out.type);
            if (unit != 0 && out.count <= inlineSize / unit)
                out.valueOffset = valueField;
            else
                out.valueOffset = big_ ? Get(valueField, 8) : Get(valueField, 4);
            return true;
        }
        return false;
    }

    // The integer values of `tag` (BYTE, SHORT, LONG or LONG8), at most `most`
    // of them; false when absent, of another type or outside the bytes.
    bool Values(uint16_t tag, std::vector<uint64_t>& values, uint64_t most) const
    {
        IfdEntry e;
        if (!Find(tag, e))
            return false;
        const uint64_t unit = TypeSize(e.type);
        if (e.type != 1 && e.type != 3 && e.type != 4 && e.type != 13 && e.type != 16 && e.type != 18)
            return false;
        if (e.count == 0 || e.count > most)
            return false;
        if (e.valueOffset > size_ || e.count * unit > size_ - e.valueOffset)
            return false;
        values.clear();
        for (uint64_t i = 0; i < e.count; ++i)
            values.push_back(Get(e.valueOffset + i * unit, static_cast<int>(unit)));
        return true;
    }

    uint64_t Value(uint16_t tag, uint64_t otherwise) const
    {
        std::vector<uint64_t> v;
        return Values(tag, v, 1) ? v[0] : otherwise;
    }

private:
    static uint64_t TypeSize(uint16_t type)
    {
        switch (type) {
        case 1:
        case 2:
        case 6:
        case 7: return 1;
        case 3:
        case 8: return 2;
        case 4:
        case 9:
        case 11:
        case 13: return 4;
        case 5:
        case 10:
        case 12:
        case 16:
        case 17:
        case 18: return 8;
        default: return 0;
        }
    }

    // A value of 1, 2, 4 or 8 bytes in the file's byte order. Every caller
    // has checked the bounds; a read past the end would give 0.
    uint64_t Get(uint64_t at, int bytes) const
    {
        if (at > size_ || static_cast<uint64_t>(bytes) > size_ - at)
            return 0;
        const uint8_t* p = d_ + at;
        switch (bytes) {
        case 1: return p[0];
        case 2: return be_ ? ReadBe16(p) : ReadLe16(p);
        case 4: return be_ ? ReadBe32(p) : ReadLe32(p);
        case 8: return be_ ? ReadBe64(p) : ReadLe64(p);
        default: return 0;
        }
    }

    const uint8_t* d_;
    uint64_t size_;
    bool be_;
    bool big_;
    uint64_t dir_;
};

constexpr uint16_t kTagJpegProc = 512;
constexpr uint16_t kTagJpegInterchange = 513;
constexpr uint16_t kTagJpegInterchangeLength = 514;
constexpr uint16_t kTagJpegRestartInterval = 515;
constexpr uint16_t kTagJpegQTables = 519;
constexpr uint16_t kTagJpegDcTables = 520;
constexpr uint16_t kTagJpegAcTables = 521;
constexpr uint16_t kTagYCbCrSubsampling = 530;
constexpr uint16_t kTagJpegTables = 347;

// What the tags of an old-style JPEG page say, for the rebuild. False for
// layouts the rebuild refuses anyway, before the strips are gathered: with
// separate planes a sample count of thousands would make millions of strips.
bool ReadOldJpegLayout(TIFF* tif, const IfdView& ifd, uint32_t width, uint32_t height, OldJpegLayout& t)
{
    uint16_t samples = 1, bits = 8, photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if ((samples != 1 && samples != 3) || bits != 8 || TIFFIsTiled(tif))
        return false;
    t.width = width;
    t.height = height;
    t.samples = samples;
    t.bitsPerSample = bits;
    t.ycbcr = photometric == PHOTOMETRIC_YCBCR;
    std::vector<uint64_t> sub;
    if (ifd.Values(kTagYCbCrSubsampling, sub, 2) && sub.size() == 2) {
        t.subH = static_cast<int>(sub[0]);
        t.subV = static_cast<int>(sub[1]);
    }
    t.process = ifd.Value(kTagJpegProc, 1);
    ifd.Values(kTagJpegQTables, t.qTables, 4);
    ifd.Values(kTagJpegDcTables, t.dcTables, 4);
    ifd.Values(kTagJpegAcTables, t.acTables, 4);
    t.restartInterval = ifd.Value(kTagJpegRestartInterval, 0);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &t.rowsPerStrip);
    const uint32_t strips = TIFFNumberOfStrips(tif);
    t.strips.reserve(strips);
    for (uint32_t i = 0; i < strips; ++i)
        t.strips.push_back({TIFFGetStrileOffset(tif, i), TIFFGetStrileByteCount(tif, i)});
    return true;
}

// One JPEG stream found in the file, decoded on its own. `turned` tells
// whether the stream carried an EXIF orientation of its own, which the
// decoder has applied.
// `incomplete` is set when the stream broke off or was damaged part-way.
int DecodeJpegStream(const uint8_t* p, size_t n, CDibImage& page, int& grey, bool& turned, bool& incomplete)
{
    turned = ScanJpegHeader(p, n).orientation >= 2;
    std::string said;
    const int ok = DecodeJpegBuffer(p, n, page, grey, &said);
    incomplete = ok && IsIncomplete(said);
    return ok;
}

// The JPEG routes: JPEG data that can be found as one complete stream goes to
// the JPEG decoder. Returns 1 with the page decoded (as stored), 0 to take the
// general route.
int TryJpegRoutes(TIFF* tif, const uint8_t* data, size_t size, uint16_t compression, uint32_t width, uint32_t height,
                  CDibImage& page, int& grey, bool& turned, bool& incomplete)
{
    const IfdView ifd(data, size, TIFFIsBigEndian(tif) != 0, TIFFIsBigTIFF(tif) != 0, TIFFCurrentDirOffset(tif));
    if (compression == COMPRESSION_JPEG) {
        IfdEntry tables;
        if (ifd.Find(kTagJpegTables, tables) && tables.count > 0)
            return 0;
        uint32_t rowsPerStrip = 0;
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        if (TIFFNumberOfStrips(tif) == 1 && !TIFFIsTiled(tif) && rowsPerStrip >= height) {
            const uint64_t off = TIFFGetStrileOffset(tif, 0);
            const uint64_t count = TIFFGetStrileByteCount(tif, 0);
            if (off < size && count > 0 && count <= size - off)
                return DecodeJpegStream(data + off, static_cast<size_t>(count), page, grey, turned, incomplete);
            return 0;
        }
        const uint64_t off = ifd.Value(kTagJpegInterchange, 0);
        const uint64_t length = ifd.Value(kTagJpegInterchangeLength, 0);
        if (off == 0 || length == 0 || off >= size)
            return 0;
        // A stream cut short by the end of the file decodes as far as it goes.
        return DecodeJpegStream(data + off, static_cast<size_t>(std::min<uint64_t>(length, size - off)), page, grey,
                                turned, incomplete);
    }

    // Old-style JPEG: a complete stream where JPEGInterchangeFormat points,
    // else one rebuilt from the tables and the strips.
    const uint64_t off = ifd.Value(kTagJpegInterchange, 0);
    if (off != 0 && off < size) {
        uint64_t length = ifd.Value(kTagJpegInterchangeLength, 0);
        if (length == 0 || length > size - off)
            length = size - off;
        if (JpegStreamHasScan(data + off, static_cast<size_t>(length)) &&
            DecodeJpegStream(data + off, static_cast<size_t>(length), page, grey, turned, incomplete))
            return 1;
    }
    OldJpegLayout layout;
    std::vector<uint8_t> stream;
    if (!ReadOldJpegLayout(tif, ifd, width, height, layout) || !RebuildOldJpegStream(data, size, layout, stream))
        return 0;
    return DecodeJpegStream(stream.data(), stream.size(), page, grey, turned, incomplete);
}

// The most bytes one byte of coded data can give, where the coder bounds it:
// deflate 1032 (258 bytes from a two-bit match); PackBits 64 (two bytes
// repeat one byte 128 times); LZW a code of at least 9 bits gives at most
// libtiff's 5119-entry string, under 4551 bytes a byte. 0: no useful bound.
uint64_t MaxExpansion(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_LZW: return 4551;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;
    default: return 0;
    }
}

// Whether some strip or tile could decode in full from the bytes the file
// holds for it. libtiff drops a strip whose bytes run past the end of the
// file, and a page none of whose strips can be whole has nothing to show:
// decoding it would still fill the whole raster and the whole page.
bool AnyStripComplete(TIFF* tif, uint64_t size, uint16_t compression, uint32_t height)
{
    const uint64_t ratio = MaxExpansion(compression);
    const bool tiled = TIFFIsTiled(tif) != 0;
    const uint32_t parts = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
    const uint32_t stripsPerPlane = (height - 1) / rowsPerStrip + 1;
    for (uint32_t i = 0; i < parts; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tif, i), count = TIFFGetStrileByteCount(tif, i);
        if (count == 0 || offset >= size || count > size - offset)
            continue;
        if (ratio == 0)
            return true;
        uint64_t raw;
        if (tiled) {
            raw = TIFFTileSize64(tif);
        } else {
            const uint32_t first = i % stripsPerPlane * rowsPerStrip;
            raw = TIFFVStripSize64(tif, std::min(rowsPerStrip, height - first));
        }
        // count lies inside a mapped file (under 4 GB) and ratio < 2^13: the product fits.
        if (raw == 0 || count * ratio >= raw)
            return true;
    }
    return false;
}

// Turns and flips a page of the stored pixels (top row first) so that it
// shows upright for the Orientation tag: 2-4 are flips, 5-8 exchange rows and
// columns (5 transposes, 6 turns clockwise, 7 transposes across the other
// diagonal, 8 turns counter-clockwise). False when no second page can be had.
bool ShowUpright(CDibImage& page, int orientation)
{
    switch (orientation) {
    case ORIENTATION_TOPRIGHT: return page.MirrorHorizontal();
    case ORIENTATION_BOTRIGHT: return page.MirrorHorizontal() && page.FlipVertical();
    case ORIENTATION_BOTLEFT: return page.FlipVertical();
    case ORIENTATION_LEFTTOP: return page.Rotate(0) && page.FlipVertical();
    case ORIENTATION_RIGHTTOP: return page.Rotate(1);
    case ORIENTATION_RIGHTBOT: return page.Rotate(0) && page.MirrorHorizontal();
    case ORIENTATION_LEFTBOT: return page.Rotate(0);
    default: return true;
    }
}

}  // namespace

namespace {

// The size a width × height page of pixels xResolution × yResolution takes
// with square pixels; false when it keeps its size.
bool SquarePixelSize(int width, int height, float xResolution, float yResolution, int& outWidth, int& outHeight)
{
    if (!std::isfinite(xResolution) || !std::isfinite(yResolution))
        return false;
    if (xResolution < 0.001f || yResolution < 0.001f)
        return false;
    const double x = xResolution, y = yResolution;
    const double r = x / y;
    if (std::fabs(r - 1.0) <= 0.001)
        return false;
    // No scanner or fax makes pixels 16 times taller than wide; such a ratio
    // is a damaged field, and obeying it would let a tiny file demand a huge
    // stretched page. Those pages keep their shape.
    constexpr double kMaxStretch = 16.0;
    if (r > kMaxStretch || r < 1.0 / kMaxStretch)
        return false;
    double w = width, h = height;
    if (x >= y)
        h = std::trunc(h * r);
    else
        w = std::trunc(w / r);
    // A page beyond the limits keeps its shape rather than fail the read.
    if (w < 1 || h < 1 || !PageSizeAllowed(static_cast<int64_t>(w), static_cast<int64_t>(h)))
        return false;
    outWidth = static_cast<int>(w);
    outHeight = static_cast<int>(h);
    return true;
}

}  // namespace

void MakeSquarePixels(CDibImage& page, float xResolution, float yResolution)
{
    int w = 0, h = 0;
    if (page.Is24() && SquarePixelSize(page.Width(), page.Height(), xResolution, yResolution, w, h))
        page.ResizeTo(w, h);
}

int MeasureTiffBuffer(const uint8_t* data, size_t size, int& width, int& height)
{
    if (!data || size < 8)
        return 0;
    ReadStream stream{data, size, 0};
    TiffErrors errors;
    TiffPtr tif = OpenTiff("(FakeInput)", "r", &stream, StreamRead, StreamRefuseWrite, StreamSeek, StreamClose,
                           StreamSize, StreamMap, StreamUnmap, errors);
    if (!tif)
        return 0;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG) {
        // JPEG strips may carry their own orientation, known once they are
        // read: such a page is decoded to be measured.
        tif.reset();
        CDibImage page;
        int grey = 0;
        if (!DecodeTiffBuffer(data, size, page, grey, nullptr) || !page.HasBlock())
            return 0;
        width = page.Width();
        height = page.Height();
        return 1;
    }
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    if (w == 0 || h == 0 || !PageSizeAllowed(w, h))
        return 0;
    // Pixels made square as the decoder makes them, then orientations 5 to 8
    // exchange rows and columns.
    int sw = static_cast<int>(w), sh = static_cast<int>(h);
    float xres = 0, yres = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres) || !(xres >= 20))
        xres = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres) || !(yres >= 20))
        yres = 0;
    SquarePixelSize(sw, sh, xres, yres, sw, sh);
    const bool turned = orientation >= ORIENTATION_LEFTTOP;
    width = turned ? sh : sw;
    height = turned ? sw : sh;
    return 1;
}

int DecodeTiffBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    if (!data || size < 8)
        return Fail(reason, "not a TIFF");
    ReadStream stream{data, size, 0};
    TiffErrors errors;
    TiffPtr tif = OpenTiff("(FakeInput)", "r", &stream, StreamRead, StreamRefuseWrite, StreamSeek, StreamClose,
                           StreamSize, StreamMap, StreamUnmap, errors);
    if (!tif)
        return Fail(reason, "not a TIFF");

    // libtiff keeps only the values 1 to 8; a file without the tag is upright.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0)
        return Fail(reason, "bad size");
    if (!PageSizeAllowed(width, height))
        return Fail(reason, kTooLargeReason);
    float xres = 0, yres = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres) || !(xres >= 20))
        xres = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres) || !(yres >= 20))
        yres = 0;

    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG) {
        CDibImage decoded;
        int jpegGrey = 0;
        bool turned = false;
        bool incomplete = false;
        if (TryJpegRoutes(tif.get(), data, size, compression, width, height, decoded, jpegGrey, turned, incomplete)) {
            tif.reset();
            MakeSquarePixels(decoded, xres, yres);
            // A stream that turned itself by its own EXIF orientation is not turned again.
            if (!turned && !ShowUpright(decoded, orientation))
                return Fail(reason, "out of memory");
            page = std::move(decoded);
            grey = jpegGrey;
            return incomplete ? Incomplete(reason) : 1;
        }
    }

    uint16_t photometric = 0xFFFF;
    const int isGrey = TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric) &&
                       (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);

    if (!AnyStripComplete(tif.get(), size, compression, height))
        return Fail(reason, "truncated");

    const size_t pixels = static_cast<size_t>(width) * height;
    std::unique_ptr<uint32_t, FreeRaster> raster(static_cast<uint32_t*>(std::calloc(pixels, sizeof(uint32_t))));
    if (!raster)
        return Fail(reason, "out of memory");
    // Asking the RGBA interface for the file's own orientation makes it flip
    // nothing: the raster holds the stored pixels, top row first, and every
    // orientation is then shown upright the same way (the interface cannot
    // exchange rows and columns itself).
    // The interface goes on past a strip it cannot read (left as created);
    // an error while reading pixels means the page is only part of the file.
    errors.error = false;
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height, raster.get(), orientation, 0))
        return Fail(reason, "cannot decode");
    const bool incomplete = errors.error;
    tif.reset();

    CDibImage out;
    if (!out.Create(static_cast<int>(width), static_cast<int>(height)))
        return Fail(reason, "out of memory");
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* s = raster.get() + static_cast<size_t>(y) * width;
        uint8_t* d = out.Row(static_cast<int>(height - 1 - y));
        for (uint32_t x = 0; x < width; ++x, d += 3) {
            const uint32_t p = s[x];
            const uint32_t a = TIFFGetA(p);
            if (a == 255) {
                d[0] = static_cast<uint8_t>(TIFFGetB(p));
                d[1] = static_cast<uint8_t>(TIFFGetG(p));
                d[2] = static_cast<uint8_t>(TIFFGetR(p));
            } else if (a == 0) {
                d[0] = d[1] = d[2] = 255;
            } else {
                // The RGBA interface hands out colour already multiplied by
                // alpha (it premultiplies unassociated alpha itself).
                d[0] = PremultipliedOverWhite(TIFFGetB(p), a);
                d[1] = PremultipliedOverWhite(TIFFGetG(p), a);
                d[2] = PremultipliedOverWhite(TIFFGetR(p), a);
            }
        }
    }
    raster.reset();

    MakeSquarePixels(out, xres, yres);
    if (!ShowUpright(out, orientation))
        return Fail(reason, "out of memory");
    page = std::move(out);
    grey = isGrey;
    return incomplete ? Incomplete(reason) : 1;
}

namespace {

// One page into an open writer: the common tags, then `rows` top row first.
template <typename RowFn>
int WriteTiffPage(SafeFileWriter& writer, int width, int height, int dpi, int bits, int samples, uint16_t photometric,
                  uint16_t compression, bool predictor, const std::vector<uint16_t>* colourMap, RowFn&& fillRow,
                  std::string* reason)
{
    FileStream file{writer.Fd(), 0, false};
    TiffErrors errors;
    TiffPtr tif = OpenTiff(writer.TempPath().c_str(), "w", &file, FileRefuseRead, FileWrite, FileSeek, FileClose,
                           FileSize, FileNoMap, FileNoUnmap, errors);
    if (!tif)
        return Fail(reason, "cannot write");
    const float resolution = static_cast<float>(dpi <= 0 ? 96 : dpi);
    const uint32_t rowsPerStrip = (static_cast<uint32_t>(height) + 7) / 8 * 8;
    TIFF* t = tif.get();
    bool ok = TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0) && TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, height) && TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits) &&
              TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples) && TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, compression) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
              TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(t, TIFFTAG_XRESOLUTION, resolution) && TIFFSetField(t, TIFFTAG_YRESOLUTION, resolution);
    if (ok && predictor)
        ok = TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (ok && colourMap) {
        const size_t n = colourMap->size() / 3;
        ok = TIFFSetField(t, TIFFTAG_COLORMAP, colourMap->data(), colourMap->data() + n, colourMap->data() + 2 * n);
    }
    const tmsize_t lineSize = TIFFScanlineSize(t);
    std::vector<uint8_t> line;
    if (ok && lineSize > 0) {
        line.resize(static_cast<size_t>(lineSize));
        for (int r = 0; ok && r < height; ++r) {
            fillRow(r, line.data());
            ok = TIFFWriteScanline(t, line.data(), static_cast<uint32_t>(r), 0) == 1;
        }
    } else {
        ok = false;
    }
    if (ok)
        ok = TIFFWriteDirectory(t) != 0;
    tif.reset();
    if (!ok || errors.error || file.failed) {
        writer.Abandon();
        return Fail(reason, "cannot write");
    }
    if (!writer.Commit(reason))
        return 0;
    return 1;
}

}  // namespace

int WriteTiffFile(const std::string& path, const CDibImage& page, int grey, int dpi, std::string* reason)
{
    if (!page.Is24() || page.Width() <= 0 || page.Height() <= 0)
        return Fail(reason, "no page");
    SafeFileWriter writer;
    if (!writer.Open(path, reason))
        return 0;
    const int w = page.Width(), h = page.Height();
    if (grey) {
        return WriteTiffPage(
            writer, w, h, dpi, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, true, nullptr,
            [&](int r, uint8_t* out) {
                const uint8_t* s = page.Row(h - 1 - r);
                for (int x = 0; x < w; ++x, s += 3)
                    out[x] = static_cast<uint8_t>((s[0] + s[1] + s[2]) / 3);
            },
            reason);
    }
    return WriteTiffPage(
        writer, w, h, dpi, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, true, nullptr,
        [&](int r, uint8_t* out) {
            const uint8_t* s = page.Row(h - 1 - r);
            for (int x = 0; x < w; ++x, s += 3, out += 3) {
                out[0] = s[2];
                out[1] = s[1];
                out[2] = s[0];
            }
        },
        reason);
}

int WritePaletteTiffFile(const std::string& path, const KitImage& image, int dpi, std::string* reason)
{
    const int bits = image.bitCount;
    const int w = image.width, h = image.height;
    if ((bits != 1 && bits != 4 && bits != 8) || w <= 0 || h <= 0 || image.stride < KitImage::StrideFor(w, bits) ||
        image.pixels.size() < static_cast<size_t>(image.stride) * h)
        return Fail(reason, "no palette image");
    const size_t entries = size_t{1} << bits;
    auto entry = [&](size_t i) { return i < image.palette.size() ? image.palette[i] : RgbQuad{}; };
    auto isGrey = [](const RgbQuad& e) { return e.red == e.green && e.green == e.blue; };
    const size_t rowBytes = (static_cast<size_t>(w) * bits + 7) / 8;

    uint16_t photometric = PHOTOMETRIC_PALETTE;
    uint16_t compression = COMPRESSION_LZW;
    bool invert = false;
    if (bits == 1 && isGrey(entry(0)) && isGrey(entry(1))) {
        photometric = PHOTOMETRIC_MINISWHITE;
        compression = COMPRESSION_CCITTFAX4;
        const int mean0 = entry(0).red + entry(0).green + entry(0).blue;
        const int mean1 = entry(1).red + entry(1).green + entry(1).blue;
        invert = mean0 < mean1;  // 0 must be the lighter entry
    } else if (bits == 8) {
        // Only at 8 bits does MinIsBlack mean the same greys as the identity
        // ramp; a 4-bit identity table (0..15, nearly black) stays a palette.
        bool ramp = !image.palette.empty() && image.palette.size() <= entries;
        for (size_t i = 0; ramp && i < image.palette.size(); ++i)
            ramp = image.palette[i] == RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                               static_cast<uint8_t>(i), image.palette[i].reserved};
        if (ramp)
            photometric = PHOTOMETRIC_MINISBLACK;
    }
    std::vector<uint16_t> colourMap;
    if (photometric == PHOTOMETRIC_PALETTE) {
        colourMap.assign(3 * entries, 0);
        for (size_t i = 0; i < entries; ++i) {
            const RgbQuad e = entry(i);
            colourMap[i] = static_cast<uint16_t>(e.red * 257);
            colourMap[entries + i] = static_cast<uint16_t>(e.green * 257);
            colourMap[2 * entries + i] = static_cast<uint16_t>(e.blue * 257);
        }
    }
    SafeFileWriter writer;
    if (!writer.Open(path, reason))
        return 0;
    return WriteTiffPage(
        writer, w, h, dpi, bits, 1, photometric, compression, bits == 8, colourMap.empty() ? nullptr : &colourMap,
        [&](int r, uint8_t* out) {
            const uint8_t* s = image.Row(h - 1 - r);
            if (invert)
                for (size_t i = 0; i < rowBytes; ++i)
                    out[i] = static_cast<uint8_t>(~s[i]);
            else
                std::memcpy(out, s, rowBytes);
        },
        reason);
}

int WriteTiffResolution(const std::string& path, int dpi, std::string* reason)
{
    TiffErrors errors;
    const TiffOptions opts(errors);
    if (!opts.get())
        return Fail(reason, "out of memory");
    TiffPtr tif(TIFFOpenExt(path.c_str(), "r+", opts.get()));
    if (!tif)
        return Fail(reason, "not a TIFF");
    TIFF* t = tif.get();
    const bool ok = TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) == 1 &&
                    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<double>(dpi)) == 1 &&
                    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<double>(dpi)) == 1 && TIFFRewriteDirectory(t) == 1;
    tif.reset();  // closing flushes, and its errors count too
    if (!ok || errors.error)
        return Fail(reason, "cannot write");
    return 1;
}

}  // namespace tintora
