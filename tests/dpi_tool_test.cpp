/*
 * Checks the DPI tool's per-format patchers and its whole-folder run. Test files are built with
 * libpng, libtiff and the program's own JPEG writer, then inspected byte by byte, chunk by chunk
 * or directory by directory, so a test can tell that the resolution fields changed and the rest
 * stayed. The DpiTool fixture gives each test a temporary folder holding the batch log and a tree
 * subfolder that runs are pointed at. Its Run helper records every message, question, opened log
 * and shown file that the tool reports through its callbacks, for the tests to compare with the
 * expected text.
 */
#include "batch/dpi_tool.h"

#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive_maker.h"
#include "batch/batch_log.h"
#include "file_bytes.h"
#include "file_facts.h"
#include "formats/jpeg.h"
#include "scoped_state.h"
#include "temp_tree.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;
using Bytes = std::vector<uint8_t>;

// A BMP with a 40-byte info header whose every byte differs from its
// neighbours, so a stray write anywhere shows.
Bytes PatternBmp(uint32_t infoHeader = 40, size_t size = 70)
{
    // Each byte is i * 7 + 3 modulo 256. Since 7 is odd, neighbours always differ, so a write that
    // lands even one byte off still shows in a byte-for-byte compare.
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    b[0] = 'B';
    b[1] = 'M';
    // The info-header size goes little-endian into bytes 14 to 17, right after the 14-byte file
    // header, but only when the file is long enough to hold it.
    if (size >= 18)
        for (int i = 0; i < 4; ++i)
            b[14 + i] = static_cast<uint8_t>(infoHeader >> (8 * i));
    return b;
}

Bytes Jfif(const fs::path& scratch)
{
    const fs::path path = scratch / "made.jpg";
    const CDibImage page = test::Gradient(16, 8);
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_EQ(WriteJpegFile(path.string(), page, 90, 0, 72), 1);
    Bytes bytes = ReadBytes(path);
    fs::remove(path);
    return bytes;
}

// ---- PNG files made by libpng, and their chunks ----

struct PngSpec {
    // The defaults describe an 8-bit palette image with a tEXt chunk and no pHYs, which is what
    // MakePng({}) builds.
    int colourType = PNG_COLOR_TYPE_PALETTE;
    int bitDepth = 8;
    bool phys = false;  // 72 DPI in pHYs when set
    bool text = true;   // a tEXt chunk before IDAT
};

void AppendToVector(png_structp png, png_bytep data, png_size_t length)
{
    // libpng hands back the pointer given to png_set_write_fn, here the output vector, and each
    // call appends the next piece of the file.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes MakePng(const PngSpec& s, int w = 5, int h = 3)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp to this point. The helper then frees its structures and
    // returns an empty vector, which callers assert against.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    png_set_IHDR(png, info, w, h, s.bitDepth, s.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4] = {{1, 2, 3}, {40, 50, 60}, {200, 100, 0}, {9, 9, 9}};
    png_byte alpha[2] = {0, 128};
    // A palette image gets four colours and a two-entry tRNS, so dropping or reordering these
    // chunks would show in the chunk comparisons.
    if (s.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, 4);
        png_set_tRNS(png, info, alpha, 2, nullptr);
    }
    if (s.phys)
        png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
    png_text text{};
    if (s.text) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>("scanned page");
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    const int channels = s.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : s.colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    // The row buffer is longer than any spec here needs, since png_write_row reads only the bytes
    // the IHDR's width, depth and type call for. For example, 16-bit RGBA at width 5 needs 40
    // bytes and gets 60.
    Bytes row(static_cast<size_t>(w * channels * (s.bitDepth / 8 + 1)));
    for (int y = 0; y < h; ++y) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>(s.colourType == PNG_COLOR_TYPE_PALETTE ? (i + y) % 4 : i * 31 + y);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Chunk {
    std::string type;
    Bytes bytes;  // the whole chunk, length to CRC
};

std::vector<Chunk> Chunks(const Bytes& png)
{
    std::vector<Chunk> chunks;
    // Chunks start after the 8-byte signature. Each has a 4-byte big-endian length, a 4-byte type,
    // the data and a 4-byte CRC, hence the 12. The walk stops at the first chunk whose length runs
    // past the end, so a truncated file yields only its whole chunks.
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t length =
            uint32_t{png[pos]} << 24 | uint32_t{png[pos + 1]} << 16 | uint32_t{png[pos + 2]} << 8 | png[pos + 3];
        if (length > png.size() - pos - 12)
            break;
        // The type is bytes 4 to 7 of the chunk. bytes keeps the whole chunk, including length and
        // CRC, so comparing bytes compares CRCs too.
        chunks.push_back({std::string(png.begin() + pos + 4, png.begin() + pos + 8),
                          Bytes(png.begin() + pos, png.begin() + pos + 12 + length)});
        pos += 12 + length;
    }
    return chunks;
}

std::vector<Chunk> WithoutPhys(std::vector<Chunk> chunks)
{
    // Dropping pHYs on both sides lets a test check that every other chunk is kept, in order and
    // byte for byte, whether pHYs was replaced or inserted.
    std::erase_if(chunks, [](const Chunk& c) { return c.type == "pHYs"; });
    return chunks;
}

bool SameChunks(const std::vector<Chunk>& a, const std::vector<Chunk>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].bytes != b[i].bytes)
            return false;
    return true;
}

struct PngFacts {
    bool ok = false;
    int colourType = -1;
    int bitDepth = 0;
    int palette = 0;
    bool phys = false;
    png_uint_32 x = 0, y = 0;
    int unit = -1;
};

