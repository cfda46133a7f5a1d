// A PDF read as a book of pages with Poppler's core library (the one pdftoppm
// and pdfimages are built on): it alone tells which images a page draws and
// gives their stored bytes, which poppler-cpp does not. Its interface changes
// between Poppler releases; this file follows Debian 12's 22.12.

#include <zlib.h>

#include <GlobalParams.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "archive/archive_backend.h"
#include "formats/jpeg.h"
#include "image/limits.h"

namespace tintora::archive_detail {

namespace {

// Poppler speaks of every oddity of a file on stderr; a book with a damaged
// page says so through the page's reason instead.
void QuietPopplerErrors(ErrorCategory, Goffset, const char*) {}

void StartPoppler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!globalParams)
            globalParams = std::make_unique<GlobalParams>();
        setErrorCallback(QuietPopplerErrors);
    });
}

int Refuse(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
    return 0;
}

void PutLe16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    PutLe16(out, at, v & 0xFFFF);
    PutLe16(out, at + 2, v >> 16);
}

uint32_t PelsPerMetre(double dpi)
{
    return dpi > 0 && dpi < 1e6 ? uint32_t(dpi / 0.0254 + 0.5) : 0;
}

// A 24-bit top-down BMP of `width` x `height` whose rows (BGR, padded to four
// bytes, as Splash lays them out with a row pad of 4) follow the header.
constexpr size_t kBmpHeader = 54;

size_t BmpStride(int width)
{
    return (size_t(width) * 3 + 3) & ~size_t(3);
}

void StartBmp(std::vector<uint8_t>& out, int width, int height, double dpiX, double dpiY)
{
    const size_t pixels = BmpStride(width) * size_t(height);
    out.assign(kBmpHeader, 0);
    out.reserve(kBmpHeader + pixels);
    out[0] = 'B';
    out[1] = 'M';
    PutLe32(out, 2, uint32_t(std::min<size_t>(kBmpHeader + pixels, UINT32_MAX)));
    PutLe32(out, 10, kBmpHeader);
    PutLe32(out, 14, 40);
    PutLe32(out, 18, uint32_t(width));
    PutLe32(out, 22, uint32_t(-int64_t(height)));  // top-down
    PutLe16(out, 26, 1);
    PutLe16(out, 28, 24);
    PutLe32(out, 34, uint32_t(std::min<size_t>(pixels, UINT32_MAX)));
    PutLe32(out, 38, PelsPerMetre(dpiX));
    PutLe32(out, 42, PelsPerMetre(dpiY));
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void PngChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t n)
{
    PutBe32(out, uint32_t(n));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (n)
        out.insert(out.end(), data, data + n);
    PutBe32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// A grey PNG (1 or 8 bits) of rows already carrying their filter byte (0).
bool GreyPng(std::vector<uint8_t>& out, int width, int height, int bits, const std::vector<uint8_t>& rows, double dpiX,
             double dpiY)
{
    uLongf packed = compressBound(uLong(rows.size()));
    std::vector<uint8_t> idat(packed);
    if (compress2(idat.data(), &packed, rows.data(), uLong(rows.size()), Z_BEST_SPEED) != Z_OK)
        return false;
    idat.resize(packed);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.assign(kSignature, kSignature + 8);
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, uint32_t(width));
    PutBe32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {uint8_t(bits), 0, 0, 0, 0});
    PngChunk(out, "IHDR", ihdr.data(), ihdr.size());
    if (PelsPerMetre(dpiX) && PelsPerMetre(dpiY)) {
        std::vector<uint8_t> phys;
        PutBe32(phys, PelsPerMetre(dpiX));
        PutBe32(phys, PelsPerMetre(dpiY));
        phys.push_back(1);
        PngChunk(out, "pHYs", phys.data(), phys.size());
    }
    PngChunk(out, "IDAT", idat.data(), idat.size());
    PngChunk(out, "IEND", nullptr, 0);
    return true;
}

bool IsGreySpace(GfxColorSpace* space)
{
    const GfxColorSpaceMode mode = space->getMode();
    return mode == csDeviceGray || mode == csCalGray || (mode == csICCBased && space->getNComps() == 1);
}

