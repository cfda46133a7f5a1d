#pragma once

// The batch conversion: reads every matching page of a folder tree (or a list
// of chosen files), enhances it with the parameter set of its inputs,
// reduces its colours when asked and writes it under a target folder with a
// chosen extension, mirroring the source tree. Failed files get one line each
// in TheBatchLog().
//
// The batch dialog and tintora-cli both drive it: they hand over the values
// of the dialog's controls and the parameter set (BatchInputs) and receive
// progress, texts, questions and messages through callbacks
// (BatchCallbacks). Every callback is called on the thread that called
// RunBatch, also when several files are converted at once, so a dialog may
// touch its widgets from them.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_reader.h"
#include "batch/file_times.h"
#include "batch/folder_scan.h"
#include "batch/page_shaping.h"
#include "batch/path_list.h"
#include "batch/shard.h"
#include "params/param_block.h"

namespace tintora {

// The dialog's source pattern list (slot SourceFiles is the index). New
// entries go at the end, so a saved index keeps naming the same files.
inline constexpr int kBatchPatternCount = 11;
inline constexpr const char* kBatchSourcePatterns[kBatchPatternCount] = {
    "*.jpg;*.jpeg;*.gif;*.ufo;*.bmp;*.png;*.tif;*.wmf;*.jp2;*.j2k;*.jpc;*.j2c;*.webp;*.avif;*.heif;*.heic;*.jxl",
    "*.jpg;*.jpeg",
    "*.gif",
    "*.ufo",
    "*.bmp;*.dib",
    "*.png",
    "*.tif;*.tiff",
    "*.wmf;*.emf",
    "*.jp2;*.j2k;*.jpc;*.j2c;",
    "*.webp",
    "*.avif;*.heif;*.heic;*.jxl",
};

// The dialog's target extension list (slot TargetFiles is the index).
inline constexpr int kBatchExtensionCount = 8;
inline constexpr const char* kBatchTargetExtensions[kBatchExtensionCount] = {".jpg", ".bmp",  ".png",  ".tif",
                                                                             ".jp2", ".webp", ".avif", ".jxl"};

// A copy of `params` that nobody changes, for a run to hold.
std::shared_ptr<const CParaBlock> ParamsSnapshot(const CParaBlock& params);

// The values of the dialog's controls at the start of a run.
struct BatchInputs {
    std::string sourceFolder;       // the source folder box, as typed
    std::string targetFolder;       // the target folder box, as typed
    std::string patterns;           // e.g. "*.jpg;*.jpeg"
    std::string targetExtension;    // one of kBatchTargetExtensions
    int colourMode = 2;             // slot GreyScale
    bool skipColourImages = false;  // "不处理彩色图像文件"
    int jpegQuality = 75;
    // ".jxl" pages written lossless whatever the quality (quality 100 does
    // the same); JPEG sources that nothing changes are recompressed either way.
    bool jxlLossless = false;
    int dpi = 300;            // before ClampDpi
    bool resizeAt100 = true;  // the resize slider stands at 100
    bool includeSubfolders = true;
    // "输出为CBZ": the converted pages of each archive go into one CBZ named
    // after it (DST/a/vol01.cbz) instead of a folder (DST/a/vol01/). Loose
    // files and folders are written as always.
    bool archiveToCbz = false;
    // The resolution PDF pages that are not one image are rendered at.
    int pdfDpi = kDefaultPdfDpi;
    // "选择转换": the chosen files, in order; none for "全部转换". The run's
    // source folder is then the folder of the first chosen file.
    std::optional<std::vector<std::string>> selection;
    // Files converted at once. 1 converts on the calling thread alone; more
    // gives the same files, counts, log lines and summary, only sooner.
    int jobs = 1;
    // Margin trim and spread splitting before the enhancement; off by default.
    PageShaping shaping;
    // "跳过已是最新的文件" (Skip files that are up to date): a file whose output
    // exists and is not older than the file is not read again but counted as
    // skipped. Outputs appear only whole, so an existing one is complete; one
    // written with copied times carries its source's time and is up to date.
    bool update = false;
    // Only the files of this shard (off by default): the count, the summary
    // and the log are the shard's.
    Shard shard;
    // The set every page is enhanced with (CopyFileTimes and the resampling
    // method included), taken when the inputs are built: the program-wide set
    // as it is then, unless given. The run uses exactly this set, however the
    // program-wide one changes meanwhile. Never null.
    std::shared_ptr<const CParaBlock> params = ParamsSnapshot(CurrentParams);
};

// The inputs a dialog that has stored its controls into `params` hands over:
// patterns, extension, colour mode, JPEG quality, DPI, resize and subfolders
// come from the set, and the run enhances with a snapshot of it; the folders
// are the two boxes.
BatchInputs BatchInputsFromParams(const CParaBlock& params, std::string sourceFolder, std::string targetFolder);

// How one file of a run ended, for scripts: "ok", "skipped", "failed",
// "incomplete" (FileStatusWord).
enum class FileStatus { Ok, Skipped, Failed, Incomplete };
const char* FileStatusWord(FileStatus status);

struct FileReport {
    std::string source;  // the file, or for a page the archive's name joined with the page's path
    std::string output;  // what was (or would have been) written; empty when the source could not be read
    FileStatus status = FileStatus::Ok;
    std::string reason;  // the log line's message for a failed or incomplete file; else empty
};

struct BatchCallbacks {
    std::function<void(int maximum)> setProgressRange;  // the bar runs 0..maximum
    std::function<void(int position)> setProgress;
    std::function<void(const std::string& text)> setStatus;
    std::function<void(const std::string& path)> showCurrentFile;
    // The dialog's Stop request; asked after pumping messages.
    std::function<bool()> stopRequested;
    // A question with Yes and No; true for Yes. Missing: No.
    std::function<bool(const std::string& text)> askYesNo;
    // A message with OK.
    std::function<void(const std::string& text)> message;
    // Shows the log file (the dialog opens it, the CLI prints its path).
    std::function<void(const std::string& path)> openLog;
    // Each file as it is finished, in scan order (a file the run stopped
    // in is not reported). A page of an archive is a file here.
    std::function<void(const FileReport& report)> fileDone;
};

enum class BatchOutcome {
    Refused,   // ended before anything was read (a refusal, or No to the question)
    Finished,  // ran to the end, including a count of 0 files
    Stopped,   // Stop was requested during the run
};

struct BatchResult {
    BatchOutcome outcome = BatchOutcome::Refused;
    int count = 0;       // files (and pages of archives) counted before the run
    int converted = 0;   // files written or copied
    int incomplete = 0;  // written, but from damaged sources: not in `converted`
    int skipped = 0;     // up to date already (`update`): not in `converted`
    int failed = 0;      // files reported failed
};

class BatchConverter : public CSrchDir {
public:
    BatchConverter();
    ~BatchConverter() override;

