/*
 * Orders file paths three ways, chosen in CompareEntries: natural order, where digit runs compare
 * by value; trailing-number order, where each folder and the name compare first by their last
 * ASCII number; and by size or creation time. Text is stepped through as UTF-8 code points, with
 * table lookups deciding what is a letter or digit and a small case fold breaking no-case ties.
 * Both path orders first skip the folders inside the byte-identical prefix, then compare component
 * by component.
 */
#include "viewer/natural_compare.h"

#include <algorithm>
#include <iterator>

namespace tintora {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Sorted, non-overlapping.
constexpr Range kLetterRanges[] = {
    {0x0041, 0x005A},   {0x0061, 0x007A},   {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA},   {0x00C0, 0x00D6},
    {0x00D8, 0x00F6},   {0x00F8, 0x02C1},   {0x02C6, 0x02D1}, {0x02E0, 0x02E4}, {0x02EC, 0x02EC},   {0x02EE, 0x02EE},
    {0x0370, 0x0374},   {0x0376, 0x0377},   {0x037A, 0x037D}, {0x037F, 0x037F}, {0x0386, 0x0386},   {0x0388, 0x038A},
    {0x038C, 0x038C},   {0x038E, 0x03A1},   {0x03A3, 0x03F5}, {0x03F7, 0x0481}, {0x048A, 0x052F},   {0x0531, 0x0556},
    {0x0559, 0x0559},   {0x0560, 0x0588},   {0x05D0, 0x05EA}, {0x05EF, 0x05F2}, {0x0620, 0x064A},   {0x066E, 0x066F},
    {0x0671, 0x06D3},   {0x06D5, 0x06D5},   {0x06E5, 0x06E6}, {0x06EE, 0x06EF}, {0x06FA, 0x06FC},   {0x06FF, 0x06FF},
    {0x0710, 0x0710},   {0x0712, 0x072F},   {0x074D, 0x07A5}, {0x07B1, 0x07B1}, {0x07CA, 0x07EA},   {0x0904, 0x0939},
    {0x093D, 0x093D},   {0x0950, 0x0950},   {0x0958, 0x0961}, {0x0971, 0x0980}, {0x0985, 0x09B9},   {0x09BD, 0x09BD},
    {0x09CE, 0x09CE},   {0x09DC, 0x09E1},   {0x09F0, 0x09F1}, {0x0A05, 0x0A39}, {0x0A59, 0x0A5E},   {0x0A72, 0x0A74},
    {0x0A85, 0x0AB9},   {0x0ABD, 0x0ABD},   {0x0AD0, 0x0AE1}, {0x0B05, 0x0B39}, {0x0B3D, 0x0B3D},   {0x0B5C, 0x0B61},
    {0x0B71, 0x0B71},   {0x0B83, 0x0BB9},   {0x0BD0, 0x0BD0}, {0x0C05, 0x0C39}, {0x0C3D, 0x0C3D},   {0x0C58, 0x0C61},
    {0x0C80, 0x0C80},   {0x0C85, 0x0CB9},   {0x0CBD, 0x0CBD}, {0x0CDD, 0x0CE1}, {0x0CF1, 0x0CF2},   {0x0D04, 0x0D3A},
    {0x0D3D, 0x0D3D},   {0x0D4E, 0x0D4E},   {0x0D54, 0x0D56}, {0x0D5F, 0x0D61}, {0x0D7A, 0x0D7F},   {0x0D85, 0x0DC6},
    {0x0E01, 0x0E30},   {0x0E32, 0x0E33},   {0x0E40, 0x0E46}, {0x0E81, 0x0EB0}, {0x0EB2, 0x0EB3},   {0x0EBD, 0x0EC6},
    {0x0EDC, 0x0EDF},   {0x0F00, 0x0F00},   {0x0F40, 0x0F6C}, {0x0F88, 0x0F8C}, {0x1000, 0x102A},   {0x103F, 0x103F},
    {0x1050, 0x1055},   {0x10A0, 0x10FA},   {0x10FC, 0x1248}, {0x124A, 0x135A}, {0x1380, 0x138F},   {0x13A0, 0x13F5},
    {0x13F8, 0x13FD},   {0x1401, 0x166C},   {0x166F, 0x167F}, {0x1681, 0x169A}, {0x16A0, 0x16EA},   {0x1780, 0x17B3},
    {0x17D7, 0x17D7},   {0x17DC, 0x17DC},   {0x1820, 0x1878}, {0x1880, 0x18A8}, {0x1E00, 0x1F15},   {0x1F18, 0x1F1D},
    {0x1F20, 0x1F45},   {0x1F48, 0x1F4D},   {0x1F50, 0x1F57}, {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B},   {0x1F5D, 0x1F5D},
    {0x1F5F, 0x1F7D},   {0x1F80, 0x1FB4},   {0x1FB6, 0x1FBC}, {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FCC},   {0x1FD0, 0x1FD3},
    {0x1FD6, 0x1FDB},   {0x1FE0, 0x1FEC},   {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFC}, {0x2C00, 0x2CE4},   {0x2D00, 0x2D25},
    {0x3005, 0x3007},   {0x3021, 0x3029},   {0x3031, 0x3035}, {0x3038, 0x303C}, {0x3041, 0x3096},   {0x309D, 0x309F},
    {0x30A1, 0x30FA},   {0x30FC, 0x30FF},   {0x3105, 0x312F}, {0x3131, 0x318E}, {0x31A0, 0x31BF},   {0x31F0, 0x31FF},
    {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA48C}, {0xAC00, 0xD7A3}, {0xD7B0, 0xD7C6},   {0xD7CB, 0xD7FB},
    {0xF900, 0xFA6D},   {0xFA70, 0xFAD9},   {0xFB00, 0xFB06}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},   {0xFF66, 0xFFBE},
    {0xFFC2, 0xFFC7},   {0xFFCA, 0xFFCF},   {0xFFD2, 0xFFD7}, {0xFFDA, 0xFFDC}, {0x20000, 0x2A6DF}, {0x2A700, 0x2EBE0},
    {0x2F800, 0x2FA1D}, {0x30000, 0x3134A},
};

