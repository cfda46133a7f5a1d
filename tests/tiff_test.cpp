/*
 * Tests the TIFF writers and reader using files made three ways: by libtiff from TiffPage
 * descriptions, by hand with TiffBuilder, and by the writers under test. TiffBuilder covers
 * layouts libtiff will not write, such as a bare JPEG strip, old-style JPEG tables or a strip past
 * the end of the file. ReadTags and Scanlines read results back through libtiff, while RawRational
 * reads raw bytes. Pages are compared as Grids of 0xRRGGBB through the shared page helpers.
 * Coverage runs from tag choices and resolution on write, through colour, grey, alpha, palette,
 * orientation and JPEG routes on read, to the refusal of bad files.
 */
#include "formats/tiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <signal.h>
#include <sys/resource.h>
#include <tiffio.h>

#include "file_bytes.h"
#include "formats/format_registry.h"
#include "formats/jpeg.h"
#include "image/limits.h"
#include "jpeg_parts.h"
#include "temp_folder_test.h"
#include "test_pages.h"

using namespace tintora;
using namespace tintora::test;
namespace fs = std::filesystem;

namespace {

// ---- fixtures written by libtiff ----

struct TiffPage {
    // Zero until a test sets the size.
    uint32_t width = 0, height = 0;
    // By default an 8-bit, three-sample, uncompressed RGB page.
    uint16_t samples = 3, bits = 8, photometric = PHOTOMETRIC_RGB, compression = COMPRESSION_NONE;
    std::vector<uint8_t> rows;  // packed scanlines, top row first
    // Run after the standard tags and before the scanlines, so a test can add tags such as alpha,
    // resolution or orientation.
    std::function<void(TIFF*)> extra;
};

// Each TiffPage becomes one directory, in the order given, all in contiguous planar layout.
void WriteWithLibtiff(const std::string& path, const std::vector<TiffPage>& pages)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    for (const TiffPage& p : pages) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        if (p.extra)
            p.extra(t);
        // Bytes per scanline with the bits rounded up: 5 RGB pixels at 8 bits give 15, 24 pixels
        // at 1 bit give 3.
        const size_t line = (static_cast<size_t>(p.width) * p.samples * p.bits + 7) / 8;
        // Each row is copied into a writable buffer, since TIFFWriteScanline takes a non-const
        // pointer.
        std::vector<uint8_t> buf(line);
        for (uint32_t r = 0; r < p.height; ++r) {
            std::memcpy(buf.data(), p.rows.data() + r * line, line);
            ASSERT_EQ(TIFFWriteScanline(t, buf.data(), r, 0), 1);
        }
        // Ends this page's directory, so the next page starts a new one.
        ASSERT_TRUE(TIFFWriteDirectory(t));
    }
    TIFFClose(t);
}

// Distinct R, G, B per pixel, top row first.
std::vector<uint8_t> RgbRows(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // R, G and B each vary differently with x and y; pixel (1, 0) is R 50, G 201, B 10.
            rows.push_back(static_cast<uint8_t>(10 + 40 * x + y));
            rows.push_back(static_cast<uint8_t>(200 - 30 * y + x));
            rows.push_back(static_cast<uint8_t>(7 * x + 13 * y + 3));
        }
    return rows;
}

// Packs the rows into the same 0xRRGGBB form that GridOf gives for a read page, so the two compare
// directly.
Grid RgbGrid(const std::vector<uint8_t>& rows, uint32_t w, uint32_t h)
{
    Grid g(h, std::vector<uint32_t>(w));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &rows[3 * (y * w + x)];
            g[y][x] = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
        }
    return g;
}

// ---- hand-built files: one little-endian directory per call of Directory() ----

class TiffBuilder {
public:
    // A little-endian header whose first-directory offset, bytes 4 to 7, stays zero until
    // Directory() links it through link_.
    TiffBuilder() : bytes_{'I', 'I', 42, 0, 0, 0, 0, 0} {}

    // Appends the bytes at an even offset, padding one zero when the size is odd, and returns
    // where they start; a blob must be placed before the Directory() that refers to it.
    uint32_t Blob(const std::vector<uint8_t>& b)
    {
        if (bytes_.size() % 2)
            bytes_.push_back(0);
        const auto at = static_cast<uint32_t>(bytes_.size());
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return at;
    }

    // type 3 (SHORT), 4 (LONG), 5 (RATIONAL: pairs), 7 (UNDEFINED: bytes)
    void Tag(uint16_t tag, uint16_t type, std::vector<uint32_t> values) { entries_.push_back({tag, type, values}); }
    // Values are kept as 32-bit numbers and cut to the type's width only when the directory is
    // written.
    void Short(uint16_t tag, uint32_t v) { Tag(tag, 3, {v}); }
    void Long(uint16_t tag, uint32_t v) { Tag(tag, 4, {v}); }

