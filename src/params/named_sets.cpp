/*
 * Stores parameter sets as sections of the INI file at NamedSetsPath(), one key per stored slot,
 * through IniFile. Each public call loads the whole file afresh, so nothing is kept between calls.
 * The two writers, SaveNamedSet and DeleteNamedSet, load, edit and save the whole document, which
 * keeps every other set in place. Reading fills each stored slot, using the slot table's missing
 * value when a key is absent, and ApplyNamedSet then copies the numbers into a CParaBlock in its
 * own order. Every name passes through TrimSetName before it is used as a section name.
 */
#include "params/named_sets.h"

#include <algorithm>

#include "image/dpi.h"
#include "params/ini_file.h"
#include "params/settings_folder.h"

namespace tintora {

// The order SaveNamedSet writes and ReadNamedSet reads the keys. IniFile::Set appends each new key
// after the section's last key, so a new section lists its keys in this order. Listing fewer than
// kNamedSetKeyCount slots still compiles, and the remaining entries become Brightness (slot 0).
const std::array<ParamIndex, kNamedSetKeyCount> kNamedSetKeyOrder = {
    ParamIndex::Brightness,
    ParamIndex::Contrast,
    ParamIndex::Highlight,
    ParamIndex::Threshold,
    ParamIndex::Gamma,
    ParamIndex::Resize,
    ParamIndex::JpegQuality,
    ParamIndex::Jp2Rate,
    ParamIndex::X1,
    ParamIndex::X2,
    ParamIndex::Y1,
    ParamIndex::Y2,
    ParamIndex::GreyScale,
    ParamIndex::Sharpen,
    ParamIndex::Blur,
    ParamIndex::ResizeType,
    ParamIndex::SourceFiles,
    ParamIndex::TargetFiles,
    ParamIndex::FillBlank,
    ParamIndex::CroppingLeft_P,
    ParamIndex::CroppingTop_P,
    ParamIndex::CroppingRight_P,
    ParamIndex::CroppingBottom_P,
    ParamIndex::AutoLevels,
    ParamIndex::Rotate,
    ParamIndex::Erode,
    ParamIndex::ChangeRGB,
    ParamIndex::Negate,
    ParamIndex::LumCorrect,
    ParamIndex::DPI,
};

// The same 30 slots as kNamedSetKeyOrder in a different order, used by ApplyNamedSet. Slots in
// neither list (Spare8, IncludeSubfolders, AutoPlaySeconds, OpenPreview, CopyFileTimes) are never
// stored or applied.
const std::array<ParamIndex, kNamedSetKeyCount> kNamedSetApplyOrder = {
    ParamIndex::Brightness,
    ParamIndex::Contrast,
    ParamIndex::Highlight,
    ParamIndex::Gamma,
    ParamIndex::Resize,
    ParamIndex::JpegQuality,
    ParamIndex::Jp2Rate,
    ParamIndex::Threshold,
    ParamIndex::ResizeType,
    ParamIndex::GreyScale,
    ParamIndex::Sharpen,
    ParamIndex::Blur,
    ParamIndex::X1,
    ParamIndex::Y1,
    ParamIndex::X2,
    ParamIndex::Y2,
    ParamIndex::SourceFiles,
    ParamIndex::TargetFiles,
    ParamIndex::FillBlank,
    ParamIndex::CroppingLeft_P,
    ParamIndex::CroppingTop_P,
    ParamIndex::CroppingRight_P,
    ParamIndex::CroppingBottom_P,
    ParamIndex::AutoLevels,
    ParamIndex::Erode,
    ParamIndex::ChangeRGB,
    ParamIndex::Negate,
    ParamIndex::LumCorrect,
    ParamIndex::Rotate,
    ParamIndex::DPI,
};

namespace {

// The first `limit` code points of UTF-8 text.
std::string FirstCharacters(const std::string& text, int limit)
{
    // Counts lead bytes and cuts just before the byte that starts character number limit+1. For
    // "héllo" with limit 2, 'h' and the 0xC3 lead byte are counted, 0xA9 is skipped, and 'l' at
    // byte 3 returns "hé". Text of limit characters or fewer is returned whole.
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (count++ == limit)
            return text.substr(0, i);
    }
    return text;
}

// Decodes each sequence in turn. It rejects a lead byte that is not a valid start byte, a sequence
// cut off by the end of the text, a bad continuation byte, an overlong form (E0 80 80 gives 0 <
// 0x800), code points above 0x10FFFF, and surrogates.
bool IsValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra;
        unsigned min;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        // True when fewer than `extra` bytes follow the lead byte. For example, a lone 0xC3 at the
        // end leaves size - i = 1.
        if (s.size() - i <= static_cast<size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Only A..Z are folded. Bytes above 127 pass through unchanged, matching how IniFile compares
// names.
char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares the folded bytes as unsigned, so UTF-8 lead bytes sort after ASCII, and a prefix sorts
// first. Names equal after folding fall back to exact bytes, so "Set" (0x53) comes before "set".
// This gives a strict order for std::sort.
bool ListOrder(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(FoldAscii(a[i]));
        const unsigned char y = static_cast<unsigned char>(FoldAscii(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// A missing file loads as an empty document, so callers see no sets rather than an error.
bool LoadStore(IniFile& ini, std::string* reason)
{
    return ini.Load(NamedSetsPath(), reason);
}

// Writes the message only when the caller passed somewhere to put it.
void Fail(std::string* reason, std::string text)
{
    if (reason)
        *reason = std::move(text);
}

}  // namespace

std::string NamedSetValueText(const NamedSetValues& values, ParamIndex slot)
{
    if (ParamInfoOf(slot).form == IniForm::Text)
        return values.text[slot];
    return std::to_string(values.number[slot]);
}

// A text key goes through LeadingInt: "12abc" gives 12, while "" and "abc" give 0.
int NamedSetValueNumber(const NamedSetValues& values, ParamIndex slot)
{
    if (ParamInfoOf(slot).form == IniForm::Text)
        return LeadingInt(values.text[slot]);
    return values.number[slot];
}

std::string TrimSetName(const std::string& name)
{
    return std::string(TrimBlanks(name));
}

// The rules are checked in order, and the first failure's message is returned. A tab inside the
// name is refused as a control character, while leading and trailing tabs are trimmed away first.
std::string NamedSetNameProblem(const std::string& name)
{
    const std::string trimmed = TrimSetName(name);
    if (trimmed.empty())
        return "请输入有效的设置名称。";
    if (trimmed.find_first_of("[]") != std::string::npos)
        return "设置名称不能包含 [ 或 ]。";
    for (char c : trimmed)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "设置名称不能包含换行符或控制字符。";
    if (!IsValidUtf8(trimmed))
        return "设置名称含有无效的字符。";
    return {};
}

// `names` is cleared first, so a failed load leaves it empty. SectionNames already drops empty and
// repeated names.
bool ListNamedSets(std::vector<std::string>& names, std::string* reason)
{
    names.clear();
    IniFile ini;
    if (!LoadStore(ini, reason))
        return false;
    names = ini.SectionNames();
    std::sort(names.begin(), names.end(), ListOrder);
    return true;
}

// Discards the reason; callers only get the list, empty on failure.
std::vector<std::string> ListNamedSets()
{
    std::vector<std::string> names;
    if (!ListNamedSets(names))
        names.clear();  // a store that cannot be read offers no sets
    return names;
}

// The values are filled even when the load fails or the section is absent: lookups on an empty
// document return their fallbacks, so `values` ends up holding the missing values. A text key's
// fallback is the missing value's digits, such as "100" for Brightness, cut to kParamNameChars
// characters.
bool ReadNamedSet(const std::string& name, NamedSetValues& values, std::string* reason)
{
    values = NamedSetValues{};
    IniFile ini;
    const bool loaded = LoadStore(ini, reason);
    const std::string section = TrimSetName(name);
    for (ParamIndex slot : kNamedSetKeyOrder) {
        const ParamInfo& info = ParamInfoOf(slot);
        if (info.form == IniForm::Text) {
            values.text[slot] =
                FirstCharacters(ini.GetString(section, info.name, std::to_string(info.missingValue)), kParamNameChars);
        } else {
            values.number[slot] = ini.GetInt(section, info.name, info.missingValue);
        }
    }
    ClampDpi(values.number[ParamIndex::DPI], false);
    if (!loaded)
        return false;
    // An empty trimmed name is refused here. SectionNames leaves empty names out, so such a set
    // could never be listed.
    if (section.empty() || !ini.HasSection(section)) {
        Fail(reason, "no parameter set named '" + section + "'");
        return false;
    }
    return true;
}

// Sharpen serves as the marker. A section without it, with the value -1, or an unreadable file
// counts as absent. A non-numeric Sharpen reads as 0 and counts as present.
bool NamedSetExists(const std::string& name)
{
    IniFile ini;
    if (!LoadStore(ini, nullptr))
        return false;
    return ini.GetInt(TrimSetName(name), ParamInfoOf(ParamIndex::Sharpen).name, -1) != -1;
}

// The name is checked before the file is touched. Every slot, text-form ones included, is written
// as a plain decimal integer. If any Set fails, the edited document is discarded unsaved, so the
// file keeps all its old sets.
bool SaveNamedSet(const std::string& name, const CParaBlock& params, std::string* reason)
{
    if (std::string problem = NamedSetNameProblem(name); !problem.empty()) {
        Fail(reason, std::move(problem));
        return false;
    }
    const std::string section = TrimSetName(name);
    // A file we cannot read is never replaced: that would lose its other sets.
    IniFile ini;
    if (!LoadStore(ini, reason))
        return false;
    for (ParamIndex slot : kNamedSetKeyOrder)
        if (!ini.Set(section, ParamInfoOf(slot).name, std::to_string(params.GetValue(slot)))) {
            Fail(reason, "cannot store key " + std::string(ParamInfoOf(slot).name));
            return false;
        }
    // A missing file loads as an empty document, so the folder may not exist yet on the first
    // save.
    if (!EnsureSettingsFolder(reason))
        return false;
    return ini.Save(NamedSetsPath(), reason);
}

// SetName cuts the trimmed name to 63 characters. Each value is then set separately, in
// kNamedSetApplyOrder.
void ApplyNamedSet(const std::string& name, const NamedSetValues& values, CParaBlock& params)
{
    params.SetName(TrimSetName(name));
    for (ParamIndex slot : kNamedSetApplyOrder)
        params.SetValue(slot, NamedSetValueNumber(values, slot));
}

// IniFile::DeleteSection removes every section with this name. The file is rewritten only when at
// least one section was removed.
bool DeleteNamedSet(const std::string& name, std::string* reason)
{
    IniFile ini;
    if (!LoadStore(ini, reason))
        return false;
    const std::string section = TrimSetName(name);
    if (section.empty() || !ini.DeleteSection(section)) {
        Fail(reason, "no parameter set named '" + section + "'");
        return false;
    }
    return ini.Save(NamedSetsPath(), reason);
}

}  // namespace tintora
