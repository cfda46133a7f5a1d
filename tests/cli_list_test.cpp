/*
 * Checks tintora-cli list, which prints the page files of a folder or archive as full paths in
 * natural order. It ends each path with a newline, or with NUL when --null is given. Listing()
 * splits its argument string on whitespace, runs the command with the same folder given twice to
 * RunCli, and hands back stdout, with the exit status through an out-parameter.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "archive_maker.h"
#include "cli_runner.h"
#include "temp_folder_test.h"

namespace fs = std::filesystem;

namespace {

// Because of the split, an empty string runs list with no arguments, and a name holding spaces or
// a line break cannot be passed; the --null test calls RunCli itself for that reason.
std::string Listing(const fs::path& cwd, const std::string& args, int& status)
{
    std::vector<std::string> all = {"list"};
    std::istringstream words(args);
    for (std::string w; words >> w;)
        all.push_back(w);
    const tintora::test::CliResult r = tintora::test::RunCli(all, cwd, cwd);
    status = r.status;
    return r.out;
}

class CliList : public tintora::test::TempFolderTest {
protected:
    void SetUp() override
    {
        // Each file's content is its own name. notes.txt is not a page and never appears in a
        // listing.
        for (const char* name : {"page10.jpg", "Page1.jpg", "page2.png", "notes.txt"})
            tree_.File(std::string("pages/") + name, name);
    }
};

}  // namespace

TEST_F(CliList, PrintsFullPathsInNaturalOrderWhateverFormTheFolderTakes)
{
    const std::string dir = Path("pages");
    // Natural order, ignoring case: Page1, page2, page10. Byte order would instead put page10
    // before page2.
    const std::string expected = dir + "/Page1.jpg\n" + dir + "/page2.png\n" + dir + "/page10.jpg\n";
    for (const std::string& given : {std::string("pages"), std::string("./pages/"), dir}) {
        int status = -1;
        EXPECT_EQ(Listing(tree_.Root(), given, status), expected) << given;
        EXPECT_EQ(status, 0) << given;
    }
    int status = -1;
    EXPECT_EQ(Listing(tree_.Root(), "pages --desc", status),
              dir + "/page10.jpg\n" + dir + "/page2.png\n" + dir + "/Page1.jpg\n");
    EXPECT_EQ(status, 0);
}

TEST_F(CliList, RefusesMissingFolderAndBadOptions)
{
    // A missing folder, an unknown sort key and no folder at all each exit 2 and print nothing.
    for (const char* args : {"missing", "pages --sort colour", ""}) {
        int status = -1;
        EXPECT_EQ(Listing(tree_.Root(), args, status), "") << args;
        EXPECT_EQ(status, 2) << args;
    }
}

TEST_F(CliList, ListsAnArchiveAsTheFolderOfItsPages)
{
    using tintora::test::MadeEntry;
    // Natural order differs from byte order; a ".cbr" that is a ZIP; entries
    // that are not pages are left out.
    const std::vector<MadeEntry> made = {{"ch2/p1.jpg", tintora::test::Bytes(30, 'a'), 0, false},
                                         {"ch1/p10.jpg", tintora::test::Bytes(10, 'b'), 0, false},
                                         {"ComicInfo.xml", tintora::test::Bytes(5, 'x'), 0, false},
                                         {"ch1/p9.jpg", tintora::test::Bytes(20, 'c'), 0, false}};
    // The file is named .cbr yet holds a ZIP, so the tool has to go by its content.
    tintora::test::WriteBytes(Path("vol01.cbr"), tintora::test::MakeArchive("zip", made));
    const std::string book = Path("vol01.cbr");
    int status = -1;
    // p9 comes before p10 in natural order, and ComicInfo.xml is not a page, so it is left out.
    EXPECT_EQ(Listing(tree_.Root(), "vol01.cbr", status),
              book + "/ch1/p9.jpg\n" + book + "/ch1/p10.jpg\n" + book + "/ch2/p1.jpg\n");
    EXPECT_EQ(status, 0);
    // Sorted by size, largest first: 30, 20, then 10 bytes.
    EXPECT_EQ(Listing(tree_.Root(), "vol01.cbr --sort size --desc", status),
              book + "/ch2/p1.jpg\n" + book + "/ch1/p9.jpg\n" + book + "/ch1/p10.jpg\n");
    EXPECT_EQ(status, 0);

    // Not an archive after all: refused, nothing listed.
    tree_.File("junk.cbz", std::string(600, 'j'));
    EXPECT_EQ(Listing(tree_.Root(), "junk.cbz", status), "");
    EXPECT_NE(status, 0);
}

TEST_F(CliList, NullEndsEachNameForNamesWithLineBreaks)
{
    tree_.File("pages/two\nlines.jpg", "x");
    const std::string dir = Path("pages");
    const tintora::test::CliResult r = tintora::test::RunCli({"list", dir, "--null"}, tree_.Root(), tree_.Root());
    EXPECT_EQ(r.status, 0) << r.err;
    // The name with a line break sorts last and is printed intact; NUL ends every entry, the last
    // one included.
    EXPECT_EQ(r.out, dir + "/Page1.jpg" + std::string(1, '\0') + dir + "/page2.png" + std::string(1, '\0') + dir +
                         "/page10.jpg" + std::string(1, '\0') + dir + "/two\nlines.jpg" + std::string(1, '\0'));
}
