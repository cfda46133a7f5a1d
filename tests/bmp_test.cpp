/*
 * Tests the BMP reader and writer. Files are built with BuildBmp, decoded by DecodeBmp into a
 * packed DIB, loaded into a CDibImage and compared as grids of 0xRRGGBB, top row first. The tests
 * cover every header size, bit depth, mask layout and RLE escape, scaling of bit fields and
 * compositing over white, refusal of bad files with a reason and before any allocation, the
 * committed fuzz seeds, and saving, with exact file sizes and offsets. Failed loads and failed
 * writes must leave the page or the old file unchanged.
 */
#include "formats/bmp.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bmp_builder.h"
#include "file_bytes.h"
#include "image/limits.h"
#include "temp_folder_test.h"
#include "test_pages.h"

using namespace tintora;
using namespace tintora::test;
namespace fs = std::filesystem;

namespace {

// n entries that differ in every channel; entry 0 is not black, so pixels
// left at index 0 are told apart from the black of a missing entry.
std::vector<uint32_t> DistinctPalette(int n)
{
    std::vector<uint32_t> p;
    // For i = 0 the entry is 0x0007FF, so every channel differs from black.
    for (int i = 0; i < n; ++i)
        p.push_back(static_cast<uint32_t>(((i * 37) & 255) << 16 | ((i * 91 + 7) & 255) << 8 | ((255 - i * 13) & 255)));
    return p;
}

Grid ThroughPalette(const Grid& indices, const std::vector<uint32_t>& palette)
{
    Grid out = indices;
    // An index past the palette maps to black, which is how the decoder fills entries missing from
    // the table.
    for (auto& row : out)
        for (auto& v : row)
            v = v < palette.size() ? palette[v] : 0;
    return out;
}

// Decoded picture as 0xRRGGBB, top row first; empty when refused.
Grid DecodeToGrid(const std::vector<uint8_t>& file, std::string* reason = nullptr, BmpInfo* info = nullptr)
{
    std::vector<uint8_t> dib;
    // A refusal at either stage, decoding or building the page, yields an empty grid, so the
    // comparison with the expected grid fails and prints the reason.
    if (!DecodeBmp(file.data(), file.size(), dib, reason, info))
        return {};
    CDibImage page;
    if (!page.FromPackedDib(dib.data(), dib.size()))
        return {};
    return GridOf(page);
}

// Width comes from the first row. With used left at 0, the header's colours-used field stays zero,
// while the builder still writes every palette entry it is given.
BmpSpec Indexed(int bits, const Grid& indices, std::vector<uint32_t> palette, uint32_t used = 0)
{
    BmpSpec s;
    s.width = static_cast<int32_t>(indices[0].size());
    s.height = static_cast<int32_t>(indices.size());
    s.bits = static_cast<uint16_t>(bits);
    s.palette = std::move(palette);
    s.coloursUsed = used;
    s.pixels = PackRows(bits, indices);
    return s;
}

// Masks are written inside headers of 52 bytes or more and after a 40-byte header. Compression 3
// or 6 is what tells the decoder to use them.
BmpSpec Direct(int bits, const Grid& values, uint32_t compression = 0, std::vector<uint32_t> masks = {},
               uint32_t headerSize = 40)
{
    BmpSpec s;
    s.headerSize = headerSize;
    s.width = static_cast<int32_t>(values[0].size());
    s.height = static_cast<int32_t>(values.size());
    s.bits = static_cast<uint16_t>(bits);
    s.compression = compression;
    s.masks = std::move(masks);
    s.pixels = PackRows(bits, values);
    return s;
}

BmpSpec WithHeader(BmpSpec s, uint32_t headerSize)
{
    s.headerSize = headerSize;
    return s;
}

BmpSpec Bare(BmpSpec s)
{
    s.fileHeader = false;
    return s;
}

BmpSpec TopDown(BmpSpec s, int bits, const Grid& values)
{
    // A negative height marks top-down storage. The rows are repacked top row first, so values
    // must be the same grid s was built from.
    s.height = -static_cast<int32_t>(values.size());
    s.pixels = PackRows(bits, values, true);
    return s;
}

// A width of three makes a 24-bit row 9 bytes, so every row carries 3 bytes of padding to reach a
// four-byte boundary.
const Grid kColours = {{0x102030, 0xA0B0C0, 0xFF0001}, {0x00FF00, 0x123456, 0xFEDCBA}};

struct VariantCase {
    const char* name;
    std::vector<uint8_t> file;
    Grid expected;
    // Null keeps the case out of the seed corpus.
    const char* seed = nullptr;  // file name in the fuzz seed corpus
};

std::vector<VariantCase> VariantCases()
{
    const auto p2 = std::vector<uint32_t>{0x000000, 0xFFFFFF};
    const auto p4 = DistinctPalette(4);
    const auto p16 = DistinctPalette(16);
    const auto p256 = DistinctPalette(256);
    // Ten pixels make a 1-bit row span two bytes.
    const Grid one = {{1, 0, 0, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1}};
    const Grid two = {{0, 1, 2, 3, 2}};
    const Grid four = {{15, 1, 14}, {2, 13, 3}};
    const Grid eight = {{0, 1, 2}, {2, 1, 0}};
    // Indices 255 and 128 need the full 256-entry table.
    const Grid wide = {{0, 255, 128, 7}};
    std::vector<VariantCase> v;
    v.push_back(
        {"1-bit, leftmost pixel in the high bit", BuildBmp(Indexed(1, one, p2)), ThroughPalette(one, p2), "1bit.bmp"});
    v.push_back(
        {"2-bit with four colours used", BuildBmp(Indexed(2, two, p4, 4)), ThroughPalette(two, p4), "2bit.bmp"});
    v.push_back({"4-bit, odd width", BuildBmp(Indexed(4, four, p16)), ThroughPalette(four, p16), "4bit.bmp"});
    // Only three entries are written, and colours-used says 3. The expected colours come from p256
    // because its first three entries are the same.
    v.push_back({"8-bit with a three-entry table", BuildBmp(Indexed(8, eight, {p256.begin(), p256.begin() + 3}, 3)),
                 ThroughPalette(eight, p256), "8bit_short_table.bmp"});
    // The 12-byte core header makes the builder write 3-byte palette entries with no fourth byte.
    v.push_back({"8-bit core header, 3-byte entries", BuildBmp(WithHeader(Indexed(8, wide, p256), 12)),
                 ThroughPalette(wide, p256), "8bit_core.bmp"});
    v.push_back({"1-bit core header", BuildBmp(WithHeader(Indexed(1, one, p2), 12)), ThroughPalette(one, p2)});
    v.push_back({"4-bit bottom-up vs top-down", BuildBmp(TopDown(Indexed(4, four, p16), 4, four)),
                 ThroughPalette(four, p16), "4bit_topdown.bmp"});
    v.push_back({"24-bit, odd width", BuildBmp(Direct(24, kColours)), kColours, "24bit.bmp"});
    v.push_back(
        {"24-bit top-down", BuildBmp(TopDown(Direct(24, kColours), 24, kColours)), kColours, "24bit_topdown.bmp"});
    v.push_back({"24-bit core header", BuildBmp(Direct(24, kColours, 0, {}, 12)), kColours, "24bit_core.bmp"});
    v.push_back({"24-bit OS/2 2.x 16-byte header", BuildBmp(Direct(24, kColours, 0, {}, 16)), kColours});
    v.push_back({"8-bit OS/2 2.x 64-byte header", BuildBmp(WithHeader(Indexed(8, eight, p256), 64)),
                 ThroughPalette(eight, p256), "8bit_os2.bmp"});
    v.push_back(
        {"8-bit bare DIB", BuildBmp(Bare(Indexed(8, eight, p256))), ThroughPalette(eight, p256), "8bit_bare.dib"});
    v.push_back({"24-bit V5 header", BuildBmp(Direct(24, kColours, 0, {}, 124)), kColours});
    {
        // Entries past the table (and a table the pixel offset cuts short) are black.
        v.push_back({"8-bit index beyond the table",
                     BuildBmp(Indexed(8, {{0, 1, 200}}, {p256[0], p256[1]}, 2)),
                     {{p256[0], p256[1], 0}}});
        // With colours-used 0 an 8-bit table is 256 entries long, but the computed pixel offset
        // falls right after two of them, so index 5 points into the missing part.
        BmpSpec cut = Indexed(8, {{0, 1, 5}}, {p256[0], p256[1]});  // 256 entries implied, two present
        v.push_back({"8-bit table cut short by the pixel offset", BuildBmp(cut), {{p256[0], p256[1], 0}}});
        BmpSpec gap = Direct(24, kColours);
        // The pixel offset is computed past these bytes, so the decoder must follow the offset
        // rather than the end of the table.
        gap.gap = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        v.push_back({"24-bit with a gap before the pixels", BuildBmp(gap), kColours, "24bit_gap.bmp"});
    }
    // 16 bits: 5-5-5 times 8 without masks; masks decide otherwise, each field scaled to 0..255.
    v.push_back({"16-bit 5-5-5",
                 BuildBmp(Direct(16, {{0x7C00, 0x03E0, 0x001F, 0x4210}})),
                 {{0xF80000, 0x00F800, 0x0000F8, 0x808080}},
                 "16bit_555.bmp"});
    const std::vector<uint32_t> m565 = {0xF800, 0x07E0, 0x001F};
    const Grid g565 = {{0x07E0, 0xF800, 0x001F, 0xFFFF}};
    // A full field maps to 255, so green 63 in 0x07E0 becomes 0x00FF00.
    const Grid e565 = {{0x00FF00, 0xFF0000, 0x0000FF, 0xFFFFFF}};
    v.push_back({"16-bit 5-6-5 masks after the header", BuildBmp(Direct(16, g565, 3, m565)), e565});
    v.push_back({"16-bit 5-6-5 in a V2 header", BuildBmp(Direct(16, g565, 3, m565, 52)), e565});
    v.push_back({"16-bit 5-6-5 in a V4 header", BuildBmp(Direct(16, g565, 3, m565, 108)), e565, "16bit_565_v4.bmp"});
    // In a 56-byte header, 0xFC00 sets the alpha bit with red 31 and comes out opaque red. 0x7C00
    // has alpha 0 and comes out white, since other pixels use alpha.
    v.push_back({"16-bit 1-5-5-5 with alpha mask",
                 BuildBmp(Direct(16, {{0xFC00, 0x7C00}}, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}, 56)),
                 {{0xFF0000, 0xFFFFFF}},
                 "16bit_1555_v3.bmp"});
    // In 0x12, red is 1 (1 * 255 / 3 = 85 = 0x55) and green is 1 (255 / 7 = 36 = 0x24). In 0x20,
    // red is 2, giving 170 = 0xAA.
    v.push_back({"16-bit 2-3-1 bit fields",
                 BuildBmp(Direct(16, {{0x3F, 0x12, 0x20}}, 3, {0x30, 0x0E, 0x01})),
                 {{0xFFFFFF, 0x552400, 0xAA0000}},
                 "16bit_231.bmp"});
    {
        // The bare DIB has a two-entry table between the header and the pixels, which the decoder
        // must step over. 0x7FFF is 31 in each field, and 31 * 8 = 248.
        BmpSpec s = Bare(Direct(16, {{0x7FFF}}));
        s.coloursUsed = 2;
        s.palette = {0x111111, 0x222222};  // an optimisation table the pixels follow
        v.push_back({"16-bit bare DIB with colours used", BuildBmp(s), {{0xF8F8F8}}});
    }
    // 32 bits: byte 3 is alpha unless zero everywhere.
    v.push_back({"32-bit, fourth byte zero everywhere",
                 BuildBmp(Direct(32, {{0x00123456, 0x00ABCDEF}})),
                 {{0x123456, 0xABCDEF}}});
    // For 0x80C86400, alpha is 128 and the colour is (200, 100, 0). Red is (255 * 127 + 200 * 128)
    // / 255 = 227 = 0xE3, green is 177 = 0xB1 and blue is 127 = 0x7F, each truncated. Alpha 0
    // gives white.
    v.push_back({"32-bit alpha over white",
                 BuildBmp(Direct(32, {{0xFF102030, 0x00102030, 0x80C86400}})),
                 {{0x102030, 0xFFFFFF, 0xE3B17F}},
                 "32bit_alpha.bmp"});
    // The masks put red in the low byte, so 0xFF332211 reads as red 0x11 and blue 0x33.
    v.push_back(
        {"32-bit V5 masks in RGBA order",
         BuildBmp(Direct(32, {{0xFF332211, 0x00332211}}, 3, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, 124)),
         {{0x112233, 0xFFFFFF}},
         "32bit_v5_rgba.bmp"});
    // Compression 6 brings a fourth mask, so 0xFF000000 is opaque black.
    v.push_back({"32-bit alpha bit fields",
                 BuildBmp(Direct(32, {{0x80C86400, 0xFF000000}}, 6, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000})),
                 {{0xE3B17F, 0x000000}},
                 "32bit_alphabitfields.bmp"});
    // Green in 0x3FF80000 is (0x00080000 >> 10) = 512, and 512 * 255 / 1023 rounds to 128. Red and
    // blue are 1023, which gives 255.
    v.push_back({"32-bit 10-10-10 masks",
                 BuildBmp(Direct(32, {{0x3FF80000 | 0x3FF, 0x00000000}}, 3, {0x3FF00000, 0x000FFC00, 0x000003FF})),
                 {{0xFF80FF, 0x000000}}});
    // Only three masks with compression 3 means byte 3 is never read as alpha.
    v.push_back({"32-bit bit fields without alpha keep byte 3 out",
                 BuildBmp(Direct(32, {{0x00102030}}, 3, {0x00FF0000, 0x0000FF00, 0x000000FF})),
                 {{0x102030}}});
    return v;
}

}  // namespace

