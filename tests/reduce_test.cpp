/*
 * Checks the octree colour quantisers, palette-image reduction, mono thresholding and the
 * page-level colour operations. OctreeModel is a second, plain octree kept inside the test, and
 * OctreeQuantizer and GreyOctreeQuantizer must match its leaf counts and tables. Builder helpers
 * make pages whose set of colours is known, and IndexAt reads indices back out of packed 1-, 4- or
 * 8-bit rows. The palette and page tests check the resulting bit depth, stride, palette,
 * nearest-entry index, grey-level rules, and that every refused call returns 0 and leaves the page
 * as it was.
 */
#include "image/reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "image/dib_image.h"
#include "test_pages.h"

using namespace tintora;
using tintora::test::EightBitPage;
using tintora::test::SameBlock;

namespace {

// A linear congruential step: the seed wraps modulo 2^32 and only its top 24 bits are returned,
// which drops the low bits that cycle with short periods in such a generator.
uint32_t NextRandom(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// A page holding exactly k distinct colours (grey levels when `grey`); the
// first k pixels show each of them once, the rest are drawn at random.
CDibImage PageWithColours(int w, int h, int k, uint32_t seed, bool grey = false)
{
    // Picks k distinct colours before any pixel is written. In grey mode only 256 values exist, so
    // k must be at most 256 there or this loop never ends.
    std::vector<uint32_t> colours;
    std::set<uint32_t> seen;
    while (static_cast<int>(colours.size()) < k) {
        uint32_t c = NextRandom(seed) & 0xFFFFFF;
        // Keeps the low byte and repeats it in every channel, so 0x5A becomes 0x5A5A5A.
        if (grey)
            c = (c & 0xFF) * 0x010101;
        if (seen.insert(c).second)
            colours.push_back(c);
    }
    CDibImage page;
    page.Create(w, h);
    int i = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++i) {
            // Pixel i shows colour i while i < k, so every colour appears only when w * h >= k;
            // for example 41 * 23 = 943 covers k = 700.
            const uint32_t c = i < k ? colours[i] : colours[NextRandom(seed) % k];
            uint8_t* p = page.Row(y) + 3 * x;
            // Bytes are stored blue, green, red, the same packing DistinctColours reads back, so
            // its values are the ones drawn here.
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    return page;
}

// A page built from a list of grey levels, one pixel each, in storage order.
CDibImage GreyRow(const std::vector<int>& levels)
{
    // One row with grey levels in every channel, leftmost pixel first, so tests can predict leaf
    // order and counts by hand.
    CDibImage page;
    page.Create(static_cast<int>(levels.size()), 1);
    for (size_t x = 0; x < levels.size(); ++x) {
        uint8_t* p = page.Row(0) + 3 * x;
        p[0] = p[1] = p[2] = static_cast<uint8_t>(levels[x]);
    }
    return page;
}

// A conversion result other than 1 is recorded as a failure without stopping the test.
KitImage Kit(const CDibImage& page)
{
    KitImage kit;
    EXPECT_EQ(page.ToKitImage(kit, 0), 1);
    return kit;
}

// Packs each pixel as blue | green << 8 | red << 16, the packing PageWithColours uses.
std::set<uint32_t> DistinctColours(const CDibImage& page)
{
    std::set<uint32_t> out;
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x) {
            const uint8_t* p = page.Row(y) + 3 * x;
            out.insert(p[0] | (p[1] << 8) | (p[2] << 16));
        }
    return out;
}

// 4-bit rows hold the even pixel in the high nibble, and 1-bit rows hold the leftmost pixel in bit
// 7; other depths give -1, which matches no real index.
int IndexAt(const KitImage& kit, int x, int y)
{
    const uint8_t* row = kit.Row(y);
    switch (kit.bitCount) {
    case 8: return row[x];
    case 4: return (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 15;
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    default: return -1;
    }
}

// A straightforward octree: nodes keyed by (level, path of child indices),
// reducible lists as vectors with the newest node at the front, leaves put
// in depth-first order by sorting on the first colour code they cover.
class OctreeModel {
public:
    // The tree keeps up to max(colours, 16) leaves, while output_ is the entry count asked for;
    // Table merges leaves further only when output_ is below 16.
    OctreeModel(int colours, bool grey) : maxColours_(std::max(colours, 16)), output_(colours), grey_(grey) {}

    // Pixels go in row order, and that order matters, because Reduce always merges the most
    // recently created node at the deepest level.
    void AddPage(const CDibImage& page)
    {
        for (int y = 0; y < page.Height(); ++y)
            for (int x = 0; x < page.Width(); ++x) {
                const uint8_t* p = page.Row(y) + 3 * x;
                Add(p[0], p[1], p[2]);
            }
    }

    int LeafCount() const { return leaves_; }

    // Works in two steps: it rounds each leaf's mean, then either lists the leaves in tree order
    // or folds runs of them into output_ entries.
    std::vector<RgbQuad> Table() const
    {
        struct Leaf {
            uint64_t order;
            double r, g, b;
            uint64_t count;
        };
        std::vector<Leaf> leaves;
        for (const auto& [key, n] : nodes_) {
            if (!n.leaf)
                continue;
            // Pads a leaf's path to a full 24-bit code, so that sorting on it gives depth-first
            // order. A level-7 leaf with path 5 gets 5 << 3 = 40. The codes are distinct because
            // merging erases the children and Add stops at any leaf.
            const uint64_t order = static_cast<uint64_t>(key.second) << (3 * (8 - key.first));
            leaves.push_back({order, Round(n.r, n.count), Round(n.g, n.count), Round(n.b, n.count), n.count});
        }
        std::sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) { return a.order < b.order; });
        std::vector<RgbQuad> table;
        const int n = static_cast<int>(leaves.size());
        // With 16 or more entries asked for, or few enough leaves, each leaf is one entry.
        if (output_ >= 16 || n <= output_) {
            for (const Leaf& l : leaves)
                table.push_back(Quad(l.b, l.g, l.r));
            return table;
        }
        // Splits n sorted leaves into output_ runs of contiguous leaves, from k * n / output_ up
        // to (k + 1) * n / output_. With n = 6 and output_ = 4 the runs are [0,1) [1,3) [3,4)
        // [4,6). Each run is non-empty because this branch needs n > output_, so total is never
        // zero.
        for (int k = 0; k < output_; ++k) {
            double r = 0, g = 0, b = 0, total = 0;
            for (int i = k * n / output_; i < (k + 1) * n / output_; ++i) {
                // Averages the already rounded leaf means, weighted by pixel count, so a run's
                // entry is rounded twice.
                r += leaves[i].r * leaves[i].count;
                g += leaves[i].g * leaves[i].count;
                b += leaves[i].b * leaves[i].count;
                total += leaves[i].count;
            }
            table.push_back(Quad(Round(b, total), Round(g, total), Round(r, total)));
        }
        return table;
    }

private:
    // Only leaves carry meaningful sums: each channel is a sum over the leaf's pixels and count is
    // its pixel total, from which Table takes the mean.
    struct Node {
        bool leaf = false;
        uint64_t count = 0;
        double r = 0, g = 0, b = 0;
    };

