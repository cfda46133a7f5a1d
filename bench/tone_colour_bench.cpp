/*
 * Times the tone and colour operations of CDibImage on the scan page through two harnesses.
 * RunInPlace repeats an operation on one copy of the page and flips a flag each turn, so
 * consecutive calls alternate between two parameter sets. RunOnFreshPage restores the untouched
 * scan before each call, with timing paused, for operations whose cost depends on the pixels. Both
 * build the tone tables before timing starts and report the page's bytes as throughput.
 */
#include <benchmark/benchmark.h>

#include <functional>

#include "bench_page.h"
#include "image/dib_image.h"
#include "image/tone.h"

namespace {

using tintora::CDibImage;
using tintora::bench::MakeScanPage;
using tintora::bench::PageBytes;
using tintora::bench::ScanPage;

// Table operations cost the same whatever the bytes hold, so they run
// repeatedly on one page; alternating two levels keeps the page from settling.
void RunInPlace(benchmark::State& state, const std::function<void(CDibImage&, bool)>& op)
{
    // Built before the loop, so the first timed call does not pay for making the tables.
    tintora::BuildToneTables();
    CDibImage page(ScanPage());
    bool odd = false;
    for (auto _ : state) {
        // The op receives the current flag, so e.g. Brightness runs with 70, then 150, then 70,
        // and so on.
        op(page, odd);
        odd = !odd;
        // ClobberMemory makes the writes to the page count as observed, so the compiler cannot
        // drop them.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * PageBytes(page));
}

// Data-dependent operations start every run from the untouched scan.
void RunOnFreshPage(benchmark::State& state, const std::function<void(CDibImage&)>& op)
{
    tintora::BuildToneTables();
    CDibImage page(ScanPage());
    for (auto _ : state) {
        state.PauseTiming();
        // The reset runs with timing paused, so each timed call starts from the same pixels and
        // the copy itself is not measured.
        page = ScanPage();
        state.ResumeTiming();
        op(page);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * PageBytes(page));
}

void BM_Brightness(benchmark::State& state)
{
    RunInPlace(state, [](CDibImage& p, bool odd) { p.AdjustBrightness(odd ? 150 : 70); });
}
void BM_Contrast(benchmark::State& state)
{
    RunInPlace(state, [](CDibImage& p, bool odd) { p.AdjustContrast(odd ? 130 : 80); });
}
void BM_Gamma(benchmark::State& state)
{
    RunInPlace(state, [](CDibImage& p, bool odd) { p.AdjustGamma(odd ? 60 : 140); });
}
void BM_Curve(benchmark::State& state)
{
    // The curve's second and fourth arguments alternate between (85, 170) and (0, 255).
    RunInPlace(state, [](CDibImage& p, bool odd) { p.ApplyCurve(0, odd ? 0 : 85, 0, odd ? 255 : 170); });
}
void BM_Negate(benchmark::State& state)
{
    RunInPlace(state, [](CDibImage& p, bool) { p.Negate(); });
}
void BM_SwapRedBlue(benchmark::State& state)
{
    RunInPlace(state, [](CDibImage& p, bool) { p.SwapRedBlue(); });
}
void BM_Highlight(benchmark::State& state)
{
    // Threshold 190 splits the scan: paper is lifted, ink and its noise are not.
    RunOnFreshPage(state, [](CDibImage& p) { p.AdjustHighlight(150, 190); });
}
void BM_ToGrey(benchmark::State& state)
{
    RunOnFreshPage(state, [](CDibImage& p) { p.ToGrey(); });
}
void BM_AutoLevels(benchmark::State& state)
{
    RunOnFreshPage(state, [](CDibImage& p) { p.AutoLevels(1); });
}
void BM_RemoveShadow(benchmark::State& state)
{
    RunOnFreshPage(state, [](CDibImage& p) { p.RemoveShadow(); });
}

}  // namespace

BENCHMARK(BM_Brightness)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Contrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gamma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Highlight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToGrey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Negate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwapRedBlue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveShadow)->Unit(benchmark::kMillisecond);
