// Comic archives: listing a 1,000-page CBZ, a page step inside a stored CBZ
// against the same step in a folder of loose files, and forward steps and
// jumps in solid 7z and RAR archives.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/archive_maker.h"
#include "archive/archive_page.h"
#include "archive/archive_reader.h"
#include "bench_page.h"
#include "formats/format_registry.h"
#include "formats/mapped_file.h"
#include "viewer/dir_manager.h"

using namespace tintora;

namespace {

constexpr int kCbzPages = 1000;
constexpr int kSolidPages = 500;
constexpr size_t kSolidPageBytes = 50 << 10;

test::Bytes HalfNoise(uint32_t seed)
{
    test::Bytes b = test::PatternBytes(kSolidPageBytes, seed);
    for (uint8_t& c : b)
        c &= 0x0F;
    return b;
}

// Generated books in a temporary folder, made on first use and removed when
// the program ends: a 1,000-page stored CBZ of one real JPEG page (a comic
// page of 1,200 x 1,700), the same pages as loose files, and a 500-page solid
// 7z of distinct 50 KiB pages that LZMA halves (4 bits of noise a byte), so
// that decompressing them costs what decoding real data costs.
class Books {
public:
    Books()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tintora_archive_bench_XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        root_ = tmpl;
        CDibImage page = bench::MakeScanPage(1200, 1700);
        const std::string first = root_ + "/first.jpg";
        if (!SaveImageFile(first, page, 0, 85, 300))
            std::abort();
        jpeg_ = test::ReadBytes(first);
        std::filesystem::create_directories(root_ + "/loose");
        std::vector<test::MadeEntry> entries;
        for (int i = 0; i < kCbzPages; ++i) {
            const std::string name = test::NumberedName("page", 1000 + i, ".jpg");
            entries.push_back({name, jpeg_, 1600000000 + i, false});
            test::WriteBytes(root_ + "/loose/" + name, jpeg_);
        }
        test::WriteBytes(Cbz(), test::MakeArchive("zip", entries, "zip:compression=store"));
        entries.clear();
        for (int i = 0; i < kSolidPages; ++i)
            entries.push_back(
                {test::NumberedName("page", 1000 + i, ".jpg"), HalfNoise(uint32_t(i + 1)), 1600000000, false});
        test::WriteBytes(Solid7z(),
                         test::MakeArchive("7zip", entries, "7zip:compression=lzma2,7zip:compression-level=1"));
        std::vector<test::RawRarEntry> rar;
        for (int i = 0; i < kSolidPages; ++i)
            rar.push_back({test::NumberedName("page", 1000 + i, ".jpg"),
                           test::PatternBytes(kSolidPageBytes, uint32_t(i + 1)), 0});
        test::WriteBytes(StoredRar(), test::RawRar4(rar));
    }
    ~Books()
    {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    std::string Cbz() const { return root_ + "/book.cbz"; }
    std::string Solid7z() const { return root_ + "/book.cb7"; }
    std::string StoredRar() const { return root_ + "/book.cbr"; }
    std::string Loose(int i) const { return root_ + "/loose/" + test::NumberedName("page", 1000 + i, ".jpg"); }

private:
    std::string root_;
    test::Bytes jpeg_;
};

const Books& TheBooks()
{
    static const Books books;
    return books;
}

std::string RarFixture(const char* name)
{
    // shared/ beside the checkout, as the tests find it; or where the
    // environment says.
    const char* dir = std::getenv("TINTORA_RAR_FIXTURES");
    return std::string(dir ? dir : TINTORA_SHARED_FIXTURES "/rar") + "/" + name;
}

// Page k, k + 1, ... through the pages: what paging through a book does.
int StepPage(int& k, int count)
{
    k = (k + 1) % count;
    return k;
}

}  // namespace

static void BM_ArchiveListCbz1000(benchmark::State& state)
{
    const std::string cbz = TheBooks().Cbz();
    for (auto _ : state) {
        ArchiveReader r;
        if (!r.Open(cbz) || r.Pages().size() != size_t(kCbzPages))
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(r.Pages().data());
    }
}
BENCHMARK(BM_ArchiveListCbz1000)->Unit(benchmark::kMicrosecond);

