#include "formats/ufo.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/jpeg.h"

namespace tintora {

namespace {

// Start of image, then the start of a 16-byte JFIF APP0 segment.
constexpr uint8_t kJfifStart[10] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46};

// No page the JPEG decoder accepts needs a larger file; anything bigger is
// refused before it is read into memory.
constexpr uint64_t kMaxUfoFileSize = uint64_t{1} << 30;

int Refuse(std::string* reason, const char* text)
{
    if (reason)
        *reason = text;
    return 0;
}

int DecodeRestored(std::unique_ptr<uint8_t[]> bytes, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    std::memcpy(bytes.get(), kJfifStart, sizeof kJfifStart);
    return DecodeJpegBuffer(bytes.get(), size, page, grey, reason);
}

}  // namespace

int DecodeUfoBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    if (!data || size <= sizeof kJfifStart)
        return Refuse(reason, "truncated");
    if (size > kMaxUfoFileSize)
        return Refuse(reason, "too large");
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size]);
    if (!copy)
        return Refuse(reason, "out of memory");
    std::memcpy(copy.get(), data, size);
    return DecodeRestored(std::move(copy), size, page, grey, reason);
}

int ReadUfoFile(const std::string& path, CDibImage& page, int& grey, std::string* reason)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Refuse(reason, "cannot open");
    struct stat st {};
    // Only regular files: a FIFO or device could block or never end.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Refuse(reason, "cannot open");
    }
    const uint64_t length = static_cast<uint64_t>(st.st_size);
    if (length <= sizeof kJfifStart) {
        ::close(fd);
        return Refuse(reason, "truncated");
    }
    if (length > kMaxUfoFileSize) {
        ::close(fd);
        return Refuse(reason, "too large");
    }
    const size_t size = static_cast<size_t>(length);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes) {
        ::close(fd);
        return Refuse(reason, "out of memory");
    }
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.get() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != size)
        return Refuse(reason, "cannot read");
    return DecodeRestored(std::move(bytes), size, page, grey, reason);
}

}  // namespace tintora
