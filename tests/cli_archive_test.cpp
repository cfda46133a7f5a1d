// tintora-cli info, enhance and batch on pages inside comic archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive_maker.h"
#include "batch/batch_log.h"
#include "cli_runner.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "temp_folder_test.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::CliResult;

class CliArchive : public test::TempFolderTest {
protected:
    void SetUp() override
    {
        if (!fs::exists(test::CliPath()))
            GTEST_SKIP() << "tintora-cli is not built beside the tests";
        fs::create_directories(Path("home"));
        // Pages named so that the name order ("2" before "10") is not the
        // archive's order nor the byte order.
        Put("in/a/vol01.cbz", test::MakeArchive("zip", {{"ch1/10.jpg", PageBytes(".jpg", 1, 30, 20)},
                                                        {"ch1/2.png", PageBytes(".png", 2, 24, 16)},
                                                        {"ComicInfo.xml", Bytes(8, 'x')},
                                                        {"ch1/3.jpg", Bytes(40, 'j')}}));  // no JPEG inside
    }

    Bytes PageBytes(const std::string& ext, uint32_t seed, int w, int h) const
    {
        const std::string path = Path("page" + ext);
        CDibImage page = test::Random(w, h, seed);
        EXPECT_EQ(SaveImageFile(path, page, 0, 90, 300), 1);
        Bytes bytes = test::ReadBytes(path);
        fs::remove(path);
        return bytes;
    }
    void Put(const std::string& rel, const Bytes& bytes) const
    {
        fs::create_directories(fs::path(Path(rel)).parent_path());
        test::WriteBytes(Path(rel), bytes);
    }
    CliResult Cli(const std::vector<std::string>& args) const
    {
        return test::RunCli(args, tree_.Root(), tree_.Root(), Path("home"));
    }
};

// info takes a page name, or an archive (a line per page, in name order);
// enhance reads a page name; both name the page as given.
TEST_F(CliArchive, InfoAndEnhanceTakePagesInsideArchives)
{
    const std::string book = Path("in/a/vol01.cbz");
    const CliResult one = Cli({"info", "in/a/vol01.cbz/ch1/10.jpg"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "in/a/vol01.cbz/ch1/10.jpg\tFORMAT_JPEG\t30x20\tgrey=0\n");

    const CliResult all = Cli({"info", book});
    EXPECT_EQ(all.status, 1);  // one page cannot be read
    EXPECT_EQ(all.out,
              book + "/ch1/2.png\tFORMAT_PNG\t24x16\tgrey=0\n" + book + "/ch1/10.jpg\tFORMAT_JPEG\t30x20\tgrey=0\n");
    EXPECT_NE(all.err.find(book + "/ch1/3.jpg: 文件读取失败。"), std::string::npos) << all.err;

    const CliResult missing = Cli({"info", "in/a/vol01.cbz/ch9/1.jpg"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tintora-cli info: in/a/vol01.cbz/ch9/1.jpg: 文件读取失败。 (no such page)\n");

    const CliResult enhance = Cli({"enhance", "--set", "Resize=50", "in/a/vol01.cbz/ch1/10.jpg", "out.png"});
    EXPECT_EQ(enhance.status, 0) << enhance.err;
    CDibImage page;
    int grey = 0;
    ASSERT_EQ(LoadImageFile(Path("out.png"), page, grey), 1);
    EXPECT_EQ(page.Width(), 15);
    const CliResult bad = Cli({"enhance", "in/a/vol01.cbz/ch1/3.jpg", "bad.png"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("tintora-cli enhance: in/a/vol01.cbz/ch1/3.jpg: 文件读取失败。", 0), 0u) << bad.err;
    EXPECT_FALSE(fs::exists(Path("bad.png")));
}

// batch --archive cbz writes one CBZ per archive; without it a folder. A page
// that fails is left out, named in the log, and the exit status says so.
TEST_F(CliArchive, BatchWritesFoldersOrCbzFilesAndExitsOneOnAFailedPage)
{
    const CliResult usage = Cli({"batch"});
    EXPECT_NE(usage.err.find("[--archive cbz]"), std::string::npos) << usage.err;
    EXPECT_EQ(Cli({"batch", "in", "out", "--archive", "rar"}).status, 2);

    const CliResult folders = Cli({"batch", "in", "out", "--jobs", "2"});
    EXPECT_EQ(folders.status, 1);
    EXPECT_EQ(folders.out.rfind("3个文件需要转换，\n2个文件转换成功。\n", 0), 0u) << folders.out;
    EXPECT_TRUE(fs::exists(Path("out/a/vol01/ch1/10.jpg")));
    EXPECT_TRUE(fs::exists(Path("out/a/vol01/ch1/2.jpg")));
    EXPECT_FALSE(fs::exists(Path("out/a/vol01/ch1/3.jpg")));

    const CliResult cbz = Cli({"batch", "in", "cbz", "--archive", "cbz"});
    EXPECT_EQ(cbz.status, 1);
    EXPECT_EQ(cbz.out,
              "3个文件需要转换，\n2个文件转换成功。\n您想看结果记录吗？\n" + Path("home/Tintora_log.txt") + "\n");
    ArchiveReader reader;
    ASSERT_EQ(reader.Open(Path("cbz/a/vol01.cbz")), 1);
    ASSERT_EQ(reader.Pages().size(), 2u);
    EXPECT_EQ(reader.Pages()[0].path, "ch1/10.jpg");
    EXPECT_EQ(reader.Pages()[1].path, "ch1/2.jpg");
    EXPECT_FALSE(fs::exists(Path("cbz/a/vol01")));
    const Bytes log = test::ReadBytes(Path("home/Tintora_log.txt"));
    // Named as the run was given its source, with the page's reason.
    const std::string expected = "\xFF\xFE" + Utf8ToUtf16Le("in/a/vol01.cbz/ch1/3.jpg\t读取失败 (not a JPEG)\r\n");
    EXPECT_EQ(std::string(log.begin(), log.end()), expected);
}

}  // namespace
}  // namespace tintora
