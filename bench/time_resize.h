#pragma once

#include <benchmark/benchmark.h>

#include "bench_page.h"

namespace tintora::bench {

// ResizeTo on a fresh copy of `page` each iteration; the copy is not timed.
// Bytes are those of the source page.
inline void TimeResize(benchmark::State& state, const CDibImage& page, int percent)
{
    const int W = page.Width() * percent / 100, H = page.Height() * percent / 100;
    for (auto _ : state) {
        state.PauseTiming();
        CDibImage work(page);
        state.ResumeTiming();
        if (!work.ResizeTo(W, H))
            state.SkipWithError("ResizeTo failed");
        benchmark::DoNotOptimize(work.Bits());
    }
    state.SetBytesProcessed(state.iterations() * PageBytes(page));
}

}  // namespace tintora::bench
