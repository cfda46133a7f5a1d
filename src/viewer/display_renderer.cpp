#include "viewer/display_renderer.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "image/limits.h"
#include "image/margin_trim.h"
#include "image/resample.h"
#include "params/param_block.h"
#include "params/pipeline.h"

namespace tintora {

namespace {

bool Empty(const std::shared_ptr<const CDibImage>& page)
{
    return !page || !page->HasBlock() || page->Width() <= 0 || page->Height() <= 0;
}

// w × h brought to `perMille` thousandths, at least one pixel a side and
// never beyond what a page may hold (an enlarged page is cut down to it).
void ScaledSize(int perMille, int& w, int& h)
{
    int64_t sw = std::max<int64_t>(1, (int64_t{w} * perMille + 500) / 1000);
    int64_t sh = std::max<int64_t>(1, (int64_t{h} * perMille + 500) / 1000);
    while (!PageSizeAllowed(sw, sh) && (sw > 1 || sh > 1)) {
        sw = std::max<int64_t>(1, sw * 3 / 4);
        sh = std::max<int64_t>(1, sh * 3 / 4);
    }
    w = int(sw);
    h = int(sh);
}

}  // namespace

// ---- the window's thread ----

void DisplayRenderer::SetSource(std::shared_ptr<const CDibImage> source, const CParaBlock& params)
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        source_ = std::move(source);
        ++generation_;
    }
    {
        std::lock_guard<std::mutex> lock(fitMutex_);
        fitted_.reset();
        trimmedFrom_.reset();
        trimmed_.reset();
    }
    rendered_.CopyFrom(params);
    display_ = {};
}

std::shared_ptr<const CDibImage> DisplayRenderer::Source() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return source_;
}

bool DisplayRenderer::HasSource() const
{
    return !Empty(Source());
}

void DisplayRenderer::SetFit(bool fit)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (fit_ == fit)
        return;
    fit_ = fit;
    ++generation_;
}

bool DisplayRenderer::Fit() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return fit_;
}

void DisplayRenderer::SetScale(int perMille)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    perMille = std::max(perMille, 0);
    if (scale_ == perMille)
        return;
    scale_ = perMille;
    ++generation_;
}

int DisplayRenderer::Scale() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return scale_;
}

void DisplayRenderer::SetFitArea(int width, int height)
{
    // Only a fitted render depends on the area, and the window renders again
    // itself when the area of a fitted page changes; a full-size render
    // under way stays good.
    std::lock_guard<std::mutex> lock(stateMutex_);
    areaWidth_ = width;
    areaHeight_ = height;
}

void DisplayRenderer::SetAutoTrim(bool trim)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (trim_ == trim)
        return;
    trim_ = trim;
    ++generation_;
}

bool DisplayRenderer::AutoTrim() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return trim_;
}

void DisplayRenderer::RenderNow(const CParaBlock& params, int areaWidth, int areaHeight)
{
    std::shared_ptr<const CDibImage> source;
    bool fit, trim;
    int scale;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        source = source_;
        fit = fit_;
        trim = trim_;
        scale = scale_;
        ++generation_;
    }
    if (Empty(source)) {
        display_ = {};
        return;
    }
    std::shared_ptr<const CDibImage> page = Render(source, params, fit, scale, areaWidth, areaHeight, {}, trim);
    display_ = {std::move(page), std::move(source)};
}

void DisplayRenderer::ShowReady(std::shared_ptr<const CDibImage> page, const CParaBlock& params)
{
    std::shared_ptr<const CDibImage> source;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        source = source_;
        ++generation_;
    }
    rendered_.CopyFrom(params);
    display_ = {std::move(page), std::move(source)};
}

void DisplayRenderer::TakeFinished(const std::function<void()>& shown)
{
    std::deque<Finished> taken;
    {
        std::lock_guard<std::mutex> lock(handMutex_);
        taken.swap(handed_);
    }
    for (Finished& f : taken) {
        // Read for each page: `shown` may have started a new generation.
        unsigned current;
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            current = generation_;
        }
        if (f.generation != current) {
            ++dropped_;
            continue;
        }
        display_ = {std::move(f.page), std::move(f.source)};
        ++accepted_;
        if (shown)
            shown();
    }
}

// ---- the worker thread ----

