#pragma once

// The scrolling window of one document: keeps its own copy of the page,
// renders the enhanced display page (on a worker thread whenever its
// parameter set changes) and paints it 1:1 at the scroll position. It knows
// nothing of the main window: what the main window shows of it (status
// texts, command states, the histogram, the parameter bar) it announces by
// signals, which the main window connects.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/view/reading_mode.h"
#include "app/view/render_worker.h"
#include "archive/archive_reader.h"
#include "image/dib_image.h"
#include "params/param_block.h"
#include "viewer/display_renderer.h"
#include "viewer/page_cache.h"
#include "viewer/page_pairing.h"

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
    void PostParamChanged(ParamIndex slot, int value);
    void PostParamsScopeChanged();
    void OnParamChanged(ParamIndex slot, int value);
    void OnParamsScopeChanged();

    // Activation by the frame.
    void Activate(bool activate);

    // Zoom to window.
    void OnFitToWindow();
    void FitPageToWindow();
    void ShowFullSize();
    bool ZoomToWindow() const { return renderer_.Fit(); }

    // Automatic margin trim of the display page; a shown page is rendered
    // again at once.
    void SetAutoTrim(bool trim);
    bool AutoTrim() const { return renderer_.AutoTrim(); }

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

    std::shared_ptr<const CDibImage> SourcePage() const { return renderer_.Source(); }
    std::shared_ptr<const CDibImage> DisplayPage() const { return renderer_.Shown().page; }
    // The source page the display page was rendered from (tests).
    std::shared_ptr<const CDibImage> DisplaySource() const { return renderer_.Shown().source; }
    // Pages the worker has handed over since the view was made (for tests and timing).
    int RenderedCount() const { return renderer_.AcceptedCount(); }
    // Pages the worker finished after the view had moved on, never shown (tests).
    int DroppedCount() const { return renderer_.DroppedCount(); }
    // Announces "W*H" of the source page for the page-size pane.
    void ShowPageSize();
    // The document's folder position, or "12-13/200" for a pair.
    void ShowFolderPosition();

    // ---- reading modes ----
    const ReadingMode& Mode() const { return mode_; }
    // Takes `mode`, keeps it for new windows and shows the page in it.
    void SetReadingMode(const ReadingMode& mode);
    // The pages on screen in two-page mode (first == last: one page);
    // {0, 0} in single-page mode.
    Spread ShownSpread() const { return spread_; }
    // The second page of the pair, or null.
    std::shared_ptr<const CDibImage> PartnerPage() const { return partner_.Shown().page; }
    // Where the document's page and its partner stand in the window's
    // document area (an empty rectangle when not shown).
    QRect PageRect() const;
    QRect PartnerRect() const;
    // The offset of the document area in the window: a page smaller than
    // the window sits in its middle when the mode centres.
    QPoint PageOrigin() const;
    void OnShiftPairing();  // "错开一页"
    // Zoom by steps (Ctrl + wheel, Ctrl++, Ctrl+Shift+-); 0 when no step is in use.
    void OnZoom(int direction);
    int Zoom() const { return zoom_; }
    // Asks for a page number, then GoToPage.
    void OnGoToPage();
    void GoToPage(int index);

    // ---- pages made before they are asked for ----
    // The next and the previous page (or pair) are read, enhanced and fitted
    // by a thread of their own, at a lower priority, once the visible pages
    // are rendered; a turn that finds its pages shows them without reading
    // them. On by default.
    void SetPreloading(bool on);
    bool Preloading() const { return preloading_; }
    PageCache& ReadyPages() { return cache_; }
    // Turns since the view was made that showed only pages made beforehand.
    int ReadyTurns() const { return readyTurns_; }
    // Tests: called on the preloading thread before it reads a page.
    void SetPreloadHook(std::function<void(const std::string& name)> hook);

private:
    // Before the sets below: RenderedParams refers into it.
    DisplayRenderer renderer_;

public:
    CParaBlock WorkingParams;  // the window's set, edited on the UI thread
    // The worker's copy, taken when its last render started and rendered with.
    const CParaBlock& RenderedParams{renderer_.RenderedParams()};
    CParaBlock WindowParams;  // what the parameter bar sent this window in per-window mode

