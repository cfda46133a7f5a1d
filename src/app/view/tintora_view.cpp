#include "app/view/tintora_view.h"

#include <QApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "app/common/commands.h"
#include "app/common/dib_paint.h"
#include "app/common/message_box.h"
#include "app/view/tintora_doc.h"
#include "archive/archive_page.h"
#include "formats/format_registry.h"
#include "image/geometry.h"

namespace tintora {
namespace {

constexpr int kArrowStepPixels = 10;
constexpr int kArrowTickMs = 5;
constexpr std::chrono::milliseconds kWorkerPoll{100};
// The niceness of the preloading thread: below the window's thread and its
// render worker, which get the cores first.
constexpr int kPreloadNice = 5;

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
    mode_ = LoadReadingMode();  // the last used, for every new window
    doc_->AddView(this);
}

CTintoraProView::~CTintoraProView()
{
    if (slideShowTimer_ > 0)
        killTimer(slideShowTimer_);
    slideShowTimer_ = 0;
    arrowTimer_.stop();
    worker_.Stop();
    preloadWorker_.Stop();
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
    TakePartner();
    ApplyScales();
    const QSize area = FitClientSize();
    // Pages made beforehand are shown only when made from these very
    // sources under the key that holds now, with the scale just worked out.
    const std::shared_ptr<const CDibImage> readyPage = ReadyDisplay(doc_->PathName().toStdString(), renderer_.Source());
    const std::shared_ptr<const CDibImage> readyPartner =
        partner_.HasSource() ? ReadyDisplay(partnerName_, partner_.Source()) : nullptr;
    if (readyPage)
        renderer_.ShowReady(readyPage, WorkingParams);
    else
        renderer_.RenderNow(WorkingParams, area.width(), area.height());
    if (readyPartner)
        partner_.ShowReady(readyPartner, WorkingParams);
    else
        partner_.RenderNow(WorkingParams, area.width(), area.height());
    if (readyPage && (readyPartner || !partner_.HasSource()))
        ++readyTurns_;
    const std::shared_ptr<const CDibImage> display = DisplayPage();
    SetDocumentSize(ShownSize());
    ScrollTo(QPoint(0, 0));
    initialised_ = true;

    if (renderer_.HasSource()) {
        ComputeCornerMoves();
        worker_.SetProcedure([this](RenderWorker& w) { RenderLoop(w); });
        PlanPreload();
        worker_.Start();
        StartPreloading();
    }
    // A page that could not be read is skipped by a running slide show.
    if (slideShowTimer_ != 0)
        slideShowTimer_ = startTimer(slideShowInterval_);

    viewport()->update();
    emit pageShown(display.get());
    emit commandStateChanged();
    ShowFolderPosition();
    ShowPageSize();
}

void CTintoraProView::RenderLoop(RenderWorker& worker)
{
    const std::function<bool()> stopRequested = [&worker] { return worker.StopRequested(); };
    bool again = false;
    while (!worker.StopRequested()) {
        if (!again)
            worker.WaitForWake(kWorkerPoll);
        again = false;
        if (worker.StopRequested())
            break;
        // Read before the pass: a plan made meanwhile waits for the next one.
        const unsigned serial = planSerial_.load();
        // The queued call only says "look": the pages travel in the
        // renderer's queue under its lock, which race detectors can see,
        // unlike Qt's event queue.
        // The pair's pages render one after the other, each on its own.
        const bool page = renderer_.RenderChanged(WorkingParams, stopRequested);
        const bool partner = !worker.StopRequested() && partner_.RenderChanged(WorkingParams, stopRequested);
        if (page || partner) {
            QMetaObject::invokeMethod(this, "TakeRendered", Qt::QueuedConnection);
            again = true;  // at once: the pass that finds nothing to do lets the preloading go on
        } else if (settledSerial_.exchange(serial) != serial) {
            preloadWorker_.Wake();  // the visible pages are done for this plan
        }
    }
}

// ---- pages made before they are asked for ----

PageCacheKey CTintoraProView::ReadyKey(const std::string& name) const
{
    const QSize area = FitClientSize();
    return PageCacheKey::Make(name, WorkingParams, renderer_.Fit(), renderer_.Scale(), area.width(), area.height(),
                              renderer_.AutoTrim());
}

std::shared_ptr<const CDibImage> CTintoraProView::ReadyDisplay(const std::string& name,
                                                               const std::shared_ptr<const CDibImage>& source)
{
    if (!preloading_ || Empty(source) || name.empty() || cache_.Count() == 0)
        return nullptr;
    const ReadyPage found = cache_.Find(ReadyKey(name));
    return found.source == source ? found.display : nullptr;
}

void CTintoraProView::SetPreloading(bool on)
{
    preloading_ = on;
    InvalidateReady();
    if (initialised_ && renderer_.HasSource())
        StartPreloading();
}

void CTintoraProView::StartPreloading()
{
    if (!preloading_ || preloadWorker_.Running())
        return;
    preloadWorker_.SetProcedure([this](RenderWorker& w) { PreloadLoop(w); });
    preloadWorker_.Start();
}

void CTintoraProView::SetPreloadHook(std::function<void(const std::string&)> hook)
{
    std::lock_guard<std::mutex> lock(planMutex_);
    preloadHook_ = std::move(hook);
}

void CTintoraProView::InvalidateReady()
{
    PlanPreload(true);
}

bool CTintoraProView::PlannedScale(const Spread& spread, int* scale)
{
    *scale = 0;
    if (!ScaledAs(!spread.Alone()))
        return true;
    if (zoom_ > 0) {
        *scale = zoom_;
        return true;
    }
    const int rotate = WorkingParams.GetValue(ParamIndex::Rotate);
    const auto turned = [rotate](QSize size) { return rotate == 1 || rotate == 2 ? size.transposed() : size; };
    const QSize a = PageSize(spread.first), b = spread.Alone() ? QSize(0, 0) : PageSize(spread.last);
    if (a.isEmpty() || (!spread.Alone() && b.isEmpty()))
        return false;  // a size the fit needs is unknown
    *scale = FitScale(turned(a), turned(b));
    return true;
}

void CTintoraProView::PlanPreload(bool drop)
{
    PreloadPlan plan;
    if (preloading_ && initialised_ && renderer_.HasSource()) {
        CDirManager& folder = doc_->Folder();
        const uint32_t current = folder.GetCurrentIndex(), count = folder.GetCount();
        const char* here = current > 0 ? folder.GetFilePath(current) : nullptr;
        if (here && doc_->PathName().toStdString() == here) {
            // An archive of one stream (7z, RAR) reads a page behind the last
            // one read by starting the stream over: only forward there. A
            // PDF reaches any page directly.
            const std::shared_ptr<ArchiveReader> archive = folder.Archive();
            const bool back = !archive || archive->Kind() == ArchiveKind::Zip || archive->Kind() == ArchiveKind::Tar ||
                              archive->Kind() == ArchiveKind::Pdf;
            if (archive)
                plan.archive = folder.Folder();
            // The next pages first: reading goes forward.
            std::vector<Spread> spreads;
            if (mode_.twoPage && spread_.first != 0) {
                const auto wide = [this](uint32_t i) { return IsWidePage(i); };
                const PairingRules rules = Rules();
                const Spread next = NextSpread(spread_, count, rules, wide);
                const Spread prev = back ? PrevSpread(spread_, count, rules, wide) : spread_;
                for (const Spread& s : {next, prev})
                    if (s != spread_)
                        spreads.push_back(s);
            } else {
                if (current < count)
                    spreads.push_back({current + 1, current + 1});
                if (back && current > 1)
                    spreads.push_back({current - 1, current - 1});
            }
            for (const Spread& spread : spreads) {
                int scale = 0;
                if (!PlannedScale(spread, &scale))
                    continue;
                for (uint32_t i = spread.first; i <= spread.last; ++i)
                    if (const char* name = folder.GetFilePath(i))
                        plan.items.push_back({name, scale, spread.first});
            }
        }
    }
    auto params = std::make_shared<CParaBlock>();
    params->CopyFrom(WorkingParams);
    plan.params = std::move(params);
    const QSize area = FitClientSize();
    plan.fit = renderer_.Fit();
    plan.trim = renderer_.AutoTrim();
    plan.width = area.width();
    plan.height = area.height();
    {
        std::lock_guard<std::mutex> lock(planMutex_);
        plan.serial = plan_.serial + 1;
        plan_ = std::move(plan);
        planSerial_.store(plan_.serial);
        if (drop)
            cache_.Clear();
    }
    worker_.Wake();  // its next pass tells the preloading thread to go on
}

void CTintoraProView::PreloadLoop(RenderWorker& worker)
{
#ifdef __linux__
    // A thread of its own, at a lower priority: the visible page's render
    // never waits for a page being made beforehand, nor shares a core with
    // it on equal terms. (Where the system refuses, it stays at the normal
    // priority and still runs only while nothing is shown anew.)
    static_cast<void>(setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kPreloadNice));
#endif
    while (!worker.StopRequested()) {
        worker.WaitForWake(kWorkerPoll);
        if (!worker.StopRequested())
            PreloadPages(worker);
    }
    preloadArchive_.reset();
    preloadArchivePath_.clear();
}