bool IsGreyOrRgbSpace(GfxColorSpace* space)
{
    const GfxColorSpaceMode mode = space->getMode();
    return IsGreySpace(space) || mode == csDeviceRGB || mode == csCalRGB ||
           (mode == csICCBased && space->getNComps() == 3);
}

// Watches a page being drawn without drawing it: when the page draws one
// image, upright, covering the page and not clipped, and nothing else that
// shows, that image is kept (its stored JPEG, or its decoded pixels) with
// its resolution from its placement; else the page is rendered. Every image
// the page declares is seen: one above the pixel limit, or placed at a size
// whose pixels at the render's resolution pass it, would cost a render that
// size in time (a few bytes can declare it), so it refuses the page.
class ImageProbe : public OutputDev {
public:
    ImageProbe(const ArchiveLimits& limits, double dpi) : limits_(limits), scale_(dpi / 72.0) {}

    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }

    void stroke(GfxState*) override { Other(); }
    void fill(GfxState*) override { Other(); }
    void eoFill(GfxState*) override { Other(); }
    bool tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int, int, int, int, double,
                           double) override
    {
        Other();
        return true;
    }
    bool useTilingPatternFill() override { return true; }
    bool useShadedFills(int) override { return true; }
    bool functionShadedFill(GfxState*, GfxFunctionShading*) override { return Other(); }
    bool axialShadedFill(GfxState*, GfxAxialShading*, double, double) override { return Other(); }
    bool radialShadedFill(GfxState*, GfxRadialShading*, double, double) override { return Other(); }
    bool gouraudTriangleShadedFill(GfxState*, GfxGouraudTriangleShading*) override { return Other(); }
    bool patchMeshShadedFill(GfxState*, GfxPatchMeshShading*) override { return Other(); }
    void drawChar(GfxState* state, double, double, double, double, double, double, CharCode, int, const Unicode*,
                  int) override
    {
        // Invisible text (render mode 3, or 7: clip only) is the OCR layer of
        // a scanned page: it shows nothing.
        const int render = state->getRender() & 7;
        if (render != 3 && render != 7)
            Other();
    }
    bool beginType3Char(GfxState*, double, double, double, double, CharCode, const Unicode*, int) override
    {
        Other();
        return true;
    }
    void drawImageMask(GfxState* state, Object*, Stream*, int width, int height, bool, bool, bool) override
    {
        Check(state, width, height);
        Other();
    }
    void setSoftMaskFromImageMask(GfxState* state, Object*, Stream*, int width, int height, bool, bool,
                                  double*) override
    {
        Check(state, width, height);
        Other();
    }
    void drawMaskedImage(GfxState* state, Object*, Stream*, int width, int height, GfxImageColorMap*, bool, Stream*,
                         int maskWidth, int maskHeight, bool, bool) override
    {
        Check(state, width, height);
        Check(state, maskWidth, maskHeight);
        Other();
    }
    void drawSoftMaskedImage(GfxState* state, Object*, Stream*, int width, int height, GfxImageColorMap*, bool, Stream*,
                             int maskWidth, int maskHeight, GfxImageColorMap*, bool) override
    {
        Check(state, width, height);
        Check(state, maskWidth, maskHeight);
        Other();
    }
    void beginTransparencyGroup(GfxState*, const double*, GfxColorSpace*, bool, bool, bool) override { Other(); }

    void drawImage(GfxState* state, Object*, Stream* str, int width, int height, GfxImageColorMap* colorMap, bool,
                   const int* maskColors, bool) override
    {
        if (!Check(state, width, height))
            return;
        if (str->getKind() == strDCT && !JpegHeadersRead(str)) {
            damaged_ = true;
            Other();
            return;
        }
        if (stopped_ || images_++ > 0 || maskColors || !colorMap || !colorMap->isOk()) {
            Other();
            return;
        }
        const double* m = state->getCTM();
        const double pageW = state->getPageWidth();
        const double pageH = state->getPageHeight();
        // Within a point and a half of the page's edges, or half a percent.
        const double tolX = std::max(1.5, pageW * 0.005);
        const double tolY = std::max(1.5, pageH * 0.005);
        const bool upright = std::fabs(m[1]) < 1e-6 * std::fabs(m[0]) && std::fabs(m[2]) < 1e-6 * std::fabs(m[3]) &&
                             m[0] > 0 && m[3] < 0;
        const double x0 = m[4];
        const double x1 = m[4] + m[0];
        const double y0 = m[5] + m[3];
        const double y1 = m[5];
        double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
        state->getClipBBox(&cx0, &cy0, &cx1, &cy1);
        if (!upright || std::fabs(x0) > tolX || std::fabs(y0) > tolY || std::fabs(x1 - pageW) > tolX ||
            std::fabs(y1 - pageH) > tolY || cx0 > tolX || cy0 > tolY || cx1 < pageW - tolX || cy1 < pageH - tolY) {
            Other();
            return;
        }
        dpiX_ = width * 72.0 / m[0];
        dpiY_ = height * 72.0 / -m[3];
        if (!TakeJpeg(str, colorMap) && !Decode(str, width, height, colorMap))
            Other();
    }

    // A JPEG whose headers cannot be read: Poppler's JPEG source can keep
    // libjpeg looking for a marker without end in such a stream.
    bool Damaged() const { return damaged_; }

    // The image found, when the page is that image alone.
    bool Found() const { return !stopped_ && !tooLarge_ && images_ == 1 && !bytes_.empty(); }
    std::vector<uint8_t>& Bytes() { return bytes_; }
    // An image above the pixel limit was declared.
    bool TooLarge() const { return tooLarge_; }
    static bool Abort(void* self) { return static_cast<ImageProbe*>(self)->tooLarge_; }

