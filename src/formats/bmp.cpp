/*
 * Reads BMP files, with or without the 14-byte "BM" file header and with core, OS/2 or Windows
 * info headers, and writes packed DIBs out as BMP files. ParseLayout checks the header against the
 * buffer and fills a Layout with the palette and pixel positions; every reader starts from it.
 * DecodeBmp turns any supported kind into a packed DIB: RLE becomes 8-bit indices and 16- or
 * 32-bit pixels become 24-bit rows. DecodeBmpInto copies plain 24-bit rows straight into a page
 * and sends the rest through DecodeBmp and FromPackedDib. The writers work out the image size, put
 * a file header in front and commit through SafeFileWriter.
 */
#include "formats/bmp.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "formats/mapped_file.h"
#include "formats/over_white.h"
#include "formats/reason.h"
#include "formats/safe_file.h"
#include "image/limits.h"

namespace tintora {

namespace {

// Values of the info header's compression field; 0 is uncompressed, and 4 and 5 are refused by
// ParseLayout.
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

// Info-header lengths read with the Windows layout; ParseLayout takes 12 as the core header and
// any other multiple of 4 from 16 to 64 as OS/2.
bool IsWindowsHeaderSize(uint32_t s)
{
    return s == 40 || s == 52 || s == 56 || s == 108 || s == 124;
}

// Everything the decoder needs to know about where things are in the file.
struct Layout {
    BmpInfo info;
    // A zero mask means the field is absent, and its Channel then always yields 0.
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    size_t paletteStart = 0;
    // 3 bytes (B G R) per entry for a core header, 4 otherwise.
    uint32_t entrySize = 4;
    uint32_t paletteEntries = 0;  // usable entries, at most 2^bits
    size_t pixelOffset = 0;
};

// Fills L only on success; on any failure it returns false through Fail. Without a leading "BM"
// the buffer is taken as a bare info header (a packed DIB) with no bfOffBits. With one, at least
// 18 bytes are needed so that the header length at offset 14 can be read.
bool ParseLayout(const uint8_t* d, size_t size, Layout& L, std::string* reason)
{
    if (!d || size == 0)
        return Fail(reason, "empty");
    size_t base = 0;
    uint32_t bfOffBits = 0;
    if (size >= 2 && d[0] == 'B' && d[1] == 'M') {
        if (size < 18)
            return Fail(reason, "truncated");
        base = 14;
        bfOffBits = ReadLe32(d + 10);
        L.info.fileHeader = true;
    } else if (size < 4) {
        return Fail(reason, "not a BMP");
    }
    const uint32_t hs = ReadLe32(d + base);
    const bool core = hs == 12;
    const bool os2 = !core && !IsWindowsHeaderSize(hs) && hs >= 16 && hs <= 64 && hs % 4 == 0;
    if (!core && !os2 && !IsWindowsHeaderSize(hs))
        return Fail(reason, L.info.fileHeader ? "bad header" : "not a BMP");
    // base never exceeds size here (18 or more bytes with "BM", else base is 0), so the
    // subtraction cannot wrap.
    if (size - base < hs)
        return Fail(reason, "truncated");
    const uint8_t* h = d + base;

    int64_t w, ht;
    int bits;
    uint32_t comp = 0, clrUsed = 0;
    if (core) {
        // Core sizes are unsigned 16-bit fields, so a core file is never top-down.
        w = ReadLe16(h + 4);
        ht = ReadLe16(h + 6);
        bits = ReadLe16(h + 10);
    } else {
        w = static_cast<int32_t>(ReadLe32(h + 4));
        ht = static_cast<int32_t>(ReadLe32(h + 8));
        bits = ReadLe16(h + 14);
        if (hs >= 20)
            comp = ReadLe32(h + 16);
        if (hs >= 36)
            clrUsed = ReadLe32(h + 32);
    }
    // Held in 64 bits, so negating a height of INT32_MIN cannot overflow.
    if (w <= 0 || ht == 0)
        return Fail(reason, "bad size");
    const bool topDown = ht < 0;
    if (topDown)
        ht = -ht;
    // Checked before any stride is multiplied by the height below.
    if (!PageSizeAllowed(w, ht))
        return Fail(reason, "too large");

    const bool bitsOk =
        core ? (bits == 1 || bits == 4 || bits == 8 || bits == 24)
             : (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!bitsOk)
        return Fail(reason, "bad bit count");
    // OS/2 uses 3 and 4 for Huffman and 24-bit RLE; Windows 4 and 5 embed JPEG or PNG.
    if (comp > 6 || (os2 && comp > kRle4))
        return Fail(reason, "unsupported compression");
    if (comp == 4 || comp == 5)
        return Fail(reason, "unsupported compression");
    const bool rle = comp == kRle8 || comp == kRle4;
    const bool fields = comp == kBitFields || comp == kAlphaBitFields;
    if ((comp == kRle8 && bits != 8) || (comp == kRle4 && bits != 4) || (fields && bits != 16 && bits != 32))
        return Fail(reason, "bad header");
    // A run-length stream is only read bottom-up.
    if (rle && topDown)
        return Fail(reason, "bad header");

    size_t afterHeader = base + hs;
    // Headers of 52 bytes or more carry the masks at offset 40 (alpha at 52). Shorter ones are
    // followed by 3 masks, or 4 for alpha bitfields, and afterHeader moves past them so the
    // palette and pixels are found after them.
    if (fields) {
        if (hs >= 52) {
            for (int i = 0; i < 3; ++i)
                L.masks[i] = ReadLe32(h + 40 + 4 * i);
            if (hs >= 56)
                L.masks[3] = ReadLe32(h + 52);
        } else {
            const int n = comp == kAlphaBitFields ? 4 : 3;
            if (size - afterHeader < static_cast<size_t>(4 * n))
                return Fail(reason, "truncated");
            for (int i = 0; i < n; ++i)
                L.masks[i] = ReadLe32(d + afterHeader + 4 * i);
            afterHeader += 4 * n;
        }
    } else if (bits == 16) {
        L.masks[0] = 0x7C00;
        L.masks[1] = 0x03E0;
        L.masks[2] = 0x001F;
    } else if (bits == 32) {
        // Byte 3 may be alpha or padding; the decoder tells them apart by its values.
        L.masks[0] = 0x00FF0000;
        L.masks[1] = 0x0000FF00;
        L.masks[2] = 0x000000FF;
        L.masks[3] = 0xFF000000;
    }

    const uint32_t entry = core ? 3 : 4;
    // 2^bits entries for indexed depths, and 0 for deeper ones, so usable is 0 and no table is
    // copied for 16-, 24- and 32-bit files.
    const uint64_t depthEntries = bits <= 8 ? (uint64_t{1} << bits) : 0;
    // A nonzero clrUsed overrides the depth: an 8-bit file with clrUsed 16 gives 16 entries and,
    // without bfOffBits, pixels at afterHeader + 64.
    uint64_t fileEntries = (!core && clrUsed != 0) ? clrUsed : depthEntries;
    uint64_t pixelOffset;
    // A zero bfOffBits is taken as missing, and the pixels are placed right after the table.
    if (L.info.fileHeader && bfOffBits != 0) {
        if (bfOffBits < afterHeader)
            return Fail(reason, "bad header");
        pixelOffset = bfOffBits;
        // A table longer than the gap before the pixels is cut to the gap.
        fileEntries = std::min<uint64_t>(fileEntries, (bfOffBits - afterHeader) / entry);
    } else {
        pixelOffset = afterHeader + fileEntries * entry;
    }
    // Only entries that are both in the file and within 2^bits are copied; any others stay zero in
    // the output.
    const uint64_t usable = std::min(fileEntries, depthEntries);
    if (afterHeader + usable * entry > size || pixelOffset > size)
        return Fail(reason, "truncated");
    // The RLE stream length is not known ahead; only one byte is required here, and DecodeRle
    // stops wherever the data ends.
    if (rle) {
        if (pixelOffset == size)
            return Fail(reason, "truncated");
    } else {
        // Rows are padded to 4 bytes: width 3 at 24 bits gives 9 bytes, stored as 12. pixelOffset
        // is at most size here, so size - pixelOffset cannot wrap.
        const uint64_t need = static_cast<uint64_t>(DibStride(static_cast<int>(w), bits)) * static_cast<uint64_t>(ht);
        if (need > size - pixelOffset)
            return Fail(reason, "truncated");
    }

    L.info.width = static_cast<int>(w);
    L.info.height = static_cast<int>(ht);
    L.info.topDown = topDown;
    L.info.bitCount = bits;
    L.info.compression = comp;
    L.info.headerSize = hs;
    L.paletteStart = afterHeader;
    L.entrySize = entry;
    // usable is at most 256, so it fits.
    L.paletteEntries = static_cast<uint32_t>(usable);
    L.pixelOffset = static_cast<size_t>(pixelOffset);
    return true;
}

// One colour or alpha field of a 16- or 32-bit pixel and its scale to a byte.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    bool times8 = false;
    // Indexed by the shifted field value, which is always below 2^bits.
    std::vector<uint8_t> table;  // byte of every field value, for fields up to 16 bits