    // Rounds half up and caps at 255, so a mean of 0.5 gives 1 and 254.6 gives 255.
    static double Round(double sum, double count) { return std::min(255.0, std::floor(sum / count + 0.5)); }
    // In grey mode the blue value fills all three channels, because the grey tree branches on blue
    // alone.
    RgbQuad Quad(double b, double g, double r) const
    {
        return RgbQuad{static_cast<uint8_t>(b), static_cast<uint8_t>(grey_ ? b : g),
                       static_cast<uint8_t>(grey_ ? b : r), 0};
    }

    // Walks from the root, creating missing nodes as it goes. A node at level 8 is a leaf, and
    // each new interior node goes to the front of its level's reducible list, so the front is
    // always the newest.
    void Add(int b, int g, int r)
    {
        uint32_t path = 0;
        for (int level = 0;; ++level) {
            auto it = nodes_.find({level, path});
            if (it == nodes_.end()) {
                // The aggregate initialiser sets only the leaf flag, which is true exactly at
                // level 8.
                it = nodes_.emplace(std::make_pair(level, path), Node{level == 8}).first;
                if (level == 8)
                    ++leaves_;
                else
                    reducible_[level].insert(reducible_[level].begin(), path);
            }
            // Stops at the first leaf, so once nodes have been merged, later pixels under them
            // land in the merged leaf and add to its sums.
            if (it->second.leaf) {
                ++it->second.count;
                it->second.r += r;
                it->second.g += g;
                it->second.b += b;
                break;
            }
            const int bit = 7 - level;
            // A colour child index takes red, green and blue bits as 4, 2, 1 from the top bit
            // down. The grey index uses only blue's bit and sends it to child 7 or child 0.
            const int index =
                grey_ ? (((b >> bit) & 1) ? 7 : 0) : ((r >> bit) & 1) * 4 + ((g >> bit) & 1) * 2 + ((b >> bit) & 1);
            // After eight levels the path holds 24 bits, the interleaved colour code.
            path = path * 8 + index;
        }
        // Reduces after every pixel, so the leaf count never stays above maxColours_ between
        // pixels.
        while (leaves_ > maxColours_)
            Reduce();
    }

    // Merges the newest node at the deepest level from 7 down to 1 that still has reducible nodes.
    // Because every deeper list is empty, each child it finds is already a leaf.
    void Reduce()
    {
        int level = 7;
        while (level > 0 && reducible_[level].empty())
            --level;
        const uint32_t path = reducible_[level].front();
        reducible_[level].erase(reducible_[level].begin());
        Node& node = nodes_[{level, path}];
        int children = 0;
        for (uint32_t i = 0; i < 8; ++i) {
            auto it = nodes_.find({level + 1, path * 8 + i});
            if (it == nodes_.end())
                continue;
            node.count += it->second.count;
            node.r += it->second.r;
            node.g += it->second.g;
            node.b += it->second.b;
            nodes_.erase(it);
            ++children;
        }
        node.leaf = true;
        // A node with c leaf children becomes one leaf, so merging three children lowers the count
        // by 2.
        leaves_ -= children - 1;
    }

    int maxColours_;
    int output_;
    bool grey_;
    int leaves_ = 0;
    // Keyed by (level, path), with the root at (0, 0).
    std::map<std::pair<int, uint32_t>, Node> nodes_;
    // One list of reducible nodes per interior level, 0 to 7, each with the newest node at the
    // front.
    std::vector<uint32_t> reducible_[8];
};

