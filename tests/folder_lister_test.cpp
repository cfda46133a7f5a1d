/*
 * Tests FolderLister. Run lists the pages lying directly in one folder into a 1-based paths list
 * and a parallel records vector holding each file's size and times, and returns the count. The
 * default patterns come from the format table, and a second argument narrows them. Each Run starts
 * both lists from empty.
 */
#include "batch/folder_lister.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "temp_tree.h"

using tintora::FolderLister;
using tintora::test::TempTree;

namespace {

// Nanoseconds per second, used to split one int64 timestamp into the seconds and nanoseconds of a
// timespec.
constexpr int64_t kSecond = 1000000000;

// Gives a file distinct access and modification times (whole seconds plus
// nanoseconds), so a record that mixes them up shows.
void SetTimes(const std::string& path, int64_t accessed, int64_t modified)
{
    // Entry 0 is the access time and entry 1 the modification time, in the order utimensat takes
    // them; for example 3500000000 splits into 3 seconds and 500000000 nanoseconds.
    const timespec times[2] = {{static_cast<time_t>(accessed / kSecond), static_cast<long>(accessed % kSecond)},
                               {static_cast<time_t>(modified / kSecond), static_cast<long>(modified % kSecond)}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace

TEST(FolderLister, ListsEveryPageTypeOfTheFolderOnly)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    // Seventeen names, one for each extension the default patterns accept, with q.WEBP checking
    // that case is ignored. The other names, including a page in a subfolder, must not be listed.
    const char* pages[] = {"a.jpg",  "b.jpeg", "c.jpe", "d.gif", "e.ufo", "f.bmp", "g.dib", "h.png", "i.tif",
                           "j.tiff", "k.wmf",  "l.emf", "m.jp2", "n.j2k", "o.jpc", "p.j2c", "q.WEBP"};
    for (const char* name : pages)
        tree.File(name);
    for (const char* other : {"notes.txt", "archive.zip", "noext", "sub/r.jpg"})
        tree.File(other);

    FolderLister lister;
    ASSERT_EQ(lister.Run(tree.Root()), 17);
    std::vector<std::string> listed;
    // paths is indexed from 1 to Count(). The listing order is not asserted, so both sides are
    // sorted before comparing.
    for (int i = 1; i <= lister.paths.Count(); ++i)
        listed.push_back(lister.paths.Get(i));
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> want;
    for (const char* name : pages)
        want.push_back(tree.Path(name));
    EXPECT_EQ(listed, want);
}

// Whatever the format table holds: a page of each of its names, in either
// case, is listed, and nothing else.
TEST(FolderLister, ListsEveryNameOfTheFormatTable)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    std::vector<std::string> want;
    const std::string& patterns = tintora::ImagePatterns();
    // Walks the ';'-separated "*.ext" tokens. at points to a token's '*' and end to its ';' or to
    // the end of the string, so substr from at+1 keeps ".ext". Odd-numbered tokens are upper-cased
    // so that both cases are covered.
    for (size_t at = 0, i = 0; at < patterns.size(); ++i) {
        const size_t end = std::min(patterns.find(';', at), patterns.size());
        std::string ext = patterns.substr(at + 1, end - at - 1);  // after the '*'
        at = end + 1;
        if (i % 2)
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
        const std::string name = "page" + std::to_string(i) + ext;
        tree.File(name);
        want.push_back(tree.Path(name));
    }
    tree.File("notes.txt");
    FolderLister lister;
    ASSERT_EQ(lister.Run(tree.Root()), static_cast<int>(want.size()));
    std::vector<std::string> listed;
    for (int i = 1; i <= lister.paths.Count(); ++i)
        listed.push_back(lister.paths.Get(i));
    std::sort(listed.begin(), listed.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(listed, want);
}

TEST(FolderLister, RecordsBelongToTheirPaths)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    // Size, access and modification times all differ per file.
    struct Want {
        uint64_t size;
        int64_t accessed;
        int64_t modified;
    };
    std::map<std::string, Want> want;
    for (int i = 0; i < 6; ++i) {
        const std::string name = std::string("p").append(std::to_string(i)).append(".png");
        tree.File(name, std::string(static_cast<size_t>(10 + i), 'x'));
        // Each file gets its own size and its own access and modification times with sub-second
        // parts, so a record matched to the wrong path, or with two time fields swapped, fails the
        // checks below.
        const Want w{static_cast<uint64_t>(10 + i), (1000000 + i) * kSecond + 123 + i,
                     (2000000 + 7 * i) * kSecond + 456789 + i};
        SetTimes(tree.Path(name), w.accessed, w.modified);
        want[tree.Path(name)] = w;
    }

    FolderLister lister;
    ASSERT_EQ(lister.Run(tree.Root(), "*.png"), 6);
    ASSERT_EQ(lister.records.size(), 6u);
    for (int i = 1; i <= 6; ++i) {
        const std::string path = lister.paths.Get(i);
        ASSERT_TRUE(want.count(path)) << path;
        // records is zero-based and paths one-based, so records[i-1] belongs to paths.Get(i).
        const auto& record = lister.records[static_cast<size_t>(i - 1)];
        EXPECT_EQ(record.size, want[path].size) << path;
        EXPECT_EQ(record.accessed, want[path].accessed) << path;
        EXPECT_EQ(record.modified, want[path].modified) << path;
        // The creation time is not set by the test, so only a positive value is checked.
        EXPECT_GT(record.created, 0) << path;
    }

    // A second run starts from empty lists.
    tree.File("sub/ignored.png");
    EXPECT_EQ(lister.Run(tree.Path("sub"), "*.png"), 1);
    EXPECT_EQ(lister.records.size(), 1u);
    // Index 2 lies past the single entry and returns nullptr, which shows that the six paths of
    // the first run were dropped.
    EXPECT_EQ(lister.paths.Get(2), nullptr);
}