void ReadFromVector(png_structp png, png_bytep data, png_size_t length)
{
    // The io pointer is a pair of the source bytes and the read offset. A read past the end calls
    // png_error, which longjmps back into ReadPng, and ReadPng then returns PngFacts with ok
    // false.
    auto* in = static_cast<std::pair<const Bytes*, size_t>*>(png_get_io_ptr(png));
    if (in->second + length > in->first->size())
        png_error(png, "short");
    std::memcpy(data, in->first->data() + in->second, length);
    in->second += length;
}

// Reads the whole file with libpng (every CRC checked) and reports its header.
PngFacts ReadPng(const Bytes& bytes)
{
    PngFacts f;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::pair<const Bytes*, size_t> src{&bytes, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngFacts{};
    }
    png_set_read_fn(png, &src, ReadFromVector);
    // png_read_png decodes the whole image, so a broken chunk anywhere, not only in the header,
    // makes the read fail.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    f.colourType = png_get_color_type(png, info);
    f.bitDepth = png_get_bit_depth(png, info);
    png_colorp palette = nullptr;
    // When there is no PLTE chunk the count stays 0, which is what the tests expect for the
    // non-palette types.
    png_get_PLTE(png, info, &palette, &f.palette);
    f.phys = png_get_pHYs(png, info, &f.x, &f.y, &f.unit) != 0;
    f.ok = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return f;
}

// ---- TIFF files made by libtiff ----

struct TiffPage {
    float resolution = 0;
    uint16_t unit = 0;
    std::vector<Bytes> strips;  // raw, as stored
};

bool MakeTiff(const fs::path& path, int pages, uint16_t compression)
{
    // Each page is 16 x 16 RGB in strips of 8 rows, so it has two strips, and it is marked 72 per
    // centimetre. Pixel values add p * 50 so the pages differ, and a page number is set only when
    // there is more than one page.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    const uint32_t w = 16, h = 16;
    for (int p = 0; p < pages; ++p) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(tif, TIFFTAG_SOFTWARE, "dpi tool test");
        if (pages > 1)
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, p, pages);
        Bytes row(w * 3);
        for (uint32_t y = 0; y < h; ++y) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<uint8_t>(i * 5 + y * 11 + p * 50);
            if (TIFFWriteScanline(tif, row.data(), y, 0) != 1) {
                TIFFClose(tif);
                return false;
            }
        }
        if (!TIFFWriteDirectory(tif)) {
            TIFFClose(tif);
            return false;
        }
    }
    TIFFClose(tif);
    return true;
}

std::vector<TiffPage> ReadTiffPages(const fs::path& path)
{
    std::vector<TiffPage> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return pages;
    // For every directory in turn, reads the resolution, the unit and each strip's stored bytes
    // without decoding them. Tests can then check that patching changed tags and left the
    // compressed data alone.
    do {
        TiffPage page;
        // A field missing from a directory leaves the TiffPage default of 0.
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &page.resolution);
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &page.unit);
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            Bytes raw(static_cast<size_t>(TIFFRawStripSize(tif, s)));
            TIFFReadRawStrip(tif, s, raw.data(), static_cast<tmsize_t>(raw.size()));
            page.strips.push_back(std::move(raw));
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

// ---- a temporary folder with its own batch log ----

