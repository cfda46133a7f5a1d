/*
 * Checks the JPEG writer, the full and reduced decoders and the header scan from formats/jpeg.h
 * against streams made directly with libjpeg. Fixtures come from Encode, which turns pixel samples
 * into a stream, and from splicing helpers that insert segments after SOI or APP0. TiffBuilder
 * assembles Exif directories byte by byte for the header scan. ParseMarkers and ScanStarts read
 * written files back so the tests can check the JFIF header, the frame type and the progression
 * script. The reuse tests open a ScopedPageBlockReuse and plant filled memory through KeepMapping,
 * then compare the results with those from fresh memory.
 */
#include "formats/jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "file_bytes.h"
#include "formats/format_registry.h"
#include "image/limits.h"
#include "temp_folder_test.h"
#include "test_pages.h"

using namespace tintora;
using namespace tintora::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// ---- fixtures made with libjpeg itself ----

struct Encoding {
    // The defaults give a 16x16 RGB picture stored as YCbCr at quality 95, baseline, with no
    // APP14.
    int width = 16;
    int height = 16;
    int components = 3;  // samples per input pixel
    // input is the colour space of the samples passed in, and stored is the one libjpeg converts
    // to and writes; stored JCS_RGB with JCS_RGB input skips the colour transform.
    J_COLOR_SPACE input = JCS_RGB;
    J_COLOR_SPACE stored = JCS_YCbCr;
    int quality = 95;
    bool progressive = false;
    bool adobe = false;  // write libjpeg's APP14 (only meaningful for 4 components)
};

// Encodes `pixels` (interleaved samples, top row first) as a JPEG stream in memory.
Bytes Encode(const Encoding& e, const Bytes& pixels)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = static_cast<JDIMENSION>(e.width);
    c.image_height = static_cast<JDIMENSION>(e.height);
    c.input_components = e.components;
    c.in_color_space = e.input;
    // in_color_space must be set before jpeg_set_defaults, because the defaults are derived from
    // it.
    jpeg_set_defaults(&c);
    // Choosing the colour space rebuilds the component list with default sampling, so the sampling
    // and Adobe settings below must come after it.
    jpeg_set_colorspace(&c, e.stored);
    jpeg_set_quality(&c, e.quality, TRUE);
    // Every component at 1x1 means no chroma subsampling, which the exact flat-block and CMYK
    // checks depend on.
    for (int i = 0; i < c.num_components; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    // This overrides the Adobe marker choice that jpeg_set_colorspace made for the stored space.
    c.write_Adobe_marker = e.adobe ? TRUE : FALSE;
    // The progression script depends on the component count, so it is chosen only once the colour
    // space is final.
    if (e.progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // pixels must hold at least width × components × height samples; rows go to libjpeg one at a
    // time.
    const size_t stride = static_cast<size_t>(e.width) * e.components;
    for (int y = 0; y < e.height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + stride * y);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // The jpeg_mem_dest buffer is complete only after jpeg_finish_compress, and it is freed with
    // free once copied.
    Bytes file(out, out + outSize);
    std::free(out);
    jpeg_destroy_compress(&c);
    return file;
}

// A smooth colour picture with distinct channels, as RGB samples.
Bytes SmoothRgb(int w, int h)
{
    Bytes p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The three channels change along different axes; for example x 10, y 20 gives 80,
            // 140, 130. static_cast keeps only the low eight bits, so wide pages repeat in bands.
            p.push_back(static_cast<uint8_t>(40 + 4 * x));
            p.push_back(static_cast<uint8_t>(200 - 3 * y));
            p.push_back(static_cast<uint8_t>(90 + 2 * x + y));
        }
    return p;
}

// The same picture as a page (B, G, R), smooth enough for small coding errors.
CDibImage SmoothPage(int w, int h)
{
    // Built from SmoothRgb, so a page and an Encode-made stream of the same size hold the same
    // picture.
    const Bytes rgb = SmoothRgb(w, h);
    CDibImage page;
    page.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &rgb[3 * (static_cast<size_t>(y) * w + x)];
            // Picture row y goes to page row h-1-y, so the page block holds its bottom row first,
            // and the samples are stored as B, G, R.
            uint8_t* d = page.Row(h - 1 - y) + 3 * x;
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    return page;
}

// Repeats one sample of any length w×h times, so the sample's size sets the component count;
// Filled(16, 8, {0, 0, 0, 255}) gives 512 bytes of CMYK.
Bytes Filled(int w, int h, std::initializer_list<uint8_t> sample)
{
    Bytes p;
    for (int i = 0; i < w * h; ++i)
        p.insert(p.end(), sample);
    return p;
}

// ---- segment splicing ----

Bytes Segment(uint8_t marker, const Bytes& body)
{
    Bytes s(body.size() + 4);
    s[0] = 0xFF;
    s[1] = marker;
    // The big-endian length counts its own two bytes and the body, but not the marker, so a 3-byte
    // body gives 5.
    s[2] = static_cast<uint8_t>((body.size() + 2) >> 8);
    s[3] = static_cast<uint8_t>(body.size() + 2);
    std::copy(body.begin(), body.end(), s.begin() + 4);
    return s;
}

// Offset just past SOI and, when there is one, the APP0 segment that follows it.
size_t AfterApp0(const Bytes& f)
{
    // The APP0 length counts from its own field, so the segment ends at 4 plus that length; a
    // length of 16 gives 20.
    if (f.size() > 6 && f[2] == 0xFF && f[3] == 0xE0)
        return 4 + (static_cast<size_t>(f[4]) << 8 | f[5]);
    return 2;
}

Bytes Insert(Bytes f, size_t at, const Bytes& what)
{
    // f is taken by value, so the caller's stream stays as it was.
    f.insert(f.begin() + static_cast<std::ptrdiff_t>(at), what.begin(), what.end());
    return f;
}

// ---- EXIF ----

struct Entry {
    uint16_t tag;
    uint16_t format;
    uint32_t count;
    uint32_t value;  // inline: 16-bit formats use the first two bytes
};

constexpr uint16_t kOrientation = 0x0112;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

class TiffBuilder {
public:
    // The header is the byte-order mark, 42 and offset 8 for the first directory, which is exactly
    // where the first AddDirectory writes. Every offset counts from the start of this header.
    explicit TiffBuilder(bool little) : little_(little)
    {
        bytes_ = little ? Bytes{'I', 'I'} : Bytes{'M', 'M'};
        Put16(42);
        Put32(8);
    }

    // Appends a directory whose link is `link`, or 0 (see LinkToNext).
    size_t AddDirectory(const std::vector<Entry>& entries, int64_t link = -1)
    {
        // The returned offset lets tests patch entries with Set32; the value of entry i lies at
        // offset + 2 + 12·i + 8.
        const size_t at = bytes_.size();
        Put16(static_cast<uint16_t>(entries.size()));
        for (const Entry& e : entries) {
            Put16(e.tag);
            Put16(e.format);
            Put32(e.count);
            // Formats 3 and 8 are 16-bit, so the value fills the first two bytes of its four-byte
            // field in the builder's byte order.
            if (e.format == kShort || e.format == 8) {
                Put16(static_cast<uint16_t>(e.value));
                Put16(0);
            } else {
                Put32(e.value);
            }
        }
        Put32(link >= 0 ? static_cast<uint32_t>(link) : 0);
        // The link position is recorded even when an explicit link was given, so a later
        // LinkToNext always rewrites the most recent directory.
        pendingLink_ = bytes_.size() - 4;
        return at;
    }

    // Points the last directory's link at the end of the data (the next directory to be added).
    void LinkToNext() { Set32(pendingLink_, static_cast<uint32_t>(bytes_.size())); }

