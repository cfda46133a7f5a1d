#include "app/view/tintora_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "app/common/commands.h"
#include "app/common/dib_paint.h"
#include "app/common/message_box.h"
#include "app/view/tintora_doc.h"

namespace tintora {
namespace {

constexpr int kArrowStepPixels = 10;
constexpr int kArrowTickMs = 5;
constexpr std::chrono::milliseconds kWorkerPoll{100};

bool Empty(const std::shared_ptr<const CDibImage>& page)
{
    return !page || !page->HasBlock() || page->Width() <= 0 || page->Height() <= 0;
}

}  // namespace

CTintoraProView::CTintoraProView(CTintoraProDoc* doc, QWidget* parent) : QAbstractScrollArea(parent), doc_(doc)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { PageByTenth(horizontalScrollBar(), true, action); });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { PageByTenth(verticalScrollBar(), false, action); });
    doc_->AddView(this);
}

CTintoraProView::~CTintoraProView()
{
    if (slideShowTimer_ > 0)
        killTimer(slideShowTimer_);
    slideShowTimer_ = 0;
    arrowTimer_.stop();
    worker_.Stop();
    doc_->RemoveView(this);
}

// ---- parameter sets and rendering ----

void CTintoraProView::InitialUpdate()
{
    worker_.Stop();
    if (slideShowTimer_ > 0) {
        killTimer(slideShowTimer_);
        slideShowTimer_ = -1;  // still running; restarted once the page is shown
    }
    StopArrowScroll();

    // Shared mode follows the program-wide set. In per-window mode a new
    // window starts from the set the bar shows, and keeps its own set while
    // the reader turns pages.
    if (!ParamsPerWindow) {
        WorkingParams.CopyFrom(CurrentParams);
        WindowParams.Reset();
    } else if (!initialised_) {
        WorkingParams.CopyFrom(CurrentParams);
        WindowParams.CopyFrom(CurrentParams);
    }

    renderer_.SetSource(doc_->HasPage() ? doc_->Page() : nullptr, WorkingParams);
    const QSize area = FitClientSize();
    renderer_.RenderNow(WorkingParams, area.width(), area.height());
    const std::shared_ptr<const CDibImage> display = DisplayPage();
    SetDocumentSize(display ? QSize(display->Width(), display->Height()) : QSize(0, 0));
    ScrollTo(QPoint(0, 0));
    initialised_ = true;

    if (renderer_.HasSource()) {
        ComputeCornerMoves();
        worker_.SetProcedure([this](RenderWorker& w) { RenderLoop(w); });
        worker_.Start();
    }
    // A page that could not be read is skipped by a running slide show.
    if (slideShowTimer_ != 0)
        slideShowTimer_ = startTimer(slideShowInterval_);

    viewport()->update();
    emit pageShown(display.get());
    emit commandStateChanged();
    doc_->ShowFolderPosition();
    ShowPageSize();
}

void CTintoraProView::RenderLoop(RenderWorker& worker)
{
    const std::function<bool()> stopRequested = [&worker] { return worker.StopRequested(); };
    while (!worker.StopRequested()) {
        worker.WaitForWake(kWorkerPoll);
        if (worker.StopRequested())
            break;
        // The queued call only says "look": the pages travel in the
        // renderer's queue under its lock, which race detectors can see,
        // unlike Qt's event queue.
        if (renderer_.RenderChanged(WorkingParams, stopRequested))
            QMetaObject::invokeMethod(this, "TakeRendered", Qt::QueuedConnection);
    }
}

void CTintoraProView::TakeRendered()
{
    renderer_.TakeFinished([this] {
        const std::shared_ptr<const CDibImage> page = DisplayPage();
        const QSize size(page->Width(), page->Height());
        if (size != documentSize_)
            SetDocumentSize(size);
        RefreshDisplay();
        emit pageRendered();
    });
}

void CTintoraProView::PostParamChanged(ParamIndex slot, int value)
{
    QMetaObject::invokeMethod(
        this, [this, slot, value] { OnParamChanged(slot, value); }, Qt::QueuedConnection);
}

