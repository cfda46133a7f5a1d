#pragma once

namespace tintora {

inline constexpr double kInchesPerMetre = 39.37007874015748;

// Brings `dpi` into 80..1000 (below 80 becomes 96). With `convert` the value
// is then replaced by pixels per metre (truncated) and returned; otherwise 0.
int ClampDpi(int& dpi, bool convert);

}  // namespace tintora
