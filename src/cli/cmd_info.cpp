/*
 * Implements the info command: for each argument it prints one tab-separated line of path, format
 * name, width x height and a grey flag, reading plain files and pages inside archives alike.
 * RunInfo walks the arguments in order and treats --pdf-dpi and -- as options only until a -- is
 * seen. Each argument that DetectArchiveFile recognises goes to InfoOfArchive, which opens it once
 * and prints every page in name order. Failures are reported on stderr and only raise the returned
 * status; stdout is flushed once, after the last argument.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_page.h"
#include "archive/archive_reader.h"
#include "cli/cli_text.h"
#include "cli/commands.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "viewer/archive_order.h"

namespace tintora::cli {

namespace {

void PrintLine(const std::string& name, int code, const CDibImage& page, int grey)
{
    // grey is printed as 0 or 1 whatever nonzero value the loader stored; the format code found
    // while loading is printed through FormatName.
    std::printf("%s\t%s\t%dx%d\tgrey=%d\n", name.c_str(), FormatName(code), page.Width(), page.Height(), grey ? 1 : 0);
}

// One line per page of an archive, in the folder list's name order; a page
// that cannot be read gets its line on stderr and the others go on.
int InfoOfArchive(const std::string& path, int pdfDpi)
{
    ArchiveReader reader;
    // Set before Open, so the reader has the resolution before any page is listed or read.
    reader.SetPdfDpi(pdfDpi);
    std::string reason;
    // When the archive cannot be opened, nothing is printed for it and 1 is returned at once.
    if (!reader.Open(path, &reason)) {
        std::fprintf(stderr, "tintora-cli info: %s\n", Fill(ReadFailedText(), {path, ReasonText(reason)}).c_str());
        return 1;
    }
    std::vector<ArchivePage> pages = reader.Pages();
    // The reader's list is sorted as a copy; entry.index still names each page's place in the
    // reader.
    SortArchivePages(pages, kSortByName, kSortAscending);
    int status = 0;
    for (const ArchivePage& entry : pages) {
        const std::string name = JoinArchivePageName(path, entry.safePath);
        CDibImage page;
        int grey = 0;
        int code = FORMAT_UNKNOWN;
        // reason is shared by all pages; a page failure prints it as the loader left it, while an
        // open failure goes through ReasonText.
        if (!LoadArchivePage(reader, entry.index, page, grey, &reason, &code)) {
            std::fprintf(stderr, "tintora-cli info: %s\n", Fill(ReadFailedText(), {name, reason}).c_str());
            status = 1;
            continue;
        }
        PrintLine(name, code, page, grey);
    }
    // Damage is checked only after every page: a damaged archive still prints the pages it could
    // read, and then the note sets status 1.
    if (!reader.Damage().empty()) {
        std::fprintf(stderr, "tintora-cli info: %s: %s\n", path.c_str(), reader.Damage().c_str());
        status = 1;
    }
    return status;
}

std::string UsageText()
{
    return UsageWord() + "tintora-cli info [--pdf-dpi N] FILE|ARCHIVE|ARCHIVE/PAGE...\n";
}

}  // namespace

std::string InfoHelp()
{
    return UsageText() + "\n" +
           T(QT_TRANSLATE_NOOP("cli",
                               "每个文件一行：路径<TAB>格式<TAB>宽x高<TAB>grey=0|1。\n"
                               "压缩包的每一页各占一行，按名称排序；读不出的文件在标准错误上报告。\n")) +
           T(QT_TRANSLATE_NOOP("cli", "  --pdf-dpi N: PDF 中不是单张图像的页面按此分辨率渲染（18..2400，默认 300）\n"));
}

int RunInfo(int argc, char** argv)
{
    // With no arguments there is nothing to report: usage on stderr and 2, as for any refused
    // command.
    if (argc < 1) {
        std::fputs(UsageText().c_str(), stderr);
        return 2;
    }
    int status = 0;
    bool optionsEnded = false;
    int pdfDpi = kDefaultPdfDpi;
    for (int i = 0; i < argc; ++i) {
        const std::string path = argv[i];
        // After --, every later argument, even one spelled --pdf-dpi or --, is taken as a path.
        if (!optionsEnded && path == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && path == "--pdf-dpi") {
            char* end = nullptr;
            // strtol runs only when a value follows; the test then needs every character consumed
            // and the number in kMinPdfDpi..kMaxPdfDpi, so "300dpi", "" or a missing value stop
            // the command with 2, after any lines already printed.
            const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (i + 1 >= argc || *end != '\0' || n < kMinPdfDpi || n > kMaxPdfDpi) {
                std::fprintf(stderr, "tintora-cli info: %s\n",
                             T(QT_TRANSLATE_NOOP("cli", "--pdf-dpi 需要 18..2400 之间的数")).c_str());
                std::fputs(UsageText().c_str(), stderr);
                return 2;
            }
            // Holds only for later arguments: files named before --pdf-dpi were already read with
            // the earlier value.
            pdfDpi = int(n);
            ++i;
            continue;
        }
        if (DetectArchiveFile(path) != ArchiveKind::None) {
            // max keeps the worst status, so an archive's 1 is never lowered by a later success.
            status = std::max(status, InfoOfArchive(path, pdfDpi));
            continue;
        }
        CDibImage page;
        int grey = 0;
        std::string reason;
        // The format the page was read as: its leading bytes, then its extension.
        int code = FORMAT_UNKNOWN;
        // A file, or a page inside an archive ("vol01.cbz/ch1/003.jpg").
        if (!LoadPageByName(path, page, grey, &reason, &code, pdfDpi)) {
            std::fprintf(stderr, "tintora-cli info: %s\n", Fill(ReadFailedText(), {path, ReasonText(reason)}).c_str());
            status = 1;
            continue;
        }
        PrintLine(path, code, page, grey);
    }
    std::fflush(stdout);
    return status;
}

}  // namespace tintora::cli
