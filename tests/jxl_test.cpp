#include "formats/jxl.h"

#include <gtest/gtest.h>

#include <jxl/encode.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "formats/format_registry.h"
#include "formats/jpeg.h"
#include "image/dpi.h"
#include "image/limits.h"
#include "page_checks.h"
#include "temp_tree.h"
#include "test_pages.h"

using namespace tintora;
using namespace tintora::test;
namespace fs = std::filesystem;

namespace {

// Appends bytes to a PNM image held as text.
void Put(std::string& image, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        image.push_back(static_cast<char>(b));
}

bool HaveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A scanned-looking page: smooth shading with fine lines (what lossy coding
// keeps well), so lossy errors stay small and JPEG recompression has
// something to gain.
CDibImage Scan(int w, int h)
{
    CDibImage page;
    page.Create(w, h);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = page.Row(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const double shade = 200 + 40 * std::sin(x / 23.0) * std::cos(y / 31.0);
            const bool ink = (x / 3 + y / 5) % 17 == 0;
            row[3 * x] = static_cast<uint8_t>(ink ? 30 : shade);
            row[3 * x + 1] = static_cast<uint8_t>(ink ? 25 : shade - 10);
            row[3 * x + 2] = static_cast<uint8_t>(ink ? 40 : shade + 5);
        }
    }
    return page;
}

// Encodes with libjxl directly what our writer never makes: frames of
// `channels` 8-bit samples (top row first), an orientation, animation.
struct Made {
    int width = 0, height = 0;
    int channels = 3;  // 1 grey, 2 grey + alpha, 3 colour, 4 colour + alpha
    int orientation = 1;
    bool premultiplied = false;
    std::vector<std::vector<uint8_t>> frames;
};

std::vector<uint8_t> Encode(const Made& m)
{
    JxlEncoder* enc = JxlEncoderCreate(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<uint32_t>(m.width);
    info.ysize = static_cast<uint32_t>(m.height);
    info.bits_per_sample = 8;
    info.num_color_channels = m.channels <= 2 ? 1 : 3;
    const bool alpha = m.channels == 2 || m.channels == 4;
    info.num_extra_channels = alpha ? 1 : 0;
    info.alpha_bits = alpha ? 8 : 0;
    info.alpha_premultiplied = m.premultiplied ? JXL_TRUE : JXL_FALSE;
    info.uses_original_profile = JXL_TRUE;
    info.orientation = static_cast<JxlOrientation>(m.orientation);
    if (m.frames.size() > 1) {
        info.have_animation = JXL_TRUE;
        info.animation.tps_numerator = 10;
        info.animation.tps_denominator = 1;
    }
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, m.channels <= 2 ? JXL_TRUE : JXL_FALSE);
    std::vector<uint8_t> out;
    if (JxlEncoderSetBasicInfo(enc, &info) == JXL_ENC_SUCCESS &&
        JxlEncoderSetColorEncoding(enc, &colour) == JXL_ENC_SUCCESS) {
        JxlEncoderFrameSettings* fs = JxlEncoderFrameSettingsCreate(enc, nullptr);
        JxlEncoderSetFrameLossless(fs, JXL_TRUE);
        JxlEncoderFrameSettingsSetOption(fs, JXL_ENC_FRAME_SETTING_EFFORT, 1);
        if (alpha) {
            JxlExtraChannelInfo extra;
            JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_ALPHA, &extra);
            extra.bits_per_sample = 8;
            extra.alpha_premultiplied = info.alpha_premultiplied;
            JxlEncoderSetExtraChannelInfo(enc, 0, &extra);
        }
        const JxlPixelFormat format{static_cast<uint32_t>(m.channels), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        bool ok = true;
        for (const std::vector<uint8_t>& frame : m.frames) {
            JxlFrameHeader header;
            JxlEncoderInitFrameHeader(&header);
            header.duration = 1;
            ok = ok && JxlEncoderSetFrameHeader(fs, &header) == JXL_ENC_SUCCESS &&
                 JxlEncoderAddImageFrame(fs, &format, frame.data(), frame.size()) == JXL_ENC_SUCCESS;
        }
        JxlEncoderCloseInput(enc);
        out.resize(1 << 16);
        uint8_t* next = out.data();
        size_t avail = out.size();
        while (ok && JxlEncoderProcessOutput(enc, &next, &avail) == JXL_ENC_NEED_MORE_OUTPUT) {
            const size_t used = static_cast<size_t>(next - out.data());
            out.resize(out.size() * 2);
            next = out.data() + used;
            avail = out.size() - used;
        }
        out.resize(ok ? static_cast<size_t>(next - out.data()) : 0);
    }
    JxlEncoderDestroy(enc);
    return out;
}

class Jxl : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return tree_.Path(name); }
    Decoded Read(const std::string& name) const { return DecodeToGrid(DecodeJxlBuffer, ReadBytes(Path(name))); }
    TempTree tree_;
};

