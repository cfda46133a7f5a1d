/*
 * Checks reading and writing WebP. Test pictures are built as top-first B, G, R, A buffers by
 * Noise and Smooth, encoded with libwebp, or for animations wrapped into RIFF chunks by hand in
 * Animation. Decoded pages are compared with libwebp's own decode composited over white by Over,
 * reading the page's bottom-up rows through PictureRow. Short or damaged files must still give a
 * page and name the problem in DecodedPage's reason, while refusals must leave page and grey
 * untouched. Writes round-trip through the registry and, when cwebp is installed, are compared
 * byte for byte with its output.
 */
#include "formats/webp.h"

#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <cstdlib>
#include <cstring>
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

// B, G, R, A per pixel, top row first.
struct Bgra {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    // Rows are width * 4 bytes with no padding; x and y are not range-checked.
    const uint8_t* At(int x, int y) const { return &bytes[(static_cast<size_t>(y) * width + x) * 4]; }
};

Bgra Noise(int w, int h, uint32_t seed, bool alpha)
{
    // Brace initialisation fills width, height and a zeroed buffer of w * h * 4 bytes.
    Bgra img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (size_t i = 0; i < img.bytes.size(); ++i) {
        // A linear congruential step whose top byte becomes the channel value, so the same seed
        // always gives the same picture.
        seed = seed * 1664525u + 1013904223u;
        img.bytes[i] = static_cast<uint8_t>(seed >> 24);
        // With alpha, every pixel whose index is divisible by 3 gets alpha 0 and the rest keep the
        // random byte. Without alpha, every pixel is opaque.
        if (i % 4 == 3)
            img.bytes[i] = alpha ? static_cast<uint8_t>((i / 4) % 3 == 0 ? 0 : img.bytes[i]) : 255;
    }
    return img;
}

Bgra Smooth(int w, int h)
{
    Bgra img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &img.bytes[(static_cast<size_t>(y) * w + x) * 4];
            // Values wrap in the uint8_t cast: x 64 gives 256, stored as 0.
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>(255 - x * 2 - y);
            // The left half is opaque and the right half has alpha 40. For width 1, w / 2 is 0, so
            // the only pixel is translucent.
            p[3] = static_cast<uint8_t>(x < w / 2 ? 255 : 40);
        }
    return img;
}

// Lossless with `exact`, so fully transparent pixels keep their colour in the file.
std::vector<uint8_t> EncodeLossless(const Bgra& img)
{
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    config.exact = 1;
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.use_argb = 1;
    pic.width = img.width;
    pic.height = img.height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    std::vector<uint8_t> out;
    // A failed import or encode leaves out empty, which the first read test checks.
    if (WebPPictureImportBGRA(&pic, img.bytes.data(), img.width * 4) && WebPEncode(&config, &pic))
        out.assign(writer.mem, writer.mem + writer.size);
    // The picture and the writer are freed on both the success and the failure path.
    WebPPictureFree(&pic);
    WebPMemoryWriterClear(&writer);
    return out;
}

std::vector<uint8_t> EncodeLossy(const Bgra& img, float quality)
{
    uint8_t* out = nullptr;
    // WebPEncodeBGRA returns 0 on failure, which makes the vector empty.
    const size_t n = WebPEncodeBGRA(img.bytes.data(), img.width, img.height, img.width * 4, quality, &out);
    std::vector<uint8_t> file(out, out + n);
    WebPFree(out);
    return file;
}

DecodedPage Decode(const std::vector<uint8_t>& file)
{
    return test::DecodePage(DecodeWebpBuffer, file);
}

// The picture's row y (top first) of the page.
const uint8_t* PictureRow(const CDibImage& page, int y)
{
    // Page rows are stored bottom-up, so picture row 0 is page row Height - 1.
    return page.Row(page.Height() - 1 - y);
}

void Put24(std::vector<uint8_t>& f, uint32_t v)
{
    // Lowest byte first, which is how RIFF sizes and WebP header fields are stored.
    f.push_back(static_cast<uint8_t>(v));
    f.push_back(static_cast<uint8_t>(v >> 8));
    f.push_back(static_cast<uint8_t>(v >> 16));
}
void Put32(std::vector<uint8_t>& f, uint32_t v)
{
    Put24(f, v);
    f.push_back(static_cast<uint8_t>(v >> 24));
}

