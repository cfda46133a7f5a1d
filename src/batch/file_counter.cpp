/*
 * Counts the matching files of a tree using the scan hooks. Run stores the stop query, resets the
 * count, configures the scan, adds archive extensions when `archives` is set, then scans. OnFile
 * checks the query before each file and adds either an archive's unit count or one.
 */
#include "batch/file_counter.h"

#include <utility>

#include "batch/archive_batch.h"

namespace tintora {

int FileCounter::Run(std::string_view root, std::string_view patterns, bool recurseIn, std::string_view excluded,
                     StopQuery owner)
{
    owner_ = std::move(owner);
    count = 0;
    Configure(patterns, recurseIn, excluded);
    if (archives)
        AddArchiveExtensions(*this);
    ScanTree(root);
    // Releases the stored query once the scan is over, so the counter keeps no callable after Run
    // returns.
    owner_ = nullptr;
    return count;
}

void FileCounter::OnFile(const std::string& path, const FindData&)
{
    PumpMessages();
    if (owner_ && owner_()) {
        // A stopped count means "nothing to do", never a partial figure.
        stop = true;
        count = 0;
        return;
    }
    if (accept && !accept(path))
        return;
    if (archives && HasArchiveExtension(path))
        count += CountArchiveUnits(path, *this);
    else
        ++count;
}

}  // namespace tintora
