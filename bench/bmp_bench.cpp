/*
 * Times BMP decoding from in-memory files of three kinds built from the synthetic scan page:
 * 24-bit, 32-bit with a per-pixel byte ramp, and 8-bit RLE grey. It also times BMP saving and
 * loading through a scratch file. Each builder writes a 14-byte file header, then a 40-byte info
 * header that is either copied from the start of the page's block or built field by field, then
 * the pixel data. Every decode figure counts the page's 24-bit bytes, so rates compare across
 * encodings.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_page.h"
#include "formats/bmp.h"

using namespace tintora;

namespace {

// Writes only the signature, the file size (14 + body) at byte 2, and the pixel-data offset at
// byte 10; the reserved bytes stay zero.
std::vector<uint8_t> FileHeader(size_t body, size_t offset)
{
    std::vector<uint8_t> f(14, 0);
    f[0] = 'B';
    f[1] = 'M';
    WriteLe32(&f[2], static_cast<uint32_t>(14 + body));
    WriteLe32(&f[10], static_cast<uint32_t>(offset));
    return f;
}

std::vector<uint8_t> Page24File(const CDibImage& page)
{
    // The block is taken as a 40-byte info header followed by stride × height pixel bytes, so it
    // is copied whole; pixels start at 54 = 14 + 40.
    const size_t body = 40 + static_cast<size_t>(page.Stride()) * page.Height();
    std::vector<uint8_t> f = FileHeader(body, 54);
    f.insert(f.end(), page.Block(), page.Block() + body);
    return f;
}

// The page with an alpha ramp in byte 3, as a 32-bit file.
std::vector<uint8_t> Page32File(const CDibImage& page)
{
    const int w = page.Width(), h = page.Height();
    // Counts 4 bytes a pixel with no row padding, because 4-byte pixels already fill whole 32-bit
    // words.
    std::vector<uint8_t> f = FileHeader(40 + size_t{4} * w * h, 54);
    f.insert(f.end(), page.Block(), page.Block() + 40);
    // File byte 28 is the bit-count field at offset 14 of the copied info header; it is changed
    // from the page's value to 32.
    WriteLe16(&f[14 + 14], 32);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = page.Row(y);
        for (int x = 0; x < w; ++x, s += 3) {
            f.insert(f.end(), s, s + 3);
            // The fourth byte is x truncated to 8 bits, so the ramp repeats every 256 columns.
            f.push_back(static_cast<uint8_t>(x));
        }
    }
    return f;
}

// Grey levels in 16 steps, run-length coded the way a scanner driver would.
std::vector<uint8_t> PageRle8File(const CDibImage& page)
{
    const int w = page.Width(), h = page.Height();
    std::vector<uint8_t> data;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = page.Row(y);
        int x = 0;
        while (x < w) {
            // Only the first byte of each pixel is used, reduced to 16 levels by dropping its low
            // four bits.
            const uint8_t v = s[3 * x] >> 4;
            int n = 1;
            // A run ends at a level change, at the row end, or at 255 pixels, the most one count
            // byte can hold; each run is emitted as its count and then its palette index.
            while (x + n < w && n < 255 && (s[3 * (x + n)] >> 4) == v)
                ++n;
            data.push_back(static_cast<uint8_t>(n));
            data.push_back(v);
            x += n;
        }
        // 0,0 ends each line; the 0,1 pair after the last row ends the bitmap.
        data.push_back(0);
        data.push_back(0);
    }
    data.push_back(0);
    data.push_back(1);
    // Pixels follow the two headers and a palette of 256 four-byte entries, so the offset is 14 +
    // 40 + 1024 = 1078.
    std::vector<uint8_t> f = FileHeader(40 + 1024 + data.size(), 14 + 40 + 1024);
    std::vector<uint8_t> header(40, 0);
    WriteLe32(&header[0], 40);
    WriteLe32(&header[4], static_cast<uint32_t>(w));
    WriteLe32(&header[8], static_cast<uint32_t>(h));
    WriteLe16(&header[12], 1);
    WriteLe16(&header[14], 8);
    // Compression code 1 is RLE8 in the BMP format.
    WriteLe32(&header[16], 1);
    f.insert(f.end(), header.begin(), header.end());
    // Entry i is grey i × 17, so the 16 indices used span 0 to 255 (15 × 17 = 255); higher entries
    // wrap in 8 bits but no run refers to them.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c)
            f.push_back(c < 3 ? static_cast<uint8_t>(i * 17) : 0);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

void RunDecode(benchmark::State& state, const std::vector<uint8_t>& file, int64_t pageBytes)
{
    std::vector<uint8_t> dib;
    for (auto _ : state) {
        // dib is reused across iterations; the first failure marks the run and stops the loop.
        if (!DecodeBmp(file.data(), file.size(), dib)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(dib.data());
    }
    state.SetBytesProcessed(state.iterations() * pageBytes);
}

void BM_DecodeBmp24(benchmark::State& state)
{
    const CDibImage page = bench::MakeScanPage();
    RunDecode(state, Page24File(page), bench::PageBytes(page));
}
BENCHMARK(BM_DecodeBmp24)->Unit(benchmark::kMillisecond);

void BM_DecodeBmp32Alpha(benchmark::State& state)
{
    const CDibImage page = bench::MakeScanPage();
    RunDecode(state, Page32File(page), bench::PageBytes(page));
}
BENCHMARK(BM_DecodeBmp32Alpha)->Unit(benchmark::kMillisecond);

void BM_DecodeBmpRle8(benchmark::State& state)
{
    const CDibImage page = bench::MakeScanPage();
    RunDecode(state, PageRle8File(page), bench::PageBytes(page));
}
BENCHMARK(BM_DecodeBmpRle8)->Unit(benchmark::kMillisecond);

// Through the file system: tmpfs when there is one, so the figure is ours and not the disk's.
std::string ScratchPath()
{
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/tintora_bench_" + std::to_string(getpid()) + ".bmp";
}

void BM_SaveBmp(benchmark::State& state)
{
    CDibImage page = bench::MakeScanPage();
    const std::string path = ScratchPath();
    // Each iteration rewrites the same path; the file is removed once, after the loop.
    for (auto _ : state)
        if (!SaveBmp(page, path)) {
            state.SkipWithError("save failed");
            break;
        }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(page));
}
BENCHMARK(BM_SaveBmp)->Unit(benchmark::kMillisecond);

void BM_LoadBmp(benchmark::State& state)
{
    CDibImage page = bench::MakeScanPage();
    const std::string path = ScratchPath();
    // The file is written once before the loop, so every iteration loads the same file; if the
    // write fails, the run is marked as an error.
    if (!SaveBmp(page, path))
        state.SkipWithError("cannot write the page");
    CDibImage loaded;
    for (auto _ : state)
        if (!LoadBmp(loaded, path)) {
            state.SkipWithError("load failed");
            break;
        }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(page));
}
BENCHMARK(BM_LoadBmp)->Unit(benchmark::kMillisecond);

}  // namespace