    // Writes the directory, links it after the previous one.
    void Directory()
    {
        // Entries are written in ascending tag order, so Tag calls may come in any order.
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        std::vector<std::vector<uint8_t>> fields;
        for (Entry& e : entries_) {
            std::vector<uint8_t> v;
            for (uint32_t x : e.values) {
                // Bytes per value: 2 for SHORT, 1 for UNDEFINED, 4 for LONG and for each half of a
                // RATIONAL.
                const int n = e.type == 3 ? 2 : e.type == 7 ? 1 : 4;
                for (int i = 0; i < n; ++i)
                    v.push_back(static_cast<uint8_t>(x >> (8 * i)));
            }
            // A field longer than four bytes goes to a blob and the entry holds its offset
            // instead; three SHORT values (6 bytes) go out of line, one LONG stays inline.
            if (v.size() > 4) {
                const uint32_t at = Blob(v);
                v = {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at >> 16),
                     static_cast<uint8_t>(at >> 24)};
            }
            // Inline values are padded to the four-byte field.
            v.resize(4, 0);
            fields.push_back(v);
        }
        // The directory itself also starts at an even offset.
        if (bytes_.size() % 2)
            bytes_.push_back(0);
        const auto dir = static_cast<uint32_t>(bytes_.size());
        // Patches the previous link, the header's offset for the first directory or the last
        // directory's next-offset after that, to point here, chaining the directories.
        Put32(link_, dir);
        Put16(entries_.size());
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            Put16(e.tag);
            Put16(e.type);
            // RATIONAL values come as numerator and denominator pairs, so {200, 1} counts as one
            // value.
            const size_t count = e.type == 5 ? e.values.size() / 2 : e.values.size();
            // Writing at size() appends, since Put32At grows the vector.
            Put32At(bytes_.size(), static_cast<uint32_t>(count));
            bytes_.insert(bytes_.end(), fields[i].begin(), fields[i].end());
        }
        // Remembers where this directory's next-offset lies and writes 0 there, which ends the
        // chain until another Directory() patches it.
        link_ = bytes_.size();
        Put32At(bytes_.size(), 0);
        // Cleared so the next directory starts with no entries.
        entries_.clear();
    }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    struct Entry {
        uint16_t tag, type;
        std::vector<uint32_t> values;
    };
    void Put16(size_t v)
    {
        bytes_.push_back(static_cast<uint8_t>(v));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Put32At(size_t at, uint32_t v)
    {
        // Growing on demand lets the same call patch earlier bytes or append new ones.
        if (bytes_.size() < at + 4)
            bytes_.resize(at + 4);
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void Put32(size_t at, uint32_t v) { Put32At(at, v); }

    std::vector<uint8_t> bytes_;
    std::vector<Entry> entries_;
    // Offset of the field that will receive the next directory's offset; 4 is the header's
    // first-directory field.
    size_t link_ = 4;
};

// The usual tags of a one-strip image whose strip is `strip`.
void StripImage(TiffBuilder& b, uint32_t w, uint32_t h, uint16_t samples, uint16_t photometric, uint16_t compression,
                const std::vector<uint8_t>& strip)
{
    // The strip goes in before the tags that point at it, then the standard width, length, bits,
    // compression, photometric, offset, samples, rows and byte-count tags (256 to 279).
    const uint32_t at = b.Blob(strip);
    b.Long(256, w);
    b.Long(257, h);
    b.Tag(258, 3, std::vector<uint32_t>(samples, 8));
    b.Short(259, compression);
    b.Short(262, photometric);
    b.Long(273, at);
    b.Short(277, samples);
    // One strip holds every row.
    b.Long(278, h);
    b.Long(279, static_cast<uint32_t>(strip.size()));
}

// An old-style JPEG TIFF holding `parts`: the tables where the tags point and
// the scan cut into strips at its restart markers (which the file leaves out).
std::vector<uint8_t> OldJpegFromTables(const JpegParts& parts, int w, int h, int components, int rowsPerStrip,
                                       uint16_t orientation = 0)
{
    TiffBuilder b;
    std::vector<uint32_t> q, dc, ac;
    // One quantisation table and one DC and AC Huffman table per component, found through qOf,
    // dcOf and acOf; components sharing a table each get their own blob copy.
    for (int c = 0; c < components; ++c) {
        q.push_back(b.Blob(parts.qtables[parts.qOf[c]]));
        dc.push_back(b.Blob(parts.dc[parts.dcOf[c]]));
        ac.push_back(b.Blob(parts.ac[parts.acOf[c]]));
    }
    std::vector<std::vector<uint8_t>> strips(1);
    for (size_t i = 0; i < parts.scan.size(); ++i) {
        // A restart marker (0xFF followed by 0xD0 to 0xD7, which the 0xF8 mask matches) is dropped
        // and starts a new strip, so a scan with two markers gives three strips.
        if (parts.scan[i] == 0xFF && i + 1 < parts.scan.size() && (parts.scan[i + 1] & 0xF8) == 0xD0) {
            strips.emplace_back();
            ++i;
            continue;
        }
        strips.back().push_back(parts.scan[i]);
    }
    std::vector<uint32_t> offsets, counts;
    for (const auto& s : strips) {
        offsets.push_back(b.Blob(s));
        counts.push_back(static_cast<uint32_t>(s.size()));
    }
    b.Long(256, static_cast<uint32_t>(w));
    b.Long(257, static_cast<uint32_t>(h));
    b.Tag(258, 3, std::vector<uint32_t>(components, 8));
    // Compression 6 is the old-style JPEG scheme; tags 512 and 519 to 521 give its process and
    // where the tables lie.
    b.Short(259, 6);
    b.Short(262, components == 3 ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_MINISBLACK);
    b.Tag(273, 4, offsets);
    b.Short(277, static_cast<uint32_t>(components));
    b.Long(278, static_cast<uint32_t>(rowsPerStrip));
    b.Tag(279, 4, counts);
    b.Short(512, 1);
    b.Tag(519, 4, q);
    b.Tag(520, 4, dc);
    b.Tag(521, 4, ac);
    if (components == 3)
        b.Tag(530, 3, {2, 2});
    // Zero leaves the Orientation tag out.
    if (orientation)
        b.Short(274, orientation);
    b.Directory();
    return b.Bytes();
}

// ---- reading tags back ----

struct Tags {
    // Zero means not read, except subfile, whose 99 keeps a missing tag from passing for 0.
    uint16_t compression = 0, predictor = 0, photometric = 0, samples = 0, bits = 0, resUnit = 0, orientation = 0,
             planar = 0;
    uint32_t rowsPerStrip = 0, subfile = 99, width = 0, height = 0;
    float xres = 0, yres = 0;
    // Whether the Predictor and SubfileType tags were present at all.
    bool hasPredictor = false, hasSubfile = false;
    std::vector<uint16_t> map;  // red, green, blue
};

Tags ReadTags(const std::string& path)
{
    Tags t;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return t;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &t.compression);
    t.hasPredictor = TIFFGetField(tif, TIFFTAG_PREDICTOR, &t.predictor);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &t.resUnit);
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &t.orientation);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &t.planar);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &t.rowsPerStrip);
    t.hasSubfile = TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &t.subfile);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &t.xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &t.yres);
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
        // The colour map holds 1 << bits entries per channel; 4 bits give 16 red, then 16 green,
        // then 16 blue, 48 in all.
        const size_t n = size_t{1} << t.bits;
        t.map.insert(t.map.end(), r, r + n);
        t.map.insert(t.map.end(), g, g + n);
        t.map.insert(t.map.end(), b, b + n);
    }
    TIFFClose(tif);
    return t;
}

// Decoded scanlines as libtiff gives them, top row first.
std::vector<std::vector<uint8_t>> Scanlines(const std::string& path)
{
    std::vector<std::vector<uint8_t>> rows;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return rows;
    uint32_t h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    for (uint32_t r = 0; r < h; ++r) {
        // The size libtiff reports for one decoded row of this directory.
        std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
        if (TIFFReadScanline(tif, line.data(), r, 0) != 1)
            return {};
        rows.push_back(line);
    }
    TIFFClose(tif);
    return rows;
}

