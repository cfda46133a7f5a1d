#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "batch/folder_scan.h"
#include "batch/path_list.h"
#include "formats/format_registry.h"

namespace tintora {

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
    // and returns the number of files listed: the pages of every format of
    // the format table, or the files `patterns` names.
    int Run(std::string_view folder) { return Run(folder, ImagePatterns()); }
    int Run(std::string_view folder, std::string_view patterns);

    PathList paths;
    // records[i] belongs to paths.Get(i + 1).
    std::vector<FileRecord> records;

protected:
    void OnFile(const std::string& path, const FindData& findData) override;
};

}  // namespace tintora
