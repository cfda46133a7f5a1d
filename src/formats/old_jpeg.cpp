/*
 * Rebuilds one baseline JPEG stream from the table offsets and strips of an old-style JPEG TIFF
 * page, and checks whether a JPEG stream reaches a scan. RebuildOldJpegStream checks the layout
 * first. It then appends SOI, DQT, DHT, SOF0, an optional DRI, SOS, the strip bytes and EOI, in
 * that order, through PutMarker and PutBe16. Every table or strip is checked against the file size
 * before it is copied. JpegStreamHasScan only walks marker segments by their lengths.
 */
#include "formats/old_jpeg.h"

#include "util/byte_order.h"

namespace tintora {

namespace {

// Appends a 16-bit value, high byte first; every value here is below 2^16.
void PutBe16(std::vector<uint8_t>& s, uint64_t v)
{
    const size_t at = s.size();
    s.resize(at + 2);
    WriteBe16(s.data() + at, static_cast<uint16_t>(v));
}

// The length counts its own two bytes and the payload, but not the 0xFF and marker bytes.
void PutMarker(std::vector<uint8_t>& s, uint8_t marker, size_t length)
{
    s.push_back(0xFF);
    s.push_back(marker);
    PutBe16(s, length);
}

bool IsSubsampling(int v)
{
    return v == 1 || v == 2 || v == 4;
}

}  // namespace

bool RebuildOldJpegStream(const uint8_t* data, size_t size, const OldJpegLayout& t, std::vector<uint8_t>& s)
{
    const int samples = t.samples;
    if ((samples != 1 && samples != 3) || t.bitsPerSample != 8 || t.width > 65535 || t.height > 65535)
        return false;
    if (t.process != 1)  // lossless coding is not a baseline stream
        return false;
    const auto n = static_cast<size_t>(samples);
    if (t.qTables.size() < n || t.dcTables.size() < n || t.acTables.size() < n)
        return false;
    int subH = 1, subV = 1;
    if (samples == 3 && t.ycbcr) {
        subH = t.subH;
        subV = t.subV;
        if (!IsSubsampling(subH) || !IsSubsampling(subV))
            return false;
    }
    if (t.strips.empty())
        return false;

    s.clear();
    s.push_back(0xFF);
    s.push_back(0xD8);
    for (int i = 0; i < samples; ++i) {
        const uint64_t at = t.qTables[static_cast<size_t>(i)];
        // Testing at > size first keeps size - at from wrapping around.
        if (at > size || size - at < 64)
            return false;
        // Length 67 is 2 length bytes, 1 precision/id byte and 64 values; the id byte i gives
        // 8-bit precision and table number i.
        PutMarker(s, 0xDB, 67);
        s.push_back(static_cast<uint8_t>(i));
        s.insert(s.end(), data + at, data + at + 64);
    }
    for (int cls = 0; cls < 2; ++cls) {
        const std::vector<uint64_t>& tables = cls == 0 ? t.dcTables : t.acTables;
        for (int i = 0; i < samples; ++i) {
            const uint64_t at = tables[static_cast<size_t>(i)];
            if (at > size || size - at < 16)
                return false;
            size_t values = 0;
            // The 16 code-length counts add up to the number of symbol values that follow them.
            for (int k = 0; k < 16; ++k)
                values += data[at + k];
            // The earlier check left at least 16 bytes after at, so size - at - 16 cannot wrap.
            if (values > 256 || size - at - 16 < values)
                return false;
            PutMarker(s, 0xC4, 2 + 1 + 16 + values);
            // The table class goes in the high nibble (0 DC, 1 AC) and the table number i in the
            // low nibble.
            s.push_back(static_cast<uint8_t>(cls << 4 | i));
            s.insert(s.end(), data + at, data + at + 16 + values);
        }
    }
    // For three components the length is 8 + 9 = 17.
    PutMarker(s, 0xC0, 8 + 3 * n);
    s.push_back(8);
    PutBe16(s, t.height);
    PutBe16(s, t.width);
    s.push_back(static_cast<uint8_t>(samples));
    for (int i = 0; i < samples; ++i) {
        s.push_back(static_cast<uint8_t>(i + 1));
        // Only the first component carries the subsampling factors; the others are 1 x 1.
        s.push_back(static_cast<uint8_t>(i == 0 ? (subH << 4 | subV) : 0x11));
        s.push_back(static_cast<uint8_t>(i));
    }

    uint64_t interval = t.restartInterval;
    if (interval == 0 && t.strips.size() > 1) {
        // Each strip is coded on its own; a restart after every strip lets
        // one decoder read them as one stream.
        const uint64_t mcuHeight = 8 * static_cast<uint64_t>(subV);
        const uint64_t mcuWidth = 8 * static_cast<uint64_t>(subH);
        if (t.rowsPerStrip == 0 || t.rowsPerStrip % mcuHeight != 0)
            return false;
        // Example: width 100 with subH 2 gives 16-pixel MCUs, so 7 across; rowsPerStrip 32 with
        // subV 2 gives 2 MCU rows; the interval is 14.
        interval = (t.width + mcuWidth - 1) / mcuWidth * (t.rowsPerStrip / mcuHeight);
    }
    if (interval > 0xFFFF)
        return false;
    if (interval > 0) {
        PutMarker(s, 0xDD, 4);
        PutBe16(s, interval);
    }
    PutMarker(s, 0xDA, 6 + 2 * n);
    s.push_back(static_cast<uint8_t>(samples));
    for (int i = 0; i < samples; ++i) {
        s.push_back(static_cast<uint8_t>(i + 1));
        // Component i takes DC and AC table i, matching the DHT ids written above.
        s.push_back(static_cast<uint8_t>(i << 4 | i));
    }
    // Spectral range 0..63 with no successive approximation makes one sequential baseline scan.
    s.push_back(0);
    s.push_back(63);
    s.push_back(0);

    // Strips of a sound file do not overlap, so together they fit in the
    // file; strips that all point at the same bytes must not multiply it.
    uint64_t total = 0;
    for (size_t i = 0; i < t.strips.size(); ++i) {
        const uint64_t off = t.strips[i].offset;
        const uint64_t count = t.strips[i].count;
        if (off > size || count > size - off)
            return false;
        total += count;
        if (total > size)
            return false;
        if (i > 0) {
            s.push_back(0xFF);
            // Restart markers cycle through eight values: strip 1 gets RST0, strip 8 gets RST7,
            // strip 9 gets RST0 again.
            s.push_back(static_cast<uint8_t>(0xD0 | ((i - 1) & 7)));
        }
        s.insert(s.end(), data + off, data + off + count);
    }
    s.push_back(0xFF);
    s.push_back(0xD9);
    return true;
}

bool JpegStreamHasScan(const uint8_t* p, size_t n)
{
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    size_t i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF)
            return false;
        const uint8_t m = p[i + 1];
        if (m == 0xFF) {
            // A 0xFF fill byte before a marker is stepped over one byte at a time.
            ++i;
            continue;
        }
        if (m == 0xDA)
            return true;
        if (m == 0xD9)
            return false;
        // The length excludes the marker bytes, so a DQT of length 67 advances i by 69.
        i += 2 + size_t{ReadBe16(p + i + 2)};
    }
    return false;
}

}  // namespace tintora
