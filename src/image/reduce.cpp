/*
 * Reduces 24-bit pages to fewer colours or grey levels. Two octree quantizers count pixels into
 * leaves, folding the deepest pending node into one leaf whenever the leaf count passes
 * max(colours, 16); SetColorTable then walks the leaves and WriteTable turns them into the
 * palette. The palette paths copy the page into a kit image, quantise it, and Repack rewrites its
 * 24-bit rows in place as packed indices, chosen by NearestColour for colour or by a per-level
 * lookup for grey. QuantiseGreyLevels instead keeps the page at 24 bits and snaps each grey value
 * to the nearest quantised level.
 */
#include "image/reduce.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "image/cpu_dispatch.h"
#include "image/dib_image.h"

namespace tintora {

namespace {

// A leaf's mean colour and weight, as collected for the table.
struct LeafEntry {
    // Channels are kept red, green, blue, alpha here; WriteTable reorders them into the table's
    // blue, green, red, alpha.
    uint8_t red, green, blue, alpha;
    // The number of pixels the leaf stood for; it weights the entry when WriteTable merges a run.
    uint32_t count;
};

// min(255, floor(sum / count + 0.5)) without floating point: exact for any sums.
uint8_t RoundedMean(uint64_t sum, uint64_t count)
{
    if (count == 0)
        return 0;
    // Adding count before halving rounds halves up: sum 5 over 2 pixels gives (10 + 2) / 4 = 3,
    // the mean 2.5 rounded up; sum 4 over 3 gives (8 + 3) / 6 = 1.
    const uint64_t v = (2 * sum + count) / (2 * count);
    return static_cast<uint8_t>(std::min<uint64_t>(v, 255));
}

// Leaf entries become the table; with fewer than 16 colours asked and more
// leaves than that, consecutive runs of leaves are merged into exactly
// `outputColours` entries, each the pixel-weighted mean of the run's entries.
int WriteTable(const std::vector<LeafEntry>& leaves, int outputColours, RgbQuad* table)
{
    const int n = static_cast<int>(leaves.size());
    // Below 16 asked colours the quantizers still build up to 16 leaves, so only then are runs
    // merged; otherwise each leaf becomes one entry.
    if (outputColours >= 16 || n <= outputColours) {
        for (int i = 0; i < n; ++i)
            table[i] = RgbQuad{leaves[i].blue, leaves[i].green, leaves[i].red, leaves[i].alpha};
        return n;
    }
    // A zero or negative request writes nothing and returns 0.
    const int c = std::max(outputColours, 0);
    for (int k = 0; k < c; ++k) {
        // Run k covers leaves [k*n/c, (k+1)*n/c): 10 leaves into 3 entries gives 0-2, 3-5 and 6-9.
        // Since n > c here no run is empty, and the 64-bit product keeps k*n from overflowing.
        const int first = static_cast<int>(static_cast<int64_t>(k) * n / c);
        const int last = static_cast<int>(static_cast<int64_t>(k + 1) * n / c);
        uint64_t r = 0, g = 0, b = 0, a = 0, total = 0;
        for (int i = first; i < last; ++i) {
            const LeafEntry& e = leaves[i];
            r += uint64_t{e.red} * e.count;
            g += uint64_t{e.green} * e.count;
            b += uint64_t{e.blue} * e.count;
            a += uint64_t{e.alpha} * e.count;
            total += e.count;
        }
        table[k] = RgbQuad{RoundedMean(b, total), RoundedMean(g, total), RoundedMean(r, total), RoundedMean(a, total)};
    }
    return c;
}

// True when ForEachPixel can walk the rows: a known depth, a stride holding one packed row, and
// for indexed depths a non-empty palette. A zero width or height passes without rows, since no
// pixel is read.
bool RowsUsable(const uint8_t* rows, int width, int height, int stride, int bitCount, const RgbQuad* palette,
                int paletteSize)
{
    if (width < 0 || height < 0)
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        return false;
    if (width == 0 || height == 0)
        return true;
    // The smallest row in bytes, rounded up: 10 pixels at 4 bits need (40 + 7) / 8 = 5.
    if (!rows || stride < (static_cast<int64_t>(width) * bitCount + 7) / 8)
        return false;
    return bitCount == 24 || (palette && paletteSize > 0);
}

// Calls fn(blue, green, red) for every pixel in storage order (bottom row
// first, left to right); stops and returns false when fn does.
template <typename Fn>
bool ForEachPixel(const uint8_t* rows, int width, int height, int stride, int bitCount, const RgbQuad* palette,
                  int paletteSize, Fn&& fn)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = rows + static_cast<size_t>(y) * stride;
        if (bitCount == 24) {
            for (int x = 0; x < width; ++x, s += 3)
                if (!fn(s[0], s[1], s[2]))
                    return false;
            continue;
        }
        for (int x = 0; x < width; ++x) {
            unsigned index;
            // At 4 bits the even pixel is the high nibble; at 1 bit pixel 0 is the top bit of its
            // byte, so x = 5 reads byte 0 shifted right by 2.
            if (bitCount == 8)
                index = s[x];
            else if (bitCount == 4)
                index = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
            else
                index = (s[x >> 3] >> (7 - (x & 7))) & 1;
            // An index past the table has no colour of its own; black, as ConvertTo24 does.
            const RgbQuad e = index < static_cast<unsigned>(paletteSize) ? palette[index] : RgbQuad{};
            if (!fn(e.blue, e.green, e.red))
                return false;
        }
    }
    return true;
}

