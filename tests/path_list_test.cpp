/*
 * Tests for PathList, which stores path texts and hands them back by index counted from one.
 * Append returns the new index, or 0 for a null path and -2 for a path of 4095 bytes or more; a
 * refused path leaves the list unchanged. Get returns nullptr for any index outside 1..Count. The
 * tests also check that stored texts survive the list's growth, that Clear empties it, and that
 * moving it leaves both lists usable.
 */
#include "batch/path_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using tintora::PathList;

TEST(PathList, AppendGivesIndicesFromOneAndGetReadsThemBack)
{
    PathList list;
    EXPECT_EQ(list.Get(1), nullptr);
    EXPECT_EQ(list.Append("/a/b.jpg"), 1);
    // An empty path is accepted and takes an index of its own, like any other path.
    EXPECT_EQ(list.Append(""), 2);
    // Non-ASCII bytes are stored and read back byte for byte.
    EXPECT_EQ(list.Append("/c/\xE6\xBC\xAB\xE7\x94\xBB.png"), 3);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_STREQ(list.Get(1), "/a/b.jpg");
    EXPECT_STREQ(list.Get(2), "");
    EXPECT_STREQ(list.Get(3), "/c/\xE6\xBC\xAB\xE7\x94\xBB.png");
    // Zero, negative indices and Count + 1 all fall outside 1..Count.
    for (int bad : {0, 4, -1, -2})
        EXPECT_EQ(list.Get(bad), nullptr) << bad;
}

TEST(PathList, RefusedPathsLeaveTheListUnchanged)
{
    struct Case {
        const char* path;
        int code;
    };
    const std::string limit(4095, 'x');
    const std::string longer(10000, 'y');
    // A null path gives 0, and any length from 4095 upward gives -2, however far past the limit it
    // goes.
    const Case cases[] = {{nullptr, 0}, {limit.c_str(), -2}, {longer.c_str(), -2}};

    PathList list;
    ASSERT_EQ(list.Append("/kept"), 1);
    for (const Case& c : cases) {
        EXPECT_EQ(list.Append(c.path), c.code);
        EXPECT_EQ(list.Count(), 1);
        EXPECT_STREQ(list.Get(1), "/kept");
        EXPECT_EQ(list.Get(2), nullptr);
    }
    // One byte shorter is the longest accepted.
    const std::string longest(4094, 'z');
    EXPECT_EQ(list.Append(longest.c_str()), 2);
    EXPECT_EQ(list.Get(2), longest);
}

TEST(PathList, EveryPathSurvivesTheBuffersGrowing)
{
    // Lengths vary so the texts straddle every 4096-byte step, and the count
    // passes several 1024-entry steps of the table.
    PathList list;
    std::vector<std::string> want;
    for (int i = 0; i < 5000; ++i) {
        std::string path = std::string("/pages/")
                               .append(std::to_string(i))
                               .append("/")
                               .append(static_cast<size_t>(i * 37 % 311), static_cast<char>('a' + i % 26));
        // Every 997th path (i = 0, 997, 1994, ...) is padded to 4094 bytes, the longest Append
        // accepts, so the largest texts also cross buffer steps.
        if (i % 997 == 0)
            path.resize(4094, 'L');
        ASSERT_EQ(list.Append(path.c_str()), i + 1);
        want.push_back(std::move(path));
    }
    ASSERT_EQ(list.Count(), 5000);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(list.Get(i + 1), want[static_cast<size_t>(i)]) << i;
}

TEST(PathList, ClearAndMoveLeaveUsableLists)
{
    PathList list;
    for (int i = 0; i < 2000; ++i)
        list.Append(std::string("/p").append(std::to_string(i)).c_str());
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Get(1), nullptr);
    EXPECT_EQ(list.Append("/again"), 1);

    PathList moved(std::move(list));
    EXPECT_STREQ(moved.Get(1), "/again");
    // A moved-from list must be empty and must start again at index 1.
    EXPECT_EQ(list.Count(), 0);  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
    EXPECT_EQ(list.Append("/fresh"), 1);

    list = std::move(moved);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_STREQ(list.Get(1), "/again");
}
