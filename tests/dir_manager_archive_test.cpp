// The folder list over a comic archive: its pages listed, ordered, stepped
// through and read through the one reader the list keeps open.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "archive_maker.h"
#include "formats/format_registry.h"
#include "temp_tree.h"
#include "test_pages.h"
#include "viewer/archive_order.h"
#include "viewer/dir_manager.h"

namespace tintora {
namespace {

using test::Bytes;
using test::MadeEntry;

// Inner names whose natural order (below) is not their byte order, in
// folders ch1, ch2 and ch10, with entries that are not pages between them.
// Page k is k + 10 pixels wide, so a read shows which page came.
const std::vector<std::string> kInner = {"ch10/p1.png", "ch1/p10.png", "ch2/p1.png", "ch1/p9.png", "ch1/p1.png"};
const std::vector<std::string> kNatural = {"ch1/p1.png", "ch1/p9.png", "ch1/p10.png", "ch2/p1.png", "ch10/p1.png"};

class ArchiveList : public ::testing::Test {
protected:
    void SetUp() override
    {
        beeps_ = 0;
        CDirManager::SetSortSettingsStore(nullptr, nullptr);
        CDirManager::SaveSortSettings(kSortByName, kSortAscending);
        CDirManager::SetBeep([this] { ++beeps_; });
        CDirManager::SetWatchOpener(nullptr);
    }
    void TearDown() override
    {
        CDirManager::SetBeep(nullptr);
        CDirManager::SaveSortSettings(kSortByName, kSortAscending);
    }

    // A small PNG `width` pixels wide.
    Bytes Page(int width) const
    {
        const std::string path = tree_.Path("enc.png");
        CDibImage page = test::Gradient(width, 6);
        EXPECT_EQ(SaveImageFile(path, page, 0, 90, 96), 1);
        return test::ReadBytes(path);
    }
    // The pages of kInner (page k: width k + 10, time 1600000000 - k) and
    // entries that are not pages.
    std::vector<MadeEntry> Book() const
    {
        std::vector<MadeEntry> made;
        for (size_t k = 0; k < kInner.size(); ++k) {
            made.push_back({kInner[k], Page(int(k) + 10), 1600000000 - int64_t(k) * 100, false});
            if (k == 1)
                made.push_back({"ComicInfo.xml", Bytes(20, 'x'), 1600000000, false});
        }
        made.push_back({"__MACOSX/ch1/._p1.png", Bytes(10, 'm'), 1600000000, false});
        made.push_back({"inner.cbz", Bytes(30, 'z'), 1600000000, false});
        return made;
    }
    static int WidthOf(CDirManager& list, const std::string& name)
    {
        CDibImage page;
        int grey = 0;
        std::string reason;
        if (!list.LoadPage(name, page, grey, &reason))
            return -1;
        return page.Width();
    }
    static std::vector<std::string> Inner(const CDirManager& list, const std::string& archive)
    {
        std::vector<std::string> names;
        for (uint32_t i = 1; i <= list.GetCount(); ++i) {
            const std::string name = list.GetFilePath(i);
            EXPECT_EQ(name.compare(0, archive.size() + 1, archive + "/"), 0) << name;
            names.push_back(name.substr(archive.size() + 1));
        }
        return names;
    }

