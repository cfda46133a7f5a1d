// Whatever goes wrong while writing, no user data is lost and no partial
// output is left: a full disk (a tiny tmpfs, or a file-size limit), a
// read-only target, a target folder that vanishes, and batch runs killed at
// random moments. Each case checks that the call reports the failure, that a
// file it would have replaced is byte for byte as before, and that no new
// file, final or temporary, is left behind.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_converter.h"
#include "batch/batch_log.h"
#include "batch/dpi_tool.h"
#include "cli_runner.h"
#include "file_facts.h"
#include "formats/format_registry.h"
#include "formats/safe_file.h"
#include "image/dib_image.h"
#include "params/named_sets.h"
#include "params/param_block.h"
#include "scoped_state.h"
#include "temp_folder_test.h"
#include "test_pages.h"
#include "write_failure_env.h"

extern char** environ;

namespace tintora {
namespace {

namespace fs = std::filesystem;
using test::ChildOutcome;
using test::ChildReport;
using test::ReadText;
using test::Snapshot;
using test::SnapshotDiff;
using test::WriteWhole;

using Tree = std::map<std::string, std::string>;

// Each full-disk case mounts a fresh tmpfs of 1 << 20 = 1048576 bytes, which FillUp then fills in
// 64 KiB chunks; a small size keeps the filling quick.
constexpr size_t kTmpfsBytes = size_t{1} << 20;
// Name of the file FillUp grows to take the free space. Tree checks skip it as a known entry, and
// the log case deletes it to make room again.
constexpr const char* kFiller = "filler";

// ---- the page writers ----

struct PageWriter {
    // Used only in labels and failure messages.
    const char* name;
    // The extension of the target path; entries whose lambdas are otherwise identical differ only
    // here, so it is what picks the format.
    const char* ext;
    // Returns 1 when the page was saved and 0 when it was not, as every check below expects.
    int (*save)(const std::string& path, CDibImage& page);
};

// ReferencePages walks this array in order, so reference[i] always belongs to kWriters[i].
const PageWriter kWriters[] = {
    {"bmp colour", ".bmp", [](const std::string& p, CDibImage& page) { return SaveImageFile(p, page, 0, 75, 300); }},
    {"bmp grey", ".bmp", [](const std::string& p, CDibImage& page) { return SaveImageFile(p, page, 1, 75, 300); }},
    {"png colour", ".png", [](const std::string& p, CDibImage& page) { return SaveImageFile(p, page, 0, 75, 300); }},
    {"png grey", ".png", [](const std::string& p, CDibImage& page) { return SaveImageFile(p, page, 1, 75, 300); }},
    {"tif colour", ".tif", [](const std::string& p, CDibImage& page) { return SaveImageFile(p, page, 0, 75, 300); }},
    {"tif grey", ".tif", [](const std::string& p, CDibImage& page) { return SaveImageFile(p, page, 1, 75, 300); }},
    {"jpg colour", ".jpg", [](const std::string& p, CDibImage& page) { return SaveImageFile(p, page, 0, 90, 300); }},
    {"jp2 colour", ".jp2", [](const std::string& p, CDibImage& page) { return SaveImageFile(p, page, 0, 75, 300); }},
    {"reduced png", ".png",
     [](const std::string& p, CDibImage& page) { return ReduceColoursAndSave(page, 0, 8, 256, p, 300); }},
    {"reduced bmp", ".bmp",
     [](const std::string& p, CDibImage& page) { return ReduceColoursAndSave(page, 0, 4, 16, p, 300); }},
    {"reduced tif", ".tif",
     [](const std::string& p, CDibImage& page) { return ReduceColoursAndSave(page, 1, 8, 256, p, 300); }},
};

// Noise does not compress, so every writer produces tens of kilobytes.
CDibImage NoisePage()
{
    // The fixed seed 77 makes every call yield the same page, so each writer's output size
    // measured once by ReferencePages holds for later calls.
    return test::Random(200, 150, 77);
}

// What stands at the target before a failing write, when anything does.
const std::string kOldBytes = [] {
    // Built once: 300 lines of "old page N", 10 × 11 + 90 × 12 + 200 × 13 = 3790 bytes, compared
    // byte for byte after each failing write.
    std::string s;
    for (int i = 0; i < 300; ++i)
        s += "old page " + std::to_string(i) + "\n";
    return s;
}();

// Formats permission bits as at least three octal digits for messages, e.g. 0644 gives "644" and
// 0444 gives "444".
std::string Octal(unsigned mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "%03o", mode);
    return text;
}

// ---- the batch log ----

std::string LogLine(const std::string& path, int code)
{
    // The exact bytes one failure adds to the batch log: path, tab, the message for `code` and
    // CRLF, all in UTF-16LE. A whole log is the FF FE byte order mark followed by such lines.
    return Utf8ToUtf16Le(path + "\t" + MessageText(code) + "\r\n");
}

bool LogMentions(const std::string& logBytes, const std::string& name)
{
    // Searches for the path followed by a tab, so a failed file is found without knowing its
    // message, and the tab keeps a path from matching a longer one that starts with it.
    return logBytes.find(Utf8ToUtf16Le(name + "\t")) != std::string::npos;
}

// What a batch run showed and logged.
struct BatchRecord {
    // The converter's own tally: how many sources it counted, how many it converted and how the
    // run ended.
    BatchResult result;
    std::vector<std::string> texts;  // messages and questions
    // TheBatchLog().Count() read right after the run; CheckBatchOutcome compares it with the
    // failures the result reports.
    int logged = 0;
};

// ---- the fixture ----

class WriteFailure : public test::TempFolderTest {
protected:
    // The bytes each writer produces for NoisePage().
    std::vector<std::string> ReferencePages()
    {
        std::vector<std::string> out;
        // Written in an ordinary folder with room to spare, so each size is what the writer needs
        // when nothing fails.
        const std::string dir = tree_.Folder("reference_pages");
        for (const PageWriter& w : kWriters) {
            CDibImage page = NoisePage();
            const std::string path = dir + "/page" + w.ext;
            // EXPECT, not ASSERT: gtest's ASSERT cannot be used in a function returning a value,
            // and the vector must keep one entry per writer.
            EXPECT_EQ(w.save(path, page), 1) << w.name;
            out.push_back(ReadText(path));
            // Removed so each writer starts with no file at its path.
            fs::remove(path);
        }
        return out;
    }

