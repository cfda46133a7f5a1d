#pragma once

// The list of image files of one folder that page turning steps through, in
// the program-wide sort order, kept current by a folder watch.
//
// Listing: regular files (symbolic links followed) directly inside the folder
// whose extension is one of the image extensions, ignoring case; hidden files
// are listed too, dangling links and special files are not. Paths are full
// paths, folder + '/' + name, as UTF-8 bytes; paths of 4095 bytes or more are
// skipped. The creation time is the file system's birth time where it keeps
// one, else the modification time, in 100 ns ticks since 1601-01-01 UTC.
// A relative path given to SetFolderFromFile is made absolute first.
//
// A comic archive is listed as a folder of its pages. SetFolderFromFile and
// ScanFolder take the archive's path, or a page name inside it
// (ARCHIVE-PATH/INNER-PATH); the list is then the archive's pages under those
// names, in the order SortArchivePages gives (the entry's time as creation
// time, its uncompressed size as length). One reader stays open for the
// archive and LoadPage reads its pages through it, so a step costs one
// page's read; the archive file itself is watched (a change of its identity,
// length or modification time lists it again).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_reader.h"
#include "image/dib_image.h"
#include "viewer/folder_watch.h"
#include "viewer/natural_compare.h"

namespace tintora {

class CDirManager {
public:
    // Settings-store access as (section, value name, default) → value and
    // (section, value name, value); the viewer binds them to its settings.
    using ProfileIntReader = std::function<int(const char* section, const char* entry, int defaultValue)>;
    using ProfileIntWriter = std::function<void(const char* section, const char* entry, int value)>;
    using WatchOpener = std::function<std::unique_ptr<FolderWatch>(const std::string& folder)>;

    CDirManager() = default;
    CDirManager(const CDirManager&) = delete;
    CDirManager& operator=(const CDirManager&) = delete;

    // Rebuilds the list from `folder` (trailing separators allowed), sorts it,
    // makes entry 1 current and watches the folder. A folder that cannot be
    // read or holds no image leaves an empty list with current index 0 and
    // keeps the previous folder and watch. An archive (IsArchiveFile) is
    // listed as a folder of its pages.
    void ScanFolder(std::string_view folder);
    // Scans the folder of `path` and makes that file current. For an archive
    // the archive is listed and its first page made current; for a page name
    // inside an archive, that page.
    void SetFolderFromFile(std::string_view path);
    // Name order: binary search, landing on the first entry sorting after a
    // path that is not listed (the last entry when the path sorts after all).
    // Other orders: the entry whose path equals `path` ignoring case, else 0.
    void FindCurrent(std::string_view path);
    // Rescans, keeping the current file current, when the watch reported a
    // change since the last poll; never waits.
    bool RefreshIfChanged();

    // The four page steps: each refreshes first, writes the new current index
    // to *index (when not null) and returns the current entry's path, or null.
    // Next and Prev beep at the ends and keep the index.
    const char* NextFile(uint32_t* index);
    const char* PrevFile(uint32_t* index);
    const char* FirstFile(uint32_t* index);
    const char* LastFile(uint32_t* index);

    // Path of entry `index` (1-based), null for 0 and indices above the count.
    const char* GetFilePath(uint32_t index) const;
    uint32_t GetCurrentIndex() const { return entries_.empty() ? 0 : current_; }
    uint32_t GetCount() const { return uint32_t(entries_.size()); }
    // The entry's length and creation time; under the name and number orders
    // they are read from the file system on the first call after a scan.
    const FileEntry* GetEntry(uint32_t index);

    // Saves the order program-wide, re-sorts and keeps the current file current.
    void SetSortOrder(int sortKey, int sortDirection);

    // The folder (or archive) of the last successful scan, without trailing
    // separator.
    const std::string& Folder() const { return folder_; }
    bool IsWatching() const { return watch_ != nullptr || archive_ != nullptr; }

    // ---- archives ----

    // True while the list is an archive's pages (after a successful scan of one).
    bool IsArchive() const { return archive_ != nullptr; }
    // The open archive's reader, shared with whoever reads its pages; null
    // for a folder.
    std::shared_ptr<ArchiveReader> Archive() const { return archive_; }
    // Why the last archive scan listed nothing ("encrypted", "damaged", "no
    // pages", ...); what stopped its listing early when it listed some pages
    // (ArchiveReader::Damage); "" otherwise.
    const std::string& ArchiveProblem() const { return archiveProblem_; }
    // True when `name` is a page of the open archive (ARCHIVE-PATH/INNER-PATH).
    bool HoldsPage(std::string_view name) const;

    // Reads the page `name` names: through the open archive's reader when it
    // is one of its pages, else LoadPageByName (a loose file, or a page of
    // another archive). Results and reasons as LoadPageByName.
    int LoadPage(std::string_view name, CDibImage& page, int& grey, std::string* reason = nullptr,
                 int* format = nullptr);

    // A regular file that is a comic archive by its signature. A name with an
    // image extension is a page, never an archive.
    static bool IsArchiveFile(std::string_view path);

    // Program-wide order: "SortType" and "SortDir" in section "ShowOrder".
    // Stored values are kept as read; a key other than 0, 2 or 3 sorts by
    // creation time, a direction other than 1 sorts ascending.
    static void LoadSortSettings();
    static void SaveSortSettings(int sortKey, int sortDirection);
    static int SortKey();
    static int SortDirection();
    static void SetSortSettingsStore(ProfileIntReader reader, ProfileIntWriter writer);

    // Sounds at either end of the list; does nothing until the viewer sets it.
    static void SetBeep(std::function<void()> beep);
    // Opens the watch after each successful scan; null restores the platform
    // watch.
    static void SetWatchOpener(WatchOpener opener);

private:
    std::string_view PathView(const FileEntry& e) const;
    void Sort();
    void Clear();
    bool ListFolder(const std::string& folder, bool withStats);
    void FillStats();
    bool ScanArchive(const std::string& path);
    // The page position in the archive reader of entry `e`.
    int PagePositionOf(const FileEntry& e) const { return pagePositions_[size_t(e.pathIndex) - 1]; }

    // What identifies an archive file's contents without reading it.
    struct FileStamp {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t seconds = 0, nanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static bool StampOf(const std::string& path, FileStamp* stamp);

    // Paths back to back, each NUL-terminated; starts_ has a closing sentinel.
    std::string texts_;
    std::vector<uint32_t> starts_;
    std::vector<FileEntry> entries_;
    uint32_t current_ = 0;
    bool statsFilled_ = false;  // lengths and times of entries_ are read
    std::unique_ptr<FolderWatch> watch_;
    std::string folder_;

    // The archive listed, with the stamp it had when it was opened; the
    // reader's page position of each path (by pathIndex - 1).
    std::shared_ptr<ArchiveReader> archive_;
    FileStamp archiveStamp_;
    std::vector<int> pagePositions_;
    std::string archiveProblem_;
};

}  // namespace tintora
