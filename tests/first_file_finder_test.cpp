/*
 * Tests FirstFileFinder. Run returns the path of the first file under a root that matches a
 * pattern, or an empty string when there is none, and the finder's stop flag shows that the search
 * ended early.
 */
#include "batch/first_file_finder.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_tree.h"

using tintora::FirstFileFinder;
using tintora::test::TempTree;

TEST(FirstFileFinder, ReportsTheRootsFileBeforeAnySubfolders)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    // Many subfolders with pages and one page in the root, named to sort last.
    for (char c = 'a'; c < 'u'; ++c)
        tree.File(std::string(1, c) + "/p.jpg");
    tree.File("zz.jpg");
    tree.File("readme.txt");

    FirstFileFinder finder;
    // The root's own page is returned even though twenty subfolders each hold a match, so the
    // root's files are checked before any subfolder.
    EXPECT_EQ(finder.Run(tree.Root(), "*.jpg", true), tree.Path("zz.jpg"));
    EXPECT_TRUE(finder.stop);
}

TEST(FirstFileFinder, LooksIntoSubfoldersOnlyWhenAskedAndHonoursTheExclusion)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    tree.File("cover.txt");
    tree.File("out/a.png");
    tree.File("vol1/b.png");

    struct Case {
        bool recurse;
        std::string excluded;
        std::string found;
    };
    // Excluding the root itself gives nothing even with recursion on, and without recursion the
    // root has no page.
    const Case cases[] = {
        {false, "", ""},
        {true, tree.Path("vol1"), tree.Path("out/a.png")},
        {true, tree.Path("out"), tree.Path("vol1/b.png")},
        {true, tree.Root(), ""},
    };
    FirstFileFinder finder;
    for (const Case& c : cases)
        EXPECT_EQ(finder.Run(tree.Root(), "*.png", c.recurse, c.excluded), c.found) << c.recurse << " " << c.excluded;
    EXPECT_EQ(finder.Run(tree.Path("missing"), "*.png", true), "");
}