    // Masks out the field and shifts it to bit 0, then reads the table or, for fields wider than
    // 16 bits, scales it on each call.
    uint8_t operator()(uint32_t px) const
    {
        if (bits == 0)
            return 0;
        const uint32_t v = (px & mask) >> shift;
        return table.empty() ? Scale(v) : table[v];
    }

    // A field of n bits scaled to 0..255: v * 255 / (2^n - 1), rounded, so a
    // field's largest value is always 255 (5-6-5 white is white). Plain 16-bit
    // files (no masks) are 5-5-5 with each value times 8.
    uint8_t Scale(uint32_t v) const
    {
        // 5-bit 31 becomes 248 here, while the rounded path gives (31*255+15)/31 = 255.
        if (times8)
            return static_cast<uint8_t>(v << 3);
        const uint64_t top = (uint64_t{1} << bits) - 1;
        return static_cast<uint8_t>((uint64_t{v} * 255 + top / 2) / top);
    }
};

// The shift is the mask's trailing zero count and bits its width from there, gaps included: 0x03E0
// gives shift 5 and bits 5, a table of 32 entries.
Channel MakeChannel(uint32_t mask, bool times8 = false)
{
    Channel c;
    if (mask == 0)
        return c;
    c.mask = mask;
    c.shift = std::countr_zero(mask);
    c.bits = std::bit_width(mask >> c.shift);
    c.times8 = times8;
    if (c.bits <= 16) {
        c.table.resize(size_t{1} << c.bits);
        for (uint32_t v = 0; v < c.table.size(); ++v)
            c.table[v] = c.Scale(v);
    }
    return c;
}

inline uint32_t ReadPixel(const uint8_t* s, int bits)
{
    return bits == 16 ? ReadLe16(s) : ReadLe32(s);
}

// Writes B G R rows bottom-up into out. When the file is top-down, output row y takes file row
// h-1-y.
void DecodeMasked(const uint8_t* d, const Layout& L, uint8_t* out, int outStride, BmpInfo& info)
{
    const int w = L.info.width, h = L.info.height, bits = L.info.bitCount;
    const int bpp = bits / 8;
    const size_t srcStride = static_cast<size_t>(DibStride(w, bits));
    const bool plain16 = bits == 16 && L.info.compression != kBitFields && L.info.compression != kAlphaBitFields;
    const Channel red = MakeChannel(L.masks[0], plain16), green = MakeChannel(L.masks[1], plain16),
                  blue = MakeChannel(L.masks[2], plain16);
    const Channel alpha = MakeChannel(L.masks[3]);
    auto srcRow = [&](int y) {
        return d + L.pixelOffset + static_cast<size_t>(L.info.topDown ? h - 1 - y : y) * srcStride;
    };

    // Files whose alpha field is zero everywhere predate alpha (or never used
    // it); taking them at their word would make the whole page white.
    bool hasAlpha = false;
    // Any one pixel with a nonzero alpha field turns alpha on for the whole page. Otherwise alpha
    // is ignored and info.alpha stays false.
    if (alpha.bits) {
        for (int y = 0; y < h && !hasAlpha; ++y) {
            const uint8_t* s = srcRow(y);
            for (int x = 0; x < w; ++x, s += bpp)
                if (ReadPixel(s, bits) & alpha.mask) {
                    hasAlpha = true;
                    break;
                }
        }
    }
    info.alpha = hasAlpha;

    // The default 8-8-8 layout takes the byte-copy paths; with alpha in use, the alpha mask must
    // also be byte 3.
    const bool plain32 = bits == 32 && L.masks[0] == 0x00FF0000 && L.masks[1] == 0x0000FF00 &&
                         L.masks[2] == 0x000000FF && (!hasAlpha || L.masks[3] == 0xFF000000);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = srcRow(y);
        uint8_t* o = out + static_cast<size_t>(y) * outStride;
        if (plain32 && !hasAlpha) {
            for (int x = 0; x < w; ++x, s += 4, o += 3) {
                o[0] = s[0];
                o[1] = s[1];
                o[2] = s[2];
            }
        } else if (plain32) {
            for (int x = 0; x < w; ++x, s += 4, o += 3) {
                const uint32_t a = s[3];
                // Each colour byte is combined with its own pixel's alpha byte by OverWhite.
                o[0] = OverWhite(s[0], a);
                o[1] = OverWhite(s[1], a);
                o[2] = OverWhite(s[2], a);
            }
        } else {
            for (int x = 0; x < w; ++x, s += bpp, o += 3) {
                const uint32_t px = ReadPixel(s, bits);
                const uint8_t b = blue(px), g = green(px), r = red(px);
                // Colours go through OverWhite with the scaled alpha only when the page has alpha.
                if (hasAlpha) {
                    const uint32_t a = alpha(px);
                    o[0] = OverWhite(b, a);
                    o[1] = OverWhite(g, a);
                    o[2] = OverWhite(r, a);
                } else {
                    o[0] = b;
                    o[1] = g;
                    o[2] = r;
                }
            }
        }
    }
}

