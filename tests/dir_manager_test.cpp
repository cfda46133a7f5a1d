/*
 * Tests for CDirManager, which lists the image files directly inside one folder, orders them,
 * tracks a 1-based current entry and steps through it, beeping at the ends. Sort settings, the
 * beep and the watch opener are class-wide hooks shared by every list, so the fixture resets them
 * before and after each test. Each test builds files in a temporary folder, scans or sets a
 * folder, and checks the resulting names, indices and beep count. With the default opener, a list
 * watches its folder and rebuilds itself when the set of names changes.
 */
#include "viewer/dir_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/format_registry.h"
#include "temp_folder_test.h"

namespace fs = std::filesystem;
using namespace tintora;

namespace {

class DirManagerTest : public tintora::test::TempFolderTest {
protected:
    // The store is cleared before the reset save so that the save cannot reach a writer left
    // behind by an earlier test, like the recording one installed in
    // OrdersByCreationTimeAndReadsStoredSettings.
    void SetUp() override
    {
        beeps_ = 0;
        CDirManager::SetSortSettingsStore(nullptr, nullptr);
        CDirManager::SaveSortSettings(kSortByName, kSortAscending);
        // The lambda captures this fixture, so TearDown must clear it: the hook is static and
        // would otherwise outlive the test object.
        CDirManager::SetBeep([this] { ++beeps_; });
        // With a null opener, lists still get a working watch;
        // ListsImageFilesDirectlyInsideTheFolder expects IsWatching() to be true.
        CDirManager::SetWatchOpener(nullptr);
    }
    void TearDown() override
    {
        CDirManager::SetBeep(nullptr);
        CDirManager::SetSortSettingsStore(nullptr, nullptr);
        CDirManager::SaveSortSettings(kSortByName, kSortAscending);
        CDirManager::SetWatchOpener(nullptr);
    }

    void Touch(const std::string& name, const std::string& content = "") const
    {
        // The temporary stream flushes and closes at the end of this statement, so the file exists
        // before the next line runs. The stream truncates an existing file, which the
        // content-change test relies on.
        std::ofstream(Path(name), std::ios::binary) << content;
    }
    void TouchAll(const std::vector<std::string>& names) const
    {
        for (const std::string& n : names)
            Touch(n);
    }
    // Entries are numbered from 1 to GetCount(), so the loop is inclusive; GetFilePath returns
    // null for 0 and for GetCount()+1.
    static std::vector<std::string> Names(const CDirManager& list)
    {
        std::vector<std::string> names;
        for (uint32_t i = 1; i <= list.GetCount(); ++i)
            names.push_back(fs::path(list.GetFilePath(i)).filename().string());
        return names;
    }

