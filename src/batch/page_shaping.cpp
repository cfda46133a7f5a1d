#include "batch/page_shaping.h"

#include <utility>

#include "image/margin_trim.h"

namespace tintora {

std::vector<ShapedPage> ShapePage(CDibImage page, const std::string& outputPath, const PageShaping& shaping)
{
    // Trimming first: a single page scanned on its side with wide borders is
    // no spread once its borders are gone, and the halves of a spread meet
    // at the middle of the book rather than of the scanner's glass.
    if (shaping.autoTrim)
        AutoTrimPage(page);
    std::vector<ShapedPage> pages;
    if (shaping.splitSpreads && IsSpread(page)) {
        CDibImage first, second;
        if (SplitSpread(page, *shaping.splitSpreads, first, second)) {
            page.Release();
            pages.push_back({std::move(first), SpreadPartPath(outputPath, 1)});
            pages.push_back({std::move(second), SpreadPartPath(outputPath, 2)});
            return pages;
        }
    }
    pages.push_back({std::move(page), outputPath});
    return pages;
}

std::string SpreadPartPath(const std::string& outputPath, int part)
{
    const size_t slash = outputPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = outputPath.rfind('.');
    const size_t at = dot == std::string::npos || dot <= nameStart ? outputPath.size() : dot;
    return outputPath.substr(0, at) + "_" + std::to_string(part) + outputPath.substr(at);
}

std::vector<std::string> ShapedOutputPaths(const std::string& outputPath, const PageShaping& shaping)
{
    std::vector<std::string> paths{outputPath};
    if (shaping.splitSpreads) {
        paths.push_back(SpreadPartPath(outputPath, 1));
        paths.push_back(SpreadPartPath(outputPath, 2));
    }
    return paths;
}

}  // namespace tintora