// The raw numerator and denominator of a RATIONAL tag in a little-endian file.
std::pair<uint32_t, uint32_t> RawRational(const std::vector<uint8_t>& f, uint16_t tag)
{
    // Little-endian readers matching TiffBuilder's and libtiff's "II" output.
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(f[at] | f[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Only the first directory, whose offset sits at byte 4, is searched.
    const size_t dir = u32(4);
    for (uint32_t i = 0, n = u16(dir); i < n; ++i) {
        // Each entry is 12 bytes and follows the 2-byte entry count.
        const size_t e = dir + 2 + 12 * i;
        if (u16(e) == tag && u16(e + 2) == 5) {
            // A RATIONAL's field holds the offset of its numerator and denominator, 4 bytes each;
            // {0, 0} comes back when the tag is absent.
            const size_t at = u32(e + 8);
            return {u32(at), u32(at + 4)};
        }
    }
    return {0, 0};
}

class TiffFiles : public test::TempFolderTest {
protected:
    void SetUp() override
    {
        // The fixtures' deliberate bad files would otherwise print libtiff messages.
        TIFFSetWarningHandler(nullptr);  // the fixtures' own libtiff calls stay quiet
        TIFFSetErrorHandler(nullptr);
    }

    // Reads with our reader; the page stays empty when the read fails.
    int Read(const std::string& path, CDibImage& page, int& grey, std::string* reason = nullptr)
    {
        // Goes through the general loader, so the TIFF reader is reached the way the program
        // reaches it.
        return LoadImageFile(path, page, grey, reason);
    }
};

}  // namespace

// ---- writing colour and grey pages ----

TEST_F(TiffFiles, ColourPageWritesLzwRgbWithTheTableTags)
{
    // Marked padding makes sure row padding never reaches the file.
    const CDibImage page = MarkedRandom(7, 5, 11);
    const std::string path = Path("c.tif");
    // Mode 0 writes colour, at 300 DPI.
    ASSERT_EQ(WriteTiffFile(path, page, 0, 300), 1);

    const Tags t = ReadTags(path);
    EXPECT_EQ(t.compression, COMPRESSION_LZW);
    EXPECT_EQ(t.predictor, PREDICTOR_HORIZONTAL);
    EXPECT_EQ(t.photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(t.samples, 3);
    EXPECT_EQ(t.bits, 8);
    // Five rows round up to 8 per strip.
    EXPECT_EQ(t.rowsPerStrip, 8u);
    EXPECT_EQ(t.resUnit, RESUNIT_INCH);
    EXPECT_EQ(t.orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(t.planar, PLANARCONFIG_CONTIG);
    EXPECT_TRUE(t.hasSubfile);
    EXPECT_EQ(t.subfile, 0u);
    const std::vector<uint8_t> file = ReadBytes(path);
    // The resolution is stored as the exact rational 300/1.
    EXPECT_EQ(RawRational(file, 282), std::make_pair(300u, 1u));
    EXPECT_EQ(RawRational(file, 283), std::make_pair(300u, 1u));

    // The file's first scanline is the page's top row, R, G, B.
    const auto lines = Scanlines(path);
    ASSERT_EQ(lines.size(), 5u);
    for (int r = 0; r < 5; ++r)
        for (int x = 0; x < 7; ++x) {
            // Page rows are stored bottom-up and file rows top-down, so file row 0 is page row 4,
            // with blue and red swapped.
            const uint8_t* p = page.Row(4 - r) + 3 * x;
            ASSERT_EQ(lines[r][3 * x + 0], p[2]);
            ASSERT_EQ(lines[r][3 * x + 1], p[1]);
            ASSERT_EQ(lines[r][3 * x + 2], p[0]);
        }

    CDibImage back;
    // Seeded so the read must set it; 0 means colour.
    int grey = 7;
    ASSERT_EQ(Read(path, back, grey), 1);
    EXPECT_EQ(grey, 0);
    EXPECT_TRUE(SamePixels(back, page));
}

TEST_F(TiffFiles, GreyPageWritesTheChannelMeanAsMinIsBlack)
{
    const CDibImage page = Random(9, 3, 5);
    const std::string path = Path("g.tif");
    ASSERT_EQ(WriteTiffFile(path, page, 1, 300), 1);

    const Tags t = ReadTags(path);
    EXPECT_EQ(t.compression, COMPRESSION_LZW);
    EXPECT_EQ(t.predictor, PREDICTOR_HORIZONTAL);
    EXPECT_EQ(t.photometric, PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(t.samples, 1);
    EXPECT_EQ(t.bits, 8);
    EXPECT_EQ(t.rowsPerStrip, 8u);
    EXPECT_EQ(t.resUnit, RESUNIT_INCH);
    EXPECT_EQ(RawRational(ReadBytes(path), 282), std::make_pair(300u, 1u));

    const auto lines = Scanlines(path);
    ASSERT_EQ(lines.size(), 3u);
    CDibImage back;
    int grey = 0;
    ASSERT_EQ(Read(path, back, grey), 1);
    EXPECT_EQ(grey, 1);
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 9; ++x) {
            const uint8_t* p = page.Row(2 - r) + 3 * x;
            // The grey value is the channel mean, truncated: (10 + 20 + 31) / 3 gives 20.
            const uint8_t v = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
            ASSERT_EQ(lines[r][x], v);
            const uint8_t* q = back.Row(2 - r) + 3 * x;
            // Read back, the grey sample fills blue, green and red alike.
            ASSERT_TRUE(q[0] == v && q[1] == v && q[2] == v);
        }
}

TEST_F(TiffFiles, ResolutionIsTheDpiOr96AndRowsPerStripRoundsUpTo8)
{
    struct Case {
        int dpi, height;
        uint32_t resolution, rowsPerStrip;
    } cases[] = {{300, 1, 300, 8}, {0, 8, 96, 8}, {-5, 9, 96, 16}, {600, 17, 600, 24}, {72, 16, 72, 16}};
    for (const Case& c : cases) {
        // The same path is reused, each write replacing the last.
        const std::string path = Path("r.tif");
        ASSERT_EQ(WriteTiffFile(path, Gradient(4, c.height), 0, c.dpi), 1);
        const Tags t = ReadTags(path);
        EXPECT_EQ(t.rowsPerStrip, c.rowsPerStrip) << c.height;
        EXPECT_EQ(RawRational(ReadBytes(path), 282), std::make_pair(c.resolution, 1u)) << c.dpi;
        EXPECT_EQ(RawRational(ReadBytes(path), 283), std::make_pair(c.resolution, 1u)) << c.dpi;
    }
}

TEST_F(TiffFiles, FailedWriteLeavesNoFileAndKeepsTheOldOne)
{
    // A folder that does not exist: nothing is created.
    EXPECT_EQ(WriteTiffFile(Path("missing/x.tif"), Gradient(4, 4), 0, 300), 0);
    // An empty root shows neither the file nor a temporary was left.
    EXPECT_EQ(tree_.EntryCount(), 0u);
    // An empty page is refused just as well.
    EXPECT_EQ(WriteTiffFile(Path("empty.tif"), CDibImage(), 0, 300), 0);
    EXPECT_EQ(tree_.EntryCount(), 0u);

    // The disk fills up half way: the old file survives and no temporary remains.
    const std::string path = Path("old.tif");
    WriteBytes(path, {'k', 'e', 'e', 'p'});
    struct rlimit saved;
    // The old file limit is saved so it can be put back afterwards.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ keeps the process alive, so the oversized write fails with an error
    // instead.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Writes past 4096 bytes fail.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // A 300 x 300 page of random colour cannot compress below that limit.
    const int colour = WriteTiffFile(path, Random(300, 300, 1), 0, 300);
    KitImage kit;
    ASSERT_TRUE(kit.Create(300, 300, 8));
    for (size_t i = 0; i < kit.pixels.size(); ++i)
        kit.pixels[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    for (int i = 0; i < 256; ++i)
        kit.palette[i] = RgbQuad{static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i), 0};
    const int palette = WritePaletteTiffFile(path, kit, 300);
    // Limit and handler are restored before any expectation, so the rest of the run writes
    // normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(colour, 0);
    EXPECT_EQ(palette, 0);
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // Only old.tif remains: no temporary was left behind.
    EXPECT_EQ(tree_.EntryCount(), 1u);
}

// ---- the palette writer ----

TEST_F(TiffFiles, PaletteImagesChooseTheirPhotometricAndCompression)
{
    auto quad = [](int r, int g, int b) {
        // RgbQuad keeps blue, green, red, reserved in that order.
        return RgbQuad{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0};
    };
    std::vector<RgbQuad> ramp, steps, colours;
    for (int i = 0; i < 256; ++i)
        ramp.push_back(quad(i, i, i));
    for (int i = 0; i < 16; ++i)
        steps.push_back(quad(i * 17, i * 17, i * 17));
    for (int i = 0; i < 64; ++i)
        colours.push_back(quad(i * 4, 255 - i * 3, (i * 37) & 255));
    // The first 16 entries of the grey ramp, values 0 to 15.
    std::vector<RgbQuad> ramp16(ramp.begin(), ramp.begin() + 16);

    // Expected outcomes: any black-and-white pair gives MinIsWhite Group 4, other 1-bit and all
    // 4-bit tables give Palette LZW, an 8-bit identity ramp gives MinIsBlack, and the 8-bit cases
    // alone carry the horizontal predictor.
    struct Case {
        const char* name;
        int bits;
        std::vector<RgbQuad> palette;
        uint16_t photometric, compression;
        bool predictor;
    } cases[] = {
        {"1-bit black first",
         1,
         {quad(0, 0, 0), quad(255, 255, 255)},
         PHOTOMETRIC_MINISWHITE,
         COMPRESSION_CCITTFAX4,
         false},
        {"1-bit white first",
         1,
         {quad(255, 255, 255), quad(0, 0, 0)},
         PHOTOMETRIC_MINISWHITE,
         COMPRESSION_CCITTFAX4,
         false},
        {"1-bit coloured", 1, {quad(200, 10, 10), quad(0, 0, 255)}, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, false},
        {"4-bit grey steps", 4, steps, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, false},
        // MinIsBlack at 4 bits would show 15 as white, not as the table's (15, 15, 15).
        {"4-bit identity", 4, ramp16, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, false},
        {"8-bit identity", 8, ramp, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, true},
        {"8-bit colours", 8, colours, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, true},
    };
    for (const Case& c : cases) {
        const int w = 13, h = 6;
        KitImage kit;
        ASSERT_TRUE(kit.Create(w, h, c.bits));
        kit.palette = c.palette;
        const int n = static_cast<int>(c.palette.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // An index pattern spread over the whole palette; with n = 2, x = 2 and y = 1 give
                // (10 + 3 + 2) % 2 = 1.
                const int v = (x * 5 + y * 3 + x * y) % n;
                uint8_t* row = kit.Row(y);
                if (c.bits == 8)
                    row[x] = static_cast<uint8_t>(v);
                else if (c.bits == 4)
                    row[x / 2] |= static_cast<uint8_t>(v << (x % 2 ? 0 : 4));
                else
                    row[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8));
            }
        const std::string path = Path("p.tif");
        ASSERT_EQ(WritePaletteTiffFile(path, kit, 300), 1) << c.name;
        const Tags t = ReadTags(path);
        EXPECT_EQ(t.photometric, c.photometric) << c.name;
        EXPECT_EQ(t.compression, c.compression) << c.name;
        EXPECT_EQ(t.bits, c.bits) << c.name;
        EXPECT_EQ(t.samples, 1) << c.name;
        EXPECT_EQ(t.hasPredictor && t.predictor == PREDICTOR_HORIZONTAL, c.predictor) << c.name;
        EXPECT_EQ(t.resUnit, RESUNIT_INCH) << c.name;
        EXPECT_EQ(RawRational(ReadBytes(path), 282), std::make_pair(300u, 1u)) << c.name;
        // The colour map is 16-bit, each 8-bit value times 257 (255 gives 65535), and entries
        // beyond the palette must be zero; 64 colours at 8 bits leave 192 zero entries per
        // channel.
        if (c.photometric == PHOTOMETRIC_PALETTE) {
            const size_t entries = size_t{1} << c.bits;
            ASSERT_EQ(t.map.size(), 3 * entries) << c.name;
            for (size_t i = 0; i < entries; ++i) {
                const RgbQuad e = i < c.palette.size() ? c.palette[i] : RgbQuad{};
                ASSERT_EQ(t.map[i], e.red * 257) << c.name << " " << i;
                ASSERT_EQ(t.map[entries + i], e.green * 257) << c.name << " " << i;
                ASSERT_EQ(t.map[2 * entries + i], e.blue * 257) << c.name << " " << i;
            }
        }
        if (c.photometric == PHOTOMETRIC_MINISWHITE) {
            // Bit value 0 is the lighter entry, whichever index the palette gave it.
            const auto lines = Scanlines(path);
            ASSERT_EQ(lines.size(), static_cast<size_t>(h));
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x) {
                    // The file's row r is kit row h - 1 - r, the same bit taken from the packed
                    // byte.
                    const int v = (kit.Row(h - 1 - r)[x / 8] >> (7 - x % 8)) & 1;
                    // In these two palettes black is the entry whose red is 0.
                    const bool black = c.palette[v].red == 0;
                    ASSERT_EQ((lines[r][x / 8] >> (7 - x % 8)) & 1, black ? 1 : 0) << c.name;
                }
        }
        // Every case reads back as the colours the palette gave.
        CDibImage back;
        int grey = 0;
        ASSERT_EQ(Read(path, back, grey), 1) << c.name;
        ASSERT_EQ(back.Width(), w);
        ASSERT_EQ(back.Height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* row = kit.Row(y);
                // The same unpacking as the writing loop above.
                int v = c.bits == 8   ? row[x]
                        : c.bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                      : (row[x / 8] >> (7 - x % 8)) & 1;
                const uint8_t* p = back.Row(y) + 3 * x;
                const RgbQuad e = c.palette[v];
                ASSERT_EQ(p[0], e.blue) << c.name << " at " << x << "," << y;
                ASSERT_EQ(p[1], e.green) << c.name;
                ASSERT_EQ(p[2], e.red) << c.name;
            }
    }
}

TEST_F(TiffFiles, PureBlackAndWhiteSaveIsGroup4MinIsWhite)
{
    CDibImage page = Uniform(40, 20, 250, 250, 250);
    // A dark block inside a light page.
    for (int y = 5; y < 15; ++y)
        for (int x = 10; x < 30; ++x)
            std::memset(page.Row(y) + 3 * x, 10, 3);
    const std::string path = Path("bw.tif");
    ASSERT_EQ(ReduceColoursAndSave(page, 1, 1, 2, path, 300), 1);
    const Tags t = ReadTags(path);
    EXPECT_EQ(t.photometric, PHOTOMETRIC_MINISWHITE);
    EXPECT_EQ(t.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(t.bits, 1);
    EXPECT_FALSE(t.hasPredictor);
    CDibImage back;
    int grey = 0;
    ASSERT_EQ(Read(path, back, grey), 1);
    EXPECT_EQ(grey, 1);
    // Picture row 10, column 20 lies in the dark block and comes back black; (2, 2) is outside it
    // and comes back white.
    EXPECT_EQ(GridOf(back)[10][20], 0x000000u);
    EXPECT_EQ(GridOf(back)[2][2], 0xFFFFFFu);
}

// ---- reading through the RGBA interface ----

TEST_F(TiffFiles, BilevelFaxReadsGreyBlackOnWhite)
{
    // 24 pixels at 1 bit make three bytes per row; in MinIsWhite a set bit is black.
    const uint32_t w = 24, h = 4;
    TiffPage p;
    p.width = w;
    p.height = h;
    p.samples = 1;
    p.bits = 1;
    p.photometric = PHOTOMETRIC_MINISWHITE;
    p.compression = COMPRESSION_CCITTFAX4;
    // One black bar: columns 8..15 of rows 1 and 2.
    p.rows = {0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0};
    WriteWithLibtiff(Path("fax.tif"), {p});
    CDibImage page;
    int grey = 0;
    ASSERT_EQ(Read(Path("fax.tif"), page, grey), 1);
    EXPECT_EQ(grey, 1);
    const Grid g = GridOf(page);
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(g[r][x], (r == 1 || r == 2) && x >= 8 && x < 16 ? 0u : 0xFFFFFFu) << r << "," << x;
}

TEST_F(TiffFiles, ColourAndGreyFilesReadExactly)
{
    struct Case {
        const char* name;
        uint16_t photometric, samples, compression;
        int grey;
    } cases[] = {
        {"rgb none", PHOTOMETRIC_RGB, 3, COMPRESSION_NONE, 0},
        {"rgb deflate", PHOTOMETRIC_RGB, 3, COMPRESSION_ADOBE_DEFLATE, 0},
        {"rgb packbits", PHOTOMETRIC_RGB, 3, COMPRESSION_PACKBITS, 0},
        {"min-is-black", PHOTOMETRIC_MINISBLACK, 1, COMPRESSION_LZW, 1},
        {"min-is-white", PHOTOMETRIC_MINISWHITE, 1, COMPRESSION_NONE, 1},
    };
    const uint32_t w = 5, h = 3;
    for (const Case& c : cases) {
        TiffPage p;
        p.width = w;
        p.height = h;
        p.samples = c.samples;
        p.photometric = c.photometric;
        p.compression = c.compression;
        const std::vector<uint8_t> rgb = RgbRows(w, h);
        Grid expect = RgbGrid(rgb, w, h);
        // Grey files take the red byte as their sample, and MinIsWhite shows it inverted: 10 is
        // seen as 0xF5F5F5.
        if (c.samples == 1) {
            for (uint32_t i = 0; i < w * h; ++i) {
                const uint8_t v = rgb[3 * i];
                p.rows.push_back(v);
                const uint32_t shown = c.photometric == PHOTOMETRIC_MINISWHITE ? 255u - v : v;
                expect[i / w][i % w] = shown << 16 | shown << 8 | shown;
            }
        } else {
            p.rows = rgb;
        }
        WriteWithLibtiff(Path("x.tif"), {p});
        CDibImage page;
        int grey = 5;
        ASSERT_EQ(Read(Path("x.tif"), page, grey), 1) << c.name;
        // Grey is 1 for the one-sample files and 0 for RGB.
        EXPECT_EQ(grey, c.grey) << c.name;
        EXPECT_EQ(GridOf(page), expect) << c.name;
    }
}

TEST_F(TiffFiles, TransparentPixelsAreCompositedOnWhite)
{
    // R, G, B, A with unassociated alpha; the expected values are the exact
    // composite c*a/255 + 255*(255-a)/255, rounded the way libtiff premultiplies.
    const std::vector<uint8_t> rgba = {255, 255, 255, 128, 0,  0,  0,  128, 200, 100, 50, 128,
                                       200, 100, 50,  255, 10, 20, 30, 0,   0,   0,   0,  255};
    // Worked: black at alpha 128 gives 255 * 127 / 255 = 127, so 0x7F7F7F; red 200 at alpha 128
    // gives 200 * 128 / 255 + 127, about 227, so 0xE3.
    const std::vector<uint32_t> expect = {0xFFFFFF, 0x7F7F7F, 0xE3B198, 0xC86432, 0xFFFFFF, 0x000000};
    for (uint16_t kind : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA}) {
        TiffPage p;
        p.width = 6;
        p.height = 1;
        p.samples = 4;
        p.rows = rgba;
        // Associated alpha stores colour already multiplied by alpha, rounded, so both kinds must
        // show the same result.
        if (kind == EXTRASAMPLE_ASSOCALPHA)
            for (size_t i = 0; i < p.rows.size(); i += 4)
                for (int k = 0; k < 3; ++k)
                    p.rows[i + k] = static_cast<uint8_t>((p.rows[i + k] * p.rows[i + 3] + 127) / 255);
        p.extra = [kind](TIFF* t) {
            uint16_t extra[] = {kind};
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
        };
        WriteWithLibtiff(Path("a.tif"), {p});
        CDibImage page;
        // Seeded 1 so the alpha page must be reported as colour.
        int grey = 1;
        ASSERT_EQ(Read(Path("a.tif"), page, grey), 1);
        EXPECT_EQ(grey, 0);
        EXPECT_EQ(GridOf(page)[0], expect) << kind;
    }
}

// The DPI tool's edit: the resolution of the first directory changes in
// place, the pixels stay; anything but a TIFF is refused.
TEST_F(TiffFiles, ResolutionIsRewrittenInPlace)
{
    TiffPage p;
    p.width = 8;
    p.height = 6;
    p.rows = RgbRows(8, 6);
    p.compression = COMPRESSION_LZW;
    // Centimetre units and unequal values, so the rewrite must change the unit and both
    // resolutions.
    p.extra = [](TIFF* t) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 40.0);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 20.0);
    };
    WriteWithLibtiff(Path("r.tif"), {p});
    ASSERT_EQ(WriteTiffResolution(Path("r.tif"), 300), 1);
    const Tags t = ReadTags(Path("r.tif"));
    EXPECT_EQ(t.resUnit, RESUNIT_INCH);
    EXPECT_FLOAT_EQ(t.xres, 300.0f);
    EXPECT_FLOAT_EQ(t.yres, 300.0f);
    CDibImage page;
    int grey = -1;
    ASSERT_EQ(Read(Path("r.tif"), page, grey), 1);
    // The pixels must be untouched by the rewrite.
    EXPECT_EQ(GridOf(page), RgbGrid(p.rows, 8, 6));

    WriteBytes(Path("text.tif"), {'n', 'o', 't', ' ', 'a', ' ', 'T', 'I', 'F', 'F'});
    std::string reason;
    EXPECT_EQ(WriteTiffResolution(Path("text.tif"), 300, &reason), 0);
    EXPECT_EQ(reason, "not a TIFF");
    // The refused file keeps all its 10 bytes.
    EXPECT_EQ(ReadBytes(Path("text.tif")).size(), 10u);
}

