/*
 * Times CDibImage's in-place filters and geometry operations on the shared A4 scan page. Two
 * drivers differ in how each iteration gets its input. RunOnCopies allocates one working image and
 * copies the page's block into it untimed before each run. RunOnFreshPages constructs a new copy
 * and releases it untimed around each run, for operations that replace the block. Each benchmark
 * passes its argument into a lambda whose result is kept with DoNotOptimize.
 */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_page.h"
#include "image/dib_image.h"

namespace {

using tintora::CDibImage;
using tintora::bench::MakeScanPage;
using tintora::bench::PageBytes;
using tintora::bench::ScanPage;

// Rates are per CPU second, since the machine running them is often shared.
// Each iteration filters a fresh copy of the page so every run sees the same
// input; the copy is left out of the timing.
template <typename Op>
void RunOnCopies(benchmark::State& state, Op op)
{
    const CDibImage& page = ScanPage();
    // One allocation outside the loop; the memcpy below writes page.BlockSize() bytes into work's
    // block, so an operation run here has to leave that block at least that large.
    CDibImage work(page);
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the original pixels, undoing the previous iteration's operation.
        std::memcpy(work.Block(), page.Block(), page.BlockSize());
        state.ResumeTiming();
        benchmark::DoNotOptimize(op(work));
    }
    state.SetBytesProcessed(state.iterations() * PageBytes(page));
}

void BM_Sharpen(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    RunOnCopies(state, [level](CDibImage& p) { return p.Sharpen(level); });
}
// Each level from 1 to 9 runs as its own benchmark.
BENCHMARK(BM_Sharpen)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);

void BM_Soften(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    RunOnCopies(state, [level](CDibImage& p) { return p.Soften(level); });
}
BENCHMARK(BM_Soften)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

void BM_Embolden(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    RunOnCopies(state, [size](CDibImage& p) { return p.Embolden(size); });
}
BENCHMARK(BM_Embolden)->DenseRange(2, 4)->Unit(benchmark::kMillisecond);

// Turns and flips replace the block, so they run on a copy made outside the timing.
template <typename Op>
void RunOnFreshPages(benchmark::State& state, Op op)
{
    const CDibImage& page = ScanPage();
    for (auto _ : state) {
        state.PauseTiming();
        // The copy and its release are both done while paused, so only the operation is timed;
        // each pause itself adds some overhead per iteration.
        CDibImage work(page);
        state.ResumeTiming();
        benchmark::DoNotOptimize(op(work));
        state.PauseTiming();
        // Freeing while paused keeps deallocation out of the figure.
        work.Release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * PageBytes(page));
}

void BM_Rotate(benchmark::State& state)
{
    const int clockwise = static_cast<int>(state.range(0));
    RunOnFreshPages(state, [clockwise](CDibImage& p) { return p.Rotate(clockwise); });
}
BENCHMARK(BM_Rotate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FlipVertical(benchmark::State& state)
{
    RunOnFreshPages(state, [](CDibImage& p) { return p.FlipVertical(); });
}
BENCHMARK(BM_FlipVertical)->Unit(benchmark::kMillisecond);

void BM_MirrorHorizontal(benchmark::State& state)
{
    RunOnCopies(state, [](CDibImage& p) { return p.MirrorHorizontal(); });
}
BENCHMARK(BM_MirrorHorizontal)->Unit(benchmark::kMillisecond);

void BM_CropCut(benchmark::State& state)
{
    // Last argument 0 here and 1 in BM_CropFill; this crop runs on fresh pages, as for operations
    // that replace the block, and that one runs on reused copies.
    RunOnFreshPages(state, [](CDibImage& p) { return p.Crop(50, 40, 60, 30, 0); });
}
BENCHMARK(BM_CropCut)->Unit(benchmark::kMillisecond);

void BM_CropFill(benchmark::State& state)
{
    RunOnCopies(state, [](CDibImage& p) { return p.Crop(50, 40, 60, 30, 1); });
}
BENCHMARK(BM_CropFill)->Unit(benchmark::kMillisecond);

}  // namespace
