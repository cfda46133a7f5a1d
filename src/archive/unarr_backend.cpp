// RAR 4 through libunarr (libarchive 3.6 cannot decompress solid RAR 4).
// Entries are parsed once for the listing and reached again by their block
// offset. In a solid archive each entry's data continues the decompression of
// the entries before it: reading forward goes on from the entry last read
// (decompressing those passed over), and libunarr itself restarts from the
// first entry when an earlier entry is asked for.

#include <fcntl.h>
#include <unarr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "archive/archive_backend.h"
#include "util/byte_order.h"

namespace tintora::archive_detail {

namespace {

constexpr size_t kChunk = size_t(256) << 10;
// Block header flags.
constexpr uint16_t kMainPassword = 0x0080;  // names and data encrypted
constexpr uint16_t kMainSolid = 0x0008;
constexpr uint16_t kFilePassword = 0x0004;
constexpr uint16_t kFileDirectory = 0x00E0;  // all three dictionary bits
constexpr uint8_t kMainType = 0x73;
constexpr uint8_t kFileType = 0x74;

std::atomic<bool> gQuiet{true};

// libunarr as Debian builds it prints its diagnostics ("Restarting
// decompression for solid entry", every oddity of a damaged file) on stderr,
// with no way to turn them off. While it runs, descriptor 2 points at
// /dev/null; what other threads write to stderr in that time is lost too.
class QuietStderr {
public:
    QuietStderr()
    {
        if (!gQuiet.load(std::memory_order_relaxed))
            return;
        active_ = true;
        std::lock_guard<std::mutex> hold(Lock());
        if (Depth()++ > 0)
            return;
        std::fflush(stderr);
        Saved() = dup(2);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (Saved() >= 0 && null >= 0)
            dup2(null, 2);
        if (null >= 0)
            close(null);
    }
    ~QuietStderr()
    {
        if (!active_)
            return;
        std::lock_guard<std::mutex> hold(Lock());
        if (--Depth() > 0)
            return;
        std::fflush(stderr);
        if (Saved() >= 0) {
            dup2(Saved(), 2);
            close(Saved());
            Saved() = -1;
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    static std::mutex& Lock()
    {
        static std::mutex m;
        return m;
    }
    static int& Depth()
    {
        static int depth = 0;
        return depth;
    }
    static int& Saved()
    {
        static int fd = -1;
        return fd;
    }
    bool active_ = false;
};

int Refuse(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
    return 0;
}

struct EntryFacts {
    uint64_t offset = 0;
    uint64_t size = 0;
};

class UnarrBackend final : public Backend {
public:
    UnarrBackend(const ByteSource& source, const ArchiveLimits& limits) : src_(source), limits_(limits) {}
    ~UnarrBackend() override
    {
        QuietStderr quiet;
        Close();
    }

    int List(Listing& out, std::string* reason) override;
    int Read(const ArchivePage& page, const PageRecord& record, std::vector<uint8_t>& out,
             std::string* reason) override;
    bool Serial() const override { return true; }

private:
    bool OpenArchive()
    {
        Close();
        if (const uint8_t* memory = src_.Memory())
            stream_ = ar_open_memory(memory, size_t(src_.Size()));
        else
            stream_ = ar_open_file(src_.SameFilePath().c_str());
        if (stream_)
            ar_ = ar_open_rar_archive(stream_);
        return ar_ != nullptr;
    }
    void Close()
    {
        if (ar_)
            ar_close_archive(ar_);
        if (stream_)
            ar_close(stream_);
        ar_ = nullptr;
        stream_ = nullptr;
        cursor_ = -1;
    }
    // Decompresses the current entry's `size` bytes, into `sink` or nowhere.
    bool Uncompress(uint64_t size, BoundedOutput* sink);

    const ByteSource& src_;
    ArchiveLimits limits_;
    ar_stream* stream_ = nullptr;
    ar_archive* ar_ = nullptr;
    bool solid_ = false;
    std::vector<EntryFacts> entries_;
    int64_t cursor_ = -1;  // entry whose data was read completely last, -1 for none
    std::vector<uint8_t> scratch_;
};

bool UnarrBackend::Uncompress(uint64_t size, BoundedOutput* sink)
{
    scratch_.resize(kChunk);
    while (size > 0) {
        const size_t n = size_t(std::min<uint64_t>(size, scratch_.size()));
        if (!ar_entry_uncompress(ar_, scratch_.data(), n))
            return false;
        if (sink && !sink->Append(scratch_.data(), n))
            return false;
        size -= n;
    }
    return true;
}

int UnarrBackend::List(Listing& out, std::string* reason)
{
    QuietStderr quiet;
    // The main header follows the 7-byte signature.
    uint8_t main[7];
    if (!src_.ReadAt(7, main, sizeof main) || main[2] != kMainType)
        return Refuse(reason, "damaged");
    const uint16_t mainFlags = ReadLe16(main + 3);
    if (mainFlags & kMainPassword)
        return Refuse(reason, "encrypted");
    solid_ = (mainFlags & kMainSolid) != 0;
    if (!OpenArchive())
        return Refuse(reason, "damaged");
    while (ar_parse_entry(ar_)) {
        if (out.entries >= limits_.maxEntries) {
            Close();
            return Refuse(reason, "too many entries");
        }
        const uint32_t index = out.entries++;
        EntryFacts facts;
        facts.offset = uint64_t(ar_entry_get_offset(ar_));
        facts.size = ar_entry_get_size(ar_);
        entries_.push_back(facts);
        uint8_t head[7];
        if (!src_.ReadAt(facts.offset, head, sizeof head) || head[2] != kFileType)
            continue;
        const uint16_t flags = ReadLe16(head + 3);
        if ((flags & kFileDirectory) == kFileDirectory)
            continue;
        const char* name = ar_entry_get_name(ar_);
        if (!name || !IsPageInnerPath(name))
            continue;
        ArchivePage page;
        page.path = name;
        page.flags = InnerNameFlags(page.path);
        page.safePath = SanitiseInnerName(page.path);
        page.size = facts.size;
        const time64_t t = ar_entry_get_filetime(ar_);
        page.time = t > 0 ? uint64_t(t) : 0;
        page.index = index;
        page.encrypted = (flags & kFilePassword) != 0;
        PageRecord record;
        record.offset = facts.offset;
        out.pages.push_back(std::move(page));
        out.records.push_back(std::move(record));
    }
    if (!ar_at_eof(ar_))
        out.damage = "damaged";
    if (out.entries == 0 && !out.damage.empty()) {
        Close();
        return Refuse(reason, "damaged");
    }
    cursor_ = -1;
    return 1;
}

int UnarrBackend::Read(const ArchivePage& page, const PageRecord&, std::vector<uint8_t>& out, std::string* reason)
{
    QuietStderr quiet;
    const int64_t target = int64_t(page.index);
    if (target >= int64_t(entries_.size()))
        return Refuse(reason, "damaged");
    if (!ar_ && !OpenArchive())
        return Refuse(reason, "damaged");
    uint64_t spent = 0;
    if (solid_ && cursor_ >= 0 && target > cursor_) {
        // Go on from the entry last read: each entry between is decompressed.
        for (int64_t i = cursor_ + 1; i < target; ++i) {
            if (!ar_parse_entry(ar_) || uint64_t(ar_entry_get_offset(ar_)) != entries_[size_t(i)].offset) {
                cursor_ = -1;
                return Refuse(reason, "damaged");
            }
            spent += entries_[size_t(i)].size;
            if (spent > limits_.maxStreamBytes) {
                cursor_ = -1;
                return Refuse(reason, "too large");
            }
            if (!Uncompress(entries_[size_t(i)].size, nullptr)) {
                cursor_ = -1;
                return Refuse(reason, "damaged");
            }
            cursor_ = i;
        }
        if (!ar_parse_entry(ar_) || uint64_t(ar_entry_get_offset(ar_)) != entries_[size_t(target)].offset) {
            cursor_ = -1;
            return Refuse(reason, "damaged");
        }
    } else {
        if (solid_) {
            // libunarr decompresses every entry before this one again.
            for (int64_t i = 0; i < target; ++i)
                spent += entries_[size_t(i)].size;
            if (spent > limits_.maxStreamBytes)
                return Refuse(reason, "too large");
        }
        if (!ar_parse_entry_at(ar_, off64_t(entries_[size_t(target)].offset))) {
            cursor_ = -1;
            return Refuse(reason, "damaged");
        }
    }
    cursor_ = -1;
    if (page.size > limits_.maxStreamBytes - std::min(spent, limits_.maxStreamBytes))
        return Refuse(reason, "too large");
    BoundedOutput sink(out, page.size, true);
    if (!Uncompress(page.size, &sink)) {
        out.clear();
        return Refuse(reason, "damaged");
    }
    cursor_ = target;
    return 1;
}

}  // namespace

void SetUnarrDiagnosticsQuiet(bool quiet)
{
    gQuiet.store(quiet, std::memory_order_relaxed);
}

std::unique_ptr<Backend> MakeUnarrBackend(const ByteSource& source, const ArchiveLimits& limits)
{
    return std::make_unique<UnarrBackend>(source, limits);
}

}  // namespace tintora::archive_detail
