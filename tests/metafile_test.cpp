#include "formats/metafile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/format_registry.h"
#include "temp_folder_test.h"
#include "test_pages.h"

using namespace tintora;
using namespace tintora::test;
namespace fs = std::filesystem;

namespace {

void Put16(std::vector<uint8_t>& v, int x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, int64_t x)
{
    Put16(v, static_cast<int>(x & 0xFFFF));
    Put16(v, static_cast<int>((x >> 16) & 0xFFFF));
}

// One WMF record: size in words, function, 16-bit parameters.
void WmfRecord(std::vector<uint8_t>& v, int function, std::initializer_list<int> params)
{
    Put32(v, 3 + static_cast<int64_t>(params.size()));
    Put16(v, function);
    for (int p : params)
        Put16(v, p);
}

// A WMF drawing red rectangles (no outline) over the top-left and the
// bottom-right quarters of a window of `w` x `h` logical units; `inch` units
// per inch. `placeable` adds the 22-byte header that gives the picture its size.
std::vector<uint8_t> RectangleWmf(int w, int h, int inch, bool placeable = true)
{
    std::vector<uint8_t> records;
    WmfRecord(records, 0x020B, {0, 0});                  // SETWINDOWORG y, x
    WmfRecord(records, 0x020C, {h, w});                  // SETWINDOWEXT y, x
    WmfRecord(records, 0x02FC, {0, 0x00FF, 0x0000, 0});  // CREATEBRUSHINDIRECT solid red
    WmfRecord(records, 0x012D, {0});                     // SELECTOBJECT
    WmfRecord(records, 0x02FA, {5, 0, 0, 0, 0});         // CREATEPENINDIRECT PS_NULL
    WmfRecord(records, 0x012D, {1});                     // SELECTOBJECT
    WmfRecord(records, 0x041B, {h / 2, w / 2, 0, 0});    // RECTANGLE bottom, right, top, left
    WmfRecord(records, 0x041B, {h, w, h / 2, w / 2});
    WmfRecord(records, 0x0000, {});  // EOF

    std::vector<uint8_t> f;
    if (placeable) {
        Put32(f, 0x9AC6CDD7);
        Put16(f, 0);
        for (int x : {0, 0, w, h})
            Put16(f, x);
        Put16(f, inch);
        Put32(f, 0);
        int sum = 0;
        for (size_t i = 0; i < f.size(); i += 2)
            sum ^= f[i] | f[i + 1] << 8;
        Put16(f, sum);
    }
    Put16(f, 1);  // in memory
    Put16(f, 9);  // header words
    Put16(f, 0x0300);
    Put32(f, static_cast<int64_t>((18 + records.size()) / 2));
    Put16(f, 2);  // objects
    Put32(f, 8);  // largest record
    Put16(f, 0);
    f.insert(f.end(), records.begin(), records.end());
    return f;
}

// An EMF whose frame is `frameW` x `frameH` hundredths of a millimetre on a
// 96 DPI reference device, with a red rectangle (no outline) over the top-left quarter.
std::vector<uint8_t> RectangleEmf(int frameW, int frameH)
{
    const int pxW = static_cast<int>(int64_t{frameW} * 96 / 2540), pxH = static_cast<int>(int64_t{frameH} * 96 / 2540);
    std::vector<uint8_t> r;
    auto record = [&r](int type, std::initializer_list<int64_t> params) {
        Put32(r, type);
        Put32(r, 8 + 4 * static_cast<int64_t>(params.size()));
        for (int64_t p : params)
            Put32(r, p);
    };
    record(39, {1, 0, 0x000000FF, 0});     // EMR_CREATEBRUSHINDIRECT solid red
    record(37, {1});                       // EMR_SELECTOBJECT
    record(37, {0x80000008});              // EMR_SELECTOBJECT NULL_PEN
    record(43, {0, 0, pxW / 2, pxH / 2});  // EMR_RECTANGLE
    record(14, {0, 16, 20});               // EMR_EOF

    std::vector<uint8_t> f;
    Put32(f, 1);
    Put32(f, 88);
    for (int64_t x : {0, 0, pxW - 1, pxH - 1})  // bounds
        Put32(f, x);
    for (int64_t x : {0, 0, frameW, frameH})  // frame
        Put32(f, x);
    Put32(f, 0x464D4520);
    Put32(f, 0x10000);
    Put32(f, static_cast<int64_t>(88 + r.size()));
    Put32(f, 6);
    Put16(f, 2);
    Put16(f, 0);
    Put32(f, 0);  // description
    Put32(f, 0);
    Put32(f, 0);  // palette entries
    Put32(f, pxW);
    Put32(f, pxH);
    Put32(f, frameW / 100);
    Put32(f, frameH / 100);
    f.insert(f.end(), r.begin(), r.end());
    return f;
}

// How many pixels of a region have the colour.
int Count(const CDibImage& page, int x0, int y0, int x1, int y1, uint32_t colour)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += PixelAt(page, x, y) == colour;
    return n;
}