// Run-length data into 8-bit indices, rows bottom-up as stored. Runs are
// clipped at the row end; pixels the stream never reaches (skipped by a delta,
// or after the data ends early) keep index 0.
void DecodeRle(const uint8_t* d, size_t size, const Layout& L, uint8_t* out, int outStride)
{
    const bool rle8 = L.info.compression == kRle8;
    const int64_t w = L.info.width, h = L.info.height;
    size_t p = L.pixelOffset;
    int64_t x = 0, y = 0;
    // Each step reads a count/value byte pair, and decoding ends once two bytes no longer remain.
    // An encoded run (n > 0) still moves x by the full n, but nothing past the row end is written.
    while (y < h && size - p >= 2) {
        const unsigned n = d[p], c = d[p + 1];
        p += 2;
        uint8_t* row = out + static_cast<size_t>(y) * outStride;
        if (n > 0) {
            const int64_t stop = std::min<int64_t>(x + n, w);
            if (rle8) {
                if (x < stop)
                    std::memset(row + x, static_cast<int>(c), static_cast<size_t>(stop - x));
            } else {
                for (int64_t i = 0; x + i < stop; ++i)
                    row[x + i] = static_cast<uint8_t>((i & 1) ? (c & 0x0F) : (c >> 4));
            }
            x += n;
        } else if (c == 0) {
            x = 0;
            ++y;
        } else if (c == 1) {
            break;
        } else if (c == 2) {
            if (size - p < 2)
                break;
            x += d[p];
            y += d[p + 1];
            p += 2;
        } else {
            // An absolute run of c pixels takes c bytes in RLE8, or (c + 1) / 2 bytes in RLE4.
            const size_t bytes = rle8 ? c : (c + 1) / 2;
            const size_t avail = std::min(bytes, size - p);
            for (unsigned i = 0; i < c; ++i, ++x) {
                const size_t at = rle8 ? i : i / 2;
                if (at >= avail)
                    break;
                if (x < w)
                    row[x] = rle8 ? d[p + at] : static_cast<uint8_t>((i & 1) ? (d[p + at] & 0x0F) : (d[p + at] >> 4));
            }
            // A run cut short by the end of the data ends decoding.
            if (avail < bytes)
                break;
            // Absolute runs are padded to a 16-bit boundary.
            p += std::min(bytes + (bytes & 1), size - p);
        }
    }
}

}  // namespace

