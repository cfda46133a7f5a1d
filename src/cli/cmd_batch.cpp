#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_converter.h"
#include "cli/commands.h"
#include "cli/param_args.h"
#include "params/param_block.h"
#include "util/ascii_case.h"
#include "util/path_text.h"

namespace tintora::cli {

namespace {

// What --pattern N selects, in the order of the dialog's source patterns.
constexpr const char* kPatternNames[] = {"all pages", "jpg", "gif",     "ufo", "bmp",
                                         "png",       "tif", "wmf/emf", "jp2", "webp"};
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
    return "0.." + std::to_string(kBatchPatternCount - 1);
}

std::string UsageText()
{
    std::string patterns;
    for (int i = 0; i < kBatchPatternCount; ++i)
        patterns += (i ? ", " : "") + std::to_string(i) + " " + kPatternNames[i];
    return "usage: tintora-cli batch SRC DST [--ext " + TargetExtensionList("|") + "] [--pattern " + PatternRange() +
           "]\n"
           "           [--subfolders 0|1] [--skip-colour] [--copy-times] [--dpi N] [--preset NAME]\n"
           "           [--set Name=Value]... [--files F...] [--archive cbz] [--jobs N] [--yes]\n"
           "           [--split-spreads ltr|rtl] [--auto-trim]\n"
           "  --pattern: " +
           patterns +
           "\n"
           "  --files: convert these files (relative names are inside SRC) instead of the tree\n"
           "  --archive cbz: the pages of each comic archive (.cbz .zip .cbr .rar .cb7 .7z .cbt .tar)\n"
           "                 go into DST/.../NAME.cbz instead of the folder DST/.../NAME/\n"
           "  --split-spreads: write a page wider than tall as name_1 and name_2 in that reading order\n"
           "  --auto-trim: cut the page's uniform scanner margins before enhancing it\n";
}

constexpr int kMaxJobs = 256;

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int)
{
    g_interrupted.store(true);
}

// Ctrl+C and SIGTERM act as the Stop button. The handler is reset after the
// first signal, so a second Ctrl+C ends the program at once.
void InstallInterruptHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int Usage(const std::string& problem)
{
    if (!problem.empty())
        std::fprintf(stderr, "tintora-cli batch: %s\n", problem.c_str());
    std::fputs(UsageText().c_str(), stderr);
    return 2;
}

bool ParseInt(const std::string& text, int lo, int hi, int& out)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoi(text);
    return out >= lo && out <= hi;
}

// The progress bar on a terminal: "[#####.....] 12/40 name", redrawn in place.
class ProgressLine {
public:
    ProgressLine(int stepsPerFile, std::string sourceFolder)
        : steps_(stepsPerFile), enabled_(isatty(STDERR_FILENO) == 1), source_(WithTrailingSlash(sourceFolder))
    {
    }

    void Range(int maximum)
    {
        maximum_ = maximum;
        files_ = maximum / steps_ - 1;
    }
    void Position(int position)
    {
        position_ = position;
        Draw();
    }
    void File(const std::string& path)
    {
        if (path.empty())
            return;
        ++started_;
        // The path below the source folder: a page inside an archive shows
        // as "vol01.cbz/ch1/003.jpg".
        name_ = path.compare(0, source_.size(), source_) == 0 ? path.substr(source_.size()) : FileNameOf(path);
        Draw();
    }
    void Clear()
    {
        if (enabled_ && drawn_)
            std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

private:
    void Draw()
    {
        if (!enabled_ || maximum_ <= 0)
            return;
        constexpr int kBar = 30;
        const int filled = static_cast<int>(static_cast<long long>(std::min(position_, maximum_)) * kBar / maximum_);
        std::string line = "\r[" + std::string(filled, '#') + std::string(kBar - filled, '.') + "] " +
                           std::to_string(started_) + "/" + std::to_string(files_) + " ";
        winsize ws{};
        const size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
        std::string name = name_;
        const size_t room = width > line.size() + 1 ? width - line.size() - 1 : 0;
        if (name.size() > room)
            name = room > 3 ? "..." + name.substr(name.size() - (room - 3)) : std::string();
        line += name;
        if (line == last_)
            return;
        last_ = line;
        std::fputs(line.c_str(), stderr);
        std::fputs("\033[K", stderr);
        std::fflush(stderr);
        drawn_ = true;
    }

    int steps_;
    bool enabled_;
    std::string source_;
    bool drawn_ = false;
    int maximum_ = 0;
    int position_ = 0;
    int files_ = 0;
    int started_ = 0;
    std::string name_;
    std::string last_;
};

}  // namespace

