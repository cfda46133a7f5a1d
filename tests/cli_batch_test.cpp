/*
 * End-to-end tests of tintora-cli batch run as a child process. They cover the usage and refusal
 * texts with exit status 2, the conversion summary on stdout, exit status 1 with the log path when
 * a page fails, identical results for any --jobs count, an interrupt that ends with status 130,
 * JSON-lines output, the progress line drawn on a terminal, and --update finishing a run that was
 * killed. The fixture writes random pages or junk files into the scratch folder. Run puts "batch"
 * in front of the arguments and gives RunCli the folder "home", which is where Tintora_log.txt
 * appears. Outputs maps every regular file under a folder to its bytes so whole trees can be
 * compared. Tests that must signal the child or give it a terminal start the binary themselves
 * with posix_spawn.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "file_bytes.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "json_lines.h"
#include "scoped_state.h"
#include "temp_folder_test.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;
using test::CliResult;
using test::ReadText;

class CliBatch : public test::TempFolderTest {
protected:
    void SetUp() override
    {
        if (!fs::exists(test::CliPath()))
            GTEST_SKIP() << "tintora-cli is not built beside the tests";
    }

    // Writes a random w x h page drawn from seed, which gives a different page for each seed. The
    // file name's extension is passed as-is to SaveImageFile.
    void Page(const std::string& rel, int w = 24, int h = 16, uint32_t seed = 1) const
    {
        fs::create_directories(fs::path(Path(rel)).parent_path());
        CDibImage page = test::Random(w, h, seed);
        ASSERT_EQ(SaveImageFile(Path(rel), page, 0, 90, 300), 1);
    }
    // Ten bytes of text under a page extension: the file is picked up by name but cannot be
    // decoded as a page.
    void Junk(const std::string& rel) const
    {
        fs::create_directories(fs::path(Path(rel)).parent_path());
        std::ofstream(Path(rel), std::ios::binary) << "not a page";
    }

    CliResult Run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "batch");
        return test::RunCli(args, tree_.Root(), {}, Path("home"));
    }

    // Uses the error_code overloads, so a missing folder gives an empty map instead of throwing,
    // and the walk stops at the first error. Keys are paths relative to the folder, for example
    // "s/b.png".
    std::map<std::string, std::string> Outputs(const std::string& rel) const
    {
        std::map<std::string, std::string> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(Path(rel), ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file())
                out[fs::relative(it->path(), Path(rel)).string()] = ReadText(it->path());
        return out;
    }
};

// The help and the refusals name the dialog's own lists, which they are
// built from (here in English; the Chinese texts name the same lists).
TEST_F(CliBatch, UsageNamesTheDialogsChoices)
{
    // Makes the child print its English texts; the Chinese refusal strings are checked in other
    // tests.
    const test::ScopedEnv english("TINTORA_LANG", "en");
    // With no arguments at all, batch prints the usage and exits with 2.
    const CliResult usage = Run({});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(
        usage.err.find(
            "usage: tintora-cli batch SRC DST [--ext .jpg|.bmp|.png|.tif|.jp2|.webp|.avif|.jxl] [--pattern 0..10]\n"),
        std::string::npos)
        << usage.err;
    EXPECT_NE(usage.err.find("  --pattern: 0 all pages, 1 jpg, 2 gif, 3 ufo, 4 bmp, 5 png, 6 tif, 7 wmf/emf, 8 jp2, "
                             "9 webp, 10 avif/heif/jxl\n"),
              std::string::npos)
        << usage.err;
    const CliResult ext = Run({Path("in"), Path("out"), "--ext", ".gif"});
    EXPECT_NE(ext.err.find("--ext must be one of .jpg .bmp .png .tif .jp2 .webp .avif .jxl\n"), std::string::npos)
        << ext.err;
    // 11 is one past the last pattern index, 10.
    const CliResult pattern = Run({Path("in"), Path("out"), "--pattern", "11"});
    EXPECT_NE(pattern.err.find("--pattern needs an index 0..10\n"), std::string::npos) << pattern.err;
}

TEST_F(CliBatch, ConvertsATreeAndPrintsTheSummary)
{
    Page("in/a.bmp");
    Page("in/s/b.png", 24, 16, 2);
    // Both pages are counted, including the one in the subfolder s. Nothing goes to stderr because
    // stderr is not a terminal.
    const CliResult r = Run({Path("in"), Path("out"), "--ext", ".png", "--set", "Brightness=120"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2个文件需要转换，\n2个文件转换成功。\n");
    // Not a terminal: no progress bar.
    EXPECT_EQ(r.err, "");
    const auto out = Outputs("out");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out.count("a.png") && out.count("s/b.png"));

    // --subfolders 0 leaves out in/s, and --pattern 4 (bmp) keeps only a.bmp, so exactly 1 file is
    // converted.
    const CliResult flat = Run({Path("in"), Path("flat"), "--subfolders", "0", "--pattern", "4"});
    EXPECT_EQ(flat.status, 0);
    EXPECT_EQ(flat.out, "1个文件需要转换，\n1个文件转换成功。\n");
    EXPECT_EQ(Outputs("flat").size(), 1u);
}

// The last pattern takes the newer page formats by name (a page is still
// read by its content); "all pages" takes them too.
TEST_F(CliBatch, NewestPatternTakesAvifAndHeifPages)
{
    Page("in/a.avif");
    Page("in/b.png");
    // PNG content under a HEIF name: pattern 10 picks the file by its name, and reading it still
    // works because the page is decoded by its content.
    fs::rename(Path("in/b.png"), Path("in/b.heic"));
    Page("in/c.png");
    // Pattern 10 takes a.avif and b.heic but not c.png, so 2 files. Pattern 0 below takes all 3.
    const CliResult newest = Run({Path("in"), Path("newest"), "--ext", ".png", "--pattern", "10"});
    EXPECT_EQ(newest.status, 0) << newest.err;
    EXPECT_EQ(newest.out, "2个文件需要转换，\n2个文件转换成功。\n");
    const auto out = Outputs("newest");
    EXPECT_TRUE(out.count("a.png") && out.count("b.png"));
    const CliResult all = Run({Path("in"), Path("all"), "--ext", ".png", "--pattern", "0"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "3个文件需要转换，\n3个文件转换成功。\n");
}

TEST_F(CliBatch, RefusalsExitWithTwo)
{
    Page("in/a.bmp");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each case must be refused before anything is written. The cases are: the same folder without
    // --yes; GreyScale=3 without a .png output; pattern 5 (png) when only a.bmp exists; an --ext
    // that is not offered; a missing DST; and --jobs 0.
    const Case cases[] = {
        {{Path("in"), Path("in")}, "源文件夹与目标文件夹相同，源文件将被转换后的文件所覆盖。要继续吗？"},
        {{Path("in"), Path("out"), "--set", "GreyScale=3"}, "抱歉，减色后的图像只能保存为PNG格式，请重新选择。"},
        {{Path("in"), Path("out"), "--pattern", "5"}, "抱歉，在源文件夹下没有可供转换的文件。"},
        {{Path("in"), Path("out"), "--ext", ".gif"}, "--ext"},
        {{Path("in")}, "用法："},
        {{Path("in"), Path("out"), "--jobs", "0"}, "--jobs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // After all the refusals there is no output folder and no converted a.jpg beside the source,
    // which is where the default output would land.
    EXPECT_FALSE(fs::exists(Path("out")));
    EXPECT_FALSE(fs::exists(Path("in/a.jpg")));

    // --yes lets a same-folder run go ahead, and it writes a.jpg next to a.bmp.
    const CliResult yes = Run({Path("in"), Path("in"), "--yes"});
    EXPECT_EQ(yes.status, 0) << yes.err;
    EXPECT_TRUE(fs::exists(Path("in/a.jpg")));
}

// Converting into the sources' own folder is refused without --yes however
// the folders are written, for the tree and for chosen files alike, and the
// sources stay byte for byte as they were.
TEST_F(CliBatch, SameFolderIsRefusedWithoutYesHoweverItIsWritten)
{
    Page("in/a.jpg");
    Page("in/b.bmp", 24, 16, 2);
    fs::create_directories(Path("in/sub"));
    // The link's target is the relative "in", so it points at the scratch folder's "in" from the
    // link's own folder.
    fs::create_symlink("in", Path("link"));
    struct Case {
        std::vector<std::string> args;  // "~/" stands for the scratch folder
        const char* workingFolder;      // under the scratch folder
    };
    // Every case names the same folder in a different way: a trailing slash, "./", "sub/..", the
    // link on either side, a relative SRC resolved against the working folder, "." run from inside
    // "in", and a chosen file given by its absolute path through the other spelling.
    const Case cases[] = {
        {{"~/in", "~/in", "--ext", ".jpg"}, ""},
        {{"~/in", "~/in", "--ext", ".jpg", "--files", "a.jpg"}, ""},
        {{"~/in", "~/in/", "--files", "a.jpg"}, ""},
        {{"~/in/", "~/in", "--files", "./a.jpg"}, ""},
        {{"~/in", "~/in/sub/..", "--files", "a.jpg", "b.bmp"}, ""},
        {{"~/in", "~/link", "--files", "a.jpg"}, ""},
        {{"~/link", "~/in", "--files", "a.jpg"}, ""},
        {{"in", "~/in", "--files", "a.jpg"}, ""},
        {{".", ".", "--files", "a.jpg"}, "in"},
        {{"~/link", "~/in", "--files", "~/in/a.jpg"}, ""},
    };
    // A snapshot of the sources' bytes, compared after every refused case to prove nothing was
    // touched.
    const auto before = Outputs("in");
    for (const Case& c : cases) {
        std::vector<std::string> args{"batch"};
        std::string shown;
        for (const std::string& a : c.args) {
            // "~/" is replaced by the scratch path for the real argument, while shown keeps the
            // spelled form for the trace.
            args.push_back(a.rfind("~/", 0) == 0 ? Path(a.substr(2)) : a);
            shown += " " + a;
        }
        SCOPED_TRACE(shown);
        // This case's working folder is used, so relative spellings such as "in" and "." are
        // resolved against it.
        const CliResult r = test::RunCli(args, tree_.Root(), Path(c.workingFolder), Path("home"));
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.err.find("源文件夹与目标文件夹相同，源文件将被转换后的文件所覆盖。要继续吗？"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Outputs("in") == before);
    }

    const CliResult yes = Run({Path("in"), Path("in"), "--files", "a.jpg", "--yes"});
    EXPECT_EQ(yes.status, 0) << yes.err;
    // With --yes the chosen file is overwritten by its converted bytes, which differ from the
    // original.
    EXPECT_NE(ReadText(Path("in/a.jpg")), before.at("a.jpg"));
}

TEST_F(CliBatch, FailuresExitWithOneAndPrintTheLogPath)
{
    Page("in/a.bmp");
    Junk("in/b.bmp");
    // One page converts and the junk file fails, so the summary reads 2 then 1, the log path is
    // printed, and the status is 1.
    const CliResult r = Run({Path("in"), Path("out")});
    EXPECT_EQ(r.status, 1);
    const std::string log = Path("home/Tintora_log.txt");
    EXPECT_EQ(r.out, "2个文件需要转换，\n1个文件转换成功。\n您想看结果记录吗？\n" + log + "\n");
    EXPECT_TRUE(fs::exists(log));
}

TEST_F(CliBatch, JobsGiveTheSameResultAsOneJob)
{
    for (int i = 0; i < 6; ++i)
        Page("in/p" + std::to_string(i) + ".bmp", 40, 30, 10 + i);
    Junk("in/bad.png");
    Page("in/s/q.png", 40, 30, 20);
    Page("in/s/q.bmp", 40, 30, 21);
    Junk("in/s/t/bad.jpg");
    Page("in/s/t/r.bmp", 40, 30, 22);
    // Each run starts from an empty "out" and places a regular file at out/s/t, so the folder for
    // in/s/t's outputs cannot be created. The run returns the status, stdout, the output tree and
    // the log text.
    auto run = [&](const char* jobs) {
        fs::remove_all(Path("out"));
        std::ofstream(Path("blocker")) << "x";
        fs::create_directories(Path("out/s"));
        fs::copy_file(Path("blocker"), Path("out/s/t"));  // s/t's outputs cannot be written
        CliResult r = Run({Path("in"), Path("out"), "--jobs", jobs, "--set", "Sharpen=4", "--copy-times"});
        return std::make_tuple(r.status, r.out, Outputs("out"), ReadText(Path("home/Tintora_log.txt")));
    };
    const auto one = run("1");
    EXPECT_EQ(std::get<0>(one), 1);
    // The 8 files are p0..p5.jpg, a single s/q.jpg (q.png and q.bmp both map to that name), and
    // the blocker file s/t. bad.png and everything under s/t fail.
    EXPECT_EQ(std::get<2>(one).size(), 8u);  // six pages, one q.jpg, the blocker
    const auto two = run("2");
    // Two jobs must match one job exactly, including the stdout text and the log's contents, so
    // neither may depend on which worker finishes first.
    EXPECT_EQ(std::get<0>(two), std::get<0>(one));
    EXPECT_EQ(std::get<1>(two), std::get<1>(one));
    EXPECT_TRUE(std::get<2>(two) == std::get<2>(one));
    EXPECT_EQ(std::get<3>(two), std::get<3>(one));
}

TEST_F(CliBatch, InterruptStopsLikeTheStopButton)
{
    // Spawned here with this process's environment: the summary read below is the Chinese one.
    const test::ScopedEnv chinese("TINTORA_LANG", "zh");
    // Forty large pages with heavy settings keep the run going long enough to interrupt it partway
    // through.
    for (int i = 0; i < 40; ++i)
        Page("in/p" + std::to_string(100 + i) + ".bmp", 900, 1200, i + 1);
    for (const char* sig : {"INT", "TERM"}) {
        SCOPED_TRACE(sig);
        fs::remove_all(Path("out"));
        // The binary is started directly instead of through RunCli, so this test has the pid to
        // signal.
        std::vector<std::string> all = {test::CliPath().string(),
                                        "batch",
                                        Path("in"),
                                        Path("out"),
                                        "--jobs",
                                        "1",
                                        "--set",
                                        "Sharpen=9",
                                        "--set",
                                        "Resize=150"};
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string outPath = Path("stdout");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // stdout goes to a file that is read after the exit; stderr is thrown away.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Interrupt once the first page is written (the scan order is the file system's).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Names starting with '.' are ignored, so a file that is still being written does not
        // count. The loop polls every 2 ms for up to 60 s.
        auto anyWritten = [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(Path("out"), ec))
                if (e.path().filename().string()[0] != '.')
                    return true;
            return false;
        };
        while (!anyWritten() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The first letter tells "INT" from "TERM"; both signals must end the run the same way.
        kill(pid, sig[0] == 'I' ? SIGINT : SIGTERM);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        ASSERT_TRUE(WIFEXITED(wstatus));
        // Both signals give exit status 130. The summary shows the stop message, and every file
        // left behind is a whole JPEG with no temporary file remaining.
        EXPECT_EQ(WEXITSTATUS(wstatus), 130);
        const std::string out = ReadText(outPath);
        EXPECT_NE(out.find("40个文件需要转换，\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\n您选择了中途停止。\n"), std::string::npos) << out;
        const auto written = Outputs("out");
        EXPECT_GE(written.size(), 1u);
        EXPECT_LT(written.size(), 40u);
        for (const auto& [name, bytes] : written) {
            EXPECT_NE(name[0], '.') << "temporary file left: " << name;
            CDibImage page;
            int grey = 0;
            // The bytes are decoded as JPEG from memory, so a partly written file would fail here.
            EXPECT_EQ(DecodeImageBuffer(FORMAT_JPEG, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), page,
                                        grey),
                      1)
                << name;
        }
    }
}

TEST_F(CliBatch, JsonGivesOneValidObjectPerFileAndASummary)
{
    Page("in/a.bmp");
    // A name JSON must escape: quote, backslash, line break, tab.
    const std::string odd = "in/q\"uo\\te\nline\t.bmp";
    Page(odd, 24, 16, 2);
    Junk("in/bad.png");
    Page("in/s/cut.jpg", 64, 64, 3);
    const std::string cut = Path("in/s/cut.jpg");
    // Cutting the JPEG to two thirds of its size makes it only partly readable. It is expected as
    // "incomplete", with both a dst and a reason.
    ASSERT_EQ(::truncate(cut.c_str(), static_cast<off_t>(fs::file_size(cut) * 2 / 3)), 0);

    struct Want {
        std::string status, dst;
        bool reason;
    };
    // For each source: the expected status, the dst (empty where the JSON value is null), and
    // whether a reason string is present.
    const std::map<std::string, Want> first = {
        {Path("in/a.bmp"), {"ok", Path("out/a.jpg"), false}},
        {Path(odd), {"ok", Path("out/q\"uo\\te\nline\t.jpg"), false}},
        {Path("in/bad.png"), {"failed", "", true}},
        {cut, {"incomplete", Path("out/s/cut.jpg"), true}},
    };
    // Every line but the last must be a file object with exactly the four keys src, dst, status
    // and reason. The last line is the summary, and its counts are joined as "key=value " in a
    // fixed order, ending with a space.
    auto check = [&](const CliResult& r, const std::map<std::string, Want>& want, const std::string& counts) {
        // Not a terminal: no progress line, only JSON on stdout.
        EXPECT_EQ(r.err, "");
        const std::vector<test::JsonObject> lines = test::JsonLines(r.out);
        ASSERT_EQ(lines.size(), want.size() + 1) << r.out;
        std::map<std::string, Want> got;
        // i + 1 < size stops before the last line, which is the summary.
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            const test::JsonObject& o = lines[i];
            ASSERT_EQ(o.size(), 4u) << r.out;
            ASSERT_EQ(o.at("src").kind, test::JsonValue::String);
            const test::JsonValue& dst = o.at("dst");
            const test::JsonValue& reason = o.at("reason");
            got[o.at("src").text] = {o.at("status").text, dst.kind == test::JsonValue::Null ? "" : dst.text,
                                     reason.kind == test::JsonValue::String};
        }
        for (const auto& [src, w] : want) {
            ASSERT_TRUE(got.count(src)) << src;
            EXPECT_EQ(got[src].status, w.status) << src;
            EXPECT_EQ(got[src].dst, w.dst) << src;
            EXPECT_EQ(got[src].reason, w.reason) << src;
        }
        const test::JsonObject& summary = lines.back();
        std::string line;
        for (const char* key : {"count", "ok", "skipped", "incomplete", "failed"})
            line += std::string(key) + "=" + summary.at(key).text + " ";
        EXPECT_EQ(line, counts);
        // The summary marker and outcome are compared through the parsed value's text.
        EXPECT_EQ(summary.at("summary").text, "true");
        EXPECT_EQ(summary.at("outcome").text, "finished");
        EXPECT_EQ(summary.at("log").kind, test::JsonValue::String);
    };
    const CliResult r = Run({Path("in"), Path("out"), "--json"});
    EXPECT_EQ(r.status, 1);
    check(r, first, "count=4 ok=2 skipped=0 incomplete=1 failed=1 ");

    // Again with --update: what was written is up to date.
    std::map<std::string, Want> second = first;
    // On the second run, every source that was written before is skipped with no reason. bad.png
    // still fails, so the status stays 1 and incomplete drops to 0.
    for (auto& [src, w] : second)
        if (w.status != "failed")
            w = {"skipped", w.dst, false};
    const CliResult again = Run({Path("in"), Path("out"), "--json", "--update"});
    EXPECT_EQ(again.status, 1);
    check(again, second, "count=4 ok=0 skipped=3 incomplete=0 failed=1 ");
}

TEST_F(CliBatch, ProgressLineOnATerminalOnlyAndClearedAtTheEnd)
{
    const test::ScopedEnv chinese("TINTORA_LANG", "zh");
    // Names longer than the terminal is wide.
    const std::string longName = "第一卷_" + std::string(80, 'x') + "_end";
    for (int i = 0; i < 3; ++i)
        Page("in/" + longName + std::to_string(i) + ".bmp", 24, 16, i + 1);
    // stderr on a terminal (a pseudo-terminal) 60 columns wide, stdout on a file.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    winsize size{};
    size.ws_col = 60;
    size.ws_row = 24;
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
    const std::string slave = ::ptsname(master);
    std::vector<std::string> all = {test::CliPath().string(), "batch", Path("in"), Path("out"), "--jobs", "1"};
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = Path("stdout");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Only stderr is put on the terminal. O_NOCTTY keeps the child from taking it as its
    // controlling terminal.
    posix_spawn_file_actions_addopen(&actions, 2, slave.c_str(), O_RDWR | O_NOCTTY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int wstatus = 0;
    std::string shown;
    char buffer[4096];
    // Read while it runs: a full terminal buffer would hold the program up.
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                shown.append(buffer, static_cast<size_t>(n));
        }
        if (waitpid(pid, &wstatus, WNOHANG) == pid)
            break;
    }
    // Reads whatever the child wrote just before it exited.
    for (pollfd p{master, POLLIN, 0}; ::poll(&p, 1, 50) > 0 && (p.revents & POLLIN);) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        shown.append(buffer, static_cast<size_t>(n));
    }
    ::close(master);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    // Files done of all, the rate and the time left; then the line is cleared.
    EXPECT_NE(shown.find("3/3 个文件  "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" 页/秒  剩余 "), std::string::npos) << shown;
    ASSERT_GE(shown.size(), 4u);
    // The output must end with a carriage return and an erase-to-end-of-line, which leave the
    // terminal line blank.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;
    // Every drawing fits the width, the name shortened in its middle.
    size_t drawings = 0;
    // Each drawing runs from a '\r' to the next ESC[K. A '\r' followed directly by ESC[K is the
    // clearing step and is skipped.
    for (size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at + 1)) {
        const size_t end = shown.find("\033[K", at);
        if (end == std::string::npos || end == at + 1)
            continue;
        const std::string line = shown.substr(at + 1, end - at - 1);
        size_t columns = 0;
        for (const char c : line)
            columns += static_cast<unsigned char>(c) < 0x80 ? 1 : static_cast<unsigned char>(c) >= 0xC0 ? 2 : 0;
        EXPECT_LT(columns, 60u) << line;
        // The marker bytes show that the name was shortened, and "end" shows that the name's tail
        // was kept.
        EXPECT_NE(line.find("\xE2\x80\xA6"), std::string::npos) << line;
        EXPECT_NE(line.find("end"), std::string::npos) << line;
        ++drawings;
    }
    EXPECT_GE(drawings, 1u);
    // The summary on stdout is untouched by it.
    EXPECT_EQ(ReadText(outPath), "3个文件需要转换，\n3个文件转换成功。\n");
}

TEST_F(CliBatch, UpdateAfterAKilledRunConvertsExactlyTheRest)
{
    const test::ScopedEnv chinese("TINTORA_LANG", "zh");
    // 24 large pages converted with 2 jobs and --update. The first run is killed, and a second run
    // must finish the rest.
    constexpr int kPages = 24;
    for (int i = 0; i < kPages; ++i)
        Page("in/p" + std::to_string(100 + i) + ".bmp", 700, 900, i + 1);
    std::vector<std::string> all = {
        test::CliPath().string(), "batch", Path("in"), Path("out"), "--jobs", "2", "--set", "Sharpen=9", "--update"};
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Whole outputs only; a file being written has a hidden name until done.
    auto finished = [&] {
        std::map<std::string, ino_t> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Path("out"), ec)) {
            const std::string name = e.path().filename().string();
            struct stat st;
            if (name[0] != '.' && ::stat(e.path().c_str(), &st) == 0)
                names[name] = st.st_ino;
        }
        return names;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Waits for at least 3 finished pages, then sends SIGKILL, which gives the run no chance to
    // clean up.
    while (finished().size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(pid, SIGKILL);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ASSERT_TRUE(WIFSIGNALED(wstatus));
    const std::map<std::string, ino_t> done = finished();
    const int kept = static_cast<int>(done.size());
    ASSERT_GE(kept, 3);
    // If every page was already done, the run ended on its own and the resume case would not be
    // tested.
    ASSERT_LT(kept, kPages) << "the run ended before it was killed";
    for (const auto& [name, ino] : done) {
        CDibImage page;
        int grey = 0;
        EXPECT_EQ(LoadImageFile(Path("out/" + name), page, grey), 1) << name;
    }

    // The rerun must skip exactly the kept pages and convert the rest, for example 3 kept gives 21
    // converted and 3 skipped.
    const CliResult again = Run({Path("in"), Path("out"), "--jobs", "2", "--set", "Sharpen=9", "--update"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, std::to_string(kPages) + "个文件需要转换，\n" + std::to_string(kPages - kept) +
                             "个文件转换成功。\n" + std::to_string(kept) + "个文件已是最新，跳过。\n");
    const std::map<std::string, ino_t> after = finished();
    EXPECT_EQ(after.size(), size_t{kPages});
    // What the killed run finished was left as it was.
    for (const auto& [name, ino] : done)
        EXPECT_EQ(after.at(name), ino) << name;
}

}  // namespace
}  // namespace tintora
