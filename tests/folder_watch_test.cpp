/*
 * Tests the watch that OpenFolderWatch returns. PollChanged reports whether the folder's own
 * listing changed since the last poll and then re-arms, and IsAlive turns false once the watched
 * folder is removed or moved away. Each case gets a fresh tree holding the watched folder, with a
 * file and a subfolder, and a sibling folder outside it. NullFolderWatch is checked as the watch
 * that never sees anything.
 */
#include "viewer/folder_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_bytes.h"
#include "temp_folder_test.h"

namespace fs = std::filesystem;
using namespace tintora;
using tintora::test::WriteText;

namespace {

class FolderWatchTest : public tintora::test::TempFolderTest {
protected:
    void SetUp() override
    {
        root_ = tree_.Root();
        dir_ = root_ + "/watched";
        fs::create_directories(dir_ + "/sub");
        fs::create_directories(root_ + "/outside");
        WriteText(dir_ + "/a.jpg", "a");
        WriteText(dir_ + "/sub/b.jpg", "b");
        WriteText(root_ + "/outside/c.jpg", "c");
    }
    // A new tree for the next case of a table.
    void Fresh()
    {
        // Assigning a new TempTree gives a new root, and SetUp rebuilds the same layout in it, so
        // one case's changes never reach the next.
        tree_ = tintora::test::TempTree();
        SetUp();
    }

    std::string root_;
    std::string dir_;
};

TEST_F(FolderWatchTest, ReportsListingChangesOnly)
{
    // Changes to the names in the watched folder count: create, delete, rename, moving in or out,
    // and adding or removing a subfolder. Changes to content, permissions or times do not count,
    // nor do changes inside a subfolder or beside the folder.
    struct Case {
        const char* what;
        std::function<void(const std::string& dir, const std::string& root)> action;
        bool changed;
    } const cases[] = {
        {"create", [](auto& d, auto&) { WriteText(d + "/new.jpg", ""); }, true},
        {"delete", [](auto& d, auto&) { fs::remove(d + "/a.jpg"); }, true},
        {"rename", [](auto& d, auto&) { fs::rename(d + "/a.jpg", d + "/z.jpg"); }, true},
        {"move out", [](auto& d, auto& r) { fs::rename(d + "/a.jpg", r + "/outside/a.jpg"); }, true},
        {"move in", [](auto& d, auto& r) { fs::rename(r + "/outside/c.jpg", d + "/c.jpg"); }, true},
        {"new subfolder", [](auto& d, auto&) { fs::create_directory(d + "/sub2"); }, true},
        {"remove subfolder", [](auto& d, auto&) { fs::remove_all(d + "/sub"); }, true},
        {"rewrite content", [](auto& d, auto&) { WriteText(d + "/a.jpg", "other bytes"); }, false},
        {"append", [](auto& d, auto&) { std::ofstream(d + "/a.jpg", std::ios::app) << "more"; }, false},
        {"chmod", [](auto& d, auto&) { ASSERT_EQ(chmod((d + "/a.jpg").c_str(), 0400), 0); }, false},
        {"touch", [](auto& d, auto&) { ASSERT_EQ(utimensat(AT_FDCWD, (d + "/a.jpg").c_str(), nullptr, 0), 0); }, false},
        {"inside subfolder", [](auto& d, auto&) { WriteText(d + "/sub/deep.jpg", ""); }, false},
        {"beside the folder", [](auto&, auto& r) { WriteText(r + "/outside/d.jpg", ""); }, false},
    };
    for (const Case& c : cases) {
        Fresh();
        auto watch = OpenFolderWatch(dir_);
        ASSERT_NE(watch, nullptr);
        // A new watch has nothing pending.
        EXPECT_FALSE(watch->PollChanged()) << c.what << ": nothing happened yet";
        c.action(dir_, root_);
        EXPECT_EQ(watch->PollChanged(), c.changed) << c.what;
        EXPECT_FALSE(watch->PollChanged()) << c.what << ": polling re-arms";
        EXPECT_TRUE(watch->IsAlive()) << c.what;
    }
}

TEST_F(FolderWatchTest, FolderGoingAwayEndsTheWatch)
{
    // Removing the watched folder and renaming it away each give one last change and end the
    // watch.
    for (bool remove : {true, false}) {
        Fresh();
        auto watch = OpenFolderWatch(dir_);
        ASSERT_NE(watch, nullptr);
        if (remove)
            fs::remove_all(dir_);
        else
            fs::rename(dir_, root_ + "/moved");
        EXPECT_TRUE(watch->PollChanged()) << (remove ? "removed" : "moved");
        EXPECT_FALSE(watch->IsAlive()) << (remove ? "removed" : "moved");
    }
}

TEST_F(FolderWatchTest, OnlyExistingFolders)
{
    // An empty path, a missing folder and a file are each refused with nullptr, while a trailing
    // slash still names the folder.
    EXPECT_EQ(OpenFolderWatch(""), nullptr);
    EXPECT_EQ(OpenFolderWatch(root_ + "/missing"), nullptr);
    EXPECT_EQ(OpenFolderWatch(dir_ + "/a.jpg"), nullptr);
    EXPECT_NE(OpenFolderWatch(dir_ + "/"), nullptr);
}

TEST_F(FolderWatchTest, ClosesItsDescriptors)
{
    // Counts this process's open descriptors by listing /proc/self/fd, so the check needs a system
    // that provides that directory.
    auto openCount = [] {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    };
    const size_t before = openCount();
    {
        auto watch = OpenFolderWatch(dir_);
        ASSERT_NE(watch, nullptr);
        // The watch holds one descriptor while it lives, and none is left once it is destroyed at
        // the end of the block.
        EXPECT_EQ(openCount(), before + 1);
        WriteText(dir_ + "/x.jpg", "");
        EXPECT_TRUE(watch->PollChanged());
    }
    EXPECT_EQ(openCount(), before);
}

TEST(NullFolderWatchTest, NeverReportsAChange)
{
    // NullFolderWatch never reports a change and always stays alive.
    NullFolderWatch watch;
    EXPECT_FALSE(watch.PollChanged());
    EXPECT_TRUE(watch.IsAlive());
}

}  // namespace
