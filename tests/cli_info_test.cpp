// tintora-cli info, and enhance from and to every format, run as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "cli_runner.h"
#include "formats/bmp.h"
#include "formats/format_registry.h"
#include "temp_folder_test.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;

// Runs the tool with the scratch folder and the tree root as its two folders. The tests pass bare
// names such as src.bmp, which they write with Path() in the tree root.
class CliFormats : public test::TempFolderTest {
protected:
    void SetUp() override { fs::create_directory(Path("scratch")); }

    test::CliResult Run(const std::vector<std::string>& args)
    {
        return test::RunCli(args, Path("scratch"), tree_.Root(), tree_.Root());
    }
};

// One source page goes out in every writable format and comes back through
// info with the format the leading bytes tell, whatever the name says.
TEST_F(CliFormats, EnhanceWritesEveryFormatAndInfoReadsItBack)
{
    // A 40 × 30 gradient, so every line that info prints shows 40x30.
    CDibImage page = test::Gradient(40, 30);
    ASSERT_EQ(WriteBmpFile(Path("src.bmp"), page.Block(), page.BlockSize()), 1);
    const struct {
        const char* out;
        std::vector<std::string> sets;
        const char* format;
        int grey;
    } cases[] = {
        {"a.jpg", {}, "FORMAT_JPEG", 0},
        {"b.jpeg", {"--set", "GreyScale=1"}, "FORMAT_JPEG", 1},
        {"c.png", {}, "FORMAT_PNG", 0},
        {"d.png", {"--set", "GreyScale=7"}, "FORMAT_PNG", 1},
        {"e.tif", {"--set", "GreyScale=1"}, "FORMAT_TIFF", 1},
        {"f.tiff", {"--set", "GreyScale=3"}, "FORMAT_TIFF", 0},
        {"g.jp2", {}, "FORMAT_JP2", 0},
        {"h.j2c", {"--set", "GreyScale=1"}, "FORMAT_JP2", 1},
        {"i.bmp", {"--set", "GreyScale=1"}, "FORMAT_BMP", 0},
        {"j.avif", {}, "FORMAT_AVIF", 0},
        {"k.avif", {"--set", "GreyScale=1"}, "FORMAT_AVIF", 1},
    };
    // All renamed files go to a single info call. It prints one tab-separated line per file, in
    // argument order: the name, the format, the size and the grey flag.
    std::vector<std::string> infoArgs = {"info"};
    std::string expected;
    for (const auto& c : cases) {
        std::vector<std::string> args = {"enhance"};
        args.insert(args.end(), c.sets.begin(), c.sets.end());
        args.push_back("src.bmp");
        args.push_back(c.out);
        const test::CliResult r = Run(args);
        // ASSERT stops the test at the first failed save, before it tries to rename a file that
        // was not written.
        ASSERT_EQ(r.status, 0) << c.out << "\n" << r.err;
        // Renamed to a misleading extension: reading goes by the content.
        const std::string renamed = std::string(c.out) + ".gif";
        fs::rename(Path(c.out), Path(renamed));
        infoArgs.push_back(renamed);
        // i.bmp is saved in grey mode yet reads back grey=0, as f.tiff does with GreyScale=3.
        expected += renamed + "\t" + c.format + "\t40x30\tgrey=" + std::to_string(c.grey) + "\n";
    }
    const test::CliResult info = Run(infoArgs);
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, expected);
}

TEST_F(CliFormats, InfoReportsUnreadableFilesAndGoesOn)
{
    CDibImage page = test::Gradient(5, 4);
    ASSERT_EQ(WriteBmpFile(Path("good.bmp"), page.Block(), page.BlockSize()), 1);
    test::BmpSpec huge;
    huge.width = 70000;
    huge.height = 70000;
    const std::vector<uint8_t> bytes = test::BuildBmp(huge);
    // Written with stdio; the header alone claims 70000 × 70000 pixels.
    FILE* f = std::fopen(Path("huge.bmp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    // The missing file and the oversize file are reported on stderr, yet the good file after them
    // is still listed. Any failure makes the status 1.
    const test::CliResult r = Run({"info", "missing.png", "huge.bmp", "good.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "good.bmp\tFORMAT_BMP\t5x4\tgrey=0\n");
    EXPECT_NE(r.err.find("missing.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("too large"), std::string::npos) << r.err;

    // Running info with no file names is a usage error.
    const test::CliResult usage = Run({"info"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("用法：tintora-cli info"), std::string::npos);
}

}  // namespace
}  // namespace tintora
