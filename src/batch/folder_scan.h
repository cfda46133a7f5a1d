#pragma once

// CSrchDir walks a folder, optionally with its subfolders, and reports every
// file whose extension is in a list through overridable hooks. Each user
// derives a variant that does its work in the hooks (file_counter.h,
// first_file_finder.h, dpi_patcher.h, folder_lister.h, the batch converter).
//
// Order: all matching files of a folder are reported, then OnFolderDone, then
// each subfolder in turn (OnEnterFolder, its whole scan, OnLeaveFolder).
// Files and subfolders come in the order the file system lists them.
//
// How the scan behaves on Linux:
// - Paths are UTF-8 and folders end with '/'. A backslash is an ordinary
//   character of a name here, never a separator.
// - Extensions and the excluded folder compare ignoring ASCII letter case, so
//   "*.jpg" accepts "PAGE.JPG" as users coming from Windows expect; bytes of
//   multi-byte UTF-8 characters compare exactly.
// - The excluded folder also matches a folder that differs only in redundant
//   separators, "." or ".." components, and, once it exists, the same folder
//   reached under another name (same device and inode), so a batch run never
//   reads its own output whatever way its target was typed.
// - Symbolic links to folders are never entered (as find(1) does by default);
//   links to files are reported like files, with the target's size and times
//   (a dangling link is reported with the link's own). A folder already
//   scanned in this run (possible through bind mounts) is not scanned again.
//   Either rule alone stops link loops; together they also stop duplicates.
// - A folder that cannot be listed (missing, no permission, path longer than
//   PATH_MAX) is treated as empty: OnFolderDone is still called for it, its
//   subfolders are not visited, and the rest of the scan goes on.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tintora {

// One directory entry as the hooks see it. Times are nanoseconds since
// 1970-01-01 UTC. Size and times are zero for a scanner that does not want
// file details (CSrchDir::WantsFileDetails).
struct FindData {
    std::string name;
    bool isFolder = false;
    bool isSymlink = false;
    uint32_t mode = 0;  // st_mode of the entry (of the target for a resolved link)
    uint64_t size = 0;
    int64_t created = 0;  // birth time where the file system keeps one, else the modification time
    int64_t modified = 0;
    int64_t accessed = 0;
};

// Asks the owner of a scan (a dialog, or the command line's interrupt flag)
// whether the user asked to stop. An empty query never stops.
using StopQuery = std::function<bool()>;

// Drains the user-interface thread's event queue between files so that a
// Stop button, repainting and window moves keep working during a long scan.
// The engine has no event loop of its own: the application installs one;
// until then (and after installing null) pumping does nothing.
using PumpMessagesFn = void (*)();
void SetPumpMessages(PumpMessagesFn fn);
void PumpMessages();

class CSrchDir {
public:
    // Only this many characters of a pattern text are used.
    static constexpr size_t kMaxPatternChars = 259;

    CSrchDir() = default;
    virtual ~CSrchDir() = default;
    CSrchDir(const CSrchDir&) = delete;
    CSrchDir& operator=(const CSrchDir&) = delete;

    // Clears `stop`, sets `recurse`, splits `patterns` ("*.jpg;*.jpeg", or
    // pieces such as "*.bmp;*.png;") into extension tokens at every blank,
    // ';' and '*' (dropping empty ones) and sets the excluded folder, adding
    // a trailing '/' when missing. An empty `excluded` excludes nothing.
    virtual void Configure(std::string_view patterns, bool recurse, std::string_view excluded = {});

    // Scans `root` (a '/' is added when missing). Does nothing for an empty
    // root. Stops early once a hook sets `stop`.
    void ScanTree(std::string_view root);

    // True when the extension of `name` (from its last '.', with the '.';
    // empty without one) equals one of the tokens, ignoring ASCII case.
    bool Matches(std::string_view name) const;

    std::vector<std::string> extensions;
    std::string excludedFolder;
    // Once set, no further file is reported and no further folder entered.
    bool stop = false;
    bool recurse = false;

protected:
    // A matching file: `path` is the folder path followed by the name.
    virtual void OnFile(const std::string& path, const FindData& findData);
    // About to scan the subfolder `path` (ends with '/').
    virtual void OnEnterFolder(const std::string& path, const FindData& findData);
    // Finished the subfolder `path`.
    virtual void OnLeaveFolder(const std::string& path, const FindData& findData);
    // Every matching file directly inside `folder` has been reported.
    virtual void OnFolderDone(const std::string& folder);

    // Whether OnFile needs the size and times of its entry. Variants that
    // use only the path answer false and save a stat call per regular file
    // (a fifth of the cost of a count); their entries then carry the name,
    // the kind and zeros.
    virtual bool WantsFileDetails() const { return true; }

    // Whether the subfolder `path` (ends with '/') is left out of the scan,
    // with its subfolders: folders a hook made and must not read back.
    virtual bool SkipsFolder(const std::string& path) const
    {
        (void)path;
        return false;
    }

private:
    using FolderId = std::pair<dev_t, ino_t>;

    void ScanFolder(const std::string& folder);
    bool ExcludedByName(const std::string& folder) const;
    bool ExcludedById(const FolderId& id);

    std::string excludedKey_;
    std::optional<FolderId> excludedId_;
    std::set<FolderId> visited_;
};

}  // namespace tintora
