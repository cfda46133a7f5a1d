#include "formats/jpeg2000.h"

#include <openjpeg.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "formats/format_registry.h"
#include "formats/over_white.h"
#include "formats/reason.h"
#include "formats/safe_file.h"
#include "image/limits.h"
#include "util/byte_order.h"

namespace tintora {

namespace {

// A box type: its four characters read as one big-endian number.
constexpr uint32_t BoxType(const char (&s)[5])
{
    return ReadBe32(s);
}

int64_t CeilDiv(int64_t a, int64_t b)
{
    return (a + b - 1) / b;
}

// a x b for non-negative factors below 2^32, held at INT64_MAX instead of overflowing.
int64_t SatMul(int64_t a, int64_t b)
{
    return b != 0 && a > INT64_MAX / b ? INT64_MAX : a * b;
}

// A sample of precision p (1..31, already unsigned) as a byte: u x 2^(8-p)
// rounded, halves up. One-bit samples are handled by the caller.
uint8_t ToByte(uint32_t u, int p)
{
    uint64_t v;
    if (p == 8)
        v = u;
    else if (p > 8)
        v = (uint64_t{u} + (uint64_t{1} << (p - 9))) >> (p - 8);
    else
        v = uint64_t{u} << (8 - p);
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// ---- codec messages: kept, never printed ----

struct Messages {
    std::string lastError;
};

void QuietHandler(const char*, void*) {}
void ErrorHandler(const char* msg, void* client)
{
    if (client && msg)
        static_cast<Messages*>(client)->lastError = msg;
}

void Silence(opj_codec_t* codec, Messages& messages)
{
    opj_set_info_handler(codec, QuietHandler, nullptr);
    opj_set_warning_handler(codec, QuietHandler, nullptr);
    opj_set_error_handler(codec, ErrorHandler, &messages);
}

// ---- streams over memory ----

struct Source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

OPJ_SIZE_T SourceRead(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* s = static_cast<Source*>(user);
    if (s->pos >= s->size)
        return static_cast<OPJ_SIZE_T>(-1);
    n = std::min<OPJ_SIZE_T>(n, s->size - s->pos);
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return n;
}

OPJ_OFF_T SourceSkip(OPJ_OFF_T n, void* user)
{
    auto* s = static_cast<Source*>(user);
    if (n < 0) {
        if (static_cast<uint64_t>(-n) > s->pos)
            return -1;
        s->pos -= static_cast<size_t>(-n);
        return n;
    }
    if (static_cast<uint64_t>(n) > s->size - s->pos) {
        s->pos = s->size;
        return -1;
    }
    s->pos += static_cast<size_t>(n);
    return n;
}

OPJ_BOOL SourceSeek(OPJ_OFF_T n, void* user)
{
    auto* s = static_cast<Source*>(user);
    if (n < 0 || static_cast<uint64_t>(n) > s->size)
        return OPJ_FALSE;
    s->pos = static_cast<size_t>(n);
    return OPJ_TRUE;
}

struct Sink {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

OPJ_SIZE_T SinkWrite(void* buffer, OPJ_SIZE_T n, void* user)
{
    auto* s = static_cast<Sink*>(user);
    try {
        if (s->pos + n > s->bytes.size())
            s->bytes.resize(s->pos + n);
    } catch (...) {
        return static_cast<OPJ_SIZE_T>(-1);
    }
    std::memcpy(s->bytes.data() + s->pos, buffer, n);
    s->pos += n;
    return n;
}

OPJ_OFF_T SinkSkip(OPJ_OFF_T n, void* user)
{
    auto* s = static_cast<Sink*>(user);
    if (n < 0 && static_cast<uint64_t>(-n) > s->pos)
        return -1;
    s->pos = static_cast<size_t>(static_cast<OPJ_OFF_T>(s->pos) + n);
    return n;
}

OPJ_BOOL SinkSeek(OPJ_OFF_T n, void* user)
{
    auto* s = static_cast<Sink*>(user);
    if (n < 0)
        return OPJ_FALSE;
    s->pos = static_cast<size_t>(n);
    return OPJ_TRUE;
}

// Owners of the codec objects.
struct Codec {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    opj_codestream_info_v2_t* info = nullptr;
    ~Codec()
    {
        if (info)
            opj_destroy_cstr_info(&info);
        if (image)
            opj_image_destroy(image);
        if (stream)
            opj_stream_destroy(stream);
        if (codec)
            opj_destroy_codec(codec);
    }
};

// ---- what the headers declare, read before the codec sees the bytes ----

struct Palette {
    int entries = 0;       // E from the file; 0 without a palette
    int bits = 0;          // 1, 4 or 8: the table holds 2^bits entries
    RgbQuad table[256]{};  // blue, green, red
};

// What a JP2 channel definition box (cdef) says about opacity.
struct ChannelDefinition {
    bool present = false;
    int opacity = -1;  // the component that holds opacity, or -1
    bool premultiplied = false;
};

struct CodestreamHeader {
    int64_t width0 = 0, height0 = 0;  // component 0
    int64_t tiles = 0;
    int64_t sampleArea = 0;  // all components together
};

// Largest number of tiles accepted: the codec keeps a sizeable record per
// tile from the moment it reads the main header.
constexpr int64_t kMaxTiles = 65536;
constexpr int64_t kMaxComponents = 16384;

bool ReadSiz(const uint8_t* cs, size_t size, CodestreamHeader& h, std::string* reason)
{
    if (size < 4 + 2 + 36 + 2 || ReadBe16(cs) != 0xFF4F || ReadBe16(cs + 2) != 0xFF51)
        return Fail(reason, "bad header");
    const uint8_t* p = cs + 6;
    const size_t lsiz = ReadBe16(cs + 4);
    const int64_t xsiz = ReadBe32(p + 2), ysiz = ReadBe32(p + 6), xo = ReadBe32(p + 10), yo = ReadBe32(p + 14);
    const int64_t xt = ReadBe32(p + 18), yt = ReadBe32(p + 22), xto = ReadBe32(p + 26), yto = ReadBe32(p + 30);
    const int64_t csiz = ReadBe16(p + 34);
    if (csiz < 1 || csiz > kMaxComponents || lsiz != 38 + 3 * static_cast<size_t>(csiz) || 4 + lsiz > size)
        return Fail(reason, "bad header");
    if (xsiz <= xo || ysiz <= yo || xt == 0 || yt == 0 || xto > xo || yto > yo || xto + xt <= xo || yto + yt <= yo)
        return Fail(reason, "bad header");
    h.tiles = SatMul(CeilDiv(xsiz - xto, xt), CeilDiv(ysiz - yto, yt));
    h.sampleArea = 0;
    for (int64_t c = 0; c < csiz; ++c) {
        const uint8_t* q = p + 36 + 3 * c;
        const int64_t dx = q[1], dy = q[2];
        if (dx == 0 || dy == 0)
            return Fail(reason, "bad header");
        const int64_t w = CeilDiv(xsiz, dx) - CeilDiv(xo, dx), hh = CeilDiv(ysiz, dy) - CeilDiv(yo, dy);
        if (c == 0) {
            h.width0 = w;
            h.height0 = hh;
        }
        h.sampleArea = std::min(SatMul(w, hh), INT64_MAX - h.sampleArea) + h.sampleArea;
    }
    if (!PageSizeAllowed(h.width0, h.height0))
        return Fail(reason, kTooLargeReason);
    // Extra components (alpha, sub-sampled chroma) are decoded too; more than
    // four full planes' worth is not a page.
    if (h.sampleArea > 4 * PagePixelLimit() || h.tiles > kMaxTiles)
        return Fail(reason, kTooLargeReason);
    return true;
}

bool ReadPalette(const uint8_t* p, size_t size, Palette& pal)
{
    if (size < 3)
        return false;
    const int ne = ReadBe16(p), npc = p[2];
    if (ne < 1 || ne > 1024 || npc < 1 || size < 3 + static_cast<size_t>(npc))
        return false;
    int depth[256], bytes[256];
    bool sign[256];
    size_t entryBytes = 0;
    for (int j = 0; j < npc; ++j) {
        depth[j] = (p[3 + j] & 0x7F) + 1;
        sign[j] = (p[3 + j] & 0x80) != 0;
        if (depth[j] > 31)
            return false;
        bytes[j] = (depth[j] + 7) / 8;
        entryBytes += static_cast<size_t>(bytes[j]);
    }
    const uint8_t* v = p + 3 + npc;
    if (size - 3 - npc < entryBytes * static_cast<size_t>(ne))
        return false;
    pal.entries = ne;
    pal.bits = ne <= 2 ? 1 : ne <= 16 ? 4 : 8;
    for (auto& e : pal.table)
        e = RgbQuad{255, 255, 255, 0};
    for (int k = 0; k < ne; ++k) {
        uint8_t col[3] = {0, 0, 0};
        for (int j = 0; j < npc; ++j) {
            uint64_t raw = 0;
            for (int b = 0; b < bytes[j]; ++b)
                raw = raw << 8 | *v++;
            const int d = depth[j];
            raw &= (uint64_t{1} << d) - 1;
            if (sign[j])
                raw ^= uint64_t{1} << (d - 1);  // two's complement shifted up by 2^(d-1)
            if (j < 3)
                col[j] = ToByte(static_cast<uint32_t>(raw), d);
        }
        if (k >= 256)
            continue;
        if (npc < 3)
            col[1] = col[2] = col[0];
        pal.table[k] = RgbQuad{col[2], col[1], col[0], 0};
    }
    return true;
}

// Channel definitions: N, then channel, type, association per channel (16 bits
// each). Type 1 is opacity, 2 premultiplied opacity; the first such channel counts.
void ReadChannelDefinition(const uint8_t* p, size_t size, ChannelDefinition& def)
{
    if (size < 2)
        return;
    def.present = true;
    const size_t n = ReadBe16(p);
    for (size_t i = 0; i < n && 2 + 6 * (i + 1) <= size; ++i) {
        const uint8_t* e = p + 2 + 6 * i;
        const int type = ReadBe16(e + 2);
        if ((type == 1 || type == 2) && def.opacity < 0) {
            def.opacity = ReadBe16(e);
            def.premultiplied = type == 2;
        }
    }
}

// Walks the JP2 boxes: finds the code-stream, and the palette and channel
// definitions in the header box.
bool ReadJp2Boxes(const uint8_t* data, size_t size, const uint8_t*& cs, size_t& csSize, Palette& pal,
                  ChannelDefinition& channels, std::string* reason)
{
    size_t pos = 0;
    for (int count = 0; pos + 8 <= size && count < 4096; ++count) {
        uint64_t len = ReadBe32(data + pos);
        const uint32_t type = ReadBe32(data + pos + 4);
        size_t head = 8;
        if (len == 1) {
            if (pos + 16 > size)
                break;
            len = ReadBe64(data + pos + 8);
            head = 16;
        } else if (len == 0) {
            len = size - pos;
        }
        if (type == BoxType("jp2c")) {
            // A cut-off file keeps the part of the code-stream that is there.
            cs = data + pos + head;
            csSize = size - pos - head;
            if (len >= head && len - head < csSize)
                csSize = static_cast<size_t>(len - head);
            return true;
        }
        if (len < head || len > size - pos)
            break;
        if (type == BoxType("jp2h")) {
            size_t sub = pos + head;
            const size_t end = pos + static_cast<size_t>(len);
            while (sub + 8 <= end) {
                const uint64_t slen = ReadBe32(data + sub);
                if (slen < 8 || slen > end - sub)
                    break;
                if (ReadBe32(data + sub + 4) == BoxType("pclr") && !ReadPalette(data + sub + 8, slen - 8, pal))
                    return Fail(reason, "bad palette");
                if (ReadBe32(data + sub + 4) == BoxType("cdef"))
                    ReadChannelDefinition(data + sub + 8, slen - 8, channels);
                sub += slen;
            }
        }
        pos += static_cast<size_t>(len);
    }
    return Fail(reason, "no code-stream");
}

// One component's share of a decoded tile buffer.
struct TilePlane {
    int64_t x0 = 0, y0 = 0, w = 0, h = 0;  // in the component's own grid
    size_t offset = 0;
    int sampleBytes = 1;
};

int64_t SampleAt(const uint8_t* p, int bytes, bool sgnd)
{
    switch (bytes) {
    case 1: return sgnd ? int64_t{static_cast<int8_t>(*p)} : int64_t{*p};
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return sgnd ? int64_t{static_cast<int16_t>(v)} : int64_t{v};
    }
    default: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// Whether some tile part holds a byte of packet data. A code-stream without
// any has nothing to decode, yet the codec would build each tile in full
// (gigabytes for a page at the size limit) before finding that out. Anything
// the walk cannot follow is left for the codec to judge, and so are packet
// headers kept in the headers (PPM, PPT), after which empty packets take no
// bytes at all.
bool AnyTileData(const uint8_t* cs, size_t size)
{
    constexpr uint16_t kSot = 0xFF90, kSod = 0xFF93, kEoc = 0xFFD9, kPpm = 0xFF60, kPpt = 0xFF61;
    size_t pos = 2;  // after SOC
    while (pos + 4 <= size && ReadBe16(cs + pos) != kSot) {
        if (cs[pos] != 0xFF || ReadBe16(cs + pos) == kPpm)
            return true;
        pos += 2 + size_t{ReadBe16(cs + pos + 2)};
    }
    while (pos + 12 <= size && ReadBe16(cs + pos) == kSot) {
        const size_t start = pos;
        const uint64_t psot = ReadBe32(cs + pos + 6);
        const size_t end = psot == 0 || psot > size - start ? size : start + static_cast<size_t>(psot);
        pos += 2 + size_t{ReadBe16(cs + pos + 2)};
        while (pos + 2 <= end && ReadBe16(cs + pos) != kSod) {
            if (cs[pos] != 0xFF || pos + 4 > end || ReadBe16(cs + pos) == kPpt)
                return true;
            pos += 2 + size_t{ReadBe16(cs + pos + 2)};
        }
        if (pos + 2 <= end) {
            pos += 2;
            size_t dataEnd = end;
            // Packet data never holds FF D9 (bit stuffing), so this is the end of the code-stream.
            if (dataEnd - pos >= 2 && ReadBe16(cs + dataEnd - 2) == kEoc)
                dataEnd -= 2;
            if (dataEnd > pos)
                return true;
        }
        if (end == size)
            break;
        pos = end;
    }
    return false;
}

// Opacity of precision p as a byte: the full range of the field maps to 0..255.
uint8_t AlphaByte(uint32_t u, int p)
{
    const uint64_t top = (uint64_t{1} << p) - 1;
    return static_cast<uint8_t>((uint64_t{u} * 255 + top / 2) / top);
}

// Composites the pixels a tile's opacity plane covers over white; their
// colour bytes are already in the page.
void CompositeAlphaPlane(const uint8_t* buffer, const TilePlane& pl, const opj_image_comp_t& comp,
                         const opj_image_comp_t& first, bool premultiplied, CDibImage& page)
{
    const int width = page.Width(), height = page.Height();
    const int prec = static_cast<int>(comp.prec);
    const bool sgnd = comp.sgnd != 0;
    const int64_t maxU = (int64_t{1} << prec) - 1;
    for (int64_t r = 0; r < pl.h; ++r) {
        const int64_t py = pl.y0 + r - first.y0;
        if (py < 0 || py >= height)
            continue;
        uint8_t* row = page.Row(height - 1 - static_cast<int>(py));
        const uint8_t* src = buffer + pl.offset + static_cast<size_t>(r * pl.w) * pl.sampleBytes;
        for (int64_t t = 0; t < pl.w; ++t, src += pl.sampleBytes) {
            const int64_t px = pl.x0 + t - first.x0;
            if (px < 0 || px >= width)
                continue;
            int64_t s = SampleAt(src, pl.sampleBytes, sgnd);
            if (sgnd)
                s += int64_t{1} << (prec - 1);
            const uint32_t a = AlphaByte(static_cast<uint32_t>(std::clamp<int64_t>(s, 0, maxU)), prec);
            uint8_t* out = row + 3 * px;
            for (int c = 0; c < 3; ++c)
                out[c] = premultiplied ? PremultipliedOverWhite(out[c], a) : OverWhite(out[c], a);
        }
    }
}

}  // namespace

int MeasureJpeg2000Buffer(int code, const uint8_t* data, size_t size, int& width, int& height)
{
    if ((code != FORMAT_JP2 && code != FORMAT_J2K) || !data || size == 0)
        return 0;
    Palette pal;
    ChannelDefinition channels;
    const uint8_t* cs = data;
    size_t csSize = size;
    if (code == FORMAT_JP2 && !ReadJp2Boxes(data, size, cs, csSize, pal, channels, nullptr))
        return 0;
    CodestreamHeader head;
    // Sub-sampling can leave the first component without a sample.
    if (!ReadSiz(cs, csSize, head, nullptr) || head.width0 <= 0 || head.height0 <= 0)
        return 0;
    width = static_cast<int>(head.width0);
    height = static_cast<int>(head.height0);
    return 1;
}

int DecodeJpeg2000Buffer(int code, const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    if (code != FORMAT_JP2 && code != FORMAT_J2K)
        return Fail(reason, "not JPEG 2000");
    if (!data || size == 0)
        return Fail(reason, "empty");

    Palette pal;
    ChannelDefinition channels;
    const uint8_t* cs = data;
    size_t csSize = size;
    if (code == FORMAT_JP2 && !ReadJp2Boxes(data, size, cs, csSize, pal, channels, reason))
        return 0;
    CodestreamHeader head;
    if (!ReadSiz(cs, csSize, head, reason))
        return 0;
    if (!AnyTileData(cs, csSize))
        return Fail(reason, "truncated");

    Messages messages;
    Codec c;
    c.codec = opj_create_decompress(code == FORMAT_JP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!c.codec)
        return Fail(reason, "out of memory");
    Silence(c.codec, messages);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    // Components are taken in code-stream order; the palette is applied here.
    params.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    if (!opj_setup_decoder(c.codec, &params) || !opj_codec_set_threads(c.codec, 0))
        return Fail(reason, "decoder setup failed");

    Source source{data, size, 0};
    c.stream = opj_stream_create(1 << 16, OPJ_TRUE);
    if (!c.stream)
        return Fail(reason, "out of memory");
    opj_stream_set_user_data(c.stream, &source, nullptr);
    opj_stream_set_user_data_length(c.stream, size);
    opj_stream_set_read_function(c.stream, SourceRead);
    opj_stream_set_skip_function(c.stream, SourceSkip);
    opj_stream_set_seek_function(c.stream, SourceSeek);

    if (!opj_read_header(c.stream, c.codec, &c.image) || !c.image || c.image->numcomps == 0)
        return Fail(reason, "bad header");
    const opj_image_t* img = c.image;
    const opj_image_comp_t* comps = img->comps;
    const int width = static_cast<int>(comps[0].w), height = static_cast<int>(comps[0].h);
    if (width <= 0 || height <= 0)
        return Fail(reason, "bad header");
    if (!PageSizeAllowed(width, height))
        return Fail(reason, kTooLargeReason);
    for (uint32_t k = 0; k < img->numcomps; ++k)
        if (comps[k].prec < 1 || comps[k].prec > 31 || comps[k].dx == 0 || comps[k].dy == 0)
            return Fail(reason, "unsupported precision");

    auto sameGrid = [&](uint32_t k) {
        return comps[k].w == comps[0].w && comps[k].h == comps[0].h && comps[k].x0 == comps[0].x0 &&
               comps[k].y0 == comps[0].y0;
    };
    int n = 1;
    if (img->numcomps >= 3 && pal.entries == 0)
        n = sameGrid(1) && sameGrid(2) ? 3 : 1;

    // Transparency is composited over white: the component a channel
    // definition names as opacity or, without one, the single component
    // after the colour (grey + alpha, RGB + alpha). It must cover the page
    // sample for sample; palette images keep to their indices.
    int alpha = -1;
    if (pal.entries == 0) {
        const int candidate = channels.present ? channels.opacity : (static_cast<int>(img->numcomps) == n + 1 ? n : -1);
        if (candidate >= n && candidate < static_cast<int>(img->numcomps) && sameGrid(static_cast<uint32_t>(candidate)))
            alpha = candidate;
    }

    // One-bit samples read differently after the reversible and the irreversible wavelet.
    bool reversible[3] = {true, true, true};
    c.info = opj_get_cstr_info(c.codec);
    if (c.info && c.info->m_default_tile_info.tccp_info)
        for (int k = 0; k < n && k < static_cast<int>(c.info->nbcomps); ++k)
            reversible[k] = c.info->m_default_tile_info.tccp_info[k].qmfbid == 1;

    CDibImage decoded;
    if (!decoded.Create(width, height))
        return Fail(reason, "out of memory");
    if (pal.entries > 0) {
        // Places no tile reaches show palette entry 0, as a zero index would.
        const RgbQuad e = pal.table[0];
        for (int y = 0; y < height; ++y) {
            uint8_t* row = decoded.Row(y);
            for (int x = 0; x < width; ++x) {
                row[3 * x] = e.blue;
                row[3 * x + 1] = e.green;
                row[3 * x + 2] = e.red;
            }
        }
    }

    // Tile by tile, so that a stream damaged part-way keeps the tiles before the damage.
    std::vector<uint8_t> buffer;
    std::vector<TilePlane> planes(img->numcomps);
    int64_t tilesDecoded = 0;
    for (;;) {
        OPJ_UINT32 tileIndex = 0, dataSize = 0, tileComps = 0;
        OPJ_INT32 tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
        OPJ_BOOL goOn = OPJ_FALSE;
        if (!opj_read_tile_header(c.codec, c.stream, &tileIndex, &dataSize, &tx0, &ty0, &tx1, &ty1, &tileComps,
                                  &goOn) ||
            !goOn)
            break;
        if (tileComps != img->numcomps || tx1 <= tx0 || ty1 <= ty0)
            break;
        size_t offset = 0;
        for (uint32_t k = 0; k < img->numcomps; ++k) {
            TilePlane& pl = planes[k];
            const int64_t dx = comps[k].dx, dy = comps[k].dy;
            pl.x0 = CeilDiv(tx0, dx);
            pl.y0 = CeilDiv(ty0, dy);
            pl.w = CeilDiv(tx1, dx) - pl.x0;
            pl.h = CeilDiv(ty1, dy) - pl.y0;
            pl.sampleBytes = comps[k].prec <= 8 ? 1 : comps[k].prec <= 16 ? 2 : 4;
            pl.offset = offset;
            offset += static_cast<size_t>(pl.w * pl.h) * static_cast<size_t>(pl.sampleBytes);
        }
        if (offset > dataSize)
            break;
        try {
            buffer.resize(dataSize);
        } catch (...) {
            break;
        }
        if (!opj_decode_tile_data(c.codec, tileIndex, buffer.data(), dataSize, c.stream))
            break;
        ++tilesDecoded;

        for (int k = 0; k < n; ++k) {
            const TilePlane& pl = planes[k];
            const int prec = static_cast<int>(comps[k].prec);
            const bool sgnd = comps[k].sgnd != 0;
            const int64_t maxU = (int64_t{1} << prec) - 1;
            const int64_t maxIndex = (int64_t{1} << pal.bits) - 1;
            for (int64_t r = 0; r < pl.h; ++r) {
                const int64_t py = pl.y0 + r - comps[0].y0;
                if (py < 0 || py >= height)
                    continue;
                uint8_t* row = decoded.Row(height - 1 - static_cast<int>(py));
                const uint8_t* src = buffer.data() + pl.offset + static_cast<size_t>(r * pl.w) * pl.sampleBytes;
                for (int64_t t = 0; t < pl.w; ++t, src += pl.sampleBytes) {
                    const int64_t px = pl.x0 + t - comps[0].x0;
                    if (px < 0 || px >= width)
                        continue;
                    int64_t s = SampleAt(src, pl.sampleBytes, sgnd);
                    uint8_t* out = row + 3 * px;
                    if (pal.entries > 0) {
                        const RgbQuad& e = pal.table[std::clamp<int64_t>(s, 0, maxIndex)];
                        out[0] = e.blue;
                        out[1] = e.green;
                        out[2] = e.red;
                        continue;
                    }
                    if (sgnd)
                        s += int64_t{1} << (prec - 1);
                    const uint32_t u = static_cast<uint32_t>(std::clamp<int64_t>(s, 0, maxU));
                    uint8_t v;
                    if (prec == 1)
                        v = reversible[k] ? (u ? 0 : 255) : (u ? 128 : 0);
                    else
                        v = ToByte(u, prec);
                    if (n == 1)
                        out[0] = out[1] = out[2] = v;
                    else
                        out[2 - k] = v;  // component 0 is red, stored last
                }
            }
        }
        if (alpha >= 0)
            CompositeAlphaPlane(buffer.data(), planes[static_cast<size_t>(alpha)], comps[alpha], comps[0],
                                channels.premultiplied, decoded);
    }

    // Not one tile: the page would show nothing of the file.
    if (tilesDecoded == 0)
        return Fail(reason, "truncated");

    int isGrey = 0;
    if (pal.entries > 0) {
        isGrey = 1;
        for (int k = 0; k < (1 << pal.bits); ++k) {
            const RgbQuad& e = pal.table[k];
            if (e.red != e.green || e.green != e.blue)
                isGrey = 0;
        }
    } else if (n == 1) {
        isGrey = 1;
    }
    page = std::move(decoded);
    grey = isGrey;
    // Tiles after the damage stay as created.
    return tilesDecoded < head.tiles ? Incomplete(reason) : 1;
}

namespace {

// Length of the contiguous code-stream box's contents in a JP2 file we wrote.
size_t CodestreamBytes(const std::vector<uint8_t>& jp2)
{
    size_t pos = 0;
    while (pos + 8 <= jp2.size()) {
        const size_t len = ReadBe32(jp2.data() + pos);
        if (ReadBe32(jp2.data() + pos + 4) == BoxType("jp2c"))
            return (len == 0 ? jp2.size() - pos : len) - 8;
        if (len < 8)
            break;
        pos += len;
    }
    return jp2.size();
}

void FillImage(opj_image_t* image, const CDibImage& page, int ncomp)
{
    const int w = page.Width(), h = page.Height();
    for (int r = 0; r < h; ++r) {
        const uint8_t* src = page.Row(h - 1 - r);  // top row first
        const size_t base = static_cast<size_t>(r) * w;
        if (ncomp == 1) {
            OPJ_INT32* d = image->comps[0].data + base;
            for (int x = 0; x < w; ++x)
                d[x] = src[3 * x];
        } else {
            OPJ_INT32* rd = image->comps[0].data + base;
            OPJ_INT32* gd = image->comps[1].data + base;
            OPJ_INT32* bd = image->comps[2].data + base;
            for (int x = 0; x < w; ++x) {
                rd[x] = src[3 * x + 2];
                gd[x] = src[3 * x + 1];
                bd[x] = src[3 * x];
            }
        }
    }
}

// One encoding of the page at a compression ratio (0: lossless) into `out`.
bool EncodeOnce(const CDibImage& page, int ncomp, float ratio, std::vector<uint8_t>& out)
{
    const int w = page.Width(), h = page.Height();
    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof parms);
    for (int k = 0; k < ncomp; ++k) {
        parms[k].dx = parms[k].dy = 1;
        parms[k].w = static_cast<OPJ_UINT32>(w);
        parms[k].h = static_cast<OPJ_UINT32>(h);
        parms[k].prec = 8;
        parms[k].sgnd = 0;
    }
    Codec c;
    c.image = opj_image_create(static_cast<OPJ_UINT32>(ncomp), parms, ncomp == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    if (!c.image)
        return false;
    c.image->x0 = c.image->y0 = 0;
    c.image->x1 = static_cast<OPJ_UINT32>(w);
    c.image->y1 = static_cast<OPJ_UINT32>(h);
    // The encoder works in place on a single-tile image, so each attempt starts from the page.
    FillImage(c.image, page, ncomp);

    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.cp_disto_alloc = 1;
    params.tcp_rates[0] = ratio;
    params.irreversible = 0;
    params.tcp_mct = ncomp == 3 ? 1 : 0;
    // The default five decomposition levels need a page of 32 pixels a side;
    // smaller pages get as many levels as fit.
    int levels = 0;
    while (levels < 5 && (1 << (levels + 1)) <= std::min(w, h))
        ++levels;
    params.numresolution = levels + 1;

    Messages messages;
    c.codec = opj_create_compress(OPJ_CODEC_JP2);
    if (!c.codec)
        return false;
    Silence(c.codec, messages);
    if (!opj_setup_encoder(c.codec, &params, c.image) || !opj_codec_set_threads(c.codec, 0))
        return false;
    Sink sink;
    c.stream = opj_stream_create(1 << 16, OPJ_FALSE);
    if (!c.stream)
        return false;
    opj_stream_set_user_data(c.stream, &sink, nullptr);
    opj_stream_set_write_function(c.stream, SinkWrite);
    opj_stream_set_skip_function(c.stream, SinkSkip);
    opj_stream_set_seek_function(c.stream, SinkSeek);
    if (!opj_start_compress(c.codec, c.image, c.stream) || !opj_encode(c.codec, c.stream) ||
        !opj_end_compress(c.codec, c.stream))
        return false;
    out = std::move(sink.bytes);
    return true;
}

}  // namespace

int WriteJp2FileWithRate(const std::string& path, const CDibImage& page, int grey, int rate, std::string* reason)
{
    if (!page.Is24() || page.Width() <= 0 || page.Height() <= 0)
        return Fail(reason, "empty page");
    const int ncomp = grey ? 1 : 3;
    const int64_t pixels = int64_t{page.Width()} * page.Height();
    const int64_t budget = rate > 0 ? pixels * rate / 100 : 0;

    std::vector<uint8_t> jp2;
    if (budget == 0) {
        if (!EncodeOnce(page, ncomp, 0.0f, jp2))
            return Fail(reason, "encoder error");
    } else {
        // The codec's ratio targets the tile data; its headers come on top, so
        // aim lower until the whole code-stream fits the budget.
        const double raw = static_cast<double>(pixels) * ncomp;
        double target = static_cast<double>(budget);
        bool fits = false;
        for (int attempt = 0; attempt < 6 && target >= 1.0; ++attempt) {
            // A ratio of 1 or less would mean lossless to the codec.
            const double ratio = std::max(raw / target, 1.0001);
            if (!EncodeOnce(page, ncomp, static_cast<float>(ratio), jp2))
                return Fail(reason, "encoder error");
            const size_t got = CodestreamBytes(jp2);
            if (got <= static_cast<uint64_t>(budget)) {
                fits = true;
                break;
            }
            target = target * static_cast<double>(budget) / static_cast<double>(got) * 0.97;
        }
        if (!fits)
            return Fail(reason, "budget too small");
    }

    SafeFileWriter writer;
    if (!writer.Open(path, reason))
        return 0;
    if (!writer.Write(jp2.data(), jp2.size())) {
        writer.Abandon();
        return Fail(reason, "write error");
    }
    return writer.Commit(reason) ? 1 : 0;
}

namespace {

std::atomic<Jp2RateSource> gJp2RateSource{nullptr};

// The default of the parameter set's Jp2Rate slot.
constexpr int kDefaultJp2Rate = 15;

}  // namespace

void SetJp2RateSource(Jp2RateSource source)
{
    gJp2RateSource.store(source);
}

Jp2RateSource GetJp2RateSource()
{
    return gJp2RateSource.load();
}

int CurrentJp2Rate()
{
    const Jp2RateSource source = gJp2RateSource.load();
    return source ? source() : kDefaultJp2Rate;
}

int WriteJp2File(const std::string& path, const CDibImage& page, int grey, std::string* reason)
{
    return WriteJp2FileWithRate(path, page, grey, CurrentJp2Rate(), reason);
}

}  // namespace tintora