// Hands the quantiser a 300-entry buffer and trims it to the count SetColorTable returns; a
// negative count is clamped to an empty table.
std::vector<RgbQuad> ColourTable(OctreeQuantizer& q, int& written)
{
    std::vector<RgbQuad> table(300);
    written = q.SetColorTable(table.data());
    table.resize(std::max(written, 0));
    return table;
}

std::vector<RgbQuad> GreyTable(GreyOctreeQuantizer& q, int& written)
{
    std::vector<RgbQuad> table(300);
    written = q.SetColorTable(table.data());
    table.resize(std::max(written, 0));
    return table;
}

struct Triple {
    int grey, bits, colours;
};

// Every (grey, bits, colours) the colour modes use.
const Triple kModeTriples[] = {
    {0, 8, 256}, {0, 8, 128}, {0, 8, 64}, {0, 8, 32}, {0, 4, 16},  {0, 4, 8},  {0, 4, 4},  {0, 1, 2},
    {1, 4, 16},  {1, 4, 8},   {1, 4, 4},  {1, 1, 2},  {1, 8, 128}, {1, 8, 64}, {1, 8, 32}, {1, 8, 256},
};

}  // namespace

// ---- the octrees against the model ----

TEST(ReduceOctree, ColourTreeMatchesModel)
{
    // Covers colour counts below, at and above the 16-leaf floor.
    const int kColours[] = {2, 4, 8, 16, 64, 256};
    // Distinct counts sit around 16 and 256, and 700 forces many reductions.
    const int kDistinct[] = {1, 3, 15, 16, 17, 40, 255, 257, 700};
    uint32_t seed = 7;
    for (int colours : kColours)
        for (int k : kDistinct) {
            SCOPED_TRACE(testing::Message() << "colours " << colours << " distinct " << k);
            const CDibImage page = PageWithColours(41, 23, k, seed++);
            OctreeQuantizer q(colours, 8);
            ASSERT_TRUE(q.ProcessImage(Kit(page)));
            OctreeModel model(colours, false);
            model.AddPage(page);
            EXPECT_EQ(q.LeafCount(), model.LeafCount());
            // However many colours the page has, the tree never keeps more than max(colours, 16)
            // leaves.
            EXPECT_LE(q.LeafCount(), std::max(colours, 16));
            int written = 0;
            const auto table = ColourTable(q, written);
            EXPECT_EQ(table, model.Table());
            // Below 16 colours the table is cut to the request: 4 colours over 16 leaves gives 4
            // entries.
            EXPECT_EQ(written, colours < 16 ? std::min(colours, q.LeafCount()) : q.LeafCount());
        }
}

TEST(ReduceOctree, ColourTreeMatchesModelOnNoise)
{
    // The sizes include a single pixel, the smallest page.
    const auto sizes = {std::pair{1, 1}, {2, 3}, {17, 9}, {101, 75}};
    for (auto [w, h] : sizes)
        for (int colours : {2, 8, 16, 256}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " colours " << colours);
            const CDibImage page = test::Random(w, h, static_cast<uint32_t>(w * 31 + colours));
            OctreeQuantizer q(colours, 8);
            ASSERT_TRUE(q.ProcessImage(Kit(page)));
            OctreeModel model(colours, false);
            model.AddPage(page);
            EXPECT_EQ(q.LeafCount(), model.LeafCount());
            int written = 0;
            EXPECT_EQ(ColourTable(q, written), model.Table());
        }
}

TEST(ReduceOctree, FewColoursAreKeptExactlyInTreeOrder)
{
    // Below the leaf limit nothing is merged: the table is the page's own
    // colours, ordered by their interleaved bits (red, green, blue from the top bit).
    const CDibImage page = PageWithColours(13, 11, 12, 99);
    // Twelve colours stay below the 16-leaf floor, so every leaf stays at level 8 and holds one
    // exact colour.
    OctreeQuantizer q(256, 8);
    ASSERT_TRUE(q.ProcessImage(Kit(page)));
    // Builds the same 24-bit code as the path in Add. A colour with only red's top bit set has a
    // top octal digit of 4.
    auto code = [](const RgbQuad& c) {
        uint32_t m = 0;
        for (int bit = 7; bit >= 0; --bit)
            m = m * 8 + ((c.red >> bit) & 1) * 4 + ((c.green >> bit) & 1) * 2 + ((c.blue >> bit) & 1);
        return m;
    };
    std::vector<RgbQuad> expected;
    for (uint32_t c : DistinctColours(page))
        expected.push_back(
            RgbQuad{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), 0});
    std::sort(expected.begin(), expected.end(), [&](const RgbQuad& a, const RgbQuad& b) { return code(a) < code(b); });
    int written = 0;
    EXPECT_EQ(ColourTable(q, written), expected);
    EXPECT_EQ(q.LeafCount(), 12);
}