    // A small tree of pages for the batch cases and the DPI tool.
    void MakeSources(const std::string& rel, int w = 120, int h = 90) const
    {
        // Six pages over three levels (top, sub, sub/deeper), which is why batch checks expect a
        // count of 6 and the CLI reference holds eight entries.
        const std::string dir = Path(rel);
        fs::create_directories(dir + "/sub/deeper");
        struct Item {
            const char* name;
            int grey;
        } items[] = {{"a.bmp", 0}, {"b.png", 1}, {"sub/c.tif", 0}, {"sub/d.jpg", 0}, {"sub/deeper/e.bmp", 1},
                     {"f.png", 0}};
        // Colour pages take seeds 5, 6, 7 and 8 in item order, so the tree is identical on every
        // call.
        uint32_t seed = 5;
        for (const Item& item : items) {
            CDibImage page = item.grey ? test::Uniform(w, h, 90, 90, 90) : test::Random(w, h, seed++);
            // Grey pages get a ramp (x / 3 * 5 + y * 3) & 0xFF, equal in all three bytes of a
            // pixel, so the page is grey but not flat: pixel 2 of row 1 is 2 * 5 + 3 = 13.
            if (item.grey)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < 3 * w; ++x)
                        page.Row(y)[x] = static_cast<uint8_t>((x / 3 * 5 + y * 3) & 0xFF);
            // ASSERT in this void helper returns from MakeSources only; the test is marked failed
            // but the caller keeps running.
            ASSERT_EQ(SaveImageFile(dir + "/" + item.name, page, item.grey, 90, 200), 1) << item.name;
        }
    }

    static BatchInputs Inputs(const std::string& src, const std::string& dst, const std::string& ext, int jobs,
                              bool skipColour)
    {
        // One place that fills BatchInputs, so the batch cases differ only in folders, extension,
        // job count and whether colour pages are skipped.
        BatchInputs in;
        in.sourceFolder = src;
        in.targetFolder = dst;
        in.patterns = kBatchSourcePatterns[0];
        in.targetExtension = ext;
        in.colourMode = 2;
        in.jobs = jobs;
        in.skipColourImages = skipColour;
        return in;
    }

    static BatchRecord RunBatchQuietly(const BatchInputs& in, const BatchCallbacks& base = {})
    {
        BatchRecord rec;
        BatchCallbacks cb = base;
        // Every question is declined and recorded, so a run never waits for an answer. The last
        // text is the summary message, which the read-only case inspects.
        cb.askYesNo = [&rec](const std::string& q) {
            rec.texts.push_back(q);
            return false;
        };
        cb.message = [&rec](const std::string& m) { rec.texts.push_back(m); };
        BatchConverter converter;
        rec.result = converter.RunBatch(in, cb);
        // Counts every line logged since the caller last cleared the log, so callers clear it
        // first when only this run's lines matter.
        rec.logged = TheBatchLog().Count();
        return rec;
    }

    const test::ScopedParams params_;
    // tree_ belongs to the base class and is built before this member, so its log folder exists
    // when the path is formed.
    const test::ScopedBatchLog log_{tree_.Folder("log") + "/Tintora_log.txt"};
};

// Checks one batch run against its uninterrupted reference: every output is
// either the reference's bytes (converted) or what stood there before
// (failed); the counts and the log agree; nothing else appeared.
void CheckBatchOutcome(ChildReport& rep, const std::string& label, const Tree& before, const Tree& after,
                       const Tree& reference, const std::string& prefix, const BatchRecord& rec)
{
    // Counts files that now hold the reference bytes and did not already hold them before the run.
    int converted = 0;
    for (const auto& [rel, bytes] : after) {
        // The filler and folders are not outputs and need no check here.
        if (rel == kFiller || bytes == "<dir>")
            continue;
        // Strips the prefix ("out/") so the name matches the reference snapshot, which was taken
        // of the output folder itself.
        const auto ref = reference.find(rel.substr(prefix.size()));
        // A file outside the prefix, or with a name the reference lacks, such as a temporary file,
        // is reported here.
        const bool isOutput = rel.compare(0, prefix.size(), prefix) == 0 && ref != reference.end();
        if (!rep.Check(isOutput, label + ": unexpected file " + rel))
            continue;
        const auto old = before.find(rel);
        // Converted: reference bytes now, and either new or different from before; a file that
        // already held those bytes counts as kept.
        if (bytes == ref->second && (old == before.end() || old->second != bytes))
            ++converted;
        else
            rep.Check(old != before.end() && old->second == bytes, label + ": damaged or partial output " + rel);
    }
    // Nothing that existed may disappear, including the filler and the read-only older outputs.
    for (const auto& [rel, bytes] : before)
        rep.Check(after.count(rel) == 1, label + ": lost " + rel);
    // The converted count the run reports must equal the files it actually wrote.
    rep.Check(rec.result.converted == converted, label + ": " + std::to_string(rec.result.converted) +
                                                     " reported converted, " + std::to_string(converted) + " written");
    // Each page that did not convert needs exactly one log line: six counted and two converted
    // means four lines.
    rep.Check(rec.result.count - rec.result.converted == rec.logged,
              label + ": " + std::to_string(rec.result.count - rec.result.converted) + " failures, " +
                  std::to_string(rec.logged) + " log lines");
}

}  // namespace

// ---- the temporary file itself ----