bool CTintoraProView::ArchiveBytesForPreload(const std::string& archive, const std::string& name,
                                             const PageStamp& stamp, std::vector<uint8_t>& bytes)
{
    if (name.size() <= archive.size() + 1 || name.compare(0, archive.size(), archive) != 0 ||
        name[archive.size()] != '/')
        return false;
    // The thread's own reader, opened at the first page it needs and again
    // when the archive changed on disk.
    if (!preloadArchive_ || preloadArchiveStamp_ != stamp) {
        preloadArchive_.reset();
        auto reader = std::make_unique<ArchiveReader>();
        if (!reader->Open(archive))
            return false;
        preloadArchive_ = std::move(reader);
        preloadArchiveStamp_ = stamp;
    }
    const int position = preloadArchive_->FindPage(std::string_view(name).substr(archive.size() + 1));
    return position >= 0 && preloadArchive_->ReadPage(preloadArchive_->Pages()[size_t(position)].index, bytes) &&
           !bytes.empty();
}

void CTintoraProView::PreloadPages(RenderWorker& worker)
{
    PreloadPlan plan;
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(planMutex_);
        plan = plan_;
        hook = preloadHook_;
    }
    // The reader of another archive (or of none) goes with the folder.
    if (plan.archive != preloadArchivePath_) {
        preloadArchive_.reset();
        preloadArchivePath_ = plan.archive;
    }
    // Nothing before the visible pages are rendered for this very plan.
    if (!plan.params || settledSerial_.load() != plan.serial)
        return;
    if (plan.serial != unreadableSerial_) {
        unreadable_.clear();
        unreadableSerial_ = plan.serial;
    }
    // Checked between steps: a stop or a new plan (a turn, a jump, a new
    // set, a resize) ends the pass; the page on screen goes first.
    const auto current = [&] { return !worker.StopRequested() && planSerial_.load() == plan.serial; };
    const CParaBlock& params = *plan.params;
    struct Job {
        const PreloadItem* item = nullptr;
        PageCacheKey key;
        ReadyPage made;
        std::vector<uint8_t> bytes;  // a page of an archive, read by this thread
    };
    for (size_t first = 0; first < plan.items.size();) {
        // The pages of one spread go together: their decoding runs side by
        // side, one page on this thread and one on a helper.
        size_t end = first + 1;
        while (end < plan.items.size() && plan.items[end].spread == plan.items[first].spread)
            ++end;
        std::vector<Job> jobs;
        for (size_t i = first; i < end; ++i) {
            if (!current())
                return;
            const PreloadItem& item = plan.items[i];
            Job job;
            job.item = &item;
            job.key = PageCacheKey::Make(item.name, params, plan.fit, item.scale, plan.width, plan.height, plan.trim);
            if (!job.key.stamp.exists || unreadable_.count(item.name) || cache_.Contains(job.key))
                continue;
            // A page kept at another scale is not read again.
            job.made = cache_.FindSource(item.name, job.key.stamp);
            jobs.push_back(std::move(job));
        }
        first = end;
        std::vector<Job*> reads;
        for (Job& job : jobs) {
            if (job.made.source)
                continue;
            if (hook)
                hook(job.item->name);
            if (!current())
                return;
            if (!plan.archive.empty() &&
                !ArchiveBytesForPreload(plan.archive, job.item->name, job.key.stamp, job.bytes))
                unreadable_.insert(job.item->name);
            else
                reads.push_back(&job);
        }
        const auto decode = [&plan](Job& job) {
            auto page = std::make_shared<CDibImage>();
            int grey = -1;  // left so by a reader that does not set it: the document's stays
            const int read = plan.archive.empty()
                                 ? LoadImageFile(job.item->name, *page, grey, nullptr)
                                 : LoadImageBytes(job.bytes.data(), job.bytes.size(), job.item->name, *page, grey);
            job.bytes = {};
            if (read && page->HasBlock()) {
                job.made.source = std::move(page);
                job.made.grey = grey;
            }
        };
        if (reads.size() >= 2) {
            std::thread helper([&] { decode(*reads[1]); });
            decode(*reads[0]);
            helper.join();
        } else if (!reads.empty()) {
            decode(*reads[0]);
        }
        for (Job& job : jobs) {
            if (!current())
                return;
            if (!job.made.source) {
                unreadable_.insert(job.item->name);
                continue;
            }
            preloader_.SetFit(plan.fit);
            preloader_.SetScale(job.item->scale);
            preloader_.SetAutoTrim(plan.trim);
            preloader_.SetFitArea(plan.width, plan.height);
            preloader_.SetSource(job.made.source, params);
            preloader_.RenderNow(params, plan.width, plan.height);
            job.made.display = preloader_.Shown().page;
            preloader_.SetSource(nullptr, params);
            // A page made while the plan changed would never be found under
            // its key, only take room: kept only when the plan still holds
            // (the plan and the cache change together).
            std::lock_guard<std::mutex> lock(planMutex_);
            if (plan_.serial != plan.serial)
                return;
            cache_.Put(job.key, std::move(job.made));
        }
    }
}