void CTintoraProView::PostParamsScopeChanged()
{
    QMetaObject::invokeMethod(
        this, [this] { OnParamsScopeChanged(); }, Qt::QueuedConnection);
}

void CTintoraProView::OnParamChanged(ParamIndex slot, int value)
{
    if (ParamsPerWindow)
        WindowParams.SetValue(slot, value);
    WorkingParams.SetValue(slot, value);
    worker_.Wake();  // no need to wait for the next poll
}

void CTintoraProView::OnParamsScopeChanged()
{
    WorkingParams.CopyFrom(ParamsPerWindow ? WindowParams : CurrentParams);
    worker_.Wake();
}

void CTintoraProView::Activate(bool activate)
{
    if (!activate) {
        if (doc_->ActiveView() == this)
            doc_->SetActiveView(nullptr);
        return;
    }
    doc_->SetActiveView(this);
    if (ParamsPerWindow) {
        CurrentParams.CopyFrom(WorkingParams);
        emit currentParamsChanged();
    }
    emit pageShown(DisplayPage().get());
    doc_->ShowFolderPosition();
    ShowPageSize();
}

void CTintoraProView::ShowPageSize()
{
    const std::shared_ptr<const CDibImage> source = SourcePage();
    const int w = Empty(source) ? 0 : source->Width();
    const int h = Empty(source) ? 0 : source->Height();
    emit statusTextChanged(kPanePageSize, QString::asprintf("%d*%d", w, h));
}

// ---- zoom ----

QSize CTintoraProView::FitClientSize() const
{
    return maximumViewportSize();
}

void CTintoraProView::OnFitToWindow()
{
    const bool fit = !renderer_.Fit();
    renderer_.SetFit(fit);
    if (fit)
        FitPageToWindow();
    else
        ShowFullSize();
    emit commandStateChanged();
}

void CTintoraProView::SetAutoTrim(bool trim)
{
    if (renderer_.AutoTrim() == trim)
        return;
    renderer_.SetAutoTrim(trim);
    if (!initialised_ || !renderer_.HasSource())
        return;
    if (renderer_.Fit())
        FitPageToWindow();
    else
        ShowFullSize();
}

void CTintoraProView::FitPageToWindow()
{
    RenderForZoom(true);
}

void CTintoraProView::ShowFullSize()
{
    RenderForZoom(false);
}

void CTintoraProView::RenderForZoom(bool measureWholeClient)
{
    if (zoomBusy_)
        return;
    zoomBusy_ = true;
    if (measureWholeClient)
        SetDocumentSize(QSize(0, 0));  // no scroll bars while the client area is measured
    const QSize area = FitClientSize();
    renderer_.RenderNow(WorkingParams, area.width(), area.height());
    const std::shared_ptr<const CDibImage> display = DisplayPage();
    SetDocumentSize(display ? QSize(display->Width(), display->Height()) : QSize(0, 0));
    ScrollTo(QPoint(0, 0));
    RefreshDisplay();
    zoomBusy_ = false;
}

void CTintoraProView::RefreshDisplay()
{
    viewport()->update();
    emit displayRefreshed();
}

// ---- scrolling and painting ----

void CTintoraProView::SetDocumentSize(QSize size)
{
    documentSize_ = size;
    UpdateScrollBars();
    viewport()->update();
}

void CTintoraProView::UpdateScrollBars()
{
    SetScrollRanges();
    // The scroll area shows or hides its bars later on its own; the client
    // size must be right now (corner moves, fitting), so lay out at once.
    const QSize before = viewport()->size();
    QEvent layout(QEvent::LayoutRequest);
    QApplication::sendEvent(this, &layout);
    if (viewport()->size() != before)
        SetScrollRanges();
}

