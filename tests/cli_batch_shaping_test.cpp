/*
 * Checks that the batch flags --split-spreads and --auto-trim change the pages that tintora-cli
 * writes, and that bad split directions are refused. The fixture draws synthetic pages under the
 * scratch folder, runs the built CLI with "batch" put in front of the arguments, and reads the
 * outputs back to check file names, sizes and pixels. Every test is skipped when the CLI binary is
 * not beside the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "file_bytes.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "temp_folder_test.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;
using test::CliResult;

class CliBatchShaping : public test::TempFolderTest {
protected:
    void SetUp() override
    {
        if (!fs::exists(test::CliPath()))
            GTEST_SKIP() << "tintora-cli is not built beside the tests";
    }

    // ASSERT_EQ in this void helper returns only from the helper, so a failed save marks the test
    // failed but lets the caller go on.
    void Page(const std::string& rel, const CDibImage& page) const
    {
        fs::create_directories(fs::path(Path(rel)).parent_path());
        CDibImage copy = page;
        ASSERT_EQ(SaveImageFile(Path(rel), copy, 0, 90, 300), 1);
    }
    CDibImage Read(const std::string& rel) const
    {
        CDibImage page;
        int grey = 0;
        EXPECT_EQ(LoadImageFile(Path(rel), page, grey), 1) << rel;
        return page;
    }
    // The working-folder argument passed to RunCli here is empty, so every path handed in is built
    // with Path() and is absolute.
    CliResult Run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "batch");
        return test::RunCli(args, tree_.Root(), {}, Path("home"));
    }
    // Only the top level of the folder is listed, and the names are sorted so the comparison does
    // not depend on the directory's order.
    std::vector<std::string> Outputs(const std::string& rel) const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(Path(rel)))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The flags reach the run: spreads come out as two pages in the order asked
// for, a trimmed page loses its border, and without them every page is
// written whole, byte for byte as before.
TEST_F(CliBatchShaping, SplitAndTrimFlagsShapeThePages)
{
    // A 30x10 white page whose first 15 pixels in each row (3 * 15 = 45 bytes) are set to 0, so
    // its left half is black and its right half white.
    CDibImage spread = test::Uniform(30, 10, 255, 255, 255);
    for (int y = 0; y < 10; ++y)
        std::memset(spread.Row(y), 0, 3 * 15);  // the left half black
    Page("in/s.bmp", spread);
    // A 60x80 page in near-white 250 with a 40x60 random picture at x = 10, y = 10. That leaves a
    // border of 10 on each side (60 - 40 - 10 = 10 and 80 - 60 - 10 = 10), so a correct trim gives
    // exactly 40x60.
    CDibImage scan = test::Uniform(60, 80, 250, 250, 250);
    const CDibImage picture = test::Random(40, 60, 3);
    for (int y = 0; y < 60; ++y)
        std::memcpy(scan.Row(y + 10) + 3 * 10, picture.Row(y), 3 * 40);
    Page("in/t.bmp", scan);

    // firstHalf is the first byte expected in s_1. With ltr the black left half comes first (0);
    // with rtl the white right half comes first (255). s_2 then holds the other half.
    struct Case {
        const char* direction;
        uint8_t firstHalf;
    };
    for (const Case& c : {Case{"ltr", 0}, Case{"rtl", 255}}) {
        SCOPED_TRACE(c.direction);
        const std::string out = std::string("out_") + c.direction;
        const CliResult r = Run({Path("in"), Path(out), "--ext", ".bmp", "--split-spreads", c.direction});
        EXPECT_EQ(r.status, 0) << r.err;
        // The count is 2 even though three files come out: the spread counts as one source that is
        // written as s_1 and s_2, and t.bmp is not split.
        EXPECT_EQ(r.out, "2个文件需要转换，\n2个文件转换成功。\n");
        EXPECT_EQ(Outputs(out), (std::vector<std::string>{"s_1.bmp", "s_2.bmp", "t.bmp"}));
        EXPECT_EQ(Read(out + "/s_1.bmp").Row(0)[0], c.firstHalf);
        EXPECT_EQ(Read(out + "/s_2.bmp").Row(0)[0], 255 - c.firstHalf);
    }

    // --files limits the run to t.bmp, so only the trimmed scan is written to "trimmed".
    const CliResult trim = Run({Path("in"), Path("trimmed"), "--ext", ".bmp", "--auto-trim", "--files", "t.bmp"});
    EXPECT_EQ(trim.status, 0) << trim.err;
    EXPECT_EQ(Read("trimmed/t.bmp").Width(), 40);
    EXPECT_EQ(Read("trimmed/t.bmp").Height(), 60);

    const CliResult plain = Run({Path("in"), Path("plain"), "--ext", ".bmp"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(Outputs("plain"), (std::vector<std::string>{"s.bmp", "t.bmp"}));
    // When no shaping flag is given, a .bmp written as .bmp must match its source byte for byte.
    EXPECT_EQ(test::ReadText(Path("plain/t.bmp")), test::ReadText(Path("in/t.bmp")));
}

TEST_F(CliBatchShaping, BadDirectionsAreRefusedAndTheUsageNamesTheFlags)
{
    Page("in/a.bmp", test::Random(8, 8, 1));
    // The flag with no value, an unknown word and the right word in the wrong case are each
    // refused with status 2. The error names the rule, and the usage lists both flags.
    for (const std::vector<std::string>& tail :
         {std::vector<std::string>{"--split-spreads"}, std::vector<std::string>{"--split-spreads", "up"},
          std::vector<std::string>{"--split-spreads", "RTL"}}) {
        std::vector<std::string> args{Path("in"), Path("out")};
        args.insert(args.end(), tail.begin(), tail.end());
        const CliResult r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--split-spreads 需要 ltr 或 rtl"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[--split-spreads ltr|rtl] [--auto-trim]"), std::string::npos) << r.err;
    }
    // A refusal happens before anything is written, so no output folder exists after any of the
    // three runs.
    EXPECT_FALSE(fs::exists(Path("out")));
}

}  // namespace
}  // namespace tintora
