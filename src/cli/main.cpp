/*
 * Entry point of tintora-cli: looks up the command named by the first argument in kCommands and
 * hands it the remaining arguments, or prints its help. The language is chosen from the process
 * before any text is produced. With no command the usage goes to stderr with 2; with --help or -h
 * it goes to stdout with 0. An unknown word gives a message, the usage and 2.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_text.h"
#include "cli/commands.h"

namespace {

using tintora::cli::T;

std::string UsageText()
{
    return tintora::cli::UsageWord() +
           "tintora-cli COMMAND [ARGS]\n"
           "  enhance [--preset N] [--set K=V]... [--fit WxH] IN OUT\n"
           "  info FILE...\n"
           "  batch SRC DST [options]\n"
           "  dpi DIR --dpi N [--types bmp,png,jpeg,tiff] [--subfolders 0|1]\n"
           "  list DIR [--sort name|time|size|number] [--desc]\n"
           "  presets list | show NAME | save NAME [--set K=V]... [--yes] | delete NAME\n" +
           T(QT_TRANSLATE_NOOP("cli", "“tintora-cli 命令 --help”显示该命令的用法和选项。\n"));
}

struct Command {
    const char* name;
    int (*run)(int, char**);
    std::string (*help)();
};

const Command kCommands[] = {
    {"enhance", tintora::cli::RunEnhance, tintora::cli::EnhanceHelp},
    {"info", tintora::cli::RunInfo, tintora::cli::InfoHelp},
    {"batch", tintora::cli::RunBatch, tintora::cli::BatchHelp},
    {"dpi", tintora::cli::RunDpi, tintora::cli::DpiHelp},
    {"presets", tintora::cli::RunPresets, tintora::cli::PresetsHelp},
    {"list", tintora::cli::RunList, tintora::cli::ListHelp},
};

bool IsHelp(const char* arg)
{
    return !std::strcmp(arg, "--help") || !std::strcmp(arg, "-h");
}

}  // namespace

int main(int argc, char** argv)
{
    tintora::cli::UseLanguageOfProcess();
    if (argc < 2 || IsHelp(argv[1])) {
        std::fputs(UsageText().c_str(), argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command& c : kCommands)
        if (!std::strcmp(argv[1], c.name)) {
            // "COMMAND --help": its usage and options, on stdout.
            if (argc == 3 && IsHelp(argv[2])) {
                std::fputs(c.help().c_str(), stdout);
                // A failed flush of the help text gives 1.
                return std::fflush(stdout) == 0 ? 0 : 1;
            }
            // The command sees argc - 2 arguments, from the one after its name; a --help among
            // other arguments reaches it as an ordinary argument.
            return c.run(argc - 2, argv + 2);
        }
    std::fputs(("tintora-cli: " + tintora::cli::Fill(T(QT_TRANSLATE_NOOP("cli", "没有“%1”这个命令")), {argv[1]}) + "\n")
                   .c_str(),
               stderr);
    std::fputs(UsageText().c_str(), stderr);
    return 2;
}
