// Every writer read back by the registry: what the viewer saves, it opens again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/format_registry.h"
#include "params/param_block.h"
#include "params/save_page.h"
#include "scoped_state.h"
#include "temp_folder_test.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;
using test::MaxDifference;

// Path(name) names each file the tests write; both tests call it unqualified from inside this
// fixture.
class FormatRoundTrip : public test::TempFolderTest {};

// A smooth page, so lossy writers stay close.
CDibImage SmoothPage(int w, int h)
{
    CDibImage page;
    page.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Byte 0 grows with x, byte 1 with y and byte 2 falls with x. At 64x48 the ranges are
            // 40..103, 60..107 and 169..200, so no channel wraps and neighbouring pixels differ by
            // at most one step.
            uint8_t* p = page.Row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(40 + x);
            p[1] = static_cast<uint8_t>(60 + y);
            p[2] = static_cast<uint8_t>(200 - x / 2);
        }
    return page;
}

TEST_F(FormatRoundTrip, EveryWritableExtensionReadsBack)
{
    // A tolerance of -1 skips the pixel comparison, for the modes 1, 4 and 7, whose pixels are not
    // expected to match the colour source. Colour JPEG may differ by 12 at quality 95, and every
    // other colour case must match exactly.
    const struct {
        const char* name;
        int code;
        int mode;       // GreyScale slot
        int greyBack;   // grey flag of the read
        int tolerance;  // largest channel difference allowed (lossless: 0)
    } cases[] = {
        {"c.bmp", FORMAT_BMP, 0, 0, 0},   {"g.bmp", FORMAT_BMP, 1, 0, -1},   {"c.png", FORMAT_PNG, 0, 0, 0},
        {"g.png", FORMAT_PNG, 1, 0, -1},  {"c.tif", FORMAT_TIFF, 0, 0, 0},   {"g.tiff", FORMAT_TIFF, 1, 1, -1},
        {"c.jpg", FORMAT_JPEG, 0, 0, 12}, {"g.jpeg", FORMAT_JPEG, 1, 1, -1}, {"c.jp2", FORMAT_JP2, 0, 0, 0},
        {"g.j2c", FORMAT_JP2, 1, 1, -1},  {"bw.png", FORMAT_PNG, 7, 1, -1},  {"bw.tif", FORMAT_TIFF, 7, 1, -1},
        {"bw.bmp", FORMAT_BMP, 7, 1, -1}, {"p16.png", FORMAT_PNG, 4, 0, -1},
    };
    const CDibImage source = SmoothPage(64, 48);
    const test::ScopedParams saved;
    // Set on the shared CurrentParams rather than the per-case block, so it is in place for both
    // JPEG 2000 saves; the c.jp2 case's tolerance of 0 rests on it.
    CurrentParams.SetValue(ParamIndex::Jp2Rate, 0);  // lossless JPEG 2000
    for (const auto& c : cases) {
        CParaBlock params;
        // Each case starts from a fresh CParaBlock, so no mode carries over into the next case.
        params.SetValue(ParamIndex::GreyScale, c.mode);
        params.SetValue(ParamIndex::JpegQuality, 95);
        const std::string path = Path(c.name);
        // Saved from a copy, so every case starts from the same source whatever the save does to
        // its page argument.
        CDibImage page = source;
        std::string reason;
        // The 0 after params sits where the second test passes the flag returned by LoadImageFile.
        ASSERT_EQ(SaveEnhancedPage(path, page, params, 0, &reason), 1) << c.name << ": " << reason;
        // Alternate extensions such as .tiff, .jpeg and .j2c must still come back as the same
        // format code.
        EXPECT_EQ(DetectImageFormat(path, true), c.code) << c.name;

        CDibImage back;
        // Starts at -1 so a load that never sets the flag fails the check below.
        int grey = -1;
        ASSERT_EQ(LoadImageFile(path, back, grey, &reason), 1) << c.name << ": " << reason;
        // Grey BMP, grey PNG and the mode-4 PNG read back with 0; grey TIFF, JPEG and JP2 and
        // every mode-7 file read back with 1.
        EXPECT_EQ(grey, c.greyBack) << c.name;
        ASSERT_EQ(back.Width(), 64) << c.name;
        ASSERT_EQ(back.Height(), 48) << c.name;
        // Whatever was written, the page comes back at 24 bits.
        EXPECT_EQ(back.BitCount(), 24) << c.name;
        if (c.tolerance >= 0) {
            EXPECT_LE(MaxDifference(back, source), c.tolerance) << c.name;
        }
        // Modes 1 and 7 must give equal channels at every pixel, even where the flag reads 0.
        if (c.mode == 1 || c.mode == 7) {
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    const uint8_t* p = back.Row(y) + 3 * x;
                    ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << c.name << " " << x << "," << y;
                }
        }
    }
}

// Keeping the source's own mode: what arrived grey leaves grey.
TEST_F(FormatRoundTrip, KeepModeFollowsTheGreyFlagOfTheRead)
{
    const CDibImage source = SmoothPage(32, 20);
    CParaBlock grey;
    grey.SetValue(ParamIndex::GreyScale, 1);
    CDibImage page = source;
    const std::string first = Path("first.jpg");
    // Mode 1 writes a grey JPEG, which reads back with the flag 1, as g.jpeg does in the first
    // test.
    ASSERT_EQ(SaveEnhancedPage(first, page, grey, 0), 1);

    CDibImage back;
    int flag = 0;
    ASSERT_EQ(LoadImageFile(first, back, flag), 1);
    ASSERT_EQ(flag, 1);
    CParaBlock keep;
    keep.SetValue(ParamIndex::GreyScale, 2);
    const std::string second = Path("second.png");
    // Mode 2 keeps the source's own mode, taken from the flag passed after the params; with flag 1
    // the PNG must hold grey pixels.
    ASSERT_EQ(SaveEnhancedPage(second, back, keep, flag), 1);
    // An 8-bit grey PNG reads with the flag 0, but its pixels are grey.
    CDibImage again;
    int flag2 = -1;
    ASSERT_EQ(LoadImageFile(second, again, flag2), 1);
    EXPECT_EQ(flag2, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint8_t* p = again.Row(y) + 3 * x;
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
        }
}

}  // namespace
}  // namespace tintora