    int beeps_ = 0;
};

// Only regular files and symlinks to them, with an image extension matched in any case, are
// listed. Trailing spaces, unknown extensions, folders (even one named sub.jpg), dangling links
// and FIFOs are skipped. Subfolders are not searched.
TEST_F(DirManagerTest, ListsImageFilesDirectlyInsideTheFolder)
{
    TouchAll({"A.JPG", "b.jpeg", "c.Webp", "d.j2c", ".hidden.png", "e.txt", "f", "g.jpg ", "h.jpgx"});
    fs::create_directory(Path("sub.jpg"));
    Touch("sub.jpg/inner.jpg");
    fs::create_symlink(Path("A.JPG"), Path("link.png"));
    fs::create_symlink(Path("missing.jpg"), Path("dead.png"));
    ASSERT_EQ(mkfifo(Path("pipe.jpg").c_str(), 0600), 0);

    CDirManager list;
    // The trailing "//" is trimmed, so Folder() equals the plain root.
    list.ScanFolder(tree_.Root() + "//");
    EXPECT_EQ(list.Folder(), tree_.Root());
    // The name order ignores case, so A.JPG comes before b.jpeg, and ".hidden.png" is listed
    // first.
    EXPECT_EQ(Names(list), (std::vector<std::string>{".hidden.png", "A.JPG", "b.jpeg", "c.Webp", "d.j2c", "link.png"}));
    EXPECT_EQ(std::string(list.GetFilePath(2)), Path("A.JPG"));
    // After a scan the first entry is current.
    EXPECT_EQ(list.GetCurrentIndex(), 1u);
    EXPECT_EQ(list.GetFilePath(0), nullptr);
    EXPECT_EQ(list.GetFilePath(list.GetCount() + 1), nullptr);
    EXPECT_TRUE(list.IsWatching());
}

// The folder list shows a page of every name of the format table.
TEST_F(DirManagerTest, ListsEveryNameOfTheFormatTable)
{
    std::vector<std::string> want;
    const std::string& patterns = ImagePatterns();
    for (size_t at = 0, i = 0; at < patterns.size(); ++i) {
        // find returns npos after the last ';', so min clamps the end to the string's size; then
        // at becomes size+1 and the loop ends.
        const size_t end = std::min(patterns.find(';', at), patterns.size());
        // Entry i becomes p plus a three-digit number 100+i plus the entry without its first
        // character. The equal-length numbers make both orders follow the table, as long as there
        // are fewer than 900 entries.
        std::string name(1, 'p');
        name += std::to_string(100 + i);
        name.append(patterns, at + 1, end - at - 1);
        at = end + 1;
        Touch(name);
        want.push_back(name);
    }
    // A non-image file that sorts after all the others shows it is filtered out rather than
    // ordered last.
    Touch("p999.txt");
    CDirManager list;
    list.ScanFolder(tree_.Root());
    EXPECT_EQ(Names(list), want);
}

// Trailing digit runs compare by value, so page2 comes before page10 whatever the case. In the
// number-order cases the last digit run decides: 第9话2页, 第1话5页 and 第3话12页a order by 2, 5 and 12.
// Full-width digits count as digits, and in the x9 case equal numbers fall back to the whole name.
TEST_F(DirManagerTest, OrdersByNameAndTrailingNumber)
{
    struct Case {
        std::vector<std::string> files;
        int key;
        int direction;
        std::vector<std::string> expected;
    } const cases[] = {
        {{"Page1.jpg", "page10.jpg", "page2.jpg"},
         kSortByName,
         kSortAscending,
         {"Page1.jpg", "page2.jpg", "page10.jpg"}},
        {{"Page1.jpg", "page10.jpg", "page2.jpg"},
         kSortByName,
         kSortDescending,
         {"page10.jpg", "page2.jpg", "Page1.jpg"}},
        {{"Page1.jpg", "page10.jpg", "page2.jpg"},
         kSortByNumber,
         kSortAscending,
         {"Page1.jpg", "page2.jpg", "page10.jpg"}},
        {{"Page1.jpg", "page10.jpg", "page2.jpg"},
         kSortByNumber,
         kSortDescending,
         {"page10.jpg", "page2.jpg", "Page1.jpg"}},
        {{"07.jpg", "x.jpg", "a-1.jpg", "007.jpg", "a.jpg", "_x.jpg", "a1.jpg"},
         kSortByName,
         kSortAscending,
         {"_x.jpg", "007.jpg", "07.jpg", "a1.jpg", "a-1.jpg", "a.jpg", "x.jpg"}},
        {{"a1.jpg", "a.jpg", "x9.png", "x9.jpg"},
         kSortByNumber,
         kSortAscending,
         {"a.jpg", "a1.jpg", "x9.jpg", "x9.png"}},
        {{"第10话.png", "第2话.png", "第1卷.png", "ｐ１０.png", "ｐ２.png"},
         kSortByName,
         kSortAscending,
         {"第1卷.png", "第2话.png", "第10话.png", "ｐ２.png", "ｐ１０.png"}},
        {{"第3话12页a.png", "第9话2页.png", "第1话5页.png"},
         kSortByNumber,
         kSortAscending,
         {"第9话2页.png", "第1话5页.png", "第3话12页a.png"}},
    };
    for (const Case& c : cases) {
        // All cases share the temp folder, so it is emptied and a fresh list is made after the
        // settings change.
        for (const auto& entry : fs::directory_iterator(tree_.Root()))
            fs::remove(entry.path());
        TouchAll(c.files);
        CDirManager::SaveSortSettings(c.key, c.direction);
        CDirManager list;
        list.ScanFolder(tree_.Root());
        EXPECT_EQ(Names(list), c.expected) << "key " << c.key << " direction " << c.direction;
    }
}

// edge.jpg is 2^32+1 bytes; cut to 32 bits it would read as 1 and tie with small.jpg, so its place
// between mid and big shows that the full 64-bit length is used.
TEST_F(DirManagerTest, OrdersBySixtyFourBitLength)
{
    // Sparse files: the lengths without the disk space.
    const std::pair<const char*, off_t> files[] = {{"big.jpg", off_t(5) << 30},
                                                   {"mid.jpg", off_t(100) << 20},
                                                   {"small.jpg", 1},
                                                   {"edge.jpg", (off_t(1) << 32) + 1}};
    for (const auto& [name, length] : files) {
        const int fd = open(Path(name).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // ftruncate extends the empty file to the length without writing data.
        ASSERT_EQ(ftruncate(fd, length), 0);
        close(fd);
    }
    CDirManager::SaveSortSettings(kSortBySize, kSortAscending);
    CDirManager list;
    list.ScanFolder(tree_.Root());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"small.jpg", "mid.jpg", "edge.jpg", "big.jpg"}));
    // In ascending size order big.jpg is entry 4, at 5 GiB = 5368709120 bytes.
    EXPECT_EQ(list.GetEntry(4)->Size(), uint64_t(5) << 30);

    // SetSortOrder reorders the current entries without scanning again.
    list.SetSortOrder(kSortBySize, kSortDescending);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"big.jpg", "edge.jpg", "mid.jpg", "small.jpg"}));

    // Scanned in name order, the lengths are still there when asked for or
    // when the order changes to length.
    list.SetSortOrder(kSortByName, kSortAscending);
    // A scan made in name order must still record lengths, for GetEntry and for a later switch to
    // size order.
    list.ScanFolder(tree_.Root());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"big.jpg", "edge.jpg", "mid.jpg", "small.jpg"}));
    EXPECT_EQ(list.GetEntry(2)->Size(), (uint64_t(1) << 32) + 1);
    list.ScanFolder(tree_.Root());
    list.SetSortOrder(kSortBySize, kSortAscending);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"small.jpg", "mid.jpg", "edge.jpg", "big.jpg"}));
}