// Reads the header only. The alpha field is set only by DecodeMasked, so it is not reported here.
bool ReadBmpInfo(const uint8_t* data, size_t size, BmpInfo& info, std::string* reason)
{
    Layout L;
    if (!ParseLayout(data, size, L, reason))
        return false;
    info = L.info;
    return true;
}

// The result is a 40-byte info header, a full 2^bits table of 4-byte entries for indexed depths,
// and bottom-up rows. assign zero-fills it, so missing table entries, each entry's fourth byte and
// pixels RLE never reaches are 0.
bool DecodeBmp(const uint8_t* data, size_t size, std::vector<uint8_t>& packedDib, std::string* reason, BmpInfo* info)
{
    Layout L;
    if (!ParseLayout(data, size, L, reason))
        return false;
    const int w = L.info.width, h = L.info.height, bits = L.info.bitCount;
    const bool rle = L.info.compression == kRle8 || L.info.compression == kRle4;
    // Indexed files keep their depth except RLE, which becomes 8 bits while keeping a 2^bits table
    // (RLE4 gives 8-bit pixels with 16 entries). 16- and 32-bit files become 24-bit.
    const int outBits = bits <= 8 ? (rle ? 8 : bits) : 24;
    const uint32_t outEntries = bits <= 8 ? (1u << bits) : 0;
    const int outStride = DibStride(w, outBits);
    const size_t table = static_cast<size_t>(outEntries) * 4;
    const size_t total = kInfoHeaderSize + table + static_cast<size_t>(outStride) * h;
    try {
        packedDib.assign(total, 0);
    } catch (const std::bad_alloc&) {
        return Fail(reason, "out of memory");
    }
    uint8_t* o = packedDib.data();
    WriteInfoHeader(o, w, h, outBits, static_cast<uint32_t>(static_cast<size_t>(outStride) * h), outEntries);
    for (uint32_t i = 0; i < L.paletteEntries; ++i)
        std::memcpy(o + kInfoHeaderSize + 4 * i, data + L.paletteStart + static_cast<size_t>(i) * L.entrySize, 3);
    uint8_t* pixels = o + kInfoHeaderSize + table;

    BmpInfo decoded = L.info;
    if (rle) {
        DecodeRle(data, size, L, pixels, outStride);
    } else if (bits <= 8 || bits == 24) {
        for (int y = 0; y < h; ++y) {
            const int src = L.info.topDown ? h - 1 - y : y;
            std::memcpy(pixels + static_cast<size_t>(y) * outStride,
                        data + L.pixelOffset + static_cast<size_t>(src) * outStride, static_cast<size_t>(outStride));
        }
    } else {
        DecodeMasked(data, L, pixels, outStride, decoded);
    }
    if (info)
        *info = decoded;
    return true;
}