// The chunks of a still file that make up its picture (ALPH and VP8, or
// VP8L): what an animation frame carries.
std::vector<uint8_t> PictureChunks(const std::vector<uint8_t>& still)
{
    // Skips the leading bytes, more of them when the chunk at offset 12 is VP8X, so what remains
    // starts with the picture chunks.
    const size_t skip = std::memcmp(still.data() + 12, "VP8X", 4) == 0 ? 12 + 18 : 12;
    return {still.begin() + static_cast<long>(skip), still.end()};
}

struct AnimFrame {
    std::vector<uint8_t> still;  // a still file holding the frame's picture
    uint32_t left = 0, top = 0;  // even
    uint32_t width = 0, height = 0;
};

// An animated file assembled by hand: the encoder library alone writes no animation.
std::vector<uint8_t> Animation(uint32_t canvasW, uint32_t canvasH, const std::vector<AnimFrame>& frames)
{
    std::vector<uint8_t> body = {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
    Put32(body, 10);
    body.push_back(0x12);  // animation, alpha
    Put24(body, 0);
    Put24(body, canvasW - 1);
    Put24(body, canvasH - 1);
    body.insert(body.end(), {'A', 'N', 'I', 'M'});
    Put32(body, 6);
    Put32(body, 0xFF00FF00);  // a background colour the first frame does not show
    body.push_back(0);
    body.push_back(0);
    for (const AnimFrame& f : frames) {
        const std::vector<uint8_t> chunks = PictureChunks(f.still);
        body.insert(body.end(), {'A', 'N', 'M', 'F'});
        // The size covers the five 3-byte fields and the single byte written next (16 bytes), plus
        // the picture chunks.
        Put32(body, static_cast<uint32_t>(16 + chunks.size()));
        // Offsets are written halved, so an odd left or top would lose its low bit. Width and
        // height are stored minus one, like the canvas above.
        Put24(body, f.left / 2);
        Put24(body, f.top / 2);
        Put24(body, f.width - 1);
        Put24(body, f.height - 1);
        Put24(body, 100);
        body.push_back(0);
        body.insert(body.end(), chunks.begin(), chunks.end());
    }
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    // The RIFF size is the body's length alone; it excludes 'RIFF' and the size field itself.
    Put32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// One lossless frame filling the canvas.
std::vector<uint8_t> Animated(const std::vector<uint8_t>& still, uint32_t canvasW, uint32_t canvasH, uint32_t frameW,
                              uint32_t frameH)
{
    return Animation(canvasW, canvasH, {AnimFrame{still, 0, 0, frameW, frameH}});
}

uint8_t Over(uint8_t c, uint8_t a)
{
    // Integer compositing over white that truncates. Alpha 255 gives c, alpha 0 gives 255, and c 0
    // at alpha 128 gives 255 * 127 / 255 = 127.
    return static_cast<uint8_t>((255 * (255 - a) + c * a) / 255);
}

// What libwebp decodes (B, G, R, A, top row first) composited over white, as B, G, R.
std::vector<uint8_t> OverWhite(const uint8_t* bgra, size_t pixels)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < pixels; ++i, bgra += 4)
        for (int k = 0; k < 3; ++k)
            out.push_back(Over(bgra[k], bgra[3]));
    return out;
}

// The page's picture rows, top first, as B, G, R without padding.
std::vector<uint8_t> PagePixels(const CDibImage& page)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < page.Height(); ++y)
        out.insert(out.end(), PictureRow(page, y), PictureRow(page, y) + 3 * page.Width());
    return out;
}

}  // namespace

