#pragma once

// Helpers for the write-failure suite: a forked child that may get its own
// mount namespace (so it can mount a tiny tmpfs or a read-only bind mount
// without touching the machine), a file-size limit, a file system filled up
// to a chosen number of free bytes, and snapshots of folder trees.
//
// A child reports through a pipe: each check that fails sends one line, and a
// child that cannot set up what it needs sends a skip reason. Mounts vanish
// with the child's namespace when it exits.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "file_bytes.h"

namespace tintora::test {

// What a forked child says to the test.
class ChildReport {
public:
    explicit ChildReport(int fd) : fd_(fd) {}

    // Records a failed check; returns `ok` so checks can guard later steps.
    bool Check(bool ok, const std::string& what)
    {
        if (!ok)
            Send('F', what);
        return ok;
    }
    void Skip(const std::string& why) { Send('S', why); }
    void Note(const std::string& text) { Send('N', text); }

private:
    void Send(char kind, const std::string& text)
    {
        std::string line(1, kind);
        line += ' ';
        for (char c : text)
            line += c == '\n' ? ' ' : c;
        line += '\n';
        size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    }
    int fd_;
};

struct ChildOutcome {
    std::vector<std::string> failures;
    std::vector<std::string> notes;
    std::string skipped;  // the first skip reason, if any
};

// Runs `body` in a forked child and collects its report. A child that dies
// of a signal or exits non-zero is a failure.
inline ChildOutcome RunInChild(const std::function<void(ChildReport&)>& body)
{
    ChildOutcome outcome;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        outcome.failures.push_back(std::string("pipe: ") + std::strerror(errno));
        return outcome;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        outcome.failures.push_back(std::string("fork: ") + std::strerror(errno));
        ::close(fds[0]);
        ::close(fds[1]);
        return outcome;
    }
    if (pid == 0) {
        ::close(fds[0]);
        {
            ChildReport report(fds[1]);
            body(report);
        }
        ::close(fds[1]);
        ::_exit(0);  // no atexit handlers: they belong to the test program
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() < 2)
            continue;
        if (line[0] == 'F')
            outcome.failures.push_back(line.substr(2));
        else if (line[0] == 'N')
            outcome.notes.push_back(line.substr(2));
        else if (line[0] == 'S' && outcome.skipped.empty())
            outcome.skipped = line.substr(2);
    }
    if (WIFSIGNALED(status))
        outcome.failures.push_back("child died of signal " + std::to_string(WTERMSIG(status)));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        outcome.failures.push_back("child exited with " + std::to_string(WEXITSTATUS(status)));
    return outcome;
}

// Turns a child's report into test results: failures fail the test, a skip
// (without failures) skips it.
#define TINTORA_REPORT_CHILD(outcome)                        \
    do {                                                     \
        const ::tintora::test::ChildOutcome& o_ = (outcome); \
        for (const std::string& f_ : o_.failures)            \
            ADD_FAILURE() << f_;                             \
        for (const std::string& n_ : o_.notes)               \
            std::printf("[   NOTE   ] %s\n", n_.c_str());    \
        if (o_.failures.empty() && !o_.skipped.empty())      \
            GTEST_SKIP() << o_.skipped;                      \
    } while (0)

inline bool WriteWhole(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && done == bytes.size();
}

// Every entry below `root` (hidden ones too) by relative path: a file maps to
// its bytes, a folder to "<dir>", anything else to "<other>".
inline std::map<std::string, std::string> Snapshot(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), root, ec).string();
        if (it->is_symlink(ec))
            out[rel] = "<link>";
        else if (it->is_directory(ec))
            out[rel] = "<dir>";
        else if (it->is_regular_file(ec))
            out[rel] = ReadText(it->path());
        else
            out[rel] = "<other>";
    }
    return out;
}

// Names that differ between two snapshots, for messages.
inline std::string SnapshotDiff(const std::map<std::string, std::string>& before,
                                const std::map<std::string, std::string>& after)
{
    std::string text;
    for (const auto& [name, bytes] : before) {
        const auto it = after.find(name);
        if (it == after.end())
            text += " -" + name;
        else if (it->second != bytes)
            text += " ~" + name;
    }
    for (const auto& [name, bytes] : after)
        if (!before.count(name))
            text += " +" + name;
    return text;
}

