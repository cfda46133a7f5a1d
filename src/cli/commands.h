#pragma once

// Each command takes the arguments after its own name and returns the exit
// status: 0 success, 1 some work failed, 2 refused before starting, 130
// interrupted.

namespace tintora::cli {

int RunEnhance(int argc, char** argv);
int RunInfo(int argc, char** argv);
int RunBatch(int argc, char** argv);
int RunDpi(int argc, char** argv);
int RunPresets(int argc, char** argv);
int RunList(int argc, char** argv);

}  // namespace tintora::cli