// Code point of each block's digit zero; every block holds ten digits.
constexpr char32_t kDigitZeros[] = {
    0x0030, 0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6,
    0x0C66, 0x0CE6, 0x0D66, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x17E0, 0x1810, 0xFF10,
};

// Both slash kinds separate components whatever the platform, so mixed paths split the same way.
inline bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

inline char32_t UpperAscii(char32_t c)
{
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

inline bool IsContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Steps through one component; ASCII is decoded inline.
inline char32_t CodeAt(std::string_view s, size_t pos, size_t* length)
{
    // Every branch sets length to at least one, so loops stepping with it always advance.
    const unsigned char b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
        *length = 1;
        return b;
    }
    return DecodeUtf8At(s, pos, length);
}

// What ScanDigitRun found; the offsets let CompareDigitRuns compare values digit by digit without
// converting them to integers.
struct DigitRun {
    size_t end;          // byte offset just past the run
    size_t last;         // byte offset of the run's last digit
    size_t significant;  // byte offset of the first significant digit (== end when none)
    size_t count;        // digits in the run
    size_t zeros;        // leading ASCII '0's
};

// Scans the digit run starting at pos. For "0042x" from 0 it gives zeros 2, significant 2, count
// 4, last 3, end 4; for "00" significant equals end, since no digit was significant. Only ASCII
// '0' counts as a leading zero.
DigitRun ScanDigitRun(std::string_view s, size_t pos)
{
    DigitRun run{pos, pos, pos, 0, 0};
    bool leading = true;
    size_t p = pos;
    while (p < s.size()) {
        size_t len = 0;
        const char32_t c = CodeAt(s, p, &len);
        if (!IsNaturalDigit(c))
            break;
        if (leading && c == '0') {
            ++run.zeros;
        } else if (leading) {
            leading = false;
            run.significant = p;
        }
        ++run.count;
        run.last = p;
        p += len;
    }
    run.end = p;
    if (leading)
        run.significant = p;
    return run;
}

