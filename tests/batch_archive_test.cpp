// Comic archives in a batch run: converted like folders of their pages or
// into CBZ files, safely named, failures logged per page.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_names.h"
#include "archive/archive_page.h"
#include "archive/archive_reader.h"
#include "archive_maker.h"
#include "batch/batch_converter.h"
#include "batch/batch_log.h"
#include "batch_log_lines.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "params/param_block.h"
#include "scoped_state.h"
#include "temp_tree.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::LogLines;
using test::MadeEntry;
using test::TempTree;

const std::string kRenamed = "\t名称不能用作文件名，已改名保存 (unusable name, written under a safe name)";

struct Recorder {
    BatchCallbacks callbacks;
    std::vector<std::string> messages, questions, files;
    bool answer = true;
    int stopAfterFiles = -1;

    Recorder()
    {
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
    }
};

// The entries of a ZIP's central directory: names in order and methods.
struct ZipListing {
    std::vector<std::string> names;
    std::vector<int> methods;
};

ZipListing ListZip(const Bytes& zip)
{
    ZipListing out;
    auto le = [&zip](size_t at, int n) {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | zip.at(at + size_t(i));
        return v;
    };
    if (zip.size() < 22)
        return out;
    size_t end = zip.size() - 22;
    while (end > 0 && le(end, 4) != 0x06054b50)
        --end;
    const uint64_t count = le(end + 10, 2);
    size_t at = size_t(le(end + 16, 4));
    for (uint64_t i = 0; i < count && le(at, 4) == 0x02014b50; ++i) {
        out.methods.push_back(int(le(at + 10, 2)));
        const size_t nameLength = size_t(le(at + 28, 2));
        out.names.emplace_back(zip.begin() + long(at + 46), zip.begin() + long(at + 46 + nameLength));
        at += 46 + nameLength + size_t(le(at + 30, 2)) + size_t(le(at + 32, 2));
    }
    return out;
}

class BatchArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tree_.Ok()); }

    // A small page encoded in the format of `ext`.
    Bytes PageBytes(const std::string& ext, uint32_t seed, int w = 24, int h = 16) const
    {
        fs::create_directories(tree_.Path("scratch"));
        const std::string path = tree_.Path("scratch/page" + ext);
        CDibImage page = test::Random(w, h, seed);
        EXPECT_EQ(SaveImageFile(path, page, 0, 90, 300), 1);
        return test::ReadBytes(path);
    }
    void Put(const std::string& rel, const Bytes& bytes) const
    {
        fs::create_directories(fs::path(tree_.Path(rel)).parent_path());
        test::WriteBytes(tree_.Path(rel), bytes);
    }
    void Loose(const std::string& rel, uint32_t seed = 1, int w = 24, int h = 16) const
    {
        Put(rel, PageBytes(fs::path(rel).extension().string(), seed, w, h));
    }

    BatchInputs Inputs(const std::string& src, const std::string& dst, bool cbz = false) const
    {
        BatchInputs in;
        in.sourceFolder = tree_.Path(src);
        in.targetFolder = tree_.Path(dst);
        in.patterns = kBatchSourcePatterns[0];
        in.targetExtension = ".jpg";
        in.colourMode = 0;
        in.archiveToCbz = cbz;
        return in;
    }

    BatchResult Run(const BatchInputs& in, Recorder& rec) const
    {
        BatchConverter converter;
        return converter.RunBatch(in, rec.callbacks);
    }

    // Every file below `rel`, relative to it, sorted.
    std::vector<std::string> FilesUnder(const std::string& rel) const { return tree_.FilesUnder(rel); }

    // The size of a page written as a file or held in a CBZ ("x.cbz/p.jpg").
    std::pair<int, int> SizeOf(const std::string& rel) const
    {
        CDibImage page;
        int grey = 0;
        if (LoadPageByName(tree_.Path(rel), page, grey) != 1)
            return {-1, -1};
        return {page.Width(), page.Height()};
    }

    std::string LogPath() const { return TheBatchLog().Path(); }

    TempTree tree_;
    const test::ScopedParams params_;
    const test::ScopedBatchLog log_{tree_.Path("log/Tintora_log.txt")};
};

