// Helpers the archive backends share: bounded output, times, the UTF-8
// locale for libarchive, and libarchive reading a window of a source.

#include <algorithm>
#include <cstring>

#include "archive/archive_backend.h"

namespace tintora::archive_detail {

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochSeconds = 11644473600LL;
// What a buffer reserves before the bytes arrive, whatever is declared.
constexpr uint64_t kFirstReserve = uint64_t(16) << 20;
// One read callback's block from a file.
constexpr size_t kViewBlock = size_t(256) << 10;

// Builds the LC_CTYPE-only locale on first use and keeps it for the rest of the process, trying
// en_US.UTF-8 when C.UTF-8 is not installed; when neither exists it yields a null locale, and
// ScopedUtf8Locale then leaves the thread's locale as it is.
locale_t Utf8Locale()
{
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (!l)
            l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(0));
        return l;
    }();
    return loc;
}

}  // namespace

BoundedOutput::BoundedOutput(std::vector<uint8_t>& out, uint64_t limit, bool declared)
    : out_(out), limit_(limit), declared_(declared)
{
    out_.clear();
    // Reserves at most 16 MiB up front, so a declared size of 1 GiB reserves 16 MiB while a 4 KiB
    // limit reserves 4 KiB; beyond that the vector grows with the bytes that arrive. The clear()
    // makes the limit count this entry's bytes only.
    out_.reserve(size_t(std::min(limit_, kFirstReserve)));
}

bool BoundedOutput::Append(const void* data, size_t n)
{
    // Compared as a subtraction so size plus n cannot overflow; size never passes limit_ because a
    // refused Append inserts nothing, so the difference never wraps. With limit 100 and 90 bytes
    // held, n = 10 is kept and n = 11 is refused whole.
    if (n > limit_ - out_.size())
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
    return true;
}

uint64_t TicksFromUnix(int64_t seconds, int64_t nanoseconds)
{
    if (seconds < -kEpochSeconds)
        return 0;
    const uint64_t since1601 = uint64_t(seconds + kEpochSeconds);
    // The result is since1601 * 10^7 plus up to 9,999,999 ticks, so anything that would not fit
    // saturates to UINT64_MAX rather than wrapping.
    if (since1601 > (UINT64_MAX - 10000000) / 10000000)
        return UINT64_MAX;
    // Nanoseconds outside [0, 1e9) are ignored; seconds 0 with 150 ns gives 11644473600 * 10^7 + 1
    // = 116444736000000001.
    const int64_t sub = nanoseconds >= 0 && nanoseconds < 1000000000 ? nanoseconds / 100 : 0;
    return since1601 * 10000000u + uint64_t(sub);
}

ScopedUtf8Locale::ScopedUtf8Locale()
{
    // uselocale returns the thread's previous locale, which the destructor puts back; without a
    // UTF-8 locale previous_ stays null and neither side changes anything.
    if (const locale_t loc = Utf8Locale())
        previous_ = uselocale(loc);
}

ScopedUtf8Locale::~ScopedUtf8Locale()
{
    if (previous_)
        uselocale(previous_);
}

// Both ends are clamped to the source size and end_ is never before start_, so end_ - start_
// cannot wrap: start 50, end 20, size 40 gives the empty window [40, 40).
LibarchiveView::LibarchiveView(const ByteSource& source, uint64_t start, uint64_t end)
    : source_(source), start_(std::min(start, source.Size())), end_(std::min(std::max(start, end), source.Size()))
{
}

LibarchiveView::~LibarchiveView()
{
    Close();
}

void LibarchiveView::Close()
{
    if (archive_) {
        archive_read_free(archive_);
        archive_ = nullptr;
    }
    // Reset so the next Open reads the window from its start.
    pos_ = 0;
}

