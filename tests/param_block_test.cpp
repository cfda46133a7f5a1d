/*
 * Tests CParaBlock, the set of numbered settings slots plus a name, and the table that describes
 * each slot. It checks defaults and reset, unclamped values, harmless handling of bad slots, a
 * name cut by characters, and CopyFrom, whose result says whether anything changed, including
 * while another thread edits the source. It also checks INI forms and fallback values, colour mode
 * texts and the crop summary text. The last tests check the hooks through which the JPEG 2000 rate
 * and the resize method are read. They come from CurrentParams unless a ScopedThreadParams set is
 * pinned to the calling thread, and nested pins unwind in order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "formats/jpeg2000.h"
#include "image/resample.h"
#include "params/param_block.h"
#include "scoped_state.h"
#include "test_pages.h"

namespace tintora {
namespace {

// Defaults written out independently of the slot table.
constexpr int kDefaults[kParamCount] = {
    100, 100, 100, 100, 0, 100, 70, 15, 100, 0, 0, 2, 1, 190, 0, 0, 0,   0,
    0,   0,   0,   0,   0, 1,   0,  0,  0,   0, 0, 0, 0, 1,   0, 0, 300,
};

// Checks against kDefaults, not against the slot table, so a wrong table default fails here;
// SlotAt turns an index into a ParamIndex.
void ExpectDefaults(const CParaBlock& p)
{
    EXPECT_EQ(p.GetName(), "");
    for (int s = 0; s < kParamCount; ++s)
        EXPECT_EQ(p.GetValue(SlotAt(s)), kDefaults[s]) << "slot " << s;
}

TEST(ParamBlock, NewAndResetSetsHoldTheDefaultsAndNoName)
{
    CParaBlock p;
    ExpectDefaults(p);
    // Each slot gets its own value (-1000 - s), so a slot that Reset skips is easy to spot.
    for (int s = 0; s < kParamCount; ++s)
        p.SetValue(SlotAt(s), -1000 - s);
    p.SetName("manga");
    p.Reset();
    ExpectDefaults(p);
}

TEST(ParamBlock, ResetOfTheProgramWideSetCoversTheNonEnhancementSlots)
{
    const test::ScopedParams saved;
    for (ParamIndex s : {ParamIndex::IncludeSubfolders, ParamIndex::AutoPlaySeconds, ParamIndex::SourceFiles,
                         ParamIndex::TargetFiles, ParamIndex::OpenPreview, ParamIndex::CopyFileTimes, ParamIndex::DPI})
        CurrentParams.SetValue(s, 7);
    CurrentParams.Reset();
    ExpectDefaults(CurrentParams);
    EXPECT_EQ(ParamsPerWindow, 0);
}

// Values are kept exactly, extremes included. Indexes outside 0..kParamCount-1 read 0, and writes
// to them change no real slot, as the ExpectDefaults call at the end confirms.
TEST(ParamBlock, AnyValueIsStoredAndBadSlotsTouchNothing)
{
    CParaBlock p;
    for (int v : {-1, INT_MIN, INT_MAX, 1000})
        for (ParamIndex s :
             {ParamIndex::AutoLevels, ParamIndex::Brightness, ParamIndex::CroppingLeft_P, ParamIndex::DPI}) {
            p.SetValue(s, v);
            EXPECT_EQ(p.GetValue(s), v);
        }
    p.Reset();
    for (int bad : {-1, kParamCount, INT_MAX, INT_MIN}) {
        p.SetValue(SlotAt(bad), 12345);
        EXPECT_EQ(p.GetValue(SlotAt(bad)), 0);
    }
    ExpectDefaults(p);
}

// The limit counts UTF-8 characters, not bytes. 63 three-byte characters keep 189 bytes, and a
// multi-byte 63rd character, three or four bytes long, is kept whole.
TEST(ParamBlock, SetNameKeeps63CharactersWithoutSplittingOne)
{
    struct Case {
        std::string in;
        std::string kept;
    };
    const std::string a70(70, 'a');
    std::string han63, han70;
    for (int i = 0; i < 63; ++i)
        han63 += "漫";
    han70 = han63 + "画画画画画画画";
    const std::string a62(62, 'a');
    const Case cases[] = {
        {"", ""},
        {"Comic 1", "Comic 1"},
        {a70, a70.substr(0, 63)},
        {han70, han63},              // 3-byte characters: 189 bytes kept
        {a62 + "汉字", a62 + "汉"},  // the 63rd character is multi-byte
        {a62 + "\xF0\x9F\x98\x80"
               "b",
         a62 + "\xF0\x9F\x98\x80"},  // a 4-byte character
        {std::string(63, 'x'), std::string(63, 'x')},
    };
    for (const Case& c : cases) {
        CParaBlock p;
        p.SetName(c.in);
        EXPECT_EQ(p.GetName(), c.kept) << c.in;
    }
}

TEST(ParamBlock, CopyFromTellsWhetherAnythingChanged)
{
    CParaBlock a, b;
    // CopyFrom returns true when the target already equalled the source; two default sets are
    // equal.
    EXPECT_TRUE(a.CopyFrom(b));
    ExpectDefaults(a);

    b.SetName("Set");
    // A change of name alone counts as a change; copying again then reports none.
    EXPECT_FALSE(a.CopyFrom(b));
    EXPECT_EQ(a.GetName(), "Set");
    EXPECT_TRUE(a.CopyFrom(b));

    b.SetName("SET");  // names compare case-sensitively
    EXPECT_FALSE(a.CopyFrom(b));
    EXPECT_EQ(a.GetName(), "SET");

    // Each slot is bumped in turn, so every slot on its own must make CopyFrom report a change and
    // then copy the new value.
    for (int s = 0; s < kParamCount; ++s) {
        b.SetValue(SlotAt(s), b.GetValue(SlotAt(s)) + 1);
        EXPECT_FALSE(a.CopyFrom(b)) << "slot " << s;
        EXPECT_EQ(a.GetValue(SlotAt(s)), b.GetValue(SlotAt(s)));
        EXPECT_TRUE(a.CopyFrom(b));
    }
    EXPECT_TRUE(a.CopyFrom(a));  // copying a set onto itself must not deadlock
}

// A render thread comparing its copy while the UI thread edits: no torn
// names, no deadlock, and the final copy equals the source.
TEST(ParamBlock, CopyFromWhileTheSourceIsEdited)
{
    CParaBlock source, copy;
    std::atomic<bool> done{false};
    // The editor writes 20000 values and switches between two names, while the main thread keeps
    // copying.
    std::thread editor([&] {
        for (int i = 0; i < 20000; ++i) {
            source.SetValue(SlotAt(i % kParamCount), i);
            source.SetName(i % 2 ? "odd name" : "even");
        }
        done = true;
    });
    while (!done) {
        copy.CopyFrom(source);
        const std::string n = copy.GetName();
        // A name read back must be whole: empty before the first edit, or exactly one of the two
        // names.
        EXPECT_TRUE(n.empty() || n == "odd name" || n == "even") << n;
    }
    editor.join();
    // The first copy after join takes the final state, so the second must find nothing left to
    // change.
    copy.CopyFrom(source);
    EXPECT_TRUE(copy.CopyFrom(source));
}

TEST(ParamTable, NamesAndSlotsAgree)
{
    // For each slot, its table entry names that slot, its name maps back to it, and its default
    // matches kDefaults and lies within min and max.
    for (int s = 0; s < kParamCount; ++s) {
        const ParamInfo& info = ParamInfoOf(SlotAt(s));
        EXPECT_EQ(info.slot, SlotAt(s));
        EXPECT_EQ(ParamSlotByName(info.name), SlotAt(s)) << info.name;
        EXPECT_EQ(info.defaultValue, kDefaults[s]) << info.name;
        EXPECT_LE(info.minValue, info.defaultValue) << info.name;
        EXPECT_GE(info.maxValue, info.defaultValue) << info.name;
    }
    EXPECT_EQ(ParamSlotByName("CroppingBottom_P"), SlotAt(29));
    EXPECT_EQ(ParamSlotByName("LumCorrect"), SlotAt(18));
    // Name lookup is exact: a different case, an empty name or a trailing space finds nothing.
    EXPECT_EQ(ParamSlotByName("brightness"), std::nullopt);
    EXPECT_EQ(ParamSlotByName(""), std::nullopt);
    EXPECT_EQ(ParamSlotByName("Brightness "), std::nullopt);
    // Out-of-range slots read a harmless entry instead of past the table.
    EXPECT_STREQ(ParamInfoOf(SlotAt(-1)).name, "");
    EXPECT_STREQ(ParamInfoOf(SlotAt(kParamCount)).name, "");
}

TEST(ParamTable, NamedSetKeysFormsAndMissingValues)
{
    struct Key {
        const char* name;
        IniForm form;
        int missing;
    };
    // The stored key names, each with its INI form and the value used when the key is absent; the
    // absent value can differ from the default, as with AutoLevels at -1.
    const Key keys[] = {
        {"Brightness", IniForm::Text, 100},
        {"Contrast", IniForm::Text, 100},
        {"Highlight", IniForm::Text, 100},
        {"Threshold", IniForm::Text, 190},
        {"Gamma", IniForm::Text, 100},
        {"Resize", IniForm::Text, 100},
        {"JpegQuality", IniForm::Text, 70},
        {"Jp2Rate", IniForm::Text, 15},
        {"X1", IniForm::Text, 0},
        {"X2", IniForm::Text, 0},
        {"Y1", IniForm::Text, 0},
        {"Y2", IniForm::Text, 0},
        {"GreyScale", IniForm::Number, 1},
        {"Sharpen", IniForm::Number, 0},
        {"Blur", IniForm::Number, 0},
        {"ResizeType", IniForm::Number, 0},
        {"SourceFiles", IniForm::Number, 0},
        {"TargetFiles", IniForm::Number, 0},
        {"FillBlank", IniForm::Number, 0},
        {"CroppingLeft_P", IniForm::Number, 0},
        {"CroppingTop_P", IniForm::Number, 0},
        {"CroppingRight_P", IniForm::Number, 0},
        {"CroppingBottom_P", IniForm::Number, 0},
        {"AutoLevels", IniForm::Number, -1},
        {"Rotate", IniForm::Number, -1},
        {"Erode", IniForm::Number, -1},
        {"ChangeRGB", IniForm::Number, 0},
        {"Negate", IniForm::Number, 0},
        {"LumCorrect", IniForm::Number, 0},
        {"DPI", IniForm::Number, 300},
    };
    int stored = 0;
    for (const Key& k : keys) {
        const std::optional<ParamIndex> slot = ParamSlotByName(k.name);
        ASSERT_TRUE(slot.has_value()) << k.name;
        EXPECT_EQ(ParamInfoOf(*slot).form, k.form) << k.name;
        EXPECT_EQ(ParamInfoOf(*slot).missingValue, k.missing) << k.name;
    }
    for (int s = 0; s < kParamCount; ++s)
        stored += ParamInfoOf(SlotAt(s)).form != IniForm::NotStored;
    // The table holds 30 stored slots, as many as the keys listed above, each of which maps to its
    // own slot.
    EXPECT_EQ(stored, 30);
    for (ParamIndex s : {ParamIndex::Spare8, ParamIndex::IncludeSubfolders, ParamIndex::AutoPlaySeconds,
                         ParamIndex::OpenPreview, ParamIndex::CopyFileTimes})
        EXPECT_EQ(ParamInfoOf(s).form, IniForm::NotStored) << SlotNumber(s);
}

TEST(ParamTable, ColourModeTextsInComboOrder)
{
    // Texts in the order of the colour combo box; the mode value equals its position.
    const char* texts[kColourModeCount] = {
        "24位色", "256级灰度", "保持原样", "256色", "16级灰度", "8级灰度", "4级灰度",   "纯黑白",   "128色",
        "64色",   "32色",      "16色",     "8色",   "4色",      "2色",     "128级灰度", "64级灰度", "32级灰度",
    };
    for (int m = 0; m < kColourModeCount; ++m) {
        EXPECT_EQ(ColourModeOf(m).value, m);
        EXPECT_STREQ(ColourModeOf(m).text, texts[m]) << m;
    }
    // Mode numbers outside the table give an empty text.
    for (int bad : {-1, kColourModeCount, INT_MAX})
        EXPECT_STREQ(ColourModeOf(bad).text, "") << bad;
}

TEST(CropSummary, DescribesTheMarginsInOrder)
{
    struct Case {
        int left, top, right, bottom, fill;
        const char* text;
    };
    // Margins are in tenths of a percent, so 25 gives "2.5%". They are listed left, top, right,
    // bottom, and zero margins are left out. Any nonzero FillBlank, 7 included, adds 填白. Negative
    // values are printed as they are.
    const Case cases[] = {
        {25, 0, 0, 10, 1, "左2.5%, 下1.0%, 填白"},
        {0, 5, 0, 0, 0, "上0.5%"},
        {0, 0, 0, 0, 1, "填白"},
        {0, 0, 0, 0, 0, ""},
        {1, 2, 3, 4, 0, "左0.1%, 上0.2%, 右0.3%, 下0.4%"},
        {0, 0, 100, 0, 0, "右10.0%"},
        {0, 0, 0, 799, 7, "下79.9%, 填白"},
        {-25, 0, 0, 0, 0, "左-2.5%"},
    };
    for (const Case& c : cases) {
        CParaBlock p;
        p.SetValue(ParamIndex::CroppingLeft_P, c.left);
        p.SetValue(ParamIndex::CroppingTop_P, c.top);
        p.SetValue(ParamIndex::CroppingRight_P, c.right);
        p.SetValue(ParamIndex::CroppingBottom_P, c.bottom);
        p.SetValue(ParamIndex::FillBlank, c.fill);
        EXPECT_EQ(CropSummary(p), c.text);
    }
}

// The JPEG 2000 writer takes its rate from CurrentParams through the same
// kind of hook; without the hook it uses the slot's own default.
TEST(ParamBlock, Jp2RateFollowsTheProgramWideSet)
{
    const test::ScopedParams saved;
    // The hook must be installed before the tests; CurrentJp2Rate then follows each rate written
    // to CurrentParams.
    ASSERT_NE(GetJp2RateSource(), nullptr);
    for (int rate : {0, 37, 100}) {
        CurrentParams.SetValue(ParamIndex::Jp2Rate, rate);
        EXPECT_EQ(CurrentJp2Rate(), rate);
    }
    const test::ScopedJp2RateSource none(nullptr);
    // With the hook's source cleared, the rate is the default of a fresh CParaBlock.
    EXPECT_EQ(CurrentJp2Rate(), CParaBlock().GetValue(ParamIndex::Jp2Rate));
}

// ResizeTo takes its method from CurrentParams whichever set is applied.
TEST(ParamBlock, ResizeMethodFollowsTheProgramWideSet)
{
    const test::ScopedParams saved;
    ASSERT_NE(GetResizeMethodSource(), nullptr);
    const CDibImage src = test::Random(7, 5, 99);
    CDibImage viaHook[3];
    for (int type = 0; type < 3; ++type) {
        // Types 0, 1 and 2 pick the same resamplers as the direct array below: bilinear, bicubic
        // and nearest.
        CurrentParams.SetValue(ParamIndex::ResizeType, type);
        EXPECT_EQ(CurrentResizeMethod(), type);
        viaHook[type] = src;
        ASSERT_EQ(viaHook[type].ResizeTo(16, 11), 1);
    }

    using Resampler = void (*)(const uint8_t*, int, int, uint8_t*, int, int);
    const Resampler direct[3] = {ResampleBilinear, ResampleBicubic, ResampleNearest};
    // The resamplers address rows with the padded 24-bit stride.
    const int inStride = DibStride(7, 24), outStride = DibStride(16, 24);
    std::vector<uint8_t> rows(static_cast<size_t>(inStride) * 5), out(static_cast<size_t>(outStride) * 11);
    // Only the 21 pixel bytes of each row are copied; the padding up to the stride is left zero.
    for (int y = 0; y < 5; ++y)
        std::memcpy(&rows[static_cast<size_t>(inStride) * y], src.Row(y), 3 * 7);
    for (int type = 0; type < 3; ++type) {
        direct[type](rows.data(), 7, 5, out.data(), 16, 11);
        // Only 3 * 16 bytes per row are compared, so padding bytes are ignored.
        for (int y = 0; y < 11; ++y)
            EXPECT_EQ(std::memcmp(&out[static_cast<size_t>(outStride) * y], viaHook[type].Row(y), 3 * 16), 0) << type;
    }
}

// A set pinned to a thread wins over CurrentParams for the hooked settings on
// that thread only, nests, and hands back to CurrentParams when it ends.
TEST(ParamBlock, ThreadParamsHoldOnTheirThreadWhileTheyLive)
{
    const test::ScopedParams saved;
    CurrentParams.SetValue(ParamIndex::ResizeType, 1);
    CurrentParams.SetValue(ParamIndex::Jp2Rate, 15);
    // CurrentParams holds 1/15, outerSet 2/40 and innerSet 0/0, so each reading shows which set
    // answered.
    CParaBlock outerSet, innerSet;
    outerSet.SetValue(ParamIndex::ResizeType, 2);
    outerSet.SetValue(ParamIndex::Jp2Rate, 40);
    innerSet.SetValue(ParamIndex::ResizeType, 0);
    innerSet.SetValue(ParamIndex::Jp2Rate, 0);
    {
        const ScopedThreadParams outer(outerSet);
        EXPECT_EQ(CurrentResizeMethod(), 2);
        EXPECT_EQ(CurrentJp2Rate(), 40);
        CurrentParams.SetValue(ParamIndex::ResizeType, 0);  // the program-wide set changes meanwhile
        CurrentParams.SetValue(ParamIndex::Jp2Rate, 90);
        EXPECT_EQ(CurrentResizeMethod(), 2);
        EXPECT_EQ(CurrentJp2Rate(), 40);
        int elsewhereMethod = -1, elsewhereRate = -1;
        // Another thread does not see the pin; it reads CurrentParams as changed just above (0 and
        // 90).
        std::thread([&] {
            elsewhereMethod = CurrentResizeMethod();
            elsewhereRate = CurrentJp2Rate();
        }).join();
        EXPECT_EQ(elsewhereMethod, 0);
        EXPECT_EQ(elsewhereRate, 90);
        {
            const ScopedThreadParams inner(innerSet);
            EXPECT_EQ(CurrentResizeMethod(), 0);
            EXPECT_EQ(CurrentJp2Rate(), 0);
        }
        // Ending the inner pin brings back the outer one, not CurrentParams.
        EXPECT_EQ(CurrentResizeMethod(), 2);
    }
    // With every pin gone, the hooks read CurrentParams again.
    EXPECT_EQ(CurrentResizeMethod(), 0);
    EXPECT_EQ(CurrentJp2Rate(), 90);

    // ResizeTo follows the pin: the pinned nearest pick, not the program-wide bilinear.
    const CDibImage src = test::Random(40, 30, 9);
    // viaPin is resized under outerSet (type 2, nearest) and bilinear under CurrentParams type 0.
    // nearest is resized after CurrentParams is switched to type 2.
    CDibImage viaPin(src), bilinear(src), nearest(src);
    {
        const ScopedThreadParams pinned(outerSet);
        ASSERT_EQ(viaPin.ResizeTo(80, 60), 1);
    }
    ASSERT_EQ(bilinear.ResizeTo(80, 60), 1);
    CurrentParams.SetValue(ParamIndex::ResizeType, 2);
    ASSERT_EQ(nearest.ResizeTo(80, 60), 1);
    bool sameAsBilinear = true;
    for (int y = 0; y < 60; ++y) {
        ASSERT_EQ(std::memcmp(viaPin.Row(y), nearest.Row(y), 3 * 80), 0) << y;
        sameAsBilinear = sameAsBilinear && std::memcmp(viaPin.Row(y), bilinear.Row(y), 3 * 80) == 0;
    }
    // Matching nearest alone proves nothing if the two methods agree here; a difference from
    // bilinear shows the pin was used.
    EXPECT_FALSE(sameAsBilinear);
}

}  // namespace
}  // namespace tintora
