// The batch writing WebP and JPEG XL: quality and lossless modes, and JPEG
// sources kept as they are inside JPEG XL when nothing changes their pixels.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive_maker.h"
#include "batch/batch_converter.h"
#include "batch/batch_log.h"
#include "cli_runner.h"
#include "formats/format_registry.h"
#include "formats/jpeg.h"
#include "formats/jxl.h"
#include "jpeg_parts.h"
#include "params/param_block.h"
#include "params/pipeline.h"
#include "scoped_state.h"
#include "temp_tree.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;

// Every step the default set leaves out changes the page; neutral values and
// levels the steps refuse do not.
TEST(EnhancementKeepsPage, OnlyASetThatChangesNothing)
{
    const struct {
        const char* name;
        ParamIndex slot;
        int value;
        bool keeps;
    } cases[] = {
        {"brightness", ParamIndex::Brightness, 120, false},
        {"brightness refused", ParamIndex::Brightness, -1, true},
        {"contrast", ParamIndex::Contrast, 90, false},
        {"gamma", ParamIndex::Gamma, 110, false},
        {"highlight", ParamIndex::Highlight, 130, false},
        {"curve", ParamIndex::Y1, 40, false},
        {"enlarge", ParamIndex::Resize, 150, false},
        {"shrink", ParamIndex::Resize, 50, false},
        {"sharpen", ParamIndex::Sharpen, 1, false},
        {"soften", ParamIndex::Blur, 2, false},
        {"embolden", ParamIndex::Erode, 1, false},
        {"red-blue", ParamIndex::ChangeRGB, 1, false},
        {"negate", ParamIndex::Negate, 1, false},
        {"shadow", ParamIndex::LumCorrect, 1, false},
        {"levels", ParamIndex::AutoLevels, 1, false},
        {"quarter turn", ParamIndex::Rotate, 2, false},
        {"half turn", ParamIndex::Rotate, 3, false},
        {"cut margin", ParamIndex::CroppingTop_P, 5, false},
        {"fill only, no margin", ParamIndex::FillBlank, 1, true},
        {"quality", ParamIndex::JpegQuality, 40, true},
        {"dpi", ParamIndex::DPI, 600, true},
        {"colour mode", ParamIndex::GreyScale, 1, true},  // the batch judges the mode itself
    };
    CParaBlock plain;
    EXPECT_TRUE(EnhancementKeepsPage(plain));
    for (const auto& c : cases) {
        CParaBlock set;
        set.SetValue(c.slot, c.value);
        EXPECT_EQ(EnhancementKeepsPage(set), c.keeps) << c.name;
    }
    CParaBlock filled;
    filled.SetValue(ParamIndex::CroppingLeft_P, 3);
    filled.SetValue(ParamIndex::FillBlank, 1);
    EXPECT_FALSE(EnhancementKeepsPage(filled));
}

class BatchJxl : public ::testing::Test {
protected:
    std::string Path(const std::string& rel) const { return tree_.Path(rel); }

    void Put(const std::string& rel, const std::vector<uint8_t>& bytes) const
    {
        fs::create_directories(fs::path(Path(rel)).parent_path());
        test::WriteBytes(Path(rel), bytes);
    }

    BatchResult Run(const std::string& ext, const std::function<void(BatchInputs&, CParaBlock&)>& adjust = {})
    {
        BatchInputs in;
        in.sourceFolder = Path("in");
        in.targetFolder = Path("out");
        in.patterns = kBatchSourcePatterns[0];
        in.targetExtension = ext;
        in.colourMode = 2;
        auto set = std::make_shared<CParaBlock>();
        if (adjust)
            adjust(in, *set);
        in.params = set;
        BatchCallbacks callbacks;
        callbacks.askYesNo = [](const std::string&) { return false; };
        BatchConverter converter;
        return converter.RunBatch(in, callbacks);
    }

    // The JPEG the JPEG XL file at `rel` was made from; empty when it holds pixels.
    std::vector<uint8_t> Reconstructed(const std::string& rel) const
    {
        const std::vector<uint8_t> jxl = test::ReadBytes(Path(rel));
        std::vector<uint8_t> jpeg;
        if (!ReconstructJpegFromJxl(jxl.data(), jxl.size(), jpeg))
            jpeg.clear();
        return jpeg;
    }