class DpiTool : public testing::Test {
protected:
    void SetUp() override
    {
        // Null handlers silence libtiff's messages, which the broken-file tests would otherwise
        // print.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    }

    // The log's lines without the byte-order mark.
    std::string Log() const
    {
        const Bytes bytes = ReadBytes(dir_ / "log.txt");
        return std::string(bytes.begin(), bytes.end());
    }
    static std::string Line(const fs::path& path, int code)
    {
        // A log line is the path, a tab, the message text for the code, and CRLF, all stored as
        // UTF-16LE.
        return Utf8ToUtf16Le(path.string() + "\t" + MessageText(code) + "\r\n");
    }
    static std::string LogOf(const std::vector<std::string>& lines)
    {
        // The expected log starts with the UTF-16LE byte-order mark FF FE, just as Log() returns
        // the file's raw bytes.
        std::string text = "\xFF\xFE";
        for (const std::string& l : lines)
            text += l;
        return text;
    }

    DpiRunResult Run(DpiToolInputs in)
    {
        // Only these three are cleared per run. shown_ and stopAsked_ keep counting across runs
        // within one test.
        messages_.clear();
        questions_.clear();
        opened_.clear();
        DpiToolCallbacks cb;
        cb.message = [this](const std::string& t) { messages_.push_back(t); };
        cb.ask = [this](const std::string& t) {
            questions_.push_back(t);
            return answer_;
        };
        cb.openLog = [this](const std::string& p) { opened_.push_back(p); };
        cb.currentFile = [this](const std::string& p) { shown_.push_back(p); };
        // Returns true once it has been asked more than stopAfter_ times, so a run stops only when
        // a test lowers stopAfter_.
        cb.stopRequested = [this] { return ++stopAsked_ > stopAfter_; };
        return RunDpiTool(in, cb);
    }
    DpiToolInputs Inputs(int dpi = 300)
    {
        DpiToolInputs in;
        // The type ticks and the subfolder flag keep DpiToolInputs' defaults. The pattern test
        // shows that all four types are ticked by default.
        in.folder = tree_.string();
        in.targetDpi = dpi;
        return in;
    }

    const test::TempTree temp_;
    const fs::path dir_ = temp_.Root();
    // dir_ holds the log and the scratch files outside tree_, so none of them is among the files a
    // run visits.
    const fs::path tree_ = temp_.Folder("tree");  // the folder the tool is run on
    const test::ScopedBatchLog log_{(dir_ / "log.txt").string()};
    std::vector<std::string> messages_, questions_, opened_, shown_;
    bool answer_ = false;
    int stopAsked_ = 0;
    int stopAfter_ = 1 << 30;
};

// ---- BMP ----

TEST_F(DpiTool, BmpGetsPixelsPerMetreAt38And42AndNothingElse)
{
    const fs::path file = tree_ / "a.bmp";
    // Info headers of 40, 64, 108 and 124 bytes all hold the x and y pixels-per-metre fields at 38
    // and 42, that is, 14 + 24 and 14 + 28.
    for (uint32_t header : {40u, 64u, 108u, 124u}) {
        Bytes original = PatternBmp(header);
        WriteBytes(file, original);
        ASSERT_EQ(SetDpiBmp(file.string(), 300), 1) << header;
        Bytes expected = original;
        for (size_t at : {38, 42}) {
            // 300 DPI is about 11811.02 per metre, stored as 11811 = 0x2E23, low byte first.
            const uint8_t v[4] = {0x23, 0x2E, 0x00, 0x00};  // 11811
            std::memcpy(&expected[at], v, 4);
        }
        EXPECT_EQ(ReadBytes(file), expected) << header;
    }
}

TEST_F(DpiTool, BmpThatCannotHoldTheFieldsIsRefusedUnchanged)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes core = PatternBmp(12);  // 12-byte core header: 38..45 are pixels
    // A 45-byte file ends one byte short of the y field at 42 to 45.
    Bytes short45 = PatternBmp(40, 45);
    // A 16-byte header ends at byte 30, well before 38.
    Bytes os2short = PatternBmp(16);
    const Case cases[] = {{"core header", core}, {"45 bytes", short45}, {"16-byte OS/2 header", os2short}};
    for (const Case& c : cases) {
        const fs::path file = tree_ / "x.bmp";
        WriteBytes(file, c.bytes);
        // A refusal returns 0 and leaves every byte as it was.
        EXPECT_EQ(SetDpiBmp(file.string(), 300), 0) << c.what;
        EXPECT_EQ(ReadBytes(file), c.bytes) << c.what;
    }
}

// ---- JPEG ----

TEST_F(DpiTool, JfifGetsUnitAndDensitiesAndNothingElse)
{
    const Bytes original = Jfif(dir_);
    ASSERT_GT(original.size(), 18u);
    // Byte 3 being 0xE0 means APP0 follows SOI, so the JFIF fields sit at fixed offsets: the unit
    // at 13, the x density at 14 and 15, and the y density at 16 and 17, big-endian.
    ASSERT_EQ(original[3], 0xE0);
    const fs::path file = tree_ / "a.jpg";
    WriteBytes(file, original);
    ASSERT_EQ(SetDpiJpeg(file.string(), 600), 1);
    Bytes expected = original;
    // Unit 1 means dots per inch, and 600 = 0x0258 for both densities.
    expected[13] = 0x01;
    expected[14] = 0x02;
    expected[15] = 0x58;
    expected[16] = 0x02;
    expected[17] = 0x58;
    EXPECT_EQ(ReadBytes(file), expected);
    // A JFIF file that patches cleanly writes no log line.
    EXPECT_EQ(TheBatchLog().Count(), 0);
}

TEST_F(DpiTool, JpegWithoutJfifHeaderIsLoggedOnceAndUnchanged)
{
    const Bytes jfif = Jfif(dir_);
    // An APP1 segment right after SOI, with no APP0 at all.
    Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xD9};
    Bytes avi = jfif;  // an APP0 of another kind: its bytes 13..17 are not densities
    // Copies the four letters AVI1 and a terminating zero over the identifier at 6 to 10.
    std::memcpy(&avi[6], "AVI1", 5);
    Bytes tinyApp0 = jfif;  // an APP0 too short to hold the densities
    // An APP0 length of 8 ends the segment before the unit and densities.
    tinyApp0[4] = 0;
    tinyApp0[5] = 8;
    for (const Bytes& bytes : {exif, avi, tinyApp0}) {
        TheBatchLog().ClearLog();
        const fs::path file = tree_ / "e.jpg";
        WriteBytes(file, bytes);
        // These still return 1. The file counts as handled and gets one kNotJfif line rather than
        // being patched.
        EXPECT_EQ(SetDpiJpeg(file.string(), 300), 1);
        EXPECT_EQ(ReadBytes(file), bytes);
        EXPECT_EQ(Log(), LogOf({Line(file, kNotJfif)}));
    }
}

// ---- PNG ----