// A process killed while writing leaves no file behind, new or replacing.
TEST_F(WriteFailure, KilledWriterLeavesNoTemporaryFile)
{
    const std::string dir = tree_.Folder("killed");
    // With named temporary files a kill before Commit leaves the hidden file, so the strict tree
    // check only holds where unnamed ones work.
    if (!test::UnnamedFilesWork(dir))
        GTEST_SKIP() << "the file system of " << dir << " refuses unnamed files; named ones may be left by a kill";
    // An existing file, so the loop covers replacing old.png as well as creating new.png.
    ASSERT_TRUE(WriteWhole(dir + "/old.png", kOldBytes));
    const Tree before = Snapshot(dir);
    for (const char* name : {"old.png", "new.png"}) {
        // The writer runs in a child that kills itself with SIGKILL, so no destructor, atexit
        // handler or Commit gets to run.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SafeFileWriter writer;
            // Data goes through both Write and the FILE* from Stream() before the kill.
            if (writer.Open(dir + "/" + name) && writer.Write("partial", 7) && writer.Stream())
                std::fputs(" bytes", writer.Stream());
            ::raise(SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Confirms the child really died of SIGKILL, so the snapshot below checks what a kill
        // leaves.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << name;
        const Tree after = Snapshot(dir);
        EXPECT_TRUE(before == after) << name << ":" << SnapshotDiff(before, after);
    }
}

// Without /proc an unnamed file could never get a name, so the writer falls
// back to a hidden named file, with the same results.
TEST_F(WriteFailure, NamedTemporaryFileWhereUnnamedOnesAreUnavailable)
{
    const std::string dir = tree_.Folder("noproc");
    // Runs in a child because it mounts over /proc, which must not reach the test process.
    const ChildOutcome outcome = test::RunInChild([&](ChildReport& rep) {
        if (const std::string why = test::EnterPrivateMounts(); !why.empty())
            return rep.Skip(why);
        // An empty 4096-byte tmpfs on /proc hides /proc/self/fd, so UnnamedFilesWork-style naming
        // is impossible and the writer has to use a named temporary file.
        if (const std::string why = test::MountTmpfs("/proc", 4096); !why.empty())
            return rep.Skip(why);
        ::umask(027);
        // First a new file, then a replaced one; each pass removes the target at its end.
        for (bool replace : {false, true}) {
            const std::string label = replace ? "replacing" : "new file";
            const std::string target = dir + "/page.png";
            test::FileFacts before;
            if (replace) {
                rep.Check(WriteWhole(target, kOldBytes), label + ": setup");
                ::chmod(target.c_str(), 0604);
                // Root replaces another user's file: it stays theirs.
                if (::geteuid() == 0) {
                    const std::string why = test::ForeignFile(target, 0604);
                    if (!why.empty())
                        rep.Note(why);
                }
                before = test::FactsOf(target);
            }
            SafeFileWriter writer;
            if (!rep.Check(writer.Open(target), label + ": open"))
                continue;
            // The named temporary file sits beside the target under a hidden name starting with
            // ".page.png.".
            rep.Check(fs::path(writer.TempPath()).parent_path() == dir &&
                          fs::path(writer.TempPath()).filename().string().rfind(".page.png.", 0) == 0,
                      label + ": temporary file " + writer.TempPath());
            rep.Check(writer.Write("new", 3), label + ": write");
            // Before Commit the target must still hold its old bytes; for a new file the expected
            // text is empty.
            rep.Check(ReadText(target) == (replace ? kOldBytes : std::string()), label + ": target touched early");
            rep.Check(writer.Commit(), label + ": commit");
            rep.Check(ReadText(target) == "new", label + ": contents");
            struct stat st {};
            // With umask 027 a new file is expected at 0640, which is what the mask leaves of
            // 0666; a replaced file keeps its 0604.
            rep.Check(::stat(target.c_str(), &st) == 0 && (st.st_mode & 0777) == (replace ? 0604u : 0640u),
                      label + ": mode " + Octal(st.st_mode & 0777));
            if (replace) {
                const test::FileFacts after = test::FactsOf(target);
                rep.Check(after.SameOwnerModeAndAttributes(before),
                          label + ": before " + before.Describe() + ", after " + after.Describe());
            }
            const Tree after = Snapshot(dir);
            // Only the target may remain; the diff against a one-entry tree names any leftover
            // temporary file.
            rep.Check(after.size() == 1, label + ": left" + SnapshotDiff({{"page.png", "new"}}, after));
            fs::remove(target);
        }
    });
    TINTORA_REPORT_CHILD(outcome);
}

// ---- links and what a replaced file keeps ----

// Every page writer saves through a symbolic link into the file it names
// (the link stays), and the replaced file keeps its owner, group, mode and
// attributes; root gives the files another owner first.
TEST_F(WriteFailure, PageWritersSaveThroughLinksAndKeepTheReplacedFilesFacts)
{
    const std::string real = tree_.Folder("real");
    const std::string links = tree_.Folder("links");
    // Root can hand the file to another owner, so the check also covers keeping a foreign owner
    // across a replace.
    const bool root = ::geteuid() == 0;
    for (const PageWriter& w : kWriters) {
        SCOPED_TRACE(w.name);
        const std::string file = real + "/page" + w.ext;
        const std::string link = links + "/page" + w.ext;
        ASSERT_TRUE(WriteWhole(file, kOldBytes));
        ::chmod(file.c_str(), 0640);
        if (root) {
            if (const std::string why = test::ForeignFile(file, 0600); !why.empty())
                GTEST_SKIP() << why;
        }
        // A relative link from links/ into ../real/; saving through it must write the file it
        // names rather than replace the link.
        fs::create_symlink("../real/page" + std::string(w.ext), link);
        const test::FileFacts before = test::FactsOf(file);
        CDibImage page = NoisePage();
        ASSERT_EQ(w.save(link, page), 1);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link).string(), "../real/page" + std::string(w.ext));
        const test::FileFacts after = test::FactsOf(file);
        // The real file's bytes changed, so the save followed the link.
        EXPECT_NE(after.bytes, kOldBytes);
        EXPECT_TRUE(after.SameOwnerModeAndAttributes(before))
            << "before: " << before.Describe() << "\nafter:  " << after.Describe();
        CDibImage back;
        int grey = 0;
        EXPECT_EQ(LoadImageFile(file, back, grey), 1);
        // Reloading shows the bytes written through the link form a complete image of the same
        // width.
        EXPECT_EQ(back.Width(), page.Width());
        // Nothing else in either folder.
        EXPECT_EQ(Snapshot(real).size(), 1u);
        EXPECT_EQ(Snapshot(links).size(), 1u);
        // Both removed so the next writer starts fresh and each folder again holds one entry at
        // the size checks.
        fs::remove(file);
        fs::remove(link);
    }
}

// ---- a full disk ----

TEST_F(WriteFailure, PageWritersLeaveNothingBehindOnAFullDisk)
{
    // Sizes measured outside the child, where there is room, decide how much space each case
    // leaves.
    const std::vector<std::string> reference = ReferencePages();
    const std::string mnt = tree_.Folder("mnt");
    const ChildOutcome outcome = test::RunInChild([&](ChildReport& rep) {
        if (const std::string why = test::EnterPrivateMounts(); !why.empty())
            return rep.Skip(why);
        for (size_t i = 0; i < std::size(kWriters); ++i) {
            const PageWriter& w = kWriters[i];
            const size_t need = reference[i].size();
            // Free space from none to one byte short of the output, so every case must fail; a
            // 50000-byte page gets 0, 4096, 25000 and 49999 bytes (FillUp rounds down to whole
            // blocks).
            for (size_t freeBytes : {size_t{0}, size_t{4096}, need / 2, need - 1}) {
                for (bool replace : {false, true}) {
                    const std::string label = std::string(w.name) + ", " + std::to_string(freeBytes) + " bytes free" +
                                              (replace ? ", replacing" : ", new file");
                    // A fresh tmpfs per case, so leftovers of one case cannot affect the next;
                    // Unmount at the end detaches it.
                    if (const std::string why = test::MountTmpfs(mnt, kTmpfsBytes); !why.empty())
                        return rep.Skip(why);
                    const std::string target = mnt + "/page" + w.ext;
                    // The old file is written before filling, so its bytes are part of the full
                    // disk and must survive the failed save.
                    if (replace)
                        rep.Check(WriteWhole(target, kOldBytes), label + ": setup");
                    rep.Check(test::FillUp(mnt, kFiller, freeBytes), label + ": cannot fill the disk");
                    // Includes the filler; after a failed save the tree must equal this exactly.
                    const Tree before = Snapshot(mnt);
                    CDibImage page = NoisePage();
                    rep.Check(w.save(target, page) == 0, label + ": reported success");
                    const Tree after = Snapshot(mnt);
                    rep.Check(before == after, label + ":" + SnapshotDiff(before, after));
                    test::Unmount(mnt);
                }
            }
        }
    });
    TINTORA_REPORT_CHILD(outcome);
}

