/*
 * Opens an archive from a file or a memory block, picks a backend by the file's signature, and
 * keeps that backend's listing for page lookups and reads. Each Open builds a fresh Impl and
 * installs it only on success, so a failed Open leaves the reader closed rather than half open.
 * Limits live in process-wide atomics that are copied into the Impl when it opens. ReadPage serves
 * entries with a known file offset straight from the ByteSource and sends the rest to the backend,
 * under the Impl's mutex when the backend is Serial().
 */
#include "archive/archive_reader.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "archive/archive_backend.h"
#include "formats/reason.h"

namespace tintora {

using archive_detail::Backend;
using archive_detail::ByteSource;
using archive_detail::Listing;
using archive_detail::PageRecord;

namespace {

// Each limit is loaded and stored on its own, so a reader opened while SetArchiveLimits runs may
// take a mix of old and new values.
std::atomic<uint32_t> gMaxEntries{ArchiveLimits{}.maxEntries};
std::atomic<uint64_t> gMaxEntryBytes{ArchiveLimits{}.maxEntryBytes};
std::atomic<uint64_t> gMaxStreamBytes{ArchiveLimits{}.maxStreamBytes};

int Refuse(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
    return 0;
}

}  // namespace

ArchiveLimits CurrentArchiveLimits()
{
    ArchiveLimits limits;
    limits.maxEntries = gMaxEntries.load(std::memory_order_relaxed);
    limits.maxEntryBytes = gMaxEntryBytes.load(std::memory_order_relaxed);
    limits.maxStreamBytes = gMaxStreamBytes.load(std::memory_order_relaxed);
    return limits;
}

void SetArchiveLimits(const ArchiveLimits& limits)
{
    gMaxEntries.store(limits.maxEntries, std::memory_order_relaxed);
    gMaxEntryBytes.store(limits.maxEntryBytes, std::memory_order_relaxed);
    gMaxStreamBytes.store(limits.maxStreamBytes, std::memory_order_relaxed);
}

struct ArchiveReader::Impl {
    std::string path;
    ArchiveKind kind = ArchiveKind::None;
    ArchiveLimits limits;
    int pdfDpi = kDefaultPdfDpi;
    std::unique_ptr<ByteSource> source;
    std::unique_ptr<Backend> backend;
    Listing listing;
    std::mutex lock;  // the backend's stream, for Serial() backends