    test::TempTree tree_;
    const test::ScopedParams params_;
    const test::ScopedBatchLog log_{tree_.Path("log/Tintora_log.txt")};
};

// With the default set a JPEG goes into JPEG XL as it is, from a folder and
// from a comic archive, colour or grey, and comes back byte for byte.
TEST_F(BatchJxl, UnchangedJpegsAreKeptAsTheyAre)
{
    const std::vector<uint8_t> colour = test::EncodeJpeg({96, 64, 3, 0, 0});
    const std::vector<uint8_t> grey = test::EncodeJpeg({96, 64, 1, 0, 0});
    const std::vector<uint8_t> upright = test::EncodeJpeg({96, 64, 3, 0, 1});  // EXIF orientation 1
    Put("in/colour.jpg", colour);
    Put("in/grey.jpg", grey);
    Put("in/upright.jpg", upright);
    Put("in/book.cbz", test::RawZip({test::Stored("p01.jpg", colour)}));
    for (int mode : {2, 0}) {
        SCOPED_TRACE(mode);
        fs::remove_all(Path("out"));
        const BatchResult r = Run(".jxl", [mode](BatchInputs& in, CParaBlock&) { in.colourMode = mode; });
        EXPECT_EQ(r.converted, 4);
        EXPECT_EQ(Reconstructed("out/colour.jxl"), colour);
        EXPECT_EQ(Reconstructed("out/grey.jxl"), grey);
        EXPECT_EQ(Reconstructed("out/upright.jxl"), upright);
        EXPECT_EQ(Reconstructed("out/book/p01.jxl"), colour);
    }
    // Into a CBZ: the entry is the recompressed JPEG.
    fs::remove_all(Path("out"));
    Run(".jxl", [](BatchInputs& in, CParaBlock&) { in.archiveToCbz = true; });
    ArchiveReader cbz;
    ASSERT_EQ(cbz.Open(Path("out/book.cbz")), 1);
    ASSERT_EQ(cbz.Pages().size(), 1u);
    EXPECT_EQ(cbz.Pages()[0].path, "p01.jxl");
    std::vector<uint8_t> entry, back;
    ASSERT_EQ(cbz.ReadPage(cbz.Pages()[0].index, entry), 1);
    ASSERT_EQ(ReconstructJpegFromJxl(entry.data(), entry.size(), back), 1);
    EXPECT_EQ(back, colour);
    // With --jxl-lossless too: the JPEG's own data is its lossless form.
    fs::remove_all(Path("out"));
    Run(".jxl", [](BatchInputs& in, CParaBlock&) { in.jxlLossless = true; });
    EXPECT_EQ(Reconstructed("out/colour.jxl"), colour);
    // A grey JPEG stays as it is under the grey mode.
    fs::remove_all(Path("out"));
    Run(".jxl", [](BatchInputs& in, CParaBlock&) { in.colourMode = 1; });
    EXPECT_EQ(Reconstructed("out/grey.jxl"), grey);
}

// A JPEG that libjxl refuses (here a damaged one) is read as a page after
// all: encoded from its pixels and counted as incomplete, as before.
TEST_F(BatchJxl, JpegsThatCannotBeKeptAreReadAsPages)
{
    std::vector<uint8_t> cut = test::EncodeJpeg({96, 64, 3, 0, 0});
    cut.resize(cut.size() * 2 / 3);
    Put("in/cut.jpg", cut);
    Put("in/book.cbz", test::RawZip({test::Stored("cut.jpg", cut)}));
    const BatchResult r = Run(".jxl");
    EXPECT_EQ(r.converted, 0);
    EXPECT_EQ(r.incomplete, 2);
    EXPECT_EQ(r.failed, 0);
    for (const char* out : {"out/cut.jxl", "out/book/cut.jxl"}) {
        EXPECT_TRUE(Reconstructed(out).empty()) << out;
        CDibImage page;
        int grey = 0;
        EXPECT_EQ(LoadImageFile(Path(out), page, grey), 1) << out;
    }
}

