#pragma once

// The scrolling window of one document: keeps its own copy of the page,
// renders the enhanced display page (on a worker thread whenever its
// parameter set changes) and paints it 1:1 at the scroll position.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPoint>
#include <QSize>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "app/view/render_worker.h"
#include "image/dib_image.h"
#include "params/param_block.h"
#include "params/pipeline.h"

class QScrollBar;

namespace tintora {

class CTintoraProDoc;

class CTintoraProView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CTintoraProView(CTintoraProDoc* doc, QWidget* parent = nullptr);
    ~CTintoraProView() override;

    CTintoraProDoc* GetDocument() const { return doc_; }
    bool Initialised() const { return initialised_; }

    // Takes the document's page, renders it and restarts the worker.
    void InitialUpdate();

    // Parameter bar messages, posted (run later on the UI thread).
    void PostParamChanged(int slot, int value);
    void PostParamsScopeChanged();
    void OnParamChanged(int slot, int value);
    void OnParamsScopeChanged();

    // Activation by the frame.
    void Activate(bool activate);

    // Zoom to window.
    void OnFitToWindow();
    void FitPageToWindow();
    void ShowFullSize();
    bool ZoomToWindow() const { return zoomToWindow_; }

    // Reading commands.
    void OnNextPage();
    void OnPrevPage();
    void OnFirstPage();
    void OnLastPage();
    void OnCornerTopLeft();
    void OnCornerBottomLeft();
    void OnCornerTopRight();
    void OnCornerBottomRight();
    void OnSingleKeyBrowse();
    void OnAutoPlay();
    bool SlideShowRunning() const { return slideShowTimer_ != 0; }
    int SlideShowInterval() const { return slideShowInterval_; }
    void ComputeCornerMoves();
    void CornerStep();
    int CornerMoves() const { return cornerMoves_; }

    // Scrolls by (dx, dy) within the page; true when the position moved.
    bool ScrollByStep(int dx, int dy);
    QPoint ScrollPosition() const;
    void ScrollTo(QPoint position);
    QSize DocumentSize() const { return documentSize_; }
    QSize ClientSize() const;
    // Full screen: the scroll bars leave the window, which shows the page
    // over its whole area; scrolling goes on by keys, wheel and dragging.
    void SetScrollBarsOffScreen(bool offScreen);
    bool ScrollBarsOffScreen() const { return barsOffScreen_; }

    std::shared_ptr<const CDibImage> SourcePage() const { return source_; }
    std::shared_ptr<const CDibImage> DisplayPage() const { return display_; }
    // The source page the display page was rendered from (tests).
    std::shared_ptr<const CDibImage> DisplaySource() const { return displaySource_; }
    // Pages the worker has handed over since the view was made (for tests and timing).
    int RenderedCount() const { return renderedCount_; }
    // Pages the worker finished after the view had moved on, never shown (tests).
    int DroppedCount() const { return droppedCount_; }
    void ShowPageSize();

    CParaBlock WorkingParams;   // the window's set, edited on the UI thread
    CParaBlock RenderedParams;  // the worker's copy, taken when its last render started and rendered with
    CParaBlock WindowParams;    // what the parameter bar sent this window in per-window mode

signals:
    void pageRendered();  // a page from the worker is on screen

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Takes the pages the worker left in the hand-over queue, in order.
    Q_INVOKABLE void TakeRendered();
    void RenderLoop(RenderWorker& worker);
    void AcceptRendered(std::shared_ptr<const CDibImage> page, std::shared_ptr<const CDibImage> source,
                        unsigned generation);
    void SetDocumentSize(QSize size);
    void UpdateScrollBars();
    void SetScrollRanges();
    // A click beside a bar's thumb moves a tenth of the page, whatever the
    // thumb's length.
    void PageByTenth(QScrollBar* bar, bool horizontal, int action);
    void RefreshDisplay();
    // The display page rendered again for the zoom state, shown from the top left.
    void RenderForZoom(bool measureWholeClient);
    // Renders the source page for the current zoom state on this thread.
    std::shared_ptr<const CDibImage> RenderNow(const CParaBlock& params);
    void StepTo(const char* path, bool quiet);
    void UpdateCursor(QPoint pos);
    void SmoothArrowTick();
    void StopArrowScroll();
    void SlideShowTick();
    void ScrollToCorner(int move);
    QSize FitClientSize() const;
    // The source page turned and brought to the fitted size, not yet enhanced.
    // Kept while the rotation, margins, resampling and window size stay the
    // same, so a parameter change only enhances the small page.
    std::shared_ptr<const CDibImage> FittedSource(const std::shared_ptr<const CDibImage>& source,
                                                  const CParaBlock& params, QSize client);
    // Renders `source` for the zoom state with `params`; the cancel query may be empty.
    std::shared_ptr<CDibImage> Render(const std::shared_ptr<const CDibImage>& source, const CParaBlock& params,
                                      bool zoom, QSize client, const CancelQuery& cancel);

    CTintoraProDoc* doc_;
    bool initialised_ = false;
    RenderWorker worker_;
    std::shared_ptr<const CDibImage> source_;
    std::shared_ptr<const CDibImage> display_;
    std::shared_ptr<const CDibImage> displaySource_;
    QSize documentSize_{0, 0};
    std::atomic<bool> zoomToWindowAtomic_{false};
    std::atomic<int> clientWidth_{0}, clientHeight_{0};
    std::atomic<unsigned> generation_{0};
    bool zoomToWindow_ = false;
    int slideShowTimer_ = 0;
    int slideShowInterval_ = 1000;
    int cornerMoves_ = 0;
    bool hasFocus_ = false;
    bool zoomBusy_ = false;
    bool sizing_ = false;
    bool barsOffScreen_ = false;
    bool mouseMoveBusy_ = false;
    bool dragging_ = false;
    QPoint dragPoint_;
    int renderedCount_ = 0;
    int droppedCount_ = 0;
    // Arrow keys held (left, up, right, down) and the 5 ms scroll timer.
    bool arrowHeld_[4] = {false, false, false, false};
    QBasicTimer arrowTimer_;
    // Finished renders on their way from the worker to the UI thread. The
    // queued call only says "look": the pages travel under this lock, which
    // race detectors can see, unlike Qt's event queue.
    struct Handed {
        std::shared_ptr<const CDibImage> page, source;
        unsigned generation;
    };
    std::mutex handMutex_;
    std::deque<Handed> handed_;
    std::mutex fitMutex_;
    std::vector<int> fitKey_;
    std::shared_ptr<const CDibImage> fitted_;
};

}  // namespace tintora