TEST_F(DpiTool, PngPhysIsReplacedOrInsertedAndEveryOtherChunkKept)
{
    // The specs cover palette at 8 and at 2 bits, 16-bit RGBA, 16-bit grey and 8-bit RGB, with and
    // without an existing pHYs or tEXt.
    const PngSpec specs[] = {
        {PNG_COLOR_TYPE_PALETTE, 8, false, true},    {PNG_COLOR_TYPE_PALETTE, 2, true, true},
        {PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false}, {PNG_COLOR_TYPE_GRAY, 16, false, false},
        {PNG_COLOR_TYPE_RGB, 8, true, true},
    };
    for (const PngSpec& s : specs) {
        SCOPED_TRACE(testing::Message() << "type " << s.colourType << " depth " << s.bitDepth << " pHYs " << s.phys);
        const Bytes original = MakePng(s);
        ASSERT_FALSE(original.empty());
        const fs::path file = tree_ / "p.png";
        WriteBytes(file, original);
        ASSERT_EQ(SetDpiPng(file.string(), 300), 1);
        const Bytes patched = ReadBytes(file);

        // The patched file must still decode in full with libpng, keep its type, depth and
        // palette, and carry 11811 per metre in both directions with the metre unit.
        const PngFacts facts = ReadPng(patched);
        ASSERT_TRUE(facts.ok);
        EXPECT_EQ(facts.colourType, s.colourType);
        EXPECT_EQ(facts.bitDepth, s.bitDepth);
        EXPECT_EQ(facts.palette, s.colourType == PNG_COLOR_TYPE_PALETTE ? 4 : 0);
        EXPECT_TRUE(facts.phys);
        EXPECT_EQ(facts.x, 11811u);
        EXPECT_EQ(facts.y, 11811u);
        EXPECT_EQ(facts.unit, PNG_RESOLUTION_METER);

        const std::vector<Chunk> before = Chunks(original), after = Chunks(patched);
        EXPECT_TRUE(SameChunks(WithoutPhys(before), WithoutPhys(after)));
        // The new chunk sits where the old one was, else just before the first IDAT.
        auto indexOf = [](const std::vector<Chunk>& v, const char* type) {
            for (size_t i = 0; i < v.size(); ++i)
                if (v[i].type == type)
                    return static_cast<int>(i);
            return -1;
        };
        if (s.phys)
            EXPECT_EQ(indexOf(after, "pHYs"), indexOf(before, "pHYs"));
        else
            EXPECT_EQ(indexOf(after, "pHYs") + 1, indexOf(after, "IDAT"));
        // An inserted pHYs adds 21 bytes: 12 for length, type and CRC plus 9 of data. A replaced
        // one keeps the size.
        EXPECT_EQ(patched.size(), original.size() + (s.phys ? 0 : 21));
    }
}

TEST_F(DpiTool, PngValueIsRoundedPixelsPerMetre)
{
    const Bytes original = MakePng({});
    const struct {
        int dpi;
        uint32_t perMetre;
    } cases[] = {{80, 3150}, {96, 3780}, {300, 11811}, {600, 23622}, {1000, 39370}, {79, 3780}, {5000, 39370}};
    for (const auto& c : cases) {
        Bytes out;
        // PatchPngDpiBytes works on a buffer and returns 1 with the whole new file in out.
        ASSERT_EQ(PatchPngDpiBytes(original.data(), original.size(), c.dpi, out), 1) << c.dpi;
        const PngFacts facts = ReadPng(out);
        EXPECT_EQ(facts.x, c.perMetre) << c.dpi;
        EXPECT_EQ(facts.y, c.perMetre) << c.dpi;
    }
}

TEST_F(DpiTool, MalformedPngIsRefused)
{
    const Bytes good = MakePng({PNG_COLOR_TYPE_RGB, 8, true, true});
    const std::vector<Chunk> chunks = Chunks(good);
    // Rebuilds a file from the good signature and a chosen list of whole chunks, so order, repeats
    // and omissions can be tested while every chunk keeps a valid CRC.
    auto assemble = [&](std::vector<Chunk> list) {
        Bytes b(good.begin(), good.begin() + 8);
        for (const Chunk& c : list)
            b.insert(b.end(), c.bytes.begin(), c.bytes.end());
        return b;
    };
    auto find = [&](const char* type) {
        for (const Chunk& c : chunks)
            if (c.type == type)
                return c;
        // find returns an empty Chunk when the type is absent. The assert below guards the pHYs
        // that the cases depend on.
        return Chunk{};
    };
    const Chunk ihdr = find("IHDR"), phys = find("pHYs"), idat = find("IDAT"), iend = find("IEND");
    ASSERT_FALSE(phys.bytes.empty());

    Bytes badSignature = good;
    // Byte 6 lies inside the 8-byte signature.
    badSignature[6] = 0;
    Bytes badIhdrCrc = good;
    // IHDR's CRC ends at 8 + 4 + 4 + 13 + 4 - 1 = 32, and one bit of it is flipped.
    badIhdrCrc[8 + 12 + 13 - 1] ^= 1;
    Bytes hugeLength = good;
    // Sets the top bit of IHDR's length, which makes the length far larger than the file.
    hugeLength[8] = 0x80;
    Bytes badType = good;
    // Byte 14 is the third character of IHDR's type. A digit is not a letter, so the type is
    // invalid.
    badType[8 + 4 + 2] = '1';
    Chunk physBadCrc = phys;
    physBadCrc.bytes.back() ^= 0xFF;
    Chunk physLong = phys;
    // Claims 10 data bytes and adds one zero before the CRC, so the length matches the chunk while
    // pHYs has 9 data bytes.
    physLong.bytes[3] = 10;
    physLong.bytes.insert(physLong.bytes.end() - 4, 0);
    // Dropping six bytes cuts into the IEND chunk.
    const Bytes truncated(good.begin(), good.end() - 6);

    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"bad signature", badSignature},
        {"truncated", truncated},
        {"no IEND", assemble({ihdr, phys, idat})},
        {"IHDR not first", assemble({phys, ihdr, idat, iend})},
        {"bad IHDR CRC", badIhdrCrc},
        {"length of 2^31", hugeLength},
        {"bad chunk type", badType},
        {"no IDAT", assemble({ihdr, phys, iend})},
        {"two pHYs", assemble({ihdr, phys, phys, idat, iend})},
        {"pHYs after IDAT", assemble({ihdr, idat, phys, iend})},
        {"pHYs CRC wrong", assemble({ihdr, physBadCrc, idat, iend})},
        {"pHYs of 10 bytes", assemble({ihdr, physLong, idat, iend})},
    };
    for (const auto& c : cases) {
        // out starts non-empty to show that a refusal clears it, and each refusal must give a
        // reason.
        Bytes out = {1, 2, 3};
        std::string reason;
        EXPECT_EQ(PatchPngDpiBytes(c.bytes.data(), c.bytes.size(), 300, out, &reason), 0) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;

        // SetDpiPng on the same bytes must also return 0 and leave the file unchanged.
        const fs::path file = tree_ / "bad.png";
        WriteBytes(file, c.bytes);
        EXPECT_EQ(SetDpiPng(file.string(), 300), 0) << c.what;
        EXPECT_EQ(ReadBytes(file), c.bytes) << c.what;
    }
    // Bytes after IEND travel along untouched.
    Bytes trailing = good;
    // The last 16 bytes are IEND's 12 plus the four trailing ones, and they must end the output
    // unchanged.
    trailing.insert(trailing.end(), {'t', 'a', 'i', 'l'});
    Bytes out;
    ASSERT_EQ(PatchPngDpiBytes(trailing.data(), trailing.size(), 300, out), 1);
    EXPECT_EQ(Bytes(out.end() - 16, out.end()), Bytes(trailing.end() - 16, trailing.end()));
    // Only bad.png remains in the tree, so none of the patch attempts left a temporary behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(tree_), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(DpiTool, LinkedPngIsPatchedThroughTheLink)
{
    const Bytes original = MakePng({});
    const fs::path real = dir_ / "real.png", link = tree_ / "link.png";
    WriteBytes(real, original);
    // The tree entry is a symbolic link to a file outside the tree.
    fs::create_symlink(real, link);
    ASSERT_EQ(SetDpiPng(link.string(), 300), 1);
    // The link must still be a link after patching, and the new pHYs lands in the target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadPng(ReadBytes(real)).x, 11811u);
}

