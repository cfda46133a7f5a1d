/*
 * Times JPEG 2000 writing to a file and decoding from memory on a synthetic page at half the A4
 * width and height. Each run takes its rate and grey arguments from the registration. Encoded
 * writes the page once through a temporary file and reads the bytes back, so the decode loop
 * touches no file system.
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
#include "formats/jpeg2000.h"

using namespace tintora;

namespace {

// JPEG 2000 coding is slow; a quarter of the A4 scan (1240 x 1754) keeps a
// run in seconds while the per-pixel cost stays comparable.
const CDibImage& HalfScan()
{
    // A function-local static, so the page is built once on first use and then shared by every
    // benchmark here.
    static const CDibImage page = bench::MakeScanPage(bench::kA4Width / 2, bench::kA4Height / 2);
    return page;
}

std::string TempPath(const char* name)
{
    // The process id in the name keeps separate benchmark processes from sharing a file.
    return "/tmp/tintora_jp2_bench_" + std::to_string(getpid()) + name;
}

std::vector<uint8_t> Encoded(int grey, int rate)
{
    const std::string path = TempPath(".jp2");
    WriteJp2FileWithRate(path, HalfScan(), grey, rate);
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file into memory before it is removed on the next line.
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    return bytes;
}

// state.range(0): Jp2Rate; range(1): grey.
void BM_WriteJp2(benchmark::State& state)
{
    const std::string path = TempPath("_w.jp2");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            WriteJp2FileWithRate(path, HalfScan(), static_cast<int>(state.range(1)), static_cast<int>(state.range(0))));
    std::remove(path.c_str());
    // Throughput counts raw page bytes rather than encoded bytes, so runs at different rates
    // compare on the same basis.
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(HalfScan()));
}
BENCHMARK(BM_WriteJp2)->Args({15, 0})->Args({0, 0})->Args({15, 1})->Unit(benchmark::kMillisecond);

void BM_DecodeJp2(benchmark::State& state)
{
    // Encoded takes grey first, so range(1) goes before range(0) here.
    const std::vector<uint8_t> file = Encoded(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CDibImage page;
        int grey = 0;
        benchmark::DoNotOptimize(DecodeJpeg2000Buffer(FORMAT_JP2, file.data(), file.size(), page, grey));
    }
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(HalfScan()));
}
BENCHMARK(BM_DecodeJp2)->Args({15, 0})->Args({0, 0})->Args({15, 1})->Unit(benchmark::kMillisecond);

}  // namespace
