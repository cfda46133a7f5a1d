// Decodes arbitrary bytes as a JPEG stream (marker scan, EXIF, libjpeg,
// orientation), whole and at the reduced scale thumbnails use. A large page
// is decoded once more into memory a batch worker kept from an earlier page,
// and must come out the same: the reader writes every byte it leaves.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>

#include "formats/format_registry.h"
#include "formats/jpeg.h"
#include "image/dib_image.h"
#include "image/limits.h"

namespace {

void DecodeIntoKeptMemory(const uint8_t* data, size_t size, const tintora::CDibImage& fresh)
{
    const tintora::ScopedPageBlockReuse reuse;
    {
        tintora::CDibImage last;
        if (!last.Create(fresh.Width(), fresh.Height()))
            return;
        std::memset(last.Bits(), 0xA5, last.BlockSize() - tintora::kInfoHeaderSize);
    }
    // Room for three components of whole-image coefficients.
    const size_t length = size_t{3} * 2 * (size_t(fresh.Width()) + 16) * (size_t(fresh.Height()) + 16);
    void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping != MAP_FAILED) {
        std::memset(mapping, 0x3C, length);
        if (!tintora::KeepMapping(mapping, length))
            ::munmap(mapping, length);
    }
    tintora::CDibImage again;
    int grey = 0;
    if (tintora::DecodeImageBuffer(tintora::FORMAT_JPEG, data, size, again, grey) != 1 ||
        again.BlockSize() != fresh.BlockSize() || std::memcmp(again.Block(), fresh.Block(), fresh.BlockSize()) != 0)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Pages near the full limit are legal but take seconds each to decode.
    static const bool limited = (tintora::SetPagePixelLimit(int64_t{1} << 22), true);
    (void)limited;
    tintora::CDibImage page;
    int grey = 0;
    if (tintora::DecodeImageBuffer(tintora::FORMAT_JPEG, data, size, page, grey) == 1 &&
        page.BlockSize() >= (size_t{4} << 20))
        DecodeIntoKeptMemory(data, size, page);
    tintora::CDibImage small;
    static_cast<void>(tintora::DecodeJpegBufferReduced(data, size, 64, small, grey));
    return 0;
}
