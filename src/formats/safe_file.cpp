#include "formats/safe_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tintora {

namespace {

void SetReason(std::string* reason, const char* what, int err)
{
    if (reason)
        *reason = err ? std::string(what) + ": " + std::strerror(err) : std::string(what);
}

// The folder holding `path` ("." for a bare name).
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string(1, '.');
    return slash == 0 ? std::string(1, '/') : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomSuffix()
{
    static std::atomic<uint64_t> counter{0};
    static const uint64_t seed = [] {
        std::random_device rd;
        return (static_cast<uint64_t>(rd()) << 32) ^ rd();
    }();
    uint64_t v = seed ^ (static_cast<uint64_t>(getpid()) << 20) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s;
    for (int i = 0; i < 8; ++i) {
        v ^= v >> 29;
        v *= 0xBF58476D1CE4E5B9ull;
        s += kChars[(v >> 40) % 62];
    }
    return s;
}

void SyncFolder(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // best effort: some file systems refuse to sync folders
        ::close(fd);
    }
}

}  // namespace

SafeFileWriter::~SafeFileWriter() { Abandon(); }

bool SafeFileWriter::Open(const std::string& target, std::string* reason)
{
    Abandon();
    failed_ = false;
    const std::string dir = FolderOf(target);
    const std::string name = NameOf(target);
    if (name.empty() || name == "." || name == "..") {
        SetReason(reason, "bad file name", 0);
        return false;
    }
    // Keep the temporary name within the usual 255-byte limit of a file name.
    const std::string prefix = (dir == "/" ? std::string() : dir) + "/." + name.substr(0, 200) + ".";
    int err = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = prefix + RandomSuffix();
        // O_EXCL with mode 0666 lets the kernel apply the umask, as for any new file.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            tempPath_ = candidate;
            target_ = target;
            struct stat st;
            if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                ::fchmod(fd_, st.st_mode & 07777);
            return true;
        }
        err = errno;
        if (err != EEXIST)
            break;
    }
    SetReason(reason, "cannot create file", err);
    return false;
}

FILE* SafeFileWriter::Stream()
{
    if (!stream_ && fd_ >= 0) {
        stream_ = ::fdopen(fd_, "wb");
        if (!stream_)
            failed_ = true;
    }
    return stream_;
}

bool SafeFileWriter::Write(const void* data, size_t size)
{
    if (fd_ < 0 || failed_)
        return false;
    if (stream_) {
        if (size && std::fwrite(data, 1, size, stream_) != size)
            failed_ = true;
        return !failed_;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed_ = true;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SafeFileWriter::CloseFile()
{
    bool ok = true;
    if (stream_) {
        ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
        ok = ::fsync(::fileno(stream_)) == 0 && ok;
        ok = std::fclose(stream_) == 0 && ok;
    } else if (fd_ >= 0) {
        ok = ::fsync(fd_) == 0;
        ok = ::close(fd_) == 0 && ok;
    }
    stream_ = nullptr;
    fd_ = -1;
    return ok;
}

bool SafeFileWriter::Commit(std::string* reason)
{
    if (fd_ < 0) {
        SetReason(reason, "no file open", 0);
        return false;
    }
    const bool closed = CloseFile();
    if (failed_ || !closed) {
        SetReason(reason, "write failed", failed_ ? 0 : errno);
        Abandon();
        return false;
    }
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        SetReason(reason, "cannot replace file", errno);
        Abandon();
        return false;
    }
    SyncFolder(FolderOf(target_));
    tempPath_.clear();
    target_.clear();
    return true;
}

void SafeFileWriter::Abandon()
{
    CloseFile();
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    target_.clear();
}

}  // namespace tintora
