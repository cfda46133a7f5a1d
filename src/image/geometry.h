#pragma once

namespace tintora {

struct MarginCounts {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Per-mille margins of a width x height page in pixels, rounded half up;
// counts of 2 or less become 0.
MarginCounts MarginPixels(int width, int height, int left, int top, int right, int bottom);

}  // namespace tintora