bool DisplayRenderer::RenderChanged(const CParaBlock& working, const std::function<bool()>& stopRequested)
{
    // One copy of the set, taken before anything else: the window may change
    // its set while the page is rendered, and everything of this render (the
    // fitted page kept for its key included) must come from one set.
    CParaBlock params;
    params.CopyFrom(working);
    if (rendered_.CopyFrom(params))
        return false;  // nothing changed
    std::shared_ptr<const CDibImage> source;
    unsigned generation;
    bool fit, trim;
    int scale, width, height;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        source = source_;
        generation = generation_;
        fit = fit_;
        trim = trim_;
        scale = scale_;
        width = areaWidth_;
        height = areaHeight_;
    }
    if (Empty(source))
        return false;
    std::shared_ptr<const CDibImage> page = Render(source, params, fit, scale, width, height, stopRequested, trim);
    if (stopRequested && stopRequested())
        return false;  // a stopped render is never shown
    std::lock_guard<std::mutex> lock(handMutex_);
    handed_.push_back({std::move(page), std::move(source), generation});
    return true;
}

// ---- rendering ----

std::shared_ptr<const CDibImage> DisplayRenderer::FittedPage() const
{
    std::lock_guard<std::mutex> lock(fitMutex_);
    return fitted_;
}

std::shared_ptr<const CDibImage> DisplayRenderer::TrimmedSource(const std::shared_ptr<const CDibImage>& source)
{
    {
        std::lock_guard<std::mutex> lock(fitMutex_);
        if (trimmedFrom_ == source && trimmed_)
            return trimmed_;
    }
    std::shared_ptr<const CDibImage> trimmed = source;
    const MarginCounts margins = FindPageMargins(*source);
    if (margins.left || margins.top || margins.right || margins.bottom) {
        auto page = std::make_shared<CDibImage>(*source);
        if (CutPixelMargins(*page, margins))
            trimmed = std::move(page);
    }
    std::lock_guard<std::mutex> lock(fitMutex_);
    trimmedFrom_ = source;
    trimmed_ = trimmed;
    return trimmed;
}

std::shared_ptr<const CDibImage> DisplayRenderer::Render(const std::shared_ptr<const CDibImage>& source,
                                                         const CParaBlock& params, bool fit, int scale, int width,
                                                         int height, const std::function<bool()>& stopRequested,
                                                         bool trim)
{
    // The page is resampled with the method of the set it is rendered for,
    // not the program-wide one: in per-window mode another window's set is
    // program-wide, and changes when that window is activated.
    const ScopedThreadParams ownMethod(params);
    CancelQuery cancel;
    if (stopRequested)
        cancel = [&stopRequested](void*) { return stopRequested() ? 1 : 0; };
    if (fit || scale > 0) {
        auto page = std::make_shared<CDibImage>(*FittedSource(source, params, scale, width, height, trim));
        EnhancePage(params, *page, {}, cancel, this, {}, 1, 1);
        return page;
    }
    auto page = std::make_shared<CDibImage>(trim ? *TrimmedSource(source) : *source);
    EnhancePage(params, *page, {}, cancel, this);
    return page;
}

std::shared_ptr<const CDibImage> DisplayRenderer::FittedSource(const std::shared_ptr<const CDibImage>& whole,
                                                               const CParaBlock& params, int scale, int width,
                                                               int height, bool trim)
{
    const int method = CurrentResizeMethod();
    if (scale > 0)
        width = height = 0;  // the area plays no part
    FitKey key{params.GetValue(ParamIndex::Rotate),
               params.GetValue(ParamIndex::CroppingLeft_P),
               params.GetValue(ParamIndex::CroppingTop_P),
               params.GetValue(ParamIndex::CroppingRight_P),
               params.GetValue(ParamIndex::CroppingBottom_P),
               params.GetValue(ParamIndex::FillBlank),
               method,
               width,
               height,
               scale,
               trim};
    {
        std::lock_guard<std::mutex> lock(fitMutex_);
        if (fitted_ && key == fitKey_)
            return fitted_;
    }
    const std::shared_ptr<const CDibImage> source = trim ? TrimmedSource(whole) : whole;
    auto page = std::make_shared<CDibImage>();
    const int rotate = params.GetValue(ParamIndex::Rotate);
    if (rotate >= 1 && rotate <= 3) {
        *page = *source;
        ApplyRotation(params, *page);
        int w = page->Width(), h = page->Height();
        if (scale > 0)
            ScaledSize(scale, w, h);
        else
            FitSizeForWindow(*page, width, height, params, w, h);
        page->ResizeTo(w, h);
    } else {
        int w = source->Width(), h = source->Height();
        if (scale > 0)
            ScaledSize(scale, w, h);
        else
            FitSizeForWindow(*source, width, height, params, w, h);
        if (!page->ResizeFrom(*source, w, h))
            *page = *source;
    }
    // The resampling method is program-wide and read again by the resize: a
    // page made while it changed may not match the key, so it is not kept.
    if (CurrentResizeMethod() != method)
        return page;
    std::lock_guard<std::mutex> lock(fitMutex_);
    fitKey_ = key;
    fitted_ = page;
    return page;
}

}  // namespace tintora
