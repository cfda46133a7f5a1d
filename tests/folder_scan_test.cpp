/*
 * Tests CSrchDir through RecordingScan, which logs each hook call as "kind:relative path", with
 * kinds file, done, enter and leave. ScanTree reports a folder's matching files, then its
 * OnFolderDone, and then, when recursion is on, enters each subfolder between an enter and a
 * leave. Configure sets the patterns, recursion and an excluded folder. Any hook may set stop to
 * wind the scan down, and it stays set until the next Configure.
 */
#include "batch/folder_scan.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "scan_fixture.h"

using tintora::CSrchDir;
using tintora::FindData;
using tintora::test::Files;
using tintora::test::RecordingScan;
using tintora::test::TempTree;
using Events = std::vector<std::string>;

namespace {

// Returns the path after the first ':'; for example "enter:sub/" gives "sub/".
std::string Subject(const std::string& event)
{
    return event.substr(event.find(':') + 1);
}

// Returns the folder holding rel, with its trailing '/', or "" for the root. "sub/deep/" is
// trimmed to "sub/deep", whose last '/' is at 3, giving "sub/". "a.jpg" has no '/' and gives "".
std::string ParentOf(const std::string& rel)
{
    std::string trimmed = rel;
    if (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? std::string{} : trimmed.substr(0, slash + 1);
}

// Checks the ordering guarantees on a recorded scan whatever order the file
// system lists names in: a folder's own files come before its OnFolderDone,
// which comes before any of its subfolders, and everything under a subfolder
// lies between its enter and leave.
void ExpectScanOrder(const Events& events)
{
    for (size_t i = 0; i < events.size(); ++i) {
        const std::string kind = events[i].substr(0, events[i].find(':'));
        const std::string subject = Subject(events[i]);
        const std::string parent = ParentOf(subject);
        // For entries of the root itself, parent is "", so this looks for "done:".
        const auto done = std::find(events.begin(), events.end(), "done:" + parent);
        if (kind == "file") {
            EXPECT_LT(static_cast<long>(i), done - events.begin()) << events[i] << " after done:" << parent;
        }
        if (kind == "enter") {
            EXPECT_GT(static_cast<long>(i), done - events.begin()) << events[i] << " before done:" << parent;
        }
        if (kind == "enter" || kind == "leave")
            continue;
        // Every enclosing folder was entered before and is left after.
        for (std::string up = kind == "done" ? subject : parent; !up.empty(); up = ParentOf(up)) {
            const auto enter = std::find(events.begin(), events.end(), "enter:" + up);
            const auto leave = std::find(events.begin(), events.end(), "leave:" + up);
            EXPECT_LT(enter - events.begin(), static_cast<long>(i)) << events[i];
            EXPECT_GT(leave - events.begin(), static_cast<long>(i)) << events[i];
        }
    }
}

}  // namespace

TEST(FolderScan, HooksComeInTheirOrderWithOneEntryPerFolder)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    tree.File("a.jpg");
    tree.File("notes.txt");
    tree.File("sub/b.jpg");
    tree.File("sub/deep/c.jpg");

    // The root is reported as "" and each folder as its relative path with a trailing '/'.
    // notes.txt fails the pattern and gives no event.
    const Events expected = {"file:a.jpg",      "done:",           "enter:sub/",          "file:sub/b.jpg",
                             "done:sub/",       "enter:sub/deep/", "file:sub/deep/c.jpg", "done:sub/deep/",
                             "leave:sub/deep/", "leave:sub/"};
    // With and without the trailing '/' on the root the paths are the same.
    for (const std::string& root : {tree.Root(), tree.Root() + "/"}) {
        // The recorder's base stays the plain root while ScanTree gets each form, so equal events
        // show that both forms are treated alike.
        RecordingScan scan(tree.Root());
        scan.Configure("*.jpg", true);
        scan.ScanTree(root);
        EXPECT_EQ(scan.events, expected) << root;
    }
}

