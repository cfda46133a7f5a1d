#pragma once

// Small files that declare a huge page, one per format and header: above the
// page limit ("too large"), or at the limit with almost none of the data the
// page needs (unreadable). Shared by the bomb test and bench/bombs.sh, which
// writes them with `tintora_page_tool bombs DIR`.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bmp_builder.h"

namespace tintora::test {

enum class BombOutcome {
    TooLarge,    // refused with the reason "too large"
    Unreadable,  // refused with some other reason
    Reads,       // a page that is read (the bomb part of the file is never looked at)
};

// Files at the size limit that are read as whole pages, by the format or by
// the readers' rules for damaged files, though they hold almost no data: their
// cost is the page's. Timed by bench/bombs.sh, never judged against the budget.

struct Bomb {
    const char* name;  // file name, with the extension that picks the reader
    BombOutcome outcome;
    std::vector<uint8_t> bytes;
};

namespace bomb {

using Bytes = std::vector<uint8_t>;

inline void Be16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
inline void Be32(Bytes& b, uint32_t v)
{
    Be16(b, v >> 16);
    Be16(b, v & 0xFFFF);
}
inline void Le16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Le32(Bytes& b, uint32_t v)
{
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}
inline void Append(Bytes& b, std::initializer_list<uint8_t> more)
{
    b.insert(b.end(), more);
}
inline void Append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}
inline void Text(Bytes& b, const char* s)
{
    while (*s)
        b.push_back(static_cast<uint8_t>(*s++));
}

// ---- BMP ----

inline Bytes Bmp(uint32_t headerSize, int32_t w, int32_t h, uint16_t bits, uint32_t compression, Bytes pixels)
{
    BmpSpec s;
    s.headerSize = headerSize;
    s.width = w;
    s.height = h;
    s.bits = bits;
    s.compression = compression;
    if (bits <= 8)
        s.palette.assign(size_t{1} << bits, 0x808080);
    s.pixels = std::move(pixels);
    return BuildBmp(s);
}

// ---- JPEG: one flat quantisation table, one-code Huffman tables ----

inline Bytes JpegHeaders(bool progressive, uint32_t w, uint32_t h)
{
    Bytes b = {0xFF, 0xD8};
    Append(b, {0xFF, 0xDB, 0x00, 0x43, 0x00});  // DQT 0: all ones
    b.insert(b.end(), 64, 1);
    Append(b, {0xFF, static_cast<uint8_t>(progressive ? 0xC2 : 0xC0), 0x00, 0x11, 0x08});
    Be16(b, h);
    Be16(b, w);
    b.push_back(3);
    for (uint8_t c = 1; c <= 3; ++c)
        Append(b, {c, 0x11, 0x00});
    // DC table 0 and AC table 0, each a single one-bit code for symbol 0 (no
    // difference / end of block): a flat page costs two bits a block.
    for (uint8_t tableClass : {0x00, 0x10}) {
        Append(b, {0xFF, 0xC4, 0x00, 0x14, tableClass, 1});
        b.insert(b.end(), 15, 0);
        b.push_back(0);
    }
    // The first scan: all components, DC only when progressive.
    Append(b, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00,
               static_cast<uint8_t>(progressive ? 0x00 : 0x3F), 0x00});
    return b;
}

// The headers and then the end of the image: a scan without any data.
inline Bytes JpegWithoutData(bool progressive, uint32_t w, uint32_t h)
{
    Bytes b = JpegHeaders(progressive, w, h);
    Append(b, {0xFF, 0xD9});
    return b;
}

// A UFO file is a JPEG stream whose first ten bytes are scrambled.
inline Bytes Ufo(uint32_t w, uint32_t h)
{
    Bytes b = JpegWithoutData(false, w, h);
    for (int i = 0; i < 10; ++i)
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(0x55 + 7 * i);
    return b;
}

// ---- PNG ----

inline uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline void PngChunk(Bytes& b, const char* type, const Bytes& data)
{
    Be32(b, static_cast<uint32_t>(data.size()));
    const size_t start = b.size();
    Text(b, type);
    Append(b, data);
    const uint32_t crc = Crc32(b.data() + start, b.size() - start);
    Be32(b, crc);
}

// 8-bit RGB; `idat` is the (cut) zlib stream.
inline Bytes Png(uint32_t w, uint32_t h, const Bytes& idat)
{
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    Be32(ihdr, w);
    Be32(ihdr, h);
    Append(ihdr, {8, 2, 0, 0, 0});
    PngChunk(b, "IHDR", ihdr);
    PngChunk(b, "IDAT", idat);
    PngChunk(b, "IEND", {});
    return b;
}

// ---- TIFF: little-endian, one directory per page, values of up to four bytes inline ----