class MetafileFiles : public test::TempFolderTest {};

TEST_F(MetafileFiles, PlaceableWmfDrawsAtNinetySixDpiOntoWhite)
{
    // 2 x 1 inches at 1440 units per inch: 192 x 96 pixels.
    const std::vector<uint8_t> wmf = RectangleWmf(2880, 1440, 1440);
    CDibImage page;
    int grey = 5;
    std::string reason;
    ASSERT_EQ(DecodeMetafileBuffer(wmf.data(), wmf.size(), page, grey, &reason), 1) << reason;
    EXPECT_EQ(grey, 0);
    ASSERT_EQ(page.Width(), 192);
    ASSERT_EQ(page.Height(), 96);
    // The drawn quarters are red, the others white; edges may be anti-aliased.
    EXPECT_EQ(Count(page, 2, 2, 94, 46, 0xFF0000), 92 * 44);
    EXPECT_EQ(Count(page, 98, 50, 190, 94, 0xFF0000), 92 * 44);
    EXPECT_EQ(Count(page, 98, 0, 192, 46, 0xFFFFFF), 94 * 46);
    EXPECT_EQ(Count(page, 0, 50, 94, 96, 0xFFFFFF), 94 * 46);

    // Through the file reader and the registry (the key sniffs as a metafile).
    const std::string path = tree_.BinaryFile("picture.bin", wmf);
    CDibImage loaded;
    grey = 5;
    ASSERT_EQ(LoadImageFile(path, loaded, grey), 1);
    EXPECT_EQ(grey, 0);
    EXPECT_TRUE(SamePixels(loaded, page));
}

TEST_F(MetafileFiles, HeaderFieldsTheRecordsContradictAreNotTrusted)
{
    // libwmf sizes a buffer from the header's largest-record field; a file
    // claiming 2^30 words must neither allocate that nor fail to draw.
    std::vector<uint8_t> wmf = RectangleWmf(1440, 1440, 1440);
    WriteLe32(&wmf[22 + 12], 0x40000000);
    WriteLe32(&wmf[22 + 6], 0x7FFFFFFF);
    CDibImage page;
    int grey = 0;
    std::string reason;
    ASSERT_EQ(DecodeMetafileBuffer(wmf.data(), wmf.size(), page, grey, &reason), 1) << reason;
    EXPECT_EQ(PixelAt(page, 10, 10), 0xFF0000u);
    EXPECT_EQ(PixelAt(page, 90, 10), 0xFFFFFFu);

    // libemf2svg reads the header's description wherever its offset points.
    for (uint32_t count : {0u, 1000u}) {
        std::vector<uint8_t> emf = RectangleEmf(2540, 2540);
        WriteLe32(&emf[60], count);
        WriteLe32(&emf[64], 0x6C);
        ASSERT_EQ(DecodeMetafileBuffer(emf.data(), emf.size(), page, grey, &reason), 1) << reason;
        EXPECT_EQ(PixelAt(page, 10, 10), 0xFF0000u);
    }
}

