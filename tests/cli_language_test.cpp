// tintora-cli in Chinese and English: the language chosen by TINTORA_LANG and
// the locale, each command's --help, messages in English, and the outputs
// scripts read staying the same in both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "formats/bmp.h"
#include "scoped_state.h"
#include "temp_folder_test.h"
#include "test_pages.h"

namespace tintora {
namespace {

namespace fs = std::filesystem;

class CliLanguage : public test::TempFolderTest {
protected:
    void SetUp() override { fs::create_directory(Path("scratch")); }

    // One run with TINTORA_LANG `lang` (null: unset) and LC_ALL `locale`
    // (null: unset; LANG and LC_MESSAGES are always unset).
    test::CliResult Run(const std::vector<std::string>& args, const char* lang, const char* locale = nullptr)
    {
        // Set but empty: the runner would otherwise ask for Chinese.
        test::ScopedEnv l("TINTORA_LANG", lang ? lang : "");
        test::ScopedEnv all("LC_ALL", locale);
        test::ScopedEnv messages("LC_MESSAGES", nullptr);
        test::ScopedEnv plain("LANG", nullptr);
        return test::RunCli(args, Path("scratch"), tree_.Root(), tree_.Root());
    }

    static bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
};

TEST_F(CliLanguage, EveryCommandHasHelpInBothLanguages)
{
    const struct {
        const char* command;
        const char* option;  // an option its help explains
        const char* chinese;
        const char* english;
    } cases[] = {
        {"enhance", "--fit WxH", "缩放到 W×H 的窗口", "fit the page to a W×H window"},
        {"info", "grey=0|1", "每个文件一行", "One line per file"},
        {"batch", "--jobs N", "同时转换的文件数", "files converted at once"},
        {"dpi", "--types", "要设置的文件类型", "the file types to set"},
        {"list", "--desc", "从大到小", "descending"},
        {"presets", "delete NAME", "删除一个设置", "delete a set"},
    };
    for (const auto& c : cases) {
        for (const char* help : {"--help", "-h"}) {
            const test::CliResult zh = Run({c.command, help}, "zh");
            EXPECT_EQ(zh.status, 0) << c.command << " " << help << "\n" << zh.err;
            EXPECT_EQ(zh.err, "") << c.command;
            EXPECT_TRUE(StartsWith(zh.out, std::string("用法：tintora-cli ") + c.command)) << zh.out;
            EXPECT_NE(zh.out.find(c.option), std::string::npos) << zh.out;
            EXPECT_NE(zh.out.find(c.chinese), std::string::npos) << zh.out;

            const test::CliResult en = Run({c.command, help}, "en");
            EXPECT_EQ(en.status, 0) << c.command << " " << help << "\n" << en.err;
            EXPECT_TRUE(StartsWith(en.out, std::string("usage: tintora-cli ") + c.command)) << en.out;
            EXPECT_NE(en.out.find(c.option), std::string::npos) << en.out;
            EXPECT_NE(en.out.find(c.english), std::string::npos) << en.out;
            // No Chinese left in the English help: no byte of a wide character.
            for (const unsigned char byte : en.out)
                ASSERT_LT(byte, 0xE3) << c.command << ":\n" << en.out;
        }
    }
}

// TINTORA_LANG first, then the locale: Chinese for zh_*, C and POSIX (and no
// locale at all), English for any other.
TEST_F(CliLanguage, UsageFollowsTheChoiceOrder)
{
    const struct {
        const char* lang;
        const char* locale;
        bool chinese;
    } cases[] = {
        {"zh", nullptr, true},        {"en", nullptr, false},          {"en", "zh_CN.UTF-8", false},
        {"zh", "en_US.UTF-8", true},  {nullptr, "zh_CN.UTF-8", true},  {nullptr, "zh_TW", true},
        {nullptr, "C", true},         {nullptr, "POSIX", true},        {nullptr, "C.UTF-8", true},
        {nullptr, nullptr, true},     {nullptr, "en_US.UTF-8", false}, {nullptr, "de_DE.UTF-8", false},
        {"xx", "de_DE.UTF-8", false},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.lang ? c.lang : "-") + " / " + (c.locale ? c.locale : "-");
        const test::CliResult r = Run({}, c.lang, c.locale);
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_TRUE(StartsWith(r.err, c.chinese ? "用法：tintora-cli COMMAND" : "usage: tintora-cli COMMAND"))
            << what << "\n"
            << r.err;
        const test::CliResult help = Run({"--help"}, c.lang, c.locale);
        EXPECT_EQ(help.status, 0) << what;
        EXPECT_EQ(help.out, r.err) << what;
    }
}

// Messages in English; what scripts read stays as it is.
TEST_F(CliLanguage, MessagesInEnglishOutputsUnchanged)
{
    CDibImage page = test::Gradient(4, 3);
    ASSERT_EQ(WriteBmpFile(Path("p.bmp"), page.Block(), page.BlockSize()), 1);
    const test::CliResult zh = Run({"info", "p.bmp", "missing.png"}, "zh");
    const test::CliResult en = Run({"info", "p.bmp", "missing.png"}, "en");
    EXPECT_EQ(zh.status, 1);
    EXPECT_EQ(en.status, 1);
    EXPECT_EQ(en.out, "p.bmp\tFORMAT_BMP\t4x3\tgrey=0\n");
    EXPECT_EQ(en.out, zh.out);
    EXPECT_EQ(zh.err.rfind("tintora-cli info: missing.png: 文件读取失败。 (", 0), 0u) << zh.err;
    EXPECT_EQ(en.err.rfind("tintora-cli info: missing.png: Could not read the file. (", 0), 0u) << en.err;

    // A refusal the engine makes, and the CLI's own hint after it.
    fs::create_directory(Path("same"));
    ASSERT_EQ(WriteBmpFile(Path("same/a.bmp"), page.Block(), page.BlockSize()), 1);
    const test::CliResult refused = Run({"batch", "same", "same"}, "en");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("The source and target folders are the same"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("(give --yes to answer Yes)"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("源文件夹"), std::string::npos) << refused.err;

    // The batch summary in English, with its numbers.
    const test::CliResult converted = Run({"batch", "same", "out", "--ext", ".png"}, "en");
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.out.rfind("Files to convert: 1\nFiles converted: 1\n", 0), 0u) << converted.out;

    // A usage problem in both languages, same status.
    const test::CliResult badZh = Run({"list", Path("same"), "--sort", "colour"}, "zh");
    const test::CliResult badEn = Run({"list", Path("same"), "--sort", "colour"}, "en");
    EXPECT_EQ(badZh.status, 2);
    EXPECT_EQ(badEn.status, 2);
    EXPECT_NE(badZh.err.find("--sort 接受 name、time、size 或 number"), std::string::npos) << badZh.err;
    EXPECT_NE(badEn.err.find("--sort takes name, time, size or number"), std::string::npos) << badEn.err;

    // The keys of a set are never translated.
    const test::CliResult keys = Run({"presets", "show", "Nothing"}, "en");
    const test::CliResult keysZh = Run({"presets", "show", "Nothing"}, "zh");
    EXPECT_EQ(keys.status, keysZh.status);
    EXPECT_EQ(keys.out, keysZh.out);
}

}  // namespace
}  // namespace tintora
