#include "formats/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "formats/over_white.h"
#include "formats/reason.h"
#include "formats/safe_file.h"
#include "image/dpi.h"
#include "image/limits.h"
#include "util/byte_order.h"

namespace tintora {

namespace {

// Our error channel for libpng: remember the text, jump back to the adapter.
// Nothing is printed, warnings are dropped.
struct ErrorSink {
    char text[128] = {};
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message)
{
    if (auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png))) {
        std::strncpy(sink->text, message ? message : "PNG error", sizeof(sink->text) - 1);
        sink->text[sizeof(sink->text) - 1] = '\0';
    }
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// ---- reading ----

struct Source {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t n)
{
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    if (n > src->size - src->pos)
        png_error(png, "truncated");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

// OverWhite for every alpha and colour byte, looked up instead of divided per channel.
const uint8_t* OverWhiteTable()
{
    static const auto table = [] {
        std::vector<uint8_t> t(256 * 256);
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t c = 0; c < 256; ++c)
                t[a * 256 + c] = OverWhite(c, a);
        return t;
    }();
    return table.data();
}

struct Decoder {
    Source src;
    ErrorSink sink;
    png_structp png = nullptr;
    png_infop info = nullptr;

    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;

    // Indexed images (palette and grey up to 8 bits): B, G, R per index.
    std::array<uint8_t, 256 * 3> lut{};
    // 16-bit grey: the one sample value shown white, or -1.
    int grey16White = -1;
    // RGB: the transparent colour (samples at the file's depth), shown white.
    bool rgbKey = false;
    uint16_t keyRed = 0, keyGreen = 0, keyBlue = 0;

    std::vector<uint8_t> row;
    CDibImage page;

    ~Decoder()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }

    void BuildLut();
    void ConvertRow(const uint8_t* s, uint32_t count, uint8_t* d, size_t dstep) const;
    void WhitenKey(uint8_t* bgr, uint32_t count) const;

    // Sample k of the pixel at s, at the file's depth (8 or 16 bits).
    uint16_t Sample(const uint8_t* s, int k) const { return depth == 16 ? ReadBe16(s + 2 * k) : s[k]; }
    bool Run();
};

void Decoder::BuildLut()
{
    lut.fill(0);  // indices past a short PLTE show black
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) && palette) {
            for (int i = 0; i < count && i < 256; ++i) {
                lut[3 * i + 0] = palette[i].blue;
                lut[3 * i + 1] = palette[i].green;
                lut[3 * i + 2] = palette[i].red;
            }
        }
    } else if (colourType == PNG_COLOR_TYPE_GRAY && depth <= 8) {
        const int top = (1 << depth) - 1;
        for (int i = 0; i <= top; ++i)
            lut[3 * i + 0] = lut[3 * i + 1] = lut[3 * i + 2] = static_cast<uint8_t>(i * 255 / top);
    }

    // Transparency on white paper: palette entries are composited by their
    // own alpha; the transparent grey level or RGB colour becomes white.
    png_bytep alphas = nullptr;
    int count = 0;
    png_color_16p colour = nullptr;
    if (!png_get_tRNS(png, info, &alphas, &count, &colour))
        return;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; alphas && i < count && i < 256; ++i)
            for (int k = 0; k < 3; ++k)
                lut[3 * i + k] = OverWhite(lut[3 * i + k], alphas[i]);
    } else if (colourType == PNG_COLOR_TYPE_RGB && colour) {
        rgbKey = true;
        keyRed = colour->red;
        keyGreen = colour->green;
        keyBlue = colour->blue;
    } else if (colourType == PNG_COLOR_TYPE_GRAY && colour) {
        if (depth == 16) {
            grey16White = colour->gray;
        } else if (colour->gray < (1u << depth)) {
            const int g = colour->gray;
            lut[3 * g + 0] = lut[3 * g + 1] = lut[3 * g + 2] = 255;
        }
    }
}