TEST_F(TiffFiles, NonSquarePixelsStretchTheCoarserAxis)
{
    struct Case {
        float x, y;
        bool setX, setY;
        int width, height;
    } cases[] = {
        {200, 100, true, true, 20, 20},  // 2000 x 1000 at 200 x 100 DPI -> 2000 x 2000
        {100, 200, true, true, 40, 10},  // at 100 x 200 DPI -> 4000 x 1000
        {300, 300, true, true, 20, 10},      {19, 100, true, true, 20, 10},  // below 20 counts as missing
        {100, 19.5f, true, true, 20, 10},    {200, 0, true, false, 20, 10},
        {300, 225, true, true, 20, 13},       // trunc(10 * 4/3)
        {1000, 1000.5f, true, true, 20, 10},  // within 0.001
    };
    // The finer resolution wins and the coarser axis is stretched by the ratio, truncated; a
    // resolution below 20 or missing, or two within a ratio of 0.001, leave the page as it is.
    for (const Case& c : cases) {
        TiffPage p;
        p.width = 20;
        p.height = 10;
        p.rows = RgbRows(20, 10);
        p.extra = [c](TIFF* t) {
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            if (c.setX)
                TIFFSetField(t, TIFFTAG_XRESOLUTION, c.x);
            if (c.setY)
                TIFFSetField(t, TIFFTAG_YRESOLUTION, c.y);
        };
        WriteWithLibtiff(Path("d.tif"), {p});
        CDibImage page;
        int grey = 0;
        ASSERT_EQ(Read(Path("d.tif"), page, grey), 1);
        EXPECT_EQ(page.Width(), c.width) << c.x << "x" << c.y;
        EXPECT_EQ(page.Height(), c.height) << c.x << "x" << c.y;
    }
}

