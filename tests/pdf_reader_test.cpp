// A PDF read as a book through the archive layer: page names and order, a
// page that is one image handed on at its own resolution (a JPEG exactly),
// other pages rendered at the chosen resolution, the pixel limit, password
// protection, damaged files and reads from several threads.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_page.h"
#include "archive/archive_reader.h"
#include "formats/format_registry.h"
#include "image/limits.h"
#include "jpeg_parts.h"
#include "pdf_maker.h"
#include "temp_tree.h"
#include "test_pages.h"

namespace tintora {
namespace {

using test::ImagePage;
using test::MakePdf;
using test::PdfImage;
using test::PdfPage;
using test::VectorPage;

struct ReadPageResult {
    bool ok = false;
    std::string reason;
    std::vector<uint8_t> bytes;
    CDibImage page;
    int grey = -1;
    int format = 0;
};

ReadPageResult ReadAndDecode(ArchiveReader& reader, size_t position)
{
    ReadPageResult r;
    const ArchivePage& page = reader.Pages().at(position);
    if (!reader.ReadPage(page.index, r.bytes, &r.reason))
        return r;
    r.ok = LoadImageBytes(r.bytes.data(), r.bytes.size(), page.path, r.page, r.grey, &r.reason, &r.format) == 1;
    return r;
}

PdfImage JpegImage(int width, int height, int components)
{
    PdfImage image;
    image.width = width;
    image.height = height;
    image.colorSpace = components == 1 ? "/DeviceGray" : "/DeviceRGB";
    image.filter = "/DCTDecode";
    image.data = test::EncodeJpeg({width, height, components});
    return image;
}

// Raw samples: grey rising along each row, or RGB with a pattern per channel.
PdfImage RawImage(int width, int height, int components, int bits = 8)
{
    PdfImage image;
    image.width = width;
    image.height = height;
    image.colorSpace = components == 1 ? "/DeviceGray" : "/DeviceRGB";
    image.bits = bits;
    const size_t rowBytes = (size_t(width) * components * bits + 7) / 8;
    image.data.resize(rowBytes * size_t(height));
    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < rowBytes; ++i)
            image.data[size_t(y) * rowBytes + i] =
                bits == 1 ? uint8_t((y & 1) ? 0xF0 : 0x0F) : uint8_t((i * 7 + size_t(y) * 13) & 255);
    return image;
}

std::string Write(const test::TempTree& tree, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = tree.Path(name);
    EXPECT_TRUE(test::WriteBytes(path, bytes));
    return path;
}

TEST(PdfBook, IsToldBySignatureAndListedByExtension)
{
    const std::vector<uint8_t> pdf = MakePdf({VectorPage(72, 72, "")});
    EXPECT_EQ(DetectArchiveKind(pdf.data(), pdf.size()), ArchiveKind::Pdf);
    std::vector<uint8_t> late(100, ' ');
    late.insert(late.end(), pdf.begin(), pdf.end());
    EXPECT_EQ(DetectArchiveKind(late.data(), std::min<size_t>(late.size(), kArchiveSniffBytes)), ArchiveKind::Pdf);
    EXPECT_STREQ(ArchiveKindName(ArchiveKind::Pdf), "pdf");
    EXPECT_TRUE(IsArchiveExtension(".PDF"));
    EXPECT_NE(ArchivePatterns().find("*.pdf"), std::string::npos);
}

// Pages in document order, named with at least four digits and as many as
// the count needs; the count alone is read at open.
TEST(PdfBook, NamesPagesInDocumentOrder)
{
    test::TempTree tree;
    struct Case {
        int pages;
        const char* first;
        const char* last;
    } cases[] = {{1, "0001", "0001"},
                 {3, "0001", "0003"},
                 {9999, "0001", "9999"},
                 {10000, "00001", "10000"},
                 {12345, "00001", "12345"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        std::vector<PdfPage> pages(size_t(c.pages));
        for (PdfPage& p : pages)
            p.hasContents = false;
        // Widths tell the pages apart: 72 pt more each.
        for (size_t i = 0; i < std::min<size_t>(pages.size(), 3); ++i)
            pages[i].width = 72.0 * double(i + 1);
        const std::string path = Write(tree, "book.pdf", MakePdf(pages));
        ArchiveReader reader;
        std::string reason;
        ASSERT_EQ(reader.Open(path, &reason), 1) << reason;
        EXPECT_EQ(reader.Kind(), ArchiveKind::Pdf);
        ASSERT_EQ(reader.Pages().size(), size_t(c.pages));
        EXPECT_EQ(reader.EntryCount(), uint32_t(c.pages));
        EXPECT_EQ(reader.Pages().front().path, c.first);
        EXPECT_EQ(reader.Pages().back().path, c.last);
        EXPECT_EQ(reader.FindPage(c.last), c.pages - 1);
        for (size_t i = 0; i < reader.Pages().size(); ++i)
            ASSERT_EQ(reader.Pages()[i].index, uint32_t(i));
        reader.SetPdfDpi(72);
        ASSERT_EQ(reader.Open(path, &reason), 1);
        for (size_t i = 0; i < std::min<size_t>(pages.size(), 3); ++i) {
            const ReadPageResult r = ReadAndDecode(reader, i);
            ASSERT_TRUE(r.ok) << r.reason;
            EXPECT_EQ(r.page.Width(), 72 * int(i + 1));
        }
        const ReadPageResult last = ReadAndDecode(reader, reader.Pages().size() - 1);
        EXPECT_TRUE(last.ok) << last.reason;
    }
}

// A page that is one image covering it: the image at its own pixel size,
// a JPEG byte for byte, grey kept grey, the placement's resolution carried.
TEST(PdfBook, ExtractsAFullPageImageAtItsOwnResolution)
{
    test::TempTree tree;
    struct Case {
        const char* name;
        PdfImage image;
        int format;
        int grey;
    } cases[] = {
        {"rgb jpeg", JpegImage(40, 60, 3), FORMAT_JPEG, 0},
        {"grey jpeg", JpegImage(40, 60, 1), FORMAT_JPEG, 1},
        {"raw rgb", RawImage(40, 60, 3), FORMAT_BMP, 0},
        {"raw grey", RawImage(40, 60, 1), FORMAT_PNG, 0},
        {"raw two-level", RawImage(40, 60, 1, 1), FORMAT_PNG, 1},
        {"raw two-level decoded inverted",
         [] {
             PdfImage im = RawImage(40, 60, 1, 1);
             im.extra = "/Decode [1 0]";
             return im;
         }(),
         FORMAT_PNG, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 40 x 60 pixels over 144 x 216 pt: 20 DPI, far from the 300 a render takes.
        const std::string path = Write(tree, "scan.pdf", MakePdf({ImagePage(c.image, 144, 216)}));
        ArchiveReader reader;
        ASSERT_EQ(reader.Open(path), 1);
        const ReadPageResult r = ReadAndDecode(reader, 0);
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(r.format, c.format);
        EXPECT_EQ(r.page.Width(), 40);
        EXPECT_EQ(r.page.Height(), 60);
        EXPECT_EQ(r.grey, c.grey);
        if (c.format == FORMAT_JPEG) {
            EXPECT_EQ(r.bytes, c.image.data);
        } else {
            EXPECT_EQ(r.page.IsGreyImage(), c.image.colorSpace == "/DeviceGray" ? 1 : 0);
        }
        if (c.format == FORMAT_BMP) {
            // Top row first in the PDF; the decoded page's pixel (x, 0) is it.
            const uint8_t* px = test::PicturePixel(r.page, 5, 0);
            EXPECT_EQ(px[2], c.image.data[15]);  // red
            EXPECT_EQ(px[1], c.image.data[16]);
            EXPECT_EQ(px[0], c.image.data[17]);  // blue
            // 20 DPI in the header's pixels per metre.
            EXPECT_EQ(r.bytes[38] | (r.bytes[39] << 8), 787);
        }
        if (c.format == FORMAT_PNG && c.grey == 0) {
            EXPECT_EQ(test::PicturePixel(r.page, 3, 1)[0], c.image.data[40 + 3]);
        }
        if (c.grey == 1 && c.format == FORMAT_PNG) {
            // Row 0 is 0x0F...: black then white, or white then black when
            // the image's decoding swaps them.
            const bool inverted = !c.image.extra.empty();
            EXPECT_EQ(test::PicturePixel(r.page, 0, 0)[0], inverted ? 255 : 0);
            EXPECT_EQ(test::PicturePixel(r.page, 4, 0)[0], inverted ? 0 : 255);
        }
    }
}

// Pages that are more than one upright image covering the page are rendered.
TEST(PdfBook, RendersEveryOtherPage)
{
    test::TempTree tree;
    const PdfImage jpeg = JpegImage(40, 60, 3);
    PdfPage half = ImagePage(jpeg, 144, 216);
    half.content = "q 72 0 0 216 0 0 cm /Im0 Do Q\n";
    PdfPage withText = ImagePage(jpeg, 144, 216);
    withText.content += "BT /F1 12 Tf 10 10 Td (page 1) Tj ET\n";
    PdfPage withFill = ImagePage(jpeg, 144, 216);
    withFill.content += "0 0 1 rg 10 10 20 20 re f\n";
    PdfPage turned = ImagePage(jpeg, 144, 216);
    turned.rotate = 90;
    PdfPage invisibleText = ImagePage(jpeg, 144, 216);
    invisibleText.content += "BT 3 Tr /F1 12 Tf 10 10 Td (ocr words) Tj ET\n";
    struct Case {
        const char* name;
        PdfPage page;
        bool extracted;
        int width, height;  // rendered at 72 DPI
    } cases[] = {
        {"image over half the page", half, false, 144, 216},
        {"image and visible text", withText, false, 144, 216},
        {"image and a filled path", withFill, false, 144, 216},
        {"image on a turned page", turned, false, 216, 144},
        {"image under invisible text", invisibleText, true, 40, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(tree, "mixed.pdf", MakePdf({c.page}));
        ArchiveReader reader;
        reader.SetPdfDpi(72);
        ASSERT_EQ(reader.Open(path), 1);
        const ReadPageResult r = ReadAndDecode(reader, 0);
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(r.format, c.extracted ? FORMAT_JPEG : FORMAT_BMP);
        EXPECT_EQ(r.page.Width(), c.width);
        EXPECT_EQ(r.page.Height(), c.height);
    }
}

// A vector page at 300 DPI (the default) and at a chosen resolution: the
// size the resolution gives, colours and orientation as drawn.
TEST(PdfBook, RendersAVectorPageAtTheChosenResolution)
{
    test::TempTree tree;
    // US Letter, a red square at the top left, a blue one at the bottom right.
    const std::string path =
        Write(tree, "vector.pdf",
              MakePdf({VectorPage(612, 792, "1 0 0 rg 0 692 100 100 re f 0 0 1 rg 512 0 100 100 re f\n")}));
    struct Case {
        int dpi;  // 0: not set
        int width, height;
    } cases[] = {{0, 2550, 3300}, {150, 1275, 1650}, {72, 612, 792}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        ArchiveReader reader;
        if (c.dpi)
            reader.SetPdfDpi(c.dpi);
        ASSERT_EQ(reader.Open(path), 1);
        const ReadPageResult r = ReadAndDecode(reader, 0);
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(r.format, FORMAT_BMP);
        ASSERT_EQ(r.page.Width(), c.width);
        ASSERT_EQ(r.page.Height(), c.height);
        const int dpi = c.dpi ? c.dpi : kDefaultPdfDpi;
        EXPECT_EQ(r.bytes[38] | (r.bytes[39] << 8), int(dpi / 0.0254 + 0.5));
        const int inside = dpi / 2;  // half an inch in
        const uint8_t* topLeft = test::PicturePixel(r.page, inside, inside);
        EXPECT_EQ(topLeft[2], 255);
        EXPECT_EQ(topLeft[1], 0);
        EXPECT_EQ(topLeft[0], 0);
        const uint8_t* bottomRight = test::PicturePixel(r.page, c.width - inside, c.height - inside);
        EXPECT_EQ(bottomRight[2], 0);
        EXPECT_EQ(bottomRight[0], 255);
        const uint8_t* middle = test::PicturePixel(r.page, c.width / 2, c.height / 2);
        EXPECT_EQ(test::PixelAt(r.page, c.width / 2, c.height / 2) & 0xFFFFFF, 0xFFFFFFu) << int(middle[0]);
    }
}

// A page whose render would pass the pixel limit is refused before drawing,
// and so is one that declares an image above it (a few bytes can declare
// one that would take a render its whole size in time).
TEST(PdfBook, RefusesPagesAboveThePixelLimit)
{
    test::TempTree tree;
    // 200 x 200 inches: 60000 x 60000 pixels at 300 DPI.
    const std::string big = Write(tree, "big.pdf", MakePdf({VectorPage(14400, 14400, "0 0 1 rg 0 0 10 10 re f\n")}));
    ArchiveReader reader;
    ASSERT_EQ(reader.Open(big), 1);
    std::vector<uint8_t> bytes;
    std::string reason;
    EXPECT_EQ(reader.ReadPage(0, bytes, &reason), 0);
    EXPECT_EQ(reason, kTooLargeReason);
    EXPECT_TRUE(bytes.empty());

    // Under a lowered limit of 100000 pixels.
    struct LoweredLimit {
        LoweredLimit() { SetPagePixelLimit(100000); }
        ~LoweredLimit() { SetPagePixelLimit(kMaxPagePixels); }
    } lowered;
    PdfPage imageAndText = ImagePage(RawImage(400, 400, 1), 144, 144);
    imageAndText.content += "BT /F1 12 Tf 10 10 Td (p) Tj ET\n";
    PdfPage smallImage = ImagePage(RawImage(100, 100, 1), 144, 144);
    smallImage.content = "q 72 0 0 72 0 0 cm /Im0 Do Q\n";
    PdfPage hugePlacement = ImagePage(RawImage(10, 10, 1), 144, 144);
    hugePlacement.content = "q 100000 0 0 100000 0 0 cm /Im0 Do Q\n";
    PdfPage overhanging = ImagePage(RawImage(10, 10, 1), 144, 144);
    overhanging.content = "q 288 0 0 288 -72 -72 cm /Im0 Do Q\n";
    struct Case {
        const char* name;
        PdfPage page;
        bool refused;
    } cases[] = {
        {"render of 612 x 792", VectorPage(612, 792, ""), true},
        {"full-page image of 400 x 400", ImagePage(RawImage(400, 400, 1), 144, 144), true},
        {"image of 400 x 400 under text", imageAndText, true},
        {"image and render within the limit", smallImage, false},
        {"small image placed far larger than the limit", hugePlacement, true},
        {"image overhanging the page within the limit", overhanging, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(tree, "limit.pdf", MakePdf({c.page}));
        reader.SetPdfDpi(72);
        ASSERT_EQ(reader.Open(path), 1);
        reason.clear();
        EXPECT_EQ(reader.ReadPage(0, bytes, &reason), c.refused ? 0 : 1);
        EXPECT_EQ(reason, c.refused ? kTooLargeReason : "");
    }
}

bool HaveQpdf()
{
    return std::system("qpdf --version >/dev/null 2>&1") == 0;
}

// A PDF that needs a password to be read is refused at open; one whose
// owner password only restricts what may be done with it reads as any other.
TEST(PdfBook, RefusesPasswordProtectedPdfs)
{
    if (!HaveQpdf())
        GTEST_SKIP() << "qpdf makes the encrypted PDFs";
    test::TempTree tree;
    const std::string plain = Write(tree, "plain.pdf", MakePdf({ImagePage(JpegImage(16, 16, 3), 72, 72)}));
    struct Case {
        const char* name;
        const char* user;
        bool opens;
    } cases[] = {{"user.pdf", "secret", false}, {"owner.pdf", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = tree.Path(c.name);
        const std::string command =
            std::string("qpdf --encrypt '") + c.user + "' owner 256 -- '" + plain + "' '" + out + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ArchiveReader reader;
        std::string reason;
        EXPECT_EQ(reader.Open(out, &reason), c.opens ? 1 : 0);
        if (!c.opens) {
            EXPECT_EQ(reason, kPdfPasswordReason);
            continue;
        }
        const ReadPageResult r = ReadAndDecode(reader, 0);
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(r.page.Width(), 16);
    }
}

// Damaged PDFs fail with a reason, whole or page by page, and nothing else.
TEST(PdfBook, DamagedPdfsFailCleanly)
{
    test::TempTree tree;
    const std::vector<uint8_t> good =
        MakePdf({ImagePage(JpegImage(32, 32, 3), 72, 72), VectorPage(72, 72, "0 0 1 rg 0 0 10 10 re f\n")});
    const std::string header = "%PDF-1.4\n";
    std::vector<uint8_t> flipped = good;
    for (size_t i = 40; i < flipped.size(); i += 37)
        flipped[i] ^= 0x5A;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opens;
    } cases[] = {
        {"header only", std::vector<uint8_t>(header.begin(), header.end()), false},
        {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), true},
        {"bytes flipped", flipped, true},
        {"garbage after the header",
         [&] {
             std::vector<uint8_t> b(header.begin(), header.end());
             for (int i = 0; i < 4000; ++i)
                 b.push_back(uint8_t(i * 31 + 7));
             return b;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(tree, "damaged.pdf", c.bytes);
        ArchiveReader reader;
        reader.SetPdfDpi(72);
        std::string reason;
        const int opened = reader.Open(path, &reason);
        if (!c.opens) {
            EXPECT_EQ(opened, 0);
            EXPECT_EQ(reason, "damaged");
            continue;
        }
        // What opens reads each page or refuses it with a reason.
        for (const ArchivePage& p : reader.Pages()) {
            std::vector<uint8_t> bytes;
            reason.clear();
            if (!reader.ReadPage(p.index, bytes, &reason)) {
                EXPECT_FALSE(reason.empty());
                EXPECT_TRUE(bytes.empty());
            }
        }
    }
}

// A JPEG whose headers cannot be read refuses its page before any render
// (Poppler's own JPEG source can keep libjpeg looking for a marker forever).
TEST(PdfBook, RefusesAPageWithAnUnreadableJpeg)
{
    test::TempTree tree;
    PdfImage bad = JpegImage(16, 16, 3);
    bad.data.assign({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00});
    PdfPage page = ImagePage(bad, 72, 72);
    page.content = "q 36 0 0 72 0 0 cm /Im0 Do Q\n";
    const std::string path = Write(tree, "bad.pdf", MakePdf({page}));
    ArchiveReader reader;
    ASSERT_EQ(reader.Open(path), 1);
    std::vector<uint8_t> bytes;
    std::string reason;
    EXPECT_EQ(reader.ReadPage(0, bytes, &reason), 0);
    EXPECT_EQ(reason, "damaged");
}

// Pages read from several threads at once come out as read one by one.
TEST(PdfBook, ReadsFromSeveralThreads)
{
    test::TempTree tree;
    std::vector<PdfPage> pages;
    for (int i = 0; i < 6; ++i) {
        if (i % 2)
            pages.push_back(ImagePage(RawImage(30 + i, 20, 3), 72, 48));
        else
            pages.push_back(VectorPage(72 + 12 * i, 72, "1 0 0 rg 0 0 20 20 re f\n"));
    }
    const std::string path = Write(tree, "threads.pdf", MakePdf(pages));
    ArchiveReader reader;
    reader.SetPdfDpi(72);
    ASSERT_EQ(reader.Open(path), 1);
    std::vector<std::vector<uint8_t>> alone(pages.size());
    for (size_t i = 0; i < pages.size(); ++i)
        ASSERT_EQ(reader.ReadPage(uint32_t(i), alone[i]), 1);
    std::vector<std::vector<std::vector<uint8_t>>> seen(3, std::vector<std::vector<uint8_t>>(pages.size()));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (size_t k = 0; k < pages.size(); ++k) {
                const size_t i = (k + t * 2) % pages.size();
                if (!reader.ReadPage(uint32_t(i), seen[t][i]))
                    seen[t][i].clear();
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (const auto& run : seen)
        EXPECT_EQ(run, alone);
}

// A page read through its name, as the command line and the recent list do.
TEST(PdfBook, PagesLoadByName)
{
    test::TempTree tree;
    const std::string path =
        Write(tree, "book.pdf", MakePdf({ImagePage(JpegImage(24, 36, 1), 72, 108), VectorPage(72, 72, "")}));
    CDibImage page;
    int grey = 0;
    std::string reason;
    int format = 0;
    ASSERT_EQ(LoadPageByName(path + "/0001", page, grey, &reason, &format), 1) << reason;
    EXPECT_EQ(format, FORMAT_JPEG);
    EXPECT_EQ(page.Width(), 24);
    EXPECT_EQ(grey, 1);
    ASSERT_EQ(LoadPageByName(path + "/0002", page, grey, &reason, &format), 1) << reason;
    EXPECT_EQ(page.Width(), 300);
    EXPECT_EQ(LoadPageByName(path + "/0003", page, grey, &reason), 0);
    EXPECT_EQ(reason, "no such page");
}

}  // namespace
}  // namespace tintora
