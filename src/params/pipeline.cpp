#include "params/pipeline.h"

#include <climits>

#include "image/tone.h"

namespace tintora {

namespace {

constexpr ColourReduction kNoReduction = {0, 0, 0};

// Indexed by colour mode 0..17; modes 0..2 keep their colours.
constexpr ColourReduction kReductions[kColourModeCount] = {
    kNoReduction, kNoReduction, kNoReduction, {0, 8, 256},  // 3 "256色"
    {1, 4, 16},                                             // 4 "16级灰度"
    {1, 4, 8},                                              // 5 "8级灰度"
    {1, 4, 4},                                              // 6 "4级灰度"
    {1, 1, 2},                                              // 7 "纯黑白"
    {0, 8, 128},                                            // 8
    {0, 8, 64},                                             // 9
    {0, 8, 32},                                             // 10
    {0, 4, 16},                                             // 11
    {0, 4, 8},                                              // 12
    {0, 4, 4},                                              // 13
    {0, 1, 2},                                              // 14 "2色"
    {1, 8, 128},                                            // 15 "128级灰度"
    {1, 8, 64},                                             // 16
    {1, 8, 32},                                             // 17
};

PageMargins ReadMargins(const CParaBlock& params)
{
    return PageMargins{params.GetValue(ParamIndex::CroppingLeft_P), params.GetValue(ParamIndex::CroppingTop_P),
                       params.GetValue(ParamIndex::CroppingRight_P), params.GetValue(ParamIndex::CroppingBottom_P),
                       params.GetValue(ParamIndex::FillBlank)};
}

bool Present(const PageMargins& m)
{
    return m.left || m.top || m.right || m.bottom;
}

enum class Counted { Always, IfRun, Never };
enum class Asks { Yes, No };

// Runs one step: status and operation when `runs`, then the progress tick and
// the cancel question its row of the step table asks for. False: cancelled.
class StepRunner {
public:
    StepRunner(const ProgressStep& progress, const CancelQuery& isCancelled, void* context,
               const StatusSink& showStatus)
        : progress_(progress), isCancelled_(isCancelled), context_(context), showStatus_(showStatus)
    {
    }

