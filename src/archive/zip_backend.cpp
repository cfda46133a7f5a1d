// ZIP read through its central directory: every entry's place is known, so a
// page is read by seeking to it. Stored pages are copied from the file;
// compressed ones are decompressed alone by libarchive, given only that
// entry's bytes. Names, sizes, times and flags come from the central
// directory, which is what every ZIP tool trusts.

#include <archive_entry.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "archive/archive_backend.h"
#include "util/byte_order.h"

namespace tintora::archive_detail {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kEnd64Sig = 0x06064b50;
constexpr uint32_t kLocator64Sig = 0x07064b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
// Largest central directory read: far above 100,000 entries of long names.
constexpr uint64_t kMaxDirectoryBytes = uint64_t(128) << 20;
// A data descriptor after compressed data: signature, CRC and two 64-bit sizes.
constexpr uint64_t kDescriptorRoom = 24;
constexpr size_t kChunk = size_t(256) << 10;
// Pages above this size that pack more than kCountFirstRatio times smaller
// are counted before they are kept.
constexpr uint64_t kCountFirstAbove = uint64_t(64) << 20;
constexpr uint64_t kCountFirstRatio = 32;

uint64_t SatAdd(uint64_t a, uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

uint64_t ReadLe64(const uint8_t* p)
{
    return uint64_t(ReadLe32(p)) | (uint64_t(ReadLe32(p + 4)) << 32);
}

// DOS date and time (local time of the writer, no zone: taken as UTC so the
// order does not depend on where it is read).
uint64_t TicksFromDos(uint16_t date, uint16_t time)
{
    int year = 1980 + (date >> 9);
    unsigned month = std::clamp<unsigned>((date >> 5) & 15, 1, 12);
    unsigned day = std::clamp<unsigned>(date & 31, 1, 31);
    // Days from civil (proleptic Gregorian), 1970-01-01 = 0.
    year -= month <= 2;
    const int era = year / 400;
    const unsigned yoe = unsigned(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = int64_t(era) * 146097 + int64_t(doe) - 719468;
    const int64_t seconds =
        days * 86400 + int64_t(time >> 11) * 3600 + int64_t((time >> 5) & 63) * 60 + int64_t(time & 31) * 2;
    return TicksFromUnix(seconds, 0);
}

struct EndRecord {
    uint64_t entries = 0;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;
    uint64_t endPos = 0;  // where the (ZIP64) end record starts: the directory ends there
    bool multiDisk = false;
};

// The end record is within the last 64 KiB + 22 bytes (its comment is at most
// 65,535 bytes). The last signature whose comment ends the file wins, else the
// last signature at all (some files carry junk after the comment).
bool FindEnd(const ByteSource& src, EndRecord& end)
{
    const uint64_t size = src.Size();
    if (size < kEndSize)
        return false;
    const uint64_t tailLen = std::min<uint64_t>(size, kEndSize + 65535);
    const uint64_t tailStart = size - tailLen;
    std::vector<uint8_t> tail(static_cast<size_t>(tailLen));
    if (!src.ReadAt(tailStart, tail.data(), tail.size()))
        return false;
    int64_t found = -1;
    for (int64_t pos = int64_t(tailLen - kEndSize); pos >= 0; --pos) {
        const uint8_t* p = tail.data() + pos;
        if (ReadLe32(p) != kEndSig)
            continue;
        if (found < 0)
            found = pos;
        if (uint64_t(pos) + kEndSize + ReadLe16(p + 20) == tailLen) {
            found = pos;
            break;
        }
    }
    if (found < 0)
        return false;
    const uint8_t* p = tail.data() + found;
    end.endPos = tailStart + uint64_t(found);
    end.multiDisk = ReadLe16(p + 4) != 0 || ReadLe16(p + 6) != 0;
    end.entries = ReadLe16(p + 10);
    end.directorySize = ReadLe32(p + 12);
    end.directoryOffset = ReadLe32(p + 16);
    // ZIP64: a locator just before the end record points at the larger record.
    if (end.endPos >= 20) {
        uint8_t loc[20];
        if (src.ReadAt(end.endPos - 20, loc, sizeof loc) && ReadLe32(loc) == kLocator64Sig) {
            const uint64_t at = ReadLe64(loc + 8);
            uint8_t rec[56];
            if (at < end.endPos && src.ReadAt(at, rec, sizeof rec) && ReadLe32(rec) == kEnd64Sig) {
                end.multiDisk =
                    end.multiDisk || ReadLe32(rec + 16) != 0 || ReadLe32(rec + 20) != 0 || ReadLe32(loc + 16) > 1;
                end.entries = ReadLe64(rec + 32);
                end.directorySize = ReadLe64(rec + 40);
                end.directoryOffset = ReadLe64(rec + 48);
                end.endPos = at;
            }
        }
    }
    return true;
}

struct Span {
    uint64_t start = 0;
    uint64_t end = 0;
    int32_t page = -1;  // position in the listing, -1 for entries that are not pages
};

class ZipBackend final : public Backend {
public:
    ZipBackend(const ByteSource& source, const ArchiveLimits& limits) : src_(source), limits_(limits) {}

    int List(Listing& out, std::string* reason) override;
    int Read(const ArchivePage& page, const PageRecord& record, std::vector<uint8_t>& out,
             std::string* reason) override;
    bool Serial() const override { return false; }

private:
    // Inflates the entry whose local header starts at `start` into `out`, or
    // only counts its bytes when `out` is null; 0 with the reason unless
    // exactly `size` bytes come out.
    int Inflate(uint64_t start, uint64_t end, uint64_t size, std::vector<uint8_t>* out, std::string* reason) const;

    const ByteSource& src_;
    ArchiveLimits limits_;
};

int Refuse(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
    return 0;
}

int ZipBackend::List(Listing& out, std::string* reason)
{
    EndRecord end;
    if (!FindEnd(src_, end))
        return Refuse(reason, kTryStream);
    if (end.multiDisk)
        return Refuse(reason, "unsupported: multi-volume ZIP");
    if (end.entries > limits_.maxEntries)
        return Refuse(reason, "too many entries");
    if (end.directorySize > kMaxDirectoryBytes)
        return Refuse(reason, "too large");
    if (end.directorySize == 0)
        return end.entries == 0 ? 1 : Refuse(reason, kTryStream);
    if (end.directorySize > end.endPos)
        return Refuse(reason, kTryStream);
    // Offsets count from the archive's start; a file with something put in
    // front of it (a self-extractor stub) has them all short by that much.
    uint64_t dirStart = end.directoryOffset;
    uint8_t sig[4];
    const auto directoryAt = [&](uint64_t at) {
        return at <= end.endPos && end.directorySize <= end.endPos - at && src_.ReadAt(at, sig, 4) &&
               ReadLe32(sig) == kCentralSig;
    };
    uint64_t shift = 0;
    if (!directoryAt(dirStart)) {
        const uint64_t actual = end.endPos - end.directorySize;
        if (!directoryAt(actual) || actual < dirStart)
            return Refuse(reason, kTryStream);
        shift = actual - dirStart;
        dirStart = actual;
    }
    std::vector<uint8_t> dir(static_cast<size_t>(end.directorySize));
    if (!src_.ReadAt(dirStart, dir.data(), dir.size()))
        return Refuse(reason, kTryStream);

    std::vector<Span> spans;
    spans.reserve(size_t(std::min<uint64_t>(end.entries, limits_.maxEntries)));
    size_t p = 0;
    // Entries are read to the end of the directory, not to the count of the
    // end record: writers without ZIP64 store that count modulo 65,536.
    while (p + 4 <= dir.size() && ReadLe32(&dir[p]) == kCentralSig) {
        if (p + kCentralSize > dir.size()) {
            out.damage = "damaged central directory";
            break;
        }
        const uint8_t* h = &dir[p];
        const uint16_t made = ReadLe16(h + 4);
        const uint16_t flags = ReadLe16(h + 8);
        const uint16_t method = ReadLe16(h + 10);
        const uint16_t time = ReadLe16(h + 12);
        const uint16_t date = ReadLe16(h + 14);
        uint64_t packed = ReadLe32(h + 20);
        uint64_t size = ReadLe32(h + 24);
        const size_t nameLen = ReadLe16(h + 28);
        const size_t extraLen = ReadLe16(h + 30);
        const size_t commentLen = ReadLe16(h + 32);
        const uint32_t external = ReadLe32(h + 38);
        uint64_t local = ReadLe32(h + 42);
        if (kCentralSize + nameLen + extraLen + commentLen > dir.size() - p) {
            out.damage = "damaged central directory";
            break;
        }
        if (out.entries >= limits_.maxEntries)
            return Refuse(reason, "too many entries");
        const uint32_t index = out.entries++;
        const std::string_view rawName(reinterpret_cast<const char*>(h + kCentralSize), nameLen);
        const uint8_t* extra = h + kCentralSize + nameLen;
        p += kCentralSize + nameLen + extraLen + commentLen;

        std::string_view unicodeName;
        bool haveUnicode = false;
        bool badZip64 = false;
        uint64_t ticks = 0;
        uint64_t ntfsTicks = 0;
        for (size_t e = 0; e + 4 <= extraLen;) {
            const uint16_t id = ReadLe16(extra + e);
            const size_t len = ReadLe16(extra + e + 2);
            const uint8_t* d = extra + e + 4;
            if (len > extraLen - e - 4)
                break;
            e += 4 + len;
            if (id == 0x0001) {
                // Only the fields saturated in the fixed part are here, in order.
                size_t k = 0;
                const auto take = [&](uint64_t& field) {
                    if (k + 8 > len) {
                        badZip64 = true;
                        return;
                    }
                    field = ReadLe64(d + k);
                    k += 8;
                };
                if (size == 0xFFFFFFFFu)
                    take(size);
                if (packed == 0xFFFFFFFFu)
                    take(packed);
                if (local == 0xFFFFFFFFu)
                    take(local);
            } else if (id == 0x7075 && len >= 5 && d[0] == 1) {
                // Info-ZIP Unicode path: valid only for the name it was made from.
                const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(rawName.data()), uInt(rawName.size()));
                if (ReadLe32(d + 1) == uint32_t(crc)) {
                    unicodeName = std::string_view(reinterpret_cast<const char*>(d + 5), len - 5);
                    haveUnicode = true;
                }
            } else if (id == 0x5455 && len >= 5 && (d[0] & 1)) {
                ticks = TicksFromUnix(int32_t(ReadLe32(d + 1)), 0);
            } else if (id == 0x000a && len >= 32) {
                for (size_t k = 4; k + 4 <= len;) {
                    const uint16_t tag = ReadLe16(d + k);
                    const size_t tagLen = ReadLe16(d + k + 2);
                    if (tagLen > len - k - 4)
                        break;
                    if (tag == 1 && tagLen >= 8)
                        ntfsTicks = ReadLe64(d + k + 4);
                    k += 4 + tagLen;
                }
            }
        }
        if (!ticks)
            ticks = ntfsTicks ? ntfsTicks : TicksFromDos(date, time);

        const unsigned host = made >> 8;
        const unsigned unixMode = external >> 16;
        const bool unixHost = host == 3 || host == 19;
        const bool isDir = (!rawName.empty() && (rawName.back() == '/' || rawName.back() == '\\')) ||
                           (unixHost && S_ISDIR(unixMode)) || (!unixHost && (external & 0x10));
        const bool isLink = unixHost && S_ISLNK(unixMode);
        const std::string_view name = (flags & 0x0800) || !haveUnicode ? rawName : unicodeName;

        Span span;
        span.start = SatAdd(local, shift);
        span.end = SatAdd(SatAdd(span.start, kLocalSize), packed);
        if (!isDir && !isLink && IsPageInnerPath(name)) {
            ArchivePage page;
            page.path = std::string(name);
            page.flags = InnerNameFlags(page.path);
            page.safePath = SanitiseInnerName(page.path);
            page.size = size;
            page.time = ticks;
            page.index = index;
            page.encrypted = (flags & 0x0001) || (flags & 0x0040) || method == 99;
            PageRecord record;
            record.offset = span.start;
            record.packedSize = packed;
            record.method = method;
            if (badZip64)
                record.refusal = "damaged: bad ZIP64 field";
            else if (span.end > dirStart)
                record.refusal = "truncated";
            span.page = int32_t(out.pages.size());
            out.pages.push_back(std::move(page));
            out.records.push_back(std::move(record));
        }
        spans.push_back(span);
    }
    if (out.entries == 0)
        return Refuse(reason, kTryStream);
    if (out.damage.empty() && p < dir.size())
        out.damage = "damaged central directory";
    // Entries whose data would run into the next entry's local header share
    // bytes: legitimate writers never do that; overlapping entries are how a
    // small file claims many huge ones.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    for (size_t i = 0; i + 1 < spans.size(); ++i) {
        if (spans[i].end <= spans[i + 1].start)
            continue;
        for (const Span* s : {&spans[i], &spans[i + 1]})
            if (s->page >= 0)
                out.records[size_t(s->page)].refusal = "damaged: overlapping entries";
    }
    return 1;
}

int ZipBackend::Read(const ArchivePage& page, const PageRecord& record, std::vector<uint8_t>& out, std::string* reason)
{
    uint8_t h[kLocalSize];
    if (!src_.ReadAt(record.offset, h, sizeof h))
        return Refuse(reason, "truncated");
    if (ReadLe32(h) != kLocalSig)
        return Refuse(reason, "damaged: no local header");
    if (ReadLe16(h + 6) & 0x0041)
        return Refuse(reason, "encrypted");
    if (ReadLe16(h + 8) != record.method)
        return Refuse(reason, "damaged: local header differs");
    const uint64_t dataStart = record.offset + kLocalSize + ReadLe16(h + 26) + ReadLe16(h + 28);
    const uint64_t total = src_.Size();
    if (record.method == 0) {
        if (record.packedSize != page.size)
            return Refuse(reason, "damaged: stored sizes differ");
        if (dataStart > total || page.size > total - dataStart)
            return Refuse(reason, "truncated");
        out.resize(size_t(page.size));
        if (!src_.ReadAt(dataStart, out.data(), out.size())) {
            out.clear();
            return Refuse(reason, "truncated");
        }
        return 1;
    }
    // Only this entry's bytes: its local header, its data and a descriptor.
    const uint64_t end = dataStart > total ? total : dataStart + std::min(record.packedSize, total - dataStart);
    const uint64_t viewEnd = std::min(total, end + kDescriptorRoom);
    // A large page that is far smaller packed is inflated once without
    // keeping anything, to see that it ends where it says: data that runs on
    // past a declared size near the limit would otherwise have filled memory
    // up to that size before being refused.
    if (page.size > kCountFirstAbove && page.size / std::max<uint64_t>(record.packedSize, 1) > kCountFirstRatio) {
        if (!Inflate(record.offset, viewEnd, page.size, nullptr, reason))
            return 0;
    }
    if (!Inflate(record.offset, viewEnd, page.size, &out, reason)) {
        out.clear();
        return 0;
    }
    return 1;
}

int ZipBackend::Inflate(uint64_t start, uint64_t end, uint64_t size, std::vector<uint8_t>* out,
                        std::string* reason) const
{
    ScopedUtf8Locale utf8;
    LibarchiveView view(src_, start, end);
    std::string why;
    archive* a = view.Open(&archive_read_support_format_zip_streamable, &why);
    if (!a)
        return Refuse(reason, why);
    archive_entry* entry = nullptr;
    if (archive_read_next_header(a, &entry) < ARCHIVE_WARN)
        return Refuse(reason, LibraryFailure(a));
    if (archive_entry_is_encrypted(entry))
        return Refuse(reason, "encrypted");
    std::vector<uint8_t> counted;
    BoundedOutput sink(out ? *out : counted, out ? size : 0, true);
    std::vector<uint8_t> chunk(kChunk);
    uint64_t got = 0;
    for (;;) {
        const la_ssize_t n = archive_read_data(a, chunk.data(), chunk.size());
        if (n == 0)
            break;
        if (n < 0)
            return Refuse(reason, LibraryFailure(a));
        if (uint64_t(n) > size - got || (out && !sink.Append(chunk.data(), size_t(n))))
            return Refuse(reason, sink.Overflow());
        got += uint64_t(n);
    }
    if (got != size)
        return Refuse(reason, "truncated");
    return 1;
}

}  // namespace

std::unique_ptr<Backend> MakeZipBackend(const ByteSource& source, const ArchiveLimits& limits)
{
    return std::make_unique<ZipBackend>(source, limits);
}

}  // namespace tintora::archive_detail
