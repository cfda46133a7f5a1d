/*
 * Tests the PNG reader and the two PNG writers. Reading tests describe a picture as a PngSpec,
 * build its bytes in memory with libpng's own writer (MakePng, which packs each row with PackRow),
 * decode them with DecodePngBuffer through Decode, and compare the grid of 0xRRGGBB values and the
 * grey flag with values worked out from the same sample function. File tests write into a
 * temporary folder with WritePngFile or WritePalettePngFile and reopen the result with libpng and
 * no transforms (ReadRaw) to check the header, the chunks and the stored rows, or read it back
 * through LoadImageFile. Failure cases check that a refused input leaves the caller's page and
 * grey flag untouched and that a failed write leaves an existing file as it was.
 */
#include "formats/png.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_bytes.h"
#include "formats/format_registry.h"
#include "image/limits.h"
#include "page_checks.h"
#include "temp_folder_test.h"
#include "test_pages.h"

using namespace tintora;
using namespace tintora::test;
namespace fs = std::filesystem;

namespace {

using Samples = std::vector<std::vector<int>>;  // per row: every sample of every pixel, in file order

// One PNG to build: samples needs height rows of width times Channels(colourType) values, each
// fitting in depth bits; the palette and palette alphas are written only when non-empty, and the
// grey or RGB transparent colour only when set.
struct PngSpec {
    int width = 0;
    int height = 0;
    int depth = 8;
    int colourType = PNG_COLOR_TYPE_GRAY;
    bool interlaced = false;
    Samples samples;
    std::vector<png_color> palette;
    std::vector<uint8_t> alphas;         // palette tRNS
    std::optional<png_color_16> colour;  // grey or RGB tRNS
};

// Samples per pixel for a colour type; palette and grey both fall to the default of one, since
// each pixel then stores a single index or grey value.
int Channels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// One row of samples packed as PNG stores them: big-endian 16-bit samples,
// sub-byte samples from the most significant bit.
std::vector<uint8_t> PackRow(const std::vector<int>& row, int depth)
{
    std::vector<uint8_t> out;
    // 16-bit samples go high byte first, so the sample 0x12C0 becomes the bytes 0x12, 0xC0.
    if (depth == 16) {
        for (int v : row) {
            out.push_back(static_cast<uint8_t>(v >> 8));
            out.push_back(static_cast<uint8_t>(v));
        }
    } else if (depth == 8) {
        for (int v : row)
            out.push_back(static_cast<uint8_t>(v));
    } else {
        // Sub-byte depths round the byte count up: 19 samples at depth 2 need (38 + 7) / 8 = 5
        // bytes, the last one half used and zero-padded.
        out.assign((row.size() * depth + 7) / 8, 0);
        // Sample i lands in byte i*depth/8, shifted so that the first sample fills the top bits:
        // at depth 2, i = 0 shifts by 6, i = 3 by 0, and i = 4 starts the next byte with a shift
        // of 6 again.
        for (size_t i = 0; i < row.size(); ++i)
            out[i * depth / 8] |= static_cast<uint8_t>(row[i] << (8 - depth - (i * depth) % 8));
    }
    return out;
}

// Write callback for MakePng: libpng passes each run of output bytes, which is appended to the
// vector registered as the io pointer.
void AppendBytes(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Runs libpng's writer with an identity transform, so the file stores the samples exactly as
// packed; any libpng error jumps back to the setjmp and returns an empty vector in place of a
// file.
std::vector<uint8_t> MakePng(const PngSpec& s)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::vector<uint8_t>> rows;
    for (const auto& r : s.samples)
        rows.push_back(PackRow(r, s.depth));
    // png_set_rows takes one pointer per packed row; rows and pointers must both live until
    // png_write_png has finished.
    std::vector<png_bytep> pointers;
    for (auto& r : rows)
        pointers.push_back(r.data());
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty())
        png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.alphas.empty())
        png_set_tRNS(png, info, s.alphas.data(), static_cast<int>(s.alphas.size()), nullptr);
    // A grey or RGB transparency chunk is a single colour with no alpha table; it is copied into a
    // local because png_set_tRNS takes a non-const pointer.
    if (s.colour) {
        png_color_16 c = *s.colour;
        png_set_tRNS(png, info, nullptr, 1, &c);
    }
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Repeats a 0..255 value in all three bytes, the form a grey pixel takes in the decoded grid:
// Grey(170) is 0xAAAAAA.
uint32_t Grey(int v)
{
    return static_cast<uint32_t>(v * 0x010101);
}

