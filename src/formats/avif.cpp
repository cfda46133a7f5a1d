#include "formats/avif.h"

#include <avif/avif.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/heif_boxes.h"
#include "formats/jpeg.h"
#include "formats/reason.h"
#include "formats/safe_file.h"
#include "formats/sample_rows.h"
#include "image/limits.h"

namespace tintora {

namespace {

constexpr int kScreenDpi = 96;

struct DecoderDeleter {
    void operator()(avifDecoder* d) const noexcept { avifDecoderDestroy(d); }
};
using DecoderPtr = std::unique_ptr<avifDecoder, DecoderDeleter>;

struct EncoderDeleter {
    void operator()(avifEncoder* e) const noexcept { avifEncoderDestroy(e); }
};
struct ImageDeleter {
    void operator()(avifImage* i) const noexcept { avifImageDestroy(i); }
};

const char* ParseFailure(avifResult result)
{
    switch (result) {
    case AVIF_RESULT_TRUNCATED_DATA: return "truncated";
    case AVIF_RESULT_OUT_OF_MEMORY: return "out of memory";
    case AVIF_RESULT_INVALID_FTYP: return "not an AVIF";
    default: return "bad AVIF";
    }
}

// A decoder past avifDecoderParse: the boxes read, no picture decoded. The
// parse runs with libavif's widest limits (its pixel limit at most our
// largest page, no side limit) and refuses pictures above them itself: such
// a refusal is told "too large" from the declared sizes. Our own check
// follows the parse; nothing the size of the page is allocated before it.
// The AV1 decoder gets the page pixel limit before it decodes.
DecoderPtr Parse(const uint8_t* data, size_t size, std::string* reason)
{
    if (!data || size == 0) {
        Fail(reason, "truncated");
        return nullptr;
    }
    DecoderPtr dec(avifDecoderCreate());
    if (!dec) {
        Fail(reason, "out of memory");
        return nullptr;
    }
    dec->maxThreads = 1;
    dec->imageSizeLimit = AVIF_DEFAULT_IMAGE_SIZE_LIMIT;
    dec->imageDimensionLimit = 0;
    // Files from many writers lack a box the strict checks ask for (pixi,
    // a clean aperture within the picture); their pictures decode all the same.
    dec->strictFlags = AVIF_STRICT_DISABLED;
    dec->ignoreXMP = AVIF_TRUE;
    avifResult result = avifDecoderSetIOMemory(dec.get(), data, size);
    if (result == AVIF_RESULT_OK)
        result = avifDecoderParse(dec.get());
    if (result != AVIF_RESULT_OK) {
        Fail(reason, DeclaresPictureAboveLimit(data, size) ? kTooLargeReason : ParseFailure(result));
        return nullptr;
    }
    return dec;
}

bool HasTransforms(const avifImage& image)
{
    return (image.transformFlags & (AVIF_TRANSFORM_IROT | AVIF_TRANSFORM_IMIR)) != 0;
}

// The EXIF orientation the page takes: only where `irot` and `imir` are
// absent, as writers that store both describe one turn twice.
int ExifOrientation(const avifImage& image)
{
    if (HasTransforms(image) || image.exif.size == 0)
        return 0;
    return ReadExifOrientation(image.exif.data, image.exif.size);
}

// `irot` (anticlockwise quarter turns), then `imir`, in the order their
// writers store them (after the clean aperture).
bool ApplyTransforms(const avifImage& image, CDibImage& page)
{
    bool ok = true;
    if (image.transformFlags & AVIF_TRANSFORM_IROT) {
        switch (image.irot.angle & 3) {
        case 1: ok = page.Rotate(0) != 0; break;
        case 2: ok = page.MirrorHorizontal() && page.FlipVertical(); break;
        case 3: ok = page.Rotate(1) != 0; break;
        default: break;
        }
    }
    if (ok && (image.transformFlags & AVIF_TRANSFORM_IMIR))
        ok = image.imir.mode == 0 ? page.FlipVertical() != 0 : page.MirrorHorizontal() != 0;
    return ok;
}

// The clean aperture (`clap`) as a rectangle of the decoded picture; the
// whole picture where there is none or it does not lie within it.
avifCropRect CleanAperture(const avifImage& image)
{
    avifCropRect whole{0, 0, image.width, image.height};
    if (!(image.transformFlags & AVIF_TRANSFORM_CLAP))
        return whole;
    avifCropRect rect{};
    avifDiagnostics diag;
    if (!avifCropRectConvertCleanApertureBox(&rect, &image.clap, image.width, image.height, image.yuvFormat, &diag) ||
        rect.width == 0 || rect.height == 0 || rect.x > image.width - rect.width || rect.y > image.height - rect.height)
        return whole;
    return rect;
}

// The page cut to `rect` (top-left origin); false without memory.
bool CutTo(const avifCropRect& rect, CDibImage& page)
{
    if (rect.x == 0 && rect.y == 0 && rect.width == static_cast<uint32_t>(page.Width()) &&
        rect.height == static_cast<uint32_t>(page.Height()))
        return true;
    const int w = static_cast<int>(rect.width), h = static_cast<int>(rect.height);
    CDibImage cut;
    if (!cut.Create(w, h))
        return false;
    for (int y = 0; y < h; ++y)
        std::memcpy(cut.Row(h - 1 - y), page.Row(page.Height() - 1 - static_cast<int>(rect.y) - y) + 3 * size_t{rect.x},
                    3 * static_cast<size_t>(w));
    page = std::move(cut);
    return true;
}

bool QuarterTurned(const avifImage& image)
{
    if (HasTransforms(image))
        return (image.transformFlags & AVIF_TRANSFORM_IROT) && (image.irot.angle & 1);
    return ExifOrientation(image) >= 5;
}

// The decoded picture into a new page: 8-bit samples straight from libavif
// (which rounds deep samples its own way, so those come as 16 bits and are
// brought down here).
int ToPage(const avifImage& image, bool alpha, CDibImage& out, std::string* reason)
{
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    if (!out.Create(w, h))
        return Fail(reason, "out of memory");
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, &image);
    const bool deep = image.depth > 8;
    rgb.depth = deep ? image.depth : 8;
    rgb.format = alpha ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_BGR;
    if (!deep && !alpha) {
        // Straight into the page's rows, top row first, turned right way up after.
        rgb.pixels = out.Bits();
        rgb.rowBytes = static_cast<uint32_t>(out.Stride());
        if (avifImageYUVToRGB(&image, &rgb) != AVIF_RESULT_OK)
            return Fail(reason, "bad AVIF");
        return out.FlipVertical() ? 1 : Fail(reason, "out of memory");
    }
    const size_t rowBytes = static_cast<size_t>(w) * (alpha ? 4 : 3) * (deep ? 2 : 1);
    std::unique_ptr<uint8_t[]> samples(new (std::nothrow) uint8_t[rowBytes * static_cast<size_t>(h)]);
    if (!samples)
        return Fail(reason, "out of memory");
    rgb.pixels = samples.get();
    rgb.rowBytes = static_cast<uint32_t>(rowBytes);
    if (avifImageYUVToRGB(&image, &rgb) != AVIF_RESULT_OK)
        return Fail(reason, "bad AVIF");
    SampleLayout layout;
    layout.channels = alpha ? 4 : 3;
    layout.depth = static_cast<int>(rgb.depth);
    layout.bgr = true;
    PutSampleRows(samples.get(), rowBytes, w, h, layout, out);
    return 1;
}

}  // namespace

int DecodeAvifBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    const DecoderPtr dec = Parse(data, size, reason);
    if (!dec)
        return 0;
    // The first picture's size as the boxes declare it, before anything is decoded.
    if (dec->image->width == 0 || dec->image->height == 0)
        return Fail(reason, "bad size");
    if (!PageSizeAllowed(dec->image->width, dec->image->height))
        return Fail(reason, kTooLargeReason);
    // The AV1 decoder refuses frames above the limit whatever the boxes said.
    dec->imageSizeLimit = static_cast<uint32_t>(std::min<int64_t>(PagePixelLimit(), AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
    const avifResult result = avifDecoderNextImage(dec.get());
    if (result != AVIF_RESULT_OK)
        return Fail(reason, result == AVIF_RESULT_TRUNCATED_DATA ? "truncated" : "bad AVIF");
    const avifImage& image = *dec->image;
    if (image.width == 0 || image.height == 0 || !image.yuvPlanes[0])
        return Fail(reason, "bad AVIF");
    if (!PageSizeAllowed(image.width, image.height))
        return Fail(reason, kTooLargeReason);
    if (image.depth != 8 && image.depth != 10 && image.depth != 12)
        return Fail(reason, "unsupported depth");

    CDibImage out;
    if (!ToPage(image, image.alphaPlane != nullptr, out, reason))
        return 0;
    // The clean aperture first, then the turns, as the boxes are meant to apply.
    if (!CutTo(CleanAperture(image), out))
        return Fail(reason, "out of memory");
    const bool turned =
        HasTransforms(image) ? ApplyTransforms(image, out) : ApplyExifOrientation(out, ExifOrientation(image));
    if (!turned)
        return Fail(reason, "out of memory");
    out.SetDpi(kScreenDpi);
    page = std::move(out);
    grey = image.yuvFormat == AVIF_PIXEL_FORMAT_YUV400 ? 1 : 0;
    return 1;
}

int MeasureAvifBuffer(const uint8_t* data, size_t size, int& width, int& height)
{
    const DecoderPtr dec = Parse(data, size, nullptr);
    if (!dec)
        return 0;
    const avifImage& image = *dec->image;
    if (image.width == 0 || image.height == 0 || image.width > INT32_MAX || image.height > INT32_MAX)
        return 0;
    const avifCropRect rect = CleanAperture(image);
    const bool turned = QuarterTurned(image);
    width = static_cast<int>(turned ? rect.height : rect.width);
    height = static_cast<int>(turned ? rect.width : rect.height);
    return 1;
}

int AvifQuantizerForQuality(int quality)
{
    const int q = std::clamp(quality, 1, 100);
    return ((100 - q) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100;
}

int WriteAvifFile(const std::string& path, CDibImage& page, int grey, int quality, std::string* reason)
{
    if (!page.Is24() || page.Width() <= 0 || page.Height() <= 0)
        return Fail(reason, "empty page");
    const int w = page.Width(), h = page.Height();
    const std::unique_ptr<avifImage, ImageDeleter> image(
        avifImageCreate(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 8,
                        grey ? AVIF_PIXEL_FORMAT_YUV400 : AVIF_PIXEL_FORMAT_YUV420));
    if (!image)
        return Fail(reason, "out of memory");
    image->yuvRange = AVIF_RANGE_FULL;
    image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    if (grey) {
        // Full-range 4:0:0: the luma is the grey level itself.
        if (avifImageAllocatePlanes(image.get(), AVIF_PLANES_YUV) != AVIF_RESULT_OK)
            return Fail(reason, "out of memory");
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = page.Row(h - 1 - y);
            uint8_t* d = image->yuvPlanes[AVIF_CHAN_Y] + static_cast<size_t>(image->yuvRowBytes[AVIF_CHAN_Y]) * y;
            for (int x = 0; x < w; ++x, s += 3)
                d[x] = static_cast<uint8_t>((s[0] * 114 + s[1] * 587 + s[2] * 299 + 500) / 1000);
        }
    } else {
        // The page is the caller's copy: turned top row first in place, it
        // is the B G R rows libavif reads.
        if (!page.FlipVertical())
            return Fail(reason, "out of memory");
        avifRGBImage rgb;
        avifRGBImageSetDefaults(&rgb, image.get());
        rgb.depth = 8;
        rgb.format = AVIF_RGB_FORMAT_BGR;
        rgb.pixels = page.Bits();
        rgb.rowBytes = static_cast<uint32_t>(page.Stride());
        const avifResult converted = avifImageRGBToYUV(image.get(), &rgb);
        page.FlipVertical();
        if (converted != AVIF_RESULT_OK)
            return Fail(reason, converted == AVIF_RESULT_OUT_OF_MEMORY ? "out of memory" : "AVIF conversion failed");
    }

    const std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
    if (!encoder)
        return Fail(reason, "out of memory");
    encoder->maxThreads = 1;
    encoder->speed = kAvifWriteSpeed;
    encoder->minQuantizer = encoder->maxQuantizer = AvifQuantizerForQuality(quality);
    avifRWData output = AVIF_DATA_EMPTY;
    const avifResult encoded = avifEncoderWrite(encoder.get(), image.get(), &output);
    if (encoded != AVIF_RESULT_OK) {
        avifRWDataFree(&output);
        return Fail(reason, encoded == AVIF_RESULT_OUT_OF_MEMORY ? "out of memory" : "AVIF encoder failed");
    }
    SafeFileWriter file;
    const bool ok = file.Open(path, reason) && file.Write(output.data, output.size) && file.Commit(reason);
    avifRWDataFree(&output);
    if (!ok && reason && reason->empty())
        *reason = "cannot write";
    return ok ? 1 : 0;
}

}  // namespace tintora
