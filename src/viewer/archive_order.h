#pragma once

// The folder list's orders applied to the pages of an archive. Lives with the
// folder list (not in src/archive) because the comparisons are the folder
// list's own (natural_compare.h) and the archive module sits below this layer.

#include <cstdint>
#include <vector>

#include "archive/archive_reader.h"
#include "viewer/natural_compare.h"

namespace tintora {

// The FileEntry CompareEntries sees for a page: its size, and its time as the
// creation time.
FileEntry ArchivePageEntry(const ArchivePage& page);

// Sorts pages by one of the folder list's keys (kSortByName: natural order of
// the whole inner path, so "ch2/…" follows every page of "ch1/…"; kSortByTime;
// kSortBySize; kSortByNumber: trailing number) and directions. Pages that
// compare equal keep their archive order.
void SortArchivePages(std::vector<ArchivePage>& pages, int sortKey, int sortDirection);

}  // namespace tintora