TEST_F(DirManagerTest, OrdersByCreationTimeAndReadsStoredSettings)
{
    // Created c, a, b; the modification times agree in case the file system
    // keeps no birth time.
    const char* order[] = {"c.jpg", "a.jpg", "b.jpg"};
    const time_t base = time(nullptr) - 100;
    for (int k = 0; k < 3; ++k) {
        Touch(order[k]);
        // Access and modification times are both set to base+k, so the creation order c, a, b also
        // holds for a time order taken from modification times.
        const timespec times[2] = {{base + k, 0}, {base + k, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, Path(order[k]).c_str(), times, 0), 0);
        // The pause gives each file a distinct birth time where the file system records one.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Stored values out of range: 7 sorts by time, direction 5 ascending.
    std::map<std::string, int> written;
    CDirManager::SetSortSettingsStore(
        [](const char* section, const char* entry, int fallback) {
            if (std::string(section) != "ShowOrder")
                return fallback;
            return std::string(entry) == "SortType" ? 7 : (std::string(entry) == "SortDir" ? 5 : fallback);
        },
        [&written](const char* section, const char* entry, int value) {
            written[std::string(section) + "/" + entry] = value;
        });
    // The loaded key and direction are returned as stored (7 and 5), without clamping to the named
    // constants.
    CDirManager::LoadSortSettings();
    EXPECT_EQ(CDirManager::SortKey(), 7);
    EXPECT_EQ(CDirManager::SortDirection(), 5);

    CDirManager list;
    list.ScanFolder(tree_.Root());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c.jpg", "a.jpg", "b.jpg"}));

    // Creation times are 100 ns ticks since 1601: within a day of now.
    const uint64_t now = (uint64_t(time(nullptr)) + 11644473600ULL) * 10000000ULL;
    // One day in 100 ns ticks: 86400 s × 10^7 = 864000000000.
    const uint64_t day = 864000000000ULL;
    EXPECT_GT(list.GetEntry(1)->CreationTime(), now - day);
    EXPECT_LT(list.GetEntry(1)->CreationTime(), now + day);

    list.SetSortOrder(kSortByTime, kSortDescending);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b.jpg", "a.jpg", "c.jpg"}));
    // SetSortOrder saves the new key and direction through the writer under ShowOrder; the
    // expected 1s are how kSortByTime and kSortDescending are stored.
    EXPECT_EQ(written, (std::map<std::string, int>{{"ShowOrder/SortDir", 1}, {"ShowOrder/SortType", 1}}));
}

TEST_F(DirManagerTest, LoadWithoutStoredValuesKeepsDefaults)
{
    CDirManager::SaveSortSettings(kSortBySize, kSortDescending);
    // A reader that always returns the fallback gives name ascending, not the size descending
    // saved just before, so the fallbacks are fixed defaults rather than the current values.
    CDirManager::SetSortSettingsStore([](const char*, const char*, int fallback) { return fallback; }, nullptr);
    CDirManager::LoadSortSettings();
    EXPECT_EQ(CDirManager::SortKey(), kSortByName);
    EXPECT_EQ(CDirManager::SortDirection(), kSortAscending);
}

// In name order, a path that is not listed selects the first entry sorting after it, or the last
// entry if none does. In number order only a case-insensitive exact match is found, and otherwise
// the index is 0.
TEST_F(DirManagerTest, FindCurrent)
{
    TouchAll({"p1.jpg", "p3.jpg", "p5.jpg", "p7.jpg"});
    struct Case {
        int key;
        int direction;
        std::string path;
        uint32_t expected;
    } const cases[] = {
        {kSortByName, kSortAscending, Path("p5.jpg"), 3},
        {kSortByName, kSortAscending, Path("P5.JPG"), 3},  // the name order ignores ASCII case
        {kSortByName, kSortAscending, Path("p4.jpg"), 3},  // first entry after the path
        {kSortByName, kSortAscending, Path("p0.jpg"), 1},
        {kSortByName, kSortAscending, Path("p9.jpg"), 4},   // after all: the last entry
        {kSortByName, kSortDescending, Path("p4.jpg"), 3},  // descending: p7 p5 p3 p1
        {kSortByName, kSortDescending, Path("p9.jpg"), 1},
        {kSortByNumber, kSortAscending, Path("p5.jpg"), 3},
        {kSortByNumber, kSortAscending, Path("P5.JPG"), 3},
        {kSortByNumber, kSortAscending, Path("p4.jpg"), 0},
        {kSortBySize, kSortAscending, Path("nothing.jpg"), 0},
    };
    for (const Case& c : cases) {
        CDirManager::SaveSortSettings(c.key, c.direction);
        CDirManager list;
        list.ScanFolder(tree_.Root());
        list.FindCurrent(c.path);
        EXPECT_EQ(list.GetCurrentIndex(), c.expected) << c.path << " key " << c.key;
        // After a match, an empty path must leave the current index alone; size-order cases are
        // skipped.
        if (c.expected && c.key != kSortBySize) {
            // Either way the entry found is the one with that name.
            list.FindCurrent("");
            EXPECT_EQ(list.GetCurrentIndex(), c.expected) << "an empty path changes nothing";
        }
    }
}

TEST_F(DirManagerTest, SetFolderFromFileMakesThatFileCurrent)
{
    TouchAll({"page1.jpg", "page2.jpg", "page10.jpg"});
    CDirManager list;
    list.SetFolderFromFile(Path("page10.jpg"));
    EXPECT_EQ(list.GetCount(), 3u);
    // page10.jpg is third in ascending order because its trailing 10 is greater than 2.
    EXPECT_EQ(list.GetCurrentIndex(), 3u);
    EXPECT_EQ(list.Folder(), tree_.Root());

    list.SetSortOrder(kSortByName, kSortDescending);
    // Reordering keeps the same file current, now at index 1.
    EXPECT_EQ(list.GetCurrentIndex(), 1u);
    EXPECT_STREQ(list.GetFilePath(1), Path("page10.jpg").c_str());
    list.SetSortOrder(kSortByNumber, kSortAscending);
    EXPECT_EQ(list.GetCurrentIndex(), 3u);
}

TEST_F(DirManagerTest, StepsAndBeepsAtBothEnds)
{
    TouchAll({"p1.jpg", "p2.jpg", "p3.jpg"});
    CDirManager list;
    list.ScanFolder(tree_.Root());
    // The starting 99 shows every step call overwrites the index.
    uint32_t index = 99;

    // Prev on the first entry stays there and beeps.
    EXPECT_STREQ(list.PrevFile(&index), Path("p1.jpg").c_str());
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(beeps_, 1);
    EXPECT_STREQ(list.NextFile(&index), Path("p2.jpg").c_str());
    EXPECT_EQ(index, 2u);
    EXPECT_STREQ(list.LastFile(&index), Path("p3.jpg").c_str());
    EXPECT_EQ(index, 3u);
    // Next on the last entry stays there and beeps; the First and Last jumps never beep.
    EXPECT_STREQ(list.NextFile(&index), Path("p3.jpg").c_str());
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(beeps_, 2);
    EXPECT_STREQ(list.PrevFile(&index), Path("p2.jpg").c_str());
    EXPECT_STREQ(list.FirstFile(&index), Path("p1.jpg").c_str());
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(beeps_, 2);
    // A null index pointer is accepted.
    EXPECT_NE(list.NextFile(nullptr), nullptr);
}

TEST_F(DirManagerTest, EmptyList)
{
    CDirManager list;
    uint32_t index = 99;
    // On an empty list Next and Prev return null and beep, and Next writes 0. First and Last do
    // not beep, so the count reaches 3 only after the final Next.
    EXPECT_EQ(list.NextFile(&index), nullptr);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(list.PrevFile(&index), nullptr);
    EXPECT_EQ(beeps_, 2);
    EXPECT_EQ(list.LastFile(&index), nullptr);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(list.FirstFile(&index), nullptr);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(list.GetCurrentIndex(), 0u);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetFilePath(1), nullptr);
    EXPECT_EQ(list.NextFile(&index), nullptr);
    EXPECT_EQ(beeps_, 3);

    // Scanning "" or a folder without images leaves no entries, no watch and an empty Folder().
    list.ScanFolder("");
    Touch("notes.txt");
    list.ScanFolder(tree_.Root());
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_FALSE(list.IsWatching());
    EXPECT_EQ(list.Folder(), "");
}

