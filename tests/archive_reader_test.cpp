// Archives of every kind read as page lists: listing, reading in any order,
// encryption, hostile names, limits, damage.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_reader.h"
#include "archive_maker.h"
#include "scan_fixture.h"

namespace tintora {
namespace {

using test::Bytes;
using test::MadeEntry;

// Natural order differs from byte order ("p2" before "p10"), folders hold
// pages, and the entries that are not pages are there too.
std::vector<MadeEntry> Book()
{
    // page() records an entry with pattern bytes made from seed; entries that are not pages use
    // plain fills.
    std::vector<MadeEntry> e;
    const auto page = [&](const std::string& name, size_t size, uint32_t seed, int64_t time) {
        e.push_back({name, test::PatternBytes(size, seed), time, false});
    };
    // Archive order puts p10 before p2 and p1, so a reader that sorted by name would fail; the
    // folder, the XML and text files, the __MACOSX copy, the dot-file ending in .jpg and the
    // nested .cbz must all be left out of the page list.
    e.push_back({"ch1/", {}, 1600000000, true});
    page("ch1/p10.jpg", 3000, 1, 1600000300);
    page("ch1/p2.jpg", 2000, 2, 1600000200);
    page("ch1/p1.png", 1000, 3, 1600000100);
    e.push_back({"ComicInfo.xml", Bytes(40, 'x'), 1600000000, false});
    e.push_back({"notes.txt", Bytes(10, 't'), 1600000000, false});
    e.push_back({"__MACOSX/ch1/._p1.png", Bytes(50, 0), 1600000000, false});
    e.push_back({".DS_Store.jpg", Bytes(50, 0), 1600000000, false});
    e.push_back({"extra.cbz", Bytes(60, 'z'), 1600000000, false});
    page("ch2/p1.webp", 4000, 4, 1600000400);
    page("cover.JPG", 500, 5, 1600000050);
    return e;
}

// The pages of Book() in archive order.
const std::vector<std::string> kBookPages = {"ch1/p10.jpg", "ch1/p2.jpg", "ch1/p1.png", "ch2/p1.webp", "cover.JPG"};

// Finds a made entry by exact name and throws if there is none, so a path the reader altered shows
// up as a test error.
const MadeEntry& Made(const std::vector<MadeEntry>& entries, const std::string& name)
{
    for (const MadeEntry& m : entries)
        if (m.name == name)
            return m;
    throw std::runtime_error("no entry " + name);
}

// Page paths in the reader's own order.
std::vector<std::string> PagePaths(const ArchiveReader& r)
{
    std::vector<std::string> out;
    for (const ArchivePage& p : r.Pages())
        out.push_back(p.path);
    return out;
}

// Reads every page in the given order of positions and compares it.
void ExpectPages(ArchiveReader& r, const std::vector<MadeEntry>& made, const std::vector<size_t>& order)
{
    // Each page is read by its entry index, not its position, and compared with the made bytes
    // found by its path; the first failed read stops the helper.
    for (size_t pos : order) {
        const ArchivePage& page = r.Pages()[pos];
        SCOPED_TRACE(page.path);
        Bytes bytes;
        std::string reason;
        ASSERT_EQ(r.ReadPage(page.index, bytes, &reason), 1) << reason;
        EXPECT_EQ(bytes, Made(made, page.path).data);
    }
}

// A format and options for MakeArchive plus the kind the reader must report; options may be null.
struct Kind {
    const char* format;
    const char* options;
    ArchiveKind kind;
};

class EveryKind : public ::testing::TestWithParam<Kind> {};

TEST_P(EveryKind, ListsPagesAndReadsThemInAnyOrder)
{
    const Kind k = GetParam();
    const std::vector<MadeEntry> made = Book();
    // The made archive is opened from memory, so no file is involved.
    const Bytes bytes = test::MakeArchive(k.format, made, k.options);
    ArchiveReader r;
    std::string reason;
    ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1) << reason;
    EXPECT_EQ(r.Kind(), k.kind);
    // An intact archive reports an empty damage string.
    EXPECT_EQ(r.Damage(), "");
    EXPECT_EQ(PagePaths(r), kBookPages);
    EXPECT_GE(r.EntryCount(), made.size() - 1);  // 7z keeps no empty folder entries of its own
    for (const ArchivePage& p : r.Pages()) {
        EXPECT_EQ(p.size, Made(made, p.path).data.size()) << p.path;
        // Times are Unix seconds converted as (seconds + 11644473600) * 10,000,000; for 1600000100
        // that gives 132444737000000000.
        EXPECT_EQ(p.time, (uint64_t(Made(made, p.path).mtime) + 11644473600ull) * 10000000ull) << p.path;
        EXPECT_EQ(p.flags, 0u);
        EXPECT_EQ(p.safePath, p.path);
        EXPECT_FALSE(p.encrypted);
        // PagePosition maps an entry index back to the page's position in Pages(), checked here by
        // pointer difference.
        EXPECT_EQ(r.PagePosition(p.index), &p - r.Pages().data());
    }
    // Forward, again from the start, backwards, jumps, the same page twice.
    ExpectPages(r, made, {0, 1, 2, 3, 4});
    ExpectPages(r, made, {0, 1, 2, 3, 4});
    ExpectPages(r, made, {4, 3, 2, 1, 0});
    ExpectPages(r, made, {3, 0, 4, 4, 1, 1, 2});
    // Entries that are not pages are not read.
    Bytes none;
    // Scans up from entry 0 to the first index that PagePosition maps to no page, which must still
    // be a real entry below EntryCount.
    uint32_t other = 0;
    while (r.PagePosition(other) >= 0)
        ++other;
    ASSERT_LT(other, r.EntryCount());
    EXPECT_EQ(r.ReadPage(other, none, &reason), 0);
    // An entry that is not a page is refused with "not a page", and index 9999, past every entry,
    // also fails.
    EXPECT_EQ(reason, "not a page");
    EXPECT_EQ(r.ReadPage(9999, none, &reason), 0);
}

TEST_P(EveryKind, ReadsFromAFileAsFromMemory)
{
    const Kind k = GetParam();
    const std::vector<MadeEntry> made = Book();
    test::TempTree tree;
    // The ".bin" name shows that Open goes by content.
    const std::string path = tree.Path("book.bin");
    test::WriteBytes(path, test::MakeArchive(k.format, made, k.options));
    ArchiveReader r;
    std::string reason;
    ASSERT_EQ(r.Open(path, &reason), 1) << reason;
    // Path() returns the opened path unchanged.
    EXPECT_EQ(r.Path(), path);
    EXPECT_EQ(PagePaths(r), kBookPages);
    ExpectPages(r, made, {0, 2, 4, 1, 3});
}

TEST_P(EveryKind, ManyThreadsReadTheSameArchive)
{
    const Kind k = GetParam();
    std::vector<MadeEntry> made;
    // Forty pages of growing size, each with its own pattern, so a page read from the wrong place
    // cannot match.
    for (int i = 0; i < 40; ++i)
        made.push_back({test::NumberedName("p", i, ".png"), test::PatternBytes(5000 + size_t(i) * 100, uint32_t(i)),
                        1600000000, false});
    const Bytes bytes = test::MakeArchive(k.format, made, k.options);
    ArchiveReader r;
    ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size()), 1);
    ASSERT_EQ(r.Pages().size(), made.size());
    // Each thread counts its failures in its own slot, so no counter is written by two threads.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (size_t i = 0; i < made.size(); ++i) {
                    // Each thread starts at t * 11 + round and steps by 7; since 7 and 40 share no
                    // factor, every round visits all 40 pages once, in an order that differs per
                    // thread and round. For t = 1 and round 0, i = 0 gives 11 and i = 1 gives 18.
                    const size_t pos = (i * 7 + size_t(t) * 11 + size_t(round)) % made.size();
                    Bytes got;
                    // A failed read and wrong bytes both count, so concurrent reads on one reader
                    // must each return the right page.
                    if (!r.ReadPage(r.Pages()[pos].index, got) || got != made[pos].data)
                        ++wrong[size_t(t)];
                }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// Store, deflate and lzma2 cover compressed and uncompressed streams for ZIP and 7z; the tar
