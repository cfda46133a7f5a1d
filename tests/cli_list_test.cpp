#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli_runner.h"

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

class CliList : public testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("tintora_cli_list_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "pages");
        for (const char* name : {"page10.jpg", "Page1.jpg", "page2.png", "notes.txt"})
            std::ofstream(root_ / "pages" / name) << name;
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

}  // namespace

TEST_F(CliList, PrintsFullPathsInNaturalOrderWhateverFormTheFolderTakes)
{
    const std::string dir = (root_ / "pages").string();
    const std::string expected = dir + "/Page1.jpg\n" + dir + "/page2.png\n" + dir + "/page10.jpg\n";
    for (const std::string& given : {std::string("pages"), std::string("./pages/"), dir}) {
        int status = -1;
        EXPECT_EQ(Listing(root_, given, status), expected) << given;
        EXPECT_EQ(status, 0) << given;
    }
    int status = -1;
    EXPECT_EQ(Listing(root_, "pages --desc", status), dir + "/page10.jpg\n" + dir + "/page2.png\n" + dir + "/Page1.jpg\n");
    EXPECT_EQ(status, 0);
}

TEST_F(CliList, RefusesMissingFolderAndBadOptions)
{
    for (const char* args : {"missing", "pages --sort colour", ""}) {
        int status = -1;
        EXPECT_EQ(Listing(root_, args, status), "") << args;
        EXPECT_EQ(status, 2) << args;
    }
}
