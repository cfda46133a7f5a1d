/*
 * Watches one folder through Linux inotify: OpenFolderWatch makes a nonblocking descriptor with
 * one watch and hands it to InotifyFolderWatch, which owns and closes it. Each PollChanged drains
 * all queued events, reports whether any relevant one arrived, and latches the watch dead once the
 * folder is gone; other platforms get no watch.
 */
#include "viewer/folder_watch.h"

#if defined(__linux__)

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace tintora {

namespace {

// Renames arrive as a MOVED_FROM/MOVED_TO pair; either half alone is a file
// leaving or entering the folder.
constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The kernel sends unmount and ignored events without being asked; IN_IGNORED follows the watch's
// removal, so it also marks the folder gone.
constexpr uint32_t kGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

class InotifyFolderWatch final : public FolderWatch {
public:
    explicit InotifyFolderWatch(int fd) : fd_(fd) {}
    ~InotifyFolderWatch() override { close(fd_); }
    InotifyFolderWatch(const InotifyFolderWatch&) = delete;
    InotifyFolderWatch& operator=(const InotifyFolderWatch&) = delete;

    bool PollChanged() override
    {
        bool changed = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            // The descriptor is nonblocking, so an empty queue ends the loop with -1 instead of
            // waiting.
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                inotify_event event;
                // Each record is a header followed by len name bytes, so later headers may sit
                // unaligned; copying avoids reading them in place.
                std::memcpy(&event, buffer + at, sizeof event);
                if (event.mask & (kEntryEvents | kGoneEvents | IN_Q_OVERFLOW))
                    changed = true;
                if (event.mask & kGoneEvents)
                    alive_ = false;
                at += ssize_t(sizeof(inotify_event) + event.len);
            }
        }
        return changed;
    }

    bool IsAlive() const override { return alive_; }

private:
    int fd_;
    bool alive_ = true;
};

}  // namespace

std::unique_ptr<FolderWatch> OpenFolderWatch(const std::string& folder)
{
    if (folder.empty())
        return nullptr;
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // IN_ONLYDIR makes a path that is not a directory fail here, so the caller gets null.
    if (inotify_add_watch(fd, folder.c_str(), kEntryEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<InotifyFolderWatch>(fd);
}

}  // namespace tintora

#else

namespace tintora {

std::unique_ptr<FolderWatch> OpenFolderWatch(const std::string&)
{
    return nullptr;
}

}  // namespace tintora

#endif