// variants take no options.
INSTANTIATE_TEST_SUITE_P(Archives, EveryKind,
                         ::testing::Values(Kind{"zip", "zip:compression=store", ArchiveKind::Zip},
                                           Kind{"zip", "zip:compression=deflate", ArchiveKind::Zip},
                                           Kind{"7zip", "7zip:compression=lzma2", ArchiveKind::SevenZip},
                                           Kind{"7zip", "7zip:compression=store", ArchiveKind::SevenZip},
                                           Kind{"7zip", "7zip:compression=deflate", ArchiveKind::SevenZip},
                                           Kind{"ustar", nullptr, ArchiveKind::Tar},
                                           Kind{"pax", nullptr, ArchiveKind::Tar},
                                           Kind{"gnutar", nullptr, ArchiveKind::Tar}),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             // Test names join the format and the options, or "plain", with every
                             // non-alphanumeric character turned into '_'; "zip" with
                             // "zip:compression=store" becomes "zip_zip_compression_store".
                             std::string name = std::string(info.param.format) + "_" +
                                                (info.param.options ? info.param.options : "plain");
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(ArchiveReader, SignatureDecidesNotTheExtension)
{
    test::TempTree tree;
    const std::vector<MadeEntry> made = Book();
    // Each file's extension names a different kind than its content.
    test::WriteBytes(tree.Path("zip.cbr"), test::MakeArchive("zip", made, "zip:compression=deflate"));
    test::WriteBytes(tree.Path("7z.cbz"), test::MakeArchive("7zip", made));
    test::WriteBytes(tree.Path("tar.cb7"), test::MakeArchive("ustar", made));
    test::WriteBytes(tree.Path("text.cbz"), Bytes(2000, 'a'));
    const std::pair<const char*, ArchiveKind> cases[] = {
        {"zip.cbr", ArchiveKind::Zip}, {"7z.cbz", ArchiveKind::SevenZip}, {"tar.cb7", ArchiveKind::Tar}};
    for (const auto& [name, kind] : cases) {
        ArchiveReader r;
        std::string reason;
        ASSERT_EQ(r.Open(tree.Path(name), &reason), 1) << name << " " << reason;
        EXPECT_EQ(r.Kind(), kind) << name;
        EXPECT_EQ(PagePaths(r), kBookPages) << name;
        ExpectPages(r, made, {0, 4});
    }
    ArchiveReader r;
    std::string reason;
    // Reasons tell the failures apart: "not an archive" for content with no signature, "cannot
    // open" for a missing path, "not a file" for a folder; after a failed Open the reader is
    // closed and has no pages.
    EXPECT_EQ(r.Open(tree.Path("text.cbz"), &reason), 0);
    EXPECT_EQ(reason, "not an archive");
    EXPECT_EQ(r.Open(tree.Path("missing.cbz"), &reason), 0);
    EXPECT_EQ(reason, "cannot open");
    EXPECT_EQ(r.Open(tree.Root(), &reason), 0);
    EXPECT_EQ(reason, "not a file");
    EXPECT_FALSE(r.IsOpen());
    EXPECT_TRUE(r.Pages().empty());
}

TEST(ArchiveReader, EmptyArchivesHaveNoPages)
{
    for (const char* format : {"zip", "7zip", "ustar"}) {
        // An archive holding only a text file opens with no pages but still counts its one entry.
        const Bytes bytes = test::MakeArchive(format, {{"only.txt", Bytes(5, 'x'), 0, false}});
        ArchiveReader r;
        std::string reason;
        ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1) << format << " " << reason;
        EXPECT_TRUE(r.Pages().empty());
        EXPECT_EQ(r.EntryCount(), 1u);
    }
}