TEST(MakeSquarePixels, LeavesThePageAloneForUnusableResolutions)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Cases that must be left alone: NaN, infinity, zero or negative values, near-equal values,
    // and stretches above 16 (20 to 400 is 20, 1700 to 100 is 17).
    for (auto [x, y] : {std::pair{nan, 100.0f},
                        {100.0f, nan},
                        {inf, 100.0f},
                        {0.0f, 300.0f},
                        {-200.0f, 100.0f},
                        {300.0f, 300.2f},
                        {1e9f, 20.0f},
                        // beyond a stretch of 16 (a fuzzed 341-byte file asked for 139 x 262398)
                        {139.0f, 262398.0f},
                        {20.0f, 400.0f},
                        {1700.0f, 100.0f}}) {
        CDibImage page = Gradient(6, 4);
        const CDibImage before = page;
        MakeSquarePixels(page, x, y);
        // SameBlock requires the whole block unchanged, header included.
        EXPECT_TRUE(SameBlock(page, before)) << x << "x" << y;
    }
    CDibImage page = Gradient(6, 4);
    // X is the coarser axis here, so the width doubles from 6 to 12.
    MakeSquarePixels(page, 300, 600);
    EXPECT_EQ(page.Width(), 12);
    EXPECT_EQ(page.Height(), 4);

    page = Gradient(6, 4);
    // A stretch of exactly 16 turns 6 into 96.
    MakeSquarePixels(page, 100, 1600);  // the largest stretch still made
    EXPECT_EQ(page.Width(), 96);

    // The stretched page must fit the pixel limit too, not only the side limit.
    SetPagePixelLimit(300);
    page = Gradient(6, 4);
    MakeSquarePixels(page, 100, 1600);
    EXPECT_EQ(page.Width(), 6);
    MakeSquarePixels(page, 300, 600);
    EXPECT_EQ(page.Width(), 12);
    // Restores the default so later tests see the usual limit.
    SetPagePixelLimit(kMaxPagePixels);
}

