/*
 * Checks IniFile as an editor of hand-written profiles: parsing then serializing gives back the
 * exact bytes, lookups trim names and fold ASCII case, and each edit touches only the lines it
 * concerns. Most tests start from kMixed, which gathers orphan keys, comments, a section repeated
 * in another case, an empty section name and a last line without newline. Parsed wraps Parse so a
 * failed parse shows as a test failure. The disk tests use TempFolderTest's Path and tree_ to
 * check that Load and Save honour kMaxIniBytes and leave no extra entries.
 */
#include "params/ini_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "file_bytes.h"
#include "temp_folder_test.h"

namespace fs = std::filesystem;
using tintora::IniFile;
using tintora::test::ReadText;

namespace {

IniFile Parsed(const std::string& text)
{
    IniFile ini;
    EXPECT_TRUE(ini.Parse(text));
    return ini;
}

// A file with most of what a hand-edited profile holds.
const char kMixed[] =
    "; written by hand\n"
    "orphan=before any section\n"
    "\n"
    "[First]\n"
    "  Brightness = 150  \n"
    "Equation=a=b\n"
    "just some words\n"
    "; Commented=1\n"
    "# Hashed=2\n"
    "\n"
    "[ Spaced Name ]\n"
    "Key=\n"
    "[first]\n"
    "Brightness=999\n"
    "Only=second\n"
    "[]\n"
    "Empty=section\n"
    "[Last]\n"
    "tail=no newline";

// Swaps only the first occurrence of from. When from is absent it records a failure and returns
// text unchanged, so the comparison that follows fails too.
std::string Replaced(const std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
}

}  // namespace

TEST(IniFile, SerializeGivesBackTheBytesItRead)
{
    // Covers CRLF endings, a file mixing LF and CRLF, the empty document and one holding only
    // newlines; each must come back byte for byte.
    for (const std::string& text : {std::string(kMixed), std::string("[A]\r\nk=v\r\n\r\n; c\r\n[B]\r\nx=1"),
                                    std::string("[A]\nk=v\r\n"), std::string(), std::string("\n\n\n")}) {
        EXPECT_EQ(Parsed(text).Serialize(), text);
    }
}

TEST(IniFile, ReadsKeysAsTheProfileServiceDoes)
{
    const IniFile ini = Parsed(kMixed);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"First", "Brightness", "150"},              // trimmed both sides
        {"FIRST", "brightness", "150"},              // names ignore ASCII case; first section wins
        {" First ", " Brightness ", "150"},          // names are trimmed before matching
        {"First", "Equation", "a=b"},                // the key ends at the first "="
        {"First", "just some words", std::nullopt},  // a line without "=" is no key
        {"First", "; Commented", std::nullopt},
        {"First", "# Hashed", std::nullopt},
        {"First", "Only", std::nullopt},  // keys of a later same-named section are not read
        {"Spaced Name", "Key", ""},       // present but empty
        {"Last", "tail", "no newline"},
        {"", "Empty", "section"},
        {"Missing", "Brightness", std::nullopt},
        {"First", "orphan", std::nullopt},  // keys before any section belong to none
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.Get(c.section, c.key), c.value) << "[" << c.section << "] " << c.key;
    EXPECT_EQ(ini.GetString("First", "Absent", "dflt"), "dflt");
    // A key present with an empty value yields "", not the default.
    EXPECT_EQ(ini.GetString("Spaced Name", "Key", "dflt"), "");
}

TEST(IniFile, NonAsciiNamesCompareExactly)
{
    // Only ASCII letters fold: "K" finds "k", but "ä" does not find "Ä".
    const IniFile ini = Parsed("[漫画Ä]\nk=1\n");
    EXPECT_EQ(ini.Get("漫画Ä", "K"), "1");
    EXPECT_EQ(ini.Get("漫画ä", "k"), std::nullopt);
}

