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
#include <utility>

#include "batch/batch_log.h"
#include "batch/file_counter.h"
#include "batch/file_times.h"
#include "batch/page_shaping.h"
#include "formats/format_registry.h"
#include "formats/safe_file.h"
#include "image/dib_image.h"
#include "image/dpi.h"
#include "image/resample.h"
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
    virtual void Log(const std::string& path, int code) = 0;
    virtual void Converted() = 0;
    virtual void Status(const char* text) = 0;
    virtual bool Stop() = 0;
};

// Converting on the calling thread: everything goes straight to the run.
class BatchConverter::DirectSink : public FileSink {
public:
    explicit DirectSink(BatchConverter& run) : run_(run) {}
    void Advance(int units) override { run_.Advance(units); }
    void Log(const std::string& path, int code) override { TheBatchLog().LogFailure(path, code); }
    void Converted() override { ++run_.converted; }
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
    void Advance(int units) override { inner_.Advance(units); }
    void Log(const std::string& path, int code) override
    {
        reported = true;
        inner_.Log(path, code);
    }
    void Converted() override
    {
        reported = true;
        inner_.Converted();
    }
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
    enum Kind { Advance, Log, Converted } kind;
    int value = 0;  // units, or the message code
    std::string path;
};

// Records a worker's file. Stop is the run's abandon flag: the file in hand is
// dropped at its next check, before anything is written.
class RecordingSink : public BatchConverter::FileSink {
public:
    explicit RecordingSink(const std::atomic<bool>& abandon) : abandon_(abandon) {}
    void Advance(int units) override
    {
        if (!events.empty() && events.back().kind == Event::Advance)
            events.back().value += units;
        else
            events.push_back({Event::Advance, units, {}});
    }
    void Log(const std::string& path, int code) override { events.push_back({Event::Log, code, path}); }
    void Converted() override { events.push_back({Event::Converted, 0, {}}); }
    void Status(const char*) override {}
    bool Stop() override { return abandon_.load(std::memory_order_relaxed); }

    std::vector<Event> events;

private:
    const std::atomic<bool>& abandon_;
};

struct FileJob {
    std::string source;
    bool unlisted = false;  // refused by the path list: logged, not converted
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
        : run_(run), runner_(jobs, static_cast<size_t>(jobs) * 2, HooksFor(run), kStopPollInterval)
    {
    }

    // Step 1 of a file on the calling thread, then hands it to a worker.
    void Submit(const std::string& sourcePath, bool unlisted)
    {
        runner_.Submit(FileJob{sourcePath, unlisted, run_.PathsTouchedBy(sourcePath)});
    }

    // Waits for every file handed out and shows them in order.
    void Finish() { runner_.Finish(); }

private:
    using Runner = OrderedRunner<FileJob, std::vector<Event>>;

    static Runner::Hooks HooksFor(BatchConverter& run)
    {
        Runner::Hooks hooks;
        hooks.work = [&run](const FileJob& job, const std::atomic<bool>& abandon) {
            RecordingSink sink(abandon);
            if (job.unlisted)
                run.RefuseUnlisted(job.source, sink);
            else
                run.ConvertGuarded(job.source, sink);
            return std::move(sink.events);
        };
        hooks.deliver = [&run](FileJob& job, std::vector<Event>& events) {
            // The current-file line follows the files as they are counted.
            run.ShowCurrentFile(job.source);
            for (const Event& e : events) {
                switch (e.kind) {
                case Event::Advance: run.Advance(e.value); break;
                case Event::Log: TheBatchLog().LogFailure(e.path, e.value); break;
                case Event::Converted: ++run.converted; break;
                }
            }
        };
        hooks.mustWait = [](const FileJob& earlier, const FileJob& next) {
            return Overlaps(earlier.touched, next.touched);
        };
        hooks.stopRequested = [&run] { return run.CheckStop(); };
        return hooks;
    }

