/*
 * Checks the rebuilding of a complete JPEG stream from an old-style layout: tables at file offsets
 * and the entropy-coded scan split into strips. LayOut encodes a picture, places each table, and
 * cuts the scan at its restart markers to make such a layout. The rebuilt stream must run from SOI
 * to EOI, contain a scan, and decode to the same pixels and grey flag as the original. Single
 * changes to a good layout must each be refused, and JpegStreamHasScan must follow the markers to
 * a scan or reject the stream.
 */
#include "formats/old_jpeg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/jpeg.h"
#include "jpeg_parts.h"
#include "test_pages.h"

namespace tintora {
namespace {

using test::EncodeJpeg;
using test::JpegParts;
using test::JpegSpec;
using test::SplitJpeg;

// The bytes of an old-style JPEG file as far as the rebuild sees them: the
// tables where the layout points and the scan as strips, cut at its restart
// markers (which such files leave out) unless `oneStrip`.
struct Laid {
    // Every offset in the layout indexes into these bytes.
    std::vector<uint8_t> file;
    OldJpegLayout layout;
};

Laid LayOut(const JpegSpec& spec, int rowsPerStrip, bool oneStrip = false)
{
    const JpegParts parts = SplitJpeg(EncodeJpeg(spec));
    Laid l;
    l.file.assign(8, 0);  // where a TIFF header would be: no piece starts at 0
    // Appends bytes to the file and returns the offset where they start.
    auto put = [&l](const std::vector<uint8_t>& bytes) {
        const uint64_t at = l.file.size();
        l.file.insert(l.file.end(), bytes.begin(), bytes.end());
        return at;
    };
    OldJpegLayout& t = l.layout;
    t.width = static_cast<uint32_t>(spec.width);
    t.height = static_cast<uint32_t>(spec.height);
    t.samples = spec.components;
    t.ycbcr = spec.components == 3;  // libjpeg's default colour stream is 4:2:0 YCbCr
    t.rowsPerStrip = static_cast<uint32_t>(rowsPerStrip);
    // Each component gets its own copy of its tables even when components share one, so the three
    // lists hold one offset per component.
    for (int c = 0; c < spec.components; ++c) {
        t.qTables.push_back(put(parts.qtables[parts.qOf[c]]));
        t.dcTables.push_back(put(parts.dc[parts.dcOf[c]]));
        t.acTables.push_back(put(parts.ac[parts.acOf[c]]));
    }
    std::vector<std::vector<uint8_t>> strips(1);
    for (size_t i = 0; i < parts.scan.size(); ++i) {
        // Masking with 0xF8 matches the restart markers 0xD0 to 0xD7 (0xD3 & 0xF8 is 0xD0), while
        // a stuffed 0xFF 0x00 stays in the data. The marker is dropped and a new strip begins.
        if (!oneStrip && parts.scan[i] == 0xFF && i + 1 < parts.scan.size() && (parts.scan[i + 1] & 0xF8) == 0xD0) {
            strips.emplace_back();
            ++i;
            continue;
        }
        strips.back().push_back(parts.scan[i]);
    }
    for (const auto& s : strips) {
        const uint64_t at = put(s);
        t.strips.push_back({at, s.size()});
    }
    return l;
}

// Decodes with the regular JPEG decoder, expecting it to return 1, and reports the grey flag
// through grey.
CDibImage Decode(const std::vector<uint8_t>& jpeg, int& grey)
{
    CDibImage page;
    EXPECT_EQ(DecodeJpegBuffer(jpeg.data(), jpeg.size(), page, grey), 1);
    return page;
}

TEST(OldJpegRebuild, GivesBackThePictureItWasCutFrom)
{
    struct Case {
        const char* name;
        JpegSpec spec;
        int rowsPerStrip;
        bool oneStrip;
        std::function<void(OldJpegLayout&)> change;
    } cases[] = {
        {"grey, one strip", {24, 16, 1, 0, 0}, 16, false, nullptr},
        {"colour 4:2:0, one strip", {32, 32, 3, 0, 0}, 32, false, nullptr},
        {"colour 4:2:0, strips of one MCU row", {40, 48, 3, 1, 0}, 16, false, nullptr},
        {"grey, strips of two MCU rows", {16, 40, 1, 2, 0}, 16, false, nullptr},
        // The interval from JPEGRestartInterval; the one strip keeps its markers.
        {"interval from the tag", {40, 48, 3, 1, 0}, 48, true, [](OldJpegLayout& t) { t.restartInterval = 3; }},
        // Subsampling belongs to three-component YCbCr only: here it would
        // make the MCU rows 32 high and the strips half of one.
        {"grey ignores YCbCr subsampling",
         {16, 40, 1, 2, 0},
         16,
         false,
         [](OldJpegLayout& t) {
             t.ycbcr = true;
             t.subV = 4;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int expectedGrey = -1;
        // The reference picture comes from decoding the original encoding directly.
        const CDibImage expected = Decode(EncodeJpeg(c.spec), expectedGrey);
        Laid l = LayOut(c.spec, c.rowsPerStrip, c.oneStrip);
        if (c.change)
            c.change(l.layout);
        std::vector<uint8_t> stream;
        ASSERT_TRUE(RebuildOldJpegStream(l.file.data(), l.file.size(), l.layout, stream));
        ASSERT_GE(stream.size(), 4u);
        // The stream must open with SOI (FF D8) and end with EOI (FF D9).
        EXPECT_EQ(stream[0], 0xFF);
        EXPECT_EQ(stream[1], 0xD8);
        EXPECT_EQ(stream[stream.size() - 2], 0xFF);
        EXPECT_EQ(stream.back(), 0xD9);
        EXPECT_TRUE(JpegStreamHasScan(stream.data(), stream.size()));
        int grey = -1;
        const CDibImage page = Decode(stream, grey);
        EXPECT_EQ(grey, expectedGrey);
        EXPECT_TRUE(test::SamePixels(page, expected));
    }
}

// Every refusal from one good layout (colour 4:2:0, a strip per MCU row),
// changed in one way each.
TEST(OldJpegRebuild, RefusesWhatItCannotRebuildSafely)
{
    const Laid good = LayOut({40, 48, 3, 1, 0}, 16);
    std::vector<uint8_t> stream;
    // The unchanged layout must rebuild, so each refusal below comes from its one change.
    ASSERT_TRUE(RebuildOldJpegStream(good.file.data(), good.file.size(), good.layout, stream));

    // A Huffman table whose 16 counts add up to 512 values, all present.
    std::vector<uint8_t> bigTable(16, 0x20);
    bigTable.resize(16 + 512, 1);

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>& file, OldJpegLayout& t)> change;
    } cases[] = {
        {"two samples", [](auto&, auto& t) { t.samples = 2; }},
        {"16 bits per sample", [](auto&, auto& t) { t.bitsPerSample = 16; }},
        {"lossless process", [](auto&, auto& t) { t.process = 14; }},
        {"wider than a JPEG frame", [](auto&, auto& t) { t.width = 65536; }},
        {"a component without its AC table", [](auto&, auto& t) { t.acTables.pop_back(); }},
        {"quantisation table past the end", [](auto& f, auto& t) { t.qTables[1] = f.size() - 63; }},
        {"table offset beyond the file", [](auto& f, auto& t) { t.dcTables[2] = f.size() + 1; }},
        {"DC counts past the end", [](auto& f, auto& t) { t.dcTables[0] = f.size() - 15; }},
        {"Huffman values past the end",
         [](auto& f, auto& t) {
             t.acTables[0] = f.size();
             f.insert(f.end(), 16, 0x08);  // 128 values, 16 of them present
             f.insert(f.end(), 16, 0x01);
         }},
        {"more than 256 Huffman values",
         [&bigTable](auto& f, auto& t) {
             t.acTables[0] = f.size();
             f.insert(f.end(), bigTable.begin(), bigTable.end());
         }},
        {"subsampling 3", [](auto&, auto& t) { t.subH = 3; }},
        {"no strips", [](auto&, auto& t) { t.strips.clear(); }},
        {"strips of half an MCU row", [](auto&, auto& t) { t.rowsPerStrip = 8; }},
        {"restart interval past 65535", [](auto&, auto& t) { t.restartInterval = 65536; }},
        {"strip past the end", [](auto& f, auto& t) { t.strips.back().count = f.size(); }},
        {"strips sharing more bytes than the file has",
         [](auto& f, auto& t) {
             // Each strip fits on its own, but together they claim more bytes than the file holds.
             for (OldJpegStrip& s : t.strips)
                 s = {8, f.size() / 2};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh copies, so changes never accumulate.
        std::vector<uint8_t> file = good.file;
        OldJpegLayout layout = good.layout;
        c.change(file, layout);
        EXPECT_FALSE(RebuildOldJpegStream(file.data(), file.size(), layout, stream));
    }
}

TEST(JpegStreamHasScan, FollowsTheMarkersToTheScan)
{
    const std::vector<uint8_t> jpeg = EncodeJpeg({16, 16, 1, 0, 0});
    size_t sos = 0;
    // Finds the SOS marker (FF DA), so the cuts below land just before or after it.
    while (!(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA))
        ++sos;
    // The encoded stream starts FF D8 FF and a marker code. Copying from offset 3 puts extra 0xFF
    // fill bytes in front of that code.
    std::vector<uint8_t> filled = {0xFF, 0xD8, 0xFF, 0xFF, 0xFF};  // fill bytes before a marker
    filled.insert(filled.end(), jpeg.begin() + 3, jpeg.end());
    // The APP0 segment declares 0xFFF0 bytes, more than the bytes that follow.
    std::vector<uint8_t> overlong = {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xF0, 0, 0};
    overlong.insert(overlong.end(), jpeg.begin() + 2, jpeg.end());  // the scan lies inside the segment
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool scan;
    } cases[] = {
        {"whole stream", jpeg, true},
        {"cut just after the scan marker", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + sos + 4), true},
        {"cut before the scan marker", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + sos), false},
        {"fill bytes", filled, true},
        {"start and end only", {0xFF, 0xD8, 0xFF, 0xD9}, false},
        {"no start marker", std::vector<uint8_t>(jpeg.begin() + 2, jpeg.end()), false},
        {"a segment reaching past the end", overlong, false},
        {"bytes between segments", {0xFF, 0xD8, 0x00, 0xFF, 0xDA, 0x00, 0x08}, false},
        {"three bytes", {0xFF, 0xD8, 0xFF}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JpegStreamHasScan(c.bytes.data(), c.bytes.size()), c.scan) << c.name;
}

}  // namespace
}  // namespace tintora
