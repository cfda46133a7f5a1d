// Writes the PDFs bench/compare_pdf.sh times (an A4 page of vector drawing
// and text; an A4 scan, one 300 DPI JPEG covering the page) and writes out
// the first page as the PDF book reader gives it (the JPEG as stored, or the
// render as a BMP), as pdfimages and pdftoppm write theirs.
//   tintora_pdf_pages vector OUT.pdf
//   tintora_pdf_pages scan OUT.pdf
//   tintora_pdf_pages page IN.pdf DPI OUT
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// After <cstdio>: the header needs FILE and size_t.
#include <jpeglib.h>

#include "archive/archive_reader.h"
#include "pdf_maker.h"

namespace {

// The A4 size in PDF points, at 72 to the inch: 210 mm is 595.276 pt and 297 mm is 841.89 pt.
constexpr double kA4Width = 595.276;
constexpr double kA4Height = 841.89;

std::string VectorContent()
{
    // The fixed seed makes every run write the same drawing.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, kA4Width), y(0, kA4Height), c(0, 1);
    std::string s;
    char buf[256];
    for (int i = 0; i < 60; ++i) {
        // Each shape sets an RGB fill colour ("rg"), moves to a point, adds one curve and one
        // line, then closes and fills the path.
        std::snprintf(buf, sizeof buf,
                      "%.3f %.3f %.3f rg %.1f %.1f m %.1f %.1f %.1f %.1f %.1f %.1f c %.1f %.1f l h f\n", c(rng), c(rng),
                      c(rng), x(rng), y(rng), x(rng), y(rng), x(rng), y(rng), x(rng), y(rng), x(rng), y(rng));
        s += buf;
    }
    for (int i = 0; i < 300; ++i) {
        // Each stroke has a line width from 0.2 to 1.2 and a grey level ("G"), and strokes one
        // random cubic curve.
        std::snprintf(buf, sizeof buf, "%.2f w %.3f G %.1f %.1f m %.1f %.1f %.1f %.1f %.1f %.1f c S\n", 0.2 + c(rng),
                      c(rng), x(rng), y(rng), x(rng), y(rng), x(rng), y(rng), x(rng), y(rng));
        s += buf;
    }
    // Starts black text in font F1 at 10 pt with 12 pt leading at (40, 800); each ' below moves
    // down one line before showing the text, so 60 lines end near y = 80.
    s += "0 g BT /F1 10 Tf 12 TL 40 800 Td\n";
    for (int line = 0; line < 60; ++line)
        s += "(The quick brown fox jumps over the lazy dog, 0123456789; page text for timing.) '\n";
    s += "ET\n";
    return s;
}

std::vector<uint8_t> ScanJpeg(int width, int height)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // libjpeg's standard error manager ends the process on a fatal error, so no failure is
    // returned from here.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and fills in out and size when compression finishes; the
    // buffer is freed after the copy.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Must follow in_color_space, because the defaults are chosen from the input colour space.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(width) * 3);
    std::mt19937 rng(3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Paper with ink strokes and some noise, as a scan looks.
            const bool ink = ((x / 7 + y / 11) % 13 == 0) || ((x * 3 + y) % 97 < 3);
            const int v = ink ? 30 : 235;
            const int n = int(rng() % 9) - 4;
            // The channels stay within 0–255: ink gives at least 30 − 4 − 8 = 18, and paper at
            // most 235 + 4 = 239. Blue sits 8 below red, which gives a warm paper tone.
            row[size_t(x) * 3] = uint8_t(v + n);
            row[size_t(x) * 3 + 1] = uint8_t(v + n - 3);
            row[size_t(x) * 3 + 2] = uint8_t(v + n - 8);
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

}  // namespace

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

int main(int argc, char** argv)
{
    // This mode is checked first because it is the only one that takes four arguments.
    if (argc == 5 && std::string(argv[1]) == "page") {
        tintora::ArchiveReader reader;
        // The DPI is set before Open, so it applies to the pages that are read.
        reader.SetPdfDpi(std::atoi(argv[3]));
        std::string reason;
        std::vector<uint8_t> bytes;
        if (!reader.Open(argv[2], &reason) || reader.Pages().empty() ||
            !reader.ReadPage(reader.Pages()[0].index, bytes, &reason)) {
            std::fprintf(stderr, "%s: %s\n", argv[2], reason.c_str());
            return 1;
        }
        return WriteFile(argv[4], bytes) ? 0 : 1;
    }
    if (argc != 3) {
        std::fputs("usage: tintora_pdf_pages vector|scan OUT.pdf | page IN.pdf DPI OUT\n", stderr);
        return 2;
    }
    const std::string kind = argv[1];
    std::vector<uint8_t> pdf;
    if (kind == "vector") {
        pdf = tintora::test::MakePdf({tintora::test::VectorPage(kA4Width, kA4Height, VectorContent())});
    } else if (kind == "scan") {
        tintora::test::PdfImage image;
        // 2480 × 3508 pixels is A4 at 300 DPI: 595.276 / 72 × 300 ≈ 2480.
        image.width = 2480;
        image.height = 3508;
        // With DCTDecode, the JPEG bytes are embedded as they are.
        image.filter = "/DCTDecode";
        image.data = ScanJpeg(image.width, image.height);
        pdf = tintora::test::MakePdf({tintora::test::ImagePage(image, kA4Width, kA4Height)});
    } else {
        // An unknown kind exits with status 2 and prints no message.
        return 2;
    }
    return WriteFile(argv[2], pdf) ? 0 : 1;
}
