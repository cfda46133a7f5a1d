// Files that declare a huge page must be refused without the memory the page
// would need: each is read in a child process that measures its own peak
// memory growth during the read.

#include <gtest/gtest.h>

#include <tiffio.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bomb_files.h"
#include "cli_runner.h"
#include "formats/format_registry.h"
#include "formats/gif.h"
#include "formats/jpeg.h"
#include "formats/jpeg2000.h"
#include "temp_folder_test.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;
using test::PixelAt;

constexpr int64_t kMaxGrowthKb = 100 * 1024;

// Peak and current resident memory in kB from /proc/self/status; -1 where missing.
struct Memory {
    int64_t peakKb = -1;
    int64_t nowKb = -1;
};

Memory ReadMemory()
{
    Memory m;
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            m.peakKb = std::atoll(line.c_str() + 6);
        else if (line.rfind("VmRSS:", 0) == 0)
            m.nowKb = std::atoll(line.c_str() + 6);
    }
    return m;
}

// Lowers the peak to the current size, so the next peak is the read's own.
bool ResetPeak()
{
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

int64_t RusagePeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct ChildReport {
    int result = -1;
    int64_t growthKb = -1;
    char reason[120] = {};
};

// Reads `path` in a forked child; the child reports through a pipe. A child
// that dies (a crash, the sanitizer) gives result -1 and the signal or status
// in `reason`.
ChildReport ReadInChild(const std::string& path)
{
    ChildReport report;
    int fds[2];
    if (pipe(fds) != 0) {
        std::snprintf(report.reason, sizeof report.reason, "pipe failed");
        return report;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChildReport r;
        // The reset drops the peak to the current size; without it the peak
        // of ru_maxrss is only meaningful above what the process had reached.
        const bool reset = ResetPeak();
        const Memory before = ReadMemory();
        const int64_t rusageBefore = RusagePeakKb();
        CDibImage page;
        int grey = 0;
        std::string reason;
        r.result = LoadImageFile(path, page, grey, &reason);
        const Memory after = ReadMemory();
        if (reset && before.nowKb >= 0 && after.peakKb >= 0)
            r.growthKb = after.peakKb - before.nowKb;
        else
            r.growthKb = RusagePeakKb() - rusageBefore;
        std::snprintf(r.reason, sizeof r.reason, "%s", reason.c_str());
        const ssize_t n = write(fds[1], &r, sizeof r);
        _exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 3);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        std::snprintf(report.reason, sizeof report.reason, "fork failed");
        return report;
    }
    ChildReport got;
    size_t have = 0;
    while (have < sizeof got) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(&got) + have, sizeof got - have);
        if (n <= 0)
            break;
        have += static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (have == sizeof got)
        return got;
    std::snprintf(report.reason, sizeof report.reason, "child ended: %s %d", WIFSIGNALED(status) ? "signal" : "status",
                  WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    return report;
}

class Bombs : public test::TempFolderTest {
protected:
    std::string Write(const test::Bomb& bomb) { return tree_.BinaryFile(bomb.name, bomb.bytes); }
};

TEST_F(Bombs, EveryBombIsRefusedCheaply)
{
    for (const test::Bomb& bomb : test::AllBombs()) {
        SCOPED_TRACE(bomb.name);
        EXPECT_LT(bomb.bytes.size(), 20000u) << "a bomb is meant to be small";
        const ChildReport r = ReadInChild(Write(bomb));
        const std::string reason = r.reason;
        switch (bomb.outcome) {
        case test::BombOutcome::TooLarge:
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(reason, "too large");
            break;
        case test::BombOutcome::Unreadable:
            EXPECT_EQ(r.result, 0) << reason;
            EXPECT_FALSE(reason.empty());
            EXPECT_EQ(reason.find("child ended"), std::string::npos) << reason;
            EXPECT_NE(reason, "too large");
            break;
        case test::BombOutcome::Reads: EXPECT_EQ(r.result, 1) << reason; break;
        }
        EXPECT_GE(r.growthKb, 0) << reason;
        EXPECT_LT(r.growthKb, kMaxGrowthKb) << reason;
    }
}

TEST_F(Bombs, CliInfoSaysTooLarge)
{
    for (const test::Bomb& bomb : test::AllBombs()) {
        if (std::string(bomb.name) != "webp_vp8x_canvas_70000x16.webp")
            continue;
        const test::CliResult r = test::RunCli({"info", Write(bomb)}, tree_.Root());
        EXPECT_NE(r.status, 0);
        EXPECT_NE((r.out + r.err).find("too large"), std::string::npos) << r.out << r.err;
        return;
    }
    FAIL() << "bomb missing from the table";
}

// ---- the checks that refuse the bombs keep the files that hold their data ----

