#include "batch/batch_converter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "batch/batch_log.h"
#include "batch_log_lines.h"
#include "file_bytes.h"
#include "file_facts.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "params/param_block.h"
#include "scoped_state.h"
#include "temp_tree.h"
#include "test_pages.h"
#include "write_failure_env.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::TempTree;

using test::LogLines;

// What a dialog would see of a run, with scripted answers and Stop.
struct Recorder {
    BatchCallbacks callbacks;
    std::vector<std::string> messages, questions, statuses, files, opened;
    std::vector<int> positions;
    int range = -1;
    bool answer = true;
    int stopAfterFiles = -1;  // Stop once this many files were shown

    Recorder()
    {
        callbacks.setProgressRange = [this](int m) { range = m; };
        callbacks.setProgress = [this](int p) { positions.push_back(p); };
        callbacks.setStatus = [this](const std::string& s) { statuses.push_back(s); };
        callbacks.showCurrentFile = [this](const std::string& f) {
            if (!f.empty())
                files.push_back(f);
        };
        callbacks.stopRequested = [this] {
            return stopAfterFiles >= 0 && static_cast<int>(files.size()) >= stopAfterFiles;
        };
        callbacks.askYesNo = [this](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
        callbacks.message = [this](const std::string& m) { messages.push_back(m); };
        callbacks.openLog = [this](const std::string& p) { opened.push_back(p); };
    }
    // The highest position shown before the final reset to 0.
    int TopShown() const
    {
        return positions.size() < 2 ? -1 : *std::max_element(positions.begin(), positions.end() - 1);
    }
};

class BatchConverterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tree_.Ok()); }

    // Writes a small page in the format of the extension of `rel`.
    void Page(const std::string& rel, const CDibImage& page, int grey = 0) const
    {
        fs::create_directories(fs::path(tree_.Path(rel)).parent_path());
        CDibImage copy = page;
        ASSERT_EQ(SaveImageFile(tree_.Path(rel), copy, grey, 90, 300), 1) << rel;
    }
    void Colour(const std::string& rel, uint32_t seed = 1) const { Page(rel, test::Random(24, 16, seed)); }
    void Grey(const std::string& rel) const { Page(rel, test::Uniform(24, 16, 90, 90, 90), 1); }

    BatchInputs Inputs(const std::string& src, const std::string& dst, const std::string& ext = ".jpg") const
    {
        BatchInputs in;
        in.sourceFolder = src.empty() ? "" : tree_.Path(src);
        in.targetFolder = dst.empty() ? "" : tree_.Path(dst);
        in.patterns = kBatchSourcePatterns[0];
        in.targetExtension = ext;
        in.colourMode = 0;
        return in;
    }

    BatchResult Run(const BatchInputs& in, Recorder& rec)
    {
        BatchConverter converter;
        return converter.RunBatch(in, rec.callbacks);
    }

    // Every file below `rel`, relative to it, sorted.
    std::vector<std::string> FilesUnder(const std::string& rel) const { return tree_.FilesUnder(rel); }

    std::string LogPath() const { return TheBatchLog().Path(); }

    TempTree tree_;
    const test::ScopedParams params_;
    const test::ScopedBatchLog log_{tree_.Path("log/Tintora_log.txt")};
};

TEST_F(BatchConverterTest, MirrorsTheTreeAndNeverReadsTheTargetInsideTheSource)
{
    for (int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(tree_.Path("in"));
        Colour("in/a.bmp");
        Colour("in/sub/b.png", 2);
        // A page and a broken file inside the target: reading either would
        // show up as an output or a log line.
        Colour("in/out/old.bmp", 3);
        tree_.File("in/out/broken.bmp", "not a page");
        BatchInputs in = Inputs("in", "in/out");
        in.jobs = jobs;
        Recorder rec;
        const BatchResult r = Run(in, rec);
        EXPECT_EQ(r.outcome, BatchOutcome::Finished);
        EXPECT_EQ(r.count, 2);
        EXPECT_EQ(r.converted, 2);
        EXPECT_TRUE(rec.questions.empty());
        EXPECT_EQ(FilesUnder("in/out"), (std::vector<std::string>{"a.jpg", "broken.bmp", "old.bmp", "sub/b.jpg"}));
        EXPECT_EQ(rec.messages, std::vector<std::string>{"2个文件需要转换，\n2个文件转换成功。"});
        EXPECT_FALSE(fs::exists(LogPath()));
        CDibImage page;
        int grey = -1;
        EXPECT_EQ(LoadImageFile(tree_.Path("in/out/sub/b.jpg"), page, grey), 1);
        EXPECT_EQ(page.Width(), 24);
        EXPECT_EQ(grey, 0);
    }
}