TEST(ReduceOctree, MergedLeafRoundsHalfUp)
{
    // Fifteen far-apart colours, then n0 pixels of (0,0,0) and n1 of (0,0,1):
    // the seventeenth leaf makes the newest level-7 node (the one holding both
    // dark colours) a leaf whose blue is the rounded mean. `after` more black
    // pixels then land in that merged leaf.
    struct Case {
        int n0, n1, after, blue;
    };
    const Case cases[] = {{1, 1, 0, 1}, {2, 1, 0, 0}, {1, 2, 0, 1}, {1, 3, 0, 1}, {3, 1, 0, 0},
                          {5, 3, 0, 0}, {3, 3, 0, 1}, {1, 1, 2, 0}, {1, 3, 1, 1}, {1, 3, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n0 << " x 0, " << c.n1 << " x 1, " << c.after << " x 0");
        CDibImage page;
        // The fifteen colours all have blue 128 and step red and green by 16, so none of them
        // shares a level-7 node with the two dark colours.
        page.Create(15 + c.n0 + c.n1 + c.after, 1);
        uint8_t* p = page.Row(0);
        for (int i = 1; i <= 15; ++i, p += 3) {
            p[0] = 128;
            p[1] = static_cast<uint8_t>(255 - 16 * i);
            p[2] = static_cast<uint8_t>(16 * i);
        }
        p += 3 * c.n0;  // black already
        for (int i = 0; i < c.n1; ++i, p += 3)
            p[0] = 1;
        OctreeQuantizer q(16, 8);
        ASSERT_TRUE(q.ProcessImage(Kit(page)));
        // 15 + 2 leaves makes 17, and one merge of the dark pair brings the count back to 16.
        EXPECT_EQ(q.LeafCount(), 16);
        int written = 0;
        const auto table = ColourTable(q, written);
        ASSERT_EQ(written, 16);
        // The merged dark leaf has code 0, the lowest, so it is entry 0. For {1, 3, 3}, blue = 3 /
        // 7 rounds to 0; for {3, 3}, 0.5 rounds up to 1.
        EXPECT_EQ(table[0], (RgbQuad{static_cast<uint8_t>(c.blue), 0, 0, 0}));
    }
}

TEST(ReduceOctree, GreyTreeMatchesModel)
{
    uint32_t seed = 3;
    for (int colours : {2, 4, 8, 16, 32, 128})
        for (int k : {1, 2, 5, 16, 17, 33, 129, 256}) {
            SCOPED_TRACE(testing::Message() << "colours " << colours << " levels " << k);
            // Grey pages use up to 256 levels, the most PageWithColours can draw in grey mode.
            const CDibImage page = PageWithColours(37, 19, k, seed++, true);
            GreyOctreeQuantizer q(colours, 8);
            ASSERT_TRUE(q.ProcessImage(Kit(page)));
            OctreeModel model(colours, true);
            model.AddPage(page);
            EXPECT_EQ(q.LeafCount(), model.LeafCount());
            int written = 0;
            EXPECT_EQ(GreyTable(q, written), model.Table());
        }
}

TEST(ReduceOctree, GreyMergingTakesPixelWeightedRunsOfLeaves)
{
    // Six exact leaves into four entries: runs [0,1) [1,3) [3,4) [4,6).
    const CDibImage page = GreyRow({40, 10, 20, 40, 60, 80, 100, 80, 40});
    GreyOctreeQuantizer q(4, 8);
    ASSERT_TRUE(q.ProcessImage(Kit(page)));
    EXPECT_EQ(q.LeafCount(), 6);
    int written = 0;
    const auto table = GreyTable(q, written);
    ASSERT_EQ(written, 4);
    const int expected[] = {10, 35, 60, 87};  // (20 + 3*40) / 4, (2*80 + 100) / 3 rounded
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(table[k], (RgbQuad{static_cast<uint8_t>(expected[k]), static_cast<uint8_t>(expected[k]),
                                     static_cast<uint8_t>(expected[k]), 0}))
            << k;
}

TEST(ReduceOctree, GreyTreeReadsTheBlueByte)
{
    // Blue is 77 and the other channels differ, so a single entry of 77 shows that only the blue
    // byte is read.
    const CDibImage page = test::Uniform(4, 3, 77, 10, 200);
    GreyOctreeQuantizer q(16, 8);
    ASSERT_TRUE(q.ProcessImage(Kit(page)));
    int written = 0;
    EXPECT_EQ(GreyTable(q, written), (std::vector<RgbQuad>{{77, 77, 77, 0}}));
}

TEST(ReduceOctree, IndexedSourcesReadThroughTheirPalette)
{
    // The same colours as a 1-, 4- or 8-bit image and as 24 bits give the same tree.
    for (int bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        const int n = 1 << bits;
        KitImage indexed;
        // The loop below ORs index bits into the rows, so each row must start at zero.
        ASSERT_TRUE(indexed.Create(19, 7, bits));
        // Resetting the seed per depth means each depth draws its palette and indices in the same
        // sequence.
        uint32_t seed = 5;
        for (int i = 0; i < n; ++i)
            indexed.palette[i] = RgbQuad{static_cast<uint8_t>(NextRandom(seed)), static_cast<uint8_t>(NextRandom(seed)),
                                         static_cast<uint8_t>(NextRandom(seed)), 0};
        CDibImage page;
        page.Create(19, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 19; ++x) {
                const int index = static_cast<int>(NextRandom(seed) % n);
                uint8_t* row = indexed.Row(y);
                if (bits == 8)
                    row[x] = static_cast<uint8_t>(index);
                else if (bits == 4)
                    row[x / 2] |= static_cast<uint8_t>(x % 2 ? index : index << 4);
                else
                    row[x / 8] |= static_cast<uint8_t>(index << (7 - x % 8));
                uint8_t* p = page.Row(y) + 3 * x;
                p[0] = indexed.palette[index].blue;
                p[1] = indexed.palette[index].green;
                p[2] = indexed.palette[index].red;
            }
        // The same pixel colours must give identical tables whether they come through a palette or
        // as 24-bit bytes.
        for (int colours : {4, 16, 64}) {
            OctreeQuantizer fromIndexed(colours, 8), fromPage(colours, 8);
            ASSERT_TRUE(fromIndexed.ProcessImage(indexed));
            ASSERT_TRUE(fromPage.ProcessImage(Kit(page)));
            int a = 0, b = 0;
            EXPECT_EQ(ColourTable(fromIndexed, a), ColourTable(fromPage, b));
            GreyOctreeQuantizer greyIndexed(colours, 8), greyPage(colours, 8);
            ASSERT_TRUE(greyIndexed.ProcessImage(indexed));
            ASSERT_TRUE(greyPage.ProcessImage(Kit(page)));
            EXPECT_EQ(GreyTable(greyIndexed, a), GreyTable(greyPage, b));
        }
    }
}

