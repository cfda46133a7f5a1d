/*
 * Tests the GIF reader by building files with giflib's encoder from small specs, decoding them
 * with DecodeGifBuffer and comparing the pixel grid against the frame's indices mapped through the
 * expected palette. MakeGif writes the records in file order: the screen descriptor with an
 * optional global table, then for each frame an optional graphic control extension, its image
 * descriptor and its rows. Palette and Pattern give repeatable colours and indices, and Through
 * turns indices into the colours a correct decode must show. The refusal test patches bytes of a
 * written file by offset, so its offsets assume the layout MakeGif produces for OneImage.
 */
#include "formats/gif.h"

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/format_registry.h"
#include "image/limits.h"
#include "page_checks.h"
#include "temp_tree.h"
#include "test_pages.h"

using namespace tintora;
using namespace tintora::test;
namespace fs = std::filesystem;

namespace {

using Indices = std::vector<std::vector<uint8_t>>;  // top row first

// The colour expected where the screen has no image pixels and where the transparent index is
// drawn.
constexpr uint32_t kWhite = 0xFFFFFF;

// One image record; the pixel rows must all have the same length, because MakeGif takes the width
// from row 0.
struct Frame {
    int left = 0, top = 0;
    Indices pixels;
    bool interlaced = false;
    std::vector<uint32_t> localMap;  // empty: none
    int transparent = -1;            // -1: no Graphic Control Extension
};

// The logical screen size, an optional global table and the frames; with terminate false, MakeGif
// strips the trailing ';' trailer byte.
struct GifSpec {
    int width = 0, height = 0;
    std::vector<uint32_t> globalMap;  // empty: none
    std::vector<Frame> frames;
    bool terminate = true;
};

// giflib's output callback: UserData is the vector given to EGifOpen, and returning n reports
// every byte as written.
int AppendBytes(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// Packs 0xRRGGBB values into giflib colour entries; an empty list gives nullptr, which the
// descriptor calls take as no table.
ColorMapObject* MakeMap(const std::vector<uint32_t>& colours)
{
    if (colours.empty())
        return nullptr;
    std::vector<GifColorType> c;
    for (uint32_t v : colours)
        c.push_back(GifColorType{static_cast<GifByteType>(v >> 16), static_cast<GifByteType>(v >> 8),
                                 static_cast<GifByteType>(v)});
    // The caller frees the returned map with GifFreeMapObject once the descriptor that uses it has
    // been written.
    return GifMakeMapObject(static_cast<int>(c.size()), c.data());
}

// Written with giflib's encoder, record by record.
std::vector<uint8_t> MakeGif(const GifSpec& s)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendBytes, &error);
    EXPECT_NE(gif, nullptr);
    // Asks for the 89a signature, which the graphic control extension written below belongs to.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = MakeMap(s.globalMap);
    // 8 is the colour resolution and 0 the background index.
    EXPECT_EQ(EGifPutScreenDesc(gif, s.width, s.height, 8, 0, global), GIF_OK);
    GifFreeMapObject(global);
    for (const Frame& f : s.frames) {
        if (f.transparent >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            gcb.DelayTime = 10;
            gcb.TransparentColor = f.transparent;
            GifByteType ext[4];
            // Packs the disposal, delay and transparent index into the 4-byte extension body.
            const size_t n = EGifGCBToExtension(&gcb, ext);
            EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext), GIF_OK);
        }
        const int w = static_cast<int>(f.pixels[0].size()), h = static_cast<int>(f.pixels.size());
        ColorMapObject* local = MakeMap(f.localMap);
        EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, w, h, f.interlaced, local), GIF_OK);
        GifFreeMapObject(local);
        std::vector<int> order;
        // giflib writes lines in the order they are given, so an interlaced frame must be fed in
        // pass order; for h = 5 the order is 0, 4, 2, 1, 3.
        if (f.interlaced) {
            for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = start; y < h; y += step)
                    order.push_back(y);
        } else {
            for (int y = 0; y < h; ++y)
                order.push_back(y);
        }
        for (int y : order) {
            std::vector<GifPixelType> line(f.pixels[y].begin(), f.pixels[y].end());
            EXPECT_EQ(EGifPutLine(gif, line.data(), w), GIF_OK);
        }
    }
    // Closing writes the ';' trailer and frees the giflib handle.
    EGifCloseFile(gif, &error);
    if (!s.terminate && !out.empty() && out.back() == ';')
        out.pop_back();
    return out;
}