// Turns `count` pixels of a file row into B, G, R at `d`, one pixel every `dstep` bytes.
void Decoder::ConvertRow(const uint8_t* s, uint32_t count, uint8_t* d, size_t dstep) const
{
    const uint8_t* over = OverWhiteTable();
    const int bytes = depth == 16 ? 2 : 1;  // 16-bit samples: the first (high) byte counts
    switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY:
        if (depth == 16) {
            for (uint32_t i = 0; i < count; ++i, s += 2, d += dstep) {
                const bool white = grey16White >= 0 && ReadBe16(s) == grey16White;
                d[0] = d[1] = d[2] = white ? 255 : s[0];
            }
        } else if (depth == 8) {
            for (uint32_t i = 0; i < count; ++i, d += dstep)
                std::memcpy(d, &lut[3 * s[i]], 3);
        } else {
            const int perByte = 8 / depth;
            const int mask = (1 << depth) - 1;
            for (uint32_t i = 0; i < count; ++i, d += dstep) {
                const int shift = 8 - depth * (1 + static_cast<int>(i % perByte));
                std::memcpy(d, &lut[3 * ((s[i / perByte] >> shift) & mask)], 3);
            }
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        for (uint32_t i = 0; i < count; ++i, s += 2 * bytes, d += dstep)
            d[0] = d[1] = d[2] = over[s[bytes] * 256 + s[0]];
        break;
    case PNG_COLOR_TYPE_RGB:
        for (uint32_t i = 0; i < count; ++i, s += 3 * bytes, d += dstep) {
            if (rgbKey && Sample(s, 0) == keyRed && Sample(s, 1) == keyGreen && Sample(s, 2) == keyBlue) {
                d[0] = d[1] = d[2] = 255;
                continue;
            }
            d[0] = s[2 * bytes];
            d[1] = s[bytes];
            d[2] = s[0];
        }
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        for (uint32_t i = 0; i < count; ++i, s += 4 * bytes, d += dstep) {
            const uint8_t* t = over + s[3 * bytes] * 256;
            d[0] = t[s[2 * bytes]];
            d[1] = t[s[bytes]];
            d[2] = t[s[0]];
        }
        break;
    default: break;
    }
}

// The transparent colour of an 8-bit RGB row already in the page as B, G, R.
void Decoder::WhitenKey(uint8_t* bgr, uint32_t count) const
{
    for (uint32_t i = 0; i < count; ++i, bgr += 3)
        if (bgr[2] == keyRed && bgr[1] == keyGreen && bgr[0] == keyBlue)
            bgr[0] = bgr[1] = bgr[2] = 255;
}

// Everything libpng may jump out of. Only members change after setjmp.
bool Decoder::Run()
{
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_set_read_fn(png, &src, ReadFromSource);
    png_set_user_limits(png, static_cast<png_uint_32>(kMaxPageSide), static_cast<png_uint_32>(kMaxPageSide));
    // Ancillary chunks other than tRNS mean nothing to a page: skip them
    // unread, and cap what a hostile file could make libpng keep.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_cache_max(png, 128);
    png_set_chunk_malloc_max(png, 1 << 20);

    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int compression = 0, filter = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colourType, &interlace, &compression, &filter);
    width = w;
    height = h;
    if (!PageSizeAllowed(width, height)) {
        std::strcpy(sink.text, kTooLargeReason);
        return false;
    }
    if (colourType != PNG_COLOR_TYPE_GRAY && colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_PALETTE &&
        colourType != PNG_COLOR_TYPE_GRAY_ALPHA && colourType != PNG_COLOR_TYPE_RGB_ALPHA) {
        std::strcpy(sink.text, "unknown PNG color type");
        return false;
    }
    BuildLut();

    const int channels = png_get_channels(png, info);
    const size_t rowBytes = (static_cast<size_t>(width) * channels * depth + 7) / 8;
    row.resize(rowBytes);
    if (!page.Create(static_cast<int>(width), static_cast<int>(height))) {
        std::strcpy(sink.text, "out of memory");
        return false;
    }
    const int top = static_cast<int>(height) - 1;

    if (interlace == PNG_INTERLACE_NONE) {
        // 8-bit RGB is what scans are saved as: let libpng swap to B, G, R
        // straight into the page row.
        const bool direct = colourType == PNG_COLOR_TYPE_RGB && depth == 8;
        if (direct)
            png_set_bgr(png);
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* dst = page.Row(top - static_cast<int>(y));
            if (direct) {
                png_read_row(png, dst, nullptr);
                if (rgbKey)
                    WhitenKey(dst, width);
            } else {
                png_read_row(png, row.data(), nullptr);
                ConvertRow(row.data(), width, dst, 3);
            }
        }
        return true;
    }

    // Adam7 without libpng's de-interlacing: each pass row is converted and
    // its pixels placed straight into the page, so no second image is held.
    for (int pass = 0; pass < 7; ++pass) {
        const uint32_t cols = PNG_PASS_COLS(width, pass);
        const uint32_t rows = PNG_PASS_ROWS(height, pass);
        if (cols == 0 || rows == 0)
            continue;  // libpng skips empty passes too
        const uint32_t x0 = PNG_PASS_START_COL(pass);
        const uint32_t y0 = PNG_PASS_START_ROW(pass);
        const int colShift = PNG_PASS_COL_SHIFT(pass);
        const int rowShift = PNG_PASS_ROW_SHIFT(pass);
        for (uint32_t r = 0; r < rows; ++r) {
            png_read_row(png, row.data(), nullptr);
            const uint32_t y = y0 + (r << rowShift);
            ConvertRow(row.data(), cols, page.Row(top - static_cast<int>(y)) + 3 * x0, size_t{3} << colShift);
        }
    }
    return true;
}