// The buffer must cover stride * height bytes; whether the stride fits the width is checked by
// RowsUsable or Is24Kit.
bool KitRowsPresent(const KitImage& image)
{
    return image.width >= 0 && image.height >= 0 && image.stride >= 0 &&
           image.pixels.size() >= static_cast<size_t>(image.stride) * static_cast<size_t>(image.height);
}

}  // namespace

// ---- colour octree ----

struct OctreeQuantizer::Node {
    // A node is a leaf from creation at depth colourBits or once ReduceTree folds its children
    // into it; the counts matter only on leaves, child[] only on inner nodes, and next chains the
    // inner nodes of one depth in reducible_.
    bool isLeaf = false;
    uint32_t pixelCount = 0;
    uint32_t redSum = 0;
    uint32_t greenSum = 0;
    uint32_t blueSum = 0;
    uint32_t alphaSum = 0;
    Node* child[8] = {};
    Node* next = nullptr;
};

// One slot of the colour-to-leaf cache. Fresh slots have generation 0 while generation_ starts at
// 1, so they never match.
struct OctreeQuantizer::CacheEntry {
    uint32_t key = 0;
    uint32_t generation = 0;
    Node* leaf = nullptr;
};

namespace {

constexpr int kLeafCacheBits = 12;

inline uint32_t CacheSlot(uint32_t key, int bits)
{
    // Takes the top `bits` bits of the key times an odd constant, giving a slot in [0, 2^bits).
    return (key * 0x9E3779B1u) >> (32 - bits);
}

// Frees children before the node; depth is at most colourBits + 1, so recursion stays shallow.
template <typename Node>
void DeleteTree(Node* node)
{
    if (!node)
        return;
    for (Node* c : node->child)
        DeleteTree(c);
    delete node;
}

}  // namespace

// colourBits is kept to 0..8, the bits of a byte channel. maxColours_ never drops below 16, so the
// tree keeps up to that many leaves while building and WriteTable merges down to fewer. reducible_
// holds one list per depth 0..colourBits; the last stays empty, as nodes at that depth are leaves.
OctreeQuantizer::OctreeQuantizer(int colours, int colourBits)
    : colourBits_(std::clamp(colourBits, 0, 8)),
      maxColours_(std::max(colours, 16)),
      outputColours_(colours),
      reducible_(static_cast<size_t>(colourBits_) + 1, nullptr)
{
}

OctreeQuantizer::~OctreeQuantizer()
{
    DeleteTree(root_);
}

