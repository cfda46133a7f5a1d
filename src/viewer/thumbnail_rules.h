#pragma once

// Thumbnails as file managers keep them: a file is known by its URI
// (file:///...), its thumbnail is named by the MD5 of that URI and holds the
// URI and the file's modification time, and it stands for the file only
// while both still match. Pages are decoded by the page readers and shrunk
// here with a box filter; nothing in this file writes to disk.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "archive/archive_reader.h"
#include "image/dib_image.h"

namespace tintora {

// The two thumbnail sizes (longest side in pixels) and their folders.
inline constexpr int kThumbnailNormal = 128;
inline constexpr int kThumbnailLarge = 256;
// "normal" for sides up to 128, "large" above.
const char* ThumbnailFolderName(int side);

// The two ways programs write a file's URI, which differ only in ';', '['
// and ']': Qt keeps them as they are, GLib (and the file managers built on
// it) writes them as %XX.
enum class UriStyle { Qt, Glib };

// "file://" + `absolutePath` with every byte other than letters, digits and
// "-._~!$&'()*+,=:@/" (and ";[]" in the Qt style) written as %XX (upper-case
// hex): the text whose MD5 names the thumbnail. `absolutePath` is the
// file's name as the system has it and starts with '/'.
std::string FileUriOf(std::string_view absolutePath, UriStyle style = UriStyle::Qt);

// The lower-case hex MD5 digest of `bytes`.
std::string Md5Hex(std::string_view bytes);

// "<md5 of uri>.png".
std::string ThumbnailFileName(std::string_view uri);

// True when a thumbnail holding `storedUri` and `storedMtime` (the texts of
// its Thumb::URI and Thumb::MTime) stands for the file `uri` modified at
// `mtime` seconds: the URI is the same and the time is that integer.
bool ThumbnailIsCurrent(std::string_view storedUri, std::string_view storedMtime, std::string_view uri, int64_t mtime);

// `page` brought to fit a square of `side` pixels, keeping its shape (each
// side at least 1), by averaging the source pixels each thumbnail pixel
// covers. A page that already fits is copied as it is. Returns 1, or 0 for
// an empty page or no memory.
int ShrinkToThumbnail(const CDibImage& page, int side, CDibImage& out);

// A page decoded and shrunk for a thumbnail, with its size as stored.
struct ThumbnailPage {
    CDibImage image;
    int sourceWidth = 0;
    int sourceHeight = 0;
};

// Decodes pages for thumbnails on one thread. Pages of an archive are read
// through a reader of its own, opened on the first page of that archive and
// kept for the next, so a thumbnail never waits on the reader a window uses.
class ThumbnailReader {
public:
    ThumbnailReader();
    ~ThumbnailReader();
    ThumbnailReader(const ThumbnailReader&) = delete;
    ThumbnailReader& operator=(const ThumbnailReader&) = delete;

    // Reads the page `name` and shrinks it to `side`. `archivePath` is the
    // archive `name` lies in (ARCHIVE-PATH/INNER-PATH), "" for a page file.
    // Returns 1, or 0 with the reader's reason ("cannot open", "no such
    // page", "too large", ...).
    int Load(const std::string& name, const std::string& archivePath, int side, ThumbnailPage& out,
             std::string* reason = nullptr);

private:
    std::unique_ptr<ArchiveReader> archive_;
    std::string archivePath_;
    std::string archiveFailure_;  // why archivePath_ did not open; "" when open
};

}  // namespace tintora
