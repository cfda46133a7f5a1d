// The AVIF reader and writer: files made with libavif's own encoder (exact
// samples, depths, alpha, transformations, EXIF), with avifenc where it is
// installed, and pages sent through our writer and read back.
#include "formats/avif.h"

#include <gtest/gtest.h>

#include <avif/avif.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bomb_files.h"
#include "file_bytes.h"
#include "formats/format_registry.h"
#include "formats/over_white.h"
#include "formats/png.h"
#include "image/limits.h"
#include "page_checks.h"
#include "reference_tool.h"
#include "temp_folder_test.h"
#include "test_pages.h"
#include "turned_grids.h"

namespace tintora {
namespace {

using test::Grid;
using test::GridOf;
using test::PixelAt;
using namespace test::turned;

using Bytes = std::vector<uint8_t>;

struct ImageFree {
    void operator()(avifImage* i) const noexcept { avifImageDestroy(i); }
};
using ImagePtr = std::unique_ptr<avifImage, ImageFree>;

// Encodes with libavif; quantizer 0 with 4:4:4 and the identity matrix is lossless.
Bytes Encode(const std::vector<avifImage*>& frames, int quantizer = AVIF_QUANTIZER_LOSSLESS)
{
    // libavif owns the encoder; it is destroyed on every path below, after the output buffer has
    // been copied out or abandoned.
    avifEncoder* enc = avifEncoderCreate();
    enc->speed = 9;
    enc->minQuantizer = enc->maxQuantizer = quantizer;
    // Alpha is always coded losslessly, whatever quantizer the colour planes get, so tests of
    // colour loss are never mixed with alpha loss.
    enc->minQuantizerAlpha = enc->maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
    bool ok = true;
    // Once any add fails, `ok` short-circuits the remaining adds and the finish, and an empty
    // vector comes back. One frame is added with the single-image flag so the file is a still
    // picture; several frames, each with duration 1, make a sequence.
    for (avifImage* f : frames)
        ok = ok && avifEncoderAddImage(enc, f, 1,
                                       frames.size() > 1 ? AVIF_ADD_IMAGE_FLAG_NONE : AVIF_ADD_IMAGE_FLAG_SINGLE) ==
                       AVIF_RESULT_OK;
    avifRWData out = AVIF_DATA_EMPTY;
    ok = ok && avifEncoderFinish(enc, &out) == AVIF_RESULT_OK;
    // The bytes are copied before `avifRWDataFree`, which releases libavif's buffer; an empty
    // result is what callers check with `empty()`.
    Bytes bytes = ok ? Bytes(out.data, out.data + out.size) : Bytes();
    avifRWDataFree(&out);
    avifEncoderDestroy(enc);
    return bytes;
}

// A lossless-codable 8-bit picture from 0xAARRGGBB values, top row first.
ImagePtr RgbaImage(const std::vector<std::vector<uint32_t>>& argb, bool alpha)
{
    // The width comes from the first row, so `argb` must hold at least one row and every row must
    // be as long as the first.
    const uint32_t h = static_cast<uint32_t>(argb.size()), w = static_cast<uint32_t>(argb[0].size());
    ImagePtr img(avifImageCreate(w, h, 8, AVIF_PIXEL_FORMAT_YUV444));
    img->yuvRange = AVIF_RANGE_FULL;
    img->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_IDENTITY;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, img.get());
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    // With alpha off, the alpha byte is not carried into an alpha plane, so the encoded picture is
    // opaque whatever the top byte says.
    rgb.ignoreAlpha = alpha ? AVIF_FALSE : AVIF_TRUE;
    avifRGBImageAllocatePixels(&rgb);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t v = argb[y][x];
            // Each pixel is four bytes in R, G, B, A order. For example, 0x80FF0000 becomes FF,
            // 00, 00, 80: a half-transparent red.
            uint8_t* p = rgb.pixels + y * rgb.rowBytes + 4 * x;
            p[0] = static_cast<uint8_t>(v >> 16);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v);
            p[3] = static_cast<uint8_t>(v >> 24);
        }
    // The conversion to YUV happens here, while `rgb` still owns its pixels; they are freed
    // straight after.
    EXPECT_EQ(avifImageRGBToYUV(img.get(), &rgb), AVIF_RESULT_OK);
    avifRGBImageFreePixels(&rgb);
    return img;
}