// ---- writing and reading back ----

TEST_F(Jxl, LosslessRoundTripsKeepEveryPixel)
{
    const struct {
        const char* name;
        CDibImage page;
        int grey;
    } cases[] = {
        {"noise.jxl", Random(67, 45, 7), 0},
        {"scan.jxl", Scan(130, 90), 0},
        {"grey.jxl",
         [] {
             CDibImage g = Random(40, 30, 3);
             g.ToGrey();
             return g;
         }(),
         1},
        {"one.jxl", Uniform(1, 1, 10, 20, 30), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDibImage copy(c.page);
        ASSERT_EQ(SaveImageFile(Path(c.name), copy, c.grey, 100, 0), 1);
        CDibImage back;
        int grey = -1;
        std::string reason;
        ASSERT_EQ(LoadImageFile(Path(c.name), back, grey, &reason), 1) << reason;
        EXPECT_TRUE(reason.empty()) << reason;
        EXPECT_EQ(grey, c.grey);
        EXPECT_TRUE(SamePixels(back, c.page));
    }
}

// Lossy: the distance follows the quality; at 90 (distance 1.0) a scan comes
// back within a mean error of 1.5 and no channel further than 48 off (the
// ink lines' edges); lower qualities make smaller files.
TEST_F(Jxl, LossyFollowsTheQuality)
{
    const CDibImage page = Scan(256, 192);
    uintmax_t lastSize = UINTMAX_MAX;
    for (int quality : {95, 90, 75, 40}) {
        SCOPED_TRACE(quality);
        const std::string path = Path(std::to_string(quality) + ".jxl");
        ASSERT_EQ(WriteJxlFile(path, page, 0, quality, 0), 1);
        const uintmax_t size = fs::file_size(path);
        EXPECT_LT(size, lastSize);
        lastSize = size;
        CDibImage back;
        int grey = -1;
        ASSERT_EQ(LoadImageFile(path, back, grey), 1);
        ASSERT_EQ(back.Width(), 256);
        if (quality >= 90) {
            EXPECT_LT(MeanDifference(back, page), 1.5);
            EXPECT_LE(MaxDifference(back, page), 48);
        }
    }
}

TEST(JxlDistance, FollowsCjxlsQualityMapping)
{
    const struct {
        int quality;
        double distance;
    } cases[] = {{100, 0.0}, {101, 0.0}, {99, 0.19}, {90, 1.0}, {75, 2.35}, {30, 6.4}, {1, 23.867}, {0, 23.867}};
    for (const auto& c : cases)
        EXPECT_NEAR(JxlDistanceFromQuality(c.quality), c.distance, 1e-3) << c.quality;
}

// The resolution goes into an Exif box and comes back from it; without one
// the page carries none (the writers' default of 96 then applies).
TEST_F(Jxl, ResolutionTravelsInExif)
{
    const struct {
        int dpi;
        int quality;
        int pelsPerMetre;
    } cases[] = {{300, 100, 11811}, {600, 80, 23622}, {0, 100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const std::string path = Path("dpi.jxl");
        ASSERT_EQ(WriteJxlFile(path, Gradient(20, 10), 0, c.quality, c.dpi), 1);
        CDibImage back;
        int grey = 0;
        ASSERT_EQ(LoadImageFile(path, back, grey), 1);
        EXPECT_EQ(back.XPelsPerMeter(), c.pelsPerMetre);
        EXPECT_EQ(back.YPelsPerMeter(), c.pelsPerMetre);
    }
}

// ---- what other encoders make ----

// The codestream's orientation turns the page, as libjxl does by default;
// the header gives the turned size too.
TEST_F(Jxl, OrientationTurnsThePage)
{
    // 3 x 2, top row first: A B C / D E F, each a grey level.
    const std::vector<uint8_t> stored = {10, 20, 30, 40, 50, 60};
    const struct {
        int orientation;
        int width, height;
        std::vector<uint8_t> rows;  // the page's grey levels, top row first
    } cases[] = {
        {1, 3, 2, {10, 20, 30, 40, 50, 60}}, {2, 3, 2, {30, 20, 10, 60, 50, 40}},  // mirrored
        {3, 3, 2, {60, 50, 40, 30, 20, 10}},                                       // half turn
        {6, 2, 3, {40, 10, 50, 20, 60, 30}},                                       // a quarter clockwise
        {8, 2, 3, {30, 60, 20, 50, 10, 40}},                                       // a quarter counter-clockwise
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::vector<uint8_t> file = Encode({3, 2, 1, c.orientation, false, {stored}});
        ASSERT_FALSE(file.empty());
        const Decoded d = DecodeToGrid(DecodeJxlBuffer, file);
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(d.grey, 1);
        int w = 0, h = 0;
        ASSERT_EQ(MeasureJxlBuffer(file.data(), file.size(), w, h), 1);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        ASSERT_EQ(d.grid.size(), size_t(c.height));
        ASSERT_EQ(d.grid[0].size(), size_t(c.width));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(d.grid[y][x], c.rows[size_t(y * c.width + x)] * 0x010101u) << x << "," << y;
    }
}

// Alpha, grey or colour, is shown over white. (libjxl 0.7's encoder stops
// on premultiplied alpha, so no such file is made here; the decoder divides
// it out before the samples reach the page.)
TEST_F(Jxl, AlphaOverWhite)
{
    const struct {
        const char* name;
        int channels;
        bool premultiplied;
        std::vector<uint8_t> pixel;
        uint32_t shown;
    } cases[] = {
        {"colour, opaque", 4, false, {200, 100, 50, 255}, 0xC86432},
        {"colour, transparent", 4, false, {200, 100, 50, 0}, 0xFFFFFF},
        // 255 * 127 / 255 + 200 * 128 / 255 ... as OverWhite rounds.
        {"colour, half", 4, false, {200, 100, 50, 128}, 0xE3B198},
        {"grey, half", 2, false, {0, 128}, 0x7F7F7F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> frame;
        for (int i = 0; i < 4; ++i)
            frame.insert(frame.end(), c.pixel.begin(), c.pixel.end());
        const Decoded d = DecodeToGrid(DecodeJxlBuffer, Encode({2, 2, c.channels, 1, c.premultiplied, {frame}}));
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(d.grey, c.channels <= 2 ? 1 : 0);
        for (const auto& row : d.grid)
            for (uint32_t v : row)
                EXPECT_EQ(v, c.shown) << std::hex << v;
    }
}

TEST_F(Jxl, AnimationShowsItsFirstFrame)
{
    const std::vector<uint8_t> red = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    const std::vector<uint8_t> blue = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255};
    const Decoded d = DecodeToGrid(DecodeJxlBuffer, Encode({2, 2, 3, 1, false, {red, blue, blue}}));
    ASSERT_EQ(d.ok, 1) << d.reason;
    EXPECT_EQ(d.grid, (Grid{{0xFF0000, 0xFF0000}, {0xFF0000, 0xFF0000}}));
}

// Files made by cjxl from PNM and PAM: 8-bit colour and grey, 16-bit samples
// rounded to 8 bits, alpha. Skipped where libjxl-tools is not installed.
TEST_F(Jxl, FilesMadeByCjxl)
{
    if (!HaveTool("cjxl"))
        GTEST_SKIP() << "cjxl (libjxl-tools) not installed";
    const int w = 9, h = 5;
    auto sample16 = [](int x, int y) { return static_cast<uint16_t>((x * 7919 + y * 104729) % 65536); };
    std::string ppm = "P6\n9 5\n255\n", pgm = "P5\n9 5\n255\n", ppm16 = "P6\n9 5\n65535\n";
    std::string pam = "P7\nWIDTH 9\nHEIGHT 5\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    CDibImage colour, grey, deep, alpha;
    colour.Create(w, h);
    grey.Create(w, h);
    deep.Create(w, h);
    alpha.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t r = uint8_t(x * 28), g = uint8_t(y * 60), b = uint8_t(x * y * 5), a = uint8_t(x * 31);
            Put(ppm, {r, g, b});
            Put(pgm, {r});
            Put(pam, {r, g, b, a});
            uint8_t* c = colour.Row(h - 1 - y) + 3 * x;
            c[0] = b, c[1] = g, c[2] = r;
            uint8_t* k = grey.Row(h - 1 - y) + 3 * x;
            k[0] = k[1] = k[2] = r;
            uint8_t* t = alpha.Row(h - 1 - y) + 3 * x;
            t[0] = uint8_t((255 * (255 - a) + b * a) / 255);
            t[1] = uint8_t((255 * (255 - a) + g * a) / 255);
            t[2] = uint8_t((255 * (255 - a) + r * a) / 255);
            uint8_t* d = deep.Row(h - 1 - y) + 3 * x;
            for (int ch = 0; ch < 3; ++ch) {
                const uint16_t v = sample16(x + ch, y);
                Put(ppm16, {v >> 8, v & 0xFF});
                d[2 - ch] = static_cast<uint8_t>(std::lround(v * 255.0 / 65535.0));
            }
        }
    const struct {
        const char* input;
        const std::string& bytes;
        const CDibImage& expected;
        int grey;
        int tolerance;  // libjxl's conversion of 16 bits to 8 may round the other way at a half
    } cases[] = {
        {"colour.ppm", ppm, colour, 0, 0},
        {"grey.pgm", pgm, grey, 1, 0},
        {"deep.ppm", ppm16, deep, 0, 1},
        {"alpha.pam", pam, alpha, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_TRUE(WriteBytes(Path(c.input), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end())));
        const std::string out = Path(std::string(c.input) + ".jxl");
        const std::string command = "cjxl -d 0 '" + Path(c.input) + "' '" + out + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        CDibImage page;
        int grey = -1;
        std::string reason;
        int format = 0;
        ASSERT_EQ(LoadImageFile(out, page, grey, &reason, &format), 1) << reason;
        EXPECT_EQ(format, FORMAT_JXL);
        EXPECT_EQ(grey, c.grey);
        ASSERT_EQ(page.Width(), w);
        ASSERT_EQ(page.Height(), h);
        EXPECT_LE(MaxDifference(page, c.expected), c.tolerance);
    }
}

// Our writer's settings are cjxl's: the same coded picture from the same
// pixels, for lossy (quality mapped to the distance as cjxl maps it) and
// lossless.
TEST_F(Jxl, WriterMatchesCjxlWithTheSameSettings)
{
    if (!HaveTool("cjxl"))
        GTEST_SKIP() << "cjxl (libjxl-tools) not installed";
    const CDibImage page = Scan(96, 64);
    std::string ppm = "P6\n96 64\n255\n";
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const uint8_t* p = PicturePixel(page, x, y);
            Put(ppm, {p[2], p[1], p[0]});
        }
    ASSERT_TRUE(WriteBytes(Path("page.ppm"), std::vector<uint8_t>(ppm.begin(), ppm.end())));
    for (int quality : {100, 90, 60}) {
        SCOPED_TRACE(quality);
        const std::string ours = Path("ours.jxl"), theirs = Path("theirs.jxl");
        ASSERT_EQ(WriteJxlFile(ours, page, 0, quality, 0), 1);
        const std::string command = "cjxl -e " + std::to_string(kJxlEffort) + " -q " + std::to_string(quality) + " '" +
                                    Path("page.ppm") + "' '" + theirs + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // The same coded picture: the same pixels from both, and sizes a few
        // header bytes apart (cjxl describes the colour space its own way).
        CDibImage a, b;
        int ga = 0, gb = 0;
        ASSERT_EQ(LoadImageFile(ours, a, ga), 1);
        ASSERT_EQ(LoadImageFile(theirs, b, gb), 1);
        EXPECT_TRUE(SamePixels(a, b));
        EXPECT_NEAR(double(fs::file_size(ours)), double(fs::file_size(theirs)), 8.0);
    }
}