    void Set32(size_t at, uint32_t v)
    {
        // Writes v in the builder's byte order at an earlier offset; at most 4 bytes before the
        // end.
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<uint8_t>(little_ ? v >> (8 * i) : v >> (24 - 8 * i));
    }
    void Append(const Bytes& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    size_t Size() const { return bytes_.size(); }

    Bytes App1() const
    {
        // The six-byte prefix puts the TIFF header at byte 10 of the returned segment (2 marker, 2
        // length, 6 prefix); the tests' index edits rely on this.
        Bytes body = {'E', 'x', 'i', 'f', 0, 0};
        body.insert(body.end(), bytes_.begin(), bytes_.end());
        return Segment(0xE1, body);
    }

private:
    void Put16(uint16_t v)
    {
        if (little_)
            bytes_.insert(bytes_.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
        else
            bytes_.insert(bytes_.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    }
    void Put32(uint32_t v)
    {
        bytes_.resize(bytes_.size() + 4);
        Set32(bytes_.size() - 4, v);
    }

    bool little_;
    Bytes bytes_;
    size_t pendingLink_ = 0;
};

Bytes OrientationApp1(int orientation, bool little = true)
{
    TiffBuilder t(little);
    // One entry precedes the orientation, so the scan has to step over it to find the orientation.
    t.AddDirectory({{0x010F, 2, 1, 0}, {kOrientation, kShort, 1, static_cast<uint32_t>(orientation)}});
    return t.App1();
}

// A minimal stream for the header scan: SOI, the segments, SOS.
Bytes HeaderOnly(const std::vector<Bytes>& segments)
{
    Bytes f = {0xFF, 0xD8};
    for (const Bytes& s : segments)
        f.insert(f.end(), s.begin(), s.end());
    // The header scan needs no entropy data, so the stream ends at this one-component scan header,
    // with no EOI.
    const Bytes sos = Segment(0xDA, {1, 1, 0, 0, 63, 0});
    f.insert(f.end(), sos.begin(), sos.end());
    return f;
}

int ScannedOrientation(const Bytes& f)
{
    return ScanJpegHeader(f.data(), f.size()).orientation;
}

// ---- reading the written structure back ----

struct Parsed {
    std::vector<std::pair<uint8_t, Bytes>> segments;  // marker, body (SOS: header only)
    // Returns the first segment with the marker, or nullptr; the pointer is valid only while this
    // Parsed lives.
    const Bytes* Find(uint8_t marker) const
    {
        for (const auto& s : segments)
            if (s.first == marker)
                return &s.second;
        return nullptr;
    }
};

Parsed ParseMarkers(const Bytes& f)
{
    Parsed p;
    size_t pos = 2;
    // The walk starts after SOI and stops at EOI, at the end of the data, or at any byte that is
    // not FF, so fill bytes end it too.
    while (pos + 4 <= f.size() && f[pos] == 0xFF) {
        const uint8_t m = f[pos + 1];
        if (m == 0xD9)
            break;
        const size_t len = static_cast<size_t>(f[pos + 2]) << 8 | f[pos + 3];
        p.segments.push_back({m, Bytes(f.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                       f.begin() + static_cast<std::ptrdiff_t>(pos + 2 + len))});
        pos += 2 + len;
        // Stuffed FF 00 pairs and restart markers D0–D7 belong to the data, and the first other
        // marker ends it. This lists every scan of a progressive file.
        if (m == 0xDA)  // skip the entropy-coded data up to the next marker
            while (pos + 1 < f.size() &&
                   !(f[pos] == 0xFF && f[pos + 1] != 0 && (f[pos + 1] < 0xD0 || f[pos + 1] > 0xD7)))
                ++pos;
    }
    return p;
}

// Offsets of every SOS marker (entropy-coded data never holds FF DA).
std::vector<size_t> ScanStarts(const Bytes& f)
{
    std::vector<size_t> at;
    for (size_t i = 2; i + 1 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == 0xDA)
            at.push_back(i);
    return at;
}

// TempFolderTest supplies Path and tree_, the folder whose entries the writer tests count.
class Jpeg : public test::TempFolderTest {};

CDibImage Decode(const Bytes& f, int* grey = nullptr)
{
    CDibImage page;
    int g = -1;
    // This is a non-fatal check, since ASSERT cannot return a value from here; the caller's later
    // checks fail on the page instead.
    EXPECT_EQ(DecodeJpegBuffer(f.data(), f.size(), page, g), 1);
    if (grey)
        *grey = g;
    return page;
}

}  // namespace

// ---------------------------------------------------------------------------
// Writer and round trips

TEST_F(Jpeg, RoundTripKeepsThePictureAndWritesProgressiveJfif)
{
    struct Case {
        int grey;
        int dpi;
        int components;
    };
    const CDibImage source = SmoothPage(37, 23);  // odd sizes: partial blocks and row padding
    // A colour page at 300 dpi and a grey one at 600 dpi, each with the component count its frame
    // should carry.
    for (const Case c : {Case{0, 300, 3}, Case{1, 600, 1}}) {
        SCOPED_TRACE(c.grey);
        const std::string path = Path("page.jpg");
        ASSERT_EQ(WriteJpegFile(path, source, 95, c.grey, c.dpi), 1);
        const Bytes file = ReadBytes(path);
        int grey = -1;
        const CDibImage back = Decode(file, &grey);
        ASSERT_EQ(back.Width(), 37);
        ASSERT_EQ(back.Height(), 23);
        EXPECT_EQ(grey, c.grey);

        CDibImage expected = source;
        if (c.grey) {
            // libjpeg's own luminance: Y = 0.299 R + 0.587 G + 0.114 B.
            for (int y = 0; y < expected.Height(); ++y)
                for (int x = 0; x < expected.Width(); ++x) {
                    uint8_t* p = expected.Row(y) + 3 * x;
                    // p holds B, G, R, so p[2] is red, and +500 rounds the result; B = G = R = 100
                    // gives 100.
                    const int v = (299 * p[2] + 587 * p[1] + 114 * p[0] + 500) / 1000;
                    p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
                }
            for (int y = 0; y < back.Height(); ++y)
                for (int x = 0; x < back.Width(); ++x) {
                    const uint8_t* p = back.Row(y) + 3 * x;
                    ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
                }
        }
        // Top row first: a page read upside down would differ by far more.
        EXPECT_LE(MaxDifference(back, expected), 12);

        const Parsed parsed = ParseMarkers(file);
        ASSERT_FALSE(parsed.segments.empty());
        const Bytes& app0 = parsed.segments[0].second;
        ASSERT_EQ(parsed.segments[0].first, 0xE0);
        ASSERT_GE(app0.size(), 14u);
        EXPECT_EQ(std::memcmp(app0.data(), "JFIF\0", 5), 0);
        EXPECT_EQ(app0[5], 1);  // version 1.01
        EXPECT_EQ(app0[6], 1);
        EXPECT_EQ(app0[7], 1);  // dots per inch
        EXPECT_EQ(app0[8] << 8 | app0[9], c.dpi);
        EXPECT_EQ(app0[10] << 8 | app0[11], c.dpi);
        EXPECT_EQ(app0[12], 0);  // no thumbnail
        EXPECT_EQ(app0[13], 0);

        // Both cases must come out progressive: SOF2 present and SOF0 absent.
        EXPECT_EQ(parsed.Find(0xC0), nullptr);
        const Bytes* sof = parsed.Find(0xC2);
        ASSERT_NE(sof, nullptr);
        ASSERT_EQ((*sof)[5], c.components);
        // Component k's sampling byte sits at 7 + 3k. For colour, 0x22 gives luminance 2x2 while
        // both chroma components stay 1x1.
        EXPECT_EQ((*sof)[7], c.grey ? 0x11 : 0x22);  // luminance sampling
        if (!c.grey) {
            EXPECT_EQ((*sof)[10], 0x11);
            EXPECT_EQ((*sof)[13], 0x11);
        }
    }
}

TEST_F(Jpeg, WriterUsesTheStandardProgressionScript)
{
    // (components in the scan, Ss, Se, Ah, Al) of libjpeg's standard script.
    using Scan = std::array<int, 5>;
    const std::vector<Scan> colour = {{3, 0, 0, 0, 1},  {1, 1, 5, 0, 2},  {1, 1, 63, 0, 1}, {1, 1, 63, 0, 1},
                                      {1, 6, 63, 0, 2}, {1, 1, 63, 2, 1}, {3, 0, 0, 1, 0},  {1, 1, 63, 1, 0},
                                      {1, 1, 63, 1, 0}, {1, 1, 63, 1, 0}};
    const std::vector<int> colourIds = {0, 1, 3, 2, 1, 1, 0, 3, 2, 1};  // component id of one-component scans
    const std::vector<Scan> grey = {{1, 0, 0, 0, 1},  {1, 1, 5, 0, 2}, {1, 6, 63, 0, 2},
                                    {1, 1, 63, 2, 1}, {1, 0, 0, 1, 0}, {1, 1, 63, 1, 0}};
    const CDibImage source = Random(40, 40, 7);
    for (int g : {0, 1}) {
        SCOPED_TRACE(g);
        // Quality 70 at 96 dpi; only the scan headers are examined.
        ASSERT_EQ(WriteJpegFile(Path("p.jpg"), source, 70, g, 96), 1);
        std::vector<Scan> scans;
        std::vector<int> ids;
        for (const auto& [marker, body] : ParseMarkers(ReadBytes(Path("p.jpg"))).segments) {
            if (marker != 0xDA)
                continue;
            // An SOS body is the component count, two bytes per component, then Ss, Se and a byte
            // holding Ah in the high nibble and Al in the low.
            const int n = body[0];
            const size_t tail = 1 + 2 * static_cast<size_t>(n);
            scans.push_back({n, body[tail], body[tail + 1], body[tail + 2] >> 4, body[tail + 2] & 15});
            // Multi-component scans record 0, as colourIds shows for the two DC scans.
            ids.push_back(n == 1 ? body[1] : 0);
        }
        EXPECT_EQ(scans, g ? grey : colour);
        if (!g) {
            EXPECT_EQ(ids, colourIds);
        }  // Cr (id 3) is sent before Cb (id 2)
    }
}

TEST_F(Jpeg, QualityIsBroughtIntoRange)
{
    const CDibImage source = Random(24, 24, 3);
    struct Case {
        int given;
        int same;
    };
    // Out-of-range qualities must give files byte-identical to the nearest limit: below 1 acts as
    // 1, and above 100 acts as 100.
    for (const Case c : {Case{0, 1}, Case{-20, 1}, Case{101, 100}, Case{1000, 100}}) {
        ASSERT_EQ(WriteJpegFile(Path("a.jpg"), source, c.given, 0, 96), 1);
        ASSERT_EQ(WriteJpegFile(Path("b.jpg"), source, c.same, 0, 96), 1);
        EXPECT_EQ(ReadBytes(Path("a.jpg")), ReadBytes(Path("b.jpg"))) << c.given;
    }
    // And the quality is really used.
    ASSERT_EQ(WriteJpegFile(Path("a.jpg"), source, 10, 0, 96), 1);
    ASSERT_EQ(WriteJpegFile(Path("b.jpg"), source, 90, 0, 96), 1);
    EXPECT_LT(ReadBytes(Path("a.jpg")).size(), ReadBytes(Path("b.jpg")).size());
}

TEST_F(Jpeg, DensityOutsideSixteenBitsIsPinned)
{
    const CDibImage source = Uniform(8, 8, 10, 20, 30);
    struct Case {
        int dpi;
        int stored;
    };
    // Densities are clamped to 0..65535 before they go into the two 16-bit JFIF fields; -1 gives 0
    // and 70000 gives 65535.
    for (const Case c : {Case{0, 0}, Case{72, 72}, Case{65535, 65535}, Case{70000, 65535}, Case{-1, 0}}) {
        ASSERT_EQ(WriteJpegFile(Path("d.jpg"), source, 70, 0, c.dpi), 1);
        const Bytes app0 = ParseMarkers(ReadBytes(Path("d.jpg"))).segments.at(0).second;
        EXPECT_EQ(app0[8] << 8 | app0[9], c.stored) << c.dpi;
        EXPECT_EQ(app0[10] << 8 | app0[11], c.stored) << c.dpi;
    }
}

TEST_F(Jpeg, WriterRefusesWithoutLeavingFiles)
{
    CDibImage empty;
    // An empty page and an 8-bit page are refused outright. A path in a missing folder fails on
    // opening and fills reason. The folder staying empty shows that no partial or temporary file
    // is left behind.
    EXPECT_EQ(WriteJpegFile(Path("e.jpg"), empty, 70, 0, 96), 0);
    EXPECT_EQ(WriteJpegFile(Path("EightBit.jpg"), EightBitPage(), 70, 0, 96), 0);
    std::string reason;
    EXPECT_EQ(WriteJpegFile(Path("missing/x.jpg"), Gradient(8, 8), 70, 0, 96, &reason), 0);
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(fs::is_empty(tree_.Root()));
}

TEST_F(Jpeg, CodecFailureKeepsTheOldFile)
{
    // A page wider than JPEG allows (65500): libjpeg gives up when compression starts.
    CDibImage wide = Uniform(65535, 1, 1, 2, 3);
    // The page block really exists, so the failure must come from libjpeg and not from a missing
    // page.
    ASSERT_TRUE(wide.HasBlock());
    const Bytes old(3000, 'o');
    WriteBytes(Path("page.jpg"), old);
    std::string reason;
    EXPECT_EQ(WriteJpegFile(Path("page.jpg"), wide, 70, 0, 96, &reason), 0);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(ReadBytes(Path("page.jpg")), old);
    // A single entry means any temporary file made while writing is gone as well.
    EXPECT_EQ(tree_.EntryCount(), 1u);
}

TEST_F(Jpeg, WriterReplacesAnExistingFile)
{
    WriteBytes(Path("page.jpg"), Bytes(5000, 'x'));
    // The load succeeds at the new width, so nothing of the longer old file is left; EntryCount
    // shows no second file.
    ASSERT_EQ(WriteJpegFile(Path("page.jpg"), Gradient(20, 10), 70, 0, 96), 1);
    CDibImage page;
    int grey = -1;
    EXPECT_EQ(LoadImageFile(Path("page.jpg"), page, grey), 1);
    EXPECT_EQ(page.Width(), 20);
    EXPECT_EQ(tree_.EntryCount(), 1u);
}

// ---------------------------------------------------------------------------
// Reader

TEST_F(Jpeg, ReadsFilesLikeBuffers)
{
    // Odd sides (19 x 11) give partial blocks. The file path must yield the same block as decoding
    // the bytes, and a missing file returns 0.
    const Bytes file = Encode({.width = 19, .height = 11}, SmoothRgb(19, 11));
    WriteBytes(Path("p.jpg"), file);
    CDibImage fromFile;
    int grey = -1;
    ASSERT_EQ(LoadImageFile(Path("p.jpg"), fromFile, grey), 1);
    EXPECT_EQ(grey, 0);
    EXPECT_TRUE(SameBlock(fromFile, Decode(file)));
    EXPECT_EQ(LoadImageFile(Path("none.jpg"), fromFile, grey), 0);
}

TEST_F(Jpeg, RgbSamplesComeOutAsBgrTopRowFirst)
{
    // Quality 100 without subsampling reproduces flat 8x8 blocks exactly.
    Bytes pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Four 8x8 quadrants: R depends on top or bottom, G on left or right, and B is 10 only
            // at top left. Each corner therefore has a distinct colour.
            const bool top = y < 8, left = x < 8;
            pixels.insert(pixels.end(), {static_cast<uint8_t>(top ? 200 : 20), static_cast<uint8_t>(left ? 120 : 60),
                                         static_cast<uint8_t>(top && left ? 10 : 240)});
        }
    const CDibImage page = Decode(Encode({.stored = JCS_RGB, .quality = 100}, pixels));
    auto near = [](const uint8_t* p, int b, int g, int r) {
        return std::abs(p[0] - b) <= 1 && std::abs(p[1] - g) <= 1 && std::abs(p[2] - r) <= 1;
    };
    // PicturePixel takes picture coordinates, y down, and returns B, G, R; the top-left R 200, G
    // 120, B 10 reads 10, 120, 200.
    EXPECT_TRUE(near(PicturePixel(page, 0, 0), 10, 120, 200));
    EXPECT_TRUE(near(PicturePixel(page, 15, 0), 240, 60, 200));
    EXPECT_TRUE(near(PicturePixel(page, 0, 15), 240, 120, 20));
    EXPECT_TRUE(near(PicturePixel(page, 15, 15), 240, 60, 20));
}

TEST_F(Jpeg, CmykIsConvertedByTheAdobeConvention)
{
    struct Case {
        const char* name;
        J_COLOR_SPACE stored;
        bool adobe;
        std::array<uint8_t, 4> cmyk;
        std::array<uint8_t, 3> bgr;
    };
    const Case cases[] = {
        // libjpeg's APP14 for CMYK: flags 0, transform 0, so inverted values.
        {"adobe cmyk full", JCS_CMYK, true, {255, 255, 255, 255}, {254, 254, 254}},
        {"adobe cmyk no k", JCS_CMYK, true, {255, 255, 255, 0}, {0, 0, 0}},
        {"adobe cmyk yellow", JCS_CMYK, true, {255, 255, 0, 255}, {0, 254, 254}},
        // Transform 2: YCCK, turned back into CMYK by the codec.
        {"adobe ycck full", JCS_YCCK, true, {255, 255, 255, 255}, {254, 254, 254}},
        {"adobe ycck no k", JCS_YCCK, true, {255, 255, 255, 0}, {0, 0, 0}},
        // No APP14: direct values.
        {"plain white", JCS_CMYK, false, {0, 0, 0, 0}, {255, 255, 255}},
        {"plain black", JCS_CMYK, false, {0, 0, 0, 255}, {0, 0, 0}},
        {"plain cyan", JCS_CMYK, false, {255, 0, 0, 0}, {255, 255, 0}},
        {"plain yellow", JCS_CMYK, false, {0, 0, 255, 0}, {0, 255, 255}},
    };
    // For plain CMYK each output channel is 255 minus ink when K is 0. Cyan 255 gives R 0 and G, B
    // 255, so B, G, R reads 255, 255, 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every pixel has the same CMYK sample, so every page pixel must match the expected B, G,
        // R exactly.
        const Bytes pixels = Filled(16, 8, {c.cmyk[0], c.cmyk[1], c.cmyk[2], c.cmyk[3]});
        const Bytes file = Encode({.width = 16,
                                   .height = 8,
                                   .components = 4,
                                   .input = JCS_CMYK,
                                   .stored = c.stored,
                                   .quality = 100,
                                   .adobe = c.adobe},
                                  pixels);
        // Confirms the APP14 is present exactly when the case asks for it.
        ASSERT_EQ(ParseMarkers(file).Find(0xEE) != nullptr, c.adobe);
        int grey = -1;
        const CDibImage page = Decode(file, &grey);
        EXPECT_EQ(grey, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint8_t* p = PicturePixel(page, x, y);
                ASSERT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), c.bgr) << x << "," << y;
            }
    }
}