// Decoded as used in these tests holds ok, grey, reason and a grid of 0xRRGGBB values indexed
// [y][x], with rows in the file's order.
Decoded Decode(const std::vector<uint8_t>& file)
{
    return DecodeToGrid(DecodePngBuffer, file);
}

// A w x h picture whose sample at (x, y) is f(x, y) for each channel.
template <typename F>
Samples Fill(int w, int h, int channels, F f)
{
    // Pushes each pixel's channels in turn, giving the interleaved sample order that PNG stores.
    Samples s(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                s[y].push_back(f(x, y, c));
    return s;
}

// The green byte i*91+7 wraps modulo 256, and because 91 is odd it differs for every i below 256,
// so no two entries are equal; entry 0 is (255, 7, 1) and entry 1 is (242, 98, 38).
std::vector<png_color> DistinctPalette(int n)
{
    std::vector<png_color> p;
    for (int i = 0; i < n; ++i)
        p.push_back(png_color{static_cast<uint8_t>(255 - i * 13), static_cast<uint8_t>(i * 91 + 7),
                              static_cast<uint8_t>(i * 37 + 1)});
    return p;
}

// Packs a palette colour in the grid's 0xRRGGBB layout, so palette[0] gives 0xFF0701.
uint32_t Rgb(const png_color& c)
{
    return static_cast<uint32_t>(c.red) << 16 | c.green << 8 | c.blue;
}

}  // namespace

// Sub-byte grey is scaled to 0..255 by the levels table, 8-bit is kept, and 16-bit keeps its high
// byte; only the 1-bit case is expected to set the grey flag.
TEST(PngRead, GreyDepthsUseTheirRamp)
{
    struct Case {
        int depth;
        int grey;
        std::vector<int> levels;  // expected page value of each sample value
    };
    const Case cases[] = {
        {1, 1, {0, 255}},
        {2, 0, {0, 85, 170, 255}},
        {4, 0, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
        {8, 0, {}},
        {16, 0, {}},
    };
    for (const Case& c : cases) {
        // top is the largest sample value, 15 at depth 4; the 16-bit case does not use it.
        const int top = (1 << std::min(c.depth, 16)) - 1;
        PngSpec s;
        s.width = 19;
        s.height = 5;
        s.depth = c.depth;
        // 16-bit samples carry low bytes that would change a rounded result.
        auto value = [&](int x, int y, int) {
            // At depth 16 the low byte is always 0xC0, at least half a step, so rounding would
            // give one more than the high byte and the test tells truncation apart.
            return c.depth == 16 ? ((x * 13 + y * 3) % 256) * 256 + 0xC0 : (x + 7 * y) % (top + 1);
        };
        s.samples = Fill(s.width, s.height, 1, value);
        const Decoded d = Decode(MakePng(s));
        ASSERT_EQ(d.ok, 1) << c.depth << " " << d.reason;
        EXPECT_EQ(d.grey, c.grey) << c.depth;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const int v = value(x, y, 0);
                // Expected 8-bit level of each sample: depth 2 with value 3 gives 255, depth 4
                // with value 5 gives 85, and 16-bit 0x27C0 gives 0x27.
                const int expect = c.depth == 16 ? v >> 8 : c.depth == 8 ? v : c.levels[v];
                ASSERT_EQ(d.grid[y][x], Grey(expect)) << "depth " << c.depth << " at " << x << "," << y;
            }
    }
}

TEST(PngRead, PaletteDepthsLookUpTheirTable)
{
    // n = 2^depth entries cover every index the depth can store, and the index pattern (x*5+y) mod
    // n reaches each one on a 21-pixel-wide row.
    for (int depth : {1, 2, 4, 8}) {
        const int n = 1 << depth;
        PngSpec s;
        s.width = 21;
        s.height = 4;
        s.depth = depth;
        s.colourType = PNG_COLOR_TYPE_PALETTE;
        s.palette = DistinctPalette(n);
        auto index = [&](int x, int y, int) { return (x * 5 + y) % n; };
        s.samples = Fill(s.width, s.height, 1, index);
        const Decoded d = Decode(MakePng(s));
        ASSERT_EQ(d.ok, 1) << depth << " " << d.reason;
        // The grey flag is expected at depth 1 even though the two palette entries are coloured.
        EXPECT_EQ(d.grey, depth == 1 ? 1 : 0) << depth;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                ASSERT_EQ(d.grid[y][x], Rgb(s.palette[index(x, y, 0)])) << depth << " at " << x << "," << y;
    }
}

