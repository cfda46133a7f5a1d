#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_page.h"
#include "image/dib_image.h"

namespace {

using tintora::CDibImage;
using tintora::bench::MakeScanPage;
using tintora::bench::PageBytes;
using tintora::bench::ScanPage;

// Every pixel a different colour: the worst case for the nearest-colour
// search and for the tree, which keeps reducing.
const CDibImage& NoisePage()
{
    static const CDibImage page = [] {
        CDibImage p;
        p.Create(tintora::bench::kA4Width, tintora::bench::kA4Height);
        uint32_t seed = 99;
        for (int y = 0; y < p.Height(); ++y) {
            uint8_t* row = p.Row(y);
            for (int i = 0; i < 3 * p.Width(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                row[i] = static_cast<uint8_t>(seed >> 24);
            }
        }
        return p;
    }();
    return page;
}

// ReduceColours replaces the page's block, so each iteration starts from a
// fresh copy made outside the timing.
void RunReduce(benchmark::State& state, const CDibImage& page)
{
    const int grey = static_cast<int>(state.range(0));
    const int bits = static_cast<int>(state.range(1));
    const int colours = static_cast<int>(state.range(2));
    CDibImage work;
    for (auto _ : state) {
        state.PauseTiming();
        work = page;
        state.ResumeTiming();
        benchmark::DoNotOptimize(work.ReduceColours(grey, bits, colours));
    }
    state.SetBytesProcessed(state.iterations() * PageBytes(page));
}

void BM_ReduceColours(benchmark::State& state)
{
    RunReduce(state, ScanPage());
}
void BM_ReduceColoursNoise(benchmark::State& state)
{
    RunReduce(state, NoisePage());
}

}  // namespace

BENCHMARK(BM_ReduceColours)
    ->ArgNames({"grey", "bits", "colours"})
    ->Args({0, 8, 256})
    ->Args({0, 4, 16})
    ->Args({1, 4, 16})
    ->Args({1, 1, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReduceColoursNoise)
    ->ArgNames({"grey", "bits", "colours"})
    ->Args({0, 8, 256})
    ->Args({0, 4, 16})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