TEST_F(TiffFiles, OrientationSixShowsTheStoredImageTurnedClockwise)
{
    const uint32_t w = 3, h = 2;
    TiffPage p;
    p.width = w;
    p.height = h;
    p.rows = RgbRows(w, h);
    p.extra = [](TIFF* t) { TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP); };
    WriteWithLibtiff(Path("o.tif"), {p});
    CDibImage page;
    int grey = 0;
    ASSERT_EQ(Read(Path("o.tif"), page, grey), 1);
    const Grid stored = RgbGrid(p.rows, w, h);
    // Turning swaps the sides: w rows of h columns.
    Grid turned(w, std::vector<uint32_t>(h));
    for (uint32_t r = 0; r < w; ++r)
        for (uint32_t c = 0; c < h; ++c)
            turned[r][c] = stored[h - 1 - c][r];
    EXPECT_EQ(GridOf(page), turned);
}

TEST_F(TiffFiles, MultiPageFileOpensItsFirstPage)
{
    TiffPage first, second;
    first.width = 4;
    first.height = 3;
    first.rows = RgbRows(4, 3);
    // The second page differs in size and is grey, so a read of it instead would show up.
    second.width = 6;
    second.height = 5;
    second.samples = 1;
    second.photometric = PHOTOMETRIC_MINISBLACK;
    second.rows.assign(30, 77);
    WriteWithLibtiff(Path("m.tif"), {first, second});
    CDibImage page;
    // Seeded 1 so the colour first page must set it to 0.
    int grey = 1;
    ASSERT_EQ(Read(Path("m.tif"), page, grey), 1);
    EXPECT_EQ(grey, 0);
    EXPECT_EQ(GridOf(page), RgbGrid(first.rows, 4, 3));
}

// ---- refusing bad files ----

TEST_F(TiffFiles, BadFilesFailAndLeaveThePageAlone)
{
    // Only a header byte pair followed by 200 bytes of pattern.
    std::vector<uint8_t> garbage = {'I', 'I'};
    for (int i = 0; i < 200; ++i)
        garbage.push_back(static_cast<uint8_t>(i * 73 + 5));
    TiffBuilder huge;
    // Each side is beyond the side limit.
    StripImage(huge, 70000, 70000, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, {0, 0, 0, 0});
    huge.Directory();
    TiffBuilder zero;
    StripImage(zero, 0, 10, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, {0, 0, 0, 0});
    zero.Directory();
    TiffBuilder manyPixels;  // each side allowed, the product not
    StripImage(manyPixels, 65535, 65535, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, {0, 0, 0, 0});
    manyPixels.Directory();
    std::vector<uint8_t> good;
    {
        TiffPage p;
        p.width = 8;
        p.height = 8;
        p.rows = RgbRows(8, 8);
        p.compression = COMPRESSION_LZW;
        WriteWithLibtiff(Path("good.tif"), {p});
        good = ReadBytes(Path("good.tif"));
    }
    // The first 12 bytes of a good file.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + 12);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"garbage after II", garbage, "not a TIFF"},
        {"70000 x 70000", huge.Bytes(), "too large"},
        {"65535 x 65535", manyPixels.Bytes(), "too large"},
        {"zero width", zero.Bytes(), nullptr},
        {"header only", cut, nullptr},
        {"four bytes", {'M', 'M', 0, 42}, nullptr},
    };
    for (const Case& c : cases) {
        WriteBytes(Path("bad.tif"), c.bytes);
        // A page filled beforehand, so a failed read must leave it, and grey, as they were.
        CDibImage page = Gradient(3, 3);
        const CDibImage before = page;
        int grey = 7;
        std::string reason;
        EXPECT_EQ(Read(Path("bad.tif"), page, grey, &reason), 0) << c.name;
        EXPECT_TRUE(SameBlock(page, before)) << c.name;
        EXPECT_EQ(grey, 7) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
        if (c.reason) {
            EXPECT_EQ(reason, c.reason) << c.name;
        }
    }
}

TEST_F(TiffFiles, DamagedStripsStillGiveAPage)
{
    // One strip of an uncompressed image points past the end: the read goes
    // on with the other strips instead of failing.
    TiffBuilder b;
    std::vector<uint8_t> strip(4 * 3, 90);
    const uint32_t at = b.Blob(strip);
    b.Long(256, 4);
    b.Long(257, 2);
    b.Tag(258, 3, {8, 8, 8});
    b.Short(259, 1);
    b.Short(262, PHOTOMETRIC_RGB);
    // The second strip's offset lies far past the end of the file.
    b.Tag(273, 4, {at, 100000});
    b.Short(277, 3);
    b.Long(278, 1);
    b.Tag(279, 4, {12, 12});
    b.Directory();
    WriteBytes(Path("d.tif"), b.Bytes());
    CDibImage page;
    int grey = 0;
    std::string reason;
    // The read still succeeds, with "incomplete" as its reason.
    ASSERT_EQ(Read(Path("d.tif"), page, grey, &reason), 1);
    EXPECT_EQ(reason, "incomplete");
    // The top row comes from the first strip, whose bytes are all 90 (0x5A).
    EXPECT_EQ(GridOf(page)[0][0], 0x5A5A5Au);
    // The same file with its strip in place reads whole.
    TiffBuilder whole;
    const uint32_t at2 = whole.Blob(strip);
    const uint32_t at3 = whole.Blob(strip);
    whole.Long(256, 4);
    whole.Long(257, 2);
    whole.Tag(258, 3, {8, 8, 8});
    whole.Short(259, 1);
    whole.Short(262, PHOTOMETRIC_RGB);
    whole.Tag(273, 4, {at2, at3});
    whole.Short(277, 3);
    whole.Long(278, 1);
    whole.Tag(279, 4, {12, 12});
    whole.Directory();
    WriteBytes(Path("w.tif"), whole.Bytes());
    // Seeded "stale" so a whole read must clear the reason.
    reason = "stale";
    ASSERT_EQ(Read(Path("w.tif"), page, grey, &reason), 1);
    EXPECT_EQ(reason, "");
}

