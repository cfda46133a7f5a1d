/*
 * The tone-curve graph and its dialog. CCurveCtrl keeps four curve values and the client pixel
 * centres of two handles. PlaceHandles maps the values to pixels, and FollowSize places them again
 * whenever the widget size changes. paintEvent draws a sampled Bezier curve from the graph's
 * bottom-left corner through both handles to its top-right corner. A drag maps the cursor back to
 * values, emits curveChanged and writes the dragged handle's pair through the target or into
 * CurrentParams. CCurveDlg gives the graph a fixed square, offers four presets that set and store
 * both handles, and mirrors the values in labels through curveChanged.
 */
#include "app/dialogs/curve_dlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "image/tone.h"
#include "params/param_block.h"

namespace tintora {
namespace {

constexpr int kHandleReach = 5;  // a handle is hit this many pixels around its centre
constexpr int kHandleHalf = 5;   // handles are drawn 10 x 10
// Hand-edited sets can carry any int; far-off handles are kept at a
// distance the painter still handles.
constexpr int64_t kPixelLimit = 1'000'000;
// 255 inner pixels: one pixel per curve value.
constexpr int kGraphSide = 255 + 2 * CCurveCtrl::kMargin;

// One preset's handle values; all four zero is taken by SetCurve as the neutral curve.
struct PresetValues {
    const char* text;
    int x1, y1, x2, y2;
};
constexpr PresetValues kPresets[4] = {
    {QT_TRANSLATE_NOOP("tintora::CCurveDlg", "原画面保持不变"), 0, 0, 0, 0},
    {QT_TRANSLATE_NOOP("tintora::CCurveDlg", "原画面背景杂乱"), 195, -39, 60, 293},
    {QT_TRANSLATE_NOOP("tintora::CCurveDlg", "原画面整体发白"), 155, 0, 255, 100},
    {QT_TRANSLATE_NOOP("tintora::CCurveDlg", "原画面整体发暗"), 0, 155, 100, 255},
};

// Rounds toward negative infinity, where C++ division truncates toward zero: a = -7, b = 2 gives
// -3 - 1 = -4.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The plotting area never has less than one pixel, so a tiny control cannot divide by zero.
int Inner(int size)
{
    return std::max(size - 2 * CCurveCtrl::kMargin, 1);
}

// Rounds value × inner / 255 half up, using tenths and floor division so negative values round the
// same way. With inner 255 and value 100: 1000 + 5 → 100, pixel 120. With inner 100 and value -1:
// floor(-1000/255) = -4, then -4 + 5 = 1, then floor(1/10) = 0. The product is in 64 bits, so
// out-of-range ints cannot overflow.
int ToPixel(int value, int inner)
{
    const int64_t scaled = FloorDiv(FloorDiv(int64_t{value} * inner * 10, 255) + 5, 10);
    return int(std::clamp<int64_t>(scaled, -kPixelLimit, kPixelLimit)) + CCurveCtrl::kMargin;
}

// Inverse of ToPixel. With inner 255, pixel 120 gives (2000/2 + 5)/10 = 100. Pixel 10 gives (-100
// + 5)/10 = -9.
int FromPixel(int pixel, int inner)
{
    // Truncation toward zero, as C division gives it.
    return (((pixel - CCurveCtrl::kMargin) * 2550 / inner) + 5) / 10;
}

}  // namespace

int CCurveCtrl::ValueToPx(int x, int width)
{
    return ToPixel(x, Inner(width));
}

// Flips y so that value 0 lies at the bottom: with height 295, y = 0 → 255 → pixel 275, which is
// height − kMargin. The subtraction is done in 64 bits and clamped back, so an extreme y cannot
// overflow int.
int CCurveCtrl::ValueToPy(int y, int height)
{
    const int64_t flipped = 255 - int64_t{y};
    return ToPixel(int(std::clamp<int64_t>(flipped, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())),
                   Inner(height));
}

int CCurveCtrl::PxToValue(int px, int width)
{
    return FromPixel(px, Inner(width));
}

// Undoes the flip: py = kMargin gives 255, and py = height − kMargin gives 0 when the inner area
// is 255.
int CCurveCtrl::PyToValue(int py, int height)
{
    return 255 - FromPixel(py, Inner(height));
}

CCurveCtrl::CCurveCtrl(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);  // the cursor changes over a handle without a button held
    // paintEvent fills every pixel from a white buffer, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    PlaceHandles();
}

void CCurveCtrl::SetTarget(ParamSetter target)
{
    target_ = std::move(target);
}

void CCurveCtrl::SetCurve(int x1, int y1, int x2, int y2)
{
    // Only x2 and y2 change, because x1 and y1 are already 0.
    if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0)
        x2 = y2 = 255;
    x1_ = x1;
    y1_ = y1;
    x2_ = x2;
    y2_ = y2;
    PlaceHandles();
    update();
    // Emitted even when the values are unchanged, so listeners such as the dialog's labels always
    // refresh.
    emit curveChanged();
}