TEST(IniFile, GetIntReadsTheLeadingInteger)
{
    const IniFile ini = Parsed(
        "[S]\nempty=\nplain=42\nneg=-5\nplus=+7\nword=abc\nmixed=12abc\nspace=  3 4\n"
        "big=99999999999\nsmall=-99999999999\nmax=2147483647\nmin=-2147483648\n");
    // Absent and empty values give the default -1, but a value with no digits ("abc") gives 0.
    // Reading skips leading spaces and stops at the first non-digit ("  3 4" gives 3, "12abc"
    // gives 12). Values beyond int clamp to INT_MAX or INT_MIN.
    struct Case {
        const char* key;
        int expected;
    } cases[] = {
        {"absent", -1}, {"empty", -1}, {"plain", 42},    {"neg", -5},        {"plus", 7},      {"word", 0},
        {"mixed", 12},  {"space", 3},  {"big", INT_MAX}, {"small", INT_MIN}, {"max", INT_MAX}, {"min", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.GetInt("S", c.key, -1), c.expected) << c.key;
}

TEST(IniFile, SectionNamesInFileOrderOnceEach)
{
    // "[first]" is the same section as "[First]", so it is listed once, under its first spelling.
    // The empty-named "[]" section is not listed, though Get("", ...) reads its keys.
    EXPECT_EQ(Parsed(kMixed).SectionNames(), (std::vector<std::string>{"First", "Spaced Name", "Last"}));
    // "[" without "]" is not a header.
    EXPECT_EQ(Parsed("[open\nk=v\n[B]\n").SectionNames(), std::vector<std::string>{"B"});
}

TEST(IniFile, BomIsAcceptedAndDropped)
{
    const IniFile ini = Parsed("\xEF\xBB\xBF[A]\r\nk=v\r\n");
    EXPECT_EQ(ini.SectionNames(), std::vector<std::string>{"A"});
    EXPECT_EQ(ini.Get("A", "k"), "v");
    // The byte order mark is dropped on output, so this input alone does not round-trip.
    EXPECT_EQ(ini.Serialize(), "[A]\r\nk=v\r\n");
    // A mark written twice by some editor must not hide the first section.
    EXPECT_EQ(Parsed("\xEF\xBB\xBF\xEF\xBB\xBF[A]\n").SectionNames(), std::vector<std::string>{"A"});
}

TEST(IniFile, SetChangesOnlyTheLineOfThatKey)
{
    IniFile ini = Parsed(kMixed);
    // Set trims the value and rewrites the line as key=value. It keeps the file's spelling
    // "Brightness" rather than the argument's and drops the line's old padding.
    ASSERT_TRUE(ini.Set("FIRST", "BRIGHTNESS", " 120 "));
    EXPECT_EQ(ini.Serialize(), Replaced(kMixed, "  Brightness = 150  ", "Brightness=120"));
    EXPECT_EQ(ini.Get("first", "brightness"), "120");
}

TEST(IniFile, SetAddsAKeyAfterTheSectionsLastKey)
{
    IniFile ini = Parsed("[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2\r\n");
    ASSERT_TRUE(ini.Set("a", "New", "v"));
    // The new key goes straight after x=1, ahead of the blank line and comment that introduce [B],
    // and takes the file's CRLF ending.
    EXPECT_EQ(ini.Serialize(), "[A]\r\nx=1\r\nNew=v\r\n\r\n; about B\r\n[B]\r\ny=2\r\n");

    IniFile bare = Parsed("[A]\n\n[B]\n");
    ASSERT_TRUE(bare.Set("A", "k", "v"));
    EXPECT_EQ(bare.Serialize(), "[A]\nk=v\n\n[B]\n");
}

TEST(IniFile, SetAppendsNewSectionsWithTheFilesLineEnding)
{
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"", "[N]\nk=v\n"},
        {"[A]\r\nx=1", "[A]\r\nx=1\r\n[N]\r\nk=v\r\n"},  // the last line gets its ending
        {"[A]\nx=1\n", "[A]\nx=1\n[N]\nk=v\n"},
        {"[A]\nx=1", "[A]\nx=1\n[N]\nk=v\n"},
    };
    for (const Case& c : cases) {
        IniFile ini = Parsed(c.before);
        // The name is trimmed before it becomes a header; an empty document gets "\n" endings.
        ASSERT_TRUE(ini.Set(" N ", "k", "v"));
        EXPECT_EQ(ini.Serialize(), c.after) << c.before;
    }
    // Adding to a last section whose last line has no ending.
    IniFile ini = Parsed("[A]\nx=1");
    // The unterminated last line gets "\n" before the new key is appended.
    ASSERT_TRUE(ini.Set("A", "y", "2"));
    EXPECT_EQ(ini.Serialize(), "[A]\nx=1\ny=2\n");
}

