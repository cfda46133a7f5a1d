#include "batch/folder_lister.h"

#include <new>

namespace tintora {

int FolderLister::Run(std::string_view folder, std::string_view patterns)
{
    paths.Clear();
    records.clear();
    Configure(patterns, false, {});
    ScanTree(folder);
    return paths.Count();
}

void FolderLister::OnFile(const std::string& path, const FindData& findData)
{
    // Room for the record first, so the two lists never fall out of step:
    // a file is listed in both or in neither.
    if (records.size() == records.capacity()) {
        try {
            records.reserve(records.empty() ? 256 : 2 * records.size());
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    if (paths.Append(path.c_str()) <= 0)
        return;
    records.push_back({findData.size, findData.created, findData.modified, findData.accessed});
}

}  // namespace tintora
