#include <cstdio>

#include "cli/commands.h"

namespace tintora::cli {

int RunList(int, char**)
{
    std::fputs("tintora-cli: 'list' is not available in this build yet\n", stderr);
    return 2;
}

}  // namespace tintora::cli
