#pragma once

// A comic archive (ZIP, RAR 4, RAR 5, 7z, tar) or a PDF book read as a list
// of pages.
//
// Open() tells the kind by the file's signature, lists every entry once and
// keeps the pages (IsPageInnerPath) in archive order. ReadPage() returns the
// bytes of one page, by the page's entry index:
//   - ZIP: the central directory gives each entry's place; a stored entry is
//     read straight from the file, a compressed one is inflated alone
//     (libarchive on that entry's bytes only). No read depends on another.
//   - tar: the data of each entry is read straight from the file.
//   - 7z, RAR 5 (libarchive) and RAR 4 (libunarr): one decompressing stream
//     whose position is kept between reads: the next page forward costs its
//     own decompression (plus that of any entries between), a step back or a
//     jump back restarts the stream from the start once. In a non-solid
//     archive the entries passed over are skipped without decompressing
//     where the library can (RAR, tar; 7z folders).
//   - A ZIP whose central directory cannot be read (a cut download) is read
//     like the stream kinds from its local headers, as far as they go.
//
// Limits (ArchiveLimits): an archive of more entries than allowed is refused
// at Open ("too many entries"); a page above the entry size limit, or one
// that decompresses past its declared size, is refused when read ("too
// large", "larger than declared"), with nothing returned; at most
// `maxStreamBytes` are decompressed for one read or one listing. Encrypted
// entries are listed, flagged, and refused when read ("encrypted"); an
// archive whose directory is encrypted is refused at Open ("encrypted"). A
// damaged archive lists the pages found before the damage (Damage() says
// what stopped the listing) and each page that cannot be read is refused on
// its own.
//
// A PDF (Poppler) lists its page count only, pages named "0001", "0002", ...
// (more digits when the count needs them) in document order; no page is
// loaded until it is read. ReadPage() gives a page that is one upright image
// covering the page as that image at its own pixel size: a DCT image as the
// JPEG bytes stored in the file, any other as an uncompressed BMP (colour) or
// a PNG (grey); every other page rendered at PdfDpi() as a BMP. A render
// above the page pixel limit is refused "too large" before it starts. A PDF
// that needs a password is refused at Open with kPdfPasswordReason.
//
// Thread-safety: after Open(), Pages(), FindPage() and the other const calls
// may be used from any thread, and ReadPage() may be called from several
// threads at once: ZIP and tar pages are read in parallel, the stream kinds
// serialise on an internal lock (their one stream cannot serve two readers).
// Open() and Close() must not run while another call is in progress.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_names.h"

namespace tintora {

struct ArchiveLimits {
    uint32_t maxEntries = 100000;                 // entries of every kind, folders included
    uint64_t maxEntryBytes = uint64_t(1) << 30;   // one entry's uncompressed size
    uint64_t maxStreamBytes = uint64_t(8) << 30;  // decompressed for one read or listing
};

// The limits new readers take at Open(). Fuzz targets and tests lower them;
// nothing else changes them.
ArchiveLimits CurrentArchiveLimits();
void SetArchiveLimits(const ArchiveLimits& limits);

// Open()'s reason for a PDF that cannot be read without a password.
inline constexpr const char* kPdfPasswordReason = "needs a password";

// The resolution PDF pages without an image of their own are rendered at.
inline constexpr int kDefaultPdfDpi = 300;
inline constexpr int kMinPdfDpi = 18;
inline constexpr int kMaxPdfDpi = 2400;

struct ArchivePage {
    // The entry's path as the archive gives it, after the library's charset
    // handling: UTF-8 unless `flags` has kNameNotUtf8. It names the page
    // (JoinArchivePageName) and finds it again (FindPage).
    std::string path;
    // The path to use when writing the page out (SanitiseInnerName); equal to
    // `path` when `flags` is 0.
    std::string safePath;
    unsigned flags = 0;      // ArchiveNameFlag bits
    uint64_t size = 0;       // uncompressed size as declared (0 when not declared)
    uint64_t time = 0;       // modification time, 100 ns ticks since 1601-01-01 UTC; 0 unknown
    uint32_t index = 0;      // place among all the archive's entries, from 0: ReadPage's key
    bool encrypted = false;  // reading it will be refused "encrypted"
};

class ArchiveReader {
public:
    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Opens and lists the archive at `path`. Returns 1, or 0 with `reason`:
    // "cannot open", "not a file", "empty", "not an archive", "encrypted",
    // "too many entries", "damaged" (nothing could be listed).
    [[nodiscard]] int Open(const std::string& path, std::string* reason = nullptr);
    // The same for bytes in memory, which must outlive the reader.
    [[nodiscard]] int OpenMemory(const uint8_t* data, size_t size, std::string* reason = nullptr);
    void Close();

    // The resolution PDF pages are rendered at, taken by the next Open()
    // (kDefaultPdfDpi until set; brought into kMinPdfDpi..kMaxPdfDpi).
    void SetPdfDpi(int dpi);
    int PdfDpi() const { return pdfDpi_; }

    bool IsOpen() const;
    ArchiveKind Kind() const;
    // As given to Open(), "" for memory.
    const std::string& Path() const;
    // Every entry seen, pages or not.
    uint32_t EntryCount() const;
    // The pages in archive order (ascending `index`).
    const std::vector<ArchivePage>& Pages() const;
    // What stopped the listing early, "" when the whole directory was read.
    const std::string& Damage() const;

    // The position in Pages() of the page whose path is `innerPath` (the first
    // such page), else of the first whose safePath is; -1 for none.
    int FindPage(std::string_view innerPath) const;
    // The position in Pages() of entry `index`, -1 when it is not a page.
    int PagePosition(uint32_t index) const;

    // The bytes of the page with entry index `index` (ArchivePage::index).
    // Returns 1, or 0 with `bytes` emptied and `reason` set: "not a page",
    // "encrypted", "too large", "larger than declared", "truncated",
    // "damaged" (with the library's words after a colon when it has some),
    // "unsupported compression".
    [[nodiscard]] int ReadPage(uint32_t index, std::vector<uint8_t>& bytes, std::string* reason = nullptr);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    int pdfDpi_ = kDefaultPdfDpi;
};

}  // namespace tintora
