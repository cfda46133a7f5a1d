// Runs the built tintora-cli, which sits beside this test binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli_runner.h"
#include "file_bytes.h"
#include "scoped_state.h"
#include "temp_folder_test.h"

namespace fs = std::filesystem;

namespace {

using Result = tintora::test::CliResult;

// Fixture whose home_ member points TINTORA_HOME at the test's temporary tree while the fixture
// lives. Run passes no home of its own, so each spawned program inherits that variable and keeps
// Tintora.ini in this tree, a fresh file for every test.
class CliPresets : public tintora::test::TempFolderTest {
protected:
    void SetUp() override
    {
        cli_ = tintora::test::CliPath();
        if (!fs::exists(cli_))
            GTEST_SKIP() << "tintora-cli not built beside the tests";
    }

    // No working folder is given, so only the ini location is redirected.
    Result Run(const std::vector<std::string>& args) const { return tintora::test::RunCli(args, tree_.Root()); }
    std::string Ini() const { return tintora::test::ReadText(Path("Tintora.ini")); }
    // Binary mode writes the text exactly as given, so later comparisons with Ini() see no newline
    // translation.
    void PutIni(const std::string& text) const { std::ofstream(Path("Tintora.ini"), std::ios::binary) << text; }

    // The "show" output of a set that is the defaults with some keys changed.
    static std::string ShowText(const std::vector<std::pair<std::string, std::string>>& changed)
    {
        // The order matters as much as the values: callers compare the whole string, so keys must
        // stay in the order show prints them.
        std::vector<std::pair<std::string, std::string>> keys = {
            {"Brightness", "100"},
            {"Contrast", "100"},
            {"Highlight", "100"},
            {"Threshold", "190"},
            {"Gamma", "100"},
            {"Resize", "100"},
            {"JpegQuality", "70"},
            {"Jp2Rate", "15"},
            {"X1", "0"},
            {"X2", "0"},
            {"Y1", "0"},
            {"Y2", "0"},
            {"GreyScale", "2"},
            {"Sharpen", "0"},
            {"Blur", "0"},
            {"ResizeType", "1"},
            {"SourceFiles", "0"},
            {"TargetFiles", "0"},
            {"FillBlank", "0"},
            {"CroppingLeft_P", "0"},
            {"CroppingTop_P", "0"},
            {"CroppingRight_P", "0"},
            {"CroppingBottom_P", "0"},
            {"AutoLevels", "0"},
            {"Rotate", "0"},
            {"Erode", "0"},
            {"ChangeRGB", "0"},
            {"Negate", "0"},
            {"LumCorrect", "0"},
            {"DPI", "300"},
        };
        std::string text;
        // Bound by reference so a changed value replaces the default in place; when changed names
        // a key twice, its later pair wins.
        for (auto& [k, v] : keys) {
            for (const auto& [ck, cv] : changed)
                if (ck == k)
                    v = cv;
            text += k + "=" + v + "\n";
        }
        return text;
    }

    fs::path cli_;
    // The base class is built first, so tree_ already exists when its Root() is read here.
    const tintora::test::ScopedEnv home_{"TINTORA_HOME", tree_.Root().c_str()};
};

}  // namespace