// ---- JPEG recompression ----

// A JPEG goes in as it is and comes back byte for byte, smaller; the JPEG XL
// file also reads as a page close to the JPEG's own.
TEST_F(Jxl, JpegRecompressionGivesTheJpegBack)
{
    std::vector<std::string> jpegs;
    const CDibImage scan = Scan(480, 360);
    ASSERT_EQ(WriteJpegFile(Path("progressive.jpg"), scan, 85, 0, 300), 1);
    jpegs.push_back("progressive.jpg");
    ASSERT_EQ(WriteJpegFile(Path("grey.jpg"), scan, 75, 1, 200), 1);
    jpegs.push_back("grey.jpg");
    if (HaveTool("cjpeg")) {
        // Baseline with standard tables, as cameras and scanners write.
        CDibImage copy(scan);
        ASSERT_EQ(SaveImageFile(Path("scan.bmp"), copy, 0, 0, 96), 1);
        ASSERT_EQ(std::system(
                      ("cjpeg -quality 90 -outfile '" + Path("baseline.jpg") + "' '" + Path("scan.bmp") + "'").c_str()),
                  0);
        jpegs.push_back("baseline.jpg");
    }
    for (const std::string& name : jpegs) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> jpeg = ReadBytes(Path(name));
        const std::string out = Path(name + ".jxl");
        std::string reason;
        ASSERT_EQ(RecompressJpegToJxlFile(out, jpeg.data(), jpeg.size(), &reason), 1) << reason;
        const std::vector<uint8_t> jxl = ReadBytes(out);
        EXPECT_LT(jxl.size(), jpeg.size() * 9 / 10) << jxl.size() << " of " << jpeg.size();
        std::vector<uint8_t> back;
        ASSERT_EQ(ReconstructJpegFromJxl(jxl.data(), jxl.size(), back), 1);
        EXPECT_EQ(back, jpeg);
        CDibImage fromJpeg, fromJxl;
        int g1 = -1, g2 = -1;
        ASSERT_EQ(LoadImageFile(Path(name), fromJpeg, g1), 1);
        ASSERT_EQ(LoadImageFile(out, fromJxl, g2), 1);
        EXPECT_EQ(g2, g1);
        ASSERT_EQ(fromJxl.Width(), fromJpeg.Width());
        // libjxl's inverse DCT is more exact than libjpeg's: a few levels apart.
        EXPECT_LE(MaxDifference(fromJxl, fromJpeg), 8);
        EXPECT_LT(MeanDifference(fromJxl, fromJpeg), 1.0);
    }
}

