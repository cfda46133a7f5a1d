/*
 * Lets the user mark crop margins on a page, either one file or pages from a folder list, and
 * turns the drawn rectangle into per-mille margins. CCropPreview holds the page, a copy resized to
 * fit the control, and a selection in control pixels with eight handles. CCropDlg reads the
 * margins and the fill flag from CurrentParams. It pushes the margins into the preview through
 * SetMargins whenever a page loads or the preview is resized. Each drag in the preview emits
 * selectionChanged, and the dialog then reads the selection back in page pixels and recomputes the
 * margins. On OK, margins that leave too little of either axis are refused with a warning.
 */
#include "app/dialogs/crop_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "app/common/dib_paint.h"
#include "app/common/message_box.h"
#include "archive/archive_page.h"
#include "formats/format_registry.h"
#include "params/param_block.h"
#include "viewer/dir_manager.h"

namespace tintora {
namespace {

// Drag modes 0 to 7 are the handles as numbered by HandlePoint; -1 means no drag.
constexpr int kHandleReach = 4;  // a handle covers its point ±4 pixels
// The drag mode past the eight handles: the pointer is inside the selection, so the whole
// rectangle moves.
constexpr int kMoveWhole = 8;
constexpr int kMarginsTooLarge = 800;  // per mille on one axis: less than 20 % would remain

// Integer division rounding toward minus infinity (margins from a hand-edited
// set may be negative).
int64_t FloorDiv(int64_t a, int64_t b)
{
    // Example: -7 / 2 gives -3 in C++; the remainder -1 is nonzero and the signs differ, so q
    // becomes -4. b must not be zero.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Pixels of a per-mille margin over `extent` pixels, half up.
int MarginShift(int perMille, int extent)
{
    // Example: 100 per mille over 400 pixels gives (400000 + 5) / 10000 = 40 pixels.
    return int(FloorDiv(int64_t{perMille} * extent * 10 + 5, 10000));
}

// value ÷ (shown ÷ page), half up.
int ToPage(int value, int shown, int page)
{
    // Computed as floor(value × page / shown + 0.5). Example: value 100, shown 400, page 1200
    // gives (240000 + 400) / 800 = 300.
    return int(FloorDiv(2 * int64_t{value} * page + shown, 2 * int64_t{shown}));
}

// A margin per mille from a distance in page pixels, to the nearest tenth of a percent.
int PerMille(int distance, int extent)
{
    // Takes the floor in hundredths of a percent, then rounds to tenths. Example: 37 pixels of 400
    // gives 925, then (925 + 5) / 10 = 93, shown as 9.3 %.
    return int(FloorDiv(FloorDiv(int64_t{distance} * 10000, extent) + 5, 10));
}

// Handles 0 and 4 are the top-left and bottom-right corners, 2 and 6 the other corners, 1 and 5
// the top and bottom middles, and 3 and 7 the right and left middles. -1 and any other value give
// the arrow.
Qt::CursorShape CursorOf(int mode)
{
    switch (mode) {
    case 0:
    case 4: return Qt::SizeFDiagCursor;
    case 2:
    case 6: return Qt::SizeBDiagCursor;
    case 1:
    case 5: return Qt::SizeVerCursor;
    case 3:
    case 7: return Qt::SizeHorCursor;
    case kMoveWhole: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

}  // namespace

// ---- preview ----

CCropPreview::CCropPreview(QWidget* parent) : QWidget(parent)
{
    // Move events arrive without a pressed button, so the cursor can follow the handles while
    // hovering.
    setMouseTracking(true);
    // paintEvent fills every pixel itself, both the page and the bands around it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

CCropPreview::~CCropPreview() = default;

const CDibImage* CCropPreview::Page() const
{
    return page_.get();
}

void CCropPreview::SetImage(std::unique_ptr<CDibImage> page)
{
    page_ = std::move(page);
    // Pages from the readers are 24-bit already; anything else is made so,
    // since resampling works on 24 bits only.
    if (page_ && page_->HasBlock() && page_->BitCount() != 24 && !page_->ConvertTo24())
        page_->Release();
    // A page whose conversion failed is released but kept, so FitSize treats it as having no block
    // and nothing is shown.
    RebuildDisplayCopy();
}

QSize CCropPreview::FitSize(const QSize& client) const
{
    // Returns an empty size when there is no usable page or client area; callers treat that as
    // nothing shown.
    if (!page_ || !page_->HasBlock() || page_->Width() <= 0 || page_->Height() <= 0)
        return {};
    const int cw = client.width(), ch = client.height();
    if (cw <= 0 || ch <= 0)
        return {};
    const int w = page_->Width(), h = page_->Height();
    // A page exactly the control's size is shown unscaled.
    if (w == cw && h == ch)
        return client;
    int fw, fh;
    // Example: a 2000×1000 page in a 400×300 control gives f = 0.5, fw = 400 and fh = 200, which
    // fits, so 400×200 is used.
    if (h < w) {
        const double f = double(h) / w;
        fw = cw;
        fh = int(std::floor(f * cw + 0.5));
        if (fh > ch) {
            fh = ch;
            fw = int(std::floor(ch / f + 0.5));
        }
    } else if (w < h) {
        const double f = double(w) / h;
        fh = ch;
        fw = int(std::floor(f * ch + 0.5));
        if (fw > cw) {
            fw = cw;
            fh = int(std::floor(cw / f + 0.5));
        }
    } else {
        // A square page takes the smaller side of the control.
        fw = fh = std::min(cw, ch);
    }
    // A sliver of a page still shows as one pixel, and rounding never
    // spills out of the control.
    return QSize(std::clamp(fw, 1, cw), std::clamp(fh, 1, ch));
}

QRect CCropPreview::DisplayRect() const
{
    const QSize fit = FitSize(size());
    if (fit.isEmpty())
        return {};
    // The fitted page is centred; odd leftover pixels go to the right and bottom.
    return QRect((width() - fit.width()) / 2, (height() - fit.height()) / 2, fit.width(), fit.height());
}

void CCropPreview::RebuildDisplayCopy()
{
    display_.Release();
    // Recording the size lets resizeEvent skip a rebuild when the size has not changed.
    builtFor_ = size();
    const QSize fit = FitSize(size());
    // A non-empty fit means FitSize found page_ valid, so dereferencing it is fine.
    if (!fit.isEmpty()) {
        // Straight from the page, so a huge page is never copied whole.
        if (!display_.ResizeFrom(*page_, fit.width(), fit.height()))
            display_.Release();
        PlaceSelection();
    }
    update();
}

void CCropPreview::PlaceSelection()
{
    const QRect shown = DisplayRect();
    if (shown.isEmpty())
        return;
    // right_ of 0 is taken as no selection yet, so the whole shown page is selected. right_ and
    // bottom_ lie one past the last pixel.
    if (right_ == 0) {
        left_ = shown.left();
        right_ = left_ + shown.width();
        top_ = shown.top();
        bottom_ = top_ + shown.height();
    }
    // The selection is kept inside the control, so right_ can be pulled back to width() - 1.
    left_ = std::max(left_, 0);
    top_ = std::max(top_, 0);
    right_ = std::min(right_, width() - 1);
    bottom_ = std::min(bottom_, height() - 1);
}

void CCropPreview::SetMargins(int left, int top, int right, int bottom)
{
    // Zeroing first makes PlaceSelection start from the whole shown page, so the margins apply to
    // the displayed size and not to the old selection. Example: 100 per mille on a 400-pixel width
    // moves left_ in by 40.
    left_ = top_ = right_ = bottom_ = 0;
    PlaceSelection();
    const int dw = right_ - left_, dh = bottom_ - top_;
    left_ += MarginShift(left, dw);
    right_ -= MarginShift(right, dw);
    top_ += MarginShift(top, dh);
    bottom_ -= MarginShift(bottom, dh);
    update();
}

QRect CCropPreview::Selection() const
{
    // Raw edges: during a handle drag they may be crossed, giving a negative width or height.
    return QRect(left_, top_, right_ - left_, bottom_ - top_);
}

void CCropPreview::SetSelection(const QRect& selection)
{
    left_ = selection.x();
    top_ = selection.y();
    right_ = selection.x() + selection.width();
    bottom_ = selection.y() + selection.height();
    update();
}

QRect CCropPreview::GetSelectionInPage() const
{
    const QRect shown = DisplayRect();
    if (shown.isEmpty())
        return {};
    const int dw = shown.width(), dh = shown.height();
    const int pw = page_->Width(), ph = page_->Height();
    // min and max undo crossed edges, and the values become offsets within the shown page.
    int l = std::min(left_, right_) - shown.left();
    int r = std::max(left_, right_) - shown.left();
    int t = std::min(top_, bottom_) - shown.top();
    int b = std::max(top_, bottom_) - shown.top();
    // Within two display pixels of the page's edge counts as the edge.
    if (l <= 2)
        l = 0;
    if (t <= 2)
        t = 0;
    if (std::abs(r - dw) <= 2)
        r = dw;
    if (std::abs(b - dh) <= 2)
        b = dh;
    // One scale for both axes, the horizontal one.
    l = ToPage(l, dw, pw);
    t = ToPage(t, dw, pw);
    r = ToPage(r, dw, pw);
    b = ToPage(b, dw, pw);
    // The same snapping is repeated in page pixels. Example: dw 400, pw 1200, r 399 is within 2 of
    // 400, so it becomes 400 and then 1200.
    if (l <= 2)
        l = 0;
    if (t <= 2)
        t = 0;
    if (r >= pw - 2)
        r = pw;
    if (b >= ph - 2)
        b = ph;
    return QRect(l, t, r - l, b - t);
}

QPoint CCropPreview::HandlePoint(int handle) const
{
    // Handles run clockwise from the top-left corner: 0 corner, 1 top middle, 2 top-right, 3 right
    // middle, 4 bottom-right, 5 bottom middle, 6 bottom-left, 7 left middle.
    const int midX = left_ + (right_ - left_) / 2;
    const int midY = top_ + (bottom_ - top_) / 2;
    switch (handle) {
    case 0: return {left_, top_};
    case 1: return {midX, top_};
    case 2: return {right_, top_};
    case 3: return {right_, midY};
    case 4: return {right_, bottom_};
    case 5: return {midX, bottom_};
    case 6: return {left_, bottom_};
    default: return {left_, midY};
    }
}

int CCropPreview::HandleAt(const QPoint& p) const
{
    // When handles overlap on a small selection, the lowest number wins.
    for (int i = 0; i < 8; ++i) {
        const QPoint h = HandlePoint(i);
        if (std::abs(p.x() - h.x()) <= kHandleReach && std::abs(p.y() - h.y()) <= kHandleReach)
            return i;
    }
    return -1;
}

void CCropPreview::Normalise()
{
    // Called on release, so the edges are ordered again after a handle dragged one edge past the
    // other.
    if (left_ > right_)
        std::swap(left_, right_);
    if (top_ > bottom_)
        std::swap(top_, bottom_);
}

void CCropPreview::ShowCursorFor(int mode)
{
    setCursor(CursorOf(mode));
}

void CCropPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    const QRect shown = DisplayRect();
    // With no display copy or no fitted area, the whole control is filled with the button colour.
    if (!display_.HasBlock() || display_.Width() <= 0 || display_.Height() <= 0 || shown.isEmpty()) {
        painter.fillRect(rect(), face);
        return;
    }
    PaintUnscaled(painter, display_, &shown);
    // The four bands around the page.
    painter.fillRect(QRect(0, 0, width(), shown.top()), face);
    painter.fillRect(QRect(0, shown.bottom() + 1, width(), height() - shown.bottom() - 1), face);
    painter.fillRect(QRect(0, shown.top(), shown.left(), shown.height()), face);
    painter.fillRect(QRect(shown.right() + 1, shown.top(), width() - shown.right() - 1, shown.height()), face);

    const int l = std::min(left_, right_), r = std::max(left_, right_);
    const int t = std::min(top_, bottom_), b = std::max(top_, bottom_);
    painter.setPen(QPen(Qt::red, 1));
    painter.setBrush(Qt::NoBrush);
    // Outline on the pixels from left/top to right − 1/bottom − 1.
    painter.drawRect(QRect(l, t, std::max(r - l - 1, 0), std::max(b - t - 1, 0)));
    for (int i = 0; i < 8; ++i) {
        const QPoint h = HandlePoint(i);
        // Each handle is an 8×8 black square covering its point from -4 to +3.
        painter.fillRect(QRect(h.x() - kHandleReach, h.y() - kHandleReach, 2 * kHandleReach, 2 * kHandleReach),
                         Qt::black);
    }
}

void CCropPreview::resizeEvent(QResizeEvent*)
{
    // The constructor's layout pass already built the copy at this size, so an equal size does not
    // rebuild it.
    if (size() == builtFor_)
        return;
    RebuildDisplayCopy();
    // The dialog answers by placing the selection again from its stored margins, since control
    // coordinates change with the size.
    emit resized();
}

void CCropPreview::mousePressEvent(QMouseEvent* event)
{
    // Nothing to select on without a page.
    if (event->button() != Qt::LeftButton || DisplayRect().isEmpty())
        return;
    const QPoint p = event->position().toPoint();
    // A handle takes priority; otherwise a press inside the selection moves it whole, and anywhere
    // else leaves dragMode_ at -1 so moves are ignored.
    dragMode_ = HandleAt(p);
    if (dragMode_ < 0 && p.x() >= std::min(left_, right_) && p.x() < std::max(left_, right_) &&
        p.y() >= std::min(top_, bottom_) && p.y() < std::max(top_, bottom_))
        dragMode_ = kMoveWhole;
    if (dragMode_ >= 0)
        ShowCursorFor(dragMode_);
    // Whole-rectangle moves are measured from this point.
    last_ = p;
}

void CCropPreview::mouseMoveEvent(QMouseEvent* event)
{
    QPoint p = event->position().toPoint();
    if (dragMode_ < 0) {
        if (DisplayRect().isEmpty()) {
            ShowCursorFor(-1);
            return;
        }
        int mode = HandleAt(p);
        // The hover test uses the raw edges, which are ordered after each release.
        if (mode < 0 && p.x() >= left_ && p.x() < right_ && p.y() >= top_ && p.y() < bottom_)
            mode = kMoveWhole;
        ShowCursorFor(mode);
        return;
    }
    // The pointer counts only inside the control less one pixel all round.
    const int minX = 1, minY = 1, maxX = std::max(width() - 2, 1), maxY = std::max(height() - 2, 1);
    p.setX(std::clamp(p.x(), minX, maxX));
    p.setY(std::clamp(p.y(), minY, maxY));
    if (dragMode_ == kMoveWhole) {
        int dx = p.x() - last_.x(), dy = p.y() - last_.y();
        // Stops at the limit without changing size; a side already beyond
        // the limit (the whole page selected) does not make it jump back.
        if (dx < 0)
            dx = std::min(0, std::max(dx, minX - left_));
        else
            dx = std::max(0, std::min(dx, maxX - right_));
        if (dy < 0)
            dy = std::min(0, std::max(dy, minY - top_));
        else
            dy = std::max(0, std::min(dy, maxY - bottom_));
        left_ += dx;
        right_ += dx;
        top_ += dy;
        bottom_ += dy;
        last_ = p;
    } else {
        // A handle drag moves only its own edges, and they may cross the opposite ones until
        // release.
        switch (dragMode_) {
        case 0:
            left_ = p.x();
            top_ = p.y();
            break;
        case 1: top_ = p.y(); break;
        case 2:
            right_ = p.x();
            top_ = p.y();
            break;
        case 3: right_ = p.x(); break;
        case 4:
            right_ = p.x();
            bottom_ = p.y();
            break;
        case 5: bottom_ = p.y(); break;
        case 6:
            left_ = p.x();
            bottom_ = p.y();
            break;
        default: left_ = p.x(); break;
        }
    }
    update();
    // The dialog recomputes and shows the margins on every move.
    emit selectionChanged();
}

void CCropPreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    ShowCursorFor(-1);
    // Releasing with any other button leaves the drag running.
    Normalise();
    dragMode_ = -1;
    update();
}

// ---- dialog ----

CCropDlg::CCropDlg(CDirManager* folder, int index, QWidget* parent) : CCropDlg(folder, index, QString(), parent) {}

CCropDlg::CCropDlg(const QString& path, QWidget* parent) : CCropDlg(nullptr, 0, path, parent) {}

CCropDlg::CCropDlg(CDirManager* folder, int index, const QString& onePage, QWidget* parent)
    : QDialog(parent), folder_(folder), onePage_(folder ? QString() : onePage)
{
    setWindowTitle(tr("裁边"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);

    count_ = folder_ ? int(folder_->GetCount()) : onePage_.isEmpty() ? 0 : 1;
    // An out-of-range starting index is clamped; with no pages it is 0.
    index_ = count_ > 0 ? std::clamp(index, 0, count_ - 1) : 0;

    preview_ = new CCropPreview(this);
    preview_->setMinimumSize(360, 320);

    auto* box = new QGroupBox(tr("裁边比例"), this);
    auto* grid = new QGridLayout(box);
    const QString names[4] = {tr("上:"), tr("下:"), tr("左:"), tr("右:")};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(names[i], box), i, 0);
        auto* value = new QLabel(box);
        value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("100.0")) + 12);
        grid->addWidget(value, i, 1);
        grid->addWidget(new QLabel(QStringLiteral("%"), box), i, 2);
        marginLabels_[i] = value;
    }
    grid->setColumnStretch(1, 1);