// The bytes of the next page: from the stored CBZ kept open ...
static void BM_ArchiveStepBytesCbz(benchmark::State& state)
{
    ArchiveReader r;
    if (!r.Open(TheBooks().Cbz()))
        state.SkipWithError("open failed");
    std::vector<uint8_t> bytes;
    int k = 0;
    for (auto _ : state) {
        if (!r.ReadPage(r.Pages()[size_t(StepPage(k, kCbzPages))].index, bytes))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ArchiveStepBytesCbz)->Unit(benchmark::kMicrosecond);

// ... and from loose files, read as LoadImageFile reads them (opened and
// mapped), every byte touched once as a decoder does.
static void BM_FolderStepBytes(benchmark::State& state)
{
    const Books& books = TheBooks();
    int k = 0;
    uint64_t sum = 0;
    size_t size = 0;
    for (auto _ : state) {
        UseFileBytes(books.Loose(StepPage(k, kCbzPages)), [&](const uint8_t* data, size_t n) {
            for (size_t i = 0; i < n; i += 64)
                sum += data[i];
            size = n;
            return 1;
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_FolderStepBytes)->Unit(benchmark::kMicrosecond);

// A whole page step, decoded: inside the CBZ against the loose files.
static void BM_ArchiveStepPageCbz(benchmark::State& state)
{
    ArchiveReader r;
    if (!r.Open(TheBooks().Cbz()))
        state.SkipWithError("open failed");
    int k = 0;
    for (auto _ : state) {
        CDibImage page;
        int grey = 0;
        if (!LoadArchivePage(r, r.Pages()[size_t(StepPage(k, kCbzPages))].index, page, grey))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(page.Row(0));
    }
}
BENCHMARK(BM_ArchiveStepPageCbz)->Unit(benchmark::kMillisecond);

static void BM_FolderStepPage(benchmark::State& state)
{
    const Books& books = TheBooks();
    int k = 0;
    for (auto _ : state) {
        CDibImage page;
        int grey = 0;
        if (!LoadImageFile(books.Loose(StepPage(k, kCbzPages)), page, grey))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(page.Row(0));
    }
}
BENCHMARK(BM_FolderStepPage)->Unit(benchmark::kMillisecond);

// Opening the CBZ to its first page decoded, against the first loose file.
static void BM_ArchiveOpenFirstPageCbz(benchmark::State& state)
{
    const std::string cbz = TheBooks().Cbz();
    for (auto _ : state) {
        ArchiveReader r;
        CDibImage page;
        int grey = 0;
        if (!r.Open(cbz) || !LoadArchivePage(r, r.Pages()[0].index, page, grey))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(page.Row(0));
    }
}
BENCHMARK(BM_ArchiveOpenFirstPageCbz)->Unit(benchmark::kMillisecond);

static void BM_FolderOpenFirstPage(benchmark::State& state)
{
    const std::string first = TheBooks().Loose(0);
    for (auto _ : state) {
        CDibImage page;
        int grey = 0;
        if (!LoadImageFile(first, page, grey))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(page.Row(0));
    }
}
BENCHMARK(BM_FolderOpenFirstPage)->Unit(benchmark::kMillisecond);

// Solid streams: steps forward (one entry's decompression each), and a jump
// back from the last page to the one before it (a restart that decompresses
// every earlier entry), and from the first page to the last.
static void SolidStep(benchmark::State& state, const std::string& path)
{
    ArchiveReader r;
    if (!r.Open(path))
        state.SkipWithError("open failed");
    const int count = int(r.Pages().size());
    std::vector<uint8_t> bytes;
    int k = 0;
    static_cast<void>(r.ReadPage(r.Pages()[0].index, bytes));  // positioning only
    for (auto _ : state) {
        if (k + 1 == count) {
            // Back to the first page (a restart) outside the timing.
            state.PauseTiming();
            k = 0;
            static_cast<void>(r.ReadPage(r.Pages()[0].index, bytes));  // positioning only
            state.ResumeTiming();
        }
        if (!r.ReadPage(r.Pages()[size_t(++k)].index, bytes))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes.data());
    }
}

static void SolidJump(benchmark::State& state, const std::string& path, bool back)
{
    ArchiveReader r;
    if (!r.Open(path))
        state.SkipWithError("open failed");
    const size_t last = r.Pages().size() - 1;
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        state.PauseTiming();
        static_cast<void>(r.ReadPage(r.Pages()[back ? last : 0].index, bytes));  // positioning only
        state.ResumeTiming();
        if (!r.ReadPage(r.Pages()[back ? last - 1 : last].index, bytes))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes.data());
    }
}

static void BM_Solid7zStep500(benchmark::State& state)
{
    SolidStep(state, TheBooks().Solid7z());
}
BENCHMARK(BM_Solid7zStep500)->Unit(benchmark::kMicrosecond);
static void BM_Solid7zJumpBack500(benchmark::State& state)
{
    SolidJump(state, TheBooks().Solid7z(), true);
}
BENCHMARK(BM_Solid7zJumpBack500)->Unit(benchmark::kMillisecond);
static void BM_Solid7zJumpFirstToLast500(benchmark::State& state)
{
    SolidJump(state, TheBooks().Solid7z(), false);
}
BENCHMARK(BM_Solid7zJumpFirstToLast500)->Unit(benchmark::kMillisecond);

static void BM_ArchiveList7z500(benchmark::State& state)
{
    for (auto _ : state) {
        ArchiveReader r;
        if (!r.Open(TheBooks().Solid7z()))
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(r.Pages().data());
    }
}
BENCHMARK(BM_ArchiveList7z500)->Unit(benchmark::kMicrosecond);

// RAR 4 through libunarr: a hand-made 500-page archive of stored entries.
static void BM_Rar4StoredStep500(benchmark::State& state)
{
    SolidStep(state, TheBooks().StoredRar());
}
BENCHMARK(BM_Rar4StoredStep500)->Unit(benchmark::kMicrosecond);
static void BM_Rar4StoredJumpBack500(benchmark::State& state)
{
    SolidJump(state, TheBooks().StoredRar(), true);
}
BENCHMARK(BM_Rar4StoredJumpBack500)->Unit(benchmark::kMicrosecond);

// The public RAR files (two small pages each): a step, and a step back
// (a restart of the solid stream).
static void RarFixtureSteps(benchmark::State& state, const char* name)
{
    ArchiveReader r;
    if (!r.Open(RarFixture(name))) {
        state.SkipWithError("fixture missing (set TINTORA_RAR_FIXTURES)");
        return;
    }
    std::vector<uint8_t> bytes;
    int k = 0;
    for (auto _ : state) {
        if (!r.ReadPage(r.Pages()[size_t(StepPage(k, 2))].index, bytes))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes.data());
    }
}
static void BM_RarFixtureRar4Solid(benchmark::State& state)
{
    RarFixtureSteps(state, "testfile.rar3.solid.cbr");
}
BENCHMARK(BM_RarFixtureRar4Solid)->Unit(benchmark::kMicrosecond);
static void BM_RarFixtureRar5Solid(benchmark::State& state)
{
    RarFixtureSteps(state, "testfile.rar5.solid.cbr");
}
BENCHMARK(BM_RarFixtureRar5Solid)->Unit(benchmark::kMicrosecond);
static void BM_RarFixtureRar4(benchmark::State& state)
{
    RarFixtureSteps(state, "testfile.rar3.cbr");
}
BENCHMARK(BM_RarFixtureRar4)->Unit(benchmark::kMicrosecond);
static void BM_RarFixtureRar5(benchmark::State& state)
{
    RarFixtureSteps(state, "testfile.rar5.cbr");
}
BENCHMARK(BM_RarFixtureRar5)->Unit(benchmark::kMicrosecond);