struct TiffEntry {
    uint16_t tag;
    uint16_t type;  // 3 SHORT, 4 LONG
    std::vector<uint32_t> values;
};

// Appends a directory at the (even) end of `b` and links it from `linkAt`;
// returns where its own next-directory link lies.
inline size_t TiffDirectory(Bytes& b, size_t linkAt, std::vector<TiffEntry> entries)
{
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::vector<uint32_t> arrays(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const TiffEntry& e = entries[i];
        const size_t unit = e.type == 3 ? 2 : 4;
        if (e.values.size() * unit <= 4)
            continue;
        if (b.size() % 2)
            b.push_back(0);
        arrays[i] = static_cast<uint32_t>(b.size());
        for (uint32_t v : e.values)
            unit == 2 ? Le16(b, v) : Le32(b, v);
    }
    if (b.size() % 2)
        b.push_back(0);
    put32(linkAt, static_cast<uint32_t>(b.size()));
    Le16(b, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const TiffEntry& e = entries[i];
        Le16(b, e.tag);
        Le16(b, e.type);
        Le32(b, static_cast<uint32_t>(e.values.size()));
        if (arrays[i]) {
            Le32(b, arrays[i]);
        } else if (e.type == 3) {
            Le16(b, e.values.empty() ? 0 : e.values[0]);
            Le16(b, e.values.size() > 1 ? e.values[1] : 0);
        } else {
            Le32(b, e.values.empty() ? 0 : e.values[0]);
        }
    }
    const size_t link = b.size();
    Le32(b, 0);
    return link;
}

// The tags of an 8-bit RGB page (sorted, as the directory wants them), with
// strips (rowsPerStrip > 0) or tiles of `tile` pixels a side.
inline std::vector<TiffEntry> TiffPage(uint32_t w, uint32_t h, uint16_t compression, uint32_t rowsPerStrip,
                                       uint32_t tile, const std::vector<uint32_t>& offsets,
                                       const std::vector<uint32_t>& counts)
{
    std::vector<TiffEntry> e = {
        {256, 4, {w}}, {257, 4, {h}}, {258, 3, {8, 8, 8}}, {259, 3, {compression}}, {262, 3, {2}},
    };
    if (rowsPerStrip) {
        e.push_back({273, 4, offsets});
        e.push_back({277, 3, {3}});
        e.push_back({278, 4, {rowsPerStrip}});
        e.push_back({279, 4, counts});
    } else {
        e.push_back({277, 3, {3}});
        e.push_back({322, 4, {tile}});
        e.push_back({323, 4, {tile}});
        e.push_back({324, 4, offsets});
        e.push_back({325, 4, counts});
    }
    return e;
}

inline Bytes TiffHeader()
{
    return {'I', 'I', 42, 0, 0, 0, 0, 0};
}

// One page; strips or tiles all hold the same `data` bytes (placed once).
inline Bytes Tiff(uint32_t w, uint32_t h, uint16_t compression, uint32_t rowsPerStrip, uint32_t tile, const Bytes& data,
                  uint32_t declaredCount)
{
    Bytes b = TiffHeader();
    const auto at = static_cast<uint32_t>(b.size());
    // Sized first: g++ 12 at -O3 warns wrongly about inserting into an eight-byte vector.
    b.resize(at + data.size());
    std::copy(data.begin(), data.end(), b.begin() + at);
    const uint64_t parts = rowsPerStrip ? (uint64_t{h} + rowsPerStrip - 1) / rowsPerStrip
                                        : ((uint64_t{w} + tile - 1) / tile) * ((uint64_t{h} + tile - 1) / tile);
    TiffDirectory(b, 4,
                  TiffPage(w, h, compression, rowsPerStrip, tile, std::vector<uint32_t>(parts, at),
                           std::vector<uint32_t>(parts, declaredCount)));
    return b;
}

// A complete 1 x 1 page first, then a directory that declares a huge page.
inline Bytes TiffHugeSecondPage()
{
    Bytes b = TiffHeader();
    Append(b, {0x20, 0x40, 0x60});
    const size_t link = TiffDirectory(b, 4, TiffPage(1, 1, 1, 1, 0, {8}, {3}));
    TiffDirectory(b, link, TiffPage(70000, 70000, 1, 70000, 0, {8}, {3}));
    return b;
}

// ---- JPEG 2000: SIZ, COD, QCD for one 8-bit component, then one tile part ----

inline Bytes J2kMainHeader(uint32_t w, uint32_t h, uint32_t tile)
{
    Bytes b = {0xFF, 0x4F, 0xFF, 0x51, 0x00, 41, 0x00, 0x00};
    for (uint32_t v : {w, h, 0u, 0u, tile, tile, 0u, 0u})
        Be32(b, v);
    Append(b, {0x00, 0x01, 0x07, 0x01, 0x01});
    // COD: no precincts, LRCP, one layer, five levels, 64 x 64 code blocks, 5-3 wavelet.
    Append(b, {0xFF, 0x52, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x04, 0x04, 0x00, 0x01});
    // QCD: no quantisation, one exponent per sub-band.
    Append(b, {0xFF, 0x5C, 0x00, 0x13, 0x40});
    b.insert(b.end(), 16, 0x48);
    return b;
}