// ---- RAR: public-domain files beside the checkout ----

std::string RarFixture(const std::string& name)
{
    // TINTORA_SHARED_FIXTURES is a path given at build time; the RAR tests skip when its rar
    // folder is absent.
    return std::string(TINTORA_SHARED_FIXTURES) + "/rar/" + name;
}

TEST(ArchiveReader, RarFourAndFiveSolidAndNot)
{
    if (!std::filesystem::is_directory(RarFixture("")))
        GTEST_SKIP() << "RAR fixtures missing: " << RarFixture("") << " (shared/ beside the checkout)";
    // Both RAR versions, each in solid and non-solid form.
    const std::pair<const char*, ArchiveKind> cases[] = {{"testfile.rar3.cbr", ArchiveKind::Rar4},
                                                         {"testfile.rar3.solid.cbr", ArchiveKind::Rar4},
                                                         {"testfile.rar5.cbr", ArchiveKind::Rar5},
                                                         {"testfile.rar5.solid.cbr", ArchiveKind::Rar5}};
    // The first bytes read for each page become its reference, so every later read, in every order
    // and from every archive, must match them.
    Bytes jpeg;
    Bytes png;
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        ArchiveReader r;
        std::string reason;
        ASSERT_EQ(r.Open(RarFixture(name), &reason), 1) << reason;
        EXPECT_EQ(r.Kind(), kind);
        EXPECT_EQ(r.Damage(), "");
        ASSERT_EQ(r.Pages().size(), 2u);
        std::vector<std::string> paths = PagePaths(r);
        // Sorted first, because the page order of these archives is not checked here.
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{"testfile.jpg", "testfile.png"}));
        // Every order twice: solid streams restart for the backward steps.
        for (const std::vector<size_t>& order :
             std::vector<std::vector<size_t>>{{0, 1}, {1, 0}, {1, 1, 0, 0}, {0, 1, 0, 1}}) {
            for (size_t pos : order) {
                const ArchivePage& p = r.Pages()[pos];
                Bytes bytes;
                ASSERT_EQ(r.ReadPage(p.index, bytes, &reason), 1) << p.path << " " << reason;
                ASSERT_EQ(bytes.size(), p.size);
                // Chooses the reference buffer by the page's path.
                Bytes& expected = p.path == "testfile.jpg" ? jpeg : png;
                if (expected.empty())
                    expected = bytes;
                EXPECT_EQ(bytes, expected) << p.path;
                EXPECT_GT(p.time, 0u);
            }
        }
    }
    // All four archives must have held the same 220-byte and 87-byte pages.
    ASSERT_EQ(jpeg.size(), 220u);
    ASSERT_EQ(png.size(), 87u);
    // Solid or not, the same pages, sizes and times.
    ArchiveReader solid;
    ArchiveReader plain;
    ASSERT_EQ(solid.Open(RarFixture("testfile.rar5.solid.cbr")), 1);
    ASSERT_EQ(plain.Open(RarFixture("testfile.rar5.cbr")), 1);
    ASSERT_EQ(solid.Pages().size(), plain.Pages().size());
    // Solid and non-solid archives must agree on entry indexes as well as names, sizes and times.
    for (size_t i = 0; i < plain.Pages().size(); ++i) {
        EXPECT_EQ(solid.Pages()[i].path, plain.Pages()[i].path);
        EXPECT_EQ(solid.Pages()[i].size, plain.Pages()[i].size);
        EXPECT_EQ(solid.Pages()[i].time, plain.Pages()[i].time);
        EXPECT_EQ(solid.Pages()[i].index, plain.Pages()[i].index);
    }
    EXPECT_EQ(solid.EntryCount(), plain.EntryCount());
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(png[1], 'P');
}

