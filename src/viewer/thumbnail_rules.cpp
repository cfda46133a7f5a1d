/*
 * Builds the pieces of a shared thumbnail store: the file URI of a path, its MD5 name, the
 * freshness test against a stored URI and time, and a box-filter shrink. Md5 is a streaming hasher
 * used only by Md5Hex. ThumbnailReader::Load decodes a page from a file, or from an archive
 * through a cached archive reader. It then converts the page to 24-bit and passes it to
 * ShrinkToThumbnail.
 */
#include "viewer/thumbnail_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "formats/format_registry.h"

namespace tintora {

namespace {

bool KeptInUri(unsigned char c, UriStyle style)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr also finds the terminating NUL, so without this test a zero byte would count as kept;
    // here it is escaped as %00 instead.
    if (c == 0)
        return false;
    return std::strchr("-._~!$&'()*+,=:@/", c) != nullptr || (style == UriStyle::Qt && std::strchr(";[]", c));
}

// MD5 as RFC 1321 gives it.
class Md5 {
public:
    void Add(const uint8_t* data, size_t size)
    {
        // length_ counts the bytes as they are added; block_ collects them until 64 bytes are
        // there for one Transform call.
        length_ += size;
        while (size > 0) {
            const size_t take = std::min(size, size_t{64} - used_);
            std::memcpy(block_ + used_, data, take);
            used_ += take;
            data += take;
            size -= take;
            if (used_ == 64) {
                Transform(block_);
                used_ = 0;
            }
        }
    }