TEST(FolderScan, FilesOfEachFolderComeBeforeItsSubfolders)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    // Six folders of four pages each give the 24 file events; the empty folder still gets its own
    // done event.
    for (const char* folder : {"", "s1/", "s2/", "s2/t1/", "s2/t2/", "s3/"})
        for (int i = 0; i < 4; ++i)
            tree.File(std::string(folder) + "p" + std::to_string(i) + ".png");
    tree.Folder("s1/empty");

    RecordingScan scan(tree.Root());
    scan.Configure("*.png", true);
    scan.ScanTree(tree.Root());
    EXPECT_EQ(Files(scan.events).size(), 24u);
    ExpectScanOrder(scan.events);
    EXPECT_NE(std::find(scan.events.begin(), scan.events.end(), "done:s1/empty/"), scan.events.end());
}

TEST(FolderScan, WithoutRecursionSubfoldersAreNeverEntered)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    tree.File("a.jpg");
    tree.File("sub/b.jpg");

    RecordingScan scan(tree.Root());
    scan.Configure("*.jpg", false);
    scan.ScanTree(tree.Root());
    EXPECT_EQ(scan.events, (Events{"file:a.jpg", "done:"}));
}

TEST(FolderScan, PatternsSelectByExtension)
{
    // Padding of 253 spaces leaves six characters before the 259-character cut. pad253 + "*.png;"
    // fills exactly 259, so "*.jpg" falls past the cut. " *.jpg" fits whole. "  *.jpg" keeps only
    // "  *.jp", that is ".jp", which matches only l.jp.
    const std::string pad253(253, ' ');
    struct Case {
        std::string patterns;
        std::vector<std::string> reported;  // the rest of kNames is rejected
    };
    // The names cover case, double extensions, a name with a leading dot, no extension, a trailing
    // dot, and a prefix of an extension.
    const std::vector<std::string> kNames = {"A.JPG",     "b.jpeg",     "c.jpe", "d",     "e.jpg.txt",
                                             "f.tar.jpg", ".cover.jpg", "g.J2K", "h.jp2", "i.png",
                                             "j.Bmp",     "k.",         "l.jp"};
    // As the cases show, tokens are split on ';', spaces are dropped, the '*' is optional, empty
    // tokens are skipped and matching ignores case; "*." matches only a name ending in a dot.
    const Case cases[] = {
        {"*.jpg;*.jpeg", {".cover.jpg", "A.JPG", "b.jpeg", "f.tar.jpg"}},
        {"*.jp2;*.j2k;*.jpc;*.j2c;", {"g.J2K", "h.jp2"}},
        {"*.jp2;*.j2k;*.jpc;*.j2c", {"g.J2K", "h.jp2"}},
        {"*.bmp;*.png;", {"i.png", "j.Bmp"}},
        {"  *.png ;; * .bmp", {"i.png", "j.Bmp"}},
        {".PNG", {"i.png"}},
        {"", {}},
        {";;;", {}},
        {"*.", {"k."}},
        // Only the first 259 characters count.
        {pad253 + "*.png;" + "*.jpg", {"i.png"}},
        {pad253 + " *.jpg", {".cover.jpg", "A.JPG", "f.tar.jpg"}},
        {pad253 + "  *.jpg", {"l.jp"}},
    };
    for (const Case& c : cases) {
        TempTree tree;
        ASSERT_TRUE(tree.Ok());
        for (const std::string& name : kNames)
            tree.File(name);
        RecordingScan scan(tree.Root());
        scan.Configure(c.patterns, false);
        scan.ScanTree(tree.Root());
        std::vector<std::string> want = c.reported;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Files(scan.events), want) << "patterns \"" << c.patterns << "\"";
    }
}