void CTintoraProView::SetScrollRanges()
{
    // The ranges decide which bars the area shows, and the bars decide the
    // viewport, so both bars are settled together from the area without
    // bars. Ranges taken from the viewport of the moment can flip a page
    // that fits only without bars between "horizontal bar only" and
    // "vertical bar only" for ever.
    const QSize full = maximumViewportSize();
    const int w = documentSize_.width(), h = documentSize_.height();
    QScrollBar* hb = horizontalScrollBar();
    QScrollBar* vb = verticalScrollBar();
    const bool overlay = barsOffScreen_ || style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, hb);
    const int hExtent = overlay ? 0 : hb->sizeHint().height();
    const int vExtent = overlay ? 0 : vb->sizeHint().width();
    bool needH = false, needV = false;
    for (int pass = 0; pass < 2; ++pass) {  // a bar only ever adds the other
        needH = w > full.width() - (needV ? vExtent : 0);
        needV = h > full.height() - (needH ? hExtent : 0);
    }
    const QSize vp(full.width() - (needV ? vExtent : 0), full.height() - (needH ? hExtent : 0));
    // The bars' page step is the part in sight, which sizes the thumb; the
    // page a click moves is a tenth of the page (PageByTenth), a line a
    // tenth of that.
    const int hPage = std::max(1, w / 10), vPage = std::max(1, h / 10);
    hb->setRange(0, std::max(0, w - vp.width()));
    hb->setPageStep(std::max(1, vp.width()));
    hb->setSingleStep(std::max(1, hPage / 10));
    vb->setRange(0, std::max(0, h - vp.height()));
    vb->setPageStep(std::max(1, vp.height()));
    vb->setSingleStep(std::max(1, vPage / 10));
}

void CTintoraProView::PageByTenth(QScrollBar* bar, bool horizontal, int action)
{
    // Called after the bar moved its slider by its page step, before the
    // value is taken: the slider is put where a tenth of the page takes it.
    if (action != QAbstractSlider::SliderPageStepAdd && action != QAbstractSlider::SliderPageStepSub)
        return;
    const int tenth = std::max(1, (horizontal ? documentSize_.width() : documentSize_.height()) / 10);
    bar->setSliderPosition(bar->value() + (action == QAbstractSlider::SliderPageStepAdd ? tenth : -tenth));
}

void CTintoraProView::SetScrollBarsOffScreen(bool offScreen)
{
    if (offScreen == barsOffScreen_)
        return;
    barsOffScreen_ = offScreen;
    const Qt::ScrollBarPolicy policy = offScreen ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    UpdateScrollBars();
}

QPoint CTintoraProView::ScrollPosition() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CTintoraProView::ScrollTo(QPoint position)
{
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

QSize CTintoraProView::ClientSize() const
{
    return viewport()->size();
}

bool CTintoraProView::ScrollByStep(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return false;
    const QPoint before = ScrollPosition();
    const QSize client = ClientSize();
    int x = std::max(0, before.x() + dx);
    int y = std::max(0, before.y() + dy);
    if (x > documentSize_.width() - client.width())
        x = std::max(0, documentSize_.width() - client.width());
    if (y > documentSize_.height() - client.height())
        y = std::max(0, documentSize_.height() - client.height());
    ScrollTo(QPoint(x, y));
    return ScrollPosition() != before;
}

void CTintoraProView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void CTintoraProView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QRect client = viewport()->rect();
    QRect pageRect;
    const std::shared_ptr<const CDibImage>& display = renderer_.Shown().page;
    if (!Empty(display)) {
        const QPoint scroll = ScrollPosition();
        const QRect source(scroll, client.size());
        const QRect visible = source.intersected(QRect(0, 0, display->Width(), display->Height()));
        if (!visible.isEmpty()) {
            const QRect dest(visible.topLeft() - scroll, visible.size());
            PaintUnscaled(painter, *display, &dest, &visible);
            pageRect = dest;
        }
    }
    // The rest of the window is black.
    const QRegion rest = QRegion(client).subtracted(QRegion(pageRect));
    for (const QRect& r : rest)
        painter.fillRect(r, Qt::black);
}

void CTintoraProView::resizeEvent(QResizeEvent* event)
{
    if (sizing_) {
        QAbstractScrollArea::resizeEvent(event);
        return;
    }
    sizing_ = true;
    QAbstractScrollArea::resizeEvent(event);
    const QSize fit = FitClientSize();
    renderer_.SetFitArea(fit.width(), fit.height());
    UpdateScrollBars();
    if (viewport()->width() > 0 && viewport()->height() > 0 && renderer_.Fit())
        FitPageToWindow();
    sizing_ = false;
}