void CTintoraProView::TakeRendered()
{
    const auto shown = [this] {
        const QSize size = ShownSize();
        if (size != documentSize_)
            SetDocumentSize(size);
        RefreshDisplay();
        emit pageRendered();
    };
    renderer_.TakeFinished(shown);
    partner_.TakeFinished(shown);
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
    InvalidateReady();  // made with the old set: never shown again
    worker_.Wake();     // no need to wait for the next poll
    // A scale is worked out for the page as turned: a turn needs a new one.
    if (slot == ParamIndex::Rotate && Scaled())
        QMetaObject::invokeMethod(
            this, [this] { RenderForZoom(true); }, Qt::QueuedConnection);
}

void CTintoraProView::OnParamsScopeChanged()
{
    WorkingParams.CopyFrom(ParamsPerWindow ? WindowParams : CurrentParams);
    InvalidateReady();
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
    ShowFolderPosition();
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
    // Zoom to window takes over from the other fits and the zoom steps.
    zoom_ = 0;
    if (mode_.fit != FitMode::Default) {
        mode_.fit = FitMode::Default;
        SaveReadingMode(mode_);
    }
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
    partner_.SetAutoTrim(trim);  // both pages of a pair alike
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
    ApplyScales();
    const QSize area = FitClientSize();
    renderer_.RenderNow(WorkingParams, area.width(), area.height());
    partner_.RenderNow(WorkingParams, area.width(), area.height());
    SetDocumentSize(ShownSize());
    ScrollTo(QPoint(0, 0));
    RefreshDisplay();
    zoomBusy_ = false;
    if (initialised_)
        InvalidateReady();  // another size, scale or trim: made anew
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
    QRegion painted;
    // Each page of a pair is painted from its own display page where it
    // stands in the document area; a single page stands at its origin.
    const QPoint shift = ScrollPosition() - PageOrigin();
    const struct {
        const std::shared_ptr<const CDibImage>& page;
        QRect at;
    } pages[] = {{renderer_.Shown().page, PageRect()}, {partner_.Shown().page, PartnerRect()}};
    for (const auto& p : pages) {
        if (Empty(p.page) || p.at.isEmpty())
            continue;
        const QRect visible = QRect(shift, client.size()).intersected(p.at);
        if (visible.isEmpty())
            continue;
        const QRect dest(visible.topLeft() - shift, visible.size());
        const QRect source(visible.topLeft() - p.at.topLeft(), visible.size());
        PaintUnscaled(painter, *p.page, &dest, &source);
        painted += dest;
    }
    // The rest of the window is black.
    const QRegion rest = QRegion(client).subtracted(painted);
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
    // A page fitted to the window, its width or height, or a pair fitted
    // together, is fitted again; full size and zoom steps keep their size.
    const bool refit = renderer_.Fit() || (zoom_ == 0 && mode_.fit != FitMode::Default);
    if (viewport()->width() > 0 && viewport()->height() > 0 && refit)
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
    if (event->modifiers() & Qt::ControlModifier) {
        // Keyboard layouts where the shortcuts do not match still zoom. Ctrl
        // and minus is zoom to window; with Shift it is a zoom step out.
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        if ((event->key() == Qt::Key_Minus && shift) || event->key() == Qt::Key_Underscore) {
            OnZoom(-1);
            return;
        }
        if (event->key() == Qt::Key_Minus) {
            OnFitToWindow();
            return;
        }
        if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal) {
            OnZoom(1);
            return;
        }
    }
    // In the reading modes the side keys turn a page that has nothing to
    // scroll across; from right to left the left key goes forward.
    if (mode_.SideKeysTurn() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) &&
        documentSize_.width() <= ClientSize().width()) {
        event->accept();
        if ((event->key() == Qt::Key_Right) != mode_.rightToLeft)
            OnNextPage();
        else
            OnPrevPage();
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
    pos -= PageOrigin();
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
    // A page made beforehand is taken as read; whether its display page
    // serves is settled once the scale is worked out (InitialUpdate).
    ReadyPage ready;
    if (preloading_ && cache_.Count() > 0)
        ready = cache_.FindSource(path, StampOf(path));
    doc_->OpenPage(target, ready.source, ready.grey);
    doc_->reportErrors = 1;
}

