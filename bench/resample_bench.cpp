#include <benchmark/benchmark.h>

#include "bench_page.h"
#include "image/dib_image.h"
#include "image/resample.h"

using namespace tintora;

namespace {

int g_method = 1;
int BenchMethod() { return g_method; }

// ResizeTo on a fresh copy of the A4 page each time; the copy is not timed.
// Bytes are those of the source page.
void ResizeA4(benchmark::State& state, int method, int percent)
{
    g_method = method;
    SetResizeMethodSource(BenchMethod);
    const CDibImage page = bench::MakeScanPage();
    const int W = page.Width() * percent / 100, H = page.Height() * percent / 100;
    for (auto _ : state) {
        state.PauseTiming();
        CDibImage work(page);
        state.ResumeTiming();
        if (!work.ResizeTo(W, H))
            state.SkipWithError("ResizeTo failed");
        benchmark::DoNotOptimize(work.Bits());
    }
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(page));
    SetResizeMethodSource(nullptr);
}

}  // namespace

// Area average (bicubic and bilinear both shrink this way).
BENCHMARK_CAPTURE(ResizeA4, half_area, 1, 50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ResizeA4, enlarge150_bicubic, 1, 150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ResizeA4, enlarge150_bilinear, 0, 150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ResizeA4, enlarge150_nearest, 2, 150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ResizeA4, half_nearest, 2, 50)->Unit(benchmark::kMillisecond)->UseRealTime();
