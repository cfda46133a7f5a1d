#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "file_bytes.h"
#include "formats/bmp.h"
#include "formats/format_registry.h"
#include "temp_folder_test.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;

class FormatRegistry : public test::TempFolderTest {
protected:
    void SetUp() override
    {
        SetFormatMessageSink([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override { SetFormatMessageSink(nullptr); }

    std::vector<std::string> messages_;
};

// Sixteen bytes starting with `lead`, the rest filled with 'x'.
std::vector<uint8_t> Head(std::initializer_list<uint8_t> lead, size_t offset = 0)
{
    std::vector<uint8_t> b(16, 'x');
    std::copy(lead.begin(), lead.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
    return b;
}

TEST(FormatDetect, LeadingBytesInTheirOrder)
{
    std::vector<uint8_t> webpInTiff = Head({'I', 'I'});
    std::memcpy(webpInTiff.data() + 8, "WEBP", 4);
    std::vector<uint8_t> webp = Head({'R', 'I', 'F', 'F'});
    std::memcpy(webp.data() + 8, "WEBP", 4);
    const struct {
        std::vector<uint8_t> bytes;
        int code;
    } cases[] = {
        {Head({0xFF, 0xD8}), FORMAT_JPEG},
        {Head({'G', 'I', 'F'}), FORMAT_GIF},
        {Head({'B', 'M'}), FORMAT_BMP},
        {Head({0x89, 'P', 'N', 'G'}), FORMAT_PNG},
        {Head({'x', 'P', 'N', 'G'}), FORMAT_PNG},  // only bytes 1..3 count
        {Head({'I', 'I'}), FORMAT_TIFF},
        {Head({'M', 'M'}), FORMAT_TIFF},
        {Head({0xD7, 0xCD}), FORMAT_METAFILE},
        {Head({0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}), FORMAT_JP2},
        {Head({0xFF, 0x4F, 0xFF, 0x51}), FORMAT_J2K},
        {Head({0xFF, 0x4F, 0xFF, 0x52}), FORMAT_UNKNOWN},
        {webp, FORMAT_WEBP},
        {webpInTiff, FORMAT_TIFF},  // TIFF is tested before WebP
        {Head({0xFF, 0x0A}), FORMAT_JXL},
        {Head({0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}), FORMAT_JXL},
        {Head({0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0B}), FORMAT_UNKNOWN},
        {Head({0xFF, 0x0B}), FORMAT_UNKNOWN},
        {Head({'B', 'M'}, 1), FORMAT_UNKNOWN},
        {Head({}), FORMAT_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectFormatFromBytes(c.bytes.data(), c.bytes.size()), c.code)
            << std::string(c.bytes.begin(), c.bytes.end());
    // Fifteen bytes are not enough for a content test.
    const std::vector<uint8_t> jpeg = Head({0xFF, 0xD8});
    EXPECT_EQ(DetectFormatFromBytes(jpeg.data(), 15), FORMAT_UNKNOWN);
}

// An `ftyp` box of `major` brand and `compatible` ones (as far as `keep`
// bytes of it are given).
std::vector<uint8_t> Ftyp(const char* major, std::vector<const char*> compatible, size_t keep = 64)
{
    std::string text = std::string("\0\0\0", 3) + static_cast<char>(16 + 4 * compatible.size()) + "ftyp" + major +
                       std::string(4, '\0');
    for (const char* c : compatible)
        text += c;
    text.resize(std::min(keep, std::max<size_t>(text.size(), 16)), '\0');
    return std::vector<uint8_t>(text.begin(), text.end());
}

// AVIF and HEIF share the box; its brands decide, the compatible ones where
// the major brand is the generic "mif1"/"msf1".
TEST_F(FormatRegistry, FtypBrandsTellAvifFromHeif)
{
    const struct {
        std::vector<uint8_t> bytes;
        int code;
    } cases[] = {
        {Ftyp("avif", {"mif1", "miaf"}), FORMAT_AVIF},
        {Ftyp("avis", {"avif", "msf1"}), FORMAT_AVIF},
        {Ftyp("mif1", {"mif1", "miaf", "avif"}), FORMAT_AVIF},
        {Ftyp("msf1", {"avis"}), FORMAT_AVIF},
        {Ftyp("heic", {"mif1", "heic"}), FORMAT_HEIF},
        {Ftyp("heix", {"mif1"}), FORMAT_HEIF},
        {Ftyp("mif1", {"mif1", "heic"}), FORMAT_HEIF},
        {Ftyp("mif1", {}), FORMAT_HEIF},
        {Ftyp("isom", {"avif"}), FORMAT_UNKNOWN},  // a video, whatever it lists
        {Ftyp("mp42", {"isom"}), FORMAT_UNKNOWN},
    };
    for (const auto& c : cases) {
        const std::string text(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(DetectFormatFromBytes(c.bytes.data(), c.bytes.size()), c.code) << text;
        // From a file named for neither, the leading bytes read from disk decide the same.
        EXPECT_EQ(DetectImageFormat(tree_.BinaryFile("page.bin", c.bytes), true), c.code) << text;
    }
    // Fifteen bytes are not enough; a brand list cut short counts as far as it goes.
    const std::vector<uint8_t> avif = Ftyp("avif", {});
    EXPECT_EQ(DetectFormatFromBytes(avif.data(), 15), FORMAT_UNKNOWN);
    const std::vector<uint8_t> cut = Ftyp("mif1", {"miaf", "avif"}, 20);
    EXPECT_EQ(DetectFormatFromBytes(cut.data(), cut.size()), FORMAT_HEIF);
}

TEST(FormatDetect, ExtensionTable)
{
    const struct {
        const char* path;
        int code;
    } cases[] = {
        {"a.jpg", FORMAT_JPEG},      {"A.JPG", FORMAT_JPEG},        {"b.Jpeg", FORMAT_JPEG},
        {"c.jpe", FORMAT_UNKNOWN},   {"d.gif", FORMAT_GIF},         {"e.ufo", FORMAT_UFO},
        {"f.bmp", FORMAT_BMP},       {"g.DIB", FORMAT_BMP},         {"h.png", FORMAT_PNG},
        {"i.tif", FORMAT_TIFF},      {"j.tiff", FORMAT_TIFF},       {"k.wmf", FORMAT_METAFILE},
        {"l.EMF", FORMAT_METAFILE},  {"m.jp2", FORMAT_JP2},         {"n.j2c", FORMAT_JP2},
        {"o.j2k", FORMAT_J2K},       {"p.jpc", FORMAT_J2K},         {"q.webp", FORMAT_WEBP},
        {"r.avif", FORMAT_AVIF},     {"s.HEIC", FORMAT_HEIF},       {"t.heif", FORMAT_HEIF},
        {"u.avifs", FORMAT_UNKNOWN}, {"noext", FORMAT_UNKNOWN},     {"dir.jpg/file", FORMAT_UNKNOWN},
        {"x.tar.png", FORMAT_PNG},   {"trailing.", FORMAT_UNKNOWN}, {"/p/.png", FORMAT_PNG},
        {"y.pngx", FORMAT_UNKNOWN},  {"v.JXL", FORMAT_JXL},         {"w.jxl.txt", FORMAT_UNKNOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DetectFormatFromExtension(c.path), c.code) << c.path;
        EXPECT_EQ(DetectImageFormat(std::string("/no/such/folder/") + c.path, true), c.code) << c.path;
    }
    EXPECT_TRUE(IsImageExtension(".JPE"));
    EXPECT_TRUE(IsImageExtension(".j2c"));
    EXPECT_FALSE(IsImageExtension(".txt"));
    EXPECT_FALSE(IsImageExtension(""));
}

// Reading sniffs: content first, then the name. Writing never sniffs.
TEST_F(FormatRegistry, ContentDecidesBeforeTheName)
{
    std::vector<uint8_t> webp = Head({'R', 'I', 'F', 'F'});
    std::memcpy(webp.data() + 8, "WEBP", 4);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int sniffed;
        int named;
    } cases[] = {
        {"png.jpg", Head({0x89, 'P', 'N', 'G'}), FORMAT_PNG, FORMAT_JPEG},
        {"jpeg.png", Head({0xFF, 0xD8}), FORMAT_JPEG, FORMAT_PNG},
        {"photo.jpe", Head({0xFF, 0xD8}), FORMAT_JPEG, FORMAT_UNKNOWN},
        {"other.jpe", Head({'z'}), FORMAT_UNKNOWN, FORMAT_UNKNOWN},
        {"real.ufo", Head({0xFF, 0xD8}), FORMAT_JPEG, FORMAT_UFO},
        {"scrambled.ufo", Head({0, 0}), FORMAT_UFO, FORMAT_UFO},
        {"anything.bmp", webp, FORMAT_WEBP, FORMAT_BMP},
        {"codestream.png", Head({0xFF, 0x0A}), FORMAT_JXL, FORMAT_PNG},
        {"fake.gif", Head({'I', 'I', 0, 0}), FORMAT_TIFF, FORMAT_GIF},
        {"short.png", {0xFF, 0xD8, 0xFF}, FORMAT_PNG, FORMAT_PNG},  // under 16 bytes: the name decides
        {"jp2.j2k", Head({0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}), FORMAT_JP2, FORMAT_J2K},
        {"empty.tif", {}, FORMAT_TIFF, FORMAT_TIFF},
    };
    for (const auto& c : cases) {
        const std::string path = tree_.BinaryFile(c.name, c.bytes);
        EXPECT_EQ(DetectImageFormat(path, true), c.sniffed) << c.name;
        EXPECT_EQ(DetectImageFormat(path, false), c.named) << c.name;
    }
    // A folder named like a page is judged by its name when it cannot be read.
    fs::create_directory(Path("folder.png"));
    EXPECT_EQ(DetectImageFormat(Path("folder.png"), true), FORMAT_PNG);
}

TEST_F(FormatRegistry, LoadSetsTheGreyFlagFromTheFileDepth)
{
    test::BmpSpec mono;
    mono.width = 9;
    mono.height = 4;
    mono.bits = 1;
    mono.palette = {0x000000, 0xFFFFFF};
    mono.pixels.assign(4 * 4, 0x5A);
    test::BmpSpec eight = mono;
    eight.bits = 8;
    eight.palette.clear();
    for (uint32_t i = 0; i < 256; ++i)
        eight.palette.push_back(i * 0x010101);
    eight.pixels.assign(12 * 4, 0x80);
    const struct {
        const char* name;
        test::BmpSpec layout;
        int grey;
    } cases[] = {{"mono.bmp", mono, 1}, {"grey8.bmp", eight, 0}};
    for (const auto& c : cases) {
        const std::string path = tree_.BinaryFile(c.name, test::BuildBmp(c.layout));
        CDibImage page;
        int grey = -1;
        std::string reason;
        ASSERT_EQ(LoadImageFile(path, page, grey, &reason), 1) << c.name << ": " << reason;
        EXPECT_EQ(grey, c.grey) << c.name;
        EXPECT_EQ(page.BitCount(), 24);
        EXPECT_EQ(page.Width(), 9);
        EXPECT_EQ(page.Height(), 4);
    }
}

TEST_F(FormatRegistry, FailedLoadLeavesPageAndFlagAlone)
{
    test::BmpSpec huge;
    huge.width = 70000;
    huge.height = 70000;
    const struct {
        std::string path;
        const char* reason;  // part of the reason, "" for any
    } cases[] = {
        {tree_.BinaryFile("notes.txt", {'h', 'e', 'l', 'l', 'o'}), "not a page"},
        {Path("missing.png"), ""},
        {tree_.BinaryFile("garbage.tif", Head({'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F})), ""},
        {tree_.BinaryFile("big.bmp", test::BuildBmp(huge)), "too large"},
        {tree_.BinaryFile("empty.jpg", {}), ""},
    };
    for (const auto& c : cases) {
        CDibImage page = test::Gradient(5, 3);
        const CDibImage before = page;
        int grey = 7;
        std::string reason;
        EXPECT_EQ(LoadImageFile(c.path, page, grey, &reason), 0) << c.path;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.path << ": " << reason;
        EXPECT_EQ(grey, 7) << c.path;
        EXPECT_TRUE(test::SamePixels(page, before)) << c.path;
    }
}

TEST_F(FormatRegistry, SavingToAnExtensionWithoutWriterShowsTheMessage)
{
    for (const char* name : {"out.gif", "out.ufo", "out.wmf", "out.emf", "out.j2k", "out.jpc", "out", "out.jpe"}) {
        messages_.clear();
        CDibImage page = test::Gradient(4, 4);
        EXPECT_EQ(SaveImageFile(Path(name), page, 0, 70, 300), 0) << name;
        ASSERT_EQ(messages_.size(), 1u) << name;
        EXPECT_EQ(messages_[0], "抱歉，保存的文件名只能以jpg、jp2、png、bmp或tif为扩展名，请更正。");
        EXPECT_FALSE(fs::exists(Path(name))) << name;
    }
    // An empty page writes nothing and says nothing, whatever the name.
    messages_.clear();
    CDibImage empty;
    EXPECT_EQ(SaveImageFile(Path("out.gif"), empty, 0, 70, 300), 0);
    EXPECT_EQ(SaveImageFile(Path("out.bmp"), empty, 0, 70, 300), 0);
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(fs::exists(Path("out.bmp")));
}

// Grey BMPs become 8-bit palette files; colour ones stay 24-bit with the
// truncated pixels per metre of ClampDpi.
TEST_F(FormatRegistry, BmpSavesGreyAsEightBit)
{
    const struct {
        int grey;
        int dpi;
        int bits;
        int ppm;
    } cases[] = {{1, 300, 8, 11811}, {0, 300, 24, 11811}, {0, 72, 24, 3779}, {1, 0, 8, 3780}, {1, 72, 8, 2835}};
    for (const auto& c : cases) {
        CDibImage page = test::Gradient(6, 5);
        const std::string path = Path("page.bmp");
        ASSERT_EQ(SaveImageFile(path, page, c.grey, 70, c.dpi), 1);
        const std::vector<uint8_t> f = ReadBytes(path);
        ASSERT_GT(f.size(), 54u);
        EXPECT_EQ(ReadLe16(f.data() + 28), c.bits) << c.grey << " " << c.dpi;
        EXPECT_EQ(static_cast<int>(ReadLe32(f.data() + 38)), c.ppm) << c.grey << " " << c.dpi;
        EXPECT_EQ(static_cast<int>(ReadLe32(f.data() + 42)), c.ppm) << c.grey << " " << c.dpi;
        if (c.bits == 8)
            for (int i = 0; i < 256; ++i) {
                const uint8_t* e = f.data() + 54 + 4 * i;
                ASSERT_TRUE(e[0] == i && e[1] == i && e[2] == i) << i;
            }
    }
}

TEST_F(FormatRegistry, ReducedColoursNeedAPaletteFormat)
{
    for (const char* name : {"out.jpg", "out.jp2", "out.gif", "out"}) {
        messages_.clear();
        CDibImage page = test::Gradient(8, 8);
        std::string reason;
        EXPECT_EQ(ReduceColoursAndSave(page, 1, 4, 16, Path(name), 300, &reason), 0) << name;
        EXPECT_FALSE(reason.empty());
        EXPECT_TRUE(messages_.empty()) << name;  // the callers report
        EXPECT_FALSE(fs::exists(Path(name))) << name;
    }
    // 16 grey levels as a 4-bit BMP at the rounded resolution.
    CDibImage page = test::Gradient(8, 8);
    ASSERT_EQ(ReduceColoursAndSave(page, 1, 4, 16, Path("out.BMP"), 600), 1);
    const std::vector<uint8_t> f = ReadBytes(Path("out.BMP"));
    ASSERT_GT(f.size(), 54u);
    EXPECT_EQ(ReadLe16(f.data() + 28), 4);
    EXPECT_EQ(ReadLe32(f.data() + 38), 23622u);
}

// ---- the table ----

// The pages below are 64 x 48 at least: smaller ones leave the JPEG 2000
// writer's default byte budget (rate 15) no room for its headers.

// The extension tokens of ImagePatterns(): ".jpg", ".jpeg", ...
std::vector<std::string> PatternExtensions()
{
    std::vector<std::string> exts;
    const std::string& patterns = ImagePatterns();
    size_t at = 0;
    while (at <= patterns.size()) {
        const size_t end = std::min(patterns.find(';', at), patterns.size());
        const std::string token = patterns.substr(at, end - at);
        EXPECT_EQ(token.substr(0, 2), "*.") << token;
        exts.push_back(token.substr(1));
        at = end + 1;
    }
    return exts;
}

// A row added with an extension another row has, without a dot, or missing
// from the listed patterns would go unnoticed by the fixed cases above.
TEST(FormatTable, EveryExtensionNamesItsOwnRowAndIsListed)
{
    std::set<std::string> seen;
    std::vector<std::string> expectedPatterns;
    std::set<int> codes;
    for (const FormatRow& row : FormatTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(codes.insert(row.code).second);
        EXPECT_NE(row.code, FORMAT_UNKNOWN);
        EXPECT_STREQ(FormatName(row.code), row.name);
        EXPECT_EQ(FindFormat(row.code), &row);
        EXPECT_NE(row.decode, nullptr);
        ASSERT_FALSE(row.extensions[0].empty());
        for (std::string_view e : row.extensions) {
            if (e.empty())
                continue;
            const std::string ext(e);
            EXPECT_EQ(ext[0], '.');
            EXPECT_TRUE(seen.insert(ext).second) << ext << " names two rows";
            std::string upper = ext;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(DetectFormatFromExtension("some/page" + ext), row.code) << ext;
            EXPECT_EQ(DetectFormatFromExtension("PAGE" + upper), row.code) << upper;
            EXPECT_TRUE(IsImageExtension(upper)) << upper;
            expectedPatterns.push_back(ext);
        }
        if (!row.alsoListed.empty()) {
            const std::string ext(row.alsoListed);
            EXPECT_TRUE(seen.insert(ext).second) << ext;
            EXPECT_EQ(DetectFormatFromExtension("page" + ext), FORMAT_UNKNOWN) << ext;
            EXPECT_TRUE(IsImageExtension(ext)) << ext;
            expectedPatterns.push_back(ext);
        }
    }
    EXPECT_EQ(PatternExtensions(), expectedPatterns);
    EXPECT_EQ(FindFormat(FORMAT_UNKNOWN), nullptr);
    EXPECT_EQ(FindFormat(99), nullptr);
    EXPECT_STREQ(FormatName(99), "FORMAT_UNKNOWN");
}

// Each row's leading bytes, alone in a 16-byte file with a name that names
// nothing, pick that row: no earlier row's test takes them first.
TEST_F(FormatRegistry, EveryRowIsSniffedFromItsOwnMagicInATinyFile)
{
    int rowsWithMagic = 0;
    for (const FormatRow& row : FormatTable()) {
        for (const FormatMagic& m : row.magic) {
            if (m.bytes.empty())
                continue;
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(m.offset));
            ASSERT_LE(m.offset + m.bytes.size(), 16u);
            std::vector<uint8_t> head(16, 'x');
            std::copy(m.bytes.begin(), m.bytes.end(), head.begin() + static_cast<std::ptrdiff_t>(m.offset));
            const std::string path = tree_.BinaryFile("tiny.bin", head);
            EXPECT_EQ(DetectImageFormat(path, true), row.code);
            CDibImage page;
            int grey = 0, format = -1;
            static_cast<void>(LoadImageFile(path, page, grey, nullptr, &format));  // the format counts, not the page
            EXPECT_EQ(format, row.code);
            ++rowsWithMagic;
        }
    }
    EXPECT_GE(rowsWithMagic, 9);
}

// Whatever the format, writing under each of its extensions and reading back
// finds that format again (from the content), and the formats without a
// writer or a palette writer refuse as their rows say.
TEST_F(FormatRegistry, EveryRowWritesWhatItReadsBack)
{
    for (const FormatRow& row : FormatTable()) {
        for (std::string_view e : row.extensions) {
            if (e.empty())
                continue;
            const std::string name = "page" + std::string(e);
            SCOPED_TRACE(name);
            messages_.clear();
            CDibImage page = test::Gradient(64, 48);
            const int saved = SaveImageFile(Path(name), page, 0, 90, 300);
            EXPECT_EQ(saved, row.write ? 1 : 0);
            EXPECT_EQ(messages_.size(), row.write ? 0u : 1u);
            EXPECT_EQ(FormatCanBeSaved(row.code), row.write != nullptr);
            if (saved) {
                CDibImage back;
                int grey = -1, format = -1;
                ASSERT_EQ(LoadImageFile(Path(name), back, grey, nullptr, &format), 1);
                EXPECT_EQ(format, row.code);
                EXPECT_EQ(back.Width(), 64);
                EXPECT_EQ(back.Height(), 48);
            }
            fs::remove(Path(name));

            CDibImage toReduce = test::Gradient(64, 48);
            std::string reason;
            const int reduced = ReduceColoursAndSave(toReduce, 0, 4, 16, Path(name), 300, &reason);
            EXPECT_EQ(reduced, row.writePalette ? 1 : 0);
            EXPECT_EQ(FormatHasPaletteWriter(row.code), row.writePalette != nullptr);
            if (reduced) {
                CDibImage back;
                int grey = -1, format = -1;
                ASSERT_EQ(LoadImageFile(Path(name), back, grey, nullptr, &format), 1);
                EXPECT_EQ(format, row.code);
            } else {
                EXPECT_EQ(reason, "reduced colours need a BMP, PNG or TIFF name");
            }
            fs::remove(Path(name));
        }
    }
}

// The one road in: the file's content picks the row even when its name says
// otherwise, and the page is the one the right name gives.
TEST_F(FormatRegistry, LoadingFollowsTheContentOverTheName)
{
    const struct {
        const char* written;
        const char* renamed;
        int format;
    } cases[] = {
        {"a.png", "a.jpg", FORMAT_PNG},  {"b.jpg", "b.png", FORMAT_JPEG}, {"c.bmp", "c.tif", FORMAT_BMP},
        {"d.tif", "d.gif", FORMAT_TIFF}, {"e.jp2", "e.j2k", FORMAT_JP2},  {"f.png", "f", FORMAT_PNG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renamed);
        CDibImage page = test::Gradient(64, 48);
        ASSERT_EQ(SaveImageFile(Path(c.written), page, 0, 90, 300), 1);
        CDibImage expected;
        int expectedGrey = -1;
        ASSERT_EQ(LoadImageFile(Path(c.written), expected, expectedGrey), 1);
        fs::rename(Path(c.written), Path(c.renamed));
        CDibImage got;
        int grey = -1, format = -1;
        ASSERT_EQ(LoadImageFile(Path(c.renamed), got, grey, nullptr, &format), 1);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(grey, expectedGrey);
        EXPECT_TRUE(test::SamePixels(got, expected));
    }
}

// Counts the times `path` is opened while `action` runs. Closings are watched
// too: inotify merges an event into an identical one still unread, so two
// openings in a row would otherwise count as one.
int OpensDuring(const std::string& path, const std::function<void()>& action)
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return -1;
    const int wd = inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_CLOSE);
    if (wd < 0) {
        ::close(fd);
        return -1;
    }
    action();
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->wd == wd && (e->mask & IN_OPEN))
                ++opens;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    ::close(fd);
    return opens;
}

// A page is opened (and mapped) once per read, whether it reads or not:
// no separate opening to look at its first bytes.
TEST_F(FormatRegistry, EachReadOpensTheFileOnce)
{
    std::vector<std::string> paths;
    for (const char* name : {"p.jpg", "p.bmp", "p.png", "p.tif", "p.jp2"}) {
        CDibImage page = test::Gradient(64, 48);
        ASSERT_EQ(SaveImageFile(Path(name), page, 0, 90, 300), 1) << name;
        paths.push_back(Path(name));
    }
    paths.push_back(tree_.BinaryFile("broken.gif", std::vector<uint8_t>(100, 'G')));
    paths.push_back(tree_.BinaryFile("notes.txt", {'h', 'e', 'l', 'l', 'o'}));
    paths.push_back(tree_.BinaryFile("short.png", {0x89, 'P', 'N', 'G'}));
    for (const std::string& path : paths) {
        CDibImage page;
        int grey = 0;
        EXPECT_EQ(OpensDuring(path, [&] { static_cast<void>(LoadImageFile(path, page, grey)); }), 1) << path;
    }
    CDibImage page;
    EXPECT_EQ(OpensDuring(Path("p.bmp"), [&] { static_cast<void>(LoadBmp(page, Path("p.bmp"))); }), 1);
}

// The same failure gives the same reason whichever reader the name points
// at; LoadBmp, which reads by the same road, too.
TEST_F(FormatRegistry, ReadFailuresGiveOneReasonForEveryFormat)
{
    std::vector<std::string> names = {"page.txt", "page"};
    for (const FormatRow& row : FormatTable())
        names.push_back("page" + std::string(row.extensions[0]));
    for (const std::string& name : names) {
        fs::create_directory(Path("folder" + name));
        tree_.BinaryFile("empty" + name, {});
        const std::string fifo = Path("fifo" + name);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const struct {
            std::string path;
            const char* reason;
        } cases[] = {
            {Path("missing" + name), "cannot open"},
            {Path("empty" + name), "empty"},
            {Path("folder" + name), "not a file"},
            {fifo, "not a file"},
        };
        for (const auto& c : cases) {
            CDibImage page = test::Gradient(3, 2);
            int grey = 7;
            std::string reason;
            EXPECT_EQ(LoadImageFile(c.path, page, grey, &reason), 0) << c.path;
            EXPECT_EQ(reason, c.reason) << c.path;
            EXPECT_EQ(grey, 7);
            reason.clear();
            EXPECT_EQ(LoadBmp(page, c.path, nullptr, &reason), 0) << c.path;
            EXPECT_EQ(reason, c.reason) << c.path;
        }
    }
}

// Bytes already in memory (an archive entry, say) read as the file would.
TEST_F(FormatRegistry, BytesInMemoryReadAsTheirFileWould)
{
    for (const char* name : {"m.jpg", "m.bmp", "m.png", "m.tif", "m.jp2"}) {
        SCOPED_TRACE(name);
        CDibImage page = test::Random(64, 48, 3);
        ASSERT_EQ(SaveImageFile(Path(name), page, 0, 90, 300), 1);
        CDibImage fromFile;
        int fileGrey = -1, fileFormat = -1;
        ASSERT_EQ(LoadImageFile(Path(name), fromFile, fileGrey, nullptr, &fileFormat), 1);
        const std::vector<uint8_t> bytes = ReadBytes(Path(name));
        for (const char* entryName : {name, "inside/archive/entry", "entry.gif"}) {
            CDibImage fromBytes;
            int grey = -1, format = -1;
            ASSERT_EQ(LoadImageBytes(bytes.data(), bytes.size(), entryName, fromBytes, grey, nullptr, &format), 1)
                << entryName;
            EXPECT_EQ(format, fileFormat) << entryName;
            EXPECT_EQ(grey, fileGrey) << entryName;
            EXPECT_TRUE(test::SamePixels(fromBytes, fromFile)) << entryName;
        }
    }
    // Without leading bytes to go by, the name decides.
    const std::vector<uint8_t> zeros(32, 0);
    CDibImage page;
    int grey = 0, format = -1;
    std::string reason;
    EXPECT_EQ(LoadImageBytes(zeros.data(), zeros.size(), "scan.UFO", page, grey, &reason, &format), 0);
    EXPECT_EQ(format, FORMAT_UFO);
    EXPECT_EQ(LoadImageBytes(zeros.data(), zeros.size(), "scan.zip", page, grey, &reason), 0);
    EXPECT_EQ(reason, "not a page file");
}

// The size read from the headers alone is the decoded page's, for every
// seed of the readers' fuzz corpora that decodes; every cut of a seed is
// measured safely (never a size of nothing).
TEST(FormatMeasure, HeadersGiveTheDecodedSize)
{
    const fs::path corpus = fs::path(TINTORA_TEST_DATA).parent_path().parent_path() / "fuzz" / "corpus";
    int decoded = 0;
    for (const char* target : {"read_jpeg", "read_ufo", "read_gif", "read_bmp", "read_png", "read_tiff", "read_jp2",
                               "read_webp", "read_wmf", "read_emf", "read_avif", "read_heif", "jxl_reader"}) {
        for (const auto& entry : fs::directory_iterator(corpus / target)) {
            const std::string name = entry.path().string();
            SCOPED_TRACE(name);
            const std::vector<uint8_t> bytes = ReadBytes(entry.path());
            for (size_t cut : {size_t{0}, size_t{1}, size_t{12}, size_t{30}, bytes.size() / 2}) {
                int w = -1, h = -1;
                if (cut < bytes.size() && ReadImageSizeBytes(bytes.data(), cut, name, w, h)) {
                    EXPECT_TRUE(w > 0 && h > 0) << "cut at " << cut;
                }
            }
            CDibImage page;
            int grey = 0;
            if (!LoadImageBytes(bytes.data(), bytes.size(), name, page, grey))
                continue;
            ++decoded;
            int w = 0, h = 0;
            ASSERT_EQ(ReadImageSizeBytes(bytes.data(), bytes.size(), name, w, h), 1);
            EXPECT_EQ(w, page.Width());
            EXPECT_EQ(h, page.Height());
        }
    }
    EXPECT_GT(decoded, 50);
}

// A file is measured from its headers: a wide JPEG 2000 and UFO page too
// (the formats other readers do not know).
TEST_F(FormatRegistry, FilesAreMeasuredFromTheirHeaders)
{
    for (const char* name : {"wide.jp2", "wide.jpg", "wide.png", "wide.tif", "wide.bmp"}) {
        SCOPED_TRACE(name);
        CDibImage page = test::Gradient(61, 37);
        ASSERT_EQ(SaveImageFile(Path(name), page, 0, 90, 300), 1);
        int w = 0, h = 0;
        ASSERT_EQ(ReadImageSize(Path(name), w, h), 1);
        EXPECT_EQ(w, 61);
        EXPECT_EQ(h, 37);
    }
    // A UFO page is a JPEG with its first ten bytes replaced.
    std::vector<uint8_t> ufo = ReadBytes(Path("wide.jpg"));
    std::fill(ufo.begin(), ufo.begin() + 10, uint8_t{0});
    ASSERT_TRUE(test::WriteBytes(Path("wide.ufo"), ufo));
    int w = 0, h = 0;
    ASSERT_EQ(ReadImageSize(Path("wide.ufo"), w, h), 1);
    EXPECT_EQ(w, 61);
    EXPECT_EQ(h, 37);
    EXPECT_EQ(ReadImageSize(Path("missing.jpg"), w, h), 0);
}

}  // namespace
}  // namespace tintora