TEST(BombControls, JpegScansWithTheirDataRead)
{
    using test::bomb::Bytes;
    struct Case {
        const char* name;
        bool progressive;
        size_t dataBytes;  // all-zero bits: DC difference 0 and end of block
        int greyRows;      // rows from the top decoded; white below
    } cases[] = {
        {"baseline, whole scan", false, 48, 64},
        {"progressive DC scan alone", true, 24, 64},
        // One block row of data, then the end of the image: the rest is white, as when the bytes run out.
        {"baseline, first block row only", false, 6, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = test::bomb::JpegHeaders(c.progressive, 64, 64);
        file.insert(file.end(), c.dataBytes, 0);
        file.insert(file.end(), {0xFF, 0xD9});
        CDibImage page;
        int grey = -1;
        std::string reason;
        ASSERT_EQ(DecodeJpegBuffer(file.data(), file.size(), page, grey, &reason), 1) << reason;
        ASSERT_EQ(page.Width(), 64);
        for (int y = 0; y < 64; y += 7)
            EXPECT_EQ(PixelAt(page, 5, y), y < c.greyRows ? 0x808080u : 0xFFFFFFu) << y;
    }
}

TEST(BombControls, EmptyPacketsAreAJpeg2000Page)
{
    // One layer, six resolutions: six packets whose one-byte headers say "empty".
    const test::bomb::Bytes file = test::bomb::J2k(64, 64, 64, test::bomb::Bytes(6, 0));
    CDibImage page;
    int grey = -1;
    std::string reason;
    ASSERT_EQ(DecodeJpeg2000Buffer(FORMAT_J2K, file.data(), file.size(), page, grey, &reason), 1) << reason;
    EXPECT_EQ(page.Width(), 64);
    EXPECT_EQ(PixelAt(page, 63, 63), 0x808080u);
}

// An uncompressed GIF code stream (minimum code size 8): nine-bit literal
// codes after a clear code, packed from the low bit, without its sub-blocks.
test::bomb::Bytes GifLiteralCodes(size_t count, uint8_t index)
{
    test::bomb::Bytes packed;
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i <= count; ++i) {
        acc |= uint32_t{i == 0 ? 256u : index} << bits;
        for (bits += 9; bits >= 8; bits -= 8, acc >>= 8)
            packed.push_back(static_cast<uint8_t>(acc));
    }
    if (bits > 0)
        packed.push_back(static_cast<uint8_t>(acc));
    return packed;
}

TEST(BombControls, GifCutShortKeepsItsRowsOnWhitePaper)
{
    using test::bomb::Bytes;
    // A 16 x 16 screen with a 6 x 8 interlaced image at (5, 4), all entry 1.
    // The codes stop inside the third row sent: the first two (image rows 0
    // and 4) are kept, the rest of the screen is white.
    constexpr int kW = 6, kH = 8;
    const Bytes codes = GifLiteralCodes(15, 1);  // 16 codes of 9 bits: 18 bytes
    ASSERT_EQ(codes.size(), 18u);
    Bytes file;
    test::bomb::Text(file, "GIF89a");
    test::bomb::Le16(file, 16);
    test::bomb::Le16(file, 16);
    test::bomb::Append(file, {0xF7, 0x00, 0x00});
    for (int i = 0; i < 256; ++i)
        test::bomb::Append(file, {static_cast<uint8_t>(i == 1 ? 0x80 : 0), 0x10, 0x20});
    test::bomb::Append(file, {0x2C, 5, 0, 4, 0, kW, 0, kH, 0, 0x40, 8, static_cast<uint8_t>(codes.size())});
    test::bomb::Append(file, codes);
    test::bomb::Append(file, {0x00, 0x3B});
    CDibImage page;
    int grey = -1;
    std::string reason;
    ASSERT_EQ(DecodeGifBuffer(file.data(), file.size(), page, grey, &reason), 1) << reason;
    ASSERT_EQ(page.Width(), 16);
    ASSERT_EQ(page.Height(), 16);
    constexpr uint32_t kRed = 0x801020u, kWhite = 0xFFFFFFu;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool kept = x >= 5 && x < 5 + kW && (y == 4 || y == 8);
            EXPECT_EQ(PixelAt(page, x, y), kept ? kRed : kWhite) << x << "," << y;
        }

    // No code at all after the clear code: nothing to show.
    Bytes empty(file.begin(), file.begin() + static_cast<long>(file.size() - codes.size() - 3));
    test::bomb::Append(empty, {2, codes[0], codes[1], 0x00, 0x3B});
    EXPECT_EQ(DecodeGifBuffer(empty.data(), empty.size(), page, grey, &reason), 0);
    EXPECT_EQ(reason, "truncated");
}

TEST(BombControls, TiffStripsAtTheCodersBoundsRead)
{
    // All-zero rows compress about as far as each coder goes: PackBits
    // exactly to its bound, deflate close to it.
    const test::TempTree dir;
    constexpr uint32_t kW = 16384, kH = 64;
    for (uint16_t compression : {COMPRESSION_PACKBITS, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE}) {
        SCOPED_TRACE(compression);
        const std::string path = dir.Path("zero.tif");
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
        if (compression == COMPRESSION_ADOBE_DEFLATE)
            TIFFSetField(t, TIFFTAG_ZIPQUALITY, 9);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kH);
        std::vector<uint8_t> row(size_t{3} * kW, 0);
        for (uint32_t y = 0; y < kH; ++y)
            ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
        TIFFClose(t);
        CDibImage page;
        int grey = -1;
        std::string reason;
        ASSERT_EQ(LoadImageFile(path, page, grey, &reason), 1) << reason;
        EXPECT_EQ(page.Width(), static_cast<int>(kW));
        EXPECT_EQ(PixelAt(page, kW - 1, kH - 1), 0u);
    }
}

}  // namespace
}  // namespace tintora