TEST_F(DirManagerTest, UnreadableFolderKeepsThePreviousFolderAndWatch)
{
    TouchAll({"p1.jpg", "p2.jpg"});
    CDirManager list;
    list.ScanFolder(tree_.Root());
    // The current entry moves to 2 so that the reset to 0 by each failed scan can be seen.
    list.NextFile(nullptr);
    fs::create_directory(Path("empty"));
    // A missing path, a folder with no images and a file path all count as failed scans. They
    // clear the entries but keep the earlier folder and its watch.
    for (const std::string& other : {Path("missing"), Path("empty"), Path("p1.jpg")}) {
        list.ScanFolder(other);
        EXPECT_EQ(list.GetCount(), 0u) << other;
        EXPECT_EQ(list.GetCurrentIndex(), 0u) << other;
        EXPECT_EQ(list.Folder(), tree_.Root()) << other;
        EXPECT_TRUE(list.IsWatching()) << other;
    }
    // The kept watch still rebuilds the list of the old folder.
    Touch("p3.jpg");
    EXPECT_TRUE(list.RefreshIfChanged());
    EXPECT_EQ(list.GetCount(), 3u);
}

// The current file is deleted and then Next is called. The watch rebuilds the list to 4 entries
// with no beep, and the position is found again from the deleted path under each order before
// stepping.
TEST_F(DirManagerTest, DeletedCurrentFileUnderEachOrder)
{
    struct Case {
        int key;
        int direction;
        uint32_t afterStep;
        const char* pathAfterStep;  // null: whatever entry 1 is
    } const cases[] = {
        {kSortByName, kSortAscending, 4, "p5.jpg"},    // lands on p4, steps to p5
        {kSortByName, kSortDescending, 4, "p1.jpg"},   // p5 p4 p2 p1: lands on p2, steps to p1
        {kSortByNumber, kSortAscending, 1, "p1.jpg"},  // index 0, the step opens entry 1
        {kSortBySize, kSortAscending, 1, nullptr},    {kSortByTime, kSortDescending, 1, nullptr},
    };
    for (const Case& c : cases) {
        for (const auto& entry : fs::directory_iterator(tree_.Root()))
            fs::remove(entry.path());
        TouchAll({"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg"});
        CDirManager::SaveSortSettings(c.key, c.direction);
        CDirManager list;
        list.SetFolderFromFile(Path("p3.jpg"));
        ASSERT_STREQ(list.GetFilePath(list.GetCurrentIndex()), Path("p3.jpg").c_str());
        fs::remove(Path("p3.jpg"));
        // The index starts at 0 so the expected values must come from NextFile.
        uint32_t index = 0;
        const char* path = list.NextFile(&index);
        EXPECT_EQ(list.GetCount(), 4u) << "key " << c.key;
        EXPECT_EQ(index, c.afterStep) << "key " << c.key;
        ASSERT_NE(path, nullptr);
        EXPECT_STREQ(path, c.pathAfterStep ? Path(c.pathAfterStep).c_str() : list.GetFilePath(1)) << "key " << c.key;
        EXPECT_EQ(beeps_, 0);
    }
}

