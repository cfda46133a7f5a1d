#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "batch/folder_scan.h"
#include "batch/path_list.h"
#include "formats/format_registry.h"

namespace tintora {

// Every extension the viewer can open.
inline constexpr std::string_view kPagePatterns = kImagePatterns;

// Size and times of one listed file (times as in FindData).
struct FileRecord {
    uint64_t size = 0;
    int64_t created = 0;
    int64_t modified = 0;
    int64_t accessed = 0;
};

// Collects the pages directly inside one folder, unsorted, with the size and
// times the folder list sorts by.
class FolderLister : public CSrchDir {
public:
    // Empties both lists, lists `folder` (no subfolders, nothing excluded)
    // and returns the number of files listed.
    int Run(std::string_view folder, std::string_view patterns = kPagePatterns);

    PathList paths;
    // records[i] belongs to paths.Get(i + 1).
    std::vector<FileRecord> records;

protected:
    void OnFile(const std::string& path, const FindData& findData) override;
};

}  // namespace tintora
