#include <cstdio>

#include "cli/commands.h"

namespace tintora::cli {

int RunPresets(int, char**)
{
    std::fputs("tintora-cli: 'presets' is not available in this build yet\n", stderr);
    return 2;
}

}  // namespace tintora::cli
