#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "formats/format_registry.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;

class FormatRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/format_registry_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        SetFormatMessageSink([this](const std::string& text) { messages_.push_back(text); });
    }
    void TearDown() override
    {
        SetFormatMessageSink(nullptr);
        fs::remove_all(dir_);
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::vector<uint8_t> Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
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

TEST(FormatDetect, ExtensionTable)
{
    const struct {
        const char* path;
        int code;
    } cases[] = {
        {"a.jpg", FORMAT_JPEG},   {"A.JPG", FORMAT_JPEG},       {"b.Jpeg", FORMAT_JPEG},  {"c.jpe", FORMAT_UNKNOWN},
        {"d.gif", FORMAT_GIF},    {"e.ufo", FORMAT_UFO},        {"f.bmp", FORMAT_BMP},    {"g.DIB", FORMAT_BMP},
        {"h.png", FORMAT_PNG},    {"i.tif", FORMAT_TIFF},       {"j.tiff", FORMAT_TIFF},  {"k.wmf", FORMAT_METAFILE},
        {"l.EMF", FORMAT_METAFILE}, {"m.jp2", FORMAT_JP2},      {"n.j2c", FORMAT_JP2},    {"o.j2k", FORMAT_J2K},
        {"p.jpc", FORMAT_J2K},    {"q.webp", FORMAT_WEBP},      {"noext", FORMAT_UNKNOWN}, {"dir.jpg/file", FORMAT_UNKNOWN},
        {"x.tar.png", FORMAT_PNG}, {"trailing.", FORMAT_UNKNOWN}, {"/p/.png", FORMAT_PNG}, {"y.pngx", FORMAT_UNKNOWN},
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
        {"fake.gif", Head({'I', 'I', 0, 0}), FORMAT_TIFF, FORMAT_GIF},
        {"short.png", {0xFF, 0xD8, 0xFF}, FORMAT_PNG, FORMAT_PNG},  // under 16 bytes: the name decides
        {"jp2.j2k", Head({0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}), FORMAT_JP2, FORMAT_J2K},
        {"empty.tif", {}, FORMAT_TIFF, FORMAT_TIFF},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.name, c.bytes);
        EXPECT_EQ(DetectImageFormat(path, true), c.sniffed) << c.name;
        EXPECT_EQ(DetectImageFormat(path, false), c.named) << c.name;
    }
    // A folder named like a page is judged by its name when it cannot be read.
    fs::create_directory(dir_ / "folder.png");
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
        const std::string path = Write(c.name, test::BuildBmp(c.layout));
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
        {Write("notes.txt", {'h', 'e', 'l', 'l', 'o'}), "not a page"},
        {Path("missing.png"), ""},
        {Write("garbage.tif", Head({'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F})), ""},
        {Write("big.bmp", test::BuildBmp(huge)), "too large"},
        {Write("empty.jpg", {}), ""},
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
    for (const char* name : {"out.gif", "out.ufo", "out.wmf", "out.emf", "out.j2k", "out.jpc", "out.webp", "out",
                             "out.jpe"}) {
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
        const std::vector<uint8_t> f = Read(path);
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
    const std::vector<uint8_t> f = Read(Path("out.BMP"));
    ASSERT_GT(f.size(), 54u);
    EXPECT_EQ(ReadLe16(f.data() + 28), 4);
    EXPECT_EQ(ReadLe32(f.data() + 38), 23622u);
}

}  // namespace
}  // namespace tintora
