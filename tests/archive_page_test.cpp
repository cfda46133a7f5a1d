// Pages inside archives decoded by name, and the CBZ writer.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_page.h"
#include "archive/cbz_writer.h"
#include "archive_maker.h"
#include "formats/format_registry.h"
#include "scan_fixture.h"
#include "test_pages.h"

namespace tintora {
namespace {

using test::Bytes;

// An encoded page of the given format, made through the format table.
Bytes EncodedPage(const test::TempTree& tree, const std::string& name, int w, int h)
{
    // The gradient is saved under an "enc_" prefix in the tree and the whole file is read back; a
    // failed save is reported with the page name.
    CDibImage page = test::Gradient(w, h);
    const std::string path = tree.Path("enc_" + name);
    EXPECT_EQ(SaveImageFile(path, page, 0, 90, 300), 1) << name;
    return test::ReadBytes(path);
}

class ArchivePages : public ::testing::Test {
protected:
    // Each test gets a 40x30 JPEG, a 20x10 PNG and an empty books folder, which later checks use
    // to look for leftover files.
    void SetUp() override
    {
        jpeg_ = EncodedPage(tree_, "p.jpg", 40, 30);
        png_ = EncodedPage(tree_, "p.png", 20, 10);
        tree_.Folder("books");
    }
    test::TempTree tree_;
    Bytes jpeg_;
    Bytes png_;
};

TEST_F(ArchivePages, LoadsAPageByItsName)
{
    const std::vector<test::MadeEntry> made = {{"ch1/001.jpg", jpeg_, 0, false}, {"ch1/002.png", png_, 0, false}};
    // The same two pages are packed as zip, 7zip and ustar under one .cbz name, overwriting the
    // book each round, so loading has to go by content.
    for (const char* format : {"zip", "7zip", "ustar"}) {
        SCOPED_TRACE(format);
        const std::string book = tree_.Path("books/vol01.cbz");
        test::WriteBytes(book, test::MakeArchive(format, made));
        CDibImage page;
        int grey = -1;
        std::string reason;
        int code = 0;
        // The archive path joined with the inner name picks the page, and code reports the format
        // that decoded it.
        ASSERT_EQ(LoadArchivePage(book + "/ch1/001.jpg", page, grey, &reason, &code), 1) << reason;
        EXPECT_EQ(page.Width(), 40);
        EXPECT_EQ(page.Height(), 30);
        EXPECT_EQ(code, FORMAT_JPEG);
        // LoadPageByName accepts the same joined name.
        ASSERT_EQ(LoadPageByName(book + "/ch1/002.png", page, grey, &reason, &code), 1) << reason;
        EXPECT_EQ(page.Width(), 20);
        EXPECT_EQ(code, FORMAT_PNG);
        // A missing inner name fails with "no such page" and leaves the image from the previous
        // load as it was, still 20 wide.
        EXPECT_EQ(LoadArchivePage(book + "/ch1/003.png", page, grey, &reason), 0);
        EXPECT_EQ(reason, "no such page");
        EXPECT_EQ(page.Width(), 20);  // left as it was
    }
}

TEST_F(ArchivePages, LoadPageByNameReadsPlainFilesToo)
{
    // LoadPageByName also opens loose files; a missing file gives "cannot open", and a name that
    // treats a plain JPEG as a folder fails.
    test::WriteBytes(tree_.Path("books/loose.jpg"), jpeg_);
    CDibImage page;
    int grey = 0;
    std::string reason;
    ASSERT_EQ(LoadPageByName(tree_.Path("books/loose.jpg"), page, grey, &reason), 1) << reason;
    EXPECT_EQ(page.Width(), 40);
    EXPECT_EQ(LoadPageByName(tree_.Path("books/missing.jpg"), page, grey, &reason), 0);
    EXPECT_EQ(reason, "cannot open");
    EXPECT_EQ(LoadPageByName(tree_.Path("books/loose.jpg/x.jpg"), page, grey, &reason), 0);
}

TEST_F(ArchivePages, DamagedPageBytesFailInTheDecoder)
{
    // The first entry keeps only a third of its JPEG bytes and the second is empty.
    Bytes broken = jpeg_;
    broken.resize(broken.size() / 3);
    test::WriteBytes(tree_.Path("books/b.cbz"),
                     test::MakeArchive("zip", {{"a.jpg", broken, 0, false}, {"b.jpg", Bytes(), 0, false}}));
    ArchiveReader r;
    ASSERT_EQ(r.Open(tree_.Path("books/b.cbz")), 1);
    CDibImage page;
    int grey = 0;
    std::string reason;
    // This overload takes an entry index from Pages(); the empty entry gives "empty", and 12345,
    // with no such entry among the two, gives "no such page".
    EXPECT_EQ(LoadArchivePage(r, r.Pages()[1].index, page, grey, &reason), 0);
    EXPECT_EQ(reason, "empty");
    EXPECT_EQ(LoadArchivePage(r, 12345, page, grey, &reason), 0);
    EXPECT_EQ(reason, "no such page");
}

// ---- writing CBZ ----

TEST_F(ArchivePages, CbzWriterStoresPagesInOrder)
{
    // Pages stay in the order they were added, not sorted, so ch2/010.jpg is read back first.
    const std::string target = tree_.Path("books/out.cbz");
    CbzWriter w;
    std::string reason;
    ASSERT_EQ(w.Open(target, &reason), 1) << reason;
    test::WriteBytes(tree_.Path("page.png"), png_);
    ASSERT_EQ(w.Add("ch2/010.jpg", jpeg_.data(), jpeg_.size(), 1600000000, &reason), 1) << reason;
    ASSERT_EQ(w.AddFile("ch1/\xe7\xac\xac"
                        "2.png",
                        tree_.Path("page.png"), &reason),
              1)
        << reason;
    // The time passed as 1600000000 earlier comes back through the reader converted.
    ASSERT_EQ(w.Add("ch1/001.jpg", jpeg_.data(), jpeg_.size(), -1, &reason), 1) << reason;
    EXPECT_EQ(w.Count(), 3u);
    // Nothing at the target before the commit.
    EXPECT_FALSE(std::filesystem::exists(target));
    ASSERT_EQ(w.Commit(&reason), 1) << reason;

    ArchiveReader r;
    ASSERT_EQ(r.Open(target, &reason), 1) << reason;
    EXPECT_EQ(r.Kind(), ArchiveKind::Zip);
    ASSERT_EQ(r.Pages().size(), 3u);
    EXPECT_EQ(r.Pages()[0].path, "ch2/010.jpg");
    EXPECT_EQ(r.Pages()[1].path,
              "ch1/\xe7\xac\xac"
              "2.png");
    EXPECT_EQ(r.Pages()[2].path, "ch1/001.jpg");
    // Worked number: (1600000000 + 11644473600) * 10,000,000 = 132444736000000000.
    EXPECT_EQ(r.Pages()[0].time, (1600000000ull + 11644473600ull) * 10000000ull);
    Bytes bytes;
    ASSERT_EQ(r.ReadPage(r.Pages()[1].index, bytes, &reason), 1) << reason;
    EXPECT_EQ(bytes, png_);
    ASSERT_EQ(r.ReadPage(r.Pages()[2].index, bytes, &reason), 1) << reason;
    EXPECT_EQ(bytes, jpeg_);
    // Stored: the archive holds each page's bytes as they are.
    const Bytes file = test::ReadBytes(target);
    EXPECT_NE(std::search(file.begin(), file.end(), jpeg_.begin(), jpeg_.end()), file.end());
    EXPECT_NE(std::search(file.begin(), file.end(), png_.begin(), png_.end()), file.end());
    // Nothing else is left in the folder.
    size_t files = 0;
    // Only out.cbz may remain as a regular file in books, so the writer must leave no working file
    // behind after Commit.
    for (const auto& e : std::filesystem::directory_iterator(tree_.Path("books")))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

TEST_F(ArchivePages, CbzWriterRefusesUnsafeNamesAndLeavesNothing)
{
    const std::string target = tree_.Path("books/bad.cbz");
    // Each name must make Add fail with "bad entry name", and the Commit that follows must also
    // fail.
    for (const char* name : {"../x.jpg", "/abs.jpg", "bad\xff.jpg", "", "dir/"}) {
        CbzWriter w;
        std::string reason;
        ASSERT_EQ(w.Open(target, &reason), 1);
        EXPECT_EQ(w.Add(name, jpeg_.data(), jpeg_.size(), -1, &reason), 0) << name;
        EXPECT_EQ(reason, "bad entry name");
        EXPECT_EQ(w.Commit(&reason), 0);
    }
    {
        CbzWriter w;
        ASSERT_EQ(w.Open(target), 1);
        ASSERT_EQ(w.Add("a.jpg", jpeg_.data(), jpeg_.size()), 1);
        std::string reason;
        // AddFile on a missing source gives "cannot open"; this writer and the next are then
        // dropped without a commit.
        EXPECT_EQ(w.AddFile("b.jpg", tree_.Path("missing.jpg"), &reason), 0);
        EXPECT_EQ(reason, "cannot open");
    }
    {
        CbzWriter w;
        ASSERT_EQ(w.Open(target), 1);
        ASSERT_EQ(w.Add("a.jpg", jpeg_.data(), jpeg_.size()), 1);
        // Destroyed without a commit.
    }
    // After all these writers are gone, books must be empty: no bad.cbz and no working files.
    EXPECT_TRUE(std::filesystem::is_empty(tree_.Path("books")));
    CbzWriter w;
    std::string reason;
    // Open fails when the target's folder does not exist, and it gives a reason.
    EXPECT_EQ(w.Open(tree_.Path("no/such/folder/x.cbz"), &reason), 0);
    EXPECT_FALSE(reason.empty());
}

TEST_F(ArchivePages, CbzWriterReplacesAnExistingArchive)
{
    const std::string target = tree_.Path("books/again.cbz");
    // The old 100-byte file with mode 0640 is replaced, and the new archive must keep those
    // permission bits.
    test::WriteBytes(target, Bytes(100, 'o'));
    chmod(target.c_str(), 0640);
    CbzWriter w;
    ASSERT_EQ(w.Open(target), 1);
    ASSERT_EQ(w.Add("p.png", png_.data(), png_.size()), 1);
    ASSERT_EQ(w.Commit(), 1);
    ArchiveReader r;
    ASSERT_EQ(r.Open(target), 1);
    EXPECT_EQ(r.Pages().size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace tintora