TEST(BmpDecode, EveryVariantGivesTheExpectedPixels)
{
    for (const VariantCase& c : VariantCases()) {
        std::string reason;
        const Grid got = DecodeToGrid(c.file, &reason);
        EXPECT_EQ(got, c.expected) << c.name << " (" << reason << ")";
    }
}

TEST(BmpDecode, AlphaCompositesOverWhiteForEveryAlphaValue)
{
    // One row of 256 pixels covers every alpha value. The expected value uses truncating integer
    // division, so alpha 0 gives white and 255 gives the colour unchanged.
    Grid bgra(1), rgba(1), expected(1);
    for (uint32_t a = 0; a < 256; ++a) {
        const uint32_t r = (a * 7) & 255, g = (a * 13 + 5) & 255, b = 255 - a;
        bgra[0].push_back(a << 24 | r << 16 | g << 8 | b);
        // The same colours with red and blue swapped must decode identically through RGBA masks in
        // a V5 header.
        rgba[0].push_back(a << 24 | b << 16 | g << 8 | r);
        auto over = [a](uint32_t c) { return (255 * (255 - a) + c * a) / 255; };
        expected[0].push_back(over(r) << 16 | over(g) << 8 | over(b));
    }
    EXPECT_EQ(DecodeToGrid(BuildBmp(Direct(32, bgra))), expected);
    EXPECT_EQ(DecodeToGrid(BuildBmp(Direct(32, rgba, 3, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 124))), expected);
}