void CTintoraProView::OnNextPage()
{
    StepTo(StepPath(1, nullptr), false);
}
void CTintoraProView::OnPrevPage()
{
    StepTo(StepPath(-1, nullptr), false);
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
    const char* path = StepPath(1, nullptr);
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
    const char* path = StepPath(1, &index);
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

// ---- reading modes ----

void CTintoraProView::SetReadingMode(const ReadingMode& mode)
{
    if (mode == mode_)
        return;
    const bool layout =
        mode.twoPage != mode_.twoPage || mode.coverAlone != mode_.coverAlone || mode.rightToLeft != mode_.rightToLeft;
    const bool fit = mode.fit != mode_.fit;
    mode_ = mode;
    SaveReadingMode(mode_);
    if (fit) {
        zoom_ = 0;
        if (mode_.fit != FitMode::Default)
            renderer_.SetFit(false);  // one fit at a time
    }
    if (initialised_ && layout)
        InitialUpdate();  // the pair and its sides anew
    else if (initialised_ && fit)
        RenderForZoom(true);
    else
        viewport()->update();
    emit commandStateChanged();
}

PairingRules CTintoraProView::Rules() const
{
    PairingRules rules;
    rules.coverAlone = mode_.coverAlone;
    rules.aloneAt = aloneAt_;
    return rules;
}

QSize CTintoraProView::PageSize(uint32_t index)
{
    const char* path = doc_->Folder().GetFilePath(index);
    if (!path)
        return {};
    const std::string key(path);
    if (const auto found = sizes_.find(key); found != sizes_.end())
        return found->second;
    // The page on screen is known; the others are measured from their
    // headers by the engine's own readers (every format it reads), which is
    // cheap: a page inside an archive from its bytes, nothing decoded.
    QSize size;
    int w = 0, h = 0;
    CDirManager& folder = doc_->Folder();
    if (doc_->HasPage() && doc_->PathName().toStdString() == key) {
        size = QSize(doc_->Page()->Width(), doc_->Page()->Height());
    } else if (const std::shared_ptr<ArchiveReader> archive = folder.Archive(); archive && folder.HoldsPage(key)) {
        const int position = archive->FindPage(std::string_view(key).substr(folder.Folder().size() + 1));
        std::vector<uint8_t> bytes;
        if (position >= 0 && archive->ReadPage(archive->Pages()[size_t(position)].index, bytes) &&
            ReadImageSizeBytes(bytes.data(), bytes.size(), key, w, h))
            size = QSize(w, h);
    } else if (ReadImageSize(key, w, h)) {
        size = QSize(w, h);
    }
    sizes_.emplace(key, size);
    return size;
}

bool CTintoraProView::IsWidePage(uint32_t index)
{
    // A page whose size cannot be read pairs like a tall one.
    const QSize size = PageSize(index);
    return size.isValid() && size.width() > size.height();
}

void CTintoraProView::TakePartner()
{
    std::shared_ptr<const CDibImage> partner;
    spread_ = {};
    partnerOnLeft_ = false;
    partnerName_.clear();
    CDirManager& folder = doc_->Folder();
    const uint32_t current = folder.GetCurrentIndex();
    const char* currentPath = folder.GetFilePath(current);
    // Pairs only for a page the list knows (and shows as current).
    // (QFileInfo holds any two names without a file equal, such as two pages
    // of an archive: only names of files are compared through it.)
    const QFileInfo shownFile(doc_->PathName());
    const bool shown = currentPath && (doc_->PathName().toStdString() == currentPath ||
                                       (shownFile.exists() && shownFile == QFileInfo(QString::fromUtf8(currentPath))));
    if (mode_.twoPage && doc_->HasPage() && shown) {
        if (folder.Folder() != pairingFolder_) {
            pairingFolder_ = folder.Folder();
            aloneAt_.clear();
            sizes_.clear();
        }
        spread_ = SpreadOf(current, folder.GetCount(), Rules(), [this](uint32_t i) { return IsWidePage(i); });
        if (!spread_.Alone()) {
            const uint32_t other = current == spread_.first ? spread_.last : spread_.first;
            auto page = std::make_shared<CDibImage>();
            int grey = 0;
            const char* path = folder.GetFilePath(other);
            // A partner made beforehand is not read again.
            std::shared_ptr<const CDibImage> kept;
            if (path && preloading_ && cache_.Count() > 0)
                kept = cache_.FindSource(path, StampOf(path)).source;
            if (kept || (path && folder.LoadPage(path, *page, grey) && page->HasBlock())) {
                partner = kept ? std::move(kept) : std::move(page);
                partnerName_ = path;
                // The earlier page stands on the left, on the right from right to left.
                partnerOnLeft_ = (other > current) == mode_.rightToLeft;
            } else {
                spread_ = {current, current};  // an unreadable partner leaves the page alone
            }
        }
    }
    partner_.SetSource(std::move(partner), WorkingParams);
}

bool CTintoraProView::Scaled() const
{
    return ScaledAs(partner_.HasSource());
}

bool CTintoraProView::ScaledAs(bool pair) const
{
    return zoom_ > 0 || mode_.fit != FitMode::Default || (pair && renderer_.Fit());
}

QSize CTintoraProView::BarExtents() const
{
    const bool overlay =
        barsOffScreen_ || style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, horizontalScrollBar());
    if (overlay)
        return QSize(0, 0);
    return QSize(verticalScrollBar()->sizeHint().width(), horizontalScrollBar()->sizeHint().height());
}

