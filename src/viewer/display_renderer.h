#pragma once

// How a page window makes the page it shows (the display page) from the page
// it was given (the source page), and which finished renders it shows.
//
// Renders run on the window's thread (a new page, a zoom change) and on its
// worker thread (parameter changes). The rules:
// - the worker renders only when the window's set differs from the set it
//   rendered last, and renders from its own copy of the set taken at the
//   start of the pass, so one render (and the fitted page it keeps) comes
//   from one consistent set; a change made meanwhile is the next pass's;
// - with zoom to window, the source turned and brought to the fitted size is
//   kept under the rotation, margins, fill, resampling method and area it was
//   made for, so a tone change only enhances the small page; one made while
//   the program-wide resampling method changed is not kept;
// - every render carries the generation it was started in; a new source or
//   a zoom change starts a new one, and a finished render of an older
//   generation is dropped;
// - a display page is shown together with the source it was made from.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "image/dib_image.h"
#include "params/param_block.h"

namespace tintora {

class DisplayRenderer {
public:
    // A display page and the source page it was made from; both null when
    // nothing is shown.
    struct Display {
        std::shared_ptr<const CDibImage> page;
        std::shared_ptr<const CDibImage> source;
    };

    DisplayRenderer() = default;
    DisplayRenderer(const DisplayRenderer&) = delete;
    DisplayRenderer& operator=(const DisplayRenderer&) = delete;

    // ---- the window's thread ----

    // Takes `source` (null: none) as the page to show. Nothing is shown until
    // the next RenderNow, the fitted page is forgotten, renders started before
    // are dropped when they arrive, and `params` become the set rendered last.
    void SetSource(std::shared_ptr<const CDibImage> source, const CParaBlock& params);
    std::shared_ptr<const CDibImage> Source() const;
    // True when the source has pixels to render.
    bool HasSource() const;

    // Zoom to window on or off; a change drops the renders started before.
    void SetFit(bool fit);
    bool Fit() const;
    // The area the worker fits pages to (the window's whole client area).
    void SetFitArea(int width, int height);
    // A fixed scale in thousandths (0: none). A page with a scale is brought
    // to its turned size times the scale, enlarged too, whatever zoom to
    // window says; a change drops the renders started before.
    void SetScale(int perMille);
    int Scale() const;

    // Automatic margin trim on or off: the source's scanner border is cut
    // before the page is fitted and enhanced (the set's own margins apply
    // to what is left). A change drops the renders started before.
    void SetAutoTrim(bool trim);
    bool AutoTrim() const;

    // Renders the source with `params` on this thread, fitted to the area
    // given when zoom to window is on, and shows it (nothing without a
    // source). Renders started before are dropped when they arrive.
    void RenderNow(const CParaBlock& params, int areaWidth, int areaHeight);
    // Shows `page`, made beforehand from the source with `params` and the
    // fit, scale and trim set now, as RenderNow would have shown it.
    void ShowReady(std::shared_ptr<const CDibImage> page, const CParaBlock& params);

    // Takes the finished renders in the order they were made: each of the
    // current generation is shown and `shown` is called after it; the others
    // are dropped. `shown` may render again or take a new source.
    void TakeFinished(const std::function<void()>& shown);

    const Display& Shown() const { return display_; }
    // Finished renders shown, and dropped, since this object was made.
    int AcceptedCount() const { return accepted_; }
    int DroppedCount() const { return dropped_; }

    // ---- the worker thread ----

    // One pass: when `working` differs from the set rendered last, renders
    // the source with a copy of it and queues the page for TakeFinished.
    // `stopRequested` (may be empty) cancels a render, which is then not
    // queued. True when a page was queued.
    bool RenderChanged(const CParaBlock& working, const std::function<bool()>& stopRequested);

    // ---- either thread ----

    // The set the worker rendered last (or SetSource gave).
    const CParaBlock& RenderedParams() const { return rendered_; }
    // The fitted source page kept for the next render, or null.
    std::shared_ptr<const CDibImage> FittedPage() const;
    // `source` without its scanner border (the source itself when it has
    // none); the last one made is kept for the next render of that source.
    std::shared_ptr<const CDibImage> TrimmedSource(const std::shared_ptr<const CDibImage>& source);

private:
    struct FitKey {
        int rotate = 0, left = 0, top = 0, right = 0, bottom = 0, fill = 0, method = 0, width = 0, height = 0,
            scale = 0;
        bool trim = false;
        bool operator==(const FitKey&) const = default;
    };
    struct Finished {
        std::shared_ptr<const CDibImage> page, source;
        unsigned generation;
    };

    // Renders `source` with `params`, trimmed when `trim`, brought to `scale`
    // when it is set, else fitted to the area when `fit`.
    std::shared_ptr<const CDibImage> Render(const std::shared_ptr<const CDibImage>& source, const CParaBlock& params,
                                            bool fit, int scale, int width, int height,
                                            const std::function<bool()>& stopRequested, bool trim);
    // The source (trimmed when `trim`) turned and brought to the fitted (or
    // scaled) size, not yet enhanced.
    std::shared_ptr<const CDibImage> FittedSource(const std::shared_ptr<const CDibImage>& source,
                                                  const CParaBlock& params, int scale, int width, int height,
                                                  bool trim);

    // What a render depends on besides the parameters; read by the worker
    // at the start of a pass, all at once.
    mutable std::mutex stateMutex_;
    std::shared_ptr<const CDibImage> source_;
    unsigned generation_ = 0;
    bool fit_ = false;
    bool trim_ = false;
    int scale_ = 0;
    int areaWidth_ = 0, areaHeight_ = 0;

    CParaBlock rendered_;

    mutable std::mutex fitMutex_;
    FitKey fitKey_;
    std::shared_ptr<const CDibImage> fitted_;
    std::shared_ptr<const CDibImage> trimmedFrom_, trimmed_;

    // Finished renders on their way to the window's thread.
    std::mutex handMutex_;
    std::deque<Finished> handed_;

    // The window's thread only.
    Display display_;
    int accepted_ = 0;
    int dropped_ = 0;
};

}  // namespace tintora
