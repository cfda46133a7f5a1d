/*
 * Reads a file's times with statx and puts access and modification times on a path with utimensat,
 * so times taken from a source by GetFileTimes can later be set on a file made from it.
 */
#include "batch/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace tintora {

namespace {

timespec ToTimespec(const struct statx_timestamp& t)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t.tv_sec);
    ts.tv_nsec = static_cast<long>(t.tv_nsec);
    return ts;
}

}  // namespace

bool GetFileTimes(const std::string& path, FileTimes& out)
{
    struct statx sx;
    if (statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    out.modified = ToTimespec(sx.stx_mtime);
    out.accessed = ToTimespec(sx.stx_atime);
    // Falls back to the modification time when statx's returned mask lacks STATX_BTIME, so
    // `created` is always filled.
    out.created = (sx.stx_mask & STATX_BTIME) ? ToTimespec(sx.stx_btime) : out.modified;
    return true;
}

bool SetFileTimes(const std::string& path, const FileTimes& times)
{
    // utimensat takes the access time first, then the modification time; flags 0 make it follow
    // links.
    const timespec both[2] = {times.accessed, times.modified};
    return utimensat(AT_FDCWD, path.c_str(), both, 0) == 0;
}

}  // namespace tintora
