#pragma once

// Automatic margin trim: finds the uniform border a scanner leaves around a
// page (white paper or a black lid), with room for paper grain, speckles and
// a slight shading, and cuts it. Each margin is at most a fifth of the page's
// extent on its axis, so a page without a clear border loses little and a
// blank page keeps its middle.
//
// Used before the enhancement: by the batch conversion when asked and by the
// viewer's display pages when the option is on. In two-page reading both
// pages of a pair can be trimmed with margins found for each (FindPageMargins).

#include "image/dib_image.h"
#include "image/geometry.h"

namespace tintora {

// The largest margin, in percent of the page's width (left, right) or height
// (top, bottom).
inline constexpr int kTrimMaxPercent = 20;

// The uniform margins of `page` in pixels (left, top, right, bottom as the
// picture shows them); a margin of one or two pixels counts as none. All zero for a page that is empty, not 24 bits, or
// smaller than 8 pixels on a side. Reads the page; changes nothing.
MarginCounts FindPageMargins(const CDibImage& page);

// Cuts `margins` pixels from the sides of a 24-bit page, in place. 1 when
// something was cut; 0 (page unchanged) for no margins, margins that would
// leave no pixel, or a page without a 24-bit block.
int CutPixelMargins(CDibImage& page, const MarginCounts& margins);

// FindPageMargins then CutPixelMargins. 1 when the page was trimmed.
int AutoTrimPage(CDibImage& page);

}  // namespace tintora