// Repeatable colours with no meaning; i = 0 gives 0x0307FA and i = 1 gives 0x2862ED.
std::vector<uint32_t> Palette(int n)
{
    std::vector<uint32_t> p;
    for (int i = 0; i < n; ++i)
        p.push_back(
            static_cast<uint32_t>(((i * 37 + 3) & 255) << 16 | ((i * 91 + 7) & 255) << 8 | ((250 - i * 13) & 255)));
    return p;
}

// Index (3x + 7y + salt) mod colours, so neighbouring pixels differ; x = 1, y = 1, colours = 4
// gives 10 mod 4 = 2.
Indices Pattern(int w, int h, int colours, int salt = 0)
{
    Indices p(h, std::vector<uint8_t>(w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[y][x] = static_cast<uint8_t>((x * 3 + y * 7 + salt) % colours);
    return p;
}

// Expected colours; every index must be below map's size.
Grid Through(const Indices& p, const std::vector<uint32_t>& map)
{
    Grid g(p.size(), std::vector<uint32_t>(p[0].size()));
    for (size_t y = 0; y < p.size(); ++y)
        for (size_t x = 0; x < p[0].size(); ++x)
            g[y][x] = map[p[y][x]];
    return g;
}

Decoded Decode(const std::vector<uint8_t>& file)
{
    return DecodeToGrid(DecodeGifBuffer, file);
}

// The screen is exactly the image size and the image sits at 0,0; the palette becomes the local
// table when local is set and the global one otherwise.
GifSpec OneImage(int w, int h, int colours, bool local = false)
{
    GifSpec s;
    s.width = w;
    s.height = h;
    Frame f;
    f.pixels = Pattern(w, h, colours);
    (local ? f.localMap : s.globalMap) = Palette(colours);
    s.frames.push_back(f);
    return s;
}

}  // namespace

// Two-entry tables expect the grey flag even though Palette(2) holds the coloured entries 0x0307FA
// and 0x2862ED; larger tables expect 0.
TEST(GifRead, ColoursComeFromTheTableAndTwoColoursAreGrey)
{
    struct Case {
        int colours;
        bool local;
        int grey;
    };
    const Case cases[] = {{2, false, 1}, {2, true, 1}, {4, false, 0}, {16, true, 0}, {256, false, 0}, {256, true, 0}};
    for (const Case& c : cases) {
        const GifSpec s = OneImage(37, 23, c.colours, c.local);
        const Decoded d = Decode(MakeGif(s));
        ASSERT_EQ(d.ok, 1) << c.colours << " " << d.reason;
        EXPECT_EQ(d.grey, c.grey) << c.colours;
        EXPECT_EQ(d.grid, Through(s.frames[0].pixels, Palette(c.colours))) << c.colours << (c.local ? " local" : "");
    }
}

TEST(GifRead, TransparentIndexShowsWhite)
{
    // Indices 0 and 3 are the first and last entries of the 4-entry table.
    for (int index : {0, 3}) {
        GifSpec s = OneImage(9, 6, 4);
        s.frames[0].transparent = index;
        std::vector<uint32_t> expectMap = Palette(4);
        expectMap[index] = kWhite;
        const Decoded d = Decode(MakeGif(s));
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(d.grid, Through(s.frames[0].pixels, expectMap)) << index;
    }
}

// The later frames carry their own table and a transparent index; the expected grid uses only the
// first frame's pixels and palette.
TEST(GifRead, AnimationOpensAtItsFirstImage)
{
    GifSpec s = OneImage(12, 10, 8);
    Frame second;
    second.pixels = Pattern(12, 10, 8, 5);
    second.transparent = 1;  // belongs to the second image only
    second.localMap = Palette(8);
    s.frames.push_back(second);
    s.frames.push_back(second);
    const Decoded d = Decode(MakeGif(s));
    ASSERT_EQ(d.ok, 1) << d.reason;
    EXPECT_EQ(d.grid, Through(s.frames[0].pixels, Palette(8)));
}

TEST(GifRead, InterlacedRowsLandInPlace)
{
    // Heights 1 and 2 leave some interlace passes empty, 8 and 9 fill pass one with one and then
    // two rows, and 19 and 33 run all four passes.
    for (int h : {1, 2, 5, 8, 9, 19, 33}) {
        GifSpec s = OneImage(7, h, 64);
        // Every row its own colour run, so a misplaced row shows.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 7; ++x)
                s.frames[0].pixels[y][x] = static_cast<uint8_t>((y * 5 + x) % 64);
        s.frames[0].interlaced = true;
        const Decoded d = Decode(MakeGif(s));
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(d.grid, Through(s.frames[0].pixels, Palette(64))) << h;
    }
}

// The 4 x 3 image at (5,2) ends at x = 9 and y = 5, within the 10 x 8 screen, so the page is the
// screen and the rest is white.
TEST(GifRead, FirstImageSitsOnTheScreenOrStandsAlone)
{
    GifSpec s = OneImage(4, 3, 4);
    s.width = 10;
    s.height = 8;
    s.frames[0].left = 5;
    s.frames[0].top = 2;
    Decoded d = Decode(MakeGif(s));
    ASSERT_EQ(d.ok, 1) << d.reason;
    ASSERT_EQ(d.grid.size(), 8u);
    ASSERT_EQ(d.grid[0].size(), 10u);
    const Grid image = Through(s.frames[0].pixels, Palette(4));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 5 && x < 9 && y >= 2 && y < 5;
            ASSERT_EQ(d.grid[y][x], inside ? image[y - 2][x - 5] : kWhite) << x << "," << y;
        }

    // Reaching past the screen: the page is the image, nothing cut off.
    s.frames[0].left = 8;
    // With left = 8 the image ends at x = 12, past the 10-pixel width, so the page is the image
    // alone.
    d = Decode(MakeGif(s));
    ASSERT_EQ(d.ok, 1) << d.reason;
    EXPECT_EQ(d.grid, image);
}

