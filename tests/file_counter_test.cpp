#include "batch/file_counter.h"

#include <gtest/gtest.h>

#include <string>

#include "temp_tree.h"

using tintora::FileCounter;
using tintora::test::TempTree;

namespace {

void Populate(const TempTree& tree)
{
    for (const char* name : {"a.jpg", "b.JPEG", "c.txt", "s/d.jpg", "s/t/e.jpg", "out/f.jpg", "out/g/h.jpg"})
        tree.File(name);
    // Neither a folder nor a link to one counts, whatever its name.
    tree.Folder("album.jpg");
    tree.Link("s", "s.jpg");
}

// Restores the do-nothing pump however a test ends.
struct PumpCounter {
    static inline int calls = 0;
    PumpCounter()
    {
        calls = 0;
        tintora::SetPumpMessages([] { ++calls; });
    }
    ~PumpCounter() { tintora::SetPumpMessages(nullptr); }
};

}  // namespace

TEST(FileCounter, CountsMatchingFiles)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    Populate(tree);
    struct Case {
        bool recurse;
        std::string excluded;
        int count;
    };
    const Case cases[] = {
        {false, "", 2}, {true, "", 6}, {true, tree.Path("out"), 4}, {true, tree.Path("s/t"), 5}, {true, tree.Root(), 0},
    };
    for (const Case& c : cases) {
        FileCounter counter;
        EXPECT_EQ(counter.Run(tree.Root(), "*.jpg;*.jpeg;", c.recurse, c.excluded), c.count)
            << c.recurse << " " << c.excluded;
    }
}

TEST(FileCounter, PumpsBeforeEveryFileAndAStopGivesZero)
{
    TempTree tree;
    ASSERT_TRUE(tree.Ok());
    Populate(tree);
    PumpCounter pump;

    FileCounter counter;
    EXPECT_EQ(counter.Run(tree.Root(), "*.jpg;*.jpeg", true, {}, [] { return false; }), 6);
    EXPECT_EQ(PumpCounter::calls, 6);

    // The owner hears Stop while the fourth file is in hand.
    int asked = 0;
    PumpCounter::calls = 0;
    EXPECT_EQ(counter.Run(tree.Root(), "*.jpg;*.jpeg", true, {}, [&] { return ++asked == 4; }), 0);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(PumpCounter::calls, 4);
    EXPECT_TRUE(counter.stop);

    // The next run starts afresh.
    EXPECT_EQ(counter.Run(tree.Root(), "*.jpg", false, {}), 1);
}
