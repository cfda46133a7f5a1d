#pragma once

#include <cstdint>

namespace tintora {

inline constexpr int kToneLevels = 201;  // levels 0..200, 100 = neutral

// Fills the brightness, contrast and gamma tables. Idempotent and thread-safe;
// the accessors and operations build them on first use as well.
void BuildToneTables();

// Entry (v, level) of each table, v 0..255, level 0..200. Levels outside the
// tables (a hand-edited parameter set) read the nearest end column.
uint8_t BrightnessValue(int v, int level);
uint8_t ContrastValue(int v, int level);
uint8_t GammaValue(int v, int level);

// Copies the column of `level` (clamped to 0..200) into a 256-entry table.
void BrightnessColumn(int level, uint8_t out[256]);
void ContrastColumn(int level, uint8_t out[256]);
void GammaColumn(int level, uint8_t out[256]);

// de Casteljau evaluation of a Bezier of degree n over control values c[0..n].
double BezierValue(int n, const int* c, double t);
// out[i] = floor(BezierValue(n, c, t_i) + 0.5), t starting at 0 and growing by
// 1/count per entry, accumulated in double precision.
void SampleBezier(int n, const int* c, int count, int* out);

// The 256-entry tone-curve table for control values 0, y1, y2, 255.
void BuildCurveTable(int y1, int y2, uint8_t out[256]);

// Applies table[v] to every channel byte of `rowBytes` bytes (3 per pixel).
void ApplyTableToRow(uint8_t* row, int rowBytes, const uint8_t table[256]);

// Consecutive tone steps (highlight, curve, brightness, contrast, gamma, in
// that order) as one pass over the page. Each step is a per-channel table;
// only highlight looks at the whole pixel (B + G + R above 3 x threshold),
// and it comes first, so its test is made on the page as it arrives: a pixel
// that passes gets `lifted` (the later tables after the highlight table),
// any other `plain` (the later tables alone). The result equals the steps
// one by one byte for byte, including their refusals (a negative brightness
// level, an 8-bit page).
struct ToneChain {
    uint8_t plain[256];
    uint8_t lifted[256];
    int64_t limit = 0;
    bool highlight = false;  // false: `plain` for every pixel
    bool identity = true;    // nothing would change
};

// The chain on one row of `width` pixels, as ApplyToneChain does it.
void ApplyToneChainToRow(uint8_t* row, int width, const ToneChain& chain);

// Starts an empty chain (every table the identity).
ToneChain EmptyToneChain();
// Appends one step to the chain; highlight must come first.
void AddHighlight(ToneChain& chain, int level, int threshold);
void AddCurve(ToneChain& chain, int x1, int y1, int x2, int y2);
void AddBrightness(ToneChain& chain, int level);
void AddContrast(ToneChain& chain, int level);
void AddGamma(ToneChain& chain, int level);

}  // namespace tintora
