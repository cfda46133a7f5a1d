/*
 * Tests for CDibImage. A page is one block: an info header, then bottom-up pixel rows padded to
 * four bytes, then four spare bytes. Loading converts a packed DIB of 1, 2, 4, 8, 15, 16 or 32
 * bits into a 24-bit page through its colour table. MakeDib builds such DIBs by hand and Pixel
 * reads back the three bytes of one pixel. The tests also cover block reuse under
 * ScopedPageBlockReuse, dpi clamping, the grey check, KitImage conversion, and refusals that leave
 * a page as it was.
 */
#include "image/dib_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/dpi.h"
#include "test_pages.h"

using namespace tintora;

namespace {

// A packed DIB with a 40-byte header, the given colour table and rows.
std::vector<uint8_t> MakeDib(int width, int height, int bits, const std::vector<RgbQuad>& table,
                             const std::vector<std::vector<uint8_t>>& rowsBottomUp, uint32_t coloursUsed = 0)
{
    // Rows are padded to a multiple of four bytes, so 10 pixels at 24 bits take 30 bytes and a
    // stride of 32.
    const int stride = DibStride(width, bits);
    // Zero-filled, so header fields not written below stay zero and rows not given stay black.
    std::vector<uint8_t> dib(40 + table.size() * 4 + static_cast<size_t>(stride) * height, 0);
    // Little-endian info-header fields: header size at 0, width at 4, height at 8, planes at 12,
    // bits per pixel at 14 and colours used at 32.
    WriteLe32(&dib[0], 40);
    WriteLe32(&dib[4], static_cast<uint32_t>(width));
    WriteLe32(&dib[8], static_cast<uint32_t>(height));
    WriteLe16(&dib[12], 1);
    WriteLe16(&dib[14], static_cast<uint16_t>(bits));
    WriteLe32(&dib[32], coloursUsed);
    // Each table entry is four bytes (blue, green, red and a reserved byte that stays zero).
    for (size_t i = 0; i < table.size(); ++i) {
        dib[40 + 4 * i] = table[i].blue;
        dib[41 + 4 * i] = table[i].green;
        dib[42 + 4 * i] = table[i].red;
    }
    uint8_t* bits0 = dib.data() + 40 + table.size() * 4;
    // Rows are copied from the bottom up. A row shorter than the stride leaves its padding zero,
    // and missing rows stay zero.
    for (int y = 0; y < height && y < static_cast<int>(rowsBottomUp.size()); ++y)
        std::memcpy(bits0 + static_cast<size_t>(y) * stride, rowsBottomUp[y].data(), rowsBottomUp[y].size());
    return dib;
}

// Returns the pixel's bytes in stored order, which the 16-bit test names blue, green, red.
std::vector<uint8_t> Pixel(const CDibImage& img, int x, int y)
{
    const uint8_t* p = img.Row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

}  // namespace

TEST(DibImage, CreateLaysOutABlackPageWithSpareBytes)
{
    CDibImage img;
    ASSERT_EQ(img.Create(10, 3), 1);
    EXPECT_EQ(img.Width(), 10);
    EXPECT_EQ(img.Height(), 3);
    EXPECT_EQ(img.Stride(), 32);
    EXPECT_EQ(img.BitCount(), 24);
    // The block size is the 40-byte header plus 3 rows of 32 bytes plus the 4 spare bytes, so 140.
    EXPECT_EQ(img.BlockSize(), 40u + 3 * 32 + 4);
    EXPECT_EQ(ReadLe32(img.Block()), 40u);
    EXPECT_EQ(ReadLe16(img.Block() + 12), 1);
    for (size_t i = 40; i < img.BlockSize(); ++i)
        ASSERT_EQ(img.Block()[i], 0) << i;
    int32_t l, t, r, b;
    img.Bounds()->GetRect(l, t, r, b);
    // The bounds are exclusive on the right and bottom: (9, 2) lies inside and (10, 2) does not.
    EXPECT_EQ(r, 10);
    EXPECT_EQ(b, 3);
    EXPECT_TRUE(img.Bounds()->Contains(9, 2));
    EXPECT_FALSE(img.Bounds()->Contains(10, 2));
}

// Under a reuse scope a freed page block serves the next page of about its
// size. Whatever the last page left there must not show: Create zeroes it,
// CreateForFill zeroes what its reader never writes (padding and tail).
TEST(DibImage, AReusedBlockServesPagesOfItsSizeAndHidesTheLastPage)
{
    // Each row is 1202 * 3 = 3606 bytes, padded to 3608, and 3608 * 1200 = 4,329,600 bytes.
    const int w = 1202, h = 1200;  // 4.3 MB, 2 bytes of padding a row
    auto dirty = [](CDibImage& page) {
        // Marks every byte after the header with 0x5A, so any byte the next page fails to clear
        // shows as nonzero.
        std::memset(page.Bits(), 0x5A, page.BlockSize() - kInfoHeaderSize);
        return page.Bits();
    };
    {
        const ScopedPageBlockReuse reuse;
        const uint8_t* kept = nullptr;
        {
            // The inner scope destroys the old page, so its block is free before the next Create
            // runs.
            CDibImage old;
            ASSERT_EQ(old.Create(w, h), 1);
            kept = dirty(old);
        }
        CDibImage page;
        ASSERT_EQ(page.Create(w, h), 1);
        // An equal address shows that the freed block was handed out again, not freshly allocated.
        EXPECT_EQ(page.Bits(), kept);
        for (size_t i = kInfoHeaderSize; i < page.BlockSize(); ++i)
            ASSERT_EQ(page.Block()[i], 0) << i;
        dirty(page);
        page.Release();

        // Only the row padding (bytes 3 * w up to the stride) and the four tail bytes are checked,
        // because CreateForFill leaves the pixel bytes for its reader to write.
        ASSERT_EQ(page.CreateForFill(w, h), 1);
        EXPECT_EQ(page.Bits(), kept);
        EXPECT_EQ(page.BlockSize(), kInfoHeaderSize + size_t(h) * page.Stride() + 4);
        for (int y = 0; y < h; ++y)
            for (int i = 3 * w; i < page.Stride(); ++i)
                ASSERT_EQ(page.Row(y)[i], 0) << y;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(page.Bits()[size_t(h) * page.Stride() + size_t(i)], 0);
        EXPECT_EQ(page.Width(), w);
        EXPECT_EQ(page.Height(), h);

        // Halving in place keeps the whole block under the scope, for the
        // next page; its header and size are those of the half page.
        ASSERT_EQ(page.ResizeTo(w / 2, h / 2), 1);
        EXPECT_EQ(page.Width(), w / 2);
        EXPECT_EQ(page.BlockSize(), kInfoHeaderSize + size_t(h / 2) * page.Stride() + 4);
        page.Release();
        CDibImage next;
        ASSERT_EQ(next.Create(w, h), 1);
        EXPECT_EQ(next.Bits(), kept);

        // A page of much another size gets new memory: the kept block is
        // given back first (the allocator may hand out its place again).
        dirty(next);
        next.Release();
        CDibImage other;
        // Twice the width is far from the kept size, so this page comes from new memory and must
        // still read as black.
        ASSERT_EQ(other.Create(2 * w, h), 1);
        for (size_t i = kInfoHeaderSize; i < other.BlockSize(); ++i)
            ASSERT_EQ(other.Block()[i], 0) << i;
    }
    // Without a scope nothing is kept: small and large pages alike are new.
    CDibImage plain;
    ASSERT_EQ(plain.Create(w, h), 1);
    // A step of 4093 samples about a thousand bytes of the 4.3 MB block instead of checking every
    // byte.
    for (size_t i = kInfoHeaderSize; i < plain.BlockSize(); i += 4093)
        ASSERT_EQ(plain.Block()[i], 0) << i;
}

TEST(DibImage, CreateRefusesPagesAboveTheLimit)
{
    CDibImage img;
    // A width of 65536, a 20000 by 20000 page and a negative width are each refused, and no block
    // is left behind.
    EXPECT_EQ(img.Create(65536, 1), 0);
    EXPECT_EQ(img.Create(20000, 20000), 0);
    EXPECT_EQ(img.Create(-1, 5), 0);
    EXPECT_FALSE(img.HasBlock());
}

TEST(DibImage, CopyIsDeepAndAssignFromEmptyKeepsTarget)
{
    CDibImage a = test::Gradient(5, 4);
    // The copy has its own pixels, so writing to b leaves a unchanged.
    CDibImage b(a);
    b.Row(0)[0] = 77;
    EXPECT_NE(a.Row(0)[0], 77);

    CDibImage empty;
    // Assigning an empty page returns 0 and keeps b's block and pixels.
    EXPECT_EQ(b.Assign(empty), 0);
    ASSERT_TRUE(b.HasBlock());
    EXPECT_EQ(b.Row(0)[0], 77);

    EXPECT_EQ(b.Assign(a), 1);
    // A successful Assign copies the whole block, header included, byte for byte.
    EXPECT_EQ(std::memcmp(a.Block(), b.Block(), a.BlockSize()), 0);
}

TEST(DibImage, OperationsOnAnEmptyImageFail)
{
    CDibImage img;
    EXPECT_EQ(img.ConvertTo24(), 0);
    EXPECT_EQ(img.SetDpi(300), 0);
    EXPECT_EQ(img.IsGreyImage(), 0);
    KitImage kit;
    EXPECT_EQ(img.ToKitImage(kit, 0), 0);
    // With no block there are no bits to lock, so LockBits returns null.
    EXPECT_EQ(img.LockBits(), nullptr);
}

TEST(DibImage, ConvertsOneBitWithMostSignificantBitLeftmost)
{
    // 10 pixels: 1000 0001 | 01..
    auto dib = MakeDib(10, 1, 1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, {{0x81, 0x40, 0, 0}});
    CDibImage img;
    ASSERT_EQ(img.FromPackedDib(dib.data(), dib.size()), 1);
    ASSERT_EQ(img.BitCount(), 24);
    // 0x81 sets pixels 0 and 7. In the second byte, 0x40 sets the second bit from the top, which
    // is pixel 9.
    const int expect[10] = {1, 0, 0, 0, 0, 0, 0, 1, 0, 1};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(Pixel(img, x, 0), std::vector<uint8_t>(3, expect[x] ? 255 : 0)) << x;
}

TEST(DibImage, ConvertsIndexedDepthsThroughTheTable)
{
    // Entry i is (i, 2i, 3i), so each output pixel shows which index it came from.
    std::vector<RgbQuad> table;
    for (int i = 0; i < 16; ++i)
        table.push_back(RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 2), static_cast<uint8_t>(i * 3), 0});
    struct Case {
        int bits;
        std::vector<uint8_t> row;
        std::vector<int> indices;
        uint32_t coloursUsed;
        size_t tableSize;
    };
    const Case cases[] = {
        {2, {0x1B, 0x80, 0, 0}, {0, 1, 2, 3, 2}, 4, 4},  // 00 01 10 11 | 10
        {4, {0xA5, 0xF0, 0, 0}, {10, 5, 15}, 0, 16},     // high nibble first
        {8, {3, 0, 15, 7}, {3, 0, 15, 7}, 16, 16},
    };
    for (const Case& c : cases) {
        // The table is cut to the given size, so the pixel bits start right after the entries that
        // colours-used names.
        std::vector<RgbQuad> t(table.begin(), table.begin() + c.tableSize);
        auto dib = MakeDib(static_cast<int>(c.indices.size()), 1, c.bits, t, {c.row}, c.coloursUsed);
        CDibImage img;
        ASSERT_EQ(img.FromPackedDib(dib.data(), dib.size()), 1) << c.bits;
        for (size_t x = 0; x < c.indices.size(); ++x) {
            const int i = c.indices[x];
            EXPECT_EQ(Pixel(img, static_cast<int>(x), 0),
                      (std::vector<uint8_t>{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 2),
                                            static_cast<uint8_t>(i * 3)}))
                << "bits " << c.bits << " x " << x;
        }
    }
}

