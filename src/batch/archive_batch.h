#pragma once

// Comic archives inside the trees the batch tools walk. An archive is found
// by its extension (ArchivePatterns) and confirmed by its signature; the
// batch converts its pages like a folder of the same name, the DPI tool
// leaves it alone.

#include <string>
#include <string_view>

#include "archive/archive_reader.h"
#include "batch/folder_scan.h"

namespace tintora {

// Adds the archive extensions to a configured scan's tokens.
void AddArchiveExtensions(CSrchDir& scan);

// True when `path` carries an archive extension (the file may still be none).
bool HasArchiveExtension(std::string_view path);

// True when the scan's page patterns pick the page (by the extension of its
// last component, as for a loose file). Every page of a PDF is wanted: its
// names carry no extension, and the PDF itself was picked.
bool WantsArchivePage(const CSrchDir& scan, const ArchivePage& page, ArchiveKind kind);

// What an archive adds to a batch's file count: one for each page the
// patterns pick, plus one when its listing stopped early (the damage gets a
// log line of its own). An archive that cannot be opened counts one (it is
// logged once); a file that is no archive by its signature counts nothing.
int ArchiveUnits(const ArchiveReader& reader, const CSrchDir& scan);
int CountArchiveUnits(const std::string& path, const CSrchDir& scan);

}  // namespace tintora