TEST(FolderScan, PatternTextIsCutAtWholeCharacters)
{
    // 257 two-byte characters, a ';' and ".jpg": the cut falls after the
    // 259th character, the '.', although that is byte 516.
    std::string patterns;
    for (int i = 0; i < 257; ++i)
        patterns += "\xC3\xA9";  // é
    patterns += ";.jpg;.png";
    CSrchDir scan;
    scan.Configure(patterns, false);
    // The run of é is the first extension and the lone "." the second; ".jpg" and ".png" lie past
    // the cut.
    ASSERT_EQ(scan.extensions.size(), 2u);
    EXPECT_EQ(scan.extensions[1], ".");
    // A lone "." matches only names ending in a dot, so x.jpg is rejected.
    EXPECT_TRUE(scan.Matches("x."));
    EXPECT_FALSE(scan.Matches("x.jpg"));
}

TEST(FolderScan, ExcludedSubfolderIsSkippedWithEverythingBelowIt)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    tree.File("a.jpg");
    tree.File("out/b.jpg");
    tree.File("out/deeper/c.jpg");
    tree.File("keep/d.jpg");
    tree.File("keep/out/e.jpg");  // same name one level down: not excluded
    tree.Link(".", "alias");      // links to folders are never entered, but name the same folder

    const std::string alias = tree.Path("alias");
    // Each form names out by a different spelling: trailing slash, upper case, "." and ".." steps,
    // doubled slashes, and a path through a link to the root. All of them must be recognised as
    // the same folder.
    const std::string forms[] = {
        tree.Path("out"),         tree.Path("out/"),       tree.Path("OUT"), tree.Path("./out"),
        tree.Path("keep/../out"), tree.Root() + "//out//", alias + "/out",  // same folder, other name
    };
    for (const std::string& excluded : forms) {
        RecordingScan scan(tree.Root());
        scan.Configure("*.jpg", true, excluded);
        scan.ScanTree(tree.Root());
        EXPECT_EQ(Files(scan.events), (std::vector<std::string>{"a.jpg", "keep/d.jpg", "keep/out/e.jpg"})) << excluded;
        // The excluded folder is entered and left, but nothing inside is seen.
        const auto enter = std::find(scan.events.begin(), scan.events.end(), "enter:out/");
        ASSERT_NE(enter, scan.events.end()) << excluded;
        // The enter is followed at once by the leave, so no file, done or subfolder of out
        // appears.
        EXPECT_EQ(*(enter + 1), "leave:out/") << excluded;
    }
}

TEST(FolderScan, ExcludedRootReportsNothingAtAll)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    tree.File("a.jpg");
    tree.File("sub/b.jpg");

    std::string upper = tree.Root();
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    // The plain, upper-cased and slash-ended forms of the root each suppress even the root's done
    // event.
    for (const std::string& excluded : {tree.Root(), upper, tree.Root() + "/"}) {
        RecordingScan scan(tree.Root());
        scan.Configure("*.jpg", true, excluded);
        scan.ScanTree(tree.Root());
        EXPECT_TRUE(scan.events.empty()) << excluded;
    }
}

namespace {

// Writes into the tree from OnFolderDone of the root, as a batch conversion
// does with its output.
class WritingScan : public RecordingScan {
public:
    // tree_ is a reference, so the TempTree must outlive the scan; each block below declares the
    // tree first.
    explicit WritingScan(const TempTree& tree) : RecordingScan(tree.Root()), tree_(tree) {}

protected:
    // The base records the done event first. Writing happens only for the root, whose folder
    // string is the absolute root with a trailing '/'.
    void OnFolderDone(const std::string& folder) override
    {
        RecordingScan::OnFolderDone(folder);
        if (folder == tree_.Root() + "/") {
            tree_.File("late.jpg");
            tree_.File("out/new.jpg");
        }
    }

    const TempTree& tree_;
};

}  // namespace

