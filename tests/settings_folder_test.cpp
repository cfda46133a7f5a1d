/*
 * Tests how the settings folder is chosen. It covers ChooseSettingsFolder on given inputs, the
 * paths this process derives from TINTORA_HOME or from its own binary, and which program folders
 * count as installed.
 */
#include "params/settings_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scoped_state.h"
#include "temp_tree.h"

TEST(SettingsFolder, ChoiceFollowsTheOrderOfPreference)
{
    using tintora::SettingsFolderInputs;
    // The explicit folder wins in every case here. A writable program folder comes next, unless it
    // is an installed one like /usr/bin, even for root. Then comes an absolute XDG folder plus
    // TintoraPro, else home/.config/TintoraPro, since a relative XDG value is skipped.
    struct Case {
        SettingsFolderInputs in;
        const char* expected;
    } cases[] = {
        {{"/opt/th", "/xdg", "/home/u", "/usr/bin", true}, "/opt/th"},
        {{"", "/xdg", "/home/u", "/apps/tintora", true}, "/apps/tintora"},
        {{"", "/xdg", "/home/u", "/usr/bin", false}, "/xdg/TintoraPro"},
        {{"", "relative/xdg", "/home/u", "/usr/bin", false}, "/home/u/.config/TintoraPro"},
        {{"", "", "/home/u", "/usr/bin", false}, "/home/u/.config/TintoraPro"},
        {{"", "", "/home/u", "", true}, "/home/u/.config/TintoraPro"},
        // Root can write to /usr/bin; an installed program still keeps its
        // files in the user's folder.
        {{"", "/xdg", "/root", "/usr/bin", true, true}, "/xdg/TintoraPro"},
        {{"/opt/th", "/xdg", "/root", "/usr/bin", true, true}, "/opt/th"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tintora::ChooseSettingsFolder(c.in), c.expected);
}

TEST(SettingsFolder, PathsOfThisProcess)
{
    const tintora::test::ScopedEnv home("TINTORA_HOME", "/some/where");
    EXPECT_EQ(tintora::NamedSetsPath(), "/some/where/Tintora.ini");
    EXPECT_EQ(tintora::BatchLogPath(), "/some/where/Tintora_log.txt");

    // The test binary's build folder is writable, so it is the settings folder.
    home.Set(nullptr);
    // This is the running test binary, read through /proc/self/exe.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(tintora::SettingsFolder(), exe.parent_path().string());
}

TEST(SettingsFolder, InstalledProgramFolders)
{
    const tintora::test::TempTree root;
    root.Folder("prefix/bin");
    root.Folder("prefix/share/tintora");
    root.Folder("portable");
    // A trailing slash still matches /usr/bin. A temporary prefix/bin with share/tintora beside it
    // counts as installed; a plain folder or an empty string does not.
    struct Case {
        std::string folder;
        bool installed;
    } cases[] = {
        {"/usr/bin", true},
        {"/usr/local/bin", true},
        {"/usr/bin/", true},
        {root.Path("prefix/bin"), true},
        {root.Path("portable"), false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tintora::IsInstalledProgramFolder(c.folder), c.installed) << c.folder;
}
