/*
 * Times resizing the A4 scan with each method. The resize method lookup is routed through
 * BenchMethod, which returns the global that each capture sets before timing.
 */
#include <benchmark/benchmark.h>

#include "bench_page.h"
#include "image/dib_image.h"
#include "image/resample.h"
#include "time_resize.h"

using namespace tintora;

namespace {

// Set by ResizeA4 from each capture: 1 for bicubic, 0 for bilinear, 2 for nearest, as the capture
// names show.
int g_method = 1;
int BenchMethod()
{
    return g_method;
}

void ResizeA4(benchmark::State& state, int method, int percent)
{
    g_method = method;
    SetResizeMethodSource(BenchMethod);
    bench::TimeResize(state, bench::ScanPage(), percent);
    // Cleared after timing so later benchmarks do not keep this method source.
    SetResizeMethodSource(nullptr);
}

}  // namespace

// Area average (bicubic and bilinear both shrink this way).
BENCHMARK_CAPTURE(ResizeA4, half_area, 1, 50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ResizeA4, enlarge150_bicubic, 1, 150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ResizeA4, enlarge150_bilinear, 0, 150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ResizeA4, enlarge150_nearest, 2, 150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ResizeA4, half_nearest, 2, 50)->Unit(benchmark::kMillisecond)->UseRealTime();