// A tree with a CBZ (pages in two inner folders, named so that natural order
// differs from byte order, with entries that are no pages), a ".cbr" that is
// really a ZIP, and a loose page: mirrored folders, or one CBZ an archive
// holding its converted pages stored, in the source's order.
TEST_F(BatchArchiveTest, ArchivesInATreeBecomeMirroredFoldersOrCbzFiles)
{
    const std::vector<MadeEntry> book = {
        {"ch1/2.jpg", PageBytes(".jpg", 1)},     {"ch1/10.jpg", PageBytes(".jpg", 2, 30, 20)},
        {"ch2/1.png", PageBytes(".png", 3)},     {"ComicInfo.xml", Bytes(10, 'x')},
        {"__MACOSX/ch1/._2.jpg", Bytes(5, 'm')}, {"extra.zip", Bytes(5, 'z')},
    };
    for (bool cbz : {false, true}) {
        for (int jobs : {1, 2}) {
            SCOPED_TRACE(std::string(cbz ? "cbz" : "folders") + " jobs " + std::to_string(jobs));
            fs::remove_all(tree_.Path("in"));
            fs::remove_all(tree_.Path("out"));
            Put("in/a/vol01.cbz", test::MakeArchive("zip", book));
            Put("in/b/vol02.cbr",
                test::MakeArchive("zip", {{"p1.jpg", PageBytes(".jpg", 4)}}, "zip:compression=store"));
            Loose("in/a/loose.bmp");
            BatchInputs in = Inputs("in", "out", cbz);
            in.jobs = jobs;
            Recorder rec;
            const BatchResult r = Run(in, rec);
            EXPECT_EQ(r.outcome, BatchOutcome::Finished);
            EXPECT_EQ(r.count, 5);
            EXPECT_EQ(r.converted, 5);
            EXPECT_EQ(rec.messages, std::vector<std::string>{"5个文件需要转换，\n5个文件转换成功。"});
            EXPECT_FALSE(fs::exists(LogPath()));
            // The current-file line names each page by its archive.
            EXPECT_NE(std::find(rec.files.begin(), rec.files.end(), tree_.Path("in/a/vol01.cbz/ch1/10.jpg")),
                      rec.files.end());
            if (!cbz) {
                EXPECT_EQ(FilesUnder("out"),
                          (std::vector<std::string>{"a/loose.jpg", "a/vol01/ch1/10.jpg", "a/vol01/ch1/2.jpg",
                                                    "a/vol01/ch2/1.jpg", "b/vol02/p1.jpg"}));
                EXPECT_EQ(SizeOf("out/a/vol01/ch1/10.jpg"), std::make_pair(30, 20));
                continue;
            }
            EXPECT_EQ(FilesUnder("out"), (std::vector<std::string>{"a/loose.jpg", "a/vol01.cbz", "b/vol02.cbz"}));
            const ZipListing listing = ListZip(test::ReadBytes(tree_.Path("out/a/vol01.cbz")));
            EXPECT_EQ(listing.names, (std::vector<std::string>{"ch1/2.jpg", "ch1/10.jpg", "ch2/1.jpg"}));
            EXPECT_EQ(listing.methods, (std::vector<int>{0, 0, 0}));
            EXPECT_EQ(ListZip(test::ReadBytes(tree_.Path("out/b/vol02.cbz"))).names,
                      std::vector<std::string>{"p1.jpg"});
            EXPECT_EQ(SizeOf("out/a/vol01.cbz/ch1/10.jpg"), std::make_pair(30, 20));
            EXPECT_EQ(SizeOf("out/a/vol01.cbz/ch2/1.jpg"), std::make_pair(24, 16));
        }
    }
}