TEST(ArchiveReader, RarFromMemory)
{
    if (!std::filesystem::is_directory(RarFixture("")))
        GTEST_SKIP() << "RAR fixtures missing: " << RarFixture("") << " (shared/ beside the checkout)";
    for (const char* name : {"testfile.rar3.solid.cbr", "testfile.rar5.solid.cbr"}) {
        // Only the solid forms are opened from memory.
        const Bytes bytes = test::ReadBytes(RarFixture(name));
        ArchiveReader r;
        std::string reason;
        ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1) << name << reason;
        ASSERT_EQ(r.Pages().size(), 2u);
        for (const ArchivePage& p : r.Pages()) {
            Bytes page;
            EXPECT_EQ(r.ReadPage(p.index, page, &reason), 1) << name << " " << p.path << " " << reason;
            EXPECT_EQ(page.size(), p.size);
        }
    }
}

TEST(ArchiveReader, DamagedRarListsWhatItCan)
{
    if (!std::filesystem::is_directory(RarFixture("")))
        GTEST_SKIP() << "RAR fixtures missing: " << RarFixture("") << " (shared/ beside the checkout)";
    for (const char* name :
         {"testfile.rar3.cbr", "testfile.rar3.solid.cbr", "testfile.rar5.cbr", "testfile.rar5.solid.cbr"}) {
        // Cuts at every seventh length from 1 and flips a byte with 0x5A at every third offset;
        // each variant may fail to open or to read, but each read that succeeds must return the
        // listed size.
        const Bytes whole = test::ReadBytes(RarFixture(name));
        // Every cut and a flipped byte at every place: no crash, no hang, and
        // what reads is the right size.
        const auto readsRightSizes = [&](const Bytes& bytes, const std::string& what) {
            // A failed open is accepted; only successful reads are checked.
            ArchiveReader r;
            if (!r.OpenMemory(bytes.data(), bytes.size()))
                return;
            for (const ArchivePage& p : r.Pages()) {
                Bytes page;
                if (r.ReadPage(p.index, page)) {
                    EXPECT_EQ(page.size(), p.size) << name << " " << what;
                }
            }
        };
        for (size_t cut = 1; cut < whole.size(); cut += 7)
            readsRightSizes(Bytes(whole.begin(), whole.begin() + ptrdiff_t(cut)), "cut " + std::to_string(cut));
        for (size_t at = 0; at < whole.size(); at += 3) {
            Bytes bytes = whole;
            bytes[at] ^= 0x5A;
            readsRightSizes(bytes, "flip " + std::to_string(at));
        }
    }
}

TEST(ArchiveReader, HandMadeRarFour)
{
    // Thirty pages with backslash separators, a text file, and an entry with per-entry flag 0x04
    // that the reader must list as encrypted.
    std::vector<test::RawRarEntry> entries;
    std::vector<Bytes> data;
    for (int i = 0; i < 30; ++i) {
        data.push_back(test::PatternBytes(200 + size_t(i), uint32_t(i)));
        entries.push_back({test::NumberedName("ch1\\p", i, ".jpg"), data.back(), 0});
    }
    entries.push_back({"notes.txt", Bytes(5, 'n'), 0});
    entries.push_back({"locked.jpg", Bytes(5, 'l'), 0x04});
    // The listing and the reads must come out the same with either main-header flag value, 0 or
    // 0x08.
    for (uint16_t mainFlags : {uint16_t(0), uint16_t(0x08)}) {
        const Bytes bytes = test::RawRar4(entries, mainFlags);
        ArchiveReader r;
        std::string reason;
        ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1) << reason;
        EXPECT_EQ(r.Kind(), ArchiveKind::Rar4);
        EXPECT_EQ(r.Damage(), "");
        // 32 entries in all; 31 pages, because the encrypted entry is still listed, at position
        // 30.
        EXPECT_EQ(r.EntryCount(), 32u);
        ASSERT_EQ(r.Pages().size(), 31u);
        // libunarr turns the old DOS separators into '/'.
        EXPECT_EQ(r.Pages()[3].path, "ch1/p3.jpg");
        EXPECT_TRUE(r.Pages()[30].encrypted);
        // Reads jump forward and back and repeat positions; position equals the index into data,
        // because the page order follows archive order.
        for (size_t pos : {0, 1, 2, 10, 29, 5, 5, 0, 28, 29}) {
            Bytes page;
            ASSERT_EQ(r.ReadPage(r.Pages()[pos].index, page, &reason), 1) << pos << " " << reason;
            EXPECT_EQ(page, data[pos]);
        }
        Bytes page;
        // The encrypted page is listed but cannot be read, and the reason is "encrypted".
        EXPECT_EQ(r.ReadPage(r.Pages()[30].index, page, &reason), 0);
        EXPECT_EQ(reason, "encrypted");
    }
    // Names and data encrypted: nothing can be listed.
    const Bytes locked = test::RawRar4(entries, 0x80);
    ArchiveReader r;
    std::string reason;
    // With this flag the open itself fails with "encrypted", rather than listing nothing.
    EXPECT_EQ(r.OpenMemory(locked.data(), locked.size(), &reason), 0);
    EXPECT_EQ(reason, "encrypted");
}