TEST(DibImage, TwoBitImageWithoutColoursUsedHasNoTableAndFails)
{
    auto dib = MakeDib(4, 1, 2, {}, {{0x1B, 0, 0, 0}});
    CDibImage img;
    // Attach takes the raw block unconverted, so the failure shows up only at ConvertTo24.
    ASSERT_EQ(img.Attach([&] {
        DibBlock b;
        b.Allocate(dib.size(), false);
        std::memcpy(b.data.get(), dib.data(), dib.size());
        return b;
    }()),
              1);
    EXPECT_EQ(img.ConvertTo24(), 0);
    // A failed conversion leaves the page at its original depth.
    EXPECT_EQ(img.BitCount(), 2);
}

TEST(DibImage, SixteenBitIsReadAsFiveFiveFive)
{
    struct Case {
        uint16_t pixel;
        uint8_t b, g, r;
    };
    const Case cases[] = {
        {0x07E0, 0, 248, 8},  // 5-6-5 green read as 5-5-5
        {0x001F, 248, 0, 0}, {0x7C00, 0, 0, 248}, {0x03E0, 0, 248, 0}, {0xFFFF, 248, 248, 248},
    };
    // A bit count of 15 and a bit count of 16 are read the same way. The top bit is ignored, so
    // 0xFFFF gives 248 in each channel.
    for (int bits : {15, 16}) {
        for (const Case& c : cases) {
            auto dib =
                MakeDib(1, 1, bits, {}, {{static_cast<uint8_t>(c.pixel), static_cast<uint8_t>(c.pixel >> 8), 0, 0}});
            CDibImage img;
            ASSERT_EQ(img.FromPackedDib(dib.data(), dib.size()), 1);
            EXPECT_EQ(Pixel(img, 0, 0), (std::vector<uint8_t>{c.b, c.g, c.r})) << std::hex << c.pixel;
        }
    }
}