// Compares one component. One whose first character is a digit or letter sorts after one starting
// with anything else; then, position by position, digit runs compare by value, a digit sorts
// before a non-digit, a letter after any other non-digit, and otherwise code points decide, with
// ASCII case ignored when upper is set. A prefix sorts first.
int NaturalPart(std::string_view a, std::string_view b, bool upper)
{
    // Empty sorts before non-empty; the first-character lookups below need at least one byte.
    if (a.empty() || b.empty())
        return a.empty() ? (b.empty() ? 0 : -1) : 1;
    size_t la = 0;
    size_t lb = 0;
    {
        const char32_t a0 = CodeAt(a, 0, &la);
        const char32_t b0 = CodeAt(b, 0, &lb);
        const bool aWord = IsNaturalDigit(a0) || IsNaturalLetter(a0);
        const bool bWord = IsNaturalDigit(b0) || IsNaturalLetter(b0);
        if (aWord && !bWord)
            return 1;
        if (!aWord && bWord)
            return -1;
    }
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        char32_t ca = CodeAt(a, i, &la);
        char32_t cb = CodeAt(b, j, &lb);
        const bool da = IsNaturalDigit(ca);
        const bool db = IsNaturalDigit(cb);
        if (da != db)
            return da ? -1 : 1;
        if (da) {
            const int r = CompareDigitRuns(a, i, b, j);
            if (r != 0)
                return r;
            // CompareDigitRuns left i and j on each run's last digit; decoding it again gives its
            // length, so the step below moves past the run.
            CodeAt(a, i, &la);
            CodeAt(b, j, &lb);
        } else if (ca != cb) {
            const bool letterA = IsNaturalLetter(ca);
            const bool letterB = IsNaturalLetter(cb);
            if (letterA != letterB)
                return letterA ? 1 : -1;
            // Only ASCII letters are folded, so "a" and "A" tie while other letters still compare
            // by code point.
            if (upper) {
                ca = UpperAscii(ca);
                cb = UpperAscii(cb);
            }
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        i += la;
        j += lb;
        if (i >= a.size())
            return j >= b.size() ? 0 : -1;
        if (j >= b.size())
            return 1;
    }
}

// Next non-empty component at or after pos; false when none is left.
inline bool NextComponent(std::string_view s, size_t& pos, std::string_view* part)
{
    while (pos < s.size() && IsSeparator(s[pos]))
        ++pos;
    if (pos >= s.size())
        return false;
    const size_t start = pos;
    while (pos < s.size() && !IsSeparator(s[pos]))
        ++pos;
    *part = s.substr(start, pos - start);
    return true;
}

// Orders components by their last ASCII number, then by case-folded text: "p9" sorts before "P10"
// since 9 < 10, and "Page 3" ties with "page 3". A component without digits counts as number 0.
int NumberRule(std::string_view x, std::string_view y)
{
    const int32_t nx = TrailingNumber(x);
    const int32_t ny = TrailingNumber(y);
    if (nx != ny)
        return nx < ny ? -1 : 1;
    return CompareNoCase(x, y);
}

}  // namespace