TEST(ArchiveReader, HandMadeRarFive)
{
    std::vector<test::RawRar5Entry> entries;
    std::vector<Bytes> data;
    // Twenty-five pages, an XML file and an encrypted page: 27 entries, 26 pages.
    for (int i = 0; i < 25; ++i) {
        data.push_back(test::PatternBytes(300 + size_t(i), uint32_t(i)));
        entries.push_back({test::NumberedName("ch/p", i, ".jpg"), data.back(), false});
    }
    entries.push_back({"ComicInfo.xml", Bytes(20, 'x'), false});
    entries.push_back({"locked.jpg", Bytes(20, 'l'), true});
    // Solid and non-solid archives must give the same listing and the same bytes.
    for (bool solid : {true, false}) {
        SCOPED_TRACE(solid ? "solid" : "not solid");
        const Bytes bytes = test::RawRar5(entries, solid);
        ArchiveReader r;
        std::string reason;
        ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1) << reason;
        EXPECT_EQ(r.Kind(), ArchiveKind::Rar5);
        EXPECT_EQ(r.Damage(), "");
        ASSERT_EQ(r.Pages().size(), 26u);
        EXPECT_TRUE(r.Pages()[25].encrypted);
        EXPECT_EQ(r.EntryCount(), 27u);
        EXPECT_EQ(r.Pages()[7].path, "ch/p7.jpg");
        // The expected time is (1600000000 + 11644473600) * 10,000,000.
        EXPECT_EQ(r.Pages()[7].time, (1600000000ull + 11644473600ull) * 10000000ull);
        for (size_t pos : {0, 1, 2, 24, 3, 3, 20, 0}) {
            Bytes page;
            ASSERT_EQ(r.ReadPage(r.Pages()[pos].index, page, &reason), 1) << pos << " " << reason;
            EXPECT_EQ(page, data[pos]);
        }
        Bytes page;
        EXPECT_EQ(r.ReadPage(r.Pages()[25].index, page, &reason), 0);
        EXPECT_EQ(reason, "encrypted");
    }
}

// ---- encryption ----

TEST(ArchiveReader, EncryptedZipPagesAreRefused)
{
    // Each of the three ZIP encryption methods uses a password; the entries still list by name,
    // each flagged as encrypted.
    for (const char* method : {"zip:encryption=zipcrypt", "zip:encryption=aes128", "zip:encryption=aes256"}) {
        SCOPED_TRACE(method);
        const Bytes bytes = test::MakeArchive("zip", Book(), method, "secret");
        ArchiveReader r;
        std::string reason;
        ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1) << reason;
        ASSERT_EQ(PagePaths(r), kBookPages);
        for (const ArchivePage& p : r.Pages()) {
            EXPECT_TRUE(p.encrypted);
            // The buffer starts with bytes in it, to show that a refused read clears it.
            Bytes page(3, 1);
            EXPECT_EQ(r.ReadPage(p.index, page, &reason), 0);
            // The reason only has to contain "encrypted".
            EXPECT_NE(reason.find("encrypted"), std::string::npos) << reason;
            EXPECT_TRUE(page.empty());
        }
    }
}

TEST(ArchiveReader, EncryptedFlagInTheLocalHeaderAloneIsRefused)
{
    test::RawZipEntry e = test::Stored("a.jpg", test::PatternBytes(100, 1));
    Bytes bytes = test::RawZip({e});
    // Byte 6 of the first local header is the low byte of its ZIP flag word; the central directory
    // still says unencrypted, yet the read must be refused.
    bytes[6] |= 1;  // local header only
    ArchiveReader r;
    ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size()), 1);
    ASSERT_EQ(r.Pages().size(), 1u);
    Bytes page;
    std::string reason;
    EXPECT_EQ(r.ReadPage(r.Pages()[0].index, page, &reason), 0);
    EXPECT_EQ(reason, "encrypted");
}

// ---- names ----

TEST(ArchiveReader, HostileNamesAreFlaggedAndStillRead)
{
    const Bytes data = test::PatternBytes(300, 9);
    // Each raw name is paired with the flag bits the reader must set for it.
    const std::vector<std::pair<std::string, unsigned>> names = {
        {"../../evil.jpg", kNameDotDot},
        {"/etc/abs.jpg", kNameAbsolute},
        {"ok/../../x.png", kNameDotDot},
        {std::string("bad\xff\xfe.jpg"), kNameNotUtf8},
        {"win\\path\\p.jpg", kNameUnusual},
        {std::string("ctl\x01.jpg"), kNameUnusual},
        {"fine/p.jpg", 0u},
    };
    std::vector<test::RawZipEntry> entries;
    for (const auto& [name, flags] : names)
        entries.push_back(test::Stored(name, data));
    const Bytes bytes = test::RawZip(entries);
    ArchiveReader r;
    std::string reason;
    ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1) << reason;
    ASSERT_EQ(r.Pages().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const ArchivePage& p = r.Pages()[i];
        SCOPED_TRACE(names[i].first);
        EXPECT_EQ(p.path, names[i].first);
        EXPECT_EQ(p.flags, names[i].second);
        // safePath differs from path exactly when some flag is set.
        EXPECT_EQ(p.safePath == p.path, names[i].second == 0);
        EXPECT_TRUE(IsValidUtf8(p.safePath));
        EXPECT_EQ(InnerNameFlags(p.safePath), 0u) << p.safePath;
        Bytes page;
        // Flagged names still read normally.
        EXPECT_EQ(r.ReadPage(p.index, page, &reason), 1) << reason;
        EXPECT_EQ(page, data);
        // FindPage accepts either the raw or the safe name and returns the page's position, or -1
        // when nothing matches.
        EXPECT_EQ(r.FindPage(p.path), int(i));
        EXPECT_EQ(r.FindPage(p.safePath), int(i));
    }
    // The safe names drop a leading slash, escape each invalid byte and turn backslashes into '/'.
    EXPECT_EQ(r.Pages()[0].safePath, "%2E%2E/%2E%2E/evil.jpg");
    EXPECT_EQ(r.Pages()[1].safePath, "etc/abs.jpg");
    EXPECT_EQ(r.Pages()[3].safePath, "bad%FF%FE.jpg");
    EXPECT_EQ(r.Pages()[4].safePath, "win/path/p.jpg");
    EXPECT_EQ(r.FindPage("missing.jpg"), -1);
}

