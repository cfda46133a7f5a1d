/*
 * Times PNG writing (colour, grey and a 16-entry palette image), decoding from memory, loading a
 * file through the registry, and a bare libpng read of the same bytes for comparison. PageFile
 * encodes the A4 page once per grey mode and caches it, and the decode and libpng benchmarks share
 * those cached bytes. Throughput is reported against raw page bytes, so the figures line up across
 * benchmarks.
 */
#include <benchmark/benchmark.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_page.h"
#include "formats/format_registry.h"
#include "formats/png.h"

using namespace tintora;

namespace {

// Through the file system: tmpfs when there is one, so the figure is ours and not the disk's.
std::string ScratchPath(const char* tag)
{
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // The tag keeps the cached-page, write, palette and read files apart.
    return std::string(dir) + "/tintora_bench_" + std::to_string(getpid()) + tag + ".png";
}

// Reads the whole file as bytes; a missing file gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The A4 page written once per binary, as colour (grey 0) or grey (grey 1).
const std::vector<uint8_t>& PageFile(int grey)
{
    // Indexed by grey, so grey must be 0 or 1. An empty entry means the page was never written or
    // the write failed, and the next call tries again.
    static std::vector<uint8_t> files[2];
    if (files[grey].empty()) {
        const std::string path = ScratchPath(grey ? "_g" : "_c");
        // If the write fails, the entry stays empty and decoding of it fails, so the benchmark
        // skips with an error.
        if (WritePngFile(path, bench::ScanPage(), grey, 300))
            files[grey] = ReadAll(path);
        std::remove(path.c_str());
    }
    return files[grey];
}

void RunWrite(benchmark::State& state, int grey)
{
    const CDibImage& page = bench::ScanPage();
    const std::string path = ScratchPath("_w");
    for (auto _ : state)
        if (!WritePngFile(path, page, grey, 300)) {
            state.SkipWithError("write failed");
            break;
        }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(page));
}

void BM_WritePngColour(benchmark::State& state)
{
    RunWrite(state, 0);
}
BENCHMARK(BM_WritePngColour)->Unit(benchmark::kMillisecond);

void BM_WritePngGrey(benchmark::State& state)
{
    RunWrite(state, 1);
}
BENCHMARK(BM_WritePngGrey)->Unit(benchmark::kMillisecond);

void BM_WritePalettePng16Grey(benchmark::State& state)
{
    const CDibImage& page = bench::ScanPage();
    KitImage kit;
    // 4 bits per pixel: two pixels share each byte of a row.
    kit.Create(page.Width(), page.Height(), 4);
    kit.palette.resize(16);
    // i * 17 spreads the 16 levels evenly over 0 to 255: 0, 17, 34 and so on up to 255.
    for (int i = 0; i < 16; ++i)
        kit.palette[i] =
            RgbQuad{static_cast<uint8_t>(i * 17), static_cast<uint8_t>(i * 17), static_cast<uint8_t>(i * 17), 0};
    // Takes the top 4 bits of each pixel's first byte as its index. Even x goes into the high
    // nibble and odd x into the low one; for example, byte 0xC8 at x = 2 puts 12 in the high
    // nibble of byte 1. OR-ing both nibbles into one byte needs the rows to start zeroed.
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x)
            kit.Row(y)[x / 2] |= static_cast<uint8_t>((page.Row(y)[3 * x] >> 4) << (x % 2 ? 0 : 4));
    // 11811 pixels per metre is 300 per inch (300 / 0.0254).
    kit.xPelsPerMeter = kit.yPelsPerMeter = 11811;
    const std::string path = ScratchPath("_p");
    for (auto _ : state)
        if (!WritePalettePngFile(path, kit)) {
            state.SkipWithError("write failed");
            break;
        }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(page));
}
BENCHMARK(BM_WritePalettePng16Grey)->Unit(benchmark::kMillisecond);

void RunDecode(benchmark::State& state, int grey)
{
    const std::vector<uint8_t>& file = PageFile(grey);
    CDibImage page;
    // Receives the grey flag the decoder reports; it is not used afterwards.
    int flag = 0;
    for (auto _ : state)
        if (!DecodePngBuffer(file.data(), file.size(), page, flag)) {
            state.SkipWithError("decode failed");
            break;
        }
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(bench::ScanPage()));
}

void BM_DecodePngColour(benchmark::State& state)
{
    RunDecode(state, 0);
}
BENCHMARK(BM_DecodePngColour)->Unit(benchmark::kMillisecond);

void BM_DecodePngGrey(benchmark::State& state)
{
    RunDecode(state, 1);
}
BENCHMARK(BM_DecodePngGrey)->Unit(benchmark::kMillisecond);

void BM_ReadPngFileColour(benchmark::State& state)
{
    const std::string path = ScratchPath("_r");
    // Written once before timing, so the loop measures only the opening and decoding.
    WritePngFile(path, bench::ScanPage(), 0, 300);
    CDibImage page;
    int grey = 0;
    for (auto _ : state)
        if (!LoadImageFile(path, page, grey)) {
            state.SkipWithError("read failed");
            break;
        }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(bench::ScanPage()));
}
BENCHMARK(BM_ReadPngFileColour)->Unit(benchmark::kMillisecond);

// For comparison: libpng alone, the same bytes into one plain buffer with no
// transform, no page and no conversion.
struct MemorySource {
    // Start of the encoded bytes.
    const uint8_t* data;
    // Total number of bytes.
    size_t size;
    // Read position; ReadMemory keeps it at or below size.
    size_t pos;
};

void ReadMemory(png_structp png, png_bytep out, png_size_t n)
{
    // The pointer that png_set_read_fn stored in LibpngDecode.
    auto* src = static_cast<MemorySource*>(png_get_io_ptr(png));
    // Written as n > size - pos so the check cannot overflow. png_error does not return; it jumps
    // back to the setjmp in LibpngDecode.
    if (n > src->size - src->pos)
        png_error(png, "truncated");
    std::copy(src->data + src->pos, src->data + src->pos + n, out);
    src->pos += n;
}

bool LibpngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemorySource src{file.data(), file.size(), 0};
    // Must be set before any libpng call that can fail. An error raised later, including a
    // truncation in ReadMemory, lands here, and the structures are freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, ReadMemory);
    png_read_info(png, info);
    // No transforms are set, so rows keep the file's own layout: 3 bytes per pixel for colour, 1
    // for grey.
    const size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The vector is reused across iterations, so after the first it only reallocates if it must
    // grow.
    pixels.resize(rowBytes * height);
    // Rows are read one at a time into the plain buffer, top to bottom.
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, pixels.data() + y * rowBytes, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void RunLibpng(benchmark::State& state, int grey)
{
    const std::vector<uint8_t>& file = PageFile(grey);
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        if (!LibpngDecode(file, pixels)) {
            state.SkipWithError("decode failed");
            break;
        }
        // Keeps the compiler from dropping the decoded pixels.
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(bench::ScanPage()));
}

void BM_LibpngAloneColour(benchmark::State& state)
{
    RunLibpng(state, 0);
}
BENCHMARK(BM_LibpngAloneColour)->Unit(benchmark::kMillisecond);

void BM_LibpngAloneGrey(benchmark::State& state)
{
    RunLibpng(state, 1);
}
BENCHMARK(BM_LibpngAloneGrey)->Unit(benchmark::kMillisecond);

}  // namespace
