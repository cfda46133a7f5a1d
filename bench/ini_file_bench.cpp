/*
 * Times the settings-file class on generated text in two ways: parsing a whole file from scratch,
 * and writing keys into one section and then serializing. ManySets builds the input before the
 * timed loop. The second benchmark parses once and keeps the same object across iterations, so
 * each round writes into the state the previous round left.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "params/ini_file.h"

namespace {

// A settings file of `sets` named sets of 30 keys each, as saving writes them.
std::string ManySets(int sets)
{
    // The list holds thirty entries, so each set written below has thirty lines.
    static const char* const kKeys[] = {
        "Brightness",
        "Contrast",
        "Highlight",
        "Threshold",
        "Gamma",
        "Resize",
        "JpegQuality",
        "Jp2Rate",
        "X1",
        "X2",
        "Y1",
        "Y2",
        "GreyScale",
        "Sharpen",
        "Blur",
        "ResizeType",
        "SourceFiles",
        "TargetFiles",
        "FillBlank",
        "CroppingLeft_P",
        "CroppingTop_P",
        "CroppingRight_P",
        "CroppingBottom_P",
        "AutoLevels",
        "Rotate",
        "Erode",
        "ChangeRGB",
        "Negate",
        "LumCorrect",
        "DPI",
    };
    std::string text;
    for (int s = 0; s < sets; ++s) {
        text.append("[Set ").append(std::to_string(s)).append("]\r\n");
        // Values are s % 200, so set 205 writes "=5" for every key and values repeat across sets.
        for (const char* key : kKeys)
            text.append(key).append("=").append(std::to_string(s % 200)).append("\r\n");
    }
    return text;
}

void BM_IniParse(benchmark::State& state)
{
    const std::string text = ManySets(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh object each iteration, so every parse starts from empty state.
        tintora::IniFile ini;
        benchmark::DoNotOptimize(ini.Parse(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IniParse)->Arg(20)->Arg(2000);

// What saving one set costs in memory: 30 keys replaced in the last section.
void BM_IniSetThirtyKeysAndSerialize(benchmark::State& state)
{
    const std::string text = ManySets(static_cast<int>(state.range(0)));
    tintora::IniFile ini;
    ini.Parse(text);
    // The last section written, for example "Set 19" when the argument is 20.
    const std::string last = "Set " + std::to_string(state.range(0) - 1);
    int round = 0;
    for (auto _ : state) {
        // The value changes each round, cycling through 1 to 99 and then 0, so Set always writes a
        // new value.
        const std::string value = std::to_string(++round % 100);
        for (int k = 0; k < 30; ++k)
            ini.Set(last, k == 0 ? "Brightness" : "DPI", value);
        benchmark::DoNotOptimize(ini.Serialize());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_IniSetThirtyKeysAndSerialize)->Arg(20)->Arg(2000);

}  // namespace
