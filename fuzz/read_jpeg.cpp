// Decodes arbitrary bytes as a JPEG stream (marker scan, EXIF, libjpeg,
// orientation), whole and at the reduced scale thumbnails use.
#include <cstddef>
#include <cstdint>

#include "formats/format_registry.h"
#include "formats/jpeg.h"
#include "image/dib_image.h"
#include "image/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Pages near the full limit are legal but take seconds each to decode.
    static const bool limited = (tintora::SetPagePixelLimit(int64_t{1} << 22), true);
    (void)limited;
    tintora::CDibImage page;
    int grey = 0;
    static_cast<void>(tintora::DecodeImageBuffer(tintora::FORMAT_JPEG, data, size, page, grey));
    tintora::CDibImage small;
    static_cast<void>(tintora::DecodeJpegBufferReduced(data, size, 64, small, grey));
    return 0;
}