TEST(WebpRead, LosslessAlphaIsCompositedOverWhite)
{
    // A third of the pixels are fully transparent, so those must come out pure white.
    const Bgra img = Noise(37, 19, 11, true);
    const std::vector<uint8_t> file = EncodeLossless(img);
    ASSERT_FALSE(file.empty());
    const DecodedPage d = Decode(file);
    ASSERT_EQ(d.ok, 1) << d.reason;
    EXPECT_EQ(d.grey, 0);
    EXPECT_EQ(d.page.BitCount(), 24);
    ASSERT_EQ(d.page.Width(), 37);
    ASSERT_EQ(d.page.Height(), 19);
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 37; ++x) {
            const uint8_t* p = img.At(x, y);
            const uint8_t want[3] = {Over(p[0], p[3]), Over(p[1], p[3]), Over(p[2], p[3])};
            ASSERT_EQ(std::memcmp(PictureRow(d.page, y) + 3 * x, want, 3), 0)
                << x << "," << y << " alpha " << int(p[3]);
        }

    // Cut short: the rows decoded are composited, the rest stays as created.
    const Bgra tall = Noise(16, 64, 3, true);
    const std::vector<uint8_t> whole = EncodeLossless(tall);
    // With half the bytes, decoding stops partway, yet the call still succeeds and reports
    // "incomplete".
    const DecodedPage cut =
        Decode(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    ASSERT_EQ(cut.ok, 1) << cut.reason;
    EXPECT_EQ(cut.reason, "incomplete");
    // 48 bytes are one 16-pixel row as B, G, R. The first row must match the composited source,
    // and the last must still be zero.
    EXPECT_EQ(std::vector<uint8_t>(PictureRow(cut.page, 0), PictureRow(cut.page, 0) + 48),
              OverWhite(tall.At(0, 0), 16));
    EXPECT_EQ(std::vector<uint8_t>(PictureRow(cut.page, 63), PictureRow(cut.page, 63) + 48),
              std::vector<uint8_t>(48, 0));
}

TEST(WebpRead, LossyGivesWhatTheDecoderGivesTopRowFirst)
{
    // Smooth() is opaque on the left half and translucent on the right: the
    // file carries an alpha chunk, composited over white.
    for (auto [w, h] : {std::pair{64, 48}, {33, 17}, {1, 1}}) {
        const Bgra img = Smooth(w, h);
        const std::vector<uint8_t> file = EncodeLossy(img, 90);
        const DecodedPage d = Decode(file);
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(d.grey, 0);
        int rw = 0, rh = 0;
        // libwebp's own BGRA decode is the reference, composited by the same Over.
        uint8_t* ref = WebPDecodeBGRA(file.data(), file.size(), &rw, &rh);
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(PagePixels(d.page), OverWhite(ref, static_cast<size_t>(w) * h)) << w << "x" << h;
        WebPFree(ref);
    }
    // Opaque: the decoder's colours unchanged.
    Bgra opaque = Smooth(40, 24);
    // Forcing every alpha to 255 makes the file opaque, so the page must equal WebPDecodeBGR's
    // bytes exactly, with no compositing step.
    for (size_t i = 3; i < opaque.bytes.size(); i += 4)
        opaque.bytes[i] = 255;
    const std::vector<uint8_t> file = EncodeLossy(opaque, 90);
    const DecodedPage d = Decode(file);
    ASSERT_EQ(d.ok, 1) << d.reason;
    int rw = 0, rh = 0;
    uint8_t* ref = WebPDecodeBGR(file.data(), file.size(), &rw, &rh);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(PagePixels(d.page), std::vector<uint8_t>(ref, ref + 40 * 24 * 3));
    WebPFree(ref);
}

namespace {

// The first frame as libwebp's own animation decoder shows it (B, G, R, A on
// the canvas), composited over white.
std::vector<uint8_t> FirstFrameByAnimDecoder(const std::vector<uint8_t>& file, int& w, int& h)
{
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_BGRA;
    const WebPData data{file.data(), file.size()};
    // EXPECT_NE records a failure but carries on, so a null decoder returns an empty vector that
    // also fails the caller's comparison.
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &options);
    EXPECT_NE(dec, nullptr);
    if (!dec)
        return {};
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(dec, &info);
    w = static_cast<int>(info.canvas_width);
    h = static_cast<int>(info.canvas_height);
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    std::vector<uint8_t> out;
    // Only the first GetNext is taken. The canvas around the frame is transparent there and
    // composites to white like any other pixel.
    if (WebPAnimDecoderGetNext(dec, &canvas, &timestamp))
        out = OverWhite(canvas, static_cast<size_t>(w) * h);
    WebPAnimDecoderDelete(dec);
    return out;
}

}  // namespace

