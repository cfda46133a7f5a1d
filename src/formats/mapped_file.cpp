/*
 * Opens a whole regular file and exposes its bytes as a pointer and size, preferring a shared mmap
 * and, for read-only opens only, falling back to a heap copy filled by ReadUpTo. A MappedFile
 * holds either the mapping with its open descriptor or that copy. Open calls Close first, and so
 * does the destructor, so one object can be reopened. UseFileBytes keeps the bytes open only while
 * its callback runs.
 */
#include "formats/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "formats/reason.h"

namespace tintora {

size_t ReadUpTo(int fd, void* buffer, size_t size)
{
    auto* p = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    // EINTR is retried; end of file (0) or any other error stops the loop, so callers compare the
    // count returned with the count asked.
    while (got < size) {
        const ssize_t n = ::read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

int MappedFile::Open(bool readOnly, const std::string& path, uint8_t*& data, size_t& size, std::string* reason)
{
    data = nullptr;
    size = 0;
    // The outputs are cleared and any earlier file is released first, so every failure return
    // leaves data and size empty.
    Close();

    int fd;
    do
        // Non-blocking so that opening a FIFO cannot wait for a writer; it is
        // refused below, and regular files ignore the flag.
        fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail(reason, "cannot open");
    struct stat st {};
    // Only regular files: a FIFO or device would block or never end.
    const char* refusal = nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        refusal = "not a file";
    else if (st.st_size <= 0)
        refusal = "empty";
    else if (static_cast<uint64_t>(st.st_size) > UINT32_MAX)
        refusal = "too large";
    if (refusal) {
        ::close(fd);
        return Fail(reason, refusal);
    }
    const size_t length = static_cast<size_t>(st.st_size);
    void* p = ::mmap(nullptr, length, readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
        fd_ = fd;
        data_ = static_cast<uint8_t*>(p);
        size_ = length;
        mapped_ = true;
    } else if (readOnly) {
        // A file system without mmap: read the bytes instead.
        try {
            buffer_.resize(length);
        } catch (...) {
            ::close(fd);
            return Fail(reason, "out of memory");
        }
        // The descriptor is closed just after reading, leaving fd_ at -1, so Close only has the
        // buffer to drop.
        const size_t got = ReadUpTo(fd, buffer_.data(), length);
        ::close(fd);
        if (got != length) {
            buffer_.clear();
            buffer_.shrink_to_fit();
            return Fail(reason, "cannot read");
        }
        data_ = buffer_.data();
        size_ = length;
    } else {
        ::close(fd);
        return Fail(reason, "cannot map");
    }
    data = data_;
    size = size_;
    return 1;
}

int UseFileBytes(const std::string& path, const std::function<int(const uint8_t* data, size_t size)>& use,
                 std::string* reason)
{
    MappedFile file;
    uint8_t* data = nullptr;
    size_t size = 0;
    if (!file.Open(true, path, data, size, reason))
        return 0;
    // The mapping ends when `file` leaves scope after `use` returns, so `use` must not keep the
    // pointer.
    return use(data, size);
}

void MappedFile::Close()
{
    // mapped_ tells a mapping from the buffer copy, since data_ points into buffer_ in the
    // fallback case.
    if (mapped_ && data_)
        ::munmap(data_, size_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
    buffer_.clear();
    buffer_.shrink_to_fit();
}

}  // namespace tintora