private:
    // Reads the stored JPEG (bounded) and its headers with our own reader.
    bool JpegHeadersRead(Stream* str) const
    {
        Stream* raw = str->getNextStream();
        if (!raw)
            return false;
        raw->reset();
        std::vector<uint8_t> bytes;
        uint8_t block[65536];
        for (int n; (n = raw->doGetChars(int(sizeof block), block)) > 0;) {
            if (bytes.size() + size_t(n) > limits_.maxEntryBytes)
                return false;
            bytes.insert(bytes.end(), block, block + n);
        }
        raw->close();
        // The JPEG reader itself, not the format table: the PDF codec module
        // then carries no other format's codec.
        int w = 0, h = 0;
        return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8 &&
               MeasureJpegBuffer(bytes.data(), bytes.size(), w, h) == 1;
    }

    bool Check(GfxState* state, int width, int height)
    {
        // The box the image's unit square is drawn into, in render pixels.
        const double* m = state->getCTM();
        const double w = (std::fabs(m[0]) + std::fabs(m[2])) * scale_;
        const double h = (std::fabs(m[1]) + std::fabs(m[3])) * scale_;
        if (width > 0 && height > 0 && PageSizeAllowed(width, height) && w <= double(kMaxPageSide) &&
            h <= double(kMaxPageSide) && w * h <= double(PagePixelLimit()))
            return true;
        tooLarge_ = true;
        Other();
        return false;
    }

    bool Other()
    {
        stopped_ = true;
        bytes_.clear();
        return true;
    }

    // A DCT image in a grey or RGB space with the usual decoding: its stored
    // bytes are the page, exactly.
    bool TakeJpeg(Stream* str, GfxImageColorMap* colorMap)
    {
        if (str->getKind() != strDCT || colorMap->getBits() != 8 || !IsGreyOrRgbSpace(colorMap->getColorSpace()))
            return false;
        for (int i = 0; i < colorMap->getNumPixelComps(); ++i)
            if (colorMap->getDecodeLow(i) != 0 || colorMap->getDecodeHigh(i) != 1)
                return false;
        Stream* raw = str->getNextStream();
        if (!raw)
            return false;
        raw->reset();
        uint8_t block[65536];
        for (;;) {
            const int n = raw->doGetChars(int(sizeof block), block);
            if (n <= 0)
                break;
            if (bytes_.size() + size_t(n) > limits_.maxEntryBytes) {
                bytes_.clear();
                return false;
            }
            bytes_.insert(bytes_.end(), block, block + n);
        }
        raw->close();
        if (bytes_.size() < 4 || bytes_[0] != 0xFF || bytes_[1] != 0xD8) {
            bytes_.clear();
            return false;
        }
        return true;
    }

    // Any other image decoded at its own size: grey as a grey PNG (one bit
    // when the image has two levels, black and white), colour as a BMP.
    // A stream that ends early leaves the rest white.
    bool Decode(Stream* str, int width, int height, GfxImageColorMap* colorMap)
    {
        const int comps = colorMap->getNumPixelComps();
        const int bits = colorMap->getBits();
        ImageStream image(str, width, comps, bits);
        image.reset();
        const bool grey = IsGreySpace(colorMap->getColorSpace());
        // Black and white, either way round (a /Decode [1 0] or a fax
        // image with BlackIs1 gives white for 0).
        bool twoLevel = false;
        bool oneIsWhite = true;
        if (grey && comps == 1 && bits == 1) {
            GfxGray g0 = 0, g1 = 0;
            const unsigned char zero = 0, one = 1;
            colorMap->getGray(&zero, &g0);
            colorMap->getGray(&one, &g1);
            const int b0 = colToByte(g0), b1 = colToByte(g1);
            twoLevel = (b0 == 0 && b1 == 255) || (b0 == 255 && b1 == 0);
            oneIsWhite = b1 == 255;
        }
        const size_t w = size_t(width);
        if (grey) {
            const size_t rowBytes = 1 + (twoLevel ? (w + 7) / 8 : w);
            std::vector<uint8_t> rows(rowBytes * size_t(height), 0);
            std::vector<uint8_t> line(w);
            for (int y = 0; y < height; ++y) {
                uint8_t* row = rows.data() + rowBytes * size_t(y) + 1;
                unsigned char* in = image.getLine();
                if (!in) {
                    std::memset(row, 0xFF, rowBytes - 1);
                    continue;
                }
                if (twoLevel) {
                    for (size_t x = 0; x < w; ++x)
                        if ((in[x] != 0) == oneIsWhite)
                            row[x >> 3] |= uint8_t(0x80 >> (x & 7));
                } else {
                    colorMap->getGrayLine(in, row, width);
                }
            }
            image.close();
            return GreyPng(bytes_, width, height, twoLevel ? 1 : 8, rows, dpiX_, dpiY_);
        }
        StartBmp(bytes_, width, height, dpiX_, dpiY_);
        const size_t stride = BmpStride(width);
        bytes_.resize(kBmpHeader + stride * size_t(height), 0xFF);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = bytes_.data() + kBmpHeader + stride * size_t(y);
            unsigned char* in = image.getLine();
            if (!in)
                continue;
            colorMap->getRGBLine(in, row, width);
            for (size_t x = 0; x < w; ++x)
                std::swap(row[3 * x], row[3 * x + 2]);
        }
        image.close();
        return true;
    }

    const ArchiveLimits& limits_;
    double scale_;  // render pixels per point
    bool stopped_ = false;
    bool tooLarge_ = false;
    bool damaged_ = false;
    int images_ = 0;
    double dpiX_ = 0;
    double dpiY_ = 0;
    std::vector<uint8_t> bytes_;
};

