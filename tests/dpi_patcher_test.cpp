/*
 * Checks DpiPatcher's folder walk. Run takes a root, a semicolon-separated pattern list, a
 * subfolder flag, an optional stop check and a callback, and it hands each matching path to that
 * callback or, in a subclass, to an overridden PatchFile. Populate gives every test the same tree:
 * four files in the root and two in the subfolder s.
 */
#include "batch/dpi_patcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "temp_tree.h"

using tintora::DpiPatcher;
using tintora::test::TempTree;

namespace {

void Populate(const TempTree& tree)
{
    // d.gif matches no pattern, and f.TIFF shows that extensions match without regard to case.
    for (const char* name : {"a.bmp", "b.jpg", "c.png", "d.gif", "s/e.tif", "s/f.TIFF"})
        tree.File(name);
}

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(DpiPatcher, HandsEveryMatchingFileToThePatchStep)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    Populate(tree);

    std::vector<std::string> patched;
    DpiPatcher patcher;
    // The trailing ';' matches nothing extra. The walk order is not fixed, so the paths are sorted
    // before comparing.
    patcher.Run(tree.Root(), "*.bmp;*.jpg;*.jpeg;*.jpe;*.png;*.tif;*.tiff;", true, {},
                [&](const std::string& path) { patched.push_back(path); });
    EXPECT_EQ(Sorted(patched), (std::vector<std::string>{tree.Path("a.bmp"), tree.Path("b.jpg"), tree.Path("c.png"),
                                                         tree.Path("s/e.tif"), tree.Path("s/f.TIFF")}));

    patched.clear();
    patcher.Run(tree.Root(), "*.bmp;", true, {}, [&](const std::string& path) { patched.push_back(path); });
    EXPECT_EQ(patched, std::vector<std::string>{tree.Path("a.bmp")});
}

TEST(DpiPatcher, StopEndsTheRunBeforeTheFileInHand)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    Populate(tree);

    int asked = 0;
    int patched = 0;
    DpiPatcher patcher;
    // The stop check is asked before each file. The third ask returns true, so two files were
    // handed over, the third was not, and stop is left set.
    patcher.Run(
        tree.Root(), "*.bmp;*.jpg;*.png;*.tif;*.tiff", true, [&] { return ++asked == 3; },
        [&](const std::string&) { ++patched; });
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(patched, 2);
    EXPECT_TRUE(patcher.stop);
}

TEST(DpiPatcher, AVariantCanPatchByOverriding)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    Populate(tree);

    // Overriding PatchFile takes the place of a callback. With subfolders off, only the root's
    // c.png is seen.
    class Recording : public DpiPatcher {
    public:
        std::vector<std::string> seen;

    protected:
        void PatchFile(const std::string& path) override { seen.push_back(path); }
    } patcher;
    patcher.Run(tree.Root(), "*.png", false);
    EXPECT_EQ(patcher.seen, std::vector<std::string>{tree.Path("c.png")});
}
