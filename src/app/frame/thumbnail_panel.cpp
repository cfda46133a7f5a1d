/*
 * Shows the active view's folder or archive pages as a grid of thumbnail cards, with the view's
 * page selected and kept in sight. ThumbnailPanel rebuilds the list of page names from the view's
 * CDirManager, and ThumbnailModel holds those names plus the thumbnails made so far. The panel
 * asks a ThumbnailWorker, made on first show, for the rows on screen that still wait; results come
 * back through TakeThumbnail. A serial number ties every result to the list it was asked for, so
 * thumbnails for an older list are dropped. Two zero-interval single-shot timers fold bursts of
 * signals into one Follow or one AskForVisible per event-loop turn.
 */
#include "app/frame/thumbnail_panel.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

#include "app/common/thumbnail_cache.h"
#include "app/common/thumbnail_worker.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "viewer/dir_manager.h"
#include "viewer/thumbnail_rules.h"

namespace tintora {

namespace {

// A page-shaped grey card: the row's place until its thumbnail comes, or,
// crossed out, a page that cannot be read.
QPixmap Placeholder(int side, bool crossed)
{
    // The card is page-shaped at five sevenths of the side: for example side 140 gives a 100 by
    // 140 card.
    QPixmap card(side * 5 / 7, side);
    card.fill(QColor(0xE4, 0xE4, 0xE4));
    QPainter painter(&card);
    painter.setPen(QColor(0xB0, 0xB0, 0xB0));
    // The rectangle is shrunk by one pixel on the right and bottom so the outline is drawn inside
    // the pixmap.
    painter.drawRect(card.rect().adjusted(0, 0, -1, -1));
    if (crossed) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xC0, 0x40, 0x40), 3));
        // The cross is inset by a quarter of the width and a third of the height on each side, so
        // it covers the middle half by the middle third.
        const QRect r =
            card.rect().adjusted(card.width() / 4, card.height() / 3, -card.width() / 4, -card.height() / 3);
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
    }
    return card;
}

}  // namespace

// ---- the rows ----

ThumbnailModel::ThumbnailModel(int side, QObject* parent)
    : QAbstractListModel(parent), side_(side), waiting_(Placeholder(side, false)), broken_(Placeholder(side, true))
{
}

bool ThumbnailModel::SetPages(const QStringList& names, const QString& archive)
{
    // An unchanged list keeps the thumbnails already made; Follow calls this on every page turn.
    if (names == names_ && archive == archive_)
        return false;
    // The reset must bracket the change so views drop their cached rows before names_ changes.
    beginResetModel();
    names_ = names;
    archive_ = archive;
    made_.clear();
    unreadable_.clear();
    // A new serial makes TakeThumbnail ignore results still on their way for the old list.
    ++serial_;
    endResetModel();
    return true;
}

ThumbnailModel::State ThumbnailModel::StateOf(int row) const
{
    if (made_.contains(row))
        return Made;
    return unreadable_.contains(row) ? Unreadable : Waiting;
}

void ThumbnailModel::TakeThumbnail(quint64 serial, int row, const QImage& image)
{
    // Results for an earlier list, or for a row outside the current one, are discarded.
    if (serial != serial_ || row < 0 || row >= names_.size())
        return;
    // A null image marks the row unreadable, so it gets the crossed card and is not asked for
    // again.
    if (image.isNull())
        unreadable_.insert(row, true);
    else
        made_.insert(row, QPixmap::fromImage(image));
    const QModelIndex at = index(row);
    // Only the roles that depend on the thumbnail state are announced; the number and name do not
    // change.
    emit dataChanged(at, at, {Qt::DecorationRole, Qt::ToolTipRole, kStateRole});
}

int ThumbnailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(names_.size());
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const
{
    // A stale index past the end yields no data rather than reading outside names_.
    if (!index.isValid() || index.row() >= names_.size())
        return QVariant();
    const int row = index.row();
    switch (role) {
    // The label is the 1-based page number, so row 0 reads "1".
    case Qt::DisplayRole: return QString::number(row + 1);
    case Qt::DecorationRole:
        if (const auto made = made_.constFind(row); made != made_.cend())
            return *made;
        return unreadable_.contains(row) ? broken_ : waiting_;
    case Qt::ToolTipRole: {
        const QString name = QFileInfo(names_[row]).fileName();
        // Unreadable pages add a second tooltip line under the file name.
        return unreadable_.contains(row) ? name + QLatin1Char('\n') + tr("无法读取此页") : name;
    }
    case kStateRole: return int(StateOf(row));
    case kNameRole: return names_[row];
    default: return QVariant();
    }
}

// ---- the panel ----

ThumbnailPanel::ThumbnailPanel(QWidget* parent, ThumbnailCache* cache) : QDockWidget(tr("缩略图"), parent)
{
    setObjectName(QStringLiteral("ThumbnailPanel"));
    // With no cache given, the panel makes and owns one; cache_ then points into ownCache_.
    if (!cache) {
        ownCache_ = std::make_unique<ThumbnailCache>();
        cache = ownCache_.get();
    }
    cache_ = cache;

    const int side = kThumbnailNormal;
    model_ = new ThumbnailModel(side, this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("ThumbnailList"));
    list_->setModel(model_);
    list_->setViewMode(QListView::IconMode);
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setUniformItemSizes(true);
    list_->setIconSize(QSize(side, side));
    // Each grid cell leaves 16 pixels across and 8 down around the icon, plus one text line for
    // the page number.
    list_->setGridSize(QSize(side + 16, side + 8 + list_->fontMetrics().height()));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The minimum width fits one column plus the vertical scroll bar.
    list_->setMinimumWidth(side + 24 + list_->verticalScrollBar()->sizeHint().width());
    setWidget(list_);

    followTimer_.setSingleShot(true);
    followTimer_.setInterval(0);
    connect(&followTimer_, &QTimer::timeout, this, &ThumbnailPanel::Follow);
    askTimer_.setSingleShot(true);
    askTimer_.setInterval(0);
    connect(&askTimer_, &QTimer::timeout, this, &ThumbnailPanel::AskForVisible);
    // Scrolling, a new scroll range and a model reset all change which rows are on screen; the
    // timer turns several of them into one request.
    auto ask = [this] { askTimer_.start(); };
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, ask);
    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, ask);
    connect(model_, &QAbstractItemModel::modelReset, this, ask);
    connect(list_, &QListView::clicked, this, &ThumbnailPanel::OnClicked);
    connect(list_, &QListView::activated, this, &ThumbnailPanel::OnClicked);
}

ThumbnailPanel::~ThumbnailPanel()
{
    // The worker's thread uses the cache: it stops first.
    delete worker_;
    worker_ = nullptr;
}

void ThumbnailPanel::SetView(CTintoraProView* view)
{
    // The same non-null view needs nothing; a null view still goes on, so the list is emptied.
    if (view == view_ && view)
        return;
    for (const QMetaObject::Connection& c : viewConnections_)
        disconnect(c);
    viewConnections_.clear();
    view_ = view;
    if (view) {
        // A turn shows the page first and lists a new folder after it; the
        // folder position is announced once both are done.
        auto follow = [this] { followTimer_.start(); };
        // Both signals only start the timer, so Follow runs once after both the page and the
        // folder list are up to date.
        viewConnections_ << connect(view, &CTintoraProView::pageShown, this, follow)
                         << connect(view->GetDocument(), &CTintoraProDoc::statusTextChanged, this, follow);
    }
    Follow();
}