// Archives follow the subfolder switch as folders do; an archive given as the
// source, or chosen, is converted; the pattern picks the pages inside.
TEST_F(BatchArchiveTest, SubfoldersSelectionAndPatternsApplyToArchives)
{
    Put("in/top.cbz", test::MakeArchive("zip", {{"p.jpg", PageBytes(".jpg", 1)}, {"q.png", PageBytes(".png", 2)}}));
    Put("in/sub/deep.cb7", test::MakeArchive("7zip", {{"d.jpg", PageBytes(".jpg", 3)}}));
    Put("in/sub/plain.cbt", test::MakeArchive("ustar", {{"t.jpg", PageBytes(".jpg", 4)}}));
    // Only the signature makes an archive: this one is counted and read as nothing.
    Put("in/fake.cbz", Bytes(600, 'f'));
    struct Case {
        const char* name;
        bool subfolders;
        const char* source;  // relative to the tree
        std::vector<std::string> chosen;
        int pattern;
        std::vector<std::string> expected;
    } cases[] = {
        {"tree", true, "in", {}, 0, {"sub/deep/d.jpg", "sub/plain/t.jpg", "top/p.jpg", "top/q.jpg"}},
        {"no subfolders", false, "in", {}, 0, {"top/p.jpg", "top/q.jpg"}},
        {"png only", true, "in", {}, 5, {"top/q.jpg"}},
        {"archive as source", true, "in/sub/deep.cb7", {}, 0, {"deep/d.jpg"}},
        {"chosen", true, "in", {"in/sub/plain.cbt"}, 0, {"plain/t.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree_.Path("out"));
        BatchInputs in = Inputs(c.source, "out");
        in.includeSubfolders = c.subfolders;
        in.patterns = kBatchSourcePatterns[c.pattern];
        if (!c.chosen.empty()) {
            std::vector<std::string> chosen;
            for (const std::string& rel : c.chosen)
                chosen.push_back(tree_.Path(rel));
            in.selection = chosen;
        }
        Recorder rec;
        const BatchResult r = Run(in, rec);
        EXPECT_EQ(r.count, static_cast<int>(c.expected.size()));
        EXPECT_EQ(r.converted, r.count);
        EXPECT_EQ(FilesUnder("out"), c.expected);
    }
}

// With "copy times" a page written out, or added to a CBZ, takes its entry's
// time; without it, the time of writing.
TEST_F(BatchArchiveTest, CopiedTimesComeFromTheEntries)
{
    constexpr int64_t kEntryTime = 1500000000;  // 2017
    Put("in/t.cbz", test::MakeArchive("zip", {{"p.jpg", PageBytes(".jpg", 1), kEntryTime}}));
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copied" : "not copied");
        CurrentParams.SetValue(ParamIndex::CopyFileTimes, copy ? 1 : 0);
        fs::remove_all(tree_.Path("out"));
        Recorder rec;
        ASSERT_EQ(Run(Inputs("in", "out"), rec).converted, 1);
        ASSERT_EQ(Run(Inputs("in", "out", true), rec).converted, 1);
        struct stat st {};
        ASSERT_EQ(::stat(tree_.Path("out/t/p.jpg").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime == kEntryTime, copy);
        ArchiveReader reader;
        ASSERT_EQ(reader.Open(tree_.Path("out/t.cbz")), 1);
        ASSERT_EQ(reader.Pages().size(), 1u);
        const int64_t seconds = int64_t(reader.Pages()[0].time / 10000000) - 11644473600;
        EXPECT_EQ(std::abs(seconds - kEntryTime) <= 2, copy) << seconds;
    }
}

// Absolute names, ".." and names that are not UTF-8 are written under their
// sanitised names inside the target, and each is logged under that name.
TEST_F(BatchArchiveTest, HostileNamesStayInsideTheTargetUnderSafeNames)
{
    const Bytes jpeg = PageBytes(".jpg", 5);
    const std::vector<std::string> hostile = {"/abs/p1.jpg", "../../up.jpg", "ok/\xff\xfe.jpg", "a/./b//c.jpg"};
    std::vector<test::RawZipEntry> entries;
    for (const std::string& name : hostile)
        entries.push_back(test::Stored(name, jpeg));
    entries.push_back(test::Stored("fine.jpg", jpeg));
    Put("in/h.cbz", test::RawZip(entries));
    for (bool cbz : {false, true}) {
        SCOPED_TRACE(cbz ? "cbz" : "folders");
        fs::remove_all(tree_.Path("out"));
        Recorder rec;
        const BatchResult r = Run(Inputs("in", "out", cbz), rec);
        EXPECT_EQ(r.count, 5);
        EXPECT_EQ(r.converted, 5);
        std::vector<std::string> safe;
        std::vector<std::string> logged;
        for (const std::string& name : hostile) {
            const std::string s = SanitiseInnerName(name);
            ASSERT_NE(s, name);
            safe.push_back(s);
            logged.push_back(tree_.Path("in/h.cbz/") + s + kRenamed);
        }
        EXPECT_EQ(LogLines(LogPath()), logged);
        safe.push_back("fine.jpg");
        // Nothing beside the source, the target, the log and the test's own.
        for (const std::string& file : FilesUnder("")) {
            EXPECT_TRUE(file.starts_with("out/") || file.starts_with("in/") || file.starts_with("log/") ||
                        file.starts_with("scratch/"))
                << file;
            EXPECT_TRUE(file.find("up.jpg") == std::string::npos || file.starts_with("out/")) << file;
        }
        if (cbz) {
            EXPECT_EQ(ListZip(test::ReadBytes(tree_.Path("out/h.cbz"))).names, safe);
        } else {
            std::vector<std::string> expected;
            for (const std::string& s : safe)
                expected.push_back("h/" + s);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(FilesUnder("out"), expected);
        }
    }
}

// An encrypted page is refused with "encrypted" in its log line; a damaged
// archive gives the pages that can be read; one that cannot be opened is
// logged once. The rest of the run goes on.
TEST_F(BatchArchiveTest, EncryptedDamagedAndUnreadableArchivesAreLoggedAndTheRestConverted)
{
    const Bytes jpeg = PageBytes(".jpg", 6);
    Put("in/enc.cbz",
        test::MakeArchive("zip", {{"p1.jpg", jpeg}, {"p2.jpg", jpeg}}, "zip:encryption=zipcrypt", "secret"));
    // Cut inside the third page's data: no central directory, the local
    // headers give the first two pages whole.
    const Bytes whole =
        test::RawZip({test::Stored("1.jpg", jpeg), test::Stored("2.jpg", jpeg), test::Stored("3.jpg", jpeg)});
    Put("in/cut.cbz", Bytes(whole.begin(), whole.begin() + long(3 * (30 + 5) + 2 * jpeg.size() + jpeg.size() / 2)));
    Put("in/broken.cbz", Bytes{'P', 'K', 3, 4, 1, 2, 3});
    Loose("in/loose.jpg");
    for (int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(tree_.Path("out"));
        BatchInputs in = Inputs("in", "out");
        in.jobs = jobs;
        Recorder rec;
        const BatchResult r = Run(in, rec);
        EXPECT_EQ(r.converted, 3);
        EXPECT_GT(r.count, r.converted);
        EXPECT_EQ(FilesUnder("out"), (std::vector<std::string>{"cut/1.jpg", "cut/2.jpg", "loose.jpg"}));
        const std::vector<std::string> lines = LogLines(LogPath());
        EXPECT_EQ(static_cast<int>(lines.size()), r.count - r.converted);
        auto line = [&lines](const std::string& start) {
            for (const std::string& l : lines)
                if (l.starts_with(start))
                    return l;
            return std::string();
        };
        EXPECT_EQ(line(tree_.Path("in/enc.cbz/p1.jpg")), tree_.Path("in/enc.cbz/p1.jpg") + "\t读取失败 (encrypted)");
        EXPECT_EQ(line(tree_.Path("in/enc.cbz/p2.jpg")), tree_.Path("in/enc.cbz/p2.jpg") + "\t读取失败 (encrypted)");
        EXPECT_TRUE(line(tree_.Path("in/broken.cbz\t")).starts_with(tree_.Path("in/broken.cbz") + "\t读取失败 ("));
        EXPECT_NE(line(tree_.Path("in/cut.cbz")), "");
        ASSERT_EQ(rec.questions.size(), 1u);
        EXPECT_NE(rec.questions[0].find("您想看结果记录吗"), std::string::npos);
    }
}

// The public RAR 4 and RAR 5 files, solid and not, convert like any archive.
TEST_F(BatchArchiveTest, RarFourAndFiveArchives)
{
    const std::string fixtures = std::string(TINTORA_SHARED_FIXTURES) + "/rar/";
    if (!fs::is_directory(fixtures))
        GTEST_SKIP() << "RAR fixtures missing: " << fixtures << " (shared/ beside the checkout)";
    const char* names[] = {"testfile.rar3.cbr", "testfile.rar3.solid.cbr", "testfile.rar5.cbr",
                           "testfile.rar5.solid.cbr"};
    fs::create_directories(tree_.Path("in"));
    for (const char* name : names)
        fs::copy_file(fixtures + name, tree_.Path(std::string("in/") + name));
    BatchInputs in = Inputs("in", "out", true);
    in.jobs = 2;
    in.targetExtension = ".png";
    Recorder rec;
    const BatchResult r = Run(in, rec);
    EXPECT_EQ(r.count, 8);
    EXPECT_EQ(r.converted, 8);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string stem = fs::path(name).stem().string();
        // Both pages are "testfile": the second keeps its own entry.
        const ZipListing listing = ListZip(test::ReadBytes(tree_.Path("out/" + stem + ".cbz")));
        EXPECT_EQ(std::set<std::string>(listing.names.begin(), listing.names.end()),
                  (std::set<std::string>{"testfile.png", "testfile (2).png"}));
    }
}

// Stopped in the middle of an archive, or failing to write its CBZ, a run
// leaves no CBZ and no part of one.
TEST_F(BatchArchiveTest, AnInterruptedCbzLeavesNothing)
{
    std::vector<MadeEntry> pages;
    for (int i = 1; i <= 12; ++i)
        pages.push_back({test::NumberedName("p", i, ".jpg"), PageBytes(".jpg", uint32_t(i), 40, 30)});
    Put("in/a/vol.cbz", test::MakeArchive("zip", pages));
    {
        SCOPED_TRACE("stopped");
        Recorder rec;
        rec.stopAfterFiles = 3;
        const BatchResult r = Run(Inputs("in", "out", true), rec);
        EXPECT_EQ(r.outcome, BatchOutcome::Stopped);
        EXPECT_EQ(r.converted, 0);
        EXPECT_EQ(FilesUnder("out"), std::vector<std::string>{});
    }
    {
        SCOPED_TRACE("write failure");
        fs::remove_all(tree_.Path("out"));
        // A file size limit lets every page through but not the CBZ of all
        // of them (nor its temporary file).
        size_t total = 0;
        for (const MadeEntry& e : pages)
            total += e.data.size();
        ASSERT_GT(total, 8192u);
        struct rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 8192;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        Recorder rec;
        const BatchResult r = Run(Inputs("in", "out", true), rec);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(r.count, 12);
        EXPECT_EQ(r.converted, 0);
        EXPECT_EQ(FilesUnder("out"), std::vector<std::string>{});
        const std::vector<std::string> lines = LogLines(LogPath());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with(tree_.Path("out/a/vol.cbz") + "\t写入失败")) << lines[0];
    }
}

