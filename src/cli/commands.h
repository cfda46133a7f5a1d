#pragma once

// Each command takes the arguments after its own name and returns the exit
// status: 0 success, 1 some work failed, 2 refused before starting, 130
// interrupted. Its help ("COMMAND --help") is its usage and options.

#include <string>

namespace tintora::cli {

int RunEnhance(int argc, char** argv);
int RunInfo(int argc, char** argv);
int RunBatch(int argc, char** argv);
int RunDpi(int argc, char** argv);
int RunPresets(int argc, char** argv);
int RunList(int argc, char** argv);

std::string EnhanceHelp();
std::string InfoHelp();
std::string BatchHelp();
std::string DpiHelp();
std::string PresetsHelp();
std::string ListHelp();

}  // namespace tintora::cli
