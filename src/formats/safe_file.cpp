#include "formats/safe_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "util/path_text.h"

namespace tintora {

namespace {

void SetReason(std::string* reason, const char* what, int err)
{
    if (reason)
        *reason = err ? std::string(what) + ": " + std::strerror(err) : std::string(what);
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

std::string ProcFdPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

void SyncFolder(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // best effort: some file systems refuse to sync folders
        ::close(fd);
    }
}

// File systems without unnamed temporary files say so in one of these ways.
bool RefusesUnnamedFiles(int err)
{
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

// As many links as the kernel follows in one path before it gives up.
constexpr int kMaxLinks = 40;

// The file `path` names once the symbolic links at its end are followed, as
// opening it would: a relative link text counts from the link's own folder
// (joined as text, so the kernel resolves its ".." from where the link
// really lives). A name that is missing or not a link ends the walk, so a
// dangling link gives the path of the file it would name. 0, or an errno
// value (ELOOP for a loop).
int FollowLinks(const std::string& path, std::string& out)
{
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = current;
            return 0;
        }
        if (hops == kMaxLinks)
            return ELOOP;
        std::string text(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), text.data(), text.size());
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) >= text.size())
            return ENAMETOOLONG;
        text.resize(static_cast<size_t>(n));
        if (text.empty())
            return ENOENT;
        if (text[0] != '/') {
            text.insert(0, FolderPrefixOf(current));
        }
        current = std::move(text);
    }
}

// The names of the extended attributes of a file (`fd` >= 0) or a path, or
// nothing with `ok` false when they cannot be listed.
std::vector<std::string> AttributeNames(int fd, const std::string& path, bool& ok)
{
    std::vector<std::string> names;
    ok = false;
    // The list may grow between asking its size and reading it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path.c_str(), nullptr, 0);
        if (size < 0)
            return names;
        std::string list(static_cast<size_t>(size) + 1, '\0');
        const ssize_t n =
            fd >= 0 ? ::flistxattr(fd, list.data(), list.size()) : ::listxattr(path.c_str(), list.data(), list.size());
        if (n < 0) {
            if (errno == ERANGE)
                continue;
            return names;
        }
        for (size_t at = 0; at < static_cast<size_t>(n);) {
            const size_t end = list.find('\0', at);
            if (end == std::string::npos || end >= static_cast<size_t>(n))
                break;
            if (end > at)
                names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        ok = true;
        return names;
    }
    return names;
}

// The value of the attribute `name` of `path`; false when it cannot be read.
bool AttributeValue(const std::string& path, const std::string& name, std::string& value)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.assign(static_cast<size_t>(size) + 1, '\0');
        const ssize_t n = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<size_t>(n));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// Gives the new file `fd` what a rename would take from the file `old` it
// replaces: owner and group, extended attributes (the ACLs are the
// "system.posix_acl_*" ones), then the mode. Each step is best effort: a
// process that may not give a file away keeps it, and a file system without
// attributes has none to copy. The mode comes last because a change of owner
// clears the set-user-ID and set-group-ID bits.
void KeepReplacedFileMetadata(int fd, const std::string& old)
{
    struct stat from, to;
    if (::stat(old.c_str(), &from) != 0 || !S_ISREG(from.st_mode) || ::fstat(fd, &to) != 0)
        return;
    if (from.st_uid != to.st_uid || from.st_gid != to.st_gid) {
        if (::fchown(fd, from.st_uid, from.st_gid) != 0 && from.st_gid != to.st_gid)
            (void)::fchown(fd, static_cast<uid_t>(-1), from.st_gid);  // a member of the group may still set it
    }

    bool listed = false;
    const std::vector<std::string> names = AttributeNames(-1, old, listed);
    std::string value;
    for (const std::string& name : names)
        if (AttributeValue(old, name, value))
            (void)::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);  // ENOTSUP, EPERM: skipped
    if (listed) {
        // An ACL the new file inherited from its folder's default ACL would
        // grant what the old file did not; security labels are the system's.
        bool ok = false;
        for (const std::string& name : AttributeNames(fd, std::string(), ok))
            if (name.compare(0, 9, "security.") != 0 && std::find(names.begin(), names.end(), name) == names.end())
                (void)::fremovexattr(fd, name.c_str());
    }
    (void)::fchmod(fd, from.st_mode & 07777);
}

}  // namespace

SafeFileWriter::~SafeFileWriter()
{
    Abandon();
}

bool SafeFileWriter::Open(const std::string& target, std::string* reason)
{
    Abandon();
    failed_ = false;
    auto badName = [](const std::string& path) {
        const std::string name = FileNameOf(path);
        return name.empty() || name == "." || name == "..";
    };
    if (badName(target)) {
        SetReason(reason, "bad file name", 0);
        return false;
    }
    // Writing through links: the file they name is replaced, beside itself.
    std::string file;
    if (const int linkErr = FollowLinks(target, file)) {
        SetReason(reason, "cannot follow link", linkErr);
        return false;
    }
    if (badName(file)) {
        SetReason(reason, "bad file name", 0);
        return false;
    }
    const std::string dir = ParentFolderOf(file);
    const std::string name = FileNameOf(file);
    struct stat st;
    const bool replacing = ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
            target_ = file;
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
            target_ = file;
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
        if (!stream_) {
            failed_ = true;
            return nullptr;
        }
        // Codecs hand over 4 KB at a time (libjpeg's buffer); a larger
        // stream buffer makes that a few writes per page instead of a hundred.
        // glibc keeps its own size unless it is given the buffer.
        constexpr size_t kStreamBuffer = size_t{1} << 16;
        if (!streamBuffer_)
            streamBuffer_ = std::make_unique<char[]>(kStreamBuffer);
        std::setvbuf(stream_, streamBuffer_.get(), _IOFBF, kStreamBuffer);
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

bool SafeFileWriter::Flush()
{
    return !stream_ || (std::fflush(stream_) == 0 && !std::ferror(stream_));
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
    const std::string prefix = HiddenPrefix(ParentFolderOf(target_), FileNameOf(target_));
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
    // The owner and mode are set once every byte is written: a write by a
    // process without the privilege would clear set-id bits again.
    bool written = Flush();
    int err = written ? 0 : errno;
    if (written && !failed_)
        KeepReplacedFileMetadata(fd_, target_);
    if (::fsync(fd_) != 0 && written) {
        written = false;
        err = errno;
    }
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
    SyncFolder(ParentFolderOf(target_));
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
