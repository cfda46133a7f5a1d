#include "formats/safe_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tintora::SafeFileWriter;

namespace {

class SafeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tintora_safe_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(SafeFile, CommitReplacesTheTargetAndLeavesNoTemporaryFile)
{
    Put(Path("page.bmp"), "old contents, longer than the new ones");
    SafeFileWriter w;
    ASSERT_TRUE(w.Open(Path("page.bmp")));
    // The temporary file lives in the target's folder: unnamed, or hidden
    // and named after the target; either way TempPath() opens it.
    struct stat viaPath, viaFd;
    ASSERT_EQ(::stat(w.TempPath().c_str(), &viaPath), 0);
    ASSERT_EQ(::fstat(w.Fd(), &viaFd), 0);
    EXPECT_EQ(viaPath.st_ino, viaFd.st_ino);
    struct stat folder;
    ASSERT_EQ(::stat(dir_.c_str(), &folder), 0);
    EXPECT_EQ(viaFd.st_dev, folder.st_dev);
    for (const std::string& name : Entries())
        EXPECT_TRUE(name == "page.bmp" || name.rfind(".page.bmp.", 0) == 0) << name;
    ASSERT_TRUE(w.Write("new ", 4));
    // Libraries may write through the stream after our own bytes.
    ASSERT_NE(w.Stream(), nullptr);
    std::fputs("bytes", w.Stream());
    ASSERT_TRUE(w.Write("!", 1));
    EXPECT_EQ(Read(Path("page.bmp")), "old contents, longer than the new ones") << "target touched before commit";
    ASSERT_TRUE(w.Commit());
    EXPECT_EQ(Read(Path("page.bmp")), "new bytes!");
    EXPECT_EQ(Entries(), std::vector<std::string>{"page.bmp"});
}

TEST_F(SafeFile, AbandonedWritesLeaveTheOldFileIntact)
{
    const std::string old("\x00\x01\x02old\xff", 7);
    Put(Path("a.bmp"), old);
    {
        SafeFileWriter w;
        ASSERT_TRUE(w.Open(Path("a.bmp")));
        ASSERT_TRUE(w.Write("partial", 7));
    }  // destroyed without Commit
    {
        SafeFileWriter w;
        ASSERT_TRUE(w.Open(Path("a.bmp")));
        ASSERT_TRUE(w.Write("partial", 7));
        w.Fail();  // a library reported an error
        EXPECT_FALSE(w.Write("more", 4));
        std::string reason;
        EXPECT_FALSE(w.Commit(&reason));
        EXPECT_FALSE(reason.empty());
    }
    {
        SafeFileWriter w;
        ASSERT_TRUE(w.Open(Path("a.bmp")));
        w.Abandon();
        EXPECT_FALSE(w.Commit());
    }
    EXPECT_EQ(Read(Path("a.bmp")), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.bmp"});
}

TEST_F(SafeFile, UnwritableTargetsFailCleanly)
{
    Put(Path("plain"), "x");
    const std::string targets[] = {
        Path("missing/out.bmp"),  // no such folder
        Path("plain/out.bmp"),    // the folder is a file
        Path(""),                 // no file name
    };
    for (const std::string& t : targets) {
        SafeFileWriter w;
        std::string reason;
        EXPECT_FALSE(w.Open(t, &reason)) << t;
        EXPECT_FALSE(reason.empty()) << t;
        EXPECT_FALSE(w.Write("x", 1)) << t;
        EXPECT_FALSE(w.Commit()) << t;
    }
    // A folder in the way is found only at the rename; it must survive, and the temporary file go.
    fs::create_directory(dir_ / "taken");
    Put(Path("taken/inner"), "keep");
    {
        SafeFileWriter w;
        ASSERT_TRUE(w.Open(Path("taken")));
        ASSERT_TRUE(w.Write("x", 1));
        EXPECT_FALSE(w.Commit());
    }
    EXPECT_EQ(Read(Path("taken/inner")), "keep");
    if (geteuid() != 0) {  // permissions do not stop root
        fs::create_directory(dir_ / "locked");
        fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        SafeFileWriter w;
        EXPECT_FALSE(w.Open(Path("locked/out.bmp")));
        fs::permissions(dir_ / "locked", fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(dir_ / "locked"));
        fs::remove(dir_ / "locked");
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"plain", "taken"}));
}

TEST_F(SafeFile, ModeFollowsTheUmaskOrTheReplacedFile)
{
    const mode_t old = ::umask(027);
    {
        SafeFileWriter w;
        ASSERT_TRUE(w.Open(Path("new.txt")));
        ASSERT_TRUE(w.Commit());
    }
    Put(Path("private.txt"), "secret");
    ::chmod(Path("private.txt").c_str(), 0600);
    {
        SafeFileWriter w;
        ASSERT_TRUE(w.Open(Path("private.txt")));
        ASSERT_TRUE(w.Write("still secret", 12));
        ASSERT_TRUE(w.Commit());
    }
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat(Path("new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat(Path("private.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SafeFile, ManyWritersToOneFolderGetDistinctTemporaryFiles)
{
    std::vector<SafeFileWriter> writers(20);
    for (auto& w : writers)
        ASSERT_TRUE(w.Open(Path("same.bmp")));
    for (size_t i = 1; i < writers.size(); ++i)
        EXPECT_NE(writers[i].TempPath(), writers[0].TempPath());
    ASSERT_TRUE(writers[7].Write("seven", 5));
    ASSERT_TRUE(writers[7].Commit());
    writers.clear();
    EXPECT_EQ(Read(Path("same.bmp")), "seven");
    EXPECT_EQ(Entries(), std::vector<std::string>{"same.bmp"});
}

TEST_F(SafeFile, BareFileNamesWriteIntoTheCurrentFolder)
{
    const fs::path here = fs::current_path();
    fs::current_path(dir_);
    SafeFileWriter w;
    const bool opened = w.Open("bare.txt");
    const bool written = opened && w.Write("ok", 2) && w.Commit();
    fs::current_path(here);
    ASSERT_TRUE(written);
    EXPECT_EQ(Read(Path("bare.txt")), "ok");
}