    test::TempTree tree_;
    int beeps_ = 0;
};

TEST_F(ArchiveList, AnArchiveOfEachKindIsAFolderOfItsPages)
{
    // A ".cbr" that is really a ZIP is told by its bytes.
    const std::pair<const char*, const char*> kinds[] = {
        {"zip", "vol01.cbz"}, {"zip", "really_zip.cbr"}, {"7zip", "vol01.cb7"}, {"ustar", "vol01.cbt"}};
    for (const auto& [format, file] : kinds) {
        SCOPED_TRACE(file);
        const std::string archive = tree_.Path(file);
        test::WriteBytes(archive, test::MakeArchive(format, Book()));
        CDirManager list;
        list.SetFolderFromFile(archive);
        ASSERT_TRUE(list.IsArchive());
        EXPECT_EQ(list.Folder(), archive);
        EXPECT_EQ(Inner(list, archive), kNatural);
        EXPECT_EQ(list.GetCurrentIndex(), 1u);
        EXPECT_EQ(list.ArchiveProblem(), "");

        // A page name makes that page current; steps, ends and beeps as a folder.
        list.SetFolderFromFile(archive + "/ch1/p10.png");
        EXPECT_EQ(list.GetCurrentIndex(), 3u);
        const std::shared_ptr<ArchiveReader> reader = list.Archive();
        uint32_t index = 0;
        EXPECT_EQ(list.NextFile(&index), archive + "/ch2/p1.png");
        EXPECT_EQ(index, 4u);
        EXPECT_EQ(WidthOf(list, list.GetFilePath(index)), 12);
        EXPECT_EQ(list.LastFile(&index), archive + "/ch10/p1.png");
        EXPECT_EQ(beeps_, 0);
        EXPECT_EQ(list.NextFile(&index), archive + "/ch10/p1.png");
        EXPECT_EQ(beeps_, 1);
        EXPECT_EQ(index, 5u);
        EXPECT_EQ(list.FirstFile(&index), archive + "/ch1/p1.png");
        EXPECT_EQ(list.PrevFile(&index), archive + "/ch1/p1.png");
        EXPECT_EQ(beeps_, 2);
        // Every page reads through the one reader, also backwards.
        for (uint32_t i : {5u, 1u, 3u, 2u, 4u}) {
            const std::string name = list.GetFilePath(i);
            const size_t k =
                size_t(std::find(kInner.begin(), kInner.end(), name.substr(archive.size() + 1)) - kInner.begin());
            EXPECT_EQ(WidthOf(list, name), int(k) + 10) << name;
        }
        // Sizes and times come from the entries.
        const FileEntry* entry = list.GetEntry(1);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Size(), Page(14).size());
        EXPECT_NE(entry->CreationTime(), 0u);
        // Listing the unchanged archive again keeps its reader.
        list.SetFolderFromFile(archive + "/ch1/p9.png");
        EXPECT_EQ(list.Archive(), reader);
        EXPECT_EQ(list.GetCurrentIndex(), 2u);
        beeps_ = 0;
    }
}

TEST_F(ArchiveList, EveryOrderIsTheArchiveOrderOfTheFolderList)
{
    const std::string archive = tree_.Path("vol.cbz");
    std::vector<MadeEntry> made = Book();
    // Two pages of one size, so ties keep the archive order.
    made[2].data = made[4].data;
    test::WriteBytes(archive, test::MakeArchive("zip", made));
    ArchiveReader reader;
    ASSERT_EQ(reader.Open(archive), 1);
    CDirManager list;
    list.SetFolderFromFile(archive + "/ch2/p1.png");
    for (int key : {kSortByName, kSortByTime, kSortBySize, kSortByNumber}) {
        for (int direction : {kSortAscending, kSortDescending}) {
            SCOPED_TRACE(testing::Message() << "key " << key << " direction " << direction);
            std::vector<ArchivePage> pages = reader.Pages();
            SortArchivePages(pages, key, direction);
            std::vector<std::string> expected;
            for (const ArchivePage& p : pages)
                expected.push_back(p.path);
            list.SetSortOrder(key, direction);
            EXPECT_EQ(Inner(list, archive), expected);
            EXPECT_STREQ(list.GetFilePath(list.GetCurrentIndex()), (archive + "/ch2/p1.png").c_str());
            // A fresh listing under that order agrees.
            CDirManager fresh;
            fresh.ScanFolder(archive);
            EXPECT_EQ(Inner(fresh, archive), expected);
        }
    }
}

TEST_F(ArchiveList, AChangedArchiveIsListedAgain)
{
    const std::string archive = tree_.Path("vol.cbz");
    std::vector<MadeEntry> made = Book();
    test::WriteBytes(archive, test::MakeArchive("zip", made));
    CDirManager list;
    list.SetFolderFromFile(archive + "/ch2/p1.png");
    ASSERT_TRUE(list.IsWatching());
    EXPECT_FALSE(list.RefreshIfChanged());

    // Rewritten in place with one more page: listed again, current kept.
    made.push_back({"ch1/p2.png", Page(40), 1600000000, false});
    test::WriteBytes(archive, test::MakeArchive("zip", made));
    uint32_t index = 0;
    EXPECT_STREQ(list.NextFile(&index), (archive + "/ch10/p1.png").c_str());
    EXPECT_EQ(list.GetCount(), 6u);
    EXPECT_EQ(WidthOf(list, archive + "/ch1/p2.png"), 40);
    EXPECT_FALSE(list.RefreshIfChanged());

    // Deleted: the list empties and stays empty.
    ASSERT_EQ(unlink(archive.c_str()), 0);
    EXPECT_TRUE(list.RefreshIfChanged());
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.NextFile(&index), nullptr);
    EXPECT_FALSE(list.RefreshIfChanged());
}

TEST_F(ArchiveList, FoldersAndLooseFilesAfterAnArchive)
{
    const std::string archive = tree_.Path("books/vol.cbz");
    tree_.Folder("books");
    test::WriteBytes(archive, test::MakeArchive("zip", Book()));
    test::WriteBytes(tree_.Path("books/loose.png"), Page(33));
    CDirManager list;
    list.SetFolderFromFile(archive);
    ASSERT_TRUE(list.IsArchive());
    // A loose page beside it lists the folder (the archive is no page there).
    list.SetFolderFromFile(tree_.Path("books/loose.png"));
    EXPECT_FALSE(list.IsArchive());
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(WidthOf(list, tree_.Path("books/loose.png")), 33);
    // A page of an archive that is not the open one still reads.
    EXPECT_EQ(WidthOf(list, archive + "/ch2/p1.png"), 12);
    // An image extension is a page even when the bytes are a ZIP.
    test::WriteBytes(tree_.Path("books/zip.png"), test::MakeArchive("zip", Book()));
    EXPECT_FALSE(CDirManager::IsArchiveFile(tree_.Path("books/zip.png")));
    EXPECT_TRUE(CDirManager::IsArchiveFile(archive));
}

