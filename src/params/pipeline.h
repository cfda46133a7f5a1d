#pragma once

// Applying one parameter set to one page in the fixed order of the
// enhancement steps. Used by the viewer's rendering, saving a page, the batch
// conversion and tintora-cli.

#include <functional>
#include <string>

#include "image/dib_image.h"
#include "params/param_block.h"

namespace tintora {

// Advances a progress indicator by `delta` (always +1: a relative step).
using ProgressStep = std::function<void(int delta)>;
// Asked between steps with the caller's context; non-zero stops the run.
using CancelQuery = std::function<int(void* context)>;
// Told the name of each step (UTF-8) before the step runs.
using StatusSink = std::function<void(const std::string& text)>;

// Applies `params` to `page` in place. Every slot is read when its step needs
// it, except the tone slots (highlight to gamma), read together before the
// sharpen step since they run as one pass. Empty callbacks mean none. Giving `showStatus` also means the caller
// reduces colours itself: the grey pre-step and the colour step are skipped.
// A cancel answer returns at once, leaving the steps done so far (a halving
// that directly follows the sharpen runs within the sharpen's step). Results of
// the image operations are not inspected: a step that cannot work leaves the
// page as it was and the next step runs.
void EnhancePage(const CParaBlock& params, CDibImage& page, const ProgressStep& progress = {},
                 const CancelQuery& isCancelled = {}, void* cancelContext = nullptr, const StatusSink& showStatus = {},
                 int skipResize = 0, int skipRotate = 0);

// True when EnhancePage with `params`, the caller reducing colours itself,
// leaves every page exactly as it came, pixels and size: no margins cut or
// filled, no swap, negation, resize, shadow removal, sharpening, tone table,
// automatic levels, softening, emboldening or rotation. Exact: a slot the
// steps would refuse (a hand-edited level) still counts as a change.
bool EnhancementKeepsPage(const CParaBlock& params);

// The rotation step alone (slot Rotate): 1 a quarter turn counter-clockwise,
// 2 clockwise, 3 a half turn; any other value does nothing.
void ApplyRotation(const CParaBlock& params, CDibImage& page);

// How many times EnhancePage advances the progress indicator.
constexpr int EnhanceStepCount(int skipResize)
{
    return skipResize ? 14 : 15;
}

// The colour reduction of a colour mode (slot GreyScale).
struct ColourReduction {
    int grey;
    int bits;
    int colours;
};
// True with the (grey, bits, colours) of modes 3..17; false for any other mode.
bool ColourReductionOf(int colourMode, ColourReduction& out);
// Modes that turn the page grey before any other step: 1, 4..7, 15..17.
bool ColourModeStartsGrey(int colourMode);

// The size to ResizeTo so that the page, once the set's margins are cut, fits
// a window client area of windowWidth x windowHeight (margins ignored when
// the set fills them white). Changes nothing.
void FitSizeForWindow(const CDibImage& page, int windowWidth, int windowHeight, const CParaBlock& params, int& outWidth,
                      int& outHeight);

}  // namespace tintora
