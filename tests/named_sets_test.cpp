/*
 * Tests named parameter sets, which are stored as sections of Tintora.ini in the folder named by
 * TINTORA_HOME; each test points that variable at its temporary folder. SaveNamedSet writes a
 * CParaBlock's stored slots as keys in a fixed order. ReadNamedSet fills NamedSetValues with each
 * key's text and number, falling back to missing values. ApplyNamedSet copies those numbers and
 * the set's name into a CParaBlock. ListNamedSets, NamedSetExists and DeleteNamedSet work on
 * section names, which are trimmed and compared ignoring case. Lines and sections that belong to
 * no set are kept as written.
 */
#include "params/named_sets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "params/ini_file.h"
#include "params/settings_folder.h"
#include "scoped_state.h"
#include "temp_folder_test.h"

namespace fs = std::filesystem;
using namespace tintora;

namespace {

// Key names in the order a set is written, spelled out here rather than taken
// from the code under test.
const char* const kKeysInFileOrder[] = {
    "Brightness",
    "Contrast",
    "Highlight",
    "Threshold",
    "Gamma",
    "Resize",
    "JpegQuality",
    "Jp2Rate",
    "X1",
    "X2",
    "Y1",
    "Y2",
    "GreyScale",
    "Sharpen",
    "Blur",
    "ResizeType",
    "SourceFiles",
    "TargetFiles",
    "FillBlank",
    "CroppingLeft_P",
    "CroppingTop_P",
    "CroppingRight_P",
    "CroppingBottom_P",
    "AutoLevels",
    "Rotate",
    "Erode",
    "ChangeRGB",
    "Negate",
    "LumCorrect",
    "DPI",
};
// Slots in CParaBlock that a set never writes or applies; IsStored and the tests use this list to
// check that saving skips them and applying leaves them untouched.
const ParamIndex kUnstoredSlots[] = {ParamIndex::Spare8, ParamIndex::IncludeSubfolders, ParamIndex::AutoPlaySeconds,
                                     ParamIndex::OpenPreview, ParamIndex::CopyFileTimes};

// True for every slot not in the five-entry list above, found by a linear scan.
bool IsStored(ParamIndex slot)
{
    for (ParamIndex s : kUnstoredSlots)
        if (s == slot)
            return false;
    return true;
}

class NamedSets : public test::TempFolderTest {
protected:
    // The file the code under test reads and writes, placed in the temporary folder that home_
    // points at.
    std::string IniPath() const { return Path("Tintora.ini"); }
    void Put(const std::string& text) const { test::WriteText(IniPath(), text); }
    std::string Contents() const { return test::ReadText(IniPath()); }
    // Reads a set that must exist; a failed read is recorded as a test failure but still returns a
    // default-constructed NamedSetValues.
    static NamedSetValues Read(const std::string& name)
    {
        NamedSetValues v;
        EXPECT_TRUE(ReadNamedSet(name, v)) << name;
        return v;
    }

    // Members are initialised after the base class, so tree_.Root() is ready here; Set lets a test
    // move the home later.
    const test::ScopedEnv home_{"TINTORA_HOME", tree_.Root().c_str()};
};

}  // namespace

TEST_F(NamedSets, SaveWritesTheThirtyKeysInOrderAndLoadsThemBack)
{
    EXPECT_EQ(NamedSetsPath(), IniPath());
    CParaBlock saved;
    for (const ParamIndex slot : kAllSlots)
        saved.SetValue(slot, 400 + SlotNumber(slot) * 7);  // distinct, and DPI 638 stays inside ClampDpi's range
    // A negative value checks that minus signs are written and read back.
    saved.SetValue(ParamIndex::Rotate, -1);
    ASSERT_TRUE(SaveNamedSet("Night", saved));

    // The whole file must be exactly one section with the thirty keys in kKeysInFileOrder, each
    // value in decimal and each line ending in \n for a newly created file.
    std::string expected = "[Night]\n";
    for (const char* key : kKeysInFileOrder)
        expected += std::string(key) + "=" + std::to_string(saved.GetValue(*ParamSlotByName(key))) + "\n";
    EXPECT_EQ(Contents(), expected);

    CParaBlock loaded;
    // Preset to -77 so the loop below can tell that ApplyNamedSet left the unstored slots as they
    // were.
    for (ParamIndex s : kUnstoredSlots)
        loaded.SetValue(s, -77);
    ApplyNamedSet("Night", Read("Night"), loaded);
    EXPECT_EQ(loaded.GetName(), "Night");
    for (const ParamIndex slot : kAllSlots)
        EXPECT_EQ(loaded.GetValue(slot), IsStored(slot) ? saved.GetValue(slot) : -77) << ParamInfoOf(slot).name;
}

