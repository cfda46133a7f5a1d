#include "formats/safe_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "file_bytes.h"
#include "file_facts.h"
#include "scoped_state.h"
#include "temp_folder_test.h"

namespace fs = std::filesystem;
using tintora::SafeFileWriter;
using tintora::test::ReadText;
using tintora::test::WriteText;

namespace {

class SafeFile : public tintora::test::TempFolderTest {
protected:
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tree_.Root()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

TEST_F(SafeFile, CommitReplacesTheTargetAndLeavesNoTemporaryFile)
{
    WriteText(Path("page.bmp"), "old contents, longer than the new ones");
    SafeFileWriter w;
    ASSERT_TRUE(w.Open(Path("page.bmp")));
    // The temporary file lives in the target's folder: unnamed, or hidden
    // and named after the target; either way TempPath() opens it.
    struct stat viaPath, viaFd;
    ASSERT_EQ(::stat(w.TempPath().c_str(), &viaPath), 0);
    ASSERT_EQ(::fstat(w.Fd(), &viaFd), 0);
    EXPECT_EQ(viaPath.st_ino, viaFd.st_ino);
    struct stat folder;
    ASSERT_EQ(::stat(tree_.Root().c_str(), &folder), 0);
    EXPECT_EQ(viaFd.st_dev, folder.st_dev);
    for (const std::string& name : Entries())
        EXPECT_TRUE(name == "page.bmp" || name.rfind(".page.bmp.", 0) == 0) << name;
    ASSERT_TRUE(w.Write("new ", 4));
    // Libraries may write through the stream after our own bytes.
    ASSERT_NE(w.Stream(), nullptr);
    std::fputs("bytes", w.Stream());
    ASSERT_TRUE(w.Write("!", 1));
    EXPECT_EQ(ReadText(Path("page.bmp")), "old contents, longer than the new ones") << "target touched before commit";
    ASSERT_TRUE(w.Commit());
    EXPECT_EQ(ReadText(Path("page.bmp")), "new bytes!");
    EXPECT_EQ(Entries(), std::vector<std::string>{"page.bmp"});
}

TEST_F(SafeFile, AbandonedWritesLeaveTheOldFileIntact)
{
    const std::string old("\x00\x01\x02old\xff", 7);
    WriteText(Path("a.bmp"), old);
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
    EXPECT_EQ(ReadText(Path("a.bmp")), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.bmp"});
}

TEST_F(SafeFile, UnwritableTargetsFailCleanly)
{
    WriteText(Path("plain"), "x");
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
    fs::create_directory(Path("taken"));
    WriteText(Path("taken/inner"), "keep");
    {
        SafeFileWriter w;
        ASSERT_TRUE(w.Open(Path("taken")));
        ASSERT_TRUE(w.Write("x", 1));
        EXPECT_FALSE(w.Commit());
    }
    EXPECT_EQ(ReadText(Path("taken/inner")), "keep");
    if (geteuid() != 0) {  // permissions do not stop root
        fs::create_directory(Path("locked"));
        fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
        SafeFileWriter w;
        EXPECT_FALSE(w.Open(Path("locked/out.bmp")));
        fs::permissions(Path("locked"), fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(Path("locked")));
        fs::remove(Path("locked"));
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
    WriteText(Path("private.txt"), "secret");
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
    EXPECT_EQ(ReadText(Path("same.bmp")), "seven");
    EXPECT_EQ(Entries(), std::vector<std::string>{"same.bmp"});
}

TEST_F(SafeFile, BareFileNamesWriteIntoTheCurrentFolder)
{
    SafeFileWriter w;
    bool written = false;
    {
        const tintora::test::ScopedWorkingFolder inside(tree_.Root());
        written = w.Open("bare.txt") && w.Write("ok", 2) && w.Commit();
    }
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadText(Path("bare.txt")), "ok");
}

// ---- what a replaced file keeps ----

namespace {

using tintora::test::FactsOf;
using tintora::test::FileFacts;

// Writes `bytes` over `path` through the writer, by Write() or the stream.
bool Replace(const std::string& path, const std::string& bytes, bool viaStream, std::string* reason = nullptr)
{
    SafeFileWriter w;
    if (!w.Open(path, reason))
        return false;
    if (viaStream) {
        if (!w.Stream() || std::fwrite(bytes.data(), 1, bytes.size(), w.Stream()) != bytes.size())
            return false;
    } else if (!w.Write(bytes.data(), bytes.size())) {
        return false;
    }
    return w.Commit(reason);
}

}  // namespace

// Run by root over someone else's file, the new file is still theirs: owner,
// group, mode (set-id bits too, which a change of owner clears), attributes
// and ACL. Run over one's own file, nothing changes either.
TEST_F(SafeFile, ReplacingKeepsOwnerGroupModeAndExtendedAttributes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file another owner";
    struct Case {
        const char* name;
        unsigned mode;
        bool foreign;
        bool viaStream;
    };
    const Case cases[] = {
        {"another user's private file", 0600, true, false},
        {"another user's private file, written through the stream", 0600, true, true},
        {"another user's set-user-id file", 04750, true, false},
        {"another user's set-group-id file", 02770, true, true},
        {"one's own file", 0644, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("page.png");
        WriteText(path, "old bytes of someone");
        ::chmod(path.c_str(), c.mode);
        if (c.foreign) {
            if (const std::string why = tintora::test::ForeignFile(path, c.mode); !why.empty())
                GTEST_SKIP() << why;
        }
        const FileFacts before = FactsOf(path);
        ASSERT_EQ(before.mode, c.mode);
        ASSERT_TRUE(Replace(path, "new bytes", c.viaStream));
        const FileFacts after = FactsOf(path);
        EXPECT_EQ(after.bytes, "new bytes");
        EXPECT_TRUE(after.SameOwnerModeAndAttributes(before))
            << "before: " << before.Describe() << "\nafter:  " << after.Describe();
        EXPECT_EQ(Entries(), std::vector<std::string>{"page.png"});
        fs::remove(path);
    }
}

// A user who may not give a file away still keeps its group when they belong
// to it, and its attributes; the owner becomes the writer (nothing else is
// possible without privilege), the mode stays.
TEST_F(SafeFile, UnprivilegedWriterKeepsTheGroupItBelongsTo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to set up two users";
    using tintora::test::kOtherGid;
    using tintora::test::kOtherUid;
    constexpr uid_t kWriterUid = 4322;
    constexpr gid_t kWriterGid = 5433;
    const std::string shared = Path("shared");
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), kOtherUid, kOtherGid), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0775), 0);
    ASSERT_EQ(::chmod(tree_.Root().c_str(), 0711), 0);
    const std::string path = shared + "/page.png";
    WriteText(path, "old");
    ::chmod(path.c_str(), 0664);
    if (const std::string why = tintora::test::ForeignFile(path, 0664, false); !why.empty())
        GTEST_SKIP() << why;
    const FileFacts before = FactsOf(path);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const gid_t groups[] = {kOtherGid};
        if (::setgroups(1, groups) != 0 || ::setgid(kWriterGid) != 0 || ::setuid(kWriterUid) != 0)
            ::_exit(3);
        ::_exit(Replace(path, "new", false) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "3: could not become the writer; 1: the replace failed";
    const FileFacts after = FactsOf(path);
    EXPECT_EQ(after.bytes, "new");
    EXPECT_EQ(after.uid, kWriterUid);
    EXPECT_EQ(after.gid, kOtherGid);
    EXPECT_EQ(after.mode, 0664u);
    EXPECT_EQ(after.attributes, before.attributes);
}

// An ACL the new file would inherit from its folder's default ACL is not
// kept when the replaced file had none: it would grant more than before.
TEST_F(SafeFile, InheritedAclIsDroppedWhenTheOldFileHadNone)
{
    const std::string path = Path("page.png");
    WriteText(path, "old");
    ::chmod(path.c_str(), 0640);
    // Default ACL on the folder: a named user may read new files.
    const std::string acl = tintora::test::AccessAcl(0750);
    if (::setxattr(tree_.Root().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
    const FileFacts before = FactsOf(path);
    ASSERT_EQ(before.attributes.count("system.posix_acl_access"), 0u);
    ASSERT_TRUE(Replace(path, "new", false));
    const FileFacts after = FactsOf(path);
    EXPECT_EQ(after.bytes, "new");
    EXPECT_TRUE(after.SameOwnerModeAndAttributes(before))
        << "before: " << before.Describe() << "\nafter:  " << after.Describe();
}

// ---- symbolic links ----

// Saving over a link writes the file it names, the way text editors do: the
// temporary file sits beside that file, the links stay links.
TEST_F(SafeFile, WritesThroughSymbolicLinks)
{
    const std::string real = Path("real");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link (under the folder), its text
        const char* write;                                       // under the folder
        const char* written;                                     // the file that gets the bytes, under the folder
        bool existed;
    };
    const Case cases[] = {
        {"absolute link", {{"links/a", real + "/page.png"}}, "links/a", "real/page.png", true},
        {"relative link", {{"links/a", "../real/page.png"}}, "links/a", "real/page.png", true},
        {"chain of links",
         {{"links/a", "b"}, {"links/b", "../real/c"}, {"real/c", "page.png"}},
         "links/a",
         "real/page.png",
         true},
        // The kernel takes ".." from where a linked folder really is, not
        // from the text before it.
        {"relative link inside a linked folder",
         {{"real/sub/up", "../page.png"}, {"linked", "real/sub"}},
         "linked/up",
         "real/page.png",
         true},
        {"dangling link", {{"links/a", "../real/new.png"}}, "links/a", "real/new.png", false},
        {"dangling chain", {{"links/a", "b"}, {"links/b", "../real/new.png"}}, "links/a", "real/new.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Path("links"));
        fs::remove_all(Path("linked"));
        fs::remove_all(real);
        fs::create_directories(Path("links"));
        fs::create_directories(real + "/sub");
        WriteText(real + "/page.png", "old page");
        ::chmod((real + "/page.png").c_str(), 0640);
        for (const auto& [link, text] : c.links)
            fs::create_symlink(text, Path(link));
        const FileFacts before = FactsOf(Path(c.written));
        ASSERT_EQ(before.exists, c.existed);

        SafeFileWriter w;
        std::string reason;
        ASSERT_TRUE(w.Open(Path(c.write), &reason)) << reason;
        EXPECT_EQ(fs::weakly_canonical(w.Target()), fs::weakly_canonical(Path(c.written)));
        // The temporary file lives in the folder of the file it replaces.
        const fs::path temp =
            w.TempPath().rfind("/proc/", 0) == 0 ? fs::read_symlink(w.TempPath()) : fs::path(w.TempPath());
        EXPECT_EQ(fs::canonical(temp.parent_path()), fs::canonical(fs::path(Path(c.written)).parent_path()));
        ASSERT_TRUE(w.Write("new page", 8));
        ASSERT_TRUE(w.Commit(&reason)) << reason;

        for (const auto& [link, text] : c.links) {
            EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
            EXPECT_EQ(fs::read_symlink(Path(link)).string(), text) << link;
        }
        const FileFacts after = FactsOf(Path(c.written));
        EXPECT_EQ(after.bytes, "new page");
        if (c.existed) {
            EXPECT_TRUE(after.SameOwnerModeAndAttributes(before));
        }
        // Nothing else appeared anywhere.
        std::vector<std::string> files;
        for (auto it = fs::recursive_directory_iterator(tree_.Root()); it != fs::recursive_directory_iterator(); ++it)
            if (!it->is_symlink() && it->is_regular_file())
                files.push_back(fs::relative(it->path(), tree_.Root()).string());
        std::sort(files.begin(), files.end());
        std::vector<std::string> expected{"real/page.png"};
        if (!c.existed)
            expected.insert(expected.begin(), "real/new.png");
        EXPECT_EQ(files, expected);
    }
}

// A loop of links fails at Open, quickly, and changes nothing.
TEST_F(SafeFile, LoopOfLinksFailsCleanly)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;
    };
    const Case cases[] = {
        {"a link to itself", {{"a", "a"}}},
        {"two links naming each other", {{"a", "b"}, {"b", "a"}}},
        {"a chain ending in a loop", {{"a", "b"}, {"b", "c"}, {"c", "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : Entries())
            fs::remove(Path(name));
        for (const auto& [link, text] : c.links)
            fs::create_symlink(text, Path(link));
        const std::vector<std::string> before = Entries();
        SafeFileWriter w;
        std::string reason;
        EXPECT_FALSE(w.Open(Path("a"), &reason));
        EXPECT_NE(reason.find("cannot follow link"), std::string::npos) << reason;
        EXPECT_FALSE(w.Write("x", 1));
        EXPECT_FALSE(w.Commit());
        EXPECT_EQ(Entries(), before);
        for (const auto& [link, text] : c.links)
            EXPECT_EQ(fs::read_symlink(Path(link)).string(), text);
    }
}