int CTintoraProView::FitScale(QSize a, QSize b) const
{
    // The set's crop margins are cut from the page brought to the scale: the
    // fit is worked out for the pages as shown, cut, so they fill the window.
    int left = WorkingParams.GetValue(ParamIndex::CroppingLeft_P),
        top = WorkingParams.GetValue(ParamIndex::CroppingTop_P),
        right = WorkingParams.GetValue(ParamIndex::CroppingRight_P),
        bottom = WorkingParams.GetValue(ParamIndex::CroppingBottom_P);
    if (WorkingParams.GetValue(ParamIndex::FillBlank) != 0 || !MarginsUsable(left, top, right, bottom))
        left = top = right = bottom = 0;
    const auto cut = [&](QSize size) {
        if (size.isEmpty())
            return QSize(0, 0);
        const MarginCounts m = MarginPixels(size.width(), size.height(), left, top, right, bottom);
        return QSize(size.width() - m.left - m.right, size.height() - m.top - m.bottom);
    };
    // The pages side by side as shown at `scale`, rounded as the renderer
    // rounds them and then cut.
    const auto shownAt = [&](int scale) {
        const auto scaled = [scale](QSize size) {
            if (size.isEmpty())
                return QSize(0, 0);
            return QSize(int(std::max<int64_t>(1, (int64_t{size.width()} * scale + 500) / 1000)),
                         int(std::max<int64_t>(1, (int64_t{size.height()} * scale + 500) / 1000)));
        };
        const QSize sa = cut(scaled(a)), sb = cut(scaled(b));
        return QSize(sa.width() + sb.width(), std::max(sa.height(), sb.height()));
    };
    const QSize ca = cut(a), cb = cut(b);
    const int64_t w = int64_t{ca.width()} + cb.width(), h = std::max(ca.height(), cb.height());
    if (w <= 0 || h <= 0)
        return 0;
    const QSize full = FitClientSize(), bars = BarExtents();
    const auto across = [w](int avail) { return int(std::max<int64_t>(1, (int64_t{avail} - 1) * 1000 / w)); };
    const auto down = [h](int avail) { return int(std::max<int64_t>(1, (int64_t{avail} - 1) * 1000 / h)); };
    int scale = 0, availW = full.width(), availH = full.height();
    if (mode_.fit == FitMode::Width) {
        scale = std::min(across(availW), 1000);
        availH = INT_MAX;
        if (h * scale / 1000 > full.height()) {  // taller than the window: the vertical bar takes its part
            availW = full.width() - bars.width();
            scale = across(availW);
        }
    } else if (mode_.fit == FitMode::Height) {
        scale = std::min(down(availH), 1000);
        availW = INT_MAX;
        if (w * scale / 1000 > full.width()) {
            availH = full.height() - bars.height();
            scale = down(availH);
        }
    } else {
        scale = std::min(across(availW), down(availH));
    }
    scale = std::min(scale, 1000);  // fitting never enlarges
    // Rounding and margins of a pixel or two (which are not cut) may leave
    // the pages a pixel wider than worked out: the scale steps down to fit.
    for (int steps = 0; scale > 1 && steps < 20; ++steps) {
        const QSize shown = shownAt(scale);
        if (shown.width() <= availW - 1 && shown.height() <= availH - 1)
            break;
        --scale;
    }
    return scale;
}