archive* LibarchiveView::Open(int (*enable)(archive*), std::string* reason)
{
    Close();
    archive* a = archive_read_new();
    if (!a) {
        if (reason)
            *reason = "out of memory";
        return nullptr;
    }
    enable(a);
    archive_read_set_callback_data(a, this);
    archive_read_set_read_callback(a, &ReadCb);
    archive_read_set_seek_callback(a, &SeekCb);
    archive_read_set_skip_callback(a, &SkipCb);
    // On failure the new reader is freed here and archive_ stays null, since Close already cleared
    // it.
    if (archive_read_open1(a) != ARCHIVE_OK) {
        if (reason)
            *reason = LibraryFailure(a);
        archive_read_free(a);
        return nullptr;
    }
    archive_ = a;
    return a;
}

// Memory-backed sources hand libarchive up to 1 GiB of the mapping per call with no copy; other
// sources get at most 256 KiB copied into buffer_, which stays valid until the next call. A return
// of 0 marks the end of the window, -1 a failed ReadAt.
la_ssize_t LibarchiveView::ReadCb(archive* a, void* self, const void** buffer)
{
    auto* v = static_cast<LibarchiveView*>(self);
    const uint64_t length = v->end_ - v->start_;
    if (v->pos_ >= length) {
        *buffer = nullptr;
        return 0;
    }
    if (const uint8_t* memory = v->source_.Memory()) {
        // The whole rest at once: no copy.
        const uint64_t n = std::min<uint64_t>(length - v->pos_, uint64_t(1) << 30);
        *buffer = memory + v->start_ + v->pos_;
        v->pos_ += n;
        return la_ssize_t(n);
    }
    const size_t n = size_t(std::min<uint64_t>(length - v->pos_, kViewBlock));
    if (v->buffer_.size() < kViewBlock)
        v->buffer_.resize(kViewBlock);
    if (!v->source_.ReadAt(v->start_ + v->pos_, v->buffer_.data(), n)) {
        archive_set_error(a, EIO, "read error");
        return -1;
    }
    *buffer = v->buffer_.data();
    v->pos_ += n;
    return la_ssize_t(n);
}

la_int64_t LibarchiveView::SeekCb(archive*, void* self, la_int64_t offset, int whence)
{
    auto* v = static_cast<LibarchiveView*>(self);
    const int64_t length = int64_t(v->end_ - v->start_);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = int64_t(v->pos_);
    else if (whence == SEEK_END)
        base = length;
    else if (whence != SEEK_SET)
        return ARCHIVE_FATAL;
    // Rejects a sum that would overflow int64 or land before the window's start; a target past the
    // end is clamped to the length, so with length 1000, SEEK_END -10 gives 990 and SEEK_CUR +5000
    // gives 1000.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return ARCHIVE_FATAL;
    v->pos_ = uint64_t(std::min(base + offset, length));
    return la_int64_t(v->pos_);
}

la_int64_t LibarchiveView::SkipCb(archive*, void* self, la_int64_t request)
{
    auto* v = static_cast<LibarchiveView*>(self);
    if (request <= 0)
        return 0;
    const uint64_t length = v->end_ - v->start_;
    // Skips only what is left and reports the bytes actually skipped: length 1000, position 900,
    // request 500 skips 100.
    const uint64_t n = std::min<uint64_t>(uint64_t(request), length - std::min(v->pos_, length));
    v->pos_ += n;
    return la_int64_t(n);
}

std::string LibraryFailure(archive* a)
{
    const char* text = a ? archive_error_string(a) : nullptr;
    // A null reader or an empty message still yields a reason.
    if (!text || !*text)
        return "damaged";
    std::string words(text);
    std::string lower = words;
    // Matching uses a lowercased copy so "Encrypted" and "PASSWORD" count; the returned text keeps
    // the library's own wording, except that any mention of encryption, passphrases or passwords
    // collapses to the bare "encrypted".
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.find("encrypt") != std::string::npos || lower.find("passphrase") != std::string::npos ||
        lower.find("password") != std::string::npos)
        return "encrypted";
    return "damaged: " + words;
}

}  // namespace tintora::archive_detail
