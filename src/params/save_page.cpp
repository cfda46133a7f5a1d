#include "params/save_page.h"

#include <cctype>
#include <cmath>

#include "formats/bmp.h"
#include "formats/dpi.h"
#include "params/pipeline.h"

namespace tintora {

namespace {

enum class Writer { None, Bmp, Png, Tiff, Jpeg, Jp2 };

std::string LowerExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Saving follows the extension alone, never the content.
Writer WriterOf(const std::string& path)
{
    static constexpr struct {
        const char* ext;
        Writer writer;
    } kExtensions[] = {
        {".jpg", Writer::Jpeg}, {".jpeg", Writer::Jpeg}, {".bmp", Writer::Bmp}, {".dib", Writer::Bmp},
        {".png", Writer::Png},  {".tif", Writer::Tiff},  {".tiff", Writer::Tiff}, {".jp2", Writer::Jp2},
        {".j2c", Writer::Jp2},
    };
    const std::string ext = LowerExtension(path);
    for (const auto& e : kExtensions)
        if (ext == e.ext)
            return e.writer;
    return Writer::None;
}

bool Fail(std::string* reason, const char* text)
{
    if (reason)
        *reason = text;
    return false;
}

// A palette image of the page: grey pages get a grey palette of `colours`
// levels. The resolution is rounded, unlike ClampDpi's truncation.
int ReduceColoursAndSave(CDibImage& page, const ColourReduction& r, const std::string& path, int dpi,
                         std::string* reason)
{
    if (r.grey)
        page.ToGrey();
    KitImage palette;
    if (!page.ReduceToPaletteImage(r.grey, r.bits, r.colours, palette))
        return Fail(reason, "colour reduction failed");
    const int ppm = static_cast<int>(std::floor((dpi <= 0 ? 96 : dpi) * kInchesPerMetre + 0.5));
    palette.xPelsPerMeter = palette.yPelsPerMeter = ppm;
    if (WriterOf(path) != Writer::Bmp)
        return Fail(reason, "no palette writer for this extension");
    return WriteBmpFile(path, palette, reason);
}

int SaveImageFile(const std::string& path, CDibImage& page, int grey, int dpi, std::string* reason)
{
    if (WriterOf(path) != Writer::Bmp)
        return Fail(reason, "no writer for this extension in this build");
    if (grey == 1 && page.Is24())
        return ReduceColoursAndSave(page, ColourReduction{1, 8, 256}, path, dpi, reason);
    page.SetDpi(dpi);
    return WriteBmpFile(path, page.Block(), page.BlockSize(), reason);
}

}  // namespace

SavePathCheck CheckSavePath(const std::string& path, int colourMode, std::string& message)
{
    const Writer writer = WriterOf(path);
    ColourReduction r;
    if (writer == Writer::None) {
        message = "抱歉，保存的文件名只能以jpg、jp2、png、bmp或tif为扩展名，请更正。";
        return SavePathCheck::NoWriter;
    }
    if (ColourReductionOf(colourMode, r) && writer != Writer::Bmp && writer != Writer::Png &&
        writer != Writer::Tiff) {
        message = "抱歉，减色后的图像只能保存为PNG、BMP或TIFF格式，请重新选择。";
        return SavePathCheck::NeedsIndexedFormat;
    }
    if (writer != Writer::Bmp) {
        message = "only BMP files can be written by this build";
        return SavePathCheck::NotInThisBuild;
    }
    message.clear();
    return SavePathCheck::Ok;
}

int SaveEnhancedPage(const std::string& path, CDibImage& page, const CParaBlock& params, int sourceGrey,
                     std::string* reason)
{
    if (!page.HasBlock() || page.Width() <= 0 || page.Height() <= 0)
        return Fail(reason, "empty page");
    int dpi = params.GetValue(DPI);
    ClampDpi(dpi, false);
    int mode = params.GetValue(GreyScale);
    if (mode == 2)
        mode = sourceGrey ? 1 : 0;
    ColourReduction r;
    if (ColourReductionOf(mode, r))
        return ReduceColoursAndSave(page, r, path, dpi, reason);
    if (mode >= kColourModeCount)
        return 1;
    return SaveImageFile(path, page, mode == 1 ? 1 : 0, dpi, reason);
}

}  // namespace tintora
