// Decodes arbitrary bytes as JPEG 2000: a JP2 file when they start with the
// JP2 signature, a raw code-stream when they start with SOC; anything else
// is decoded both ways.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "image/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool limited = (tintora::SetPagePixelLimit(1 << 22), true);
    (void)limited;
    static const uint8_t kSignature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    const bool jp2 = size >= 12 && std::memcmp(data, kSignature, 12) == 0;
    const bool soc = size >= 2 && data[0] == 0xFF && data[1] == 0x4F;
    tintora::CDibImage page;
    int grey = 0;
    if (jp2 || !soc)
        static_cast<void>(tintora::DecodeImageBuffer(tintora::FORMAT_JP2, data, size, page, grey));
    if (soc || !jp2)
        static_cast<void>(tintora::DecodeImageBuffer(tintora::FORMAT_J2K, data, size, page, grey));
    return 0;
}
