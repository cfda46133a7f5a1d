/*
 * Times CDirManager scanning a folder of 20,000 empty page files under three sort orders, and a
 * page step over that folder while it is watched. The folder is made once, on first use through
 * Pages(), and removed at exit by its destructor. ScanWithOrder stores the sort setting before it
 * builds the list and checks that one untimed scan finds every file. It then times rescans and
 * restores name-ascending order, because the setting is saved through a static call rather than on
 * the list.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "viewer/dir_manager.h"

namespace {

constexpr int kPages = 20000;

// One folder of empty page files, made once per run in shuffled creation
// order so that the directory order is not already the sorted one.
class PageFolder {
public:
    PageFolder()
    {
        // If the folder cannot be made, path_ stays empty and the destructor has nothing to
        // remove.
        char tmpl[] = "/tmp/tintora_bench_pages_XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        path_ = tmpl;
        std::vector<int> numbers(kPages);
        for (int k = 0; k < kPages; ++k)
            numbers[size_t(k)] = k + 1;
        // The fixed seed gives the same shuffled creation order on every run; the numbers run from
        // 1 to 20,000.
        std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
        char name[64];
        for (int n : numbers) {
            std::snprintf(name, sizeof name, "/page%d.jpg", n);
            // A file that fails to be created is skipped here; the count check in ScanWithOrder
            // then marks the run.
            const int fd = open((path_ + name).c_str(), O_CREAT | O_WRONLY, 0600);
            if (fd >= 0)
                close(fd);
        }
    }
    ~PageFolder()
    {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

const PageFolder& Pages()
{
    static const PageFolder folder;
    return folder;
}

void ScanWithOrder(benchmark::State& state, int key)
{
    const std::string& folder = Pages().Path();
    tintora::CDirManager::SaveSortSettings(key, tintora::kSortAscending);
    tintora::CDirManager list;
    list.ScanFolder(folder);
    // This untimed first scan confirms that all 20,000 files were listed before anything is timed.
    if (list.GetCount() != kPages) {
        state.SkipWithError("page folder incomplete");
        return;
    }
    for (auto _ : state) {
        list.ScanFolder(folder);
        // Reading a path back after each rescan keeps the scan from being optimised away.
        benchmark::DoNotOptimize(list.GetFilePath(1));
    }
    // Items are files listed, 20,000 per rescan.
    state.SetItemsProcessed(state.iterations() * kPages);
    tintora::CDirManager::SaveSortSettings(tintora::kSortByName, tintora::kSortAscending);
}

void BM_ScanFolderByName(benchmark::State& state)
{
    ScanWithOrder(state, tintora::kSortByName);
}
void BM_ScanFolderByNumber(benchmark::State& state)
{
    ScanWithOrder(state, tintora::kSortByNumber);
}
void BM_ScanFolderByTime(benchmark::State& state)
{
    ScanWithOrder(state, tintora::kSortByTime);
}

// A page step over an unchanged folder: one watch poll and an index move.
void BM_NextFileUnchangedFolder(benchmark::State& state)
{
    tintora::CDirManager::SaveSortSettings(tintora::kSortByName, tintora::kSortAscending);
    tintora::CDirManager list;
    list.ScanFolder(Pages().Path());
    if (!list.IsWatching()) {
        state.SkipWithError("no folder watch");
        return;
    }
    uint32_t index = 0;
    for (auto _ : state) {
        // When the index reaches GetCount, the step has passed the last page and wraps through
        // FirstFile; both calls update index through the pointer.
        const char* path = list.NextFile(&index);
        if (index == list.GetCount())
            path = list.FirstFile(&index);
        benchmark::DoNotOptimize(path);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ScanFolderByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFolderByNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFolderByTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextFileUnchangedFolder)->Unit(benchmark::kMicrosecond);

}  // namespace
