/*
 * Runs the "enhance" command: one page, read from a file or from an archive member, is enhanced
 * with CurrentParams once the preset and --set options have been applied, then saved to OUT. The
 * steps run in order: parse the options, check OUT's path, load the page with the chosen PDF
 * resolution, optionally turn and fit it to a window, enhance it, and save it. The exit status is
 * 2 for usage errors and a refused OUT path, 1 when reading or saving fails, and 0 otherwise.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_page.h"
#include "cli/cli_text.h"
#include "cli/commands.h"
#include "cli/param_args.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "params/param_block.h"
#include "params/pipeline.h"
#include "params/save_page.h"

namespace tintora::cli {

namespace {

std::string UsageText()
{
    return UsageWord() +
           "tintora-cli enhance [--preset NAME] [--set Name=Value]... [--fit WxH] [--pdf-dpi N] IN OUT\n" +
           T(QT_TRANSLATE_NOOP("cli",
                               "  IN 可以是漫画压缩包中的页面：ARCHIVE/INNER-PATH，例如 vol01.cbz/ch1/003.jpg\n"));
}

// Prints the problem without the usage text and returns 2, the status for usage errors.
int Refuse(const std::string& text)
{
    std::fprintf(stderr, "tintora-cli enhance: %s\n", text.c_str());
    return 2;
}

// "WxH" with both sides 1..65535.
bool ParseWindowSize(const std::string& text, int& w, int& h)
{
    auto side = [](const std::string& digits, int& v) {
        // Five digits at most keep stoi from overflowing. Signs, spaces and an empty side are
        // refused before stoi, which would otherwise throw.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        v = std::stoi(digits);
        return v > 0 && v <= 65535;
    };
    const size_t sep = text.find_first_of("xX");
    // "1024x768" and "1024X768" give 1024 and 768. "1024" has no separator, and "0x768" fails on
    // its zero width.
    return sep != std::string::npos && side(text.substr(0, sep), w) && side(text.substr(sep + 1), h);
}

}  // namespace

std::string EnhanceHelp()
{
    return UsageText() + "\n" +
           T(QT_TRANSLATE_NOOP(
               "cli", "读取 IN，用参数设置增强后存为 OUT（格式由 OUT 的扩展名决定），如同在查看窗口中保存页面。\n")) +
           "\n" + ParamOptionsHelp() +
           T(QT_TRANSLATE_NOOP("cli", "  --fit WxH            先像“自动缩小到窗口大小”那样把页面缩放到 W×H 的窗口\n")) +
           T(QT_TRANSLATE_NOOP("cli", "  --pdf-dpi N: PDF 中不是单张图像的页面按此分辨率渲染（18..2400，默认 300）\n"));
}

int RunEnhance(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    std::vector<std::string> rest;
    if (!ParseParamOptions(args, CurrentParams, rest))
        return 2;

    bool fit = false;
    int fitW = 0, fitH = 0;
    int pdfDpi = kDefaultPdfDpi;
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (optionsEnded) {
            paths.push_back(rest[i]);
        } else if (rest[i] == "--") {
            optionsEnded = true;
        } else if (rest[i] == "--fit") {
            if (i + 1 >= rest.size() || !ParseWindowSize(rest[i + 1], fitW, fitH))
                return Refuse(T(QT_TRANSLATE_NOOP("cli", "--fit 需要窗口大小 WxH，例如 --fit 1024x768")));
            fit = true;
            ++i;
        } else if (rest[i] == "--pdf-dpi") {
            const std::string digits = i + 1 < rest.size() ? rest[i + 1] : std::string();
            // Four digits at most keep stoi in range; a missing value reaches this test as an
            // empty string and is refused.
            if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(digits) < kMinPdfDpi || std::stoi(digits) > kMaxPdfDpi)
                return Refuse(T(QT_TRANSLATE_NOOP("cli", "--pdf-dpi 需要 18..2400 之间的数")));
            pdfDpi = std::stoi(digits);
            ++i;
        } else if (rest[i].size() > 1 && rest[i][0] == '-') {
            std::fprintf(stderr, "tintora-cli enhance: %s\n%s",
                         Fill(T(QT_TRANSLATE_NOOP("cli", "未知选项“%1”")), {rest[i]}).c_str(), UsageText().c_str());
            return 2;
        } else {
            paths.push_back(rest[i]);
        }
    }
    // Exactly IN and OUT are required; only the usage text is printed, without a problem line.
    if (paths.size() != 2) {
        std::fputs(UsageText().c_str(), stderr);
        return 2;
    }
    const std::string& in = paths[0];
    const std::string& out = paths[1];

    std::string message;
    // OUT is checked before IN is read, so a path that cannot be saved fails at once. The colour
    // mode is passed so the check can take it into account.
    if (CheckSavePath(out, CurrentParams.GetValue(ParamIndex::GreyScale), message) != SavePathCheck::Ok) {
        std::fprintf(stderr, "tintora-cli enhance: %s: %s\n", out.c_str(), EngineText(message).c_str());
        return 2;
    }
    CDibImage page;
    int sourceGrey = 0;
    std::string reason;
    // `sourceGrey` is filled in by the load and handed to SaveEnhancedPage later.
    if (!LoadPageByName(in, page, sourceGrey, &reason, nullptr, pdfDpi)) {
        std::fprintf(stderr, "tintora-cli enhance: %s\n", Fill(ReadFailedText(), {in, ReasonText(reason)}).c_str());
        return 1;
    }

    if (fit) {
        // As the view's zoom-to-window: turn first so the fit sees the final
        // orientation, then enhance the small page without resizing or turning again.
        ApplyRotation(CurrentParams, page);
        int w = 0, h = 0;
        FitSizeForWindow(page, fitW, fitH, CurrentParams, w, h);
        page.ResizeTo(w, h);
        EnhancePage(CurrentParams, page, {}, {}, nullptr, {}, 1, 1);
    } else {
        // Without --fit, the enhancement runs with its default arguments and does its own turning
        // and resizing.
        EnhancePage(CurrentParams, page);
    }

    if (!SaveEnhancedPage(out, page, CurrentParams, sourceGrey, &reason)) {
        std::fprintf(stderr, "tintora-cli enhance: %s\n",
                     Fill(T(QT_TRANSLATE_NOOP("cli", "%1: 文件存盘失败。 (%2)")), {out, reason}).c_str());
        return 1;
    }
    // Saving a view's page with such a mode writes nothing and succeeds; say so.
    const int mode = CurrentParams.GetValue(ParamIndex::GreyScale);
    // Modes at or above kColourModeCount only bring a warning; the status stays 0.
    if (mode >= kColourModeCount)
        std::fprintf(stderr, "tintora-cli enhance: %s\n",
                     Fill(T(QT_TRANSLATE_NOOP("cli", "色彩模式 %1 不写出文件")), {std::to_string(mode)}).c_str());
    return 0;
}

}  // namespace tintora::cli