TEST(DibImage, ThirtyTwoBitDropsTheFourthByteAndKeepsRowOrder)
{
    auto dib = MakeDib(2, 2, 32, {}, {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}});
    // Offset 24 is the horizontal resolution, which loading is expected to keep.
    WriteLe32(&dib[24], 11811);
    CDibImage img;
    ASSERT_EQ(img.FromPackedDib(dib.data(), dib.size()), 1);
    // The fourth byte of each pixel (4, 8, 12, 16) is dropped, and Row(0) still reads the first
    // stored row.
    EXPECT_EQ(Pixel(img, 0, 0), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Pixel(img, 1, 0), (std::vector<uint8_t>{5, 6, 7}));
    EXPECT_EQ(Pixel(img, 0, 1), (std::vector<uint8_t>{9, 10, 11}));
    EXPECT_EQ(Pixel(img, 1, 1), (std::vector<uint8_t>{13, 14, 15}));
    EXPECT_EQ(img.XPelsPerMeter(), 11811);
}

TEST(DibImage, CoreHeaderIsReadWithThreeByteTable)
{
    // This is a 12-byte core header, a two-entry table of three bytes each, and one pixel row
    // padded to 4 bytes.
    std::vector<uint8_t> dib(12 + 6 + 4, 0);
    WriteLe32(&dib[0], 12);
    // Core header fields are 16-bit: width at 4, height at 6, planes at 8 and bits per pixel at
    // 10.
    WriteLe16(&dib[4], 2);
    WriteLe16(&dib[6], 1);
    WriteLe16(&dib[8], 1);
    WriteLe16(&dib[10], 1);
    dib[12] = 10;
    dib[13] = 20;
    dib[14] = 30;  // entry 0
    dib[15] = 40;
    dib[16] = 50;
    dib[17] = 60;    // entry 1
    // 0x40 at 1 bit per pixel gives index 0 for pixel 0 and index 1 for pixel 1.
    dib[18] = 0x40;  // pixels 0, 1
    CDibImage img;
    ASSERT_EQ(img.FromPackedDib(dib.data(), dib.size()), 1);
    EXPECT_EQ(Pixel(img, 0, 0), (std::vector<uint8_t>{10, 20, 30}));
    EXPECT_EQ(Pixel(img, 1, 0), (std::vector<uint8_t>{40, 50, 60}));
}

