/*
 * Checks SaveEnhancedPage and CheckSavePath. Each SavePage test sets the colour mode and DPI in a
 * CParaBlock, saves one fixed random page to a BMP in a temporary folder, and reads back the raw
 * header fields, palette and pixels. CheckSavePath is tested on its own: which extensions have a
 * writer, and which refuse a page with reduced colours.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/bmp.h"
#include "params/param_block.h"
#include "params/save_page.h"
#include "temp_folder_test.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;

class SavePage : public test::TempFolderTest {
protected:
    std::vector<uint8_t> Save(const CParaBlock& p, int sourceGrey, int expectResult = 1)
    {
        // Works on a copy, so every save starts from the same page_ pixels. It removes the old
        // out.bmp first, so a save that writes nothing reads back as an empty vector.
        CDibImage page = page_;
        const std::string path = Path("out.bmp");
        fs::remove(path);
        std::string reason;
        EXPECT_EQ(SaveEnhancedPage(path, page, p, sourceGrey, &reason), expectResult) << reason;
        return test::ReadBytes(path);
    }

    CDibImage page_ = test::Random(19, 7, 77);
};

// These read header fields straight from the BMP layout: 14 bytes of file header, then the info
// header. Within it, the bit count is at +14, horizontal pixels per metre at +24 and colours used
// at +32.
int FileBits(const std::vector<uint8_t>& f)
{
    return f.size() > 30 ? ReadLe16(f.data() + 14 + 14) : 0;
}
int FileColours(const std::vector<uint8_t>& f)
{
    return static_cast<int>(ReadLe32(f.data() + 14 + 32));
}
int FilePpm(const std::vector<uint8_t>& f)
{
    return static_cast<int>(ReadLe32(f.data() + 14 + 24));
}

TEST_F(SavePage, ColourModeDecidesTheFile)
{
    struct Case {
        int mode;
        int sourceGrey;
        int bits;  // 0: no file
        bool greyTable;
    };
    const Case cases[] = {
        {0, 1, 24, false},  {1, 0, 8, true},   {2, 1, 8, true},        {2, 0, 24, false}, {3, 0, 8, false},
        {4, 0, 4, true},    {7, 0, 1, true},   {11, 0, 4, false},      {14, 0, 1, false}, {17, 0, 8, true},
        {-1, 1, 24, false}, {18, 1, 0, false}, {INT_MAX, 0, 0, false},
    };
    for (const Case& c : cases) {
        CParaBlock p;
        p.SetValue(ParamIndex::GreyScale, c.mode);
        const std::vector<uint8_t> f = Save(p, c.sourceGrey);
        if (!c.bits) {
            EXPECT_TRUE(f.empty()) << c.mode;
            continue;
        }
        ASSERT_FALSE(f.empty()) << c.mode;
        EXPECT_EQ(FileBits(f), c.bits) << c.mode;
        if (c.bits <= 8) {
            // Zero colours used means a full table of 2^bits entries, for example 16 for a 4-bit
            // file. Each entry is blue, green, red and a spare byte, and the table starts at 54
            // (14 + 40).
            const int n = FileColours(f) ? FileColours(f) : 1 << c.bits;
            bool grey = true;
            for (int i = 0; i < n; ++i) {
                const uint8_t* e = f.data() + 54 + 4 * i;
                grey = grey && e[0] == e[1] && e[1] == e[2];
            }
            EXPECT_EQ(grey, c.greyTable) << c.mode;
        }
    }
}

// 24-bit files take ClampDpi's truncated pixels per metre; palette files
// round, from the DPI already brought into 80..1000.
TEST_F(SavePage, ResolutionOfColourAndPaletteFiles)
{
    struct Case {
        int dpi;
        int colourPpm;
        int palettePpm;
    };
    // Pixels per metre is DPI / 0.0254. For 80 that is 3149.6, so 3149 truncated and 3150 rounded.
    // 1500 gives the 1000 DPI figure, 39370. 72 and below give the 96 DPI figure, 3779.5.
    const Case cases[] = {
        {300, 11811, 11811}, {50, 3779, 3780},     {0, 3779, 3780},  {-7, 3779, 3780},
        {80, 3149, 3150},    {1500, 39370, 39370}, {72, 3779, 3780},
    };
    for (const Case& c : cases) {
        CParaBlock p;
        p.SetValue(ParamIndex::DPI, c.dpi);
        p.SetValue(ParamIndex::GreyScale, 0);
        EXPECT_EQ(FilePpm(Save(p, 0)), c.colourPpm) << c.dpi;
        p.SetValue(ParamIndex::GreyScale, 5);
        EXPECT_EQ(FilePpm(Save(p, 0)), c.palettePpm) << c.dpi;
        // With a grey source, mode 2 keeps the page grey and writes 8 bits, as in the
        // ColourModeDecidesTheFile table.
        p.SetValue(ParamIndex::GreyScale, 2);  // kept grey: written as a palette file
        EXPECT_EQ(FilePpm(Save(p, 1)), c.palettePpm) << c.dpi;
    }
}

TEST_F(SavePage, GreyFileHoldsTheGreyOfThePage)
{
    CParaBlock p;
    p.SetValue(ParamIndex::GreyScale, 1);
    Save(p, 0);
    // The written file is widened to 24 bits so its pixels can be compared with the page turned
    // grey in memory.
    CDibImage written, expected = page_;
    ASSERT_EQ(LoadBmp(written, Path("out.bmp")), 1);
    ASSERT_EQ(written.ConvertTo24(), 1);
    expected.ToGrey();
    EXPECT_TRUE(test::SamePixels(written, expected));
}

TEST_F(SavePage, EmptyPagesAndUnwritablePathsFail)
{
    CParaBlock p;
    CDibImage empty;
    std::string reason;
    EXPECT_EQ(SaveEnhancedPage(Path("e.bmp"), empty, p, 0, &reason), 0);
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(fs::exists(Path("e.bmp")));
    CDibImage page = page_;
    EXPECT_EQ(SaveEnhancedPage(Path("missing/x.bmp"), page, p, 0, &reason), 0);
    // An extension without a writer fails before any file is created.
    EXPECT_EQ(SaveEnhancedPage(Path("x.gif"), page, p, 0, &reason), 0);
    EXPECT_FALSE(fs::exists(Path("x.gif")));
}

TEST(SavePathCheck, ExtensionsAndReducedColours)
{
    struct Case {
        const char* path;
        int mode;
        SavePathCheck result;
    };
    // Extensions match in any case, and only on the last path part: dir.bmp/noext has none. Some
    // formats accept modes 0 and 1 but turn away reduced modes such as 3, 7 and 14.
    const Case cases[] = {
        {"a.bmp", 0, SavePathCheck::Ok},
        {"a.BMP", 4, SavePathCheck::Ok},
        {"dir.x/a.Dib", 17, SavePathCheck::Ok},
        {"a.gif", 0, SavePathCheck::NoWriter},
        {"a.j2k", 0, SavePathCheck::NoWriter},
        {"a.webp", 0, SavePathCheck::Ok},
        {"a.JXL", 1, SavePathCheck::Ok},
        {"a.webp", 3, SavePathCheck::NeedsIndexedFormat},
        {"a.jxl", 7, SavePathCheck::NeedsIndexedFormat},
        {"a.jpe", 0, SavePathCheck::NoWriter},
        {"noext", 0, SavePathCheck::NoWriter},
        {"dir.bmp/noext", 0, SavePathCheck::NoWriter},
        {"a.jpg", 4, SavePathCheck::NeedsIndexedFormat},
        {"a.JPEG", 14, SavePathCheck::NeedsIndexedFormat},
        {"a.jp2", 3, SavePathCheck::NeedsIndexedFormat},
        {"a.j2c", 17, SavePathCheck::NeedsIndexedFormat},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(CheckSavePath(c.path, c.mode, message), c.result) << c.path;
        EXPECT_EQ(message.empty(), c.result == SavePathCheck::Ok) << c.path;
    }
    // The messages are fixed texts: one for an extension without a writer, one for reduced colours
    // in a format that cannot hold them.
    std::string message;
    CheckSavePath("a.gif", 0, message);
    EXPECT_EQ(message, "抱歉，保存的文件名只能以jpg、jp2、png、bmp或tif为扩展名，请更正。");
    CheckSavePath("a.jpg", 7, message);
    EXPECT_EQ(message, "抱歉，减色后的图像只能保存为PNG、BMP或TIFF格式，请重新选择。");
}

}  // namespace
}  // namespace tintora
