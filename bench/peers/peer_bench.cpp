// Ours, libvips and ImageMagick resizing the same in-memory A4 page in one
// process: area average to half size and cubic enlargement to 150 %.
// Each runs single-threaded (/1) and with the library's default threads (/0).

#include <benchmark/benchmark.h>

#include <Magick++.h>
#include <vips/vips.h>

#include <cstring>
#include <vector>

#include "bench_page.h"
#include "image/dib_image.h"
#include "image/resample.h"
#include "time_resize.h"

using namespace tintora;

namespace {

const CDibImage& Page()
{
    return bench::ScanPage();
}

// The page's rows as packed RGB bytes; A4 rows have no padding, so the
// stored rows serve as they are (row order does not matter for timing).
const std::vector<uint8_t>& PagePixels()
{
    static const std::vector<uint8_t> pixels = [] {
        const CDibImage& page = Page();
        const size_t rowBytes = static_cast<size_t>(page.Width()) * 3;
        std::vector<uint8_t> v(rowBytes * page.Height());
        for (int y = 0; y < page.Height(); ++y)
            std::memcpy(v.data() + y * rowBytes, page.Row(y), rowBytes);
        return v;
    }();
    return pixels;
}

bool SingleThreaded(const benchmark::State& state)
{
    return state.range(0) == 1;
}

int BicubicMethod()
{
    return 1;
}

void Ours(benchmark::State& state, int percent)
{
    SetResizeMethodSource(BicubicMethod);
    bench::TimeResize(state, Page(), percent);
    SetResizeMethodSource(nullptr);
}

void Vips(benchmark::State& state, int percent)
{
    vips_concurrency_set(SingleThreaded(state) ? 1 : 0);
    const CDibImage& page = Page();
    const std::vector<uint8_t>& pixels = PagePixels();
    VipsImage* in =
        vips_image_new_from_memory(pixels.data(), pixels.size(), page.Width(), page.Height(), 3, VIPS_FORMAT_UCHAR);
    for (auto _ : state) {
        VipsImage* out = nullptr;
        const int rc = percent < 100 ? vips_resize(in, &out, percent / 100.0, nullptr)
                                     : vips_resize(in, &out, percent / 100.0, "kernel", VIPS_KERNEL_CUBIC, nullptr);
        size_t size = 0;
        void* mem = rc == 0 ? vips_image_write_to_memory(out, &size) : nullptr;
        if (!mem)
            state.SkipWithError(vips_error_buffer());
        benchmark::DoNotOptimize(mem);
        g_free(mem);
        if (out)
            g_object_unref(out);
    }
    g_object_unref(in);
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(page));
}

void ImageMagick(benchmark::State& state, int percent)
{
    static const MagickCore::MagickSizeType defaultThreads = Magick::ResourceLimits::thread();
    Magick::ResourceLimits::thread(SingleThreaded(state) ? 1 : defaultThreads);
    const CDibImage& page = Page();
    const Magick::Image source(page.Width(), page.Height(), "RGB", Magick::CharPixel, PagePixels().data());
    const Magick::Geometry size(percent < 100 ? "50%" : "150%");
    for (auto _ : state) {
        state.PauseTiming();
        Magick::Image work(source);
        work.modifyImage();  // a private pixel copy, made outside the timing
        if (percent > 100)
            work.filterType(Magick::CatromFilter);
        state.ResumeTiming();
        work.resize(size);
        benchmark::DoNotOptimize(work.columns());
    }
    Magick::ResourceLimits::thread(defaultThreads);
    state.SetBytesProcessed(state.iterations() * bench::PageBytes(page));
}

}  // namespace

// Arg 1: single-threaded; arg 0: default threads. Ours is single-threaded.
BENCHMARK_CAPTURE(Ours, half_area, 50)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Vips, half_lanczos3, 50)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ImageMagick, half_default, 50)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Ours, enlarge150_bicubic, 150)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Vips, enlarge150_cubic, 150)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ImageMagick, enlarge150_catrom, 150)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]))
        return 1;
    vips_cache_set_max(0);  // every run computes, none is served from the cache
    Magick::InitializeMagick(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