TEST(BmpDecode, BitFieldsScaleEachFieldToTheFullRange)
{
    // v * 255 / (2^n - 1), rounded: the largest value of any field is 255.
    struct Case {
        const char* name;
        int bits;
        std::vector<uint32_t> masks;  // red, green, blue[, alpha]
        Grid pixels;
        Grid expected;
    };
    const Case cases[] = {
        {"5-6-5: white, then 17, 32, 16",
         16,
         {0xF800, 0x07E0, 0x001F},
         {{0xFFFF, 17 << 11 | 32 << 5 | 16}},
         // 17 * 255 / 31 = 139.8, 32 * 255 / 63 = 129.5, 16 * 255 / 31 = 131.6
         {{0xFFFFFF, 0x8C8284}}},
        {"5-5-5 with masks: white", 16, {0x7C00, 0x03E0, 0x001F}, {{0x7FFF, 0x0421}}, {{0xFFFFFF, 0x080808}}},
        {"2-3-1: every field at its top, then 1, 1, 0", 16, {0x30, 0x0E, 0x01}, {{0x3F, 0x12}}, {{0xFFFFFF, 0x552400}}},
        {"3-1-0-3 with a 3-bit alpha over white",
         16,
         {0x0380, 0x0040, 0x0000, 0x0007},
         {{0x03C7, 0x0384}},
         // opaque (255, 255, 0); red 7 and green 0 at alpha 4/7 = 146
         {{0xFFFF00, 0xFF6D6D}}},
        {"10-10-10: 3/1023 is 1, 512/1023 is 128",
         32,
         {0x3FF00000, 0x000FFC00, 0x000003FF},
         {{0x00300C03, 0x20080200}},
         {{0x010101, 0x808080}}},
        {"1-bit fields", 32, {0x4, 0x2, 0x1}, {{0x5, 0x2}}, {{0xFF00FF, 0x00FF00}}},
    };
    for (const Case& c : cases) {
        // Four masks select compression 6 (bit fields with alpha), three select compression 3.
        const int compression = c.masks.size() == 4 ? 6 : 3;
        std::string reason;
        EXPECT_EQ(DecodeToGrid(BuildBmp(Direct(c.bits, c.pixels, compression, c.masks)), &reason), c.expected)
            << c.name << " " << reason;
    }
    // Without masks a 16-bit file is 5-5-5 with each value times 8: white is (248, 248, 248).
    EXPECT_EQ(DecodeToGrid(BuildBmp(Direct(16, {{0x7FFF, 0x0421}}))), (Grid{{0xF8F8F8, 0x080808}}));
}

