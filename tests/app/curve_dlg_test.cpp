/*
 * Checks CCurveCtrl, a square control that draws a cubic curve between two draggable handles, and
 * the CCurveDlg dialog built around it. A Recorder acts as the control's target and collects every
 * (slot, value) pair the control or dialog writes. Tests without a target check that the same
 * writes land in the global CurrentParams instead. The expected pixels imply a 20-pixel margin on
 * each side: a 200-pixel control has a plotting area from 20 to 180, with value 0 at the lower
 * left and 255 at the upper right. Mouse tests send real Qt events through SendMouse and then
 * inspect handle positions, cursor shape, stored values and the rendered image.
 */
#include <QImage>
#include <QMouseEvent>
#include <QtTest>
#include <limits>
#include <utility>
#include <vector>

#include "app/dialogs/curve_dlg.h"
#include "image/tone.h"
#include "params/param_block.h"

using namespace tintora;

namespace {

using Writes = std::vector<std::pair<ParamIndex, int>>;

// Every value the control hands to its target, in order.
struct Recorder {
    // Pairs are kept in arrival order. Tests compare the whole vector, so both the order and the
    // number of writes are checked.
    Writes writes;
    // The returned setter captures this, so the Recorder must stay at the same address and outlive
    // whatever holds the setter.
    ParamSetter Setter()
    {
        return [this](ParamIndex slot, int value) { writes.emplace_back(slot, value); };
    }
};

// Delivers the event synchronously, so the widget has already handled it when the call returns.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    // A release reports no held buttons, as after a real release. Press and move events report the
    // given button as held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // The global position is mapped from the same local point, so both coordinates describe one
    // spot on screen.
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// A 200 x 200 control (plotting area 160 x 160) with a recording target.
struct Graph {
    // Declared before control, so the recorder is built first and destroyed last. This keeps the
    // setter's captured pointer valid for the control's whole life.
    Recorder recorder;
    CCurveCtrl control;
    // With no arguments, SetCurve(0, 0, 0, 0) runs. The setCurve test shows that this becomes the
    // neutral curve 0, 0, 255, 255.
    explicit Graph(int x1 = 0, int y1 = 0, int x2 = 0, int y2 = 0)
    {
        control.resize(200, 200);
        // The target is installed before SetCurve, and setCurve checks that SetCurve itself writes
        // nothing to it.
        control.SetTarget(recorder.Setter());
        control.SetCurve(x1, y1, x2, y2);
    }
};

// Compares QColor::rgb(), which is always opaque, so only red, green and blue decide the match.
bool IsColour(const QImage& image, QPoint p, const QColor& colour)
{
    return image.pixelColor(p).rgb() == colour.rgb();
}

}  // namespace

// Lets Writes serve as a QTest data column type and be read back with QFETCH in dragHandle.
Q_DECLARE_METATYPE(Writes)

class CurveDlgTest : public QObject {
    Q_OBJECT
private slots:
    // CurrentParams is shared global state, so resetting it before every test keeps one test's
    // writes out of the next.
    void init() { CurrentParams.Reset(); }

