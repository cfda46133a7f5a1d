// The HEIF reader: files made with libheif's own encoder (x265; exact
// samples in its lossless mode, depths, alpha, monochrome, orientation
// boxes, EXIF) and with heif-enc where it is installed.
#include "formats/heif.h"

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bomb_files.h"
#include "file_bytes.h"
#include "formats/format_registry.h"
#include "formats/heif_boxes.h"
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

// What to encode: 0xAARRGGBB values (or grey levels in the low bits when
// `mono`), top row first.
struct Picture {
    std::vector<std::vector<uint32_t>> values;
    int depth = 8;
    bool alpha = false;
    bool mono = false;
    bool lossless = true;
    int orientation = 1;      // written as irot/imir
    int exifOrientation = 0;  // an EXIF block's, 0 for none
};

heif_error WriteToVector(heif_context*, const void* data, size_t size, void* out)
{
    auto* bytes = static_cast<Bytes*>(out);
    bytes->insert(bytes->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The samples of `p` into the planes of a new heif_image.
heif_image* MakeImage(const Picture& p)
{
    const int h = static_cast<int>(p.values.size()), w = static_cast<int>(p.values[0].size());
    heif_image* img = nullptr;
    const bool deep = p.depth > 8;
    if (p.mono) {
        if (heif_image_create(w, h, heif_colorspace_monochrome, heif_chroma_monochrome, &img).code)
            return nullptr;
        heif_image_add_plane(img, heif_channel_Y, w, h, p.depth);
    } else {
        const heif_chroma chroma =
            deep ? (p.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                 : (p.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        if (heif_image_create(w, h, heif_colorspace_RGB, chroma, &img).code)
            return nullptr;
        heif_image_add_plane(img, heif_channel_interleaved, w, h, p.depth);
    }
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(img, p.mono ? heif_channel_Y : heif_channel_interleaved, &stride);
    const int channels = p.mono ? 1 : p.alpha ? 4 : 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = p.values[y][x];
            const uint32_t samples[4] = {p.mono ? v : (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, v >> 24};
            for (int c = 0; c < channels; ++c) {
                uint8_t* at =
                    plane + static_cast<size_t>(stride) * y + static_cast<size_t>(channels * x + c) * (deep ? 2 : 1);
                if (deep) {
                    at[0] = static_cast<uint8_t>(samples[c]);
                    at[1] = static_cast<uint8_t>(samples[c] >> 8);
                } else {
                    at[0] = static_cast<uint8_t>(samples[c]);
                }
            }
        }
    return img;
}

// Encodes with x265 through libheif; lossless means 4:4:4 with the identity
// matrix (RGB stored as GBR), so the samples come back exactly.
Bytes Encode(const Picture& p)
{
    heif_image* img = MakeImage(p);
    if (!img)
        return {};
    heif_context* ctx = heif_context_alloc();
    heif_encoder* enc = nullptr;
    Bytes out;
    if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc).code == heif_error_Ok) {
        if (p.lossless) {
            heif_encoder_set_lossless(enc, 1);
            heif_encoder_set_parameter(enc, "chroma", "444");
        } else {
            heif_encoder_set_lossy_quality(enc, 90);
        }
        heif_encoding_options* options = heif_encoding_options_alloc();
        heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
        nclx->matrix_coefficients =
            p.lossless ? heif_matrix_coefficients_RGB_GBR : heif_matrix_coefficients_ITU_R_BT_601_6;
        nclx->full_range_flag = 1;
        options->output_nclx_profile = nclx;
        options->image_orientation = static_cast<heif_orientation>(p.orientation);
        heif_image_handle* handle = nullptr;
        if (heif_context_encode_image(ctx, img, enc, options, &handle).code == heif_error_Ok) {
            if (p.exifOrientation) {
                const Bytes exif = ExifWithOrientation(p.exifOrientation);
                heif_context_add_exif_metadata(ctx, handle, exif.data(), static_cast<int>(exif.size()));
            }
            heif_writer writer{1, WriteToVector};
            if (heif_context_write(ctx, &writer, &out).code != heif_error_Ok)
                out.clear();
            heif_image_handle_release(handle);
        }
        heif_nclx_color_profile_free(nclx);
        heif_encoding_options_free(options);
        heif_encoder_release(enc);
    }
    heif_context_free(ctx);
    heif_image_release(img);
    return out;
}

using Decoded = test::DecodedPage;

Decoded Decode(const Bytes& file)
{
    return test::DecodePage(DecodeHeifBuffer, file);
}

// libheif's own decode of the stored picture (its transformations left out),
// 8-bit R, G, B, A composited over white: libheif 1.15 brings lossless RGB
// back within one level of what was encoded, so its output is the measure.
Grid Reference(const Bytes& file)
{
    Grid grid;
    heif_context* ctx = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* img = nullptr;
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->ignore_transformations = 1;
    if (heif_context_read_from_memory_without_copy(ctx, file.data(), file.size(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options).code ==
            heif_error_Ok) {
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
        const int w = heif_image_get_width(img, heif_channel_interleaved);
        const int h = heif_image_get_height(img, heif_channel_interleaved);
        grid.assign(static_cast<size_t>(h), std::vector<uint32_t>(static_cast<size_t>(w)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = plane + static_cast<size_t>(stride) * y + 4 * static_cast<size_t>(x);
                grid[y][x] = uint32_t{OverWhite(p[0], p[3])} << 16 | uint32_t{OverWhite(p[1], p[3])} << 8 |
                             OverWhite(p[2], p[3]);
            }
    }
    heif_image_release(img);
    heif_image_handle_release(handle);
    heif_decoding_options_free(options);
    heif_context_free(ctx);
    return grid;
}

// libheif writes the EXIF orientation of a block it is given as 1 (its
// irot/imir carry the turn); a file from a writer that does not is made by
// setting the value back in place.
void SetExifOrientationInPlace(Bytes& file, int orientation)
{
    const Bytes tag = {0x01, 0x12, 0, 3, 0, 0, 0, 1, 0};
    for (size_t i = 0; i + tag.size() < file.size(); ++i)
        if (std::equal(tag.begin(), tag.end(), file.begin() + static_cast<std::ptrdiff_t>(i)))
            file[i + tag.size()] = static_cast<uint8_t>(orientation);
}

TEST(HeifRead, LosslessColourAndAlphaOverWhite)
{
    const std::vector<std::vector<uint32_t>> argb = {
        {0xFF102030, 0x80FF0000, 0x00123456, 0xFF000000},
        {0x40000000, 0xFFFFFFFF, 0xC0336699, 0x01FFFFFF},
    };
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "alpha" : "opaque");
        Picture p;
        p.values = argb;
        p.alpha = alpha;
        const Bytes file = Encode(p);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(DetectFormatFromBytes(file.data(), file.size()), FORMAT_HEIF);
        const Decoded d = Decode(file);
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(d.grey, 0);
        EXPECT_EQ(GridOf(d.page), Reference(file));
        // And near what was encoded: alpha over white, within libheif's one level.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                const uint32_t v = argb[y][x], a = alpha ? v >> 24 : 255;
                const uint8_t* got = test::PicturePixel(d.page, x, y);
                EXPECT_NEAR(got[2], OverWhite((v >> 16) & 0xFF, a), 1) << x << "," << y;
                EXPECT_NEAR(got[1], OverWhite((v >> 8) & 0xFF, a), 1) << x << "," << y;
                EXPECT_NEAR(got[0], OverWhite(v & 0xFF, a), 1) << x << "," << y;
            }
    }
}

// Deep samples come down to 8 bits rounded to nearest: the values are those
// where truncation gives one less.
TEST(HeifRead, DeepSamplesAreRoundedToEightBits)
{
    for (const int depth : {10, 12}) {
        SCOPED_TRACE(depth);
        const uint32_t max = (1u << depth) - 1;
        const std::vector<uint32_t> levels = {0, 3, 6, max / 2, max - 3, max};
        Picture mono;
        mono.depth = depth;
        mono.mono = true;
        mono.values = {levels, levels};
        const Bytes file = Encode(mono);
        ASSERT_FALSE(file.empty());
        const Decoded d = Decode(file);
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(d.grey, 1);
        for (size_t x = 0; x < levels.size(); ++x) {
            const uint32_t want = static_cast<uint32_t>(std::lround(levels[x] * 255.0 / max));
            EXPECT_EQ(PixelAt(d.page, static_cast<int>(x), 1), want * 0x010101u) << levels[x];
        }
    }
}

TEST(HeifRead, MonochromeIsFlaggedGreyAndColourIsNot)
{
    Picture mono;
    mono.values = {{0, 17, 128, 255}, {255, 128, 17, 0}};
    mono.mono = true;
    const Decoded grey = Decode(Encode(mono));
    ASSERT_EQ(grey.ok, 1) << grey.reason;
    EXPECT_EQ(grey.grey, 1);
    EXPECT_EQ(PixelAt(grey.page, 1, 0), 0x111111u);
    EXPECT_EQ(grey.page.XPelsPerMeter(), 3779);  // 96 DPI: HEIF stores none

    Picture colour;
    colour.values = {{0xFF808080, 0xFF808080}, {0xFF808080, 0xFF808081}};
    const Decoded d = Decode(Encode(colour));
    ASSERT_EQ(d.ok, 1) << d.reason;
    EXPECT_EQ(d.grey, 0);
}

// irot/imir as libheif writes them for each EXIF orientation value; an EXIF
// orientation alone where the file has neither; never both.
TEST(HeifRead, OrientationTurnsThePageOnce)
{
    const std::function<Grid(const Grid&)> byValue[9] = {[](const Grid& g) { return g; },
                                                         [](const Grid& g) { return g; },
                                                         FlipLeftRight,
                                                         HalfTurn,
                                                         FlipTopBottom,
                                                         Transpose,
                                                         Clockwise,
                                                         Transverse,
                                                         Anticlockwise};
    for (int value = 1; value <= 8; ++value) {
        for (const bool inExif : {false, true}) {
            SCOPED_TRACE(std::to_string(value) + (inExif ? " in EXIF" : " as irot/imir"));
            Picture p;
            p.values = Opaque(kSmall);
            p.orientation = inExif ? 1 : value;
            p.exifOrientation = value;
            Bytes file = Encode(p);
            ASSERT_FALSE(file.empty());
            // Written by libheif, the EXIF block says 1 beside irot/imir;
            // other writers (phones) repeat the turn there.
            SetExifOrientationInPlace(file, value);
            const Decoded d = Decode(file);
            ASSERT_EQ(d.ok, 1) << d.reason;
            EXPECT_EQ(GridOf(d.page), byValue[value](Reference(file)));
            int w = 0, h = 0;
            ASSERT_EQ(MeasureHeifBuffer(file.data(), file.size(), w, h), 1);
            EXPECT_EQ(w, d.page.Width());
            EXPECT_EQ(h, d.page.Height());
        }
    }
}

TEST(HeifRead, DamagedFilesAreRefusedAndLeaveThePageAlone)
{
    Picture p;
    p.values = Opaque(kSmall);
    const Bytes good = Encode(p);
    ASSERT_FALSE(good.empty());
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "truncated"},
        {"ftyp alone", Bytes(good.begin(), good.begin() + 32), nullptr},
        {"cut in half", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)), nullptr},
        // The coded picture is 3 x 2; the boxes say otherwise.
        {"declared taller than coded", test::bomb::WithIspe(good, 3, 20), "bad HEIF"},
        {"no picture data", test::bomb::Heic(3, 2, Bytes(8, 0xFF)), nullptr},
        // Found by fuzz_read_heif from heif-enc's seed: the primary item is
        // an `iden` derived from item 1, whose `infe` box type is damaged.
        // libheif 1.15 asserts (ends the process) on it.
        {"derived from a missing item", test::ReadBytes(TINTORA_TEST_DATA "/heif/iden_from_missing_item.heic"),
         "bad HEIF"},
        // The same, its `dimg` box declaring 6 bytes (libheif reads it all the same).
        {"derived through a short reference box",
         test::ReadBytes(TINTORA_TEST_DATA "/heif/iden_with_short_reference_box.heic"), "bad HEIF"},
        // Found by fuzz_read_heif: a second `meta` box, whose `iden` is derived
        // from a missing item, after a first one that is sound. libheif goes
        // by the second and asserts.
        {"a second meta box", test::ReadBytes(TINTORA_TEST_DATA "/heif/second_meta_iden_from_missing_item.heic"),
         "bad HEIF"},
        // Found by fuzz_read_heif: derived from an item of type "jpeg",
        // which libheif 1.15 does not take for a picture (it asserts).
        {"derived from a jpeg item", test::ReadBytes(TINTORA_TEST_DATA "/heif/iden_from_jpeg_item.heic"), "bad HEIF"},
        // Found by fuzz_read_heif: a 20 x 14 grid whose tile is an overlay
        // declaring a 28777 x 29805 canvas, which libheif allocated (2.5 GB).
        {"overlay canvas above the limit", test::ReadBytes(TINTORA_TEST_DATA "/heif/iovl_canvas_28777x29805.heic"),
         kTooLargeReason},
        {"declared too wide", test::bomb::Heic(70000, 2), kTooLargeReason},
        {"coded larger than declared", test::bomb::Heic(3, 2, Bytes(16, 0), 20000, 20000), kTooLargeReason},
        {"declared too large", test::bomb::Heic(20000, 20000), kTooLargeReason},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ExpectRefusedLeavingThePage(DecodeHeifBuffer, c.bytes, c.reason);
    }
}