    int Open(std::unique_ptr<ByteSource> src, std::string* reason);
};

int ArchiveReader::Impl::Open(std::unique_ptr<ByteSource> src, std::string* reason)
{
    source = std::move(src);
    // Limits are fixed here for this reader's life, so a later SetArchiveLimits changes only
    // readers opened after it; ReadPage checks against this copy.
    limits = CurrentArchiveLimits();
    uint8_t head[kArchiveSniffBytes] = {};
    // A source shorter than kArchiveSniffBytes is sniffed over its whole length, and the rest of
    // head stays zero.
    const size_t n = size_t(std::min<uint64_t>(source->Size(), sizeof head));
    if (!source->ReadAt(0, head, n))
        return Refuse(reason, "cannot read");
    kind = DetectArchiveKind(head, n);
    switch (kind) {
    case ArchiveKind::None: return Refuse(reason, "not an archive");
    case ArchiveKind::Zip: backend = archive_detail::MakeZipBackend(*source, limits); break;
    case ArchiveKind::Rar4: backend = archive_detail::MakeUnarrBackend(*source, limits); break;
    case ArchiveKind::Pdf: backend = archive_detail::MakePdfBackend(*source, limits, pdfDpi); break;
    // Every remaining kind goes to the libarchive backend, which handles 7z, tar and RAR 5.
    default: backend = archive_detail::MakeLibarchiveBackend(*source, kind, limits); break;
    }
    std::string why;
    if (backend->List(listing, &why))
        return 1;
    // kTryStream is the only failure of the first listing that does not end Open; any other reason
    // is returned as it is.
    if (why != archive_detail::kTryStream)
        return Refuse(reason, why);
    // A ZIP without a usable central directory (a download cut short): what
    // its local headers still tell.
    listing = Listing();
    backend = archive_detail::MakeLibarchiveBackend(*source, ArchiveKind::Zip, limits);
    if (!backend->List(listing, &why))
        return Refuse(reason, why);
    // A salvaged ZIP always reports damage, so Damage() is not empty even when the local headers
    // listed every entry.
    if (listing.damage.empty())
        listing.damage = "no central directory";
    return 1;
}

ArchiveReader::ArchiveReader() = default;
ArchiveReader::~ArchiveReader() = default;

int ArchiveReader::Open(const std::string& path, std::string* reason)
{
    // Closing first means that on any failure below the reader is left closed, not still on its
    // previous archive.
    Close();
    std::unique_ptr<ByteSource> source = ByteSource::OpenFile(path, reason);
    if (!source)
        return 0;
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    // The dpi is copied at Open, so SetPdfDpi after Open has no effect until the next Open.
    impl->pdfDpi = pdfDpi_;
    if (!impl->Open(std::move(source), reason))
        return 0;
    impl_ = std::move(impl);
    return 1;
}

int ArchiveReader::OpenMemory(const uint8_t* data, size_t size, std::string* reason)
{
    Close();
    // Null or zero-length input is refused before any backend sees it.
    if (!data || size == 0)
        return Refuse(reason, "empty");
    auto impl = std::make_unique<Impl>();
    impl->pdfDpi = pdfDpi_;
    if (!impl->Open(ByteSource::FromMemory(data, size), reason))
        return 0;
    impl_ = std::move(impl);
    return 1;
}

void ArchiveReader::Close()
{
    impl_.reset();
}

void ArchiveReader::SetPdfDpi(int dpi)
{
    // For example, 10 becomes 18 and 5000 becomes 2400.
    pdfDpi_ = std::clamp(dpi, kMinPdfDpi, kMaxPdfDpi);
}

bool ArchiveReader::IsOpen() const
{
    return impl_ != nullptr;
}

ArchiveKind ArchiveReader::Kind() const
{
    return impl_ ? impl_->kind : ArchiveKind::None;
}

const std::string& ArchiveReader::Path() const
{
    static const std::string none;
    return impl_ ? impl_->path : none;
}

uint32_t ArchiveReader::EntryCount() const
{
    return impl_ ? impl_->listing.entries : 0;
}

const std::vector<ArchivePage>& ArchiveReader::Pages() const
{
    static const std::vector<ArchivePage> none;
    return impl_ ? impl_->listing.pages : none;
}

const std::string& ArchiveReader::Damage() const
{
    static const std::string none;
    return impl_ ? impl_->listing.damage : none;
}

int ArchiveReader::FindPage(std::string_view innerPath) const
{
    const std::vector<ArchivePage>& pages = Pages();
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].path == innerPath)
            return int(i);
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].safePath == innerPath)
            return int(i);
    return -1;
}

int ArchiveReader::PagePosition(uint32_t index) const
{
    const std::vector<ArchivePage>& pages = Pages();
    const auto it = std::lower_bound(pages.begin(), pages.end(), index,
                                     [](const ArchivePage& p, uint32_t i) { return p.index < i; });
    return it != pages.end() && it->index == index ? int(it - pages.begin()) : -1;
}

int ArchiveReader::ReadPage(uint32_t index, std::vector<uint8_t>& bytes, std::string* reason)
{
    bytes.clear();
    // With no archive open Pages() is empty, so pos is -1 and impl_ is not dereferenced below.
    const int pos = PagePosition(index);
    if (pos < 0)
        return Refuse(reason, "not a page");
    const ArchivePage& page = impl_->listing.pages[size_t(pos)];
    // records runs parallel to pages: the same position holds the same entry's backend data.
    const PageRecord& record = impl_->listing.records[size_t(pos)];
    if (page.encrypted)
        return Refuse(reason, "encrypted");
    if (!record.refusal.empty())
        return Refuse(reason, record.refusal);
    // An entry whose size is not known is not checked here and is left to the backend.
    if (record.sizeKnown && page.size > impl_->limits.maxEntryBytes)
        return Refuse(reason, "too large");
    // Direct entries, such as tar data, are copied from the source without the backend or the
    // lock, so parallel reads of them do not wait on each other.
    if (record.direct) {
        bytes.resize(size_t(page.size));
        if (impl_->source->ReadAt(record.offset, bytes.data(), bytes.size()))
            return 1;
        bytes.clear();
        return Refuse(reason, "truncated");
    }
    int ok;
    // A Serial backend keeps one stream whose position each read moves, so two threads must not
    // drive it at once.
    if (impl_->backend->Serial()) {
        std::lock_guard<std::mutex> hold(impl_->lock);
        ok = impl_->backend->Read(page, record, bytes, reason);
    } else {
        ok = impl_->backend->Read(page, record, bytes, reason);
    }
    // Clearing here keeps bytes empty on failure, whatever the backend left in it.
    if (!ok)
        bytes.clear();
    return ok;
}

}  // namespace tintora