TEST(ArchiveReader, UnicodePathFieldAndUtf8Flag)
{
    // A name in a legacy code page with the Info-ZIP Unicode path beside it.
    const std::string legacy = "\xb5\xda\x31\xd2\xb3.jpg";  // GBK
    const std::string unicode =
        "\xe7\xac\xac"
        "1"
        "\xe9\xa1\xb5.jpg";
    test::RawZipEntry withField = test::Stored(legacy, test::PatternBytes(10, 1));
    // Builds the Info-ZIP Unicode path field: id 0x7075, a length of 5 plus the name size (one
    // version byte and a 4-byte CRC), version 1, the CRC-32 of the legacy name, then the UTF-8
    // name.
    test::PutLe(withField.centralExtra, 0x7075, 2);
    test::PutLe(withField.centralExtra, 5 + unicode.size(), 2);
    withField.centralExtra.push_back(1);
    test::PutLe(withField.centralExtra, crc32(0, reinterpret_cast<const Bytef*>(legacy.data()), uInt(legacy.size())),
                4);
    withField.centralExtra.insert(withField.centralExtra.end(), unicode.begin(), unicode.end());
    // The same field made for another name is ignored.
    test::RawZipEntry stale = withField;
    // The copy keeps the first name's CRC, so for this name the field does not match and is
    // ignored; the raw bytes stay as the path, flagged kNameNotUtf8.
    stale.name = "\xb5\xda\x32.jpg";
    test::RawZipEntry flagged = test::Stored(unicode, test::PatternBytes(10, 2));
    // Bit 0x0800 of the ZIP flag word marks the stored name as UTF-8, so it is taken as written.
    flagged.flags = 0x0800;
    const Bytes bytes = test::RawZip({withField, stale, flagged});
    ArchiveReader r;
    ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size()), 1);
    ASSERT_EQ(r.Pages().size(), 3u);
    EXPECT_EQ(r.Pages()[0].path, unicode);
    // Where the field matches, the page takes the Unicode name and carries no flags.
    EXPECT_EQ(r.Pages()[0].flags, 0u);
    EXPECT_EQ(r.Pages()[1].path, stale.name);
    EXPECT_EQ(r.Pages()[1].flags, unsigned(kNameNotUtf8));
    EXPECT_EQ(r.Pages()[2].path, unicode);

    // Made by libarchive: non-ASCII names in every kind come out as UTF-8.
    for (const char* format : {"zip", "7zip", "pax"}) {
        const Bytes made = test::MakeArchive(format, {{unicode, test::PatternBytes(10, 2), 0, false}});
        ArchiveReader m;
        ASSERT_EQ(m.OpenMemory(made.data(), made.size()), 1) << format;
        ASSERT_EQ(m.Pages().size(), 1u) << format;
        EXPECT_EQ(m.Pages()[0].path, unicode) << format;
    }
}

// ---- limits ----

TEST(ArchiveReader, TooManyEntriesIsRefused)
{
    // 100001 entries fail to open; after one is removed, exactly 100000 open, so the default limit
    // is inclusive.
    std::vector<test::RawZipEntry> entries(100001);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].name = test::NumberedName("e", i, ".txt");
    Bytes bytes = test::RawZip(entries);
    ArchiveReader r;
    std::string reason;
    EXPECT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 0);
    EXPECT_EQ(reason, "too many entries");
    // One fewer is fine.
    entries.pop_back();
    bytes = test::RawZip(entries);
    EXPECT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1) << reason;
    EXPECT_EQ(r.EntryCount(), 100000u);

    // The stream kinds count as they list.
    ArchiveLimits low = CurrentArchiveLimits();
    const ArchiveLimits saved = low;
    low.maxEntries = 10;
    SetArchiveLimits(low);
    std::vector<MadeEntry> made;
    for (int i = 0; i < 11; ++i)
        made.push_back({test::NumberedName("p", i, ".jpg"), Bytes(3, 1), 0, false});
    // For each format, 11 entries are refused, the same bytes are still refused after the list
    // shrinks, and 10 entries open; one entry is pushed back for the next format.
    for (const char* format : {"7zip", "ustar", "zip"}) {
        const Bytes b = test::MakeArchive(format, made);
        EXPECT_EQ(r.OpenMemory(b.data(), b.size(), &reason), 0) << format;
        EXPECT_EQ(reason, "too many entries") << format;
        made.pop_back();
        // b was made before pop_back, so it still holds 11 entries and must still fail.
        EXPECT_EQ(r.OpenMemory(b.data(), b.size(), &reason), 0) << format;
        const Bytes fewer = test::MakeArchive(format, made);
        EXPECT_EQ(r.OpenMemory(fewer.data(), fewer.size(), &reason), 1) << format << reason;
        made.push_back({"p10.jpg", Bytes(3, 1), 0, false});
    }
    SetArchiveLimits(saved);
}