TEST(BmpDecode, ReportsTheFilesOwnDepthAndAlpha)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int bits;
        bool alpha;
    } cases[] = {
        {"1-bit", BuildBmp(Indexed(1, {{1, 0}}, {0, 0xFFFFFF})), 1, false},
        {"RLE4",
         [] {
             BmpSpec s = Indexed(4, {{1}}, DistinctPalette(16));
             s.compression = 2;
             // A run of 1 with nibbles 1 and 0 puts index 1 in the only pixel. Then 00 01 ends the
             // bitmap.
             s.pixels = {0x01, 0x10, 0x00, 0x01};
             return BuildBmp(s);
         }(),
         4, false},
        {"32-bit padding byte", BuildBmp(Direct(32, {{0x00FFFFFF}})), 32, false},
        {"32-bit alpha", BuildBmp(Direct(32, {{0x01FFFFFF}})), 32, true},
    };
    for (const Case& c : cases) {
        BmpInfo info;
        std::vector<uint8_t> dib;
        ASSERT_TRUE(DecodeBmp(c.file.data(), c.file.size(), dib, nullptr, &info)) << c.name;
        EXPECT_EQ(info.bitCount, c.bits) << c.name;
        EXPECT_EQ(info.alpha, c.alpha) << c.name;
        // The page carries no resolution of the file's own.
        EXPECT_EQ(ReadLe32(dib.data() + 24), 0u) << c.name;
    }
}

TEST(BmpDecode, TopDownAndBottomUpAgreeOnRandomPages)
{
    for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {17, 9}, {101, 75}}) {
        Grid values(h, std::vector<uint32_t>(w));
        uint32_t seed = static_cast<uint32_t>(w * 131 + h);
        for (auto& row : values)
            for (auto& v : row) {
                // A linear congruential step seeded from the size. The top 24 bits of seed serve
                // as a 0xRRGGBB value.
                seed = seed * 1664525u + 1013904223u;
                v = seed >> 8;
            }
        const BmpSpec up = Direct(24, values);
        EXPECT_EQ(DecodeToGrid(BuildBmp(up)), values) << w << "x" << h;
        EXPECT_EQ(DecodeToGrid(BuildBmp(TopDown(up, 24, values))), values) << w << "x" << h;
        // Opaque alpha on every pixel makes byte 3 count as alpha but changes no colour, so the
        // 32-bit decode must equal values.
        Grid alpha = values;
        for (auto& row : alpha)
            for (auto& v : row)
                v |= 0xFF000000;
        EXPECT_EQ(DecodeToGrid(BuildBmp(TopDown(Direct(32, alpha), 32, alpha))), values) << w << "x" << h;
    }
}