TEST_F(WriteFailure, PageWritersLeaveNothingBehindAtTheFileSizeLimit)
{
    const std::vector<std::string> reference = ReferencePages();
    const std::string dir = tree_.Folder("limited");
    // The limit is set only in a child, so the test process never runs with it or with SIGXFSZ
    // ignored.
    const ChildOutcome outcome = test::RunInChild([&](ChildReport& rep) {
        for (size_t i = 0; i < std::size(kWriters); ++i) {
            const PageWriter& w = kWriters[i];
            const size_t need = reference[i].size();
            // Limits 0 and 1 stop the first block of output; the larger ones leave room for only
            // part of it.
            for (size_t limit : {size_t{0}, size_t{1}, size_t{4096}, need / 2, need - 1}) {
                for (bool replace : {false, true}) {
                    const std::string label = std::string(w.name) + ", limit " + std::to_string(limit) +
                                              (replace ? ", replacing" : ", new file");
                    const std::string target = dir + "/page" + w.ext;
                    if (replace)
                        rep.Check(WriteWhole(target, kOldBytes), label + ": setup");
                    const Tree before = Snapshot(dir);
                    CDibImage page = NoisePage();
                    const rlim_t old = test::LimitFileSize(limit);
                    const int written = w.save(target, page);
                    // Restored right after the save, so the next case's setup write of kOldBytes
                    // (3790 bytes) is not cut short.
                    test::LimitFileSize(old);
                    rep.Check(written == 0, label + ": reported success");
                    const Tree after = Snapshot(dir);
                    rep.Check(before == after, label + ":" + SnapshotDiff(before, after));
                    // Removed so the next case starts from no file or from freshly written old
                    // bytes.
                    fs::remove(target);
                }
            }
        }
    });
    TINTORA_REPORT_CHILD(outcome);
}

TEST_F(WriteFailure, DpiToolPatchesCompletelyOrNotAtAll)
{
    MakeSources("dpi_src", 200, 150);
    const Tree original = Snapshot(Path("dpi_src"));
    // The reference: the same files patched with room to spare.
    fs::copy(Path("dpi_src"), Path("dpi_ref"), fs::copy_options::recursive);
    DpiToolInputs in;
    in.folder = Path("dpi_ref");
    in.targetDpi = 600;
    DpiToolCallbacks quiet;
    quiet.ask = [](const std::string&) { return false; };
    // With questions declined and room to spare nothing may be logged; the tree this leaves is
    // what a complete patch looks like.
    ASSERT_EQ(RunDpiTool(in, quiet).logged, 0);
    const Tree patched = Snapshot(Path("dpi_ref"));
    // The largest source sets the free-space and limit cases below.
    size_t largest = 0;
    for (const auto& [rel, bytes] : original)
        largest = std::max(largest, bytes.size());

    const std::string mnt = tree_.Folder("mnt");
    // Read before the fork; the children log to the same path, which `check` reads back.
    const std::string logPath = TheBatchLog().Path();
    // Each file ends up patched and unlogged, or as it was and logged.
    auto check = [&](ChildReport& rep, const std::string& label, const std::string& dir) {
        const Tree after = Snapshot(dir);
        const std::string log = ReadText(logPath);
        for (const auto& [rel, bytes] : original) {
            const auto it = after.find(rel);
            if (!rep.Check(it != after.end(), label + ": lost " + rel))
                continue;
            // A file counts as failed when the log mentions its full path under the folder being
            // patched.
            const bool logged = LogMentions(log, dir + "/" + rel);
            if (logged)
                rep.Check(it->second == bytes, label + ": " + rel + " failed but changed");
            else
                rep.Check(it->second == patched.at(rel), label + ": " + rel + " not patched, not logged");
        }
        // Only the sources and the filler may exist; any file a failed patch left behind is
        // reported.
        for (const auto& [rel, bytes] : after)
            rep.Check(rel == kFiller || original.count(rel), label + ": unexpected file " + rel);
    };
    const ChildOutcome outcome = test::RunInChild([&](ChildReport& rep) {
        // Changes only the child's copy of `in`, since fork gives the child its own memory; the
        // parent's still names dpi_ref.
        in.folder = mnt;
        if (const std::string why = test::EnterPrivateMounts(); !why.empty())
            return rep.Skip(why);
        // From no room to 8192 bytes beyond the largest file, so some cases can patch some files
        // and not others.
        for (size_t freeBytes : {size_t{0}, size_t{4096}, largest / 2, largest, largest + 8192}) {
            const std::string label = std::to_string(freeBytes) + " bytes free";
            if (const std::string why = test::MountTmpfs(mnt, kTmpfsBytes); !why.empty())
                return rep.Skip(why);
            // The sources go onto the fresh tmpfs before filling, so only the patch writes meet
            // the full disk.
            fs::copy(Path("dpi_src"), mnt, fs::copy_options::recursive);
            rep.Check(test::FillUp(mnt, kFiller, freeBytes), label + ": cannot fill the disk");
            // The result is not needed: `check` decides per file from the tree and the log.
            RunDpiTool(in, quiet);
            check(rep, label, mnt);
            test::Unmount(mnt);
        }
    });
    TINTORA_REPORT_CHILD(outcome);

    // A second child, without namespaces, for the file-size limit on an ordinary folder.
    const ChildOutcome limited = test::RunInChild([&](ChildReport& rep) {
        in.folder = Path("dpi_limited");
        for (size_t limit : {size_t{4096}, largest / 2, largest - 1, largest}) {
            const std::string label = "limit " + std::to_string(limit);
            // Each limit starts from a fresh copy of the unpatched sources.
            fs::remove_all(in.folder);
            fs::copy(Path("dpi_src"), in.folder, fs::copy_options::recursive);
            const rlim_t old = test::LimitFileSize(limit);
            RunDpiTool(in, quiet);
            test::LimitFileSize(old);
            check(rep, label, in.folder);
        }
    });
    TINTORA_REPORT_CHILD(limited);
}

