/*
 * Turns archive pages into FileEntry values, with the 64-bit time and size split into low and high
 * halves, so they sort by the folder list's CompareEntries.
 */
#include "viewer/archive_order.h"

#include <algorithm>

namespace tintora {

FileEntry ArchivePageEntry(const ArchivePage& page)
{
    FileEntry e;
    e.creationLow = uint32_t(page.time);
    e.creationHigh = uint32_t(page.time >> 32);
    e.sizeLow = uint32_t(page.size);
    e.sizeHigh = uint32_t(page.size >> 32);
    return e;
}

void SortArchivePages(std::vector<ArchivePage>& pages, int sortKey, int sortDirection)
{
    // A stable sort keeps pages that compare equal in archive order; each comparison builds both
    // entries afresh.
    std::stable_sort(pages.begin(), pages.end(), [&](const ArchivePage& a, const ArchivePage& b) {
        return CompareEntries(ArchivePageEntry(a), a.path, ArchivePageEntry(b), b.path, sortKey, sortDirection) < 0;
    });
}

}  // namespace tintora
