/*
 * Tests the JPEG 2000 writer and decoder against inputs made by OpenJPEG itself and by hand.
 * Encode fills each component from a sample function, compresses to a scratch file and reads the
 * bytes back. PalettedJp2, Jp2WithChannels and SizOnly wrap or build bytes for cases the writer
 * does not produce, and FindBox walks box lengths to inspect what the writer wrote. Each
 * Jpeg2000Files test runs in a temporary folder with ScopedParams around CurrentParams. Decoder
 * tests check the page, the grey flag and the reason, and that a refused buffer leaves page and
 * grey as they were.
 */
#include "formats/jpeg2000.h"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "file_bytes.h"
#include "formats/format_registry.h"
#include "image/limits.h"
#include "params/param_block.h"
#include "scoped_state.h"
#include "temp_folder_test.h"
#include "test_pages.h"

using namespace tintora;
using namespace tintora::test;
namespace fs = std::filesystem;

namespace {

// Appends x big-endian. The byte casts keep only the low 16 bits, so PutBe32 can pass each half.
void PutBe16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}
void PutBe32(std::vector<uint8_t>& v, uint32_t x)
{
    PutBe16(v, x >> 16);
    PutBe16(v, x & 0xFFFF);
}
// Reads four bytes big-endian; the caller must have checked that four bytes remain.
uint32_t GetBe32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Writes a four-byte length that counts the 8-byte header, then the four-character type, then the
// body. A 12-byte ftyp body gives length 20.
void PutBox(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body)
{
    PutBe32(out, static_cast<uint32_t>(8 + body.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
}

// Finds a top-level box (or one inside jp2h); empty when missing.
std::vector<uint8_t> FindBox(const std::vector<uint8_t>& file, const char* type)
{
    size_t pos = 0;
    while (pos + 8 <= file.size()) {
        const size_t len = GetBe32(&file[pos]);
        // A length under 8, or one running past the end, stops the walk. Malformed or truncated
        // data then give an empty result rather than an out-of-range read.
        if (len < 8 || pos + len > file.size())
            break;
        if (std::memcmp(&file[pos + 4], type, 4) == 0)
            return {file.begin() + static_cast<long>(pos + 8), file.begin() + static_cast<long>(pos + len)};
        // Only jp2h is searched inside, one level deep, and a top-level match earlier in the file
        // wins.
        if (std::memcmp(&file[pos + 4], "jp2h", 4) == 0) {
            auto inner =
                FindBox({file.begin() + static_cast<long>(pos + 8), file.begin() + static_cast<long>(pos + len)}, type);
            if (!inner.empty())
                return inner;
        }
        pos += len;
    }
    return {};
}

// Per-component subsampling (dx, dy), bit depth and signedness. The default is an 8-bit unsigned
// component at full resolution.
struct Comp {
    int dx = 1, dy = 1, prec = 8;
    bool sgnd = false;
};

// Defaults give a 16 x 16 raw code-stream with one 8-bit grey component and the reversible
// wavelet.
struct EncodeSpec {
    int width = 16, height = 16;
    std::vector<Comp> comps = std::vector<Comp>(1);
    OPJ_CODEC_FORMAT codec = OPJ_CODEC_J2K;
    int tileW = 0, tileH = 0;  // 0: one tile
    bool irreversible = false;
    OPJ_COLOR_SPACE space = OPJ_CLRSPC_GRAY;
};

// Encodes with OpenJPEG itself; `sample(component, x, y)` in the component's grid, top row y = 0.
std::vector<uint8_t> Encode(const EncodeSpec& s, const std::function<int(int, int, int)>& sample,
                            const std::string& scratch)
{
    std::vector<opj_image_cmptparm_t> parms(s.comps.size());
    for (size_t k = 0; k < s.comps.size(); ++k) {
        std::memset(&parms[k], 0, sizeof parms[k]);
        parms[k].dx = static_cast<OPJ_UINT32>(s.comps[k].dx);
        parms[k].dy = static_cast<OPJ_UINT32>(s.comps[k].dy);
        // Component sizes round up: width 17 with dx 2 gives 9 columns, width 16 gives 8.
        parms[k].w = static_cast<OPJ_UINT32>((s.width + s.comps[k].dx - 1) / s.comps[k].dx);
        parms[k].h = static_cast<OPJ_UINT32>((s.height + s.comps[k].dy - 1) / s.comps[k].dy);
        parms[k].prec = static_cast<OPJ_UINT32>(s.comps[k].prec);
        parms[k].sgnd = s.comps[k].sgnd ? 1 : 0;
    }
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(parms.size()), parms.data(), s.space);
    EXPECT_NE(image, nullptr);
    if (!image)
        return {};
    // Sets the canvas to the full page, while each component's w and h above are in its own
    // sub-sampled grid.
    image->x1 = static_cast<OPJ_UINT32>(s.width);
    image->y1 = static_cast<OPJ_UINT32>(s.height);
    // Samples are stored row-major in the component grid, so sample() sees x only up to w - 1 of
    // that grid, e.g. 0 to 7 for dx 2 on a 16-wide page.
    for (size_t k = 0; k < parms.size(); ++k)
        for (OPJ_UINT32 y = 0; y < parms[k].h; ++y)
            for (OPJ_UINT32 x = 0; x < parms[k].w; ++x)
                image->comps[k].data[y * parms[k].w + x] =
                    sample(static_cast<int>(k), static_cast<int>(x), static_cast<int>(y));
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    // One quality layer at rate 0, which OpenJPEG takes as lossless. With the reversible wavelet
    // the decoder then receives sample() values exactly, as the tests expect.
    p.tcp_numlayers = 1;
    p.cp_disto_alloc = 1;
    p.tcp_rates[0] = 0;
    p.irreversible = s.irreversible ? 1 : 0;
    p.numresolution = 3;
    if (s.tileW) {
        p.tile_size_on = OPJ_TRUE;
        p.cp_tdx = s.tileW;
        p.cp_tdy = s.tileH;
    }
    opj_codec_t* codec = opj_create_compress(s.codec);
    bool ok = opj_setup_encoder(codec, &p, image);
    opj_stream_t* stream = opj_stream_create_default_file_stream(scratch.c_str(), OPJ_FALSE);
    // Each stage runs only if the previous one succeeded. Stream, codec and image are released
    // either way, and a failure is recorded while the scratch bytes are still returned.
    ok = ok && stream && opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
         opj_end_compress(codec, stream);
    if (stream)
        opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    EXPECT_TRUE(ok);
    // Every call reuses the same scratch path, so the bytes must be read before the next encode.
    return ReadBytes(scratch);
}

// A JP2 file around a one-component code-stream of palette indices.
std::vector<uint8_t> PalettedJp2(const std::vector<uint8_t>& codestream, int w, int h,
                                 const std::vector<std::array<uint8_t, 3>>& entries)
{
    // The JP2 signature box (as in kJp2Signature), then an ftyp box naming the jp2 brand.
    std::vector<uint8_t> f = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    PutBox(f, "ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
    // colr method 1 with enumerated colour space 16, the value the tests read as sRGB.
    std::vector<uint8_t> ihdr, colr = {1, 0, 0, 0, 0, 0, 16}, pclr, cmap, jp2h;
    PutBe32(ihdr, static_cast<uint32_t>(h));
    PutBe32(ihdr, static_cast<uint32_t>(w));
    PutBe16(ihdr, 1);
    // Depth byte 7 means 8 bits unsigned, as the ihdr checks below read it.
    ihdr.insert(ihdr.end(), {7, 7, 0, 0});
    PutBe16(pclr, static_cast<uint32_t>(entries.size()));
    // Three palette columns, each with depth byte 7, followed by the RGB triples.
    pclr.insert(pclr.end(), {3, 7, 7, 7});
    for (const auto& e : entries)
        pclr.insert(pclr.end(), e.begin(), e.end());
    // Each output channel j takes component 0 through palette column j (mapping type 1).
    for (uint8_t j = 0; j < 3; ++j)
        cmap.insert(cmap.end(), {0, 0, 1, j});
    PutBox(jp2h, "ihdr", ihdr);
    PutBox(jp2h, "colr", colr);
    PutBox(jp2h, "pclr", pclr);
    PutBox(jp2h, "cmap", cmap);
    PutBox(f, "jp2h", jp2h);
    PutBox(f, "jp2c", codestream);
    return f;
}

// A JP2 file around a code-stream of `comps` components, with a channel
// definition box when `cdef` is not empty (channel, type, association each).
std::vector<uint8_t> Jp2WithChannels(const std::vector<uint8_t>& codestream, int w, int h, int comps,
                                     const std::vector<std::array<uint16_t, 3>>& cdef)
{
    std::vector<uint8_t> f = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    PutBox(f, "ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
    std::vector<uint8_t> ihdr, colr = {1, 0, 0}, channels, jp2h;
    PutBe32(ihdr, static_cast<uint32_t>(h));
    PutBe32(ihdr, static_cast<uint32_t>(w));
    PutBe16(ihdr, static_cast<uint32_t>(comps));
    ihdr.insert(ihdr.end(), {7, 7, 0, 0});
    // 16 (sRGB) for three or more components, otherwise 17 (greyscale).
    PutBe32(colr, comps >= 3 ? 16 : 17);
    // cdef body: an entry count, then channel, type and association as 16-bit values. The cases
    // use type 0 colour, 1 opacity and 2 premultiplied opacity, with association 0 for the whole
    // image.
    PutBe16(channels, static_cast<uint32_t>(cdef.size()));
    for (const auto& c : cdef)
        for (uint16_t v : c)
            PutBe16(channels, v);
    PutBox(jp2h, "ihdr", ihdr);
    PutBox(jp2h, "colr", colr);
    if (!cdef.empty())
        PutBox(jp2h, "cdef", channels);
    PutBox(f, "jp2h", jp2h);
    PutBox(f, "jp2c", codestream);
    return f;
}

class Jpeg2000Files : public test::TempFolderTest {
protected:
    std::vector<uint8_t> EncodeSpecFile(const EncodeSpec& s, const std::function<int(int, int, int)>& sample)
    {
        return Encode(s, sample, Path("scratch.bin"));
    }

    const test::ScopedParams params_;  // the writer's rate comes from CurrentParams
};

const uint8_t kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

TEST_F(Jpeg2000Files, LosslessRoundTripKeepsEveryPixel)
{
    // Odd sizes, a single pixel and a tall strip, in colour and grey.
    struct Case {
        int w, h, grey;
    } cases[] = {{37, 29, 0}, {1, 1, 0}, {3, 70, 0}, {64, 33, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " grey " << c.grey);
        const CDibImage page = MarkedRandom(c.w, c.h, 7u + c.w);
        const std::string path = Path("page.jp2");
        ASSERT_EQ(WriteJp2FileWithRate(path, page, c.grey, 0), 1);
        const std::vector<uint8_t> file = ReadBytes(path);
        ASSERT_GE(file.size(), 12u);
        EXPECT_EQ(std::memcmp(file.data(), kJp2Signature, 12), 0);
        // A lossless write adds no "res " box.
        EXPECT_TRUE(FindBox(file, "res ").empty());

        CDibImage back;
        int grey = -1;
        ASSERT_EQ(LoadImageFile(path, back, grey), 1);
        EXPECT_EQ(grey, c.grey);
        ASSERT_EQ(back.Width(), c.w);
        ASSERT_EQ(back.Height(), c.h);
        bool same = true;
        for (int y = 0; y < c.h && same; ++y)
            for (int x = 0; x < c.w && same; ++x) {
                const uint8_t* s = page.Row(y) + 3 * x;
                const uint8_t* d = back.Row(y) + 3 * x;
                // A grey write is expected to keep only each source pixel's first byte, returned
                // in all three channels.
                same = c.grey ? (d[0] == s[0] && d[1] == s[0] && d[2] == s[0])
                              : (d[0] == s[0] && d[1] == s[1] && d[2] == s[2]);
            }
        EXPECT_TRUE(same);
    }
}

TEST_F(Jpeg2000Files, GreyPageIsOneComponentWithGreyscaleColourSpec)
{
    const CDibImage page = Gradient(40, 20);
    ASSERT_EQ(WriteJp2FileWithRate(Path("g.jp2"), page, 1, 0), 1);
    const std::vector<uint8_t> file = ReadBytes(Path("g.jp2"));
    const std::vector<uint8_t> ihdr = FindBox(file, "ihdr"), colr = FindBox(file, "colr");
    // ihdr is 14 bytes: height and width of 4 bytes each, the component count at bytes 8-9, the
    // depth byte at 10.
    ASSERT_EQ(ihdr.size(), 14u);
    EXPECT_EQ(ihdr[8] << 8 | ihdr[9], 1);  // components
    EXPECT_EQ(ihdr[10], 7);                // 8 bits unsigned
    ASSERT_EQ(colr.size(), 7u);
    EXPECT_EQ(colr[0], 1);
    // colr holds the method byte, two more bytes, then the enumerated space at bytes 3-6.
    EXPECT_EQ(GetBe32(&colr[3]), 17u);  // greyscale

    ASSERT_EQ(WriteJp2FileWithRate(Path("c.jp2"), page, 0, 0), 1);
    const std::vector<uint8_t> colour = ReadBytes(Path("c.jp2"));
    EXPECT_EQ(FindBox(colour, "ihdr")[9], 3);
    EXPECT_EQ(GetBe32(&FindBox(colour, "colr")[3]), 16u);  // sRGB
}

TEST_F(Jpeg2000Files, CodestreamStaysWithinTheByteBudget)
{
    struct Case {
        int w, h, rate;
        uint32_t seed;  // 0: smooth gradient, else noise
    } cases[] = {{200, 300, 15, 0}, {200, 300, 15, 3}, {200, 300, 100, 5}, {123, 77, 40, 9}, {300, 200, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " rate " << c.rate << " seed " << c.seed);
        const CDibImage page = c.seed ? Random(c.w, c.h, c.seed) : Gradient(c.w, c.h);
        for (int grey = 0; grey <= 1; ++grey) {
            ASSERT_EQ(WriteJp2FileWithRate(Path("b.jp2"), page, grey, c.rate), 1);
            const std::vector<uint8_t> file = ReadBytes(Path("b.jp2"));
            const std::vector<uint8_t> cs = FindBox(file, "jp2c");
            ASSERT_FALSE(cs.empty());
            // The budget in bytes is w * h * rate / 100, e.g. 200 * 300 * 15 / 100 = 9000. Only
            // the jp2c body is measured, for colour and for grey.
            const size_t budget = static_cast<size_t>(c.w) * c.h * c.rate / 100;
            EXPECT_LE(cs.size(), budget);
            CDibImage back;
            int g = -1;
            ASSERT_EQ(LoadImageFile(Path("b.jp2"), back, g), 1);
            EXPECT_EQ(back.Width(), c.w);
            EXPECT_EQ(g, grey);
        }
    }
}

TEST_F(Jpeg2000Files, WriteJp2FileTakesTheRateFromCurrentParams)
{
    const CDibImage page = Random(100, 100, 4);
    CurrentParams.SetValue(ParamIndex::Jp2Rate, 0);
    ASSERT_EQ(WriteJp2File(Path("l.jp2"), page, 0), 1);
    CurrentParams.SetValue(ParamIndex::Jp2Rate, 10);
    ASSERT_EQ(WriteJp2File(Path("r.jp2"), page, 0), 1);
    // Rate 10 on 100 x 100 gives 100 * 100 * 10 / 100 = 1000 bytes.
    EXPECT_LE(FindBox(ReadBytes(Path("r.jp2")), "jp2c").size(), 1000u);
    CDibImage back;
    int grey = 0;
    ASSERT_EQ(LoadImageFile(Path("l.jp2"), back, grey), 1);
    // Rate 0 is lossless, so the pixels come back exact.
    EXPECT_TRUE(SamePixels(back, page));
}

TEST_F(Jpeg2000Files, BudgetTooSmallFailsAndLeavesNoFile)
{
    const CDibImage page = Random(60, 60, 1);  // Rate 1: 36 bytes, less than the headers
    // A failed write leaves nothing at the path.
    ASSERT_EQ(WriteJp2FileWithRate(Path("t.jp2"), page, 0, 1), 0);
    EXPECT_FALSE(fs::exists(Path("t.jp2")));

    WriteBytes(Path("old.jp2"), {1, 2, 3});
    std::string reason;
    // Over an existing file, a failed write gives a reason and keeps the old bytes, and the folder
    // still holds only that one entry.
    EXPECT_EQ(WriteJp2FileWithRate(Path("old.jp2"), page, 1, 1, &reason), 0);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(ReadBytes(Path("old.jp2")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(tree_.EntryCount(), 1u);

    // An empty image is refused without creating a file.
    EXPECT_EQ(WriteJp2FileWithRate(Path("e.jp2"), CDibImage(), 0, 0), 0);
    EXPECT_FALSE(fs::exists(Path("e.jp2")));
}

TEST_F(Jpeg2000Files, SavedJ2cIsJp2AndSignaturesDecideOnReading)
{
    const CDibImage page = Gradient(30, 20);
    CurrentParams.SetValue(ParamIndex::Jp2Rate, 0);
    CDibImage copy = page;
    // A .j2c name still gets JP2 boxes, checked through the signature.
    ASSERT_EQ(SaveImageFile(Path("a.j2c"), copy, 0, 75, 300), 1);
    const std::vector<uint8_t> jp2 = ReadBytes(Path("a.j2c"));
    ASSERT_GE(jp2.size(), 12u);
    EXPECT_EQ(std::memcmp(jp2.data(), kJp2Signature, 12), 0);

    // A JP2 file named .j2k and a raw code-stream named .jp2 both read.
    WriteBytes(Path("boxes.j2k"), jp2);
    EncodeSpec s;
    s.width = 30;
    s.height = 20;
    const std::vector<uint8_t> raw = EncodeSpecFile(s, [](int, int x, int y) { return x * 8 + y; });
    // A raw code-stream starts with the SOC marker FF 4F, so these bytes carry no JP2 boxes.
    ASSERT_EQ(raw[0], 0xFF);
    ASSERT_EQ(raw[1], 0x4F);
    WriteBytes(Path("raw.jp2"), raw);
    // Each file reads by its content, whatever its extension says.
    for (const char* name : {"a.j2c", "boxes.j2k", "raw.jp2"}) {
        SCOPED_TRACE(name);
        CDibImage back;
        int grey = -1;
        ASSERT_EQ(LoadImageFile(Path(name), back, grey), 1);
        EXPECT_EQ(back.Width(), 30);
        EXPECT_EQ(back.Height(), 20);
    }
    CDibImage back;
    int grey = -1;
    ASSERT_EQ(LoadImageFile(Path("raw.jp2"), back, grey), 1);
    // The one-component stream reads as grey. At (3, 5) the sample is 3 * 8 + 5 = 29 = 0x1D, so
    // the pixel is 0x1D1D1D.
    EXPECT_EQ(grey, 1);
    EXPECT_EQ(PixelAt(back, 3, 5), 0x1D1D1Du);

    // The decoder trusts the code it is given.
    EXPECT_EQ(DecodeJpeg2000Buffer(FORMAT_JP2, jp2.data(), jp2.size(), back, grey), 1);
    // The format code picks the parser. JP2 bytes given as FORMAT_J2K fail, and a code that is not
    // JPEG 2000 is refused.
    EXPECT_EQ(DecodeJpeg2000Buffer(FORMAT_J2K, jp2.data(), jp2.size(), back, grey), 0);
    EXPECT_EQ(DecodeJpeg2000Buffer(FORMAT_J2K, raw.data(), raw.size(), back, grey), 1);
    EXPECT_EQ(DecodeJpeg2000Buffer(FORMAT_PNG, raw.data(), raw.size(), back, grey), 0);
}

TEST_F(Jpeg2000Files, ComponentsUsed)
{
    // Components differ by 70, so a pixel shows which component fed which channel.
    auto sample = [](int k, int x, int y) { return (k * 70 + x * 3 + y) & 255; };
    // Three components of the same geometry: colour, red from component 0.
    EncodeSpec rgb;
    rgb.comps = {Comp{}, Comp{}, Comp{}};
    rgb.space = OPJ_CLRSPC_SRGB;
    CDibImage page;
    int grey = -1;
    std::vector<uint8_t> cs = EncodeSpecFile(rgb, sample);
    ASSERT_EQ(DecodeJpeg2000Buffer(FORMAT_J2K, cs.data(), cs.size(), page, grey), 1);
    EXPECT_EQ(grey, 0);
    // Pixels read as 0xRRGGBB, with components 0, 1 and 2 giving red, green and blue.
    EXPECT_EQ(PixelAt(page, 5, 2), uint32_t(sample(0, 5, 2)) << 16 | uint32_t(sample(1, 5, 2)) << 8 | sample(2, 5, 2));

    // Sub-sampled chroma: the grey page of component 0.
    EncodeSpec sub = rgb;
    // Comp{2, 2} halves both chroma axes to 8 x 8. The page is then expected to be the grey of
    // component 0 at the full 16 x 16.
    sub.comps = {Comp{}, Comp{2, 2}, Comp{2, 2}};
    cs = EncodeSpecFile(sub, sample);
    ASSERT_EQ(DecodeJpeg2000Buffer(FORMAT_J2K, cs.data(), cs.size(), page, grey), 1);
    EXPECT_EQ(grey, 1);
    ASSERT_EQ(page.Width(), 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(PixelAt(page, x, y), 0x010101u * static_cast<uint32_t>(sample(0, x, y))) << x << "," << y;

    // Two components: the first is the page, the second its opacity.
    EncodeSpec two;
    two.comps = {Comp{}, Comp{}};
    cs = EncodeSpecFile(two, sample);
    ASSERT_EQ(DecodeJpeg2000Buffer(FORMAT_J2K, cs.data(), cs.size(), page, grey), 1);
    EXPECT_EQ(grey, 1);
    const uint32_t a = static_cast<uint32_t>(sample(1, 7, 9)), v = static_cast<uint32_t>(sample(0, 7, 9));
    // Component 1 acts as opacity over white with truncating division: a = 0 gives 255, a = 255
    // gives the sample itself.
    EXPECT_EQ(PixelAt(page, 7, 9), 0x010101u * ((255 * (255 - a) + v * a) / 255));
}

TEST_F(Jpeg2000Files, OpacityIsCompositedOverWhite)
{
    // Every opacity from 0 (x = 0, y = 0) to 255 (x = 15, y = 0) occurs.
    auto opacity = [](int x, int y) { return (x * 17 + y * 16) & 255; };
    auto colour = [](int k, int x, int y) { return (k * 70 + x * 3 + y * 11 + 5) & 255; };
    // E.g. c = 100, a = 128: (255 * 127 + 100 * 128) / 255 = 45185 / 255 = 177.
    auto over = [](int c, int a) { return static_cast<uint32_t>((255 * (255 - a) + c * a) / 255); };
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; };
    using Cdef = std::vector<std::array<uint16_t, 3>>;
    struct Case {
        const char* name;
        std::vector<Comp> comps;
        bool jp2;
        Cdef cdef;
        std::function<int(int, int, int)> sample;
        std::function<uint32_t(int, int)> expect;
        int grey;
    };
    const auto rgba = [&](int k, int x, int y) { return k == 3 ? opacity(x, y) : colour(k, x, y); };
    const auto plainRgb = [&](int x, int y) { return rgb(colour(0, x, y), colour(1, x, y), colour(2, x, y)); };
    const auto rgbOver = [&](int x, int y) {
        const int a = opacity(x, y);
        return rgb(over(colour(0, x, y), a), over(colour(1, x, y), a), over(colour(2, x, y), a));
    };
    const auto greyAlpha = [&](int k, int x, int y) { return k == 1 ? opacity(x, y) : colour(0, x, y); };
    const auto greyOver = [&](int x, int y) { return 0x010101u * over(colour(0, x, y), opacity(x, y)); };
    // Colour samples are already scaled by opacity, as cdef type 2 declares.
    const auto premultiplied = [&](int k, int x, int y) {
        return k == 3 ? opacity(x, y) : colour(k, x, y) * opacity(x, y) / 255;
    };
    const Case cases[] = {
        {"RGB and opacity in a code-stream", {Comp{}, Comp{}, Comp{}, Comp{}}, false, {}, rgba, rgbOver, 0},
        {"grey and opacity in a code-stream", {Comp{}, Comp{}}, false, {}, greyAlpha, greyOver, 1},
        {"grey and opacity named by cdef", {Comp{}, Comp{}}, true, {{0, 0, 1}, {1, 1, 0}}, greyAlpha, greyOver, 1},
        {"RGB and opacity named by cdef",
         {Comp{}, Comp{}, Comp{}, Comp{}},
         true,
         {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}},
         rgba,
         rgbOver,
         0},
        {"cdef: the fourth channel is not opacity",
         {Comp{}, Comp{}, Comp{}, Comp{}},
         true,
         {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 65535, 65535}},
         rgba,
         plainRgb,
         0},
        {"premultiplied opacity",
         {Comp{}, Comp{}, Comp{}, Comp{}},
         true,
         {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 2, 0}},
         premultiplied,
         [&](int x, int y) {
             const int a = opacity(x, y);
             // Premultiplied colour only needs white added in proportion to transparency: c + 255
             // - a, capped at 255. For example, c 40 with a 200 gives 95.
             auto c = [&](int k) { return static_cast<uint32_t>(std::min(255, premultiplied(k, x, y) + 255 - a)); };
             return rgb(c(0), c(1), c(2));
         },
         0},
        {"12-bit opacity spans the whole range",
         {Comp{}, Comp{}, Comp{}, Comp{1, 1, 12}},
         false,
         {},
         [&](int k, int x, int y) { return k == 3 ? opacity(x, y) * 4095 / 255 : colour(k, x, y); },
         [&](int x, int y) {
             // The 12-bit opacity is rescaled to 8 bits with rounding. Opacity 128 stores 128 *
             // 4095 / 255 = 2055, and (2055 * 255 + 2047) / 4095 = 128.
             const int a = (opacity(x, y) * 4095 / 255 * 255 + 2047) / 4095;
             return rgb(over(colour(0, x, y), a), over(colour(1, x, y), a), over(colour(2, x, y), a));
         },
         0},
        {"two extra components: neither is taken for opacity",
         {Comp{}, Comp{}, Comp{}, Comp{}, Comp{}},
         false,
         {},
         rgba,
         plainRgb,
         0},
        {"sub-sampled opacity does not cover the page",
         {Comp{}, Comp{}, Comp{}, Comp{2, 2}},
         false,
         {},
         rgba,
         plainRgb,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncodeSpec s;
        s.comps = c.comps;
        // The colour space follows the component count.
        s.space = c.comps.size() >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
        std::vector<uint8_t> file = EncodeSpecFile(s, c.sample);
        // Only the cdef cases are wrapped in JP2 boxes; the others decode as raw code-streams.
        if (c.jp2)
            file = Jp2WithChannels(file, s.width, s.height, static_cast<int>(c.comps.size()), c.cdef);
        CDibImage page;
        int grey = -1;
        ASSERT_EQ(DecodeJpeg2000Buffer(c.jp2 ? FORMAT_JP2 : FORMAT_J2K, file.data(), file.size(), page, grey), 1);
        EXPECT_EQ(grey, c.grey);
        ASSERT_EQ(page.Width(), 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(PixelAt(page, x, y), c.expect(x, y)) << x << "," << y;
    }
}

TEST_F(Jpeg2000Files, SamplesOfEveryPrecisionBecomeBytes)
{
    // The expected bytes fit rounding higher precisions down by a shift: 12-bit 8 gives (8 + 8) >>
    // 4 = 1, 7 gives 0, and 4095 gives 256, capped at 255. Lower precisions shift up without
    // filling (4-bit 15 gives 240), and signed samples move up by half their range (8-bit 0 gives
    // 128). One-bit samples are expected inverted with the reversible wavelet (0 gives 255) but
    // not with the 9/7 filter (1 gives 128).
    struct Case {
        int prec;
        bool sgnd, irreversible;
        int sample;
        uint8_t expected;
    } cases[] = {
        {12, false, false, 4095, 255}, {12, false, false, 2048, 128}, {12, false, false, 7, 0},
        {12, false, false, 8, 1},      {12, false, false, 24, 2},     {16, false, false, 65535, 255},
        {10, false, false, 1022, 255}, {4, false, false, 15, 240},    {4, false, false, 1, 16},
        {2, false, false, 3, 192},     {8, true, false, -128, 0},     {8, true, false, 127, 255},
        {8, true, false, 0, 128},      {12, true, false, -2048, 0},   {1, false, false, 0, 255},
        {1, false, false, 1, 0},       {1, false, true, 0, 0},        {1, false, true, 1, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "prec " << c.prec << (c.sgnd ? " signed" : "")
                                        << (c.irreversible ? " 9/7" : "") << " sample " << c.sample);
        EncodeSpec s;
        // An 8 x 8 single-component stream with every sample equal, so any pixel shows the
        // conversion.
        s.width = s.height = 8;
        s.comps = {Comp{1, 1, c.prec, c.sgnd}};
        s.irreversible = c.irreversible;
        const std::vector<uint8_t> cs = EncodeSpecFile(s, [&](int, int, int) { return c.sample; });
        CDibImage page;
        int grey = -1;
        ASSERT_EQ(DecodeJpeg2000Buffer(FORMAT_J2K, cs.data(), cs.size(), page, grey), 1);
        EXPECT_EQ(grey, 1);
        EXPECT_EQ(PixelAt(page, 3, 4), 0x010101u * c.expected);
    }
}

TEST_F(Jpeg2000Files, PaletteDecidesTheGreyFlag)
{
    EncodeSpec s;
    s.width = 8;
    s.height = 4;
    // Indices 0 to 3 select the four palette entries.
    const auto index = [](int, int x, int y) { return (x + y) % 4; };
    const std::vector<uint8_t> cs = EncodeSpecFile(s, index);
    struct Case {
        std::vector<std::array<uint8_t, 3>> entries;
        int grey;
    } cases[] = {
        {{{{0, 0, 0}}, {{85, 85, 85}}, {{170, 170, 170}}, {{255, 255, 255}}}, 1},
        {{{{0, 0, 0}}, {{85, 85, 85}}, {{200, 10, 30}}, {{255, 255, 255}}}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = PalettedJp2(cs, s.width, s.height, c.entries);
        CDibImage page;
        int grey = -1;
        ASSERT_EQ(DecodeJpeg2000Buffer(FORMAT_JP2, file.data(), file.size(), page, grey), 1);
        EXPECT_EQ(grey, c.grey);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const auto& e = c.entries[static_cast<size_t>(index(0, x, y))];
                ASSERT_EQ(PixelAt(page, x, y), uint32_t{e[0]} << 16 | uint32_t{e[1]} << 8 | e[2]) << x << "," << y;
            }
    }

    // Indices beyond the table's 4 entries are clamped to the 16-entry table, whose spare entries are white.
    const std::vector<uint8_t> wide = EncodeSpecFile(s, [](int, int x, int) { return x == 0 ? 200 : 2; });
    const std::vector<uint8_t> file = PalettedJp2(wide, s.width, s.height, cases[0].entries);
    CDibImage page;
    int grey = -1;
    ASSERT_EQ(DecodeJpeg2000Buffer(FORMAT_JP2, file.data(), file.size(), page, grey), 1);
    // Column 0 holds index 200 and is expected white; the others hold index 2, entry 2's 170 grey.
    EXPECT_EQ(PixelAt(page, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(page, 1, 0), 0xAAAAAAu);
}

TEST_F(Jpeg2000Files, TruncatedStreamKeepsTheTilesDecodedSoFar)
{
    EncodeSpec s;
    s.width = 64;
    s.height = 128;
    // Four 64 x 32 tiles are stacked. Rows 0-95 come from the first three tiles, and rows 96-127
    // from the last tile, where the cut falls.
    s.tileW = 64;
    s.tileH = 32;
    const auto value = [](int, int x, int y) { return 40 + ((x * 13 + y * 7) % 200); };
    const std::vector<uint8_t> cs = EncodeSpecFile(s, value);
    // Cut inside the last tile's data.
    const size_t cut = cs.size() - 200;
    for (int code : {FORMAT_J2K, FORMAT_JP2}) {
        SCOPED_TRACE(code);
        std::vector<uint8_t> bytes(cs.begin(), cs.begin() + static_cast<long>(cut));
        if (code == FORMAT_JP2) {
            std::vector<uint8_t> f(kJp2Signature, kJp2Signature + 12);
            PutBox(f, "ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
            std::vector<uint8_t> jp2h, ihdr;
            PutBe32(ihdr, 128);
            PutBe32(ihdr, 64);
            PutBe16(ihdr, 1);
            ihdr.insert(ihdr.end(), {7, 7, 0, 0});
            PutBox(jp2h, "ihdr", ihdr);
            PutBox(jp2h, "colr", {1, 0, 0, 0, 0, 0, 17});
            PutBox(f, "jp2h", jp2h);
            // The jp2c box length still counts the whole code-stream, so after the 200-byte cut it
            // runs past the end of the buffer.
            PutBox(f, "jp2c", cs);  // declares the whole code-stream
            f.resize(f.size() - 200);
            bytes = f;
        }
        CDibImage page;
        int grey = -1;
        std::string reason;
        // Truncation still returns 1 with reason "incomplete". The first 96 rows must be exact,
        // and at least one pixel of the last tile must differ.
        ASSERT_EQ(DecodeJpeg2000Buffer(code, bytes.data(), bytes.size(), page, grey, &reason), 1);
        EXPECT_EQ(reason, "incomplete");
        EXPECT_EQ(grey, 1);
        ASSERT_EQ(page.Height(), 128);
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(PixelAt(page, x, y), 0x010101u * static_cast<uint32_t>(value(0, x, y))) << x << "," << y;
        int differ = 0;
        for (int y = 96; y < 128; ++y)
            for (int x = 0; x < 64; ++x)
                differ += PixelAt(page, x, y) != 0x010101u * static_cast<uint32_t>(value(0, x, y));
        EXPECT_GT(differ, 0);
    }

    // Cut in the main header: nothing to show, the read fails.
    CDibImage page = Uniform(2, 2, 1, 2, 3);
    int grey = 7;
    EXPECT_EQ(DecodeJpeg2000Buffer(FORMAT_J2K, cs.data(), 60, page, grey), 0);
    // The failed read leaves grey and the page's pixel as they were before the call.
    EXPECT_EQ(grey, 7);
    EXPECT_EQ(PixelAt(page, 0, 0), 0x030201u);
}

// A main header by hand: SOC and SIZ only.
std::vector<uint8_t> SizOnly(uint32_t w, uint32_t h, uint32_t tile, int comps, int dx = 1)
{
    // SOC and SIZ markers, then the SIZ length of 38 plus 3 per component and a zero capability
    // field.
    std::vector<uint8_t> v = {0xFF, 0x4F, 0xFF, 0x51};
    PutBe16(v, static_cast<uint32_t>(38 + 3 * comps));
    PutBe16(v, 0);
    // Image width and height, a zero image offset, a square tile size and a zero tile offset.
    for (uint32_t x : {w, h, 0u, 0u, tile, tile, 0u, 0u})
        PutBe32(v, x);
    PutBe16(v, static_cast<uint32_t>(comps));
    for (int k = 0; k < comps; ++k)
        v.insert(v.end(), {7, static_cast<uint8_t>(k == 0 ? dx : 1), static_cast<uint8_t>(k == 0 ? dx : 1)});
    v.insert(v.end(), 64, 0);
    return v;
}

TEST_F(Jpeg2000Files, HeadersThatCannotBeAPageAreRefused)
{
    // Each refused buffer must leave page and grey untouched and give a non-empty reason, and the
    // size cases must say "too large". In the sub-sampled cases component 0 is small while the
    // full-size others exceed the limit. "a million tiles" is 1000 x 1000 tiles of one pixel.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"30000 x 30000", SizOnly(30000, 30000, 30000, 1), "too large"},
        {"70000 wide", SizOnly(70000, 10, 70000, 1), "too large"},
        {"a million tiles", SizOnly(1000, 1000, 1, 1), "too large"},
        {"small component 0, huge others", SizOnly(40000, 40000, 40000, 3, 255), "too large"},
        {"components of 2^32 a side", SizOnly(0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFF0u, 2, 255), "too large"},
        {"2^64 tiles", SizOnly(0xFFFFFFF0u, 0xFFFFFFF0u, 1, 1, 255), "too large"},
        {"zero components", SizOnly(10, 10, 10, 0), nullptr},
        {"garbage", std::vector<uint8_t>(100, 0x4F), nullptr},
        {"empty", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDibImage page = Uniform(2, 2, 1, 2, 3);
        int grey = 7;
        std::string reason;
        EXPECT_EQ(DecodeJpeg2000Buffer(FORMAT_J2K, c.bytes.data(), c.bytes.size(), page, grey, &reason), 0);
        if (c.reason) {
            EXPECT_EQ(reason, c.reason);
        }
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(grey, 7);
        EXPECT_EQ(PixelAt(page, 1, 1), 0x030201u);
    }
    // The same page inside JP2 boxes.
    std::vector<uint8_t> f(kJp2Signature, kJp2Signature + 12);
    // A jp2c box follows the signature directly, with no ftyp or jp2h, and the size check still
    // refuses the header inside it.
    PutBox(f, "jp2c", SizOnly(30000, 30000, 30000, 1));
    CDibImage page;
    int grey = 0;
    std::string reason;
    EXPECT_EQ(DecodeJpeg2000Buffer(FORMAT_JP2, f.data(), f.size(), page, grey, &reason), 0);
    EXPECT_EQ(reason, "too large");
}

}  // namespace