// libde265 allocates by the size the sequence parameter set declares,
// whatever `ispe` says: a set declaring more than the boxes (past the
// coding blocks' padding) is refused before anything is decoded.
TEST(HeifRead, CodedPictureLargerThanDeclaredIsRefusedUndecoded)
{
    const struct {
        uint32_t codedW, codedH;
        CodedSizes want;
    } cases[] = {
        {64, 64, CodedSizes::Allowed}, {128, 128, CodedSizes::Allowed},  // within 64 of the declared sides
        {129, 64, CodedSizes::Bad},    {8000, 8000, CodedSizes::Bad},   {20000, 20000, CodedSizes::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codedW);
        const Bytes file = test::bomb::Heic(64, 64, Bytes(16, 0), c.codedW, c.codedH);
        EXPECT_EQ(CheckCodedSizes(file.data(), file.size()), c.want);
        if (c.want == CodedSizes::Bad) {
            const Decoded d = Decode(file);
            EXPECT_EQ(d.ok, 0);
            EXPECT_EQ(d.reason, "bad HEIF");
        }
    }
    EXPECT_EQ(CheckCodedSizes(test::bomb::Heic(64, 64).data(), test::bomb::Heic(64, 64).size()), CodedSizes::Bad);
    // Files as encoders write them pass the check: their parameter sets
    // declare the `ispe` size, padded to whole coding blocks.
    for (const int side : {3, 64, 65, 200}) {
        Picture p;
        p.values.assign(static_cast<size_t>(side), std::vector<uint32_t>(static_cast<size_t>(side) + 1, 0xFF336699));
        p.lossless = false;
        const Bytes good = Encode(p);
        EXPECT_EQ(CheckCodedSizes(good.data(), good.size()), CodedSizes::Allowed) << side;
    }
}