TEST_F(WriteFailure, BatchRunsOnAFullDiskKeepOldOutputsAndCountTheFailures)
{
    MakeSources("src");
    const std::string src = Path("src");
    const Tree sources = Snapshot(src);
    struct Setup {
        const char* ext;
        int jobs;
        bool skipColour;
    };
    // Mixes extensions, one or two jobs, and skipping colour pages.
    const Setup setups[] = {{".png", 1, false}, {".tif", 2, false}, {".jpg", 1, true}, {".bmp", 2, false}};
    std::vector<Tree> references;
    std::vector<size_t> totals;
    for (const Setup& s : setups) {
        const std::string ref = Path(std::string("ref") + s.ext);
        const BatchRecord rec = RunBatchQuietly(Inputs(src, ref, s.ext, s.jobs, s.skipColour));
        // Even the run that skips colour pages converts all six, so every reference holds six
        // outputs.
        ASSERT_EQ(rec.result.converted, 6) << s.ext;
        references.push_back(Snapshot(ref));
        // Total output bytes, folders not counted; a third and two thirds of it set the partial
        // cases.
        size_t total = 0;
        for (const auto& [rel, bytes] : references.back())
            total += bytes == "<dir>" ? 0 : bytes.size();
        totals.push_back(total);
    }
    const std::string mnt = tree_.Folder("mnt");
    const ChildOutcome outcome = test::RunInChild([&](ChildReport& rep) {
        if (const std::string why = test::EnterPrivateMounts(); !why.empty())
            return rep.Skip(why);
        for (size_t k = 0; k < std::size(setups); ++k) {
            const Setup& s = setups[k];
            // e.g. 90000 output bytes give cases of 0, 4096, 30000 and 60000 free.
            for (size_t freeBytes : {size_t{0}, size_t{4096}, totals[k] / 3, totals[k] * 2 / 3}) {
                const std::string label = std::string(s.ext) + " jobs " + std::to_string(s.jobs) + ", " +
                                          std::to_string(freeBytes) + " bytes free";
                if (const std::string why = test::MountTmpfs(mnt, kTmpfsBytes); !why.empty())
                    return rep.Skip(why);
                // Every other output already exists, from an earlier run.
                fs::create_directories(mnt + "/out");
                // Every second reference file in name order (the 1st, 3rd and 5th) gets an older
                // read-only version, so the run must both create and replace.
                int n = 0;
                for (const auto& [rel, bytes] : references[k]) {
                    if (bytes == "<dir>") {
                        fs::create_directories(mnt + "/out/" + rel);
                    } else if (n++ % 2 == 0) {
                        // Read-only: a failed write must not change even that.
                        const std::string path = mnt + "/out/" + rel;
                        // Mode 0444: the run must leave even a read-only file untouched when its
                        // replacement fails.
                        rep.Check(WriteWhole(path, "an older output of " + rel) && ::chmod(path.c_str(), 0444) == 0,
                                  label + ": setup");
                    }
                }
                rep.Check(test::FillUp(mnt, kFiller, freeBytes), label + ": cannot fill the disk");
                const Tree before = Snapshot(mnt);
                // Cleared so rec.logged counts only this run's lines.
                TheBatchLog().ClearLog();
                const BatchRecord rec = RunBatchQuietly(Inputs(src, mnt + "/out", s.ext, s.jobs, s.skipColour));
                const Tree after = Snapshot(mnt);
                // A full disk must not stop the run: all six sources are counted and the run ends
                // normally.
                rep.Check(rec.result.outcome == BatchOutcome::Finished && rec.result.count == 6,
                          label + ": the run did not finish");
                // With 0 free bytes at least one page must fail.
                rep.Check(rec.result.converted < 6 || freeBytes > 0, label + ": nothing failed on a full disk");
                CheckBatchOutcome(rep, label, before, after, references[k], "out/", rec);
                for (const auto& [rel, bytes] : before) {
                    struct stat st {};
                    const auto it = after.find(rel);
                    // Skips entries outside out/, folders, and files that vanished, which
                    // CheckBatchOutcome already reports.
                    if (rel.rfind("out/", 0) != 0 || bytes == "<dir>" || it == after.end() ||
                        ::stat((mnt + "/" + rel).c_str(), &st) != 0)
                        continue;
                    // Kept: still read-only. Replaced: writable for its owner.
                    rep.Check((st.st_mode & 0777) == (it->second == bytes ? 0444u : 0644u),
                              label + ": mode of " + rel + " is " + Octal(st.st_mode & 0777));
                }
                // The sources live outside the tmpfs and must never be written.
                rep.Check(Snapshot(src) == sources, label + ": sources changed");
                test::Unmount(mnt);
            }
        }
    });
    TINTORA_REPORT_CHILD(outcome);
}

TEST_F(WriteFailure, NamedSetFileSurvivesAFullDisk)
{
    const std::string mnt = tree_.Folder("mnt");
    const ChildOutcome outcome = test::RunInChild([&](ChildReport& rep) {
        if (const std::string why = test::EnterPrivateMounts(); !why.empty())
            return rep.Skip(why);
        ::setenv("TINTORA_HOME", mnt.c_str(), 1);
        // TINTORA_HOME points at the mount, and the set file is expected there.
        const std::string ini = mnt + "/Tintora.ini";
        for (size_t freeBytes : {size_t{0}, size_t{4096}}) {
            const std::string label = std::to_string(freeBytes) + " bytes free";
            if (const std::string why = test::MountTmpfs(mnt, kTmpfsBytes); !why.empty())
                return rep.Skip(why);
            // Enough sets that the file spans several blocks.
            CParaBlock params;
            for (int i = 0; i < 40; ++i)
                rep.Check(SaveNamedSet("set " + std::to_string(i), params), label + ": setup");
            // Over 3 × 4096 = 12288 bytes, more than the at most 4096 free bytes a case leaves.
            rep.Check(fs::file_size(ini) > 3 * 4096, label + ": the file is too small for the case");
            rep.Check(test::FillUp(mnt, kFiller, freeBytes), label + ": cannot fill the disk");
            const Tree before = Snapshot(mnt);
            std::string reason;
            rep.Check(!SaveNamedSet("one more set", params, &reason), label + ": adding a set reported success");
            rep.Check(!reason.empty(), label + ": no reason given");
            // Deleting must fail too and leave the file whole.
            rep.Check(!DeleteNamedSet("set 3"), label + ": deleting a set reported success");
            const Tree after = Snapshot(mnt);
            rep.Check(before == after, label + ":" + SnapshotDiff(before, after));
            test::Unmount(mnt);
        }
    });
    TINTORA_REPORT_CHILD(outcome);

    const ChildOutcome limited = test::RunInChild([&](ChildReport& rep) {
        // An ordinary folder under the test tree; only the limit makes writing fail.
        const std::string home = tree_.Folder("home");
        ::setenv("TINTORA_HOME", home.c_str(), 1);
        CParaBlock params;
        for (int i = 0; i < 10; ++i)
            rep.Check(SaveNamedSet("set " + std::to_string(i), params), "setup");
        const size_t size = fs::file_size(home + "/Tintora.ini");
        // Taken once: every limit's failed save must leave this same tree, so nothing may build up
        // across cases.
        const Tree before = Snapshot(home);
        // Limits of nothing, half the file and exactly its size; adding a set is expected to need
        // more than `size` bytes, so all three must refuse it.
        for (size_t limit : {size_t{0}, size / 2, size}) {
            const rlim_t old = test::LimitFileSize(limit);
            const bool saved = SaveNamedSet("one more set", params);
            test::LimitFileSize(old);
            rep.Check(!saved, "limit " + std::to_string(limit) + ": adding a set reported success");
            const Tree after = Snapshot(home);
            rep.Check(before == after, "limit " + std::to_string(limit) + ":" + SnapshotDiff(before, after));
        }
    });
    TINTORA_REPORT_CHILD(limited);
}

