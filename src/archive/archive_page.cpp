/*
 * Decodes one page from inside an archive: the bytes come from an ArchiveReader and go to
 * LoadImageBytes with the page's inner path as the name hint. One overload serves callers that
 * keep a reader open, the other opens a fresh reader on each call, and LoadPageByName picks
 * between a plain file and an archive page.
 */
#include "archive/archive_page.h"

#include <sys/stat.h>

#include <vector>

#include "formats/format_registry.h"
#include "formats/reason.h"

namespace tintora {

int LoadArchivePage(ArchiveReader& reader, uint32_t index, CDibImage& page, int& grey, std::string* reason, int* format)
{
    // Looked up before ReadPage so that an index that is not a page gets this reason, and so that
    // pos can index Pages() below.
    const int pos = reader.PagePosition(index);
    if (pos < 0)
        return Fail(reason, "no such page");
    std::vector<uint8_t> bytes;
    if (!reader.ReadPage(index, bytes, reason))
        return 0;
    if (bytes.empty())
        return Fail(reason, "empty");
    return LoadImageBytes(bytes.data(), bytes.size(), reader.Pages()[size_t(pos)].path, page, grey, reason, format);
}

int LoadArchivePage(const std::string& name, CDibImage& page, int& grey, std::string* reason, int* format, int pdfDpi)
{
    std::string archivePath;
    std::string inner;
    if (!SplitArchivePageName(name, &archivePath, &inner))
        return Fail(reason, "cannot open");
    ArchiveReader reader;
    reader.SetPdfDpi(pdfDpi);
    if (!reader.Open(archivePath, reason))
        return 0;
    const int pos = reader.FindPage(inner);
    if (pos < 0)
        return Fail(reason, "no such page");
    return LoadArchivePage(reader, reader.Pages()[size_t(pos)].index, page, grey, reason, format);
}

int LoadPageByName(const std::string& name, CDibImage& page, int& grey, std::string* reason, int* format, int pdfDpi)
{
    struct stat st {};
    // A name that exists on disk wins even if it would also split as archive and inner path, so a
    // real file at such a path is never looked for inside an archive.
    if (stat(name.c_str(), &st) == 0 || !SplitArchivePageName(name, nullptr, nullptr))
        return LoadImageFile(name, page, grey, reason, format);
    return LoadArchivePage(name, page, grey, reason, format, pdfDpi);
}

}  // namespace tintora
