// The folder list's orders over an archive's pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive_maker.h"
#include "viewer/archive_order.h"

namespace tintora {
namespace {

// Collects each page's path in its current order, so a whole ordering can be compared at once.
std::vector<std::string> Paths(const std::vector<ArchivePage>& pages)
{
    std::vector<std::string> out;
    for (const ArchivePage& p : pages)
        out.push_back(p.path);
    return out;
}

// Builds a page whose safe path equals its path, so the sort can be tested without an archive.
ArchivePage Page(std::string path, uint64_t size, uint64_t time, uint32_t index)
{
    ArchivePage p;
    p.path = std::move(path);
    p.safePath = p.path;
    p.size = size;
    p.time = time;
    p.index = index;
    return p;
}

// Sizes and times are all distinct, so ordering by either has no ties; the names mix chapters 1, 2
// and 10 and a capital P, to test natural order that ignores case.
std::vector<ArchivePage> Sample()
{
    return {Page("ch2/p1.jpg", 50, 500, 0), Page("ch1/p10.jpg", 40, 100, 1), Page("ch10/p1.jpg", 30, 300, 2),
            Page("ch1/p2.jpg", 20, 200, 3), Page("ch1/P3.jpg", 10, 400, 4),  Page("cover.jpg", 60, 50, 5)};
}

TEST(ArchiveOrder, NameOrderIsNaturalAcrossTheWholeInnerPath)
{
    std::vector<ArchivePage> pages = Sample();
    // Digit runs are compared as numbers across the whole path, so "ch2" comes before "ch10" and
    // "p2" before "p10", while "P3" falls between them; descending order is the exact reverse.
    SortArchivePages(pages, kSortByName, kSortAscending);
    EXPECT_EQ(Paths(pages), (std::vector<std::string>{"ch1/p2.jpg", "ch1/P3.jpg", "ch1/p10.jpg", "ch2/p1.jpg",
                                                      "ch10/p1.jpg", "cover.jpg"}));
    SortArchivePages(pages, kSortByName, kSortDescending);
    EXPECT_EQ(Paths(pages), (std::vector<std::string>{"cover.jpg", "ch10/p1.jpg", "ch2/p1.jpg", "ch1/p10.jpg",
                                                      "ch1/P3.jpg", "ch1/p2.jpg"}));
}

TEST(ArchiveOrder, TimeSizeAndNumber)
{
    std::vector<ArchivePage> pages = Sample();
    // Ascending time runs 50, 100, 200, 300, 400, 500, so the cover comes first.
    SortArchivePages(pages, kSortByTime, kSortAscending);
    EXPECT_EQ(Paths(pages), (std::vector<std::string>{"cover.jpg", "ch1/p10.jpg", "ch1/p2.jpg", "ch10/p1.jpg",
                                                      "ch1/P3.jpg", "ch2/p1.jpg"}));
    // Descending size runs 60, 50, 40, 30, 20, 10.
    SortArchivePages(pages, kSortBySize, kSortDescending);
    EXPECT_EQ(Paths(pages), (std::vector<std::string>{"cover.jpg", "ch2/p1.jpg", "ch1/p10.jpg", "ch10/p1.jpg",
                                                      "ch1/p2.jpg", "ch1/P3.jpg"}));
    // The order of the folder list's own comparison, whatever it is.
    SortArchivePages(pages, kSortByNumber, kSortAscending);
    // Only the order of neighbours is checked, each pair comparing at or below zero under
    // CompareTrailingNumberPath.
    for (size_t i = 0; i + 1 < pages.size(); ++i)
        EXPECT_LE(CompareTrailingNumberPath(pages[i].path, pages[i + 1].path), 0) << pages[i].path;
}

TEST(ArchiveOrder, EqualKeysKeepArchiveOrder)
{
    std::vector<ArchivePage> pages;
    // The names are shuffled by (i * 7) % 20, which visits 0 to 19 once each because 7 and 20
    // share no factor; sizes and times are all equal, so a stable sort must leave index in order 0
    // to 19.
    for (uint32_t i = 0; i < 20; ++i)
        pages.push_back(Page(test::NumberedName("p", (i * 7) % 20, ".jpg"), 100, 7, i));
    SortArchivePages(pages, kSortBySize, kSortAscending);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(pages[i].index, i);
}

TEST(ArchiveOrder, FromARealArchive)
{
    std::vector<test::MadeEntry> made;
    // Each page's size equals its number, and its time is 1600000000 minus that number, so time
    // order reverses name order: page21 is the oldest.
    for (int i : {10, 2, 1, 21, 3})
        made.push_back({test::NumberedName("page", i, ".jpg"), test::Bytes(size_t(i), 1), 1600000000 - i, false});
    const test::Bytes bytes = test::MakeArchive("zip", made);
    ArchiveReader r;
    ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size()), 1);
    std::vector<ArchivePage> pages = r.Pages();
    SortArchivePages(pages, kSortByName, kSortAscending);
    EXPECT_EQ(Paths(pages),
              (std::vector<std::string>{"page1.jpg", "page2.jpg", "page3.jpg", "page10.jpg", "page21.jpg"}));
    SortArchivePages(pages, kSortByTime, kSortAscending);
    EXPECT_EQ(Paths(pages),
              (std::vector<std::string>{"page21.jpg", "page10.jpg", "page3.jpg", "page2.jpg", "page1.jpg"}));
    // The entry built from the oldest page, page21, carries its 21-byte size and uses the page
    // time as its creation time.
    const FileEntry e = ArchivePageEntry(pages.front());
    EXPECT_EQ(e.Size(), 21u);
    EXPECT_EQ(e.CreationTime(), pages.front().time);
}

}  // namespace
}  // namespace tintora
