/*
 * Builds and keeps the list of image files in one folder, or of the pages in one archive, that
 * page turning steps through. Paths sit back to back in texts_ with their offsets in starts_, and
 * each FileEntry points to its path by a 1-based pathIndex, so sorting moves only the small
 * entries. A scan clears the list, fills it, sorts it and makes entry 1 current. Each step method
 * first calls RefreshIfChanged, which rescans when the folder watch or the archive's stamp shows a
 * change and then finds the remembered file again. The sort order, settings store, beep and watch
 * opener are file-scope globals shared by every CDirManager.
 */
#include "viewer/dir_manager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "archive/archive_names.h"
#include "archive/archive_page.h"
#include "formats/format_registry.h"
#include "util/path_text.h"
#include "viewer/archive_order.h"

namespace tintora {

namespace {

// Relaxed loads are enough because each value is read on its own and orders no other data; Sort
// reads both once, so one sort uses one key.
std::atomic<int> gSortKey{kSortByName};
std::atomic<int> gSortDirection{kSortAscending};
// Hooks installed by the static setters; each stays empty until set, and an empty one is skipped.
CDirManager::ProfileIntReader gReader;
CDirManager::ProfileIntWriter gWriter;
std::function<void()> gBeep;
CDirManager::WatchOpener gWatchOpener;

constexpr const char* kSection = "ShowOrder";
constexpr const char* kSortTypeEntry = "SortType";
constexpr const char* kSortDirEntry = "SortDir";

// The path list refuses texts this long.
constexpr size_t kMaxPathBytes = 4095;

// Judged by the extension alone; the file's contents are not read.
bool IsImageName(std::string_view name)
{
    return IsImageExtension(PathExtension(name));
}

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochTicks = 116444736000000000LL;

// Example: seconds 1 and nanoseconds 250 give 10000000 + 2 + kEpochTicks, because the division by
// 100 drops the 50 leftover nanoseconds.
uint64_t TicksSince1601(int64_t seconds, uint32_t nanoseconds)
{
    // Times before 1601 become 0 instead of a negative tick count.
    const int64_t minSeconds = -kEpochTicks / 10000000;
    if (seconds < minSeconds)
        return 0;
    const int64_t ticks = seconds * 10000000 + nanoseconds / 100 + kEpochTicks;
    return ticks < 0 ? 0 : uint64_t(ticks);
}

// Follows symbolic links, as the folder listing of a page should show what the
// link points at.
bool StatEntry(int dirFd, const char* name, uint64_t* size, uint64_t* created)
{
    // Flags 0 make statx follow a final symbolic link, so a link is judged by its target.
    struct statx sx;
    if (statx(dirFd, name, AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) == 0) {
        // Directories, devices and pipes are rejected, so their entries are dropped from the list.
        if (!S_ISREG(sx.stx_mode))
            return false;
        *size = sx.stx_size;
        // The birth time is used only when the file system reports it in stx_mask; otherwise the
        // modification time stands in.
        const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
        *created = TicksSince1601(t.tv_sec, t.tv_nsec);
        return true;
    }
    // Only a kernel or C library without statx falls back; a missing file or a dangling link fails
    // here.
    if (errno != ENOSYS)
        return false;
    struct stat st;
    // fstatat has no birth time, so the creation time on this path is always the modification
    // time.
    if (fstatat(dirFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = uint64_t(st.st_size);
    *created = TicksSince1601(st.st_mtim.tv_sec, uint32_t(st.st_mtim.tv_nsec));
    return true;
}

// Name and number orders need no lengths or times; a regular file whose type
// the directory already gives is then listed without a stat call.
bool KeyNeedsStats(int key)
{
    // Every key other than name and number needs stats, including stored values that match no
    // known key.
    return key != kSortByName && key != kSortByNumber;
}

void Beep()
{
    if (gBeep)
        gBeep();
}

}  // namespace

// folder_, watch_, archive_ and archiveProblem_ are left alone, so each caller decides whether a
// failed scan keeps the previous source.
void CDirManager::Clear()
{
    current_ = 0;
    statsFilled_ = false;
    texts_.clear();
    starts_.clear();
    entries_.clear();
    pagePositions_.clear();
}

// Path k runs from starts_[k-1] to starts_[k]-1, and the NUL is excluded. Example: texts_
// "/a/x.png\0/a/y.jpg\0" with starts_ {0,9,18} gives pathIndex 2 the range 9 to 17, which is
// "/a/y.jpg".
std::string_view CDirManager::PathView(const FileEntry& e) const
{
    const uint32_t begin = starts_[size_t(e.pathIndex) - 1];
    const uint32_t end = starts_[size_t(e.pathIndex)] - 1;
    return std::string_view(texts_.data() + begin, end - begin);
}

// Appends to the containers and pushes the opening 0 itself, so it must run on a cleared list.
bool CDirManager::ListFolder(const std::string& folder, bool withStats)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    const int dirFd = dirfd(dir);
    std::string prefix = folder;
    // A folder that already ends in '/' gets no second separator.
    if (prefix.back() != '/')
        prefix += '/';
    starts_.push_back(0);
    while (const dirent* d = readdir(dir)) {
        // Directories are dropped by d_type without a stat call; links and DT_UNKNOWN go on to
        // StatEntry, which rejects anything that is not a regular file.
        if (d->d_type == DT_DIR)
            continue;
        const std::string_view name(d->d_name);
        // The extension and length filters come before any stat call, so files that are not images
        // cost no system call.
        if (!IsImageName(name) || prefix.size() + name.size() >= kMaxPathBytes)
            continue;
        uint64_t size = 0;
        uint64_t created = 0;
        // A stat call is needed when stats are wanted, or when only a stat call can show that the
        // entry is a regular file. An unstated DT_REG entry keeps zeros until FillStats.
        if ((withStats || d->d_type != DT_REG) && !StatEntry(dirFd, d->d_name, &size, &created))
            continue;
        texts_.append(prefix);
        texts_.append(name);
        texts_.push_back('\0');
        // The end offset of this path is also the start of the next one, so the last push is the
        // closing sentinel.
        starts_.push_back(uint32_t(texts_.size()));
        FileEntry e;
        e.creationLow = uint32_t(created);
        e.creationHigh = uint32_t(created >> 32);
        e.sizeHigh = uint32_t(size >> 32);
        e.sizeLow = uint32_t(size);
        // The count of stored paths, which is the 1-based index PathView and GetFilePath expect.
        e.pathIndex = int32_t(starts_.size() - 1);
        entries_.push_back(e);
    }
    closedir(dir);
    // Stays false after a listing without stats, even though links were stated, so FillStats reads
    // every entry again.
    statsFilled_ = withStats;
    return true;
}

// Stats each stored path by name; a relative path is resolved against the working directory. It is
// never reached for archives, because ScanArchive marks stats filled.
void CDirManager::FillStats()
{
    for (FileEntry& e : entries_) {
        uint64_t size = 0;
        uint64_t created = 0;
        // A file gone since the listing keeps zeros until the next scan.
        StatEntry(AT_FDCWD, texts_.data() + starts_[size_t(e.pathIndex) - 1], &size, &created);
        e.creationLow = uint32_t(created);
        e.creationHigh = uint32_t(created >> 32);
        e.sizeHigh = uint32_t(size >> 32);
        e.sizeLow = uint32_t(size);
    }
    statsFilled_ = true;
}

void CDirManager::Sort()
{
    const int key = gSortKey.load(std::memory_order_relaxed);
    const int direction = gSortDirection.load(std::memory_order_relaxed);
    if (archive_) {
        // The order of SortArchivePages: inner paths compared, pages that
        // compare equal kept in archive order (the order of pathIndex).
        std::sort(entries_.begin(), entries_.end(),
                  [](const FileEntry& a, const FileEntry& b) { return a.pathIndex < b.pathIndex; });
        // Strips "ARCHIVE/" so only inner paths are compared, as SortArchivePages compares them.
        // folder_ must already hold the archive path, and ScanArchive sets it before calling Sort.
        const size_t skip = folder_.size() + 1;
        std::stable_sort(entries_.begin(), entries_.end(), [&](const FileEntry& a, const FileEntry& b) {
            return CompareEntries(a, PathView(a).substr(skip), b, PathView(b).substr(skip), key, direction) < 0;
        });
        return;
    }
    // Without this, a list made under the name order would sort by time or size with every value
    // at zero.
    if (KeyNeedsStats(key) && !statsFilled_)
        FillStats();
    // std::sort is not stable, so entries that compare equal end up in no defined order.
    std::sort(entries_.begin(), entries_.end(), [&](const FileEntry& a, const FileEntry& b) {
        return CompareEntries(a, PathView(a), b, PathView(b), key, direction) < 0;
    });
}

void CDirManager::ScanFolder(std::string_view folderArg)
{
    // ScanArchive does its own clearing and failure handling.
    if (!folderArg.empty() && IsArchiveFile(folderArg)) {
        ScanArchive(std::string(folderArg));
        return;
    }
    Clear();
    if (folderArg.empty())
        return;
    const std::string folder = WithoutTrailingSlash(folderArg);
    // A failure returns before folder_, watch_ and archive_ are touched.
    if (!ListFolder(folder, KeyNeedsStats(gSortKey.load(std::memory_order_relaxed))) || entries_.empty()) {
        Clear();
        return;
    }
    // Must come before Sort, or Sort would take the archive branch and cut the folder prefix from
    // plain file paths.
    archive_.reset();
    archiveProblem_.clear();
    Sort();
    current_ = 1;
    // A live watch on the same folder has been armed before this listing, so
    // keeping it loses no change made while the folder was read.
    if (folder != folder_ || !watch_ || !watch_->IsAlive()) {
        watch_.reset();
        folder_ = folder;
        // A set opener replaces the platform watch, for example in a test; folder_ is assigned
        // only after a listing has succeeded.
        watch_ = gWatchOpener ? gWatchOpener(folder_) : OpenFolderWatch(folder_);
    }
}

void CDirManager::SetFolderFromFile(std::string_view pathArg)
{
    if (pathArg.empty())
        return;
    std::string path(pathArg);
    // If std::filesystem::absolute fails, the relative path is used as it stands.
    if (path.front() != '/') {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        if (!ec)
            path = absolute.string();
    }
    // The archive's own path lists its pages with the first one current, which ScanArchive sets.
    if (IsArchiveFile(path)) {
        ScanArchive(path);
        return;
    }
    struct stat st;
    std::string archive;
    std::string inner;
    // Only a name that is no file on disk can be a page inside an archive.
    if (stat(path.c_str(), &st) != 0 && SplitArchivePageName(path, &archive, &inner)) {
        ScanArchive(archive);
        FindCurrent(path);
        return;
    }
    // A file that is not listed (not an image, or too long) makes FindCurrent land on a neighbour
    // under the name order, or on 0 under the others.
    ScanFolder(FolderPrefixOf(path));
    FindCurrent(path);
}

bool CDirManager::IsArchiveFile(std::string_view path)
{
    // The image-extension test comes first, so pages never have their signature read, and an empty
    // path is never an archive.
    return !path.empty() && !IsImageName(path) && DetectArchiveFile(std::string(path)) != ArchiveKind::None;
}

// A stat call follows links. Any difference in device, inode, size or modification time counts as
// a changed archive.
bool CDirManager::StampOf(const std::string& path, FileStamp* stamp)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp->device = uint64_t(st.st_dev);
    stamp->inode = uint64_t(st.st_ino);
    stamp->size = uint64_t(st.st_size);
    stamp->seconds = int64_t(st.st_mtim.tv_sec);
    stamp->nanoseconds = int64_t(st.st_mtim.tv_nsec);
    return true;
}

bool CDirManager::ScanArchive(const std::string& path)
{
    FileStamp stamp;
    std::shared_ptr<ArchiveReader> reader;
    // Kept when the stat call fails; Open may replace it with its own reason.
    std::string problem = "cannot open";
    if (StampOf(path, &stamp)) {
        // The archive listed already and unchanged since: its reader (and the
        // stream position of a solid one) is kept.
        if (archive_ && folder_ == path && stamp == archiveStamp_) {
            reader = archive_;
        } else {
            auto fresh = std::make_shared<ArchiveReader>();
            if (fresh->Open(path, &problem))
                reader = std::move(fresh);
        }
    }
    Clear();
    if (reader) {
        const std::vector<ArchivePage>& pages = reader->Pages();
        starts_.push_back(0);
        // Pages whose joined name is too long are skipped, so there can be fewer entries than
        // pages. pagePositions_ is pushed in step with starts_, so pathIndex - 1 still finds the
        // reader's position.
        for (size_t p = 0; p < pages.size(); ++p) {
            const std::string name = JoinArchivePageName(path, pages[p].path);
            if (name.size() >= kMaxPathBytes)
                continue;
            texts_.append(name);
            texts_.push_back('\0');
            starts_.push_back(uint32_t(texts_.size()));
            FileEntry e = ArchivePageEntry(pages[p]);
            e.pathIndex = int32_t(starts_.size() - 1);
            entries_.push_back(e);
            pagePositions_.push_back(int(p));
        }
        // Sizes and times come from the page entries; archive paths are not disk files, so
        // FillStats must never stat them.
        statsFilled_ = true;
        if (entries_.empty())
            problem = "no pages";
    }
    // This one test covers a failed stat, a failed open, an archive without pages, and pages that
    // were all too long.
    if (entries_.empty()) {
        Clear();
        archiveProblem_ = problem;
        // The archive listed before is gone or unreadable now; another one that
        // fails keeps the list's previous source, as a folder does.
        if (archive_ && folder_ == path)
            archive_.reset();
        return false;
    }
    // archive_ and folder_ must be set before Sort, whose archive branch reads both of them.
    archive_ = std::move(reader);
    archiveStamp_ = stamp;
    archiveProblem_ = archive_->Damage();
    folder_ = path;
    // The archive's own stamp is its watch.
    watch_.reset();
    Sort();
    current_ = 1;
    return true;
}

bool CDirManager::HoldsPage(std::string_view name) const
{
    // Example: with folder_ "/c/a.cbz", "/c/a.cbz/p1.png" asks the reader for "p1.png";
    // "/c/a.cbz/" alone is refused because the inner part is empty.
    return archive_ && name.size() > folder_.size() + 1 && name.starts_with(folder_) && name[folder_.size()] == '/' &&
           archive_->FindPage(name.substr(folder_.size() + 1)) >= 0;
}

int CDirManager::LoadPage(std::string_view name, CDibImage& page, int& grey, std::string* reason, int* format)
{
    if (archive_) {
        int position = -1;
        // A page turned to is the current entry: no search.
        if (const char* current = GetFilePath(current_); current && name == current)
            position = PagePositionOf(entries_[current_ - 1]);
        else if (name.size() > folder_.size() + 1 && name.starts_with(folder_) && name[folder_.size()] == '/')
            position = archive_->FindPage(name.substr(folder_.size() + 1));
        if (position >= 0) {
            // The local reference keeps the reader alive for the whole read, whatever happens to
            // archive_ meanwhile.
            const std::shared_ptr<ArchiveReader> reader = archive_;
            // The position indexes Pages(), and LoadArchivePage takes that page's own index.
            return LoadArchivePage(*reader, reader->Pages()[size_t(position)].index, page, grey, reason, format);
        }
    }
    // Loose files, and pages of an archive that is not open, go through the general loader.
    return LoadPageByName(std::string(name), page, grey, reason, format);
}

void CDirManager::FindCurrent(std::string_view path)
{
    if (entries_.empty()) {
        current_ = 0;
        return;
    }
    // An empty path keeps the current index, but only on a list that is not empty.
    if (path.empty())
        return;
    // Reset so that a path that fails to match under a non-name order leaves 0.
    current_ = 0;
    if (archive_ && path.size() > folder_.size() + 1 && path.starts_with(folder_) && path[folder_.size()] == '/') {
        // The page itself (also under its sanitised name), else the folder rules.
        const int position = archive_->FindPage(path.substr(folder_.size() + 1));
        // Sorting has moved the entries, so the position is looked for linearly. A page that is
        // not found falls through to the rules below, applied to the full path.
        for (size_t k = 0; position >= 0 && k < entries_.size(); ++k) {
            if (PagePositionOf(entries_[k]) == position) {
                current_ = uint32_t(k + 1);
                return;
            }
        }
    }
    const int key = gSortKey.load(std::memory_order_relaxed);
    const int direction = gSortDirection.load(std::memory_order_relaxed);
    // Binary search is valid only because the list was sorted with this same key and direction.
    // The default-constructed probe supplies no size or time.
    if (key == kSortByName) {
        const FileEntry probe;
        int64_t lo = 0;
        int64_t hi = int64_t(entries_.size()) - 1;
        while (lo <= hi) {
            const int64_t mid = lo + (hi - lo) / 2;
            const FileEntry& e = entries_[size_t(mid)];
            const int r = CompareEntries(probe, path, e, PathView(e), key, direction);
            if (r < 0) {
                hi = mid - 1;
            } else if (r > 0) {
                lo = mid + 1;
            } else {
                current_ = uint32_t(mid + 1);
                return;
            }
        }
        // Example with 3 entries: a path after them all leaves lo at 3, which is capped to 2, so
        // entry 3 is current; a path before them all gives entry 1.
        current_ = uint32_t(std::min<int64_t>(lo, int64_t(entries_.size()) - 1) + 1);
        return;
    }
    for (size_t k = 0; k < entries_.size(); ++k) {
        // Linear and case-insensitive; with no match the index stays 0.
        if (CompareNoCase(path, PathView(entries_[k])) == 0) {
            current_ = uint32_t(k + 1);
            return;
        }
    }
}

bool CDirManager::RefreshIfChanged()
{
    if (archive_) {
        FileStamp stamp;
        // Archives have no watch, so each call does one stat of the archive. If the stat fails,
        // the archive is rescanned, and the failed scan drops archive_.
        if (StampOf(folder_, &stamp) && stamp == archiveStamp_)
            return false;
        const char* current = GetFilePath(current_);
        // The path is copied because the rescan clears texts_, which the returned pointer points
        // into.
        const std::string remembered = current ? current : "";
        // Copied so the scan's argument does not alias the folder_ member that the scan assigns.
        const std::string archive = folder_;
        ScanArchive(archive);
        // With no previous current file, the scan's entry 1 stays current.
        if (current)
            FindCurrent(remembered);
        return true;
    }
    // Without a watch, the folder is never rescanned here.
    if (!watch_ || !watch_->PollChanged())
        return false;
    const char* current = GetFilePath(current_);
    const std::string remembered = current ? current : "";
    const std::string folder = folder_;
    ScanFolder(folder);
    if (current)
        FindCurrent(remembered);
    return true;
}

const char* CDirManager::NextFile(uint32_t* index)
{
    RefreshIfChanged();
    // On an empty list the count is 0, so this beeps and returns null.
    if (current_ < GetCount())
        ++current_;
    else
        Beep();
    if (index)
        *index = current_;
    return GetFilePath(current_);
}

const char* CDirManager::PrevFile(uint32_t* index)
{
    RefreshIfChanged();
    // An index of 0 or 1 beeps and stays where it is.
    if (current_ > 1)
        --current_;
    else
        Beep();
    if (index)
        *index = current_;
    return GetFilePath(current_);
}

const char* CDirManager::FirstFile(uint32_t* index)
{
    RefreshIfChanged();
    // Set to 1 even on an empty list; GetFilePath then returns null, and GetCurrentIndex reports
    // 0.
    current_ = 1;
    if (index)
        *index = current_;
    return GetFilePath(current_);
}

const char* CDirManager::LastFile(uint32_t* index)
{
    RefreshIfChanged();
    // 0 on an empty list.
    current_ = GetCount();
    if (index)
        *index = current_;
    return GetFilePath(current_);
}

const char* CDirManager::GetFilePath(uint32_t index) const
{
    if (index == 0 || index > entries_.size())
        return nullptr;
    // Points into texts_; it stays valid across Sort and is invalidated by the next scan.
    return texts_.data() + starts_[size_t(entries_[index - 1].pathIndex) - 1];
}

const FileEntry* CDirManager::GetEntry(uint32_t index)
{
    if (index == 0 || index > entries_.size())
        return nullptr;
    // Lazily fills stats for lists made under the name or number order; for archives the flag is
    // always set.
    if (!statsFilled_)
        FillStats();
    return &entries_[index - 1];
}

void CDirManager::SetSortOrder(int sortKey, int sortDirection)
{
    const char* current = GetFilePath(current_);
    // The path is copied before sorting so the same file can be found again under the new order.
    const std::string remembered = current ? current : "";
    // Saved before Sort, because Sort reads the globals; other CDirManager instances are not
    // re-sorted.
    SaveSortSettings(sortKey, sortDirection);
    Sort();
    if (current)
        FindCurrent(remembered);
}

void CDirManager::LoadSortSettings()
{
    if (!gReader)
        return;
    // Values are stored as read, with no range check; lists that are already sorted are not
    // re-sorted.
    gSortKey.store(gReader(kSection, kSortTypeEntry, kSortByName), std::memory_order_relaxed);
    gSortDirection.store(gReader(kSection, kSortDirEntry, kSortAscending), std::memory_order_relaxed);
}

void CDirManager::SaveSortSettings(int sortKey, int sortDirection)
{
    // The in-memory order changes even when no writer is set.
    gSortKey.store(sortKey, std::memory_order_relaxed);
    gSortDirection.store(sortDirection, std::memory_order_relaxed);
    if (gWriter) {
        gWriter(kSection, kSortTypeEntry, sortKey);
        gWriter(kSection, kSortDirEntry, sortDirection);
    }
}

int CDirManager::SortKey()
{
    return gSortKey.load(std::memory_order_relaxed);
}

int CDirManager::SortDirection()
{
    return gSortDirection.load(std::memory_order_relaxed);
}

void CDirManager::SetSortSettingsStore(ProfileIntReader reader, ProfileIntWriter writer)
{
    gReader = std::move(reader);
    gWriter = std::move(writer);
}

void CDirManager::SetBeep(std::function<void()> beep)
{
    gBeep = std::move(beep);
}

// A null opener makes ScanFolder use OpenFolderWatch again.
void CDirManager::SetWatchOpener(WatchOpener opener)
{
    gWatchOpener = std::move(opener);
}

}  // namespace tintora