// Walks from the root by one bit of each channel per level, creating missing nodes, and stops at
// the first leaf; after a reduction that leaf can sit above depth colourBits and then stands for
// every colour below it. Returns nullptr when allocation fails; nodes made before that stay linked
// into the tree.
OctreeQuantizer::Node* OctreeQuantizer::FindLeaf(uint8_t r, uint8_t g, uint8_t b)
{
    Node** slot = &root_;
    for (int level = 0;; ++level) {
        Node* node = *slot;
        if (!node) {
            node = new (std::nothrow) Node;
            if (!node)
                return nullptr;
            if (level == colourBits_) {
                node->isLeaf = true;
                ++leafCount_;
            } else {
                // New inner nodes go to the front of their depth's list, so ReduceTree folds the
                // most recently made node of the deepest level first.
                node->next = reducible_[level];
                reducible_[level] = node;
            }
            *slot = node;
        }
        if (node->isLeaf)
            return node;
        const int shift = 7 - level;
        // Bit 7 - level of red, green and blue forms the child index, red highest: at level 0, r
        // 200, g 100, b 130 give 4 + 0 + 1 = 5.
        const int index = (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
        slot = &node->child[index];
    }
}

bool OctreeQuantizer::AddColour(uint8_t r, uint8_t g, uint8_t b)
{
    // The descent is the hot path; a leaf found once stays the leaf of its
    // colour until the next reduction.
    const uint32_t key = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    // A slot holds one colour; another colour landing there replaces it, costing only one more
    // descent.
    CacheEntry& entry = cache_[CacheSlot(key, kLeafCacheBits)];
    Node* leaf;
    // The generation check makes every entry stale after a reduction, which may have freed the
    // cached leaf, without clearing 4096 slots.
    if (entry.generation == generation_ && entry.key == key) {
        leaf = entry.leaf;
    } else {
        leaf = FindLeaf(r, g, b);
        if (!leaf)
            return false;
        entry = CacheEntry{key, generation_, leaf};
    }
    ++leaf->pixelCount;
    leaf->redSum += r;
    leaf->greenSum += g;
    leaf->blueSum += b;
    return true;
}

bool OctreeQuantizer::ReduceTree()
{
    // Looks for the deepest depth with a pending node, from colourBits - 1 toward the root; the
    // children folded there are then leaves, colours that differ only in lower bits.
    int level = colourBits_ - 1;
    while (level > 0 && !reducible_[level])
        --level;
    // Nothing can be folded when colourBits is 0 or even the root's list is empty; the caller then
    // stops reducing.
    if (level < 0 || !reducible_[level])
        return false;
    Node* node = reducible_[level];
    reducible_[level] = node->next;
    node->next = nullptr;
    uint32_t r = 0, g = 0, b = 0, a = 0;
    int children = 0;
    for (Node*& c : node->child) {
        if (!c)
            continue;
        r += c->redSum;
        g += c->greenSum;
        b += c->blueSum;
        a += c->alphaSum;
        node->pixelCount += c->pixelCount;
        DeleteTree(c);
        c = nullptr;
        ++children;
    }
    node->redSum = r;
    node->greenSum = g;
    node->blueSum = b;
    node->alphaSum = a;
    node->isLeaf = true;
    // The node replaces its children as one leaf: folding 3 leaves lowers the count by 2.
    leafCount_ -= children - 1;
    // Freed leaves may still sit in the cache; a new generation makes all its entries stale.
    ++generation_;
    return true;
}

bool OctreeQuantizer::ProcessRows(const uint8_t* rows, int width, int height, int stride, int bitCount,
                                  const RgbQuad* palette, int paletteSize)
{
    if (!RowsUsable(rows, width, height, stride, bitCount, palette, paletteSize))
        return false;
    // The cache is made on first use and kept across calls; its slots start stale.
    if (!cache_) {
        cache_.reset(new (std::nothrow) CacheEntry[size_t{1} << kLeafCacheBits]);
        if (!cache_)
            return false;
    }
    return ForEachPixel(rows, width, height, stride, bitCount, palette, paletteSize,
                        [this](uint8_t b, uint8_t g, uint8_t r) {
                            // ForEachPixel passes blue, green, red while AddColour takes red
                            // first; an allocation failure stops the walk and keeps the counts so
                            // far.
                            if (!AddColour(r, g, b))
                                return false;
                            // After each pixel the tree is folded until it is back within
                            // maxColours_ or nothing is left to fold.
                            while (leafCount_ > maxColours_)
                                if (!ReduceTree())
                                    break;
                            return true;
                        });
}

bool OctreeQuantizer::ProcessImage(const KitImage& image)
{
    // The buffer length is checked here, since ProcessRows only sees a pointer.
    if (!KitRowsPresent(image))
        return false;
    return ProcessRows(image.pixels.data(), image.width, image.height, image.stride, image.bitCount,
                       image.palette.data(), static_cast<int>(image.palette.size()));
}

namespace {

// Declared ahead because SetColorTable, defined next, uses it.
void CollectColourLeaves(const OctreeQuantizer::Node* node, std::vector<LeafEntry>& out);

}  // namespace

int OctreeQuantizer::SetColorTable(RgbQuad* table)
{
    std::vector<LeafEntry> leaves;
    // The tree holds leafCount_ leaves, so the vector does not grow while collecting.
    leaves.reserve(static_cast<size_t>(std::max(leafCount_, 0)));
    CollectColourLeaves(root_, leaves);
    return WriteTable(leaves, outputColours_, table);
}

namespace {

void CollectColourLeaves(const OctreeQuantizer::Node* node, std::vector<LeafEntry>& out)
{
    if (!node)
        return;
    if (node->isLeaf) {
        const uint32_t n = node->pixelCount;
        out.push_back(LeafEntry{RoundedMean(node->redSum, n), RoundedMean(node->greenSum, n),
                                RoundedMean(node->blueSum, n), RoundedMean(node->alphaSum, n), n});
        return;
    }
    // Children are visited in index order, so the leaves under any one node sit next to each other
    // in the list whose runs WriteTable merges.
    for (const OctreeQuantizer::Node* c : node->child)
        CollectColourLeaves(c, out);
}

}  // namespace

// ---- grey octree ----

struct GreyOctreeQuantizer::Node {
    // Same layout as the colour node with one sum; only children 0 and 7 are ever used.
    bool isLeaf = false;
    uint32_t pixelCount = 0;
    uint32_t sum = 0;
    Node* child[8] = {};
    Node* next = nullptr;
};

GreyOctreeQuantizer::GreyOctreeQuantizer(int colours, int colourBits)
    : colourBits_(std::clamp(colourBits, 0, 8)),
      maxColours_(std::max(colours, 16)),
      outputColours_(colours),
      reducible_(static_cast<size_t>(colourBits_) + 1, nullptr)
{
}

GreyOctreeQuantizer::~GreyOctreeQuantizer()
{
    DeleteTree(root_);
}

GreyOctreeQuantizer::Node* GreyOctreeQuantizer::FindLeaf(uint8_t v)
{
    Node** slot = &root_;
    for (int level = 0;; ++level) {
        Node* node = *slot;
        if (!node) {
            node = new (std::nothrow) Node;
            if (!node)
                return nullptr;
            if (level == colourBits_) {
                node->isLeaf = true;
                ++leafCount_;
            } else {
                node->next = reducible_[level];
                reducible_[level] = node;
            }
            *slot = node;
        }
        if (node->isLeaf)
            return node;
        // Each level tests one bit, going to child 7 for 1 and child 0 for 0, so the tree is
        // binary and a leaf at depth colourBits holds all values sharing those top bits.
        slot = &node->child[((v >> (7 - level)) & 1) ? 7 : 0];
    }
}

bool GreyOctreeQuantizer::AddValue(uint8_t v)
{
    // The cache is indexed by the value itself, so a hit needs no key check.
    Node* leaf = cache_[v];
    if (!leaf) {
        leaf = FindLeaf(v);
        if (!leaf)
            return false;
        cache_[v] = leaf;
    }
    ++leaf->pixelCount;
    leaf->sum += v;
    return true;
}

bool GreyOctreeQuantizer::ReduceTree()
{
    int level = colourBits_ - 1;
    while (level > 0 && !reducible_[level])
        --level;
    if (level < 0 || !reducible_[level])
        return false;
    Node* node = reducible_[level];
    reducible_[level] = node->next;
    node->next = nullptr;
    uint32_t sum = 0;
    int children = 0;
    for (Node*& c : node->child) {
        if (!c)
            continue;
        sum += c->sum;
        node->pixelCount += c->pixelCount;
        DeleteTree(c);
        c = nullptr;
        ++children;
    }
    node->sum = sum;
    node->isLeaf = true;
    leafCount_ -= children - 1;
    // The fold may have freed cached leaves, so every cached pointer is dropped.
    std::fill(std::begin(cache_), std::end(cache_), nullptr);
    return true;
}

bool GreyOctreeQuantizer::ProcessRows(const uint8_t* rows, int width, int height, int stride, int bitCount,
                                      const RgbQuad* palette, int paletteSize)
{
    if (!RowsUsable(rows, width, height, stride, bitCount, palette, paletteSize))
        return false;
    return ForEachPixel(rows, width, height, stride, bitCount, palette, paletteSize,
                        [this](uint8_t b, uint8_t, uint8_t) {
                            if (!AddValue(b))
                                return false;
                            while (leafCount_ > maxColours_)
                                if (!ReduceTree())
                                    break;
                            return true;
                        });
}

bool GreyOctreeQuantizer::ProcessImage(const KitImage& image)
{
    if (!KitRowsPresent(image))
        return false;
    return ProcessRows(image.pixels.data(), image.width, image.height, image.stride, image.bitCount,
                       image.palette.data(), static_cast<int>(image.palette.size()));
}

namespace {

void CollectGreyLeaves(const GreyOctreeQuantizer::Node* node, std::vector<LeafEntry>& out)
{
    if (!node)
        return;
    if (node->isLeaf) {
        const uint8_t v = RoundedMean(node->sum, node->pixelCount);
        out.push_back(LeafEntry{v, v, v, 0, node->pixelCount});
        return;
    }
    // Child 0 holds values with the tested bit clear and is visited before child 7, so leaves come
    // out in rising grey order and WriteTable merges neighbouring levels.
    for (const GreyOctreeQuantizer::Node* c : node->child)
        CollectGreyLeaves(c, out);
}

}  // namespace

int GreyOctreeQuantizer::SetColorTable(RgbQuad* table)
{
    std::vector<LeafEntry> leaves;
    leaves.reserve(static_cast<size_t>(std::max(leafCount_, 0)));
    CollectGreyLeaves(root_, leaves);
    return WriteTable(leaves, outputColours_, table);
}

// ---- palette images ----

namespace {

// Room for whatever SetColorTable may write for `colours`.
size_t QuantizerTableSize(int colours, size_t atLeast)
{
    // After the reductions there are at most max(colours, 16) leaves, and WriteTable writes no
    // more than that.
    return std::max<size_t>(static_cast<size_t>(std::max(colours, 16)), atLeast);
}

// The first entry at the smallest squared distance; an exact match is that
// entry too, since 0 is the smallest distance. Distance and index are packed
// into one key (distances stay below 2^18) so that one min over the keys
// finds the first smallest, and the loop vectorises.
TINTORA_HOT_LOOP
int NearestEntry(const int32_t* blue, const int32_t* green, const int32_t* red, int n, int32_t b, int32_t g, int32_t r)
{
    // The start value lies above any real key: the largest distance is 3 * 255^2 = 195075, and
    // (195075 << 8) | 255 is still below 200000 << 8.
    uint32_t best = uint32_t{200000} << 8;
    for (int i = 0; i < n; ++i) {
        const int32_t db = blue[i] - b, dg = green[i] - g, dr = red[i] - r;
        // The index in the low byte breaks ties toward the smaller index: distance 4 at entries 2
        // and 5 gives keys 1026 and 1029. The index fits the byte only while n is at most 256.
        const uint32_t key = (static_cast<uint32_t>(db * db + dg * dg + dr * dr) << 8) | static_cast<uint32_t>(i);
        best = std::min(best, key);
    }
    // With no entries the start value survives and entry 0 is returned.
    return best < (uint32_t{200000} << 8) ? static_cast<int>(best & 0xFF) : 0;
}

// Nearest-entry lookup for 24-bit colours with a memo of colours already seen.
class NearestColour {
public:
    bool Init(const RgbQuad* table, int n)
    {
        // Only the first 256 entries can be indexed in 8 bits, so any others are ignored.
        n_ = std::clamp(n, 0, 256);
        for (int i = 0; i < n_; ++i) {
            blue_[i] = table[i].blue;
            green_[i] = table[i].green;
            red_[i] = table[i].red;
        }
        // Keys start at zero, which no real key equals because kValid is set in each; index bytes
        // need no start value, as a slot's index is read only after its key matched or was just
        // written with it.
        keys_.reset(new (std::nothrow) uint32_t[kSlots]());
        index_.reset(new (std::nothrow) uint8_t[kSlots]);
        return keys_ && index_;
    }

    uint8_t Find(uint8_t b, uint8_t g, uint8_t r)
    {
        const uint32_t key = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b | kValid;
        // A colour repeated from the previous pixel skips the hash; lastKey_ starts at 0, which
        // never equals a real key.
        if (key == lastKey_)
            return lastIndex_;
        const uint32_t slot = CacheSlot(key, kSlotBits);
        // Direct-mapped: a colliding colour overwrites the slot and is computed again when it
        // comes back.
        if (keys_[slot] != key) {
            keys_[slot] = key;
            index_[slot] = static_cast<uint8_t>(NearestEntry(blue_, green_, red_, n_, b, g, r));
        }
        lastKey_ = key;
        lastIndex_ = index_[slot];
        return lastIndex_;
    }

private:
    static constexpr int kSlotBits = 14;
    static constexpr uint32_t kSlots = uint32_t{1} << kSlotBits;
    // Bit 24, above the packed 24-bit colour, marks a key as filled so black (0, 0, 0) is not
    // mistaken for an empty slot.
    static constexpr uint32_t kValid = 0x1000000;

    int n_ = 0;
    int32_t blue_[256] = {};
    int32_t green_[256] = {};
    int32_t red_[256] = {};
    std::unique_ptr<uint32_t[]> keys_;
    std::unique_ptr<uint8_t[]> index_;
    uint32_t lastKey_ = 0;
    uint8_t lastIndex_ = 0;
};

// Replaces the rows of a 24-bit kit image by `bits`-per-pixel indices from
// indexOf(blue, green, red), most significant bits first. Works in place: the
// packed rows never reach bytes of the 24-bit rows still to be read.
template <typename IndexOf>
void Repack(KitImage& image, int bits, IndexOf&& indexOf)
{
    const int oldStride = image.stride;
    const int stride = KitImage::StrideFor(image.width, bits);
    const int perByte = 8 / bits;
    // Bytes of index data per row; the bytes from here to stride are padding.
    const int used = static_cast<int>((static_cast<int64_t>(image.width) * bits + 7) / 8);
    uint8_t* base = image.pixels.data();
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* s = base + static_cast<size_t>(y) * oldStride;
        uint8_t* d = base + static_cast<size_t>(y) * stride;
        if (bits == 8) {
            for (int x = 0; x < image.width; ++x, s += 3)
                d[x] = static_cast<uint8_t>(indexOf(s[0], s[1], s[2]));
        } else {
            unsigned acc = 0;
            for (int x = 0; x < image.width; ++x, s += 3) {
                // Indices collect in acc most significant first; a full byte is stored when x + 1
                // is a multiple of perByte.
                acc = (acc << bits) | indexOf(s[0], s[1], s[2]);
                if ((x + 1) % perByte == 0) {
                    d[x / perByte] = static_cast<uint8_t>(acc);
                    acc = 0;
                } else if (x + 1 == image.width) {
                    // A short last byte is shifted to the top: width 5 at 4 bits shifts pixel 4 by
                    // 4 into the high nibble; width 3 at 1 bit shifts its 3 bits by 5.
                    d[x / perByte] = static_cast<uint8_t>(acc << (bits * (perByte - 1 - x % perByte)));
                }
            }
        }
        // Padding is cleared since, in place, it still holds bytes of the 24-bit rows.
        for (int i = used; i < stride; ++i)
            d[i] = 0;
    }
    // The buffer shrinks to the packed size only after every row has moved.
    image.pixels.resize(static_cast<size_t>(stride) * image.height);
    image.stride = stride;
    image.bitCount = bits;
}

bool Is24Kit(const KitImage& image)
{
    // Needs all rows present and a stride long enough for width pixels of 3 bytes.
    return image.bitCount == 24 && KitRowsPresent(image) && image.stride >= KitImage::StrideFor(image.width, 24);
}

}  // namespace

