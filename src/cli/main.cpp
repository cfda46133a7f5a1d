#include <cstdio>
#include <cstring>

#include "cli/commands.h"

namespace {

void PrintUsage(std::FILE* out)
{
    std::fputs(
        "usage: tintora-cli COMMAND [ARGS]\n"
        "  enhance [--preset N] [--set K=V]... [--fit WxH] IN OUT\n"
        "  info FILE...\n"
        "  batch SRC DST [options]\n"
        "  dpi DIR --dpi N [--types bmp,png,jpeg,tiff] [--subfolders 0|1]\n"
        "  list DIR [--sort name|time|size|number] [--desc]\n"
        "  presets list | show NAME | save NAME [--set K=V]... [--yes] | delete NAME\n",
        out);
}

struct Command {
    const char* name;
    int (*run)(int, char**);
};

const Command kCommands[] = {
    {"enhance", tintora::cli::RunEnhance}, {"info", tintora::cli::RunInfo},       {"batch", tintora::cli::RunBatch},
    {"dpi", tintora::cli::RunDpi},         {"presets", tintora::cli::RunPresets}, {"list", tintora::cli::RunList},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command& c : kCommands)
        if (!std::strcmp(argv[1], c.name))
            return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "tintora-cli: '%s' is not available in this build yet\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