class PdfBackend : public Backend {
public:
    PdfBackend(const ByteSource& source, const ArchiveLimits& limits, int dpi)
        : source_(source), limits_(limits), dpi_(dpi)
    {
    }

    int List(Listing& out, std::string* reason) override
    {
        StartPoppler();
        if (const uint8_t* memory = source_.Memory()) {
            // PDFDoc owns the stream; the bytes stay the caller's.
            auto* stream =
                new MemStream(reinterpret_cast<const char*>(memory), 0, Goffset(source_.Size()), Object(objNull));
            doc_ = std::make_unique<PDFDoc>(stream);
        } else {
            doc_ = std::make_unique<PDFDoc>(std::make_unique<GooString>(source_.SameFilePath()));
        }
        if (!doc_->isOk()) {
            const int code = doc_->getErrorCode();
            doc_.reset();
            return Refuse(reason, code == errEncrypted ? kPdfPasswordReason : "damaged");
        }
        // The page count alone: pages are loaded one at a time when read.
        const int count = doc_->getNumPages();
        if (count <= 0)
            return Refuse(reason, "damaged");
        if (uint32_t(count) > limits_.maxEntries)
            return Refuse(reason, "too many entries");
        int digits = 4;
        for (int n = count; n >= 10000; n /= 10)
            ++digits;
        out.entries = uint32_t(count);
        out.pages.resize(size_t(count));
        out.records.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            std::string name = std::to_string(i + 1);
            name.insert(0, size_t(digits) - std::min(name.size(), size_t(digits)), '0');
            ArchivePage& page = out.pages[size_t(i)];
            page.safePath = name;
            page.path = std::move(name);
            page.index = uint32_t(i);
            out.records[size_t(i)].sizeKnown = false;
        }
        return 1;
    }

    int Read(const ArchivePage& page, const PageRecord&, std::vector<uint8_t>& out, std::string* reason) override
    {
        const int number = int(page.index) + 1;
        Page* p = doc_ ? doc_->getPage(number) : nullptr;
        if (!p || !p->isOk())
            return Refuse(reason, "damaged");
        // A page that is one image: that image as it is.
        {
            ImageProbe probe(limits_, dpi_);
            doc_->displayPageSlice(&probe, number, 72, 72, 0, false, true, false, -1, -1, -1, -1, ImageProbe::Abort,
                                   &probe);
            if (probe.Found()) {
                out.swap(probe.Bytes());
                return 1;
            }
            if (probe.TooLarge())
                return Refuse(reason, kTooLargeReason);
            if (probe.Damaged())
                return Refuse(reason, "damaged");
        }
        return Render(number, p, out, reason);
    }

    bool Serial() const override { return true; }

