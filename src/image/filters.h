#pragma once

namespace tintora {

// A symmetric 3x3 kernel: weights in row order, a positive divisor, and the
// summary weights that pick the code path.
struct KernelFilter {
    int weights[9];
    int divisor;
    int corner;
    int edge;
    int centre;
};

// Kernel of sharpen level 1..9 / soften level 1..5; null for other levels.
const KernelFilter* SharpenKernel(int level);
const KernelFilter* SoftenKernel(int level);

}  // namespace tintora