// Two archives of one name, and a loose folder of that name beside them:
// each gets an output of its own, in a tree of its own too.
TEST_F(BatchArchiveTest, ArchivesOfOneNameAndALooseFolderGetOutputsOfTheirOwn)
{
    Put("in/vol01.cbz", test::MakeArchive("zip", {{"p1.jpg", PageBytes(".jpg", 1)}}));
    Put("in/vol01.zip", test::MakeArchive("zip", {{"z.jpg", PageBytes(".jpg", 2)}}));
    Loose("in/vol01/p1.jpg", 3, 30, 20);
    for (bool cbz : {false, true}) {
        SCOPED_TRACE(cbz ? "cbz" : "folders");
        fs::remove_all(tree_.Path("out"));
        Recorder rec;
        const BatchResult r = Run(Inputs("in", "out", cbz), rec);
        EXPECT_EQ(r.count, 3);
        EXPECT_EQ(r.converted, 3);
        EXPECT_EQ(SizeOf("out/vol01/p1.jpg"), std::make_pair(30, 20));
        const std::vector<std::string> files = FilesUnder("out");
        if (cbz) {
            EXPECT_EQ(files, (std::vector<std::string>{"vol01 (2).cbz", "vol01.cbz", "vol01/p1.jpg"}));
        } else {
            const std::vector<std::string> a = {"vol01 (2)/p1.jpg", "vol01 (3)/z.jpg", "vol01/p1.jpg"};
            const std::vector<std::string> b = {"vol01 (2)/z.jpg", "vol01 (3)/p1.jpg", "vol01/p1.jpg"};
            EXPECT_TRUE(files == a || files == b) << testing::PrintToString(files);
        }
    }
}

