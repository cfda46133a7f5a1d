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

// ".<name>." beside the target; a random suffix completes it. The name is
// cut so the whole stays within the usual 255-byte limit of a file name.
std::string HiddenPrefix(const std::string& dir, const std::string& name)
{
    return (dir == "/" ? std::string() : dir) + "/." + name.substr(0, 200) + ".";
}

std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void SyncFolder(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // best effort: some file systems refuse to sync folders
        ::close(fd);
    }
}

// File systems without unnamed temporary files say so in one of these ways.
bool RefusesUnnamedFiles(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS; }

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
    struct stat st;
    const bool replacing = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const mode_t keptMode = replacing ? st.st_mode & 07777 : 0;
    int err = 0;
#ifdef O_TMPFILE
    // An unnamed file cannot be left behind by a crash or a kill: it gets a
    // name only in Commit(), through its /proc/self/fd link.
    if (::access("/proc/self/fd", X_OK) == 0) {
        // Mode 0666 lets the kernel apply the umask, as for any new file.
        const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            unnamed_ = true;
            tempPath_ = ProcFdPath(fd);
            target_ = target;
            if (replacing)
                ::fchmod(fd_, keptMode);
            return true;
        }
        err = errno;
        if (!RefusesUnnamedFiles(err)) {
            SetReason(reason, "cannot create file", err);
            return false;
        }
    }
#endif
    const std::string prefix = HiddenPrefix(dir, name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = prefix + RandomSuffix();
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            unnamed_ = false;
            tempPath_ = candidate;
            target_ = target;
            if (replacing)
                ::fchmod(fd_, keptMode);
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

bool SafeFileWriter::FlushAndSync()
{
    bool ok = true;
    if (stream_)
        ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    return ::fsync(fd_) == 0 && ok;
}

bool SafeFileWriter::CloseFile()
{
    bool ok = true;
    if (stream_)
        ok = std::fclose(stream_) == 0;
    else if (fd_ >= 0)
        ok = ::close(fd_) == 0;
    stream_ = nullptr;
    fd_ = -1;
    return ok;
}

int SafeFileWriter::NameAndReplace()
{
    if (!unnamed_)
        return ::rename(tempPath_.c_str(), target_.c_str()) == 0 ? 0 : errno;
    // Straight to the target when nothing has its name ...
    if (::linkat(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    // ... otherwise a hidden name first, renamed over the target at once.
    const std::string prefix = HiddenPrefix(FolderOf(target_), NameOf(target_));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = prefix + RandomSuffix();
        if (::linkat(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        if (::rename(candidate.c_str(), target_.c_str()) == 0)
            return 0;
        const int err = errno;
        ::unlink(candidate.c_str());
        return err;
    }
    return EEXIST;
}

bool SafeFileWriter::Commit(std::string* reason)
{
    if (fd_ < 0) {
        SetReason(reason, "no file open", 0);
        return false;
    }
    // A named file is closed first: some file systems report write errors
    // only at close. An unnamed one needs its descriptor to get a name.
    bool written = FlushAndSync();
    int err = written ? 0 : errno;
    if (!unnamed_ && !CloseFile() && written) {
        written = false;
        err = errno;
    }
    if (failed_ || !written) {
        SetReason(reason, "write failed", failed_ ? 0 : err);
        Abandon();
        return false;
    }
    err = NameAndReplace();
    if (err != 0) {
        SetReason(reason, "cannot replace file", err);
        Abandon();
        return false;
    }
    CloseFile();
    SyncFolder(FolderOf(target_));
    tempPath_.clear();
    target_.clear();
    unnamed_ = false;
    return true;
}

void SafeFileWriter::Abandon()
{
    CloseFile();
    // An unnamed file vanishes with its descriptor.
    if (!tempPath_.empty() && !unnamed_)
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    target_.clear();
    unnamed_ = false;
}

}  // namespace tintora