    std::array<uint8_t, 16> Finish()
    {
        // The bit length is taken before padding, because the padding Adds below also grow
        // length_.
        const uint64_t bits = length_ * 8;
        static const uint8_t kPad[64] = {0x80};
        // Pads so that the buffered length ends 56 bytes into a block, leaving 8 bytes for the
        // length. With 60 bytes buffered, 60 padding bytes make 120, which is 64 plus 56.
        Add(kPad, used_ < 56 ? 56 - used_ : 120 - used_);
        uint8_t tail[8];
        for (int i = 0; i < 8; ++i)
            tail[i] = static_cast<uint8_t>(bits >> (8 * i));
        Add(tail, 8);
        std::array<uint8_t, 16> digest{};
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b)
                digest[size_t(4 * i + b)] = static_cast<uint8_t>(state_[i] >> (8 * b));
        return digest;
    }

private:
    static uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    void Transform(const uint8_t* block)
    {
        static const uint32_t kK[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int kShift[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
        uint32_t m[16];
        // Message words are read little-endian whatever the host's byte order.
        for (int i = 0; i < 16; ++i)
            m[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
                   uint32_t{block[4 * i + 3]} << 24;
        uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            // Each group of 16 steps uses its own mixing function and its own order for picking
            // the message word g.
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            // The shift index picks the group's four shifts in turn: step 17 is group 1, position
            // 1, so it uses kShift[5].
            const uint32_t next = b + Rotl(a + f + kK[i] + m[g], kShift[(i / 16) * 4 + i % 4]);
            a = d;
            d = c;
            c = b;
            b = next;
        }
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
    }

    uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint8_t block_[64] = {};
    size_t used_ = 0;
    uint64_t length_ = 0;
};

}  // namespace

const char* ThumbnailFolderName(int side)
{
    return side <= kThumbnailNormal ? "normal" : "large";
}

std::string FileUriOf(std::string_view absolutePath, UriStyle style)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Each byte becomes at most three characters, so this one reserve covers the worst case.
    uri.reserve(uri.size() + absolutePath.size() * 3);
    for (const char ch : absolutePath) {
        const auto c = static_cast<unsigned char>(ch);
        if (KeptInUri(c, style)) {
            uri += ch;
        } else {
            // A space, byte 0x20, becomes "%20"; '[' becomes "%5B" only in the GLib style.
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::string Md5Hex(std::string_view bytes)
{
    Md5 md5;
    md5.Add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : md5.Finish()) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

std::string ThumbnailFileName(std::string_view uri)
{
    return Md5Hex(uri) + ".png";
}

bool ThumbnailIsCurrent(std::string_view storedUri, std::string_view storedMtime, std::string_view uri, int64_t mtime)
{
    // The stored URI must match byte for byte, so a thumbnail written in the other escaping style
    // does not match.
    if (storedUri != uri || storedMtime.empty())
        return false;
    int64_t stored = 0;
    const char* end = storedMtime.data() + storedMtime.size();
    const auto [at, error] = std::from_chars(storedMtime.data(), end, stored);
    // The whole stored text must be the number. "42" matches an mtime of 42, while "42s", " 42" or
    // "+42" fail, because from_chars either stops early or rejects them.
    return error == std::errc() && at == end && stored == mtime;
}

int ShrinkToThumbnail(const CDibImage& page, int side, CDibImage& out)
{
    // Only 24-bit pages with a size and a positive side are handled; Load converts each page
    // before calling.
    if (!page.Is24() || page.Width() <= 0 || page.Height() <= 0 || side <= 0)
        return 0;
    const int w = page.Width(), h = page.Height();
    if (w <= side && h <= side) {
        CDibImage copy(page);
        if (!copy.HasBlock())
            return 0;
        out = std::move(copy);
        return 1;
    }
    // For example, a 1000x500 page at side 128 gives tw = (128000+500)/1000 = 128 and th =
    // (64000+500)/1000 = 64. Adding longest/2 rounds to nearest, and max keeps a thin page at
    // least one pixel across.
    const int64_t longest = std::max(w, h);
    const int tw = static_cast<int>(std::max<int64_t>(1, (int64_t{w} * side + longest / 2) / longest));
    const int th = static_cast<int>(std::max<int64_t>(1, (int64_t{h} * side + longest / 2) / longest));
    CDibImage small;
    if (!small.Create(tw, th))
        return 0;
    // Each source column adds into the thumbnail column that covers it; each
    // thumbnail row averages the source rows it covers.
    std::vector<int> column(static_cast<size_t>(w));
    std::vector<uint32_t> columnCount(static_cast<size_t>(tw), 0);
    for (int x = 0; x < w; ++x) {
        // Source column x goes to thumbnail column x*tw/w, rounded down. In the example, columns 0
        // to 7 map to 0 because 8*128/1000 is 1, so columnCount[0] is 8.
        column[size_t(x)] = static_cast<int>(int64_t{x} * tw / w);
        ++columnCount[size_t(column[size_t(x)])];
    }
    std::vector<uint32_t> sums(size_t{3} * tw);
    int y = 0;
    for (int ty = 0; ty < th; ++ty) {
        // Row bands are cut the same way: band ty ends before source row (ty+1)*h/th. The
        // example's first band ends at 500/64 = 7, covering rows 0 to 6.
        const int yEnd = static_cast<int>((int64_t{ty} + 1) * h / th);
        std::fill(sums.begin(), sums.end(), 0u);
        const int rows = yEnd - y;
        for (; y < yEnd; ++y) {
            const uint8_t* s = page.Row(y);
            for (int x = 0; x < w; ++x, s += 3) {
                uint32_t* t = &sums[size_t{3} * size_t(column[size_t(x)])];
                t[0] += s[0];
                t[1] += s[1];
                t[2] += s[2];
            }
        }
        uint8_t* d = small.Row(ty);
        for (int tx = 0; tx < tw; ++tx) {
            // The divisor is the band's pixel count per thumbnail pixel, 8*7 = 56 in the example;
            // adding n/2 rounds the average to nearest.
            const uint32_t n = columnCount[size_t(tx)] * uint32_t(rows);
            for (int c = 0; c < 3; ++c)
                *d++ = static_cast<uint8_t>((sums[size_t{3} * size_t(tx) + size_t(c)] + n / 2) / n);
        }
    }
    out = std::move(small);
    return 1;
}

ThumbnailReader::ThumbnailReader() = default;
ThumbnailReader::~ThumbnailReader() = default;

int ThumbnailReader::Load(const std::string& name, const std::string& archivePath, int side, ThumbnailPage& out,
                          std::string* reason)
{
    CDibImage page;
    int grey = 0;
    int read = 0;
    int storedWidth = 0, storedHeight = 0;
    if (archivePath.empty()) {
        read = LoadImageFileForSide(name, side, page, grey, reason, &storedWidth, &storedHeight);
    } else {
        // One archive reader is kept per archive path; a new path replaces it and clears the
        // remembered failure.
        if (archivePath != archivePath_) {
            archive_ = std::make_unique<ArchiveReader>();
            archivePath_ = archivePath;
            archiveFailure_.clear();
            // A failed open that gave no reason still records one, since an empty archiveFailure_
            // means the archive is open.
            if (!archive_->Open(archivePath, &archiveFailure_) && archiveFailure_.empty())
                archiveFailure_ = "cannot open";
        }
        // A remembered failure is returned without retrying until a different archive path is
        // given.
        if (!archiveFailure_.empty()) {
            if (reason)
                *reason = archiveFailure_;
            return 0;
        }
        // The name must be the archive path, then '/', then a nonempty inner path:
        // "/a/b.zip/p1.png" gives "p1.png".
        const bool inside = name.size() > archivePath.size() + 1 &&
                            name.compare(0, archivePath.size(), archivePath) == 0 && name[archivePath.size()] == '/';
        const int position = inside ? archive_->FindPage(std::string_view(name).substr(archivePath.size() + 1)) : -1;
        if (position < 0) {
            if (reason)
                *reason = "no such page";
            return 0;
        }
        const ArchivePage& entry = archive_->Pages()[size_t(position)];
        std::vector<uint8_t> bytes;
        if (!archive_->ReadPage(entry.index, bytes, reason))
            return 0;
        if (bytes.empty()) {
            if (reason)
                *reason = "empty";
            return 0;
        }
        read = LoadImageBytesForSide(bytes.data(), bytes.size(), entry.path, side, page, grey, reason, &storedWidth,
                                     &storedHeight);
    }
    if (!read)
        return 0;
    // ShrinkToThumbnail takes only 24-bit pages, so the page is converted first; a failure of
    // either step is reported as "out of memory".
    if (!page.ConvertTo24() || !ShrinkToThumbnail(page, side, out.image)) {
        if (reason)
            *reason = "out of memory";
        return 0;
    }
    // These are the size the reader reported as stored, not the size of the shrunk image.
    out.sourceWidth = storedWidth;
    out.sourceHeight = storedHeight;
    return 1;
}

}  // namespace tintora