// The log keeps whole lines only: a line that does not fit is taken back, and
// a log whose first line failed does not exist.
TEST_F(WriteFailure, BatchLogKeepsWholeLinesWhenTheDiskFills)
{
    auto fillLog = [](ChildReport& rep, const std::string& label, const std::string& logPath,
                      const std::function<void()>& makeRoom) {
        // Each case points the log at its own path and starts from no lines.
        TheBatchLog().SetPath(logPath);
        TheBatchLog().ClearLog();
        std::string expected;
        int accepted = 0;
        // At most 2000 lines; the loop stops at the first refused line, long before that on a
        // small disk or limit.
        for (int i = 0; i < 2000; ++i) {
            const std::string path = "/pages/volume 1/page " + std::to_string(i) + ".png";
            if (!TheBatchLog().LogFailure(path, kWriteFailed))
                break;
            expected += LogLine(path, kWriteFailed);
            ++accepted;
        }
        rep.Check(accepted < 2000, label + ": the log never filled the disk");
        rep.Check(TheBatchLog().Count() == accepted, label + ": the count includes failed lines");
        if (accepted == 0)
            rep.Check(!fs::exists(logPath), label + ": a log without lines was left");
        else
            rep.Check(ReadText(logPath) == "\xFF\xFE" + expected, label + ": the log holds a partial line");
        // With room again, logging goes on after the last whole line.
        makeRoom();
        const std::string next = "/pages/after the disk was freed.png";
        // After room returns a new line must follow the last whole line directly.
        rep.Check(TheBatchLog().LogFailure(next, kReadFailed), label + ": no line with room again");
        expected += LogLine(next, kReadFailed);
        rep.Check(ReadText(logPath) == "\xFF\xFE" + expected, label + ": the log after freeing space");
        TheBatchLog().ClearLog();
    };

    const std::string mnt = tree_.Folder("mnt");
    const ChildOutcome outcome = test::RunInChild([&](ChildReport& rep) {
        if (const std::string why = test::EnterPrivateMounts(); !why.empty())
            return rep.Skip(why);
        for (size_t freeBytes : {size_t{0}, size_t{4096}, size_t{8192}}) {
            if (const std::string why = test::MountTmpfs(mnt, kTmpfsBytes); !why.empty())
                return rep.Skip(why);
            rep.Check(test::FillUp(mnt, kFiller, freeBytes), "cannot fill the disk");
            // The settings folder is not created by the test, so logging must make it on the full
            // disk as well.
            fillLog(rep, std::to_string(freeBytes) + " bytes free", mnt + "/settings/Tintora_log.txt",
                    [&] { fs::remove(mnt + "/" + kFiller); });
            test::Unmount(mnt);
        }
    });
    TINTORA_REPORT_CHILD(outcome);

    const ChildOutcome limited = test::RunInChild([&](ChildReport& rep) {
        // The BOM and every line are an even number of bytes, so odd limits (1, 4097) can never
        // end on a whole UTF-16 unit.
        for (rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{1000}, rlim_t{4097}}) {
            const rlim_t old = test::LimitFileSize(limit);
            // Making room means restoring the previous limit.
            fillLog(rep, "limit " + std::to_string(limit), Path("log/limited.txt"),
                    [old] { test::LimitFileSize(old); });
        }
    });
    TINTORA_REPORT_CHILD(limited);
}

// ---- a read-only target ----

TEST_F(WriteFailure, ReadOnlyTargetsChangeNothingAndReportEveryFailure)
{
    MakeSources("src");
    const std::string src = Path("src");
    const Tree sources = Snapshot(src);
    const std::string ro = tree_.Folder("ro");
    // Old pages for every writer, the DPI tool's files, an old batch output,
    // the named sets.
    for (const PageWriter& w : kWriters)
        ASSERT_TRUE(WriteWhole(ro + "/old" + w.ext, kOldBytes));
    fs::copy(src, ro + "/dpi", fs::copy_options::recursive);
    fs::create_directories(ro + "/out");
    ASSERT_TRUE(WriteWhole(ro + "/out/a.png", "an older output"));
    {
        // Sets TINTORA_HOME only for this block, so the set file is made in ro while it is still
        // writable.
        const test::ScopedEnv home("TINTORA_HOME", ro.c_str());
        ASSERT_TRUE(SaveNamedSet("kept", CParaBlock()));
    }
    // A log holding only the byte order mark, so the log case has an existing file it must fail to
    // extend.
    ASSERT_TRUE(WriteWhole(ro + "/Tintora_log.txt", "\xFF\xFE"));

    const ChildOutcome outcome = test::RunInChild([&](ChildReport& rep) {
        const std::string why = test::EnterPrivateMounts();
        // A read-only bind mount when namespaces work; otherwise `how` already holds the reason
        // they do not.
        std::string how = why.empty() ? test::BindReadOnly(ro) : why;
        if (!how.empty()) {
            if (::geteuid() == 0)
                return rep.Skip(how);  // permission bits do not stop root
            // Without namespaces: take every write permission away instead.
            for (const auto& e : fs::recursive_directory_iterator(ro))
                fs::permissions(e.path(), fs::perms::all, fs::perm_options::remove);
            // The second walk sets exact modes: r-x for the owner on folders, r-- on files.
            for (const auto& e : fs::recursive_directory_iterator(ro))
                if (e.is_directory())
                    fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
                else
                    fs::permissions(e.path(), fs::perms::owner_read, fs::perm_options::replace);
            // ro itself is changed last, after both walks have listed its entries.
            fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        }
        const Tree before = Snapshot(ro);
        for (const PageWriter& w : kWriters) {
            // Each writer both replaces an old page and creates a new one.
            for (const char* name : {"old", "new"}) {
                CDibImage page = NoisePage();
                rep.Check(w.save(ro + "/" + name + w.ext, page) == 0,
                          std::string(w.name) + " " + name + ": reported success");
            }
        }

        DpiToolInputs dpi;
        dpi.folder = ro + "/dpi";
        dpi.targetDpi = 600;
        DpiToolCallbacks quiet;
        quiet.ask = [](const std::string&) { return false; };
        // All six files must fail and every one be logged.
        rep.Check(RunDpiTool(dpi, quiet).logged == 6, "the DPI tool did not log every file");

        for (int jobs : {1, 2}) {
            TheBatchLog().ClearLog();
            const BatchRecord rec = RunBatchQuietly(Inputs(src, ro + "/out", ".png", jobs, false));
            rep.Check(rec.result.count == 6 && rec.result.converted == 0 && rec.logged == 6,
                      "batch jobs " + std::to_string(jobs) + ": " + std::to_string(rec.result.converted) +
                          " converted, " + std::to_string(rec.logged) + " logged");
            // The summary is the last text and must begin with the counts 6 to convert and 0
            // converted.
            rep.Check(!rec.texts.empty() && rec.texts.back().find("6个文件需要转换，\n0个文件转换成功。") == 0,
                      "batch jobs " + std::to_string(jobs) + ": the summary does not count the failures");
        }

        ::setenv("TINTORA_HOME", ro.c_str(), 1);
        rep.Check(!SaveNamedSet("another", CParaBlock()), "saving a named set reported success");
        rep.Check(!DeleteNamedSet("kept"), "deleting a named set reported success");

        TheBatchLog().ClearLog();
        // Points the log at the existing file in ro; appending must fail and the line not be
        // counted.
        TheBatchLog().SetPath(ro + "/Tintora_log.txt");
        rep.Check(!TheBatchLog().LogFailure("/x.png", kWriteFailed), "a log line was reported written");
        rep.Check(TheBatchLog().Count() == 0, "a failed log line was counted");

        const Tree after = Snapshot(ro);
        // Nothing under ro may change: pages, DPI files, old output, set file or log.
        rep.Check(before == after, "changed:" + SnapshotDiff(before, after));
        rep.Check(Snapshot(src) == sources, "sources changed");
    });
    TINTORA_REPORT_CHILD(outcome);
}