// Three palette entries; indices 3 and 200 fall past the table and are expected to decode as 0,
// black.
TEST(PngRead, IndexPastAShortPaletteIsBlack)
{
    PngSpec s;
    s.width = 4;
    s.height = 1;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.palette = DistinctPalette(3);
    s.samples = {{0, 2, 3, 200}};
    const Decoded d = Decode(MakePng(s));
    ASSERT_EQ(d.ok, 1) << d.reason;
    EXPECT_EQ(d.grid[0], (std::vector<uint32_t>{Rgb(s.palette[0]), Rgb(s.palette[2]), 0, 0}));
}

// Each 16-bit sample has 0xFF as its low byte, so only plain use of the high byte gives the
// expected colour; c*80 keeps the three channels of one pixel apart.
TEST(PngRead, ColourTakesTheHighByteOfEachSample)
{
    for (int depth : {8, 16}) {
        PngSpec s;
        s.width = 9;
        s.height = 3;
        s.depth = depth;
        s.colourType = PNG_COLOR_TYPE_RGB;
        auto hi = [](int x, int y, int c) { return (x * 29 + y * 11 + c * 80) & 255; };
        s.samples = Fill(s.width, s.height, 3,
                         [&](int x, int y, int c) { return depth == 16 ? hi(x, y, c) * 256 + 0xFF : hi(x, y, c); });
        const Decoded d = Decode(MakePng(s));
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(d.grey, 0);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                ASSERT_EQ(d.grid[y][x], static_cast<uint32_t>(hi(x, y, 0) << 16 | hi(x, y, 1) << 8 | hi(x, y, 2)))
                    << depth << " at " << x << "," << y;
    }
}

// Alpha is applied as (255*(255-a) + v*a)/255, truncated: red 255 and blue 0 at alpha 128 give 255
// and 127, so 0xFF7F7F.
TEST(PngRead, AlphaIsCompositedOverWhite)
{
    struct Case {
        int colourType;
        int depth;
        std::vector<int> pixel;  // samples as stored
        uint32_t expect;
    };
    // The 16-bit cases repeat 8-bit ones with 0xFF low bytes, so alpha is also read from its high
    // byte: 0x80FF acts as 128.
    const Case cases[] = {
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 0, 0, 128}, 0xFF7F7F},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, {10, 20, 30, 0}, 0xFFFFFF},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, {10, 20, 30, 255}, 0x0A141E},
        // (255 * 55 + 100 * 200) / 255 = 133 (truncated from 133.4)
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, {100, 100, 100, 200}, 0x858585},
        {PNG_COLOR_TYPE_RGB_ALPHA, 16, {0xFFFF, 0x00FF, 0x0000, 0x80FF}, 0xFF7F7F},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0, 128}, 0x7F7F7F},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, {40, 0}, 0xFFFFFF},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x28FF, 0xFFFF}, 0x282828},
    };
    for (const Case& c : cases) {
        PngSpec s;
        s.width = 1;
        s.height = 1;
        s.depth = c.depth;
        s.colourType = c.colourType;
        s.samples = {c.pixel};
        const Decoded d = Decode(MakePng(s));
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(d.grid[0][0], c.expect) << std::hex << c.expect;
        EXPECT_EQ(d.grey, 0);
    }
}

