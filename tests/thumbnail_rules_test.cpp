// Thumbnail naming, validity and shrinking: the names must be the ones file
// managers compute, or neither side finds the other's thumbnails.

#include "viewer/thumbnail_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_maker.h"
#include "formats/format_registry.h"
#include "temp_folder_test.h"
#include "test_pages.h"

using namespace tintora;

namespace {

TEST(ThumbnailNames, Md5GivesTheStandardDigests)
{
    // Each input with its expected lowercase hex digest.
    struct Case {
        std::string text, digest;
    };
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        // 62 and 80 bytes: the padding spills into a second block.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The byte count in the message tells which length, and so which block layout, failed.
    for (const Case& c : cases)
        EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text.size() << " bytes";
}

TEST(ThumbnailNames, UriEscapesWhatFileManagersEscape)
{
    struct Case {
        std::string path, uri;
    };
    // Characters outside the unreserved and sub-delimiter sets become uppercase %XX escapes, and
    // non-ASCII characters are escaped byte by byte in UTF-8.
    const std::vector<Case> cases = {
        {"/home/jens/photos/me.png", "file:///home/jens/photos/me.png"},
        {"/a b/c%d#e?f.jpg", "file:///a%20b/c%25d%23e%3Ff.jpg"},
        {"/x/{2}^`|\\\"<>.png", "file:///x/%7B2%7D%5E%60%7C%5C%22%3C%3E.png"},
        {"/keep/-._~!$&'()*+,=:@.png", "file:///keep/-._~!$&'()*+,=:@.png"},
        {"/漫画/01.jpg", "file:///%E6%BC%AB%E7%94%BB/01.jpg"},
    };
    // Both styles must give the same URI for these paths; they part only on the pair below.
    for (const Case& c : cases) {
        EXPECT_EQ(FileUriOf(c.path, UriStyle::Qt), c.uri);
        EXPECT_EQ(FileUriOf(c.path, UriStyle::Glib), c.uri);
    }
    // Qt leaves '[', ']' and ';' as they are, while Glib escapes them.
    EXPECT_EQ(FileUriOf("/[v01];x.cbz", UriStyle::Qt), "file:///[v01];x.cbz");
    EXPECT_EQ(FileUriOf("/[v01];x.cbz", UriStyle::Glib), "file:///%5Bv01%5D%3Bx.cbz");
    // The example of the thumbnail standard.
    EXPECT_EQ(ThumbnailFileName("file:///home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
    // Side 128 maps to the "normal" folder and 256 to "large".
    EXPECT_STREQ(ThumbnailFolderName(128), "normal");
    EXPECT_STREQ(ThumbnailFolderName(256), "large");
}

TEST(ThumbnailNames, CurrentOnlyWhileUriAndTimeMatch)
{
    const std::string uri = "file:///p/a.jpg";
    struct Case {
        std::string storedUri, storedMtime;
        bool current;
    };
    // Current only when the stored URI matches exactly and the stored time is exactly the decimal
    // digits of the file time; a fraction, a leading space, a trailing character or an empty field
    // all make it stale.
    const std::vector<Case> cases = {
        {uri, "1700000000", true},
        {uri, "1700000001", false},
        {"file:///p/b.jpg", "1700000000", false},
        {uri, "", false},
        {uri, "1700000000.5", false},
        {uri, " 1700000000", false},
        {uri, "1700000000x", false},
        {"", "1700000000", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbnailIsCurrent(c.storedUri, c.storedMtime, uri, 1700000000), c.current)
            << c.storedUri << " " << c.storedMtime;
}

TEST(ThumbnailShrink, FitsTheSquareKeepingTheShape)
{
    // Source size, square side, and the thumbnail size expected.
    struct Case {
        int w, h, side, tw, th;
    };
    // The long side becomes the side and the short one scales to the nearest pixel (2480 * 128 /
    // 3508 = 90.5 gives 90, 2480 * 256 / 3508 = 181.0 gives 181), never below 1 (1000 x 3 gives
    // 128 x 1), and a page already inside the square keeps its size.
    const std::vector<Case> cases = {
        {2480, 3508, 128, 90, 128}, {3508, 2480, 256, 256, 181}, {100, 60, 128, 100, 60},
        {128, 128, 128, 128, 128},  {1000, 3, 128, 128, 1},      {1, 5000, 256, 1, 256},
    };
    for (const Case& c : cases) {
        CDibImage out;
        ASSERT_EQ(ShrinkToThumbnail(test::Gradient(c.w, c.h), c.side, out), 1);
        EXPECT_EQ(out.Width(), c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(out.Height(), c.th) << c.w << "x" << c.h;
    }
    CDibImage out;
    // An empty source is refused with 0.
    EXPECT_EQ(ShrinkToThumbnail(CDibImage(), 128, out), 0);
}

TEST(ThumbnailShrink, AveragesTheCoveredPixels)
{
    // 400 x 200: the left half dark red, the right half light blue; each
    // thumbnail pixel lies within one half and takes its colour exactly.
    CDibImage page = test::Uniform(400, 200, 20, 30, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 200; x < 400; ++x) {
            uint8_t* p = page.Row(y) + 3 * x;
            p[0] = 240, p[1] = 180, p[2] = 10;
        }
    CDibImage out;
    // 400 x 200 into side 4 gives 4 x 2, each output pixel covering a 100 x 100 block that lies
    // wholly in one half.
    ASSERT_EQ(ShrinkToThumbnail(page, 4, out), 1);
    ASSERT_EQ(out.Width(), 4);
    ASSERT_EQ(out.Height(), 2);
    for (int y = 0; y < 2; ++y) {
        // Column 0 takes the left half's bytes, column 3 the right half's.
        EXPECT_EQ(out.Row(y)[0], 20);
        EXPECT_EQ(out.Row(y)[2], 200);
        EXPECT_EQ(out.Row(y)[3 * 3 + 0], 240);
        EXPECT_EQ(out.Row(y)[3 * 3 + 1], 180);
        EXPECT_EQ(out.Row(y)[3 * 3 + 2], 10);
    }
}

class ThumbnailReaderTest : public test::TempFolderTest {};

TEST_F(ThumbnailReaderTest, ReadsFilesAndArchivePagesAndRefusesDamagedOnes)
{
    // 600 x 300 fits side 128 as 128 x 64.
    CDibImage page = test::Gradient(600, 300);
    ASSERT_TRUE(SaveImageFile(Path("a.png"), page, 0, 90, 96));
    test::WriteBytes(Path("broken.jpg"), test::Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1});
    const test::Bytes png = test::ReadBytes(Path("a.png"));
    // The archive holds a readable PNG page and a forty-byte member that cannot decode.
    test::WriteBytes(Path("book.cbz"), test::MakeArchive("zip", {{"p/01.png", png}, {"p/02.jpg", test::Bytes(40, 7)}}));

    ThumbnailReader reader;
    ThumbnailPage out;
    std::string reason;
    // An empty archive argument reads a plain file.
    ASSERT_EQ(reader.Load(Path("a.png"), "", 128, out, &reason), 1) << reason;
    EXPECT_EQ(out.image.Width(), 128);
    EXPECT_EQ(out.image.Height(), 64);
    EXPECT_EQ(out.sourceWidth, 600);
    EXPECT_EQ(out.sourceHeight, 300);

    // A JPEG page is read at a reduced scale; its stored size is kept.
    CDibImage wide = test::Gradient(1024, 512);
    ASSERT_TRUE(SaveImageFile(Path("wide.jpg"), wide, 0, 90, 96));
    ThumbnailPage jpeg;
    ASSERT_EQ(reader.Load(Path("wide.jpg"), "", 128, jpeg, &reason), 1) << reason;
    EXPECT_EQ(jpeg.image.Width(), 128);
    EXPECT_EQ(jpeg.image.Height(), 64);
    EXPECT_EQ(jpeg.sourceWidth, 1024);
    EXPECT_EQ(jpeg.sourceHeight, 512);

    ThumbnailPage fromArchive;
    // An archive page is named by the archive path followed by the member path, with the archive
    // passed on its own as well.
    ASSERT_EQ(reader.Load(Path("book.cbz") + "/p/01.png", Path("book.cbz"), 256, fromArchive, &reason), 1) << reason;
    EXPECT_EQ(fromArchive.image.Width(), 256);
    EXPECT_EQ(fromArchive.image.Height(), 128);

    // Refusals: a damaged JPEG, a missing file, an undecodable member, an absent member, and a
    // plain file passed as its own archive.
    for (const auto& [name, archive] :
         std::vector<std::pair<std::string, std::string>>{{Path("broken.jpg"), ""},
                                                          {Path("missing.png"), ""},
                                                          {Path("book.cbz") + "/p/02.jpg", Path("book.cbz")},
                                                          {Path("book.cbz") + "/p/03.jpg", Path("book.cbz")},
                                                          {Path("a.png"), Path("a.png")}}) {
        ThumbnailPage none;
        reason.clear();
        // Each must return 0, give a reason and leave the output page without a block.
        EXPECT_EQ(reader.Load(name, archive, 128, none, &reason), 0) << name;
        EXPECT_FALSE(reason.empty()) << name;
        EXPECT_FALSE(none.image.HasBlock()) << name;
    }
}

}  // namespace