// Decodes one UTF-8 sequence at pos, which must lie inside text. The second-byte bounds for lead
// bytes E0, ED, F0 and F4 reject overlong forms, encoded surrogates and values past the Unicode
// range. A bad sequence consumes one byte and yields a value derived from that byte, so different
// bad bytes still compare apart.
char32_t DecodeUtf8At(std::string_view text, size_t pos, size_t* length)
{
    const size_t avail = text.size() - pos;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const unsigned char b0 = p[0];
    *length = 1;
    if (b0 < 0x80)
        return b0;
    const char32_t invalid = 0xDC00 + b0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (avail >= 2 && IsContinuation(p[1])) {
            *length = 2;
            return (char32_t(b0 & 0x1F) << 6) | (p[1] & 0x3F);
        }
        return invalid;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (avail < 3)
            return invalid;
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (p[1] < lo || p[1] > hi || !IsContinuation(p[2]))
            return invalid;
        *length = 3;
        return (char32_t(b0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (avail < 4)
            return invalid;
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (p[1] < lo || p[1] > hi || !IsContinuation(p[2]) || !IsContinuation(p[3]))
            return invalid;
        *length = 4;
        return (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
               (p[3] & 0x3F);
    }
    return invalid;
}

// Returns a decimal digit's value 0 to 9, or -1. One span of fifty code points repeats the ten
// values, so 0x1D7D8 gives (0x1D7D8 - 0x1D7CE) % 10 = 0; elsewhere the block of ten a code point
// falls in decides, so 0x0665 gives 5.
int NaturalDigitValue(char32_t c)
{
    if (c < 0x80)
        return (c >= '0' && c <= '9') ? int(c - '0') : -1;
    if (c >= 0x1D7CE && c <= 0x1D7FF)
        return int((c - 0x1D7CE) % 10);
    for (char32_t zero : kDigitZeros)
        if (c >= zero && c < zero + 10)
            return int(c - zero);
    return -1;
}

// Binary search: upper_bound finds the first range starting after c, and c is a letter only when
// it lies within the range before it. For 0x00D7 that is the range ending at 0x00D6, so it is not
// a letter.
bool IsNaturalLetter(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    auto it = std::upper_bound(std::begin(kLetterRanges), std::end(kLetterRanges), c,
                               [](char32_t v, const Range& r) { return v < r.first; });
    return it != std::begin(kLetterRanges) && c <= (it - 1)->last;
}

// Maps a code point to its lower-case form for CompareNoCase, only within the blocks handled
// below; anything else comes back unchanged.
char32_t FoldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c < 0x100)
        return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 32 : c;
    // Upper and lower forms alternate here: in the first ranges the even code point is the upper
    // form and maps to the next one, in the second the odd one does.
    if (c < 0x180) {
        if ((c <= 0x137 || (c >= 0x14A && c <= 0x177)) && !(c & 1))
            return c + 1;
        if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c & 1))
            return c + 1;
        if (c == 0x178)
            return 0xFF;
        return c;
    }
    if (c >= 0x370 && c < 0x400) {
        if (c == 0x386)
            return 0x3AC;
        if (c >= 0x388 && c <= 0x38A)
            return c + 37;
        if (c == 0x38C)
            return 0x3CC;
        if (c == 0x38E || c == 0x38F)
            return c + 63;
        if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB))
            return c + 32;
        if (c == 0x3C2)
            return 0x3C3;
        return c;
    }
    // The first sixteen code points fold by +80 and the next thirty-two by +32; past them,
    // alternating pairs take the even code point as upper, except the span after 0x4C0 where the
    // odd one is.
    if (c >= 0x400 && c < 0x530) {
        if (c <= 0x40F)
            return c + 80;
        if (c <= 0x42F)
            return c + 32;
        if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || c >= 0x4D0) && !(c & 1))
            return c + 1;
        if (c == 0x4C0)
            return 0x4CF;
        if (c >= 0x4C1 && c <= 0x4CE && (c & 1))
            return c + 1;
        return c;
    }
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c + 32;
    return c;
}