// One tile part (Psot 0: up to the end) whose data part is `data`.
inline Bytes J2k(uint32_t w, uint32_t h, uint32_t tile, const Bytes& data)
{
    Bytes b = J2kMainHeader(w, h, tile);
    Append(b, {0xFF, 0x90, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x93});
    Append(b, data);
    Append(b, {0xFF, 0xD9});
    return b;
}

inline void Box(Bytes& b, const char* type, const Bytes& body)
{
    Be32(b, static_cast<uint32_t>(8 + body.size()));
    Text(b, type);
    Append(b, body);
}

inline Bytes Jp2(uint32_t w, uint32_t h, const Bytes& codestream)
{
    Bytes b;
    Box(b, "jP  ", {0x0D, 0x0A, 0x87, 0x0A});
    Bytes ftyp;
    Text(ftyp, "jp2 ");
    Be32(ftyp, 0);
    Text(ftyp, "jp2 ");
    Box(b, "ftyp", ftyp);
    Bytes ihdr;
    Be32(ihdr, h);
    Be32(ihdr, w);
    Append(ihdr, {0x00, 0x01, 0x07, 0x07, 0x00, 0x00});
    Bytes colr = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11};  // enumerated, greyscale
    Bytes header;
    Box(header, "ihdr", ihdr);
    Box(header, "colr", colr);
    Box(b, "jp2h", header);
    Box(b, "jp2c", codestream);
    return b;
}

// ---- GIF: a two-colour global table, then one image descriptor ----

inline Bytes Gif(uint32_t screenW, uint32_t screenH, uint32_t w, uint32_t h, const Bytes& data)
{
    Bytes b;
    Text(b, "GIF89a");
    Le16(b, screenW);
    Le16(b, screenH);
    Append(b, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF});
    Append(b, {0x2C, 0x00, 0x00, 0x00, 0x00});
    Le16(b, w);
    Le16(b, h);
    Append(b, {0x00, 0x02});  // no local table; LZW minimum code size 2
    Append(b, data);
    Append(b, {0x00, 0x3B});
    return b;
}

// ---- metafiles ----

// Placeable WMF: the bounding box in units of `unitsPerInch`, then the
// metafile header and `records` (without the closing record unless given).
inline Bytes Wmf(int16_t right, int16_t bottom, uint16_t unitsPerInch, const Bytes& records)
{
    Bytes b;
    Le32(b, 0x9AC6CDD7);
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, static_cast<uint16_t>(right));
    Le16(b, static_cast<uint16_t>(bottom));
    Le16(b, unitsPerInch);
    Le32(b, 0);
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= static_cast<uint16_t>(b[i] | b[i + 1] << 8);
    Le16(b, sum);
    const auto words = static_cast<uint32_t>((18 + records.size()) / 2);
    Append(b, {0x01, 0x00, 0x09, 0x00, 0x00, 0x03});
    Le32(b, words);
    Le16(b, 0);
    Le32(b, 3);
    Le16(b, 0);
    Append(b, records);
    return b;
}

// EMF header alone: frame (0.01 mm) and bounds, no further record.
inline Bytes EmfHeaderOnly(int32_t frameRight, int32_t frameBottom, int32_t boundsRight, int32_t boundsBottom)
{
    Bytes b;
    Le32(b, 1);
    Le32(b, 108);
    for (int32_t v : {0, 0, boundsRight, boundsBottom, 0, 0, frameRight, frameBottom})
        Le32(b, static_cast<uint32_t>(v));
    Le32(b, 0x464D4520);
    Le32(b, 0x00010000);
    Le32(b, 108);  // bytes in the file
    Le32(b, 1);    // records
    Le16(b, 0);
    Le16(b, 0);
    Le32(b, 0);
    Le32(b, 0);
    Le32(b, 0);
    for (int32_t v : {1920, 1080, 508, 286})  // device in pixels and millimetres
        Le32(b, static_cast<uint32_t>(v));
    Le32(b, 0);
    Le32(b, 0);
    Le32(b, 0);
    Le32(b, 508000);
    Le32(b, 286000);
    return b;
}

// The same header, then the closing record: a blank picture.
inline Bytes EmfBlank(int32_t frameRight, int32_t frameBottom, int32_t boundsRight, int32_t boundsBottom)
{
    Bytes b = EmfHeaderOnly(frameRight, frameBottom, boundsRight, boundsBottom);
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u})  // EMR_EOF without a palette
        Le32(b, v);
    return b;
}

