/*
 * Builds small baseline JPEG streams with libjpeg, then splits them into the pieces an old-style
 * JPEG TIFF stores separately: quantisation tables, Huffman tables, each component's table choices
 * and the entropy-coded data. EncodeJpeg makes a stream from a JpegSpec. SplitJpeg walks that
 * stream's markers and fills a JpegParts, so it expects streams shaped like EncodeJpeg's output.
 * Both are inline helpers with no shared state.
 */
#pragma once

// Baseline JPEG streams made with libjpeg, and the pieces an old-style JPEG
// TIFF keeps apart, for the TIFF reader's and the old-style rebuild's tests.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace tintora::test {

struct JpegSpec {
    // components also picks the input colour space: 1 is greyscale, and any other count is handed
    // to libjpeg as RGB.
    int width = 16, height = 16, components = 3;
    int restartRows = 0;  // restart interval in MCU rows
    // Nonzero writes an APP1 segment whose table carries this value in its last used byte; zero
    // writes no APP1.
    int exifOrientation = 0;
};

inline std::vector<uint8_t> EncodeJpeg(const JpegSpec& s)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = static_cast<JDIMENSION>(s.width);
    c.image_height = static_cast<JDIMENSION>(s.height);
    c.input_components = s.components;
    c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    // Forcing baseline keeps every quantisation value within 8 bits, which SplitJpeg's fixed
    // 65-byte DQT entries rely on.
    jpeg_set_quality(&c, 90, TRUE);
    // jpeg_set_defaults resets restart_in_rows, so the interval is set after it; setting it
    // earlier would be lost.
    c.restart_in_rows = s.restartRows;
    jpeg_start_compress(&c, TRUE);
    if (s.exifOrientation) {
        const uint8_t exif[] = {'E', 'x',  'i',  'f', 0,
                                0,   'I',  'I',  42,  0,
                                8,   0,    0,    0,   1,
                                0,   0x12, 0x01, 3,   0,
                                1,   0,    0,    0,   static_cast<uint8_t>(s.exifOrientation),
                                0,   0,    0,    0,   0,
                                0,   0};
        // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline,
        // which is why the APP1 is written here.
        jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
    }
    std::vector<uint8_t> row(static_cast<size_t>(s.width) * s.components);
    for (int y = 0; y < s.height; ++y) {
        // Diagonal gradients plus a jump of 30 per 4x4 cell give the coder varied blocks; for
        // example x 4, y 0, k 0 gives 36 + 30 = 66.
        for (int x = 0; x < s.width; ++x)
            for (int k = 0; k < s.components; ++k)
                row[x * s.components + k] = static_cast<uint8_t>((x * 9 + y * 5 + k * 80 + (x / 4 + y / 4) * 30) & 255);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(out, out + outSize);
    // jpeg_mem_dest allocated the buffer with malloc, so it is released with free once it has been
    // copied.
    std::free(out);
    return bytes;
}

// The pieces of a baseline stream that an old-style JPEG TIFF keeps apart.
struct JpegParts {
    std::vector<std::vector<uint8_t>> qtables;  // 64 bytes each, by table id
    std::vector<std::vector<uint8_t>> dc, ac;   // counts + values, by table id
    std::vector<int> qOf, dcOf, acOf;           // table ids per component
    std::vector<uint8_t> scan;                  // entropy-coded data
};

inline JpegParts SplitJpeg(const std::vector<uint8_t>& j)
{
    JpegParts parts;
    parts.qtables.resize(4);
    parts.dc.resize(4);
    parts.ac.resize(4);
    // Starts after SOI and treats every following marker as a length-carrying segment, up to the
    // first SOS.
    size_t i = 2;
    while (i + 4 <= j.size()) {
        const uint8_t m = j[i + 1];
        const size_t len = static_cast<size_t>(j[i + 2]) << 8 | j[i + 3];
        const uint8_t* d = &j[i + 4];
        if (m == 0xDB) {
            // With 8-bit precision, each entry is one byte of precision and id followed by 64
            // values; the id's low two bits index qtables.
            for (size_t k = 0; k + 65 <= len - 2; k += 65)
                parts.qtables[d[k] & 3].assign(d + k + 1, d + k + 65);
        } else if (m == 0xC4) {
            for (size_t k = 0; k < len - 2;) {
                size_t n = 0;
                for (int b = 0; b < 16; ++b)
                    n += d[k + 1 + b];
                // A nonzero high nibble selects ac. The stored copy is the 16 counts plus their n
                // values, so counts summing to 12 give 28 bytes.
                auto& dst = (d[k] >> 4) ? parts.ac : parts.dc;
                dst[d[k] & 3].assign(d + k + 1, d + k + 17 + n);
                k += 17 + n;
            }
        } else if (m == 0xC0) {
            // d[5] is the frame's component count; each component takes three bytes, and the third
            // is its quantisation table id.
            for (int c = 0; c < d[5]; ++c)
                parts.qOf.push_back(d[6 + 3 * c + 2]);
        } else if (m == 0xDA) {
            for (int c = 0; c < d[0]; ++c) {
                // Each scan component is an id followed by one byte of table ids, with DC in the
                // high nibble and AC in the low.
                parts.dcOf.push_back(d[2 + 2 * c] >> 4);
                parts.acOf.push_back(d[2 + 2 * c] & 15);
            }
            // The data runs from the end of the SOS segment to the stream's last two bytes. A
            // baseline stream has a single scan, so the walk ends here.
            parts.scan.assign(j.begin() + static_cast<long>(i + 2 + len), j.end() - 2);  // up to EOI
            break;
        }
        i += 2 + len;
    }
    return parts;
}

}  // namespace tintora::test