// ---- keyboard ----

void CTintoraProView::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    if (!(event->modifiers() & Qt::ControlModifier) && text.size() == 1) {
        // The typed character decides, whichever key produced it.
        const QChar c = text.at(0);
        if (c == QLatin1Char('+') || c == QLatin1Char('.')) {
            OnNextPage();
            return;
        }
        if (c == QLatin1Char(',') || c == QLatin1Char('-')) {
            OnPrevPage();
            return;
        }
    }
    if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_Minus) {
        // Keyboard layouts where the shortcut does not match still zoom.
        OnFitToWindow();
        return;
    }
    int index = -1;
    switch (event->key()) {
    case Qt::Key_Left: index = 0; break;
    case Qt::Key_Up: index = 1; break;
    case Qt::Key_Right: index = 2; break;
    case Qt::Key_Down: index = 3; break;
    default: break;
    }
    if (index < 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat())
        return;
    arrowHeld_[index] = true;
    if (!arrowTimer_.isActive()) {
        SmoothArrowTick();
        if (arrowHeld_[0] || arrowHeld_[1] || arrowHeld_[2] || arrowHeld_[3])
            arrowTimer_.start(kArrowTickMs, Qt::PreciseTimer, this);
    }
}

void CTintoraProView::keyReleaseEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat()) {
        switch (event->key()) {
        case Qt::Key_Left: arrowHeld_[0] = false; break;
        case Qt::Key_Up: arrowHeld_[1] = false; break;
        case Qt::Key_Right: arrowHeld_[2] = false; break;
        case Qt::Key_Down: arrowHeld_[3] = false; break;
        default: break;
        }
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void CTintoraProView::SmoothArrowTick()
{
    const int dx = kArrowStepPixels * (int(arrowHeld_[2]) - int(arrowHeld_[0]));
    const int dy = kArrowStepPixels * (int(arrowHeld_[3]) - int(arrowHeld_[1]));
    // Ends at the edge although the key is still held, or when the keys are up.
    if (!hasFocus_ || !ScrollByStep(dx, dy))
        StopArrowScroll();
}

void CTintoraProView::StopArrowScroll()
{
    arrowTimer_.stop();
    for (bool& held : arrowHeld_)
        held = false;
}

void CTintoraProView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    hasFocus_ = true;
}

void CTintoraProView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    hasFocus_ = false;
    StopArrowScroll();
}

bool CTintoraProView::focusNextPrevChild(bool)
{
    return false;
}  // Tab switches windows

// ---- mouse ----

void CTintoraProView::UpdateCursor(QPoint pos)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    const QSize client = ClientSize();
    const bool fits = documentSize_.width() <= client.width() && documentSize_.height() <= client.height();
    if (!fits) {
        if (dragging_)
            shape = Qt::ClosedHandCursor;
        else if (pos.x() <= documentSize_.width() && pos.y() <= documentSize_.height())
            shape = Qt::OpenHandCursor;
    }
    if (viewport()->cursor().shape() != shape)
        viewport()->setCursor(shape);
}

void CTintoraProView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && (event->buttons() & Qt::LeftButton)) {
        QMetaObject::invokeMethod(
            this, [this] { OnPrevPage(); }, Qt::QueuedConnection);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragPoint_ = event->position().toPoint();
        mouseMoveBusy_ = false;
        UpdateCursor(dragPoint_);
    }
}

void CTintoraProView::mouseMoveEvent(QMouseEvent* event)
{
    if (mouseMoveBusy_)
        return;
    mouseMoveBusy_ = true;
    const QPoint pos = event->position().toPoint();
    UpdateCursor(pos);
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        ScrollByStep(dragPoint_.x() - pos.x(), dragPoint_.y() - pos.y());
        dragPoint_ = pos;
    }
    mouseMoveBusy_ = false;
}

void CTintoraProView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        mouseMoveBusy_ = false;
        UpdateCursor(event->position().toPoint());
    }
}

void CTintoraProView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        QMetaObject::invokeMethod(
            this, [this] { OnNextPage(); }, Qt::QueuedConnection);
}

// ---- page turning ----