void ThumbnailPanel::Follow()
{
    // While hidden nothing is listed; showEvent calls Follow again when the panel appears.
    if (!isVisible())
        return;
    if (!view_) {
        model_->SetPages({}, {});
        return;
    }
    CDirManager& folder = view_->GetDocument()->Folder();
    const uint32_t count = folder.GetCount();
    QStringList names;
    names.reserve(qsizetype(count));
    // Folder indexes are 1-based, so index i becomes row i - 1.
    for (uint32_t i = 1; i <= count; ++i)
        names.append(QString::fromUtf8(folder.GetFilePath(i)));
    model_->SetPages(names, folder.IsArchive() ? QString::fromUtf8(folder.Folder()) : QString());
    // A current index of 0 gives row -1, which clears the selection.
    const int row = int(folder.GetCurrentIndex()) - 1;
    if (row >= 0 && row < model_->rowCount()) {
        const QModelIndex current = model_->index(row);
        list_->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        list_->scrollTo(current, QAbstractItemView::EnsureVisible);
    } else {
        list_->clearSelection();
    }
    askTimer_.start();
}

void ThumbnailPanel::AskForVisible()
{
    if (!worker_ || !isVisible())
        return;
    const int count = model_->rowCount();
    const QRect area = list_->viewport()->rect();
    // Rows lie in reading order, so their tops never decrease: the first row
    // on screen is found by halving, the rest follow it.
    int first = 0, end = count;
    // Halving finds the first row whose bottom is at or below the viewport top.
    while (first < end) {
        const int mid = first + (end - first) / 2;
        if (list_->visualRect(model_->index(mid)).bottom() < area.top())
            first = mid + 1;
        else
            end = mid;
    }
    int last = first;
    while (last < count && list_->visualRect(model_->index(last)).top() <= area.bottom())
        ++last;
    // A screen's worth below, then above, so that scrolling finds them made.
    const int screen = std::max(1, last - first);
    QList<int> rows;
    for (int r = first; r < last; ++r)
        rows.append(r);
    for (int r = last; r < std::min(count, last + screen); ++r)
        rows.append(r);
    for (int r = first - 1; r >= std::max(0, first - screen); --r)
        rows.append(r);
    QList<ThumbnailWorker::Job> jobs;
    // asked_ holds only this call's rows that were still waiting, in the order they were handed
    // over.
    asked_.clear();
    const QString& archive = model_->Archive();
    for (const int r : rows)
        if (model_->StateOf(r) == ThumbnailModel::Waiting) {
            // The last job field is set only for row 0 of an archive.
            jobs.append({r, model_->Pages()[r], archive, !archive.isEmpty() && r == 0});
            asked_.append(r);
        }
    // The current serial goes with the jobs so their results are matched to this list.
    worker_->SetJobs(model_->Serial(), jobs);
}

void ThumbnailPanel::OnClicked(const QModelIndex& index)
{
    if (!view_ || !index.isValid())
        return;
    const int page = index.row() + 1;
    // A click on the page already shown does not turn; either way focus goes back to the view.
    if (uint32_t(page) != view_->GetDocument()->Folder().GetCurrentIndex())
        view_->GoToPage(page);
    view_->setFocus();
}

void ThumbnailPanel::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    // The worker is made once, on first show, and stays until the panel is destroyed.
    if (!worker_) {
        worker_ = new ThumbnailWorker(*cache_, kThumbnailNormal);
        connect(worker_, &ThumbnailWorker::made, model_, &ThumbnailModel::TakeThumbnail);
    }
    Follow();
}

void ThumbnailPanel::hideEvent(QHideEvent* event)
{
    QDockWidget::hideEvent(event);
    // Hiding hands the worker an empty job list for the current serial.
    if (worker_)
        worker_->SetJobs(model_->Serial(), {});
}

void ThumbnailPanel::closeEvent(QCloseEvent* event)
{
    QDockWidget::closeEvent(event);
    // closedByUser is emitted only when the close was accepted.
    if (event->isAccepted())
        emit closedByUser();
}

}  // namespace tintora