// ---- JPEG data inside TIFF files ----

namespace {

// What the JPEG decoder makes of a stream on its own.
CDibImage DecodeAlone(const std::vector<uint8_t>& jpeg, int& grey)
{
    CDibImage page;
    // Seeded -1 so the decoder must set it.
    grey = -1;
    EXPECT_EQ(DecodeJpegBuffer(jpeg.data(), jpeg.size(), page, grey), 1);
    return page;
}

}  // namespace

TEST_F(TiffFiles, SingleStripJpegGoesToTheJpegDecoder)
{
    struct Case {
        const char* name;
        JpegSpec stream;
        int width, height, grey;
    } cases[] = {
        {"colour", {24, 16, 3, 0, 0}, 24, 16, 0},
        {"grey with EXIF orientation 6", {24, 16, 1, 0, 6}, 16, 24, 1},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> jpeg = EncodeJpeg(c.stream);
        int aloneGrey = 0;
        const CDibImage alone = DecodeAlone(jpeg, aloneGrey);
        TiffBuilder b;
        StripImage(b, static_cast<uint32_t>(c.stream.width), static_cast<uint32_t>(c.stream.height),
                   static_cast<uint16_t>(c.stream.components),
                   c.stream.components == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, jpeg);
        b.Directory();
        WriteBytes(Path("j.tif"), b.Bytes());
        CDibImage page;
        int grey = 5;
        ASSERT_EQ(Read(Path("j.tif"), page, grey), 1) << c.name;
        EXPECT_EQ(grey, c.grey) << c.name;
        EXPECT_EQ(page.Width(), c.width) << c.name;
        EXPECT_EQ(page.Height(), c.height) << c.name;
        // Identical to the stream decoded on its own, so the strip reaches the JPEG decoder whole.
        EXPECT_TRUE(SamePixels(page, alone)) << c.name;
    }
}

TEST_F(TiffFiles, JpegWithResolutionsIsMadeSquare)
{
    const std::vector<uint8_t> jpeg = EncodeJpeg({16, 8, 3, 0, 0});
    TiffBuilder b;
    StripImage(b, 16, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, jpeg);
    // X 200 and Y 100 per inch (unit tag 296 set to 2), so the height doubles from 8 to 16.
    b.Tag(282, 5, {200, 1});
    b.Tag(283, 5, {100, 1});
    b.Short(296, 2);
    b.Directory();
    WriteBytes(Path("j.tif"), b.Bytes());
    CDibImage page;
    int grey = 0;
    ASSERT_EQ(Read(Path("j.tif"), page, grey), 1);
    EXPECT_EQ(page.Width(), 16);
    EXPECT_EQ(page.Height(), 16);
}

TEST_F(TiffFiles, JpegInterchangeFormatStreamIsDecoded)
{
    // Two strips of rubbish; the whole picture sits where tags 513 and 514 point.
    const std::vector<uint8_t> jpeg = EncodeJpeg({32, 16, 3, 0, 0});
    int aloneGrey = 0;
    const CDibImage alone = DecodeAlone(jpeg, aloneGrey);
    // Both new-style (7) and old-style (6) compression take the stream that tags 513 and 514 point
    // at.
    for (uint16_t compression : {COMPRESSION_JPEG, COMPRESSION_OJPEG}) {
        TiffBuilder b;
        const uint32_t s1 = b.Blob({1, 2, 3, 4});
        const uint32_t s2 = b.Blob({5, 6, 7, 8});
        const uint32_t at = b.Blob(jpeg);
        b.Long(256, 32);
        b.Long(257, 16);
        b.Tag(258, 3, {8, 8, 8});
        b.Short(259, compression);
        b.Short(262, PHOTOMETRIC_YCBCR);
        b.Tag(273, 4, {s1, s2});
        b.Short(277, 3);
        b.Long(278, 8);
        b.Tag(279, 4, {4, 4});
        b.Long(513, at);
        b.Long(514, static_cast<uint32_t>(jpeg.size()));
        b.Directory();
        WriteBytes(Path("i.tif"), b.Bytes());
        CDibImage page;
        int grey = 5;
        ASSERT_EQ(Read(Path("i.tif"), page, grey), 1) << compression;
        EXPECT_EQ(grey, 0);
        EXPECT_TRUE(SamePixels(page, alone)) << compression;
    }
}

TEST_F(TiffFiles, OldStyleJpegIsRebuiltFromItsTables)
{
    struct Case {
        const char* name;
        JpegSpec stream;
        int rowsPerStrip;
    } cases[] = {
        {"grey, one strip", {24, 16, 1, 0, 0}, 16},
        {"colour 4:2:0, one strip", {32, 32, 3, 0, 0}, 32},
        {"colour 4:2:0, strips of one MCU row", {40, 48, 3, 1, 0}, 16},
        {"grey, strips of two MCU rows", {16, 40, 1, 2, 0}, 16},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> jpeg = EncodeJpeg(c.stream);
        int aloneGrey = 0;
        const CDibImage alone = DecodeAlone(jpeg, aloneGrey);
        const JpegParts parts = SplitJpeg(jpeg);
        // SplitJpeg must have found a table assignment for every component before the file can be
        // rebuilt.
        ASSERT_EQ(parts.qOf.size(), static_cast<size_t>(c.stream.components)) << c.name;
        WriteBytes(Path("o.tif"),
                   OldJpegFromTables(parts, c.stream.width, c.stream.height, c.stream.components, c.rowsPerStrip));
        CDibImage page;
        int grey = 5;
        ASSERT_EQ(Read(Path("o.tif"), page, grey), 1) << c.name;
        // One component reads as grey, three as colour.
        EXPECT_EQ(grey, c.stream.components == 1 ? 1 : 0) << c.name;
        EXPECT_TRUE(SamePixels(page, alone)) << c.name;
    }
}

TEST_F(TiffFiles, JpegWithTablesTakesTheGeneralRoute)
{
    // libtiff's own JPEG files keep their tables in JPEGTables; they decode
    // through the RGBA interface, close to the source.
    TiffPage p;
    p.width = 32;
    p.height = 32;
    p.rows = RgbRows(32, 32);
    for (auto& v : p.rows)
        v = static_cast<uint8_t>(v / 2 + 60);  // keep away from clipping
    p.compression = COMPRESSION_JPEG;
    p.extra = [](TIFF* t) {
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    };
    WriteWithLibtiff(Path("t.tif"), {p});
    CDibImage page;
    int grey = 5;
    ASSERT_EQ(Read(Path("t.tif"), page, grey), 1);
    EXPECT_EQ(grey, 0);
    const Grid g = GridOf(page), want = RgbGrid(p.rows, 32, 32);
    int worst = 0;
    for (int r = 0; r < 32; ++r)
        for (int x = 0; x < 32; ++x)
            for (int s = 0; s < 24; s += 8)
                worst = std::max(worst, std::abs(static_cast<int>((g[r][x] >> s) & 255) -
                                                 static_cast<int>((want[r][x] >> s) & 255)));
    EXPECT_LE(worst, 12);  // lossy coding: only a bound makes sense
}

