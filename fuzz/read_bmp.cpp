// Decodes arbitrary bytes as a BMP file and widens the result to a page.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/bmp.h"
#include "image/dib_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tintora::BmpInfo info;
    // Pages near the size limit are legal but take seconds each; the checks
    // that guard them run in ReadBmpInfo, which every input still reaches.
    if (!tintora::ReadBmpInfo(data, size, info) || int64_t{info.width} * info.height > (int64_t{1} << 22))
        return 0;
    std::vector<uint8_t> dib;
    if (!tintora::DecodeBmp(data, size, dib))
        return 0;
    tintora::CDibImage page;
    page.FromPackedDib(dib.data(), dib.size());
    return 0;
}