TEST(WebpRead, AnimationOpensAtItsFirstFrameOnWhite)
{
    const std::vector<uint8_t> alphaFrame = EncodeLossless(Noise(10, 6, 21, true));
    const std::vector<uint8_t> opaqueFrame = EncodeLossless(Noise(8, 8, 5, false));
    const std::vector<uint8_t> fullFrame = EncodeLossless(Noise(30, 20, 22, false));
    const std::vector<uint8_t> lossyAlpha = EncodeLossy(Smooth(12, 8), 90);
    ASSERT_EQ(std::memcmp(lossyAlpha.data() + 30, "ALPH", 4), 0) << "the lossy frame carries an alpha chunk";
    struct Case {
        const char* name;
        std::vector<AnimFrame> frames;
        int left, top, width, height;  // of the first frame
    };
    const Case cases[] = {
        {"lossless frame with alpha at (4, 6)", {{alphaFrame, 4, 6, 10, 6}, {fullFrame, 0, 0, 30, 20}}, 4, 6, 10, 6},
        {"lossy frame with an alpha chunk at (16, 2)",
         {{lossyAlpha, 16, 2, 12, 8}, {fullFrame, 0, 0, 30, 20}},
         16,
         2,
         12,
         8},
        {"opaque frame at (2, 12)", {{opaqueFrame, 2, 12, 8, 8}, {alphaFrame, 0, 0, 10, 6}}, 2, 12, 8, 8},
        {"opaque frame filling the canvas", {{fullFrame, 0, 0, 30, 20}, {opaqueFrame, 2, 2, 8, 8}}, 0, 0, 30, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a second frame that differs from the first, so a page matching the
        // first-frame decode shows that later frames were not drawn.
        const std::vector<uint8_t> file = Animation(30, 20, c.frames);
        const DecodedPage d = Decode(file);
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(d.grey, 0);
        ASSERT_EQ(d.page.Width(), 30);
        ASSERT_EQ(d.page.Height(), 20);
        int w = 0, h = 0;
        EXPECT_EQ(PagePixels(d.page), FirstFrameByAnimDecoder(file, w, h));
        // Around the frame the canvas is transparent: white.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                // Pixels inside the first frame are covered by the comparison above, so only the
                // pixels around it are checked here.
                if (x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height)
                    continue;
                const uint8_t* p = PictureRow(d.page, y) + 3 * x;
                // ANDing the three channels gives 255 only if each channel is 255.
                ASSERT_EQ(p[0] & p[1] & p[2], 255) << x << "," << y;
            }
    }

    // Cut inside the second frame: the first is whole and shows. The
    // demuxer hands out no part of a frame cut short, so a file cut inside
    // its first frame has nothing to show.
    const std::vector<uint8_t> two = Animation(30, 20, cases[0].frames);
    // Dropping half of the last frame's still-file size from the end cuts inside the second frame,
    // which is fullFrame in cases[0].
    const std::vector<uint8_t> inSecond(two.begin(), two.end() - static_cast<long>(fullFrame.size() / 2));
    const DecodedPage d = Decode(inSecond);
    ASSERT_EQ(d.ok, 1) << d.reason;
    int w = 0, h = 0;
    // The reference is the first frame of the intact file.
    EXPECT_EQ(PagePixels(d.page), FirstFrameByAnimDecoder(two, w, h));
    const std::vector<uint8_t> inFirst(two.begin(), two.begin() + 44 + 24 + static_cast<long>(alphaFrame.size() / 2));
    EXPECT_EQ(Decode(inFirst).reason, "truncated");
}

TEST(WebpRead, DamagedBodyStillGivesAPage)
{
    // The noise is opaque, so decoded bytes must equal the source with no compositing.
    const Bgra img = Noise(64, 64, 5, false);
    const std::vector<uint8_t> file = EncodeLossless(img);
    // Cut short: the top rows are decoded, the rest stays as created (zero).
    const DecodedPage cut =
        Decode(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(file.size() * 6 / 10)));
    ASSERT_EQ(cut.ok, 1) << cut.reason;
    EXPECT_EQ(cut.reason, "incomplete");
    // The intact file reports an empty reason, so the "incomplete" above comes only from the cut.
    EXPECT_EQ(Decode(file).reason, "");
    EXPECT_EQ(cut.grey, 0);
    // Only three bytes are compared, pixel 0's B, G, R, because the source's fourth byte is alpha.
    EXPECT_EQ(std::memcmp(PictureRow(cut.page, 0), img.At(0, 0), 3), 0);
    const std::vector<uint8_t> zero(64 * 3, 0);
    EXPECT_EQ(std::memcmp(PictureRow(cut.page, 63), zero.data(), zero.size()), 0);

    // Bytes overwritten in the middle.
    std::vector<uint8_t> scribbled = file;
    // 64 bytes in the middle are overwritten with values from i * 77. Only success and width are
    // required here, not the pixels.
    for (size_t i = file.size() / 2; i < file.size() / 2 + 64; ++i)
        scribbled[i] = static_cast<uint8_t>(i * 77);
    const DecodedPage bad = Decode(scribbled);
    ASSERT_EQ(bad.ok, 1) << bad.reason;
    EXPECT_EQ(bad.page.Width(), 64);

    // A lossy file cut short as well.
    const std::vector<uint8_t> lossy = EncodeLossy(Smooth(64, 64), 80);
    const DecodedPage lossyCut =
        Decode(std::vector<uint8_t>(lossy.begin(), lossy.begin() + static_cast<long>(lossy.size() * 9 / 10)));
    EXPECT_EQ(lossyCut.ok, 1) << lossyCut.reason;
    EXPECT_EQ(lossyCut.reason, "incomplete");
}