// Source and target the same: an archive's pages never go over a loose
// folder, another archive's pages or the archive itself, and the folders
// made for them are not read back as sources.
TEST_F(BatchArchiveTest, SameFolderNeverWritesOverWhatIsBesideTheArchive)
{
    for (bool cbz : {false, true}) {
        for (int jobs : {1, 2}) {
            SCOPED_TRACE(std::string(cbz ? "cbz" : "folders") + " jobs " + std::to_string(jobs));
            fs::remove_all(tree_.Path("in"));
            const Bytes book =
                test::MakeArchive("zip", {{"p1.jpg", PageBytes(".jpg", 1)}, {"p2.jpg", PageBytes(".jpg", 2)}});
            const Bytes other = test::MakeArchive("zip", {{"z.jpg", PageBytes(".jpg", 3)}});
            Put("in/vol01.cbz", book);
            Put("in/vol01.zip", other);
            Loose("in/vol01/p1.jpg", 4, 30, 20);
            BatchInputs in = Inputs("in", "in", cbz);
            in.jobs = jobs;
            Recorder rec;
            const BatchResult r = Run(in, rec);
            EXPECT_EQ(rec.questions.size(), 1u);
            EXPECT_EQ(r.count, 4);
            EXPECT_EQ(r.converted, 4);
            EXPECT_EQ(test::ReadBytes(tree_.Path("in/vol01.cbz")), book);
            EXPECT_EQ(test::ReadBytes(tree_.Path("in/vol01.zip")), other);
            // The loose page was converted in its place, never replaced by a page of an archive.
            EXPECT_EQ(SizeOf("in/vol01/p1.jpg"), std::make_pair(30, 20));
            std::vector<std::string> files = FilesUnder("in");
            if (cbz) {
                EXPECT_EQ(files, (std::vector<std::string>{"vol01 (2).cbz", "vol01 (3).cbz", "vol01.cbz", "vol01.zip",
                                                           "vol01/p1.jpg"}));
            } else {
                // Which archive is met first is the file system's order.
                const std::vector<std::string> a = {"vol01 (2)/p1.jpg", "vol01 (2)/p2.jpg", "vol01 (3)/z.jpg",
                                                    "vol01.cbz",        "vol01.zip",        "vol01/p1.jpg"};
                const std::vector<std::string> b = {"vol01 (2)/z.jpg", "vol01 (3)/p1.jpg", "vol01 (3)/p2.jpg",
                                                    "vol01.cbz",       "vol01.zip",        "vol01/p1.jpg"};
                EXPECT_TRUE(files == a || files == b) << testing::PrintToString(files);
            }
        }
    }
}

}  // namespace
}  // namespace tintora
