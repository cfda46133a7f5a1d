/*
 * Wraps either an open file descriptor or a caller's memory block behind one ReadAt that reads
 * exactly the bytes asked for or fails. A file is opened read-only and must be a non-empty regular
 * file before a ByteSource is built from it, and the destructor closes the descriptor.
 */
#include "archive/archive_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "formats/reason.h"

namespace tintora::archive_detail {

ByteSource::~ByteSource()
{
    if (fd_ >= 0)
        close(fd_);
}

std::unique_ptr<ByteSource> ByteSource::OpenFile(const std::string& path, std::string* reason)
{
    // O_NONBLOCK: opening a FIFO by mistake must not wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Fail(reason, "cannot open");
        return nullptr;
    }
    struct stat st {};
    // fstat on the opened descriptor rather than stat on the path, so the checks apply to the very
    // file that will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        Fail(reason, "not a file");
        return nullptr;
    }
    if (st.st_size <= 0) {
        close(fd);
        Fail(reason, "empty");
        return nullptr;
    }
    std::unique_ptr<ByteSource> source(new ByteSource);
    source->fd_ = fd;
    source->size_ = uint64_t(st.st_size);
    source->path_ = path;
    return source;
}

std::unique_ptr<ByteSource> ByteSource::FromMemory(const uint8_t* data, size_t size)
{
    std::unique_ptr<ByteSource> source(new ByteSource);
    source->memory_ = data;
    source->size_ = data ? size : 0;
    return source;
}

bool ByteSource::ReadAt(uint64_t offset, void* buffer, size_t n) const
{
    // Written as a subtraction so it cannot overflow: with size 100, offset 90 and n 20, 20 > 10
    // fails, where offset + n could wrap for huge values.
    if (offset > size_ || n > size_ - offset)
        return false;
    if (n == 0)
        return true;
    if (memory_) {
        std::memcpy(buffer, memory_ + offset, n);
        return true;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        // pread may return fewer bytes than asked, so the loop resumes where it stopped; a zero
        // return, as at the end of a shortened file, ends it with false.
        const ssize_t got = pread(fd_, out + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

std::string ByteSource::SameFilePath() const
{
    if (fd_ < 0)
        return std::string();
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    // Falls back to the path given at open when the /proc entry cannot be read.
    return access(proc.c_str(), R_OK) == 0 ? proc : path_;
}

}  // namespace tintora::archive_detail