namespace {

struct RleCase {
    const char* name;
    int bits;
    int width, height;
    std::vector<uint8_t> stream;
    Grid indices;  // top row first
    const char* seed = nullptr;
};

std::vector<uint32_t> RlePalette(const RleCase& c)
{
    return DistinctPalette(c.bits == 8 ? 256 : 16);
}

std::vector<uint8_t> RleFile(const RleCase& c)
{
    BmpSpec s;
    s.width = c.width;
    s.height = c.height;
    s.bits = static_cast<uint16_t>(c.bits);
    // Compression 1 is RLE8 and 2 is RLE4, with a 256- or 16-entry table to match.
    s.compression = c.bits == 8 ? 1 : 2;
    s.palette = RlePalette(c);
    s.pixels = c.stream;
    return BuildBmp(s);
}

std::vector<RleCase> RleCases()
{
    // First case, traced from the bottom row: 01 05 puts 5 at x 0. 00 02 02 00 moves right by two.
    // 01 06 puts 6 at x 3, and 00 00 ends the line. 00 03 01 02 03 00 is an absolute run of three
    // plus a pad byte to a word. 01 07 puts 7 at x 3. After the next end of line, 02 09 puts two
    // 9s on the top row, and 00 01 ends the bitmap.
    return {
        {"runs, delta along a row, absolute with pad, end of line, end of bitmap",
         8,
         4,
         3,
         {0x01, 0x05, 0x00, 0x02, 0x02, 0x00, 0x01, 0x06, 0x00, 0x00, 0x00, 0x03,
          0x01, 0x02, 0x03, 0x00, 0x01, 0x07, 0x00, 0x00, 0x02, 0x09, 0x00, 0x01},
         {{9, 9, 0, 0}, {1, 2, 3, 7}, {5, 0, 0, 6}},
         "rle8.bmp"},
        {"delta moves up rows",
         8,
         3,
         3,
         {0x01, 0x04, 0x00, 0x02, 0x01, 0x02, 0x01, 0x08, 0x00, 0x01},
         {{0, 0, 8}, {0, 0, 0}, {4, 0, 0}}},
        {"run past the row end is clipped, not wrapped",
         8,
         3,
         2,
         {0x05, 0x03, 0x00, 0x00, 0x01, 0x02, 0x00, 0x01},
         {{2, 0, 0}, {3, 3, 3}}},
        {"absolute run past the row end is clipped and stays in step",
         8,
         2,
         2,
         {0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x01},
         {{4, 0}, {1, 2}}},
        {"stream ends without end of line or bitmap", 8, 3, 2, {0x03, 0x07}, {{0, 0, 0}, {7, 7, 7}}},
        {"absolute run cut by the end of the data", 8, 4, 1, {0x00, 0x04, 0x01, 0x02}, {{1, 2, 0, 0}}},
        {"delta cut by the end of the data", 8, 2, 1, {0x01, 0x03, 0x00, 0x02, 0x01}, {{3, 0}}},
        {"delta past the image stops decoding", 8, 2, 2, {0x00, 0x02, 0x00, 0x05, 0x01, 0x09}, {{0, 0}, {0, 0}}},
        {"rows beyond the height are ignored", 8, 1, 1, {0x01, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00}, {{1}}},
        {"huge runs on a one-pixel page", 8, 1, 1, {0xFF, 0x02, 0xFF, 0x03, 0x00, 0xFF}, {{2}}},
        {"RLE4 runs alternate nibbles; absolute without pad",
         4,
         5,
         2,
         {0x05, 0x12, 0x00, 0x00, 0x00, 0x03, 0x34, 0x50, 0x02, 0xF0, 0x00, 0x01},
         {{3, 4, 5, 15, 0}, {1, 2, 1, 2, 1}},
         "rle4.bmp"},
        {"RLE4 absolute of three bytes is padded",
         4,
         6,
         1,
         {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x01, 0xE0, 0x00, 0x01},
         {{1, 2, 3, 4, 5, 14}}},
        {"RLE4 run past the row end", 4, 3, 1, {0x07, 0xAB, 0x00, 0x01}, {{10, 11, 10}}},
    };
}

}  // namespace

TEST(BmpDecode, RunLengthEscapesAndDamagedStreams)
{
    for (const RleCase& c : RleCases()) {
        std::string reason;
        EXPECT_EQ(DecodeToGrid(RleFile(c), &reason), ThroughPalette(c.indices, RlePalette(c)))
            << c.name << " " << reason;
    }
}

// The committed fuzz seeds are made here; TINTORA_WRITE_BMP_SEEDS=1 rewrites them.
TEST(BmpDecode, SeedCorpusMatchesTheBuilder)
{
    // The corpus folder is found two levels above the test data folder.
    const fs::path dir = fs::path(TINTORA_TEST_DATA).parent_path().parent_path() / "fuzz" / "corpus" / "read_bmp";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (const VariantCase& c : VariantCases())
        if (c.seed)
            seeds.emplace_back(c.seed, c.file);
    for (const RleCase& c : RleCases())
        if (c.seed)
            seeds.emplace_back(c.seed, RleFile(c));
    // Only whether the variable is set matters, not its value, so even "0" rewrites the seeds.
    const bool rewrite = std::getenv("TINTORA_WRITE_BMP_SEEDS") != nullptr;
    if (rewrite)
        fs::create_directories(dir);
    for (const auto& [name, bytes] : seeds) {
        const std::string path = (dir / name).string();
        if (rewrite)
            WriteBytes(path, bytes);
        // Compared on every run, so a seed that no longer matches the builder fails the test.
        EXPECT_EQ(ReadBytes(path), bytes) << name;
        EXPECT_LT(bytes.size(), 2048u) << name;
    }
}

namespace {

std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t n)
{
    v.resize(n);
    return v;
}

// Overwrites one little-endian 32-bit field in a copy. Offset 14 + 16 is the compression field, 10
// the pixel offset, 14 the header size, and 32 colours-used in a bare DIB.
std::vector<uint8_t> Patched32(std::vector<uint8_t> v, size_t at, uint32_t value)
{
    WriteLe32(&v[at], value);
    return v;
}

// Has no pixels or palette, so only the size and bit-count checks decide, and files that pass them
// are then refused as truncated.
BmpSpec SizeOnly(int32_t w, int32_t h, uint16_t bits = 24, uint32_t headerSize = 40)
{
    BmpSpec s;
    s.width = w;
    s.height = h;
    s.bits = bits;
    s.headerSize = headerSize;
    return s;
}

}  // namespace

