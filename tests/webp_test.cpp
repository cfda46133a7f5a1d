#include "formats/webp.h"

#include <gtest/gtest.h>

#include <webp/decode.h>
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
#include "test_pages.h"

using namespace tintora;
using namespace tintora::test;
namespace fs = std::filesystem;

namespace {

// B, G, R, A per pixel, top row first.
struct Bgra {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* At(int x, int y) const { return &bytes[(static_cast<size_t>(y) * width + x) * 4]; }
};

Bgra Noise(int w, int h, uint32_t seed, bool alpha)
{
    Bgra img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (size_t i = 0; i < img.bytes.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        img.bytes[i] = static_cast<uint8_t>(seed >> 24);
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
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>(255 - x * 2 - y);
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
    if (WebPPictureImportBGRA(&pic, img.bytes.data(), img.width * 4) && WebPEncode(&config, &pic))
        out.assign(writer.mem, writer.mem + writer.size);
    WebPPictureFree(&pic);
    WebPMemoryWriterClear(&writer);
    return out;
}

std::vector<uint8_t> EncodeLossy(const Bgra& img, float quality)
{
    uint8_t* out = nullptr;
    const size_t n = WebPEncodeBGRA(img.bytes.data(), img.width, img.height, img.width * 4, quality, &out);
    std::vector<uint8_t> file(out, out + n);
    WebPFree(out);
    return file;
}

struct Decoded {
    int ok = 0;
    int grey = -1;
    CDibImage page;
    std::string reason;
};

Decoded Decode(const std::vector<uint8_t>& file)
{
    Decoded d;
    d.ok = DecodeWebpBuffer(file.data(), file.size(), d.page, d.grey, &d.reason);
    return d;
}

// The picture's row y (top first) of the page.
const uint8_t* PictureRow(const CDibImage& page, int y) { return page.Row(page.Height() - 1 - y); }

void Put24(std::vector<uint8_t>& f, uint32_t v)
{
    f.push_back(static_cast<uint8_t>(v));
    f.push_back(static_cast<uint8_t>(v >> 8));
    f.push_back(static_cast<uint8_t>(v >> 16));
}
void Put32(std::vector<uint8_t>& f, uint32_t v)
{
    Put24(f, v);
    f.push_back(static_cast<uint8_t>(v >> 24));
}

// An animated file around one lossless frame, assembled by hand: the
// encoder library alone writes no animation.
std::vector<uint8_t> Animated(const std::vector<uint8_t>& still, uint32_t canvasW, uint32_t canvasH, uint32_t frameW,
                              uint32_t frameH)
{
    const std::vector<uint8_t> frameChunk(still.begin() + 12, still.end());  // the VP8L chunk
    std::vector<uint8_t> body = {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
    Put32(body, 10);
    body.push_back(0x02);  // animation
    Put24(body, 0);
    Put24(body, canvasW - 1);
    Put24(body, canvasH - 1);
    body.insert(body.end(), {'A', 'N', 'I', 'M'});
    Put32(body, 6);
    Put32(body, 0xFFFFFFFF);
    body.push_back(0);
    body.push_back(0);
    body.insert(body.end(), {'A', 'N', 'M', 'F'});
    Put32(body, static_cast<uint32_t>(16 + frameChunk.size()));
    Put24(body, 0);
    Put24(body, 0);
    Put24(body, frameW - 1);
    Put24(body, frameH - 1);
    Put24(body, 100);
    body.push_back(0);
    body.insert(body.end(), frameChunk.begin(), frameChunk.end());
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    Put32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

}  // namespace

TEST(WebpRead, LosslessKeepsStoredColoursUnderAlpha)
{
    const Bgra img = Noise(37, 19, 11, true);
    const std::vector<uint8_t> file = EncodeLossless(img);
    ASSERT_FALSE(file.empty());
    const Decoded d = Decode(file);
    ASSERT_EQ(d.ok, 1) << d.reason;
    EXPECT_EQ(d.grey, 0);
    EXPECT_EQ(d.page.BitCount(), 24);
    ASSERT_EQ(d.page.Width(), 37);
    ASSERT_EQ(d.page.Height(), 19);
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(std::memcmp(PictureRow(d.page, y) + 3 * x, img.At(x, y), 3), 0)
                << x << "," << y << " alpha " << int(img.At(x, y)[3]);
}

TEST(WebpRead, LossyGivesWhatTheDecoderGivesTopRowFirst)
{
    for (auto [w, h] : {std::pair{64, 48}, {33, 17}, {1, 1}}) {
        const Bgra img = Smooth(w, h);
        const std::vector<uint8_t> file = EncodeLossy(img, 90);
        const Decoded d = Decode(file);
        ASSERT_EQ(d.ok, 1) << d.reason;
        EXPECT_EQ(d.grey, 0);
        int rw = 0, rh = 0;
        uint8_t* ref = WebPDecodeBGR(file.data(), file.size(), &rw, &rh);
        ASSERT_NE(ref, nullptr);
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(PictureRow(d.page, y), ref + static_cast<size_t>(y) * w * 3, static_cast<size_t>(w) * 3), 0)
                << w << "x" << h << " row " << y;
        WebPFree(ref);
    }
}

TEST(WebpRead, DamagedBodyStillGivesAPage)
{
    const Bgra img = Noise(64, 64, 5, false);
    const std::vector<uint8_t> file = EncodeLossless(img);
    // Cut short: the top rows are decoded, the rest stays as created (zero).
    const Decoded cut = Decode(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(file.size() * 6 / 10)));
    ASSERT_EQ(cut.ok, 1) << cut.reason;
    EXPECT_EQ(cut.grey, 0);
    EXPECT_EQ(std::memcmp(PictureRow(cut.page, 0), img.At(0, 0), 3), 0);
    const std::vector<uint8_t> zero(64 * 3, 0);
    EXPECT_EQ(std::memcmp(PictureRow(cut.page, 63), zero.data(), zero.size()), 0);

    // Bytes overwritten in the middle.
    std::vector<uint8_t> scribbled = file;
    for (size_t i = file.size() / 2; i < file.size() / 2 + 64; ++i)
        scribbled[i] = static_cast<uint8_t>(i * 77);
    const Decoded bad = Decode(scribbled);
    ASSERT_EQ(bad.ok, 1) << bad.reason;
    EXPECT_EQ(bad.page.Width(), 64);

    // A lossy file cut short as well.
    const std::vector<uint8_t> lossy = EncodeLossy(Smooth(64, 64), 80);
    const Decoded lossyCut = Decode(std::vector<uint8_t>(lossy.begin(), lossy.begin() + static_cast<long>(lossy.size() * 9 / 10)));
    EXPECT_EQ(lossyCut.ok, 1) << lossyCut.reason;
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
        // Animation is not decoded: no black page claiming success.
        {"animated", Animated(file, 16, 16, 16, 16), "unsupported WebP feature"},
        {"canvas 20000 x 20000", Animated(file, 20000, 20000, 16, 16), kTooLargeReason},
        {"canvas 65536 x 4", Animated(file, 65536, 4, 16, 4), kTooLargeReason},
    };
    for (const Case& c : cases) {
        CDibImage page = Uniform(3, 2, 1, 2, 3);
        const CDibImage before = page;
        int grey = 7;
        std::string reason;
        EXPECT_EQ(DecodeWebpBuffer(c.bytes.data(), c.bytes.size(), page, grey, &reason), 0) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_TRUE(SameBlock(page, before)) << c.name;
        EXPECT_EQ(grey, 7) << c.name;
    }
}

TEST(WebpRead, FilesReadThroughTheRegistry)
{
    char tmpl[] = "/tmp/tintora_webp_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const Bgra img = Noise(5, 4, 1, false);
    const std::vector<uint8_t> bytes = EncodeLossless(img);
    {
        std::ofstream out(dir / "page.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CDibImage page;
    int grey = -1;
    EXPECT_EQ(LoadImageFile((dir / "page.bin").string(), page, grey), 1);
    EXPECT_EQ(grey, 0);
    EXPECT_EQ(std::memcmp(PictureRow(page, 3) + 12, img.At(4, 3), 3), 0);
    std::string reason;
    EXPECT_EQ(ReadWebpFile((dir / "none.webp").string(), page, grey, &reason), 0);
    EXPECT_FALSE(reason.empty());
    fs::remove_all(dir);
}