TEST_F(DirManagerTest, WatchPicksUpNewAndRenamedFilesButNotContentChanges)
{
    TouchAll({"p1.jpg", "p3.jpg"});
    CDirManager list;
    list.SetFolderFromFile(Path("p1.jpg"));
    ASSERT_TRUE(list.IsWatching());

    Touch("p2.jpg");
    uint32_t index = 0;
    // The new p2.jpg is picked up before stepping, so Next moves from p1 to it.
    EXPECT_STREQ(list.NextFile(&index), Path("p2.jpg").c_str());
    EXPECT_EQ(list.GetCount(), 3u);

    // Rewriting, truncating and touching a page are not listing changes.
    Touch("p3.jpg", "new content");
    EXPECT_EQ(truncate(Path("p1.jpg").c_str(), 10), 0);
    EXPECT_EQ(utimensat(AT_FDCWD, Path("p2.jpg").c_str(), nullptr, 0), 0);
    EXPECT_EQ(chmod(Path("p2.jpg").c_str(), 0400), 0);
    // Content, length, time and mode changes are not listing changes, so no rebuild is reported.
    EXPECT_FALSE(list.RefreshIfChanged());

    fs::rename(Path("p3.jpg"), Path("p0.jpg"));
    EXPECT_TRUE(list.RefreshIfChanged());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"p0.jpg", "p1.jpg", "p2.jpg"}));
    // The current entry follows its path: p2 moves from 2 to 3 when p0 is added in front.
    EXPECT_EQ(list.GetCurrentIndex(), 3u);  // still p2
    EXPECT_FALSE(list.RefreshIfChanged());

    // Non-image files and subfolders change the listing folder too.
    fs::create_directory(Path("sub"));
    // A new subfolder changes the listed folder, but files inside it do not, because the watch
    // covers only the top folder.
    EXPECT_TRUE(list.RefreshIfChanged());
    Touch("sub/deep.jpg");
    EXPECT_FALSE(list.RefreshIfChanged());
}