TEST(PngRead, TransparencyChunkIsCompositedOverWhite)
{
    // Four entries, enough for every index the 2-bit palette case can store.
    const std::vector<png_color> palette = DistinctPalette(4);
    // Entry i of `palette` composited over white by alpha a.
    auto over = [&](int i, int a) {
        // Same compositing rule as for the alpha channel: entry 1 at alpha 128 gives red (255*127
        // + 242*128)/255 = 248.
        auto c = [a](int v) { return static_cast<uint32_t>((255 * (255 - a) + v * a) / 255); };
        return c(palette[i].red) << 16 | c(palette[i].green) << 8 | c(palette[i].blue);
    };
    struct Case {
        const char* name;
        int colourType;
        int depth;
        std::vector<uint8_t> alphas;
        std::optional<png_color_16> colour;
        std::vector<int> samples;
        std::vector<uint32_t> expect;
    };
    // Each colour is zeroed first and only the fields for its colour type are set; the 2-bit and
    // 8-bit grey keys are sample values, not 8-bit levels.
    png_color_16 grey2{};
    grey2.gray = 1;
    png_color_16 grey8{};
    grey8.gray = 7;
    png_color_16 grey16{};
    grey16.gray = 0x0710;
    png_color_16 rgb{};
    rgb.red = 1;
    rgb.green = 2;
    rgb.blue = 3;
    png_color_16 rgb16{};
    rgb16.red = 0x0102;
    rgb16.green = 0x0304;
    rgb16.blue = 0x0506;
    const Case cases[] = {
        // Each listed entry by its own alpha; entries past the list are opaque.
        {"palette one entry",
         PNG_COLOR_TYPE_PALETTE,
         8,
         {200},
         {},
         {0, 1, 3},
         {over(0, 200), Rgb(palette[1]), Rgb(palette[3])}},
        {"palette one opaque entry", PNG_COLOR_TYPE_PALETTE, 8, {255}, {}, {0, 1}, {Rgb(palette[0]), Rgb(palette[1])}},
        {"palette two entries",
         PNG_COLOR_TYPE_PALETTE,
         8,
         {0, 0},
         {},
         {0, 1, 3},
         {0xFFFFFF, 0xFFFFFF, Rgb(palette[3])}},
        {"palette three alphas",
         PNG_COLOR_TYPE_PALETTE,
         2,
         {255, 128, 1},
         {},
         {0, 1, 2, 3},
         {Rgb(palette[0]), over(1, 128), over(2, 1), Rgb(palette[3])}},
        {"grey 2-bit", PNG_COLOR_TYPE_GRAY, 2, {}, grey2, {0, 1, 2}, {Grey(0), 0xFFFFFF, Grey(170)}},
        {"grey 8-bit", PNG_COLOR_TYPE_GRAY, 8, {}, grey8, {6, 7, 8}, {Grey(6), 0xFFFFFF, Grey(8)}},
        // 16-bit: only the exact sample value, not every value sharing its high byte.
        {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, {}, grey16, {0x0710, 0x0711, 0x0800}, {0xFFFFFF, Grey(7), Grey(8)}},
        {"rgb", PNG_COLOR_TYPE_RGB, 8, {}, rgb, {1, 2, 3, 3, 2, 1, 1, 2, 4}, {0xFFFFFF, 0x030201, 0x010204}},
        {"rgb 16-bit",
         PNG_COLOR_TYPE_RGB,
         16,
         {},
         rgb16,
         {0x0102, 0x0304, 0x0506, 0x0102, 0x0304, 0x0507},
         {0xFFFFFF, 0x010305}},
    };
    // Every case runs both plain and interlaced; the width is taken from the expected count, so
    // each sample list must hold exactly that many pixels.
    for (const Case& c : cases)
        for (bool interlaced : {false, true}) {
            PngSpec s;
            s.depth = c.depth;
            s.colourType = c.colourType;
            s.interlaced = interlaced;
            s.height = 1;
            s.width = static_cast<int>(c.expect.size());
            // Only palette types get a PLTE chunk.
            if (c.colourType == PNG_COLOR_TYPE_PALETTE)
                s.palette = palette;
            s.alphas = c.alphas;
            s.colour = c.colour;
            s.samples = {c.samples};
            const Decoded d = Decode(MakePng(s));
            ASSERT_EQ(d.ok, 1) << c.name << ": " << d.reason;
            EXPECT_EQ(d.grid[0], c.expect) << c.name << (interlaced ? " interlaced" : "");
        }
}

// The alpha list covers entry 0 only, the black one: at alpha 128 it becomes (255*127)/255 = 127
// grey, entry 1 stays opaque white, and the grey flag is still expected.
TEST(PngRead, TwoLevelPaletteWithTransparencyStaysTwoLevel)
{
    // A 1-bit palette of black and white with white transparent: still two-level.
    PngSpec s;
    s.width = 3;
    s.height = 1;
    s.depth = 1;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.palette = {png_color{0, 0, 0}, png_color{255, 255, 255}};
    s.alphas = {128};
    s.samples = {{0, 1, 0}};
    const Decoded d = Decode(MakePng(s));
    ASSERT_EQ(d.ok, 1) << d.reason;
    EXPECT_EQ(d.grey, 1);
    EXPECT_EQ(d.grid[0], (std::vector<uint32_t>{Grey(127), Grey(255), Grey(127)}));
}