TEST_F(NamedSets, AHandWrittenSectionFillsMissingKeys)
{
    // Only Brightness is given, with \r\n line ends, so every other key falls back to its missing
    // value.
    Put("[Hand]\r\nBrightness=150\r\n");
    const NamedSetValues v = Read("Hand");
    for (ParamIndex slot : kNamedSetKeyOrder) {
        const ParamInfo& info = ParamInfoOf(slot);
        // DPI is checked against 300 directly, while every other absent key shows its table
        // entry's missingValue as text.
        const std::string shown = NamedSetValueText(v, slot);
        if (slot == ParamIndex::Brightness)
            EXPECT_EQ(shown, "150");
        else if (slot == ParamIndex::DPI)
            EXPECT_EQ(shown, "300");
        else
            EXPECT_EQ(shown, std::to_string(info.missingValue)) << info.name;
    }

    // Numbers the applied block must hold when only Brightness was present, such as Contrast 100
    // and Threshold 190.
    CParaBlock params;
    ApplyNamedSet("Hand", v, params);
    struct Expect {
        ParamIndex slot;
        int value;
    } expects[] = {
        {ParamIndex::Brightness, 150}, {ParamIndex::Contrast, 100},  {ParamIndex::Threshold, 190},
        {ParamIndex::JpegQuality, 70}, {ParamIndex::Jp2Rate, 15},    {ParamIndex::GreyScale, 1},
        {ParamIndex::ResizeType, 0},   {ParamIndex::AutoLevels, -1}, {ParamIndex::Rotate, -1},
        {ParamIndex::Erode, -1},       {ParamIndex::Sharpen, 0},     {ParamIndex::DPI, 300},
        {ParamIndex::X2, 0},           {ParamIndex::FillBlank, 0},
    };
    for (const Expect& e : expects)
        EXPECT_EQ(params.GetValue(e.slot), e.value) << ParamInfoOf(e.slot).name;
}

TEST_F(NamedSets, StoredTextAndNumbersAreReadAsTheDialogDoes)
{
    const std::string longText(70, 'x');
    // Three ASCII letters followed by 70 copies of a three-byte UTF-8 character, so cutting by
    // characters and cutting by bytes give different lengths.
    const std::string longCjk = std::string(3, 'a') + [] {
        std::string s;
        for (int i = 0; i < 70; ++i)
            s += "汉";
        return s;
    }();
    // Non-numeric, empty, partly numeric, over-long and out-of-range values, each under a
    // different key.
    Put("[T]\nGamma=abc\nContrast=\nHighlight=12abc\nResize=" + longText + "\nX1=" + longCjk +
        "\nDPI=50\nSharpen=junk\nBlur=\nRotate=-3\n");
    const NamedSetValues v = Read("T");
    // shown is the text the set keeps for the key, and applied is the number that
    // NamedSetValueNumber gives for it.
    struct Case {
        ParamIndex slot;
        std::string shown;
        int applied;
    } cases[] = {
        {ParamIndex::Gamma, "abc", 0},  // non-numeric text applies as 0
        {ParamIndex::Contrast, "", 0},  // a present empty text is not the missing value
        {ParamIndex::Highlight, "12abc", 12},
        {ParamIndex::Resize, longText.substr(0, 63), 0},     // a 64-character read buffer
        {ParamIndex::X1, longCjk.substr(0, 3 + 60 * 3), 0},  // characters, not bytes
        {ParamIndex::DPI, "96", 96},                         // below 80 becomes 96
        {ParamIndex::Sharpen, "0", 0},                       // a number key that is not a number reads as 0
        {ParamIndex::Blur, "0", 0},                          // an empty number key takes the missing value
        {ParamIndex::Rotate, "-3", -3},
    };
    // X1 keeps 63 characters: 3 letters plus 60 CJK characters, which is 183 bytes, just as Resize
    // keeps 63 ASCII characters.
    for (const Case& c : cases) {
        EXPECT_EQ(NamedSetValueText(v, c.slot), c.shown) << ParamInfoOf(c.slot).name;
        EXPECT_EQ(NamedSetValueNumber(v, c.slot), c.applied) << ParamInfoOf(c.slot).name;
    }
}

TEST_F(NamedSets, DpiIsClampedOnLoading)
{
    // Values under 80 become 96, values over 1000 become 1000, and an empty or absent key gives
    // 300.
    const std::pair<const char*, int> cases[] = {
        {"DPI=50", 96},     {"DPI=79", 96}, {"DPI=80", 80}, {"DPI=1000", 1000},
        {"DPI=1001", 1000}, {"DPI=-5", 96}, {"DPI=", 300},  {"", 300},
    };
    for (const auto& [line, dpi] : cases) {
        Put("[D]\n" + std::string(line) + "\n");
        EXPECT_EQ(Read("D").number[ParamIndex::DPI], dpi) << line;
    }
}

