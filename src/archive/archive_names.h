#pragma once

// What an archive is (told by its leading bytes, never by its extension), which
// of its entries are pages, how an entry name is made safe for use as an
// output path, and the names of pages inside archives:
//     ARCHIVE-PATH "/" INNER-PATH, e.g. "vol01.cbz/ch1/003.jpg".
// Names are UTF-8 byte strings, '/' separates folders.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tintora {

enum class ArchiveKind : int {
    None = 0,
    Zip = 1,       // also .cbz, and any ".cbr" that is really a ZIP
    Rar4 = 2,      // RAR 1.5 to 4.x ("Rar!\x1a\x07\x00"), read with libunarr
    Rar5 = 3,      // RAR 5 ("Rar!\x1a\x07\x01\x00"), read with libarchive
    SevenZip = 4,  // 7z
    Tar = 5,       // uncompressed tar: ustar, pax, GNU or v7
    Pdf = 6,       // a PDF ("%PDF-"), read with Poppler: its pages as "0001", "0002", ...
};

// "zip", "rar4", "rar5", "7z", "tar", "pdf"; "none" otherwise.
const char* ArchiveKindName(ArchiveKind kind);

// How many leading bytes DetectArchiveKind looks at (a tar header's).
inline constexpr size_t kArchiveSniffBytes = 512;

// The kind told by a file's first bytes (up to kArchiveSniffBytes; fewer are
// fine for every kind but tar, which needs a whole 512-byte header).
ArchiveKind DetectArchiveKind(const uint8_t* data, size_t size);

// The kind of the file at `path`: regular files only (links followed), None
// for anything else or a file that cannot be read.
ArchiveKind DetectArchiveFile(const std::string& path);

// Extensions archives usually carry, for open dialogs and the batch's source
// patterns: "*.cbz;*.zip;*.cbr;*.rar;*.cb7;*.7z;*.cbt;*.tar;*.pdf". The extension
// only picks candidates: DetectArchiveFile decides.
const std::string& ArchivePatterns();
// True for one of those extensions (with the dot, any ASCII case).
bool IsArchiveExtension(std::string_view ext);

// ---- entry names ----

// Why an entry name cannot be used as an output path as it is.
enum ArchiveNameFlag : unsigned {
    kNameNotUtf8 = 1u,   // not valid UTF-8 after the archive library's charset handling
    kNameAbsolute = 2u,  // starts with '/' or '\'
    kNameDotDot = 4u,    // has a ".." component
    kNameUnusual = 8u,   // control characters, '\' separators, empty or "." components
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The ArchiveNameFlag bits of an entry name; 0 for a name that is safe as it is.
unsigned InnerNameFlags(std::string_view name);

// A relative, valid UTF-8 path that stays inside any folder it is put in:
// components split at '/' and '\', empty and "." components dropped, ".."
// written "%2E%2E", bytes that are not UTF-8 and control characters written
// %XX. Equal to `name` exactly when InnerNameFlags(name) is 0. Never empty
// (a name of separators alone becomes "_").
std::string SanitiseInnerName(std::string_view name);

// True for entries that are never pages whatever their extension: inside
// "__MACOSX" or "@eaDir", or hidden (a component starting with '.', other
// than "." and ".."), which covers AppleDouble "._x.jpg" resource forks.
bool IsHiddenInnerPath(std::string_view name);

// The extension of the last component as the folder list takes it: from its
// last '.', empty without one or when a blank follows it.
std::string_view InnerExtension(std::string_view name);

// A page: not hidden, not a folder name (ending in '/'), and an extension the
// format table lists. ComicInfo.xml, text files and nested archives are not.
bool IsPageInnerPath(std::string_view name);

// ---- page names ----

// ARCHIVE-PATH + "/" + INNER-PATH.
std::string JoinArchivePageName(std::string_view archivePath, std::string_view innerPath);

// Splits a page name at the regular file among its leading components (the
// only one there can be: a file has no children on disk) when that file is an
// archive by its signature: "a/vol01.cbz/ch1/003.jpg" gives "a/vol01.cbz" and
// "ch1/003.jpg". False when no leading component is a regular file, when that
// file is no archive, or when nothing follows it. Looks at the disk (one stat
// per leading component, and the archive's first bytes).
bool SplitArchivePageName(std::string_view name, std::string* archivePath, std::string* innerPath);

}  // namespace tintora