bool ThresholdToMono(KitImage& image, int threshold)
{
    if (!Is24Kit(image))
        return false;
    Repack(image, 1, [threshold](unsigned b, unsigned g, unsigned r) {
        // Integer mean of the channels: (100, 110, 121) gives 331 / 3 = 110, white at threshold
        // 110, black at 111.
        return static_cast<int>((b + g + r) / 3) >= threshold ? 1u : 0u;
    });
    // Index 0 is black and 1 white, matching the 0 and 1 written above.
    image.palette.assign({RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}});
    return true;
}

bool ReduceGreyPalette(KitImage& image, int colours)
{
    if (!Is24Kit(image) || colours < 1 || colours > 256)
        return false;
    // Always 256 entries here, since colours is at most 256, so the resize below keeps all the
    // quantizer wrote; unwritten entries stay zero.
    std::vector<RgbQuad> table(QuantizerTableSize(colours, 256));
    // The full 256-level table maps each grey value to itself, so no quantizer is needed.
    if (colours == 256) {
        for (int i = 0; i < 256; ++i)
            table[i] = RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    } else {
        GreyOctreeQuantizer quantizer(colours, 8);
        if (!quantizer.ProcessImage(image))
            return false;
        quantizer.SetColorTable(table.data());
    }

    if (colours == 2) {
        const int sum = table[0].blue + table[0].green + table[0].red + table[1].blue + table[1].green + table[1].red;
        const int t = sum / 6;
        // The threshold sits one above the mean of the two levels: levels 40 and 200 give sum 720,
        // t 120, threshold 121, so a pixel at 120, as near one level as the other, goes black.
        // Past 254 it stays t, since 256 would make every pixel black.
        return ThresholdToMono(image, t > 254 ? t : t + 1);
    }

    // Up to 16 levels fit 4-bit indices; more need 8 bits.
    const int bits = colours > 16 ? 8 : 4;
    const int size = 1 << bits;
    table.resize(static_cast<size_t>(size));
    // Levels are matched against the `colours` entries the quantizer may
    // fill; the zero entries past them are not candidates.
    const int candidates = std::min(colours, size);
    uint8_t levelIndex[256];
    for (int i = 0; i < 256; ++i) {
        // Nearest level by blue value, the first entry winning a tie since the test is strict.
        int best = 0, bestDist = 256;
        for (int k = 0; k < candidates; ++k) {
            const int d = std::abs(i - table[k].blue);
            if (d < bestDist) {
                bestDist = d;
                best = k;
            }
        }
        levelIndex[i] = static_cast<uint8_t>(best);
    }

    // With no entry above black (a black page) entry 0 counts as the
    // brightest, as the grey-level map forces its highest value to white too.
    int brightest = 0;
    RgbQuad current{0, 0, 0, 0};
    for (int k = 0; k < size; ++k) {
        const RgbQuad& e = table[k];
        // An entry replaces the current one only when brighter on all three channels; among grey
        // entries that is the highest level, the first of equals.
        if (e.blue > current.blue && e.green > current.green && e.red > current.red) {
            current = e;
            brightest = k;
        }
    }
    // The brightest level is shown as pure white: with levels 30, 120 and 230, every pixel mapped
    // to 230 displays 255.
    table[brightest] = RgbQuad{255, 255, 255, 0};

    // Pixels are looked up by their blue byte alone.
    Repack(image, bits, [&levelIndex](uint8_t b, uint8_t, uint8_t) { return unsigned{levelIndex[b]}; });
    image.palette = std::move(table);
    return true;
}