TEST(IniFile, SetRefusesWhatTheFileCouldNotHold)
{
    struct Case {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"", "k", "v"},     {"  ", "k", "v"},
        {"a[b", "k", "v"},  {"a]b", "k", "v"},
        {"a\nb", "k", "v"}, {"S", "", "v"},
        {"S", "a=b", "v"},  {"S", "[k", "v"},
        {"S", ";k", "v"},   {"S", "#k", "v"},
        {"S", "k\rx", "v"}, {"S", "k", "a\nb"},
        {"S", "k", "a\rb"}, {"S", "k", std::string("a\0b", 3)},
    };
    // Each refusal must leave the document byte for byte as parsed. Refused are names that are
    // blank or hold brackets or line breaks, and keys that are empty, contain "=", start with "[",
    // ";" or "#", or hold CR. Values holding CR, LF or NUL are refused too.
    for (const Case& c : cases) {
        IniFile ini = Parsed(kMixed);
        EXPECT_FALSE(ini.Set(c.section, c.key, c.value)) << c.section << " / " << c.key;
        EXPECT_EQ(ini.Serialize(), kMixed);
    }
}

TEST(IniFile, AwkwardValuesReadBackUnchanged)
{
    const std::pair<const char*, std::string> cases[] = {
        {"eq", "a=b=c"}, {"semi", "; not a comment"}, {"bracket", "[not a section]"}, {"cjk", "中文值"}, {"hash", "#x"},
        {"empty", ""},
    };
    IniFile ini;
    // Values follow "key=", so text that would be a comment or header at a line's start reads back
    // as a plain value.
    for (const auto& [key, value] : cases)
        ASSERT_TRUE(ini.Set("S", key, value));
    const IniFile again = Parsed(ini.Serialize());
    for (const auto& [key, value] : cases)
        EXPECT_EQ(again.Get("S", key), value) << key;
}

TEST(IniFile, DeleteSectionRemovesEverySectionOfThatName)
{
    IniFile ini = Parsed(kMixed);
    // Both [First] and [first] go with all their lines, up to the next header. The blank line
    // after "# Hashed=2" goes too; the one before [First] stays.
    EXPECT_TRUE(ini.DeleteSection("first"));
    EXPECT_EQ(ini.Serialize(),
              "; written by hand\norphan=before any section\n\n[ Spaced Name ]\nKey=\n[]\nEmpty=section\n"
              "[Last]\ntail=no newline");
    EXPECT_FALSE(ini.DeleteSection("first"));
    EXPECT_FALSE(ini.HasSection("First"));

    IniFile last = Parsed("[A]\nx=1\n[B]\ny=2");
    EXPECT_TRUE(last.DeleteSection("B"));
    // Removing the last section keeps the "\n" that ended x=1.
    EXPECT_EQ(last.Serialize(), "[A]\nx=1\n");
}

TEST(IniFile, DeleteKeyRemovesOneLine)
{
    IniFile ini = Parsed("[A]\nx=1\ny=2\n[B]\nx=3\n");
    // Key names fold case. Only section A's x goes, B's x=3 stays, and a second delete returns
    // false.
    EXPECT_TRUE(ini.DeleteKey("A", "X"));
    EXPECT_FALSE(ini.DeleteKey("A", "x"));
    EXPECT_EQ(ini.Serialize(), "[A]\ny=2\n[B]\nx=3\n");
}

TEST(IniFile, KeysListsOneSection)
{
    // Keys reads only the first section of that name, in file order, with trimmed names and
    // values. Lines without "=" and comments are skipped, and "Only" from the later [first] is
    // absent.
    const auto keys = Parsed(kMixed).Keys("first");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], (std::pair<std::string, std::string>{"Brightness", "150"}));
    EXPECT_EQ(keys[1], (std::pair<std::string, std::string>{"Equation", "a=b"}));
}

