#pragma once

// Decoding pages that live inside archives, named ARCHIVE-PATH/INNER-PATH.

#include <cstdint>
#include <string>

#include "archive/archive_reader.h"
#include "image/dib_image.h"

namespace tintora {

// Reads the page with entry index `index` of an open archive and decodes it
// with LoadImageBytes (the bytes decide the format, then the page's name).
// Same results and reasons as LoadImageFile, plus the archive's own reasons
// ("encrypted", "too large", ...). `page` and `grey` are unchanged on failure.
[[nodiscard]] int LoadArchivePage(ArchiveReader& reader, uint32_t index, CDibImage& page, int& grey,
                                  std::string* reason = nullptr, int* format = nullptr);

// The page that `name` (ARCHIVE-PATH/INNER-PATH) names: splits it
// (SplitArchivePageName), opens the archive, finds the inner path
// (ArchiveReader::FindPage) and decodes it. Opens the archive anew on every
// call: a viewer or batch stepping through pages keeps an ArchiveReader.
// Reasons: those of LoadImageFile for a name that is no archive page
// ("cannot open"), "no such page", and the archive's. A PDF's pages are
// rendered at `pdfDpi`.
[[nodiscard]] int LoadArchivePage(const std::string& name, CDibImage& page, int& grey, std::string* reason = nullptr,
                                  int* format = nullptr, int pdfDpi = kDefaultPdfDpi);

// A page file or a page inside an archive, whichever `name` is: a name that
// opens as a file goes to LoadImageFile, a name through an archive to
// LoadArchivePage. The one call for the command line and the recent list.
[[nodiscard]] int LoadPageByName(const std::string& name, CDibImage& page, int& grey, std::string* reason = nullptr,
                                 int* format = nullptr, int pdfDpi = kDefaultPdfDpi);

}  // namespace tintora