// ---- TIFF ----

TEST_F(DpiTool, TiffFirstDirectoryChangesLaterPagesAndStripsDoNot)
{
    // Each compression is patched in turn. Strips are compared raw, so decoding and re-encoding
    // them, JPEG above all, would change them and fail.
    for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_JPEG}) {
        SCOPED_TRACE(compression);
        const fs::path file = tree_ / "m.tif";
        ASSERT_TRUE(MakeTiff(file, 2, compression));
        const std::vector<TiffPage> before = ReadTiffPages(file);
        ASSERT_EQ(before.size(), 2u);
        ::chmod(file.c_str(), 0640);

        // The mode was set to 0640 just before patching, so the check below has a known value to
        // compare against.
        ASSERT_EQ(SetDpiTiff(file.string(), 300), 1);
        const std::vector<TiffPage> after = ReadTiffPages(file);
        ASSERT_EQ(after.size(), 2u);
        // Only the first directory takes 300 per inch. The second keeps its 72 per centimetre.
        EXPECT_EQ(after[0].resolution, 300.0f);
        EXPECT_EQ(after[0].unit, RESUNIT_INCH);
        EXPECT_EQ(after[1].resolution, 72.0f);
        EXPECT_EQ(after[1].unit, RESUNIT_CENTIMETER);
        for (size_t p = 0; p < 2; ++p)
            EXPECT_EQ(after[p].strips, before[p].strips) << p;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

TEST_F(DpiTool, BrokenTiffStaysAsItWasWithNoTemporaryLeft)
{
    const fs::path good = dir_ / "good.tif";
    ASSERT_TRUE(MakeTiff(good, 1, COMPRESSION_NONE));
    Bytes cut = ReadBytes(good);
    cut.resize(20);  // the first directory lies past the end
    const Bytes garbage = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes bigEndianJunk = {'M', 'M', 0, 42, 0, 0, 0, 8, 0xFF, 0xFF, 9, 9, 9, 9, 9, 9};
    // Each bad file must be refused, left byte for byte as written, and be the only entry in the
    // tree afterwards.
    for (const Bytes& bytes : {cut, garbage, bigEndianJunk}) {
        const fs::path file = tree_ / "bad.tif";
        WriteBytes(file, bytes);
        EXPECT_EQ(SetDpiTiff(file.string(), 300), 0);
        EXPECT_EQ(ReadBytes(file), bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(tree_), fs::directory_iterator()), 1);
    }
}