TEST(IniFile, VeryLongLinesAreHandled)
{
    // A value of 3 << 20 = 3145728 bytes and a 100000-character section name must survive Set,
    // Serialize and Parse.
    const std::string longValue(3 << 20, 'x');
    const std::string longName(100000, 'n');
    IniFile ini;
    ASSERT_TRUE(ini.Set(longName, "k", longValue));
    const IniFile again = Parsed(ini.Serialize());
    EXPECT_EQ(again.Get(longName, "k"), longValue);
}

class IniFileOnDisk : public tintora::test::TempFolderTest {};

TEST_F(IniFileOnDisk, MissingFileIsAnEmptyDocument)
{
    IniFile ini;
    ASSERT_TRUE(ini.Load(Path("none.ini")));
    EXPECT_TRUE(ini.SectionNames().empty());
    ASSERT_TRUE(ini.Set("A", "k", "v"));
    ASSERT_TRUE(ini.Save(Path("none.ini")));
    EXPECT_EQ(ReadText(Path("none.ini")), "[A]\nk=v\n");
    // One entry means Save left only the saved file in the folder.
    EXPECT_EQ(tree_.EntryCount(), 1u);
}

TEST_F(IniFileOnDisk, LoadEditSaveKeepsTheRest)
{
    std::ofstream(Path("t.ini"), std::ios::binary) << kMixed;
    IniFile ini;
    ASSERT_TRUE(ini.Load(Path("t.ini")));
    ASSERT_TRUE(ini.Set("Last", "tail", "changed"));
    ASSERT_TRUE(ini.Save(Path("t.ini")));
    EXPECT_EQ(ReadText(Path("t.ini")), Replaced(kMixed, "tail=no newline", "tail=changed"));
}

TEST_F(IniFileOnDisk, OversizedAndUnreadableFilesAreRefused)
{
    {
        std::ofstream big(Path("big.ini"), std::ios::binary);
        big << "[A]\nk=v\n";
        big.seekp(static_cast<std::streamoff>(tintora::kMaxIniBytes));
        // Seeking to offset kMaxIniBytes and writing one byte makes the file one byte past the
        // limit.
        big << "x";
    }
    IniFile ini;
    ASSERT_TRUE(ini.Parse("[Stale]\nk=v\n"));
    std::string reason;
    EXPECT_FALSE(ini.Load(Path("big.ini"), &reason));
    EXPECT_FALSE(reason.empty());
    // A refused Load also empties the document, so "[Stale]" from the earlier Parse is gone.
    EXPECT_TRUE(ini.SectionNames().empty());  // nothing of the old document remains

    fs::create_directory(Path("folder.ini"));
    EXPECT_FALSE(ini.Load(Path("folder.ini")));

    // Exactly at the limit still loads.
    fs::resize_file(Path("big.ini"), tintora::kMaxIniBytes);
    EXPECT_TRUE(ini.Load(Path("big.ini")));
    // Truncation drops the trailing "x" and keeps "[A]\nk=v\n" followed by zero bytes, so the key
    // still reads.
    EXPECT_EQ(ini.Get("A", "k"), "v");
    // Parse applies the same limit to text in memory.
    EXPECT_FALSE(IniFile().Parse(std::string(tintora::kMaxIniBytes + 1, '\n')));
}

TEST_F(IniFileOnDisk, SaveRefusesToGrowPastTheLimit)
{
    IniFile ini;
    // Set accepts a value of kMaxIniBytes bytes, but "[A]\nk=" plus that value is over the limit.
    // Save must therefore fail and leave the existing file unchanged.
    ASSERT_TRUE(ini.Set("A", "k", std::string(tintora::kMaxIniBytes, 'v')));
    std::ofstream(Path("t.ini"), std::ios::binary) << "[Old]\n";
    EXPECT_FALSE(ini.Save(Path("t.ini")));
    EXPECT_EQ(ReadText(Path("t.ini")), "[Old]\n");
}
