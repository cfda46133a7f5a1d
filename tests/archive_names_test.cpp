// Archive kinds by signature, page entries, safe names and page names.

#include <gtest/gtest.h>

#include <string>

#include "archive/archive_names.h"
#include "archive_maker.h"
#include "scan_fixture.h"

namespace tintora {
namespace {

using test::Bytes;

// Builds a zero-filled buffer of the given size, 600 bytes by default, and copies head to its
// start, so each signature is checked with padding behind it; head must not be longer than size,
// or the copy runs past the buffer.
ArchiveKind KindOf(std::string_view head, size_t size = 600)
{
    Bytes b(size, 0);
    std::copy(head.begin(), head.end(), b.begin());
    return DetectArchiveKind(b.data(), b.size());
}

TEST(ArchiveNames, KindsBySignature)
{
    using namespace std::string_view_literals;
    // Each case pairs a head with the kind it must map to; near misses, an empty head, a null
    // pointer and a buffer shorter than its signature must all give None.
    EXPECT_EQ(KindOf("PK\x03\x04"sv), ArchiveKind::Zip);
    // The same ZIP kind is expected when the buffer is cut to 22 bytes, so detection does not
    // depend on the 600-byte padding the other cases get.
    EXPECT_EQ(KindOf("PK\x05\x06"sv, 22), ArchiveKind::Zip);
    // A head made of another PK marker followed by the usual ZIP head still counts as ZIP.
    EXPECT_EQ(KindOf("PK\x07\x08PK\x03\x04"sv), ArchiveKind::Zip);
    EXPECT_EQ(KindOf("Rar!\x1a\x07\x00"sv), ArchiveKind::Rar4);
    EXPECT_EQ(KindOf("Rar!\x1a\x07\x01\x00"sv), ArchiveKind::Rar5);
    EXPECT_EQ(KindOf("7z\xbc\xaf\x27\x1c"sv), ArchiveKind::SevenZip);
    // A RAR head whose last byte is neither of the two accepted values, and a PK marker that is
    // not one of the accepted starters, must not be detected.
    EXPECT_EQ(KindOf("Rar!\x1a\x07\x02"sv), ArchiveKind::None);
    EXPECT_EQ(KindOf("PK\x01\x02"sv), ArchiveKind::None);
    EXPECT_EQ(KindOf("\xff\xd8\xff\xe0"sv), ArchiveKind::None);
    EXPECT_EQ(KindOf(""sv), ArchiveKind::None);
    // A null buffer is refused even when a nonzero size is passed.
    EXPECT_EQ(DetectArchiveKind(nullptr, 100), ArchiveKind::None);
    // Three bytes hold only part of the four-byte ZIP head, so detection must check the length
    // before it compares.
    EXPECT_EQ(KindOf("PK\x03"sv, 3), ArchiveKind::None);
    // Each tar variant made by the test helper is detected from its header; cutting the buffer to
    // 511 bytes, one short of a full 512-byte tar header block, must defeat detection.
    for (const char* format : {"ustar", "pax", "gnutar", "v7tar"}) {
        const Bytes tar = test::MakeArchive(format, {{"a.jpg", Bytes(10, 1), 0, false}});
        EXPECT_EQ(DetectArchiveKind(tar.data(), tar.size()), ArchiveKind::Tar) << format;
        EXPECT_EQ(DetectArchiveKind(tar.data(), 511), ArchiveKind::None) << format;
        Bytes broken = tar;
        broken[0] ^= 1;  // checksum no longer adds up; v7 has no magic to fall back on
        // The flipped copy is checked only for v7tar, because the other variants carry a magic
        // string that detection can still match.
        if (std::string(format) == "v7tar") {
            EXPECT_EQ(DetectArchiveKind(broken.data(), broken.size()), ArchiveKind::None);
        }
    }
    // ArchiveKindName gives short lowercase names, including one for None.
    EXPECT_STREQ(ArchiveKindName(ArchiveKind::Rar4), "rar4");
    EXPECT_STREQ(ArchiveKindName(ArchiveKind::None), "none");
}

TEST(ArchiveNames, KindOfFiles)
{
    // Detection on files goes by content: a ZIP named .cbr is still ZIP, while a .cbz full of 0xFF
    // bytes, a folder with an archive extension and a missing path all give None.
    test::TempTree tree;
    test::WriteBytes(tree.Path("really_zip.cbr"), test::MakeArchive("zip", {{"a.jpg", Bytes(10, 1), 0, false}}));
    test::WriteBytes(tree.Path("page.cbz"), Bytes(1000, 0xFF));
    tree.Folder("folder.cbz");
    EXPECT_EQ(DetectArchiveFile(tree.Path("really_zip.cbr")), ArchiveKind::Zip);
    EXPECT_EQ(DetectArchiveFile(tree.Path("page.cbz")), ArchiveKind::None);
    EXPECT_EQ(DetectArchiveFile(tree.Path("folder.cbz")), ArchiveKind::None);
    EXPECT_EQ(DetectArchiveFile(tree.Path("missing.cbz")), ArchiveKind::None);
}

TEST(ArchiveNames, Extensions)
{
    // The exact string is compared, so reordering the list or changing a separator breaks this
    // check.
    EXPECT_EQ(ArchivePatterns(), "*.cbz;*.zip;*.cbr;*.rar;*.cb7;*.7z;*.cbt;*.tar;*.pdf");
    // Matching ignores case and needs the leading dot; an empty string, a bare "cbz" and compound
    // extensions such as .tar.gz are refused.
    for (const char* ext : {".cbz", ".CBZ", ".zip", ".cbr", ".Rar", ".cb7", ".7z", ".cbt", ".tar"})
        EXPECT_TRUE(IsArchiveExtension(ext)) << ext;
    for (const char* ext : {".jpg", ".gz", "", ".tar.gz", "cbz"})
        EXPECT_FALSE(IsArchiveExtension(ext)) << ext;
}

TEST(ArchiveNames, Utf8)
{
    // The empty string counts as valid; the rejections cover overlong forms, a surrogate, a code
    // point past the maximum, a cut-short sequence, a lone continuation byte and a byte that never
    // appears in UTF-8.
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("plain/ascii.jpg"));
    EXPECT_TRUE(IsValidUtf8("\xe7\xac\xac\xf0\x9f\x98\x80"));
    EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));          // overlong '/'
    EXPECT_FALSE(IsValidUtf8("\xe0\x80\xaf"));      // overlong
    EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80"));      // surrogate
    EXPECT_FALSE(IsValidUtf8("\xf4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xe7\xac"));          // cut short
    EXPECT_FALSE(IsValidUtf8("\x80"));
    EXPECT_FALSE(IsValidUtf8("\xff"));
}