TEST(FolderScan, OutputWrittenAfterAFolderIsDoneIsNotReadBack)
{
    {
        TempTree tree;
        ASSERT_TRUE(tree.Ok());
        tree.File("a.jpg");
        WritingScan scan(tree);
        // "Out" differs from the created "out" only in case, and the exclusion still covers it, so
        // out/new.jpg is not reported.
        scan.Configure("*.jpg", true, tree.Path("Out"));
        scan.ScanTree(tree.Root());
        EXPECT_EQ(Files(scan.events), std::vector<std::string>{"a.jpg"});
    }
    {
        // Not excluded: the folder made during the scan is visited, but the
        // file added to the finished folder is not.
        TempTree tree;
        ASSERT_TRUE(tree.Ok());
        tree.File("a.jpg");
        WritingScan scan(tree);
        scan.Configure("*.jpg", true);
        scan.ScanTree(tree.Root());
        // out/new.jpg is seen because subfolders are read after the root's OnFolderDone. late.jpg
        // went into a folder that was already finished.
        EXPECT_EQ(Files(scan.events), (std::vector<std::string>{"a.jpg", "out/new.jpg"}));
    }
}

namespace {

// The points at which StoppingScan sets stop: the second file, the first OnFolderDone, or the
// first OnEnterFolder.
enum class StopAt { kSecondFile, kRootDone, kEnterFirstSubfolder };

class StoppingScan : public RecordingScan {
public:
    StoppingScan(std::string root, StopAt at) : RecordingScan(std::move(root)), at_(at) {}

protected:
    void OnFile(const std::string& path, const FindData& fd) override
    {
        RecordingScan::OnFile(path, fd);
        // The && leaves files_ untouched in the other modes, so files are counted only when
        // stopping on the second file.
        if (at_ == StopAt::kSecondFile && ++files_ == 2)
            stop = true;
    }
    void OnFolderDone(const std::string& folder) override
    {
        RecordingScan::OnFolderDone(folder);
        // The first done to arrive is the root's, because its files come before it and subfolders
        // after it.
        if (at_ == StopAt::kRootDone)
            stop = true;
    }
    void OnEnterFolder(const std::string& path, const FindData& fd) override
    {
        RecordingScan::OnEnterFolder(path, fd);
        if (at_ == StopAt::kEnterFirstSubfolder)
            stop = true;
    }

private:
    StopAt at_;
    int files_ = 0;
};

}  // namespace

TEST(FolderScan, StopWindsTheScanDown)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "s1/d.jpg", "s2/e.jpg"})
        tree.File(name);

    {
        StoppingScan scan(tree.Root(), StopAt::kSecondFile);
        scan.Configure("*.jpg", true);
        scan.ScanTree(tree.Root());
        // Two files, then neither OnFolderDone nor any subfolder.
        ASSERT_EQ(scan.events.size(), 2u);
        EXPECT_EQ(Files(scan.events).size(), 2u);

        // A stopped scanner stays stopped until configured again.
        scan.events.clear();
        scan.ScanTree(tree.Root());
        EXPECT_TRUE(scan.events.empty());
    }
    {
        StoppingScan scan(tree.Root(), StopAt::kRootDone);
        scan.Configure("*.jpg", true);
        scan.ScanTree(tree.Root());
        // The three root files plus the root's done make four events; no subfolder is entered.
        ASSERT_EQ(scan.events.size(), 4u);
        EXPECT_EQ(scan.events.back(), "done:");
    }
    {
        // The folder being entered is still left, with nothing in between.
        StoppingScan scan(tree.Root(), StopAt::kEnterFirstSubfolder);
        scan.Configure("*.jpg", true);
        scan.ScanTree(tree.Root());
        // The events are the root's three files, its done, then the first subfolder's enter and
        // leave. Whether s1 or s2 comes first is not fixed, so the subject is read from the event.
        ASSERT_EQ(scan.events.size(), 6u);
        const std::string sub = Subject(scan.events[4]);
        EXPECT_EQ(scan.events[4], "enter:" + sub);
        EXPECT_EQ(scan.events[5], "leave:" + sub);
    }
}