TEST(BmpDecode, RefusesBadFilesWithoutAllocating)
{
    const std::vector<uint8_t> good = BuildBmp(Direct(24, kColours));
    const std::vector<uint8_t> bare8 = BuildBmp(Bare(Indexed(8, {{1}}, DistinctPalette(256))));
    BmpSpec rle = Indexed(8, {{1}}, DistinctPalette(256));
    // RLE with no stream at all is refused as truncated.
    rle.compression = 1;
    rle.pixels.clear();
    BmpSpec topRle = rle;
    // RLE with a negative height is a bad header even though it carries a stream.
    topRle.height = -1;
    topRle.pixels = {0x01, 0x01};
    BmpSpec rle24 = Direct(24, kColours);
    rle24.compression = 1;
    BmpSpec fields24 = Direct(24, kColours, 3, {0xFF0000, 0xFF00, 0xFF});
    // Compression 3 in a 64-byte OS/2 header is OS/2 Huffman, not bit fields, so it is refused as
    // unsupported.
    BmpSpec huffman = Direct(8, {{1}}, 3, {}, 64);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* reason;
    } cases[] = {
        {"empty", {}, "empty"},
        {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}, "not a BMP"},
        {"three bytes", {1, 2, 3}, "not a BMP"},
        {"file header alone", Cut(good, 14), "truncated"},
        {"info header cut", Cut(good, 30), "truncated"},
        {"pixels one byte short", Cut(good, good.size() - 1), "truncated"},
        {"colour table cut", Cut(bare8, 40 + 100), "truncated"},
        {"bit field masks cut", Cut(BuildBmp(Direct(16, {{1}}, 3, {0xF800, 0x07E0, 0x001F})), 14 + 40 + 6),
         "truncated"},
        {"zero width", BuildBmp(SizeOnly(0, 1)), "bad size"},
        {"zero height", BuildBmp(SizeOnly(1, 0)), "bad size"},
        {"negative width", BuildBmp(SizeOnly(-5, 1)), "bad size"},
        {"core header zero height", BuildBmp(SizeOnly(1, 0, 24, 12)), "bad size"},
        {"70000 x 70000", BuildBmp(SizeOnly(70000, 70000)), "too large"},
        {"70000 x 70000 top-down", BuildBmp(SizeOnly(70000, -70000)), "too large"},
        {"65535 x 65535, over the pixel limit", BuildBmp(SizeOnly(65535, 65535)), "too large"},
        {"65536 x 1", BuildBmp(SizeOnly(65536, 1)), "too large"},
        {"height INT32_MIN", BuildBmp(SizeOnly(1, INT32_MIN)), "too large"},
        {"allowed size without its pixels", BuildBmp(SizeOnly(60000, 4000)), "truncated"},
        {"bit count 3", BuildBmp(SizeOnly(1, 1, 3)), "bad bit count"},
        {"bit count 0", BuildBmp(SizeOnly(1, 1, 0)), "bad bit count"},
        {"core header with 16 bits", BuildBmp(SizeOnly(1, 1, 16, 12)), "bad bit count"},
        {"JPEG inside", Patched32(good, 14 + 16, 4), "unsupported compression"},
        {"PNG inside", Patched32(good, 14 + 16, 5), "unsupported compression"},
        {"compression 7", Patched32(good, 14 + 16, 7), "unsupported compression"},
        {"OS/2 Huffman", BuildBmp(huffman), "unsupported compression"},
        {"RLE8 on a 24-bit file", BuildBmp(rle24), "bad header"},
        {"bit fields on a 24-bit file", BuildBmp(fields24), "bad header"},
        {"top-down RLE", BuildBmp(topRle), "bad header"},
        {"RLE without data", BuildBmp(rle), "truncated"},
        {"header size 41", Patched32(good, 14, 41), "bad header"},
        {"bare DIB with header size 41", Patched32(bare8, 0, 41), "not a BMP"},
        {"pixel offset inside the header", Patched32(good, 10, 20), "bad header"},
        {"pixel offset beyond the file", Patched32(good, 10, 100000), "truncated"},
        {"huge colours used in a bare DIB", Patched32(bare8, 32, 0xFFFFFFFF), "truncated"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dib;
        std::string reason;
        EXPECT_FALSE(DecodeBmp(c.file.data(), c.file.size(), dib, &reason)) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        // A capacity of zero shows the refusal came before the output was reserved. That holds
        // even for 60000 x 4000, whose pixels would need 180000 * 4000 = 720,000,000 bytes.
        EXPECT_EQ(dib.capacity(), 0u) << c.name << ": allocated before refusing";
        BmpInfo info;
        // ReadBmpInfo must refuse every one of these too, including the truncated ones.
        EXPECT_FALSE(ReadBmpInfo(c.file.data(), c.file.size(), info)) << c.name;
    }
}

namespace {

class BmpFiles : public test::TempFolderTest {};

}  // namespace