TEST(DibImage, FromPackedDibRefusesShortOrOddBlocksAndLeavesOneBlackPixel)
{
    auto good = MakeDib(4, 4, 24, {}, {});
    // The bad inputs are: empty, 30 bytes (shorter than the 40-byte header), and one byte short of
    // the pixel data.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        std::vector<uint8_t>(good.begin(), good.begin() + 30),
        std::vector<uint8_t>(good.begin(), good.end() - 1),
    };
    for (const auto& b : bad) {
        CDibImage img;
        EXPECT_EQ(img.FromPackedDib(b.data(), b.size()), 0);
        // A refused load still leaves a usable 1 by 1 black page.
        ASSERT_TRUE(img.HasBlock());
        EXPECT_EQ(img.Width(), 1);
        EXPECT_EQ(img.Height(), 1);
        EXPECT_EQ(Pixel(img, 0, 0), std::vector<uint8_t>(3, 0));
    }
}

TEST(DibImage, UnsupportedBitCountFails)
{
    // 12 bits per pixel is not among the depths the loader converts.
    auto dib = MakeDib(2, 1, 12, {}, {});
    CDibImage img;
    EXPECT_EQ(img.FromPackedDib(dib.data(), dib.size()), 0);
}

TEST(DibImage, SetDpiClampsAndConvertsToPixelsPerMetre)
{
    struct Case {
        int dpi, ppm;
    };
    // The result is dpi / 0.0254 rounded down: 300 gives 11811.02, which becomes 11811. Below 80,
    // dpi becomes 96 (3779). Above 1000, it is clamped to 1000 (39370).
    const Case cases[] = {{300, 11811}, {96, 3779}, {50, 3779}, {79, 3779}, {80, 3149}, {2000, 39370}, {1000, 39370}};
    for (const Case& c : cases) {
        CDibImage img;
        img.Create(1, 1);
        ASSERT_EQ(img.SetDpi(c.dpi), 1);
        EXPECT_EQ(img.XPelsPerMeter(), c.ppm) << c.dpi;
        EXPECT_EQ(img.YPelsPerMeter(), c.ppm) << c.dpi;
    }
}