TEST(FolderScan, SymlinkLoopsEndAndLinkedFilesAreReported)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    // Five bytes of content, so the size seen through link.jpg can be checked against this file's
    // size.
    tree.File("a/x.jpg", "12345");
    // up, self and root link to folders and must not be entered. link.jpg and dangling.jpg are
    // reported as files. dir.jpg links to a folder under a page name and is not reported.
    tree.Link("..", "a/up");
    tree.Link(".", "self");
    tree.Link(tree.Root(), "a/root");
    tree.Link("a/x.jpg", "link.jpg");
    tree.Link("a", "dir.jpg");
    tree.Link("missing.jpg", "dangling.jpg");

    class SizeScan : public RecordingScan {
    public:
        using RecordingScan::RecordingScan;
        uint64_t linkSize = 0;

    protected:
        void OnFile(const std::string& path, const FindData& fd) override
        {
            RecordingScan::OnFile(path, fd);
            if (fd.name == "link.jpg") {
                EXPECT_TRUE(fd.isSymlink);
                // The test expects 5 here, the size of a/x.jpg, rather than the size of the link
                // itself.
                linkSize = fd.size;
            }
        }
    } scan(tree.Root());
    scan.Configure("*.jpg", true);
    scan.ScanTree(tree.Root());
    EXPECT_EQ(Files(scan.events), (std::vector<std::string>{"a/x.jpg", "dangling.jpg", "link.jpg"}));
    EXPECT_EQ(scan.linkSize, 5u);
    for (const std::string& e : scan.events)
        EXPECT_EQ(e.rfind("enter:", 0) == 0, e == "enter:a/") << e;
}

TEST(FolderScan, RootGivenThroughALinkIsScanned)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    tree.File("real/a.jpg");
    tree.Link("real", "alias");

    RecordingScan scan(tree.Root());
    scan.Configure("*.jpg", true);
    // A root given through a link is followed. Events are relative to the tree root, so the paths
    // begin with alias/.
    scan.ScanTree(tree.Path("alias"));
    EXPECT_EQ(scan.events, (Events{"file:alias/a.jpg", "done:alias/"}));
}

TEST(FolderScan, MissingOrEmptyRoot)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    tree.File("a.jpg");

    RecordingScan scan(tree.Root());
    scan.Configure("*.jpg", true);
    scan.ScanTree(tree.Path("missing"));
    // Treated as an empty folder: done is still reported.
    EXPECT_EQ(scan.events, Events{"done:missing/"});

    scan.events.clear();
    // An empty root gives no events at all, not even done.
    scan.ScanTree("");
    EXPECT_TRUE(scan.events.empty());
}

TEST(FolderScan, UnreadableFolderIsSkippedAndTheScanGoesOn)
{
    // Root ignores permission bits, so the locked folder would still be readable.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not restrict root";
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    tree.File("a.jpg");
    tree.File("locked/b.jpg");
    tree.File("locked/inner/c.jpg");
    tree.File("open/d.jpg");
    // Mode 0 makes locked unreadable. It is still entered, reported done as if empty, and left,
    // and its inner folder is never seen.
    ASSERT_EQ(chmod(tree.Path("locked").c_str(), 0), 0);

    RecordingScan scan(tree.Root());
    scan.Configure("*.jpg", true);
    scan.ScanTree(tree.Root());
    EXPECT_EQ(Files(scan.events), (std::vector<std::string>{"a.jpg", "open/d.jpg"}));
    const auto enter = std::find(scan.events.begin(), scan.events.end(), "enter:locked/");
    ASSERT_NE(enter, scan.events.end());
    EXPECT_EQ(std::vector<std::string>(enter, enter + 3),
              (std::vector<std::string>{"enter:locked/", "done:locked/", "leave:locked/"}));
}

TEST(FolderScan, PumpMessagesCallsTheInstalledHookOnly)
{
    // Static, so the lambda can use it without a capture. It is reset to zero at the start of each
    // run.
    static int calls = 0;
    calls = 0;
    tintora::PumpMessages();  // nothing installed: nothing happens
    tintora::SetPumpMessages([] { ++calls; });
    tintora::PumpMessages();
    tintora::PumpMessages();
    // Passing nullptr removes the hook, so only the two calls in between count.
    tintora::SetPumpMessages(nullptr);
    tintora::PumpMessages();
    EXPECT_EQ(calls, 2);
}