// ---- AVIF and HEIF: an ftyp box, one coded picture item and its properties ----

inline Bytes IsoBox(const char* type, const Bytes& body)
{
    Bytes b;
    Be32(b, static_cast<uint32_t>(8 + body.size()));
    Text(b, type);
    Append(b, body);
    return b;
}

// A full box: version 0, flags 0, then `body`.
inline Bytes IsoFullBox(const char* type, const Bytes& body)
{
    Bytes full = {0, 0, 0, 0};
    Append(full, body);
    return IsoBox(type, full);
}

// A still picture of w x h as the `ispe` property declares it, coded as `itemType`
// ("av01" or "hvc1") with `config` (its `av1C` or `hvcC` box) and `data` for its
// bytes in `mdat`.
inline Bytes HeifStill(const char* brand, const char* itemType, const Bytes& config, uint32_t w, uint32_t h,
                       const Bytes& data)
{
    Bytes ftypBody;
    Text(ftypBody, brand);
    Be32(ftypBody, 0);
    Text(ftypBody, brand);
    Text(ftypBody, "mif1");
    Text(ftypBody, "miaf");
    const Bytes ftyp = IsoBox("ftyp", ftypBody);

    Bytes hdlr = {0, 0, 0, 0};
    Text(hdlr, "pict");
    Append(hdlr, Bytes(13, 0));  // reserved words and an empty name
    Bytes pitm;
    Be16(pitm, 1);
    Bytes infe;
    Be16(infe, 1);
    Be16(infe, 0);
    Text(infe, itemType);
    infe.push_back(0);
    Bytes infeBox = IsoBox("infe", [&] {
        Bytes v2 = {2, 0, 0, 0};
        Append(v2, infe);
        return v2;
    }());
    Bytes iinf;
    Be16(iinf, 1);
    Append(iinf, infeBox);
    Bytes ispe;
    Be32(ispe, w);
    Be32(ispe, h);
    Bytes ipco = IsoFullBox("ispe", ispe);
    Append(ipco, config);
    Append(ipco, IsoFullBox("pixi", {3, 8, 8, 8}));
    Bytes ipma;
    Be32(ipma, 1);
    Be16(ipma, 1);
    Append(ipma, {3, 0x81, 0x82, 0x03});
    Bytes iprp = IsoBox("ipco", ipco);
    Append(iprp, IsoFullBox("ipma", ipma));

    // iloc: four-byte offsets and lengths, one item of one extent; the offset is
    // filled in once the boxes before `mdat` are laid out.
    auto iloc = [&](uint32_t offset) {
        Bytes b = {0x44, 0x00};
        Be16(b, 1);
        Be16(b, 1);
        Be16(b, 0);
        Be16(b, 1);
        Be32(b, offset);
        Be32(b, static_cast<uint32_t>(data.size()));
        return IsoFullBox("iloc", b);
    };
    auto meta = [&](uint32_t offset) {
        Bytes body = IsoFullBox("hdlr", hdlr);
        Append(body, IsoFullBox("pitm", pitm));
        Append(body, iloc(offset));
        Append(body, IsoFullBox("iinf", iinf));
        Append(body, IsoBox("iprp", iprp));
        return IsoFullBox("meta", body);
    };
    const uint32_t offset = static_cast<uint32_t>(ftyp.size() + meta(0).size() + 8);
    Bytes file = ftyp;
    Append(file, meta(offset));
    Append(file, IsoBox("mdat", data));
    return file;
}

// An AV1 picture (4:2:0, 8 bits) whose data is `data`.
inline Bytes Avif(uint32_t w, uint32_t h, const Bytes& data = Bytes(16, 0))
{
    return HeifStill("avif", "av01", IsoBox("av1C", {0x81, 0x00, 0x0C, 0x00}), w, h, data);
}

// An HEVC sequence parameter set NAL unit declaring codedW x codedH (4:2:0,
// one layer, the profile and level fields zero), cut after the size: enough
// for a reader that looks at the size first.
inline Bytes HevcSps(uint32_t codedW, uint32_t codedH)
{
    std::vector<int> bits;
    auto put = [&bits](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            bits.push_back(static_cast<int>((v >> i) & 1));
    };
    auto golomb = [&put](uint32_t v) {
        const uint64_t x = uint64_t{v} + 1;
        int n = 0;
        while ((x >> n) > 1)
            ++n;
        put(0, n);
        put(static_cast<uint32_t>(x), n + 1);
    };
    put(0, 4);   // sps_video_parameter_set_id
    put(0, 3);   // sps_max_sub_layers_minus1
    put(1, 1);   // sps_temporal_id_nesting_flag
    put(0, 32);  // profile_tier_level: 96 bits
    put(0, 32);
    put(0, 32);
    golomb(0);       // sps_seq_parameter_set_id
    golomb(1);       // chroma_format_idc: 4:2:0
    golomb(codedW);  // pic_width_in_luma_samples
    golomb(codedH);  // pic_height_in_luma_samples
    put(1, 1);       // stop bit
    while (bits.size() % 8)
        bits.push_back(0);
    Bytes rbsp;
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t k = 0; k < 8; ++k)
            byte = static_cast<uint8_t>(byte << 1 | bits[i + k]);
        rbsp.push_back(byte);
    }
    Bytes nal = {0x42, 0x01};  // NAL unit type 33
    int zeros = 0;
    for (uint8_t b : rbsp) {
        if (zeros >= 2 && b <= 3) {  // emulation prevention
            nal.push_back(3);
            zeros = 0;
        }
        nal.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return nal;
}