TEST_F(BmpFiles, TenByOnePageMakesAn86ByteFile)
{
    // A 10 x 1 24-bit page has a 30-byte row padded to 32, so the file is 14 + 40 + 32 = 86 bytes
    // with pixels at offset 54.
    CDibImage page = Uniform(10, 1, 1, 2, 3);
    ASSERT_EQ(ReadLe32(page.Block() + 20), 0u);
    ASSERT_EQ(SaveBmp(page, Path("a.bmp")), 1);
    const std::vector<uint8_t> file = ReadBytes(Path("a.bmp"));
    ASSERT_EQ(file.size(), 86u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(ReadLe32(&file[2]), 86u);
    EXPECT_EQ(ReadLe32(&file[6]), 0u);
    EXPECT_EQ(ReadLe32(&file[10]), 54u);
    EXPECT_EQ(ReadLe32(&file[14]), 40u);
    EXPECT_EQ(ReadLe32(&file[14 + 20]), 32u);
    // The image size is fixed in the page's own header too.
    EXPECT_EQ(ReadLe32(page.Block() + 20), 32u);
    // Everything after the file header is the page block, byte for byte.
    EXPECT_TRUE(std::equal(file.begin() + 14, file.end(), page.Block()));
}

TEST_F(BmpFiles, SaveThenLoadGivesThePixelsBack)
{
    for (auto [w, h] : {std::pair{1, 1}, {2, 3}, {17, 9}, {101, 75}}) {
        CDibImage page = Random(w, h, static_cast<uint32_t>(w * 1000 + h));
        page.SetDpi(300);
        const std::string path = Path("page.bmp");
        ASSERT_EQ(SaveBmp(page, path), 1);
        const std::vector<uint8_t> file = ReadBytes(path);
        // A 24-bit page has no colour table, so the body is the header plus stride times height.
        const size_t body = 40 + static_cast<size_t>(page.Stride()) * h;
        ASSERT_EQ(file.size(), 14 + body);
        EXPECT_TRUE(std::equal(file.begin() + 14, file.end(), page.Block())) << w << "x" << h;
        CDibImage back;
        ASSERT_EQ(LoadBmp(back, path), 1);
        EXPECT_TRUE(SamePixels(page, back)) << w << "x" << h;
        EXPECT_EQ(back.BitCount(), 24);
    }
}

TEST_F(BmpFiles, SavingReplacesAnExistingFile)
{
    WriteBytes(Path("x.bmp"), std::vector<uint8_t>(5000, 0xAB));
    CDibImage small = Uniform(3, 2, 9, 8, 7);
    ASSERT_EQ(SaveBmp(small, Path("x.bmp")), 1);
    // Three pixels make 9 bytes padded to 12 per row, times 2 rows. The single entry shows no
    // temporary file is left beside the target.
    EXPECT_EQ(ReadBytes(Path("x.bmp")).size(), 14u + 40 + 2 * 12);
    EXPECT_EQ(tree_.EntryCount(), 1u);
}

TEST_F(BmpFiles, WriteRefusesWhatItCannotWriteAndKeepsTheOldFile)
{
    const std::vector<uint8_t> old(100, 0x5A);
    WriteBytes(Path("old.bmp"), old);
    // A 1 x 1 24-bit DIB with a 12-byte core header, which WriteBmpFile refuses because it writes
    // only 40-byte headers.
    std::vector<uint8_t> core(12 + 6 + 4, 0);
    WriteLe32(&core[0], 12);
    WriteLe16(&core[4], 1);
    WriteLe16(&core[6], 1);
    WriteLe16(&core[8], 1);
    WriteLe16(&core[10], 24);
    std::string reason;
    EXPECT_EQ(WriteBmpFile(Path("old.bmp"), core.data(), core.size(), &reason), 0);
    EXPECT_EQ(reason, "not a 40-byte header");

    CDibImage page = Uniform(4, 4, 1, 2, 3);
    // Four rows of 12 bytes need 48 bytes after the header, but only 10 are given.
    EXPECT_EQ(WriteBmpFile(Path("old.bmp"), page.Block(), 40 + 10), 0) << "block shorter than its rows";
    EXPECT_EQ(ReadBytes(Path("old.bmp")), old);
    EXPECT_EQ(tree_.EntryCount(), 1u);

    fs::create_directory(Path("folder"));
    EXPECT_EQ(SaveBmp(page, Path("folder")), 0);
    EXPECT_TRUE(fs::is_directory(Path("folder")));
    EXPECT_EQ(SaveBmp(page, Path("missing/a.bmp")), 0);
    CDibImage empty;
    EXPECT_EQ(SaveBmp(empty, Path("empty.bmp")), 0);
    // The two entries are old.bmp and the folder: the failed saves left nothing behind.
    EXPECT_EQ(tree_.EntryCount(), 2u);
}

TEST_F(BmpFiles, RunLengthBlocksKeepTheirStoredSize)
{
    // A 3 x 1 RLE4 block: compression 2, a stored size of 6 and 16 colours, so the table takes 64
    // bytes. Entry 1 is bytes 1, 2, 3 and entry 2 is 4, 5, 6. The stream 03 12 gives indices 1, 2,
    // 1, then 00 00 and 00 01 end the line and the bitmap.
    std::vector<uint8_t> dib(40 + 16 * 4 + 6, 0);
    WriteLe32(&dib[0], 40);
    WriteLe32(&dib[4], 3);
    WriteLe32(&dib[8], 1);
    WriteLe16(&dib[12], 1);
    WriteLe16(&dib[14], 4);
    WriteLe32(&dib[16], 2);
    WriteLe32(&dib[20], 6);
    WriteLe32(&dib[32], 16);
    const uint8_t entries[] = {1, 2, 3, 0, 4, 5, 6, 0};
    std::copy(std::begin(entries), std::end(entries), dib.begin() + 44);
    const uint8_t stream[] = {0x03, 0x12, 0x00, 0x00, 0x00, 0x01};
    std::copy(std::begin(stream), std::end(stream), dib.end() - 6);
    ASSERT_EQ(WriteBmpFile(Path("rle.bmp"), dib.data(), dib.size()), 1);
    const std::vector<uint8_t> file = ReadBytes(Path("rle.bmp"));
    ASSERT_EQ(file.size(), 14u + 40 + 64 + 6);
    // The pixel offset counts the whole 16-entry table.
    EXPECT_EQ(ReadLe32(&file[10]), 14u + 40 + 64);
    // Writing leaves the caller's block unchanged.
    EXPECT_EQ(ReadLe32(&dib[20]), 6u);
    EXPECT_EQ(DecodeToGrid(file), (Grid{{0x030201, 0x060504, 0x030201}}));
    // Claiming 7 bytes when only 6 follow the table is refused.
    WriteLe32(&dib[20], 7);
    EXPECT_EQ(WriteBmpFile(Path("rle2.bmp"), dib.data(), dib.size()), 0) << "stored size past the block";
}

TEST_F(BmpFiles, PaletteKitImageWritesAnIndexedFile)
{
    KitImage kit;
    ASSERT_TRUE(kit.Create(3, 2, 8));
    for (int i = 0; i < 256; ++i)
        kit.palette[i] =
            RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2), 0};
    kit.Row(0)[0] = 1;    // bottom row
    kit.Row(1)[2] = 200;  // top row
    kit.xPelsPerMeter = 11811;
    kit.yPelsPerMeter = 3780;
    ASSERT_EQ(WriteBmpFile(Path("p.bmp"), kit), 1);
    const std::vector<uint8_t> file = ReadBytes(Path("p.bmp"));
    // 256 entries take 1024 bytes, and each 3-byte row is padded to 4, giving 8 bytes of pixels.
    ASSERT_EQ(file.size(), 14u + 40 + 1024 + 8);
    EXPECT_EQ(ReadLe32(&file[10]), 14u + 40 + 1024);
    EXPECT_EQ(ReadLe16(&file[14 + 14]), 8);
    EXPECT_EQ(ReadLe32(&file[14 + 24]), 11811u);
    EXPECT_EQ(ReadLe32(&file[14 + 28]), 3780u);
    BmpInfo info;
    const Grid got = DecodeToGrid(file, nullptr, &info);
    EXPECT_EQ(info.bitCount, 8);
    // Entry i is stored blue i, green 255 - i, red i / 2. So index 1 is 0x00FE01 and index 200 is
    // red 100, green 55, blue 200. The grid lists the top row, Row(1), first.
    const uint32_t c0 = 0x00FF00, c1 = 0x00FE01, c200 = 0x6437C8;
    EXPECT_EQ(got, (Grid{{c0, c0, c200}, {c1, c0, c0}}));

    KitImage bad = kit;
    bad.pixels.pop_back();
    // With one pixel byte short, the write is refused and no file is created.
    EXPECT_EQ(WriteBmpFile(Path("bad.bmp"), bad), 0);
    EXPECT_FALSE(fs::exists(Path("bad.bmp")));
}

