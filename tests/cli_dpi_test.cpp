/*
 * Runs the dpi command of tintora-cli on a temporary tree and reads header bytes back to check
 * that it rewrites the stored resolution of BMP and JFIF files in place. Each test starts from
 * pages/a.bmp and pages/sub/b.jpg. Dpi() puts "dpi" before the arguments and passes home_ as the
 * folder where the error log is expected. Clean runs exit 0, a run with a logged file exits 1, and
 * refusals or usage errors exit 2.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "batch/batch_log.h"
#include "cli_runner.h"
#include "file_bytes.h"
#include "temp_folder_test.h"

namespace fs = std::filesystem;
using tintora::test::ReadBytes;
using tintora::test::WriteBytes;

namespace {

using Bytes = std::vector<uint8_t>;

// Every byte is 0x11 except the BM signature and the little-endian info-header size 40 at offset
// 14, so the resolution at offsets 38–41 reads 0x11111111 until the tool writes it.
Bytes Bmp()
{
    Bytes b(60, 0x11);
    b[0] = 'B';
    b[1] = 'M';
    b[14] = 40;
    b[15] = b[16] = b[17] = 0;
    return b;
}

// The header is all the tool looks at.
const Bytes kJfif = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                     0x01, 0x01, 0x00, 0x00, 0x48, 0x00, 0x48, 0x00, 0x00, 0xFF, 0xD9};
const Bytes kExif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E',  'x',  'i',  'f',  0x00,
                     0x00, 0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0xFF, 0xD9};

// Reads the little-endian pixels per metre at offsets 38–41 (the 14-byte file header plus 24), or
// gives 0 for a file under 42 bytes. For example, 600 DPI is 600 / 0.0254 = 23622 per metre.
uint32_t BmpResolution(const fs::path& path)
{
    const Bytes b = ReadBytes(path);
    return b.size() < 42 ? 0 : uint32_t{b[38]} | uint32_t{b[39]} << 8 | uint32_t{b[40]} << 16 | uint32_t{b[41]} << 24;
}

// Reads the big-endian X density at offsets 14–15, but only when the units byte at offset 13 is 1
// (dots per inch); any other unit or a short file gives 0.
int JfifDensity(const fs::path& path)
{
    const Bytes b = ReadBytes(path);
    return b.size() < 18 || b[13] != 1 ? 0 : b[14] << 8 | b[15];
}

class CliDpi : public tintora::test::TempFolderTest {
protected:
    void SetUp() override
    {
        WriteBytes(pages_ / "a.bmp", Bmp());
        WriteBytes(pages_ / "sub" / "b.jpg", kJfif);
    }

    tintora::test::CliResult Dpi(std::vector<std::string> args)
    {
        args.insert(args.begin(), "dpi");
        return tintora::test::RunCli(args, tree_.Root(), tree_.Root(), home_.string());
    }

    const fs::path home_ = tree_.Folder("home");
    const fs::path pages_ = Path("pages");
};

}  // namespace

TEST_F(CliDpi, CleanRunPatchesTheTreeAndSaysDone)
{
    const auto r = Dpi({"pages", "--dpi", "600"});  // relative to the working folder
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "处理完毕。\n");
    EXPECT_EQ(r.err, "");  // the current file is shown only on a terminal
    EXPECT_EQ(BmpResolution(pages_ / "a.bmp"), 23622u);
    EXPECT_EQ(JfifDensity(pages_ / "sub" / "b.jpg"), 600);
    EXPECT_FALSE(fs::exists(home_ / "Tintora_log.txt"));
}

TEST_F(CliDpi, ArchivesAreLeftAsTheyAreAndCounted)
{
    // An empty ZIP: just the 22-byte end-of-central-directory record, PK 5 6 followed by zeros.
    Bytes emptyZip = {'P', 'K', 5, 6};
    emptyZip.resize(22, 0);
    WriteBytes(pages_ / "sub" / "book.cbz", emptyZip);
    const auto r = Dpi({"pages", "--dpi", "600"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "处理完毕。\n跳过1个压缩包（压缩包不作修改）。(1 archive skipped: archives are never modified.)\n");
    // The archive is counted in the summary but left byte for byte as it was written.
    EXPECT_EQ(ReadBytes(pages_ / "sub" / "book.cbz"), emptyZip);
    EXPECT_EQ(JfifDensity(pages_ / "sub" / "b.jpg"), 600);
}

TEST_F(CliDpi, LoggedFileGivesStatusOneAndThePathOfTheLog)
{
    WriteBytes(pages_ / "sub" / "exif.jpg", kExif);
    const auto r = Dpi({pages_.string(), "--dpi=300"});
    EXPECT_EQ(r.status, 1);
    const std::string log = (home_ / "Tintora_log.txt").string();
    EXPECT_EQ(r.out, "处理完毕。您想查看错误记录吗？\n" + log + "\n");
    // The log is UTF-16LE with an FF FE mark and one line per refused file: the path, a tab, the
    // reason, then CRLF.
    const std::string expected =
        "\xFF\xFE" + tintora::Utf8ToUtf16Le((pages_ / "sub" / "exif.jpg").string() + "\t不是JFIF格式的JPEG文件\r\n");
    const Bytes text = ReadBytes(log);
    EXPECT_EQ(std::string(text.begin(), text.end()), expected);
    // The refused file is left untouched while b.jpg is still set, so one failure does not stop
    // the run.
    EXPECT_EQ(ReadBytes(pages_ / "sub" / "exif.jpg"), kExif);
    EXPECT_EQ(JfifDensity(pages_ / "sub" / "b.jpg"), 300);

    // The next clean run starts a fresh log and ends with status 0.
    fs::remove(pages_ / "sub" / "exif.jpg");
    const auto again = Dpi({pages_.string(), "--dpi", "300"});
    EXPECT_EQ(again.status, 0);
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(CliDpi, TypesAndSubfoldersChooseTheFiles)
{
    WriteBytes(pages_ / "sub" / "c.bmp", Bmp());
    WriteBytes(pages_ / "d.jpg", kJfif);

    // With --subfolders 0 only a.bmp is set (300 DPI, 11811 per metre). sub/c.bmp keeps the
    // 0x11111111 fill, and d.jpg is skipped because jpg is not among the types.
    auto r = Dpi({"pages", "--dpi", "300", "--types", "bmp", "--subfolders", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(BmpResolution(pages_ / "a.bmp"), 11811u);
    EXPECT_EQ(BmpResolution(pages_ / "sub" / "c.bmp"), 0x11111111u);
    EXPECT_EQ(ReadBytes(pages_ / "d.jpg"), kJfif);

    // Subfolders are included when the option is left out, so both JPEGs get 200 and the BMPs keep
    // what the first run wrote.
    r = Dpi({"pages", "--dpi", "200", "--types=jpeg,tiff"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(BmpResolution(pages_ / "a.bmp"), 11811u);
    EXPECT_EQ(BmpResolution(pages_ / "sub" / "c.bmp"), 0x11111111u);
    EXPECT_EQ(JfifDensity(pages_ / "d.jpg"), 200);
    EXPECT_EQ(JfifDensity(pages_ / "sub" / "b.jpg"), 200);
}

TEST_F(CliDpi, RangeEndsAreAccepted)
{
    for (const char* dpi : {"80", "1000"}) {
        const auto r = Dpi({"pages", "--dpi", dpi});
        EXPECT_EQ(r.status, 0) << dpi;
        EXPECT_EQ(JfifDensity(pages_ / "sub" / "b.jpg"), std::stoi(dpi));
    }
}

TEST_F(CliDpi, RefusalsAndUsageErrorsTouchNothing)
{
    // plain is a file, not a folder. An over-long number gets the range refusal, while -300, 3e2
    // or a missing value are usage errors.
    WriteBytes(Path("plain"), {'x'});
    const struct {
        std::vector<std::string> args;
        const char* message;  // the refusal printed on stderr; null for a usage error
    } cases[] = {
        {{"pages", "--dpi", "79"}, "抱歉，DPI须在80～1000之间\n"},
        {{"pages", "--dpi", "1001"}, "抱歉，DPI须在80～1000之间\n"},
        {{"pages", "--dpi", "99999999999999999999"}, "抱歉，DPI须在80～1000之间\n"},
        {{"", "--dpi", "300"}, "请先选择源文件夹。\n"},
        {{"missing", "--dpi", "300"}, "源文件夹无效，请重新选择。\n"},
        {{"plain", "--dpi", "300"}, "源文件夹无效，请重新选择。\n"},
        {{"pages", "--dpi", "300", "--types", ""}, "请勾选需要设置的文件。\n"},
        {{"pages"}, nullptr},
        {{"--dpi", "300"}, nullptr},
        {{"pages", "--dpi", "-300"}, nullptr},
        {{"pages", "--dpi", "3e2"}, nullptr},
        {{"pages", "--dpi"}, nullptr},
        {{"pages", "--dpi", "300", "--types", "gif"}, nullptr},
        {{"pages", "--dpi", "300", "--subfolders", "2"}, nullptr},
        {{"pages", "--dpi", "300", "--colour"}, nullptr},
        {{"pages", "pages", "--dpi", "300"}, nullptr},
    };
    for (const auto& c : cases) {
        // Brackets keep an empty argument visible in failure messages.
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "]";
        const auto r = Dpi(c.args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        if (c.message)
            EXPECT_EQ(r.err, c.message) << shown;
        else
            EXPECT_NE(r.err.find("用法：tintora-cli dpi"), std::string::npos) << shown;
    }
    EXPECT_EQ(ReadBytes(pages_ / "a.bmp"), Bmp());
    EXPECT_EQ(ReadBytes(pages_ / "sub" / "b.jpg"), kJfif);
}
