#include "batch/page_shaping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_converter.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "params/param_block.h"
#include "scoped_state.h"
#include "temp_tree.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;

TEST(PageShaping, PartNamesGoBeforeTheExtension)
{
    struct Case {
        const char* path;
        const char* first;
    };
    const Case cases[] = {
        {"out/a.jpg", "out/a_1.jpg"},
        {"out/x.tar.png", "out/x.tar_1.png"},
        {"out/v1.0/page", "out/v1.0/page_1"},
        {"page.bmp", "page_1.bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpreadPartPath(c.path, 1), c.first);
    EXPECT_EQ(SpreadPartPath("a/b.tif", 2), "a/b_2.tif");
}

// A page whose every column x holds the value x * 5, on every row.
CDibImage Columns(int w, int h)
{
    CDibImage page;
    page.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memset(page.Row(y) + 3 * x, x * 5, 3);
    return page;
}

// The column values of row 0, divided back by 5.
std::vector<int> ColumnsOf(const CDibImage& page)
{
    std::vector<int> out;
    for (int x = 0; x < page.Width(); ++x)
        out.push_back(page.Row(0)[3 * x] / 5);
    return out;
}

std::vector<int> Range(int from, int to)
{
    std::vector<int> out;
    for (int x = from; x < to; ++x)
        out.push_back(x);
    return out;
}

TEST(PageShaping, OnlyAskedShapesChangeThePage)
{
    const CDibImage spread = Columns(9, 4);
    // Off: the page alone, as it was.
    auto pages = ShapePage(spread, "o/s.bmp", PageShaping{});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].path, "o/s.bmp");
    EXPECT_EQ(std::memcmp(pages[0].page.Block(), spread.Block(), spread.BlockSize()), 0);
    // Split right to left: the right half (with the middle column) first.
    PageShaping rtl;
    rtl.splitSpreads = ReadingDirection::RightToLeft;
    pages = ShapePage(spread, "o/s.bmp", rtl);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].path, "o/s_1.bmp");
    EXPECT_EQ(ColumnsOf(pages[0].page), Range(4, 9));
    EXPECT_EQ(pages[1].path, "o/s_2.bmp");
    EXPECT_EQ(ColumnsOf(pages[1].page), Range(0, 4));
    // A page not wider than tall is written as usual.
    pages = ShapePage(Columns(4, 4), "o/p.bmp", rtl);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].path, "o/p.bmp");
    // A portrait page on a landscape scan is no spread once trimmed.
    CDibImage scan = test::Uniform(200, 190, 250, 250, 250);
    for (int y = 10; y < 180; ++y)
        std::memcpy(scan.Row(y) + 3 * 35, test::Random(130, 1, static_cast<uint32_t>(y)).Row(0), 3 * 130);
    rtl.autoTrim = true;
    pages = ShapePage(scan, "o/scan.bmp", rtl);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].path, "o/scan.bmp");
    EXPECT_EQ(pages[0].page.Width(), 130);
    EXPECT_EQ(pages[0].page.Height(), 170);
}

class BatchShaping : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tree_.Ok()); }

    void Page(const std::string& rel, const CDibImage& page) const
    {
        fs::create_directories(fs::path(tree_.Path(rel)).parent_path());
        CDibImage copy = page;
        ASSERT_EQ(SaveImageFile(tree_.Path(rel), copy, 0, 90, 300), 1) << rel;
    }
    CDibImage Read(const std::string& rel) const
    {
        CDibImage page;
        int grey = 0;
        EXPECT_EQ(LoadImageFile(tree_.Path(rel), page, grey), 1) << rel;
        return page;
    }
    BatchResult Run(const PageShaping& shaping, int jobs = 1)
    {
        BatchInputs in = BatchInputsFromParams(CurrentParams, tree_.Path("in"), tree_.Path("out"));
        in.patterns = kBatchSourcePatterns[0];
        in.targetExtension = ".bmp";
        in.colourMode = 0;
        in.jobs = jobs;
        in.shaping = shaping;
        BatchCallbacks callbacks;
        callbacks.setProgressRange = [this](int m) { range_ = m; };
        callbacks.setProgress = [this](int p) { top_ = std::max(top_, p); };
        BatchConverter converter;
        return converter.RunBatch(in, callbacks);
    }
    std::vector<std::string> Outputs() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(tree_.Path("out")))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    test::TempTree tree_;
    const test::ScopedParams params_;
    const test::ScopedBatchLog log_{tree_.Path("log/Tintora_log.txt")};
    int range_ = 0, top_ = 0;
};

