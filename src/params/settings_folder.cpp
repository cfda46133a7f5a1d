/*
 * Finds the folder for the program's own files. It gathers the environment, the running program's
 * folder and the user's home into SettingsFolderInputs, then lets ChooseSettingsFolder pick one by
 * a fixed priority. SettingsFolder works out the choice again on every call, so NamedSetsPath,
 * BatchLogPath and EnsureSettingsFolder each read the environment afresh.
 */
#include "params/settings_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace tintora {

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string HomeFolder()
{
    std::string home = Env("HOME");
    if (!home.empty())
        return home;
    // An empty HOME falls back to the password database entry for the real user id. If there is no
    // entry, the result is empty text.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

std::string ProgramFolder()
{
    std::error_code ec;
    // The /proc link names the executable. Any error, or a path with no parent, leaves the program
    // folder unknown.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path())
        return {};
    return exe.parent_path().string();
}

}  // namespace

std::string ChooseSettingsFolder(const SettingsFolderInputs& in)
{
    if (!in.tintoraHome.empty())
        return in.tintoraHome;
    if (!in.programFolder.empty() && in.programFolderWritable && !in.programFolderInstalled)
        return in.programFolder;
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    if (!in.xdgConfigHome.empty() && in.xdgConfigHome.front() == '/')
        return in.xdgConfigHome + "/TintoraPro";
    if (!in.home.empty())
        return in.home + "/.config/TintoraPro";
    // When neither a config home nor a home folder is known, the result is a relative path,
    // resolved against the current folder.
    return ".config/TintoraPro";
}

bool IsInstalledProgramFolder(const std::string& folder)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
    // A path that cannot be resolved is compared exactly as written.
    if (ec)
        canonical = folder;
    for (const char* system : {"/usr/bin", "/usr/local/bin", "/bin", "/usr/sbin", "/usr/local/sbin", "/sbin",
                               "/usr/games", "/usr/local/games"}) {
        if (canonical == system)
            return true;
    }
    // For /opt/x/bin this checks for /opt/x/share/tintora. An error during the check counts as
    // false.
    return std::filesystem::is_directory(canonical.parent_path() / "share" / "tintora", ec);
}

std::string SettingsFolder()
{
    SettingsFolderInputs in;
    in.tintoraHome = Env("TINTORA_HOME");
    // When TINTORA_HOME is set, the other inputs are left empty, because ChooseSettingsFolder
    // returns TINTORA_HOME before looking at them.
    if (in.tintoraHome.empty()) {
        in.programFolder = ProgramFolder();
        in.programFolderWritable = !in.programFolder.empty() && ::access(in.programFolder.c_str(), W_OK) == 0;
        in.programFolderInstalled = IsInstalledProgramFolder(in.programFolder);
        in.xdgConfigHome = Env("XDG_CONFIG_HOME");
        in.home = HomeFolder();
    }
    return ChooseSettingsFolder(in);
}

bool EnsureSettingsFolder(std::string* reason)
{
    const std::string folder = SettingsFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (reason)
            *reason = "cannot create settings folder " + folder + ": " + ec.message();
        return false;
    }
    return true;
}

std::string NamedSetsPath()
{
    return SettingsFolder() + "/Tintora.ini";
}

std::string BatchLogPath()
{
    return SettingsFolder() + "/Tintora_log.txt";
}

}  // namespace tintora