namespace {

// The plain 24-bit case skips the packed DIB and its extra copy. Every other kind goes through
// DecodeBmp. grey is 1 only for 1-bit files.
int DecodeBmpInto(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason, BmpInfo* info)
{
    // Checked before anything is parsed: a file this long cannot be a page.
    if (size > kMaxBmpFileSize)
        return Fail(reason, "too large");
    Layout L;
    if (!ParseLayout(data, size, L, reason))
        return 0;
    CDibImage decoded;
    BmpInfo decodedInfo = L.info;
    if (L.info.bitCount == 24 && L.info.compression != kRle8 && L.info.compression != kRle4) {
        // The common scan: rows go from the file's bytes straight into the page.
        if (!decoded.Create(L.info.width, L.info.height))
            return Fail(reason, "out of memory");
        const int h = L.info.height;
        const size_t stride = static_cast<size_t>(decoded.Stride());
        for (int y = 0; y < h; ++y) {
            // Page row 0 is the bottom row, so a top-down file is read from its last row.
            const int src = L.info.topDown ? h - 1 - y : y;
            std::memcpy(decoded.Row(y), data + L.pixelOffset + static_cast<size_t>(src) * stride, stride);
        }
    } else {
        std::vector<uint8_t> dib;
        if (!DecodeBmp(data, size, dib, reason, &decodedInfo))
            return 0;
        if (!decoded.FromPackedDib(dib.data(), dib.size()))
            return Fail(reason, "out of memory");
    }
    page = std::move(decoded);
    grey = decodedInfo.bitCount == 1 ? 1 : 0;
    if (info)
        *info = decodedInfo;
    return 1;
}

}  // namespace

int DecodeBmpPage(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    return DecodeBmpInto(data, size, page, grey, reason, nullptr);
}

// UseFileBytes hands the file's bytes to DecodeBmpInto; the grey result is not passed back to the
// caller.
int LoadBmp(CDibImage& page, const std::string& path, BmpInfo* info, std::string* reason)
{
    int grey = 0;
    return UseFileBytes(
        path, [&](const uint8_t* data, size_t size) { return DecodeBmpInto(data, size, page, grey, reason, info); },
        reason);
}