// Whatever changes the page's pixels (or their place) encodes the page itself.
TEST_F(BatchJxl, ChangedPagesAreEncodedFromTheirPixels)
{
    const std::vector<uint8_t> colour = test::EncodeJpeg({96, 64, 3, 0, 0});
    const struct {
        const char* name;
        std::vector<uint8_t> jpeg;
        std::function<void(BatchInputs&, CParaBlock&)> adjust;
    } cases[] = {
        {"brightness", colour, [](BatchInputs&, CParaBlock& p) { p.SetValue(ParamIndex::Brightness, 130); }},
        {"quarter turn", colour, [](BatchInputs&, CParaBlock& p) { p.SetValue(ParamIndex::Rotate, 1); }},
        {"grey mode, colour page", colour, [](BatchInputs& in, CParaBlock&) { in.colourMode = 1; }},
        {"auto trim", colour, [](BatchInputs& in, CParaBlock&) { in.shaping.autoTrim = true; }},
        // Our reader turns it upright; a JPEG XL reader would show the stored rows.
        {"EXIF orientation 6", test::EncodeJpeg({96, 64, 3, 0, 6}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Path("in"));
        fs::remove_all(Path("out"));
        Put("in/page.jpg", c.jpeg);
        EXPECT_EQ(Run(".jxl", c.adjust).converted, 1);
        EXPECT_TRUE(Reconstructed("out/page.jxl").empty());
        CDibImage page;
        int grey = 0;
        ASSERT_EQ(LoadImageFile(Path("out/page.jxl"), page, grey), 1);
    }
}

// Lossless JPEG XL and WebP keep every pixel; lossy ones stay close.
TEST_F(BatchJxl, QualityAndLosslessModes)
{
    const CDibImage source = test::Random(40, 30, 5);
    {
        CDibImage copy(source);
        fs::create_directories(Path("in"));
        ASSERT_EQ(SaveImageFile(Path("in/page.png"), copy, 0, 0, 96), 1);
    }
    const struct {
        const char* ext;
        int quality;
        bool jxlLossless;
        bool exact;
    } cases[] = {
        {".jxl", 100, false, true},  {".jxl", 75, true, true},
        {".jxl", 75, false, false},  {".webp", 100, false, true},
        {".webp", 75, false, false}, {".webp", 75, true, false},  // the option is JPEG XL's alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " q" + std::to_string(c.quality) + (c.jxlLossless ? " lossless" : ""));
        fs::remove_all(Path("out"));
        const BatchResult r = Run(c.ext, [&c](BatchInputs& in, CParaBlock&) {
            in.jpegQuality = c.quality;
            in.jxlLossless = c.jxlLossless;
        });
        EXPECT_EQ(r.converted, 1);
        CDibImage page;
        int grey = 0;
        ASSERT_EQ(LoadImageFile(Path("out/page" + std::string(c.ext)), page, grey), 1);
        EXPECT_EQ(test::SamePixels(page, source), c.exact);
    }
}

TEST_F(BatchJxl, CliTakesTheNewExtensionsAndJxlLossless)
{
    CDibImage source = test::Random(20, 10, 9);
    fs::create_directories(Path("in"));
    ASSERT_EQ(SaveImageFile(Path("in/p.png"), source, 0, 0, 96), 1);
    for (const char* ext : {".webp", ".JXL"}) {
        const test::CliResult r = test::RunCli({"batch", Path("in"), Path(std::string("out") + ext), "--ext", ext},
                                               tree_.Root(), {}, Path("home"));
        EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(DetectImageFormat(Path("out.webp/p.webp"), true), FORMAT_WEBP);
    EXPECT_EQ(DetectImageFormat(Path("out.JXL/p.jxl"), true), FORMAT_JXL);
    const test::CliResult lossless = test::RunCli(
        {"batch", Path("in"), Path("lossless"), "--ext", ".jxl", "--jxl-lossless"}, tree_.Root(), {}, Path("home"));
    EXPECT_EQ(lossless.status, 0) << lossless.err;
    CDibImage page;
    int grey = 0;
    ASSERT_EQ(LoadImageFile(Path("lossless/p.jxl"), page, grey), 1);
    EXPECT_TRUE(test::SamePixels(page, source));
}

}  // namespace
}  // namespace tintora
