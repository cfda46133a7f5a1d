#include "formats/webp.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <cstring>
#include <memory>

#include <sys/mman.h>

#include "formats/over_white.h"
#include "formats/reason.h"
#include "formats/safe_file.h"
#include "image/limits.h"

namespace tintora {

namespace {

// Fresh zero pages straight from the kernel: rows the decoder never reaches
// cost no memory, under a sanitizer's allocator too (which would otherwise
// keep a shadow of every byte handed out).
class ZeroPages {
public:
    explicit ZeroPages(size_t bytes) : size_(bytes)
    {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    ~ZeroPages()
    {
        if (data_)
            ::munmap(data_, size_);
    }
    ZeroPages(const ZeroPages&) = delete;
    ZeroPages& operator=(const ZeroPages&) = delete;
    uint8_t* Data() const { return data_; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const noexcept { WebPDemuxDelete(d); }
};
using DemuxPtr = std::unique_ptr<WebPDemuxer, DemuxDeleter>;

// One picture to decode: a still file, or the first frame of an animation
// (its chunks as the demuxer hands them out), and where it sits on the page.
struct Picture {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int width = 0, height = 0;
    int left = 0, top = 0;  // from the page's top-left corner
    bool alpha = false;
};

struct Decoded {
    int rows = 0;  // picture rows finished, top first
    VP8StatusCode status = VP8_STATUS_OK;
};

// Decodes incrementally into the buffer `config.output` describes: the incremental
// decoder keeps every row it finished when the data is damaged or cut short.
Decoded DecodeInto(const Picture& pic, WebPDecoderConfig& config)
{
    Decoded out;
    config.output.is_external_memory = 1;
    WebPIDecoder* idec = WebPIDecode(nullptr, 0, &config);
    if (!idec) {
        out.status = VP8_STATUS_OUT_OF_MEMORY;
        return out;
    }
    out.status = WebPIUpdate(idec, pic.data, pic.size);
    if (!WebPIDecGetRGB(idec, &out.rows, nullptr, nullptr, nullptr))
        out.rows = 0;
    WebPIDelete(idec);
    WebPFreeDecBuffer(&config.output);
    return out;
}

// An opaque picture goes straight into the page rows as B, G, R; `flip` makes
// libwebp start at the picture's top row, stored last, and step backwards.
Decoded DecodeOpaque(const Picture& pic, CDibImage& page)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return Decoded{0, VP8_STATUS_INVALID_PARAM};
    const size_t stride = static_cast<size_t>(page.Stride());
    config.output.colorspace = MODE_BGR;
    config.output.u.RGBA.rgba = page.Row(page.Height() - pic.top - pic.height) + 3 * static_cast<size_t>(pic.left);
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = stride * static_cast<size_t>(pic.height - 1) + 3 * static_cast<size_t>(pic.width);
    config.options.flip = 1;
    return DecodeInto(pic, config);
}

// The bytes of a w x h picture at four bytes a pixel.
size_t BgraBytes(const Picture& pic)
{
    return size_t{4} * static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height);
}

// A picture with alpha is decoded as B, G, R, A into a buffer of its own, top row first.
Decoded DecodeWithAlpha(const Picture& pic, const ZeroPages& bgra)
{
    const size_t bytes = BgraBytes(pic);
    WebPDecoderConfig config;
    if (!bgra.Data() || !WebPInitDecoderConfig(&config))
        return Decoded{0, VP8_STATUS_OUT_OF_MEMORY};
    config.output.colorspace = MODE_BGRA;
    config.output.u.RGBA.rgba = bgra.Data();
    config.output.u.RGBA.stride = 4 * pic.width;
    config.output.u.RGBA.size = bytes;
    return DecodeInto(pic, config);
}

// The decoded rows of a picture with alpha, composited over white into the page.
void CompositeRows(const uint8_t* bgra, int rows, const Picture& pic, CDibImage& page)
{
    for (int r = 0; r < rows; ++r) {
        const uint8_t* s = bgra + size_t{4} * static_cast<size_t>(pic.width) * static_cast<size_t>(r);
        uint8_t* d = page.Row(page.Height() - 1 - pic.top - r) + 3 * static_cast<size_t>(pic.left);
        for (int x = 0; x < pic.width; ++x, s += 4, d += 3) {
            const uint32_t a = s[3];
            d[0] = OverWhite(s[0], a);
            d[1] = OverWhite(s[1], a);
            d[2] = OverWhite(s[2], a);
        }
    }
}

// The first frame of an animation, found by libwebp's demuxer (which accepts
// a file cut short); its chunks point into `data`. The frame sits on the
// canvas at its offset; the demuxer keeps frames inside the canvas, and one
// that is not (were its check ever to let one through) stands alone.
int FirstFrame(const uint8_t* data, size_t size, int canvasW, int canvasH, Picture& pic, int& pageW, int& pageH,
               std::string* reason)
{
    const WebPData whole{data, size};
    WebPDemuxState state = WEBP_DEMUX_PARSING_HEADER;
    const DemuxPtr demux(WebPDemuxPartial(&whole, &state));
    if (!demux)
        return Fail(reason, state == WEBP_DEMUX_PARSE_ERROR ? "bad animation" : "truncated");
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame))
        return Fail(reason, state == WEBP_DEMUX_DONE ? "no frame" : "truncated");
    const WebPData fragment = frame.fragment;
    const int left = frame.x_offset, top = frame.y_offset, w = frame.width, h = frame.height;
    const bool alpha = frame.has_alpha != 0;
    WebPDemuxReleaseIterator(&frame);
    if (w <= 0 || h <= 0)
        return Fail(reason, "bad size");
    if (!PageSizeAllowed(w, h))
        return Fail(reason, kTooLargeReason);
    const bool onCanvas = left >= 0 && top >= 0 && int64_t{left} + w <= canvasW && int64_t{top} + h <= canvasH;
    pic = Picture{fragment.bytes, fragment.size, w, h, onCanvas ? left : 0, onCanvas ? top : 0, alpha};
    pageW = onCanvas ? canvasW : w;
    pageH = onCanvas ? canvasH : h;
    return 1;
}

}  // namespace

int DecodeWebpBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    WebPBitstreamFeatures features;
    if (!data || WebPGetFeatures(data, size, &features) != VP8_STATUS_OK)
        return Fail(reason, "not a WebP");
    const int width = features.width, height = features.height;
    if (width <= 0 || height <= 0)
        return Fail(reason, "bad size");
    // An animation's canvas is the page: checked before anything is allocated.
    if (!PageSizeAllowed(width, height))
        return Fail(reason, kTooLargeReason);

    Picture pic{data, size, width, height, 0, 0, features.has_alpha != 0};
    int pageW = width, pageH = height;
    if (features.has_animation && !FirstFrame(data, size, width, height, pic, pageW, pageH, reason))
        return 0;

    // The page is created untouched, so a picture that decodes no row costs
    // no page memory; with alpha, it is created only once a row decoded.
    CDibImage decoded;
    std::unique_ptr<ZeroPages> bgra;
    Decoded result;
    if (pic.alpha) {
        bgra = std::make_unique<ZeroPages>(BgraBytes(pic));
        result = DecodeWithAlpha(pic, *bgra);
    } else {
        if (!decoded.Create(pageW, pageH))
            return Fail(reason, "out of memory");
        result = DecodeOpaque(pic, decoded);
    }
    // The decoder's result counts only where following it blindly would not
    // report an all-black page as read: no memory, or nothing decodable.
    if (result.status == VP8_STATUS_UNSUPPORTED_FEATURE)
        return Fail(reason, "unsupported WebP feature");
    if (result.status == VP8_STATUS_OUT_OF_MEMORY || result.status == VP8_STATUS_INVALID_PARAM)
        return Fail(reason, "out of memory");
    // Not one finished row: the page would show nothing of the file.
    if (result.rows <= 0)
        return Fail(reason, "truncated");
    if (pic.alpha) {
        if (!decoded.Create(pageW, pageH))
            return Fail(reason, "out of memory");
        CompositeRows(bgra->Data(), result.rows, pic, decoded);
        bgra.reset();
    }

    // Around the first frame the canvas is transparent: white paper. Rows of
    // a picture cut short stay as created, as for a still file.
    if (pic.width != pageW || pic.height != pageH) {
        const size_t rowBytes = 3 * static_cast<size_t>(pageW);
        const size_t frameStart = 3 * static_cast<size_t>(pic.left);
        const size_t frameEnd = frameStart + 3 * static_cast<size_t>(pic.width);
        for (int y = 0; y < pageH; ++y) {
            uint8_t* row = decoded.Row(pageH - 1 - y);
            if (y >= pic.top && y < pic.top + pic.height) {
                std::memset(row, 0xFF, frameStart);
                std::memset(row + frameEnd, 0xFF, rowBytes - frameEnd);
            } else {
                std::memset(row, 0xFF, rowBytes);
            }
        }
    }

    page = std::move(decoded);
    grey = 0;
    return result.rows < pic.height ? Incomplete(reason) : 1;
}

int MeasureWebpBuffer(const uint8_t* data, size_t size, int& width, int& height)
{
    // The canvas of an animation, the picture's size otherwise.
    int w = 0, h = 0;
    if (!data || !WebPGetInfo(data, size, &w, &h) || w <= 0 || h <= 0)
        return 0;
    width = w;
    height = h;
    return 1;
}

int WriteWebpFile(const std::string& path, const CDibImage& page, int quality, std::string* reason)
{
    if (!page.Is24() || page.Width() <= 0 || page.Height() <= 0)
        return Fail(reason, "empty page");
    // WebP's own limit is 16383 pixels a side.
    if (page.Width() > WEBP_MAX_DIMENSION || page.Height() > WEBP_MAX_DIMENSION)
        return Fail(reason, "too large for WebP");
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return Fail(reason, "encoder failed");
    const int q = quality < 1 ? 1 : quality;
    if (q >= 100) {
        config.lossless = 1;  // quality stays at 75: cwebp -lossless's effort
    } else {
        config.quality = static_cast<float>(q);
    }
    picture.use_argb = config.lossless;
    picture.width = page.Width();
    picture.height = page.Height();
    // The page's top row is stored last: libwebp walks up from it.
    const int stride = page.Stride();
    if (!WebPPictureImportBGR(&picture, page.Row(page.Height() - 1), -stride)) {
        WebPPictureFree(&picture);
        return Fail(reason, "out of memory");
    }
    WebPMemoryWriter memory;
    WebPMemoryWriterInit(&memory);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &memory;
    const int encoded = WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    if (!encoded) {
        WebPMemoryWriterClear(&memory);
        return Fail(reason, "encoding failed");
    }
    SafeFileWriter writer;
    int ok = writer.Open(path, reason) ? 1 : 0;
    if (ok && !writer.Write(memory.mem, memory.size)) {
        writer.Abandon();
        ok = Fail(reason, "write failed");
    }
    WebPMemoryWriterClear(&memory);
    return ok && writer.Commit(reason) ? 1 : 0;
}

}  // namespace tintora
