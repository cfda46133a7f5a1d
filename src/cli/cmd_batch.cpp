#include <cstdio>

#include "cli/commands.h"

namespace tintora::cli {

int RunBatch(int, char**)
{
    std::fputs("tintora-cli batch: not built yet\n", stderr);
    return 2;
}

}  // namespace tintora::cli
