#pragma once

// Archives for tests, made in memory: with libarchive's writers (ZIP, 7z,
// tar; encrypted ZIP) and, for what no honest writer makes (lying sizes,
// hostile names, overlapping entries, bombs), byte by byte.

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tintora::test {

using Bytes = std::vector<uint8_t>;

struct MadeEntry {
    std::string name;
    Bytes data;
    int64_t mtime = 1600000000;
    bool directory = false;
};

// libarchive converts names through the thread's charset: UTF-8 while one lives.
class Utf8Names {
public:
    Utf8Names()
    {
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (utf8)
            previous_ = uselocale(utf8);
    }
    ~Utf8Names()
    {
        if (previous_)
            uselocale(previous_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t previous_ = locale_t(0);
};

// libarchive format names: "zip", "7zip", "ustar", "pax", "gnutar".
// `options` as archive_write_set_options takes them ("zip:compression=store",
// "zip:encryption=zipcrypt", "7zip:compression=lzma2").
inline Bytes MakeArchive(const char* format, const std::vector<MadeEntry>& entries, const char* options = nullptr,
                         const char* passphrase = nullptr)
{
    Utf8Names utf8;
    size_t capacity = 1 << 20;
    for (const MadeEntry& e : entries)
        capacity += e.data.size() + e.name.size() + 1024;
    Bytes out(capacity);
    size_t used = 0;
    archive* a = archive_write_new();
    if (archive_write_set_format_by_name(a, format) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    if (options && archive_write_set_options(a, options) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    if (passphrase)
        archive_write_set_passphrase(a, passphrase);
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    for (const MadeEntry& m : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_copy_pathname(e, m.name.c_str());
        archive_entry_set_filetype(e, m.directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, m.directory ? 0755 : 0644);
        archive_entry_set_size(e, m.directory ? 0 : int64_t(m.data.size()));
        archive_entry_set_mtime(e, m.mtime, 0);
        if (archive_write_header(a, e) != ARCHIVE_OK)
            throw std::runtime_error(std::string("header: ") + archive_error_string(a));
        if (!m.directory && !m.data.empty() &&
            archive_write_data(a, m.data.data(), m.data.size()) != la_ssize_t(m.data.size()))
            throw std::runtime_error(std::string("data: ") + archive_error_string(a));
        archive_entry_free(e);
    }
    if (archive_write_close(a) != ARCHIVE_OK)
        throw std::runtime_error(std::string("close: ") + archive_error_string(a));
    archive_write_free(a);
    out.resize(used);
    return out;
}

// "p7.jpg" from ("p", 7, ".jpg"); built by printf, since GCC 12 warns
// wrongly about `"p" + std::to_string(i) + ".jpg"` (-Wrestrict).
inline std::string NumberedName(const char* prefix, long long number, const char* suffix)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s%lld%s", prefix, number, suffix);
    return text;
}

// Bytes that differ from page to page, `size` long.
inline Bytes PatternBytes(size_t size, uint32_t seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = uint8_t(seed >> 24);
    }
    return b;
}

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- ZIP byte by byte ----

inline void PutLe(Bytes& b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Raw deflate (no zlib header), as ZIP method 8 holds it.
inline Bytes Deflate(const Bytes& plain)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, uLong(plain.size())) + 16);
    z.next_in = const_cast<Bytef*>(plain.data());
    z.avail_in = uInt(plain.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A raw deflate stream of `mebibytes` MiB of zeros, about 1 KiB per MiB: one
// fully flushed block repeated (each stands alone), then an empty final block.
inline Bytes DeflatedZeros(uint64_t mebibytes)
{
    const Bytes zeros(1 << 20, 0);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    Bytes block(1 << 16);
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = uInt(zeros.size());
    z.next_out = block.data();
    z.avail_out = uInt(block.size());
    deflate(&z, Z_FULL_FLUSH);
    block.resize(block.size() - z.avail_out);
    deflateEnd(&z);
    Bytes out;
    out.reserve(size_t(block.size() * mebibytes + 8));
    for (uint64_t i = 0; i < mebibytes; ++i)
        out.insert(out.end(), block.begin(), block.end());
    out.push_back(0x03);  // final fixed-Huffman block holding only its end code
    out.push_back(0x00);
    return out;
}

struct RawZipEntry {
    std::string name;
    Bytes data;  // as stored (already deflated for method 8)
    uint16_t method = 0;
    uint64_t size = UINT64_MAX;  // declared uncompressed size; default data.size()
    uint32_t crc = 0;            // default: CRC of data (right for stored entries)
    uint16_t flags = 0;          // general purpose bits (bit 11: UTF-8 name)
    int sameDataAs = -1;         // point at an earlier entry's local header
    bool zip64 = false;          // sizes in a ZIP64 field
    Bytes centralExtra;          // more extra fields in the central directory
};

// Local headers, data, central directory and end record. `cutAt` keeps only
// that many leading bytes (a download cut short).
inline Bytes RawZip(const std::vector<RawZipEntry>& entries, size_t cutAt = SIZE_MAX)
{
    Bytes out;
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> crcs;
    for (const RawZipEntry& e : entries) {
        const uint64_t size = e.size == UINT64_MAX ? e.data.size() : e.size;
        const uint32_t crc = e.crc ? e.crc : uint32_t(crc32(0, e.data.data(), uInt(e.data.size())));
        crcs.push_back(crc);
        if (e.sameDataAs >= 0) {
            offsets.push_back(offsets[size_t(e.sameDataAs)]);
            continue;
        }
        offsets.push_back(out.size());
        PutLe(out, 0x04034b50, 4);
        PutLe(out, e.zip64 ? 45 : 20, 2);
        PutLe(out, e.flags, 2);
        PutLe(out, e.method, 2);
        PutLe(out, 0, 2);
        PutLe(out, 0x5021, 2);  // 2020-01-01
        PutLe(out, crc, 4);
        PutLe(out, e.zip64 ? 0xFFFFFFFFu : e.data.size(), 4);
        PutLe(out, e.zip64 ? 0xFFFFFFFFu : size, 4);
        PutLe(out, e.name.size(), 2);
        PutLe(out, e.zip64 ? 20 : 0, 2);
        out.insert(out.end(), e.name.begin(), e.name.end());
        if (e.zip64) {
            PutLe(out, 1, 2);
            PutLe(out, 16, 2);
            PutLe(out, size, 8);
            PutLe(out, e.data.size(), 8);
        }
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    const uint64_t dirStart = out.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const RawZipEntry& e = entries[i];
        const RawZipEntry& d = e.sameDataAs >= 0 ? entries[size_t(e.sameDataAs)] : e;
        const uint64_t size = d.size == UINT64_MAX ? d.data.size() : d.size;
        PutLe(out, 0x02014b50, 4);
        PutLe(out, 0x031E, 2);  // made on Unix
        PutLe(out, e.zip64 ? 45 : 20, 2);
        PutLe(out, e.flags, 2);
        PutLe(out, d.method, 2);
        PutLe(out, 0, 2);
        PutLe(out, 0x5021, 2);
        PutLe(out, crcs[i], 4);
        PutLe(out, e.zip64 ? 0xFFFFFFFFu : d.data.size(), 4);
        PutLe(out, e.zip64 ? 0xFFFFFFFFu : size, 4);
        PutLe(out, e.name.size(), 2);
        PutLe(out, (e.zip64 ? 20 : 0) + e.centralExtra.size(), 2);
        PutLe(out, 0, 2);
        PutLe(out, 0, 2);
        PutLe(out, 0, 2);
        PutLe(out, uint64_t(0100644) << 16, 4);
        PutLe(out, offsets[i], 4);
        out.insert(out.end(), e.name.begin(), e.name.end());
        if (e.zip64) {
            PutLe(out, 1, 2);
            PutLe(out, 16, 2);
            PutLe(out, size, 8);
            PutLe(out, d.data.size(), 8);
        }
        out.insert(out.end(), e.centralExtra.begin(), e.centralExtra.end());
    }
    const uint64_t dirSize = out.size() - dirStart;
    PutLe(out, 0x06054b50, 4);
    PutLe(out, 0, 4);
    PutLe(out, entries.size() & 0xFFFF, 2);
    PutLe(out, entries.size() & 0xFFFF, 2);
    PutLe(out, dirSize, 4);
    PutLe(out, dirStart, 4);
    PutLe(out, 0, 2);
    if (cutAt < out.size())
        out.resize(cutAt);
    return out;
}

inline RawZipEntry Stored(std::string name, Bytes data)
{
    RawZipEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

inline RawZipEntry Deflated(std::string name, const Bytes& plain)
{
    RawZipEntry e;
    e.name = std::move(name);
    e.data = Deflate(plain);
    e.method = 8;
    e.size = plain.size();
    e.crc = uint32_t(crc32(0, plain.data(), uInt(plain.size())));
    return e;
}

// ---- RAR 4 byte by byte (stored entries only: no RAR compressor exists here) ----

struct RawRarEntry {
    std::string name;
    Bytes data;
    uint16_t flags = 0;  // file header flags besides the long-block bit (0x04: encrypted)
};

// Marker, main header (with `mainFlags`: 0x80 encrypted names, 0x08 solid),
// one stored file header and its data per entry, end block.
inline Bytes RawRar4(const std::vector<RawRarEntry>& entries, uint16_t mainFlags = 0)
{
    const auto block = [](Bytes& out, uint8_t type, uint16_t flags, const Bytes& body) {
        Bytes head;
        head.push_back(type);
        PutLe(head, flags, 2);
        PutLe(head, 7 + body.size(), 2);
        head.insert(head.end(), body.begin(), body.end());
        const uint32_t crc = uint32_t(crc32(0, head.data(), uInt(head.size())));
        PutLe(out, crc & 0xFFFF, 2);
        out.insert(out.end(), head.begin(), head.end());
    };
    Bytes out = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x00};
    block(out, 0x73, mainFlags, Bytes(6, 0));
    for (const RawRarEntry& e : entries) {
        Bytes body;
        PutLe(body, e.data.size(), 4);                                 // packed size
        PutLe(body, e.data.size(), 4);                                 // unpacked size
        body.push_back(3);                                             // made on Unix
        PutLe(body, crc32(0, e.data.data(), uInt(e.data.size())), 4);  // data CRC
        PutLe(body, 0x50210000, 4);                                    // 2020-01-01 00:00
        body.push_back(20);                                            // version to extract
        body.push_back(0x30);                                          // stored
        PutLe(body, e.name.size(), 2);
        PutLe(body, 0100644, 4);
        body.insert(body.end(), e.name.begin(), e.name.end());
        block(out, 0x74, uint16_t(0x8000 | e.flags), body);
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    block(out, 0x7B, 0x4000, Bytes());
    return out;
}

// ---- RAR 5 byte by byte (stored entries) ----

inline void PutVint(Bytes& b, uint64_t v)
{
    do {
        uint8_t c = uint8_t(v & 0x7F);
        v >>= 7;
        if (v)
            c |= 0x80;
        b.push_back(c);
    } while (v);
}

struct RawRar5Entry {
    std::string name;
    Bytes data;
    bool encrypted = false;  // an encryption record in the extra area
};

// Signature, main header (marked solid when asked), a stored file header and
// its data per entry, end header.
inline Bytes RawRar5(const std::vector<RawRar5Entry>& entries, bool solid)
{
    const auto block = [](Bytes& out, const Bytes& header) {
        Bytes sized;
        PutVint(sized, header.size());
        sized.insert(sized.end(), header.begin(), header.end());
        PutLe(out, crc32(0, sized.data(), uInt(sized.size())), 4);
        out.insert(out.end(), sized.begin(), sized.end());
    };
    Bytes out = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x01, 0x00};
    Bytes main;
    PutVint(main, 1);              // main archive header
    PutVint(main, 0);              // no extra, no data
    PutVint(main, solid ? 4 : 0);  // archive flags
    block(out, main);
    for (const RawRar5Entry& e : entries) {
        Bytes extra;
        if (e.encrypted) {
            Bytes record;
            PutVint(record, 1);  // encryption
            record.insert(record.end(), 40, 0);
            PutVint(extra, record.size());
            extra.insert(extra.end(), record.begin(), record.end());
        }
        Bytes h;
        PutVint(h, 2);                      // file header
        PutVint(h, extra.empty() ? 2 : 3);  // data area (and extra area)
        if (!extra.empty())
            PutVint(h, extra.size());
        PutVint(h, e.data.size());  // data size
        PutVint(h, 2 | 4);          // time and CRC present
        PutVint(h, e.data.size());  // unpacked size
        PutVint(h, 0100644);        // attributes: a regular file's mode
        PutLe(h, 1600000000, 4);    // time
        PutLe(h, crc32(0, e.data.data(), uInt(e.data.size())), 4);
        PutVint(h, 0);  // version 0, stored (no solid bit: stored data has no window to go on from)
        PutVint(h, 1);  // Unix
        PutVint(h, e.name.size());
        h.insert(h.end(), e.name.begin(), e.name.end());
        h.insert(h.end(), extra.begin(), extra.end());
        block(out, h);
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    Bytes end;
    PutVint(end, 5);
    PutVint(end, 0);
    PutVint(end, 0);  // end of archive flags
    block(out, end);
    return out;
}

}  // namespace tintora::test
