/*
 * Implements the list command: prints the pages of one folder or archive as absolute paths, in the
 * order set by --sort and --desc, each ended by a newline or, with --null, a NUL byte. RunList
 * takes options in any position and exactly one target, which must be a directory or a regular
 * file that CDirManager calls an archive. It then stores the sort choice with SaveSortSettings,
 * turns off folder watching, scans with a CDirManager and writes the whole list with one fwrite.
 * Refused arguments give 2; an unreadable archive or a failed write gives 1.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "cli/cli_text.h"
#include "cli/commands.h"
#include "util/path_text.h"
#include "viewer/dir_manager.h"

namespace tintora::cli {

namespace {

std::string UsageText()
{
    return UsageWord() + "tintora-cli list DIR|ARCHIVE [--sort name|time|size|number] [--desc] [--null]\n";
}

// Prints the problem and then the usage on stderr and gives 2, so each caller can return it
// directly.
int Usage(const std::string& problem)
{
    std::fprintf(stderr, "tintora-cli list: %s\n%s", problem.c_str(), UsageText().c_str());
    return 2;
}

// Any other word, including the empty value of "--sort=", gives -1.
int SortKeyFromName(std::string_view name)
{
    if (name == "name")
        return kSortByName;
    if (name == "time")
        return kSortByTime;
    if (name == "size")
        return kSortBySize;
    if (name == "number")
        return kSortByNumber;
    return -1;
}

}  // namespace

std::string ListHelp()
{
    return UsageText() + "\n" +
           T(QT_TRANSLATE_NOOP("cli",
                               "按查看窗口的文件显示顺序列出文件夹（或压缩包）中的页面，每行一个完整路径。\n"
                               "  --sort       按文件名、时间、长度或文件名末尾数字排序（默认：name）\n"
                               "  --desc       从大到小\n")) +
           T(QT_TRANSLATE_NOOP("cli", "  --null       每个路径以 NUL 字节结束，而不是换行（用于 xargs -0）\n"));
}

int RunList(int argc, char** argv)
{
    const char* folder = nullptr;
    int key = kSortByName;
    int direction = kSortAscending;
    // Names may hold a line break; a NUL byte they cannot.
    char end = '\n';
    for (int k = 0; k < argc; ++k) {
        const std::string_view arg(argv[k]);
        if (arg == "--null") {
            end = '\0';
        } else if (arg == "--desc") {
            direction = kSortDescending;
        } else if (arg == "--sort" || arg.starts_with("--sort=")) {
            std::string_view value;
            if (arg == "--sort") {
                if (k + 1 >= argc)
                    return Usage(T(QT_TRANSLATE_NOOP("cli", "--sort 需要一个值")));
                value = argv[++k];
            } else {
                value = arg.substr(7);
            }
            key = SortKeyFromName(value);
            if (key < 0)
                return Usage(T(QT_TRANSLATE_NOOP("cli", "--sort 接受 name、time、size 或 number")));
        } else if (arg.starts_with("--") && arg.size() > 2) {
            return Usage(T(QT_TRANSLATE_NOOP("cli", "未知选项")));
        } else if (folder) {
            return Usage(T(QT_TRANSLATE_NOOP("cli", "只能给一个文件夹")));
        } else {
            folder = argv[k];
        }
    }
    // Catches both a missing target and an empty string given as the target.
    if (!folder || !*folder)
        return Usage(T(QT_TRANSLATE_NOOP("cli", "没有给出文件夹")));
    struct stat st;
    // An archive lists as the folder of its pages, under their full names.
    const bool archive = stat(folder, &st) == 0 && S_ISREG(st.st_mode) && CDirManager::IsArchiveFile(folder);
    // A target taken as an archive skips the directory test; anything else must stat as a
    // directory.
    if (!archive && (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode))) {
        std::fprintf(stderr, "tintora-cli list: %s\n",
                     Fill(T(QT_TRANSLATE_NOOP("cli", "没有这个文件夹：%1")), {folder}).c_str());
        return 2;
    }

    // The sort choice is stored before the CDirManager below is built and scanned.
    CDirManager::SaveSortSettings(key, direction);
    // One listing, no page turning: a folder watch would never be polled.
    CDirManager::SetWatchOpener([](const std::string&) -> std::unique_ptr<FolderWatch> { return nullptr; });
    // Full paths, whatever form the folder was given in.
    std::error_code ec;
    // lexically_normal drops "." and ".." parts, e.g. "a/./b/../c" becomes "a/c"; if absolute
    // fails, the folder text is used as given.
    std::string absolute = std::filesystem::absolute(folder, ec).lexically_normal().string();
    if (ec)
        absolute = folder;
    CDirManager list;
    // lexically_normal keeps the trailing slash of a path like "dir/", so it is taken off before
    // scanning.
    list.ScanFolder(WithoutTrailingSlash(absolute));
    if (archive) {
        // For an archive target, IsArchive false means the scan could not read it: status 1 and
        // nothing on stdout.
        if (!list.IsArchive()) {
            std::fprintf(
                stderr, "tintora-cli list: %s\n",
                Fill(T(QT_TRANSLATE_NOOP("cli", "无法读取压缩包：%1 (%2)")), {folder, list.ArchiveProblem()}).c_str());
            return 1;
        }
        // A damaged archive lists the pages it has; what stopped it is said.
        if (!list.ArchiveProblem().empty())
            std::fprintf(stderr, "tintora-cli list: %s: %s\n", folder, list.ArchiveProblem().c_str());
    }
    std::string out;
    // GetFilePath is called with 1 up to GetCount inclusive.
    for (uint32_t i = 1; i <= list.GetCount(); ++i) {
        out.append(list.GetFilePath(i));
        out.push_back(end);
    }
    // The listing is built whole and written at once; a short write or a failed flush gives 1, and
    // an empty listing writes nothing.
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
        return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace tintora::cli