TEST_F(BatchConverterTest, RefusesBeforeReadingAnything)
{
    tree_.File("in/broken.bmp", "not a page");
    struct Case {
        const char* src;
        const char* dst;
        const char* ext;
        int mode;
        const char* message;
    };
    const Case cases[] = {
        {"", "out", ".jpg", 0, "请先选择存放源文件的文件夹。"},
        {"in", "", ".jpg", 0, "请先选择存放新文件的文件夹。"},
        {"in", "out", ".jpg", 3, "抱歉，减色后的图像只能保存为PNG格式，请重新选择。"},
        {"in", "out", ".jp2", 7, "抱歉，减色后的图像只能保存为PNG格式，请重新选择。"},
        {"in", "out", ".jpg", 18, "抱歉，减色后的图像只能保存为PNG格式，请重新选择。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        BatchInputs in = Inputs(c.src, c.dst, c.ext);
        in.colourMode = c.mode;
        Recorder rec;
        const BatchResult r = Run(in, rec);
        EXPECT_EQ(r.outcome, BatchOutcome::Refused);
        EXPECT_EQ(rec.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(rec.range, -1);
        EXPECT_FALSE(fs::exists(tree_.Path("out")));
        EXPECT_FALSE(fs::exists(LogPath()));
    }
}

TEST_F(BatchConverterTest, SameFolderAsksAndWritesBesideTheSources)
{
    const char* question = "源文件夹与目标文件夹相同，源文件将被转换后的文件所覆盖。要继续吗？";
    Colour("in/a.bmp");
    Colour("in/sub/b.jpg", 2);
    const std::string before = ReadText(tree_.Path("in/sub/b.jpg"));

    Recorder no;
    no.answer = false;
    EXPECT_EQ(Run(Inputs("in", "in"), no).outcome, BatchOutcome::Refused);
    EXPECT_EQ(no.questions, std::vector<std::string>{question});
    EXPECT_EQ(FilesUnder("in"), (std::vector<std::string>{"a.bmp", "sub/b.jpg"}));

    Recorder yes;
    const BatchResult r = Run(Inputs("in", "in"), yes);
    EXPECT_EQ(yes.questions, std::vector<std::string>{question});
    EXPECT_EQ(r.outcome, BatchOutcome::Finished);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.converted, 2);
    // The target is not excluded: b.jpg is replaced by its converted self.
    EXPECT_EQ(FilesUnder("in"), (std::vector<std::string>{"a.bmp", "a.jpg", "sub/b.jpg"}));
    EXPECT_NE(ReadText(tree_.Path("in/sub/b.jpg")), before);
}

TEST_F(BatchConverterTest, TargetDifferingOnlyInCaseIsTheExcludedRoot)
{
    Colour("in/a.bmp");
    Recorder rec;
    const BatchResult r = Run(Inputs("in", "IN"), rec);
    EXPECT_TRUE(rec.questions.empty());
    EXPECT_EQ(r.outcome, BatchOutcome::Finished);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(rec.messages, std::vector<std::string>{"抱歉，在源文件夹下没有可供转换的文件。"});
    EXPECT_FALSE(fs::exists(tree_.Path("IN")));
}

TEST_F(BatchConverterTest, KeepModeWritesGreySourcesGreyAndColourSourcesColour)
{
    // A one-component JPEG reads as grey; a PNG only when it is two-level.
    Grey("in/grey.jpg");
    Colour("in/colour.png");
    BatchInputs in = Inputs("in", "out");
    in.colourMode = 2;
    Recorder rec;
    EXPECT_EQ(Run(in, rec).converted, 2);
    for (const auto& [name, expectGrey] : std::map<std::string, int>{{"grey.jpg", 1}, {"colour.jpg", 0}}) {
        CDibImage page;
        int grey = -1;
        ASSERT_EQ(LoadImageFile(tree_.Path("out/" + name), page, grey), 1) << name;
        EXPECT_EQ(grey, expectGrey) << name;
    }
}

TEST_F(BatchConverterTest, SkipColourCopiesColourPagesUnderTheirOwnExtension)
{
    Colour("in/colour.png");
    Grey("in/grey.png");
    BatchInputs in = Inputs("in", "out");
    in.colourMode = 1;
    in.skipColourImages = true;
    Recorder rec;
    const BatchResult r = Run(in, rec);
    EXPECT_EQ(r.converted, 2);
    EXPECT_EQ(FilesUnder("out"), (std::vector<std::string>{"colour.png", "grey.jpg"}));
    EXPECT_EQ(ReadText(tree_.Path("out/colour.png")), ReadText(tree_.Path("in/colour.png")));
    EXPECT_NE(std::find(rec.statuses.begin(), rec.statuses.end(), "复制"), rec.statuses.end());
}

TEST_F(BatchConverterTest, ReducedModesWriteTheirFormatsAndUnknownModesFail)
{
    Colour("in/a.bmp");
    struct Case {
        int mode;
        const char* ext;
        bool written;
        int grey;
    };
    for (const Case& c :
         {Case{7, ".tif", true, 1}, Case{3, ".png", true, 0}, Case{4, ".bmp", true, 1}, Case{18, ".png", false, 0}}) {
        SCOPED_TRACE(c.mode);
        fs::remove_all(tree_.Path("out"));
        BatchInputs in = Inputs("in", "out", c.ext);
        in.colourMode = c.mode;
        Recorder rec;
        const BatchResult r = Run(in, rec);
        const std::string out = tree_.Path(std::string("out/a") + c.ext);
        EXPECT_EQ(r.converted, c.written ? 1 : 0);
        EXPECT_EQ(fs::exists(out), c.written);
        if (c.written) {
            CDibImage page;
            int grey = -1;
            ASSERT_EQ(LoadImageFile(out, page, grey), 1);
            EXPECT_EQ(page.IsGreyImage(), c.grey);
        } else {
            EXPECT_EQ(LogLines(LogPath()), std::vector<std::string>{out + "\t写入失败"});
        }
    }
}

// One unreadable source and one output that cannot be written; two failures
// of one file would give one line.
TEST_F(BatchConverterTest, FailuresAreLoggedOnceEachAndOfferTheLog)
{
    Colour("in/a.bmp");
    tree_.File("in/b.bmp", "not a page");
    Colour("in/c.png", 3);
    // A folder where c's output should go: the rename cannot replace it.
    tree_.Folder("out/c.jpg/x");
    Recorder rec;
    const BatchResult r = Run(Inputs("in", "out"), rec);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.converted, 1);
    std::vector<std::string> lines = LogLines(LogPath());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{tree_.Path("in/b.bmp") + "\t读取失败",
                                               tree_.Path("out/c.jpg") + "\t写入失败"}));
    EXPECT_EQ(rec.questions, std::vector<std::string>{"3个文件需要转换，\n1个文件转换成功。\n您想看结果记录吗？"});
    EXPECT_EQ(rec.opened, std::vector<std::string>{LogPath()});
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(TheBatchLog().Count(), 2);
}