TEST(ReduceOctree, RefusesOtherDepthsAndShortImages)
{
    KitImage kit;
    ASSERT_TRUE(kit.Create(4, 4, 24));
    // A 16-bit depth is refused by both trees.
    kit.bitCount = 16;
    OctreeQuantizer q(16, 8);
    GreyOctreeQuantizer g(16, 8);
    EXPECT_FALSE(q.ProcessImage(kit));
    EXPECT_FALSE(g.ProcessImage(kit));
    kit.bitCount = 24;
    // A 24-bit image whose pixel buffer is far shorter than a 4 x 4 image needs is refused.
    kit.pixels.resize(10);
    EXPECT_FALSE(q.ProcessImage(kit));
    EXPECT_FALSE(g.ProcessImage(kit));
    KitImage noPalette;
    ASSERT_TRUE(noPalette.Create(4, 4, 8));
    noPalette.palette.clear();
    EXPECT_FALSE(q.ProcessImage(noPalette));
    // None of the refused images added a leaf.
    EXPECT_EQ(q.LeafCount(), 0);
}

// ---- palette images ----

TEST(ReducePalette, ColourModesMakeTheDeclaredPaletteImage)
{
    // A random page, a page with only five colours and a gradient, so both the exact and the
    // merged table paths run.
    const CDibImage pages[] = {test::Random(29, 17, 11), PageWithColours(23, 9, 5, 4), test::Gradient(50, 31)};
    for (const CDibImage& source : pages)
        for (const Triple& t : kModeTriples) {
            if (t.grey)
                continue;
            SCOPED_TRACE(testing::Message() << t.grey << "," << t.bits << "," << t.colours);
            const CDibImage before(source);
            KitImage target;
            ASSERT_EQ(source.ReduceToPaletteImage(t.grey, t.bits, t.colours, target), 1);
            EXPECT_TRUE(SameBlock(source, before));
            EXPECT_EQ(target.bitCount, t.bits);
            EXPECT_EQ(target.width, source.Width());
            EXPECT_EQ(target.height, source.Height());
            EXPECT_EQ(target.stride, KitImage::StrideFor(source.Width(), t.bits));
            EXPECT_EQ(target.coloursImportant, t.colours);
            // The palette always has 2^bits entries, even when fewer colours are requested.
            ASSERT_EQ(target.palette.size(), size_t{1} << t.bits);

            OctreeModel model(t.bits == 1 ? 2 : t.colours, false);
            model.AddPage(source);
            std::vector<RgbQuad> expected = model.Table();
            // Entries past the model's table are compared as all-zero quads.
            expected.resize(target.palette.size());
            EXPECT_EQ(target.palette, expected);

            // Every pixel takes the first entry at the smallest squared distance.
            for (int y = 0; y < source.Height(); ++y)
                for (int x = 0; x < source.Width(); ++x) {
                    const uint8_t* p = source.Row(y) + 3 * x;
                    int best = -1, bestDist = 1 << 30;
                    for (int k = 0; k < t.colours; ++k) {
                        const RgbQuad& e = target.palette[k];
                        const int d = (e.blue - p[0]) * (e.blue - p[0]) + (e.green - p[1]) * (e.green - p[1]) +
                                      (e.red - p[2]) * (e.red - p[2]);
                        // The strict < keeps the first entry on a tie, and only the first
                        // t.colours entries are searched.
                        if (d < bestDist)
                            bestDist = d, best = k;
                    }
                    ASSERT_EQ(IndexAt(target, x, y), best) << x << "," << y;
                }
        }
}

TEST(ReducePalette, TwoColoursKeptExactlyAtSixteen)
{
    // A white page with black pixels at even x on row 2, giving exactly two leaves.
    CDibImage page = test::Uniform(9, 5, 255, 255, 255);
    for (int x = 0; x < 9; x += 2)
        std::fill_n(page.Row(2) + 3 * x, 3, uint8_t{0});
    KitImage target;
    ASSERT_EQ(page.ReduceToPaletteImage(0, 4, 16, target), 1);
    std::vector<RgbQuad> expected(16);
    // Black has code 0 and white the highest code, so entry 0 stays black and entry 1 is white;
    // the other fourteen entries are zero.
    expected[1] = RgbQuad{255, 255, 255, 0};
    EXPECT_EQ(target.palette, expected);
    const CDibImage before(page);
    // With only two colours and 16 allowed, reducing the page changes no pixel.
    ASSERT_EQ(page.ReduceColours(0, 4, 16), 1);
    EXPECT_TRUE(test::SamePixels(page, before));
}

