/*
 * Lets a directory scan take in archives and counts the work each archive brings.
 * AddArchiveExtensions puts the archive patterns into the scan's extensions, WantsArchivePage
 * picks pages by the scan's match but keeps nested archives out, and ArchiveUnits counts one unit
 * per picked page plus one when the reader reports damage.
 */
#include "batch/archive_batch.h"

#include "util/ascii_case.h"
#include "util/path_text.h"

namespace tintora {

void AddArchiveExtensions(CSrchDir& scan)
{
    std::string_view patterns = ArchivePatterns();
    // Patterns are split at ';' with a leading '*' dropped, so for example "*.zip;*.cbz" gives
    // ".zip" and ".cbz"; each is added unless an extension equal to it ignoring ASCII case is
    // already there.
    while (!patterns.empty()) {
        const size_t semicolon = patterns.find(';');
        std::string_view token = patterns.substr(0, semicolon);
        patterns = semicolon == std::string_view::npos ? std::string_view() : patterns.substr(semicolon + 1);
        if (!token.empty() && token.front() == '*')
            token.remove_prefix(1);
        if (token.empty())
            continue;
        bool known = false;
        for (const std::string& ext : scan.extensions)
            known = known || EqualsIgnoringAsciiCase(ext, token);
        if (!known)
            scan.extensions.emplace_back(token);
    }
}

bool HasArchiveExtension(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos && IsArchiveExtension(name.substr(dot));
}

bool WantsArchivePage(const CSrchDir& scan, const ArchivePage& page, ArchiveKind kind)
{
    if (kind == ArchiveKind::Pdf)
        return true;
    // The archive extensions the scan carries never pick pages: an archive
    // inside an archive is no page.
    const std::string name = FileNameOf(page.path);
    return scan.Matches(name) && !HasArchiveExtension(name);
}

int ArchiveUnits(const ArchiveReader& reader, const CSrchDir& scan)
{
    int units = reader.Damage().empty() ? 0 : 1;
    for (const ArchivePage& page : reader.Pages())
        units += WantsArchivePage(scan, page, reader.Kind()) ? 1 : 0;
    return units;
}

int CountArchiveUnits(const std::string& path, const CSrchDir& scan)
{
    if (DetectArchiveFile(path) == ArchiveKind::None)
        return 0;
    ArchiveReader reader;
    // A file that looks like an archive but fails to open still counts as one unit.
    if (!reader.Open(path))
        return 1;
    return ArchiveUnits(reader, scan);
}

}  // namespace tintora
