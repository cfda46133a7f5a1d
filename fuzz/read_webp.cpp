// Decodes arbitrary bytes as a WEBP file into a page.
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
    static_cast<void>(tintora::DecodeImageBuffer(tintora::FORMAT_WEBP, data, size, page, grey));
    return 0;
}