TEST_F(Jpeg, CmykConversionSeesEveryRowInPlace)
{
    // Rows of different K over more than one decoding band, so a band
    // written to the wrong rows shows.
    const int w = 9, h = 41;
    Bytes pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.insert(pixels.end(), {0, 0, 0, static_cast<uint8_t>(y < 8 ? 0 : y < 24 ? 128 : 255)});
    const CDibImage page = Decode(Encode(
        {.width = w, .height = h, .components = 4, .input = JCS_CMYK, .stored = JCS_CMYK, .quality = 100}, pixels));
    for (int y : {0, 7, 9, 22, 26, 40}) {
        // With no CMY ink, green is about 255 minus K: 255, 127 and 0.
        const int expected = y < 8 ? 255 : y < 24 ? 127 : 0;
        EXPECT_NEAR(PicturePixel(page, 4, y)[1], expected, 2) << y;
    }
}

TEST_F(Jpeg, ExifOrientationTurnsThePage)
{
    const int w = 24, h = 16;
    const Bytes plain = Encode({.width = w, .height = h}, SmoothRgb(w, h));
    const CDibImage stored = Decode(plain);
    // Where displayed pixel (x, y) comes from in the stored picture.
    auto source = [&](int o, int x, int y) -> std::pair<int, int> {
        switch (o) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        case 6: return {y, h - 1 - x};
        case 7: return {w - 1 - y, h - 1 - x};
        case 8: return {w - 1 - y, x};
        // Orientations 0, 1 and 9 leave the page as stored.
        default: return {x, y};
        }
    };
    for (bool little : {true, false})
        for (int o = 0; o <= 9; ++o) {
            SCOPED_TRACE(::testing::Message() << "orientation " << o << (little ? " II" : " MM"));
            // The Exif segment goes right after libjpeg's APP0, built in both little- and
            // big-endian TIFF.
            const Bytes file = Insert(plain, AfterApp0(plain), OrientationApp1(o, little));
            const CDibImage page = Decode(file);
            // Orientations 5 to 8 transpose the page, so it comes out h wide and w high.
            const bool turned = o >= 5 && o <= 8;
            ASSERT_EQ(page.Width(), turned ? h : w);
            ASSERT_EQ(page.Height(), turned ? w : h);
            for (int y = 0; y < page.Height(); ++y)
                for (int x = 0; x < page.Width(); ++x) {
                    const auto [sx, sy] = source(o, x, y);
                    ASSERT_EQ(std::memcmp(PicturePixel(page, x, y), PicturePixel(stored, sx, sy), 3), 0)
                        << x << "," << y;
                }
        }
}