    // One run with the parameter set of `inputs`.
    BatchResult RunBatch(const BatchInputs& inputs, const BatchCallbacks& callbacks);

    // Pumps messages, then asks for the Stop request; a Stop sets `stop`.
    bool CheckStop();

    // Texts and progress of the run as the dialog shows them.
    void SetStatus(const std::string& text);
    void ShowCurrentFile(const std::string& path);

    // One file of the run on the calling thread.
    void ProcessFile(const std::string& sourcePath);

    // The run's state.
    std::string sourceFolder;
    std::string targetFolder;
    std::string patterns;
    std::string targetExtension;
    // The dialog's colour mode; each file's effective mode is worked out
    // from it and the file's grey flag.
    int requestedMode = 2;
    bool skipColourImages = false;
    int jpegQuality = 75;
    bool jxlLossless = false;
    int dpi = 300;
    int stepsPerFile = 16;
    PageShaping shaping;
    bool sameFolder = false;
    bool archiveToCbz = false;
    int pdfDpi = kDefaultPdfDpi;
    int converted = 0;
    // Files written from damaged sources (the part that could be read, the
    // rest white): logged as "文件不完整" and not among `converted`.
    int incomplete = 0;
    // Files left alone because their outputs are up to date (`update`).
    int skipped = 0;
    bool update = false;
    Shard shard;
    PathList pending;

    // The sink of one file's progress, log lines and stop questions: the run
    // itself when converting on the calling thread, a recorder in a worker.
    class FileSink;
    class Parallel;
    // One archive being converted: its reader, shared by the workers reading
    // its pages, and where its pages go.
    struct ArchiveRun;
    // One unit of work in scan order: a file, a page of an archive, or the
    // end of an archive written as a CBZ.
    struct Item {
        std::string source;  // the file; for a page the archive's name joined with the page's safe path
        bool unlisted = false;
        std::shared_ptr<ArchiveRun> archive;
        int page = -1;            // position in the archive's Pages(); -1: the archive itself
        bool archiveEnd = false;  // commits the archive's CBZ
        std::string failure;      // an archive that could not be opened, or its listing's damage
    };

protected:
    void OnFile(const std::string& path, const FindData& findData) override;
    void OnFolderDone(const std::string& folder) override;
    bool WantsFileDetails() const override { return false; }
    bool SkipsFolder(const std::string& path) const override;

private:
    class DirectSink;