// ---- a target folder that vanishes ----

TEST_F(WriteFailure, VanishedTargetFoldersFailCleanly)
{
    // Between Open and Commit, with and without a file to replace.
    for (bool replace : {false, true}) {
        const std::string dir = tree_.Folder("gone");
        if (replace) {
            ASSERT_TRUE(WriteWhole(dir + "/page.png", kOldBytes));
        }
        SafeFileWriter writer;
        ASSERT_TRUE(writer.Open(dir + "/page.png"));
        ASSERT_TRUE(writer.Write("new bytes", 9));
        // Removing the folder between Write and Commit leaves nowhere to put the result.
        fs::remove_all(dir);
        std::string reason;
        EXPECT_FALSE(writer.Commit(&reason)) << replace;
        EXPECT_FALSE(reason.empty());
        // Commit must not recreate the folder to finish its work.
        EXPECT_FALSE(fs::exists(dir)) << "the folder came back";
    }
    // Before a page is saved.
    for (const PageWriter& w : kWriters) {
        CDibImage page = NoisePage();
        // gone was removed by the last pass, so every save meets a missing folder and must fail
        // without making it.
        EXPECT_EQ(w.save(Path("gone/page") + w.ext, page), 0) << w.name;
        EXPECT_FALSE(fs::exists(Path("gone"))) << w.name;
    }

    MakeSources("src");
    const std::string src = Path("src");
    const Tree sources = Snapshot(src);
    const BatchRecord refRec = RunBatchQuietly(Inputs(src, Path("ref"), ".png", 1, false));
    ASSERT_EQ(refRec.result.converted, 6);
    const Tree reference = Snapshot(Path("ref"));
    const std::string dst = Path("dst");

    // One file at a time: the folder goes just before each page is saved.
    {
        BatchCallbacks cb;
        cb.setStatus = [&](const std::string& text) {
            if (text == "存盘")
                fs::remove_all(dst);
        };
        TheBatchLog().ClearLog();
        const BatchRecord rec = RunBatchQuietly(Inputs(src, dst, ".png", 1, false), cb);
        EXPECT_EQ(rec.result.outcome, BatchOutcome::Finished);
        EXPECT_EQ(rec.result.count, 6);
        // Every page loses its folder right before saving, so none converts and all six are
        // logged.
        EXPECT_EQ(rec.result.converted, 0);
        EXPECT_EQ(rec.logged, 6);
        EXPECT_FALSE(fs::exists(dst));
        EXPECT_TRUE(Snapshot(src) == sources);
    }
    // Several at once: the folder goes whenever a file is counted, while
    // others are being written.
    for (int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        BatchCallbacks cb;
        cb.showCurrentFile = [&](const std::string& path) {
            // A worker may be filling the folder meanwhile: what is left
            // then goes the next time.
            std::error_code ec;
            if (!path.empty())
                fs::remove_all(dst, ec);
        };
        TheBatchLog().ClearLog();
        const BatchRecord rec = RunBatchQuietly(Inputs(src, dst, ".png", jobs, false), cb);
        EXPECT_EQ(rec.result.outcome, BatchOutcome::Finished);
        // With a worker racing the removal the split varies, so only failures matching log lines
        // is fixed, and any file left must be a complete reference output.
        EXPECT_EQ(rec.result.count - rec.result.converted, rec.logged);
        for (const auto& [rel, bytes] : Snapshot(dst)) {
            const auto it = reference.find(rel);
            EXPECT_TRUE(it != reference.end() && it->second == bytes) << "partial or unexpected " << rel;
        }
        EXPECT_TRUE(Snapshot(src) == sources);
        fs::remove_all(dst);
    }

    // The DPI tool: the folder of the file about to be patched goes.
    fs::copy(src, Path("dpi"), fs::copy_options::recursive);
    DpiToolInputs in;
    in.folder = Path("dpi");
    DpiToolCallbacks cb;
    cb.ask = [](const std::string&) { return false; };
    int removed = 0;
    cb.currentFile = [&](const std::string& path) {
        // Only sub/deeper/e.bmp lies in a folder named deeper, and fs::exists stops a second
        // removal, so exactly one file is lost and logged.
        if (!path.empty() && fs::path(path).parent_path().filename() == "deeper" && fs::exists(path)) {
            fs::remove_all(fs::path(path).parent_path());
            ++removed;
        }
    };
    const DpiRunResult r = RunDpiTool(in, cb);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(r.logged, 1);
}

// ---- batch runs killed at random moments ----

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Fewer runs under AddressSanitizer, which GCC announces through __SANITIZE_ADDRESS__ and Clang
// through __has_feature.
constexpr int kDefaultInterruptRuns = 40;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kDefaultInterruptRuns = 40;
#else
constexpr int kDefaultInterruptRuns = 200;
#endif
#else
constexpr int kDefaultInterruptRuns = 200;
#endif

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    // Unset or empty falls back; atoi gives 0 for text that is no number, so
    // TINTORA_WFAIL_RUNS=abc means 0 runs.
    return v && *v ? std::atoi(v) : fallback;
}