TEST_F(Jpeg, ManyStoredSegmentsHideALaterOrientation)
{
    const Bytes plain = Encode({.width = 16, .height = 8}, SmoothRgb(16, 8));
    const CDibImage stored = Decode(plain);
    for (int before : {19, 20, 30}) {
        SCOPED_TRACE(before);
        Bytes extra;
        for (int i = 0; i < before; ++i) {
            // Each APP4 counts as a stored segment for the header scan.
            const Bytes s = Segment(0xE4, {'x', static_cast<uint8_t>(i)});
            extra.insert(extra.end(), s.begin(), s.end());
        }
        const Bytes exif = OrientationApp1(8);
        extra.insert(extra.end(), exif.begin(), exif.end());
        const Bytes file = Insert(plain, AfterApp0(plain), extra);
        // The Exif segment is the 20th stored one only when 19 come before it.
        EXPECT_EQ(ScannedOrientation(file), before == 19 ? 8 : 0);
        const CDibImage page = Decode(file);
        // Orientation 8 turns the 16x8 page to 8 wide; when it is not applied, the pixels must
        // match the plain decode.
        EXPECT_EQ(page.Width(), before == 19 ? 8 : 16);
        if (before != 19) {
            EXPECT_TRUE(SamePixels(page, stored));
        }
    }
}