void CTintoraProView::ApplyScales()
{
    // Both pages of a pair get one scale, worked out for the pair side by
    // side, so they are fitted together and line up.
    int scale = 0;
    if (Scaled()) {
        const int rotate = WorkingParams.GetValue(ParamIndex::Rotate);
        const auto turned = [rotate](const std::shared_ptr<const CDibImage>& p) {
            if (Empty(p))
                return QSize(0, 0);
            return rotate == 1 || rotate == 2 ? QSize(p->Height(), p->Width()) : QSize(p->Width(), p->Height());
        };
        const QSize a = turned(renderer_.Source()), b = turned(partner_.Source());
        const bool shown = int64_t{a.width()} + b.width() > 0 && std::max(a.height(), b.height()) > 0;
        if (shown)
            scale = zoom_ > 0 ? zoom_ : FitScale(a, b);
    }
    renderer_.SetScale(scale);
    partner_.SetScale(scale);
}

QSize CTintoraProView::ShownSize() const
{
    const std::shared_ptr<const CDibImage>& a = renderer_.Shown().page;
    const QSize size = a ? QSize(a->Width(), a->Height()) : QSize(0, 0);
    const std::shared_ptr<const CDibImage>& b = partner_.Shown().page;
    if (Empty(b))
        return size;
    return QSize(size.width() + b->Width(), std::max(size.height(), b->Height()));
}

