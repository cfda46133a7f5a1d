/*
 * Times JPEG decoding from a memory buffer, loading through the format registry from a file, and
 * writing a file, all on the shared A4 scan page. PageJpeg encodes the page once on first use and
 * caches the bytes. The read benchmark writes those same bytes back to a scratch file, so it loads
 * exactly what the decode benchmark decodes.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_page.h"
#include "formats/format_registry.h"
#include "formats/jpeg.h"

using namespace tintora;

namespace {

// Through the file system: tmpfs when there is one, so the figure is ours and not the disk's.
std::string ScratchPath(const char* name)
{
    // /dev/shm is chosen only when this process can write to it; otherwise the path falls back to
    // /tmp.
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/tintora_bench_" + std::to_string(getpid()) + name;
}

// The A4 page written once at the default quality 70.
const std::vector<uint8_t>& PageJpeg()
{
    // The lambda runs once, on the first call, and its result is kept for every later benchmark.
    static const std::vector<uint8_t> bytes = [] {
        const std::string path = ScratchPath(".jpg");
        // Grey 0 here, so the cached file is colour, matching the default of BM_WriteJpegFile.
        WriteJpegFile(path, bench::ScanPage(), 70, 0, 300);
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::remove(path.c_str());
        return b;
    }();
    return bytes;
}

void BM_DecodeJpegBuffer(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PageJpeg();
    // The page and grey are declared outside the loop, so each decode writes into the image the
    // previous iteration filled.
    CDibImage page;
    int grey = 0;
    for (auto _ : state)
        if (!DecodeJpegBuffer(file.data(), file.size(), page, grey)) {
            state.SkipWithError("decode failed");
            break;
        }
    // Bytes are counted against the raw page, not the compressed file.
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(bench::ScanPage()));
}
BENCHMARK(BM_DecodeJpegBuffer)->Unit(benchmark::kMillisecond);

void BM_ReadJpegFile(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PageJpeg();
    const std::string path = ScratchPath(".jpg");
    // The temporary stream is flushed and closed at the end of this statement, before the loop
    // opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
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
BENCHMARK(BM_ReadJpegFile)->Unit(benchmark::kMillisecond);

// Argument: grey (0 colour 4:2:0, 1 one component).
void BM_WriteJpegFile(benchmark::State& state)
{
    // The page is shared and is not copied; each write reads the same pixels.
    const CDibImage& page = bench::ScanPage();
    const std::string path = ScratchPath(".jpg");
    for (auto _ : state)
        if (!WriteJpegFile(path, page, 70, static_cast<int>(state.range(0)), 300)) {
            state.SkipWithError("write failed");
            break;
        }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(page));
}
BENCHMARK(BM_WriteJpegFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