int RunBatch(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    std::vector<std::string> rest;
    if (!ParseParamOptions(args, CurrentParams, rest))
        return 2;

    std::vector<std::string> positional;
    std::vector<std::string> files;
    bool haveFiles = false;
    bool skipColour = false;
    bool yes = false;
    bool archiveToCbz = false;
    PageShaping shaping;
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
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
        if (optionsEnded) {
            (haveFiles ? files : positional).push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--ext") {
            if (!value(i, v))
                return Usage("--ext needs an extension");
            int index = -1;
            for (int k = 0; k < kBatchExtensionCount; ++k)
                if (EqualsIgnoringAsciiCase(v, kBatchTargetExtensions[k]))
                    index = k;
            if (index < 0)
                return Usage("--ext must be one of " + TargetExtensionList(" "));
            CurrentParams.SetValue(ParamIndex::TargetFiles, index);
        } else if (a == "--pattern") {
            if (!value(i, v) || !ParseInt(v, 0, kBatchPatternCount - 1, n))
                return Usage("--pattern needs an index " + PatternRange());
            CurrentParams.SetValue(ParamIndex::SourceFiles, n);
        } else if (a == "--subfolders") {
            if (!value(i, v) || !ParseInt(v, 0, 1, n))
                return Usage("--subfolders needs 0 or 1");
            CurrentParams.SetValue(ParamIndex::IncludeSubfolders, n);
        } else if (a == "--skip-colour") {
            skipColour = true;
        } else if (a == "--copy-times") {
            CurrentParams.SetValue(ParamIndex::CopyFileTimes, 1);
        } else if (a == "--dpi") {
            if (!value(i, v) || !ParseInt(v, 0, 100000000, n))
                return Usage("--dpi needs a whole number");
            CurrentParams.SetValue(ParamIndex::DPI, n);
        } else if (a == "--jobs") {
            if (!value(i, v) || !ParseInt(v, 1, kMaxJobs, n))
                return Usage("--jobs needs a number 1..256");
            jobs = n;
        } else if (a == "--archive") {
            if (!value(i, v) || !EqualsIgnoringAsciiCase(v, "cbz"))
                return Usage("--archive takes cbz");
            archiveToCbz = true;
        } else if (a == "--split-spreads") {
            if (!value(i, v) || (v != "ltr" && v != "rtl"))
                return Usage("--split-spreads needs ltr or rtl");
            shaping.splitSpreads = v == "ltr" ? ReadingDirection::LeftToRight : ReadingDirection::RightToLeft;
        } else if (a == "--auto-trim") {
            shaping.autoTrim = true;
        } else if (a == "--yes") {
            yes = true;
        } else if (a == "--files") {
            haveFiles = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option '" + a + "'");
        } else {
            // Names after --files are files until the next option.
            (haveFiles && positional.size() >= 2 ? files : positional).push_back(a);
        }
    }
    if (positional.size() != 2)
        return Usage("");
    if (haveFiles && files.empty())
        return Usage("--files needs at least one file");

    BatchInputs inputs = BatchInputsFromParams(CurrentParams, positional[0], positional[1]);
    inputs.skipColourImages = skipColour;
    inputs.jobs = jobs;
    inputs.archiveToCbz = archiveToCbz;
    inputs.shaping = shaping;
    if (haveFiles) {
        std::vector<std::string> selection;
        for (const std::string& f : files)
            selection.push_back(f[0] == '/' ? f : WithTrailingSlash(positional[0]) + f);
        inputs.selection = std::move(selection);
    }

    InstallInterruptHandlers();
    ProgressLine progress(inputs.resizeAt100 ? 16 : 17, positional[0]);
    BatchCallbacks callbacks;
    callbacks.setProgressRange = [&](int maximum) { progress.Range(maximum); };
    callbacks.setProgress = [&](int position) { progress.Position(position); };
    callbacks.showCurrentFile = [&](const std::string& path) { progress.File(path); };
    callbacks.stopRequested = [] { return g_interrupted.load(); };
    callbacks.askYesNo = [&](const std::string& text) {
        progress.Clear();
        if (text.find("要继续吗") != std::string::npos) {
            if (yes)
                return true;
            std::fprintf(stderr, "%s\n(give --yes to answer Yes)\n", text.c_str());
            return false;
        }
        // The summary's offer of the log: answered with the log's path.
        std::fprintf(stdout, "%s\n", text.c_str());
        return true;
    };
    std::vector<std::string> messages;
    callbacks.message = [&](const std::string& text) {
        progress.Clear();
        messages.push_back(text);
    };
    callbacks.openLog = [](const std::string& path) { std::fprintf(stdout, "%s\n", path.c_str()); };

    BatchConverter converter;
    const BatchResult result = converter.RunBatch(inputs, callbacks);
    progress.Clear();

    // Refusals go to stderr, the summary to stdout.
    const bool refused =
        result.outcome == BatchOutcome::Refused || (result.outcome == BatchOutcome::Finished && result.count == 0);
    for (const std::string& text : messages)
        std::fprintf(refused ? stderr : stdout, "%s\n", text.c_str());
    std::fflush(stdout);

    if (result.outcome == BatchOutcome::Stopped)
        return 130;
    if (refused)
        return 2;
    return result.converted < result.count ? 1 : 0;
}

}  // namespace tintora::cli