TEST(PngRead, InterlacedImagesMatchTheirPlainTwins)
{
    struct Case {
        int colourType;
        int depth;
    };
    // Covers the sub-byte, 16-bit, palette, colour and alpha layouts, each decoded once plain and
    // once Adam7-interlaced.
    const Case cases[] = {{PNG_COLOR_TYPE_GRAY, 1}, {PNG_COLOR_TYPE_PALETTE, 4},    {PNG_COLOR_TYPE_GRAY, 16},
                          {PNG_COLOR_TYPE_RGB, 8},  {PNG_COLOR_TYPE_RGB_ALPHA, 16}, {PNG_COLOR_TYPE_GRAY_ALPHA, 8}};
    // Sizes below 8 leave some of the seven passes empty.
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {5, 1}, {13, 11}, {33, 17}};
    for (const Case& c : cases)
        for (auto [w, h] : sizes) {
            PngSpec s;
            s.width = w;
            s.height = h;
            s.depth = c.depth;
            s.colourType = c.colourType;
            // Samples are reduced modulo top+1 so that every value fits the depth, and the palette
            // of 16 covers all 4-bit indices.
            const int top = c.depth == 16 ? 65535 : (1 << c.depth) - 1;
            if (c.colourType == PNG_COLOR_TYPE_PALETTE)
                s.palette = DistinctPalette(16);
            s.samples = Fill(w, h, Channels(c.colourType),
                             [&](int x, int y, int ch) { return (x * 977 + y * 131 + ch * 4099) % (top + 1); });
            const Decoded plain = Decode(MakePng(s));
            s.interlaced = true;
            const std::vector<uint8_t> file = MakePng(s);
            // Byte 28 is the IHDR interlace method: 8 signature bytes, 4 length, 4 type, then
            // width, height, depth, colour, compression and filter fill bytes 16 to 27.
            ASSERT_EQ(file[28], 1) << "the fixture is interlaced";
            const Decoded inter = Decode(file);
            ASSERT_EQ(plain.ok, 1);
            ASSERT_EQ(inter.ok, 1) << inter.reason;
            EXPECT_EQ(inter.grid, plain.grid) << c.colourType << "/" << c.depth << " " << w << "x" << h;
            EXPECT_EQ(inter.grey, plain.grey);
        }
}

TEST(PngRead, RefusesBrokenAndOversizedFilesLeavingThePage)
{
    PngSpec s;
    s.width = 40;
    s.height = 30;
    s.colourType = PNG_COLOR_TYPE_RGB;
    s.samples = Fill(40, 30, 3, [](int x, int y, int c) { return (x * 7 + y * 3 + c * 50) & 255; });
    const std::vector<uint8_t> good = MakePng(s);

    // Rewrites IHDR's big-endian width (bytes 16 to 19) and height (20 to 23), then recomputes the
    // CRC over the chunk type and its 13 data bytes (bytes 12 to 28) and stores it at bytes 29 to
    // 32.
    auto withSize = [&](uint32_t w, uint32_t h) {
        std::vector<uint8_t> f = good;
        for (int i = 0; i < 4; ++i) {
            f[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
            f[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
        }
        // A correct CRC, so only the size can be the reason.
        const uint32_t crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), &f[12], 17));
        for (int i = 0; i < 4; ++i)
            f[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        return f;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* reason;  // null: any
    };
    std::vector<uint8_t> badCrc = good;
    // The file ends with the 12-byte IEND chunk and the 4-byte IDAT CRC before it, so size-20
    // falls inside the IDAT data.
    badCrc[good.size() - 20] ^= 0x55;  // inside the IDAT data
    // Dropping the first byte breaks the signature; the 8-byte and half-length files stop part way
    // through, and the two cases with a null reason only need to fail with some reason.
    const Case cases[] = {
        {"70000 x 70000", withSize(70000, 70000), kTooLargeReason},
        {"65535 x 4097", withSize(65535, 4097), kTooLargeReason},
        {"not a PNG", std::vector<uint8_t>(good.begin() + 1, good.end()), "not a PNG"},
        {"empty", {}, "not a PNG"},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), "truncated"},
        {"half the data", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "truncated"},
        {"damaged data", badCrc, nullptr},
        {"zero width", withSize(0, 30), nullptr},
    };
    for (const Case& c : cases) {
        // A filled page and a grey flag of 7 serve as sentinels: after each failure both must be
        // unchanged and the reason must be non-empty.
        CDibImage page = Uniform(3, 2, 1, 2, 3);
        const CDibImage before = page;
        int grey = 7;
        std::string reason;
        EXPECT_EQ(DecodePngBuffer(c.file.data(), c.file.size(), page, grey, &reason), 0) << c.name;
        if (c.reason) {
            EXPECT_EQ(reason, c.reason) << c.name;
        }
        EXPECT_FALSE(reason.empty()) << c.name;
        EXPECT_TRUE(SameBlock(page, before)) << c.name;
        EXPECT_EQ(grey, 7) << c.name;
    }
}

// ---- files ----