TEST(GifRead, ScreenAboveThePageLimitGivesTheImageAlone)
{
    // The image is what is decoded; a declared screen too large for a page
    // is dropped like one the image does not fit.
    GifSpec s = OneImage(4, 3, 4);
    s.frames[0].left = 5;
    s.frames[0].top = 2;
    const Grid image = Through(s.frames[0].pixels, Palette(4));
    for (auto [w, h] : {std::pair{65535, 65535}, {65535, 4097}}) {
        s.width = w;
        s.height = h;
        const Decoded d = Decode(MakeGif(s));
        ASSERT_EQ(d.ok, 1) << w << "x" << h << " " << d.reason;
        EXPECT_EQ(d.grid, image) << w << "x" << h;
    }

    // At the limit the screen is still the page; one pixel above it, the image alone.
    struct Limit {
        // The constructor lowers the page limit to 100 pixels, and the destructor restores it when
        // the test leaves scope, even after a failed ASSERT.
        Limit() { SetPagePixelLimit(100); }
        ~Limit() { SetPagePixelLimit(kMaxPagePixels); }
    } limit;
    s.width = 10;
    s.height = 10;
    // 10 x 10 is exactly 100 pixels, so the screen is kept and the image lands at (5,2).
    Decoded d = Decode(MakeGif(s));
    ASSERT_EQ(d.ok, 1) << d.reason;
    ASSERT_EQ(d.grid.size(), 10u);
    EXPECT_EQ(d.grid[2][5], image[0][0]);
    EXPECT_EQ(d.grid[0][0], kWhite);
    // 11 x 10 is 110 pixels, over the limit, so only the image is returned.
    s.width = 11;
    d = Decode(MakeGif(s));
    ASSERT_EQ(d.ok, 1) << d.reason;
    EXPECT_EQ(d.grid, image);
}

TEST(GifRead, StreamThatBreaksOffKeepsTheDecodedRows)
{
    // Random indices over 256 colours compress poorly, so cutting the file at half its bytes lands
    // inside the image data.
    GifSpec s = OneImage(64, 64, 256);
    uint32_t seed = 3;
    for (auto& row : s.frames[0].pixels)
        for (auto& v : row)
            v = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    const std::vector<uint8_t> full = MakeGif(s);
    const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(full.size() / 2));
    const Decoded d = Decode(cut);
    ASSERT_EQ(d.ok, 1) << d.reason;
    // A break-off still succeeds, but the reason says incomplete; the first row is decoded and the
    // last row stays white.
    EXPECT_EQ(d.reason, "incomplete");
    EXPECT_EQ(Decode(full).reason, "");
    const Grid image = Through(s.frames[0].pixels, Palette(256));
    EXPECT_EQ(d.grid[0], image[0]);
    EXPECT_EQ(d.grid[63], std::vector<uint32_t>(64, kWhite));
}