// Any handle other than 1 writes the X2 and Y2 slots. X is written before Y.
void CCurveCtrl::StoreHandle(int handle)
{
    const ParamIndex xs = handle == 1 ? ParamIndex::X1 : ParamIndex::X2;
    const ParamIndex ys = handle == 1 ? ParamIndex::Y1 : ParamIndex::Y2;
    const int xv = handle == 1 ? x1_ : x2_;
    const int yv = handle == 1 ? y1_ : y2_;
    if (target_) {
        target_(xs, xv);
        target_(ys, yv);
    } else {
        CurrentParams.SetValue(xs, xv);
        CurrentParams.SetValue(ys, yv);
    }
}

int CCurveCtrl::X1() const
{
    return x1_;
}
int CCurveCtrl::Y1() const
{
    return y1_;
}
int CCurveCtrl::X2() const
{
    return x2_;
}
int CCurveCtrl::Y2() const
{
    return y2_;
}

QPoint CCurveCtrl::HandlePosition(int handle) const
{
    // Fresh positions even if the widget was resized while hidden.
    FollowSize();
    return handle == 1 ? handle1_ : handle2_;
}

// Hit box is 11 × 11 around each centre. Handle 1 is tested first, so it wins where the two
// overlap.
int CCurveCtrl::HandleAt(QPoint pos) const
{
    for (int handle : {1, 2}) {
        const QPoint centre = HandlePosition(handle);
        if (std::abs(pos.x() - centre.x()) <= kHandleReach && std::abs(pos.y() - centre.y()) <= kHandleReach)
            return handle;
    }
    return 0;
}

// Const with mutable members, so the const FollowSize and HandlePosition can re-place lazily.
// placedFor_ records the size used.
void CCurveCtrl::PlaceHandles() const
{
    placedFor_ = size();
    handle1_ = QPoint(ValueToPx(x1_, width()), ValueToPy(y1_, height()));
    handle2_ = QPoint(ValueToPx(x2_, width()), ValueToPy(y2_, height()));
}

void CCurveCtrl::FollowSize() const
{
    if (placedFor_ != size())
        PlaceHandles();
}

void CCurveCtrl::paintEvent(QPaintEvent*)
{
    FollowSize();
    const int w = width();
    const int h = height();
    // Drawn off screen and copied in one step, so a drag never flickers.
    const qreal ratio = devicePixelRatioF();
    QPixmap buffer(QSize(w, h) * ratio);
    buffer.setDevicePixelRatio(ratio);
    buffer.fill(Qt::white);
    {
        QPainter p(&buffer);
        const QPoint start(kMargin, h - kMargin);
        const QPoint end(w - kMargin, kMargin);

        QPen dotted(Qt::red);
        dotted.setStyle(Qt::DotLine);
        p.setPen(dotted);
        const QPoint polygon[] = {start, handle1_, handle2_, end};
        p.drawPolyline(polygon, 4);

        // One sample per pixel column of the plotting area, plus the end point.
        const int count = Inner(w) + 1;
        const int cx[4] = {start.x(), handle1_.x(), handle2_.x(), end.x()};
        const int cy[4] = {start.y(), handle1_.y(), handle2_.y(), end.y()};
        std::vector<int> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
        // x and y are sampled separately from the four control points: start, handle 1, handle 2,
        // end.
        SampleBezier(3, cx, count, xs.data());
        SampleBezier(3, cy, count, ys.data());
        QPolygon curve(count);
        // Keeps the curve inside the plotting area. The std::max keeps the lower bound no higher
        // than the upper bound in a control narrower than two margins, as std::clamp requires.
        for (int i = 0; i < count; ++i)
            curve[i] = QPoint(std::clamp(xs[size_t(i)], kMargin, std::max(kMargin, w - kMargin)),
                              std::clamp(ys[size_t(i)], kMargin, std::max(kMargin, h - kMargin)));
        p.setPen(QPen(Qt::blue));
        p.drawPolyline(curve);

        for (const QPoint& centre : {handle1_, handle2_})
            p.fillRect(QRect(centre.x() - kHandleHalf, centre.y() - kHandleHalf, 2 * kHandleHalf, 2 * kHandleHalf),
                       Qt::black);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

void CCurveCtrl::mousePressEvent(QMouseEvent* event)
{
    // Qt keeps sending moves to this control until the button is released,
    // which is the capture a drag needs.
    if (event->button() != Qt::LeftButton)
        return;
    // A press away from both handles leaves drag_ at 0, so moves only change the cursor.
    drag_ = HandleAt(event->position().toPoint());
    if (drag_)
        setCursor(Qt::SizeAllCursor);
}

void CCurveCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    FollowSize();
    if (!drag_) {
        setCursor(HandleAt(pos) ? Qt::SizeAllCursor : Qt::ArrowCursor);
        return;
    }
    // The margins are reachable, so values may go below 0 or above 255.
    const QPoint clamped(std::clamp(pos.x(), 0, width()), std::clamp(pos.y(), 0, height()));
    // The full client width is reachable. In the 295-pixel graph, pixel 0 gives (-200 + 5)/10 =
    // -19 and pixel 295 gives 275.
    const int x = PxToValue(clamped.x(), width());
    const int y = PyToValue(clamped.y(), height());
    if (drag_ == 1) {
        // The handle sits exactly under the cursor rather than at its rounded value, so it does
        // not jump while dragged.
        handle1_ = clamped;
        x1_ = x;
        y1_ = y;
    } else {
        handle2_ = clamped;
        x2_ = x;
        y2_ = y;
    }
    update();
    emit curveChanged();
    // Each move writes the slots, so the curve takes effect while the handle moves.
    StoreHandle(drag_);
}

void CCurveCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setCursor(Qt::ArrowCursor);
    drag_ = 0;
}