TEST_F(Jxl, WhatCannotBeRecompressedWritesNothing)
{
    const std::vector<uint8_t> notJpeg(400, 0x42);
    const std::vector<uint8_t> cut = [&] {
        EXPECT_EQ(WriteJpegFile(Path("whole.jpg"), Scan(64, 64), 80, 0, 96), 1);
        std::vector<uint8_t> b = ReadBytes(Path("whole.jpg"));
        b.resize(b.size() / 2);
        return b;
    }();
    for (const auto* bytes : {&notJpeg, &cut}) {
        std::string reason;
        EXPECT_EQ(RecompressJpegToJxlFile(Path("out.jxl"), bytes->data(), bytes->size(), &reason), 0);
        EXPECT_FALSE(reason.empty());
        EXPECT_FALSE(fs::exists(Path("out.jxl")));
    }
    // A pixel-coded file has no JPEG inside.
    ASSERT_EQ(WriteJxlFile(Path("pixels.jxl"), Scan(16, 16), 0, 90, 0), 1);
    const std::vector<uint8_t> pixels = ReadBytes(Path("pixels.jxl"));
    std::vector<uint8_t> back;
    EXPECT_EQ(ReconstructJpegFromJxl(pixels.data(), pixels.size(), back), 0);
}

// ---- damage and limits ----