// Found by fuzz_read_heif (2.3 GB allocated by libheif): the primary item is
// a 1 x 1 `grid` whose description in `idat` says 26995 x 28773, its `ispe`
// 18 x 12. libheif allocates the grid's output by the description.
TEST(HeifRead, GridOutputIsHeldToTheLimitsAndTheBoxes)
{
    const Bytes file = test::ReadBytes(TINTORA_TEST_DATA "/heif/grid_output_26995x28773.heic");
    ASSERT_EQ(file.size(), 537u);
    // The description's sides, 16 bits each, at the start of `idat`'s data.
    const auto withOutput = [&file](uint16_t w, uint16_t h) {
        Bytes b = file;
        const size_t at = 87 + 8 + 4;
        b[at] = static_cast<uint8_t>(w >> 8);
        b[at + 1] = static_cast<uint8_t>(w);
        b[at + 2] = static_cast<uint8_t>(h >> 8);
        b[at + 3] = static_cast<uint8_t>(h);
        return b;
    };
    const struct {
        Bytes bytes;
        CodedSizes want;
    } cases[] = {
        {file, CodedSizes::TooLarge},
        {withOutput(18, 12), CodedSizes::Allowed},
        {withOutput(19, 12), CodedSizes::Bad},
        {withOutput(16000, 16000), CodedSizes::Bad},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckCodedSizes(c.bytes.data(), c.bytes.size()), c.want);
    const Decoded d = Decode(file);
    EXPECT_EQ(d.ok, 0);
    EXPECT_EQ(d.reason, kTooLargeReason);
}