    fillBox_ = new QCheckBox(tr("填白"), this);
    auto* ok = new QPushButton(tr("确定"), this);
    auto* cancel = new QPushButton(tr("放弃"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CCropDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CCropDlg::reject);

    counter_ = new QLabel(this);
    counter_->setAlignment(Qt::AlignCenter);

    auto* pages = new QGridLayout;
    pages->setHorizontalSpacing(4);
    struct PageButton {
        const char* text;
        const char* key;
        void (CCropDlg::*step)();
    };
    // The key names are only labels; the keys themselves are handled in keyPressEvent.
    const PageButton buttons[4] = {{"|<", "Home", &CCropDlg::FirstPage},
                                   {"<", "PgUp", &CCropDlg::PrevPage},
                                   {">", "PgDn", &CCropDlg::NextPage},
                                   {">|", "End", &CCropDlg::LastPage}};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromUtf8(buttons[i].text), this);
        button->setAutoDefault(false);
        // Narrow buttons: the preview should have the width, not this column.
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("PgDn")) + 24);
        connect(button, &QPushButton::clicked, this, buttons[i].step);
        auto* key = new QLabel(QString::fromUtf8(buttons[i].key), this);
        key->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        pages->addWidget(button, 0, i);
        pages->addWidget(key, 1, i);
    }

    auto* side = new QVBoxLayout;
    side->addWidget(box);
    side->addWidget(fillBox_);
    side->addSpacing(8);
    side->addWidget(ok);
    side->addWidget(cancel);
    side->addStretch(1);
    side->addWidget(counter_);
    side->addLayout(pages);

    auto* top = new QHBoxLayout(this);
    top->addWidget(preview_, 1);
    top->addLayout(side);

    // The margins are per mille, as stored in CurrentParams.
    left_ = CurrentParams.GetValue(ParamIndex::CroppingLeft_P);
    top_ = CurrentParams.GetValue(ParamIndex::CroppingTop_P);
    right_ = CurrentParams.GetValue(ParamIndex::CroppingRight_P);
    bottom_ = CurrentParams.GetValue(ParamIndex::CroppingBottom_P);
    fill_ = CurrentParams.GetValue(ParamIndex::FillBlank);
    fillBox_->setChecked(fill_ != 0);
    ShowMargins();
    // Shows 0 of N until a page has loaded.
    counter_->setText(QStringLiteral("0/%1").arg(count_));

    // The first size is the smallest; the layout places the preview before the
    // first page arrives so its display copy is made once for that size.
    QSize start = sizeHint().expandedTo(QSize(780, 620));
    if (const QScreen* screen = this->screen())
        start = start.boundedTo(screen->availableSize() * 9 / 10).expandedTo(sizeHint());
    resize(start);
    setMinimumSize(size());
    // Lays out now, so the preview already has its final size before the first page is set.
    layout()->activate();

    // The selection is placed again from the margins whenever the preview
    // changes size; margins change only by drawing.
    connect(preview_, &CCropPreview::resized, this, &CCropDlg::PlaceSelection);
    connect(preview_, &CCropPreview::selectionChanged, this, &CCropDlg::RecomputeMargins);

    // If the page cannot be read, the preview stays empty and the counter stays at 0/N.
    ShowPage();
}

