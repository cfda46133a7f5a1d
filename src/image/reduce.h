#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/kit_image.h"

namespace tintora {

// Colour octree. Leaves stand for exact colours at depth `colourBits`; the
// tree is reduced after every pixel that takes the leaf count above maxColours.
class OctreeQuantizer {
public:
    OctreeQuantizer(int colours, int colourBits);
    ~OctreeQuantizer();
    OctreeQuantizer(const OctreeQuantizer&) = delete;
    OctreeQuantizer& operator=(const OctreeQuantizer&) = delete;

    // Source: 1, 4, 8 (with palette) or 24 bits. Returns false for other depths.
    bool ProcessImage(const KitImage& image);
    // The same on rows in the packed-DIB layout (bottom-up, `stride` bytes
    // apart); indexed rows read their colours from `palette`.
    bool ProcessRows(const uint8_t* rows, int width, int height, int stride, int bitCount, const RgbQuad* palette,
                     int paletteSize);
    // Writes the table; returns the number of entries written. The table must
    // hold max(colours, 16) entries, or `colours` when fewer than 16 are asked.
    int SetColorTable(RgbQuad* table);
    int LeafCount() const { return leafCount_; }

    struct Node;

private:
    struct CacheEntry;

    Node* FindLeaf(uint8_t r, uint8_t g, uint8_t b);
    bool AddColour(uint8_t r, uint8_t g, uint8_t b);
    bool ReduceTree();

    Node* root_ = nullptr;
    int colourBits_;
    int maxColours_;
    int outputColours_;
    int leafCount_ = 0;
    std::vector<Node*> reducible_;
    // Colour -> leaf, valid until the next reduction (generation_ changes).
    std::unique_ptr<CacheEntry[]> cache_;
    uint32_t generation_ = 1;
};

// One-channel variant: inserts the blue byte of each pixel.
class GreyOctreeQuantizer {
public:
    GreyOctreeQuantizer(int colours, int colourBits);
    ~GreyOctreeQuantizer();
    GreyOctreeQuantizer(const GreyOctreeQuantizer&) = delete;
    GreyOctreeQuantizer& operator=(const GreyOctreeQuantizer&) = delete;

    bool ProcessImage(const KitImage& image);
    bool ProcessRows(const uint8_t* rows, int width, int height, int stride, int bitCount, const RgbQuad* palette,
                     int paletteSize);
    int SetColorTable(RgbQuad* table);
    int LeafCount() const { return leafCount_; }

    struct Node;

private:
    Node* FindLeaf(uint8_t v);
    bool AddValue(uint8_t v);
    bool ReduceTree();

    Node* root_ = nullptr;
    int colourBits_;
    int maxColours_;
    int outputColours_;
    int leafCount_ = 0;
    std::vector<Node*> reducible_;
    // Value -> leaf, cleared on every reduction.
    Node* cache_[256] = {};
};

// Turns a 24-bit kit image into a grey palette image of `colours` levels
// (2: a 1-bit image through ThresholdToMono).
bool ReduceGreyPalette(KitImage& image, int colours);
// 24-bit kit image to a 1-bit image {0: black, 1: white}; a pixel is 1 when
// floor((b + g + r) / 3) >= threshold.
bool ThresholdToMono(KitImage& image, int threshold);

}  // namespace tintora