// Accepts only a 40-byte info header. For uncompressed data it computes the image size and stores
// it into the caller's block at offset 20, while RLE blocks keep their stored size. For example,
// width 3, 24 bits and height -2 give (72+31)/32*4 = 12 bytes per row, 24 in all.
int WriteBmpFile(const std::string& path, uint8_t* dib, size_t size, std::string* reason)
{
    if (!dib || size < kInfoHeaderSize || ReadLe32(dib) != kInfoHeaderSize)
        return Fail(reason, "not a 40-byte header");
    const int64_t w = static_cast<int32_t>(ReadLe32(dib + 4));
    const int64_t h = static_cast<int32_t>(ReadLe32(dib + 8));
    const int64_t bits = ReadLe16(dib + 14);
    const uint32_t comp = ReadLe32(dib + 16);
    uint64_t imageSize;
    if (comp == kRle8 || comp == kRle4) {
        imageSize = ReadLe32(dib + 20);
    } else {
        if (w <= 0 || h == 0 || bits == 0 || bits > 32)
            return Fail(reason, "bad header");
        imageSize = static_cast<uint64_t>((w * bits + 31) / 32 * 4) * static_cast<uint64_t>(h < 0 ? -h : h);
        if (imageSize > UINT32_MAX)
            return Fail(reason, "too large");
        WriteLe32(dib + 20, static_cast<uint32_t>(imageSize));
    }
    const uint64_t palette = DibPaletteSize(dib);
    const uint64_t body = kInfoHeaderSize + palette + imageSize;
    // Never write bytes from beyond the block.
    if (body > size || 14 + body > UINT32_MAX)
        return Fail(reason, "block too small");

    // The reserved bytes of the file header stay zero. bfOffBits points past both headers and the
    // palette.
    uint8_t fileHeader[14] = {'B', 'M'};
    WriteLe32(fileHeader + 2, static_cast<uint32_t>(14 + body));
    WriteLe32(fileHeader + 10, static_cast<uint32_t>(14 + kInfoHeaderSize + palette));
    SafeFileWriter out;
    if (!out.Open(path, reason))
        return 0;
    // The temporary file is left uncommitted on failure, so path is replaced only by a complete
    // file.
    if (!out.Write(fileHeader, sizeof fileHeader) || !out.Write(dib, static_cast<size_t>(body))) {
        Fail(reason, "write failed");
        return 0;
    }
    return out.Commit(reason) ? 1 : 0;
}

// The stride must match StrideFor exactly and the pixels must fill height rows. Indexed images
// need a palette of 1 to 2^bits entries, which then goes through ToPackedDib and the block writer.
int WriteBmpFile(const std::string& path, const KitImage& image, std::string* reason)
{
    const bool bitsOk = image.bitCount == 1 || image.bitCount == 4 || image.bitCount == 8 || image.bitCount == 24;
    if (!bitsOk || image.width <= 0 || image.height <= 0 ||
        image.stride != KitImage::StrideFor(image.width, image.bitCount) ||
        image.pixels.size() != static_cast<size_t>(image.stride) * image.height ||
        (image.bitCount <= 8 && (image.palette.empty() || image.palette.size() > (size_t{1} << image.bitCount))))
        return Fail(reason, "bad image");
    std::vector<uint8_t> dib;
    try {
        dib = image.ToPackedDib();
    } catch (const std::bad_alloc&) {
        return Fail(reason, "out of memory");
    }
    return WriteBmpFile(path, dib.data(), dib.size(), reason);
}

// Writes the page's own block, whose image-size field WriteBmpFile may overwrite.
int SaveBmp(CDibImage& page, const std::string& path, std::string* reason)
{
    if (!page.HasBlock())
        return Fail(reason, "empty page");
    return WriteBmpFile(path, page.Block(), page.BlockSize(), reason);
}

// Header only: the height is already positive, as ParseLayout negates top-down heights.
int MeasureBmpBuffer(const uint8_t* data, size_t size, int& width, int& height)
{
    BmpInfo info;
    if (!ReadBmpInfo(data, size, info) || info.width <= 0 || info.height <= 0)
        return 0;
    width = info.width;
    height = info.height;
    return 1;
}

}  // namespace tintora