namespace {

// Fixture supplying Path for files in a temporary folder and tree_ for counting the entries in it.
class PngFiles : public test::TempFolderTest {};

// What libpng itself finds in a written file, with no transform.
struct RawPng {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    bool hasPhys = false;
    png_uint_32 xRes = 0, yRes = 0;
    int unit = -1;
    std::vector<png_color> palette;
    bool hasBackground = false;
    int backgroundIndex = -1;
    bool hasTrns = false;
    std::vector<std::vector<uint8_t>> rows;  // top first, packed as stored
};

// Returns ok false when the file does not open or libpng raises an error; otherwise it copies
// png_get_rowbytes bytes of each row, packed at the file's own depth because of the identity
// transform.
RawPng ReadRaw(const std::string& path)
{
    RawPng r;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return r;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        r.ok = false;
        return r;
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_get_IHDR(png, info, &r.width, &r.height, &r.depth, &r.colourType, &r.interlace, nullptr, nullptr);
    r.hasPhys = png_get_pHYs(png, info, &r.xRes, &r.yRes, &r.unit) != 0;
    png_colorp plte = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &plte, &n))
        r.palette.assign(plte, plte + n);
    png_color_16p bg = nullptr;
    if (png_get_bKGD(png, info, &bg)) {
        r.hasBackground = true;
        r.backgroundIndex = bg->index;
    }
    r.hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_bytepp rows = png_get_rows(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    for (png_uint_32 y = 0; y < r.height; ++y)
        r.rows.emplace_back(rows[y], rows[y] + rowBytes);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    r.ok = true;
    return r;
}

// Gives index highest to the last pixel of row 0 and fills the rest with (x+3y) mod (highest+1),
// so the largest index in use is exactly highest.
KitImage PaletteKit(int w, int h, int bits, int highest, int ppm = 11811)
{
    KitImage kit;
    EXPECT_TRUE(kit.Create(w, h, bits));
    // The palette always has 2^bits entries, (i*3, i*5+1, 255-i), so a trimmed table can be told
    // from a full one by its size.
    kit.palette.resize(size_t{1} << bits);
    for (size_t i = 0; i < kit.palette.size(); ++i)
        kit.palette[i] =
            RgbQuad{static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 5 + 1), static_cast<uint8_t>(255 - i), 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = (x == w - 1 && y == 0) ? highest : (x + y * 3) % (highest + 1);
            uint8_t* row = kit.Row(y);
            // 4-bit pixels put even x in the high nibble and 1-bit pixels fill each byte from the
            // top bit, the order PNG uses.
            if (bits == 8)
                row[x] = static_cast<uint8_t>(v);
            else if (bits == 4)
                row[x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
            else
                row[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8));
        }
    // Padding bytes full of high indices must not count as used.
    for (int y = 0; y < h; ++y)
        for (int i = (w * bits + 7) / 8; i < kit.stride; ++i)
            kit.Row(y)[i] = 0xFF;
    // The vertical figure is one more than the horizontal, so a swap of the two would show.
    kit.xPelsPerMeter = ppm;
    kit.yPelsPerMeter = ppm + 1;
    return kit;
}

}  // namespace