signals:
    void pageRendered();  // a page from the worker is on screen
    // Text for the status-bar pane `paneId` (the page size).
    void statusTextChanged(int paneId, const QString& text);
    // The zoom or slide-show state changed, or a page was taken: the commands
    // of the window are to be shown anew.
    void commandStateChanged();
    // The window took a page or was activated: `display` (null: none) is
    // the page to show in the histogram.
    void pageShown(const tintora::CDibImage* display);
    // The display page was rendered again (zoom, parameters); the histogram
    // follows it when this is the active or the only window.
    void displayRefreshed();
    // Activated in per-window mode, the window made its set the program-wide
    // one: the parameter bar is to show it.
    void currentParamsChanged();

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
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Takes the pages the worker left in the hand-over queue, in order.
    Q_INVOKABLE void TakeRendered();
    void RenderLoop(RenderWorker& worker);
    void SetDocumentSize(QSize size);
    void UpdateScrollBars();
    void SetScrollRanges();
    // A click beside a bar's thumb moves a tenth of the page, whatever the
    // thumb's length.
    void PageByTenth(QScrollBar* bar, bool horizontal, int action);
    void RefreshDisplay();
    // The display page rendered again for the zoom state, shown from the top left.
    void RenderForZoom(bool measureWholeClient);
    void StepTo(const char* path, bool quiet);
    void UpdateCursor(QPoint pos);
    void SmoothArrowTick();
    void StopArrowScroll();
    void SlideShowTick();
    void ScrollToCorner(int move);
    QSize FitClientSize() const;
    // Reading modes: the partner page of the spread of the document's page,
    // the scale both pages are brought to, the size of the pair as shown.
    void TakePartner();
    void ApplyScales();
    bool Scaled() const;
    // Whether pages get a scale (zoom steps, fit to width or height, a pair
    // fitted to the window), and the scale of a fit for pages of turned
    // sizes `a` and `b` (b empty: a page alone).
    bool ScaledAs(bool pair) const;
    int FitScale(QSize a, QSize b) const;
    // The size of page `index` (its header; the page on screen as decoded),
    // invalid when it cannot be read; kept per path for the folder.
    QSize PageSize(uint32_t index);
    QSize ShownSize() const;
    PairingRules Rules() const;
    bool IsWidePage(uint32_t index);
    // The path a page step lands on: the neighbouring spread in two-page mode.
    const char* StepPath(int direction, uint32_t* index);
    // What the worker is to make beforehand, and how; set on the UI thread.
    struct PreloadItem {
        std::string name;
        int scale = 0;        // the scale the page will be shown at (0: none)
        uint32_t spread = 0;  // the first page of its spread: the pages of a pair are read together
    };
    struct PreloadPlan {
        std::vector<PreloadItem> items;  // in the order they are made
        std::shared_ptr<const CParaBlock> params;
        bool fit = false, trim = false;
        int width = 0, height = 0;
        std::string archive;  // the archive the pages are in; "" for a folder
        unsigned serial = 0;
    };
    PageCacheKey ReadyKey(const std::string& name) const;
    // The display page made beforehand from exactly `source` under the key
    // that holds now; empty when there is none.
    std::shared_ptr<const CDibImage> ReadyDisplay(const std::string& name,
                                                  const std::shared_ptr<const CDibImage>& source);
    // The scale `spread` will be shown at, worked out from its pages'
    // sizes; false when a size it needs is unknown.
    bool PlannedScale(const Spread& spread, int* scale);
    // Tells the preloading thread what to make; `drop`: the pages made so
    // far are dropped with the plan they were made for.
    void PlanPreload(bool drop = false);
    // Starts the preloading thread when preloading is on and it is not running.
    void StartPreloading();
    // The preloading thread, and one pass of it once the visible pages are
    // done; a pass returns between steps when the plan changes.
    void PreloadLoop(RenderWorker& worker);
    void PreloadPages(RenderWorker& worker);
    // The bytes of a page of `archive` for the preloading thread, through
    // the thread's own reader of it.
    bool ArchiveBytesForPreload(const std::string& archive, const std::string& name, const PageStamp& stamp,
                                std::vector<uint8_t>& bytes);
    // Drops the pages made beforehand and plans anew.
    void InvalidateReady();
    // Scroll bar thickness across (horizontal bar) and beside (vertical bar) the page; 0 when they overlay.
    QSize BarExtents() const;

    CTintoraProDoc* doc_;
    bool initialised_ = false;
    RenderWorker worker_;
    QSize documentSize_{0, 0};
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
    // Arrow keys held (left, up, right, down) and the 5 ms scroll timer.
    bool arrowHeld_[4] = {false, false, false, false};
    QBasicTimer arrowTimer_;

    ReadingMode mode_;
    int zoom_ = 0;  // thousandths; 0: the fit decides
    DisplayRenderer partner_;
    Spread spread_;
    bool partnerOnLeft_ = false;
    std::set<uint32_t> aloneAt_;  // the shifts of the folder below
    std::string partnerName_;
    std::string pairingFolder_;
    std::unordered_map<std::string, QSize> sizes_;  // by path
    int wheelTurn_ = 0;                             // wheel travel at the page's end, in eighths of a degree
    int wheelZoom_ = 0;                             // wheel travel with Ctrl held

    bool preloading_ = true;
    PageCache cache_;
    std::mutex planMutex_;  // the plan, and the cache changing with it
    PreloadPlan plan_;
    std::function<void(const std::string&)> preloadHook_;  // under planMutex_
    // The serial of the plan, and that of the last plan the render worker
    // found its visible pages rendered for: only then is anything made.
    std::atomic<unsigned> planSerial_{0};
    std::atomic<unsigned> settledSerial_{0};
    int readyTurns_ = 0;
    // The preloading thread's own: the renderer of pages made beforehand,
    // the names of the plan it could not read (not tried again for that
    // plan), and its reader of the archive the pages are in (never the
    // folder list's, which belongs to the window's thread).
    RenderWorker preloadWorker_;
    DisplayRenderer preloader_;
    std::set<std::string> unreadable_;
    unsigned unreadableSerial_ = 0;
    std::unique_ptr<ArchiveReader> preloadArchive_;
    std::string preloadArchivePath_;
    PageStamp preloadArchiveStamp_;
};

}  // namespace tintora
