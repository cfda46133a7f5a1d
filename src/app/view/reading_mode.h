#pragma once

// How a page window lays out pages for reading: direction, two pages side
// by side, how a page is fitted, the wheel at the page's ends. Everything is
// off by default, which is the window as it always was. The last choice is
// kept in the settings store and given to every new window.

namespace tintora {

// Fits beside full size and zoom to window (which keeps its own flag).
enum class FitMode { Default = 0, Width = 1, Height = 2 };

struct ReadingMode {
    bool rightToLeft = false;  // "从右到左": the earlier page of a pair on the right, side keys swapped
    bool twoPage = false;      // "双页"
    bool coverAlone = true;    // "首页单独显示", in two-page mode
    FitMode fit = FitMode::Default;
    bool wheelTurns = false;  // a wheel turn at the bottom (top) turns forward (back)
    bool centre = false;      // a page smaller than the window sits in its middle

    // The layouts made for reading centre the page; the plain ones keep it
    // at the top left corner unless asked.
    bool Centred() const { return centre || twoPage || fit != FitMode::Default; }
    // The left and right arrow keys turn pages that fit the window's width.
    bool SideKeysTurn() const { return twoPage || rightToLeft; }
    bool operator==(const ReadingMode&) const = default;
};

// Section "ReadingMode" of the settings store.
ReadingMode LoadReadingMode();
void SaveReadingMode(const ReadingMode& mode);

// Zoom steps in thousandths of the page's size: the next step above (or
// below, `direction` < 0) `current`, held at the first and last step.
int ZoomStep(int current, int direction);
inline constexpr int kMinZoom = 100;   // 10 %
inline constexpr int kMaxZoom = 4000;  // 400 %
// The most pixels a zoomed page may have on screen.
inline constexpr long long kMaxZoomedPixels = 1LL << 26;

}  // namespace tintora