    BatchConverter& run_;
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
    int count = 0;
    if (selection) {
        count = static_cast<int>(selection->size());
    } else {
        FileCounter counter;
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
    dpi = inputs.dpi;
    ClampDpi(dpi, false);
    shaping = inputs.shaping;
    stepsPerFile = inputs.resizeAt100 ? 16 : 17;

    progressMax_ = (count + 1) * stepsPerFile;
    if (callbacks.setProgressRange)
        callbacks.setProgressRange(progressMax_);
    TheBatchLog().ClearLog();

    Configure(patterns, inputs.includeSubfolders, excluded);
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
    result.converted = converted;
    result.outcome = stop ? BatchOutcome::Stopped : BatchOutcome::Finished;
    if (stop) {
        tell(text + kStoppedLine);
    } else if (count == converted) {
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

void BatchConverter::Submit(const std::string& sourcePath, bool unlisted)
{
    if (parallel_) {
        parallel_->Submit(sourcePath, unlisted);
    } else if (unlisted) {
        if (CheckStop())
            return;
        ShowCurrentFile(sourcePath);
        DirectSink sink(*this);
        RefuseUnlisted(sourcePath, sink);
    } else {
        ProcessFile(sourcePath);
    }
}

void BatchConverter::ProcessFile(const std::string& sourcePath)
{
    if (CheckStop())
        return;
    ShowCurrentFile(sourcePath);
    SetStatus("读取");
    DirectSink sink(*this);
    ConvertGuarded(sourcePath, sink);
}

void BatchConverter::RefuseUnlisted(const std::string& sourcePath, FileSink& sink) const
{
    sink.Advance(stepsPerFile);
    sink.Log(sourcePath, kReadFailed);
}

void BatchConverter::ConvertGuarded(const std::string& sourcePath, FileSink& sink) const
{
    // Anything that escapes the codecs' own error handling (out of memory)
    // fails this file alone; in a worker it would otherwise end the program.
    // Before the page is read that is a read failure of the source; after
    // it, a write failure of the output.
    ReportOnce once(sink);
    std::string writing;
    try {
        ConvertFile(sourcePath, once, writing);
    } catch (const std::exception&) {
        if (!once.reported) {
            if (writing.empty())
                sink.Log(sourcePath, kReadFailed);
            else
                sink.Log(writing, kWriteFailed);
        }
    }
}

std::string BatchConverter::OutputPathOf(const std::string& sourcePath) const
{
    // A chosen file outside the source folder goes straight into the target.
    if (sourcePath.compare(0, sourceFolder.size(), sourceFolder) == 0)
        return targetFolder + sourcePath.substr(sourceFolder.size());
    return targetFolder + FileNameOf(sourcePath);
}

std::vector<std::string> BatchConverter::PathsTouchedBy(const std::string& sourcePath) const
{
    const std::string copy = OutputPathOf(sourcePath);
    std::vector<std::string> paths{sourcePath, copy};
    for (std::string& path : ShapedOutputPaths(ReplaceExtension(copy, targetExtension), shaping))
        paths.push_back(std::move(path));
    return paths;
}

void BatchConverter::ConvertFile(const std::string& sourcePath, FileSink& sink, std::string& writing) const
{
    const int S = stepsPerFile;
    // The times are taken before reading: reading may move the access time.
    FileTimes times;
    const bool haveTimes = GetFileTimes(sourcePath, times);
    CDibImage page;
    int grey = 0;
    bool read = false;
    try {
        read = LoadImageFile(sourcePath, page, grey) == 1;
    } catch (const std::bad_alloc&) {
        read = false;
    }
    if (!read) {
        sink.Advance(S);
        sink.Log(sourcePath, kReadFailed);
        return;
    }
    const std::string mirrored = OutputPathOf(sourcePath);
    const std::string outputPath = ReplaceExtension(mirrored, targetExtension);
    const bool copying = skipColourImages && !page.IsGreyImage();
    writing = copying ? mirrored : outputPath;

    const int effectiveMode = requestedMode == 2 ? (grey ? 1 : 0) : requestedMode;
    sink.Advance(1);
    if (sink.Stop())
        return;

    const CParaBlock& params = *params_;
    const ScopedThreadParams pinned(params);
    const bool copyTimes = params.GetValue(ParamIndex::CopyFileTimes) == 1 && haveTimes;

    CreateFoldersFor(mirrored);

    if (copying) {
        page = CDibImage();  // the copy needs the file, not the pixels
        bool ok = true;
        // In its own folder a colour page is left as it is.
        if (!SameFile(sourcePath, mirrored)) {
            sink.Status("复制");
            ok = CopyFileSafely(sourcePath, mirrored);
            if (ok)
                ClearReadOnly(mirrored);
            if (ok && copyTimes)
                SetFileTimes(mirrored, times);
        }
        sink.Advance(15);
        // A copy that failed is a failed write, not a converted file.
        if (ok)
            sink.Converted();
        else
            sink.Log(mirrored, kWriteFailed);
        return;
    }

    // Trimming and splitting come before the enhancement, so each half of a
    // spread is enhanced as a page of its own. A file is converted when all
    // its pages are written; its progress counts one page.
    std::vector<ShapedPage> pages = ShapePage(std::move(page), outputPath, shaping);
    for (size_t i = 0; i < pages.size(); ++i) {
        writing = pages[i].path;
        if (!EnhanceAndWrite(pages[i].page, pages[i].path, effectiveMode, copyTimes, times, sink, i == 0,
                             i + 1 == pages.size()))
            return;
    }
}

bool BatchConverter::EnhanceAndWrite(CDibImage& page, const std::string& outputPath, int effectiveMode, bool copyTimes,
                                     const FileTimes& times, FileSink& sink, bool counted, bool lastPage) const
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
        sink.Log(outputPath, kWriteFailed);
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
            if (written) {
                ClearReadOnly(outputPath);
                if (copyTimes)
                    SetFileTimes(outputPath, times);
                if (lastPage)
                    sink.Converted();
            } else {
                sink.Log(outputPath, kWriteFailed);
            }
        }
        advance(1);
        if (effectiveMode <= 2) {
            sink.Status("存盘");
            written = SaveImageFile(outputPath, page, effectiveMode == 1 ? 1 : 0, jpegQuality, dpi);
            if (written) {
                ClearReadOnly(outputPath);
                if (copyTimes)
                    SetFileTimes(outputPath, times);
                if (lastPage)
                    sink.Converted();
            } else {
                sink.Log(outputPath, kWriteFailed);
            }
        }
    } catch (const std::bad_alloc&) {
        sink.Log(outputPath, kWriteFailed);
    }
    advance(1);
    return written != 0;
}

}  // namespace tintora