// ---- page operations ----

int CDibImage::ReduceToPaletteImage(int grey, int bits, int colours, KitImage& target) const
{
    // Leaves the page unchanged and fills `target`; 0 for a page that is not 24 bits, an unfit
    // request or any failing step.
    if (!Is24())
        return 0;
    // In grey mode `bits` is not checked, as ReduceGreyPalette picks the depth from colours; in
    // colour mode colours must fit the depth, at most 16 for 4 bits.
    if (grey) {
        if (colours < 1 || colours > 256)
            return 0;
    } else if ((bits != 1 && bits != 4 && bits != 8) || colours < 1 || colours > (1 << bits)) {
        return 0;
    }
    if (!ToKitImage(target, 0))
        return 0;
    if (grey)
        return ReduceGreyPalette(target, colours) ? 1 : 0;

    // A 1-bit image always asks the quantizer for two colours.
    OctreeQuantizer quantizer(bits == 1 ? 2 : colours, 8);
    if (!quantizer.ProcessImage(target))
        return 0;
    const size_t tableSize = size_t{1} << bits;
    // Large enough for whatever the quantizer writes and for 2^bits entries; it is then cut to
    // exactly 2^bits, with unwritten entries zero.
    std::vector<RgbQuad> table(QuantizerTableSize(bits == 1 ? 2 : colours, tableSize));
    quantizer.SetColorTable(table.data());
    table.resize(tableSize);

    NearestColour nearest;
    // Only the first `colours` entries are candidates for the nearest-colour match.
    if (!nearest.Init(table.data(), colours))
        return 0;
    Repack(target, bits, [&nearest](uint8_t b, uint8_t g, uint8_t r) { return unsigned{nearest.Find(b, g, r)}; });
    target.palette = std::move(table);
    // Records the number of colours asked.
    target.coloursImportant = colours;
    return 1;
}

