/*
 * Checks a save path against a colour mode before any work is done, then writes an enhanced page
 * either as a palette image or as a grey or colour file. Both functions classify the mode through
 * ColourReductionOf. A path that CheckSavePath accepts for a reduced mode therefore names a format
 * with a palette writer, which is what SaveEnhancedPage needs for that mode.
 */
#include "params/save_page.h"

#include "formats/format_registry.h"
#include "image/dpi.h"
#include "params/pipeline.h"

namespace tintora {

SavePathCheck CheckSavePath(const std::string& path, int colourMode, std::string& message)
{
    // Saving follows the extension alone, never the content.
    const int code = DetectImageFormat(path, false);
    ColourReduction r;
    if (!FormatCanBeSaved(code)) {
        message = kSaveExtensionMessage;
        return SavePathCheck::NoWriter;
    }
    // Only modes that ColourReductionOf accepts need a palette writer. Every other mode, including
    // 2, passes with any extension that can be saved.
    if (ColourReductionOf(colourMode, r) && !FormatHasPaletteWriter(code)) {
        message = "抱歉，减色后的图像只能保存为PNG、BMP或TIFF格式，请重新选择。";
        return SavePathCheck::NeedsIndexedFormat;
    }
    message.clear();
    return SavePathCheck::Ok;
}

int SaveEnhancedPage(const std::string& path, CDibImage& page, const CParaBlock& params, int sourceGrey,
                     std::string* reason)
{
    if (!page.HasBlock() || page.Width() <= 0 || page.Height() <= 0) {
        if (reason)
            *reason = "empty page";
        return 0;
    }
    int dpi = params.GetValue(ParamIndex::DPI);
    ClampDpi(dpi, false);
    int mode = params.GetValue(ParamIndex::GreyScale);
    // Mode 2 follows the source image: a page read as grey is saved as grey (mode 1), and any
    // other page is saved in colour (mode 0).
    if (mode == 2)
        mode = sourceGrey ? 1 : 0;
    ColourReduction r;
    if (ColourReductionOf(mode, r))
        return ReduceColoursAndSave(page, r.grey, r.bits, r.colours, path, dpi, reason);
    if (mode >= kColourModeCount)
        return 1;
    return SaveImageFile(path, page, mode == 1 ? 1 : 0, params.GetValue(ParamIndex::JpegQuality), dpi, reason);
}

}  // namespace tintora
