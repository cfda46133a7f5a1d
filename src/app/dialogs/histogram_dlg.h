#pragma once

// The floating "直方图" window: red, green, blue and mean-grey histograms of
// the page on show, as four curves that toggle on and off.

#include <QPolygon>
#include <QWidget>
#include <array>
#include <cstdint>

class QAbstractButton;

namespace tintora {

class CDibImage;
class CHistogramDlg;

// The graph area: grid, frame and the visible curves, painted through an
// off-screen pixmap so a repaint never flickers.
class CHistogramCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CHistogramCtrl(const CHistogramDlg* owner, QWidget* parent);

    // Colours taken from the palette: background, dotted grid, frame.
    QColor FaceColour() const;
    QColor GridColour() const;
    QColor FrameColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintGraph(QPainter& painter, int h) const;

    const CHistogramDlg* owner_;
};

class CHistogramDlg : public QWidget {
    Q_OBJECT
public:
    enum Curve { kRed = 0, kGreen = 1, kBlue = 2, kMean = 3, kCurveCount = 4 };

    // A tool window owned by `owner`; closing it only hides it.
    explicit CHistogramDlg(QWidget* owner);

    // Recomputes the counts from a 24-bit page; a null page, one without a
    // block, of zero width or height, or of another depth empties the graph.
    // Repaints only while visible; the counts are kept current regardless.
    void Update(const CDibImage* page);

    const std::array<uint32_t, 256>& Counts(int curve) const;
    // The largest count over all four curves, shown or not; 0 when empty.
    uint32_t LargestCount() const { return largest_; }
    bool DisplayFlag(int curve) const;
    QAbstractButton* CurveButton(int curve) const;
    QWidget* Graph() const;

    // The 256 points of one curve in a graph of client height `h`, exactly as
    // painted; empty while the largest count is 0.
    QPolygon CurvePoints(int curve, int h) const;

    static QColor CurveColour(int curve);

private:
    void ReadDisplayFlags();

    std::array<std::array<uint32_t, 256>, kCurveCount> counts_{};
    uint32_t largest_ = 0;
    std::array<bool, kCurveCount> display_{true, true, true, true};
    std::array<QAbstractButton*, kCurveCount> buttons_{};
    CHistogramCtrl* graph_ = nullptr;
};

}  // namespace tintora
