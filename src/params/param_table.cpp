/*
 * Holds the one table describing each of the 35 slots and the table of the 18 colour-mode labels.
 * The lookups return a blank entry for numbers outside the tables instead of indexing past them.
 * ParamInfoOf indexes kParams directly by slot number, so a compile-time check makes sure row i
 * describes slot i. ParamSlotByName scans the rows in order with exact, case-sensitive comparison.
 */
#include <string>

#include "params/param_block.h"

namespace tintora {

namespace {

// Short aliases that keep each table row on one line.
constexpr IniForm kNone = IniForm::NotStored;
constexpr IniForm kText = IniForm::Text;
constexpr IniForm kNum = IniForm::Number;

// The missing values differ from the defaults on purpose: an old named set
// without GreyScale loads as 256 grey levels, without ResizeType as bilinear,
// and without the three list slots as "no selection" (-1).
constexpr ParamInfo kParams[kParamCount] = {
    {ParamIndex::Brightness, "Brightness", 100, 0, 200, kText, 100},
    {ParamIndex::Contrast, "Contrast", 100, 0, 200, kText, 100},
    {ParamIndex::Highlight, "Highlight", 100, 100, 200, kText, 100},
    {ParamIndex::Gamma, "Gamma", 100, 0, 200, kText, 100},
    {ParamIndex::X1, "X1", 0, 0, 255, kText, 0},
    {ParamIndex::Resize, "Resize", 100, 0, 200, kText, 100},
    {ParamIndex::JpegQuality, "JpegQuality", 70, 0, 100, kText, 70},
    {ParamIndex::Jp2Rate, "Jp2Rate", 15, 0, 100, kText, 15},
    {ParamIndex::Spare8, "Spare8", 100, 100, 100, kNone, 100},
    {ParamIndex::Sharpen, "Sharpen", 0, 0, 9, kNum, 0},
    {ParamIndex::Blur, "Blur", 0, 0, 5, kNum, 0},
    {ParamIndex::GreyScale, "GreyScale", 2, 0, 17, kNum, 1},
    {ParamIndex::IncludeSubfolders, "IncludeSubfolders", 1, 0, 1, kNone, 1},
    {ParamIndex::Threshold, "Threshold", 190, 170, 255, kText, 190},
    {ParamIndex::AutoLevels, "AutoLevels", 0, 0, 4, kNum, -1},
    {ParamIndex::Erode, "Erode", 0, 0, 2, kNum, -1},
    {ParamIndex::ChangeRGB, "ChangeRGB", 0, 0, 1, kNum, 0},
    {ParamIndex::Negate, "Negate", 0, 0, 1, kNum, 0},
    {ParamIndex::LumCorrect, "LumCorrect", 0, 0, 1, kNum, 0},
    {ParamIndex::Rotate, "Rotate", 0, 0, 3, kNum, -1},
    {ParamIndex::Y1, "Y1", 0, 0, 255, kText, 0},
    {ParamIndex::X2, "X2", 0, 0, 255, kText, 0},
    {ParamIndex::Y2, "Y2", 0, 0, 255, kText, 0},
    {ParamIndex::AutoPlaySeconds, "AutoPlaySeconds", 1, 1, 10, kNone, 1},
    {ParamIndex::SourceFiles, "SourceFiles", 0, 0, 10, kNum, 0},
    {ParamIndex::TargetFiles, "TargetFiles", 0, 0, 4, kNum, 0},
    // The crop dialog refuses 800 per mille or more on an axis.
    {ParamIndex::CroppingLeft_P, "CroppingLeft_P", 0, 0, 799, kNum, 0},
    {ParamIndex::CroppingTop_P, "CroppingTop_P", 0, 0, 799, kNum, 0},
    {ParamIndex::CroppingRight_P, "CroppingRight_P", 0, 0, 799, kNum, 0},
    {ParamIndex::CroppingBottom_P, "CroppingBottom_P", 0, 0, 799, kNum, 0},
    {ParamIndex::FillBlank, "FillBlank", 0, 0, 1, kNum, 0},
    {ParamIndex::ResizeType, "ResizeType", 1, 0, 2, kNum, 0},
    {ParamIndex::OpenPreview, "OpenPreview", 0, 0, 1, kNone, 0},
    {ParamIndex::CopyFileTimes, "CopyFileTimes", 0, 0, 1, kNone, 0},
    {ParamIndex::DPI, "DPI", 300, 80, 1000, kNum, 300},
};

// Evaluated at compile time. A reordered row fails the check. So does a short table, because its
// missing trailing rows are value-initialised with slot 0, which differs from SlotAt(i) for every
// i above 0.
constexpr bool TableInSlotOrder()
{
    for (int i = 0; i < kParamCount; ++i)
        if (kParams[i].slot != SlotAt(i))
            return false;
    return true;
}
static_assert(TableInSlotOrder(), "the slot table must be indexed by slot");

// Returned for a slot or mode number outside the tables, so a bad number
// never reads past them.
constexpr ParamInfo kNoParam = {SlotAt(-1), "", 0, 0, 0, kNone, 0};

// Each entry's value must equal its index, because ColourModeOf indexes by value.
constexpr ColourModeInfo kColourModes[kColourModeCount] = {
    {0, "24位色"},  {1, "256级灰度"}, {2, "保持原样"}, {3, "256色"},      {4, "16级灰度"},  {5, "8级灰度"},
    {6, "4级灰度"}, {7, "纯黑白"},    {8, "128色"},    {9, "64色"},       {10, "32色"},     {11, "16色"},
    {12, "8色"},    {13, "4色"},      {14, "2色"},     {15, "128级灰度"}, {16, "64级灰度"}, {17, "32级灰度"},
};

// Returned for any mode number outside 0..17: value -1 and empty text.
constexpr ColourModeInfo kNoColourMode = {-1, ""};

}  // namespace

// SlotAt(-1) or SlotAt(35) gives kNoParam, whose name is "" and whose form is NotStored, so
// callers skip it in named-set loops.
const ParamInfo& ParamInfoOf(ParamIndex slot)
{
    const int number = SlotNumber(slot);
    if (number < 0 || number >= kParamCount)
        return kNoParam;
    return kParams[number];
}

// "dpi" does not find DPI. No row has an empty name, so "" gives nullopt.
std::optional<ParamIndex> ParamSlotByName(const std::string& name)
{
    for (const ParamInfo& info : kParams)
        if (name == info.name)
            return info.slot;
    return std::nullopt;
}

// For example, 17 gives the last entry, "32级灰度", and 18 gives kNoColourMode.
const ColourModeInfo& ColourModeOf(int value)
{
    if (value < 0 || value >= kColourModeCount)
        return kNoColourMode;
    return kColourModes[value];
}

}  // namespace tintora
