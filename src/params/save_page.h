#pragma once

// Writing an enhanced page the way saving a view's page does: the colour
// mode and DPI come from the parameter set, and reduced-colour modes become
// palette images.

#include <string>

#include "image/dib_image.h"
#include "params/param_block.h"

namespace tintora {

enum class SavePathCheck {
    Ok,
    NoWriter,            // an extension no writer serves
    NeedsIndexedFormat,  // reduced colours asked for a format without palettes
};

// Decides, before anything is read or enhanced, whether `path` can receive a
// page of `colourMode` (slot GreyScale). `message` gets the text to show.
SavePathCheck CheckSavePath(const std::string& path, int colourMode, std::string& message);

// Writes `page` (already enhanced) to `path`. The DPI is the set's DPI slot
// through ClampDpi; the colour mode is GreyScale, with 2 replaced by
// `sourceGrey` (the grey flag of the read). Modes 0..2 write a grey or colour
// page, 3..17 a palette image, modes above 17 write nothing and succeed;
// negative modes save as colour. `page` may be changed (grey conversion, its
// resolution fields), as the callers pass a copy. Returns 1 or 0, with a
// short reason on failure.
int SaveEnhancedPage(const std::string& path, CDibImage& page, const CParaBlock& params, int sourceGrey,
                     std::string* reason = nullptr);

}  // namespace tintora