// A full-range monochrome picture of `depth` bits holding `values`, top row first.
ImagePtr GreyImage(const std::vector<std::vector<uint16_t>>& values, uint32_t depth)
{
    const uint32_t h = static_cast<uint32_t>(values.size()), w = static_cast<uint32_t>(values[0].size());
    // 4:0:0 gives only a Y plane, so only the YUV planes are allocated, and no chroma is written.
    ImagePtr img(avifImageCreate(w, h, depth, AVIF_PIXEL_FORMAT_YUV400));
    img->yuvRange = AVIF_RANGE_FULL;
    EXPECT_EQ(avifImageAllocatePlanes(img.get(), AVIF_PLANES_YUV), AVIF_RESULT_OK);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* row = img->yuvPlanes[AVIF_CHAN_Y] + y * img->yuvRowBytes[AVIF_CHAN_Y];
            // Above 8 bits libavif stores each sample in two bytes, so the row is addressed as
            // 16-bit values. Nothing checks that a value fits in `depth` bits.
            if (depth > 8)
                reinterpret_cast<uint16_t*>(row)[x] = values[y][x];
            else
                row[x] = static_cast<uint8_t>(values[y][x]);
        }
    return img;
}

using Decoded = test::DecodedPage;

Decoded Decode(const Bytes& file)
{
    return test::DecodePage(DecodeAvifBuffer, file);
}

TEST(AvifRead, LosslessColourAndAlphaOverWhite)
{
    const std::vector<std::vector<uint32_t>> argb = {
        {0xFF102030, 0x80FF0000, 0x00123456},
        {0x40000000, 0xFFFFFFFF, 0xC0336699},
    };
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "alpha" : "opaque");
        const ImagePtr img = RgbaImage(argb, alpha);
        const Decoded d = Decode(Encode({img.get()}));
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(d.grey, 0);
        EXPECT_TRUE(d.reason.empty()) << d.reason;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // In the opaque case alpha is taken as 255, because `RgbaImage` dropped the top
                // byte and the reader sees no alpha.
                const uint32_t v = argb[y][x], a = alpha ? v >> 24 : 255;
                // The expected colour is built per channel as 0xRRGGBB, each channel composited
                // over white with that pixel's alpha.
                const uint32_t want = uint32_t{OverWhite((v >> 16) & 0xFF, a)} << 16 |
                                      uint32_t{OverWhite((v >> 8) & 0xFF, a)} << 8 | OverWhite(v & 0xFF, a);
                EXPECT_EQ(PixelAt(d.page, x, y), want) << x << "," << y;
            }
    }
}

// Deep samples come down to 8 bits rounded to nearest, (v × 255 + max / 2) / max:
// the values are those where truncation gives one less.
TEST(AvifRead, DeepGreySamplesAreRoundedToEightBits)
{
    for (const uint32_t depth : {10u, 12u}) {
        SCOPED_TRACE(depth);
        // For example, at 10 bits max is 1023. Value 3 gives (3×255 + 511) / 1023 = 1, while
        // truncation gives 0; 6 gives 2 rather than 1.
        const uint32_t max = (1u << depth) - 1;
        const std::vector<uint16_t> row = {
            0, 3, 6, static_cast<uint16_t>(max / 2), static_cast<uint16_t>(max - 3), static_cast<uint16_t>(max)};
        const ImagePtr img = GreyImage({row, row}, depth);
        const Decoded d = Decode(Encode({img.get()}));
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(d.grey, 1);
        for (size_t x = 0; x < row.size(); ++x) {
            // `lround` of the exact ratio agrees with the integer rounding formula for these
            // values. Only the second row is checked; it matches the first.
            const uint32_t want = static_cast<uint32_t>(std::lround(row[x] * 255.0 / max));
            // A grey level g is expected in all three channels, so the pixel is g × 0x010101.
            EXPECT_EQ(PixelAt(d.page, static_cast<int>(x), 1), want * 0x010101u) << row[x];
        }
    }
}

