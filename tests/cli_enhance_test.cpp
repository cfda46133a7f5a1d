/*
 * Runs tintora-cli enhance as a child process on BMP pages written into a temporary tree. It
 * compares what the tool writes, byte for byte or pixel for pixel, with what the library gives
 * when called in this process with the same settings. SetUp skips each test when the tool is not
 * built beside the tests. The library side of the byte comparison sets the program-wide
 * CurrentParams and resets it after each case.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "cli_runner.h"
#include "file_bytes.h"
#include "formats/bmp.h"
#include "params/param_block.h"
#include "params/pipeline.h"
#include "params/save_page.h"
#include "scoped_state.h"
#include "temp_folder_test.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;

using Outcome = test::CliResult;
using test::CliPath;
using test::ReadBytes;

class CliEnhance : public test::TempFolderTest {
protected:
    void SetUp() override
    {
        cli_ = CliPath();
        if (!fs::exists(cli_))
            GTEST_SKIP() << "tintora-cli is not built beside the tests";
    }

    Outcome Run(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"enhance"};
        all.insert(all.end(), args.begin(), args.end());
        // The named-set file of a --preset must come from our own folder.
        return test::RunCli(all, tree_.Root(), {}, tree_.Root());
    }

    // Writes a seeded random colour page as a BMP and returns its full path. EXPECT is used here
    // because gtest's ASSERT macros need a function returning void.
    std::string WriteColourPage(const std::string& name, int w, int h, uint32_t seed)
    {
        CDibImage page = test::Random(w, h, seed);
        EXPECT_EQ(SaveBmp(page, Path(name)), 1);
        return Path(name);
    }

    fs::path cli_;
    const test::ScopedParams params_;
};

// Parses only the BMP header. Like WriteColourPage, it uses EXPECT because it returns a value.
BmpInfo InfoOf(const std::vector<uint8_t>& file)
{
    BmpInfo info;
    EXPECT_TRUE(ReadBmpInfo(file.data(), file.size(), info));
    return info;
}

// Reads the horizontal pixels per metre, little-endian, from the 14-byte file header plus offset
// 24 of the info header. For example, 300 DPI gives 11811 (300 / 0.0254).
int XPelsPerMeter(const std::vector<uint8_t>& file)
{
    return static_cast<int>(ReadLe32(file.data() + 14 + 24));
}

TEST_F(CliEnhance, DefaultSetWritesTheSamePixelsAt300Dpi)
{
    const std::string in = WriteColourPage("in.bmp", 17, 9, 3);
    const std::string out = Path("out.bmp");
    const Outcome o = Run({in, out});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<uint8_t> file = ReadBytes(out);
    EXPECT_EQ(InfoOf(file).bitCount, 24);
    EXPECT_EQ(XPelsPerMeter(file), 11811);
    CDibImage source, result;
    ASSERT_EQ(LoadBmp(source, in), 1);
    ASSERT_EQ(LoadBmp(result, out), 1);
    EXPECT_TRUE(test::SamePixels(source, result));
}

// The command gives exactly the file the library gives for the same set, and
// that file has the depth and resolution the colour mode and DPI call for.
TEST_F(CliEnhance, WritesWhatTheLibraryWritesForTheSameSet)
{
    struct Case {
        std::vector<std::string> sets;
        int bitCount;
        int ppm;
    };
    // Each case's sets go to the command line and to CurrentParams alike. 96 DPI is 3779.5 per
    // metre, so rounding gives 3780 and truncating gives 3779. The expected 39370 is 1000 DPI, so
    // a requested 1500 ends at 1000.
    const Case cases[] = {
        {{"Brightness=130", "Sharpen=2", "Resize=50"}, 24, 11811},
        {{"GreyScale=1"}, 8, 11811},           // 256 grey levels: an 8-bit grey file, DPI rounded
        {{"GreyScale=4", "DPI=50"}, 4, 3780},  // 50 becomes 96: rounded for palette files
        {{"DPI=50"}, 24, 3779},                // ...and truncated for 24-bit ones
        {{"GreyScale=3", "Contrast=140"}, 8, 11811},
        {{"GreyScale=14", "DPI=1500"}, 1, 39370},
        {{"GreyScale=7", "Rotate=2", "CroppingLeft_P=100"}, 1, 11811},
        {{"ResizeType=2", "Resize=170"}, 24, 11811},  // the CLI's set is the program-wide one
        {{"CroppingTop_P=100", "FillBlank=1", "Negate=1", "ChangeRGB=1"}, 24, 11811},
    };
    const std::string in = WriteColourPage("in.bmp", 41, 23, 8);
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& s : c.sets) {
            args.push_back("--set");
            args.push_back(s);
            const size_t eq = s.find('=');
            // Mirrors the setting in the library's set; the slot is dereferenced as found, so each
            // key listed must be a known parameter name.
            CurrentParams.SetValue(*ParamSlotByName(s.substr(0, eq)), std::stoi(s.substr(eq + 1)));
        }
        args.push_back(in);
        args.push_back(Path("cli.bmp"));
        const Outcome o = Run(args);
        ASSERT_EQ(o.status, 0) << c.sets[0] << ": " << o.err;

        CDibImage page;
        ASSERT_EQ(LoadBmp(page, in), 1);
        EnhancePage(CurrentParams, page);
        ASSERT_EQ(SaveEnhancedPage(Path("lib.bmp"), page, CurrentParams, 0), 1);
        // Reset before the next case so its sets do not pile onto this one's.
        CurrentParams.Reset();

        const std::vector<uint8_t> cli = ReadBytes(Path("cli.bmp"));
        EXPECT_EQ(cli, ReadBytes(Path("lib.bmp"))) << c.sets[0];
        EXPECT_EQ(InfoOf(cli).bitCount, c.bitCount) << c.sets[0];
        EXPECT_EQ(XPelsPerMeter(cli), c.ppm) << c.sets[0];
    }
}

// Colour mode 2 keeps a two-colour source grey; every other BMP source,
// 8-bit grey palettes included, is saved in colour.
TEST_F(CliEnhance, KeepModeFollowsTheSourcesGreyFlag)
{
    // At 1 bit and 10 pixels wide, each row holds 2 bytes of pixels padded to 4, so 3 rows take
    // the 12 bytes below.
    test::BmpSpec mono;
    mono.width = 10;
    mono.height = 3;
    mono.bits = 1;
    mono.palette = {0x000000, 0xFFFFFF};
    mono.pixels = {0xA5, 0x40, 0, 0, 0x0F, 0xC0, 0, 0, 0xFF, 0x00, 0, 0};
    test::BmpSpec grey8;
    grey8.width = 4;
    grey8.height = 2;
    grey8.bits = 8;
    // Equal R, G and B at each index, so the 8-bit palette is a ramp of 256 greys.
    for (uint32_t i = 0; i < 256; ++i)
        grey8.palette.push_back(i * 0x010101);
    grey8.pixels = {0, 60, 120, 250, 30, 90, 200, 255};

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int bitCount;
    };
    const Case cases[] = {
        {"mono.bmp", test::BuildBmp(mono), 8},
        {"grey8.bmp", test::BuildBmp(grey8), 24},
    };
    for (const Case& c : cases) {
        const std::string in = tree_.BinaryFile(c.name, c.file);
        const Outcome o = Run({"--set", "Brightness=120", in, Path("out.bmp")});
        ASSERT_EQ(o.status, 0) << o.err;
        const std::vector<uint8_t> out = ReadBytes(Path("out.bmp"));
        EXPECT_EQ(InfoOf(out).bitCount, c.bitCount) << c.name;

        // Both sides go through ConvertTo24, so the pixels compare whatever depth was saved.
        CDibImage expected, result;
        ASSERT_EQ(LoadBmp(expected, in), 1);
        ASSERT_EQ(expected.ConvertTo24(), 1);
        CParaBlock p;
        p.SetValue(ParamIndex::Brightness, 120);
        EnhancePage(p, expected);
        ASSERT_EQ(LoadBmp(result, Path("out.bmp")), 1);
        ASSERT_EQ(result.ConvertTo24(), 1);
        EXPECT_TRUE(test::SamePixels(result, expected)) << c.name;
    }
}

TEST_F(CliEnhance, FitTurnsThenFitsThenEnhancesWithoutResizing)
{
    // Rotate=1 turns the 400 × 200 page to 200 × 400. For a 100 × 50 area, 50 / 400 is the smaller
    // scale, giving 25 × 50. Resize=50 is not applied, so the expected page is turned, sized to
    // exactly 25 × 50 and then gamma-adjusted, in that order.
    const std::string in = WriteColourPage("wide.bmp", 400, 200, 4);
    const Outcome o =
        Run({"--set", "Rotate=1", "--set", "Resize=50", "--set", "Gamma=80", "--fit", "101x51", in, Path("fit.bmp")});
    ASSERT_EQ(o.status, 0) << o.err;
    CDibImage result;
    ASSERT_EQ(LoadBmp(result, Path("fit.bmp")), 1);
    // Turned to 200 x 400, then the height limits in a 100 x 50 area.
    EXPECT_EQ(result.Width(), 25);
    EXPECT_EQ(result.Height(), 50);

    CDibImage expected;
    ASSERT_EQ(LoadBmp(expected, in), 1);
    ASSERT_EQ(expected.Rotate(0), 1);
    ASSERT_EQ(expected.ResizeTo(25, 50), 1);
    ASSERT_EQ(expected.AdjustGamma(80), 1);
    EXPECT_TRUE(test::SamePixels(result, expected));
}

TEST_F(CliEnhance, RefusalsAndFailures)
{
    // cut.bmp loses its last 20 bytes, and big.bmp has a header claiming 70000 × 70000 pixels.
    const std::string in = WriteColourPage("in.bmp", 8, 8, 1);
    std::vector<uint8_t> truncated = ReadBytes(in);
    truncated.resize(truncated.size() - 20);
    test::BmpSpec huge;
    huge.width = 70000;
    huge.height = 70000;
    const std::string cut = tree_.BinaryFile("cut.bmp", truncated);
    const std::string big = tree_.BinaryFile("big.bmp", test::BuildBmp(huge));
    const std::string text = tree_.BinaryFile("notes.txt", {'h', 'e', 'l', 'l', 'o'});
    const std::string out = Path("out.bmp");

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;  // part of stderr
    };
    // Status 2 marks usage errors and refusals; status 1 marks a file that could not be read or
    // written. An empty message matches any stderr, so those cases check the status only.
    const Case cases[] = {
        {{}, 2, "用法："},
        {{in}, 2, "用法："},
        {{in, out, Path("third.bmp")}, 2, "用法："},
        {{in, Path("out.gif")}, 2, "抱歉，保存的文件名只能以jpg、jp2、png、bmp或tif为扩展名，请更正。"},
        {{in, Path("noextension")}, 2, "抱歉，保存的文件名只能以jpg、jp2、png、bmp或tif为扩展名，请更正。"},
        {{"--set", "GreyScale=4", in, Path("out.jpg")},
         2,
         "抱歉，减色后的图像只能保存为PNG、BMP或TIFF格式，请重新选择。"},
        {{"--fit", "0x50", in, out}, 2, "--fit"},
        {{"--fit", "640", in, out}, 2, "--fit"},
        {{"--fit", "64x-5", in, out}, 2, "--fit"},
        {{in, out, "--fit"}, 2, "--fit"},
        {{"--set", "Nope=1", in, out}, 2, ""},
        {{"--set", "Brightness=abc", in, out}, 2, ""},
        {{"--frobnicate", in, out}, 2, "--frobnicate"},
        {{text, out}, 1, "notes.txt"},
        {{Path("missing.bmp"), out}, 1, "missing.bmp"},
        {{cut, out}, 1, "truncated"},
        {{big, out}, 1, "too large"},
        {{in, Path("no/such/folder/out.bmp")}, 1, "文件存盘失败。"},
    };
    for (const Case& c : cases) {
        const Outcome o = Run(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(o.status, c.status) << what << "\n" << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << what << "\n" << o.err;
        // No case may leave an output file, not even under a rejected name.
        EXPECT_FALSE(fs::exists(out)) << what;
        EXPECT_FALSE(fs::exists(Path("out.gif")));
        EXPECT_FALSE(fs::exists(Path("out.jpg")));
    }
    // Failed writes leave no temporary files behind.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tree_.Root()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"big.bmp", "cut.bmp", "in.bmp", "notes.txt"}));
}

// A preset loads as a named set does: missing keys take their missing values
// (GreyScale 1, so the page leaves grey), and --set overrides it afterwards.
TEST_F(CliEnhance, PresetThenSetsInOrder)
{
    // Tintora.ini in the tree root holds the named set; Run passes that folder so the tool reads
    // it from there.
    const std::string in = WriteColourPage("in.bmp", 12, 10, 6);
    const std::string ini = "[Comic]\nBrightness=150\n";
    tree_.BinaryFile("Tintora.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    const Outcome o = Run({"--preset", "Comic", "--set", "Contrast=80", in, Path("out.bmp")});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<uint8_t> out = ReadBytes(Path("out.bmp"));
    EXPECT_EQ(InfoOf(out).bitCount, 8);

    // The expected page follows the same order: grey first, then the preset's Brightness 150, then
    // the --set Contrast 80 applied after it.
    CDibImage expected, result;
    ASSERT_EQ(LoadBmp(expected, in), 1);
    expected.ToGrey();
    expected.AdjustBrightness(150);
    expected.AdjustContrast(80);
    ASSERT_EQ(LoadBmp(result, Path("out.bmp")), 1);
    ASSERT_EQ(result.ConvertTo24(), 1);
    EXPECT_TRUE(test::SamePixels(result, expected));

    // An unknown preset name is a usage error and writes nothing.
    EXPECT_EQ(Run({"--preset", "Absent", in, Path("out2.bmp")}).status, 2);
    EXPECT_FALSE(fs::exists(Path("out2.bmp")));
}

TEST_F(CliEnhance, ColourModesPastTheListWriteNothingAndSucceed)
{
    const std::string in = WriteColourPage("in.bmp", 5, 5, 2);
    // Colour mode 18 is past the list: the tool gives a notice on stderr and writes no file, yet
    // exits with status 0.
    const Outcome o = Run({"--set", "GreyScale=18", in, Path("out.bmp")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("色彩模式 18 不写出文件"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(Path("out.bmp")));
}

TEST_F(CliEnhance, ReplacesAnExistingOutputAndCanOverwriteItsInput)
{
    const std::string in = WriteColourPage("page.bmp", 9, 6, 5);
    // The expected page is read before the run, because the run overwrites the same file.
    CDibImage expected;
    ASSERT_EQ(LoadBmp(expected, in), 1);
    expected.Negate();
    const Outcome o = Run({"--set", "Negate=1", in, in});
    ASSERT_EQ(o.status, 0) << o.err;
    CDibImage result;
    ASSERT_EQ(LoadBmp(result, in), 1);
    EXPECT_TRUE(test::SamePixels(result, expected));
}

}  // namespace
}  // namespace tintora
