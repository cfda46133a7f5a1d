#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"

namespace tintora::cli {

int RunInfo(int argc, char** argv)
{
    if (argc < 1) {
        std::fputs("usage: tintora-cli info FILE...\n", stderr);
        return 2;
    }
    int status = 0;
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        const std::string path = argv[i];
        if (!optionsEnded && path == "--") {
            optionsEnded = true;
            continue;
        }
        CDibImage page;
        int grey = 0;
        std::string reason;
        // The format the page was read as: its leading bytes, then its extension.
        int code = FORMAT_UNKNOWN;
        if (!LoadImageFile(path, page, grey, &reason, &code)) {
            std::fprintf(stderr, "tintora-cli info: %s: 文件读取失败。 (%s)\n", path.c_str(), reason.c_str());
            status = 1;
            continue;
        }
        std::printf("%s\t%s\t%dx%d\tgrey=%d\n", path.c_str(), FormatName(code), page.Width(), page.Height(),
                    grey ? 1 : 0);
    }
    std::fflush(stdout);
    return status;
}

}  // namespace tintora::cli