TEST(AvifRead, EightBitGreyIsFlaggedGrey)
{
    const ImagePtr img = GreyImage({{0, 17, 128, 255}}, 8);
    const Decoded d = Decode(Encode({img.get()}));
    ASSERT_EQ(d.ok, 1) << d.reason;
    EXPECT_EQ(d.grey, 1);
    // 17 × 0x010101 = 0x111111: the 8-bit level comes back unchanged in each channel.
    EXPECT_EQ(PixelAt(d.page, 1, 0), 0x111111u);
    EXPECT_EQ(d.page.XPelsPerMeter(), 3779);  // 96 DPI: AVIF stores none
}

// irot (anticlockwise quarter turns) then imir; an EXIF orientation only
// where neither is present.
TEST(AvifRead, TransformationsAndExifOrientationTurnThePage)
{
    struct Case {
        const char* name;
        // -1 means the box is absent and 0 means no EXIF block, so the first case runs with no
        // transformation at all.
        int irot = -1, imir = -1, exif = 0;
        Grid want;
        bool clap = false;  // the clean aperture: the right two columns
    } cases[] = {
        {"none", -1, -1, 0, kSmall},
        {"irot 1", 1, -1, 0, Anticlockwise(kSmall)},
        {"irot 2", 2, -1, 0, HalfTurn(kSmall)},
        {"irot 3", 3, -1, 0, Clockwise(kSmall)},
        {"imir 0", -1, 0, 0, FlipTopBottom(kSmall)},
        {"imir 1", -1, 1, 0, FlipLeftRight(kSmall)},
        {"irot 1 imir 0", 1, 0, 0, Transpose(kSmall)},
        {"irot 3 imir 0", 3, 0, 0, Transverse(kSmall)},
        {"exif 2", -1, -1, 2, FlipLeftRight(kSmall)},
        {"exif 3", -1, -1, 3, HalfTurn(kSmall)},
        {"exif 4", -1, -1, 4, FlipTopBottom(kSmall)},
        {"exif 5", -1, -1, 5, Transpose(kSmall)},
        {"exif 6", -1, -1, 6, Clockwise(kSmall)},
        {"exif 7", -1, -1, 7, Transverse(kSmall)},
        {"exif 8", -1, -1, 8, Anticlockwise(kSmall)},
        // Both: the file's irot already says what the EXIF block says.
        {"irot 3 and exif 6", 3, -1, 6, Clockwise(kSmall)},
        // The clean aperture is cut before the turn.
        {"clap", -1, -1, 0, {{0x00FF00, 0x0000FF}, {0x00FFFF, 0x000000}}, true},
        {"clap irot 1", 1, -1, 0, Anticlockwise({{0x00FF00, 0x0000FF}, {0x00FFFF, 0x000000}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same 3 × 2 opaque grid, which is why the crop rectangle below
        // is stated against width 3 and height 2.
        const ImagePtr img = RgbaImage(Opaque(kSmall), false);
        if (c.exif) {
            const Bytes exif = ExifWithOrientation(c.exif);
            avifImageSetMetadataExif(img.get(), exif.data(), exif.size());
            img->transformFlags = AVIF_TRANSFORM_NONE;  // libavif would copy it into irot/imir
        }
        if (c.irot >= 0) {
            // The flags are OR-ed in, so the irot and imir boxes can be combined with each other
            // and with the clean aperture in a single file.
            img->transformFlags |= AVIF_TRANSFORM_IROT;
            img->irot.angle = static_cast<uint8_t>(c.irot);
        }
        if (c.imir >= 0) {
            img->transformFlags |= AVIF_TRANSFORM_IMIR;
            img->imir.mode = static_cast<uint8_t>(c.imir);
        }
        if (c.clap) {
            // The rectangle is x 1, y 0, width 2, height 2. libavif turns it into clap box
            // fractions for a 4:4:4 picture, and the test stops if it cannot.
            const avifCropRect rect{1, 0, 2, 2};
            avifDiagnostics diag;
            ASSERT_TRUE(avifCleanApertureBoxConvertCropRect(&img->clap, &rect, 3, 2, AVIF_PIXEL_FORMAT_YUV444, &diag));
            img->transformFlags |= AVIF_TRANSFORM_CLAP;
        }
        const Bytes file = Encode({img.get()});
        const Decoded d = Decode(file);
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(GridOf(d.page), c.want);
        int w = 0, h = 0;
        // The size reported by measuring must be the size after cropping and turning. For example,
        // in the "irot 1" case a 3 × 2 source reads as 2 × 3.
        ASSERT_EQ(MeasureAvifBuffer(file.data(), file.size(), w, h), 1);
        EXPECT_EQ(w, d.page.Width());
        EXPECT_EQ(h, d.page.Height());
    }
}

TEST(AvifRead, SequenceOpensAtItsFirstFrame)
{
    const ImagePtr first = RgbaImage({{0xFFFF0000, 0xFFFF0000}}, false);
    const ImagePtr second = RgbaImage({{0xFF0000FF, 0xFF0000FF}}, false);
    // Two frames make a sequence. The check that the file is not empty stops the test before any
    // detection or decoding is run on an empty buffer.
    const Bytes file = Encode({first.get(), second.get()});
    ASSERT_FALSE(file.empty());
    // Detection must recognise a sequence as AVIF as well, not only a still picture.
    EXPECT_EQ(DetectFormatFromBytes(file.data(), file.size()), FORMAT_AVIF);
    const Decoded d = Decode(file);
    ASSERT_EQ(d.ok, 1) << d.reason;
    // Red is the first frame's colour, so a read that took the second frame would give blue.
    EXPECT_EQ(PixelAt(d.page, 1, 0), 0xFF0000u);
}

TEST(AvifRead, DamagedFilesAreRefusedAndLeaveThePageAlone)
{
    const ImagePtr img = RgbaImage(Opaque(kSmall), false);
    const Bytes good = Encode({img.get()});
    ASSERT_FALSE(good.empty());
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "truncated"},
        {"ftyp alone", Bytes(good.begin(), good.begin() + 32), nullptr},
        {"cut in half", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)), nullptr},
        {"no picture data", test::bomb::Avif(3, 2, Bytes(8, 0xFF)), nullptr},
        {"declared too large", test::bomb::Avif(70000, 2), kTooLargeReason},
        {"a HEIF", test::bomb::Heic(3, 2), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ExpectRefusedLeavingThePage(DecodeAvifBuffer, c.bytes, c.reason);
    }
    // The boxes alone give the declared size, refused or not.
    const Bytes huge = test::bomb::Avif(70000, 16);
    int w = 0, h = 0;
    ASSERT_EQ(MeasureAvifBuffer(huge.data(), huge.size(), w, h), 1);
    EXPECT_EQ(w, 70000);
    EXPECT_EQ(h, 16);
}