TEST_F(CliPresets, SaveListShowDelete)
{
    // Both --set spellings are accepted, and Brightness is set twice: show later prints the 130,
    // not the 120.
    Result r =
        Run({"presets", "save", "Night", "--set", "Brightness=120", "--set=Rotate=2", "--set", "Brightness=130"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Surrounding spaces are trimmed, so this preset lists as plain alpha.
    ASSERT_EQ(Run({"presets", "save", "  alpha  ", "--set", "DPI=600"}).status, 0);

    r = Run({"presets", "list"});
    EXPECT_EQ(r.status, 0);
    // Raw byte order would put Night before alpha, so list does not sort by plain byte value.
    EXPECT_EQ(r.out, "alpha\nNight\n");

    // Lookup ignores case: night finds Night.
    r = Run({"presets", "show", "night"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ShowText({{"Brightness", "130"}, {"Rotate", "2"}}));  // later --set wins

    ASSERT_EQ(Run({"presets", "delete", "Night"}).status, 0);
    EXPECT_EQ(Run({"presets", "list"}).out, "alpha\n");
    // Deleting a name that no longer exists fails with status 1 and a message.
    r = Run({"presets", "delete", "Night"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(Run({"presets", "show", "Night"}).status, 1);
}

// A hand-written section holding only two keys: show fills the rest as loading would, and those
// filled values differ from ShowText's defaults, such as GreyScale 1 and AutoLevels -1, while the
// stored DPI of 50 comes out as 96.
TEST_F(CliPresets, ShowFillsMissingKeysAsLoadingDoes)
{
    PutIni("[Hand]\nBrightness=150\nDPI=50\n");
    const Result r = Run({"presets", "show", "Hand"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ShowText({{"Brightness", "150"},
                               {"GreyScale", "1"},
                               {"ResizeType", "0"},
                               {"AutoLevels", "-1"},
                               {"Rotate", "-1"},
                               {"Erode", "-1"},
                               {"DPI", "96"}}));
}

// Names clash regardless of case. Without --yes the save is refused with status 2, the message
// points to --yes, and the file stays byte for byte as it was.
TEST_F(CliPresets, ExistingNameNeedsYes)
{
    ASSERT_EQ(Run({"presets", "save", "Mine", "--set", "Sharpen=3"}).status, 0);
    const std::string before = Ini();

    Result r = Run({"presets", "save", "MINE", "--set", "Sharpen=5"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("在磁盘中有同名的设置存在，您想覆盖吗？"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--yes"), std::string::npos);
    EXPECT_EQ(Ini(), before);

    r = Run({"presets", "save", "MINE", "--yes", "--set", "Sharpen=5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Run({"presets", "show", "Mine"}).out, ShowText({{"Sharpen", "5"}}));
    EXPECT_EQ(Run({"presets", "list"}).out, "Mine\n");  // the section keeps its first spelling

    // A section without a Sharpen key is not an existing set.
    PutIni("[Loose]\nBrightness=1\n");
    // Succeeds without --yes, because only a section holding a Sharpen key counts as a saved set.
    EXPECT_EQ(Run({"presets", "save", "Loose"}).status, 0);
}

TEST_F(CliPresets, PresetIsAppliedBeforeTheSets)
{
    ASSERT_EQ(Run({"presets", "save", "Base", "--set", "Gamma=80", "--set", "Blur=2"}).status, 0);
    // --set comes before --preset on the command line, yet the preset loads first: its Gamma=80
    // carries over and Blur=4 replaces its Blur=2.
    const Result r = Run({"presets", "save", "Copy", "--set", "Blur=4", "--preset", "Base"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Run({"presets", "show", "Copy"}).out, ShowText({{"Gamma", "80"}, {"Blur", "4"}}));
}

TEST_F(CliPresets, RefusalsAndUsageErrors)
{
    // Seeded so the check after each case can tell that no refused command touched the file.
    PutIni("[Keep]\nSharpen=1\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;  // part of stderr
    } cases[] = {
        {{"presets", "save", "a[b"}, 2, "设置名称不能包含 [ 或 ]。"},
        {{"presets", "save", " "}, 2, "请输入有效的设置名称。"},
        {{"presets", "save", "X", "--set", "Nope=1"}, 2, "Nope"},
        {{"presets", "save", "X", "--set", "Brightness=1.5"}, 2, "不是整数"},
        {{"presets", "save", "X", "--set", "Brightness=99999999999"}, 2, "不是整数"},
        {{"presets", "save", "X", "--set", "brightness=1"}, 2, "brightness"},  // names are exact
        {{"presets", "save", "X", "--set"}, 2, "--set"},
        {{"presets", "save", "X", "--preset", "Unknown"}, 2, "Unknown"},
        {{"presets", "save", "X", "--bogus"}, 2, "--bogus"},
        {{"presets", "save"}, 2, "用法："},
        {{"presets", "save", "A", "B"}, 2, "用法："},
        {{"presets", "show"}, 2, "用法："},
        {{"presets", "frobnicate"}, 2, "用法："},
        {{"presets"}, 2, "用法："},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_EQ(r.status, c.status) << joined;
        // Only a fragment of stderr is required, so the rest of each message may change freely.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << joined << "\n" << r.err;
        EXPECT_EQ(Ini(), "[Keep]\nSharpen=1\n") << joined;
    }
}

TEST_F(CliPresets, NegativeValuesAndNamesAfterDoubleDash)
{
    // A negative value is accepted, and after -- the argument -dash is read as the name, not as an
    // option.
    ASSERT_EQ(Run({"presets", "save", "--set", "AutoLevels=-1", "--", "-dash"}).status, 0);
    EXPECT_EQ(Run({"presets", "show", "-dash"}).out, ShowText({{"AutoLevels", "-1"}}));
}
