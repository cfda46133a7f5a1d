/*
 * Checks the shard helpers: the FNV-1a 64 hash, the parsing of "k/n" text into a Shard, the
 * per-shard log path, and a full batch run. The batch test builds 23 BMP pages in a temporary tree
 * and runs one BatchConverter per shard, each into its own output folder. It then sums the counts
 * and written names over every shard of an n, showing that the shards between them convert each
 * file exactly once.
 */
#include "batch/shard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_converter.h"
#include "batch/batch_log.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "scoped_state.h"
#include "temp_tree.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;

TEST(Shard, HashIsFnv1a64OfTheBytes)
{
    // Published FNV-1a 64 values: every machine must agree on them.
    EXPECT_EQ(Fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ull);
    // UTF-8 bytes as they are, high bit set included.
    EXPECT_NE(Fnv1a64("卷1/001.jpg"), Fnv1a64("卷2/001.jpg"));
}

TEST(Shard, ParsesKOfNAndRefusesTheRest)
{
    // ok says whether ParseShard accepts the text; k and n are the index and count it must then
    // store.
    struct Case {
        const char* text;
        bool ok;
        int k, n;
    };
    const Case cases[] = {
        {"1/1", true, 1, 1},       {"3/5", true, 3, 5},
        {"5/5", true, 5, 5},       {"100000/100000", true, 100000, 100000},
        {"0/5", false, 0, 0},      {"6/5", false, 0, 0},
        {"1/0", false, 0, 0},      {"-1/5", false, 0, 0},
        {"1/100001", false, 0, 0}, {"1", false, 0, 0},
        {"1/", false, 0, 0},       {"/5", false, 0, 0},
        {"1/5x", false, 0, 0},     {" 1/5", false, 0, 0},
        {"01/5", false, 0, 0},     {"1/2/3", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Seeded with 7/9 so a refused text is seen to leave the Shard untouched, while an
        // accepted one must overwrite both fields.
        Shard s{7, 9};
        EXPECT_EQ(ParseShard(c.text, s), c.ok) << c.text;
        EXPECT_EQ(s.index, c.ok ? c.k : 7) << c.text;
        EXPECT_EQ(s.count, c.ok ? c.n : 9) << c.text;
    }
}

TEST(Shard, LogPathNamesTheShard)
{
    // The "k-of-n" tag goes before the last extension of the file name; "/h/a.b/log" shows a dot
    // in a folder name is not taken for one, and a default Shard leaves the path as it is.
    EXPECT_EQ(ShardLogPath("/h/.config/Tintora_log.txt", Shard{2, 5}), "/h/.config/Tintora_log.2-of-5.txt");
    EXPECT_EQ(ShardLogPath("/h/a.b/log", Shard{1, 3}), "/h/a.b/log.1-of-3");
    EXPECT_EQ(ShardLogPath("/h/Tintora_log.txt", Shard{}), "/h/Tintora_log.txt");
}

class ShardRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tree_.Ok()); }

    test::TempTree tree_;
    const test::ScopedParams params_;
    // Declared after tree_, so the tree exists before the log path is taken from it and outlives
    // the log.
    const test::ScopedBatchLog log_{tree_.Path("log/Tintora_log.txt")};
};

TEST_F(ShardRun, ShardsPartitionTheTreeExactly)
{
    std::set<std::string> all;
    for (int i = 0; i < 23; ++i) {
        // Every third page sits at the root, the rest in s0..s3: i = 3 gives "p3", i = 5 gives
        // "s1/p5".
        const std::string rel = (i % 3 == 0 ? "" : "s" + std::to_string(i % 4) + "/") + "p" + std::to_string(i);
        fs::create_directories(fs::path(tree_.Path("in/" + rel)).parent_path());
        // Seed i + 1 gives every page different pixels.
        CDibImage page = test::Random(8, 8, static_cast<uint32_t>(i + 1));
        ASSERT_EQ(SaveImageFile(tree_.Path("in/" + rel + ".bmp"), page, 0, 90, 300), 1);
        // The expected output name: the source's relative path with ".jpg", the target extension,
        // in place of ".bmp".
        all.insert(rel + ".jpg");
    }
    for (int n = 1; n <= 5; ++n) {
        std::map<std::string, int> seen;  // output -> shards that wrote it
        int counted = 0;
        for (int k = 1; k <= n; ++k) {
            SCOPED_TRACE(std::to_string(k) + "/" + std::to_string(n));
            // One folder per (n, k), such as "out3-2", so FilesUnder sees only what this shard
            // wrote.
            const std::string out = "out" + std::to_string(n) + "-" + std::to_string(k);
            BatchInputs in;
            in.sourceFolder = tree_.Path("in");
            in.targetFolder = tree_.Path(out);
            in.patterns = kBatchSourcePatterns[0];
            in.targetExtension = ".jpg";
            in.colourMode = 0;
            in.shard = Shard{k, n};
            BatchCallbacks none;
            BatchConverter converter;
            const BatchResult r = converter.RunBatch(in, none);
            // The summary is the shard's: what it counted it converted.
            EXPECT_EQ(r.converted, r.count);
            counted += r.count;
            for (const std::string& name : tree_.FilesUnder(out))
                ++seen[name];
        }
        // Counts summed over the n shards must reach all 23 pages: no page is dropped.
        EXPECT_EQ(counted, static_cast<int>(all.size())) << n;
        std::set<std::string> written;
        for (const auto& [name, times] : seen) {
            // A name written by two shards would show a count above 1.
            EXPECT_EQ(times, 1) << name << " in " << n << " shards";
            written.insert(name);
        }
        // The union of the shards' outputs is exactly the expected set, nothing extra.
        EXPECT_EQ(written, all) << n;
    }
}

}  // namespace
}  // namespace tintora
