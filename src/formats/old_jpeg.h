#pragma once

// Old-style JPEG in TIFF (compression 6) keeps the pieces of a baseline JPEG
// apart: the quantisation and Huffman tables where tags point, the
// entropy-coded data in strips. RebuildOldJpegStream puts them back together
// as one JPEG stream for the JPEG decoder. It works on the file's bytes and
// what the tags say, so it needs no TIFF library.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tintora {

// Where one strip's coded bytes lie in the file.
struct OldJpegStrip {
    uint64_t offset = 0;
    uint64_t count = 0;
};

// What the directory of an old-style JPEG page says.
struct OldJpegLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    int samples = 0;        // SamplesPerPixel: 1 or 3 are rebuilt
    int bitsPerSample = 8;  // only 8 is rebuilt
    // Photometric YCbCr: the first of three components is subsampled by
    // (subH, subV), YCbCrSubsampling or 2 x 2 when the tag is absent.
    bool ycbcr = false;
    int subH = 2;
    int subV = 2;
    uint64_t process = 1;  // JPEGProc: 1 baseline; 14 (lossless) is not rebuilt
    // JPEGQTables, JPEGDCTables, JPEGACTables: the file offsets of component
    // i's tables; component i uses table i.
    std::vector<uint64_t> qTables;
    std::vector<uint64_t> dcTables;
    std::vector<uint64_t> acTables;
    uint64_t restartInterval = 0;  // JPEGRestartInterval, 0 when absent
    uint32_t rowsPerStrip = 0;     // RowsPerStrip as libtiff defaults it
    std::vector<OldJpegStrip> strips;
};

// Writes into `stream`: SOI, one DQT per component (the 64 bytes at its
// offset), the DC then AC Huffman tables (16 counts and their values), a
// baseline frame of the page's size, DRI when restarts are needed, the scan
// header, the strips' bytes with a restart marker (RST0..7 in turn) before
// every strip after the first, EOI. Without JPEGRestartInterval and with more
// than one strip, the interval is one strip's MCUs: each strip was coded on
// its own. False, with `stream` of no use, when the layout is not one this
// can rebuild (see the fields), a table or strip lies outside the `size`
// bytes of `file`, the strips together exceed the file (shared offsets must
// not multiply the stream), a Huffman table holds more than 256 values,
// RowsPerStrip is not a whole number of MCU rows, or the interval passes
// 65535.
bool RebuildOldJpegStream(const uint8_t* file, size_t size, const OldJpegLayout& layout, std::vector<uint8_t>& stream);

// True when `data` holds a JPEG stream whose markers, walked from SOI,
// reach a start-of-scan before EOI or the end of the bytes.
bool JpegStreamHasScan(const uint8_t* data, size_t size);

}  // namespace tintora