// An HEVC picture (Main, 4:2:0) whose data is `data`, its `hvcC` without
// parameter sets or, with codedW above 0, with a sequence parameter set
// declaring codedW x codedH.
inline Bytes Heic(uint32_t w, uint32_t h, const Bytes& data = Bytes(16, 0), uint32_t codedW = 0, uint32_t codedH = 0)
{
    Bytes hvcc = {1, 0x01, 0x60, 0, 0, 0, 0x90, 0, 0, 0, 0, 0, 0x5A, 0xF0, 0x00, 0xFC, 0xFD, 0xF8, 0xF8, 0, 0, 0x0F};
    if (codedW == 0) {
        hvcc.push_back(0);
    } else {
        const Bytes sps = HevcSps(codedW, codedH);
        Append(hvcc, {1, 0x80 | 33, 0, 1});
        Be16(hvcc, static_cast<uint32_t>(sps.size()));
        Append(hvcc, sps);
    }
    return HeifStill("heic", "hvc1", IsoBox("hvcC", hvcc), w, h, data);
}

// `file` with every `ispe` property declaring w x h instead.
inline Bytes WithIspe(Bytes file, uint32_t w, uint32_t h)
{
    for (size_t i = 4; i + 16 <= file.size(); ++i)
        if (file[i] == 'i' && file[i + 1] == 's' && file[i + 2] == 'p' && file[i + 3] == 'e')
            for (int k = 0; k < 4; ++k) {
                file[i + 8 + k] = static_cast<uint8_t>(w >> (24 - 8 * k));
                file[i + 12 + k] = static_cast<uint8_t>(h >> (24 - 8 * k));
            }
    return file;
}

// ---- WebP ----

inline Bytes Riff(const Bytes& chunks)
{
    Bytes b;
    Text(b, "RIFF");
    Le32(b, static_cast<uint32_t>(4 + chunks.size()));
    Text(b, "WEBP");
    Append(b, chunks);
    return b;
}

inline void WebpChunk(Bytes& b, const char* type, const Bytes& body, uint32_t declared = 0)
{
    Text(b, type);
    Le32(b, declared ? declared : static_cast<uint32_t>(body.size()));
    Append(b, body);
    if (body.size() % 2)
        b.push_back(0);
}

// Lossy key frame header with an eight-byte first partition, then nothing.
inline Bytes Vp8Frame(uint32_t w, uint32_t h)
{
    const uint32_t firstPartition = 8;
    const uint32_t tag = (firstPartition << 5) | (1u << 4);  // key frame, version 0, shown
    Bytes b = {
        static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag >> 16), 0x9D, 0x01, 0x2A};
    Le16(b, w);
    Le16(b, h);
    b.insert(b.end(), firstPartition, 0);
    return b;
}

// Lossless header (14-bit sizes minus one) and a few bytes of the image stream.
inline Bytes Vp8lFrame(uint32_t w, uint32_t h, bool alpha = false)
{
    const uint32_t bits = (w - 1) | ((h - 1) << 14);
    Bytes b = {0x2F};
    Le32(b, bits);
    b.back() &= 0x0F;  // version 0
    if (alpha)
        b.back() |= 0x10;  // the alpha hint
    Append(b, {0x00, 0x00, 0x00});
    return b;
}

inline Bytes WebpVp8(uint32_t w, uint32_t h)
{
    Bytes c;
    WebpChunk(c, "VP8 ", Vp8Frame(w, h));
    return Riff(c);
}

inline Bytes WebpVp8l(uint32_t w, uint32_t h)
{
    Bytes c;
    WebpChunk(c, "VP8L", Vp8lFrame(w, h));
    return Riff(c);
}