TEST_F(BmpFiles, FailedLoadLeavesThePageUnchanged)
{
    const std::vector<uint8_t> good = BuildBmp(Direct(24, kColours));
    WriteBytes(Path("cut.bmp"), Cut(good, good.size() - 2));
    WriteBytes(Path("empty.bmp"), {});
    WriteBytes(Path("text.bmp"), {'h', 'e', 'l', 'l', 'o', '\n'});
    {
        // A sparse file just past the cap: refused from its length alone.
        const int fd = ::open(Path("huge.bmp").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxBmpFileSize + 1)), 0);
        ::close(fd);
    }
    fs::create_directory(Path("dir.bmp"));
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.bmp", "cannot open"}, {"cut.bmp", "truncated"},  {"empty.bmp", "empty"},
        {"text.bmp", "not a BMP"},      {"huge.bmp", "too large"}, {"dir.bmp", "not a file"},
    };
    const CDibImage before = Gradient(5, 4);
    for (const Case& c : cases) {
        // Each case loads twice: once to check that the page is untouched, once to read the
        // reason.
        CDibImage page = before;
        EXPECT_EQ(LoadBmp(page, Path(c.file)), 0) << c.file;
        EXPECT_TRUE(SameBlock(page, before)) << c.file;
        std::string reason;
        EXPECT_EQ(LoadBmp(page, Path(c.file), nullptr, &reason), 0) << c.file;
        EXPECT_EQ(reason, c.reason) << c.file;
    }
}

// Files load exactly as their bytes decode, whichever way the loader takes
// (24-bit pages go straight from the mapped file into the page).
TEST_F(BmpFiles, LoadingAFileEqualsDecodingItsBytes)
{
    BmpSpec gap = Direct(24, kColours);
    // An odd-length gap leaves the pixel offset off a four-byte boundary.
    gap.gap = {1, 2, 3, 4, 5, 6, 7};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"bottom-up.bmp", BuildBmp(Direct(24, kColours))},
        {"top-down.bmp", BuildBmp(TopDown(Direct(24, kColours), 24, kColours))},
        {"gap.bmp", BuildBmp(gap)},
        {"core.bmp", BuildBmp(WithHeader(Direct(24, kColours), 12))},
        {"indexed.bmp", BuildBmp(Indexed(1, {{1, 0, 1}}, {0x000000, 0xFFFFFF}))},
    };
    for (const auto& c : cases) {
        WriteBytes(Path(c.name), c.bytes);
        std::vector<uint8_t> dib;
        ASSERT_TRUE(DecodeBmp(c.bytes.data(), c.bytes.size(), dib)) << c.name;
        CDibImage expected;
        ASSERT_EQ(expected.FromPackedDib(dib.data(), dib.size()), 1) << c.name;
        CDibImage page;
        ASSERT_EQ(LoadBmp(page, Path(c.name)), 1) << c.name;
        // Every load gives a 24-bit page, the 1-bit file included.
        EXPECT_EQ(page.BitCount(), 24) << c.name;
        EXPECT_TRUE(SamePixels(page, expected)) << c.name;
    }
}

TEST_F(BmpFiles, LoadReportsTheFileDepth)
{
    WriteBytes(Path("one.bmp"), BuildBmp(Indexed(1, {{1, 0, 1}}, {0x000000, 0xFFFFFF})));
    CDibImage page;
    BmpInfo info;
    ASSERT_EQ(LoadBmp(page, Path("one.bmp"), &info), 1);
    EXPECT_EQ(info.bitCount, 1);
    EXPECT_EQ(page.BitCount(), 24);
    EXPECT_EQ(page.Width(), 3);
    // Pixel 0 is palette entry 1 (white). Byte 3 is the first channel of pixel 1, which is entry 0
    // (black).
    EXPECT_EQ(page.Row(0)[0], 255);
    EXPECT_EQ(page.Row(0)[3], 0);
}
