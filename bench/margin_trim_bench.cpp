#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_page.h"
#include "image/dib_image.h"
#include "image/margin_trim.h"

namespace {

using tintora::CDibImage;
using tintora::FindPageMargins;
using tintora::MarginCounts;
using tintora::bench::kA4Height;
using tintora::bench::kA4Width;
using tintora::bench::MakeScanPage;

// An A4 scan: the noisy text page inside white borders of `left`, `top`,
// `right` and `bottom` pixels with a little grain.
CDibImage BorderedPage(int left, int top, int right, int bottom)
{
    CDibImage page = MakeScanPage();
    uint32_t seed = 99;
    for (int y = 0; y < kA4Height; ++y) {
        const int fromTop = kA4Height - 1 - y;
        uint8_t* row = page.Row(y);
        for (int x = 0; x < kA4Width; ++x) {
            if (x >= left && x < kA4Width - right && fromTop >= top && fromTop < kA4Height - bottom)
                continue;
            seed = seed * 1664525u + 1013904223u;
            std::memset(row + 3 * x, 236 + static_cast<int>(seed >> 28), 3);
        }
    }
    return page;
}

void RunFind(benchmark::State& state, const CDibImage& page)
{
    MarginCounts m;
    for (auto _ : state) {
        m = FindPageMargins(page);
        benchmark::DoNotOptimize(m);
    }
    state.counters["left"] = m.left;
    state.counters["top"] = m.top;
}

// Margins of about 5 %: a typical scan.
void BM_FindPageMargins_A4(benchmark::State& state)
{
    static const CDibImage page = BorderedPage(124, 175, 130, 160);
    RunFind(state, page);
}
BENCHMARK(BM_FindPageMargins_A4)->Unit(benchmark::kMillisecond);

// Every side at the limit: the most a page makes the search read.
void BM_FindPageMargins_A4_AtTheLimit(benchmark::State& state)
{
    static const CDibImage page = BorderedPage(700, 900, 700, 900);
    RunFind(state, page);
}
BENCHMARK(BM_FindPageMargins_A4_AtTheLimit)->Unit(benchmark::kMillisecond);

// No border: the text reaches every edge.
void BM_FindPageMargins_A4_NoBorder(benchmark::State& state)
{
    static const CDibImage page = MakeScanPage();
    RunFind(state, page);
}
BENCHMARK(BM_FindPageMargins_A4_NoBorder)->Unit(benchmark::kMillisecond);

}  // namespace