    // Steps 2..13 of one file, after its start was announced. `writing` is
    // the file it writes, set once the source has been read.
    void ConvertFile(const Item& item, FileSink& sink, std::string& writing) const;
    // Enhances one page of the item and writes it at `outputPath`; `wrote`
    // or `failed` says how it went (a file is written and counted, a CBZ
    // page handed in, a failure logged). `counted`: its steps advance the
    // progress. True when written.
    bool EnhanceAndWrite(CDibImage& page, const std::string& outputPath, int effectiveMode, FileSink& sink,
                         bool counted, const std::function<void()>& wrote, const std::function<void()>& failed) const;
    // `writing`: the output the file wrote or would have written.
    void ConvertGuarded(const Item& item, FileSink& sink, std::string& writing) const;
    // A file the scan found whose path the list refused: logged as failed.
    void RefuseUnlisted(const std::string& sourcePath, FileSink& sink) const;
    // Whatever the item is: a file, a page, an archive that failed to open,
    // the end of a CBZ.
    void Work(const Item& item, FileSink& sink) const;
    std::string OutputPathOf(const std::string& sourcePath) const;
    // Whether a page read as `format` (with its grey flag) is written to
    // ".jxl" by keeping the JPEG's own data: an undamaged JPEG whose pixels
    // neither the colour mode nor any step of the set would change.
    bool KeepsJpegAsIs(int format, int grey, bool damaged) const;
    // Whether every JPEG of the run that KeepableJpeg accepts is kept so,
    // whatever its pixels: the run's settings alone decide, so the page need
    // not be decoded unless libjxl refuses it.
    bool KeepsJpegsUndecoded() const;
    // A JPEG by its leading bytes, with a frame header and no EXIF turn.
    static bool KeepableJpeg(const std::vector<uint8_t>& bytes);
    // With `update`: whether the item's output is there and not older than
    // its source, so converting it again would give what is there.
    // `fresh` gets the output found up to date.
    bool UpToDate(const Item& item, std::string& fresh) const;
    // Hands a finished file to the callbacks.
    void ReportFile(const FileReport& report);
    // Whether a file (or archive) the scan or the selection gives is in the
    // run's shard, by its path below `root`.
    bool InRunShard(const std::string& path, const std::string& root) const;
    // Every path an item may read or write, for ordering parallel work.
    std::vector<std::string> PathsTouchedBy(const Item& item) const;
    void Advance(int units);
    void Submit(const std::string& sourcePath, bool unlisted);
    void SubmitItem(Item item);
    // Lists an archive and submits its pages (or its failure) in its place.
    void SubmitArchive(const std::string& path);
    // Where the pages of the archive at `path` go: a folder ("DST/a/vol01/")
    // or a CBZ ("DST/a/vol01.cbz"), never one another archive or a loose
    // folder of the source writes to, and in a same-folder run never over
    // anything that exists.
    std::string ArchiveOutputOf(const std::string& path);
    // On the calling thread, in scan order: a converted page into its CBZ,
    // and the CBZ's completion.
    void AddCbzPage(ArchiveRun& archive, const std::string& entryName, const std::vector<uint8_t>& bytes,
                    int64_t unixTime, bool counts, bool damaged);
    void FinishCbz(ArchiveRun& archive);
    // A fresh file name with `ext` in the run's scratch folder; "" when the
    // folder cannot be made (the write then fails).
    std::string ScratchPath(const std::string& ext) const;

    const BatchCallbacks* callbacks_ = nullptr;
    std::shared_ptr<const CParaBlock> params_;
    int failedFiles_ = 0;
    int progress_ = 0;
    int progressMax_ = 0;
    std::unique_ptr<Parallel> parallel_;
    // Paths of the folder being scanned that `pending` refused, each with the
    // number of listed paths found before it.
    std::vector<std::pair<int, std::string>> unlisted_;
    // Outputs given to archives in this run, and (same-folder runs) the
    // folders made for them, which the scan must not read back.
    std::vector<std::string> claimedOutputs_;
    std::vector<std::string> madeFolders_;
    // Where CBZ pages are encoded before they are added (a folder of the
    // system's temporary space, made on first use, removed after the run).
    mutable std::string scratch_;
    mutable std::mutex scratchMutex_;
    mutable unsigned scratchCount_ = 0;
};

}  // namespace tintora