TEST_F(BatchConverterTest, DamagedSourcesAreConvertedButLoggedAndCountedApart)
{
    Colour("in/a.bmp");
    Page("in/b.jpg", test::Random(64, 64, 7));
    Colour("in/c.png", 3);
    // b breaks off in its pixel data.
    const std::string b = tree_.Path("in/b.jpg");
    ASSERT_EQ(::truncate(b.c_str(), static_cast<off_t>(fs::file_size(b) * 2 / 3)), 0);
    for (int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(tree_.Path("out"));
        BatchInputs in = Inputs("in", "out");
        in.jobs = jobs;
        Recorder rec;
        const BatchResult r = Run(in, rec);
        EXPECT_EQ(r.count, 3);
        EXPECT_EQ(r.converted, 2);
        EXPECT_EQ(r.incomplete, 1);
        // Written all the same: the part that could be read.
        EXPECT_EQ(FilesUnder("out"), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
        EXPECT_EQ(LogLines(LogPath()), std::vector<std::string>{b + "\t文件不完整"});
        EXPECT_EQ(rec.questions, std::vector<std::string>{
                                     "3个文件需要转换，\n2个文件转换成功。\n1个文件不完整。\n您想看结果记录吗？"});
    }
}

TEST_F(BatchConverterTest, UpdateSkipsOutputsNotOlderThanTheirSources)
{
    struct Case {
        const char* name;
        int outputAge;  // seconds the output is older than its source; 0: same time; no output when missing
        bool missing;
        bool skipped;
    };
    const Case cases[] = {
        {"missing", 0, true, false},
        {"older", 100, false, false},
        {"newer", -100, false, true},
        {"same time (copied times)", 0, false, true},
    };
    auto setTime = [](const std::string& path, time_t when) {
        const timespec t[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
    };
    const time_t base = ::time(nullptr) - 1000;
    for (const Case& c : cases) {
        Colour(std::string("in/") + c.name + ".bmp");
        setTime(tree_.Path(std::string("in/") + c.name + ".bmp"), base);
        if (c.missing)
            continue;
        const std::string out = tree_.File(std::string("out/") + c.name + ".jpg", "stale");
        setTime(out, base - c.outputAge);
    }
    for (bool update : {true, false}) {
        SCOPED_TRACE(update);
        BatchInputs in = Inputs("in", "out");
        in.update = update;
        Recorder rec;
        const BatchResult r = Run(in, rec);
        EXPECT_EQ(r.count, 4);
        if (update) {
            EXPECT_EQ(r.converted, 2);
            EXPECT_EQ(r.skipped, 2);
            EXPECT_EQ(rec.messages,
                      std::vector<std::string>{"4个文件需要转换，\n2个文件转换成功。\n2个文件已是最新，跳过。"});
            for (const Case& c : cases)
                EXPECT_EQ(ReadText(tree_.Path(std::string("out/") + c.name + ".jpg")) == "stale", c.skipped) << c.name;
        } else {
            // Off: every file is converted again, as always.
            EXPECT_EQ(r.converted, 4);
            EXPECT_EQ(r.skipped, 0);
            EXPECT_EQ(rec.messages, std::vector<std::string>{"4个文件需要转换，\n4个文件转换成功。"});
        }
        EXPECT_TRUE(rec.questions.empty());
    }
}

TEST_F(BatchConverterTest, UpdateRunAfterACopyTimesRunSkipsEverything)
{
    Colour("in/a.bmp");
    Colour("in/s/b.png", 2);
    CurrentParams.SetValue(ParamIndex::CopyFileTimes, 1);
    BatchInputs in = Inputs("in", "out");
    in.params = ParamsSnapshot(CurrentParams);
    Recorder first;
    EXPECT_EQ(Run(in, first).converted, 2);
    in.update = true;
    Recorder second;
    const BatchResult r = Run(in, second);
    EXPECT_EQ(r.converted, 0);
    EXPECT_EQ(r.skipped, 2);
    // The source changes: converted again.
    Colour("in/s/b.png", 3);
    Recorder third;
    const BatchResult again = Run(in, third);
    EXPECT_EQ(again.converted, 1);
    EXPECT_EQ(again.skipped, 1);
}

TEST_F(BatchConverterTest, ProgressFillsOnlyWhenNotStopped)
{
    Colour("in/a.bmp");
    Colour("in/b.bmp", 2);
    Recorder rec;
    Run(Inputs("in", "out"), rec);
    EXPECT_EQ(rec.range, 3 * 16);
    EXPECT_EQ(rec.TopShown(), 3 * 16);
    EXPECT_EQ(rec.positions.back(), 0);

    CurrentParams.SetValue(ParamIndex::Resize, 50);
    BatchInputs in = BatchInputsFromParams(CurrentParams, tree_.Path("in"), tree_.Path("out"));
    Recorder stopped;
    stopped.stopAfterFiles = 1;
    EXPECT_EQ(Run(in, stopped).outcome, BatchOutcome::Stopped);
    EXPECT_EQ(stopped.range, 3 * 17);
    EXPECT_LT(stopped.TopShown(), 3 * 17);
}

TEST_F(BatchConverterTest, StopAbandonsTheFileInHandAndKeepsFinishedOnes)
{
    for (int i = 0; i < 8; ++i)
        Page("in/p" + std::to_string(i) + ".bmp", test::Random(800, 600, i + 1));
    // Slow enough per file that the Stop lands while files are in hand.
    CurrentParams.SetValue(ParamIndex::Sharpen, 9);
    CurrentParams.SetValue(ParamIndex::Resize, 150);
    for (int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(tree_.Path("out"));
        BatchInputs in = Inputs("in", "out");
        in.jobs = jobs;
        Recorder rec;
        rec.stopAfterFiles = 3;
        const BatchResult r = Run(in, rec);
        EXPECT_EQ(r.outcome, BatchOutcome::Stopped);
        ASSERT_EQ(rec.messages.size(), 1u);
        char expected[128];
        std::snprintf(expected, sizeof expected, "8个文件需要转换，\n%d个文件转换成功。\n您选择了中途停止。",
                      r.converted);
        EXPECT_EQ(rec.messages[0], expected);
        const std::vector<std::string> written = FilesUnder("out");
        // Every file left is a finished page; the third, in hand at the Stop,
        // and everything after it left nothing, not even a temporary file.
        EXPECT_EQ(static_cast<int>(written.size()), r.converted);
        // One job: the Stop arrives at the third file's first check. More
        // jobs show files as they are counted; the files queued behind the
        // ones in hand never start.
        if (jobs == 1) {
            EXPECT_EQ(r.converted, 2);
        } else {
            EXPECT_LT(r.converted, 8);
        }
        for (const std::string& name : written) {
            EXPECT_NE(name[0], '.') << name;
            CDibImage page;
            int grey = 0;
            EXPECT_EQ(LoadImageFile(tree_.Path("out/" + name), page, grey), 1) << name;
        }
    }
}

TEST_F(BatchConverterTest, ParallelRunMatchesSequentialRun)
{
    // Failures of both kinds, subfolders, and two sources with one output
    // name, whose order decides which one ends up there.
    for (int i = 0; i < 6; ++i)
        Colour("in/p" + std::to_string(i) + ".bmp", 10 + i);
    tree_.File("in/bad1.png", "broken");
    Colour("in/s/q.png", 20);
    Colour("in/s/q.bmp", 21);
    tree_.File("in/s/t/bad2.jpg", "broken");
    Colour("in/s/t/r.bmp", 22);
    Grey("in/s/t/g.png");
    CurrentParams.SetValue(ParamIndex::Sharpen, 3);
    CurrentParams.SetValue(ParamIndex::Brightness, 120);

    struct Outcome {
        BatchResult result;
        std::vector<std::string> messages, questions, files;
        std::map<std::string, std::string> outputs;
        std::string log;
        int top = 0;
    };
    auto runWith = [&](int jobs) {
        fs::remove_all(tree_.Path("out"));
        // An output folder that is a file: s/t's outputs cannot be written.
        tree_.File("out/s/t", "in the way");
        BatchInputs in = Inputs("in", "out");
        in.jobs = jobs;
        Recorder rec;
        Outcome o;
        o.result = Run(in, rec);
        o.messages = rec.messages;
        o.questions = rec.questions;
        o.files = rec.files;
        o.top = rec.TopShown();
        for (const std::string& name : FilesUnder("out"))
            o.outputs[name] = ReadText(tree_.Path("out/" + name));
        o.log = ReadText(LogPath());
        return o;
    };
    const Outcome one = runWith(1);
    EXPECT_EQ(one.result.count, 12);
    EXPECT_EQ(one.result.converted, 8);
    EXPECT_EQ(LogLines(LogPath()).size(), 4u);
    for (int jobs : {2, 3}) {
        SCOPED_TRACE(jobs);
        const Outcome many = runWith(jobs);
        EXPECT_EQ(many.result.count, one.result.count);
        EXPECT_EQ(many.result.converted, one.result.converted);
        EXPECT_EQ(many.messages, one.messages);
        EXPECT_EQ(many.questions, one.questions);
        EXPECT_EQ(many.files, one.files);
        EXPECT_EQ(many.log, one.log);
        EXPECT_EQ(many.top, one.top);
        EXPECT_TRUE(many.outputs == one.outputs);
    }
}

// Workers reuse one page block and one coefficient mapping from page to page.
// Large pages (whose memory is kept), one broken off, one of another size,
// converted in one run must give the files each gives converted alone.
TEST_F(BatchConverterTest, LargePagesOfARunMatchThePagesConvertedAlone)
{
    const std::vector<std::pair<std::string, CDibImage>> pages = {
        {"a.jpg", test::Random(1300, 1100, 3)}, {"b.jpg", test::Gradient(1300, 1100)},
        {"c.jpg", test::Random(1300, 1100, 4)}, {"d.jpg", test::Random(1800, 1100, 5)},
        {"e.jpg", test::Random(1300, 1100, 6)},
    };
    for (const auto& [name, page] : pages)
        Page("in/" + name, page);
    // c is broken off halfway: its lower part is white.
    std::vector<uint8_t> c = test::ReadBytes(tree_.Path("in/c.jpg"));
    c.resize(c.size() / 2);
    ASSERT_TRUE(test::WriteBytes(tree_.Path("in/c.jpg"), c));
    CurrentParams.SetValue(ParamIndex::Sharpen, 5);
    CurrentParams.SetValue(ParamIndex::Brightness, 120);
    CurrentParams.SetValue(ParamIndex::Resize, 50);

    std::map<std::string, std::string> alone;
    for (const auto& [name, page] : pages) {
        fs::create_directories(tree_.Path("solo-" + name));
        fs::copy_file(tree_.Path("in/" + name), tree_.Path("solo-" + name + "/" + name));
        Recorder rec;
        Run(Inputs("solo-" + name, "out-" + name), rec);
        alone[name] = ReadText(tree_.Path("out-" + name + "/" + name));
        ASSERT_FALSE(alone[name].empty()) << name;
    }
    for (int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        const std::string out = "all" + std::to_string(jobs);
        BatchInputs in = Inputs("in", out);
        in.jobs = jobs;
        Recorder rec;
        const BatchResult result = Run(in, rec);
        EXPECT_EQ(result.count, 5);
        for (const auto& [name, page] : pages)
            EXPECT_TRUE(ReadText(tree_.Path(out + "/" + name)) == alone[name]) << name;
    }
}

TEST_F(BatchConverterTest, SameFolderFailedWriteKeepsTheSource)
{
    Page("in/a.png", test::Random(200, 100, 5));
    const std::string before = ReadText(tree_.Path("in/a.png"));
    ASSERT_GT(before.size(), 8192u);
    // A file size limit makes the write of the page fail part-way (even for
    // root), while the short log line still fits.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Recorder rec;
    const BatchResult r = Run(Inputs("in", "in", ".png"), rec);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.converted, 0);
    EXPECT_EQ(ReadText(tree_.Path("in/a.png")), before);
    EXPECT_EQ(FilesUnder("in"), std::vector<std::string>{"a.png"});
    EXPECT_EQ(LogLines(LogPath()), std::vector<std::string>{tree_.Path("in/a.png") + "\t写入失败"});
}

TEST_F(BatchConverterTest, SameFolderCopyOfAColourPageLeavesTheSourceAlone)
{
    Colour("in/a.png");
    const std::string before = ReadText(tree_.Path("in/a.png"));
    BatchInputs in = Inputs("in", "in");
    in.colourMode = 1;
    in.skipColourImages = true;
    Recorder rec;
    EXPECT_EQ(Run(in, rec).converted, 1);
    EXPECT_EQ(ReadText(tree_.Path("in/a.png")), before);
    EXPECT_EQ(FilesUnder("in"), std::vector<std::string>{"a.png"});
}

TEST_F(BatchConverterTest, CopiesSourceTimesOnlyWhenAsked)
{
    Colour("in/colour.png");
    Grey("in/grey.png");
    const timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    for (int copy : {0, 1}) {
        SCOPED_TRACE(copy);
        // An access time older than the modification time: reading the
        // source moves it, so it must be taken before the read.
        for (const char* name : {"in/colour.png", "in/grey.png"})
            ASSERT_EQ(utimensat(AT_FDCWD, tree_.Path(name).c_str(), times, 0), 0);
        fs::remove_all(tree_.Path("out"));
        CurrentParams.SetValue(ParamIndex::CopyFileTimes, copy);
        BatchInputs in = Inputs("in", "out");
        in.colourMode = 1;
        in.skipColourImages = true;
        Recorder rec;
        EXPECT_EQ(Run(in, rec).converted, 2);
        for (const char* name : {"out/colour.png", "out/grey.jpg"}) {
            struct stat st;
            ASSERT_EQ(stat(tree_.Path(name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mtim.tv_sec == 1200000000 && st.st_mtim.tv_nsec == 500, copy == 1) << name;
            if (copy) {
                EXPECT_EQ(st.st_atim.tv_sec, 1000000000) << name;
            }
        }
    }
}

// A run enhances with the set its inputs were built with. The program-wide
// set changed after the inputs were built, and again while files are
// converted (the parameter bar stays live during a dialog's run), changes no
// output byte and no copied time, with one job or several, whether the
// inputs took the program-wide set by default or were built from a set.
TEST_F(BatchConverterTest, RunKeepsTheSetItWasGivenWhateverTheProgramWideSetDoes)
{
    constexpr int kPages = 5;
    const timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    for (int i = 0; i < kPages; ++i) {
        const std::string name = "in/p" + std::to_string(i) + ".bmp";
        Page(name, test::Random(64, 48, 40 + i));
        ASSERT_EQ(utimensat(AT_FDCWD, tree_.Path(name).c_str(), times, 0), 0);
    }
    // The set given: brighter, sharpened, halved by nearest pick, times
    // copied. The other set differs in every one of those.
    auto useGivenSet = [] {
        CurrentParams.Reset();
        CurrentParams.SetValue(ParamIndex::Brightness, 130);
        CurrentParams.SetValue(ParamIndex::Sharpen, 3);
        CurrentParams.SetValue(ParamIndex::Resize, 50);
        CurrentParams.SetValue(ParamIndex::ResizeType, 2);
        CurrentParams.SetValue(ParamIndex::CopyFileTimes, 1);
        CurrentParams.SetValue(ParamIndex::TargetFiles, 1);  // .bmp
        CurrentParams.SetValue(ParamIndex::GreyScale, 0);
    };
    auto useOtherSet = [](int variant) {
        CurrentParams.SetValue(ParamIndex::Brightness, 60 + variant);
        CurrentParams.SetValue(ParamIndex::Sharpen, variant % 2 ? 0 : 7);
        CurrentParams.SetValue(ParamIndex::Resize, 75);
        CurrentParams.SetValue(ParamIndex::ResizeType, variant % 2);
        CurrentParams.SetValue(ParamIndex::CopyFileTimes, 0);
    };
    auto outputs = [this](const std::string& folder) {
        std::map<std::string, std::string> bytes;
        for (const std::string& name : FilesUnder(folder))
            bytes[name] = ReadText(tree_.Path(folder + "/" + name));
        return bytes;
    };

    useGivenSet();
    Recorder reference;
    ASSERT_EQ(Run(Inputs("in", "ref", ".bmp"), reference).converted, kPages);
    const auto want = outputs("ref");
    ASSERT_EQ(want.size(), static_cast<size_t>(kPages));

    struct Case {
        int jobs;
        bool fromParams;  // BatchInputsFromParams, else the inputs' default
    };
    for (const Case c : {Case{1, false}, Case{1, true}, Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(std::to_string(c.jobs) + (c.fromParams ? " jobs, from the set" : " jobs, by default"));
        const std::string target = "out" + std::to_string(c.jobs) + (c.fromParams ? "p" : "d");
        useGivenSet();
        BatchInputs in = c.fromParams ? BatchInputsFromParams(CurrentParams, tree_.Path("in"), tree_.Path(target))
                                      : Inputs("in", target, ".bmp");
        in.jobs = c.jobs;
        useOtherSet(0);
        Recorder rec;
        int shown = 0;
        rec.callbacks.showCurrentFile = [&](const std::string&) { useOtherSet(++shown); };
        EXPECT_EQ(Run(in, rec).converted, kPages);
        EXPECT_GT(shown, 1);
        EXPECT_TRUE(outputs(target) == want);
        for (int i = 0; i < kPages; ++i) {
            struct stat st;
            ASSERT_EQ(stat(tree_.Path(target + "/p" + std::to_string(i) + ".bmp").c_str(), &st), 0);
            EXPECT_EQ(st.st_mtim.tv_sec, 1200000000) << i;
            EXPECT_EQ(st.st_mtim.tv_nsec, 500) << i;
        }
    }
}

// The JPEG 2000 writer's byte budget comes from the run's own set too, not
// from the program-wide set as it stands when the page is written.
TEST_F(BatchConverterTest, Jp2OutputsUseTheRatesOfTheRunsSet)
{
    Page("in/a.bmp", test::Random(96, 64, 5));
    auto run = [this](int givenRate, int laterRate, const std::string& target) {
        CurrentParams.Reset();
        CurrentParams.SetValue(ParamIndex::Jp2Rate, givenRate);
        BatchInputs in = BatchInputsFromParams(CurrentParams, tree_.Path("in"), tree_.Path(target));
        in.targetExtension = ".jp2";
        CurrentParams.SetValue(ParamIndex::Jp2Rate, laterRate);
        Recorder rec;
        const int converted = Run(in, rec).converted;
        CurrentParams.Reset();
        EXPECT_EQ(converted, 1);
        return ReadText(tree_.Path(target + "/a.jp2"));
    };
    const std::string small = run(20, 20, "small"), lossless = run(0, 0, "lossless");
    ASSERT_LT(small.size(), lossless.size());
    EXPECT_EQ(run(20, 0, "given20"), small);
    EXPECT_EQ(run(0, 20, "given0"), lossless);
}

TEST_F(BatchConverterTest, DpiIsClampedWithoutConversion)
{
    Colour("in/a.bmp");
    for (const auto& [given, written] : std::map<int, int>{{79, 96}, {1001, 1000}, {600, 600}}) {
        BatchInputs in = Inputs("in", "out", ".bmp");
        in.dpi = given;
        Recorder rec;
        ASSERT_EQ(Run(in, rec).converted, 1);
        // biXPelsPerMeter of the written file.
        const std::string bytes = ReadText(tree_.Path("out/a.bmp"));
        ASSERT_GE(bytes.size(), 42u);
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + 38;
        const int pels = b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24);
        EXPECT_EQ(pels, static_cast<int>(written * 39.37007874015748)) << given;
    }
}

TEST_F(BatchConverterTest, SelectionFromAnotherFolderGoesStraightIntoTheTarget)
{
    Colour("elsewhere/x.bmp");
    Colour("elsewhere/y.png", 2);
    Colour("in/z.bmp", 3);
    BatchInputs in = Inputs("in", "out");
    in.selection = std::vector<std::string>{tree_.Path("elsewhere/y.png"), tree_.Path("elsewhere/x.bmp")};
    Recorder rec;
    const BatchResult r = Run(in, rec);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.converted, 2);
    EXPECT_EQ(FilesUnder("out"), (std::vector<std::string>{"x.jpg", "y.jpg"}));
    EXPECT_EQ(rec.files, (std::vector<std::string>{tree_.Path("elsewhere/y.png"), tree_.Path("elsewhere/x.bmp")}));
}

}  // namespace
}  // namespace tintora

