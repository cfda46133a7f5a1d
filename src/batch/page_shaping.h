#pragma once

// What the batch may do to a page's shape before enhancing it: cut its
// scanner margins and split a two-page spread into two pages written as
// name_1.ext and name_2.ext in reading order. Both off: the page is written
// as one, untouched.

#include <optional>
#include <string>
#include <vector>

#include "image/dib_image.h"
#include "image/spread_split.h"

namespace tintora {

struct PageShaping {
    bool autoTrim = false;                         // "自动切边"
    std::optional<ReadingDirection> splitSpreads;  // "拆分跨页" with its direction
    bool Active() const { return autoTrim || splitSpreads.has_value(); }
};

// A page to enhance and write, and where.
struct ShapedPage {
    CDibImage page;
    std::string path;
};

// The pages `page`, to be written at `outputPath`, becomes: the page trimmed
// when asked, then, when splitting is asked for and the (trimmed) page is
// wider than tall, its halves in reading order at SpreadPartPath 1 and 2.
// Otherwise the page alone at `outputPath`. A spread that cannot be split
// (no memory) is written whole.
std::vector<ShapedPage> ShapePage(CDibImage page, const std::string& outputPath, const PageShaping& shaping);

// "dir/name_1.ext" for part 1 of "dir/name.ext": the part number goes before
// the name's extension, or at the end of a name without one.
std::string SpreadPartPath(const std::string& outputPath, int part);

// Every path ShapePage may give for `outputPath`.
std::vector<std::string> ShapedOutputPaths(const std::string& outputPath, const PageShaping& shaping);

}  // namespace tintora
