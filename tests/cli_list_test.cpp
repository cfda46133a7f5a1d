#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli_runner.h"
#include "temp_folder_test.h"

namespace fs = std::filesystem;

namespace {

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
        for (const char* name : {"page10.jpg", "Page1.jpg", "page2.png", "notes.txt"})
            tree_.File(std::string("pages/") + name, name);
    }
};

}  // namespace

TEST_F(CliList, PrintsFullPathsInNaturalOrderWhateverFormTheFolderTakes)
{
    const std::string dir = Path("pages");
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
    for (const char* args : {"missing", "pages --sort colour", ""}) {
        int status = -1;
        EXPECT_EQ(Listing(tree_.Root(), args, status), "") << args;
        EXPECT_EQ(status, 2) << args;
    }
}