TEST(ReducePalette, GreyModesMakeGreyPaletteImages)
{
    struct Case {
        int colours, bits;
    };
    const Case cases[] = {{2, 1}, {4, 4}, {8, 4}, {16, 4}, {32, 8}, {64, 8}, {128, 8}, {256, 8}};
    CDibImage source = test::Gradient(61, 13);
    // ToGrey is applied first so the grey trees see equal channels.
    ASSERT_EQ(source.ToGrey(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        const CDibImage before(source);
        KitImage target;
        // The bit count follows from the colours alone in the grey path.
        ASSERT_EQ(source.ReduceToPaletteImage(1, 8, c.colours, target), 1);
        EXPECT_TRUE(SameBlock(source, before));
        EXPECT_EQ(target.bitCount, c.bits);
        ASSERT_EQ(target.palette.size(), size_t{1} << c.bits);
        for (const RgbQuad& e : target.palette)
            EXPECT_TRUE(e.blue == e.green && e.green == e.red);
        std::set<int> used;
        for (int y = 0; y < source.Height(); ++y)
            for (int x = 0; x < source.Width(); ++x)
                used.insert(IndexAt(target, x, y));
        // Only the bit count is fixed by the colours; the number of indices used may be fewer than
        // the colours asked for.
        EXPECT_LE(static_cast<int>(used.size()), c.colours);
    }
}

TEST(ReducePalette, FullGreyRampKeepsEveryLevel)
{
    CDibImage source = test::Random(33, 8, 21);
    ASSERT_EQ(source.ToGrey(), 1);
    KitImage target;
    ASSERT_EQ(source.ReduceToPaletteImage(1, 8, 256, target), 1);
    ASSERT_EQ(target.bitCount, 8);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(target.palette[i],
                  (RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0}));
    for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x)
            ASSERT_EQ(IndexAt(target, x, y), source.Row(y)[3 * x]);
}

TEST(ReducePalette, GreyLevelsMapToNearestAndBrightestBecomesWhite)
{
    struct Case {
        std::vector<int> levels;
        int colours;
        std::vector<int> table;    // expected first entries (grey values), the rest 0
        std::vector<int> indices;  // expected index per pixel
    };
    const Case cases[] = {
        // Three exact leaves; the brightest, 100, is made white.
        {{20, 60, 100, 60}, 4, {20, 60, 255, 0}, {0, 1, 2, 1}},
        // Only one level: it is both the only entry and the brightest.
        {{90, 90}, 8, {255}, {0, 0}},
        // A black page: no entry is brighter than black, so entry 0 turns white.
        {{0, 0, 0}, 4, {255, 0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels.size());
        const CDibImage page = GreyRow(c.levels);
        KitImage target;
        // Four bits are passed explicitly, so every case gets a 16-entry palette.
        ASSERT_EQ(page.ReduceToPaletteImage(1, 4, c.colours, target), 1);
        ASSERT_EQ(target.bitCount, 4);
        for (size_t k = 0; k < 16; ++k) {
            // Entries past the listed values are expected to be zero.
            const int v = k < c.table.size() ? c.table[k] : 0;
            EXPECT_EQ(target.palette[k],
                      (RgbQuad{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), 0}))
                << k;
        }
        for (size_t x = 0; x < c.indices.size(); ++x)
            EXPECT_EQ(IndexAt(target, static_cast<int>(x), 0), c.indices[x]) << x;
    }
}

TEST(ReducePalette, GreyMergedEntriesAreMatchedByNearestLevel)
{
    // Eight levels into four entries 15, 55, 95, 135. Levels are matched
    // before the brightest entry turns white, so 130 and 140 keep entry 3.
    const CDibImage page = GreyRow({10, 20, 50, 60, 90, 100, 130, 140});
    KitImage target;
    ASSERT_EQ(page.ReduceToPaletteImage(1, 4, 4, target), 1);
    const int table[] = {15, 55, 95, 255};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(target.palette[k].blue, table[k]) << k;
    const int indices[] = {0, 0, 1, 1, 2, 2, 3, 3};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(IndexAt(target, x, 0), indices[x]) << x;
}

TEST(ReducePalette, TwoGreyLevelsThresholdOneAboveTheirMean)
{
    struct Case {
        std::vector<int> levels;
        std::vector<int> bits;
    };
    const Case cases[] = {
        {{100, 101, 100}, {0, 1, 0}},        // t = 100: 100 stays black, 101 is white
        {{0, 255, 0}, {0, 1, 0}},            // entries 0 and 255: t = 127, threshold 128
        {{0, 255, 128, 127}, {0, 1, 0, 0}},  // merged entries 64 and 192: t = 128, threshold 129
        {{255, 255}, {1, 1}},                // one leaf and a zero entry: t = 127
        {{0, 0}, {0, 0}},                    // t = 0, threshold 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels.size());
        const CDibImage page = GreyRow(c.levels);
        KitImage target;
        // In every case the palette is black then white, whatever levels the page holds.
        ASSERT_EQ(page.ReduceToPaletteImage(1, 1, 2, target), 1);
        ASSERT_EQ(target.bitCount, 1);
        EXPECT_EQ(target.palette, (std::vector<RgbQuad>{{0, 0, 0, 0}, {255, 255, 255, 0}}));
        for (size_t x = 0; x < c.bits.size(); ++x)
            EXPECT_EQ(IndexAt(target, static_cast<int>(x), 0), c.bits[x]) << x;
    }
}

