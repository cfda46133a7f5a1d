// Decodes arbitrary bytes as a JPEG XL file into a page, and measures them.
#include <cstddef>
#include <cstdint>

#include "formats/format_registry.h"
#include "image/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A declared page near the size limit is legal but makes each run slow.
    static const bool limited = (tintora::SetPagePixelLimit(1 << 22), true);
    (void)limited;
    tintora::CDibImage page;
    int grey = 0;
    static_cast<void>(tintora::DecodeImageBuffer(tintora::FORMAT_JXL, data, size, page, grey));
    int w = 0, h = 0;
    static_cast<void>(tintora::MeasureImageBuffer(tintora::FORMAT_JXL, data, size, w, h));
    return 0;
}
