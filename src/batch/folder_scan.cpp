#include "batch/folder_scan.h"
#include "util/ascii_case.h"
#include "util/path_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

namespace tintora {

namespace {

std::atomic<PumpMessagesFn> g_pump{nullptr};

// The first `n` characters of UTF-8 text, never cutting a character in two.
std::string_view FirstChars(std::string_view text, size_t n)
{
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continuation && chars++ == n)
            return text.substr(0, i);
    }
    return text;
}

// Folder paths compare after lexical normalisation and ASCII case folding, so
// "/a//b/./c/" and "/A/b/c/" name the same folder.
std::string FolderKey(const std::string& folder)
{
    std::string key = WithTrailingSlash(std::filesystem::path(folder).lexically_normal().string());
    for (char& c : key)
        c = FoldAscii(c);
    return key;
}

int64_t Nanoseconds(const struct statx_timestamp& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void Fill(const struct statx& sx, FindData& out)
{
    out.isFolder = S_ISDIR(sx.stx_mode);
    out.mode = sx.stx_mode;
    out.size = sx.stx_size;
    out.modified = Nanoseconds(sx.stx_mtime);
    out.accessed = Nanoseconds(sx.stx_atime);
    out.created = (sx.stx_mask & STATX_BTIME) ? Nanoseconds(sx.stx_btime) : out.modified;
}

// Describes the entry `name` of the open folder `dirFd`. With `followLinks`
// a link is described by its target when the target exists.
bool StatEntry(int dirFd, const char* name, bool followLinks, FindData& out)
{
    constexpr unsigned kMask = STATX_BASIC_STATS | STATX_BTIME;
    struct statx sx;
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kMask, &sx) != 0)
        return false;
    Fill(sx, out);
    out.isSymlink = S_ISLNK(sx.stx_mode);
    if (out.isSymlink && followLinks && statx(dirFd, name, AT_NO_AUTOMOUNT, kMask, &sx) == 0)
        Fill(sx, out);
    return true;
}

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

class DirHandle {
public:
    explicit DirHandle(const std::string& path) : dir_(opendir(path.c_str())) {}
    ~DirHandle()
    {
        if (dir_)
            closedir(dir_);
    }
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

}  // namespace

void SetPumpMessages(PumpMessagesFn fn)
{
    g_pump.store(fn, std::memory_order_release);
}

void PumpMessages()
{
    if (PumpMessagesFn fn = g_pump.load(std::memory_order_acquire))
        fn();
}

void CSrchDir::Configure(std::string_view patterns, bool recurseIn, std::string_view excluded)
{
    stop = false;
    recurse = recurseIn;

    extensions.clear();
    patterns = FirstChars(patterns, kMaxPatternChars);
    size_t start = 0;
    for (size_t i = 0; i <= patterns.size(); ++i) {
        if (i == patterns.size() || patterns[i] == ' ' || patterns[i] == ';' || patterns[i] == '*') {
            if (i > start)
                extensions.emplace_back(patterns.substr(start, i - start));
            start = i + 1;
        }
    }

    excludedFolder.assign(excluded);
    if (!excludedFolder.empty() && excludedFolder.back() != '/')
        excludedFolder += '/';
}

bool CSrchDir::Matches(std::string_view name) const
{
    const size_t dot = name.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    for (const std::string& token : extensions)
        if (EqualsIgnoringAsciiCase(ext, token))
            return true;
    return false;
}

void CSrchDir::ScanTree(std::string_view root)
{
    if (root.empty())
        return;
    const std::string folder = WithTrailingSlash(std::string(root));

    // The excluded folder is read here rather than in Configure, so a caller
    // that sets the field directly is honoured too.
    excludedKey_ = excludedFolder.empty() ? std::string{} : FolderKey(excludedFolder);
    excludedId_.reset();
    visited_.clear();
    ScanFolder(folder);
    visited_.clear();
}

bool CSrchDir::ExcludedByName(const std::string& folder) const
{
    return !excludedKey_.empty() && FolderKey(folder) == excludedKey_;
}

bool CSrchDir::ExcludedById(const FolderId& id)
{
    if (excludedKey_.empty())
        return false;
    // The excluded folder may only come into being during the scan (a batch
    // run creates its target as it writes), so look until it is found.
    if (!excludedId_) {
        struct stat st;
        if (stat(excludedFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            excludedId_ = FolderId{st.st_dev, st.st_ino};
    }
    return excludedId_ && *excludedId_ == id;
}

void CSrchDir::ScanFolder(const std::string& folder)
{
    if (stop || ExcludedByName(folder))
        return;

    {
        DirHandle dir(folder);
        if (dir.get()) {
            const int fd = dirfd(dir.get());
            struct stat st;
            if (fstat(fd, &st) == 0) {
                const FolderId id{st.st_dev, st.st_ino};
                if (ExcludedById(id) || !visited_.insert(id).second)
                    return;
            }
            const bool details = WantsFileDetails();
            std::string path = folder;
            FindData entry;
            while (!stop) {
                const dirent* e = readdir(dir.get());
                if (!e)
                    break;
                // Only names with a wanted extension cost a stat call, and
                // only when the hooks want details or the kind is unknown.
                if (e->d_type == DT_DIR || IsDotOrDotDot(e->d_name) || !Matches(e->d_name))
                    continue;
                if (!details && e->d_type == DT_REG) {
                    entry.isFolder = entry.isSymlink = false;
                    entry.mode = S_IFREG;
                    entry.size = 0;
                    entry.created = entry.modified = entry.accessed = 0;
                } else if (!StatEntry(fd, e->d_name, true, entry) || entry.isFolder) {
                    continue;
                }
                entry.name = e->d_name;
                path.resize(folder.size());
                path += e->d_name;
                OnFile(path, entry);
            }
        }
    }

    if (stop)
        return;
    OnFolderDone(folder);
    if (!recurse || stop)
        return;

    // The folder is listed afresh: folders made by OnFolderDone are visited.
    // The listing is taken whole before descending, so open handles do not
    // pile up with the depth of the tree.
    std::vector<FindData> subfolders;
    {
        DirHandle dir(folder);
        if (!dir.get())
            return;
        const int fd = dirfd(dir.get());
        while (const dirent* e = readdir(dir.get())) {
            if (IsDotOrDotDot(e->d_name) || (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN))
                continue;
            FindData entry;
            if (!StatEntry(fd, e->d_name, false, entry)) {
                if (e->d_type != DT_DIR)
                    continue;
                entry.isFolder = true;  // vanished meanwhile; entering it finds nothing
            }
            if (!entry.isFolder)
                continue;
            entry.name = e->d_name;
            subfolders.push_back(std::move(entry));
        }
    }

    for (const FindData& entry : subfolders) {
        const std::string sub = folder + entry.name + '/';
        if (SkipsFolder(sub))
            continue;
        OnEnterFolder(sub, entry);
        ScanFolder(sub);
        OnLeaveFolder(sub, entry);
        if (stop)
            break;
    }
}

void CSrchDir::OnFile(const std::string&, const FindData&) {}
void CSrchDir::OnEnterFolder(const std::string&, const FindData&) {}
void CSrchDir::OnLeaveFolder(const std::string&, const FindData&) {}
void CSrchDir::OnFolderDone(const std::string&) {}

}  // namespace tintora