TEST_F(NamedSets, SaveAndDeleteLeaveEverythingElseAlone)
{
    // A comment line, an unknown key, a note inside the target section and \r\n line ends, all of
    // which saving must keep.
    const std::string before =
        "; my sets\r\n[Other]\r\nBrightness=5\r\nCustom=keep me\r\n\r\n[Target]\r\nNote=mine\r\nBrightness=1\r\n"
        "\r\n[Zeta]\r\nX1=9\r\n";
    Put(before);
    CParaBlock params;
    params.SetValue(ParamIndex::Brightness, 123);
    ASSERT_TRUE(SaveNamedSet("target", params));  // same section: names ignore case

    // Keys already in the section keep their place and take the new value, the missing known keys
    // follow in file order with \r\n, and the blank line before [Zeta] stays.
    std::string target = "[Target]\r\nNote=mine\r\nBrightness=123\r\n";
    for (const char* key : kKeysInFileOrder)
        if (std::string(key) != "Brightness")
            target += std::string(key) + "=" + std::to_string(params.GetValue(*ParamSlotByName(key))) + "\r\n";
    const std::string other = "; my sets\r\n[Other]\r\nBrightness=5\r\nCustom=keep me\r\n\r\n";
    const std::string zeta = "[Zeta]\r\nX1=9\r\n";
    EXPECT_EQ(Contents(), other + target + "\r\n" + zeta);

    // The padded upper-case name still finds [Target], and the section is removed together with
    // the blank line that followed it.
    ASSERT_TRUE(DeleteNamedSet(" TARGET "));
    EXPECT_EQ(Contents(), other + zeta);
    EXPECT_EQ(ListNamedSets(), (std::vector<std::string>{"Other", "Zeta"}));
    // A second delete finds nothing and returns false.
    EXPECT_FALSE(DeleteNamedSet("Target"));
}

TEST_F(NamedSets, NamesAreTrimmedEverywhere)
{
    CParaBlock params;
    params.SetValue(ParamIndex::Sharpen, 3);
    // Leading and trailing spaces and tabs are stripped before the section name is written.
    ASSERT_TRUE(SaveNamedSet(" \t Comic Night  ", params));
    EXPECT_EQ(ListNamedSets(), std::vector<std::string>{"Comic Night"});
    EXPECT_TRUE(NamedSetExists("comic night "));
    EXPECT_EQ(Read("  Comic Night").number[ParamIndex::Sharpen], 3);

    CParaBlock loaded;
    ApplyNamedSet("  Comic Night ", Read("Comic Night"), loaded);
    // The block stores the trimmed name, whatever padding was passed to ApplyNamedSet.
    EXPECT_EQ(loaded.GetName(), "Comic Night");
}

TEST_F(NamedSets, ExistenceNeedsASharpenKeyOtherThanMinusOne)
{
    // Five sections that differ only in their Sharpen line; existence is decided on that key
    // alone.
    Put("[NoSharpen]\nBrightness=1\n[Minus]\nSharpen=-1\n[Zero]\nSharpen=0\n[Empty]\nSharpen=\n[Word]\nSharpen=x\n");
    // An empty value counts as absent, while a word reads as 0 and so counts; the lookup ignores
    // case.
    const std::pair<const char*, bool> cases[] = {
        {"NoSharpen", false}, {"Minus", false}, {"Zero", true}, {"Empty", false}, {"Word", true},  // reads as 0
        {"Absent", false},    {"zero", true},
    };
    for (const auto& [name, exists] : cases)
        EXPECT_EQ(NamedSetExists(name), exists) << name;
    // A section without the key is still a set that can be read.
    NamedSetValues v;
    EXPECT_TRUE(ReadNamedSet("NoSharpen", v));
    EXPECT_FALSE(ReadNamedSet("Absent", v));
}

TEST_F(NamedSets, UnusableNamesAreRefusedAndTheFileKeptIntact)
{
    const std::string before = "[Keep]\nSharpen=2\n";
    Put(before);
    // Each refused name is paired with the message NamedSetNameProblem returns and SaveNamedSet
    // reports; the last name holds a byte sequence that is not valid UTF-8.
    const std::pair<std::string, std::string> cases[] = {
        {"a[b", "设置名称不能包含 [ 或 ]。"},
        {"]", "设置名称不能包含 [ 或 ]。"},
        {"[Keep]", "设置名称不能包含 [ 或 ]。"},
        {"  ", "请输入有效的设置名称。"},
        {"", "请输入有效的设置名称。"},
        {"two\nlines", "设置名称不能包含换行符或控制字符。"},
        {"tab\tinside", "设置名称不能包含换行符或控制字符。"},
        {"bad\xC3(", "设置名称含有无效的字符。"},
    };
    CParaBlock params;
    for (const auto& [name, message] : cases) {
        EXPECT_EQ(NamedSetNameProblem(name), message);
        std::string reason;
        EXPECT_FALSE(SaveNamedSet(name, params, &reason));
        EXPECT_EQ(reason, message);
        // The file stays byte for byte the same after every refusal.
        EXPECT_EQ(Contents(), before);
    }
    // Equals signs, a leading ';' or '#', CJK characters and surrounding spaces are all acceptable
    // in a name.
    for (const char* fine : {"a=b", ";semi", "#hash", "中文设置", "  padded  "})
        EXPECT_EQ(NamedSetNameProblem(fine), "") << fine;
    ASSERT_TRUE(SaveNamedSet("a=b", params));
    // The list is sorted ignoring case, so a=b comes before Keep.
    EXPECT_EQ(ListNamedSets(), (std::vector<std::string>{"a=b", "Keep"}));
}

