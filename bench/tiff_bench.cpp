/*
 * Times TIFF encoding and decoding of the shared scan page with the benchmark library. RunWrite
 * writes the page to one scratch file on every iteration, so each timing includes the file system.
 * RunRead writes the file once, loads its bytes into memory and deletes it, so only decoding from
 * the buffer is timed. The Group 4 case first thresholds the colour page into a two-colour palette
 * image, outside the timing. Every case reports the uncompressed page bytes as its throughput, so
 * encoders are compared on the same input.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_page.h"
#include "formats/tiff.h"

using namespace tintora;

namespace {

// Through the file system: tmpfs when there is one, so the figure is ours and not the disk's.
std::string ScratchPath(const char* tag)
{
    // access with W_OK succeeds only if the directory exists and is writable; otherwise the file
    // goes to /tmp.
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // The process id keeps two benchmark runs from sharing a file, and the tag keeps the cases
    // apart, e.g. "/dev/shm/tintora_bench_wg_1234.tif".
    return std::string(dir) + "/tintora_bench_" + tag + "_" + std::to_string(getpid()) + ".tif";
}

void RunWrite(benchmark::State& state, int grey)
{
    const CDibImage& page = bench::ScanPage();
    const std::string path = ScratchPath(grey ? "wg" : "wc");
    for (auto _ : state)
        if (!WriteTiffFile(path, page, grey, 300)) {
            state.SkipWithError("write failed");
            break;
        }
    std::remove(path.c_str());
    // Uses the raw page size rather than the file size, so the MB/s figures of the colour and grey
    // runs rest on the same input.
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(page));
}

void RunRead(benchmark::State& state, int grey)
{
    const CDibImage& page = bench::ScanPage();
    const std::string path = ScratchPath(grey ? "rg" : "rc");
    if (!WriteTiffFile(path, page, grey, 300)) {
        state.SkipWithError("write failed");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // The whole file is held in memory so that the timed loop measures decoding and no disk reads.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    CDibImage loaded;
    int isGrey = 0;
    for (auto _ : state)
        if (!DecodeTiffBuffer(file.data(), file.size(), loaded, isGrey)) {
            state.SkipWithError("read failed");
            break;
        }
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(page));
    // The compressed size, reported beside the speed, gives the compression each mode reaches.
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

void BM_WriteTiffColourLzw(benchmark::State& state)
{
    RunWrite(state, 0);
}
void BM_WriteTiffGreyLzw(benchmark::State& state)
{
    RunWrite(state, 1);
}
void BM_ReadTiffColourLzw(benchmark::State& state)
{
    RunRead(state, 0);
}
void BM_ReadTiffGreyLzw(benchmark::State& state)
{
    RunRead(state, 1);
}
BENCHMARK(BM_WriteTiffColourLzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTiffGreyLzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTiffColourLzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTiffGreyLzw)->Unit(benchmark::kMillisecond);

// A two-level page as Group 4, the "pure black and white" output.
void BM_WritePaletteTiffGroup4(benchmark::State& state)
{
    const CDibImage& page = bench::ScanPage();
    KitImage kit;
    if (!kit.Create(page.Width(), page.Height(), 1)) {
        state.SkipWithError("no memory");
        return;
    }
    // A clear bit selects entry 0 (black) and a set bit selects entry 1 (white).
    kit.palette = {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}};
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x)
            if (page.Row(y)[3 * x] > 128)
                kit.Row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    const std::string path = ScratchPath("g4");
    for (auto _ : state)
        if (!WritePaletteTiffFile(path, kit, 300)) {
            state.SkipWithError("write failed");
            break;
        }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(page));
}
BENCHMARK(BM_WritePaletteTiffGroup4)->Unit(benchmark::kMillisecond);

}  // namespace
