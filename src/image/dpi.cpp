/*
 * Clamps a dots-per-inch value in place and can convert it to pixels per metre.
 */
#include "image/dpi.h"

namespace tintora {

int ClampDpi(int& dpi, bool convert)
{
    if (dpi < 80)
        dpi = 96;
    else if (dpi > 1000)
        dpi = 1000;
    if (!convert)
        return 0;
    // Truncates toward zero, so 300 dpi becomes 11811 pixels per metre.
    dpi = static_cast<int>(dpi * kInchesPerMetre);
    return dpi;
}

}  // namespace tintora