TEST_F(NamedSets, ApplyLeavesTheUnstoredSlotsAlone)
{
    Put("[S]\nBrightness=7\n");
    CParaBlock params;
    // Each slot is marked with 5000 plus its number, so slots the apply did not touch can be
    // recognised.
    for (const ParamIndex slot : kAllSlots)
        params.SetValue(slot, 5000 + SlotNumber(slot));
    const NamedSetValues v = Read("S");
    ApplyNamedSet("S", v, params);
    for (const ParamIndex slot : kAllSlots) {
        if (IsStored(slot))
            EXPECT_EQ(params.GetValue(slot), NamedSetValueNumber(v, slot)) << ParamInfoOf(slot).name;
        else
            EXPECT_EQ(params.GetValue(slot), 5000 + SlotNumber(slot)) << ParamInfoOf(slot).name;
    }
}

TEST_F(NamedSets, ALongNameIsStoredInFullAndCutInTheSet)
{
    std::string name;
    // Each pass adds one CJK character and one letter, 4 bytes in UTF-8; 35 passes give 70
    // characters.
    for (int i = 0; i < 35; ++i)
        name += "漫a";  // 70 characters, 140 bytes
    CParaBlock params;
    ASSERT_TRUE(SaveNamedSet(name, params));
    EXPECT_EQ(ListNamedSets(), std::vector<std::string>{name});
    EXPECT_TRUE(NamedSetExists(name));

    CParaBlock loaded;
    ApplyNamedSet(name, Read(name), loaded);
    // The block's name keeps 63 characters: 31 pairs give 62, plus one more CJK character.
    std::string first63;
    for (int i = 0; i < 31; ++i)
        first63 += "漫a";
    first63 += "漫";
    EXPECT_EQ(loaded.GetName(), first63);
}

TEST_F(NamedSets, ListIsSortedIgnoringCase)
{
    // [  ] trims to an empty name and is left out, and of [Alpha] and [ALPHA] only the first is
    // listed. The order compares text, so "10" comes before "9", and '_' sorts before letters.
    Put("[beta]\n[Alpha]\n[gamma]\n[ALPHA]\n[Delta]\n[中文]\n[_x]\n[  ]\n[10]\n[9]\n");
    EXPECT_EQ(ListNamedSets(), (std::vector<std::string>{"10", "9", "_x", "Alpha", "beta", "Delta", "gamma", "中文"}));
}

TEST_F(NamedSets, DeletingTheOnlySetLeavesAnEmptyList)
{
    CParaBlock params;
    ASSERT_TRUE(SaveNamedSet("Only", params));
    ASSERT_TRUE(DeleteNamedSet("Only"));
    EXPECT_TRUE(ListNamedSets().empty());
    // Removing the last section leaves a file that reads back as empty.
    EXPECT_EQ(Contents(), "");
}

TEST_F(NamedSets, SaveCreatesTheSettingsFolder)
{
    const fs::path nested = Path("a/b");
    // Points the home at a folder that does not exist yet; saving must create both levels.
    home_.Set(nested.c_str());
    CParaBlock params;
    ASSERT_TRUE(SaveNamedSet("New", params));
    EXPECT_TRUE(fs::is_regular_file(nested / "Tintora.ini"));
}

TEST_F(NamedSets, AFileThatCannotBeReadIsNeverReplaced)
{
    {
        std::ofstream big(IniPath(), std::ios::binary);
        big << "[Mine]\nSharpen=1\n";
    }
    // Growing the file one byte past kMaxIniBytes makes save, delete and list all fail, and the
    // file's size stays unchanged.
    fs::resize_file(IniPath(), tintora::kMaxIniBytes + 1);
    CParaBlock params;
    std::string reason;
    EXPECT_FALSE(SaveNamedSet("New", params, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(DeleteNamedSet("Mine"));
    EXPECT_EQ(fs::file_size(IniPath()), tintora::kMaxIniBytes + 1);
    std::vector<std::string> names;
    // This overload returns whether the file could be read, which is false here.
    EXPECT_FALSE(ListNamedSets(names));
}