TEST_F(ArchiveList, DamagedEncryptedAndUnreadableArchives)
{
    // Cut short: the pages before the cut are listed, the problem said.
    const Bytes whole = test::MakeArchive("zip", Book(), "zip:compression=store");
    const std::string cut = tree_.Path("cut.cbz");
    test::WriteBytes(cut, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 2 / 5)));
    CDirManager list;
    list.ScanFolder(cut);
    ASSERT_TRUE(list.IsArchive());
    EXPECT_GE(list.GetCount(), 1u);
    EXPECT_LT(list.GetCount(), kInner.size());
    EXPECT_NE(list.ArchiveProblem(), "");

    // An encrypted page is listed and refused "encrypted".
    const std::string locked = tree_.Path("locked.cbz");
    test::WriteBytes(locked, test::MakeArchive("zip", Book(), "zip:encryption=zipcrypt", "secret"));
    list.ScanFolder(locked);
    ASSERT_EQ(list.GetCount(), kInner.size());
    CDibImage page;
    int grey = 0;
    std::string reason;
    EXPECT_EQ(list.LoadPage(list.GetFilePath(1), page, grey, &reason), 0);
    EXPECT_EQ(reason, "encrypted");

    // Garbage under an archive's name, an archive without pages: nothing
    // listed, the previous list's source kept, the reason kept.
    test::WriteBytes(tree_.Path("junk.cbz"), Bytes(600, 'j'));
    test::WriteBytes(tree_.Path("text.cbz"), test::MakeArchive("zip", {{"readme.txt", Bytes(5, 't'), 0, false}}));
    list.ScanFolder(tree_.Path("text.cbz"));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.ArchiveProblem(), "no pages");
    EXPECT_EQ(list.Folder(), locked);
    EXPECT_FALSE(CDirManager::IsArchiveFile(tree_.Path("junk.cbz")));
    // Opened as a file, it is one of its folder's names, not a list of its own.
    list.SetFolderFromFile(tree_.Path("junk.cbz"));
    EXPECT_FALSE(list.IsArchive());
    EXPECT_EQ(list.Folder(), tree_.Root());
}

TEST_F(ArchiveList, HostileInnerNamesAreNamesOnly)
{
    const std::string archive = tree_.Path("books/evil.cbz");
    tree_.Folder("books");
    std::vector<test::RawZipEntry> raw(3);
    raw[0].name = "../../escape.png";
    raw[0].data = Page(21);
    raw[1].name = "/abs/root.png";
    raw[1].data = Page(22);
    raw[2].name = "ok\\back.png";
    raw[2].data = Page(23);
    test::WriteBytes(archive, test::RawZip(raw));
    CDirManager list;
    list.SetFolderFromFile(archive);
    ASSERT_EQ(list.GetCount(), 3u);
    for (uint32_t i = 1; i <= 3; ++i) {
        const std::string name = list.GetFilePath(i);
        // The name is the archive's and the entry's, as given; it finds and
        // reads that page and nothing on disk.
        EXPECT_EQ(name.compare(0, archive.size() + 1, archive + "/"), 0);
        list.FindCurrent(name);
        EXPECT_EQ(list.GetCurrentIndex(), i);
        EXPECT_GT(WidthOf(list, name), 20);
    }
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(tree_.Path("escape.png"), ec));
    // Reopening by such a name finds the archive and the page.
    CDirManager again;
    again.SetFolderFromFile(archive + "/../../escape.png");
    ASSERT_TRUE(again.IsArchive());
    EXPECT_STREQ(again.GetFilePath(again.GetCurrentIndex()), (archive + "/../../escape.png").c_str());
}

TEST_F(ArchiveList, PublicRarBooksSolidAndNot)
{
    const std::string fixtures = std::string(TINTORA_SHARED_FIXTURES) + "/rar/";
    if (!std::filesystem::is_directory(fixtures))
        GTEST_SKIP() << "RAR fixtures missing: " << fixtures << " (shared/ beside the checkout)";
    for (const char* file :
         {"testfile.rar3.cbr", "testfile.rar3.solid.cbr", "testfile.rar5.cbr", "testfile.rar5.solid.cbr"}) {
        SCOPED_TRACE(file);
        CDirManager list;
        list.SetFolderFromFile(fixtures + file);
        ASSERT_TRUE(list.IsArchive());
        ASSERT_GE(list.GetCount(), 2u);
        // Forward, back and forward again through the solid stream.
        for (uint32_t i : {1u, 2u, 1u, 2u}) {
            CDibImage page;
            int grey = 0;
            std::string reason;
            EXPECT_EQ(list.LoadPage(list.GetFilePath(i), page, grey, &reason), 1) << i << " " << reason;
            EXPECT_TRUE(page.HasBlock());
        }
    }
}

}  // namespace
}  // namespace tintora