TEST(ArchiveReader, EntriesAboveTheSizeLimitAreRefused)
{
    // Declares 2 GiB honestly (ZIP64) with 2 MiB of deflated zeros behind it.
    test::RawZipEntry big;
    big.name = "big.jpg";
    big.data = test::DeflatedZeros(2);
    big.method = 8;
    big.size = uint64_t(2) << 30;
    big.zip64 = true;
    const Bytes bytes = test::RawZip({big, test::Stored("small.jpg", test::PatternBytes(10, 1))});
    ArchiveReader r;
    std::string reason;
    ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1) << reason;
    ASSERT_EQ(r.Pages().size(), 2u);
    // The listed size is the declared 2 GiB; reading it is refused with "too large" and an empty
    // buffer, while the small entry still reads.
    EXPECT_EQ(r.Pages()[0].size, uint64_t(2) << 30);
    Bytes page;
    EXPECT_EQ(r.ReadPage(r.Pages()[0].index, page, &reason), 0);
    EXPECT_EQ(reason, "too large");
    EXPECT_TRUE(page.empty());
    EXPECT_EQ(r.ReadPage(r.Pages()[1].index, page, &reason), 1) << reason;
}

TEST(ArchiveReader, DataPastTheDeclaredSizeIsRefused)
{
    // Declares 1 MiB; the data inflates to 64 MiB.
    test::RawZipEntry liar;
    liar.name = "liar.jpg";
    liar.data = test::DeflatedZeros(64);
    liar.method = 8;
    liar.size = 1 << 20;
    const Bytes bytes = test::RawZip({liar});
    ArchiveReader r;
    std::string reason;
    ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1) << reason;
    Bytes page;
    EXPECT_EQ(r.ReadPage(r.Pages()[0].index, page, &reason), 0);
    // Inflating past the declared size stops with "larger than declared" and leaves the buffer
    // empty.
    EXPECT_EQ(reason, "larger than declared");
    EXPECT_TRUE(page.empty());

    // A stored entry whose sizes disagree.
    test::RawZipEntry odd = test::Stored("odd.jpg", test::PatternBytes(100, 1));
    // A stored entry that declares 50 bytes but holds 100 gives a reason containing "damaged".
    odd.size = 50;
    const Bytes b = test::RawZip({odd});
    ASSERT_EQ(r.OpenMemory(b.data(), b.size(), &reason), 1);
    EXPECT_EQ(r.ReadPage(r.Pages()[0].index, page, &reason), 0);
    EXPECT_NE(reason.find("damaged"), std::string::npos) << reason;
}

TEST(ArchiveReader, StreamLimitBoundsWhatASolidReadDecompresses)
{
    ArchiveLimits limits = CurrentArchiveLimits();
    const ArchiveLimits saved = limits;
    // The limit is 300000 bytes against ten 50000-byte pages. Page 5 needs 6 x 50000 = 300000,
    // exactly the limit, so it reads; page 9 then needs 4 x 50000 more from where the stream
    // stands, so the limit applies per read. A fresh reader needs 350000 for page 6 and is
    // refused.
    limits.maxStreamBytes = 300000;
    SetArchiveLimits(limits);
    std::vector<MadeEntry> made;
    for (int i = 0; i < 10; ++i)
        made.push_back({test::NumberedName("p", i, ".jpg"), test::PatternBytes(50000, uint32_t(i)), 0, false});
    const Bytes bytes = test::MakeArchive("7zip", made);
    ArchiveReader r;
    std::string reason;
    ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1) << reason;
    Bytes page;
    // Page 5 needs 6 x 50,000 bytes from the start: at the limit.
    EXPECT_EQ(r.ReadPage(r.Pages()[5].index, page, &reason), 1) << reason;
    // Going on costs only the next page.
    EXPECT_EQ(r.ReadPage(r.Pages()[9].index, page, &reason), 1) << reason;
    // Page 6 from the start would need 350,000.
    ArchiveReader fresh;
    ASSERT_EQ(fresh.OpenMemory(bytes.data(), bytes.size(), &reason), 1);
    EXPECT_EQ(fresh.ReadPage(fresh.Pages()[6].index, page, &reason), 0);
    EXPECT_EQ(reason, "too large");
    SetArchiveLimits(saved);
}

// ---- damage ----

