#include <benchmark/benchmark.h>

#include <vector>

#include "bench_page.h"
#include "image/dib_image.h"
#include "image/tone.h"
#include "params/param_block.h"
#include "params/pipeline.h"

namespace {

using tintora::CDibImage;
using tintora::CParaBlock;
using tintora::bench::PageBytes;
using tintora::bench::ScanPage;

// A typical set for scanned comics: a little brighter and harder, sharpened,
// halved and grey.
void SetComic(CParaBlock& p)
{
    p.SetValue(tintora::ParamIndex::Brightness, 110);
    p.SetValue(tintora::ParamIndex::Contrast, 120);
    p.SetValue(tintora::ParamIndex::Gamma, 90);
    p.SetValue(tintora::ParamIndex::Sharpen, 3);
    p.SetValue(tintora::ParamIndex::Resize, 50);
    p.SetValue(tintora::ParamIndex::GreyScale, 1);
}

void BM_EnhancePageComic(benchmark::State& state)
{
    tintora::BuildToneTables();
    CParaBlock params;
    SetComic(params);
    for (auto _ : state) {
        state.PauseTiming();
        CDibImage page(ScanPage());
        state.ResumeTiming();
        tintora::EnhancePage(params, page);
        benchmark::DoNotOptimize(page.Bits());
    }
    state.SetBytesProcessed(state.iterations() * PageBytes(ScanPage()));
}
BENCHMARK(BM_EnhancePageComic)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same set step by step, each operation timed on the page exactly as the
// pipeline hands it over, so the parts add up to the whole.
struct Step {
    const char* name;
    bool changesPage;  // neutral steps return at once and need no fresh copy
    void (*op)(CDibImage&);
};
const Step kComicSteps[] = {
    {"01_ToGrey", true, [](CDibImage& p) { p.ToGrey(); }},
    {"07_Sharpen3", true, [](CDibImage& p) { p.Sharpen(3); }},
    {"08_Highlight100", false, [](CDibImage& p) { p.AdjustHighlight(100, 190); }},
    {"10_CurveOff", false, [](CDibImage& p) { p.ApplyCurve(0, 0, 0, 0); }},
    {"11_Brightness110", true, [](CDibImage& p) { p.AdjustBrightness(110); }},
    {"12_Contrast120", true, [](CDibImage& p) { p.AdjustContrast(120); }},
    {"13_Gamma90", true, [](CDibImage& p) { p.AdjustGamma(90); }},
    {"16_Resize50", true, [](CDibImage& p) { p.Resize(50); }},
};

// Page before each step.
const std::vector<CDibImage>& StepInputs()
{
    static const std::vector<CDibImage> inputs = [] {
        tintora::BuildToneTables();
        std::vector<CDibImage> v;
        CDibImage page(ScanPage());
        for (const Step& s : kComicSteps) {
            v.push_back(page);
            s.op(page);
        }
        return v;
    }();
    return inputs;
}

void BM_ComicStep(benchmark::State& state, int index)
{
    const CDibImage& input = StepInputs()[static_cast<size_t>(index)];
    const Step& step = kComicSteps[index];
    CDibImage page(input);
    for (auto _ : state) {
        if (step.changesPage) {
            state.PauseTiming();
            page = input;
            state.ResumeTiming();
        }
        step.op(page);
        benchmark::DoNotOptimize(page.Bits());
    }
    state.SetBytesProcessed(state.iterations() * PageBytes(input));
}

const bool kRegistered = [] {
    for (int i = 0; i < static_cast<int>(std::size(kComicSteps)); ++i)
        benchmark::RegisterBenchmark((std::string("BM_ComicStep/") + kComicSteps[i].name).c_str(), BM_ComicStep, i)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();

}  // namespace