// ---- files made by heif-enc ----

class HeifEncFiles : public test::TempFolderTest {
protected:
    void SetUp() override
    {
        if (!test::ToolPresent("heif-enc"))
            GTEST_SKIP() << "heif-enc (libheif-examples) is not installed";
    }
};

TEST_F(HeifEncFiles, LosslessAndLossyFiles)
{
    const CDibImage source = test::Random(32, 18, 9);
    ASSERT_EQ(WritePngFile(Path("src.png"), source, 0, 96), 1);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int maxDifference;
    } cases[] = {
        // Lossless, but libheif 1.15 brings RGB back within one level.
        {"lossless.heic", {"-L", "-p", "chroma=444", "--matrix_coefficients=0"}, 1},
        {"lossy.heif", {"-q", "95", "-p", "chroma=444"}, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"heif-enc"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"-o", Path(c.name), Path("src.png")});
        ASSERT_TRUE(test::RunTool(args));
        CDibImage page;
        int grey = -1, format = 0;
        std::string reason;
        ASSERT_EQ(LoadImageFile(Path(c.name), page, grey, &reason, &format), 1) << reason;
        EXPECT_EQ(format, FORMAT_HEIF);
        EXPECT_EQ(grey, 0);
        ASSERT_EQ(page.Width(), 32);
        EXPECT_LE(test::MaxDifference(page, source), c.maxDifference);
    }
}

}  // namespace
}  // namespace tintora