// Page rows are stored bottom first in blue, green, red order; the file must hold them top first
// in red, green, blue, and a grey file must hold only the first byte of each pixel.
TEST_F(PngFiles, ColourAndGreyPagesWriteTheirSamplesTopFirst)
{
    const CDibImage page = MarkedRandom(23, 7, 99);
    for (int grey : {0, 1}) {
        const std::string path = Path(grey ? "grey.png" : "colour.png");
        ASSERT_EQ(WritePngFile(path, page, grey, 300), 1);
        const RawPng raw = ReadRaw(path);
        ASSERT_TRUE(raw.ok);
        EXPECT_EQ(raw.width, 23u);
        EXPECT_EQ(raw.height, 7u);
        EXPECT_EQ(raw.depth, 8);
        EXPECT_EQ(raw.colourType, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(raw.interlace, PNG_INTERLACE_NONE);
        EXPECT_TRUE(raw.palette.empty());
        EXPECT_FALSE(raw.hasBackground);
        EXPECT_FALSE(raw.hasTrns);
        for (int r = 0; r < 7; ++r) {
            const uint8_t* s = page.Row(6 - r);
            for (int x = 0; x < 23; ++x) {
                if (grey) {
                    ASSERT_EQ(raw.rows[r][x], s[3 * x]) << r << "," << x;
                } else {
                    ASSERT_EQ(raw.rows[r][3 * x + 0], s[3 * x + 2]);
                    ASSERT_EQ(raw.rows[r][3 * x + 1], s[3 * x + 1]);
                    ASSERT_EQ(raw.rows[r][3 * x + 2], s[3 * x + 0]);
                }
            }
        }
    }
    // Our own reader gives the colour page back exactly.
    CDibImage back;
    int greyFlag = -1;
    // The colour file must read back pixel for pixel with the grey flag clear.
    ASSERT_EQ(LoadImageFile(Path("colour.png"), back, greyFlag), 1);
    EXPECT_TRUE(SamePixels(back, page));
    EXPECT_EQ(greyFlag, 0);
}

TEST_F(PngFiles, PhysCarriesTheClampedResolution)
{
    // dpi is turned into pixels per metre by truncating dpi/0.0254 (300 gives 11811.02, so 11811);
    // 96, 50 and 0 all give 3779, the figure for 96, and 1200 gives 39370, the figure for 1000.
    const std::pair<int, png_uint_32> cases[] = {{300, 11811}, {50, 3779}, {1200, 39370},
                                                 {96, 3779},   {0, 3779},  {600, 23622}};
    for (auto [dpi, expect] : cases) {
        ASSERT_EQ(WritePngFile(Path("d.png"), Uniform(2, 2, 1, 2, 3), 0, dpi), 1);
        const RawPng raw = ReadRaw(Path("d.png"));
        ASSERT_TRUE(raw.hasPhys) << dpi;
        EXPECT_EQ(raw.xRes, expect) << dpi;
        EXPECT_EQ(raw.yRes, expect) << dpi;
        EXPECT_EQ(raw.unit, PNG_RESOLUTION_METER);
    }
}

// The palette writer keeps the kit's bit depth and indices; when the picture has fewer than 65536
// pixels, the table is cut to the highest index used plus one, but never below two entries.
TEST_F(PngFiles, PaletteWriterKeepsDepthIndicesAndTrimsSmallTables)
{
    struct Case {
        int w, h, bits, highest;
        size_t plte;
    };
    const Case cases[] = {
        {10, 10, 4, 5, 6},                         // small: up to the highest index used
        {9, 3, 8, 200, 201},   {10, 10, 1, 0, 2},  // two entries are never cut
        {255, 257, 4, 9, 10},                      // 65535 pixels: still cut
        {256, 256, 4, 9, 16},                      // 65536 pixels: the full table
        {300, 300, 8, 3, 256},
    };
    for (const Case& c : cases) {
        const KitImage kit = PaletteKit(c.w, c.h, c.bits, c.highest);
        const std::string path = Path("p.png");
        ASSERT_EQ(WritePalettePngFile(path, kit), 1);
        const RawPng raw = ReadRaw(path);
        ASSERT_TRUE(raw.ok);
        EXPECT_EQ(raw.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(raw.depth, c.bits);
        ASSERT_EQ(raw.palette.size(), c.plte) << c.w << "x" << c.h;
        for (size_t i = 0; i < raw.palette.size(); ++i) {
            EXPECT_EQ(raw.palette[i].red, kit.palette[i].red);
            EXPECT_EQ(raw.palette[i].green, kit.palette[i].green);
            EXPECT_EQ(raw.palette[i].blue, kit.palette[i].blue);
        }
        // Every palette file is expected to carry a bKGD chunk pointing at index 0, no tRNS, and a
        // pHYs chunk that takes the kit's two figures unchanged.
        EXPECT_TRUE(raw.hasBackground);
        EXPECT_EQ(raw.backgroundIndex, 0);
        EXPECT_FALSE(raw.hasTrns);
        ASSERT_TRUE(raw.hasPhys);
        EXPECT_EQ(raw.xRes, 11811u);
        EXPECT_EQ(raw.yRes, 11812u);
        EXPECT_EQ(raw.unit, PNG_RESOLUTION_METER);
        // Bytes of a row in the file, 5 for 10 pixels at 4 bits; all but the last byte are
        // compared whole.
        const size_t rowBytes = (static_cast<size_t>(c.w) * c.bits + 7) / 8;
        for (int r = 0; r < c.h; ++r) {
            const uint8_t* s = kit.Row(c.h - 1 - r);
            ASSERT_TRUE(std::equal(s, s + rowBytes - 1, raw.rows[r].begin())) << c.w << "x" << c.h << " row " << r;
            // libpng's reader leaves the unused low bits of a last partial byte undefined.
            const int used = (c.w * c.bits) % 8;
            // For a 10-pixel 1-bit row, used is 2 and 0xFF00 >> 2 is 0x3FC0, whose low byte 0xC0
            // keeps only the two top bits that hold pixels.
            const uint8_t mask = used ? static_cast<uint8_t>(0xFF00 >> used) : 0xFF;
            ASSERT_EQ(s[rowBytes - 1] & mask, raw.rows[r][rowBytes - 1] & mask) << c.w << "x" << c.h << " row " << r;
        }
    }
}

TEST_F(PngFiles, PaletteFileReadsBackThroughTheTable)
{
    // A 4-bit kit using all 16 indices, read back through the registry and compared with the same
    // kit turned into a packed DIB.
    const KitImage kit = PaletteKit(13, 5, 4, 15);
    ASSERT_EQ(WritePalettePngFile(Path("k.png"), kit), 1);
    CDibImage page;
    int grey = -1;
    ASSERT_EQ(LoadImageFile(Path("k.png"), page, grey), 1);
    EXPECT_EQ(grey, 0);
    std::vector<uint8_t> dib = kit.ToPackedDib();
    CDibImage expect;
    ASSERT_EQ(expect.FromPackedDib(dib.data(), dib.size()), 1);
    EXPECT_TRUE(SamePixels(page, expect));
}

TEST_F(PngFiles, ThroughTheRegistry)
{
    // A grey page saved grey keeps its blue bytes; a 1-bit palette file reads with the grey flag.
    CDibImage page = Gradient(12, 8);
    ASSERT_EQ(SaveImageFile(Path("g.png"), page, 1, 70, 300), 1);
    CDibImage back;
    int grey = -1;
    ASSERT_EQ(LoadImageFile(Path("g.png"), back, grey), 1);
    // An 8-bit grey file reads with the grey flag clear.
    EXPECT_EQ(grey, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(GridOf(back)[7 - y][x], Grey(page.Row(y)[3 * x]));

    // A 1-bit palette file reads with the grey flag set.
    ASSERT_EQ(WritePalettePngFile(Path("two.png"), PaletteKit(9, 9, 1, 1)), 1);
    ASSERT_EQ(LoadImageFile(Path("two.png"), back, grey), 1);
    EXPECT_EQ(grey, 1);
}

TEST_F(PngFiles, FailedWritesLeaveNoFileAndKeepTheOldOne)
{
    const std::vector<uint8_t> old(300, 0x5A);
    WriteBytes(Path("old.png"), old);
    std::string reason;
    // An empty page, a folder that does not exist and a kit marked 24-bit must all fail before
    // old.png is touched.
    EXPECT_EQ(WritePngFile(Path("old.png"), CDibImage(), 0, 300, &reason), 0);
    EXPECT_EQ(WritePngFile(Path("missing/a.png"), Uniform(2, 2, 1, 2, 3), 0, 300), 0);
    KitImage bad = PaletteKit(4, 4, 8, 3);
    bad.bitCount = 24;
    EXPECT_EQ(WritePalettePngFile(Path("old.png"), bad), 0);

    // A write that fails halfway (the file size limit stands in for a full
    // disk), in a child so the limit stays there.
    const CDibImage noisy = Random(300, 300, 5);
    KitImage kit = PaletteKit(300, 300, 8, 255);
    uint32_t seed = 7;
    // Fills the kit with the top byte of a linear congruential sequence, so its compressed data
    // should run well past the 4096-byte limit.
    for (uint8_t& v : kit.pixels)
        v = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    for (int which : {0, 1}) {
        // The limit is set in a forked child so the test process keeps no file size cap; ignoring
        // SIGXFSZ turns an oversized write into a write error in place of a killed process.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            const int ok =
                which == 0 ? WritePngFile(Path("old.png"), noisy, 0, 300) : WritePalettePngFile(Path("old.png"), kit);
            // _exit leaves the child without running the parent's exit handlers; status 0 means
            // the writer reported failure, as required.
            _exit(ok == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << which << " reported success";
    }
    // After both failed writes old.png must still hold its 300 bytes, and the folder must hold
    // that one file, with no partial file left over.
    EXPECT_EQ(ReadBytes(Path("old.png")), old);
    EXPECT_EQ(tree_.EntryCount(), 1u);

    // And a good write replaces it.
    ASSERT_EQ(WritePngFile(Path("old.png"), noisy, 0, 300), 1);
    EXPECT_EQ(tree_.EntryCount(), 1u);
    // A write that succeeds replaces the content and still leaves one entry.
    EXPECT_NE(ReadBytes(Path("old.png")), old);
}

TEST_F(PngFiles, MissingFileFails)
{
    CDibImage page;
    // Loading a file that does not exist must fail with a reason and leave the grey flag at its
    // sentinel value of 3.
    int grey = 3;
    std::string reason;
    EXPECT_EQ(LoadImageFile(Path("none.png"), page, grey, &reason), 0);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(grey, 3);
}