TEST_F(Jpeg, TruncatedStreamGivesWhiteLowerPart)
{
    const int w = 32, h = 64;
    struct Variant {
        bool progressive;
        bool cmyk;
    };
    for (const Variant v : {Variant{false, false}, Variant{true, false}, Variant{false, true}}) {
        SCOPED_TRACE(::testing::Message() << "progressive " << v.progressive << " cmyk " << v.cmyk);
        // Far from white, with texture so the data is spread over the rows.
        Bytes pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t t = static_cast<uint8_t>(60 + (x * 7 + y * 3) % 40);
                if (v.cmyk)
                    pixels.insert(pixels.end(), {0, 0, 0, t});
                else
                    pixels.insert(pixels.end(), {t, 90, 70});
            }
        Encoding e{.width = w, .height = h, .progressive = v.progressive};
        if (v.cmyk) {
            e.components = 4;
            e.input = e.stored = JCS_CMYK;
        }
        const Bytes whole = Encode(e, pixels);
        const CDibImage full = Decode(whole);
        // Cut inside the first scan's data, about halfway down the page.
        const size_t firstScan = ScanStarts(whole).at(0);
        // scanEnd stops at the first marker that is neither stuffed FF 00 nor a restart marker;
        // D0–D7 are exactly the bytes equal to D0 under mask F8.
        size_t scanEnd = firstScan + 2;
        while (!(whole[scanEnd] == 0xFF && whole[scanEnd + 1] != 0 && (whole[scanEnd + 1] & 0xF8) != 0xD0))
            ++scanEnd;
        // dataStart lies past the SOS segment: its marker's 2 bytes plus its length.
        const size_t dataStart = firstScan + 2 + (whole[firstScan + 2] << 8 | whole[firstScan + 3]);
        // The cut falls at the midpoint of the first scan's entropy data.
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>((dataStart + scanEnd) / 2));

        int grey = -1;
        CDibImage page;
        // A read that succeeds with part of the file says so beside its 1.
        std::string reason = "stale";
        // reason starts non-empty, so the check shows the decoder overwriting it.
        ASSERT_EQ(DecodeJpegBuffer(cut.data(), cut.size(), page, grey, &reason), 1);
        EXPECT_EQ(reason, "incomplete");
        CDibImage again;
        // Cleared first, so a whole stream must leave reason empty.
        reason.clear();
        ASSERT_EQ(DecodeJpegBuffer(whole.data(), whole.size(), again, grey, &reason), 1);
        EXPECT_EQ(reason, "");
        ASSERT_EQ(page.Width(), w);
        ASSERT_EQ(page.Height(), h);
        // The page must be decoded rows followed only by all-white rows; a grey row below a white
        // one fails.
        int whiteRows = 0, keptRows = 0;
        for (int y = 0; y < h; ++y) {
            bool white = true;
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = PicturePixel(page, x, y);
                white = white && p[0] == 255 && p[1] == 255 && p[2] == 255;
            }
            if (white) {
                ++whiteRows;
                continue;
            }
            ASSERT_EQ(whiteRows, 0) << "grey row " << y << " below white rows";
            ++keptRows;
        }
        // The cut must fall inside the picture, with at least 8 decoded and 8 white rows. The
        // comparison below leaves out the last 16 kept rows, which may be only partly decoded near
        // the cut.
        EXPECT_GE(keptRows, 8);
        EXPECT_GE(whiteRows, 8);
        // The rows kept are the decoded picture (baseline: exactly; progressive: only its first scan).
        for (int y = 0; y < keptRows - 16; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_LE(std::abs(PicturePixel(page, x, y)[1] - PicturePixel(full, x, y)[1]), v.progressive ? 24 : 0)
                    << x << "," << y;

        // Cut right after the scan header: nothing decoded, still a page.
        const Bytes header(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(dataStart));
        const CDibImage blank = Decode(header);
        ASSERT_EQ(blank.Height(), h);
        EXPECT_TRUE(SamePixels(blank, Uniform(w, h, 255, 255, 255)));
    }
}

// A batch worker keeps its last page block and coefficient mapping for the
// next page. Decoded under such a scope, after pages that left other bytes
// there, every page must come out byte for byte as it does from new memory:
// whole streams, broken ones (white rows), grey, CMYK, progressive (whose
// coefficients must start at zero), rows with padding.
TEST_F(Jpeg, KeptMemoryNeverShowsThroughAPage)
{
    const int w = 1202, h = 1200;  // a block above 4 MB; 2 padding bytes a row
    struct Case {
        const char* name;
        int components;
        bool progressive;
        bool cut;
    };
    const Case cases[] = {
        {"baseline", 3, false, false},      {"progressive", 3, true, false}, {"baseline cut", 3, false, true},
        {"progressive cut", 3, true, true}, {"grey", 1, false, false},       {"cmyk", 4, false, false},
    };
    // Three components of whole-image coefficients, as the decoder asks.
    const size_t coefficients = size_t{3} * ((w + 7) / 8) * ((h + 7) / 8) * sizeof(JBLOCK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels;
        pixels.reserve(size_t{4} * w * h);
        // A busy texture, so most blocks carry many nonzero coefficients.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < c.components; ++k)
                    pixels.push_back(static_cast<uint8_t>((x * (3 + k) + y * 5 + (x ^ y)) & 0xFF));
        Encoding e{.width = w, .height = h, .components = c.components, .quality = 80, .progressive = c.progressive};
        if (c.components == 1)
            e.input = e.stored = JCS_GRAYSCALE;
        if (c.components == 4)
            e.input = e.stored = JCS_CMYK;
        Bytes file = Encode(e, pixels);
        if (c.cut)
            file.resize(file.size() / 2);
        // The reference decode runs before the reuse scope, from new memory.
        CDibImage fresh;
        int grey = -1;
        std::string reason;
        ASSERT_EQ(DecodeJpegBuffer(file.data(), file.size(), fresh, grey, &reason), 1);
        EXPECT_EQ(reason, c.cut ? "incomplete" : "");

        // Pages freed under this scope leave their block for the next page.
        const ScopedPageBlockReuse reuse;
        {
            // This page's block, filled with A5 bytes, is released at the end of the braces and
            // becomes the kept block.
            CDibImage last;
            ASSERT_EQ(last.Create(w, h), 1);
            // Fills from Bits to the end of the block, which begins with kInfoHeaderSize bytes of
            // header.
            std::memset(last.Bits(), 0xA5, last.BlockSize() - kInfoHeaderSize);
        }
        // One extra page beyond the coefficient size, filled with 3C and offered as the kept
        // coefficient mapping.
        void* mapping =
            ::mmap(nullptr, coefficients + 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapping, MAP_FAILED);
        std::memset(mapping, 0x3C, coefficients + 4096);
        // KeepMapping takes the mapping over; the test takes it back below and unmaps it itself.
        ASSERT_TRUE(KeepMapping(mapping, coefficients + 4096));
        CDibImage kept;
        ASSERT_EQ(DecodeJpegBuffer(file.data(), file.size(), kept, grey, &reason), 1);
        // SameBlock compares whole blocks, so row padding left at A5 would show as well.
        EXPECT_TRUE(SameBlock(kept, fresh));
        // The progressive decode took the mapping (and gave it back).
        size_t length = 0;
        // Asking for at least the coefficient size must return the same mapping, whether the
        // decode used it or not.
        void* back = TakeKeptMapping(coefficients, length);
        EXPECT_EQ(back, mapping);
        if (back)
            ::munmap(back, length);
    }
}

// The writer's coefficient mapping, kept from one page for the next, holds
// the last page's coefficients: the next file must not depend on them.
TEST_F(Jpeg, WritingUnderReuseGivesTheFilesOfFreshMemory)
{
    const CDibImage first = SmoothPage(1500, 1300);
    const CDibImage second = Random(1500, 1300, 7);
    // Reference files written from new memory, before the scope opens.
    ASSERT_EQ(WriteJpegFile(Path("first.jpg"), first, 70, 0, 300), 1);
    ASSERT_EQ(WriteJpegFile(Path("second.jpg"), second, 70, 0, 300), 1);
    const ScopedPageBlockReuse reuse;
    ASSERT_EQ(WriteJpegFile(Path("first-kept.jpg"), first, 70, 0, 300), 1);
    size_t length = 0;
    // Takes the mapping the first kept write left (asking for at least 5 MiB) and gives it back,
    // so the second write starts with the first page's coefficients in it.
    void* mapping = TakeKeptMapping(size_t{5} << 20, length);
    ASSERT_NE(mapping, nullptr) << "the writer keeps its mapping under the scope";
    ASSERT_TRUE(KeepMapping(mapping, length));
    ASSERT_EQ(WriteJpegFile(Path("second-kept.jpg"), second, 70, 0, 300), 1);
    EXPECT_EQ(ReadBytes(Path("first-kept.jpg")), ReadBytes(Path("first.jpg")));
    EXPECT_EQ(ReadBytes(Path("second-kept.jpg")), ReadBytes(Path("second.jpg")));
}

