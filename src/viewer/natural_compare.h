#pragma once

// Orderings of the viewer's folder list: natural name order, trailing-number
// order, and the entry comparison that picks one of the four sort keys.
//
// Strings are UTF-8 byte strings as they come from the file system. They are
// walked code point by code point; every index in this interface is a byte
// offset into the UTF-8 text.
//
// Decoding: well-formed UTF-8 (no overlong forms, no surrogates, at most
// U+10FFFF) gives its code point. Every byte that does not start a well-formed
// sequence is one code point of its own, U+DC80..U+DCFF for the bytes
// 0x80..0xFF (as "surrogateescape" does), so it is neither digit nor letter,
// never equals a valid character, and decoding never reads past the end.
//
// Digits (`IsNaturalDigit`, `NaturalDigitValue`): the Unicode decimal digits
// (general category Nd) of these blocks, each with its value 0..9: ASCII
// '0'-'9', Arabic-Indic U+0660, extended Arabic-Indic U+06F0, N'Ko U+07C0,
// Devanagari U+0966, Bengali U+09E6, Gurmukhi U+0A66, Gujarati U+0AE6, Oriya
// U+0B66, Tamil U+0BE6, Telugu U+0C66, Kannada U+0CE6, Malayalam U+0D66, Thai
// U+0E50, Lao U+0ED0, Tibetan U+0F20, Myanmar U+1040, Khmer U+17E0,
// Mongolian U+1810, full-width U+FF10..U+FF19 and the mathematical digits
// U+1D7CE..U+1D7FF. Superscripts, circled numbers and Roman numerals are not
// digits. Digit runs compare their significant digits by code value, so inside
// one script that is the order of their values; only the ASCII '0' counts as a
// leading zero.
//
// Letters (`IsNaturalLetter`): the alphabetic characters of the main scripts:
// Latin (ASCII, Latin-1, Extended-A/B, IPA, Extended Additional, full-width),
// Greek, Cyrillic, Armenian, Hebrew, Arabic, Syriac, Thaana, the Indic scripts,
// Thai, Lao, Tibetan, Myanmar, Georgian, Hangul (jamo, compatibility jamo and
// syllables), Ethiopic, Cherokee, Khmer, Mongolian, hiragana and katakana
// (with the prolonged sound mark and iteration marks, half-width katakana),
// bopomofo, the CJK ideographs (unified, extensions A to G, compatibility),
// 々, 〆, 〇 and Yi. Combining marks, punctuation and symbols are not letters.
//
// Case-insensitive comparison (`CompareNoCase`): both strings are decoded,
// each code point is folded to lower case and the folded code points are
// compared in order, a proper prefix first. Folding covers ASCII, Latin-1,
// Latin Extended-A, basic Greek (with final sigma as sigma), Cyrillic and the
// full-width Latin letters; every other code point stays as it is.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tintora {

// One listed file: creation time and length split into 32-bit halves, and the
// 1-based index of its full path in the list's path store.
struct FileEntry {
    uint32_t creationLow = 0;  // creation time, 100 ns ticks since 1601-01-01 UTC
    uint32_t creationHigh = 0;
    uint32_t sizeHigh = 0;
    uint32_t sizeLow = 0;
    int32_t pathIndex = 0;

    uint64_t CreationTime() const { return (uint64_t(creationHigh) << 32) | creationLow; }
    uint64_t Size() const { return (uint64_t(sizeHigh) << 32) | sizeLow; }
};

// Sort keys; any other stored key sorts by creation time.
constexpr int kSortByName = 0;
constexpr int kSortByTime = 1;
constexpr int kSortBySize = 2;
constexpr int kSortByNumber = 3;
// Directions; any other stored direction sorts ascending.
constexpr int kSortAscending = 0;
constexpr int kSortDescending = 1;

// Decodes the code point at `pos` (pos < text.size()) and stores its length in
// bytes in `*length`.
char32_t DecodeUtf8At(std::string_view text, size_t pos, size_t* length);

// Value 0..9 of a decimal digit, -1 for anything else.
int NaturalDigitValue(char32_t c);
inline bool IsNaturalDigit(char32_t c)
{
    return NaturalDigitValue(c) >= 0;
}
bool IsNaturalLetter(char32_t c);
char32_t FoldCase(char32_t c);

// Case-folded code-point comparison: -1, 0 or +1.
int CompareNoCase(std::string_view a, std::string_view b);

// Compares the digit runs starting at a[i] and b[j] (both digits). Whatever
// the result, i and j end on the first byte of the last digit of their runs.
int CompareDigitRuns(std::string_view a, size_t& i, std::string_view b, size_t& j);

// Natural comparison of two name components: -1, 0 or +1. Returns 0 only for
// identical strings. An empty string sorts before any other.
int CompareNaturalPart(std::string_view a, std::string_view b);

// Compares two paths component by component (split at '\' and '/', empty
// components dropped) with ASCII a-z taken as A-Z; more components sort after.
int CompareNaturalPath(std::string_view p, std::string_view q);

// The last maximal run of ASCII digits read as a decimal number; 0 without
// one. Runs beyond 2147483647 count as 2147483647.
int32_t TrailingNumber(std::string_view s);

// Trailing-number order of two paths: folders, then names without extension
// by their trailing numbers (ties: case-insensitive text), then extensions.
int CompareTrailingNumberPath(std::string_view p, std::string_view q);

// The extension of a path's last component as the folder list defines it: from
// its last '.' to the end; empty when there is none or when a blank follows
// that '.'.
std::string_view PathExtension(std::string_view path);

// Orders two entries by the given sort key and direction; pathA and pathB are
// the entries' full paths.
int CompareEntries(const FileEntry& a, std::string_view pathA, const FileEntry& b, std::string_view pathB, int sortKey,
                   int sortDirection);

}  // namespace tintora