// The declared size, read before libpng is involved so an oversized page is
// refused with our own reason.
bool PeekIhdrSize(const uint8_t* data, size_t size, int64_t& w, int64_t& h)
{
    if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    w = ReadBe32(data + 16);
    h = ReadBe32(data + 20);
    return true;
}

// ---- writing ----

struct Sink {
    SafeFileWriter* writer = nullptr;
};

void WriteToFile(png_structp png, png_bytep data, png_size_t n)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (!sink->writer->Write(data, n))
        png_error(png, "write failed");
}

void FlushNothing(png_structp) {}

// The libpng side of one written file: header items are set by `setup`, then
// each row is fetched top first by `rowAt`.
struct Encoder {
    ErrorSink sink;
    Sink out;
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~Encoder()
    {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

template <typename Setup, typename RowAt>
bool EncodeRows(Encoder& enc, int height, Setup&& setup, RowAt&& rowAt)
{
    if (setjmp(png_jmpbuf(enc.png)))
        return false;
    png_set_write_fn(enc.png, &enc.out, WriteToFile, FlushNothing);
    png_set_compression_level(enc.png, Z_DEFAULT_COMPRESSION);
    setup(enc.png, enc.info);
    png_write_info(enc.png, enc.info);
    for (int r = 0; r < height; ++r)
        png_write_row(enc.png, rowAt(r));
    png_write_end(enc.png, enc.info);
    return true;
}

bool CreateEncoder(Encoder& enc)
{
    enc.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &enc.sink, OnPngError, OnPngWarning);
    if (!enc.png)
        return false;
    enc.info = png_create_info_struct(enc.png);
    return enc.info != nullptr;
}

int FinishWrite(bool encoded, Encoder& enc, SafeFileWriter& writer, std::string* reason)
{
    if (!encoded) {
        writer.Abandon();
        return Fail(reason, enc.sink.text[0] ? enc.sink.text : "PNG error");
    }
    return writer.Commit(reason) ? 1 : 0;
}

}  // namespace

int DecodePngBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return Fail(reason, "not a PNG");
    int64_t w = 0, h = 0;
    if (PeekIhdrSize(data, size, w, h) && !PageSizeAllowed(w, h))
        return Fail(reason, kTooLargeReason);

    Decoder dec;
    dec.src = Source{data, size, 0};
    dec.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &dec.sink, OnPngError, OnPngWarning);
    if (!dec.png)
        return Fail(reason, "out of memory");
    dec.info = png_create_info_struct(dec.png);
    if (!dec.info)
        return Fail(reason, "out of memory");
    if (!dec.Run())
        return Fail(reason, dec.sink.text[0] ? dec.sink.text : "PNG error");
    page = std::move(dec.page);
    grey = dec.depth == 1 ? 1 : 0;
    return 1;
}

