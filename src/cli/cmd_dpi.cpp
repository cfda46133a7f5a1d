#include <cstdio>

#include "cli/commands.h"

namespace tintora::cli {

int RunDpi(int, char**)
{
    std::fputs("tintora-cli dpi: not built yet\n", stderr);
    return 2;
}

}  // namespace tintora::cli