private:
    int Render(int number, Page* p, std::vector<uint8_t>& out, std::string* reason)
    {
        double w = p->getCropWidth();
        double h = p->getCropHeight();
        if ((p->getRotate() / 90) % 2 != 0)
            std::swap(w, h);
        // The size Splash will make, refused before anything is drawn.
        const double pw = std::ceil(w * dpi_ / 72.0);
        const double ph = std::ceil(h * dpi_ / 72.0);
        if (!(pw >= 1 && ph >= 1) || pw > double(kMaxPageSide) || ph > double(kMaxPageSide) ||
            !PageSizeAllowed(int64_t(pw), int64_t(ph)))
            return Refuse(reason, kTooLargeReason);
        SplashColor white = {0xFF, 0xFF, 0xFF};
        SplashOutputDev splash(splashModeBGR8, 4, false, white);
        splash.setFontAntialias(true);
        splash.setVectorAntialias(true);
        splash.setFreeTypeHinting(false, false);
        splash.startDoc(doc_.get());
        doc_->displayPageSlice(&splash, number, dpi_, dpi_, 0, false, true, false, -1, -1, -1, -1);
        SplashBitmap* bitmap = splash.getBitmap();
        if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0 ||
            size_t(bitmap->getRowSize()) != BmpStride(bitmap->getWidth()))
            return Refuse(reason, "damaged");
        const int bw = bitmap->getWidth();
        const int bh = bitmap->getHeight();
        StartBmp(out, bw, bh, dpi_, dpi_);
        const uint8_t* data = bitmap->getDataPtr();
        out.insert(out.end(), data, data + BmpStride(bw) * size_t(bh));
        return 1;
    }

    const ByteSource& source_;
    ArchiveLimits limits_;
    double dpi_;
    std::unique_ptr<PDFDoc> doc_;
};

}  // namespace

std::unique_ptr<Backend> MakePdfBackend(const ByteSource& source, const ArchiveLimits& limits, int dpi)
{
    return std::make_unique<PdfBackend>(source, limits, dpi);
}

}  // namespace tintora::archive_detail