TEST_F(Jpeg, LaterProgressiveScansMissingKeepTheWholePage)
{
    const int w = 32, h = 32;
    const Bytes whole = Encode({.width = w, .height = h, .progressive = true}, SmoothRgb(w, h));
    // Stop before the last scan.
    size_t lastScan = 0;
    // lastScan ends at the last SOS marker; 30 bytes past it cover its header and a little data.
    for (size_t i = 2; i + 1 < whole.size(); ++i)
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA)
            lastScan = i;
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(lastScan + 30));
    const CDibImage page = Decode(cut);
    // Only the last scan is lost, so the page stays within 40 of the whole decode.
    EXPECT_LE(MaxDifference(page, Decode(whole)), 40);
    // Whole in size, but not the file it should be.
    CDibImage again;
    int grey = -1;
    std::string reason;
    ASSERT_EQ(DecodeJpegBuffer(cut.data(), cut.size(), again, grey, &reason), 1);
    EXPECT_EQ(reason, "incomplete");
}

TEST_F(Jpeg, CodecErrorAfterTheHeaderStillGivesAPage)
{
    const Bytes whole = Encode({.width = 16, .height = 16, .progressive = true}, SmoothRgb(16, 16));
    const std::vector<size_t> scans = ScanStarts(whole);
    ASSERT_GE(scans.size(), 3u);
    Bytes broken = whole;
    broken[scans[2] + 5] = 0x77;  // the third scan names a component the frame does not have
    int grey = -1;
    CDibImage page;
    // A component error in a later scan still returns 1 and a 16x16 page, but that page is all
    // white.
    ASSERT_EQ(DecodeJpegBuffer(broken.data(), broken.size(), page, grey), 1);
    EXPECT_EQ(page.Width(), 16);
    EXPECT_TRUE(SamePixels(page, Uniform(16, 16, 255, 255, 255)));
}

TEST_F(Jpeg, EndlessScansAreCutShort)
{
    const Bytes whole = Encode({.width = 8,
                                .height = 8,
                                .components = 1,
                                .input = JCS_GRAYSCALE,
                                .stored = JCS_GRAYSCALE,
                                .progressive = true},
                               Filled(8, 8, {90}));
    // The final scan's bytes, from SOS up to but not including EOI.
    const size_t last = ScanStarts(whole).back();
    const Bytes lastScan(whole.begin() + static_cast<std::ptrdiff_t>(last), whole.end() - 2);
    const CDibImage full = Decode(whole);
    for (int copies : {900, 1100}) {
        SCOPED_TRACE(copies);
        Bytes f(whole.begin(), whole.end() - 2);
        // Each copy reruns the last scan on the same coefficients. With six scans already in the
        // stream, 906 total scans still decode while 1106 give a white page, so the decoder's scan
        // limit lies between these.
        for (int i = 0; i < copies; ++i)
            f.insert(f.end(), lastScan.begin(), lastScan.end());
        f.insert(f.end(), {0xFF, 0xD9});
        const CDibImage page = Decode(f);
        if (copies < 1000) {
            EXPECT_LE(MaxDifference(page, full), 2);
        } else {
            EXPECT_TRUE(SamePixels(page, Uniform(8, 8, 255, 255, 255)));
        }
    }
}

TEST_F(Jpeg, BadInputFailsAndLeavesThePageAlone)
{
    const Bytes good = Encode({.width = 8, .height = 8}, SmoothRgb(8, 8));
    Bytes garbage = good;
    // Every byte after SOI becomes i·31 modulo 256, so only SOI stays valid.
    for (size_t i = 2; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 31);
    // SOI, a comment and EOI: markers without any frame.
    Bytes noFrame = {0xFF, 0xD8};
    const Bytes com = Segment(0xFE, {'h', 'i'});
    noFrame.insert(noFrame.end(), com.begin(), com.end());
    noFrame.insert(noFrame.end(), {0xFF, 0xD9});
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"nine bytes", Bytes(good.begin(), good.begin() + 9)},
        {"not a JPEG", Bytes(good.size(), 0x42)},
        {"garbage after SOI", garbage},
        {"no frame", noFrame},
        {"header cut in the tables", Bytes(good.begin(), good.begin() + 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marked page and grey set to 7 show that a failed decode touches neither.
        CDibImage page = MarkedRandom(5, 3, 9);
        const CDibImage before = page;
        int grey = 7;
        std::string reason;
        EXPECT_EQ(DecodeJpegBuffer(c.bytes.data(), c.bytes.size(), page, grey, &reason), 0);
        EXPECT_TRUE(SameBlock(page, before));
        EXPECT_EQ(grey, 7);
        EXPECT_FALSE(reason.empty());
    }
}

TEST_F(Jpeg, OversizedFrameIsRefusedBeforeAllocating)
{
    Bytes file = Encode({.width = 8, .height = 8}, SmoothRgb(8, 8));
    size_t sof = 0;
    // Finds SOF0; the height sits at sof + 5 and the width at sof + 7, after the marker, length
    // and precision bytes.
    for (size_t i = 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    ASSERT_GT(sof, 0u);
    // 65000 x 65000: within the side limit (and libjpeg's) but far above the pixel limit.
    for (size_t i = sof + 5; i < sof + 9; i += 2) {
        file[i] = 0xFD;
        file[i + 1] = 0xE8;
    }
    CDibImage page;
    int grey = -1;
    std::string reason;
    EXPECT_EQ(DecodeJpegBuffer(file.data(), file.size(), page, grey, &reason), 0);
    EXPECT_EQ(reason, kTooLargeReason);
    // HasBlock false means the refusal came before any page memory was made.
    EXPECT_FALSE(page.HasBlock());
}

// Thumbnails read JPEG pages at 1/2, 1/4 or 1/8 scale: the smallest whose
// longer side keeps the size asked for, with the sides rounded up as the
// codec does, the picture the same as the whole page made smaller, and the
// stored size reported.
TEST_F(Jpeg, ReducedDecodeScalesInTheCodec)
{
    struct Case {
        int w, h, minSide, outW, outH;
    };
    const Case cases[] = {
        {400, 300, 100, 100, 75},   // 1/4
        {400, 300, 128, 200, 150},  // 1/2
        {401, 303, 50, 51, 38},     // 1/8, sides rounded up
        {100, 80, 128, 100, 80},    // no scale keeps 128: the whole page
        {64, 400, 50, 8, 50},       // the longer side decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " for " << c.minSide);
        const Bytes file = Encode({.width = c.w, .height = c.h}, SmoothRgb(c.w, c.h));
        CDibImage page;
        int grey = -1, storedW = 0, storedH = 0;
        // storedW and storedH receive the frame's own size, before reduction.
        ASSERT_EQ(DecodeJpegBufferReduced(file.data(), file.size(), c.minSide, page, grey, nullptr, &storedW, &storedH),
                  1);
        EXPECT_EQ(page.Width(), c.outW);
        EXPECT_EQ(page.Height(), c.outH);
        EXPECT_EQ(grey, 0);
        EXPECT_EQ(storedW, c.w);
        EXPECT_EQ(storedH, c.h);
        // Each pixel is the average of the block it stands for, near enough.
        const CDibImage whole = Decode(file);
        // The reduction comes from the output width: (400 + 99)/100 = 4, and for 401 to 51, (401 +
        // 50)/51 = 8.
        const int scale = (c.w + c.outW - 1) / c.outW;
        // The last row and column are skipped, because their blocks may reach past the picture.
        for (int y = 0; y + 1 < c.outH; ++y)
            for (int x = 0; x + 1 < c.outW; ++x) {
                int sum = 0, n = 0;
                // Averages green over the scale × scale source pixels that each output pixel
                // stands for.
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx, ++n)
                        sum += PicturePixel(whole, x * scale + dx, y * scale + dy)[1];
                ASSERT_LE(std::abs(PicturePixel(page, x, y)[1] - sum / n), 6) << x << "," << y;
            }
    }

    // Grey pages stay grey; a turned page reports its size turned.
    const Bytes grey =
        Encode({.width = 160, .height = 96, .components = 1, .input = JCS_GRAYSCALE, .stored = JCS_GRAYSCALE},
               Filled(160, 96, {128}));
    CDibImage page;
    int greyFlag = -1;
    // 160 / 4 = 40 keeps the longer side at 40, so 1/4 scale is chosen.
    ASSERT_EQ(DecodeJpegBufferReduced(grey.data(), grey.size(), 40, page, greyFlag), 1);
    EXPECT_EQ(greyFlag, 1);
    EXPECT_EQ(page.Width(), 40);
    const Bytes plain = Encode({.width = 64, .height = 32}, SmoothRgb(64, 32));
    // Orientation 6 turns the 64 x 32 page. At 1/4 scale it is 16 x 8, shown as 8 x 16, and the
    // stored size is reported turned, as 32 x 64.
    const Bytes turned = Insert(plain, AfterApp0(plain), OrientationApp1(6));
    int storedW = 0, storedH = 0;
    ASSERT_EQ(DecodeJpegBufferReduced(turned.data(), turned.size(), 16, page, greyFlag, nullptr, &storedW, &storedH),
              1);
    EXPECT_EQ(page.Width(), 8);
    EXPECT_EQ(page.Height(), 16);
    EXPECT_EQ(storedW, 32);
    EXPECT_EQ(storedH, 64);
}

