// Measures arbitrary bytes as a page of each format from its headers alone:
// the first byte picks the format's row, the rest are the file.
#include <cstddef>
#include <cstdint>

#include "formats/format_registry.h"
#include "image/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool limited = (tintora::SetPagePixelLimit(int64_t{1} << 22), true);
    (void)limited;
    if (size < 1)
        return 0;
    // Every row but the metafiles (decoded to be measured, fuzzed on their own).
    static constexpr int kCodes[] = {tintora::FORMAT_JPEG, tintora::FORMAT_UFO, tintora::FORMAT_GIF,
                                     tintora::FORMAT_BMP,  tintora::FORMAT_PNG, tintora::FORMAT_TIFF,
                                     tintora::FORMAT_J2K,  tintora::FORMAT_JP2, tintora::FORMAT_WEBP};
    const int code = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    int width = 0, height = 0;
    if (tintora::MeasureImageBuffer(code, data + 1, size - 1, width, height) && (width <= 0 || height <= 0))
        __builtin_trap();  // a size told is a page's size
    return 0;
}