    void valueToPixel_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("px");
        QTest::addColumn<int>("py");
        // Values 0 and 255 land on the plotting edges 20 and 180. The y mapping runs the other
        // way, so in every row py equals 200 minus px.
        QTest::newRow("0 at the lower-left edge") << 0 << 20 << 180;
        QTest::newRow("255 at the upper-right edge") << 255 << 180 << 20;
        QTest::newRow("128 in the middle") << 128 << 100 << 100;
        // Worked values: 85 * 160 / 255 is about 53.3, giving 20 + 53 = 73. For 170 the quotient
        // is about 106.7 and becomes 107, giving 127.
        QTest::newRow("85") << 85 << 73 << 127;
        QTest::newRow("170") << 170 << 127 << 73;
        // Values beyond 0..255 round down, not toward zero.
        QTest::newRow("-39 rounds down") << -39 << -4 << 204;
        // 293 * 160 / 255 is about 183.8, giving 20 + 184 = 204. For -39 the quotient is about
        // -24.5, and the expected -4 is 20 - 24.
        QTest::newRow("293 rounds down") << 293 << 204 << -4;
    }
    void valueToPixel()
    {
        QFETCH(int, value);
        QFETCH(int, px);
        QFETCH(int, py);
        // Both mappings take the control side, here 200. They may return pixels outside the
        // control for values outside 0..255.
        QCOMPARE(CCurveCtrl::ValueToPx(value, 200), px);
        QCOMPARE(CCurveCtrl::ValueToPy(value, 200), py);
    }

    void pixelToValue_data()
    {
        QTest::addColumn<int>("pixel");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        // Pixel 20 is value 0 on x and 255 on y. In every row here, the y result is 255 minus the
        // x result.
        QTest::newRow("plot edge 20") << 20 << 0 << 255;
        QTest::newRow("plot edge 180") << 180 << 255 << 0;
        // Worked value: pixel 100 is 80 pixels into the 160-pixel area, and 80 * 255 / 160 = 127.5
        // gives x 128. That makes y 255 - 128 = 127.
        QTest::newRow("middle") << 100 << 128 << 127;
        QTest::newRow("one pixel in") << 21 << 2 << 253;
        // Margin pixels give values outside 0..255. Pixel 0 is 20 pixels before the area, where
        // -20 * 255 / 160 = -31.875 is expected as -31. Pixel 200 gives 180 * 255 / 160 = 286.875,
        // expected as 287.
        QTest::newRow("control edge 0") << 0 << -31 << 286;
        QTest::newRow("control edge 200") << 200 << 287 << -32;
        // Negative quotients truncate toward zero.
        QTest::newRow("pixel 3 truncates") << 3 << -26 << 281;
    }
    void pixelToValue()
    {
        QFETCH(int, pixel);
        QFETCH(int, x);
        QFETCH(int, y);
        QCOMPARE(CCurveCtrl::PxToValue(pixel, 200), x);
        QCOMPARE(CCurveCtrl::PyToValue(pixel, 200), y);
    }

    // With 255 inner pixels every value has its own pixel, both ways.
    void oneToOneAtInnerSide255()
    {
        // A side of 295 minus two 20-pixel margins leaves 255 pixels. Value v then maps to pixel v
        // + 20 and back with no rounding loss.
        for (int v = 0; v <= 255; ++v) {
            QCOMPARE(CCurveCtrl::ValueToPx(v, 295), v + 20);
            QCOMPARE(CCurveCtrl::PxToValue(v + 20, 295), v);
            // The y round trip feeds the returned pixel straight back, so it checks that the two y
            // mappings invert each other.
            QCOMPARE(CCurveCtrl::PyToValue(CCurveCtrl::ValueToPy(v, 295), 295), v);
        }
    }

    // Far-off hand-edited values and controls too small for a plotting area
    // must not overflow or divide by zero.
    void extremeValuesAndTinyControl()
    {
        // INT_MAX times a 160-pixel width does not fit in an int. These rows only require a result
        // past the right, top or bottom edge, not a wrapped one.
        QVERIFY(CCurveCtrl::ValueToPx(std::numeric_limits<int>::max(), 200) > 180);
        QVERIFY(CCurveCtrl::ValueToPy(std::numeric_limits<int>::max(), 200) < 20);
        QVERIFY(CCurveCtrl::ValueToPy(std::numeric_limits<int>::min(), 200) > 180);
        // A 30-pixel side minus 40 pixels of margin leaves no positive plotting width. Pixel 20
        // must still map to 0.
        QCOMPARE(CCurveCtrl::PxToValue(20, 30), 0);
        CCurveCtrl tiny;
        tiny.resize(30, 30);
        // Out-of-range values in a control too small for a plotting area must still paint to a
        // non-null image.
        tiny.SetCurve(195, -39, 60, 293);
        QVERIFY(!tiny.grab().isNull());
    }

    void setCurve_data()
    {
        QTest::addColumn<QList<int>>("given");
        QTest::addColumn<QList<int>>("kept");
        // Four zeros stand for the neutral diagonal. Once any value is non-zero, all four are kept
        // exactly as given, with no clamping to 0..255.
        QTest::newRow("all zero is the neutral curve") << QList<int>{0, 0, 0, 0} << QList<int>{0, 0, 255, 255};
        QTest::newRow("one non-zero keeps all") << QList<int>{0, 0, 0, 255} << QList<int>{0, 0, 0, 255};
        QTest::newRow("out of range kept") << QList<int>{195, -39, 60, 293} << QList<int>{195, -39, 60, 293};
    }
    void setCurve()
    {
        QFETCH(QList<int>, given);
        QFETCH(QList<int>, kept);
        Graph g(given[0], given[1], given[2], given[3]);
        QCOMPARE((QList<int>{g.control.X1(), g.control.Y1(), g.control.X2(), g.control.Y2()}), kept);
        // Handle centres are the kept values passed through the same public pixel mappings.
        QCOMPARE(g.control.HandlePosition(1),
                 QPoint(CCurveCtrl::ValueToPx(kept[0], 200), CCurveCtrl::ValueToPy(kept[1], 200)));
        QCOMPARE(g.control.HandlePosition(2),
                 QPoint(CCurveCtrl::ValueToPx(kept[2], 200), CCurveCtrl::ValueToPy(kept[3], 200)));
        // SetCurve itself must leave the recorder empty.
        QVERIFY(g.recorder.writes.empty());  // setting the curve stores nothing
    }

    void handlesFollowResize()
    {
        Graph g;
        // On the default curve, handle 1 at value (0, 0) is the lower-left plot corner (20, 180).
        QCOMPARE(g.control.HandlePosition(1), QPoint(20, 180));
        // After resizing to 295, the handles sit at the new corners (20, 275) and (275, 20). So
        // positions are recomputed from the values, not kept as pixels.
        g.control.resize(295, 295);
        QCOMPARE(g.control.HandlePosition(1), QPoint(20, 275));
        QCOMPARE(g.control.HandlePosition(2), QPoint(275, 20));
    }

    void hitTest_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<int>("handle");
        // The hit area reaches 5 pixels from the centre on each axis. An offset of 6 on either
        // axis misses.
        QTest::newRow("centre") << QPoint(0, 0) << 1;
        QTest::newRow("5 right, 5 up") << QPoint(5, -5) << 1;
        QTest::newRow("5 left, 5 down") << QPoint(-5, 5) << 1;
        QTest::newRow("6 right") << QPoint(6, 0) << 0;
        QTest::newRow("6 up") << QPoint(0, -6) << 0;
        QTest::newRow("5 left, 6 down") << QPoint(-5, 6) << 0;
    }
    void hitTest()
    {
        QFETCH(QPoint, offset);
        QFETCH(int, handle);
        Graph g;  // handle 1 at (20, 180), handle 2 far off at (180, 20)
        QCOMPARE(g.control.HandleAt(QPoint(20, 180) + offset), handle);
        // The same offsets around handle 2 must give 2 wherever handle 1 would have been hit, and
        // 0 otherwise.
        QCOMPARE(g.control.HandleAt(QPoint(180, 20) + offset), handle ? 2 : 0);
    }

    void overlappingHandlesGiveHandle1()
    {
        // With both handles at value (100, 100) they share one centre, and the tie goes to handle
        // 1.
        Graph g(100, 100, 100, 100);
        QCOMPARE(g.control.HandleAt(g.control.HandlePosition(2)), 1);
    }

    void dragHandle_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QPoint>("placed");
        QTest::addColumn<Writes>("writes");
        // The pointer is clamped to the control rectangle 0..200, and the written values come from
        // the clamped point: x 0 gives -31 and y 100 gives 127.
        QTest::newRow("handle 1 to the left edge")
            << 1 << QPoint(-50, 100) << QPoint(0, 100) << Writes{{ParamIndex::X1, -31}, {ParamIndex::Y1, 127}};
        QTest::newRow("handle 1 inside") << 1 << QPoint(100, 100) << QPoint(100, 100)
                                         << Writes{{ParamIndex::X1, 128}, {ParamIndex::Y1, 127}};
        // (260, -40) clamps to (200, 0). That gives X2 287 and Y2 255 + 31 = 286, both outside
        // 0..255 and written as they are.
        QTest::newRow("handle 2 past the upper-right corner")
            << 2 << QPoint(260, -40) << QPoint(200, 0) << Writes{{ParamIndex::X2, 287}, {ParamIndex::Y2, 286}};
        // Clamping stops at the control edge, not at the plotting area, so y 200 stays and gives
        // Y2 -32.
        QTest::newRow("handle 2 to the bottom edge")
            << 2 << QPoint(180, 200) << QPoint(180, 200) << Writes{{ParamIndex::X2, 255}, {ParamIndex::Y2, -32}};
    }
    void dragHandle()
    {
        QFETCH(int, handle);
        QFETCH(QPoint, to);
        QFETCH(QPoint, placed);
        QFETCH(Writes, writes);
        Graph g;
        // Grab 3 pixels off centre: the handle jumps to the pointer on the first move.
        SendMouse(&g.control, QEvent::MouseButtonPress, g.control.HandlePosition(handle) + QPoint(3, -3));
        // A left press inside the hit square starts the drag and switches to the four-way cursor
        // before any move.
        QCOMPARE(g.control.DraggedHandle(), handle);
        QCOMPARE(g.control.cursor().shape(), Qt::SizeAllCursor);
        SendMouse(&g.control, QEvent::MouseMove, to);
        // The handle sits at the clamped pointer, not at the 3-pixel grab offset.
        QCOMPARE(g.control.HandlePosition(handle), placed);
        // Each move writes X first, then Y, for the dragged handle only.
        QCOMPARE(g.recorder.writes, writes);
        // The control's own values match what it wrote to the target.
        QCOMPARE(handle == 1 ? g.control.X1() : g.control.X2(), writes[0].second);
        QCOMPARE(handle == 1 ? g.control.Y1() : g.control.Y2(), writes[1].second);
        // The other handle stays.
        QCOMPARE(g.control.HandlePosition(3 - handle), handle == 1 ? QPoint(180, 20) : QPoint(20, 180));

        // Release ends the drag. The later move may only change the cursor, so the handle and the
        // write count stay as they were.
        SendMouse(&g.control, QEvent::MouseButtonRelease, to);
        QCOMPARE(g.control.DraggedHandle(), 0);
        QCOMPARE(g.control.cursor().shape(), Qt::ArrowCursor);
        SendMouse(&g.control, QEvent::MouseMove, QPoint(60, 60));
        QCOMPARE(g.control.HandlePosition(handle), placed);
        QCOMPARE(g.recorder.writes.size(), size_t(2));
    }

    void pressOutsideHandlesOnlyChangesCursor()
    {
        Graph g;
        // A press away from both handles starts no drag, so the following moves only update the
        // hover cursor.
        SendMouse(&g.control, QEvent::MouseButtonPress, QPoint(100, 100));
        QCOMPARE(g.control.DraggedHandle(), 0);
        SendMouse(&g.control, QEvent::MouseMove, QPoint(22, 178));  // over handle 1
        QCOMPARE(g.control.cursor().shape(), Qt::SizeAllCursor);
        // Hovering over a handle without a drag leaves the handle where it is.
        QCOMPARE(g.control.HandlePosition(1), QPoint(20, 180));
        SendMouse(&g.control, QEvent::MouseMove, QPoint(50, 50));
        QCOMPARE(g.control.cursor().shape(), Qt::ArrowCursor);
        QVERIFY(g.recorder.writes.empty());
        // The default Graph curve is still the neutral 0, 0, 255, 255.
        QCOMPARE((QList<int>{g.control.X1(), g.control.Y1(), g.control.X2(), g.control.Y2()}),
                 (QList<int>{0, 0, 255, 255}));
    }

    void rightButtonStartsNoDrag()
    {
        Graph g;
        // Only the left button grabs a handle, even when the press lands on one.
        SendMouse(&g.control, QEvent::MouseButtonPress, QPoint(20, 180), Qt::RightButton);
        QCOMPARE(g.control.DraggedHandle(), 0);
    }

    void withoutTargetWritesCurrentParams()
    {
        // There is no SetTarget here, so the control's writes go straight into CurrentParams.
        CCurveCtrl control;
        control.resize(200, 200);
        control.SetCurve(0, 0, 0, 0);
        // (180, 20) is handle 2 of the neutral curve.
        SendMouse(&control, QEvent::MouseButtonPress, QPoint(180, 20));
        SendMouse(&control, QEvent::MouseMove, QPoint(100, 60));
        // Worked values: x 100 is 80 pixels in, and 80 * 255 / 160 = 127.5 gives 128. y 60 is 120
        // pixels above the bottom edge 180, and 120 * 255 / 160 = 191.25 gives 191.
        QCOMPARE(CurrentParams.GetValue(ParamIndex::X2), 128);
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Y2), 191);
        QCOMPARE(CurrentParams.GetValue(ParamIndex::X1), 0);  // handle 1 not written
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Y1), 0);
    }

    void painting()
    {
        // Handle 1 top-left, handle 2 bottom-right: the control polygon's
        // middle leg runs down the diagonal, well away from the S of the curve.
        Graph g(0, 255, 255, 0);
        // Values (0, 255) and (255, 0) put handle 1 at the top-left plot corner and handle 2 at
        // the bottom-right one.
        QCOMPARE(g.control.HandlePosition(1), QPoint(20, 20));
        QCOMPARE(g.control.HandlePosition(2), QPoint(180, 180));
        const QImage image = g.control.grab().toImage();
        // grab renders the widget at its own size, so image pixels equal control coordinates.
        QCOMPARE(image.size(), QSize(200, 200));

        // Handles: 10 x 10 black squares from centre - 5 to centre + 4.
        for (QPoint centre : {QPoint(20, 20), QPoint(180, 180)}) {
            // Each side runs from -5 to +4, ten pixels. The just-outside pixels at (-6, -6) and
            // (+5, +5) must not be black.
            for (int dy = -5; dy <= 4; ++dy)
                for (int dx = -5; dx <= 4; ++dx)
                    QVERIFY(IsColour(image, centre + QPoint(dx, dy), Qt::black));
            QVERIFY(!IsColour(image, centre + QPoint(-6, -6), Qt::black));
            QVERIFY(!IsColour(image, centre + QPoint(5, 5), Qt::black));
        }

        // Curve: blue at its sample points away from the handles.
        const int count = 161;
        // The four points in pixels are the lower-left corner, handle 1, handle 2 and the
        // upper-right corner, split into x and y arrays.
        const int cx[4] = {20, 20, 180, 180};
        const int cy[4] = {180, 20, 180, 20};
        std::vector<int> xs(count), ys(count);
        // Degree 3 with four control values per axis yields 161 samples per axis. The x and y
        // arrays are sampled separately and paired by index.
        SampleBezier(3, cx, count, xs.data());
        SampleBezier(3, cy, count, ys.data());
        int blue = 0;
        // The first and last 20 samples are left out, so only the inner 121 points must be blue.
        for (int i = 20; i < count - 20; ++i) {
            QVERIFY2(IsColour(image, QPoint(xs[size_t(i)], ys[size_t(i)]), Qt::blue), qPrintable(QString::number(i)));
            ++blue;
        }
        QVERIFY(blue > 100);

        // Control polygon: dotted red down the diagonal, white between the dots.
        int red = 0, white = 0;
        // (30, 30) to (70, 70) lies on the diagonal leg from handle 1 to handle 2. All 41 pixels
        // must be red or white, with at least 10 of each, so the leg is dotted and the curve does
        // not cross it there.
        for (int k = 30; k <= 70; ++k) {
            const QPoint p(k, k);
            QVERIFY(!IsColour(image, p, Qt::blue));
            red += IsColour(image, p, Qt::red);
            white += IsColour(image, p, Qt::white);
        }
        QVERIFY(red >= 10);
        QVERIFY(white >= 10);
        QCOMPARE(red + white, 41);

        // Background white, margins included.
        for (QPoint p : {QPoint(2, 100), QPoint(100, 2), QPoint(197, 100), QPoint(150, 60)})
            QVERIFY(IsColour(image, p, Qt::white));
    }

    // The curve stays inside the plotting area even when the handles leave it.
    void curveClampedToPlottingArea()
    {
        Graph g;
        // Handle 1 is dragged from the lower-left plot corner to the control corner (0, 0), deep
        // in the margin.
        SendMouse(&g.control, QEvent::MouseButtonPress, QPoint(20, 180));
        SendMouse(&g.control, QEvent::MouseMove, QPoint(0, 0));
        const QImage image = g.control.grab().toImage();
        // Every pixel outside the 20..180 square, margins included, is checked for curve blue.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (x < 20 || y < 20 || x > 180 || y > 180)
                    QVERIFY2(!IsColour(image, QPoint(x, y), Qt::blue),
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    void dialogStart()
    {
        Recorder recorder;
        // This dialog writes to the recorder. The loaded dialog below is built without a setter.
        CCurveDlg dialog(recorder.Setter());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("曲线调节"));
        QCOMPARE(dialog.Curve()->width(), dialog.Curve()->height());
        // -1 means no preset is selected on opening.
        QCOMPARE(dialog.Preset(), -1);
        // The default set shows the neutral diagonal and writes nothing.
        QCOMPARE((QStringList{dialog.ValueText(0), dialog.ValueText(1), dialog.ValueText(2), dialog.ValueText(3)}),
                 (QStringList{"0", "0", "255", "255"}));
        // The handle checks use the real side, since the dialog chooses the control size.
        const int side = dialog.Curve()->width();
        QCOMPARE(dialog.Curve()->HandlePosition(1), QPoint(20, side - 20));
        QCOMPARE(dialog.Curve()->HandlePosition(2), QPoint(side - 20, 20));
        QVERIFY(recorder.writes.empty());
        // The neutral 255 shown for X2 is not written back, so CurrentParams still holds 0.
        QCOMPARE(CurrentParams.GetValue(ParamIndex::X2), 0);

        // A dialog opened on a non-neutral set shows the stored values verbatim, including -20 and
        // 300 outside 0..255.
        CurrentParams.SetValue(ParamIndex::X1, 10);
        CurrentParams.SetValue(ParamIndex::Y1, -20);
        CurrentParams.SetValue(ParamIndex::X2, 300);
        CurrentParams.SetValue(ParamIndex::Y2, 40);
        CCurveDlg loaded;
        QCOMPARE((QStringList{loaded.ValueText(0), loaded.ValueText(1), loaded.ValueText(2), loaded.ValueText(3)}),
                 (QStringList{"10", "-20", "300", "40"}));
    }

    void presets_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("values");
        // Row names are the preset labels. The values are X1, Y1, X2, Y2 in that order, and preset
        // 0 equals the neutral curve.
        QTest::newRow("原画面保持不变") << 0 << QList<int>{0, 0, 255, 255};
        QTest::newRow("原画面背景杂乱") << 1 << QList<int>{195, -39, 60, 293};
        QTest::newRow("原画面整体发白") << 2 << QList<int>{155, 0, 255, 100};
        QTest::newRow("原画面整体发暗") << 3 << QList<int>{0, 155, 100, 255};
    }
    void presets()
    {
        QFETCH(int, index);
        QFETCH(QList<int>, values);
        // Start from a curve that differs from every preset.
        CurrentParams.SetValue(ParamIndex::X1, 10);
        CurrentParams.SetValue(ParamIndex::Y1, 20);
        CurrentParams.SetValue(ParamIndex::X2, 30);
        CurrentParams.SetValue(ParamIndex::Y2, 40);
        Recorder recorder;
        // The dialog is built after CurrentParams is set, so it opens on 10, 20, 30, 40 and every
        // preset is a change.
        CCurveDlg dialog(recorder.Setter());
        // Choosing a preset records its index, writes all four values to the target in X1, Y1, X2,
        // Y2 order and shows them.
        dialog.ChoosePreset(index);
        QCOMPARE(dialog.Preset(), index);
        QCOMPARE(recorder.writes, (Writes{{ParamIndex::X1, values[0]},
                                          {ParamIndex::Y1, values[1]},
                                          {ParamIndex::X2, values[2]},
                                          {ParamIndex::Y2, values[3]}}));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(dialog.ValueText(i), QString::number(values[i]));
        // With a target nothing goes into CurrentParams behind its back.
        QCOMPARE(CurrentParams.GetValue(ParamIndex::X1), 10);

        // Without a target, the same preset goes into CurrentParams.
        CCurveDlg direct;
        direct.ChoosePreset(index);
        QCOMPARE((QList<int>{CurrentParams.GetValue(ParamIndex::X1), CurrentParams.GetValue(ParamIndex::Y1),
                             CurrentParams.GetValue(ParamIndex::X2), CurrentParams.GetValue(ParamIndex::Y2)}),
                 values);
    }

    void dragUpdatesValueTexts()
    {
        Recorder recorder;
        CCurveDlg dialog(recorder.Setter());
        CCurveCtrl* curve = dialog.Curve();
        const int side = curve->width();
        // Press exactly on handle 2, then move to the right control edge halfway down.
        SendMouse(curve, QEvent::MouseButtonPress, curve->HandlePosition(2));
        SendMouse(curve, QEvent::MouseMove, QPoint(side, side / 2));
        // The texts follow the drag through the control's own mappings. Handle 1's texts stay
        // unchanged, and the move makes exactly two writes.
        QCOMPARE(dialog.ValueText(2), QString::number(CCurveCtrl::PxToValue(side, side)));
        QCOMPARE(dialog.ValueText(3), QString::number(CCurveCtrl::PyToValue(side / 2, side)));
        QCOMPARE(dialog.ValueText(0), QStringLiteral("0"));
        QCOMPARE(recorder.writes.size(), size_t(2));
    }
};

// Creates the application object and runs every private slot of CurveDlgTest as a test function.
QTEST_MAIN(CurveDlgTest)
#include "curve_dlg_test.moc"