// The patchers that replace a file (PNG, TIFF) leave it its owner, group,
// mode and attributes when run by root over another user's files, also
// through a link; the in-place ones never replace it.
TEST_F(DpiTool, ReplacedFilesKeepOwnerModeAndAttributes)
{
    // Giving a file another owner needs root, so the test skips for any other user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file another owner";
    const fs::path made = dir_ / "made.tif";
    ASSERT_TRUE(MakeTiff(made, 1, COMPRESSION_NONE));
    const struct {
        const char* name;  // under the tree; "link.png" names ../real.png
        Bytes bytes;
        unsigned mode;
    } cases[] = {
        {"private.png", MakePng({}), 0600},
        {"shared.tif", ReadBytes(made), 02664},
        {"sub/private.tif", ReadBytes(made), 0600},
        {"link.png", MakePng({}), 0640},
    };
    std::vector<test::FileFacts> before;
    for (const auto& c : cases) {
        const bool link = std::string(c.name) == "link.png";
        // In the link case, real.png is written in dir_ and the tree gets a link to it with the
        // relative target ../real.png.
        const fs::path file = link ? dir_ / "real.png" : tree_ / c.name;
        WriteBytes(file, c.bytes);
        if (link)
            fs::create_symlink("../real.png", tree_ / c.name);
        // ForeignFile prepares the file as another owner's with the given mode. When it reports a
        // reason, the test skips instead of failing.
        if (const std::string why = test::ForeignFile(file.string(), c.mode); !why.empty())
            GTEST_SKIP() << why;
        before.push_back(test::FactsOf(file.string()));
    }
    // One full run covers all cases. No file may be logged, and the run must end with the plain
    // completion message.
    const DpiRunResult r = Run(Inputs(300));
    EXPECT_EQ(r.logged, 0);
    EXPECT_EQ(messages_, std::vector<std::string>{"处理完毕。"});
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const bool link = std::string(cases[i].name) == "link.png";
        const fs::path file = link ? dir_ / "real.png" : tree_ / cases[i].name;
        const test::FileFacts after = test::FactsOf(file.string());
        // The bytes must change, which shows each file was patched, while owner, mode and
        // attributes match the facts taken before the run.
        EXPECT_NE(after.bytes, before[i].bytes);
        EXPECT_TRUE(after.SameOwnerModeAndAttributes(before[i]))
            << "before: " << before[i].Describe() << "\nafter:  " << after.Describe();
        if (link) {
            EXPECT_TRUE(fs::is_symlink(tree_ / cases[i].name));
        }
    }
    EXPECT_EQ(ReadPng(ReadBytes(tree_ / "private.png")).x, 11811u);
    EXPECT_EQ(ReadTiffPages(tree_ / "shared.tif").at(0).resolution, 300.0f);
}

// ---- every patcher ----

TEST_F(DpiTool, ReadOnlyFileIsRefusedAndUnchanged)
{
    // The TIFF is built in dir_ and copied into the tree by its bytes, like the other cases.
    const fs::path tif = dir_ / "made.tif";
    ASSERT_TRUE(MakeTiff(tif, 1, COMPRESSION_NONE));
    const struct {
        const char* name;
        Bytes bytes;
        int (*patch)(const std::string&, int);
    } cases[] = {
        {"r.bmp", PatternBmp(), SetDpiBmp},
        {"r.jpg", Jfif(dir_), SetDpiJpeg},
        {"r.png", MakePng({}), SetDpiPng},
        {"r.tif", ReadBytes(tif), SetDpiTiff},
    };
    for (const auto& c : cases) {
        const fs::path file = tree_ / c.name;
        WriteBytes(file, c.bytes);
        ::chmod(file.c_str(), 0444);
        // After the file is made read-only with mode 0444, every patcher must return 0 and leave
        // the file as it was.
        EXPECT_EQ(c.patch(file.string(), 300), 0) << c.name;
        EXPECT_EQ(ReadBytes(file), c.bytes) << c.name;
    }
}

// ---- the run ----