TEST_F(Jxl, DamagedFilesFailAndLeaveThePage)
{
    ASSERT_EQ(WriteJxlFile(Path("good.jxl"), Scan(200, 150), 0, 90, 300), 1);
    const std::vector<uint8_t> good = ReadBytes(Path("good.jxl"));
    std::vector<uint8_t> flipped = good;
    for (size_t i = 40; i < flipped.size(); i += 7)
        flipped[i] ^= 0x5A;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"signature only", {0xFF, 0x0A}},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"half", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"all but the last byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"bytes changed", flipped},
        {"no signature", std::vector<uint8_t>(good.begin() + 2, good.end())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDibImage page = Uniform(3, 3, 1, 2, 3);
        const CDibImage before(page);
        int grey = 7;
        std::string reason;
        if (DecodeJxlBuffer(c.bytes.data(), c.bytes.size(), page, grey, &reason) == 1) {
            // Changed bytes may still decode to some picture; it is whole.
            EXPECT_EQ(page.Width(), 200);
            continue;
        }
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(grey, 7);
        EXPECT_TRUE(SamePixels(page, before));
        int w = 0, h = 0;
        static_cast<void>(MeasureJxlBuffer(c.bytes.data(), c.bytes.size(), w, h));
    }
}

TEST_F(Jxl, PageAboveTheLimitIsRefusedFromTheHeader)
{
    ASSERT_EQ(WriteJxlFile(Path("page.jxl"), Scan(64, 64), 0, 90, 0), 1);
    const std::vector<uint8_t> file = ReadBytes(Path("page.jxl"));
    SetPagePixelLimit(64 * 64 - 1);
    CDibImage page;
    int grey = 0;
    std::string reason;
    const int result = DecodeJxlBuffer(file.data(), file.size(), page, grey, &reason);
    SetPagePixelLimit(kMaxPagePixels);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(reason, kTooLargeReason);
    EXPECT_FALSE(page.HasBlock());
}

}  // namespace
