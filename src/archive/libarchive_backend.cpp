// 7z, tar, RAR 5 and cut-short ZIP files through libarchive, which reads an
// archive as one stream of entries. The stream stays open between reads at
// the entry last read, so reading forward costs only the entries passed;
// reading an earlier entry opens the stream again. Tar entries are read
// straight from the file instead (their data lies as is at a known place).

#include <archive_entry.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "archive/archive_backend.h"
#include "util/byte_order.h"

namespace tintora::archive_detail {

namespace {

constexpr size_t kChunk = size_t(256) << 10;

int Refuse(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
    return 0;
}

// RAR 5 numbers: 7 bits a byte, low first, high bit set on all but the last.
bool ReadVint(const uint8_t* p, size_t size, size_t& at, uint64_t& value)
{
    value = 0;
    for (unsigned shift = 0; shift < 70 && at < size; shift += 7) {
        const uint8_t b = p[at++];
        if (shift < 64)
            value |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

struct Rar5Facts {
    bool encryptedHeaders = false;
    bool solid = false;
};

// The first block after the RAR 5 signature: the archive encryption header
// when the names are encrypted, else the main header with the solid flag.
Rar5Facts ReadRar5Facts(const ByteSource& src)
{
    Rar5Facts facts;
    uint8_t b[64] = {};
    const size_t n = size_t(std::min<uint64_t>(src.Size(), sizeof b));
    if (!src.ReadAt(0, b, n) || n < 12)
        return facts;
    size_t at = 8 + 4;  // signature, header CRC
    uint64_t headerSize = 0, type = 0, flags = 0, skip = 0;
    if (!ReadVint(b, n, at, headerSize) || !ReadVint(b, n, at, type) || !ReadVint(b, n, at, flags))
        return facts;
    if (type == 4) {
        facts.encryptedHeaders = true;
        return facts;
    }
    if ((flags & 1) && !ReadVint(b, n, at, skip))  // extra area size
        return facts;
    if ((flags & 2) && !ReadVint(b, n, at, skip))  // data size
        return facts;
    uint64_t archiveFlags = 0;
    if (type == 1 && ReadVint(b, n, at, archiveFlags))
        facts.solid = (archiveFlags & 4) != 0;
    return facts;
}

// RAR 5 block headers walked without decompressing anything: listing a solid
// archive through libarchive would decompress the whole stream (its skip is
// a decompression there), and libarchive 3.6 does not mark encrypted RAR 5
// files. Entry indices are the file headers' order, which is the order
// libarchive returns them in; a read checks that the entry it reaches has
// the listed name.
constexpr uint64_t kMaxRar5Header = uint64_t(2) << 20;  // the format's own bound

uint64_t ReadLe64At(const uint8_t* p)
{
    return uint64_t(ReadLe32(p)) | (uint64_t(ReadLe32(p + 4)) << 32);
}

int ListRar5Headers(const ByteSource& src, const ArchiveLimits& limits, Listing& out, std::string* reason)
{
    const uint64_t size = src.Size();
    uint64_t pos = 8;
    std::vector<uint8_t> h;
    while (pos < size) {
        uint8_t head[7] = {};
        const size_t n = size_t(std::min<uint64_t>(sizeof head, size - pos));
        size_t at = 4;
        uint64_t headerSize = 0;
        if (!src.ReadAt(pos, head, n) || n < 5 || !ReadVint(head, n, at, headerSize) || headerSize == 0 ||
            headerSize > kMaxRar5Header || headerSize > size - pos - at) {
            out.damage = "damaged";
            break;
        }
        const uint64_t start = pos + at;
        h.resize(size_t(headerSize));
        if (!src.ReadAt(start, h.data(), h.size())) {
            out.damage = "damaged";
            break;
        }
        // The CRC covers the size field and the header.
        uLong crc = crc32(0L, head + 4, uInt(at - 4));
        crc = crc32(crc, h.data(), uInt(h.size()));
        if (uint32_t(crc) != ReadLe32(head)) {
            out.damage = "damaged: bad header CRC";
            break;
        }
        size_t k = 0;
        uint64_t type = 0, flags = 0, extraSize = 0, dataSize = 0;
        bool ok = ReadVint(h.data(), h.size(), k, type) && ReadVint(h.data(), h.size(), k, flags);
        if (ok && (flags & 1))
            ok = ReadVint(h.data(), h.size(), k, extraSize) && extraSize <= h.size();
        if (ok && (flags & 2))
            ok = ReadVint(h.data(), h.size(), k, dataSize);
        const uint64_t next = start + headerSize + dataSize;
        if (!ok || dataSize > size || next < start) {
            out.damage = "damaged";
            break;
        }
        if (type == 4) {
            out.damage = "encrypted";
            return out.entries == 0 ? Refuse(reason, "encrypted") : 1;
        }
        if (type == 5)
            return 1;
        if (type == 2) {
            if (out.entries >= limits.maxEntries)
                return Refuse(reason, "too many entries");
            const uint32_t index = out.entries++;
            uint64_t fileFlags = 0, unpacked = 0, attributes = 0, compression = 0, host = 0, nameLen = 0;
            ok = ReadVint(h.data(), h.size(), k, fileFlags) && ReadVint(h.data(), h.size(), k, unpacked) &&
                 ReadVint(h.data(), h.size(), k, attributes);
            uint64_t time = 0;
            if (ok && (fileFlags & 2)) {
                ok = k + 4 <= h.size();
                if (ok)
                    time = TicksFromUnix(ReadLe32(h.data() + k), 0);
                k += 4;
            }
            if (ok && (fileFlags & 4))
                k += 4;  // data CRC
            ok = ok && k <= h.size() && ReadVint(h.data(), h.size(), k, compression) &&
                 ReadVint(h.data(), h.size(), k, host) && ReadVint(h.data(), h.size(), k, nameLen) &&
                 nameLen <= h.size() - k;
            if (!ok) {
                out.damage = "damaged";
                break;
            }
            std::string name(reinterpret_cast<const char*>(h.data() + k), size_t(nameLen));
            // The extra area closes the header: file encryption (1), times (3).
            bool encrypted = false;
            for (size_t e = h.size() - size_t(extraSize); e < h.size();) {
                uint64_t recordSize = 0, recordType = 0;
                size_t r = e;
                if (!ReadVint(h.data(), h.size(), r, recordSize) || recordSize > h.size() - r)
                    break;
                const size_t end = r + size_t(recordSize);
                if (ReadVint(h.data(), end, r, recordType)) {
                    if (recordType == 1) {
                        encrypted = true;
                    } else if (recordType == 3) {
                        uint64_t timeFlags = 0;
                        if (ReadVint(h.data(), end, r, timeFlags) && (timeFlags & 2)) {
                            if ((timeFlags & 1) && r + 4 <= end)
                                time = TicksFromUnix(int64_t(ReadLe32(h.data() + r)), 0);
                            else if (!(timeFlags & 1) && r + 8 <= end)
                                time = ReadLe64At(h.data() + r);
                        }
                    }
                }
                e = end;
            }
            const bool directory = (fileFlags & 1) != 0;
            if (!directory && IsPageInnerPath(name)) {
                ArchivePage page;
                page.flags = InnerNameFlags(name);
                page.safePath = SanitiseInnerName(name);
                page.path = std::move(name);
                page.size = (fileFlags & 8) ? 0 : unpacked;
                page.time = time;
                page.index = index;
                page.encrypted = encrypted;
                PageRecord record;
                record.sizeKnown = (fileFlags & 8) == 0;
                out.pages.push_back(std::move(page));
                out.records.push_back(std::move(record));
            }
        }
        pos = next;
    }
    if (pos > size && out.damage.empty())
        out.damage = "truncated";
    return 1;
}

int EnableFormat(archive* a, ArchiveKind kind)
{
    switch (kind) {
    case ArchiveKind::SevenZip: return archive_read_support_format_7zip(a);
    case ArchiveKind::Tar: return archive_read_support_format_tar(a);
    case ArchiveKind::Rar5: return archive_read_support_format_rar5(a);
    case ArchiveKind::Zip: return archive_read_support_format_zip_streamable(a);
    default: return ARCHIVE_FATAL;
    }
}

int Enable7z(archive* a)
{
    return EnableFormat(a, ArchiveKind::SevenZip);
}
int EnableTar(archive* a)
{
    return EnableFormat(a, ArchiveKind::Tar);
}
int EnableRar5(archive* a)
{
    return EnableFormat(a, ArchiveKind::Rar5);
}
int EnableZip(archive* a)
{
    return EnableFormat(a, ArchiveKind::Zip);
}

// The entry's name after libarchive's charset handling (its UTF-8 form, which
// the UTF-8 locale makes the same as its plain form), or its raw bytes when
// they could not be converted.
std::string EntryName(archive_entry* e)
{
    if (const char* utf8 = archive_entry_pathname_utf8(e))
        return utf8;
    if (const char* plain = archive_entry_pathname(e))
        return plain;
    return std::string();
}

class LibarchiveBackend final : public Backend {
public:
    LibarchiveBackend(const ByteSource& source, ArchiveKind kind, const ArchiveLimits& limits)
        : src_(source), kind_(kind), limits_(limits), view_(source, 0, source.Size())
    {
        if (kind == ArchiveKind::Rar5)
            rar5_ = ReadRar5Facts(source);
    }

    int List(Listing& out, std::string* reason) override;
    int Read(const ArchivePage& page, const PageRecord& record, std::vector<uint8_t>& out,
             std::string* reason) override;
    bool Serial() const override { return true; }

private:
    int (*Enabler() const)(archive*)
    {
        switch (kind_) {
        case ArchiveKind::SevenZip: return &Enable7z;
        case ArchiveKind::Tar: return &EnableTar;
        case ArchiveKind::Rar5: return &EnableRar5;
        default: return &EnableZip;
        }
    }
    // Whether passing over an entry unread decompresses it (solid streams),
    // so that its declared size counts towards the stream limit. Listing a 7z
    // costs nothing: libarchive defers the skipping to the next read.
    bool SkipDecompresses(bool listing) const
    {
        return (kind_ == ArchiveKind::SevenZip && !listing) || (kind_ == ArchiveKind::Rar5 && rar5_.solid);
    }
    // Passes over the data of the entry the stream stands on, adding what it
    // costs to `spent`; false with the reason when that would pass the limit
    // or the data is damaged. An entry without a declared size is read and
    // counted.
    bool SkipCurrent(bool listing, uint64_t& spent, std::string* reason);
    void Reset()
    {
        view_.Close();
        cursor_ = -1;
        pending_ = false;
    }

    const ByteSource& src_;
    ArchiveKind kind_;
    ArchiveLimits limits_;
    Rar5Facts rar5_;
    LibarchiveView view_;
    int64_t cursor_ = -1;   // entry the stream stands on, -1 before the first
    bool pending_ = false;  // its data is not read yet
    uint64_t currentSize_ = 0;
    bool currentSizeKnown_ = false;
    std::vector<uint8_t> scratch_;
};

bool LibarchiveBackend::SkipCurrent(bool listing, uint64_t& spent, std::string* reason)
{
    archive* a = view_.Get();
    if (!pending_)
        return true;
    pending_ = false;
    if (!SkipDecompresses(listing) && currentSizeKnown_)
        return archive_read_data_skip(a) == ARCHIVE_OK || (Refuse(reason, LibraryFailure(a)), false);
    if (currentSizeKnown_) {
        if (currentSize_ > limits_.maxStreamBytes - std::min(spent, limits_.maxStreamBytes)) {
            Refuse(reason, "too large");
            return false;
        }
        spent += currentSize_;
        return archive_read_data_skip(a) == ARCHIVE_OK || (Refuse(reason, LibraryFailure(a)), false);
    }
    // No declared size: count what comes out.
    scratch_.resize(kChunk);
    for (;;) {
        const la_ssize_t n = archive_read_data(a, scratch_.data(), scratch_.size());
        if (n == 0)
            return true;
        if (n < 0) {
            Refuse(reason, LibraryFailure(a));
            return false;
        }
        spent += uint64_t(n);
        if (spent > limits_.maxStreamBytes) {
            Refuse(reason, "too large");
            return false;
        }
    }
}

int LibarchiveBackend::List(Listing& out, std::string* reason)
{
    if (rar5_.encryptedHeaders)
        return Refuse(reason, "encrypted");
    if (kind_ == ArchiveKind::Rar5)
        return ListRar5Headers(src_, limits_, out, reason);
    ScopedUtf8Locale utf8;
    Reset();
    std::string why;
    archive* a = view_.Open(Enabler(), &why);
    if (!a)
        return Refuse(reason, why.rfind("damaged", 0) == 0 && kind_ == ArchiveKind::Zip ? "damaged" : why);
    uint64_t spent = 0;
    const bool tarDirect = kind_ == ArchiveKind::Tar;
    for (;;) {
        std::string stop;
        if (!SkipCurrent(true, spent, &stop)) {
            out.damage = stop == "too large" ? "too large to list" : stop;
            break;
        }
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            const std::string failure = LibraryFailure(a);
            if (out.entries == 0) {
                Reset();
                return Refuse(reason, failure == "encrypted" ? failure : "damaged");
            }
            out.damage = failure;
            break;
        }
        if (out.entries >= limits_.maxEntries) {
            Reset();
            return Refuse(reason, "too many entries");
        }
        const uint32_t index = out.entries++;
        ++cursor_;
        pending_ = true;
        currentSizeKnown_ = archive_entry_size_is_set(e) != 0 && archive_entry_size(e) >= 0;
        currentSize_ = currentSizeKnown_ ? uint64_t(archive_entry_size(e)) : 0;
        if (archive_entry_filetype(e) != AE_IFREG || archive_entry_hardlink(e))
            continue;
        std::string name = EntryName(e);
        if (!IsPageInnerPath(name))
            continue;
        ArchivePage page;
        page.flags = InnerNameFlags(name);
        page.safePath = SanitiseInnerName(name);
        page.path = std::move(name);
        page.size = currentSize_;
        if (archive_entry_mtime_is_set(e))
            page.time = TicksFromUnix(archive_entry_mtime(e), archive_entry_mtime_nsec(e));
        page.index = index;
        page.encrypted = archive_entry_is_encrypted(e) != 0;
        PageRecord record;
        record.sizeKnown = currentSizeKnown_;
        if (tarDirect && currentSizeKnown_ && archive_entry_sparse_count(e) == 0) {
            // The stream has consumed the headers and stands at the data.
            const int64_t at = archive_filter_bytes(a, 0);
            if (at >= 0 && uint64_t(at) <= src_.Size() && currentSize_ <= src_.Size() - uint64_t(at)) {
                record.direct = true;
                record.offset = uint64_t(at);
            } else {
                record.refusal = "truncated";
            }
        }
        out.pages.push_back(std::move(page));
        out.records.push_back(std::move(record));
    }
    // The next read starts from a fresh stream.
    Reset();
    return 1;
}

int LibarchiveBackend::Read(const ArchivePage& page, const PageRecord& record, std::vector<uint8_t>& out,
                            std::string* reason)
{
    ScopedUtf8Locale utf8;
    const int64_t target = int64_t(page.index);
    if (!view_.Get() || target < cursor_ || (target == cursor_ && !pending_)) {
        Reset();
        std::string why;
        if (!view_.Open(Enabler(), &why))
            return Refuse(reason, why);
    }
    archive* a = view_.Get();
    uint64_t spent = 0;
    archive_entry* e = nullptr;
    while (cursor_ < target) {
        if (!SkipCurrent(false, spent, reason)) {
            Reset();
            return 0;
        }
        const int r = archive_read_next_header(a, &e);
        if (r < ARCHIVE_WARN || r == ARCHIVE_EOF) {
            const std::string failure = r == ARCHIVE_EOF ? std::string("damaged") : LibraryFailure(a);
            Reset();
            return Refuse(reason, failure);
        }
        ++cursor_;
        pending_ = true;
        currentSizeKnown_ = archive_entry_size_is_set(e) != 0 && archive_entry_size(e) >= 0;
        currentSize_ = currentSizeKnown_ ? uint64_t(archive_entry_size(e)) : 0;
    }
    // The same entry as listed, or the stream went elsewhere (a name that is
    // not UTF-8 may come out of libarchive otherwise than it was listed).
    if (e && EntryName(e) != page.path && !(page.flags & kNameNotUtf8)) {
        Reset();
        return Refuse(reason, "damaged");
    }
    if (currentSizeKnown_ != record.sizeKnown || (currentSizeKnown_ && currentSize_ != page.size)) {
        Reset();
        return Refuse(reason, "damaged");
    }
    const uint64_t limit = record.sizeKnown ? page.size : limits_.maxEntryBytes;
    if (SkipDecompresses(false) && limit > limits_.maxStreamBytes - std::min(spent, limits_.maxStreamBytes))
        return Refuse(reason, "too large");
    pending_ = false;
    BoundedOutput sink(out, limit, record.sizeKnown);
    scratch_.resize(kChunk);
    for (;;) {
        const la_ssize_t n = archive_read_data(a, scratch_.data(), scratch_.size());
        if (n == 0)
            break;
        if (n < 0) {
            const std::string failure = LibraryFailure(a);
            out.clear();
            Reset();
            return Refuse(reason, failure);
        }
        if (!sink.Append(scratch_.data(), size_t(n))) {
            out.clear();
            Reset();
            return Refuse(reason, sink.Overflow());
        }
    }
    if (record.sizeKnown && out.size() != page.size) {
        out.clear();
        Reset();
        return Refuse(reason, "truncated");
    }
    return 1;
}

}  // namespace

std::unique_ptr<Backend> MakeLibarchiveBackend(const ByteSource& source, ArchiveKind kind, const ArchiveLimits& limits)
{
    return std::make_unique<LibarchiveBackend>(source, kind, limits);
}

}  // namespace tintora::archive_detail
