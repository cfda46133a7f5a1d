// Decodes arbitrary bytes as a TIFF file: libtiff on the bytes in memory,
// the JPEG routes, the old-style JPEG rebuild and the RGBA route.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/format_registry.h"
#include "image/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool limited = [] {
        tintora::SetPagePixelLimit(1 << 22);
        return true;
    }();
    (void)limited;
    tintora::CDibImage page;
    int grey = 0;
    std::string reason;
    static_cast<void>(tintora::DecodeImageBuffer(tintora::FORMAT_TIFF, data, size, page, grey, &reason));
    return 0;
}