namespace tintora {
namespace {

constexpr const char* kSameFolderQuestion = "源文件夹与目标文件夹相同，源文件将被转换后的文件所覆盖。要继续吗？";

// Every file below the tree's root with its bytes (links as "<link>").
std::map<std::string, std::string> TreeBytes(const TempTree& tree)
{
    return test::Snapshot(tree.Root());
}

// Whenever the target is the folder of the sources, however either is
// written, the run asks first, and No leaves every source byte for byte as
// it was. "~/" stands for the tree's root; other texts are relative to it
// (the working folder), as typed.
TEST_F(BatchConverterTest, SameFolderIsAskedHoweverTheFolderIsWritten)
{
    Colour("in/a.jpg");
    Colour("in/b.bmp", 2);
    Colour("in/sub/c.jpg", 3);
    Colour("other/x.jpg", 4);
    tree_.Link("in", "link");
    const test::ScopedWorkingFolder here(tree_.Root());
    auto text = [this](const std::string& t) { return t.rfind("~/", 0) == 0 ? tree_.Path(t.substr(2)) : t; };

    struct Case {
        const char* name;
        const char* source;  // the source box; unused with a selection
        std::vector<std::string> selection;
        const char* target;
        const char* workingFolder;  // under the root
        bool asks;
    };
    const Case cases[] = {
        {"tree run", "~/in", {}, "~/in", "", true},
        {"tree run, relative source", "in", {}, "~/in", "", true},
        {"tree run, trailing slashes", "~/in/", {}, "~/in//", "", true},
        {"tree run, dot and dot-dot", "~/in", {}, "~/in/sub/.././", "", true},
        {"tree run, a link to the folder", "~/in", {}, "~/link", "", true},
        {"selection", "", {"~/in/a.jpg"}, "~/in", "", true},
        {"selection, relative", "", {"in/a.jpg"}, "in", "", true},
        {"selection with ./", "", {"~/in/./a.jpg"}, "~/in", "", true},
        {"selection, target with a trailing slash", "", {"~/in/a.jpg"}, "~/in/", "", true},
        {"selection, target with ..", "", {"~/in/a.jpg"}, "~/other/../in", "", true},
        {"selection through a link to the folder", "", {"~/link/a.jpg"}, "~/in", "", true},
        {"selection of a bare name", "", {"a.jpg"}, "~/in", "in", true},
        {"selection of a bare name, target .", "", {"a.jpg", "b.bmp"}, ".", "in", true},
        {"selection, a later file lives in the target", "", {"~/other/x.jpg", "~/in/a.jpg"}, "~/in", "", true},
        // Not the same folder: no question.
        {"selection from a subfolder into its parent", "", {"~/in/sub/c.jpg"}, "~/in", "", false},
        {"a folder of the same name elsewhere", "", {"~/in/a.jpg"}, "~/other/in", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree_.Path("log"));
        fs::remove_all(tree_.Path("other/in"));
        const auto before = TreeBytes(tree_);
        const test::ScopedWorkingFolder inside(tree_.Path(c.workingFolder));
        BatchInputs in = Inputs("", "");
        in.sourceFolder = text(c.source);
        in.targetFolder = text(c.target);
        if (!c.selection.empty()) {
            std::vector<std::string> chosen;
            for (const std::string& s : c.selection)
                chosen.push_back(text(s));
            in.selection = chosen;
        }
        Recorder no;
        no.answer = false;
        const BatchResult r = Run(in, no);
        if (c.asks) {
            EXPECT_EQ(no.questions, std::vector<std::string>{kSameFolderQuestion});
            EXPECT_EQ(r.outcome, BatchOutcome::Refused);
            const auto after = TreeBytes(tree_);
            EXPECT_TRUE(after == before) << test::SnapshotDiff(before, after);
        } else {
            EXPECT_TRUE(no.questions.empty() || no.questions.back() != kSameFolderQuestion);
            EXPECT_EQ(r.outcome, BatchOutcome::Finished);
        }
    }

    // Yes to the question converts the chosen file over itself.
    const std::string before = ReadText(tree_.Path("in/a.jpg"));
    BatchInputs in = Inputs("", "in");
    in.selection = std::vector<std::string>{tree_.Path("in/a.jpg")};
    Recorder yes;
    const BatchResult r = Run(in, yes);
    EXPECT_EQ(yes.questions, std::vector<std::string>{kSameFolderQuestion});
    EXPECT_EQ(r.converted, 1);
    EXPECT_NE(ReadText(tree_.Path("in/a.jpg")), before);
}

// A bind mount of the source folder is the same folder under another name.
TEST_F(BatchConverterTest, SameFolderThroughABindMountIsAsked)
{
    Colour("in/a.jpg");
    tree_.Folder("bind");
    const auto before = TreeBytes(tree_);
    const test::ChildOutcome outcome = test::RunInChild([&](test::ChildReport& rep) {
        if (const std::string why = test::EnterPrivateMounts(); !why.empty())
            return rep.Skip(why);
        if (::mount(tree_.Path("in").c_str(), tree_.Path("bind").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return rep.Skip(std::string("cannot bind-mount: ") + std::strerror(errno));
        for (bool selection : {false, true}) {
            BatchInputs in = Inputs("in", "bind");
            if (selection)
                in.selection = std::vector<std::string>{tree_.Path("bind/a.jpg")};
            Recorder no;
            no.answer = false;
            const BatchResult r = Run(in, no);
            const std::string label = selection ? "selection: " : "tree run: ";
            rep.Check(no.questions == std::vector<std::string>{kSameFolderQuestion}, label + "no question");
            rep.Check(r.outcome == BatchOutcome::Refused, label + "not refused");
        }
        test::Unmount(tree_.Path("bind"));
    });
    TINTORA_REPORT_CHILD(outcome);
    const auto after = TreeBytes(tree_);
    EXPECT_TRUE(after == before) << test::SnapshotDiff(before, after);
}

// Root converting someone else's folders: every file the batch replaces
// keeps its owner, group, mode and attributes, and the sources their bytes.
TEST_F(BatchConverterTest, ReplacedFilesKeepOwnerModeAndAttributes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file another owner";
    struct Case {
        const char* name;
        const char* source;    // the page, under the tree
        const char* target;    // the target folder
        const char* replaced;  // the file replaced, under the tree
        const char* ext;
        int mode;
        bool skipColour;
    };
    const Case cases[] = {
        {"an output of an earlier run", "in1/a.bmp", "out1", "out1/a.jpg", ".jpg", 0, false},
        {"a reduced-colour output", "in2/a.bmp", "out2", "out2/a.png", ".png", 3, false},
        {"a copied colour page", "in3/a.png", "out3", "out3/a.png", ".jpg", 1, true},
        {"the source itself in a same-folder run", "in4/a.jpg", "in4", "in4/a.jpg", ".jpg", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Colour(c.source);
        const bool sameFolder = std::string(c.source) == c.replaced;
        if (!sameFolder)
            tree_.File(c.replaced, "an old output");
        if (const std::string why = test::ForeignFile(tree_.Path(c.replaced), 0600); !why.empty())
            GTEST_SKIP() << why;
        const test::FileFacts source = test::FactsOf(tree_.Path(c.source));
        const test::FileFacts before = test::FactsOf(tree_.Path(c.replaced));
        const std::string dir = fs::path(c.source).parent_path().string();
        BatchInputs in = Inputs(dir, c.target, c.ext);
        in.colourMode = c.mode;
        in.skipColourImages = c.skipColour;
        Recorder rec;
        const BatchResult r = Run(in, rec);
        EXPECT_EQ(r.converted, 1);
        EXPECT_EQ(rec.questions.size(), sameFolder ? 1u : 0u);
        const test::FileFacts after = test::FactsOf(tree_.Path(c.replaced));
        EXPECT_NE(after.bytes, before.bytes);
        EXPECT_TRUE(after.SameOwnerModeAndAttributes(before))
            << "before: " << before.Describe() << "\nafter:  " << after.Describe();
        if (!sameFolder) {
            EXPECT_EQ(test::FactsOf(tree_.Path(c.source)).bytes, source.bytes);
        }
    }
}

// Something thrown after the page was read (running out of memory while
// preparing the output) is a failed write of the output, logged once; after
// the file was reported, nothing more is logged.
TEST_F(BatchConverterTest, FailureEscapingAfterTheReadIsAWriteFailure)
{
    Colour("in/a.bmp");
    // The progress reports of one file: the first follows the read, the last
    // follows the write; the run then fills the bar and resets it.
    Recorder plain;
    ASSERT_EQ(Run(Inputs("in", "out"), plain).converted, 1);
    const int fileReports = static_cast<int>(plain.positions.size()) - 2;
    ASSERT_GT(fileReports, 2);
    struct Case {
        const char* name;
        int throwAt;  // the progress report (0-based) that throws
        int converted;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"just after the read", 0, 0, {tree_.Path("out/a.jpg") + "\t写入失败"}},
        {"after the page was written", fileReports - 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree_.Path("out"));
        TheBatchLog().ClearLog();
        Recorder rec;
        int reports = 0;
        rec.callbacks.setProgress = [&](int p) {
            if (reports++ == c.throwAt)
                throw std::bad_alloc();
            rec.positions.push_back(p);
        };
        const BatchResult r = Run(Inputs("in", "out"), rec);
        EXPECT_GT(reports, c.throwAt);
        EXPECT_EQ(r.count, 1);
        EXPECT_EQ(r.converted, c.converted);
        EXPECT_EQ(fs::exists(tree_.Path("out/a.jpg")), c.converted == 1);
        EXPECT_EQ(LogLines(LogPath()), c.log);
        EXPECT_EQ(TheBatchLog().Count(), static_cast<int>(c.log.size()));
    }
}

// Paths of 4095 bytes or more cannot be held in the run's list: each is
// logged as failed in its place, so the log accounts for every file that the
// summary counts and does not convert, with any number of jobs.
TEST_F(BatchConverterTest, OverlongPathsAreLoggedAsFailures)
{
    // A folder deep enough that names in it make paths of 4095 and 4150 bytes
    // (the second is longer than any path the kernel takes whole).
    std::string folder = tree_.Path("in");
    while (folder.size() < 3850)
        folder += "/" + std::string(std::min<size_t>(200, 3900 - folder.size() - 1), 'd');
    // Both names must fit the 255-byte limit of a name.
    ASSERT_GE(folder.size(), 4150u - 1 - 255);
    fs::create_directories(folder);
    const std::string exact = folder + "/" + std::string(4095 - folder.size() - 1 - 4, 'e') + ".bmp";
    const std::string longer = folder + "/" + std::string(4150 - folder.size() - 1 - 4, 'f') + ".bmp";
    ASSERT_EQ(exact.size(), 4095u);
    ASSERT_EQ(longer.size(), 4150u);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    struct Cleanup {
        int fd;
        std::vector<std::string> names;
        ~Cleanup()
        {
            for (const std::string& n : names)
                ::unlinkat(fd, n.c_str(), 0);
            ::close(fd);
        }
    } cleanup{dirFd, {}};
    for (const std::string& path : {exact, longer}) {
        const std::string name = path.substr(folder.size() + 1);
        const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
        cleanup.names.push_back(name);
    }
    Colour("in/a.bmp");

    std::string firstLog;
    for (int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(tree_.Path("out"));
        BatchInputs in = Inputs("in", "out");
        in.jobs = jobs;
        Recorder rec;
        const BatchResult r = Run(in, rec);
        EXPECT_EQ(r.count, 3);
        EXPECT_EQ(r.converted, 1);
        std::vector<std::string> lines = LogLines(LogPath());
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{exact + "\t读取失败", longer + "\t读取失败"}));
        EXPECT_EQ(rec.questions, std::vector<std::string>{"3个文件需要转换，\n1个文件转换成功。\n您想看结果记录吗？"});
        EXPECT_EQ(rec.TopShown(), 4 * 16);
        if (jobs == 1)
            firstLog = ReadText(LogPath());
        else
            EXPECT_EQ(ReadText(LogPath()), firstLog);
    }
}

}  // namespace
}  // namespace tintora
