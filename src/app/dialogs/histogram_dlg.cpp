/*
 * Builds red, green, blue and mean-grey histograms of a 24-bit page and draws them as curves in a
 * fixed-size tool window. Update zeroes the counts, tallies rows in bands spread over the cores,
 * then records the largest count. The graph widget reads the counts, the largest count and the
 * display flags back through its owner pointer whenever it paints. Each button click rereads all
 * four flags and repaints. CurvePoints scales every curve by the one shared largest count, so that
 * count reaches the top of the frame.
 */
#include "app/dialogs/histogram_dlg.h"

#include <QAbstractButton>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <memory>

#include "image/cpu_dispatch.h"
#include "image/dib_image.h"
#include "image/row_parallel.h"

namespace tintora {
namespace {

// Button geometry in pixels (left, top, right, bottom), text and curve colour.
struct CurveButtonInfo {
    int left, top, right, bottom;
    const char* text;
    QRgb colour;
};
constexpr CurveButtonInfo kButtons[CHistogramDlg::kCurveCount] = {
    {10, 8, 59, 35, "R", qRgb(222, 0, 0)},
    {60, 8, 109, 35, "G", qRgb(0, 222, 0)},
    {110, 8, 159, 35, "B", qRgb(0, 0, 222)},
    {160, 8, 209, 35, "gray", qRgb(64, 64, 64)},
};

// The graph sits under the buttons with its frame (x = 9) in line with the
// left edge of the first button.
constexpr int kGraphLeft = 1;
constexpr int kGraphTop = 40;
constexpr int kGraphWidth = 276;
constexpr int kGraphHeight = 150;
// The window is 278 by 194 pixels.
constexpr int kWindowWidth = kGraphLeft + kGraphWidth + 1;
constexpr int kWindowHeight = kGraphTop + kGraphHeight + 4;

constexpr int kIconSide = 10;

// Per-lane tallies: four pixels in a row go to four separate tables, so a page
// of one colour does not serialise every increment on the same counter. The
// grey value is tallied by channel sum and divided by three once at the end.
struct Tally {
    uint32_t red[256];
    uint32_t green[256];
    uint32_t blue[256];
    // A channel sum runs from 0 to 765 (3 × 255), so this table needs 766 entries.
    uint32_t sum[766];
};
constexpr int kLanes = 4;

TINTORA_HOT_LOOP
void TallyRows(const CDibImage& page, int firstRow, int endRow, Tally* lanes)
{
    const int w = page.Width();
    for (int y = firstRow; y < endRow; ++y) {
        const uint8_t* p = page.Row(y);
        int x = 0;
        // Whole groups of four pixels go one to each lane; the last w % 4 pixels of a row all go
        // to lane 0.
        for (; x + kLanes <= w; x += kLanes, p += 3 * kLanes)
            for (int lane = 0; lane < kLanes; ++lane) {
                const uint8_t* q = p + 3 * lane;
                Tally& t = lanes[lane];
                // Bytes come in blue, green, red order, so q[0] counts as blue.
                ++t.blue[q[0]];
                ++t.green[q[1]];
                ++t.red[q[2]];
                ++t.sum[q[0] + q[1] + q[2]];
            }
        for (; x < w; ++x, p += 3) {
            Tally& t = lanes[0];
            ++t.blue[p[0]];
            ++t.green[p[1]];
            ++t.red[p[2]];
            ++t.sum[p[0] + p[1] + p[2]];
        }
    }
}

// Rows are split over the cores for large pages: the window is refreshed with
// every rendered page, and one core alone needs some 15 ms for an A4 scan.
void TallyPage(const CDibImage& page, std::array<std::array<uint32_t, 256>, CHistogramDlg::kCurveCount>& counts)
{
    constexpr int64_t kPixelsPerBand = 1 << 20;
    const int bands = RowBandCount(int64_t(page.Width()) * page.Height(), page.Height(), kPixelsPerBand);
    // Each band gets its own four tallies, and each band writes only to those, so the workers
    // never share a counter. One Tally takes (3 × 256 + 766) × 4 = 6136 bytes.
    auto lanes = std::make_unique<Tally[]>(size_t(bands) * kLanes);  // value-initialised: zeroed
    ForEachRowBand(page.Height(), bands, [&](const RowBand& band) {
        TallyRows(page, band.begin, band.end, &lanes[size_t(band.index) * kLanes]);
    });

    // Every lane of every band is merged here; the band split leaves the totals unchanged.
    for (int lane = 0; lane < bands * kLanes; ++lane) {
        const Tally& t = lanes[size_t(lane)];
        for (int v = 0; v < 256; ++v) {
            counts[CHistogramDlg::kRed][size_t(v)] += t.red[v];
            counts[CHistogramDlg::kGreen][size_t(v)] += t.green[v];
            counts[CHistogramDlg::kBlue][size_t(v)] += t.blue[v];
        }
        for (int sum = 0; sum < 766; ++sum)
            counts[CHistogramDlg::kMean][size_t(sum / 3)] += t.sum[sum];
    }
}

QIcon SwatchIcon(QRgb colour)
{
    QPixmap pixmap(kIconSide, kIconSide);
    pixmap.fill(QColor(colour));
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 0, 0));
    painter.drawRect(0, 0, kIconSide - 1, kIconSide - 1);
    return QIcon(pixmap);
}

}  // namespace