// In a forked child: a mount namespace of its own whose mounts never reach
// the parent's. Root needs only a new mount namespace; others try a user
// namespace with it. Returns an empty string, or why it is not possible.
inline std::string EnterPrivateMounts()
{
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("no mount namespace: ") + std::strerror(errno);
    } else {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("no user and mount namespace: ") + std::strerror(errno);
        auto put = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::close(fd);
            return ok;
        };
        put("/proc/self/setgroups", "deny");
        if (!put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
            return "cannot map the user into its namespace";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    return {};
}

// A fresh tmpfs of `bytes` on `dir` (which must exist).
inline std::string MountTmpfs(const std::string& dir, size_t bytes)
{
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tintora-test", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return {};
}

inline void Unmount(const std::string& dir)
{
    ::umount2(dir.c_str(), MNT_DETACH);
}

// Makes `dir` a read-only view of itself. A remount in a user namespace must
// keep the locked flags of the mount underneath, so they are carried over.
inline std::string BindReadOnly(const std::string& dir)
{
    if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return std::string("cannot bind-mount: ") + std::strerror(errno);
    struct statvfs vfs {};
    unsigned long flags = MS_BIND | MS_REMOUNT | MS_RDONLY;
    if (::statvfs(dir.c_str(), &vfs) == 0) {
        if (vfs.f_flag & ST_NOSUID)
            flags |= MS_NOSUID;
        if (vfs.f_flag & ST_NODEV)
            flags |= MS_NODEV;
        if (vfs.f_flag & ST_NOEXEC)
            flags |= MS_NOEXEC;
        if (vfs.f_flag & ST_NOATIME)
            flags |= MS_NOATIME;
        if (vfs.f_flag & ST_NODIRATIME)
            flags |= MS_NODIRATIME;
        if (vfs.f_flag & ST_RELATIME)
            flags |= MS_RELATIME;
    }
    if (::mount(nullptr, dir.c_str(), nullptr, flags, nullptr) != 0)
        return std::string("cannot make the bind mount read-only: ") + std::strerror(errno);
    return {};
}

// Fills the file system of `dir` with the file `dir/name` until nothing is
// free, then gives back `freeBytes` (rounded down to whole blocks). False
// when the file system never filled.
inline bool FillUp(const std::string& dir, const std::string& name, size_t freeBytes)
{
    const std::string path = dir + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    static const std::vector<char> chunk(1 << 16, 'f');
    off_t size = 0;
    bool full = false;
    for (;;) {
        const ssize_t n = ::write(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            full = errno == ENOSPC;
            break;
        }
        size += n;
    }
    if (full && freeBytes > 0) {
        struct statvfs vfs {};
        const size_t block = ::fstatvfs(fd, &vfs) == 0 && vfs.f_frsize ? vfs.f_frsize : 4096;
        const off_t give = static_cast<off_t>(freeBytes / block * block);
        full = give <= size && ::ftruncate(fd, size - give) == 0;
    }
    ::close(fd);
    return full;
}

// Whether SafeFileWriter can keep its temporary files unnamed in `dir`: the
// file system must take O_TMPFILE (overlayfs before Linux 6.6 does not) and
// /proc must be there to name them.
inline bool UnnamedFilesWork(const std::string& dir)
{
#ifdef O_TMPFILE
    if (::access("/proc/self/fd", X_OK) != 0)
        return false;
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
#else
    (void)dir;
    return false;
#endif
}

// The soft file-size limit of this process; writes past it fail with EFBIG
// instead of raising SIGXFSZ. Returns the previous soft limit.
inline rlim_t LimitFileSize(rlim_t bytes)
{
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    const rlim_t old = lim.rlim_cur;
    lim.rlim_cur = lim.rlim_max == RLIM_INFINITY || bytes < lim.rlim_max ? bytes : lim.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    return old;
}

}  // namespace tintora::test