pid_t SpawnCli(const std::vector<std::string>& args, const std::string& home)
{
    const test::CliCommand command(args, home);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input, output and error go to /dev/null, so the CLI never reads from the terminal
    // and its output does not mix with the test's.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = command.Spawn(&actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit codes as a shell reports them: the exit status, or 128 plus the signal, e.g. 137 for
    // SIGKILL (9) and 130 for SIGINT (2).
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether `pid` holds a file below `folder` open (an output being written).
bool HoldsFileBelow(pid_t pid, const std::string& folder)
{
    // Each entry there is a link to whatever that descriptor refers to.
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(fdDir.c_str());
    if (!d)
        return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        char target[4096];
        // readlinkat adds no terminating NUL, so the length n bounds the string.
        const ssize_t n = ::readlinkat(::dirfd(d), e->d_name, target, sizeof target - 1);
        // The trailing slash keeps "dst" from matching "dst2".
        if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind(folder + "/", 0) == 0)
            found = true;
    }
    ::closedir(d);
    return found;
}

}  // namespace

TEST_F(WriteFailure, InterruptedBatchRunsLeaveOnlyCompleteFiles)
{
    std::error_code ec;
    // The CLI must sit beside the test binary, located through /proc/self/exe.
    if (!fs::exists(fs::read_symlink("/proc/self/exe", ec).parent_path() / "tintora-cli"))
        GTEST_SKIP() << "tintora-cli is not built beside the tests";
    MakeSources("src", 160, 120);
    const std::string src = Path("src");
    const Tree sources = Snapshot(src);
    const std::string home = tree_.Folder("home");
    const std::string dst = Path("dst");
    const char* exts[] = {".png", ".tif"};
    Tree reference[2];
    // Reference durations bound the random delay, so kills land anywhere from the start to about
    // the end of a normal run.
    double referenceMs[2] = {};
    for (int k = 0; k < 2; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        const pid_t pid =
            SpawnCli({"batch", src, Path(std::string("ref") + exts[k]), "--ext", exts[k], "--jobs", "1"}, home);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(Wait(pid), 0) << exts[k];
        referenceMs[k] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        reference[k] = Snapshot(Path(std::string("ref") + exts[k]));
        ASSERT_EQ(reference[k].size(), 8u) << exts[k];  // six pages, two folders
    }

    // Where temporary files must have names, a kill can leave one; a Stop never.
    const bool unnamed = test::UnnamedFilesWork(tree_.Root());
    // Run count and seed can be overridden; the trace shows the seed, so a failing sequence can be
    // replayed.
    const int runs = EnvInt("TINTORA_WFAIL_RUNS", kDefaultInterruptRuns);
    const unsigned seed = static_cast<unsigned>(EnvInt("TINTORA_WFAIL_SEED", 20261214));
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TINTORA_WFAIL_SEED), runs " + std::to_string(runs));
    std::mt19937 rng(seed);
    int midWrite = 0, finished = 0, partialLeftovers = 0, completeLeftovers = 0;
    std::map<int, int> statuses;
    // Run i takes its case from its bits: bit 0 the extension, bit 1 the jobs, bit 2 the signal,
    // bit 3 prefilling; run 13 (1101) is .tif, 1 job, SIGKILL, prefilled.
    for (int i = 0; i < runs; ++i) {
        const int k = i % 2;
        const int jobs = (i / 2) % 2 ? 2 : 1;
        const int sig = (i / 4) % 2 ? SIGKILL : SIGINT;
        const bool prefill = (i / 8) % 2 == 1;  // replace complete outputs of an earlier run
        fs::remove_all(dst);
        fs::create_directories(dst);
        if (prefill)
            fs::copy(Path(std::string("ref") + exts[k]), dst, fs::copy_options::recursive);
        // A delay in microseconds from 0 to the reference run's duration.
        const int delayUs = std::uniform_int_distribution<int>(0, static_cast<int>(referenceMs[k] * 1000))(rng);
        const std::string what = "run " + std::to_string(i) + " (" + exts[k] + ", jobs " + std::to_string(jobs) + ", " +
                                 (sig == SIGKILL ? "SIGKILL" : "SIGINT") + " after " + std::to_string(delayUs) + " us)";

        const pid_t pid = SpawnCli({"batch", src, dst, "--ext", exts[k], "--jobs", std::to_string(jobs)}, home);
        ASSERT_GT(pid, 0) << what;
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        // Checked just before the kill, to count how often it lands while an output is open.
        if (HoldsFileBelow(pid, dst))
            ++midWrite;
        ::kill(pid, sig);
        const int status = Wait(pid);
        ++statuses[status];
        if (status == 0)
            ++finished;
        if (sig == SIGINT)
            EXPECT_TRUE(status == 0 || status == 130 || status == 128 + SIGINT) << what << ": status " << status;
        else
            EXPECT_TRUE(status == 0 || status == 128 + SIGKILL) << what << ": status " << status;

        ASSERT_TRUE(Snapshot(src) == sources) << what << ": sources changed";
        // Each name in dst must be a reference output with identical bytes, or else a leftover
        // temporary file.
        for (const auto& [rel, bytes] : Snapshot(dst)) {
            const auto it = reference[k].find(rel);
            if (it != reference[k].end()) {
                EXPECT_TRUE(bytes == it->second) << what << ": partial output " << rel;
                continue;
            }
            // A hidden name: a temporary file. Complete ones can only come
            // from the instant between naming and renaming at a commit.
            bool complete = false;
            for (const auto& [r, b] : reference[k])
                complete = complete || (b == bytes && b != "<dir>");
            (complete ? completeLeftovers : partialLeftovers)++;
            // Leftovers are allowed only after SIGKILL, and then only if complete or where
            // temporary files must have names.
            EXPECT_TRUE(sig == SIGKILL && (complete || !unnamed)) << what << ": left " << rel;
        }
        // An exit status of 0 demands the whole reference tree, complete and with nothing extra.
        if (status == 0) {
            const Tree done = Snapshot(dst);
            EXPECT_TRUE(done == reference[k])
                << what << ": a finished run differs:" << SnapshotDiff(reference[k], done);
        }
    }
    std::printf(
        "[   NOTE   ] %d interrupted runs (seed %u): %d held an output open when killed, %d finished first, "
        "%d partial and %d complete temporary files left%s; reference runs %.0f and %.0f ms\n",
        runs, seed, midWrite, finished, partialLeftovers, completeLeftovers,
        unnamed ? "" : " (named temporary files here)", referenceMs[0], referenceMs[1]);
    std::string codes;
    // Exit statuses are listed as "status x count", e.g. " 0x12 137x30".
    for (const auto& [status, n] : statuses)
        codes += " " + std::to_string(status) + "x" + std::to_string(n);
    std::printf("[   NOTE   ] exit statuses:%s\n", codes.c_str());
}

}  // namespace tintora
