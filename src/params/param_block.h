#pragma once

// One parameter set: 35 signed slots and a name, each access under the set's
// own lock, because a view's render thread reads while the UI thread edits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace tintora {

// The slots, by their documented names. Scoped, so that a slot reads
// ParamIndex::Rotate and never stands beside a page operation of the same name.
enum class ParamIndex : int {
    Brightness = 0,
    Contrast = 1,
    Highlight = 2,
    Gamma = 3,
    X1 = 4,
    Resize = 5,
    JpegQuality = 6,
    Jp2Rate = 7,
    Spare8 = 8,
    Sharpen = 9,
    Blur = 10,
    GreyScale = 11,
    IncludeSubfolders = 12,
    Threshold = 13,
    AutoLevels = 14,
    Erode = 15,
    ChangeRGB = 16,
    Negate = 17,
    LumCorrect = 18,
    Rotate = 19,
    Y1 = 20,
    X2 = 21,
    Y2 = 22,
    AutoPlaySeconds = 23,
    SourceFiles = 24,
    TargetFiles = 25,
    CroppingLeft_P = 26,
    CroppingTop_P = 27,
    CroppingRight_P = 28,
    CroppingBottom_P = 29,
    FillBlank = 30,
    ResizeType = 31,
    OpenPreview = 32,
    CopyFileTimes = 33,
    DPI = 34,
};

inline constexpr int kParamCount = 35;

// The slot's number 0..34: the index of per-slot arrays, and what crosses
// the boundaries that carry plain numbers.
constexpr int SlotNumber(ParamIndex slot)
{
    return static_cast<int>(slot);
}
// The slot of a number: where numbers are the slots (the parameter bar's
// slider tabs) or come from outside. Unchecked: the accesses below refuse
// numbers outside 0..34.
constexpr ParamIndex SlotAt(int number)
{
    return static_cast<ParamIndex>(number);
}

// Every slot in slot order, for the loops over the whole set.
inline constexpr std::array<ParamIndex, kParamCount> kAllSlots = [] {
    std::array<ParamIndex, kParamCount> all{};
    for (int i = 0; i < kParamCount; ++i)
        all[static_cast<size_t>(i)] = SlotAt(i);
    return all;
}();

// One value per slot, indexed by slot.
template <class T>
struct PerSlot {
    std::array<T, kParamCount> items{};
    T& operator[](ParamIndex slot) { return items[static_cast<size_t>(slot)]; }
    const T& operator[](ParamIndex slot) const { return items[static_cast<size_t>(slot)]; }
};
inline constexpr int kParamNameChars = 63;  // characters (code points), not bytes

// How a slot is kept in a named set.
enum class IniForm { NotStored, Text, Number };

// The one description of every slot: drives Reset, the named-set store, the
// CLI's --set and the viewer's controls.
struct ParamInfo {
    ParamIndex slot;
    const char* name;  // key in named sets and for --set
    int defaultValue;
    int minValue;  // range of the editing controls (informative; SetValue does not check)
    int maxValue;
    IniForm form;
    int missingValue;  // used when a stored set lacks the key
};

// Indexed by slot; an empty description for a slot outside 0..34.
const ParamInfo& ParamInfoOf(ParamIndex slot);
// Slot of a name (exact, case-sensitive), if any.
std::optional<ParamIndex> ParamSlotByName(const std::string& name);

class CParaBlock {
public:
    CParaBlock();  // calls Reset
    CParaBlock(const CParaBlock&) = delete;
    CParaBlock& operator=(const CParaBlock&) = delete;

    // A slot outside 0..34 reads 0 and is not written.
    int GetValue(ParamIndex slot) const;
    void SetValue(ParamIndex slot, int value);
    std::string GetName() const;            // UTF-8
    void SetName(const std::string& utf8);  // keeps at most 63 characters
    void Reset();
    // Makes this set equal to `source`; true when nothing changed.
    bool CopyFrom(const CParaBlock& source);

private:
    mutable std::mutex lock_;
    int32_t values_[kParamCount];
    std::string name_;
};

// The program-wide set and the per-window flag.
extern CParaBlock CurrentParams;
extern int ParamsPerWindow;

// While it lives, the settings that the engine reads through hooks rather than
// arguments (the resampling method of ResizeTo, the JPEG 2000 writer's rate)
// come from `params` on the calling thread instead of CurrentParams, for work
// that applies a set of its own (a batch run keeps the set it was started
// with while the program-wide one changes). Nests; `params` must outlive it.
class ScopedThreadParams {
public:
    explicit ScopedThreadParams(const CParaBlock& params);
    ~ScopedThreadParams();
    ScopedThreadParams(const ScopedThreadParams&) = delete;
    ScopedThreadParams& operator=(const ScopedThreadParams&) = delete;

private:
    const CParaBlock* saved_;
};

// "左2.5%, 下1.0%, 填白" style description of the crop slots.
std::string CropSummary(const CParaBlock& params);

// The colour modes of slot GreyScale, in combo-box order.
struct ColourModeInfo {
    int value;
    const char* text;
};
inline constexpr int kColourModeCount = 18;
const ColourModeInfo& ColourModeOf(int value);  // value 0..17

}  // namespace tintora
