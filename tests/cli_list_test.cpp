#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path Cli()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path() / "tintora-cli";
}

// Runs `tintora-cli ARGS` in `cwd`; returns the exit status, stdout in `out`.
int RunCli(const fs::path& cwd, const std::string& args, std::string& out)
{
    const std::string cmd = "cd '" + cwd.string() + "' && '" + Cli().string() + "' " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
        std::string out;
        EXPECT_EQ(RunCli(root_, "list " + given, out), 0) << given;
        EXPECT_EQ(out, expected) << given;
    }
    std::string out;
    EXPECT_EQ(RunCli(root_, "list pages --desc", out), 0);
    EXPECT_EQ(out, dir + "/page10.jpg\n" + dir + "/page2.png\n" + dir + "/Page1.jpg\n");
}

TEST_F(CliList, RefusesMissingFolderAndBadOptions)
{
    std::string out;
    EXPECT_EQ(RunCli(root_, "list missing", out), 2);
    EXPECT_EQ(RunCli(root_, "list pages --sort colour", out), 2);
    EXPECT_EQ(RunCli(root_, "list", out), 2);
    EXPECT_TRUE(out.empty());
}