// Each half is enhanced as a page of its own (here: the set's left margin
// comes off each half, not off the spread), a file counts once however many
// pages it gives, and the progress still fills exactly.
TEST_F(BatchShaping, SpreadsAreWrittenAsTwoPagesEachEnhancedAlone)
{
    Page("in/s.bmp", Columns(41, 16));
    Page("in/p.bmp", Columns(16, 20));
    CurrentParams.SetValue(ParamIndex::CroppingLeft_P, 200);  // 20 %
    for (const int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(tree_.Path("out"));
        PageShaping ltr;
        ltr.splitSpreads = ReadingDirection::LeftToRight;
        const BatchResult r = Run(ltr, jobs);
        EXPECT_EQ(r.count, 2);
        EXPECT_EQ(r.converted, 2);
        EXPECT_EQ(range_, 3 * 16);
        EXPECT_EQ(top_, 3 * 16);
        EXPECT_EQ(Outputs(), (std::vector<std::string>{"p.bmp", "s_1.bmp", "s_2.bmp"}));
        EXPECT_EQ(ColumnsOf(Read("out/s_1.bmp")), Range(4, 21));   // 21 wide, 4 cut
        EXPECT_EQ(ColumnsOf(Read("out/s_2.bmp")), Range(25, 41));  // 20 wide, 4 cut
        EXPECT_EQ(ColumnsOf(Read("out/p.bmp")), Range(3, 16));
    }
}

// The trim comes first and the set's own margins apply to what it leaves.
TEST_F(BatchShaping, AutoTrimRunsBeforeTheSetsOwnCrop)
{
    CDibImage scan = test::Uniform(200, 300, 245, 245, 245);
    const CDibImage picture = test::Random(160, 240, 9);
    for (int y = 0; y < 240; ++y)
        std::memcpy(scan.Row(y + 40) + 3 * 20, picture.Row(y), 3 * 160);  // 20 top, 40 bottom
    Page("in/a.bmp", scan);
    CurrentParams.SetValue(ParamIndex::CroppingLeft_P, 100);  // 10 % of what is left
    CurrentParams.SetValue(ParamIndex::CroppingTop_P, 50);
    PageShaping trim;
    trim.autoTrim = true;
    ASSERT_EQ(Run(trim).converted, 1);
    const CDibImage out = Read("out/a.bmp");
    EXPECT_EQ(out.Width(), 160 - 16);
    EXPECT_EQ(out.Height(), 240 - 12);
    EXPECT_EQ(std::memcmp(out.Row(0), picture.Row(0) + 3 * 16, 3 * 144), 0);

    fs::remove_all(tree_.Path("out"));
    ASSERT_EQ(Run(PageShaping{}).converted, 1);
    EXPECT_EQ(Read("out/a.bmp").Width(), 200 - 20);
}

// A half that cannot be written fails the file: logged, not counted.
TEST_F(BatchShaping, AHalfThatCannotBeWrittenFailsTheFile)
{
    Page("in/s.bmp", Columns(20, 10));
    fs::create_directories(tree_.Path("out/s_2.bmp"));  // a folder where the half goes
    PageShaping rtl;
    rtl.splitSpreads = ReadingDirection::RightToLeft;
    const BatchResult r = Run(rtl);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.converted, 0);
    EXPECT_EQ(ColumnsOf(Read("out/s_1.bmp")), Range(10, 20));
    EXPECT_NE(test::ReadText(tree_.Path("log/Tintora_log.txt")).size(), 0u);
}

}  // namespace
}  // namespace tintora
