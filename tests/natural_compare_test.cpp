/*
 * Tests for the natural ordering of file names and paths, for the UTF-8 decoding and character
 * classes beneath it, for trailing-number ordering, for extensions, and for comparing file entries
 * by sort key and direction. Most ordering tables check each pair both ways, so a comparator that
 * is not antisymmetric fails. A reference comparator works on decoded code points and is checked
 * against the in-place UTF-8 comparison over 400 seeded random names. The sorted result must also
 * be a consistent order.
 */
#include "viewer/natural_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

using namespace tintora;

namespace {

// Reduces a comparison result to -1, 0 or 1 so that tables need only state a sign; Sign(-7) is -1
// and Sign(0) is 0.
int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// One ordered pair with the expected sign of compare(a, b); every loop also expects the negated
// sign for compare(b, a).
struct OrderCase {
    const char* a;
    const char* b;
    int expected;  // sign of compare(a, b)
};

// Name order of two files in one folder; the reverse comparison must agree.
TEST(NaturalCompare, NamePairs)
{
    const OrderCase cases[] = {
        {"Page1.jpg", "page2.jpg", -1},
        {"page2.jpg", "page10.jpg", -1},
        {"Page1.jpg", "page10.jpg", -1},
        {"007.jpg", "07.jpg", -1},
        {"000", "00", -1},
        {"a1.jpg", "a.jpg", -1},    // a digit before '.'
        {"a1.jpg", "a-1.jpg", -1},  // a digit before any other non-letter
        {"_x.jpg", "x.jpg", -1},    // first character neither letter nor digit
        {"_x.jpg", "1x.jpg", -1},
        {"1x.jpg", "ax.jpg", -1},
        {"x.jpg", "xa.jpg", -1},  // letter after non-letter inside a name
        {"a-b", "a_b", -1},       // two non-letters: code value
        {"page", "page1", -1},    // a proper prefix first
        {"a.jpg", "A.JPG", 0},    // ASCII case is ignored
        {"é.jpg", "É.jpg", 1},    // nothing else is folded: U+00E9 > U+00C9
        {"page9.jpg", "page009.jpg", 1},
        {"p12a", "p12b", -1},
        {"v2.10", "v2.9", 1},
        // CJK and other scripts: ideographs and kana are letters.
        {"第2话.jpg", "第10话.jpg", -1},
        {"第1卷.jpg", "第1话.jpg", -1},  // U+5377 < U+8BDD
        {"_漢.jpg", "漢.jpg", -1},
        {"x_", "xあ", -1},
        {"x1", "x漢", -1},
        {"あ.jpg", "ア.jpg", -1},
        {"한1", "한2", -1},
        // Full-width and other decimal digits form runs.
        {"ｐ２.png", "ｐ１０.png", -1},
        {"p３", "p12", -1},
        {"p3", "p３", -1},  // same count: U+0033 < U+FF13
        {"7", "０７", -1},  // only the ASCII '0' is a leading zero
        {"x٢", "x١٠", -1},
        {"x١", "x.", -1},
        {"x²", "x1", 1},  // superscript two is not a digit
    };
    for (const OrderCase& c : cases) {
        // Both names go under one folder, so only the last path component can decide the order.
        const std::string p = std::string("/pages/") + c.a;
        const std::string q = std::string("/pages/") + c.b;
        EXPECT_EQ(Sign(CompareNaturalPath(p, q)), c.expected) << c.a << " vs " << c.b;
        // Checking the reversed call as well catches a comparator that returns the same sign both
        // ways, which would break sorting.
        EXPECT_EQ(Sign(CompareNaturalPath(q, p)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(NaturalCompare, PathComponents)
{
    // '/' and '\\' both separate components, empty components and a trailing separator are
    // skipped, so "" equals "/". A path that is a proper prefix of another by components sorts
    // first. Components compare by natural order with ASCII case folded.
    const OrderCase cases[] = {
        {"/a/b/c.jpg", "/a/c.jpg", -1},
        {"/a/b", "/a/b/c", -1},
        {"/a\\b.jpg", "/a/b.jpg", 0},
        {"/a//b.jpg", "/a/b.jpg", 0},
        {"/a/b.jpg/", "/a/b.jpg", 0},
        {"", "/", 0},
        {"", "/x", -1},
        {"//", "x", -1},
        {"/p2/z.jpg", "/p10/a.jpg", -1},
        {"/A/x.jpg", "/a/x.jpg", 0},
        {"/ab/x.jpg", "/a/x.jpg", 1},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(Sign(CompareNaturalPath(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(CompareNaturalPath(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(NaturalCompare, PartWithoutCaseFolding)
{
    // CompareNaturalPart folds no case, so 'A' (0x41) sorts before 'a' (0x61); an empty part
    // precedes any non-empty one.
    EXPECT_LT(CompareNaturalPart("A", "a"), 0);
    EXPECT_EQ(CompareNaturalPart("", ""), 0);
    EXPECT_LT(CompareNaturalPart("", "a"), 0);
    EXPECT_GT(CompareNaturalPart("a", ""), 0);
}

TEST(NaturalCompare, DigitRunsEndOnLastDigit)
{
    // i and j are byte offsets of the first digit of each run. The call leaves them on the byte
    // offset where the last digit starts. For "１２x", each full-width digit is three bytes, so i
    // ends at 3. Equal values sort the run with more leading zeros first, as "000" before "0".
    struct Case {
        const char* a;
        size_t i;
        const char* b;
        size_t j;
        int expected;
        size_t iAfter;
        size_t jAfter;
    } const cases[] = {
        {"a007b", 1, "a7c", 1, -1, 3, 1}, {"12", 0, "9", 0, 1, 1, 0},     {"000", 0, "0", 0, -1, 2, 0},
        {"x42", 1, "y42", 1, 0, 2, 2},    {"１２x", 0, "12", 0, 1, 3, 1},  // byte offsets of the last digit
        {"5", 0, "6", 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        size_t i = c.i;
        size_t j = c.j;
        EXPECT_EQ(Sign(CompareDigitRuns(c.a, i, c.b, j)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(i, c.iAfter) << c.a;
        EXPECT_EQ(j, c.jAfter) << c.b;
    }
}

TEST(NaturalCompare, Classification)
{
    // Letters span Latin, Greek, Cyrillic, kana with the prolonged sound mark, ideographs up to
    // plane 2, Hangul, 〇 and half-width katakana; punctuation, digits, the combining mark U+3099,
    // U+00D7 and the value an undecodable byte decodes to are not.
    for (char32_t c : {U'a', U'Z', U'é', U'Ж', U'Ω', U'あ', U'ア', U'ー', U'漢', U'한', U'〇', U'ｱ', char32_t(0x20000)})
        EXPECT_TRUE(IsNaturalLetter(c)) << std::hex << uint32_t(c);
    for (char32_t c : {U'_', U'.', U' ', U'・', U'、', U'１', U'5', char32_t(0x3099), char32_t(0xDCFF), U'×'})
        EXPECT_FALSE(IsNaturalLetter(c)) << std::hex << uint32_t(c);

    // NaturalDigitValue gives 0 to 9 for decimal digits of several scripts, including mathematical
    // bold digits, and -1 for superscripts, circled and Roman numerals, letters, and '/' and ':',
    // the ASCII neighbours of '0' and '9'.
    const std::pair<char32_t, int> digits[] = {
        {U'0', 0},
        {U'9', 9},
        {U'０', 0},
        {U'９', 9},
        {U'٣', 3},
        {U'७', 7},
        {U'๕', 5},
        {char32_t(0x1D7D8), 0},
        {char32_t(0x1D7D9), 1},
        {U'²', -1},
        {U'①', -1},
        {U'Ⅻ', -1},
        {U'a', -1},
        {U'/', -1},
        {U':', -1},
    };
    for (const auto& [c, value] : digits)
        EXPECT_EQ(NaturalDigitValue(c), value) << std::hex << uint32_t(c);
}

TEST(NaturalCompare, Utf8DecodingNeverReadsPastTheEnd)
{
    struct Case {
        std::string text;
        char32_t code;
        // Each invalid sequence (stray continuation, truncated, overlong, surrogate, above
        // U+10FFFF or a bad continuation byte) is expected to consume only its first byte and
        // decode to 0xDC00 plus that byte.
        size_t length;
    } const cases[] = {
        {"A", U'A', 1},
        {"\xc3\xa9", 0xE9, 2},
        {"\xe6\xbc\xa2", 0x6F22, 3},
        {"\xf0\x9f\x98\x80", 0x1F600, 4},
        {"\xff", 0xDCFF, 1},
        {"\x80", 0xDC80, 1},
        {"\xe6\xbc", 0xDCE6, 1},  // truncated
        {"\xf0\x9f\x98", 0xDCF0, 1},
        {"\xc0\xaf", 0xDCC0, 1},  // overlong
        {"\xe0\x80\xaf", 0xDCE0, 1},
        {"\xed\xa0\x80", 0xDCED, 1},      // surrogate
        {"\xf4\x90\x80\x80", 0xDCF4, 1},  // above U+10FFFF
        {"\xc3(", 0xDCC3, 1},
    };
    for (const Case& c : cases) {
        // An exact-size heap copy lets the sanitizer see any overread.
        const std::vector<char> bytes(c.text.begin(), c.text.end());
        size_t length = 0;
        EXPECT_EQ(DecodeUtf8At(std::string_view(bytes.data(), bytes.size()), 0, &length), c.code) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
    // Names ending in a cut-off sequence still compare. "a\xe6" sorts first because it is a prefix
    // of "a\xe6\xbc".
    EXPECT_LT(CompareNaturalPath("/d/a\xe6", "/d/a\xe6\xbc"), 0);
    // A valid "é" (U+00E9) and the lone byte 0xC3 (decoded as 0xDCC3) must not compare equal.
    EXPECT_NE(CompareNaturalPath("/d/\xc3\xa9", "/d/\xc3"), 0);
}

TEST(NaturalCompare, NoCase)
{
    // CompareNoCase folds Latin-1, Latin Extended, Greek, Cyrillic and full-width letters. '_'
    // (0x5F) lies between 'Z' (0x5A) and 'a' (0x61), so "_" before "a" shows that folding goes to
    // lower case. 'Z' folds to 'z' and so follows 'a'.
    const OrderCase cases[] = {
        {"ABC", "abc", 0}, {"Ä", "ä", 0},   {"ΣΑΣ", "σας", 0}, {"Ж", "ж", 0},
        {"Ё", "ё", 0},     {"Ａ", "ａ", 0}, {"Ÿ", "ÿ", 0},     {"Ł", "ł", 0},
        {"a", "b", -1},    {"a", "ab", -1}, {"", "a", -1},     {"_", "a", -1},  // compared folded to lower case
        {"Z", "a", 1},     {"漢", "漢", 0},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(Sign(CompareNoCase(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(CompareNoCase(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(TrailingNumber, LastAsciiRun)
{
    // TrailingNumber takes the last run of ASCII digits and returns 0 when there is none. Leading
    // zeros and a minus sign add nothing ("a007" gives 7, "-5" gives 5). Full-width digits don't
    // count. Values past INT32_MAX stay at INT32_MAX.
    const std::pair<const char*, int32_t> cases[] = {
        {"第3话12页a", 12},
        {"", 0},
        {"abc", 0},
        {"a007", 7},
        {"x12y3", 3},
        {"p１２", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"v99999999999999999999", INT32_MAX},
        {"-5", 5},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(TrailingNumber(text), value) << text;
}

TEST(TrailingNumber, PathOrder)
{
    // Folders compare in natural order, and "C:" follows an empty root. A path with more folders
    // sorts after. In the file name, the trailing number decides first, then the stem without
    // case, then the extension, where none comes first.
    const OrderCase cases[] = {
        {"/d/Page1.jpg", "/d/page2.jpg", -1},
        {"/d/page2.jpg", "/d/page10.jpg", -1},
        {"/d/a.jpg", "/d/a1.jpg", -1},   // a missing number counts as 0
        {"/d/x9.jpg", "/d/x9.png", -1},  // same number and stem: extension
        {"/d/x9.JPG", "/d/x9.jpg", 0},
        {"/d/x9", "/d/x9.jpg", -1},      // no extension first
        {"/d/b1.jpg", "/d/a2.jpg", -1},  // the number before the text
        {"/d/a1.jpg", "/d/B1.jpg", -1},
        {"/d/007.jpg", "/d/07.jpg", -1},
        {"/d2/a.jpg", "/d10/a.jpg", -1},
        {"/d/a/x.jpg", "/d/x.jpg", 1},  // more folders after
        {"C:\\d\\p2.jpg", "C:\\d\\p10.jpg", -1},
        {"C:\\d\\p2.jpg", "/d/p10.jpg", 1},     // "C:" against the empty root
        {"/d/vol.1 ch2", "/d/vol.1 ch10", -1},  // a '.' followed by a blank starts no extension
        {"/d.5/a", "/d.5/a1", -1},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(Sign(CompareTrailingNumberPath(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(CompareTrailingNumberPath(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(TrailingNumber, Extension)
{
    // The extension runs from the last '.' of the last component with its case kept; a '.' in a
    // folder name, under either separator, gives none, and so does a dot followed by text
    // containing a blank.
    const std::pair<const char*, const char*> cases[] = {
        {"/d/a.jpg", ".jpg"}, {"/d/a.b.PNG", ".PNG"}, {"/d/a", ""},       {"/d.x/a", ""},
        {"/d/.png", ".png"},  {"/d/a.jpg b", ""},     {"C:\\d.x\\a", ""}, {"a.", "."},
    };
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(PathExtension(path), ext) << path;
}

TEST(CompareEntriesTest, KeysAndDirections)
{
    FileEntry small;  // 100 MB, created later
    small.sizeLow = 104857600;
    // Creation time is 1 << 32 plus 5, which is 4294967301, later than big's 4294967295, although
    // big's low word is larger; the size and time comparisons must use both words.
    small.creationLow = 5;
    small.creationHigh = 1;
    FileEntry big;  // 4 GB + 1: its low word is the smaller one
    big.sizeHigh = 1;
    big.sizeLow = 1;
    big.creationLow = 0xFFFFFFFF;
    big.creationHigh = 0;
    const char* a = "/d/page2.jpg";
    const char* b = "/d/page10.jpg";

    struct Case {
        int key;
        int direction;
        int expected;  // sign of compare(small at a, big at b)
    } const cases[] = {
        {kSortByName, kSortAscending, -1},
        {kSortByName, kSortDescending, 1},
        {kSortBySize, kSortAscending, -1},
        {kSortBySize, kSortDescending, 1},
        {kSortByNumber, kSortAscending, -1},
        {kSortByNumber, kSortDescending, 1},
        {kSortByTime, kSortAscending, 1},
        {kSortByTime, kSortDescending, -1},
        {7, kSortAscending, 1},
        {-1, kSortAscending, 1},
        {kSortBySize, 5, -1},
        {kSortBySize, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CompareEntries(small, a, big, b, c.key, c.direction)), c.expected)
            << "key " << c.key << " direction " << c.direction;
        EXPECT_EQ(Sign(CompareEntries(big, b, small, a, c.key, c.direction)), -c.expected)
            << "key " << c.key << " direction " << c.direction;
    }
    // An entry compared with itself stays 0 under descending order.
    EXPECT_EQ(CompareEntries(small, a, small, a, kSortBySize, kSortDescending), 0);
}

// A direct transcription of the definition on decoded code points, for
// comparison with the in-place UTF-8 implementation.
class ReferenceNatural {
public:
    // A word character is a digit or a letter. When exactly one first character is a word
    // character, its name sorts after. After that, a digit sorts before a non-digit, and digit
    // runs go to Runs. A letter sorts after a non-letter, other pairs compare by code point, and a
    // name that runs out first sorts first.
    static int Compare(const std::u32string& a, const std::u32string& b)
    {
        auto word = [](char32_t c) { return IsNaturalDigit(c) || IsNaturalLetter(c); };
        if (word(a[0]) && !word(b[0]))
            return 1;
        if (!word(a[0]) && word(b[0]))
            return -1;
        size_t i = 0;
        size_t j = 0;
        for (;;) {
            const bool da = IsNaturalDigit(a[i]);
            const bool db = IsNaturalDigit(b[j]);
            if (da && !db)
                return -1;
            if (!da && db)
                return 1;
            if (da) {
                const int r = Runs(a, i, b, j);
                if (r)
                    return r;
            } else {
                const bool la = IsNaturalLetter(a[i]);
                const bool lb = IsNaturalLetter(b[j]);
                if (la && !lb)
                    return 1;
                if (!la && lb)
                    return -1;
                if (a[i] < b[j])
                    return -1;
                if (a[i] > b[j])
                    return 1;
            }
            // Runs leaves i and j on the last digit of their runs, so this step moves both just
            // past them even when the runs differ in length: "007x" against "7y" moves i from 2 to
            // 3 and j from 0 to 1.
            ++i;
            ++j;
            if (i >= a.size())
                return j >= b.size() ? 0 : -1;
            if (j >= b.size())
                return 1;
        }
    }

private:
    // Compares significant digits by count, then digit by digit by code point. On a tie, the run
    // with more leading ASCII zeros sorts first: "007" against "7" has one significant digit each,
    // then lengths 3 and 1 give -1.
    static int Runs(const std::u32string& a, size_t& i, const std::u32string& b, size_t& j)
    {
        size_t ea = i;
        while (ea < a.size() && IsNaturalDigit(a[ea]))
            ++ea;
        size_t eb = j;
        while (eb < b.size() && IsNaturalDigit(b[eb]))
            ++eb;
        size_t sa = i;
        while (sa < ea && a[sa] == U'0')
            ++sa;
        size_t sb = j;
        while (sb < eb && b[sb] == U'0')
            ++sb;
        const size_t lenA = ea - i;
        const size_t lenB = eb - j;
        // The end positions are set before any return, so the caller resumes after the runs
        // whatever the result.
        i = ea - 1;
        j = eb - 1;
        if (ea - sa != eb - sb)
            return ea - sa > eb - sb ? 1 : -1;
        for (; sa < ea; ++sa, ++sb)
            if (a[sa] != b[sb])
                return a[sa] < b[sb] ? -1 : 1;
        if (lenA != lenB)
            return lenA > lenB ? -1 : 1;
        return 0;
    }
};

// Encodes code points as UTF-8 in one to four bytes by range; U+6F22 becomes E6 BC A2, the bytes
// the decoding test expects.
std::string Encode(const std::u32string& s)
{
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST(NaturalCompare, MatchesReferenceAndSortsConsistently)
{
    // The alphabet mixes ASCII zeros and digits, letters of both cases, separators, a blank, CJK,
    // full-width digits, an Arabic-Indic digit and é. The fixed seed makes every run draw the same
    // names.
    const std::u32string alphabet = U"0019aBz.-_ 漢あ１０٣é";
    std::mt19937 rng(1234);
    std::vector<std::u32string> codes;
    std::vector<std::string> names;
    for (int n = 0; n < 400; ++n) {
        std::u32string s;
        // Names hold one to seven characters, so the reference may read a[0] and b[0].
        const int len = 1 + int(rng() % 7);
        for (int k = 0; k < len; ++k)
            s += alphabet[rng() % alphabet.size()];
        codes.push_back(s);
        names.push_back(Encode(s));
    }
    // Each name meets every seventh name, and ASSERT_EQ compares the exact return values, not just
    // signs.
    for (size_t x = 0; x < names.size(); ++x)
        for (size_t y = 0; y < names.size(); y += 7)
            ASSERT_EQ(CompareNaturalPart(names[x], names[y]), ReferenceNatural::Compare(codes[x], codes[y]))
                << names[x] << " vs " << names[y];
    // The sort needs a consistent order: after sorting, no later name may
    // compare before an earlier one.
    std::sort(names.begin(), names.end(),
              [](const std::string& x, const std::string& y) { return CompareNaturalPart(x, y) < 0; });
    // Checks every pair, not only neighbours, so an intransitive order that std::sort left
    // inconsistent shows up.
    for (size_t x = 0; x < names.size(); ++x)
        for (size_t y = x + 1; y < names.size(); ++y)
            ASSERT_LE(CompareNaturalPart(names[x], names[y]), 0) << names[x] << " / " << names[y];
}

}  // namespace