// ---- through the viewer's folder list (CDirManager), as the viewer pages ----
// Painting is left out: the page painted is the same decoded page either way.

namespace {

// One listing, no watch: a benchmark never polls one.
void NoWatch()
{
    CDirManager::SetWatchOpener([](const std::string&) -> std::unique_ptr<FolderWatch> { return nullptr; });
    CDirManager::SaveSortSettings(kSortByName, kSortAscending);
}

// The next page of the list, decoded through it; wraps to the first page.
void ListStep(benchmark::State& state, CDirManager& list)
{
    const char* name = list.GetCurrentIndex() == list.GetCount() ? list.FirstFile(nullptr) : list.NextFile(nullptr);
    CDibImage page;
    int grey = 0;
    if (!name || !list.LoadPage(name, page, grey))
        state.SkipWithError("read failed");
    benchmark::DoNotOptimize(page.Row(0));
}

}  // namespace

// (a) The CBZ opened to its first page: listed, sorted, first page decoded ...
static void BM_ViewerOpenCbzFirstPage(benchmark::State& state)
{
    NoWatch();
    const std::string cbz = TheBooks().Cbz();
    for (auto _ : state) {
        CDirManager list;
        list.SetFolderFromFile(cbz);
        CDibImage page;
        int grey = 0;
        if (list.GetCount() != uint32_t(kCbzPages) || !list.LoadPage(list.GetFilePath(1), page, grey))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(page.Row(0));
    }
}
BENCHMARK(BM_ViewerOpenCbzFirstPage)->Unit(benchmark::kMillisecond);