TEST(ArchiveNames, FlagsAndSafeNames)
{
    // Each case gives a raw inner name, the flag bits InnerNameFlags must report for it, and the
    // exact text SanitiseInnerName must produce.
    struct Case {
        std::string name;
        unsigned flags;
        std::string safe;
    };
    // Worked example: "..\\..\\x.jpg" gets kNameDotDot and kNameUnusual; backslashes become '/',
    // and each ".." component becomes "%2E%2E", giving "%2E%2E/%2E%2E/x.jpg". Dots inside a
    // component, as in "a..b", are kept. Leading slashes and "./" are dropped and doubled slashes
    // collapse; control bytes, NUL and bytes that are not UTF-8 become upper-case percent escapes;
    // empty and bare "/" names become "_".
    const Case cases[] = {
        {"ch1/003.jpg", 0, "ch1/003.jpg"},
        {"\xe7\xac\xac"
         "1/p.jpg",
         0,
         "\xe7\xac\xac"
         "1/p.jpg"},
        {"a..b/c..jpg", 0, "a..b/c..jpg"},
        {"../x.jpg", kNameDotDot, "%2E%2E/x.jpg"},
        {"a/../../x.jpg", kNameDotDot, "a/%2E%2E/%2E%2E/x.jpg"},
        {"..", kNameDotDot, "%2E%2E"},
        {"/etc/x.jpg", kNameAbsolute, "etc/x.jpg"},
        {"//x.jpg", kNameAbsolute | kNameUnusual, "x.jpg"},
        {"\\x.jpg", kNameAbsolute | kNameUnusual, "x.jpg"},
        {"a\\b.jpg", kNameUnusual, "a/b.jpg"},
        {"..\\..\\x.jpg", kNameDotDot | kNameUnusual, "%2E%2E/%2E%2E/x.jpg"},
        {"./a.jpg", kNameUnusual, "a.jpg"},
        {"a//b.jpg", kNameUnusual, "a/b.jpg"},
        {"a\nb.jpg", kNameUnusual, "a%0Ab.jpg"},
        {std::string("a\0b.jpg", 7), kNameUnusual, "a%00b.jpg"},
        {"bad\xff.jpg", kNameNotUtf8, "bad%FF.jpg"},
        {"\xe7\xac/x.jpg", kNameNotUtf8, "%E7%AC/x.jpg"},
        {"/", kNameAbsolute, "_"},
        {"", kNameUnusual, "_"},
        {"ch1/", 0, "ch1/"},
    };
    // Every sanitised name must be valid UTF-8 and, apart from "ch1/", must itself draw no flags,
    // so sanitising never yields a name that would be flagged again.
    for (const Case& c : cases) {
        // The trace labels each failure with the raw name, which may hold control bytes or bytes
        // that are not UTF-8.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InnerNameFlags(c.name), c.flags);
        const std::string safe = SanitiseInnerName(c.name);
        EXPECT_EQ(safe, c.safe);
        EXPECT_TRUE(IsValidUtf8(safe));
        if (c.name != "ch1/") {
            EXPECT_EQ(InnerNameFlags(safe), 0u) << safe;
        }
    }
}