TEST(WebpRead, RefusesWhatHasNoUsableHeaderLeavingThePage)
{
    const std::vector<uint8_t> file = EncodeLossless(Noise(16, 16, 9, false));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"header cut", std::vector<uint8_t>(file.begin(), file.begin() + 20), "not a WebP"},
        {"not a WebP", std::vector<uint8_t>(file.begin() + 1, file.end()), "not a WebP"},
        {"empty", {}, "not a WebP"},
        // An animation's canvas is its page, refused before anything is allocated.
        {"canvas 20000 x 20000", Animated(file, 20000, 20000, 16, 16), kTooLargeReason},
        {"canvas 65536 x 4", Animated(file, 65536, 4, 16, 4), kTooLargeReason},
        {"animation cut before its first frame",
         [&] {
             std::vector<uint8_t> a = Animated(file, 16, 16, 16, 16);
             a.resize(12 + 18 + 14 + 10);
             return a;
         }(),
         "truncated"},
        {"animation cut inside the first frame's header",
         [&] {
             std::vector<uint8_t> a = Animated(file, 16, 16, 16, 16);
             a.resize(12 + 18 + 14 + 8 + 16 + 12);
             return a;
         }(),
         "truncated"},
        {"animation without a frame", Animation(16, 16, {}), "bad animation"},
    };
    for (const Case& c : cases) {
        // A uniform 3 by 2 page and grey 7 reveal any write made during a refusal.
        CDibImage page = Uniform(3, 2, 1, 2, 3);
        const CDibImage before = page;
        int grey = 7;
        std::string reason;
        // The fifth argument receives the refusal reason that is compared below.
        EXPECT_EQ(DecodeWebpBuffer(c.bytes.data(), c.bytes.size(), page, grey, &reason), 0) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_TRUE(SameBlock(page, before)) << c.name;
        EXPECT_EQ(grey, 7) << c.name;
    }
}

TEST(WebpRead, FilesReadThroughTheRegistry)
{
    const TempTree dir;
    const Bgra img = Noise(5, 4, 1, false);
    const std::vector<uint8_t> bytes = EncodeLossless(img);
    // The file is named .bin, so the load can succeed only by recognising the bytes, not the
    // extension.
    dir.BinaryFile("page.bin", bytes);
    CDibImage page;
    int grey = -1;
    EXPECT_EQ(LoadImageFile(dir.Path("page.bin"), page, grey), 1);
    EXPECT_EQ(grey, 0);
    // Offset 12 is pixel x 4 in picture row 3, the bottom row, compared with the opaque source's
    // B, G, R.
    EXPECT_EQ(std::memcmp(PictureRow(page, 3) + 12, img.At(4, 3), 3), 0);
    std::string reason;
    // A missing file must fail and set a non-empty reason.
    EXPECT_EQ(LoadImageFile(dir.Path("none.webp"), page, grey, &reason), 0);
    EXPECT_FALSE(reason.empty());
}

namespace {

bool HaveCwebp()
{
    // command -v exits 0 only when the program is found; all output goes to /dev/null.
    return std::system("command -v cwebp >/dev/null 2>&1") == 0;
}

// A scan-like page: smooth shading and thin dark lines.
CDibImage ShadedPage(int w, int h)
{
    CDibImage page;
    page.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Writing to row h - 1 - y keeps y as the picture's top-first row on the bottom-up
            // page.
            uint8_t* p = page.Row(h - 1 - y) + 3 * x;
            // Ink pixels lie on diagonal lines where x + 2y is a multiple of 23.
            const bool ink = (x + 2 * y) % 23 == 0;
            p[0] = static_cast<uint8_t>(ink ? 20 : 180 + (x % 50));
            p[1] = static_cast<uint8_t>(ink ? 20 : 190 + (y % 40));
            p[2] = static_cast<uint8_t>(ink ? 30 : 200 + ((x + y) % 30));
        }
    return page;
}

}  // namespace