TEST(ArchiveReader, CutZipListsThePagesBeforeTheCut)
{
    // Six 1000-byte pages, stored for even numbers and deflated for odd ones.
    std::vector<test::RawZipEntry> entries;
    std::vector<Bytes> data;
    for (int i = 0; i < 6; ++i) {
        data.push_back(test::PatternBytes(1000, uint32_t(i)));
        entries.push_back(i % 2 ? test::Deflated(test::NumberedName("p", i, ".jpg"), data.back())
                                : test::Stored(test::NumberedName("p", i, ".jpg"), data.back()));
    }
    const Bytes whole = test::RawZip(entries);
    // Cut inside the fifth entry's data: no central directory left.
    size_t cut = 0;
    // Each local record is a 30-byte header, a six-byte name and the data, so the cut lands 100
    // bytes into the fifth entry's data; the 6 holds only while each name is six bytes long.
    for (int i = 0; i < 4; ++i)
        cut += 30 + 6 + entries[size_t(i)].data.size();
    cut += 30 + 6 + 100;
    const Bytes bytes(whole.begin(), whole.begin() + ptrdiff_t(cut));
    ArchiveReader r;
    std::string reason;
    // With no central directory the reader still opens, reports damage and lists at least the four
    // whole pages, which read correctly.
    ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1) << reason;
    EXPECT_FALSE(r.Damage().empty());
    ASSERT_GE(r.Pages().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        Bytes page;
        EXPECT_EQ(r.ReadPage(r.Pages()[i].index, page, &reason), 1) << i << " " << reason;
        EXPECT_EQ(page, data[i]);
    }
    // Any page listed past the cut fails and leaves an empty buffer.
    for (size_t i = 4; i < r.Pages().size(); ++i) {
        Bytes page;
        EXPECT_EQ(r.ReadPage(r.Pages()[i].index, page, &reason), 0);
        EXPECT_TRUE(page.empty());
    }
    // Reading backwards after the failure restarts cleanly.
    Bytes page;
    EXPECT_EQ(r.ReadPage(r.Pages()[1].index, page, &reason), 1) << reason;
    EXPECT_EQ(page, data[1]);
}

TEST(ArchiveReader, DamagedEntryIsRefusedAlone)
{
    std::vector<test::RawZipEntry> entries;
    for (int i = 0; i < 3; ++i)
        entries.push_back(test::Deflated(test::NumberedName("p", i, ".jpg"), test::PatternBytes(5000, uint32_t(i))));
    // Corrupt the middle entry's compressed data.
    entries[1].data[entries[1].data.size() / 2] ^= 0xFF;
    entries[1].data[entries[1].data.size() / 2 + 1] ^= 0x55;
    const Bytes bytes = test::RawZip(entries);
    ArchiveReader r;
    std::string reason;
    ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1);
    Bytes page;
    EXPECT_EQ(r.ReadPage(r.Pages()[0].index, page, &reason), 1) << reason;
    EXPECT_EQ(r.ReadPage(r.Pages()[1].index, page, &reason), 0);
    EXPECT_NE(reason.find("damaged"), std::string::npos) << reason;
    EXPECT_EQ(r.ReadPage(r.Pages()[2].index, page, &reason), 1) << reason;
}

TEST(ArchiveReader, OverlappingEntriesAreRefused)
{
    // Every entry claims the same compressed bytes: a small file that would
    // unpack to many large pages.
    std::vector<test::RawZipEntry> entries;
    // p0 holds a megabyte of deflated zeros, and entries 1 to 49 use sameDataAs to point at the
    // same bytes, so 50 listed entries share one span.
    entries.push_back(test::Deflated("p0.jpg", Bytes(1 << 20, 0)));
    for (int i = 1; i < 50; ++i) {
        test::RawZipEntry e;
        e.name = test::NumberedName("p", i, ".jpg");
        e.sameDataAs = 0;
        entries.push_back(e);
    }
    const Bytes bytes = test::RawZip(entries);
    ArchiveReader r;
    std::string reason;
    ASSERT_EQ(r.OpenMemory(bytes.data(), bytes.size(), &reason), 1) << reason;
    ASSERT_EQ(r.Pages().size(), 50u);
    for (const ArchivePage& p : r.Pages()) {
        Bytes page;
        // Every entry, p0 included, is refused with the overlap reason, and none is read.
        EXPECT_EQ(r.ReadPage(p.index, page, &reason), 0);
        EXPECT_EQ(reason, "damaged: overlapping entries");
    }
}

TEST(ArchiveReader, GarbageAfterEverySignatureIsRefusedCleanly)
{
    using namespace std::string_view_literals;
    // Each known signature is followed by pattern bytes at lengths 8 to 600; an open may succeed
    // or fail, but a failure must give a reason and every read must return.
    const std::string_view heads[] = {"PK\x03\x04"sv, "PK\x05\x06"sv, "Rar!\x1a\x07\x00"sv, "Rar!\x1a\x07\x01\x00"sv,
                                      "7z\xbc\xaf\x27\x1c"sv};
    for (std::string_view head : heads) {
        for (size_t len : {8u, 30u, 100u, 600u}) {
            Bytes bytes = test::PatternBytes(len, 7);
            std::copy(head.begin(), head.end(), bytes.begin());
            ArchiveReader r;
            std::string reason;
            if (r.OpenMemory(bytes.data(), bytes.size(), &reason)) {
                for (const ArchivePage& p : r.Pages()) {
                    Bytes page;
                    static_cast<void>(r.ReadPage(p.index, page));  // only that it returns
                }
            } else {
                EXPECT_FALSE(reason.empty());
            }
        }
    }
}

}  // namespace
}  // namespace tintora