CHistogramCtrl::CHistogramCtrl(const CHistogramDlg* owner, QWidget* parent) : QWidget(parent), owner_(owner)
{
    // Every pixel is painted from the pixmap; nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor CHistogramCtrl::FaceColour() const
{
    return palette().color(QPalette::Button);
}
QColor CHistogramCtrl::GridColour() const
{
    return palette().color(QPalette::Mid);
}
QColor CHistogramCtrl::FrameColour() const
{
    return palette().color(QPalette::Dark);
}

void CHistogramCtrl::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    // The buffer is sized in device pixels, so it is twice the widget's size at a ratio of 2.
    QPixmap buffer(size() * ratio);
    buffer.setDevicePixelRatio(ratio);
    {
        QPainter painter(&buffer);
        PaintGraph(painter, height());
    }
    QPainter screen(this);
    // Only the exposed rectangle is copied, and its source area is scaled to device pixels.
    screen.drawPixmap(event->rect(), buffer, QRectF(event->rect().topLeft() * ratio, event->rect().size() * ratio));
}

void CHistogramCtrl::PaintGraph(QPainter& painter, int h) const
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(0, 0, width(), h), FaceColour());

    QPen grid(GridColour(), 0, Qt::DotLine);
    painter.setPen(grid);
    // Seven dotted verticals, 32 pixels apart, from x = 41 to x = 233.
    for (int x = 41; x <= 233; x += 32)
        painter.drawLine(x, 5, x, h - 9);
    // With h = 150, step is 14 and k runs from 0 to 10, giving eleven horizontals from y = 141 up
    // to y = 1.
    const int step = std::max(1, (h - 5) / 10);
    for (int k = 0; k * step < h - 5; ++k)
        painter.drawLine(8, h - 9 - k * step, 268, h - 9 - k * step);

    painter.setPen(QPen(FrameColour(), 0, Qt::SolidLine));
    // Only three sides are drawn; the frame stays open at the top.
    const QPoint frame[] = {{9, 3}, {9, h - 9}, {266, h - 9}, {266, 3}};
    painter.drawPolyline(frame, 4);

    // With nothing tallied there are no curves, and this also keeps CurvePoints from dividing by
    // zero.
    if (owner_->LargestCount() == 0)
        return;
    for (int curve = 0; curve < CHistogramDlg::kCurveCount; ++curve) {
        if (!owner_->DisplayFlag(curve))
            continue;
        painter.setPen(QPen(CHistogramDlg::CurveColour(curve), 0, Qt::SolidLine));
        painter.drawPolyline(owner_->CurvePoints(curve, h));
    }
}

CHistogramDlg::CHistogramDlg(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setWindowTitle(tr("直方图"));
    for (int curve = 0; curve < kCurveCount; ++curve) {
        const CurveButtonInfo& info = kButtons[curve];
        auto* button = new QPushButton(SwatchIcon(info.colour), QString::fromLatin1(info.text), this);
        button->setIconSize(QSize(kIconSide, kIconSide));
        button->setCheckable(true);
        button->setChecked(true);
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(info.left, info.top, info.right - info.left, info.bottom - info.top);
        connect(button, &QAbstractButton::clicked, this, [this] { ReadDisplayFlags(); });
        buttons_[size_t(curve)] = button;
    }
    graph_ = new CHistogramCtrl(this, this);
    graph_->setGeometry(kGraphLeft, kGraphTop, kGraphWidth, kGraphHeight);
    setFixedSize(kWindowWidth, kWindowHeight);
}

void CHistogramDlg::Update(const CDibImage* page)
{
    for (auto& c : counts_)
        c.fill(0);
    largest_ = 0;
    // Any other depth, or a null or empty page, leaves every count and the largest count at zero.
    if (page && page->Is24() && page->Width() > 0 && page->Height() > 0) {
        TallyPage(*page, counts_);
        for (const auto& c : counts_)
            largest_ = std::max(largest_, *std::max_element(c.begin(), c.end()));
    }
    // A hidden window skips the repaint; it paints the current counts when it is shown again.
    if (isVisible())
        graph_->update();
}

const std::array<uint32_t, 256>& CHistogramDlg::Counts(int curve) const
{
    // An out-of-range curve falls back to the nearest valid one instead of indexing outside the
    // array.
    return counts_[size_t(std::clamp(curve, 0, kCurveCount - 1))];
}

bool CHistogramDlg::DisplayFlag(int curve) const
{
    return curve >= 0 && curve < kCurveCount && display_[size_t(curve)];
}

QAbstractButton* CHistogramDlg::CurveButton(int curve) const
{
    return curve >= 0 && curve < kCurveCount ? buttons_[size_t(curve)] : nullptr;
}

QWidget* CHistogramDlg::Graph() const
{
    return graph_;
}

QColor CHistogramDlg::CurveColour(int curve)
{
    return QColor(kButtons[std::clamp(curve, 0, kCurveCount - 1)].colour);
}

QPolygon CHistogramDlg::CurvePoints(int curve, int h) const
{
    QPolygon points;
    if (largest_ == 0 || curve < 0 || curve >= kCurveCount)
        return points;
    // y = trunc(h - 10 - count * (h - 15) / largest), worked out in integers:
    // in floating point the largest count could land a pixel above y = 5.
    const int64_t largest = largest_;
    points.reserve(256);
    for (int v = 0; v < 256; ++v) {
        const int64_t count = counts_[size_t(curve)][size_t(v)];
        // With h = 150 and largest 1000, a count of 1000 gives (140000 − 135000) / 1000 = y 5, and
        // a count of 0 gives y 140. The points run from x = 10 to x = 265.
        const int64_t numerator = int64_t(h - 10) * largest - count * int64_t(h - 15);
        points.append(QPoint(10 + v, int(numerator / largest)));
    }
    return points;
}

void CHistogramDlg::ReadDisplayFlags()
{
    // Each click rereads all four buttons, so the flags always match the check states.
    for (int curve = 0; curve < kCurveCount; ++curve)
        display_[size_t(curve)] = buttons_[size_t(curve)]->isChecked();
    graph_->update();
}

}  // namespace tintora
