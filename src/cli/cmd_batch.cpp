/*
 * Runs the "batch" command. The shared parameter options are taken out first, then this command's
 * own options and names are parsed into BatchInputs, and BatchConverter runs with callbacks that
 * drive a terminal progress line, answer the engine's questions and collect its messages. Messages
 * are held until the run ends and then printed to stderr on a refusal, otherwise to stdout. With
 * --json, one object per file and a final summary object replace the text summary. A signal sets
 * an atomic flag that the converter polls through stopRequested. The exit status is 130 when
 * stopped, 2 for usage errors and refusals, 1 when any file is unfinished, and 0 otherwise.
 */
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "batch/batch_converter.h"
#include "batch/batch_log.h"
#include "batch/shard.h"
#include "cli/cli_text.h"
#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/param_args.h"
#include "cli/progress_line.h"
#include "image/row_parallel.h"
#include "params/param_block.h"
#include "util/ascii_case.h"
#include "util/path_text.h"

namespace tintora::cli {

namespace {

// What --pattern N selects, in the order of the dialog's source patterns.
constexpr const char* kPatternNames[] = {"all pages", "jpg",     "gif", "ufo",  "bmp",          "png",
                                         "tif",       "wmf/emf", "jp2", "webp", "avif/heif/jxl"};
// Ties the name table to the pattern count, so the usage loop can index kPatternNames[i] for every
// pattern.
static_assert(std::size(kPatternNames) == kBatchPatternCount, "one name for each source pattern");

// The dialog's target extensions joined by `separator`: ".jpg|.bmp|...".
std::string TargetExtensionList(const char* separator)
{
    std::string list;
    for (const char* ext : kBatchTargetExtensions)
        list += (list.empty() ? "" : separator) + std::string(ext);
    return list;
}

std::string PatternRange()
{
    // With the 11 patterns above, this gives "0..10".
    return "0.." + std::to_string(kBatchPatternCount - 1);
}

std::string UsageText()
{
    std::string patterns;
    // Entry 0 is a translated phrase; the rest are format names and are printed as they stand.
    for (int i = 0; i < kBatchPatternCount; ++i)
        patterns += (i ? ", " : "") + std::to_string(i) + " " +
                    (i == 0 ? T(QT_TRANSLATE_NOOP("cli", "所有页面")) : std::string(kPatternNames[i]));
    return UsageWord() + "tintora-cli batch SRC DST [--ext " + TargetExtensionList("|") + "] [--pattern " +
           PatternRange() +
           "]\n"
           "           [--subfolders 0|1] [--skip-colour] [--copy-times] [--dpi N] [--preset NAME]\n"
           "           [--set Name=Value]... [--files F...] [--archive cbz] [--jobs N] [--yes]\n"
           "           [--split-spreads ltr|rtl] [--auto-trim] [--update] [--shard K/N] [--json]\n"
           "           [--jxl-lossless] [--pdf-dpi N]\n"
           "  --pattern: " +
           patterns + "\n" +
           T(QT_TRANSLATE_NOOP("cli", "  --files: 转换这些文件（相对的名称在 SRC 之下），而不是整个文件夹树\n")) +
           T(QT_TRANSLATE_NOOP("cli",
                               "  --archive cbz: 每个漫画压缩包（.cbz .zip .cbr .rar .cb7 .7z .cbt .tar）的页面\n"
                               "                 存入 DST/.../NAME.cbz，而不是文件夹 DST/.../NAME/\n")) +
           T(QT_TRANSLATE_NOOP("cli", "  --split-spreads: 宽大于高的页面按该阅读顺序存为 name_1 和 name_2\n")) +
           T(QT_TRANSLATE_NOOP("cli",
                               "  --pdf-dpi N: PDF 中不是单张图像的页面按此分辨率渲染（18..2400，默认 300）\n")) +
           T(QT_TRANSLATE_NOOP("cli", "  --auto-trim: 增强前切去页面四周扫描留下的边\n")) +
           T(QT_TRANSLATE_NOOP("cli", "  --update: 跳过已是最新的文件（新文件已存在且不比源文件旧）\n")) +
           T(QT_TRANSLATE_NOOP("cli",
                               "  --shard K/N: 只转换 N 份中的第 K 份（按相对路径的散列划分），\n"
                               "               日志为 Tintora_log.K-of-N.txt\n")) +
           T(QT_TRANSLATE_NOOP("cli",
                               "  --json: 每完成一个文件输出一行 JSON，最后一行是总结（不输出上面的文字总结）\n")) +
           T(QT_TRANSLATE_NOOP("cli",
                               "  --jxl-lossless: .jxl 文件无损压缩（与质量 100 相同）；未经改变的 JPEG 源文件\n"
                               "                  总是无损重新压缩，可还原为原来的 JPEG 文件\n"));
}

// The upper bound for --jobs; the refusal message below states 1..256 and has to agree with it.
constexpr int kMaxJobs = 256;

std::atomic<bool> g_interrupted{false};
// A lock-free atomic can be stored from a signal handler, which a lock-based one could not.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int)
{
    // Only the flag is set here; the converter notices it through callbacks.stopRequested and
    // stops as the Stop button would.
    g_interrupted.store(true);
}

// Ctrl+C and SIGTERM act as the Stop button. The handler is reset after the
// first signal, so a second Ctrl+C ends the program at once.
void InstallInterruptHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupted instead of making them fail with
    // EINTR.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

std::string BatchHelp()
{
    return UsageText() + "\n" +
           T(QT_TRANSLATE_NOOP("cli",
                               "用批量转换对话框的引擎转换 SRC 下的文件，存入 DST；最后显示结果。\n"
                               "  --ext               新文件的扩展名（格式）\n"
                               "  --subfolders 0|1    是否包括子文件夹\n"
                               "  --skip-colour       不处理彩色图像文件\n"
                               "  --copy-times        复制文件日期、时间\n"
                               "  --dpi N             新文件的 DPI\n"
                               "  --jobs N            同时转换的文件数（默认：处理器核数）\n"
                               "  --yes               源文件夹与目标文件夹相同时回答“是”\n")) +
           ParamOptionsHelp();
}

namespace {

int Usage(const std::string& problem)
{
    if (!problem.empty())
        std::fprintf(stderr, "tintora-cli batch: %s\n", problem.c_str());
    std::fputs(UsageText().c_str(), stderr);
    return 2;
}

bool ParseInt(const std::string& text, int lo, int hi, int& out)
{
    // Signs, spaces and empty text are refused before stoi, which would otherwise throw. Nine
    // digits at most keep the value below INT_MAX.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoi(text);
    // `out` is written even when it is out of range; callers use it only after a true return.
    return out >= lo && out <= hi;
}

}  // namespace

int RunBatch(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    std::vector<std::string> rest;
    // ParseParamOptions is handed CurrentParams and leaves the arguments it does not take in
    // `rest`, which is the only thing the loop below reads.
    if (!ParseParamOptions(args, CurrentParams, rest))
        return 2;

    std::vector<std::string> positional;
    std::vector<std::string> files;
    bool haveFiles = false;
    bool skipColour = false;
    bool yes = false;
    bool archiveToCbz = false;
    bool update = false;
    bool json = false;
    bool jxlLossless = false;
    Shard shard;
    PageShaping shaping;
    int jobs = UsableCores();
    int pdfDpi = kDefaultPdfDpi;
    // Takes the word after an option as its value and moves `i` past it. It returns false when the
    // option is the last word.
    auto value = [&rest](size_t& i, std::string& out) {
        if (i + 1 >= rest.size())
            return false;
        out = rest[++i];
        return true;
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        std::string v;
        int n = 0;
        // After "--", every word is a name: a file once --files has been seen, otherwise a
        // positional.
        if (optionsEnded) {
            (haveFiles ? files : positional).push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--ext") {
            if (!value(i, v))
                return Usage(T(QT_TRANSLATE_NOOP("cli", "--ext 需要一个扩展名")));
            int index = -1;
            // Compared without regard to ASCII case; the position of the matching extension in
            // kBatchTargetExtensions is stored in TargetFiles.
            for (int k = 0; k < kBatchExtensionCount; ++k)
                if (EqualsIgnoringAsciiCase(v, kBatchTargetExtensions[k]))
                    index = k;
            if (index < 0)
                return Usage(Fill(T(QT_TRANSLATE_NOOP("cli", "--ext 必须是其中之一：%1")), {TargetExtensionList(" ")}));
            CurrentParams.SetValue(ParamIndex::TargetFiles, index);
        } else if (a == "--pattern") {
            if (!value(i, v) || !ParseInt(v, 0, kBatchPatternCount - 1, n))
                return Usage(Fill(T(QT_TRANSLATE_NOOP("cli", "--pattern 需要序号 %1")), {PatternRange()}));
            CurrentParams.SetValue(ParamIndex::SourceFiles, n);
        } else if (a == "--subfolders") {
            if (!value(i, v) || !ParseInt(v, 0, 1, n))
                return Usage(T(QT_TRANSLATE_NOOP("cli", "--subfolders 需要 0 或 1")));
            CurrentParams.SetValue(ParamIndex::IncludeSubfolders, n);
        } else if (a == "--skip-colour") {
            skipColour = true;
        } else if (a == "--copy-times") {
            CurrentParams.SetValue(ParamIndex::CopyFileTimes, 1);
        } else if (a == "--dpi") {
            if (!value(i, v) || !ParseInt(v, 0, 100000000, n))
                return Usage(T(QT_TRANSLATE_NOOP("cli", "--dpi 需要一个整数")));
            CurrentParams.SetValue(ParamIndex::DPI, n);
        } else if (a == "--jobs") {
            if (!value(i, v) || !ParseInt(v, 1, kMaxJobs, n))
                return Usage(T(QT_TRANSLATE_NOOP("cli", "--jobs 需要 1..256 之间的数")));
            jobs = n;
        } else if (a == "--pdf-dpi") {
            if (!value(i, v) || !ParseInt(v, kMinPdfDpi, kMaxPdfDpi, n))
                return Usage(T(QT_TRANSLATE_NOOP("cli", "--pdf-dpi 需要 18..2400 之间的数")));
            pdfDpi = n;
        } else if (a == "--archive") {
            if (!value(i, v) || !EqualsIgnoringAsciiCase(v, "cbz"))
                return Usage(T(QT_TRANSLATE_NOOP("cli", "--archive 只接受 cbz")));
            archiveToCbz = true;
        } else if (a == "--split-spreads") {
            if (!value(i, v) || (v != "ltr" && v != "rtl"))
                return Usage(T(QT_TRANSLATE_NOOP("cli", "--split-spreads 需要 ltr 或 rtl")));
            shaping.splitSpreads = v == "ltr" ? ReadingDirection::LeftToRight : ReadingDirection::RightToLeft;
        } else if (a == "--auto-trim") {
            shaping.autoTrim = true;
        } else if (a == "--shard") {
            // On a bad value ParseShard leaves `shard` inactive, or as an earlier --shard set it,
            // but the run ends here anyway.
            if (!value(i, v) || !ParseShard(v, shard))
                return Usage(T(QT_TRANSLATE_NOOP("cli", "--shard 需要 K/N，1 ≤ K ≤ N ≤ 100000")));
        } else if (a == "--jxl-lossless") {
            jxlLossless = true;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--update") {
            update = true;
        } else if (a == "--yes") {
            yes = true;
        } else if (a == "--files") {
            haveFiles = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage(Fill(T(QT_TRANSLATE_NOOP("cli", "未知选项“%1”")), {a}));
        } else {
            // Names after --files are files until the next option.
            (haveFiles && positional.size() >= 2 ? files : positional).push_back(a);
        }
    }
    if (positional.size() != 2)
        return Usage("");
    if (haveFiles && files.empty())
        return Usage(T(QT_TRANSLATE_NOOP("cli", "--files 至少需要一个文件")));

    // The inputs are built from CurrentParams only after --ext, --pattern, --dpi and the rest have
    // been applied to it. The fields below are choices that exist only on the command line, so
    // they overwrite afterwards.
    BatchInputs inputs = BatchInputsFromParams(CurrentParams, positional[0], positional[1]);
    inputs.skipColourImages = skipColour;
    inputs.jobs = jobs;
    inputs.archiveToCbz = archiveToCbz;
    inputs.pdfDpi = pdfDpi;
    inputs.shaping = shaping;
    inputs.update = update;
    inputs.shard = shard;
    inputs.jxlLossless = jxlLossless;
    // Each shard keeps its own log, so runs side by side never share one.
    if (shard.Active())
        TheBatchLog().SetPath(ShardLogPath(TheBatchLog().Path(), shard));
    if (haveFiles) {
        std::vector<std::string> selection;
        for (const std::string& f : files)
            selection.push_back(f[0] == '/' ? f : WithTrailingSlash(positional[0]) + f);
        inputs.selection = std::move(selection);
    }

    InstallInterruptHandlers();
    // With a selection, the progress line shortens paths by the folder of the first selected file;
    // otherwise it uses SRC.
    ProgressLine progress(inputs.selection ? FolderPrefixOf(inputs.selection->front()) : positional[0]);
    const int steps = inputs.resizeAt100 ? 16 : 17;
    BatchCallbacks callbacks;
    // The range is (files + 1) steps a file.
    callbacks.setProgressRange = [&](int maximum) { progress.SetTotal(maximum / steps - 1); };
    callbacks.showCurrentFile = [&](const std::string& path) { progress.Current(path); };
    callbacks.fileDone = [&](const FileReport& report) {
        progress.Finished();
        if (!json)
            return;
        // The progress line is cleared first so the JSON object starts on a line of its own. The
        // flush after it lets a reading script see each file as soon as it is done.
        progress.Clear();
        const std::string line =
            "{\"src\":" + JsonString(report.source) + ",\"dst\":" + JsonStringOrNull(report.output) + ",\"status\":\"" +
            FileStatusWord(report.status) + "\",\"reason\":" + JsonStringOrNull(report.reason) + "}\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    };
    callbacks.stopRequested = [] { return g_interrupted.load(); };
    callbacks.askYesNo = [&](const std::string& text) {
        progress.Clear();
        if (text.find("要继续吗") != std::string::npos) {  // not translated: the engine's own text
            // This is the one question the CLI can refuse: without --yes it answers No, so the
            // engine does not go on, and it prints how to say Yes.
            if (yes)
                return true;
            std::fprintf(stderr, "%s\n%s\n", EngineText(text).c_str(),
                         T(QT_TRANSLATE_NOOP("cli", "（加 --yes 即回答“是”）")).c_str());
            return false;
        }
        // The summary's offer of the log: answered with the log's path
        // (with --json: in the summary object).
        if (!json)
            std::fprintf(stdout, "%s\n", EngineText(text).c_str());
        return true;
    };
    std::vector<std::string> messages;
    // Messages are held rather than printed because where they go, stderr or stdout, depends on
    // the outcome known only after the run.
    callbacks.message = [&](const std::string& text) {
        progress.Clear();
        messages.push_back(text);
    };
    callbacks.openLog = [&](const std::string& path) {
        if (!json)
            std::fprintf(stdout, "%s\n", path.c_str());
    };

    BatchConverter converter;
    const BatchResult result = converter.RunBatch(inputs, callbacks);
    progress.Clear();

    // Refusals go to stderr, the summary to stdout.
    const bool refused =
        result.outcome == BatchOutcome::Refused || (result.outcome == BatchOutcome::Finished && result.count == 0);
    for (const std::string& text : messages)
        if (refused || !json)
            std::fprintf(refused ? stderr : stdout, "%s\n", EngineText(text).c_str());
    if (json) {
        // The summary for scripts; a refusal's message is on stderr.
        const char* outcome = refused ? "refused" : result.outcome == BatchOutcome::Stopped ? "stopped" : "finished";
        // "log" is null when nothing was written to the log during the run.
        const std::string logPath = TheBatchLog().Count() > 0 ? TheBatchLog().Path() : std::string();
        const std::string line =
            "{\"summary\":true,\"outcome\":\"" + std::string(outcome) + "\",\"count\":" + std::to_string(result.count) +
            ",\"ok\":" + std::to_string(result.converted) + ",\"skipped\":" + std::to_string(result.skipped) +
            ",\"incomplete\":" + std::to_string(result.incomplete) + ",\"failed\":" + std::to_string(result.failed) +
            ",\"log\":" + JsonStringOrNull(logPath) + "}\n";
        std::fputs(line.c_str(), stdout);
    }
    std::fflush(stdout);

    if (result.outcome == BatchOutcome::Stopped)
        return 130;
    if (refused)
        return 2;
    // Skipped files are done; failed and incomplete ones are not.
    return result.converted + result.skipped < result.count ? 1 : 0;
}

}  // namespace tintora::cli