QRect CTintoraProView::PageRect() const
{
    const std::shared_ptr<const CDibImage>& a = renderer_.Shown().page;
    if (Empty(a))
        return {};
    const std::shared_ptr<const CDibImage>& b = partner_.Shown().page;
    const int x = !Empty(b) && partnerOnLeft_ ? b->Width() : 0;
    return QRect(x, (ShownSize().height() - a->Height()) / 2, a->Width(), a->Height());
}

QRect CTintoraProView::PartnerRect() const
{
    const std::shared_ptr<const CDibImage>& b = partner_.Shown().page;
    if (Empty(b))
        return {};
    const std::shared_ptr<const CDibImage>& a = renderer_.Shown().page;
    const int x = partnerOnLeft_ || Empty(a) ? 0 : a->Width();
    return QRect(x, (ShownSize().height() - b->Height()) / 2, b->Width(), b->Height());
}

QPoint CTintoraProView::PageOrigin() const
{
    if (!mode_.Centred())
        return QPoint(0, 0);
    const QSize client = ClientSize();
    return QPoint(std::max(0, (client.width() - documentSize_.width()) / 2),
                  std::max(0, (client.height() - documentSize_.height()) / 2));
}

void CTintoraProView::ShowFolderPosition()
{
    doc_->ShowFolderPosition();
    if (mode_.twoPage && spread_.first != 0 && !spread_.Alone())
        emit statusTextChanged(kPaneFolderPosition,
                               QString::asprintf("%u-%u/%u", spread_.first, spread_.last, doc_->Folder().GetCount()));
}

const char* CTintoraProView::StepPath(int direction, uint32_t* index)
{
    CDirManager& folder = doc_->Folder();
    if (!mode_.twoPage || spread_.first == 0)
        return direction > 0 ? folder.NextFile(index) : folder.PrevFile(index);
    folder.RefreshIfChanged();
    const uint32_t count = folder.GetCount(), current = folder.GetCurrentIndex();
    if (count == 0 || current == 0)
        return direction > 0 ? folder.NextFile(index) : folder.PrevFile(index);
    const auto wide = [this](uint32_t i) { return IsWidePage(i); };
    const PairingRules rules = Rules();
    const Spread shown = SpreadOf(current, count, rules, wide);
    const Spread next = direction > 0 ? NextSpread(shown, count, rules, wide) : PrevSpread(shown, count, rules, wide);
    if (next == shown)
        QApplication::beep();  // either end: the spread is shown again
    const char* path = folder.GetFilePath(next.first);
    if (path)
        folder.FindCurrent(path);
    if (index)
        *index = next.last;  // the slide show ends with the spread holding the last page
    return path;
}