// ---- orientation ----

namespace {

// The stored picture (top row first) as the Orientation tag says it is seen.
Grid Upright(const Grid& stored, int orientation)
{
    const int h = static_cast<int>(stored.size()), w = static_cast<int>(stored[0].size());
    // Orientations 5 to 8 swap the axes, so the shown picture has w rows of h columns.
    const bool swap = orientation >= 5;
    Grid shown(swap ? w : h, std::vector<uint32_t>(swap ? h : w));
    for (int r = 0; r < static_cast<int>(shown.size()); ++r)
        for (int c = 0; c < static_cast<int>(shown[0].size()); ++c) {
            int y = r, x = c;  // where the shown pixel is stored
            // Maps each shown pixel back to its stored place; for 3 the shown top-left is the
            // stored bottom-right.
            switch (orientation) {
            case 2: x = w - 1 - c; break;
            case 3:
                y = h - 1 - r;
                x = w - 1 - c;
                break;
            case 4: y = h - 1 - r; break;
            case 5:
                y = c;
                x = r;
                break;  // stored row 0 on the left, column 0 on top
            case 6:
                y = h - 1 - c;
                x = r;
                break;  // row 0 on the right, column 0 on top
            case 7:
                y = h - 1 - c;
                x = w - 1 - r;
                break;  // row 0 on the right, column 0 at the bottom
            case 8:
                y = c;
                x = w - 1 - r;
                break;  // row 0 on the left, column 0 at the bottom
            default: break;
            }
            shown[r][c] = stored[y][x];
        }
    return shown;
}

// An RGB page in 16 x 16 tiles, written with libtiff.
void WriteTiled(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& rows, uint16_t orientation)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    std::vector<uint8_t> tile(16 * 16 * 3);
    for (uint32_t ty = 0; ty < h; ty += 16)
        for (uint32_t tx = 0; tx < w; tx += 16) {
            // Zeroed for each tile, so the parts of edge tiles beyond the image hold zeros.
            std::fill(tile.begin(), tile.end(), 0);
            for (uint32_t y = ty; y < std::min(h, ty + 16); ++y)
                for (uint32_t x = tx; x < std::min(w, tx + 16); ++x)
                    std::memcpy(&tile[3 * ((y - ty) * 16 + (x - tx))], &rows[3 * (y * w + x)], 3);
            // TIFFWriteTile gives -1 on failure.
            ASSERT_GE(TIFFWriteTile(t, tile.data(), tx, ty, 0, 0), 0);
        }
    ASSERT_TRUE(TIFFWriteDirectory(t));
    TIFFClose(t);
}

}  // namespace

TEST_F(TiffFiles, EveryOrientationShowsUpright)
{
    // Each route the reader has, with a page of its own that no turn or flip maps onto itself.
    const std::vector<uint8_t> strips = RgbRows(5, 3);
    // 20 x 18 in 16 x 16 tiles leaves partial tiles at the right and the bottom.
    const std::vector<uint8_t> tiles = RgbRows(20, 18);  // partial tiles at the right and bottom
    // Bilevel Group 4: one black pixel per row, at a different column.
    const std::vector<uint8_t> fax = {0x80, 0x00, 0x20, 0x00, 0x00, 0x08, 0x00, 0x01};
    Grid faxGrid(4, std::vector<uint32_t>(13, 0xFFFFFF));
    // 13 columns take two bytes per row; a set bit is a black pixel.
    for (int r = 0; r < 4; ++r)
        for (int x = 0; x < 13; ++x)
            if (fax[2 * r + x / 8] & (0x80 >> (x % 8)))
                faxGrid[r][x] = 0;
    const std::vector<uint8_t> jpeg = EncodeJpeg({24, 16, 1, 0, 0});
    const std::vector<uint8_t> colourJpeg = EncodeJpeg({32, 16, 3, 0, 0});
    int aloneGrey = 0;
    const Grid jpegGrid = GridOf(DecodeAlone(jpeg, aloneGrey));
    const Grid colourJpegGrid = GridOf(DecodeAlone(colourJpeg, aloneGrey));

    // Every orientation goes through every route: libtiff strips, tiles, Group 4, a single JPEG
    // strip and a rebuilt old-style JPEG.
    for (uint16_t o = 1; o <= 8; ++o) {
        SCOPED_TRACE(testing::Message() << "orientation " << o);
        struct Route {
            const char* name;
            std::function<void(const std::string&)> write;
            Grid stored;
        };
        const Route routes[] = {
            {"strips",
             [&](const std::string& path) {
                 TiffPage p;
                 p.width = 5;
                 p.height = 3;
                 p.rows = strips;
                 p.extra = [o](TIFF* t) { TIFFSetField(t, TIFFTAG_ORIENTATION, o); };
                 WriteWithLibtiff(path, {p});
             },
             RgbGrid(strips, 5, 3)},
            {"tiles", [&](const std::string& path) { WriteTiled(path, 20, 18, tiles, o); }, RgbGrid(tiles, 20, 18)},
            {"bilevel",
             [&](const std::string& path) {
                 TiffPage p;
                 p.width = 13;
                 p.height = 4;
                 p.samples = 1;
                 p.bits = 1;
                 p.photometric = PHOTOMETRIC_MINISWHITE;
                 p.compression = COMPRESSION_CCITTFAX4;
                 p.rows = fax;
                 p.extra = [o](TIFF* t) { TIFFSetField(t, TIFFTAG_ORIENTATION, o); };
                 WriteWithLibtiff(path, {p});
             },
             faxGrid},
            {"one JPEG strip",
             [&](const std::string& path) {
                 TiffBuilder b;
                 StripImage(b, 24, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG, jpeg);
                 b.Short(274, o);
                 b.Directory();
                 WriteBytes(path, b.Bytes());
             },
             jpegGrid},
            {"old-style JPEG from its tables",
             [&](const std::string& path) {
                 WriteBytes(path, OldJpegFromTables(SplitJpeg(colourJpeg), 32, 16, 3, 16, o));
             },
             colourJpegGrid},
        };
        for (const Route& route : routes) {
            // Each route rewrites the same file.
            route.write(Path("o.tif"));
            CDibImage page;
            int grey = 0;
            ASSERT_EQ(Read(Path("o.tif"), page, grey), 1) << route.name;
            EXPECT_EQ(GridOf(page), Upright(route.stored, o)) << route.name;
        }
    }
}

TEST_F(TiffFiles, JpegThatTurnsItselfIsNotTurnedAgain)
{
    // The stream's own EXIF orientation has been applied by the JPEG decoder;
    // the TIFF tag is not applied on top of it.
    const std::vector<uint8_t> jpeg = EncodeJpeg({24, 16, 1, 0, 6});
    int aloneGrey = 0;
    const CDibImage alone = DecodeAlone(jpeg, aloneGrey);
    TiffBuilder b;
    StripImage(b, 24, 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG, jpeg);
    // Orientation 3 in the tag, on top of the stream's EXIF 6; the page must match the stream
    // decoded alone.
    b.Short(274, ORIENTATION_BOTRIGHT);
    b.Directory();
    WriteBytes(Path("j.tif"), b.Bytes());
    CDibImage page;
    int grey = 0;
    ASSERT_EQ(Read(Path("j.tif"), page, grey), 1);
    EXPECT_TRUE(SamePixels(page, alone));
}