TEST(ArchiveNames, WhichEntriesArePages)
{
    // A page needs an image extension, matched without regard to case, even when the name climbs
    // with ".." or uses backslashes; metadata folders, dot-files, a folder whose name ends in an
    // image extension, spaces at or after the dot, a name with no extension and an empty name are
    // all excluded.
    for (const char* page :
         {"001.jpg", "ch1/002.PNG", "a/b/c.webp", "x.jpe", "p.tif", "scan.bmp", "../p.jpg", "p.jp2", "..\\p.gif"})
        EXPECT_TRUE(IsPageInnerPath(page)) << page;
    for (const char* other : {"ComicInfo.xml", "notes.txt", "nested.cbz", "inner.zip", "__MACOSX/001.jpg",
                              "ch1/__MACOSX/._001.jpg", "._001.jpg", ".DS_Store", ".hidden/001.jpg",
                              "@eaDir/001.jpg/SYNOPHOTO_THUMB.jpg", "folder.jpg/", "noext", "p.jpg ", "p. jpg", ""})
        EXPECT_FALSE(IsPageInnerPath(other)) << other;
    // InnerExtension reads only the last path component and keeps its case; a dot in a folder name
    // or a space after the dot yields an empty string.
    EXPECT_EQ(InnerExtension("a.b/c.JPG"), ".JPG");
    EXPECT_EQ(InnerExtension("a.b/c"), "");
    EXPECT_EQ(InnerExtension("c. jpg"), "");
    // A component that starts with '.' makes the path hidden, but a ".." component does not.
    EXPECT_TRUE(IsHiddenInnerPath("a/.b/c.jpg"));
    EXPECT_FALSE(IsHiddenInnerPath("a/../c.jpg"));
}

TEST(ArchiveNames, JoinAndSplit)
{
    // The tree holds a real ZIP, a .cbz that is not an archive and a plain file, so splitting can
    // be checked against what is on disk.
    test::TempTree tree;
    tree.Folder("lib/sub");
    test::WriteBytes(tree.Path("lib/sub/vol01.cbz"),
                     test::MakeArchive("zip", {{"ch1/003.jpg", Bytes(10, 1), 0, false}}));
    test::WriteBytes(tree.Path("lib/sub/plain.cbz"), Bytes(600, 'x'));
    tree.File("lib/sub/page.jpg", "x");

    // Joining puts a single '/' between the archive path and the inner name.
    EXPECT_EQ(JoinArchivePageName("lib/vol01.cbz", "ch1/003.jpg"), "lib/vol01.cbz/ch1/003.jpg");
    std::string archive;
    std::string inner;
    const std::string name = JoinArchivePageName(tree.Path("lib/sub/vol01.cbz"), "ch1/003.jpg");
    // Splitting succeeds only when a prefix of the name is an existing file whose content is an
    // archive; the rest, after one '/', becomes the inner name exactly as written.
    ASSERT_TRUE(SplitArchivePageName(name, &archive, &inner));
    EXPECT_EQ(archive, tree.Path("lib/sub/vol01.cbz"));
    EXPECT_EQ(inner, "ch1/003.jpg");
    // Inner names that are absolute or climb are split the same way.
    ASSERT_TRUE(SplitArchivePageName(tree.Path("lib/sub/vol01.cbz") + "//etc/x.jpg", &archive, &inner));
    EXPECT_EQ(inner, "/etc/x.jpg");
    ASSERT_TRUE(SplitArchivePageName(tree.Path("lib/sub/vol01.cbz") + "/../x.jpg", &archive, &inner));
    EXPECT_EQ(inner, "../x.jpg");
    // Null outputs are accepted, and a doubled slash inside the archive's own path still resolves.
    EXPECT_TRUE(SplitArchivePageName(tree.Path("lib//sub/vol01.cbz/p.jpg"), nullptr, nullptr));

    // Splitting fails when nothing or only a slash follows the archive, when the prefix is not an
    // archive, is a plain image, is missing or is a folder, and for empty or root-only names.
    EXPECT_FALSE(SplitArchivePageName(tree.Path("lib/sub/vol01.cbz"), &archive, &inner));
    EXPECT_FALSE(SplitArchivePageName(tree.Path("lib/sub/vol01.cbz/"), &archive, &inner));
    EXPECT_FALSE(SplitArchivePageName(tree.Path("lib/sub/plain.cbz/p.jpg"), &archive, &inner));
    EXPECT_FALSE(SplitArchivePageName(tree.Path("lib/sub/page.jpg/p.jpg"), &archive, &inner));
    EXPECT_FALSE(SplitArchivePageName(tree.Path("lib/sub/missing.cbz/p.jpg"), &archive, &inner));
    EXPECT_FALSE(SplitArchivePageName(tree.Path("lib/sub"), &archive, &inner));
    EXPECT_FALSE(SplitArchivePageName("", &archive, &inner));
    EXPECT_FALSE(SplitArchivePageName("/", &archive, &inner));
}

}  // namespace
}  // namespace tintora