// Quality 100 is lossless (every pixel back); lossy qualities stay within a
// mean error of 3 levels at 90 and 6 at 50 (a page of fine colour texture).
// Grey pages are written as grey colour.
TEST(WebpWrite, LosslessAtHundredLossyBelow)
{
    TempTree dir;
    const CDibImage noise = Random(37, 23, 4);
    const CDibImage shaded = ShadedPage(120, 80);
    const struct {
        const char* name;
        const CDibImage& page;
        int grey;
        int quality;
        double meanError;  // 0: exact
    } cases[] = {
        {"noise", noise, 0, 100, 0},     {"shaded", shaded, 0, 100, 0},   {"grey", shaded, 1, 100, 0},
        {"shaded 90", shaded, 0, 90, 3}, {"shaded 50", shaded, 0, 50, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDibImage copy(c.page);
        // Every case writes to the same path, replacing the previous file.
        const std::string path = dir.Path("page.webp");
        ASSERT_EQ(SaveImageFile(path, copy, c.grey, c.quality, 300), 1);
        CDibImage expected(c.page);
        // A grey save is expected to come back as the greyed page, read with grey 0.
        if (c.grey)
            expected.ToGrey();
        CDibImage back;
        int grey = -1;
        ASSERT_EQ(LoadImageFile(path, back, grey), 1);
        EXPECT_EQ(grey, 0);
        ASSERT_EQ(back.Width(), expected.Width());
        // meanError 0 asks for exact pixels; otherwise MeanDifference must stay below the limit.
        if (c.meanError == 0)
            EXPECT_TRUE(SamePixels(back, expected));
        else
            EXPECT_LT(MeanDifference(back, expected), c.meanError);
    }
}

TEST(WebpWrite, RefusesWhatWebpCannotHoldWritingNothing)
{
    TempTree dir;
    CDibImage wide;
    // 16384 pixels is one more than WebP's largest allowed side of 16383.
    ASSERT_EQ(wide.Create(16384, 1), 1);
    std::string reason;
    EXPECT_EQ(WriteWebpFile(dir.Path("wide.webp"), wide, 75, &reason), 0);
    EXPECT_FALSE(reason.empty());
    // A refused write must leave no file behind.
    EXPECT_FALSE(fs::exists(dir.Path("wide.webp")));
    CDibImage empty;
    EXPECT_EQ(WriteWebpFile(dir.Path("empty.webp"), empty, 75, &reason), 0);
    EXPECT_FALSE(fs::exists(dir.Path("empty.webp")));
}

// The writer's settings are cwebp's defaults (method 4; -lossless at 100):
// the same file from the same pixels.
TEST(WebpWrite, SameFileAsCwebpWithTheSameSettings)
{
    if (!HaveCwebp())
        GTEST_SKIP() << "cwebp (webp) not installed";
    TempTree dir;
    const CDibImage page = ShadedPage(64, 48);
    // Binary PPM header for 64 by 48 with maxval 255. The pixels follow as R, G, B, top row first.
    std::string ppm = "P6\n64 48\n255\n";
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int ch = 2; ch >= 0; --ch)
                ppm.push_back(static_cast<char>(page.Row(47 - y)[3 * x + ch]));
    {
        // The enclosing block closes the stream, so the file is complete before cwebp reads it.
        std::ofstream out(dir.Path("page.ppm"), std::ios::binary);
        out << ppm;
    }
    const struct {
        int quality;
        const char* options;
    } cases[] = {{75, "-q 75"}, {30, "-q 30"}, {100, "-lossless"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(WriteWebpFile(dir.Path("ours.webp"), page, c.quality), 1);
        // The paths are single-quoted for the shell.
        const std::string command = std::string("cwebp -quiet ") + c.options + " '" + dir.Path("page.ppm") + "' -o '" +
                                    dir.Path("theirs.webp") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream a(dir.Path("ours.webp"), std::ios::binary), b(dir.Path("theirs.webp"), std::ios::binary);
        const std::string ours((std::istreambuf_iterator<char>(a)), {}),
            theirs((std::istreambuf_iterator<char>(b)), {});
        // Sizes are compared first, so a mismatch reports both lengths rather than only a false
        // result.
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs);
    }
}
