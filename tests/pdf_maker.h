#pragma once

// Small PDFs written by hand for the PDF book tests, the fuzz seeds and the
// benchmarks: one object per line of thought, a correct cross-reference
// table, and pages that draw what each test needs (an image, paths, text).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tintora::test {

struct PdfImage {
    int width = 0;
    int height = 0;
    std::string colorSpace = "/DeviceRGB";
    int bits = 8;
    std::string filter;  // "" (raw samples) or "/DCTDecode"
    std::string extra;   // more of the image dictionary, e.g. "/Decode [1 0]"
    std::vector<uint8_t> data;
};

struct PdfPage {
    double width = 612;  // points
    double height = 792;
    int rotate = 0;
    std::string content;  // the content stream; the image is /Im0, the font /F1 (Helvetica)
    bool hasImage = false;
    PdfImage image;
    bool hasContents = true;
};

// The content stream that draws /Im0 over the whole of a page.
inline std::string FullPageImage(double width, double height)
{
    char text[128];
    std::snprintf(text, sizeof text, "q %g 0 0 %g 0 0 cm /Im0 Do Q\n", width, height);
    return text;
}

// A page that is one image covering it.
inline PdfPage ImagePage(PdfImage image, double width, double height)
{
    PdfPage page;
    page.width = width;
    page.height = height;
    page.hasImage = true;
    page.image = std::move(image);
    page.content = FullPageImage(width, height);
    return page;
}

// A page of paths only.
inline PdfPage VectorPage(double width, double height, std::string content)
{
    PdfPage page;
    page.width = width;
    page.height = height;
    page.content = std::move(content);
    return page;
}

inline std::vector<uint8_t> MakePdf(const std::vector<PdfPage>& pages)
{
    std::string out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;  // of object n at [n - 1]
    auto begin = [&](size_t number) {
        if (offsets.size() < number)
            offsets.resize(number);
        offsets[number - 1] = out.size();
        out += std::to_string(number) + " 0 obj\n";
    };
    auto stream = [&](size_t number, const std::string& dict, const std::string& data) {
        begin(number);
        out += "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n";
        out += data;
        out += "\nendstream\nendobj\n";
    };
    // 1 catalog, 2 page tree, 3 font, then per page: page, contents, image.
    std::string kids;
    size_t next = 4;
    std::vector<size_t> pageObjects;
    for (size_t i = 0; i < pages.size(); ++i) {
        pageObjects.push_back(next);
        kids += std::to_string(next) + " 0 R ";
        next += 3;
    }
    begin(1);
    out += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    begin(2);
    out += "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [" + kids + "] >>\nendobj\n";
    begin(3);
    out += "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n";
    for (size_t i = 0; i < pages.size(); ++i) {
        const PdfPage& p = pages[i];
        const size_t n = pageObjects[i];
        char box[96];
        std::snprintf(box, sizeof box, "[0 0 %g %g]", p.width, p.height);
        begin(n);
        out += "<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box);
        if (p.rotate)
            out += " /Rotate " + std::to_string(p.rotate);
        out += " /Resources << /Font << /F1 3 0 R >>";
        if (p.hasImage)
            out += " /XObject << /Im0 " + std::to_string(n + 2) + " 0 R >>";
        out += " >>";
        if (p.hasContents)
            out += " /Contents " + std::to_string(n + 1) + " 0 R";
        out += " >>\nendobj\n";
        if (p.hasContents)
            stream(n + 1, "", p.content);
        if (p.hasImage) {
            const PdfImage& im = p.image;
            std::string dict = "/Type /XObject /Subtype /Image /Width " + std::to_string(im.width) + " /Height " +
                               std::to_string(im.height) + " /ColorSpace " + im.colorSpace + " /BitsPerComponent " +
                               std::to_string(im.bits);
            if (!im.filter.empty())
                dict += " /Filter " + im.filter;
            if (!im.extra.empty())
                dict += " " + im.extra;
            stream(n + 2, dict, std::string(im.data.begin(), im.data.end()));
        }
    }
    // Object numbers left unused (pages without contents or image) are free.
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[48];
    for (size_t off : offsets) {
        if (off)
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        else
            std::snprintf(line, sizeof line, "0000000000 65535 f \n");
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace tintora::test