TEST(DibImage, ClampDpiWithAndWithoutConversion)
{
    struct Case {
        int in;
        bool convert;
        int out, ret;
    };
    // Without conversion, ClampDpi clamps v in place and returns 0. With conversion, v and the
    // return value both hold pixels per metre, so 72 is raised to 96 and gives 3779.
    const Case cases[] = {{79, false, 96, 0},     {80, false, 80, 0},        {1000, false, 1000, 0},
                          {1001, false, 1000, 0}, {300, true, 11811, 11811}, {600, true, 23622, 23622},
                          {72, true, 3779, 3779}};
    for (const Case& c : cases) {
        int v = c.in;
        EXPECT_EQ(ClampDpi(v, c.convert), c.ret) << c.in;
        EXPECT_EQ(v, c.out) << c.in;
    }
}

TEST(DibImage, IsGreyImage)
{
    CDibImage img;
    img.Create(3, 2);
    // Every pixel of a black 24-bit page has equal channels, so it counts as grey.
    EXPECT_EQ(img.IsGreyImage(), 1);
    // Writing 1 to the green byte of pixel 2 in row 1 makes its channels unequal.
    img.Row(1)[3 * 2 + 1] = 1;
    EXPECT_EQ(img.IsGreyImage(), 0);

    auto dib = MakeDib(2, 1, 8, {}, {{0, 0}}, 0);
    std::vector<uint8_t> withTable = MakeDib(2, 1, 8, std::vector<RgbQuad>(256), {{0, 0, 0, 0}});
    CDibImage indexed;
    DibBlock b;
    b.Allocate(withTable.size(), false);
    std::memcpy(b.data.get(), withTable.data(), withTable.size());
    indexed.Attach(std::move(b));
    // An 8-bit page with a 256-entry table reports 0.
    EXPECT_EQ(indexed.IsGreyImage(), 0);
}

TEST(DibImage, ToKitImageCopiesOrAveragesToGrey)
{
    CDibImage img;
    img.Create(2, 1);
    uint8_t* p = img.Row(0);
    p[0] = 10;
    p[1] = 20;
    // The grey value is the integer mean of the three bytes, (10 + 20 + 31) / 3 = 20.
    p[2] = 31;  // (61) / 3 = 20
    p[3] = 255;
    p[4] = 0;
    p[5] = 1;  // 256 / 3 = 85
    KitImage colour, grey;
    ASSERT_EQ(img.ToKitImage(colour, 0), 1);
    EXPECT_EQ(colour.bitCount, 24);
    // Two pixels take 6 bytes and the row is padded to 8, so 8 bytes is one whole row.
    EXPECT_EQ(std::memcmp(colour.pixels.data(), img.Bits(), 8), 0);
    ASSERT_EQ(img.ToKitImage(grey, 1), 1);
    EXPECT_EQ(grey.bitCount, 8);
    ASSERT_EQ(grey.palette.size(), 256u);
    // The grey result uses a 256-entry ramp where entry i is (i, i, i).
    EXPECT_EQ(grey.palette[200], (RgbQuad{200, 200, 200, 0}));
    EXPECT_EQ(grey.Row(0)[0], 20);
    EXPECT_EQ(grey.Row(0)[1], 85);
}

