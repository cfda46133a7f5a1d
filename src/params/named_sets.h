#pragma once

// Named parameter sets: one section per set in NamedSetsPath(), 30 keys each.
//
// Names are trimmed of blanks at both ends before use and compared as the
// INI file compares section names (ASCII letters ignoring case). A name must
// not be empty, hold "[" or "]" (the section header would read back as a
// different name), a line break or another control character, or invalid
// UTF-8; "=" and ";" are harmless inside a section header and allowed. A name
// longer than kParamNameChars is stored in full in the file; the set that
// receives it keeps the first kParamNameChars characters.

#include <array>
#include <string>
#include <vector>

#include "params/param_block.h"

namespace tintora {

inline constexpr int kNamedSetKeyCount = 30;

// The stored slots in the order their keys are written.
extern const std::array<ParamIndex, kNamedSetKeyCount> kNamedSetKeyOrder;
// The stored slots in the order a loaded set is applied.
extern const std::array<ParamIndex, kNamedSetKeyCount> kNamedSetApplyOrder;

// A set as read from the file, indexed by slot; only stored slots are filled.
struct NamedSetValues {
    // Text keys: the value as read, at most kParamNameChars characters (a
    // 64-character read buffer), the missing value's digits when absent.
    PerSlot<std::string> text;
    // Number keys: the value as read, the missing value when absent; DPI
    // passed through ClampDpi.
    PerSlot<int> number;
};

// The text a stored slot shows: the text of a text key, "%d" of a number key.
std::string NamedSetValueText(const NamedSetValues& values, ParamIndex slot);
// The number a stored slot applies: a text key's leading integer (0 for an
// empty or non-numeric text), a number key's value.
int NamedSetValueNumber(const NamedSetValues& values, ParamIndex slot);

std::string TrimSetName(const std::string& name);
// Why `name` (after trimming) cannot be used as a set name, as a short
// message for the user, or an empty text when it can.
std::string NamedSetNameProblem(const std::string& name);

// Every set name in the file, sorted as the dialog's list shows them: ASCII
// letters ignoring case, otherwise by UTF-8 bytes (code point order), equal
// names by their exact bytes. False when the file cannot be read.
[[nodiscard]] bool ListNamedSets(std::vector<std::string>& names, std::string* reason = nullptr);
std::vector<std::string> ListNamedSets();

// Reads the 30 keys of the set, filling absent keys with their missing
// values. False when the file cannot be read or holds no such section
// (`values` then holds the missing values).
[[nodiscard]] bool ReadNamedSet(const std::string& name, NamedSetValues& values, std::string* reason = nullptr);

// The overwrite test: the section holds a Sharpen key whose value is not -1.
bool NamedSetExists(const std::string& name);

// Writes the 30 keys of `params` into the section (text keys as decimal
// text, number keys "%d"), leaving its other keys and every other section
// as they were. The settings folder is created when missing.
[[nodiscard]] bool SaveNamedSet(const std::string& name, const CParaBlock& params, std::string* reason = nullptr);

// Gives `params` the name, then the values in kNamedSetApplyOrder; slots 8,
// 12, 23, 32 and 33 keep their values.
void ApplyNamedSet(const std::string& name, const NamedSetValues& values, CParaBlock& params);

// Removes the whole section. False when there is none or the file cannot be
// rewritten.
[[nodiscard]] bool DeleteNamedSet(const std::string& name, std::string* reason = nullptr);

}  // namespace tintora