// A bare JPEG XL codestream: the signature, the size header (both sides in
// 30-bit fields) and default image metadata, then a few zero bytes where the
// first frame would start.
inline Bytes JxlCodestream(uint32_t w, uint32_t h)
{
    Bytes b = {0xFF, 0x0A};
    uint64_t acc = 0;
    int have = 0;
    auto bits = [&](uint32_t v, int count) {
        acc |= uint64_t{v} << have;
        have += count;
        while (have >= 8) {
            b.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            have -= 8;
        }
    };
    bits(0, 1);  // sides not in multiples of 8
    bits(3, 2);  // the height in 30 bits
    bits(h - 1, 30);
    bits(0, 3);  // no ratio: the width follows
    bits(3, 2);
    bits(w - 1, 30);
    bits(1, 1);  // default metadata: 8-bit sRGB
    bits(0, 7);
    b.insert(b.end(), 8, 0);
    return b;
}

// Extended file: the VP8X canvas, optionally animated, then a lossless frame.
inline Bytes WebpVp8x(uint32_t canvasW, uint32_t canvasH, bool animated, uint32_t frameW, uint32_t frameH)
{
    Bytes vp8x = {static_cast<uint8_t>(animated ? 0x02 : 0x00), 0, 0, 0};
    for (uint32_t v : {canvasW - 1, canvasH - 1}) {
        vp8x.push_back(static_cast<uint8_t>(v));
        vp8x.push_back(static_cast<uint8_t>(v >> 8));
        vp8x.push_back(static_cast<uint8_t>(v >> 16));
    }
    Bytes c;
    WebpChunk(c, "VP8X", vp8x);
    if (animated) {
        WebpChunk(c, "ANIM", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0});
    } else {
        WebpChunk(c, "VP8L", Vp8lFrame(frameW, frameH));
    }
    return Riff(c);
}

// An animation whose first frame (at the canvas origin) is a lossless header
// and a few bytes.
inline Bytes WebpAnimation(uint32_t canvasW, uint32_t canvasH, uint32_t frameW, uint32_t frameH, bool alpha)
{
    Bytes vp8x = {0x12, 0, 0, 0};  // animation, alpha
    for (uint32_t v : {canvasW - 1, canvasH - 1}) {
        vp8x.push_back(static_cast<uint8_t>(v));
        vp8x.push_back(static_cast<uint8_t>(v >> 8));
        vp8x.push_back(static_cast<uint8_t>(v >> 16));
    }
    Bytes frame = {0, 0, 0, 0, 0, 0};  // offset 0, 0
    for (uint32_t v : {frameW - 1, frameH - 1, 100u}) {
        frame.push_back(static_cast<uint8_t>(v));
        frame.push_back(static_cast<uint8_t>(v >> 8));
        frame.push_back(static_cast<uint8_t>(v >> 16));
    }
    frame.push_back(0);
    WebpChunk(frame, "VP8L", Vp8lFrame(frameW, frameH, alpha));
    Bytes c;
    WebpChunk(c, "VP8X", vp8x);
    WebpChunk(c, "ANIM", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0});
    WebpChunk(c, "ANMF", frame);
    return Riff(c);
}

}  // namespace bomb

