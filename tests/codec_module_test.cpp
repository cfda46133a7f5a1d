// tintora-cli takes the codecs with large libraries (AVIF, HEIF, JPEG XL, the
// metafiles, PDF) from one module per family (tintora-avif.so, ...), loaded
// only when such a page comes. With the modules beside it, those pages read
// and write as in the tests linked to the codecs directly; a copy of the
// program without a usable module still handles every other page and refuses
// the rest with a reason that names the module.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "file_bytes.h"
#include "formats/avif.h"
#include "formats/format_registry.h"
#include "formats/png.h"
#include "image/dib_image.h"
#include "pdf_maker.h"
#include "temp_folder_test.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;
using test::CliResult;

CDibImage SmallPage()
{
    CDibImage page;
    page.Create(24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            uint8_t* p = page.Row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(10 * x);
            p[1] = static_cast<uint8_t>(15 * y);
            p[2] = 128;
        }
    return page;
}

class CodecModule : public test::TempFolderTest {
protected:
    void SetUp() override
    {
        if (!fs::exists(test::CliPath()))
            GTEST_SKIP() << "tintora-cli is not built beside the tests";
        if (!fs::exists(test::CliPath().parent_path() / "tintora-avif.so"))
            GTEST_SKIP() << "built without the codec modules";
        fs::create_directories(Path("home"));
        CDibImage page = SmallPage();
        ASSERT_TRUE(WritePngFile(Path("page.png"), page, 0, 96));
        ASSERT_TRUE(WriteAvifFile(Path("page.avif"), page, 0, 90));
        test::PdfImage scan;
        scan.width = 2;
        scan.height = 2;
        scan.data = std::vector<uint8_t>(12, 200);
        test::WriteBytes(Path("book.pdf"), test::MakePdf({test::ImagePage(scan, 72, 72)}));
    }
    CliResult Cli(const std::vector<std::string>& args, const fs::path& program = test::CliPath()) const
    {
        return test::RunCli(args, tree_.Root(), tree_.Root(), Path("home"), program);
    }
};

TEST_F(CodecModule, TheProgramLoadsItForThePagesThatNeedIt)
{
    CliResult r = Cli({"enhance", "page.avif", "back.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cli({"enhance", "page.png", "again.avif"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Cli({"info", "again.avif", "book.pdf/0001"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("again.avif\tFORMAT_AVIF\t24x16"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("book.pdf/0001"), std::string::npos) << r.out;
}

TEST_F(CodecModule, WithoutAUsableModuleOtherPagesStillConvertAndTheRestAreRefused)
{
    Dl_info zlib{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&zlibVersion), &zlib), 0);
    const struct Case {
        const char* name;
        std::string module;  // copied beside the program as each module; empty: none
        const char* said;    // in every refusal
    } cases[] = {
        {"missing", "", "not installed beside the program"},
        {"not a library", Path("page.png"), "invalid ELF header"},
        {"another library", zlib.dli_fname, "from another build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = Path(std::string("bin-") + c.name);
        fs::create_directories(folder);
        const fs::path program = folder / "tintora-cli";
        fs::copy_file(test::CliPath(), program);
        if (!c.module.empty())
            for (const char* name : {"tintora-avif.so", "tintora-pdf.so"})
                fs::copy_file(c.module, folder / name);

        CliResult r = Cli({"enhance", "page.png", "out.png"}, program);
        EXPECT_EQ(r.status, 0) << r.err;
        const struct {
            const char* page;
            const char* module;
        } pages[] = {{"page.avif", "cannot load tintora-avif.so: "}, {"book.pdf", "cannot load tintora-pdf.so: "}};
        for (const auto& p : pages) {
            r = Cli({"info", p.page}, program);
            EXPECT_NE(r.status, 0) << p.page;
            EXPECT_NE(r.err.find(p.module), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        }
        r = Cli({"enhance", "page.png", "out.avif"}, program);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(Path("out.avif")));
    }
}

}  // namespace
}  // namespace tintora