// ---- the writer ----

// A scan-like page: a smooth paper tone with dark strokes.
CDibImage ScanLike(int w, int h)
{
    CDibImage page;
    page.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are addressed through `Row(h - 1 - y)`, so `y` counts from the top of the page
            // while the storage runs bottom-up.
            uint8_t* p = page.Row(h - 1 - y) + 3 * x;
            // Ink falls on 6 × 9 blocks where (x/6 + y/9) is a multiple of 5, giving diagonal
            // bands. For example, (0,0) and (30,0) are ink and (6,0) is paper.
            const bool ink = (x / 6 + y / 9) % 5 == 0;
            // Paper varies slowly within 200–239, 210–239 and 211–230 per channel, so there is
            // gentle texture against the flat, dark strokes.
            p[0] = static_cast<uint8_t>(ink ? 20 : 200 + x % 40);
            p[1] = static_cast<uint8_t>(ink ? 30 : 210 + y % 30);
            p[2] = static_cast<uint8_t>(ink ? 25 : 230 - (x + y) % 20);
        }
    return page;
}

TEST(AvifWrite, QualityMapsOntoTheQuantizer)
{
    const struct {
        int quality, quantizer;
    } cases[] = {{100, 0}, {90, 6}, {75, 16}, {50, 32}, {1, 62}, {0, 62}, {150, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(AvifQuantizerForQuality(c.quality), c.quantizer) << c.quality;
}

class AvifWriter : public test::TempFolderTest {};

// Lossy within a stated error: at quality 90 the mean channel error stays
// under 2 levels and no byte is off by more than 40 (at the strokes' edges,
// where 4:2:0 halves the colour); lower qualities give smaller files.
TEST_F(AvifWriter, ColourPagesComeBackCloseAndQualityTradesSize)
{
    const CDibImage source = ScanLike(96, 64);
    uintmax_t lastSize = 0;
    for (const int quality : {90, 60, 30}) {
        SCOPED_TRACE(quality);
        const std::string path = Path("page" + std::to_string(quality) + ".avif");
        // A copy is saved so that the comparison below always uses the untouched source, whatever
        // saving does to its argument.
        CDibImage copy = source;
        std::string reason;
        // The third argument 0 saves the page as colour and `quality` sets the loss; `reason`
        // carries the failure text when saving returns anything other than 1.
        ASSERT_EQ(SaveImageFile(path, copy, 0, quality, 300, &reason), 1) << reason;
        CDibImage back;
        int grey = -1, format = 0;
        ASSERT_EQ(LoadImageFile(path, back, grey, &reason, &format), 1) << reason;
        EXPECT_EQ(format, FORMAT_AVIF);
        EXPECT_EQ(grey, 0);
        ASSERT_EQ(back.Width(), 96);
        ASSERT_EQ(back.Height(), 64);
        if (quality == 90) {
            EXPECT_LT(test::MeanDifference(source, back), 2.0);
            EXPECT_LE(test::MaxDifference(source, back), 40);
        }
        const uintmax_t size = std::filesystem::file_size(path);
        // `lastSize` is 0 only on the first pass (quality 90), so each lower quality is compared
        // with the one before it.
        if (lastSize) {
            EXPECT_LT(size, lastSize);
        }
        lastSize = size;
    }
}

// A grey page goes out as 4:0:0 (one plane) and reads back grey, near exact.
TEST_F(AvifWriter, GreyPagesAreWrittenMonochrome)
{
    CDibImage page = ScanLike(64, 48);
    // The reference is copied after the conversion to grey, so the error below measures the AVIF
    // coding alone and not the grey conversion.
    page.ToGrey();
    const CDibImage source = page;
    std::string reason;
    ASSERT_EQ(SaveImageFile(Path("grey.avif"), page, 1, 90, 300, &reason), 1) << reason;
    const Bytes file = test::ReadBytes(Path("grey.avif"));
    // libavif parses the file directly, so the 4:0:0 layout is checked from the file itself rather
    // than only from the reader's grey flag.
    avifDecoder* dec = avifDecoderCreate();
    ASSERT_EQ(avifDecoderSetIOMemory(dec, file.data(), file.size()), AVIF_RESULT_OK);
    ASSERT_EQ(avifDecoderParse(dec), AVIF_RESULT_OK);
    EXPECT_EQ(dec->image->yuvFormat, AVIF_PIXEL_FORMAT_YUV400);
    // The decoder is destroyed before `Decode` runs; it held only the header information needed
    // for this check.
    avifDecoderDestroy(dec);
    const Decoded d = Decode(file);
    ASSERT_EQ(d.ok, 1) << d.reason;
    EXPECT_EQ(d.grey, 1);
    EXPECT_LT(test::MeanDifference(source, d.page), 2.0);
}

TEST_F(AvifWriter, FailuresLeaveNoFileBehind)
{
    CDibImage empty;
    std::string reason;
    // A default-constructed page is refused before any file is opened, with the fixed reason
    // "empty page".
    EXPECT_EQ(WriteAvifFile(Path("empty.avif"), empty, 0, 90, &reason), 0);
    EXPECT_EQ(reason, "empty page");
    CDibImage page = test::Gradient(8, 8);
    // The same `reason` string is reused, so the check below relies on the second failure setting
    // its own text.
    EXPECT_EQ(WriteAvifFile(Path("missing/folder/p.avif"), page, 0, 90, &reason), 0);
    EXPECT_FALSE(reason.empty());
    // Neither failure may leave a file anywhere under the temporary folder, partial or empty.
    EXPECT_TRUE(tree_.FilesUnder("").empty());
}

// ---- files made by avifenc ----

class AvifencFiles : public test::TempFolderTest {
protected:
    void SetUp() override
    {
        // Without the tool the test is skipped, not failed.
        if (!test::ToolPresent("avifenc"))
            GTEST_SKIP() << "avifenc (libavif-bin) is not installed";
    }
};

// Lossless files from an 8-bit PNG: at 8 bits they read back exactly; at
// 10 and 12 bits (the PNG's values scaled up by avifenc) they read back
// exactly only when the reader rounds.
TEST_F(AvifencFiles, LosslessFilesReadBackAsTheirSource)
{
    // The odd size, 33 × 17, means no dimension divides evenly into halves.
    const CDibImage source = test::Random(33, 17, 5);
    ASSERT_EQ(WritePngFile(Path("src.png"), source, 0, 96), 1);
    for (const char* depth : {"8", "10", "12"}) {
        SCOPED_TRACE(depth);
        const std::string out = Path(std::string("d") + depth + ".avif");
        // `--lossless` with `-d` sets the bit depth of the file, and `-s 9` sets the encoder
        // speed. Any failure of the tool stops this depth.
        ASSERT_TRUE(test::RunTool({"avifenc", "--lossless", "-d", depth, "-s", "9", Path("src.png"), out}));
        CDibImage page;
        int grey = -1, format = 0;
        std::string reason;
        ASSERT_EQ(LoadImageFile(out, page, grey, &reason, &format), 1) << reason;
        EXPECT_EQ(format, FORMAT_AVIF);
        EXPECT_EQ(grey, 0);
        // `SamePixels` demands an exact match; on failure the largest byte difference is printed.
        EXPECT_TRUE(test::SamePixels(page, source)) << test::MaxDifference(page, source);
    }
}

TEST_F(AvifencFiles, LossyAndGreyFiles)
{
    CDibImage colour = ScanLike(64, 40);
    ASSERT_EQ(WritePngFile(Path("colour.png"), colour, 0, 96), 1);
    CDibImage grey = colour;
    grey.ToGrey();
    ASSERT_EQ(WritePngFile(Path("grey.png"), grey, 1, 96), 1);
    const struct {
        const char* name;
        std::vector<std::string> args;
        const CDibImage* source;
        int grey;
    } cases[] = {
        {"420.avif", {"-y", "420", "--min", "8", "--max", "8", Path("colour.png")}, &colour, 0},
        {"444.avif", {"-y", "444", "--min", "8", "--max", "8", Path("colour.png")}, &colour, 0},
        {"400.avif", {"-y", "400", "--min", "8", "--max", "8", Path("grey.png")}, &grey, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"avifenc", "-s", "9"};
        // Each case's arguments go between the shared speed setting and the output path, which is
        // appended last.
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(Path(c.name));
        ASSERT_TRUE(test::RunTool(args));
        CDibImage page;
        int g = -1;
        std::string reason;
        ASSERT_EQ(LoadImageFile(Path(c.name), page, g, &reason), 1) << reason;
        EXPECT_EQ(g, c.grey);
        // All three layouts are held to the same mean error below 2 levels against their own
        // source.
        EXPECT_LT(test::MeanDifference(*c.source, page), 2.0);
    }
}

}  // namespace
}  // namespace tintora