TEST_F(DpiTool, RefusalsComeInTheirOrderAndTouchNothing)
{
    // A log left from before must survive the refused runs.
    WriteBytes(dir_ / "log.txt", {'o', 'l', 'd'});
    const Bytes bmp = PatternBmp();
    WriteBytes(tree_ / "a.bmp", bmp);
    WriteBytes(dir_ / "plain", {'x'});

    auto with = [&](int dpi, std::string folder, bool anyType) {
        DpiToolInputs in = Inputs(dpi);
        in.folder = std::move(folder);
        // anyType ticks or clears all four types at once.
        in.doBmp = in.doPng = in.doJpeg = in.doTiff = anyType;
        return in;
    };
    const struct {
        DpiToolInputs in;
        const char* message;
    } cases[] = {
        {with(79, "", false), "抱歉，DPI须在80～1000之间"},
        {with(1001, tree_.string(), true), "抱歉，DPI须在80～1000之间"},
        {with(300, "", false), "请先选择源文件夹。"},
        {with(300, (dir_ / "missing").string(), false), "源文件夹无效，请重新选择。"},
        {with(300, (dir_ / "plain").string(), true), "源文件夹无效，请重新选择。"},
        {with(300, tree_.string(), false), "请勾选需要设置的文件。"},
    };
    // The cases follow the order of the checks. A bad DPI is reported even with no folder and no
    // types, an empty folder before a missing one, and a missing or non-folder path before having
    // no types ticked.
    for (const auto& c : cases) {
        const DpiRunResult r = Run(c.in);
        EXPECT_TRUE(r.refused) << c.message;
        EXPECT_EQ(messages_, std::vector<std::string>{c.message});
        EXPECT_TRUE(questions_.empty());
    }
    // None of the refused runs touched the tree, rewrote the old log or showed a file.
    EXPECT_EQ(ReadBytes(tree_ / "a.bmp"), bmp);
    EXPECT_EQ(ReadBytes(dir_ / "log.txt"), (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(DpiTool, DpiRangeEndsAreAccepted)
{
    // Both ends of the range are patched. For BMP, 80 gives 3149.6 per metre, stored as 3149,
    // while PNG rounds the same value to 3150. 1000 gives 39370.
    for (const auto& [dpi, perMetre] : {std::pair{80, 3149u}, std::pair{1000, 39370u}}) {
        WriteBytes(tree_ / "a.bmp", PatternBmp());
        const DpiRunResult r = Run(Inputs(dpi));
        EXPECT_FALSE(r.refused);
        EXPECT_EQ(messages_, std::vector<std::string>{"处理完毕。"});
        const Bytes after = ReadBytes(tree_ / "a.bmp");
        // Reads the low three bytes of the little-endian x field at 38.
        EXPECT_EQ(after[38] | after[39] << 8 | after[40] << 16, static_cast<int>(perMetre));
    }
}

TEST_F(DpiTool, PatternTextFollowsTheTickedTypesInOrder)
{
    DpiToolInputs in;
    // By default all four types are ticked. The patterns follow the order BMP, JPEG, PNG, TIFF,
    // and each ends in ';'.
    EXPECT_EQ(DpiPatternText(in), "*.bmp;*.jpg;*.jpeg;*.jpe;*.png;*.tif;*.tiff;");
    in.doBmp = in.doJpeg = false;
    EXPECT_EQ(DpiPatternText(in), "*.png;*.tif;*.tiff;");
    in.doPng = in.doTiff = false;
    in.doJpeg = true;
    EXPECT_EQ(DpiPatternText(in), "*.jpg;*.jpeg;*.jpe;");
}

TEST_F(DpiTool, TreeIsPatchedByContentAndFailuresAreLogged)
{
    const Bytes png = MakePng({});
    const Bytes jfif = Jfif(dir_);
    const Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0, 16, 'E', 'x', 'i', 'f', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x3B};
    WriteBytes(tree_ / "a.bmp", PatternBmp());
    // Named .jpg but holding PNG bytes, and it is patched as a PNG.
    WriteBytes(tree_ / "png.jpg", png);  // a PNG by its bytes
    WriteBytes(tree_ / "sub/b.jpeg", jfif);
    WriteBytes(tree_ / "sub/exif.jpe", exif);  // not JFIF
    WriteBytes(tree_ / "sub/short.bmp", PatternBmp(40, 45));
    // Seventeen bytes end inside the y density.
    WriteBytes(tree_ / "sub/tiny.jpg", Bytes(jfif.begin(), jfif.begin() + 17));
    WriteBytes(tree_ / "sub/gif.png", gif);  // another format: skipped without a line
    WriteBytes(tree_ / "notes.txt", jfif);

    answer_ = true;
    // With answer_ true, the question about the log is answered yes and the log gets opened.
    const DpiRunResult r = Run(Inputs(300));
    EXPECT_FALSE(r.refused);
    EXPECT_FALSE(r.stopped);
    // Three lines are expected: exif.jpe as not JFIF, and short.bmp and tiny.jpg as failed
    // conversions. gif.png is another format and writes none.
    EXPECT_EQ(r.logged, 3);

    EXPECT_EQ(ReadPng(ReadBytes(tree_ / "png.jpg")).x, 11811u);
    EXPECT_EQ(ReadBytes(tree_ / "sub/b.jpeg")[14], 0x01);  // 300 = 01 2C
    EXPECT_EQ(ReadBytes(tree_ / "sub/b.jpeg")[15], 0x2C);
    EXPECT_EQ(ReadBytes(tree_ / "a.bmp")[38], 0x23);
    EXPECT_EQ(ReadBytes(tree_ / "sub/exif.jpe"), exif);
    EXPECT_EQ(ReadBytes(tree_ / "sub/gif.png"), gif);
    EXPECT_EQ(ReadBytes(tree_ / "notes.txt"), jfif);

    // Lines come in scan order; the order inside a folder is the file system's.
    const std::string log = Log();
    for (const auto& [name, code] : {std::pair{"sub/exif.jpe", kNotJfif}, std::pair{"sub/short.bmp", kConvertFailed},
                                     std::pair{"sub/tiny.jpg", kConvertFailed}})
        EXPECT_NE(log.find(Line(tree_ / name, code)), std::string::npos) << name;
    // Since the order within a folder is not fixed, each line is searched for, and the total
    // length shows there is no extra line.
    EXPECT_EQ(log.size(), LogOf({Line(tree_ / "sub/exif.jpe", kNotJfif), Line(tree_ / "sub/short.bmp", kConvertFailed),
                                 Line(tree_ / "sub/tiny.jpg", kConvertFailed)})
                              .size());

    EXPECT_EQ(questions_, std::vector<std::string>{"处理完毕。您想查看错误记录吗？"});
    EXPECT_EQ(opened_, std::vector<std::string>{(dir_ / "log.txt").string()});
    EXPECT_TRUE(messages_.empty());
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(shown_.back(), "");  // the current-file line is cleared at the end
    // Seven files match the patterns while notes.txt does not, and the closing clear adds the
    // eighth entry.
    EXPECT_EQ(shown_.size(), 8u);  // seven files shown, then cleared

    // No: the log is not opened. A clean run after it says only "处理完毕。".
    answer_ = false;
    // A second run with the same failures asks again but, answered no, opens nothing.
    Run(Inputs(300));
    EXPECT_EQ(questions_.size(), 1u);
    EXPECT_TRUE(opened_.empty());
    for (const char* name : {"sub/exif.jpe", "sub/short.bmp", "sub/tiny.jpg"})
        fs::remove(tree_ / name);
    const DpiRunResult clean = Run(Inputs(300));
    EXPECT_EQ(clean.logged, 0);
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ(messages_, std::vector<std::string>{"处理完毕。"});
    // The previous run's log is gone, because the log is cleared when a run starts and this run
    // logged nothing.
    EXPECT_FALSE(fs::exists(dir_ / "log.txt"));  // cleared at the start of the run
}

TEST_F(DpiTool, OnlyTheTickedTypesAreLookedAt)
{
    const Bytes png = MakePng({});
    const Bytes jfif = Jfif(dir_);
    const fs::path tif = tree_ / "c.tif";
    ASSERT_TRUE(MakeTiff(tif, 1, COMPRESSION_NONE));
    const Bytes tiff = ReadBytes(tif);
    WriteBytes(tree_ / "a.bmp", PatternBmp());
    WriteBytes(tree_ / "b.jpg", jfif);
    WriteBytes(tree_ / "c.png", png);
    WriteBytes(tree_ / "d.bmp.png", PatternBmp());  // a BMP by its bytes, yet not a ".bmp" name

    DpiToolInputs in = Inputs(300);
    // Only BMP stays ticked.
    in.doJpeg = in.doPng = in.doTiff = false;
    Run(in);
    EXPECT_EQ(ReadBytes(tree_ / "a.bmp")[38], 0x23);
    EXPECT_EQ(ReadBytes(tree_ / "b.jpg"), jfif);
    EXPECT_EQ(ReadBytes(tree_ / "c.png"), png);
    EXPECT_EQ(ReadBytes(tif), tiff);
    // d.bmp.png is chosen by name, not by content, so it is left alone.
    EXPECT_EQ(ReadBytes(tree_ / "d.bmp.png"), PatternBmp());
    EXPECT_EQ(shown_.size(), 2u);  // a.bmp, then the cleared line
}

// Archives are never patched (that would rewrite them): they are counted and
// the closing text says how many, on a line of its own.
TEST_F(DpiTool, ArchivesAreSkippedAndCounted)
{
    const Bytes jfif = Jfif(dir_);
    // RawZip with one stored entry builds a ZIP that holds the JPEG.
    const Bytes zip = test::RawZip({test::Stored("p.jpg", jfif)});
    WriteBytes(tree_ / "b.jpg", jfif);
    WriteBytes(tree_ / "vol01.cbz", zip);
    WriteBytes(tree_ / "sub/vol02.cbr", zip);  // a ZIP by its bytes
    WriteBytes(tree_ / "sub/jpeg.cbz", jfif);  // no archive, and no page by its name
    const std::string skipped2 = "跳过2个压缩包（压缩包不作修改）。(2 archives skipped: archives are never modified.)";

    DpiRunResult r = Run(Inputs(300));
    // Both ZIPs are counted, whatever their extension, while jpeg.cbz is neither counted nor
    // patched.
    EXPECT_EQ(r.skippedArchives, 2);
    EXPECT_EQ(r.logged, 0);
    EXPECT_EQ(messages_, std::vector<std::string>{"处理完毕。\n" + skipped2});
    EXPECT_EQ(ReadBytes(tree_ / "vol01.cbz"), zip);
    EXPECT_EQ(ReadBytes(tree_ / "sub/vol02.cbr"), zip);
    EXPECT_EQ(ReadBytes(tree_ / "sub/jpeg.cbz"), jfif);
    EXPECT_EQ(ReadBytes(tree_ / "b.jpg")[15], 0x2C);
    // Archives are not shown as the current file. Only b.jpg is shown, and then the line is
    // cleared.
    EXPECT_EQ(shown_, (std::vector<std::string>{(tree_ / "b.jpg").string(), ""}));

    // With a logged file the count comes before the question.
    WriteBytes(tree_ / "bad.bmp", PatternBmp(12));
    // The 12-byte core header is refused, which gives one logged file.
    r = Run(Inputs(300));
    EXPECT_EQ(r.logged, 1);
    EXPECT_EQ(questions_, std::vector<std::string>{"处理完毕。\n" + skipped2 + "\n您想查看错误记录吗？"});
    fs::remove(tree_ / "bad.bmp");

    DpiToolInputs in = Inputs(300);
    in.includeSubfolders = false;
    // Without subfolders, only vol01.cbz in the top folder is counted.
    r = Run(in);
    EXPECT_EQ(r.skippedArchives, 1);
    EXPECT_EQ(messages_, std::vector<std::string>{"处理完毕。\n" + DpiSkippedArchivesText(1)});
    // With one archive, the text uses the singular.
    EXPECT_EQ(DpiSkippedArchivesText(1),
              "跳过1个压缩包（压缩包不作修改）。(1 archive skipped: archives are never modified.)");
}

TEST_F(DpiTool, SubfoldersOnlyWhenAsked)
{
    // The only BMP sits in a subfolder, so a run without subfolders leaves it untouched.
    WriteBytes(tree_ / "sub/a.bmp", PatternBmp());
    DpiToolInputs in = Inputs(300);
    in.includeSubfolders = false;
    Run(in);
    EXPECT_EQ(ReadBytes(tree_ / "sub/a.bmp"), PatternBmp());
    Run(Inputs(300));
    EXPECT_EQ(ReadBytes(tree_ / "sub/a.bmp")[38], 0x23);
}

TEST_F(DpiTool, StopAfterTheFirstFileLeavesTheRestAndEndsAsUsual)
{
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        WriteBytes(tree_ / name, PatternBmp());
    stopAfter_ = 1;  // the second question is answered with Stop
    const DpiRunResult r = Run(Inputs(300));
    EXPECT_TRUE(r.stopped);
    // The stop check is asked before each file. The first ask lets one file through and the second
    // stops the run, so the third file is never asked about.
    EXPECT_EQ(stopAsked_, 2);
    int patched = 0;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        patched += ReadBytes(tree_ / name)[38] == 0x23;
    EXPECT_EQ(patched, 1);
    // A stopped run still ends with the usual completion message.
    EXPECT_EQ(messages_, std::vector<std::string>{"处理完毕。"});
}

}  // namespace
}  // namespace tintora
