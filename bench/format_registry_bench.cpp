#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "bench_page.h"
#include "formats/format_registry.h"

using namespace tintora;

namespace {

std::string ScratchPath(const char* ext)
{
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/tintora_registry_bench_" + std::to_string(getpid()) + ext;
}

// The whole road of a small page file in (thumbnail-sized, so the opening,
// mapping and sniffing weigh against the decoding), per format written here.
// Argument: the format code.
void BM_LoadImageFileSmall(benchmark::State& state)
{
    const int code = static_cast<int>(state.range(0));
    const char* ext = code == FORMAT_JPEG ? ".jpg" : code == FORMAT_BMP ? ".bmp" : code == FORMAT_PNG ? ".png" : ".tif";
    const std::string path = ScratchPath(ext);
    CDibImage page = bench::MakeScanPage(96, 128);
    if (!SaveImageFile(path, page, 0, 70, 300)) {
        state.SkipWithError("cannot write the page");
        return;
    }
    CDibImage loaded;
    int grey = 0;
    for (auto _ : state)
        if (!LoadImageFile(path, loaded, grey)) {
            state.SkipWithError("read failed");
            break;
        }
    std::remove(path.c_str());
    state.SetLabel(FormatName(code));
}
BENCHMARK(BM_LoadImageFileSmall)
    ->Arg(FORMAT_JPEG)
    ->Arg(FORMAT_BMP)
    ->Arg(FORMAT_PNG)
    ->Arg(FORMAT_TIFF)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
