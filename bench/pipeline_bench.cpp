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

// The whole enhancement of a fresh copy of the scan with the set `setUp` makes.
void TimeEnhancePage(benchmark::State& state, void (*setUp)(CParaBlock&))
{
    tintora::BuildToneTables();
    CParaBlock params;
    setUp(params);
    for (auto _ : state) {
        state.PauseTiming();
        CDibImage page(ScanPage());
        state.ResumeTiming();
        tintora::EnhancePage(params, page);
        benchmark::DoNotOptimize(page.Bits());
    }
    state.SetBytesProcessed(state.iterations() * PageBytes(ScanPage()));
}

void BM_EnhancePageComic(benchmark::State& state)
{
    TimeEnhancePage(state, SetComic);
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

// The colour A4 set of the batch figures: brightness 120, contrast 130, gamma
// 80, sharpen 5, half size (decode and encode: jpeg_bench). The tone steps
// run as one composed table pass; the step-by-step rows show what that saves.
void SetColourA4(CParaBlock& p)
{
    p.SetValue(tintora::ParamIndex::Brightness, 120);
    p.SetValue(tintora::ParamIndex::Contrast, 130);
    p.SetValue(tintora::ParamIndex::Gamma, 80);
    p.SetValue(tintora::ParamIndex::Sharpen, 5);
    p.SetValue(tintora::ParamIndex::Resize, 50);
}

void BM_EnhancePageColourA4(benchmark::State& state)
{
    TimeEnhancePage(state, SetColourA4);
}
BENCHMARK(BM_EnhancePageColourA4)->Unit(benchmark::kMillisecond)->UseRealTime();

const Step kColourSteps[] = {
    {"07_Sharpen5", true, [](CDibImage& p) { p.Sharpen(5); }},
    {"11_Brightness120", true, [](CDibImage& p) { p.AdjustBrightness(120); }},
    {"12_Contrast130", true, [](CDibImage& p) { p.AdjustContrast(130); }},
    {"13_Gamma80", true, [](CDibImage& p) { p.AdjustGamma(80); }},
    {"16_Resize50", true, [](CDibImage& p) { p.Resize(50); }},
};

template <const Step* steps, size_t count>
const std::vector<CDibImage>& InputsOf()
{
    static const std::vector<CDibImage> inputs = [] {
        tintora::BuildToneTables();
        std::vector<CDibImage> v;
        CDibImage page(ScanPage());
        for (size_t i = 0; i < count; ++i) {
            v.push_back(page);
            steps[i].op(page);
        }
        return v;
    }();
    return inputs;
}

void BM_ColourStep(benchmark::State& state, int index)
{
    const CDibImage& input = InputsOf<kColourSteps, std::size(kColourSteps)>()[static_cast<size_t>(index)];
    const Step& step = kColourSteps[index];
    CDibImage page(input);
    for (auto _ : state) {
        state.PauseTiming();
        page = input;
        state.ResumeTiming();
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
    for (int i = 0; i < static_cast<int>(std::size(kColourSteps)); ++i)
        benchmark::RegisterBenchmark((std::string("BM_ColourStep/") + kColourSteps[i].name).c_str(), BM_ColourStep, i)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();

}  // namespace
