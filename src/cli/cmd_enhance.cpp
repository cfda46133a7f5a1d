#include <cstdio>

#include "cli/commands.h"

namespace tintora::cli {

int RunEnhance(int, char**)
{
    std::fputs("tintora-cli: 'enhance' is not available in this build yet\n", stderr);
    return 2;
}

}  // namespace tintora::cli