TEST_F(MetafileFiles, PictureSizeFollowsTheHeader)
{
    struct Case {
        int w, h, inch, cx, cy;
    } cases[] = {
        {1000, 500, 1440, 67, 33},  // 1763.9 x 881.9 hundredths of a mm
        {96, 96, 96, 96, 96},
        {2540, 254, 2540, 96, 10},
        {300, 300, 72, 400, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.inch);
        const std::vector<uint8_t> wmf = RectangleWmf(c.w, c.h, c.inch);
        CDibImage page;
        int grey = 0;
        ASSERT_EQ(DecodeMetafileBuffer(wmf.data(), wmf.size(), page, grey), 1);
        EXPECT_EQ(page.Width(), c.cx);
        EXPECT_EQ(page.Height(), c.cy);
    }
}

TEST_F(MetafileFiles, EmfWithAnA4FrameIsA4AtNinetySixDpi)
{
    const std::vector<uint8_t> emf = RectangleEmf(21000, 29700);
    const std::string path = tree_.BinaryFile("a4.emf", emf);
    CDibImage page;
    int grey = 5;
    std::string reason;
    ASSERT_EQ(LoadImageFile(path, page, grey, &reason), 1) << reason;
    EXPECT_EQ(grey, 0);
    ASSERT_EQ(page.Width(), 794);
    ASSERT_EQ(page.Height(), 1123);
    EXPECT_EQ(Count(page, 10, 10, 380, 540, 0xFF0000), 370 * 530);
    EXPECT_EQ(Count(page, 410, 0, 794, 1123, 0xFFFFFF), 384 * 1123);
    EXPECT_EQ(Count(page, 0, 580, 794, 1123, 0xFFFFFF), 794 * 543);

    // The extension routes an EMF, which has no key the registry sniffs.
    CDibImage loaded;
    ASSERT_EQ(LoadImageFile(path, loaded, grey), 1);
    EXPECT_TRUE(SamePixels(loaded, page));
}

TEST_F(MetafileFiles, WhatCannotBeDrawnFails)
{
    std::vector<uint8_t> wmf = RectangleWmf(1440, 1440, 1440);
    std::vector<uint8_t> emf = RectangleEmf(2540, 2540);
    auto patched = [](std::vector<uint8_t> v, size_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            v[at++] = b;
        return v;
    };
    std::vector<uint8_t> tailless = wmf;
    tailless.resize(tailless.size() - 6);                                 // no EOF record
    std::vector<uint8_t> overrun = patched(wmf, 40, {0xFF, 0xFF, 0, 0});  // first record runs past the end
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"WMF without the placeable header", RectangleWmf(1440, 1440, 1440, false)},
        {"WMF with zero units per inch", patched(wmf, 14, {0, 0})},
        {"WMF of zero width", patched(wmf, 10, {0, 0})},
        {"WMF without its EOF record", tailless},
        {"WMF record past the end", overrun},
        {"WMF header only", std::vector<uint8_t>(wmf.begin(), wmf.begin() + 40)},
        {"EMF with an empty frame", RectangleEmf(0, 2540)},
        {"EMF frame too large for a page", RectangleEmf(2000000, 2000000)},
        {"EMF without signature", patched(emf, 40, {'X'})},
        {"EMF record of size 0", patched(emf, 92, {0, 0, 0, 0})},
        {"EMF cut inside a record", std::vector<uint8_t>(emf.begin(), emf.end() - 30)},
        {"garbage", std::vector<uint8_t>(300, 0x41)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDibImage page = Uniform(2, 2, 1, 2, 3);
        int grey = 5;
        std::string reason;
        EXPECT_EQ(DecodeMetafileBuffer(c.bytes.data(), c.bytes.size(), page, grey, &reason), 0);
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(grey, 5);
        EXPECT_EQ(PixelAt(page, 0, 0), 0x030201u);
    }
    CDibImage page;
    int grey = 0;
    EXPECT_EQ(LoadImageFile(Path("missing.wmf"), page, grey), 0);
}

}  // namespace