// Compares code point by code point after FoldCase; the first differing folded value decides, and
// if one string runs out first the shorter sorts first. i and j advance by their own sequence
// lengths.
int CompareNoCase(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        size_t la = 0;
        size_t lb = 0;
        const char32_t ca = FoldCase(CodeAt(a, i, &la));
        const char32_t cb = FoldCase(CodeAt(b, j, &lb));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        i += la;
        j += lb;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

// Compares the digit runs at i and j by value and leaves i and j on each run's last digit. More
// significant digits means a larger number; equal counts compare digit by digit; equal values with
// more leading zeros sort first, so "007" comes before "07" and "7".
int CompareDigitRuns(std::string_view a, size_t& i, std::string_view b, size_t& j)
{
    const DigitRun ra = ScanDigitRun(a, i);
    const DigitRun rb = ScanDigitRun(b, j);
    i = ra.last;
    j = rb.last;
    const size_t sigA = ra.count - ra.zeros;
    const size_t sigB = rb.count - rb.zeros;
    if (sigA != sigB)
        return sigA > sigB ? 1 : -1;
    size_t pa = ra.significant;
    size_t pb = rb.significant;
    for (size_t k = 0; k < sigA; ++k) {
        size_t la = 0;
        size_t lb = 0;
        const char32_t ca = CodeAt(a, pa, &la);
        const char32_t cb = CodeAt(b, pb, &lb);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        pa += la;
        pb += lb;
    }
    if (ra.count != rb.count)
        return ra.count > rb.count ? -1 : 1;
    return 0;
}

// Natural order of two single components with case significant, since upper is false: "B" sorts
// before "a" by code point.
int CompareNaturalPart(std::string_view a, std::string_view b)
{
    return NaturalPart(a, b, false);
}

// Compares paths component by component in natural order, ignoring ASCII case; byte-identical
// components skip the comparison, and a path with components left over sorts after the other.
// Empty components from repeated or trailing separators are skipped, so "a//b" ties with "a/b/".
int CompareNaturalPath(std::string_view p, std::string_view q)
{
    // Components inside a byte-identical prefix compare equal; skip to the
    // last separator of that prefix. Paths of one folder differ only in the
    // name, so this leaves one component each.
    const size_t common =
        size_t(std::mismatch(p.begin(), p.begin() + std::min(p.size(), q.size()), q.begin()).first - p.begin());
    size_t start = 0;
    // For "a/b/x10.png" against "a/b/x9.png" the common prefix is "a/b/x", its last separator is
    // at 3, so both scans start at 4 and only "x10.png" and "x9.png" are compared, the 9 sorting
    // first.
    for (size_t k = common; k > 0; --k) {
        if (IsSeparator(p[k - 1])) {
            start = k;
            break;
        }
    }
    size_t pi = start;
    size_t qi = start;
    std::string_view cp;
    std::string_view cq;
    bool hasP = NextComponent(p, pi, &cp);
    bool hasQ = NextComponent(q, qi, &cq);
    while (hasP && hasQ) {
        if (cp != cq) {
            const int r = NaturalPart(cp, cq, true);
            if (r != 0)
                return r;
        }
        hasP = NextComponent(p, pi, &cp);
        hasQ = NextComponent(q, qi, &cq);
    }
    return hasP ? 1 : (hasQ ? -1 : 0);
}

// Value of the last run of ASCII digits anywhere in s, e.g. 12 for "img12b"; 0 with no digits, and
// INT32_MAX once the value exceeds it, so longer runs tie.
int32_t TrailingNumber(std::string_view s)
{
    size_t end = s.size();
    while (end > 0 && !(s[end - 1] >= '0' && s[end - 1] <= '9'))
        --end;
    if (end == 0)
        return 0;
    size_t begin = end;
    while (begin > 0 && s[begin - 1] >= '0' && s[begin - 1] <= '9')
        --begin;
    int64_t value = 0;
    for (size_t k = begin; k < end; ++k) {
        value = value * 10 + (s[k] - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return int32_t(value);
}

// Extension of the last component, dot included: the last dot with no separator or space after it.
// "x.tar.gz" gives ".gz"; "a.b/c" and "file. txt" give none.
std::string_view PathExtension(std::string_view path)
{
    size_t dot = std::string_view::npos;
    for (size_t k = 0; k < path.size(); ++k) {
        const char c = path[k];
        if (c == '/' || c == '\\' || c == ' ')
            dot = std::string_view::npos;
        else if (c == '.')
            dot = k;
    }
    return dot == std::string_view::npos ? std::string_view() : path.substr(dot);
}

// Orders by trailing numbers: each pair of folders by NumberRule, then the names without
// extension, then the extensions ignoring case. A path that still has folders when the other has
// reached its name sorts after it. Each path splits on backslash when it holds one, otherwise on
// slash.
int CompareTrailingNumberPath(std::string_view p, std::string_view q)
{
    const char sepP = p.find('\\') != std::string_view::npos ? '\\' : '/';
    const char sepQ = q.find('\\') != std::string_view::npos ? '\\' : '/';
    size_t pi = 0;
    size_t qi = 0;
    // The shared prefix is skipped only when both paths split on the same separator, so that one
    // offset fits both.
    if (sepP == sepQ) {
        // Folders inside a byte-identical prefix compare equal.
        const size_t common =
            size_t(std::mismatch(p.begin(), p.begin() + std::min(p.size(), q.size()), q.begin()).first - p.begin());
        const size_t sep = p.substr(0, common).rfind(sepP);
        if (sep != std::string_view::npos)
            pi = qi = sep + 1;
    }
    for (;;) {
        const size_t np = p.find(sepP, pi);
        const size_t nq = q.find(sepQ, qi);
        if (np == std::string_view::npos || nq == std::string_view::npos) {
            if (np != std::string_view::npos)
                return 1;
            if (nq != std::string_view::npos)
                return -1;
            break;
        }
        const int r = NumberRule(p.substr(pi, np - pi), q.substr(qi, nq - qi));
        if (r != 0)
            return r;
        pi = np + 1;
        qi = nq + 1;
    }
    const std::string_view extP = PathExtension(p);
    const std::string_view extQ = PathExtension(q);
    std::string_view lastP = p.substr(pi);
    std::string_view lastQ = q.substr(qi);
    // The extension is cut off the name so "scan2.tif" sorts before "scan10.jpg" by 2 < 10; the
    // extension only breaks ties.
    lastP = lastP.substr(0, lastP.size() - std::min(lastP.size(), extP.size()));
    lastQ = lastQ.substr(0, lastQ.size() - std::min(lastQ.size(), extQ.size()));
    const int r = NumberRule(lastP, lastQ);
    if (r != 0)
        return r;
    return CompareNoCase(extP, extQ);
}

// Orders two entries by sortKey: name uses natural path order, number uses trailing-number order,
// size compares the high words then the low words, and any other key compares creation times.
// Descending negates the result, so ties stay 0.
int CompareEntries(const FileEntry& a, std::string_view pathA, const FileEntry& b, std::string_view pathB, int sortKey,
                   int sortDirection)
{
    int r;
    switch (sortKey) {
    case kSortByName: r = CompareNaturalPath(pathA, pathB); break;
    case kSortBySize:
        r = a.sizeHigh != b.sizeHigh ? (a.sizeHigh < b.sizeHigh ? -1 : 1)
                                     : (a.sizeLow != b.sizeLow ? (a.sizeLow < b.sizeLow ? -1 : 1) : 0);
        break;
    case kSortByNumber: r = CompareTrailingNumberPath(pathA, pathB); break;
    default: {
        const uint64_t ta = a.CreationTime();
        const uint64_t tb = b.CreationTime();
        r = ta != tb ? (ta < tb ? -1 : 1) : 0;
        break;
    }
    }
    return sortDirection == kSortDescending ? -r : r;
}

}  // namespace tintora
