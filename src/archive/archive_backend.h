#pragma once

// The parts ArchiveReader is made of: one backend per library (ZIP's own
// directory reader, libarchive, libunarr) behind one small interface, and the
// helpers they share. Not for use outside src/archive.

#include <archive.h>
#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/archive_source.h"

namespace tintora::archive_detail {

// How a page is reached, beside what ArchivePage tells.
struct PageRecord {
    uint64_t offset = 0;      // ZIP: local header; tar: data; RAR 4: block
    uint64_t packedSize = 0;  // ZIP: compressed size
    uint16_t method = 0;      // ZIP: compression method
    bool sizeKnown = true;    // ArchivePage::size was declared
    bool direct = false;      // `size` bytes at `offset`, read straight from the source
    std::string refusal;      // when not empty, reading is refused with this reason
};

struct Listing {
    std::vector<ArchivePage> pages;
    std::vector<PageRecord> records;  // one per page
    uint32_t entries = 0;
    std::string damage;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Fills `out`; returns 1, or 0 with the reason Open() gives. The special
    // reason kTryStream asks the reader to list the archive again as a stream
    // (a ZIP without a readable central directory).
    virtual int List(Listing& out, std::string* reason) = 0;
    // Reads a page that is not `direct`.
    virtual int Read(const ArchivePage& page, const PageRecord& record, std::vector<uint8_t>& out,
                     std::string* reason) = 0;
    // True when Read() uses state shared between calls and needs the lock.
    virtual bool Serial() const = 0;
};

inline constexpr const char* kTryStream = "try stream";

std::unique_ptr<Backend> MakeZipBackend(const ByteSource& source, const ArchiveLimits& limits);
// 7z, tar, RAR 5, or (Zip) a ZIP read from its local headers.
std::unique_ptr<Backend> MakeLibarchiveBackend(const ByteSource& source, ArchiveKind kind, const ArchiveLimits& limits);
std::unique_ptr<Backend> MakeUnarrBackend(const ByteSource& source, const ArchiveLimits& limits);
// A PDF's pages (Poppler); pages without an image of their own are rendered
// at `dpi`.
std::unique_ptr<Backend> MakePdfBackend(const ByteSource& source, const ArchiveLimits& limits, int dpi);
// Whether libunarr's stderr diagnostics are suppressed while it runs (the
// default); fuzz targets keep stderr so that sanitizer reports get through.
void SetUnarrDiagnosticsQuiet(bool quiet);

// ---- shared helpers ----

// Collects one entry's bytes, refusing to go past `limit`: the declared size
// when there is one, else the entry size limit. Memory grows with the bytes
// that really arrive, never ahead of them by more than a block.
class BoundedOutput {
public:
    BoundedOutput(std::vector<uint8_t>& out, uint64_t limit, bool declared);
    // False (and nothing more is kept) once the bytes would pass the limit.
    bool Append(const void* data, size_t n);
    uint64_t Size() const { return out_.size(); }
    // "larger than declared" or "too large" after a refused Append.
    const char* Overflow() const { return declared_ ? "larger than declared" : "too large"; }

private:
    std::vector<uint8_t>& out_;
    uint64_t limit_;
    bool declared_;
};

// 100 ns ticks since 1601-01-01 UTC of a Unix time; 0 for times before 1601.
uint64_t TicksFromUnix(int64_t seconds, int64_t nanoseconds);

// Makes libarchive convert names to UTF-8 whatever the process locale is:
// names are kept in the thread's LC_CTYPE charset, so the thread uses
// C.UTF-8 while the object lives.
class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
    ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

private:
    locale_t previous_ = nullptr;
};

// libarchive reading a window [start, end) of a source as if it were the
// whole file.
class LibarchiveView {
public:
    LibarchiveView(const ByteSource& source, uint64_t start, uint64_t end);
    ~LibarchiveView();
    LibarchiveView(const LibarchiveView&) = delete;
    LibarchiveView& operator=(const LibarchiveView&) = delete;

    // A new reader for one format (enabled by `enable`), opened on the window;
    // nullptr when libarchive refuses, with its words in `reason`.
    archive* Open(int (*enable)(archive*), std::string* reason);
    archive* Get() const { return archive_; }
    void Close();

private:
    static la_ssize_t ReadCb(archive*, void* self, const void** buffer);
    static la_int64_t SeekCb(archive*, void* self, la_int64_t offset, int whence);
    static la_int64_t SkipCb(archive*, void* self, la_int64_t request);

    const ByteSource& source_;
    uint64_t start_;
    uint64_t end_;
    uint64_t pos_ = 0;  // from start_
    std::vector<uint8_t> buffer_;
    archive* archive_ = nullptr;
};

// The library's message as "damaged: ..." ("encrypted" when it speaks of
// encryption), for a read or listing that failed.
std::string LibraryFailure(archive* a);

}  // namespace tintora::archive_detail