int WritePngFile(const std::string& path, const CDibImage& page, int grey, int dpi, std::string* reason)
{
    if (!page.Is24() || page.Width() <= 0 || page.Height() <= 0)
        return Fail(reason, "empty page");
    const int w = page.Width(), h = page.Height();
    std::vector<uint8_t> greyRow(grey ? static_cast<size_t>(w) : 0);
    int clamped = dpi;
    const int perMetre = ClampDpi(clamped, true);

    SafeFileWriter writer;
    if (!writer.Open(path, reason))
        return 0;
    Encoder enc;
    enc.out.writer = &writer;
    if (!CreateEncoder(enc)) {
        writer.Abandon();
        return Fail(reason, "out of memory");
    }
    const bool ok = EncodeRows(
        enc, h,
        [&](png_structp png, png_infop info) {
            png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                         grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_pHYs(png, info, static_cast<png_uint_32>(perMetre), static_cast<png_uint_32>(perMetre),
                         PNG_RESOLUTION_METER);
            if (!grey)
                png_set_bgr(png);
        },
        [&](int r) -> png_const_bytep {
            const uint8_t* s = page.Row(h - 1 - r);
            if (!grey)
                return s;
            for (int x = 0; x < w; ++x)
                greyRow[x] = s[3 * x];
            return greyRow.data();
        });
    return FinishWrite(ok, enc, writer, reason);
}

int WritePalettePngFile(const std::string& path, const KitImage& image, std::string* reason)
{
    const int bits = image.bitCount;
    const int w = image.width, h = image.height;
    if ((bits != 1 && bits != 4 && bits != 8) || w <= 0 || h <= 0 || image.stride < KitImage::StrideFor(w, bits) ||
        image.pixels.size() < static_cast<size_t>(image.stride) * h)
        return Fail(reason, "not a palette image");

    // Small images carry only the entries up to the highest index they use.
    const int tableSize = 1 << bits;
    int entries = tableSize;
    if (int64_t{w} * h < 65536 && tableSize > 2) {
        int highest = 0;
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = image.Row(y);
            for (int x = 0; x < w; ++x) {
                const int v = bits == 8 ? s[x] : (x & 1 ? s[x >> 1] & 15 : s[x >> 1] >> 4);
                highest = std::max(highest, v);
            }
        }
        entries = highest + 1;
    }
    std::vector<png_color> plte(static_cast<size_t>(entries));
    for (int i = 0; i < entries && i < static_cast<int>(image.palette.size()); ++i)
        plte[i] = png_color{image.palette[i].red, image.palette[i].green, image.palette[i].blue};

    SafeFileWriter writer;
    if (!writer.Open(path, reason))
        return 0;
    Encoder enc;
    enc.out.writer = &writer;
    if (!CreateEncoder(enc)) {
        writer.Abandon();
        return Fail(reason, "out of memory");
    }
    const bool ok = EncodeRows(
        enc, h,
        [&](png_structp png, png_infop info) {
            png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), bits,
                         PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                         PNG_FILTER_TYPE_DEFAULT);
            png_set_PLTE(png, info, plte.data(), entries);
            png_color_16 background{};
            background.index = 0;
            png_set_bKGD(png, info, &background);
            // A kit image without a resolution gets no pHYs rather than a meaningless one.
            if (image.xPelsPerMeter > 0 && image.yPelsPerMeter > 0)
                png_set_pHYs(png, info, static_cast<png_uint_32>(image.xPelsPerMeter),
                             static_cast<png_uint_32>(image.yPelsPerMeter), PNG_RESOLUTION_METER);
        },
        [&](int r) -> png_const_bytep { return image.Row(h - 1 - r); });
    return FinishWrite(ok, enc, writer, reason);
}

int MeasurePngBuffer(const uint8_t* data, size_t size, int& width, int& height)
{
    // The signature, then the header chunk: its length, "IHDR", width, height.
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data || size < 24 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return 0;
    const uint32_t w = ReadBe32(data + 16), h = ReadBe32(data + 20);
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX)
        return 0;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return 1;
}

}  // namespace tintora
