// tintora-cli batch and info on PDF books: a PDF becomes a folder (or a CBZ)
// of its pages, at the resolution --pdf-dpi chooses; a PDF that needs a
// password is refused in words of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "cli_runner.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "jpeg_parts.h"
#include "pdf_maker.h"
#include "temp_folder_test.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;
using test::CliResult;

// Fixture for every test below. SetUp creates the home and input folders and the book before any
// run, so Cli must only be called after it; the scanned page keeps its own pixel size whatever
// resolution is chosen.
class CliPdf : public test::TempFolderTest {
protected:
    void SetUp() override
    {
        // Every test here runs the program, so its absence skips rather than fails.
        if (!fs::exists(test::CliPath()))
            GTEST_SKIP() << "tintora-cli is not built beside the tests";
        fs::create_directories(Path("home"));
        fs::create_directories(Path("in"));
        // A scanned colour page (one JPEG, 40 x 60) and a drawn page of 2 x 1 inches.
        test::PdfImage scan;
        scan.width = 40;
        scan.height = 60;
        scan.filter = "/DCTDecode";
        scan.data = test::EncodeJpeg({40, 60, 3});
        // Kept so that a copied page can be compared byte for byte with what went into the PDF.
        jpeg_ = scan.data;
        test::WriteBytes(Path("in/book.pdf"), test::MakePdf({test::ImagePage(scan, 144, 216),
                                                             test::VectorPage(144, 72, "0 g 10 10 50 50 re f\n")}));
    }
    CliResult Cli(const std::vector<std::string>& args) const
    {
        // The tree root is both where output is captured and the working folder, so relative
        // arguments such as "in" and "out" resolve inside the temporary tree.
        return test::RunCli(args, tree_.Root(), tree_.Root(), Path("home"));
    }
    std::pair<int, int> SizeOf(const std::string& rel) const
    {
        int w = 0, h = 0;
        // A missing or unreadable file yields (-1, -1), which no real size equals; the refused
        // enhance case expects exactly that.
        return ReadImageSize(Path(rel), w, h) ? std::make_pair(w, h) : std::make_pair(-1, -1);
    }

    std::vector<uint8_t> jpeg_;
};

// The first case has no flag, so it fixes the default resolution: the 2-inch-wide drawn page comes
// out 600 pixels wide, that is 300 per inch; at 72 the page gets one pixel per point.
TEST_F(CliPdf, BatchWritesAFolderOfPagesAtTheChosenResolution)
{
    struct Case {
        std::vector<std::string> extra;
        std::pair<int, int> drawn;
    } cases[] = {{{}, {600, 300}}, {{"--pdf-dpi", "72"}, {144, 72}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.empty() ? "default" : c.extra[1]);
        // Cleared so each case inspects only what its own run wrote.
        fs::remove_all(Path("out"));
        std::vector<std::string> args = {"batch", "in", "out", "--ext", ".png"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliResult r = Cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // rfind(..., 0) == 0 only requires stdout to begin with the count lines; the one PDF
        // counts as two files, one per page.
        EXPECT_EQ(r.out.rfind("2个文件需要转换，\n2个文件转换成功。\n", 0), 0u) << r.out;
        EXPECT_EQ(SizeOf("out/book/0001.png"), std::make_pair(40, 60));
        EXPECT_EQ(SizeOf("out/book/0002.png"), c.drawn);
    }
}

// A colour page left as it is keeps its own bytes under its format's name.
TEST_F(CliPdf, ColourPagesCopiedKeepTheirFormatsExtension)
{
    // No --ext is given, so both pages come out as .jpg.
    const CliResult r = Cli({"batch", "in", "out", "--skip-colour", "--pdf-dpi", "72"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Identical bytes show the colour page was copied out of the PDF, not decoded and re-encoded.
    EXPECT_EQ(test::ReadBytes(Path("out/book/0001.jpg")), jpeg_);
    EXPECT_FALSE(fs::exists(Path("out/book/0001")));
    // The drawn page is grey: converted.
    EXPECT_EQ(SizeOf("out/book/0002.jpg"), std::make_pair(144, 72));
}

TEST_F(CliPdf, BatchWritesACbzOfPages)
{
    const CliResult r = Cli({"batch", "in", "cbz", "--archive", "cbz", "--pdf-dpi", "72"});
    EXPECT_EQ(r.status, 0) << r.err;
    ArchiveReader reader;
    ASSERT_EQ(reader.Open(Path("cbz/book.cbz")), 1);
    ASSERT_EQ(reader.Pages().size(), 2u);
    // Entries are named by four-digit page number, in page order.
    EXPECT_EQ(reader.Pages()[0].path, "0001.jpg");
    EXPECT_EQ(reader.Pages()[1].path, "0002.jpg");
}

// A path such as book.pdf/0002 names one page; a resolution of 9 is a usage error (status 2) that
// writes no file, hence the expected (-1, -1).
TEST_F(CliPdf, EnhanceReadsAPageAtTheChosenResolution)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::pair<int, int> size;
    } cases[] = {
        {{"enhance", "in/book.pdf/0002", "a.png"}, 0, {600, 300}},
        {{"enhance", "--pdf-dpi", "72", "in/book.pdf/0002", "b.png"}, 0, {144, 72}},
        {{"enhance", "--pdf-dpi", "72", "in/book.pdf/0001", "c.png"}, 0, {40, 60}},
        {{"enhance", "--pdf-dpi", "9", "in/book.pdf/0002", "d.png"}, 2, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CliResult r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(SizeOf(c.args.back()), c.size);
    }
}

TEST_F(CliPdf, InfoListsPagesAndRefusesPasswords)
{
    // At 144 dpi the drawn page lists as 288 x 144 and as a BMP, while the JPEG page keeps its own
    // format and 40 x 60.
    const CliResult info = Cli({"info", "--pdf-dpi", "144", "in/book.pdf"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out,
              "in/book.pdf/0001\tFORMAT_JPEG\t40x60\tgrey=0\n"
              "in/book.pdf/0002\tFORMAT_BMP\t288x144\tgrey=0\n");
    const CliResult page = Cli({"info", "--pdf-dpi", "36", "in/book.pdf/0002"});
    EXPECT_EQ(page.out, "in/book.pdf/0002\tFORMAT_BMP\t72x36\tgrey=0\n") << page.err;
    // Zero, 17, 2401 and a non-number are all usage errors, while 36, 72 and 144 are accepted
    // above.
    for (const char* bad : {"0", "17", "2401", "x"})
        EXPECT_EQ(Cli({"info", "--pdf-dpi", bad, "in/book.pdf"}).status, 2) << bad;
    EXPECT_EQ(Cli({"batch", "in", "out", "--pdf-dpi", "9999"}).status, 2);

    // Skipping here keeps the results of the checks above.
    if (std::system("qpdf --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "qpdf makes the encrypted PDF";
    // std::system goes through a shell, so the paths are single-quoted; --encrypt takes the user
    // password, the owner password and the key length.
    const std::string command =
        "qpdf --encrypt secret owner 256 -- '" + Path("in/book.pdf") + "' '" + Path("locked.pdf") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const CliResult locked = Cli({"info", "locked.pdf"});
    // Status 1 marks a file that could not be read, apart from the status 2 of bad arguments.
    EXPECT_EQ(locked.status, 1);
    // The whole line is fixed: program and subcommand, the file as given, the general read
    // failure, then the PDF's own reason in parentheses.
    EXPECT_EQ(locked.err, "tintora-cli info: locked.pdf: 文件读取失败。 (PDF 文件已加密，需要密码。)\n");
}

}  // namespace
}  // namespace tintora
