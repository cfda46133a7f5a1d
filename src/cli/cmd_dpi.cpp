/*
 * Runs the "dpi" command. It takes one folder, a required --dpi and optional --types and
 * --subfolders, each written as "--opt value" or "--opt=value". The folder is made absolute, a
 * SIGINT flag is installed, and on a terminal the files are counted first. The DpiToolInputs then
 * go to RunDpiTool, whose messages, questions and log path are collected and printed after the
 * run: to stderr on a refusal, otherwise to stdout. The exit status is 2 for usage errors or a
 * refusal, 130 when stopped, 1 when anything was logged or the output could not be flushed, and 0
 * otherwise.
 */
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "batch/dpi_tool.h"
#include "batch/file_counter.h"
#include "cli/cli_text.h"
#include "cli/commands.h"
#include "cli/progress_line.h"

namespace tintora::cli {

namespace {

// A volatile sig_atomic_t is the type a signal handler may write and normal code may then read.
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int)
{
    gInterrupted = 1;
}

std::string UsageText()
{
    return UsageWord() + "tintora-cli dpi DIR --dpi N [--types bmp,png,jpeg,tiff] [--subfolders 0|1]\n";
}

int Usage(const std::string& problem)
{
    std::fprintf(stderr, "tintora-cli dpi: %s\n%s", problem.c_str(), UsageText().c_str());
    return 2;
}

// Digits only, as the dialog's box takes them; a huge number stays huge
// (and is refused by the range check) instead of wrapping.
bool ParseDpi(std::string_view text, int& dpi)
{
    if (text.empty())
        return false;
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        // The clamp keeps value * 10 within long: "123456789" ends as 1000000, which is still far
        // outside what the tool accepts.
        value = std::min(value * 10 + (c - '0'), 1000000L);
    }
    dpi = static_cast<int>(value);
    return true;
}

bool ParseTypes(std::string_view text, DpiToolInputs& in)
{
    // Only the listed types stay on, so an empty list such as "" or "," turns every type off and
    // still returns true.
    in.doBmp = in.doPng = in.doJpeg = in.doTiff = false;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        // For the last item, `comma` is npos, `name` takes the whole remainder and `text` becomes
        // empty, which ends the loop.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (name == "bmp")
            in.doBmp = true;
        else if (name == "png")
            in.doPng = true;
        else if (name == "jpeg" || name == "jpg")
            in.doJpeg = true;
        else if (name == "tiff" || name == "tif")
            in.doTiff = true;
        else if (!name.empty())
            return false;
    }
    return true;
}

}  // namespace

std::string DpiHelp()
{
    return UsageText() + "\n" +
           T(QT_TRANSLATE_NOOP("cli",
                               "批量设置 DIR 下图片文件中记录的 DPI（80～1000），只改动记录 DPI 的字节。\n"
                               "  --types      要设置的文件类型，用逗号分隔（默认：全部）\n"
                               "  --subfolders 0|1  是否包括子文件夹\n"));
}

int RunDpi(int argc, char** argv)
{
    DpiToolInputs in;
    bool haveFolder = false;
    bool haveDpi = false;
    for (int k = 0; k < argc; ++k) {
        const std::string_view arg(argv[k]);
        std::string_view option;
        std::string_view value;
        // Both forms are accepted: "--dpi 300" and "--dpi=300". "--dpi=" gives an empty value,
        // which ParseDpi refuses.
        for (const std::string_view name : {"--dpi", "--types", "--subfolders"}) {
            if (arg == name) {
                if (k + 1 >= argc)
                    return Usage(T(QT_TRANSLATE_NOOP("cli", "选项需要一个值")));
                option = name;
                value = argv[++k];
            } else if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
                option = name;
                value = arg.substr(name.size() + 1);
            }
        }
        if (option == "--dpi") {
            if (!ParseDpi(value, in.targetDpi))
                return Usage(T(QT_TRANSLATE_NOOP("cli", "--dpi 需要一个数")));
            haveDpi = true;
        } else if (option == "--types") {
            if (!ParseTypes(value, in))
                return Usage(T(QT_TRANSLATE_NOOP("cli", "--types 接受 bmp、png、jpeg 和 tiff，用逗号分隔")));
        } else if (option == "--subfolders") {
            if (value != "0" && value != "1")
                return Usage(T(QT_TRANSLATE_NOOP("cli", "--subfolders 需要 0 或 1")));
            in.includeSubfolders = value == "1";
        } else if (arg.starts_with("--") && arg.size() > 2) {
            return Usage(T(QT_TRANSLATE_NOOP("cli", "未知选项")));
        } else if (haveFolder) {
            return Usage(T(QT_TRANSLATE_NOOP("cli", "只能给一个文件夹")));
        } else {
            in.folder = std::string(arg);
            haveFolder = true;
        }
    }
    if (!haveFolder)
        return Usage(T(QT_TRANSLATE_NOOP("cli", "没有给出文件夹")));
    if (!haveDpi)
        return Usage(T(QT_TRANSLATE_NOOP("cli", "必须给出 --dpi")));
    if (!in.folder.empty()) {
        // Absolute paths in the current-file line and the log.
        std::error_code ec;
        // Any "." and ".." parts are removed; if the path cannot be made absolute, the folder is
        // kept as it was given.
        const std::string absolute = std::filesystem::absolute(in.folder, ec).lexically_normal().string();
        if (!ec)
            in.folder = absolute;
    }

    // Ctrl+C stops after the file in hand, as the Stop button does; a second
    // one ends the program at once (a file being replaced is never damaged).
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    ProgressLine progress(in.folder);
    if (progress.Enabled()) {
        // Counted first (only on a terminal) so the line can say how many are left.
        FileCounter counter;
        // The count uses the same pattern, subfolder choice and stop flag as the run, so Ctrl+C
        // also cuts the count short.
        progress.SetTotal(counter.Run(in.folder, DpiPatternText(in), in.includeSubfolders, std::string_view(),
                                      [] { return gInterrupted != 0; }));
    }
    bool inHand = false;
    std::vector<std::string> lines;
    DpiToolCallbacks cb;
    cb.message = [&](const std::string& text) {
        progress.Clear();
        lines.push_back(text);
    };
    // Without anyone to answer, the CLI answers Yes: the log's path is printed.
    cb.ask = [&](const std::string& text) {
        progress.Clear();
        lines.push_back(text);
        return true;
    };
    // The log path is only collected; it is printed with the other lines after the run.
    cb.openLog = [&lines](const std::string& path) { lines.push_back(path); };
    // A file is done when the next one starts; the end only clears the line.
    cb.currentFile = [&](const std::string& path) {
        // An empty path marks the end of the run. That clears the line without counting one more
        // file as finished.
        if (inHand && !path.empty())
            progress.Finished();
        inHand = !path.empty();
        if (inHand)
            progress.Current(path);
        else
            progress.Clear();
    };
    cb.stopRequested = [] { return gInterrupted != 0; };

    const DpiRunResult result = RunDpiTool(in, cb);
    progress.Clear();
    std::FILE* out = result.refused ? stderr : stdout;
    for (const std::string& line : lines)
        std::fprintf(out, "%s\n", EngineText(line).c_str());
    // A failed flush, such as writing to a closed pipe, makes the exit status 1 even when every
    // file succeeded.
    const bool written = std::fflush(out) == 0;
    if (result.refused)
        return 2;
    if (result.stopped)
        return 130;
    // Any logged entry gives 1, so a script can tell a run that needed the log from a clean one.
    return result.logged > 0 || !written ? 1 : 0;
}

}  // namespace tintora::cli