// A pixel becomes 1 when floor((b + g + r) / 3) >= threshold: for 255, 0, 0 the mean is 85, so a
// threshold of 85 gives 1 and 86 gives 0.
TEST(ReducePalette, ThresholdToMonoComparesTheChannelMean)
{
    struct Case {
        uint8_t b, g, r;
        int threshold, bit;
    };
    const Case cases[] = {
        {10, 20, 31, 20, 1},     {10, 20, 31, 21, 0},  // mean floor(61 / 3) = 20
        {10, 20, 33, 21, 1},     {0, 0, 0, 0, 1},     {0, 0, 0, 1, 0},    {255, 255, 255, 255, 1},
        {255, 255, 255, 256, 0}, {255, 0, 0, 85, 1},  {255, 0, 0, 86, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.b} << "," << int{c.g} << "," << int{c.r} << " >= " << c.threshold);
        KitImage kit = Kit(test::Uniform(11, 2, c.b, c.g, c.r));
        ASSERT_TRUE(ThresholdToMono(kit, c.threshold));
        EXPECT_EQ(kit.bitCount, 1);
        // Eleven 1-bit pixels need two bytes, and the stride of 4 shows rows are padded to a
        // 4-byte multiple.
        EXPECT_EQ(kit.stride, 4);
        EXPECT_EQ(kit.palette, (std::vector<RgbQuad>{{0, 0, 0, 0}, {255, 255, 255, 0}}));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 11; ++x)
                ASSERT_EQ(IndexAt(kit, x, y), c.bit);
        // Bits past the width stay clear.
        EXPECT_EQ(kit.Row(0)[1] & 0x1F, 0);
    }
}

TEST(ReducePalette, ThresholdToMonoPacksLeftmostPixelHighest)
{
    const CDibImage page = GreyRow({255, 0, 0, 255, 255, 0, 0, 0, 255});
    KitImage kit = Kit(page);
    ASSERT_TRUE(ThresholdToMono(kit, 128));
    // Pixels 1,0,0,1,1,0,0,0 pack as 1001 1000 = 0x98, and the ninth pixel sets bit 7 of the next
    // byte, 0x80.
    EXPECT_EQ(kit.Row(0)[0], 0x98);
    EXPECT_EQ(kit.Row(0)[1], 0x80);
    KitImage grey;
    ASSERT_TRUE(grey.Create(3, 3, 8));
    // An 8-bit image is refused by ThresholdToMono and by ReduceGreyPalette.
    EXPECT_FALSE(ThresholdToMono(grey, 128));
    EXPECT_FALSE(ReduceGreyPalette(grey, 4));
}

// ---- the page operations ----

TEST(ReduceColours, EveryModeLeavesAReducedColourPage)
{
    // The pages are random, a gradient and one with 40 colours, so every mode has to merge.
    const CDibImage pages[] = {test::Random(29, 17, 3), test::Gradient(64, 21), PageWithColours(17, 9, 40, 8)};
    for (const CDibImage& source : pages)
        for (const Triple& t : kModeTriples) {
            SCOPED_TRACE(testing::Message() << t.grey << "," << t.bits << "," << t.colours);
            CDibImage page(source);
            ASSERT_EQ(page.ReduceColours(t.grey, t.bits, t.colours), 1);
            // The page keeps 24 bits per pixel, but it may show no more colours than the mode
            // allows.
            EXPECT_EQ(page.BitCount(), 24);
            EXPECT_EQ(page.Width(), source.Width());
            EXPECT_EQ(page.Height(), source.Height());
            EXPECT_LE(static_cast<int>(DistinctColours(page).size()), t.colours);
            if (t.grey) {
                EXPECT_EQ(page.IsGreyImage(), 1);
            } else {
                // The page shows the palette image's colours.
                KitImage target;
                // Reducing the untouched source must give the same palette image whose colours the
                // page now shows.
                ASSERT_EQ(source.ReduceToPaletteImage(0, t.bits, t.colours, target), 1);
                for (int y = 0; y < page.Height(); ++y)
                    for (int x = 0; x < page.Width(); ++x) {
                        const RgbQuad& e = target.palette[IndexAt(target, x, y)];
                        const uint8_t* p = page.Row(y) + 3 * x;
                        ASSERT_TRUE(p[0] == e.blue && p[1] == e.green && p[2] == e.red) << x << "," << y;
                    }
            }
        }
}

TEST(ReduceColours, PagesWithFewEnoughColoursAreUnchanged)
{
    for (const Triple& t : kModeTriples) {
        if (t.grey)
            continue;
        SCOPED_TRACE(testing::Message() << t.bits << "," << t.colours);
        // Each page holds exactly as many colours as the mode allows, seeded by that count, so
        // nothing needs merging.
        const CDibImage source = PageWithColours(27, 14, t.colours, static_cast<uint32_t>(t.colours));
        CDibImage page(source);
        ASSERT_EQ(page.ReduceColours(0, t.bits, t.colours), 1);
        EXPECT_TRUE(test::SamePixels(page, source));
    }
}

TEST(ReduceColours, FullGreyIsToGreyAlone)
{
    const CDibImage source = test::Random(31, 12, 5);
    CDibImage expected(source);
    ASSERT_EQ(expected.ToGrey(), 1);
    CDibImage page(source);
    ASSERT_EQ(page.ReduceColours(1, 8, 256), 1);
    // Full 256-level grey must equal ToGrey exactly, with no further quantising.
    EXPECT_TRUE(SameBlock(page, expected));
}