CCropPreview* CCropDlg::Preview() const
{
    return preview_;
}
int CCropDlg::Left() const
{
    return left_;
}
int CCropDlg::Top() const
{
    return top_;
}
int CCropDlg::Right() const
{
    return right_;
}
int CCropDlg::Bottom() const
{
    return bottom_;
}
int CCropDlg::Fill() const
{
    return fill_;
}
int CCropDlg::PageIndex() const
{
    return index_;
}

QString CCropDlg::MarginText(int which) const
{
    return which >= 0 && which < 4 ? marginLabels_[which]->text() : QString();
}

QString CCropDlg::CounterText() const
{
    return counter_->text();
}

void CCropDlg::ShowMargins()
{
    // The order matches the labels: top, bottom, left, right. Example: 125 is shown as "12.5".
    const int values[4] = {top_, bottom_, left_, right_};
    for (int i = 0; i < 4; ++i)
        marginLabels_[i]->setText(QString::asprintf("%.1f", values[i] / 10.0));
}

void CCropDlg::PlaceSelection()
{
    preview_->SetMargins(left_, top_, right_, bottom_);
}

void CCropDlg::ShowPage()
{
    if (count_ <= 0)
        return;
    std::string path = onePage_.toStdString();
    if (folder_) {
        // The folder list's paths are taken with a 1-based index.
        const char* listed = folder_->GetFilePath(uint32_t(index_ + 1));
        if (!listed)
            return;
        path = listed;
    }
    auto page = std::make_unique<CDibImage>();
    int grey = 0;
    // Through the folder list: a page of an archive is read by its reader.
    const int read = folder_ ? folder_->LoadPage(path, *page, grey) : LoadPageByName(path, *page, grey);
    // On a failed read the previous page and counter stay as they were.
    if (!read || !page->HasBlock())
        return;
    preview_->SetImage(std::move(page));
    // The new page may fit differently, so the selection is placed again from the margins.
    PlaceSelection();
    counter_->setText(QStringLiteral("%1/%2").arg(index_ + 1).arg(count_));
}