void CTintoraProView::StepTo(const char* path, bool quiet)
{
    if (!path)
        return;
    const QString target = QString::fromUtf8(path);
    if (quiet)
        doc_->reportErrors = 0;
    doc_->OpenPage(target);
    doc_->reportErrors = 1;
}

void CTintoraProView::OnNextPage()
{
    StepTo(doc_->Folder().NextFile(nullptr), false);
}
void CTintoraProView::OnPrevPage()
{
    StepTo(doc_->Folder().PrevFile(nullptr), false);
}
void CTintoraProView::OnFirstPage()
{
    StepTo(doc_->Folder().FirstFile(nullptr), false);
}
void CTintoraProView::OnLastPage()
{
    StepTo(doc_->Folder().LastFile(nullptr), false);
}

void CTintoraProView::OnCornerTopLeft()
{
    ScrollTo(QPoint(0, 0));
}

void CTintoraProView::ScrollToCorner(int move)
{
    const QSize c = ClientSize();
    const int w = documentSize_.width(), h = documentSize_.height();
    const int right = std::max(w - c.width(), 0), bottom = std::max(h - c.height(), 0);
    switch (move) {
    case 1: ScrollTo(QPoint(0, bottom)); break;
    case 2: ScrollTo(QPoint(right, 0)); break;
    case 4: ScrollTo(QPoint(right, bottom)); break;
    default: break;
    }
}

void CTintoraProView::OnCornerBottomLeft()
{
    const QSize c = ClientSize();
    if (c.width() < documentSize_.width() || c.height() < documentSize_.height())
        ScrollToCorner(1);
}

void CTintoraProView::OnCornerTopRight()
{
    const QSize c = ClientSize();
    if (c.width() < documentSize_.width() || c.height() < documentSize_.height())
        ScrollToCorner(2);
}

void CTintoraProView::OnCornerBottomRight()
{
    const QSize c = ClientSize();
    if (c.width() < documentSize_.width() || c.height() < documentSize_.height())
        ScrollToCorner(4);
}

void CTintoraProView::ComputeCornerMoves()
{
    const QSize c = ClientSize();
    int moves = (c.height() < documentSize_.height() ? 1 : 0) + (c.width() < documentSize_.width() ? 2 : 0);
    cornerMoves_ = moves == 3 ? 7 : moves;
}

void CTintoraProView::CornerStep()
{
    if (!cornerMoves_)
        return;
    const WaitCursor wait;
    const int move = cornerMoves_ & -cornerMoves_;
    cornerMoves_ &= ~move;
    ScrollToCorner(move);
}

void CTintoraProView::OnSingleKeyBrowse()
{
    if (Empty(DisplayPage())) {
        QApplication::beep();
        return;
    }
    if (cornerMoves_) {
        CornerStep();
        return;
    }
    const char* path = doc_->Folder().NextFile(nullptr);
    if (!path)
        return;
    StepTo(path, true);
    ComputeCornerMoves();
}

void CTintoraProView::OnAutoPlay()
{
    if (slideShowTimer_ != 0) {
        if (slideShowTimer_ > 0)
            killTimer(slideShowTimer_);
        slideShowTimer_ = 0;
    } else {
        const int seconds = CurrentParams.GetValue(ParamIndex::AutoPlaySeconds) & 0xFFFF;
        slideShowInterval_ = std::clamp(seconds, 1, 10) * 1000;
        slideShowTimer_ = startTimer(slideShowInterval_);
    }
    emit commandStateChanged();
}

void CTintoraProView::SlideShowTick()
{
    uint32_t index = 0;
    const char* path = doc_->Folder().NextFile(&index);
    if (path)
        StepTo(path, true);
    if (index == doc_->Folder().GetCount()) {
        if (slideShowTimer_ > 0)
            killTimer(slideShowTimer_);
        slideShowTimer_ = 0;
        emit commandStateChanged();
    }
}

void CTintoraProView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == arrowTimer_.timerId()) {
        SmoothArrowTick();
        return;
    }
    if (slideShowTimer_ > 0 && event->timerId() == slideShowTimer_) {
        SlideShowTick();
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

}  // namespace tintora