TEST(ReduceColours, BlackAndWhiteSpreadsGreyToTheTwoEnds)
{
    CDibImage page = test::Gradient(97, 41);
    ASSERT_EQ(page.ReduceColours(1, 1, 2), 1);
    // The two-colour grey mode leaves only black and white on the page.
    EXPECT_EQ(DistinctColours(page), (std::set<uint32_t>{0, 0xFFFFFF}));
}

TEST(ReduceColours, GreyLevelMapRules)
{
    struct Case {
        std::vector<int> levels;
        int colours;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // Table {10, 50, 0, 0}: lo is 0, hi 50 -> 255; 10 stays.
        {{10, 50, 10}, 4, {10, 255, 10}},
        // Two colours: hi -> 255 and lo -> 0.
        {{10, 50, 10}, 2, {0, 255, 0}},
        // hi is already 255: nothing is forced.
        {{0, 255, 100}, 4, {0, 255, 100}},
        // Table {0, 40}: lo is 0 already.
        {{0, 40}, 2, {0, 255}},
        // Exact leaves and zero entries: only hi is forced.
        {{10, 12, 15, 20, 25, 30, 40}, 16, {10, 12, 15, 20, 25, 30, 255}},
        // A black page: hi = 0 is not 255, so the page turns white.
        {{0, 0}, 4, {255, 255}},
        // One level with two colours: hi -> 255 first, so lo no longer appears.
        {{80, 80}, 2, {255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.levels.size() << " levels, colours " << c.colours);
        CDibImage page = GreyRow(c.levels);
        // Works on the page directly, with no target image.
        ASSERT_EQ(page.QuantiseGreyLevels(c.colours), 1);
        for (size_t x = 0; x < c.expected.size(); ++x) {
            const uint8_t* p = page.Row(0) + 3 * x;
            EXPECT_EQ(p[0], c.expected[x]) << x;
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x;
        }
    }
}

TEST(ReduceColours, GreyLevelsBetweenMergedEntriesGoToTheNearest)
{
    // Eight leaves into four entries: {0, 20} -> 10, {28, 32} -> 30,
    // {100, 110} -> 105, {200, 210} -> 205 -> 255. Level 20 lies as far from
    // 10 as from 30: the first entry wins.
    CDibImage page = GreyRow({0, 20, 28, 32, 100, 110, 200, 210});
    ASSERT_EQ(page.QuantiseGreyLevels(4), 1);
    const int expected[] = {10, 10, 30, 30, 105, 105, 255, 255};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(page.Row(0)[3 * x], expected[x]) << x;
}

TEST(ReduceColours, EmptyWidthOrHeightCountsAsDone)
{
    for (auto [w, h] : {std::pair{0, 4}, {5, 0}}) {
        CDibImage page;
        ASSERT_EQ(page.Create(w, h), 1);
        // A page with zero width or height has nothing to change and still returns 1.
        EXPECT_EQ(page.QuantiseGreyLevels(4), 1);
    }
}

TEST(ReduceColours, RefusalsLeaveThePageUnchanged)
{
    const CDibImage colour = test::Random(9, 7, 1);
    const CDibImage eight = EightBitPage();
    const CDibImage empty;
    struct Case {
        const CDibImage* page;
        int grey, bits, colours;
    };
    // The refusals are: an empty page; an 8-bit page; bit counts 2 and 24; 32 colours at 4 bits
    // and 4 colours at 1 bit; zero colours; and 300 colours.
    const Case cases[] = {
        {&empty, 0, 8, 256}, {&empty, 1, 4, 16}, {&eight, 0, 8, 256},  {&eight, 1, 1, 2},
        {&eight, 1, 8, 256}, {&colour, 0, 2, 4}, {&colour, 0, 24, 16}, {&colour, 0, 4, 32},
        {&colour, 0, 1, 4},  {&colour, 0, 8, 0}, {&colour, 1, 4, 0},   {&colour, 1, 8, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page->BitCount() << ": " << c.grey << "," << c.bits << "," << c.colours);
        CDibImage page(*c.page);
        EXPECT_EQ(page.ReduceColours(c.grey, c.bits, c.colours), 0);
        KitImage target;
        EXPECT_EQ(page.ReduceToPaletteImage(c.grey, c.bits, c.colours, target), 0);
        // A page that had a pixel block must keep it byte for byte, and an empty page must stay
        // empty.
        if (c.page->HasBlock())
            EXPECT_TRUE(SameBlock(page, *c.page));
        else
            EXPECT_FALSE(page.HasBlock());
    }
    for (const CDibImage* p : {&empty, &eight}) {
        CDibImage page(*p);
        EXPECT_EQ(page.QuantiseGreyLevels(4), 0);
    }
    CDibImage page(colour);
    // Zero levels are refused even on a valid colour page.
    EXPECT_EQ(page.QuantiseGreyLevels(0), 0);
    EXPECT_TRUE(SameBlock(page, colour));
}

TEST(ReduceColours, KeepsTheResolution)
{
    CDibImage page = test::Random(12, 5, 2);
    ASSERT_EQ(page.SetDpi(300), 1);
    ASSERT_EQ(page.ReduceColours(0, 4, 8), 1);
    // 300 dots per inch is 300 / 0.0254, about 11811 pixels per metre, and reducing colours keeps
    // that value on both axes.
    EXPECT_EQ(page.XPelsPerMeter(), 11811);
    EXPECT_EQ(page.YPelsPerMeter(), 11811);
}