// Every bomb, in a stable order.
inline std::vector<Bomb> AllBombs()
{
    using namespace bomb;
    constexpr auto kTooLarge = BombOutcome::TooLarge;
    constexpr auto kUnreadable = BombOutcome::Unreadable;
    constexpr auto kReads = BombOutcome::Reads;
    // A deflate stream whose first block starts and then stops.
    const Bytes cutZlib = {0x78, 0x9C, 0xEC, 0xC1, 0x01, 0x0D, 0x00};
    // The start of an LZW stream: a clear code, then the data ends.
    const Bytes cutLzw = {0x01, 0x04};
    return {
        {"bmp_info_16385x16385.bmp", kTooLarge, Bmp(40, 16385, 16385, 24, 0, {})},
        {"bmp_info_topdown_20000x20000.bmp", kTooLarge, Bmp(40, 20000, -20000, 8, 0, {})},
        {"bmp_core_65535x65535.bmp", kTooLarge, Bmp(12, 65535, 65535, 24, 0, {})},
        {"bmp_rle8_40000x40000.bmp", kTooLarge, Bmp(40, 40000, 40000, 8, 1, {0x00, 0x01})},
        {"bmp_info_16384x16384_no_pixels.bmp", kUnreadable, Bmp(40, 16384, 16384, 24, 0, {0, 0, 0, 0})},
        {"bmp_info_65535x4096_no_pixels.bmp", kUnreadable, Bmp(40, 65535, 4096, 32, 0, {0, 0, 0, 0})},
        {"bmp_core_16384x16384_no_pixels.bmp", kUnreadable, Bmp(12, 16384, 16384, 8, 0, {0, 0})},
        {"bmp_rle4_16384x16384_no_data.bmp", kUnreadable, Bmp(40, 16384, 16384, 4, 2, {})},

        {"jpeg_baseline_65500x65500.jpg", kTooLarge, JpegWithoutData(false, 65500, 65500)},
        {"jpeg_progressive_65500x5000.jpg", kTooLarge, JpegWithoutData(true, 65500, 5000)},
        {"jpeg_baseline_65535x4096_no_scan.jpg", kUnreadable,
         [] {
             Bytes b = JpegHeaders(false, 65535, 4096);
             b.resize(b.size() - 14);  // up to the scan header
             return b;
         }()},

        {"png_70000x1.png", kTooLarge, Png(70000, 1, cutZlib)},
        {"png_20000x20000.png", kTooLarge, Png(20000, 20000, cutZlib)},
        {"png_16384x16384_cut.png", kUnreadable, Png(16384, 16384, cutZlib)},
        {"png_65535x4096_cut.png", kUnreadable, Png(65535, 4096, cutZlib)},

        {"tiff_tiles_70000x16.tif", kTooLarge, Tiff(70000, 16, 1, 0, 256, {0, 0, 0, 0}, 4)},
        {"tiff_strips_20000x20000.tif", kTooLarge, Tiff(20000, 20000, 1, 16, 0, {0, 0, 0, 0}, 4)},
        {"tiff_strip_16384x16384_past_end.tif", kUnreadable, Tiff(16384, 16384, 1, 16384, 0, {0, 0, 0, 0}, 0x30000000)},
        {"tiff_strips_65535x4096_short.tif", kUnreadable, Tiff(65535, 4096, 1, 64, 0, {0, 0, 0, 0}, 4)},
        {"tiff_strips_16384x16384_deflate_cut.tif", kUnreadable, Tiff(16384, 16384, 8, 16, 0, cutZlib, 7)},
        {"tiff_tiles_16384x16384_lzw_cut.tif", kUnreadable, Tiff(16384, 16384, 5, 0, 1024, cutLzw, 2)},
        {"tiff_tile_65520_16384x16384.tif", kUnreadable, Tiff(16384, 16384, 1, 0, 65520, {0, 0, 0, 0}, 4)},
        {"tiff_strip_rows_4e9_16384x16384.tif", kUnreadable, Tiff(16384, 16384, 1, 0xFFFFFFFFu, 0, {0, 0, 0, 0}, 4)},
        {"tiff_huge_second_page.tif", kReads, TiffHugeSecondPage()},

        {"j2k_siz_16385x16385.j2k", kTooLarge, J2k(16385, 16385, 16385, {})},
        {"j2k_siz_20000x20000.j2k", kTooLarge, J2k(20000, 20000, 20000, {})},
        {"jp2_ihdr_70000x16.jp2", kTooLarge, Jp2(70000, 16, J2k(70000, 16, 70000, {}))},
        {"jp2_ihdr_huge_siz_small.jp2", kUnreadable, Jp2(70000, 70000, J2k(16, 16, 16, Bytes(6, 0)))},
        {"j2k_16384x16384_no_data.j2k", kUnreadable, J2k(16384, 16384, 16384, {})},
        {"j2k_16384x16384_tiles_no_data.j2k", kUnreadable, J2k(16384, 16384, 1024, {})},
        {"jp2_16384x16384_no_data.jp2", kUnreadable, Jp2(16384, 16384, J2k(16384, 16384, 16384, {}))},

        // The screen is above the limit, the image one pixel: the page is the image.
        {"gif_screen_65535x4097_image_1x1.gif", kReads, Gif(65535, 4097, 1, 1, {0x02, 0x44, 0x01})},
        {"gif_image_16385x16385.gif", kTooLarge, Gif(1, 1, 16385, 16385, {0x02, 0x44, 0x01})},
        {"gif_16384x16384_no_data.gif", kUnreadable, Gif(16384, 16384, 16384, 16384, {})},
        {"gif_screen_65535x4096_image_cut.gif", kUnreadable, Gif(65535, 4096, 65535, 4096, {0x01, 0x04})},

        {"ufo_65500x65500.ufo", kTooLarge, Ufo(65500, 65500)},

        {"wmf_bbox_32767_units_1in.wmf", kTooLarge, Wmf(32767, 32767, 1, {0x03, 0, 0, 0, 0, 0})},
        {"wmf_16384x16384_cut.wmf", kUnreadable, Wmf(16384, 16384, 96, {})},
        {"emf_frame_10m.emf", kTooLarge, EmfHeaderOnly(1000000, 1000000, 100, 100)},
        {"emf_16384x16384_header_only.emf", kUnreadable, EmfHeaderOnly(433493, 433493, 16383, 16383)},
        // The size comes from the frame (two inches); the bounds mean nothing to it.
        {"emf_bounds_2e31_frame_2in.emf", kReads, EmfBlank(5080, 5080, 0x7FFFFFFF, 0x7FFFFFFF)},

        {"webp_vp8x_canvas_70000x16.webp", kTooLarge, WebpVp8x(70000, 16, true, 0, 0)},
        {"webp_vp8x_canvas_16385x16385.webp", kTooLarge, WebpVp8x(16385, 16385, true, 0, 0)},
        {"webp_vp8_16383x16383_cut.webp", kUnreadable, WebpVp8(16383, 16383)},
        {"webp_vp8l_16384x16384_cut.webp", kUnreadable, WebpVp8l(16384, 16384)},
        {"webp_vp8x_16384x16384_cut.webp", kUnreadable, WebpVp8x(16384, 16384, false, 16384, 16384)},
        {"webp_anim_16384x16384_frame_cut.webp", kUnreadable, WebpAnimation(16384, 16384, 16384, 16384, false)},
        {"webp_anim_16384x16384_alpha_frame_cut.webp", kUnreadable, WebpAnimation(16384, 16384, 16384, 16384, true)},
        {"webp_anim_16384x16384_small_frame_cut.webp", kUnreadable, WebpAnimation(16384, 16384, 2, 2, true)},

        {"avif_ispe_70000x16.avif", kTooLarge, Avif(70000, 16)},
        {"avif_ispe_20000x20000.avif", kTooLarge, Avif(20000, 20000)},
        {"avif_16384x16384_no_data.avif", kUnreadable, Avif(16384, 16384)},
        {"heic_ispe_70000x16.heic", kTooLarge, Heic(70000, 16)},
        {"heic_ispe_20000x20000.heic", kTooLarge, Heic(20000, 20000)},
        {"heic_16384x16384_no_data.heic", kUnreadable, Heic(16384, 16384)},
        // The boxes say 64 x 64; the parameter set the HEVC decoder goes by says more.
        {"heic_ispe_64x64_sps_20000x20000.heic", kTooLarge, Heic(64, 64, Bytes(16, 0), 20000, 20000)},
        {"heic_ispe_64x64_sps_70000x16.heic", kTooLarge, Heic(64, 64, Bytes(16, 0), 70000, 16)},
        {"jxl_codestream_70000x16.jxl", kTooLarge, JxlCodestream(70000, 16)},
        {"jxl_codestream_20000x20000.jxl", kTooLarge, JxlCodestream(20000, 20000)},
        {"jxl_codestream_16384x16384_no_frame.jxl", kUnreadable, JxlCodestream(16384, 16384)},
    };
}