int CDibImage::QuantiseGreyLevels(int colours)
{
    if (!Is24() || colours < 1 || colours > 256)
        return 0;
    // An empty page needs no change and counts as success.
    if (width_ == 0 || height_ == 0)
        return 1;
    GreyOctreeQuantizer quantizer(colours, 8);
    // Rows are read straight from the page at 24 bits, so no palette is passed.
    if (!quantizer.ProcessRows(Bits(), width_, height_, stride_, 24, nullptr, 0))
        return 0;
    std::vector<RgbQuad> table(QuantizerTableSize(colours, 0));
    quantizer.SetColorTable(table.data());

    // lo and hi are the darkest and brightest of the first `colours` table levels.
    int lo = 255, hi = 0;
    for (int k = 0; k < colours; ++k) {
        lo = std::min<int>(lo, table[k].blue);
        hi = std::max<int>(hi, table[k].blue);
    }
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) {
        // Nearest level for each grey value, first on a tie, stopping early at an exact match; the
        // map stores the level itself, not its index.
        int best = 0, bestDist = 256;
        for (int k = 0; k < colours; ++k) {
            const int d = std::abs(i - table[k].blue);
            if (d < bestDist) {
                bestDist = d;
                best = k;
                if (d == 0)
                    break;
            }
        }
        map[i] = table[best].blue;
    }
    for (uint8_t& m : map) {
        // The brightest level is stretched to white, as ReduceGreyPalette does.
        if (hi != 255 && m == hi)
            m = 255;
    }
    // With two levels the darker one becomes black too: levels 40 and 200 map values 0-120 to 0
    // and 121-255 to 255.
    if (colours == 2 && lo != 0) {
        for (uint8_t& m : map)
            if (m == lo)
                m = 0;
    }

    // Each pixel goes through the map by its blue byte and the result is written to all three
    // channels, so the page stays 24-bit grey.
    for (int y = 0; y < height_; ++y) {
        uint8_t* p = Row(y);
        for (int x = 0; x < width_; ++x, p += 3)
            p[0] = p[1] = p[2] = map[p[0]];
    }
    return 1;
}

int CDibImage::ReduceColours(int grey, int bits, int colours)
{
    if (!Is24())
        return 0;
    // The grey path keeps the page 24-bit and only limits its levels; `bits` is used only to skip
    // quantising.
    if (grey) {
        if (colours < 1 || colours > 256)
            return 0;
        // The page is made grey first, so the blue byte the quantizer reads stands for the whole
        // pixel.
        if (!ToGrey())
            return 0;
        // 8 bits with 256 levels keeps every grey value, so quantising is skipped.
        if (bits == 8 && colours == 256)
            return 1;
        return QuantiseGreyLevels(colours);
    }
    // The colour path builds a palette kit image, serialises it as a packed DIB and loads that
    // back, so the page takes the indexed format.
    KitImage palette;
    if (!ReduceToPaletteImage(0, bits, colours, palette))
        return 0;
    std::vector<uint8_t> dib;
    try {
        // Allocation failure while packing returns 0 before the page is touched.
        dib = palette.ToPackedDib();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return FromPackedDib(dib.data(), dib.size());
}

}  // namespace tintora
