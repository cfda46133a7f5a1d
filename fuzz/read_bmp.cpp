// Decodes arbitrary bytes as a BMP file or bare DIB into a page, through the
// format table's BMP row (the 24-bit rows straight, every other kind widened).
#include <cstddef>
#include <cstdint>

#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "image/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Pages near the size limit are legal but take seconds each; the checks
    // that guard them are the same code at the lowered limit.
    static const bool limited = (tintora::SetPagePixelLimit(int64_t{1} << 22), true);
    (void)limited;
    tintora::CDibImage page;
    int grey = 0;
    static_cast<void>(tintora::DecodeImageBuffer(tintora::FORMAT_BMP, data, size, page, grey));
    return 0;
}
