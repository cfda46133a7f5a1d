#include "formats/ufo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "formats/jpeg.h"
#include "formats/reason.h"

namespace tintora {

namespace {

// Start of image, then the start of a 16-byte JFIF APP0 segment.
constexpr uint8_t kJfifStart[10] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46};

// No page the JPEG decoder accepts needs a larger file; anything bigger is
// refused before it is read into memory.
constexpr uint64_t kMaxUfoFileSize = uint64_t{1} << 30;

int DecodeRestored(std::unique_ptr<uint8_t[]> bytes, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    std::memcpy(bytes.get(), kJfifStart, sizeof kJfifStart);
    return DecodeJpegBuffer(bytes.get(), size, page, grey, reason);
}

}  // namespace

int DecodeUfoBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    if (!data || size <= sizeof kJfifStart)
        return Fail(reason, "truncated");
    if (size > kMaxUfoFileSize)
        return Fail(reason, "too large");
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size]);
    if (!copy)
        return Fail(reason, "out of memory");
    std::memcpy(copy.get(), data, size);
    return DecodeRestored(std::move(copy), size, page, grey, reason);
}

int MeasureUfoBuffer(const uint8_t* data, size_t size, int& width, int& height)
{
    if (!data || size <= sizeof kJfifStart)
        return 0;
    // The headers sit in front of the first scan; a copy of the file's
    // start (every segment before the scan is at most 64 KiB) is restored.
    const size_t head = std::min(size, size_t{4} << 20);
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[head]);
    if (!copy)
        return 0;
    std::memcpy(copy.get(), data, head);
    std::memcpy(copy.get(), kJfifStart, sizeof kJfifStart);
    return MeasureJpegBuffer(copy.get(), head, width, height);
}

}  // namespace tintora