void CCropDlg::FirstPage()
{
    // Each step reloads only when the index actually changes.
    if (index_ != 0) {
        index_ = 0;
        ShowPage();
    }
}

void CCropDlg::PrevPage()
{
    if (index_ > 0) {
        --index_;
        ShowPage();
    }
}

void CCropDlg::NextPage()
{
    if (index_ < count_ - 1) {
        ++index_;
        ShowPage();
    }
}

void CCropDlg::LastPage()
{
    if (index_ < count_ - 1) {
        index_ = count_ - 1;
        ShowPage();
    }
}

void CCropDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageUp: PrevPage(); break;
    case Qt::Key_PageDown: NextPage(); break;
    case Qt::Key_End: LastPage(); break;
    case Qt::Key_Home: FirstPage(); break;
    default: break;
    }
    // Passed on, so Esc and Enter still reach the dialog.
    QDialog::keyPressEvent(event);
}

void CCropDlg::RecomputeMargins()
{
    const CDibImage* page = preview_->Page();
    const QRect sel = preview_->GetSelectionInPage();
    // With no page shown, all four margins become 0.
    if (!page || !page->HasBlock() || page->Width() <= 0 || page->Height() <= 0 || preview_->DisplayRect().isEmpty()) {
        left_ = top_ = right_ = bottom_ = 0;
    } else {
        const int w = page->Width(), h = page->Height();
        const int l = sel.x(), t = sel.y(), r = sel.x() + sel.width(), b = sel.y() + sel.height();
        left_ = PerMille(l, w);
        top_ = PerMille(t, h);
        // The right and bottom margins come from the distance to the far edge. Example: w 1200
        // with the selection ending at 1080 gives 120 pixels, so 100 per mille, shown as 10.0 %.
        right_ = PerMille(w - r, w);
        bottom_ = PerMille(h - b, h);
    }
    ShowMargins();
}

void CCropDlg::accept()
{
    // The fill state is taken before the check, so it is kept even when the margins are refused.
    fill_ = fillBox_->isChecked() ? 1 : 0;
    // The check is per axis. Example: left 450 and right 350 sum to 800, so the warning shows and
    // the dialog stays open.
    if (left_ + right_ >= kMarginsTooLarge || top_ + bottom_ >= kMarginsTooLarge) {
        AppMessageBox(this, tr(kCropTooLittleLeft), QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    QDialog::accept();
}

}  // namespace tintora