    template <class Op>
    bool operator()(bool runs, const char* status, Counted counted, Asks asks, Op&& op)
    {
        if (runs) {
            if (showStatus_)
                showStatus_(status);
            op();
        }
        if (progress_ && (counted == Counted::Always || (counted == Counted::IfRun && runs)))
            progress_(1);
        return !(asks == Asks::Yes && isCancelled_ && isCancelled_(context_));
    }

private:
    const ProgressStep& progress_;
    const CancelQuery& isCancelled_;
    void* context_;
    const StatusSink& showStatus_;
};

}  // namespace

bool ColourReductionOf(int colourMode, ColourReduction& out)
{
    if (colourMode < 3 || colourMode >= kColourModeCount)
        return false;
    out = kReductions[colourMode];
    return true;
}

bool ColourModeStartsGrey(int colourMode)
{
    return colourMode == 1 || (colourMode >= 4 && colourMode <= 7) || (colourMode >= 15 && colourMode <= 17);
}

void ApplyRotation(const CParaBlock& params, CDibImage& page)
{
    switch (params.GetValue(ParamIndex::Rotate)) {
    case 1: page.Rotate(0); break;
    case 2: page.Rotate(1); break;
    case 3:
        page.FlipVertical();
        page.MirrorHorizontal();
        break;
    default:  // 0, and -1 from a named set that lacks the key
        break;
    }
}

bool EnhancementKeepsPage(const CParaBlock& params)
{
    auto v = [&params](ParamIndex slot) { return params.GetValue(slot); };
    if (Present(ReadMargins(params)))
        return false;
    for (ParamIndex slot : {ParamIndex::ChangeRGB, ParamIndex::Negate, ParamIndex::LumCorrect, ParamIndex::Sharpen,
                            ParamIndex::AutoLevels, ParamIndex::Blur, ParamIndex::Erode, ParamIndex::Rotate})
        if (v(slot) != 0)
            return false;
    if (v(ParamIndex::Resize) != 100)
        return false;
    // The tone steps as EnhancePage chains them (no levels between them).
    ToneChain chain = EmptyToneChain();
    AddHighlight(chain, v(ParamIndex::Highlight), v(ParamIndex::Threshold));
    AddCurve(chain, v(ParamIndex::X1), v(ParamIndex::Y1), v(ParamIndex::X2), v(ParamIndex::Y2));
    AddBrightness(chain, v(ParamIndex::Brightness));
    AddContrast(chain, v(ParamIndex::Contrast));
    AddGamma(chain, v(ParamIndex::Gamma));
    return chain.identity;
}

// Enlarging runs before the filters and shrinking after them, so the filters
// see the larger page; cutting margins runs first, whitening them late, the
// rotation last and the colour reduction after everything.
void EnhancePage(const CParaBlock& params, CDibImage& page, const ProgressStep& progress,
                 const CancelQuery& isCancelled, void* cancelContext, const StatusSink& showStatus, int skipResize,
                 int skipRotate)
{
    StepRunner step(progress, isCancelled, cancelContext, showStatus);
    auto v = [&params](ParamIndex slot) { return params.GetValue(slot); };
    constexpr auto always = Counted::Always;
    constexpr auto ask = Asks::Yes;
    const bool callerReduces = static_cast<bool>(showStatus);

    if (!callerReduces && ColourModeStartsGrey(v(ParamIndex::GreyScale)))
        page.ToGrey();

    PageMargins m = ReadMargins(params);
    if (!step(Present(m) && m.fill == 0, "切边", always, ask, [&] { page.Crop(m.left, m.top, m.right, m.bottom, 0); }))
        return;
    if (!step(v(ParamIndex::ChangeRGB) != 0, "红蓝互换", always, ask, [&] { page.SwapRedBlue(); }))
        return;
    if (!step(v(ParamIndex::Negate) != 0, "反白", always, ask, [&] { page.Negate(); }))
        return;
    int percent = v(ParamIndex::Resize);
    if (!step(!skipResize && percent >= 100, "放大", Counted::IfRun, ask, [&] { page.Resize(percent); }))
        return;
    if (!step(v(ParamIndex::LumCorrect) != 0, "去阴影", always, ask, [&] { page.RemoveShadow(); }))
        return;
    // Highlight, curve, brightness, contrast and gamma are tables: run
    // together as one pass over the page at the first of them, the later
    // steps keeping their status and tick. Automatic levels between them
    // needs the page as highlight leaves it, and so splits the run in two.
    const int levels = v(ParamIndex::AutoLevels);
    ToneChain first = EmptyToneChain();
    ToneChain second = EmptyToneChain();
    AddHighlight(first, v(ParamIndex::Highlight), v(ParamIndex::Threshold));
    ToneChain& rest = levels != 0 ? second : first;
    AddCurve(rest, v(ParamIndex::X1), v(ParamIndex::Y1), v(ParamIndex::X2), v(ParamIndex::Y2));
    AddBrightness(rest, v(ParamIndex::Brightness));
    AddContrast(rest, v(ParamIndex::Contrast));
    AddGamma(rest, v(ParamIndex::Gamma));
    const auto nothing = [] {};
    // Sharpening comes just before highlight: the first tables run on each
    // row as soon as the sharpen has finished it.
    // Levels outside 1..9 (and 1..5 for softening) are refused by the filters.
    const int sharpen = v(ParamIndex::Sharpen);
    bool toned = false;
    // Halving with nothing between it and the sharpen (no levels, softening
    // or emboldening) runs inside the sharpen's pass, on rows still in cache.
    const bool halveToo = levels == 0 && v(ParamIndex::Blur) == 0 && v(ParamIndex::Erode) == 0 && !skipResize &&
                          v(ParamIndex::Resize) == 50;
    bool halved = false;
    if (!step(sharpen != 0, "锐化", always, ask, [&] {
            if (halveToo && page.SharpenToneAndHalve(sharpen, first))
                toned = halved = true;
            else
                page.SharpenWithToneChain(sharpen, first, toned);
        }))
        return;
    if (!step(true, "调节高亮度", always, ask, [&] {
            if (!toned)
                page.ApplyToneChain(first);
        }))
        return;
    // -1 (a named set without the key) shows the status; AutoLevels refuses it.
    if (!step(levels != 0, "自动色阶", always, ask, [&] { page.AutoLevels(levels); }))
        return;
    if (!step(true, "曲线调节", always, ask, [&] { page.ApplyToneChain(second); }))
        return;
    if (!step(true, "调节亮度", always, ask, nothing))
        return;
    if (!step(true, "调节对比度", always, ask, nothing))
        return;
    if (!step(true, "Gamma校正", always, ask, nothing))
        return;
    const int blur = v(ParamIndex::Blur);
    if (!step(blur != 0, "柔化", always, ask, [&] { page.Soften(blur); }))
        return;
    // Level "01" is size 2; -1 gives 0, which Embolden refuses. The guard
    // keeps a hand-edited INT_MAX from overflowing.
    const int erode = v(ParamIndex::Erode);
    if (!step(erode != 0, "加粗", always, ask, [&] { page.Embolden(erode < INT_MAX ? erode + 1 : erode); }))
        return;
    percent = v(ParamIndex::Resize);
    step(!skipResize && percent < 100, "缩小", Counted::IfRun, Asks::No, [&] {
        if (!halved)
            page.Resize(percent);
    });
    m = ReadMargins(params);
    if (!step(Present(m) && m.fill != 0, "填白", Counted::Never, ask,
              [&] { page.Crop(m.left, m.top, m.right, m.bottom, m.fill); }))
        return;
    if (!step(true, "旋转", always, ask, [&] {
            if (!skipRotate)
                ApplyRotation(params, page);
        }))
        return;

    if (callerReduces)
        return;
    ColourReduction r;
    if (ColourReductionOf(v(ParamIndex::GreyScale), r))
        page.ReduceColours(r.grey, r.bits, r.colours);
}

void FitSizeForWindow(const CDibImage& page, int windowWidth, int windowHeight, const CParaBlock& params, int& outWidth,
                      int& outHeight)
{
    page.FitSizeForWindow(windowWidth, windowHeight, ReadMargins(params), outWidth, outHeight);
}

}  // namespace tintora