// A stream cut halfway is read reduced as it is whole: the rows it has, then
// white (a progressive one, whose first scan is complete, keeps the whole
// page); the size limit holds for the stored size.
TEST_F(Jpeg, ReducedDecodeOfBrokenStreams)
{
    const int w = 64, h = 128;
    Bytes pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.insert(pixels.end(), {static_cast<uint8_t>(60 + (x * 7 + y * 3) % 40), 90, 70});
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive);
        const Bytes whole = Encode({.width = w, .height = h, .progressive = progressive}, pixels);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
        CDibImage page;
        int grey = -1;
        // 1/4 of 64 x 128 gives 16 x 32, whose longer side is exactly 32.
        ASSERT_EQ(DecodeJpegBufferReduced(cut.data(), cut.size(), 32, page, grey), 1);
        ASSERT_EQ(page.Width(), 16);
        ASSERT_EQ(page.Height(), 32);
        const uint8_t* top = PicturePixel(page, 8, 0);
        const uint8_t* bottom = PicturePixel(page, 8, 31);
        EXPECT_LT(top[1], 200);
        // The progressive first scan covers the whole page, so even the bottom row is not white;
        // the baseline stream leaves white below the cut.
        if (progressive)
            EXPECT_LT(bottom[1], 200);
        else
            EXPECT_EQ(bottom[0] & bottom[1] & bottom[2], 255);
    }

    Bytes file = Encode({.width = 8, .height = 8}, SmoothRgb(8, 8));
    // The same 65000 x 65000 frame as the full-size test; a reduced read must not let it through.
    for (size_t i = 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            for (size_t j = i + 5; j < i + 9; j += 2) {
                file[j] = 0xFD;
                file[j + 1] = 0xE8;
            }
            break;
        }
    CDibImage page;
    int grey = -1;
    std::string reason;
    EXPECT_EQ(DecodeJpegBufferReduced(file.data(), file.size(), 128, page, grey, &reason), 0);
    EXPECT_EQ(reason, kTooLargeReason);
    EXPECT_FALSE(page.HasBlock());
}

TEST_F(Jpeg, TwoComponentStreamsAreRefused)
{
    // Two components at JCS_UNKNOWN make a frame libjpeg writes, but one the reader has no page
    // form for.
    const Bytes file = Encode({.width = 8, .height = 8, .components = 2, .input = JCS_UNKNOWN, .stored = JCS_UNKNOWN},
                              Filled(8, 8, {10, 200}));
    CDibImage page;
    int grey = -1;
    std::string reason;
    EXPECT_EQ(DecodeJpegBuffer(file.data(), file.size(), page, grey, &reason), 0);
    EXPECT_EQ(reason, "unsupported components");
}

// ---------------------------------------------------------------------------
// Header scan