TEST_F(DirManagerTest, WithoutWatchTheListNeverRefreshesByItself)
{
    // An opener returning null leaves the list unwatched, so it goes stale until it is scanned
    // again.
    CDirManager::SetWatchOpener([](const std::string&) -> std::unique_ptr<FolderWatch> { return nullptr; });
    TouchAll({"p1.jpg", "p2.jpg"});
    CDirManager list;
    list.ScanFolder(tree_.Root());
    EXPECT_FALSE(list.IsWatching());
    Touch("p3.jpg");
    list.NextFile(nullptr);
    // The first Next reaches p2; the second finds p2 last, beeps and returns it, since p3 was
    // never picked up.
    EXPECT_EQ(list.NextFile(nullptr), Path("p2.jpg"));
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(beeps_, 1);

    // SetFolderFromFile rescans, picks up p3 and makes p2 current.
    list.SetFolderFromFile(Path("p2.jpg"));  // what F5 does
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetCurrentIndex(), 2u);
}

TEST_F(DirManagerTest, RescanOfADeletedFolderEmptiesTheList)
{
    TouchAll({"p1.jpg"});
    CDirManager list;
    list.ScanFolder(tree_.Root());
    fs::remove_all(tree_.Root());
    // Stepping after the folder is removed finds the list empty and returns null.
    EXPECT_EQ(list.NextFile(nullptr), nullptr);
    EXPECT_EQ(list.GetCount(), 0u);
    // Recreated under the same name: a new scan watches it again.
    fs::create_directory(tree_.Root());
    TouchAll({"p1.jpg"});
    // A fresh scan of the recreated folder installs a new watch, which then sees p2.
    list.ScanFolder(tree_.Root());
    EXPECT_EQ(list.GetCount(), 1u);
    Touch("p2.jpg");
    EXPECT_TRUE(list.RefreshIfChanged());
    EXPECT_EQ(list.GetCount(), 2u);
}

}  // namespace
