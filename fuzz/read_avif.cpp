// Decodes arbitrary bytes as a AVIF file into a page, and measures them from
// the boxes alone (a size told must be the page's).
#include <cstddef>
#include <cstdint>

#include "formats/format_registry.h"
#include "image/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A declared page near the size limit is legal but makes each run slow.
    static const bool limited = (tintora::SetPagePixelLimit(1 << 22), true);
    (void)limited;
    int width = 0, height = 0;
    const int measured = tintora::MeasureImageBuffer(tintora::FORMAT_AVIF, data, size, width, height);
    if (measured && (width <= 0 || height <= 0))
        __builtin_trap();
    tintora::CDibImage page;
    int grey = 0;
    if (tintora::DecodeImageBuffer(tintora::FORMAT_AVIF, data, size, page, grey) &&
        (!measured || page.Width() != width || page.Height() != height))
        __builtin_trap();  // the decoder makes the page the boxes told
    return 0;
}