void CTintoraProView::OnShiftPairing()
{
    PairingRules rules = Rules();
    if (!mode_.twoPage || !ShiftPairing(spread_, rules)) {
        QApplication::beep();
        return;
    }
    aloneAt_ = rules.aloneAt;
    CDirManager& folder = doc_->Folder();
    const char* path = folder.GetFilePath(spread_.first);
    if (!path)
        return;
    folder.FindCurrent(path);
    StepTo(path, false);
}

void CTintoraProView::OnZoom(int direction)
{
    const std::shared_ptr<const CDibImage> source = SourcePage();
    if (Empty(source) || Empty(DisplayPage()))
        return;
    const int rotate = WorkingParams.GetValue(ParamIndex::Rotate);
    const int turnedWidth = rotate == 1 || rotate == 2 ? source->Height() : source->Width();
    int current = zoom_;
    if (current == 0) {
        // The scale the page is shown at now, as turned and before its margins are cut.
        const std::shared_ptr<const CDibImage> fitted = renderer_.FittedPage();
        if (renderer_.Scale() > 0)
            current = renderer_.Scale();
        else if (renderer_.Fit() && fitted)
            current = int(int64_t{fitted->Width()} * 1000 / std::max(1, turnedWidth));
        else
            current = 1000;
    }
    int next = ZoomStep(current, direction);
    // An enlarged page stays within what the window may hold.
    const int64_t pixels =
        int64_t{std::max(1, source->Width())} * std::max(1, source->Height()) * (partner_.HasSource() ? 2 : 1);
    while (next > kMinZoom && pixels * next / 1000 * next / 1000 > kMaxZoomedPixels)
        next = ZoomStep(next, -1);
    if (next == zoom_)
        return;
    // The point in the middle of the window stays there.
    const QSize before = documentSize_, client = ClientSize();
    const QPoint middle = ScrollPosition() + QPoint(client.width() / 2, client.height() / 2);
    zoom_ = next;
    renderer_.SetFit(false);
    RenderForZoom(false);
    if (before.width() > 0 && before.height() > 0)
        ScrollTo(QPoint(int(int64_t{middle.x()} * documentSize_.width() / before.width()) - client.width() / 2,
                        int(int64_t{middle.y()} * documentSize_.height() / before.height()) - client.height() / 2));
    emit commandStateChanged();
}

void CTintoraProView::OnGoToPage()
{
    CDirManager& folder = doc_->Folder();
    const int count = int(folder.GetCount());
    if (count == 0) {
        QApplication::beep();
        return;
    }
    bool ok = false;
    const int index = QInputDialog::getInt(this, tr("转到页 (Go to page)"), tr("页码 (Page number) 1-%1:").arg(count),
                                           int(std::max<uint32_t>(1, folder.GetCurrentIndex())), 1, count, 1, &ok);
    if (ok)
        GoToPage(index);
}

void CTintoraProView::GoToPage(int index)
{
    CDirManager& folder = doc_->Folder();
    const char* path = index > 0 ? folder.GetFilePath(uint32_t(index)) : nullptr;
    if (!path) {
        QApplication::beep();
        return;
    }
    folder.FindCurrent(path);
    StepTo(path, false);
}

void CTintoraProView::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        // A zoom step per notch; fine wheels and touch pads add up to one.
        event->accept();
        if ((wheelZoom_ < 0) != (dy < 0))
            wheelZoom_ = 0;
        wheelZoom_ += dy;
        if (std::abs(wheelZoom_) >= QWheelEvent::DefaultDeltasPerStep) {
            wheelZoom_ = 0;
            OnZoom(dy > 0 ? 1 : -1);
        }
        return;
    }
    if (mode_.wheelTurns && dy != 0) {
        // Turning on at the end of the page: the wheel first scrolls to the
        // end, the next notch there turns.
        QScrollBar* bar = verticalScrollBar();
        const bool atEnd = dy < 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
        if (atEnd) {
            event->accept();
            if ((wheelTurn_ < 0) != (dy < 0))
                wheelTurn_ = 0;
            wheelTurn_ += dy;
            if (std::abs(wheelTurn_) >= QWheelEvent::DefaultDeltasPerStep) {
                wheelTurn_ = 0;
                if (dy < 0) {
                    OnNextPage();
                } else {
                    OnPrevPage();
                    ScrollTo(QPoint(0, verticalScrollBar()->maximum()));  // back where the reader left it
                }
            }
            return;
        }
        wheelTurn_ = 0;
    }
    QAbstractScrollArea::wheelEvent(event);
}

}  // namespace tintora
