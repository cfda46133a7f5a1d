/*
 * Times FileCounter over a generated tree of 40 folders of 500 empty files, and PathList appends
 * of 20,000 paths. The tree is built on first use through Tree() and deleted at exit. If its
 * temporary root cannot be made, Root() is empty and the counter benchmark marks itself as an
 * error.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "batch/file_counter.h"
#include "batch/path_list.h"

using namespace tintora;

namespace {

constexpr int kFolders = 40;
constexpr int kFilesPerFolder = 500;

// 20,000 empty files in 8 folders of 5 subfolders each; three in four carry a
// page extension (in mixed case), the rest are ".txt". Built on first use and
// removed when the program ends.
class GeneratedTree {
public:
    GeneratedTree()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tintora_scan_bench_XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            return;
        root_ = tmpl;
        // Cycled by i % 4, so each folder gets 375 files with a page extension and 125 .txt files.
        static const char* const kExt[] = {".jpg", ".PNG", ".txt", ".Jpg"};
        for (int f = 0; f < kFolders; ++f) {
            // f = 17, for example, gives vol3/ch2/.
            const std::string folder = root_ + "/vol" + std::to_string(f / 5) + "/ch" + std::to_string(f % 5) + "/";
            std::filesystem::create_directories(folder);
            for (int i = 0; i < kFilesPerFolder; ++i)
                std::ofstream(folder + "page" + std::to_string(i) + kExt[i % 4]);
        }
    }
    ~GeneratedTree()
    {
        std::error_code ec;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ec);
    }
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

const GeneratedTree& Tree()
{
    static GeneratedTree tree;
    return tree;
}

void BM_FileCounter20000(benchmark::State& state)
{
    const std::string& root = Tree().Root();
    if (root.empty()) {
        state.SkipWithError("could not build the tree");
        return;
    }
    int count = 0;
    for (auto _ : state) {
        FileCounter counter;
        // The check below expects 15,000, which needs .PNG and .Jpg to match these lower-case
        // patterns as well as .jpg.
        count = counter.Run(root, "*.jpg;*.jpeg;*.png;", true, {});
        benchmark::DoNotOptimize(count);
    }
    // Only the last iteration's count is checked, after the timed loop.
    if (count != kFolders * kFilesPerFolder * 3 / 4)
        state.SkipWithError("wrong count");
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
    state.counters["matching"] = count;
}
BENCHMARK(BM_FileCounter20000)->Unit(benchmark::kMillisecond);

void BM_PathListAppend20000(benchmark::State& state)
{
    // The path is only text given to Append; it is not looked up in the tree.
    std::string path = Tree().Root() + "/vol3/ch2/page00000.jpg";
    for (auto _ : state) {
        PathList list;
        for (int i = 0; i < 20000; ++i) {
            // size - 9 is the first of the five digits, so i = 13 gives page30000.jpg; only ten
            // distinct paths recur.
            path[path.size() - 9] = static_cast<char>('0' + i % 10);
            benchmark::DoNotOptimize(list.Append(path.c_str()));
        }
    }
    state.SetItemsProcessed(state.iterations() * 20000);
    // Bytes count each path plus one for its terminating null.
    state.SetBytesProcessed(state.iterations() * 20000 * static_cast<int64_t>(path.size() + 1));
}
BENCHMARK(BM_PathListAppend20000)->Unit(benchmark::kMicrosecond);

}  // namespace
