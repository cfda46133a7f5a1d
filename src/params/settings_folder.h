#pragma once

// Where the program keeps its own files: the named parameter sets and the
// batch log.
//
// The folder is $TINTORA_HOME when set (and not empty); otherwise the folder
// of the running program when the user may write there (a portable install,
// never a system program folder nor an installed prefix's bin folder, which
// root could write to); otherwise $XDG_CONFIG_HOME/TintoraPro, or ~/.config/TintoraPro when
// XDG_CONFIG_HOME is unset or not absolute. Nothing is created here; writers
// call EnsureSettingsFolder first.

#include <string>

namespace tintora {

// The inputs of the choice, so it can be made (and tested) without touching
// the process environment.
struct SettingsFolderInputs {
    std::string tintoraHome;    // $TINTORA_HOME, empty when unset
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME, empty when unset
    std::string home;           // $HOME, else the password database's entry
    std::string programFolder;  // folder of the running program, empty when unknown
    bool programFolderWritable = false;
    // /usr/bin and the like, or a bin folder with ../share/tintora beside it
    // (what cmake --install and the package lay out): never the settings folder.
    bool programFolderInstalled = false;
};

std::string ChooseSettingsFolder(const SettingsFolderInputs& in);

// True for the system program folders and for a folder whose parent holds
// share/tintora.
bool IsInstalledProgramFolder(const std::string& folder);

// The choice for this process, from its environment and /proc/self/exe.
std::string SettingsFolder();
// Creates the settings folder (with its parents) when it does not exist.
bool EnsureSettingsFolder(std::string* reason = nullptr);

std::string NamedSetsPath();  // settings folder + "/Tintora.ini"
std::string BatchLogPath();   // settings folder + "/Tintora_log.txt"

}  // namespace tintora
