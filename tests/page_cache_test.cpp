// Pages made before they are asked for: what a page is kept under (so a
// changed set, file or window never gets an old page) and the memory bound
// with its eviction order.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "params/param_block.h"
#include "test_pages.h"
#include "viewer/page_cache.h"

using namespace tintora;
using namespace tintora::test;
namespace fs = std::filesystem;

namespace {

class PageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("page_cache_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path dir_;
};

// A page of about `bytes` bytes (source and display page together).
ReadyPage PageOf(int width, int height)
{
    ReadyPage page;
    page.source = std::make_shared<CDibImage>(Uniform(width, height, 1, 2, 3));
    page.display = std::make_shared<CDibImage>(Uniform(width / 2, height / 2, 4, 5, 6));
    return page;
}

PageCacheKey KeyOf(const std::string& name, const CParaBlock& params)
{
    return PageCacheKey::Make(name, params, true, 0, 800, 600, false);
}

TEST_F(PageCacheTest, AnythingThePageDependsOnChangesTheKey)
{
    const std::string file = Write("p1.jpg", "page one");
    CParaBlock params;
    const PageCacheKey base = KeyOf(file, params);
    ASSERT_TRUE(base.stamp.exists);

    PageCache cache;
    ASSERT_TRUE(cache.Put(base, PageOf(64, 64)));
    EXPECT_TRUE(cache.Find(base).display);
    EXPECT_TRUE(cache.Find(KeyOf(file, params)).display) << "the same page, set and window";

    // Every slot of the set, the first and the last included.
    for (const ParamIndex slot : kAllSlots) {
        CParaBlock changed;
        changed.SetValue(slot, params.GetValue(slot) + 1);
        if (changed.GetValue(slot) == params.GetValue(slot))
            changed.SetValue(slot, params.GetValue(slot) - 1);
        if (changed.GetValue(slot) == params.GetValue(slot))
            continue;  // a slot that holds one value only
        EXPECT_FALSE(cache.Find(KeyOf(file, changed)).display) << "slot " << SlotNumber(slot);
    }

    const struct {
        const char* what;
        std::function<PageCacheKey()> key;
    } others[] = {
        {"fit area", [&] { return PageCacheKey::Make(file, params, true, 0, 801, 600, false); }},
        {"fit height", [&] { return PageCacheKey::Make(file, params, true, 0, 800, 599, false); }},
        {"fit off", [&] { return PageCacheKey::Make(file, params, false, 0, 800, 600, false); }},
        {"scale", [&] { return PageCacheKey::Make(file, params, true, 500, 800, 600, false); }},
        {"trim", [&] { return PageCacheKey::Make(file, params, true, 0, 800, 600, true); }},
        {"name", [&] { return KeyOf(Write("p2.jpg", "page one"), params); }},
    };
    for (const auto& other : others)
        EXPECT_FALSE(cache.Find(other.key()).display) << other.what;
}

TEST_F(PageCacheTest, AChangedFileIsNeverServed)
{
    const std::string file = Write("p1.jpg", "page one");
    CParaBlock params;
    PageCache cache;
    ASSERT_TRUE(cache.Put(KeyOf(file, params), PageOf(32, 32)));

    // Same size, another time.
    const fs::file_time_type before = fs::last_write_time(file);
    fs::last_write_time(file, before + std::chrono::seconds(5));
    EXPECT_FALSE(cache.Find(KeyOf(file, params)).display) << "modification time";
    ASSERT_TRUE(cache.Put(KeyOf(file, params), PageOf(32, 32)));

    // Same time, another size.
    const fs::file_time_type now = fs::last_write_time(file);
    Write("p1.jpg", "page one, longer");
    fs::last_write_time(file, now);
    EXPECT_FALSE(cache.Find(KeyOf(file, params)).display) << "size";

    // Gone.
    ASSERT_TRUE(cache.Put(KeyOf(file, params), PageOf(32, 32)));
    fs::remove(file);
    EXPECT_FALSE(KeyOf(file, params).stamp.exists);
    EXPECT_FALSE(cache.Find(KeyOf(file, params)).display) << "removed";
}

// A turn takes the page as read before its scale is known: any page kept
// of that file as it is now serves, one of the file as it was never does.
TEST_F(PageCacheTest, ThePageAsReadIsFoundUnderItsFileAlone)
{
    const std::string file = Write("p1.jpg", "page one");
    CParaBlock params, other;
    other.SetValue(ParamIndex::Negate, 1);
    PageCache cache;
    const ReadyPage kept = PageOf(32, 32);
    ASSERT_TRUE(cache.Put(PageCacheKey::Make(file, other, true, 750, 0, 0, false), kept));
    const int misses = cache.Misses();

    const ReadyPage found = cache.FindSource(file, StampOf(file));
    EXPECT_EQ(found.source, kept.source) << "whatever set and scale it was made with";
    EXPECT_FALSE(found.display) << "the display page is not the one asked for";
    EXPECT_FALSE(cache.FindSource(Write("p2.jpg", "page one"), StampOf(file)).source) << "another name";
    EXPECT_FALSE(cache.FindSource(file, PageStamp{}).source) << "no file";

    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_FALSE(cache.FindSource(file, StampOf(file)).source) << "changed on disk";
    EXPECT_EQ(cache.Misses(), misses);
}

TEST_F(PageCacheTest, APageOfAnArchiveTakesTheArchivesStamp)
{
    const std::string archive = Write("book.cbz", "archive bytes");
    const std::string page = archive + "/chapter 1/001.jpg";
    const PageStamp stamp = StampOf(page);
    ASSERT_TRUE(stamp.exists);
    EXPECT_EQ(stamp, StampOf(archive));

    CParaBlock params;
    PageCache cache;
    ASSERT_TRUE(cache.Put(KeyOf(page, params), PageOf(32, 32)));
    Write("book.cbz", "archive bytes, rewritten");
    EXPECT_FALSE(cache.Find(KeyOf(page, params)).display);
    EXPECT_FALSE(StampOf((dir_ / "missing" / "001.jpg").string()).exists);
}

TEST_F(PageCacheTest, TheBoundHoldsAndTheLeastRecentlyUsedGoesFirst)
{
    const size_t one = PageCache::BytesOf(PageOf(100, 100));
    PageCache cache(3 * one + one / 2);  // room for three pages
    CParaBlock params;
    std::string names[5];
    const char* const files[5] = {"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"};
    for (int i = 0; i < 5; ++i)
        names[i] = Write(files[i], files[i]);

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(cache.Put(KeyOf(names[i], params), PageOf(100, 100)));
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_EQ(cache.BytesInUse(), 3 * one);

    // Page 0 used again: page 1 is now the least recently used.
    ASSERT_TRUE(cache.Find(KeyOf(names[0], params)).display);
    ASSERT_TRUE(cache.Put(KeyOf(names[3], params), PageOf(100, 100)));
    EXPECT_TRUE(cache.Contains(KeyOf(names[0], params)));
    EXPECT_FALSE(cache.Contains(KeyOf(names[1], params)));
    EXPECT_TRUE(cache.Contains(KeyOf(names[2], params)));
    EXPECT_TRUE(cache.Contains(KeyOf(names[3], params)));
    EXPECT_LE(cache.BytesInUse(), cache.Capacity());

    // A bigger page drops as many as it takes, oldest first.
    ASSERT_TRUE(cache.Put(KeyOf(names[4], params), PageOf(141, 141)));
    EXPECT_LE(cache.BytesInUse(), cache.Capacity());
    EXPECT_FALSE(cache.Contains(KeyOf(names[2], params)));
    EXPECT_TRUE(cache.Contains(KeyOf(names[4], params)));

    // Putting the same key again replaces the page, not adds it.
    const size_t before = cache.BytesInUse();
    ASSERT_TRUE(cache.Put(KeyOf(names[4], params), PageOf(141, 141)));
    EXPECT_EQ(cache.BytesInUse(), before);

    // A page larger than the whole bound is not kept, and drops nothing.
    const size_t count = cache.Count();
    EXPECT_FALSE(cache.Put(KeyOf(names[1], params), PageOf(400, 400)));
    EXPECT_EQ(cache.Count(), count);

    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.BytesInUse(), 0u);
}

TEST(PageCacheBound, DefaultIs256Megabytes)
{
    EXPECT_EQ(PageCache().Capacity(), size_t{256} * 1024 * 1024);
}

}  // namespace
