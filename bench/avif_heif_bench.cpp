/*
 * Times AVIF decoding of one A4 scan page held in memory, and AVIF writing of that page to a
 * scratch file. The encoded page is made once by WriteAvifFile, read back, and its file removed,
 * so every decode iteration reads the same bytes. Writes reuse one scratch path, which is removed
 * after the loop.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_page.h"
#include "formats/avif.h"

using namespace tintora;

namespace {

// Uses /dev/shm when it is writable, so the file lands in memory rather than on disk; the process
// id keeps concurrent runs from sharing one file.
std::string AvifScratchPath()
{
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/tintora_bench_" + std::to_string(getpid()) + ".avif";
}

// The A4 page written once by our writer at the default quality 70.
const std::vector<uint8_t>& PageAvif()
{
    // Built on the first call and kept for the life of the program; the vector holds whatever
    // bytes the scratch file held when it was read.
    static const std::vector<uint8_t> bytes = [] {
        const std::string path = AvifScratchPath();
        CDibImage copy = bench::ScanPage();
        WriteAvifFile(path, copy, 0, 70);
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::remove(path.c_str());
        return b;
    }();
    return bytes;
}

void BM_DecodeAvifBuffer(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PageAvif();
    CDibImage page;
    int grey = 0;
    // page and grey are reused across iterations; the first failure marks the run as an error and
    // leaves the loop.
    for (auto _ : state)
        if (!DecodeAvifBuffer(file.data(), file.size(), page, grey)) {
            state.SkipWithError("decode failed");
            break;
        }
    // Counts the source page's 24-bit pixel bytes per iteration, not the encoded size: 2480 × 3508
    // × 3 = 26,099,520 bytes.
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(bench::ScanPage()));
}
BENCHMARK(BM_DecodeAvifBuffer)->Unit(benchmark::kMillisecond);

// Argument: grey (0 colour 4:2:0, 1 monochrome). Seconds a page at speed 8.
void BM_WriteAvifFile(benchmark::State& state)
{
    const std::string path = AvifScratchPath();
    for (auto _ : state) {
        CDibImage copy = bench::ScanPage();  // the writer may change its page
        if (!WriteAvifFile(path, copy, static_cast<int>(state.range(0)), 70)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(bench::ScanPage()));
}
// Two iterations per argument, because each write takes seconds.
BENCHMARK(BM_WriteAvifFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