TEST(GifRead, RefusesWhatHoldsNoImageLeavingThePage)
{
    const std::vector<uint8_t> good = MakeGif(OneImage(8, 8, 4));
    auto withScreen = [](int w, int h, std::vector<uint8_t> f) {
        // The screen width and height are little-endian 16-bit values at bytes 6 to 9, after the
        // 6-byte signature.
        f[6] = static_cast<uint8_t>(w);
        f[7] = static_cast<uint8_t>(w >> 8);
        f[8] = static_cast<uint8_t>(h);
        f[9] = static_cast<uint8_t>(h >> 8);
        return f;
    };
    // giflib will not write an image without a table: drop the global one by hand.
    std::vector<uint8_t> noTable = good;
    // Bit 7 of the packed byte at offset 10 flags a global table; its 4 entries of 3 bytes each
    // follow the 13-byte header and are removed.
    noTable[10] &= 0x7F;
    noTable.erase(noTable.begin() + 13, noTable.begin() + 13 + 12);
    GifSpec noImage = OneImage(8, 8, 4);
    noImage.frames.clear();
    // The image descriptor of `good` starts after the 13-byte header and the 4-entry table.
    std::vector<uint8_t> hugeImage = good;
    ASSERT_EQ(hugeImage[13 + 12], ',');
    // After the ',' separator come left, top, width and height, 2 bytes each; this sets the width
    // to 0xFFFF and the height to 0x2000, which is 8192.
    hugeImage[13 + 12 + 5] = 0xFF;
    hugeImage[13 + 12 + 6] = 0xFF;
    hugeImage[13 + 12 + 7] = 0x00;
    hugeImage[13 + 12 + 8] = 0x20;
    // The minimum code size follows the 10-byte image descriptor.
    constexpr size_t kCodeSizeAt = 13 + 12 + 10;
    // A 4-colour image is written with a minimum code size of 2.
    ASSERT_EQ(good[kCodeSizeAt], 2);
    auto withCodeSize = [&](uint8_t bits) {
        std::vector<uint8_t> f = good;
        f[kCodeSizeAt] = bits;
        return f;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* reason;
    };
    const Case cases[] = {
        {"image 65535 x 8192", hugeImage, kTooLargeReason},
        {"image 65535 x 8192 on a screen as large", withScreen(65535, 8192, hugeImage), kTooLargeReason},
        {"not a GIF", std::vector<uint8_t>(good.begin() + 1, good.end()), "not a GIF"},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 10), "truncated"},
        {"table cut", std::vector<uint8_t>(good.begin(), good.begin() + 20), "truncated"},
        // The file is complete: giflib decodes LZW codes for minimum sizes up to 8 only.
        {"LZW code size 11", withCodeSize(11), "unsupported LZW code size"},
        {"LZW code size 9", withCodeSize(9), "unsupported LZW code size"},
        {"cut before the LZW code size", std::vector<uint8_t>(good.begin(), good.begin() + kCodeSizeAt), "truncated"},
        {"cut after the LZW code size", std::vector<uint8_t>(good.begin(), good.begin() + kCodeSizeAt + 1),
         "truncated"},
        {"no image", MakeGif(noImage), "no image"},
        {"no colour table", noTable, "no colour table"},
        {"empty", {}, "not a GIF"},
    };
    for (const Case& c : cases) {
        // The page and grey = 7 are sentinels: every refusal must return 0 and leave both exactly
        // as they were.
        CDibImage page = Uniform(3, 2, 1, 2, 3);
        const CDibImage before = page;
        int grey = 7;
        std::string reason;
        EXPECT_EQ(DecodeGifBuffer(c.file.data(), c.file.size(), page, grey, &reason), 0) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_TRUE(SameBlock(page, before)) << c.name;
        EXPECT_EQ(grey, 7) << c.name;
    }
}

TEST(GifRead, FilesReadThroughTheRegistry)
{
    const TempTree dir;
    const GifSpec s = OneImage(5, 4, 2);
    const std::vector<uint8_t> bytes = MakeGif(s);
    // The .png name checks that the format is chosen from the leading bytes and not the extension;
    // the missing none.gif must fail and give a reason.
    dir.BinaryFile("a.png", bytes);  // named .png: the leading bytes decide
    CDibImage page;
    int grey = -1;
    EXPECT_EQ(LoadImageFile(dir.Path("a.png"), page, grey), 1);
    EXPECT_EQ(grey, 1);
    EXPECT_EQ(GridOf(page), Through(s.frames[0].pixels, Palette(2)));
    std::string reason;
    EXPECT_EQ(LoadImageFile(dir.Path("none.gif"), page, grey, &reason), 0);
    EXPECT_FALSE(reason.empty());
}
