// Opens arbitrary bytes as a PDF book and reads its first pages: the image
// probe, the extraction of a full-page image, the render (at a low
// resolution, under a lowered pixel limit, so that each input stays quick)
// and the decoding of what a page gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "formats/format_registry.h"
#include "image/limits.h"

// fontconfig keeps the font cache Poppler's text drawing fills for the life
// of the process; it is not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool limited = [] {
        tintora::ArchiveLimits limits;
        limits.maxEntries = 2000;
        limits.maxEntryBytes = uint64_t(8) << 20;
        limits.maxStreamBytes = uint64_t(32) << 20;
        tintora::SetArchiveLimits(limits);
        tintora::SetPagePixelLimit(int64_t(1) << 20);
        return true;
    }();
    (void)limited;
    if (tintora::DetectArchiveKind(data, size < tintora::kArchiveSniffBytes ? size : tintora::kArchiveSniffBytes) !=
        tintora::ArchiveKind::Pdf)
        return 0;
    tintora::ArchiveReader reader;
    reader.SetPdfDpi(tintora::kMinPdfDpi);
    if (!reader.OpenMemory(data, size))
        return 0;
    const std::vector<tintora::ArchivePage>& pages = reader.Pages();
    const size_t n = pages.size() < 3 ? pages.size() : 3;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < n; ++i) {
        if (!reader.ReadPage(pages[i].index, bytes))
            continue;
        tintora::CDibImage page;
        int grey = 0;
        static_cast<void>(tintora::LoadImageBytes(bytes.data(), bytes.size(), pages[i].path, page, grey));
    }
    reader.FindPage("0001");
    return 0;
}