CCurveDlg::CCurveDlg(ParamSetter target, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("曲线调节"));

    curve_ = new CCurveCtrl(this);
    // Square: the longer side of the graph area gives way to the shorter.
    const QSize area(kGraphSide, kGraphSide);
    // Both sides are kGraphSide, so the graph is 295 × 295 and the plotting area is exactly 255
    // pixels.
    const int side = std::min(area.width(), area.height());
    curve_->setFixedSize(side, side);
    curve_->SetTarget(std::move(target));

    auto* group = new QGroupBox(tr("预设模式"), this);
    auto* groupLayout = new QVBoxLayout(group);
    presets_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(tr(kPresets[i].text), group);
        presets_->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    connect(presets_, &QButtonGroup::idClicked, this, &CCurveDlg::ChoosePreset);

    auto* numbers = new QGridLayout;
    const char* names[4] = {"X1:", "Y1:", "X2:", "Y2:"};
    for (int i = 0; i < 4; ++i) {
        values_[i] = new QLabel(this);
        // Wide enough for a four-digit negative value, so the layout does not shift while
        // dragging.
        values_[i]->setMinimumWidth(values_[i]->fontMetrics().horizontalAdvance(QStringLiteral("-0000")));
        // X and Y of one handle side by side.
        numbers->addWidget(new QLabel(QString::fromLatin1(names[i]), this), i / 2, (i % 2) * 2);
        numbers->addWidget(values_[i], i / 2, (i % 2) * 2 + 1);
    }
    numbers->setColumnStretch(1, 1);
    numbers->setColumnStretch(3, 1);

    auto* close = new QPushButton(tr("关闭"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &CCurveDlg::accept);

    auto* side_column = new QVBoxLayout;
    side_column->addWidget(group);
    side_column->addSpacing(8);
    side_column->addLayout(numbers);
    side_column->addStretch(1);
    side_column->addWidget(close, 0, Qt::AlignRight);

    auto* hint = new QLabel(tr("提示：鼠标拖动滑块（黑色方块）可以改变曲线形状"), this);

    auto* row = new QHBoxLayout;
    row->addWidget(curve_, 0, Qt::AlignTop);
    row->addLayout(side_column);
    auto* top = new QVBoxLayout(this);
    top->addLayout(row);
    top->addWidget(hint);
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(curve_, &CCurveCtrl::curveChanged, this, &CCurveDlg::ShowValues);
    // This must follow the connect: the curveChanged it emits fills the value labels for the first
    // time.
    curve_->SetCurve(CurrentParams.GetValue(ParamIndex::X1), CurrentParams.GetValue(ParamIndex::Y1),
                     CurrentParams.GetValue(ParamIndex::X2), CurrentParams.GetValue(ParamIndex::Y2));
}

CCurveCtrl* CCurveDlg::Curve() const
{
    return curve_;
}

// Called by the radio group and directly. Indices outside 0..3 are ignored.
void CCurveDlg::ChoosePreset(int index)
{
    if (index < 0 || index >= 4)
        return;
    preset_ = index;
    // Checks the radio when called from code as well.
    presets_->button(index)->setChecked(true);
    const PresetValues& preset = kPresets[index];
    curve_->SetCurve(preset.x1, preset.y1, preset.x2, preset.y2);
    // SetCurve writes nothing to the slots, so both handles are stored here. Preset 0 stores 0, 0,
    // 255, 255, because SetCurve has already replaced the zeros.
    curve_->StoreHandle(1);
    curve_->StoreHandle(2);
}

QString CCurveDlg::ValueText(int which) const
{
    // Out-of-range index gives an empty string.
    if (which < 0 || which >= 4)
        return {};
    return values_[which]->text();
}

void CCurveDlg::ShowValues()
{
    const int values[4] = {curve_->X1(), curve_->Y1(), curve_->X2(), curve_->Y2()};
    for (int i = 0; i < 4; ++i)
        values_[i]->setText(QString::number(values[i]));
}

}  // namespace tintora