// Small files that make whole pages at the limit (outcome Reads), see above.
inline std::vector<Bomb> FullPagesFromLittleData()
{
    using namespace bomb;
    constexpr auto kReads = BombOutcome::Reads;
    // Two bytes a run of 128 zero bytes.
    Bytes packBits;
    for (int i = 0; i < 16 * 49152 / 128; ++i)
        Append(packBits, {0x81, 0x00});
    Bytes tiff = TiffHeader();
    Append(tiff, packBits);
    std::vector<uint32_t> offsets(1024, 0x7FFFFFF0u), counts(1024, 12288);
    offsets[0] = 8;
    counts[0] = static_cast<uint32_t>(packBits.size());
    TiffDirectory(tiff, 4, TiffPage(16384, 16384, 32773, 16, 0, offsets, counts));
    Bytes jpegRow = JpegHeaders(false, 16384, 16384);
    jpegRow.insert(jpegRow.end(), 16384 / 8 * 3 * 2 / 8, 0);  // one block row: two zero bits a block
    Append(jpegRow, {0xFF, 0xD9});
    return {
        // White below the rows decoded, as for any JPEG cut short.
        {"page_jpeg_baseline_16384x16384_no_data.jpg", kReads, JpegWithoutData(false, 16384, 16384)},
        {"page_jpeg_progressive_16384x16384_no_data.jpg", kReads, JpegWithoutData(true, 16384, 16384)},
        {"page_jpeg_16384x16384_one_block_row.jpg", kReads, jpegRow},
        {"page_ufo_16384x16384_no_data.ufo", kReads, Ufo(16384, 16384)},
        // End of bitmap at once: every pixel is entry 0.
        {"page_bmp_rle8_16384x16384_end_at_once.bmp", kReads, Bmp(40, 16384, 16384, 8, 1, {0x00, 0x01})},
        // One PackBits strip of 16 rows; the others lie past the end (black).
        {"page_tiff_16384x16384_one_strip.tif", kReads, tiff},
        // Six empty packets: a legal grey page.
        {"page_j2k_16384x16384_empty_packets.j2k", kReads, J2k(16384, 16384, 16384, Bytes(6, 0))},
        // A blank picture.
        {"page_emf_16384x16384_blank.emf", kReads, EmfBlank(433493, 433493, 16383, 16383)},
    };
}

}  // namespace tintora::test