TEST(JpegHeaderScan, OrientationFromExifDirectories)
{
    struct Case {
        const char* name;
        Bytes app1;
        int expected;
    };
    std::vector<Case> cases;
    {
        // IFD1's orientation counts only when IFD0 has none, as the next case shows.
        TiffBuilder t(true);
        t.AddDirectory({{kOrientation, kShort, 1, 6}});
        t.LinkToNext();
        t.AddDirectory({{kOrientation, kShort, 1, 3}});  // the thumbnail's own
        cases.push_back({"second orientation in IFD1 ignored", t.App1(), 6});
    }
    {
        // Big-endian, with IFD0 holding only an unrelated entry.
        TiffBuilder t(false);
        t.AddDirectory({{0x0100, kLong, 1, 5}});
        t.LinkToNext();
        t.AddDirectory({{kOrientation, kShort, 1, 3}});
        cases.push_back({"only IFD1 has one", t.App1(), 3});
    }
    {
        TiffBuilder t(true);
        // Values outside 1..8 read as 0.
        t.AddDirectory({{kOrientation, kShort, 1, 9}});
        cases.push_back({"undefined value", t.App1(), 0});
    }
    {
        TiffBuilder t(true);
        // A 32-bit orientation is accepted too.
        t.AddDirectory({{kOrientation, kLong, 1, 7}});
        cases.push_back({"as a long", t.App1(), 7});
    }
    {
        TiffBuilder t(true);
        const size_t ifd0 = t.AddDirectory({{0x8769, kLong, 1, 0}});
        const size_t sub = t.AddDirectory({{kOrientation, kShort, 1, 5}});
        // Points IFD0's only entry at the second directory; its value field follows the 2-byte
        // count and the entry's 8 bytes of tag, format and count.
        t.Set32(ifd0 + 2 + 8, static_cast<uint32_t>(sub));
        cases.push_back({"in the Exif sub-directory", t.App1(), 5});
    }
    {
        Bytes app1 = OrientationApp1(6);
        app1[8] = 1;  // "Exif" not followed by two zero bytes
        cases.push_back({"bad Exif header", app1, 0});
    }
    {
        Bytes app1 = OrientationApp1(6);
        // Byte 10 is the first byte-order byte.
        app1[10] = 'X';
        cases.push_back({"bad byte order", app1, 0});
    }
    {
        Bytes app1 = OrientationApp1(6);
        // Byte 12 is the low byte of 42 in little-endian order.
        app1[12] = 43;
        cases.push_back({"not 42", app1, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each directory set sits in a stream with no other segments.
        EXPECT_EQ(ScannedOrientation(HeaderOnly({c.app1})), c.expected);
    }
}

TEST(JpegHeaderScan, HostileExifStaysInsideTheSegment)
{
    struct Case {
        const char* name;
        Bytes app1;
        int expected;
    };
    std::vector<Case> cases;
    {
        TiffBuilder t(true);
        t.AddDirectory({{kOrientation, kShort, 1, 6}}, 8);  // links back to itself
        cases.push_back({"directory linking to itself", t.App1(), 6});
    }
    {
        TiffBuilder t(true);
        // IFD1 links back to IFD0 and neither has an orientation, so the walk must stop once it
        // revisits a directory.
        const size_t ifd0 = t.AddDirectory({{0x0100, kLong, 1, 1}});
        t.LinkToNext();
        t.AddDirectory({{0x0101, kLong, 1, 1}}, static_cast<int64_t>(ifd0));
        cases.push_back({"two directories in a ring", t.App1(), 0});
    }
    {
        // Every entry points at the directory itself: without a visit record
        // this would fan out exponentially.
        TiffBuilder t(true);
        std::vector<Entry> entries(200, Entry{0x8769, kLong, 1, 8});
        t.AddDirectory(entries, 8);
        cases.push_back({"sub-directory fan-out", t.App1(), 0});
    }
    {
        TiffBuilder t(true);
        // Two eight-byte items at offset 0xFFFFFFF8 end past 32 bits. A broken entry before the
        // orientation gives 0, while one after it keeps the value already found, as later cases
        // show.
        t.AddDirectory({{0x010F, 5, 2, 0xFFFFFFF8}, {kOrientation, kShort, 1, 6}});
        cases.push_back({"value offset wraps", t.App1(), 0});
    }
    {
        TiffBuilder t(true);
        // A count whose size in bytes cannot fit the segment.
        t.AddDirectory({{0x010F, 2, 0xFFFFFFFF, 16}, {kOrientation, kShort, 1, 6}});
        cases.push_back({"huge count", t.App1(), 0});
    }
    {
        TiffBuilder t(true);
        // Format 13 is one the scan has no size for, so it gives 0 here too.
        t.AddDirectory({{0x010F, 13, 1, 0}, {kOrientation, kShort, 1, 6}});
        cases.push_back({"unknown format", t.App1(), 0});
    }
    {
        TiffBuilder t(true);
        t.AddDirectory({{kOrientation, kShort, 1, 4}, {0x8769, kLong, 1, 0xFFFFFFFF}});
        cases.push_back({"sub-directory far outside, after the orientation", t.App1(), 4});
    }
    {
        TiffBuilder t(true);
        // The link is far outside, but the orientation was read before the link is followed.
        t.AddDirectory({{kOrientation, kShort, 1, 2}}, 0xFFFFFFF0);
        cases.push_back({"next link outside", t.App1(), 2});
    }
    {
        TiffBuilder t(true);
        t.AddDirectory({{kOrientation, 12, 0, 0}});  // an empty double: nothing to read
        cases.push_back({"empty eight-byte value", t.App1(), 0});
    }
    {
        Bytes app1 = OrientationApp1(6);
        app1[4 + 6 + 8] = 0xFF;  // entry count far beyond the segment
        app1[4 + 6 + 9] = 0xFF;
        cases.push_back({"directory larger than the segment", app1, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes f = HeaderOnly({c.app1});
        EXPECT_EQ(ScannedOrientation(f), c.expected);
        // Every shorter copy of the segment (its length field adjusted) stays in bounds too.
        for (size_t keep = 4; keep < c.app1.size(); ++keep) {
            Bytes cut(c.app1.begin(), c.app1.begin() + static_cast<std::ptrdiff_t>(keep));
            cut[2] = static_cast<uint8_t>((keep - 2) >> 8);
            cut[3] = static_cast<uint8_t>(keep - 2);
            const Bytes g = HeaderOnly({cut});
            // The result is not checked, only that each call returns.
            ScanJpegHeader(g.data(), g.size());
        }
    }
}

TEST(JpegHeaderScan, MarkerWalk)
{
    const Bytes exif = OrientationApp1(3);
    // n FF bytes, the last serving as the Exif marker's own, so n − 1 are fill bytes. Five pass,
    // and six make the scan give up.
    auto withPadding = [&](int n) {
        Bytes f = {0xFF, 0xD8};
        f.insert(f.end(), static_cast<size_t>(n), 0xFF);
        f.insert(f.end(), exif.begin() + 1, exif.end());  // the marker's own FF is among the n
        return f;
    };
    Bytes shortLength = {0xFF, 0xD8, 0xFF, 0xE4, 0x00, 0x01};
    shortLength.insert(shortLength.end(), exif.begin(), exif.end());
    Bytes overlong = HeaderOnly({Segment(0xE4, {1, 2, 3})});
    // Byte 5 is the low length byte of the APP4 placed at offset 2.
    overlong[5] = 0xF0;  // length beyond the end
    overlong.insert(overlong.end(), exif.begin(), exif.end());
    Bytes eoiFirst = {0xFF, 0xD8, 0xFF, 0xD9};
    eoiFirst.insert(eoiFirst.end(), exif.begin(), exif.end());
    // Segments after the first SOS are never read.
    Bytes afterScan = HeaderOnly({});
    afterScan.insert(afterScan.end(), exif.begin(), exif.end());
    Bytes noSoi = HeaderOnly({exif});
    // Replaces the second SOI byte.
    noSoi[1] = 0xD9;

    // Thirty segments of each uncounted kind come before the Exif one. Twenty APP4 segments make
    // the Exif segment the 21st counted, one past the limit the earlier test found.
    std::vector<Bytes> manyApp0(30, Segment(0xE0, {'J', 'F', 'I', 'F', 0}));
    manyApp0.push_back(exif);
    std::vector<Bytes> manyComments(30, Segment(0xFE, {'c'}));
    manyComments.push_back(exif);
    std::vector<Bytes> manyXmp(30, Segment(0xE1, {'h', 't', 't', 'p'}));
    manyXmp.push_back(exif);
    std::vector<Bytes> manyApp4(20, Segment(0xE4, {'x'}));
    manyApp4.push_back(exif);

    struct Case {
        const char* name;
        Bytes bytes;
        int expected;
    };
    const Case cases[] = {
        {"six padding bytes", withPadding(6), 3},
        {"seven padding bytes", withPadding(7), 0},
        {"length below 2", shortLength, 0},
        {"length past the end", overlong, 0},
        {"end of image first", eoiFirst, 0},
        {"after the first scan", afterScan, 0},
        {"no start of image", noSoi, 0},
        {"APP0 segments are not counted", HeaderOnly(manyApp0), 3},
        {"later comments are not counted", HeaderOnly(manyComments), 3},
        {"other APP1 segments are not counted", HeaderOnly(manyXmp), 3},
        {"other segments are counted", HeaderOnly(manyApp4), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScannedOrientation(c.bytes), c.expected) << c.name;
    // A null buffer of length 0 gives orientation 0.
    EXPECT_EQ(ScanJpegHeader(nullptr, 0).orientation, 0);
}

TEST(JpegHeaderScan, AdobeSegmentDecidesInvertedCmyk)
{
    auto adobe = [](uint16_t flags0, uint16_t flags1, uint8_t transform) {
        // The body is "Adobe", a two-byte version, two 16-bit flag words and the transform byte.
        return Segment(
            0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, static_cast<uint8_t>(flags0 >> 8), static_cast<uint8_t>(flags0),
                   static_cast<uint8_t>(flags1 >> 8), static_cast<uint8_t>(flags1), transform});
    };
    // A JFIF APP0; jfifSeen follows whether one appears.
    const Bytes app0 = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    struct Case {
        const char* name;
        std::vector<Bytes> segments;
        bool inverted;
        bool jfif;
    };
    // Inverted CMYK is expected for flags0 0x4000, for transform 2, or for all flags and transform
    // 0. With flags0 0x8000 and transform 0 it is inverted only after a JFIF APP0, and with no
    // Adobe segment at all the scan reports inverted.
    const Case cases[] = {
        {"flags0 0x4000", {adobe(0x4000, 1, 1)}, true, false},
        {"flags0 0, transform 2", {adobe(0, 5, 2)}, true, false},
        {"flags 0, transform 0", {adobe(0, 0, 0)}, true, false},
        {"flags0 0, transform 1", {adobe(0, 0, 1)}, false, false},
        {"transform 0 without JFIF", {adobe(0x8000, 1, 0)}, false, false},
        {"transform 0 after JFIF", {app0, adobe(0x8000, 1, 0)}, true, true},
        {"transform 0 before JFIF", {adobe(0x8000, 1, 0), app0}, false, true},
        {"not Adobe", {Segment(0xEE, {'A', 'd', 'o', 'b', 'x', 0, 100, 0, 0, 0, 0, 2})}, false, false},
        {"too short to hold the transform",
         {Segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0})},
         false,
         false},
        {"APP2", {Segment(0xE2, {'I', 'C', 'C'})}, true, false},
    };
    for (const Case& c : cases) {
        const Bytes f = HeaderOnly(c.segments);
        const JpegHeaderInfo info = ScanJpegHeader(f.data(), f.size());
        EXPECT_EQ(info.invertedCmyk, c.inverted) << c.name;
        EXPECT_EQ(info.jfifSeen, c.jfif) << c.name;
    }
}