// ... against the same first page as a loose file plus the archive's
// directory read.
static void BM_ViewerOpenLooseFirstPagePlusDirectory(benchmark::State& state)
{
    const std::string first = TheBooks().Loose(0);
    const std::string cbz = TheBooks().Cbz();
    for (auto _ : state) {
        ArchiveReader r;
        CDibImage page;
        int grey = 0;
        if (!r.Open(cbz) || !LoadImageFile(first, page, grey))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(page.Row(0));
    }
}
BENCHMARK(BM_ViewerOpenLooseFirstPagePlusDirectory)->Unit(benchmark::kMillisecond);

// (b) A page step inside the CBZ against a step in the folder of the same pages.
static void BM_ViewerStepCbz(benchmark::State& state)
{
    NoWatch();
    CDirManager list;
    list.SetFolderFromFile(TheBooks().Cbz());
    for (auto _ : state)
        ListStep(state, list);
}
BENCHMARK(BM_ViewerStepCbz)->Unit(benchmark::kMillisecond);

static void BM_ViewerStepFolder(benchmark::State& state)
{
    NoWatch();
    CDirManager list;
    list.SetFolderFromFile(TheBooks().Loose(0));
    for (auto _ : state)
        ListStep(state, list);
}
BENCHMARK(BM_ViewerStepFolder)->Unit(benchmark::kMillisecond);

// (c) The 500-page solid 7z through the list: a step forward (bytes and
// list; the pages are noise, not images, so no decode), and a jump from the
// first page to the last and from the last back to the first.
static void SolidListRead(benchmark::State& state, CDirManager& list, const char* name)
{
    CDibImage page;
    int grey = 0;
    std::string reason;
    // Not images: the read fails in the decoder after the archive gave the
    // bytes; only an archive refusal would leave a reason other than a
    // decoder's.
    list.LoadPage(name, page, grey, &reason);
    if (reason == "damaged" || reason == "truncated")
        state.SkipWithError("archive read failed");
}

static void BM_ViewerStepSolid7z500(benchmark::State& state)
{
    NoWatch();
    CDirManager list;
    list.SetFolderFromFile(TheBooks().Solid7z());
    for (auto _ : state) {
        if (list.GetCurrentIndex() == list.GetCount()) {
            state.PauseTiming();
            SolidListRead(state, list, list.FirstFile(nullptr));
            state.ResumeTiming();
        }
        SolidListRead(state, list, list.NextFile(nullptr));
    }
}
BENCHMARK(BM_ViewerStepSolid7z500)->Unit(benchmark::kMicrosecond);

static void BM_ViewerJumpSolid7z500(benchmark::State& state)
{
    NoWatch();
    CDirManager list;
    list.SetFolderFromFile(TheBooks().Solid7z());
    const bool toLast = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        SolidListRead(state, list, toLast ? list.FirstFile(nullptr) : list.LastFile(nullptr));
        state.ResumeTiming();
        SolidListRead(state, list, toLast ? list.LastFile(nullptr) : list.FirstFile(nullptr));
    }
}
// A fixed count: the untimed half of a jump back costs a whole pass.
BENCHMARK(BM_ViewerJumpSolid7z500)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);