TEST(DibImage, KitImageRoundTripsThroughPackedDib)
{
    KitImage kit;
    ASSERT_TRUE(kit.Create(3, 2, 4));
    kit.palette[1] = RgbQuad{1, 2, 3, 0};
    kit.palette[2] = RgbQuad{4, 5, 6, 0};
    // The high nibble comes first, so 0x12 gives pixel 0 index 1 and pixel 1 index 2.
    kit.Row(0)[0] = 0x12;  // pixels 1, 2
    kit.Row(1)[1] = 0x20;  // pixel 2 = index 2
    auto dib = kit.ToPackedDib();
    CDibImage img;
    ASSERT_EQ(img.FromPackedDib(dib.data(), dib.size()), 1);
    EXPECT_EQ(Pixel(img, 0, 0), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Pixel(img, 1, 0), (std::vector<uint8_t>{4, 5, 6}));
    // Row 1 of the KitImage lands in row 1 of the page, so row order survives the round trip.
    EXPECT_EQ(Pixel(img, 2, 1), (std::vector<uint8_t>{4, 5, 6}));
}

// Every pixel operation refuses a page it cannot work on and leaves it exactly
// as it was; Negate alone works at any depth.
TEST(DibImage, EveryOperationRefusesEmptyAndIndexedPagesUnchanged)
{
    struct Op {
        const char* name;
        int (*run)(CDibImage&);
        bool anyDepth;
    };
    // Each operation is called with fixed arguments. Only the flag marks whether it is expected to
    // succeed on an 8-bit page.
    const Op ops[] = {
        {"AdjustBrightness", [](CDibImage& p) { return p.AdjustBrightness(150); }, false},
        {"AdjustContrast", [](CDibImage& p) { return p.AdjustContrast(150); }, false},
        {"AdjustGamma", [](CDibImage& p) { return p.AdjustGamma(150); }, false},
        {"AdjustHighlight", [](CDibImage& p) { return p.AdjustHighlight(150, 180); }, false},
        {"ApplyCurve", [](CDibImage& p) { return p.ApplyCurve(0, 10, 255, 200); }, false},
        {"Sharpen", [](CDibImage& p) { return p.Sharpen(3); }, false},
        {"Soften", [](CDibImage& p) { return p.Soften(2); }, false},
        {"Embolden", [](CDibImage& p) { return p.Embolden(3); }, false},
        {"Resize", [](CDibImage& p) { return p.Resize(50); }, false},
        {"ResizeTo", [](CDibImage& p) { return p.ResizeTo(7, 9); }, false},
        {"Rotate", [](CDibImage& p) { return p.Rotate(1); }, false},
        {"FlipVertical", [](CDibImage& p) { return p.FlipVertical(); }, false},
        {"MirrorHorizontal", [](CDibImage& p) { return p.MirrorHorizontal(); }, false},
        {"Crop", [](CDibImage& p) { return p.Crop(100, 100, 100, 100, 0); }, false},
        {"CropFill", [](CDibImage& p) { return p.Crop(100, 100, 100, 100, 1); }, false},
        {"ToGrey", [](CDibImage& p) { return p.ToGrey(); }, false},
        {"SwapRedBlue", [](CDibImage& p) { return p.SwapRedBlue(); }, false},
        {"AutoLevels", [](CDibImage& p) { return p.AutoLevels(1); }, false},
        {"RemoveShadow", [](CDibImage& p) { return p.RemoveShadow(); }, false},
        {"ReduceColours", [](CDibImage& p) { return p.ReduceColours(0, 4, 16); }, false},
        {"ReduceGrey", [](CDibImage& p) { return p.ReduceColours(1, 1, 2); }, false},
        {"Negate", [](CDibImage& p) { return p.Negate(); }, true},
    };
    for (const Op& op : ops) {
        CDibImage empty;
        EXPECT_EQ(op.run(empty), 0) << op.name;
        // A refusal on an empty page must not create a block.
        EXPECT_FALSE(empty.HasBlock()) << op.name;

        CDibImage indexed = test::EightBitPage(6, 5);
        // A deep copy taken before the call, so SameBlock can compare every byte afterwards.
        const CDibImage before(indexed);
        if (op.anyDepth) {
            EXPECT_EQ(op.run(indexed), 1) << op.name;
        } else {
            EXPECT_EQ(op.run(indexed), 0) << op.name;
            EXPECT_TRUE(test::SameBlock(indexed, before)) << op.name;
        }
    }
    KitImage kit;
    const CDibImage indexed = test::EightBitPage(6, 5);
    // Reducing to a palette image is also refused on a page that is already indexed.
    EXPECT_EQ(indexed.ReduceToPaletteImage(0, 8, 256, kit), 0);
}
