#include "formats/webp.h"

#include <webp/decode.h>

#include "formats/mapped_file.h"
#include "image/limits.h"

namespace tintora {

namespace {

int Refuse(std::string* reason, const char* text)
{
    if (reason)
        *reason = text;
    return 0;
}

}  // namespace

int DecodeWebpBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    int width = 0, height = 0;
    if (!data || !WebPGetInfo(data, size, &width, &height))
        return Refuse(reason, "not a WebP");
    if (width <= 0 || height <= 0)
        return Refuse(reason, "bad size");
    if (!PageSizeAllowed(width, height))
        return Refuse(reason, kTooLargeReason);

    CDibImage decoded;
    if (!decoded.Create(width, height))
        return Refuse(reason, "out of memory");

    // libwebp writes B, G, R straight into the page rows; `flip` makes it
    // start at the last stored row (the picture's top) and step backwards.
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return Refuse(reason, "WebP library mismatch");
    config.output.colorspace = MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = decoded.Bits();
    config.output.u.RGBA.stride = decoded.Stride();
    config.output.u.RGBA.size = static_cast<size_t>(decoded.Stride()) * height;
    config.options.flip = 1;

    // The incremental decoder keeps every row it finished when the data is
    // damaged or cut short; that partial page is the result, the rest stays
    // as created. Only a file the decoder cannot start on at all fails
    // (animation, which it does not decode, no memory, or no row decoded).
    WebPIDecoder* idec = WebPIDecode(nullptr, 0, &config);
    if (!idec)
        return Refuse(reason, "out of memory");
    const VP8StatusCode status = WebPIUpdate(idec, data, size);
    int rows = 0;
    if (!WebPIDecGetRGB(idec, &rows, nullptr, nullptr, nullptr))
        rows = 0;
    WebPIDelete(idec);
    WebPFreeDecBuffer(&config.output);
    if (status == VP8_STATUS_UNSUPPORTED_FEATURE)
        return Refuse(reason, "unsupported WebP feature");
    if (status == VP8_STATUS_OUT_OF_MEMORY || status == VP8_STATUS_INVALID_PARAM)
        return Refuse(reason, "out of memory");
    // Not one finished row: the page would show nothing of the file.
    if (rows <= 0)
        return Refuse(reason, "truncated");

    page = std::move(decoded);
    grey = 0;
    return 1;
}

int ReadWebpFile(const std::string& path, CDibImage& page, int& grey, std::string* reason)
{
    MappedFile file;
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!file.Open(true, path, data, size))
        return Refuse(reason, "cannot read file");
    return DecodeWebpBuffer(data, size, page, grey, reason);
}

}  // namespace tintora
