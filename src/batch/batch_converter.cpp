#include "batch/batch_converter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "archive/archive_names.h"
#include "archive/archive_reader.h"
#include "archive/cbz_writer.h"
#include "batch/archive_batch.h"
#include "batch/batch_log.h"
#include "batch/file_counter.h"
#include "batch/file_times.h"
#include "batch/page_shaping.h"
#include "formats/format_registry.h"
#include "formats/jpeg.h"
#include "formats/jxl.h"
#include "formats/reason.h"
#include "formats/safe_file.h"
#include "image/dib_image.h"
#include "image/dpi.h"
#include "image/resample.h"
#include "image/row_parallel.h"
#include "params/pipeline.h"
#include "util/ascii_case.h"
#include "util/ordered_runner.h"
#include "util/path_text.h"

namespace tintora {

namespace {

constexpr const char* kNoSourceFolder = "请先选择存放源文件的文件夹。";
constexpr const char* kNoTargetFolder = "请先选择存放新文件的文件夹。";
constexpr const char* kNeedsPaletteFormat = "抱歉，减色后的图像只能保存为PNG格式，请重新选择。";
constexpr const char* kSameFolderQuestion = "源文件夹与目标文件夹相同，源文件将被转换后的文件所覆盖。要继续吗？";
constexpr const char* kNothingToConvert = "抱歉，在源文件夹下没有可供转换的文件。";
constexpr const char* kSummaryFormat = "%d个文件需要转换，\n%d个文件转换成功。";
constexpr const char* kStoppedLine = "\n您选择了中途停止。";
constexpr const char* kOfferLogLine = "\n您想看结果记录吗？";
// Only when a file was read from a damaged source.
constexpr const char* kIncompleteLine = "\n%d个文件不完整。";
// Only when files were skipped as up to date.
constexpr const char* kSkippedLine = "\n%d个文件已是最新，跳过。";

// How often a waiting coordinator asks for Stop (and pumps messages).
constexpr auto kStopPollInterval = std::chrono::milliseconds(20);

bool IsIndexedTarget(const std::string& ext)
{
    return FormatHasPaletteWriter(DetectFormatFromExtension(ext));
}

// A read-only output would refuse the next run's overwrite on the platform
// this comes from; here renaming over it works, but the new file keeps the
// old permission bits, so the owner gets write access to what was written.
// Only after a successful write: a failed one leaves the old file as it was.
void ClearReadOnly(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

// Copies `from` to `to` through a temporary file, so an interrupted copy
// never damages a file already at `to` (possibly the source itself).
bool CopyFileSafely(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    SafeFileWriter writer;
    bool ok = writer.Open(to);
    static constexpr size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> buffer(ok ? new (std::nothrow) char[kChunk] : nullptr);
    ok = ok && buffer;
    while (ok) {
        const ssize_t n = ::read(in, buffer.get(), kChunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = writer.Write(buffer.get(), static_cast<size_t>(n));
    }
    ::close(in);
    if (!ok) {
        writer.Abandon();
        return false;
    }
    return writer.Commit();
}

// A folder as an absolute path with its ".", ".." and repeated separators
// resolved as text, without a trailing '/'.
std::string TidyFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    fs::path path(folder.empty() ? std::string(1, '.') : folder);
    std::error_code ec;
    if (path.is_relative()) {
        const fs::path here = fs::current_path(ec);
        if (!ec)
            path = here / path;
    }
    return WithoutTrailingSlash(path.lexically_normal().string());
}

// Whether two folder texts name the same folder. When both exist they are
// the same folder exactly when they are the same directory (device and inode),
// which sees through links, bind mounts and any spelling; otherwise (a target
// yet to be made) their tidied texts decide. Letter case counts: on a
// case-insensitive mount the folders exist, and their inodes agree.
bool SameFolder(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    if (::stat(a.empty() ? "." : a.c_str(), &sa) == 0 && ::stat(b.empty() ? "." : b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return TidyFolder(a) == TidyFolder(b);
}

// Whether two paths name one existing file.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Writes `bytes` to `path` through a temporary file.
bool WriteBytesSafely(const std::string& path, const std::vector<uint8_t>& bytes)
{
    SafeFileWriter writer;
    if (!writer.Open(path) || !writer.Write(bytes.data(), bytes.size())) {
        writer.Abandon();
        return false;
    }
    return writer.Commit();
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
                done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Entry times are 100 ns ticks since 1601; 0 when the archive has none.
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// The times a page passes on: its entry's time, else the archive's.
bool PageTimes(const ArchivePage& page, const std::string& archivePath, FileTimes& times)
{
    if (page.time == 0)
        return GetFileTimes(archivePath, times);
    const int64_t seconds = static_cast<int64_t>(page.time / kTicksPerSecond) - kSecondsFrom1601To1970;
    const long nanoseconds = static_cast<long>(page.time % kTicksPerSecond) * 100;
    times.created.tv_sec = times.modified.tv_sec = times.accessed.tv_sec = static_cast<time_t>(seconds);
    times.created.tv_nsec = times.modified.tv_nsec = times.accessed.tv_nsec = nanoseconds;
    return true;
}

// Whether `path` is a file whose modification time is not before `source`.
bool FreshOutput(const std::string& path, const timespec& source)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const timespec& t = st.st_mtim;
    return t.tv_sec > source.tv_sec || (t.tv_sec == source.tv_sec && t.tv_nsec >= source.tv_nsec);
}

void CreateFoldersFor(const std::string& path)
{
    const std::string folder = FolderPrefixOf(path);
    if (folder.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // a failure shows as a failed write
}

}  // namespace

// ---- what one file reports ----

class BatchConverter::FileSink {
public:
    virtual ~FileSink() = default;
    virtual void Advance(int units) = 0;
    // `detail` (the reason, for pages of archives) follows the message.
    virtual void Log(const std::string& path, int code, const std::string& detail) = 0;
    void Log(const std::string& path, int code) { Log(path, code, std::string()); }
    virtual void Converted() = 0;
    // A file written from a damaged source: logged at `path` as incomplete
    // and counted apart from the converted ones.
    virtual void Incomplete(const std::string& path) = 0;
    // A file whose output is up to date, left alone.
    virtual void Skipped() = 0;
    // How the file ended (the run's callbacks hear of it in scan order).
    virtual void Report(FileReport&& report) = 0;
    // A converted page of an archive written as a CBZ: added to the CBZ in
    // scan order, counted once the CBZ is complete (`damaged`: as incomplete).
    // The first half of a split spread is an entry that does not count; its
    // page counts with the last.
    virtual void AddPage(ArchiveRun& archive, const std::string& entryName, std::vector<uint8_t>&& bytes,
                         int64_t unixTime, bool counts, bool damaged) = 0;
    // Completes the CBZ of an archive whose pages have all been handed in.
    virtual void EndArchive(ArchiveRun& archive) = 0;
    virtual void Status(const char* text) = 0;
    virtual bool Stop() = 0;
};

// One archive of the run. Workers read its pages (the reader allows that);
// the CBZ fields belong to the calling thread.
struct BatchConverter::ArchiveRun {
    std::string path;
    ArchiveReader reader;
    std::string output;  // "DST/a/vol01/" or "DST/a/vol01.cbz"
    CbzWriter writer;
    bool opened = false;
    bool failed = false;  // the CBZ could not be written: logged once, nothing committed
    int added = 0;        // entries that count as converted pages
    int damaged = 0;      // of those, pages read from damaged data
    std::set<std::string> entryNames;
};

// Converting on the calling thread: everything goes straight to the run.
class BatchConverter::DirectSink : public FileSink {
public:
    explicit DirectSink(BatchConverter& run) : run_(run) {}
    using FileSink::Log;
    void Advance(int units) override { run_.Advance(units); }
    void Log(const std::string& path, int code, const std::string& detail) override
    {
        TheBatchLog().LogFailure(path, code, detail);
    }
    void Converted() override { ++run_.converted; }
    void Skipped() override { ++run_.skipped; }
    void Report(FileReport&& report) override { run_.ReportFile(report); }
    void Incomplete(const std::string& path) override
    {
        ++run_.incomplete;
        TheBatchLog().LogFailure(path, kIncompleteFile);
    }
    void AddPage(ArchiveRun& archive, const std::string& entryName, std::vector<uint8_t>&& bytes, int64_t unixTime,
                 bool counts, bool damaged) override
    {
        run_.AddCbzPage(archive, entryName, bytes, unixTime, counts, damaged);
    }
    void EndArchive(ArchiveRun& archive) override { run_.FinishCbz(archive); }
    void Status(const char* text) override { run_.SetStatus(text); }
    bool Stop() override { return run_.CheckStop(); }

private:
    BatchConverter& run_;
};

// Remembers whether the file was already reported (converted or logged), so
// a failure that escapes the steps is reported once and never after success.
class ReportOnce : public BatchConverter::FileSink {
public:
    explicit ReportOnce(BatchConverter::FileSink& inner) : inner_(inner) {}
    using FileSink::Log;
    void Advance(int units) override { inner_.Advance(units); }
    void Log(const std::string& path, int code, const std::string& detail) override
    {
        reported = true;
        inner_.Log(path, code, detail);
    }
    void Converted() override
    {
        reported = true;
        inner_.Converted();
    }
    void Incomplete(const std::string& path) override
    {
        reported = true;
        inner_.Incomplete(path);
    }
    void Skipped() override
    {
        reported = true;
        inner_.Skipped();
    }
    void Report(FileReport&& report) override { inner_.Report(std::move(report)); }
    void AddPage(BatchConverter::ArchiveRun& archive, const std::string& entryName, std::vector<uint8_t>&& bytes,
                 int64_t unixTime, bool counts, bool damaged) override
    {
        reported = true;
        inner_.AddPage(archive, entryName, std::move(bytes), unixTime, counts, damaged);
    }
    void EndArchive(BatchConverter::ArchiveRun& archive) override { inner_.EndArchive(archive); }
    void Status(const char* text) override { inner_.Status(text); }
    bool Stop() override { return inner_.Stop(); }

    bool reported = false;

private:
    BatchConverter::FileSink& inner_;
};

// ---- several files at once ----
//
// The calling thread scans and hands files out in scan order; workers convert
// them, recording what the file reports instead of showing it; the ordered
// runner hands the records back to the calling thread strictly in scan order,
// where they are shown, so counts, log lines and progress come out exactly as
// one thread would give them. Files that read or write the same path as an
// unfinished earlier file wait for it, so same-folder runs overwrite in the
// sequential order too.

namespace {

struct Event {
    enum Kind { Advance, Log, Converted, Incomplete, Skipped, Report, CbzPage, EndArchive } kind;
    // Units, the message code, or for a CBZ entry: 1 when it counts as a
    // converted page, 3 when it counts as an incomplete one.
    int value = 0;
    std::string path;  // the logged path, or the CBZ entry's name
    std::string detail;
    std::vector<uint8_t> bytes;  // a CBZ entry's
    int64_t time = 0;
};

// Records a worker's file. Stop is the run's abandon flag: the file in hand is
// dropped at its next check, before anything is written.
class RecordingSink : public BatchConverter::FileSink {
public:
    explicit RecordingSink(const std::atomic<bool>& abandon) : abandon_(abandon) {}
    using FileSink::Log;
    void Advance(int units) override
    {
        if (!events.empty() && events.back().kind == Event::Advance)
            events.back().value += units;
        else
            events.push_back({Event::Advance, units, {}, {}, {}, 0});
    }
    void Log(const std::string& path, int code, const std::string& detail) override
    {
        events.push_back({Event::Log, code, path, detail, {}, 0});
    }
    void Converted() override { events.push_back({Event::Converted, 0, {}, {}, {}, 0}); }
    void Incomplete(const std::string& path) override { events.push_back({Event::Incomplete, 0, path, {}, {}, 0}); }
    void Skipped() override { events.push_back({Event::Skipped, 0, {}, {}, {}, 0}); }
    // The source is the job's.
    void Report(FileReport&& report) override
    {
        events.push_back({Event::Report,
                          static_cast<int>(report.status),
                          std::move(report.output),
                          std::move(report.reason),
                          {},
                          0});
    }
    // The job's archive is the one the page belongs to.
    void AddPage(BatchConverter::ArchiveRun&, const std::string& entryName, std::vector<uint8_t>&& bytes,
                 int64_t unixTime, bool counts, bool damaged) override
    {
        const int value = counts ? (damaged ? 3 : 1) : 0;
        events.push_back({Event::CbzPage, value, entryName, {}, std::move(bytes), unixTime});
    }
    void EndArchive(BatchConverter::ArchiveRun&) override { events.push_back({Event::EndArchive, 0, {}, {}, {}, 0}); }
    void Status(const char*) override {}
    bool Stop() override { return abandon_.load(std::memory_order_relaxed); }

    std::vector<Event> events;

private:
    const std::atomic<bool>& abandon_;
};

struct FileJob {
    BatchConverter::Item item;
    std::vector<std::string> touched;
};

bool Overlaps(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    // Case is ignored so that a case-insensitive mount is safe too; on other
    // file systems this costs an occasional needless wait, never a wrong order.
    for (const std::string& x : a)
        for (const std::string& y : b)
            if (EqualsIgnoringAsciiCase(x, y))
                return true;
    return false;
}

}  // namespace

class BatchConverter::Parallel {
public:
    // At most two files per job in hand, so a worker never waits for work.
    Parallel(BatchConverter& run, int jobs)
        : runner_(jobs, static_cast<size_t>(jobs) * 2, HooksFor(run, jobs), kStopPollInterval)
    {
    }

    // Step 1 of a file on the calling thread, then hands it to a worker.
    void Submit(BatchConverter::Item item, std::vector<std::string> touched)
    {
        runner_.Submit(FileJob{std::move(item), std::move(touched)});
    }

    // Waits for every file handed out and shows them in order.
    void Finish() { runner_.Finish(); }

private:
    using Runner = OrderedRunner<FileJob, std::vector<Event>>;

    static Runner::Hooks HooksFor(BatchConverter& run, int jobs)
    {
        Runner::Hooks hooks;
        // The workers share the cores: a page's row work stays on its worker
        // unless there are cores to spare.
        const int rowThreads = std::max(1, RowThreads() / jobs);
        const std::thread::id caller = std::this_thread::get_id();
        hooks.work = [&run, rowThreads, caller](const FileJob& job, const std::atomic<bool>& abandon) {
            const ScopedThreadRowThreads rows(rowThreads);
            // A worker's pages reuse one block for as long as the worker
            // lives, which is this run; the calling thread has its own scope.
            if (std::this_thread::get_id() != caller) {
                static thread_local const ScopedPageBlockReuse reuse;
            }
            RecordingSink sink(abandon);
            run.Work(job.item, sink);
            return std::move(sink.events);
        };
        hooks.deliver = [&run](FileJob& job, std::vector<Event>& events) {
            // The current-file line follows the files as they are counted.
            if (!job.item.archiveEnd)
                run.ShowCurrentFile(job.item.source);
            for (const Event& e : events) {
                switch (e.kind) {
                case Event::Advance: run.Advance(e.value); break;
                case Event::Log: TheBatchLog().LogFailure(e.path, e.value, e.detail); break;
                case Event::Converted: ++run.converted; break;
                case Event::Skipped: ++run.skipped; break;
                case Event::Report:
                    run.ReportFile({job.item.source, e.path, static_cast<FileStatus>(e.value), e.detail});
                    break;
                case Event::Incomplete:
                    ++run.incomplete;
                    TheBatchLog().LogFailure(e.path, kIncompleteFile);
                    break;
                case Event::CbzPage:
                    run.AddCbzPage(*job.item.archive, e.path, e.bytes, e.time, e.value != 0, e.value == 3);
                    break;
                case Event::EndArchive: run.FinishCbz(*job.item.archive); break;
                }
            }
        };
        hooks.mustWait = [](const FileJob& earlier, const FileJob& next) {
            return Overlaps(earlier.touched, next.touched);
        };
        hooks.stopRequested = [&run] { return run.CheckStop(); };
        return hooks;
    }

    Runner runner_;
};

// ---- the run ----

std::shared_ptr<const CParaBlock> ParamsSnapshot(const CParaBlock& params)
{
    auto copy = std::make_shared<CParaBlock>();
    copy->CopyFrom(params);
    return copy;
}

BatchInputs BatchInputsFromParams(const CParaBlock& params, std::string sourceFolder, std::string targetFolder)
{
    BatchInputs in;
    in.params = ParamsSnapshot(params);
    in.sourceFolder = std::move(sourceFolder);
    in.targetFolder = std::move(targetFolder);
    const int pattern = params.GetValue(ParamIndex::SourceFiles);
    in.patterns = kBatchSourcePatterns[pattern >= 0 && pattern < kBatchPatternCount ? pattern : 0];
    const int ext = params.GetValue(ParamIndex::TargetFiles);
    in.targetExtension = kBatchTargetExtensions[ext >= 0 && ext < kBatchExtensionCount ? ext : 0];
    in.colourMode = params.GetValue(ParamIndex::GreyScale);
    in.jpegQuality = params.GetValue(ParamIndex::JpegQuality);
    in.dpi = params.GetValue(ParamIndex::DPI);
    in.resizeAt100 = params.GetValue(ParamIndex::Resize) == 100;
    in.includeSubfolders = params.GetValue(ParamIndex::IncludeSubfolders) != 0;
    return in;
}

BatchConverter::BatchConverter() = default;
BatchConverter::~BatchConverter() = default;

bool BatchConverter::CheckStop()
{
    PumpMessages();
    if (callbacks_ && callbacks_->stopRequested && callbacks_->stopRequested()) {
        stop = true;
        return true;
    }
    return false;
}

void BatchConverter::SetStatus(const std::string& text)
{
    if (callbacks_ && callbacks_->setStatus)
        callbacks_->setStatus(text);
}

void BatchConverter::ShowCurrentFile(const std::string& path)
{
    if (callbacks_ && callbacks_->showCurrentFile)
        callbacks_->showCurrentFile(path);
}

void BatchConverter::Advance(int units)
{
    progress_ += units;
    // The bar stops at its top; the sums per file do not match the range.
    if (callbacks_ && callbacks_->setProgress)
        callbacks_->setProgress(std::min(progress_, progressMax_));
}

BatchResult BatchConverter::RunBatch(const BatchInputs& inputs, const BatchCallbacks& callbacks)
{
    BatchResult result;
    converted = 0;
    incomplete = 0;
    skipped = 0;
    failedFiles_ = 0;
    pending.Clear();
    callbacks_ = &callbacks;
    params_ = inputs.params ? inputs.params : std::make_shared<const CParaBlock>();
    // The callbacks, the set and the workers belong to this call only, also
    // when a callback throws.
    struct Forget {
        BatchConverter& run;
        ~Forget()
        {
            run.parallel_.reset();
            run.callbacks_ = nullptr;
            run.params_.reset();
            run.claimedOutputs_.clear();
            run.madeFolders_.clear();
            if (!run.scratch_.empty()) {
                std::error_code ec;
                std::filesystem::remove_all(run.scratch_, ec);
                run.scratch_.clear();
            }
        }
    } forget{*this};
    progress_ = progressMax_ = 0;
    stop = false;
    sameFolder = false;
    auto tell = [&callbacks](const std::string& text) {
        if (callbacks.message)
            callbacks.message(text);
    };
    auto ask = [&callbacks](const std::string& text) { return callbacks.askYesNo && callbacks.askYesNo(text); };

    const std::vector<std::string>* selection = inputs.selection ? &*inputs.selection : nullptr;
    // An archive given as the source is converted as if chosen alone.
    std::vector<std::string> givenArchive;
    if (!selection && !inputs.sourceFolder.empty() && !IsFolder(inputs.sourceFolder) &&
        DetectArchiveFile(inputs.sourceFolder) != ArchiveKind::None) {
        givenArchive.push_back(inputs.sourceFolder);
        selection = &givenArchive;
    }
    if (selection && !selection->empty()) {
        sourceFolder = FolderPrefixOf(selection->front());
        // A bare name lives in the working folder.
        if (sourceFolder.empty())
            sourceFolder = "./";
    } else {
        sourceFolder = inputs.sourceFolder;
    }
    if (sourceFolder.empty()) {
        tell(kNoSourceFolder);
        return result;
    }
    targetFolder = inputs.targetFolder;
    if (targetFolder.empty()) {
        tell(kNoTargetFolder);
        return result;
    }
    patterns = inputs.patterns;
    targetExtension = inputs.targetExtension;
    if (!IsIndexedTarget(targetExtension) && inputs.colourMode > 2) {
        tell(kNeedsPaletteFormat);
        return result;
    }
    // One test for the tree and the selection, on folders rather than their
    // spelling ("in", "in/", "./in", a link to it, a bind mount of it). A
    // selection may also hold files from other folders: any of them living
    // in the target would be replaced by its converted self as well.
    sameFolder = SameFolder(sourceFolder, targetFolder);
    if (!sameFolder && selection) {
        std::string checked;
        for (const std::string& path : *selection) {
            std::string folder = FolderPrefixOf(path);
            if (folder.empty())
                folder = "./";
            if (folder == checked)
                continue;
            checked = folder;
            if (SameFolder(folder, targetFolder)) {
                sameFolder = true;
                break;
            }
        }
    }
    if (sameFolder && !ask(kSameFolderQuestion))
        return result;

    SetStatus("统计文件数");
    const std::string excluded = sameFolder ? std::string() : targetFolder;
    archiveToCbz = inputs.archiveToCbz;
    pdfDpi = inputs.pdfDpi;
    // The scan finds archives beside the pages; the patterns pick the pages
    // inside them as they pick loose files.
    Configure(patterns, inputs.includeSubfolders, excluded);
    AddArchiveExtensions(*this);
    int count = 0;
    shard = inputs.shard;
    const std::string shardRoot = sourceFolder;
    if (selection) {
        for (const std::string& path : *selection)
            if (InRunShard(path, shardRoot))
                count += HasArchiveExtension(path) ? CountArchiveUnits(path, *this) : 1;
    } else {
        FileCounter counter;
        counter.archives = true;
        if (shard.Active())
            counter.accept = [this, &shardRoot](const std::string& path) { return InRunShard(path, shardRoot); };
        count = counter.Run(sourceFolder, patterns, inputs.includeSubfolders, excluded,
                            [this] { return callbacks_->stopRequested && callbacks_->stopRequested(); });
    }
    result.count = count;
    if (count == 0) {
        SetStatus("");
        if (CheckStop()) {
            result.outcome = BatchOutcome::Stopped;
        } else {
            tell(kNothingToConvert);
            result.outcome = BatchOutcome::Finished;
        }
        return result;
    }

    sourceFolder = WithTrailingSlash(sourceFolder);
    targetFolder = WithTrailingSlash(targetFolder);
    requestedMode = inputs.colourMode;
    skipColourImages = inputs.skipColourImages;
    jpegQuality = inputs.jpegQuality;
    jxlLossless = inputs.jxlLossless;
    dpi = inputs.dpi;
    ClampDpi(dpi, false);
    shaping = inputs.shaping;
    update = inputs.update;
    stepsPerFile = inputs.resizeAt100 ? 16 : 17;

    progressMax_ = (count + 1) * stepsPerFile;
    if (callbacks.setProgressRange)
        callbacks.setProgressRange(progressMax_);
    TheBatchLog().ClearLog();
    // Pages converted on this thread reuse one block; the workers keep theirs.
    const ScopedPageBlockReuse reuse;

    Configure(patterns, inputs.includeSubfolders, excluded);
    AddArchiveExtensions(*this);
    if (inputs.jobs > 1)
        parallel_ = std::make_unique<Parallel>(*this, inputs.jobs);
    unlisted_.clear();
    if (selection) {
        for (const std::string& path : *selection) {
            if (stop)
                break;
            Submit(path, false);
        }
    } else {
        ScanTree(sourceFolder);
    }
    if (parallel_) {
        parallel_->Finish();
        parallel_.reset();
    }

    if (!stop && callbacks.setProgress)
        callbacks.setProgress(progressMax_);

    char summary[160];
    std::snprintf(summary, sizeof summary, kSummaryFormat, count, converted);
    std::string text = summary;
    if (incomplete > 0) {
        std::snprintf(summary, sizeof summary, kIncompleteLine, incomplete);
        text += summary;
    }
    if (skipped > 0) {
        std::snprintf(summary, sizeof summary, kSkippedLine, skipped);
        text += summary;
    }
    result.converted = converted;
    result.incomplete = incomplete;
    result.skipped = skipped;
    result.failed = failedFiles_;
    result.outcome = stop ? BatchOutcome::Stopped : BatchOutcome::Finished;
    if (stop) {
        tell(text + kStoppedLine);
    } else if (count == converted + skipped) {
        tell(text);
    } else if (ask(text + kOfferLogLine)) {
        TheBatchLog().ShowLog(
            [&callbacks](const std::string& path) {
                if (callbacks.openLog)
                    callbacks.openLog(path);
            },
            tell);
    }

    ShowCurrentFile("");
    SetStatus("");
    if (callbacks.setProgress)
        callbacks.setProgress(0);
    pending.Clear();
    unlisted_.clear();
    return result;
}

void BatchConverter::OnFile(const std::string& path, const FindData&)
{
    // A path the list refuses (4095 bytes or more, or no memory left) cannot
    // be converted, but the count has it: it is logged in its place in the
    // scan order, so the log accounts for every file the summary misses.
    if (pending.Append(path.c_str()) <= 0)
        unlisted_.emplace_back(pending.Count(), path);
}

void BatchConverter::OnFolderDone(const std::string&)
{
    size_t next = 0;
    for (int i = 1; i <= pending.Count() + 1 && !stop; ++i) {
        // Refused paths found before the i-th listed one come first.
        while (next < unlisted_.size() && unlisted_[next].first < i && !stop)
            Submit(unlisted_[next++].second, true);
        if (i <= pending.Count() && !stop)
            Submit(pending.Get(i), false);
    }
    pending.Clear();
    unlisted_.clear();
}

bool BatchConverter::InRunShard(const std::string& path, const std::string& root) const
{
    if (!shard.Active())
        return true;
    const std::string folder = WithTrailingSlash(root);
    // A chosen file outside the source folder is known by its name, as its
    // output is.
    const std::string relative =
        path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : FileNameOf(path);
    return InShard(relative, shard);
}

void BatchConverter::Submit(const std::string& sourcePath, bool unlisted)
{
    if (!InRunShard(sourcePath, sourceFolder))
        return;
    if (!unlisted && HasArchiveExtension(sourcePath)) {
        SubmitArchive(sourcePath);
        return;
    }
    Item item;
    item.source = sourcePath;
    item.unlisted = unlisted;
    SubmitItem(std::move(item));
}

void BatchConverter::SubmitItem(Item item)
{
    if (parallel_) {
        std::vector<std::string> touched = PathsTouchedBy(item);
        parallel_->Submit(std::move(item), std::move(touched));
        return;
    }
    if (item.archiveEnd) {
        FinishCbz(*item.archive);
        return;
    }
    if (CheckStop())
        return;
    ShowCurrentFile(item.source);
    if (!item.unlisted)
        SetStatus("读取");
    DirectSink sink(*this);
    Work(item, sink);
}

void BatchConverter::ProcessFile(const std::string& sourcePath)
{
    Submit(sourcePath, false);
}

void BatchConverter::SubmitArchive(const std::string& path)
{
    // The extension made it a candidate; only its signature makes it an
    // archive (the count skips such files too).
    if (DetectArchiveFile(path) == ArchiveKind::None)
        return;
    auto archive = std::make_shared<ArchiveRun>();
    archive->path = path;
    archive->reader.SetPdfDpi(pdfDpi);
    std::string reason;
    if (!archive->reader.Open(path, &reason)) {
        // Logged once, in the archive's place.
        Item item;
        item.source = path;
        item.archive = archive;
        item.failure = reason.empty() ? std::string("cannot open") : reason;
        SubmitItem(std::move(item));
        return;
    }
    archive->output = ArchiveOutputOf(path);
    const std::vector<ArchivePage>& pages = archive->reader.Pages();
    // A CBZ not older than its archive holds every page already.
    FileTimes times;
    if (update && archiveToCbz && GetFileTimes(path, times) && FreshOutput(archive->output, times.modified)) {
        for (const ArchivePage& page : pages) {
            if (WantsArchivePage(*this, page, archive->reader.Kind())) {
                ++skipped;
                Advance(stepsPerFile);
                ReportFile({JoinArchivePageName(path, page.safePath), archive->output, FileStatus::Skipped, {}});
            }
        }
        return;
    }
    for (size_t i = 0; i < pages.size() && !stop; ++i) {
        if (!WantsArchivePage(*this, pages[i], archive->reader.Kind()))
            continue;
        Item item;
        // A hostile or undecodable name is shown and logged as written.
        item.source = JoinArchivePageName(path, pages[i].safePath);
        item.archive = archive;
        item.page = static_cast<int>(i);
        SubmitItem(std::move(item));
    }
    if (!stop && !archive->reader.Damage().empty()) {
        Item item;
        item.source = path;
        item.archive = archive;
        item.failure = archive->reader.Damage();
        SubmitItem(std::move(item));
    }
    if (!stop && archiveToCbz) {
        Item item;
        item.source = path;
        item.archive = archive;
        item.archiveEnd = true;
        SubmitItem(std::move(item));
    }
}

std::string BatchConverter::ArchiveOutputOf(const std::string& path)
{
    const std::string sourceDir = FolderPrefixOf(path);
    std::string folder = FolderPrefixOf(OutputPathOf(path));
    // Beside the archive, in the scan's spelling of the folder, so that the
    // scan recognises the folder made for the pages and leaves it alone.
    if (sameFolder && SameFolder(folder, sourceDir))
        folder = sourceDir;
    const std::string name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    for (int n = 1;; ++n) {
        const std::string candidate = n == 1 ? stem : stem + " (" + std::to_string(n) + ")";
        const std::string output = folder + candidate + (archiveToCbz ? ".cbz" : "/");
        bool taken = false;
        for (const std::string& claimed : claimedOutputs_)
            taken = taken || EqualsIgnoringAsciiCase(claimed, output);
        // A loose folder of that name mirrors to the same place.
        if (!taken && !archiveToCbz)
            taken = IsFolder(sourceDir + candidate);
        // Among the sources nothing is ever written over, not even the
        // archive itself: a page that failed would be lost with it.
        if (!taken && sameFolder)
            taken = Exists(folder + candidate + (archiveToCbz ? ".cbz" : ""));
        if (taken)
            continue;
        claimedOutputs_.push_back(output);
        if (sameFolder && !archiveToCbz)
            madeFolders_.push_back(output);
        return output;
    }
}

bool BatchConverter::SkipsFolder(const std::string& path) const
{
    for (const std::string& made : madeFolders_)
        if (made == path)
            return true;
    return false;
}

void BatchConverter::AddCbzPage(ArchiveRun& archive, const std::string& entryName, const std::vector<uint8_t>& bytes,
                                int64_t unixTime, bool counts, bool damaged)
{
    if (archive.failed)
        return;
    std::string reason;
    if (!archive.opened) {
        CreateFoldersFor(archive.output);
        archive.opened = archive.writer.Open(archive.output, &reason) == 1;
    }
    // Two pages that become one name ("p.jpg" and "p.png" both written as
    // JPEG) would be two entries of one name in a ZIP: the later one gets a
    // name of its own.
    std::string name = entryName;
    for (int n = 2; archive.entryNames.count(name) != 0; ++n) {
        const size_t slash = entryName.rfind('/');
        const size_t dot = entryName.rfind('.');
        const size_t cut =
            dot == std::string::npos || (slash != std::string::npos && dot < slash) ? entryName.size() : dot;
        name = entryName.substr(0, cut) + " (" + std::to_string(n) + ")" + entryName.substr(cut);
    }
    if (!archive.opened || !archive.writer.Add(name, bytes.data(), bytes.size(), unixTime, &reason)) {
        archive.failed = true;
        archive.writer.Abandon();
        TheBatchLog().LogFailure(archive.output, kWriteFailed, reason);
        return;
    }
    archive.entryNames.insert(name);
    if (counts)
        ++archive.added;
    if (counts && damaged)
        ++archive.damaged;
}

void BatchConverter::FinishCbz(ArchiveRun& archive)
{
    // A stopped run, a failed write or no page at all: no CBZ, not even part
    // of one.
    if (stop || archive.failed || !archive.opened || archive.added == 0) {
        archive.writer.Abandon();
        return;
    }
    std::string reason;
    if (archive.writer.Commit(&reason) == 1) {
        ClearReadOnly(archive.output);
        converted += archive.added - archive.damaged;
        incomplete += archive.damaged;
    } else {
        TheBatchLog().LogFailure(archive.output, kWriteFailed, reason);
    }
}

namespace {

// Passes everything on and notes how the file ended, for its report.
class Tally : public BatchConverter::FileSink {
public:
    explicit Tally(BatchConverter::FileSink& inner) : inner_(inner) {}
    using FileSink::Log;
    void Advance(int units) override { inner_.Advance(units); }
    void Log(const std::string& path, int code, const std::string& detail) override
    {
        // A renamed page is a note, not a failure.
        if (code == kReadFailed || code == kWriteFailed)
            Set(FileStatus::Failed, Line(code, detail), code == kWriteFailed ? path : std::string());
        inner_.Log(path, code, detail);
    }
    void Converted() override
    {
        Set(FileStatus::Ok, std::string(), std::nullopt);
        inner_.Converted();
    }
    void Incomplete(const std::string& path) override
    {
        Set(FileStatus::Incomplete, MessageText(kIncompleteFile), std::nullopt);
        inner_.Incomplete(path);
    }
    void Skipped() override
    {
        Set(FileStatus::Skipped, std::string(), std::nullopt);
        inner_.Skipped();
    }
    void Report(FileReport&& report) override { inner_.Report(std::move(report)); }
    void AddPage(BatchConverter::ArchiveRun& archive, const std::string& entryName, std::vector<uint8_t>&& bytes,
                 int64_t unixTime, bool counts, bool damaged) override
    {
        if (counts)
            Set(damaged ? FileStatus::Incomplete : FileStatus::Ok, damaged ? MessageText(kIncompleteFile) : "",
                std::nullopt);
        inner_.AddPage(archive, entryName, std::move(bytes), unixTime, counts, damaged);
    }
    void EndArchive(BatchConverter::ArchiveRun& archive) override { inner_.EndArchive(archive); }
    void Status(const char* text) override { inner_.Status(text); }
    bool Stop() override { return inner_.Stop(); }

    bool ended = false;
    FileStatus status = FileStatus::Ok;
    std::string reason;
    std::optional<std::string> output;  // set by a failed write

private:
    static std::string Line(int code, const std::string& detail)
    {
        std::string text = MessageText(code);
        return detail.empty() ? text : text + " (" + detail + ")";
    }
    // The first failure stands; a later note does not hide it.
    void Set(FileStatus s, std::string why, std::optional<std::string> where)
    {
        if (ended && status == FileStatus::Failed)
            return;
        ended = true;
        status = s;
        reason = std::move(why);
        if (where)
            output = std::move(where);
    }

    BatchConverter::FileSink& inner_;
};

}  // namespace

const char* FileStatusWord(FileStatus status)
{
    switch (status) {
    case FileStatus::Ok: return "ok";
    case FileStatus::Skipped: return "skipped";
    case FileStatus::Failed: return "failed";
    case FileStatus::Incomplete: return "incomplete";
    }
    return "failed";
}

void BatchConverter::ReportFile(const FileReport& report)
{
    if (report.status == FileStatus::Failed)
        ++failedFiles_;
    if (callbacks_ && callbacks_->fileDone)
        callbacks_->fileDone(report);
}

void BatchConverter::Work(const Item& item, FileSink& sink) const
{
    if (item.archiveEnd) {
        sink.EndArchive(*item.archive);
        return;
    }
    Tally tally(sink);
    std::string writing;
    if (item.unlisted) {
        RefuseUnlisted(item.source, tally);
    } else if (item.archive && item.page < 0) {
        tally.Advance(stepsPerFile);
        tally.Log(item.source, kReadFailed, item.failure);
    } else {
        ConvertGuarded(item, tally, writing);
    }
    if (!tally.ended)
        return;
    FileReport report;
    report.source = item.source;
    report.status = tally.status;
    report.reason = tally.reason;
    if (tally.output)
        report.output = *tally.output;
    else if (tally.status != FileStatus::Failed)
        report.output = item.archive && archiveToCbz ? item.archive->output : writing;
    sink.Report(std::move(report));
}

void BatchConverter::RefuseUnlisted(const std::string& sourcePath, FileSink& sink) const
{
    sink.Advance(stepsPerFile);
    sink.Log(sourcePath, kReadFailed);
}

void BatchConverter::ConvertGuarded(const Item& item, FileSink& sink, std::string& writing) const
{
    // Anything that escapes the codecs' own error handling (out of memory)
    // fails this file alone; in a worker it would otherwise end the program.
    // Before the page is read that is a read failure of the source; after
    // it, a write failure of the output.
    ReportOnce once(sink);
    try {
        ConvertFile(item, once, writing);
    } catch (const std::exception&) {
        if (!once.reported) {
            if (writing.empty())
                sink.Log(item.source, kReadFailed);
            else
                sink.Log(writing, kWriteFailed);
        }
    }
}

bool BatchConverter::KeepsJpegsUndecoded() const
{
    return !skipColourImages && (requestedMode == 0 || requestedMode == 2) && !shaping.Active() &&
           DetectFormatFromExtension(targetExtension) == FORMAT_JXL && EnhancementKeepsPage(*params_);
}

bool BatchConverter::KeepableJpeg(const std::vector<uint8_t>& bytes)
{
    if (DetectFormatFromBytes(bytes.data(), bytes.size()) != FORMAT_JPEG)
        return false;
    const JpegHeaderInfo header = ScanJpegHeader(bytes.data(), bytes.size());
    return header.width > 0 && header.orientation <= 1;
}

bool BatchConverter::KeepsJpegAsIs(int format, int grey, bool damaged) const
{
    // A grey mode turns a colour page grey; the reduced modes never reach a
    // JPEG XL name.
    const bool coloursKept = requestedMode == 0 || requestedMode == 2 || (requestedMode == 1 && grey);
    return format == FORMAT_JPEG && !damaged && coloursKept &&
           DetectFormatFromExtension(targetExtension) == FORMAT_JXL && EnhancementKeepsPage(*params_);
}

std::string BatchConverter::OutputPathOf(const std::string& sourcePath) const
{
    // A chosen file outside the source folder goes straight into the target.
    if (sourcePath.compare(0, sourceFolder.size(), sourceFolder) == 0)
        return targetFolder + sourcePath.substr(sourceFolder.size());
    return targetFolder + FileNameOf(sourcePath);
}

std::vector<std::string> BatchConverter::PathsTouchedBy(const Item& item) const
{
    std::vector<std::string> paths;
    std::string copy;
    if (!item.archive) {
        copy = OutputPathOf(item.source);
        paths = {item.source, copy};
    } else if (item.archiveEnd) {
        return {item.archive->output};
    } else if (item.page < 0 || archiveToCbz) {
        return {};  // a CBZ's pages are encoded under names of their own
    } else {
        copy = item.archive->output + item.archive->reader.Pages()[size_t(item.page)].safePath;
        paths = {copy};
    }
    for (std::string& path : ShapedOutputPaths(ReplaceExtension(copy, targetExtension), shaping))
        paths.push_back(std::move(path));
    return paths;
}

std::string BatchConverter::ScratchPath(const std::string& ext) const
{
    std::lock_guard<std::mutex> lock(scratchMutex_);
    if (scratch_.empty()) {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "tintora-cbz-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data()))
            return std::string();
        scratch_ = pattern;
    }
    return scratch_ + "/" + std::to_string(++scratchCount_) + ext;
}

bool BatchConverter::UpToDate(const Item& item, std::string& fresh) const
{
    const ArchiveRun* const archive = item.archive.get();
    const ArchivePage* const entry = archive ? &archive->reader.Pages()[size_t(item.page)] : nullptr;
    // The time an output made with copied times carries.
    FileTimes times;
    if (!(entry ? PageTimes(*entry, archive->path, times) : GetFileTimes(item.source, times)))
        return false;
    const timespec& source = times.modified;
    const std::string mirrored = entry ? archive->output + entry->safePath : OutputPathOf(item.source);
    const std::string output = ReplaceExtension(mirrored, targetExtension);
    // The page whole, or both halves of a split spread.
    fresh = output;
    if (FreshOutput(output, source))
        return true;
    fresh = SpreadPartPath(output, 2);
    if (shaping.splitSpreads && FreshOutput(SpreadPartPath(output, 1), source) && FreshOutput(fresh, source))
        return true;
    // A colour page copied under its own name.
    fresh = mirrored;
    return skipColourImages && FreshOutput(mirrored, source);
}

void BatchConverter::ConvertFile(const Item& item, FileSink& sink, std::string& writing) const
{
    const int S = stepsPerFile;
    // CBZ outputs are judged whole, before their pages are handed out.
    // `writing` stays empty until the source is read: it tells a read
    // failure from a write failure.
    if (std::string fresh; update && !(item.archive && archiveToCbz) && UpToDate(item, fresh)) {
        writing = fresh;
        sink.Advance(S);
        sink.Skipped();
        return;
    }
    const std::string& sourcePath = item.source;
    ArchiveRun* const archive = item.archive.get();
    const ArchivePage* const entry = archive ? &archive->reader.Pages()[size_t(item.page)] : nullptr;
    // The times are taken before reading: reading may move the access time.
    FileTimes times;
    const bool haveTimes = entry ? PageTimes(*entry, archive->path, times) : GetFileTimes(sourcePath, times);
    CDibImage page;
    int grey = 0;
    bool read = false;
    std::string reason;
    std::string said;
    int format = FORMAT_UNKNOWN;
    std::vector<uint8_t> bytes;  // a page's own, kept for a copy
    // A JPEG that goes into JPEG XL as it is whatever its pixels are is not
    // decoded first: only when libjxl cannot take it (below).
    const bool mayKeepJpeg = KeepsJpegsUndecoded();
    bool deferred = false;
    try {
        if (entry) {
            read = archive->reader.ReadPage(entry->index, bytes, &reason) == 1;
            if (read && bytes.empty()) {
                read = false;
                reason = "empty";
            }
            deferred = read && mayKeepJpeg && KeepableJpeg(bytes);
            read = read && (deferred ||
                            LoadImageBytes(bytes.data(), bytes.size(), entry->path, page, grey, &reason, &format) == 1);
        } else {
            deferred = mayKeepJpeg && ReadWholeFile(sourcePath, bytes) && KeepableJpeg(bytes);
            if (!deferred)
                bytes = std::vector<uint8_t>();
            // The log line of an unreadable file carries no reason; this
            // one serves only to tell a damaged source.
            read = deferred || LoadImageFile(sourcePath, page, grey, &said, &format) == 1;
        }
    } catch (const std::bad_alloc&) {
        read = false;
    }
    if (deferred)
        format = FORMAT_JPEG;
    // Read, but only part of it: converted, logged and counted apart.
    bool damaged = read && IsIncomplete(entry ? reason : said);
    if (!read) {
        sink.Advance(S);
        sink.Log(sourcePath, kReadFailed, reason);
        return;
    }
    const bool toCbz = entry && archiveToCbz;
    const bool copying = skipColourImages && !page.IsGreyImage();
    // A page copied as it is keeps its format's extension; a PDF's pages
    // ("0001") have none of their own.
    std::string copyName = entry ? entry->safePath : std::string();
    if (copying && entry && InnerExtension(copyName).empty())
        if (const FormatRow* row = FindFormat(format))
            copyName += row->extensions[0];
    // A page of a CBZ is encoded into a scratch file, then added to the CBZ.
    std::string mirrored;
    if (!entry)
        mirrored = OutputPathOf(sourcePath);
    else if (!toCbz)
        mirrored = archive->output + copyName;
    else if (!copying)
        mirrored = ScratchPath(std::string());
    const std::string outputPath = mirrored.empty() ? std::string() : ReplaceExtension(mirrored, targetExtension);
    writing = toCbz ? sourcePath : copying ? mirrored : outputPath;
    const std::string entryName =
        entry ? (copying ? copyName : ReplaceExtension(entry->safePath, targetExtension)) : std::string();
    // A CBZ entry gets the page's time when times are copied, else now, as
    // a written file does.
    int64_t entryTime = -1;
    // After a page is written: its name in the log when it had to change.
    auto renamed = [&] {
        if (entry && entry->flags != 0)
            sink.Log(sourcePath, kRenamedPage);
    };
    // A file (or a folder's page) written whole: converted, or from a damaged
    // source incomplete, whose line takes the place of a renamed one.
    auto finished = [&] {
        if (damaged)
            sink.Incomplete(sourcePath);
        else
            sink.Converted();
        renamed();
    };
    // A CBZ page's scratch file, read back and handed to the CBZ.
    auto handIn = [&](const std::string& scratch, const std::string& name, bool counts) {
        std::vector<uint8_t> encoded;
        const bool ok = ReadWholeFile(scratch, encoded);
        ::unlink(scratch.c_str());
        if (!ok) {
            sink.Log(sourcePath, kWriteFailed);
            return false;
        }
        sink.AddPage(*archive, name, std::move(encoded), entryTime, counts, damaged);
        if (counts && damaged)
            sink.Log(sourcePath, kIncompleteFile);
        if (counts)
            renamed();
        return true;
    };

    int effectiveMode = requestedMode == 2 ? (grey ? 1 : 0) : requestedMode;
    sink.Advance(1);
    if (sink.Stop())
        return;

    const CParaBlock& params = *params_;
    const ScopedThreadParams pinned(params);
    const bool copyTimes = params.GetValue(ParamIndex::CopyFileTimes) == 1 && haveTimes;
    if (copyTimes && entry)
        entryTime = static_cast<int64_t>(times.modified.tv_sec);

    if (!toCbz)
        CreateFoldersFor(mirrored);

    if (copying && toCbz) {
        page = CDibImage();
        sink.Status("复制");
        sink.Advance(15);
        sink.AddPage(*archive, entryName, std::move(bytes), entryTime, true, damaged);
        if (damaged)
            sink.Log(sourcePath, kIncompleteFile);
        renamed();
        return;
    }
    // A colour page left as it is: the copy needs the file, not the pixels.
    // A copy that failed is a failed write, not a converted file.
    const auto copied = [&](bool ok) {
        if (ok)
            ClearReadOnly(mirrored);
        if (ok && copyTimes)
            SetFileTimes(mirrored, times);
    };
    const auto copyDone = [&](bool ok) {
        sink.Advance(15);
        if (ok)
            finished();
        else
            sink.Log(mirrored, kWriteFailed);
    };
    if (copying && entry) {
        page = CDibImage();
        sink.Status("复制");
        const bool ok = WriteBytesSafely(mirrored, bytes);
        copied(ok);
        copyDone(ok);
        return;
    }
    // A JPEG that nothing changes goes into JPEG XL as it is: its own
    // coefficients, and what gives the same JPEG file back. Where libjxl
    // cannot take it, the page is encoded as any other.
    if (deferred || (!copying && KeepsJpegAsIs(format, grey, damaged) && !shaping.Active())) {
        if (deferred || entry || ReadWholeFile(sourcePath, bytes)) {
            if (ScanJpegHeader(bytes.data(), bytes.size()).orientation <= 1 &&
                RecompressJpegToJxlFile(outputPath, bytes.data(), bytes.size())) {
                page = CDibImage();
                sink.Status("存盘");
                sink.Advance(S - 1);
                if (toCbz) {
                    handIn(outputPath, entryName, true);
                    return;
                }
                ClearReadOnly(outputPath);
                if (copyTimes)
                    SetFileTimes(outputPath, times);
                finished();
                return;
            }
        }
    }
    if (deferred) {
        // libjxl refused the JPEG: its pixels are read after all.
        std::string why;
        bool decoded = false;
        try {
            decoded =
                LoadImageBytes(bytes.data(), bytes.size(), entry ? entry->path : sourcePath, page, grey, &why) == 1;
        } catch (const std::bad_alloc&) {
            decoded = false;
        }
        if (!decoded) {
            sink.Advance(S - 1);
            sink.Log(sourcePath, kReadFailed, entry ? why : std::string());
            return;
        }
        damaged = IsIncomplete(why);
        effectiveMode = requestedMode == 2 ? (grey ? 1 : 0) : requestedMode;
    }
    bytes = std::vector<uint8_t>();

    if (copying) {
        page = CDibImage();
        bool ok = true;
        // In its own folder a colour page is left as it is.
        if (!SameFile(sourcePath, mirrored)) {
            sink.Status("复制");
            ok = CopyFileSafely(sourcePath, mirrored);
            copied(ok);
        }
        copyDone(ok);
        return;
    }

    // Trimming and splitting come before the enhancement, so each half of a
    // spread is enhanced as a page of its own. A file is converted when all
    // its pages are written; its progress counts one page.
    std::vector<ShapedPage> pieces = ShapePage(std::move(page), outputPath, shaping);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string& piecePath = pieces[i].path;
        const bool last = i + 1 == pieces.size();
        // A CBZ entry of a split spread is named as its file would be.
        const std::string pieceEntry = pieces.size() == 1 ? entryName : SpreadPartPath(entryName, int(i) + 1);
        if (!toCbz)
            writing = piecePath;
        bool ok = true;
        const auto wrote = [&] {
            if (toCbz) {
                ok = handIn(piecePath, pieceEntry, last);
                return;
            }
            ClearReadOnly(piecePath);
            if (copyTimes)
                SetFileTimes(piecePath, times);
            if (last)
                finished();
        };
        const auto failed = [&] {
            if (toCbz)
                ::unlink(piecePath.c_str());
            sink.Log(toCbz ? sourcePath : piecePath, kWriteFailed);
        };
        if (!EnhanceAndWrite(pieces[i].page, piecePath, effectiveMode, sink, i == 0, wrote, failed) || !ok)
            return;
    }
}

bool BatchConverter::EnhanceAndWrite(CDibImage& page, const std::string& outputPath, int effectiveMode, FileSink& sink,
                                     bool counted, const std::function<void()>& wrote,
                                     const std::function<void()>& failed) const
{
    const CParaBlock& params = *params_;
    auto advance = [&sink, counted](int delta) {
        if (counted)
            sink.Advance(delta);
    };
    try {
        EnhancePage(
            params, page, advance, [&sink](void*) { return sink.Stop() ? 1 : 0; }, nullptr,
            [&sink](const std::string& text) { sink.Status(text.c_str()); }, 0, 0);
    } catch (const std::bad_alloc&) {
        failed();
        return false;
    }
    if (sink.Stop())
        return false;

    sink.Status("减色");
    int written = 0;
    try {
        if (effectiveMode > 2) {
            const int code = DetectImageFormat(outputPath, false);
            ColourReduction r;
            if (FormatHasPaletteWriter(code) && ColourReductionOf(effectiveMode, r)) {
                if (ColourModeStartsGrey(effectiveMode))
                    page.ToGrey();
                written = ReduceColoursAndSave(page, r.grey, r.bits, r.colours, outputPath, dpi);
            }
            if (written)
                wrote();
            else
                failed();
        }
        advance(1);
        if (effectiveMode <= 2) {
            sink.Status("存盘");
            // Quality 100 is the JPEG XL writer's lossless mode.
            const bool lossless = jxlLossless && DetectFormatFromExtension(outputPath) == FORMAT_JXL;
            written = SaveImageFile(outputPath, page, effectiveMode == 1 ? 1 : 0, lossless ? 100 : jpegQuality, dpi);
            if (written)
                wrote();
            else
                failed();
        }
    } catch (const std::bad_alloc&) {
        failed();
        written = 0;
    }
    advance(1);
    return written != 0;
}

}  // namespace tintora
