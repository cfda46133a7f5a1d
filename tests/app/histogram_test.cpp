/*
 * Checks the histogram dialog: its window setup, the four 256-bin tallies (red, green, blue and
 * grey) that Update builds from a 24-bit page, the curve points they scale to, and the pixels the
 * graph paints. Qt Test gives every test function a new CHistogramDlg. A test feeds a page through
 * Update, then reads Counts, LargestCount, CurvePoints or a grab of the graph widget. Reference
 * recounts the page one pixel at a time, giving the expected tallies for random pages. The points
 * and pixel checks rely on one scale: the largest count lands on y = 5 and a zero count on y = h -
 * 10.
 */
#include "app/dialogs/histogram_dlg.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QtTest>
#include <memory>

#include "image/dib_image.h"
#include "image/row_parallel.h"
#include "test_pages.h"

using namespace tintora;

namespace {

using Counts = std::array<std::array<uint32_t, 256>, 4>;

// The plain definition, pixel by pixel, to hold the fast tally against.
Counts Reference(const CDibImage& page)
{
    // Indices 0 to 3 are the red, green, blue and grey curves, the order that Counts and
    // CurveButton use.
    Counts c{};
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x) {
            // Each pixel takes 3 bytes in B, G, R order, so red is p[2] and blue p[0]. Only
            // Width() pixels are read from each row, which skips the padding at the row's end.
            const uint8_t* p = page.Row(y) + 3 * x;
            ++c[0][p[2]];
            ++c[1][p[1]];
            ++c[2][p[0]];
            // Integer division truncates the mean: B, G, R = 1, 1, 0 sums to 2 and goes to bin 0.
            ++c[3][(p[0] + p[1] + p[2]) / 3];
        }
    return c;
}

// An 8-bit page whose pixel bytes are all 0.
CDibImage EightBitPage(int w, int h)
{
    DibBlock block;
    const size_t stride = size_t(DibStride(w, 8));
    // The 1024 bytes hold 256 palette entries of 4 bytes each, placed between the header and the
    // pixel rows.
    block.Allocate(kInfoHeaderSize + 1024 + size_t(h) * stride, true);
    WriteInfoHeader(block.data.get(), w, h, 8, 0, 256);
    CDibImage page;
    page.Attach(std::move(block));
    return page;
}

// A page from a list of B, G, R pixels in one row.
CDibImage RowPage(const QList<QList<int>>& pixels)
{
    CDibImage page;
    // The page is one row high, so each inner list is one pixel, given as B, G, R.
    page.Create(int(pixels.size()), 1);
    for (int x = 0; x < int(pixels.size()); ++x)
        for (int i = 0; i < 3; ++i)
            page.Row(0)[3 * x + i] = uint8_t(pixels[x][i]);
    return page;
}

// Counts pixels that exactly equal the colour's opaque RGB value. The image must come from
// GrabGraph so that its alpha matches.
int CountColour(const QImage& image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour.rgb();
    return n;
}

}  // namespace

class HistogramTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each test function, so no test sees another's
    // counts or button states.
    void init() { dlg_ = std::make_unique<CHistogramDlg>(nullptr); }
    void cleanup() { dlg_.reset(); }

    void startsAsAFixedToolWindowWithFourCheckedButtons();
    void pureRedPagePeaks();
    void tallyMatchesDefinition_data();
    void tallyMatchesDefinition();
    void greyValueIsTheTruncatedMean_data();
    void greyValueIsTheTruncatedMean();
    void nothingToShowEmptiesTheGraph_data();
    void nothingToShowEmptiesTheGraph();
    void hidingACurveKeepsTheScale();
    void curvePointsAtOtherHeights();
    void paintsFrameGridAndCurves();
    void hiddenWindowKeepsCountsCurrent();

private:
    // Converted to RGB32 so that pixel() returns values that compare directly with QColor::rgb().
    QImage GrabGraph() const { return dlg_->Graph()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    int GraphHeight() const { return dlg_->Graph()->height(); }

    std::unique_ptr<CHistogramDlg> dlg_;
};

void HistogramTest::startsAsAFixedToolWindowWithFourCheckedButtons()
{
    QCOMPARE(dlg_->windowTitle(), QStringLiteral("直方图"));
    QVERIFY(dlg_->windowFlags().testFlag(Qt::Tool));
    const struct {
        const char* text;
        QRect rect;
    } expected[] = {
        {"R", QRect(QPoint(10, 8), QPoint(58, 34))},
        {"G", QRect(QPoint(60, 8), QPoint(108, 34))},
        {"B", QRect(QPoint(110, 8), QPoint(158, 34))},
        {"gray", QRect(QPoint(160, 8), QPoint(208, 34))},
    };
    for (int curve = 0; curve < 4; ++curve) {
        QAbstractButton* b = dlg_->CurveButton(curve);
        QVERIFY(b);
        QCOMPARE(b->text(), QString::fromLatin1(expected[curve].text));
        QCOMPARE(b->geometry(), expected[curve].rect);
        QVERIFY(b->isCheckable() && b->isChecked() && b->isEnabled());
        QVERIFY(!b->icon().isNull());
        QVERIFY(dlg_->DisplayFlag(curve));
    }
    // The drawing rules put the frame's right edge at x = 266 and the grid up
    // to 268: the graph must be wide enough to show them, and sit below the buttons.
    QVERIFY(dlg_->Graph()->width() >= 270);
    QVERIFY(dlg_->Graph()->height() >= 120);
    QVERIFY(dlg_->Graph()->geometry().top() >= 35);
    QVERIFY(dlg_->rect().contains(dlg_->Graph()->geometry()));

    // Closing only hides: the main window keeps using the same object.
    dlg_->show();
    // close returns true but only hides; the object and its counts stay alive for later Update
    // calls.
    QVERIFY(dlg_->close());
    QVERIFY(!dlg_->isVisible());
}

void HistogramTest::pureRedPagePeaks()
{
    // Red 255 with blue and green 0 gives 35 pixels (7 x 5) in red bin 255, green and blue bin 0,
    // and grey bin 255 / 3 = 85.
    const CDibImage page = test::Uniform(7, 5, 0, 0, 255);  // width not a multiple of 4
    dlg_->Update(&page);
    QCOMPARE(dlg_->Counts(0)[255], 35u);
    QCOMPARE(dlg_->Counts(1)[0], 35u);
    QCOMPARE(dlg_->Counts(2)[0], 35u);
    QCOMPARE(dlg_->Counts(3)[85], 35u);
    QCOMPARE(dlg_->LargestCount(), 35u);

    const int h = 150;
    // Each bin v is drawn at x = 10 + v, so the peaks sit at 10 + 255, 10 + 0, 10 + 0 and 10 + 85.
    const int peakX[] = {265, 10, 10, 95};
    for (int curve = 0; curve < 4; ++curve) {
        const QPolygon points = dlg_->CurvePoints(curve, h);
        QCOMPARE(points.size(), 256);
        for (int v = 0; v < 256; ++v) {
            QCOMPARE(points[v].x(), 10 + v);
            // The only non-zero bin holds the largest count and rises to y = 5; every empty bin
            // stays on the baseline h - 10.
            QCOMPARE(points[v].y(), points[v].x() == peakX[curve] ? 5 : h - 10);
        }
    }
}

void HistogramTest::tallyMatchesDefinition_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<uint>("seed");
    // Widths around the four-pixel stride of the tally, with row padding.
    QTest::newRow("1x1") << 1 << 1 << 1u;
    QTest::newRow("3x2") << 3 << 2 << 2u;
    QTest::newRow("4x3") << 4 << 3 << 3u;
    QTest::newRow("5x7") << 5 << 7 << 4u;
    QTest::newRow("13x9") << 13 << 9 << 5u;
    QTest::newRow("64x48") << 64 << 48 << 6u;
    // Large enough to be split into two bands (on any machine: see below).
    QTest::newRow("1501x1403") << 1501 << 1403 << 7u;
}

void HistogramTest::tallyMatchesDefinition()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(uint, seed);
    CDibImage page = test::Random(width, height, seed);
    // Padding bytes get values that a pixel would not show, so a tally that read past Width()
    // would disagree with Reference.
    test::MarkPadding(page);  // padding bytes are not pixels
    {
        // Four row threads are forced while the tally runs, so the split path runs even on a
        // single-core machine; the scope puts the thread count back before the checks.
        const ScopedRowThreads threads(4);  // a split even on one core
        dlg_->Update(&page);
    }
    const Counts want = Reference(page);
    uint32_t largest = 0;
    for (int curve = 0; curve < 4; ++curve) {
        QCOMPARE(dlg_->Counts(curve), want[size_t(curve)]);
        uint32_t total = 0;
        for (uint32_t n : want[size_t(curve)]) {
            total += n;
            largest = std::max(largest, n);
        }
        // Every pixel adds exactly one to each curve, so each curve must sum to width x height.
        QCOMPARE(total, uint32_t(width * height));
    }
    // LargestCount is the maximum over all four curves together, grey included.
    QCOMPARE(dlg_->LargestCount(), largest);
}

void HistogramTest::greyValueIsTheTruncatedMean_data()
{
    QTest::addColumn<QList<QList<int>>>("pixels");  // B, G, R
    QTest::addColumn<QList<int>>("red");            // bin, count ...
    QTest::addColumn<QList<int>>("green");
    QTest::addColumn<QList<int>>("blue");
    QTest::addColumn<QList<int>>("grey");
    QTest::addColumn<uint>("largest");

    QTest::newRow("channels kept apart") << QList<QList<int>>{{10, 20, 30}} << QList<int>{30, 1} << QList<int>{20, 1}
                                         << QList<int>{10, 1} << QList<int>{20, 1} << 1u;
    // Grey bins: (1 + 1 + 0) / 3 = 0, (0 + 0 + 2) / 3 = 0, 764 / 3 = 254 and 7 / 3 = 2, so grey
    // bin 0 holds 2, the largest.
    QTest::newRow("mean rounds down") << QList<QList<int>>{{1, 1, 0}, {0, 0, 2}, {255, 255, 254}, {2, 2, 3}}
                                      << QList<int>{0, 1, 2, 1, 254, 1, 3, 1} << QList<int>{1, 1, 0, 1, 255, 1, 2, 1}
                                      << QList<int>{1, 1, 0, 1, 255, 1, 2, 1} << QList<int>{0, 2, 254, 1, 2, 1} << 2u;
    QTest::newRow("white and black") << QList<QList<int>>{{255, 255, 255}, {0, 0, 0}, {255, 255, 255}}
                                     << QList<int>{255, 2, 0, 1} << QList<int>{255, 2, 0, 1} << QList<int>{255, 2, 0, 1}
                                     << QList<int>{255, 2, 0, 1} << 2u;
    // Each pure primary has mean 255 / 3 = 85, so grey collects all 3 pixels in one bin while
    // every channel peaks at 2.
    QTest::newRow("grey peak is the largest")
        << QList<QList<int>>{{0, 0, 255}, {0, 255, 0}, {255, 0, 0}} << QList<int>{255, 1, 0, 2}
        << QList<int>{255, 1, 0, 2} << QList<int>{255, 1, 0, 2} << QList<int>{85, 3} << 3u;
}

void HistogramTest::greyValueIsTheTruncatedMean()
{
    QFETCH(QList<QList<int>>, pixels);
    QFETCH(QList<int>, red);
    QFETCH(QList<int>, green);
    QFETCH(QList<int>, blue);
    QFETCH(QList<int>, grey);
    QFETCH(uint, largest);
    const CDibImage page = RowPage(pixels);
    dlg_->Update(&page);
    const QList<int>* expected[] = {&red, &green, &blue, &grey};
    for (int curve = 0; curve < 4; ++curve) {
        std::array<uint32_t, 256> want{};
        // The list holds bin, count pairs; every bin it leaves out must be zero.
        for (int i = 0; i + 1 < expected[curve]->size(); i += 2)
            want[size_t((*expected[curve])[i])] = uint32_t((*expected[curve])[i + 1]);
        QCOMPARE(dlg_->Counts(curve), want);
    }
    QCOMPARE(dlg_->LargestCount(), largest);
}

void HistogramTest::nothingToShowEmptiesTheGraph_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("no page") << 0;
    // A CDibImage that was never created has no pixel block at all.
    QTest::newRow("page without block") << 1;
    QTest::newRow("zero width") << 2;
    QTest::newRow("zero height") << 3;
    QTest::newRow("8-bit page") << 4;
}

void HistogramTest::nothingToShowEmptiesTheGraph()
{
    QFETCH(int, kind);
    const CDibImage full = test::Uniform(6, 4, 0, 0, 255);
    dlg_->Update(&full);
    // A full tally is set up first, so the checks below prove that Update clears old counts rather
    // than merely leaving an empty start.
    QVERIFY(dlg_->LargestCount() > 0);

    CDibImage page;
    if (kind == 2)
        page.Create(0, 4);
    if (kind == 3)
        page.Create(4, 0);
    if (kind == 4)
        page = EightBitPage(6, 4);
    // Kind 0 passes a null page; kinds 1 to 4 pass a page that exists but has nothing Update can
    // tally.
    dlg_->Update(kind == 0 ? nullptr : &page);

    QCOMPARE(dlg_->LargestCount(), 0u);
    for (int curve = 0; curve < 4; ++curve) {
        QCOMPARE(dlg_->Counts(curve), (std::array<uint32_t, 256>{}));
        QVERIFY(dlg_->CurvePoints(curve, GraphHeight()).isEmpty());
    }
    // Only grid and frame remain.
    const QImage image = GrabGraph();
    for (int curve = 0; curve < 4; ++curve)
        QCOMPARE(CountColour(image, CHistogramDlg::CurveColour(curve)), 0);
    auto* graph = static_cast<CHistogramCtrl*>(dlg_->Graph());
    // The left frame edge at x = 9 is still drawn when there are no curves.
    QCOMPARE(image.pixel(9, 50), graph->FrameColour().rgb());
}

void HistogramTest::hidingACurveKeepsTheScale()
{
    // Grey holds the largest count (3); red, green and blue peak at 2.
    const CDibImage page = RowPage({{0, 0, 255}, {0, 255, 0}, {255, 0, 0}});
    dlg_->Update(&page);
    const int h = GraphHeight();
    const QColor grey = CHistogramDlg::CurveColour(3);
    QVERIFY(CountColour(GrabGraph(), grey) > 0);

    // Clicking a checkable button toggles it; the dialog must turn that into DisplayFlag(3) going
    // false.
    dlg_->CurveButton(3)->click();
    QVERIFY(!dlg_->DisplayFlag(3));
    for (int curve = 0; curve < 3; ++curve)
        QVERIFY(dlg_->DisplayFlag(curve));
    // Hiding grey leaves LargestCount at 3, so the remaining curves keep the scale they had and do
    // not grow to fill the graph.
    QCOMPARE(dlg_->LargestCount(), 3u);
    // count 2 of 3: y = trunc(h - 10 - 2 * (h - 15) / 3)
    const int y2 = int((int64_t(h - 10) * 3 - 2 * (h - 15)) / 3);
    QCOMPARE(dlg_->CurvePoints(0, h)[0], QPoint(10, y2));
    QVERIFY(y2 > 5);

    QImage image = GrabGraph();
    QCOMPARE(CountColour(image, grey), 0);
    // Red, green and blue all have 2 in bin 0 and share this point; the pixel shows the colour
    // painted last.
    QCOMPARE(image.pixel(10, y2), CHistogramDlg::CurveColour(2).rgb());  // blue drawn after red and green
    // The grey peak used to sit at (95, 5); with grey hidden only the face colour shows there.
    QCOMPARE(image.pixel(95, 5), static_cast<CHistogramCtrl*>(dlg_->Graph())->FaceColour().rgb());

    dlg_->CurveButton(3)->click();
    QVERIFY(dlg_->DisplayFlag(3));
    image = GrabGraph();
    QCOMPARE(image.pixel(95, 5), grey.rgb());

    // Each button drives its own curve only.
    dlg_->CurveButton(0)->click();
    QVERIFY(!dlg_->DisplayFlag(0));
    QVERIFY(dlg_->DisplayFlag(1) && dlg_->DisplayFlag(2) && dlg_->DisplayFlag(3));
    QCOMPARE(CountColour(GrabGraph(), CHistogramDlg::CurveColour(0)), 0);
}

void HistogramTest::curvePointsAtOtherHeights()
{
    // 7 of 7 must land exactly on y = 5 at any height, and the others truncate.
    CDibImage page = test::Uniform(7, 1, 0, 0, 0);
    for (int x = 0; x < 3; ++x)
        page.Row(0)[3 * x + 2] = 200;  // red: 4 at 0, 3 at 200
    dlg_->Update(&page);
    QCOMPARE(dlg_->LargestCount(), 7u);
    // The heights include small, odd and large ones, so each rounding of the scale is tried.
    for (int h : {20, 97, 150, 151, 1000}) {
        const QPolygon red = dlg_->CurvePoints(0, h);
        const QPolygon green = dlg_->CurvePoints(1, h);
        QCOMPARE(green[0].y(), 5);
        QCOMPARE(green[1].y(), h - 10);
        // Worked with h = 150: (4 x 135 + 6) / 7 = 546 / 7 = 78, which is the ceiling of 540 / 7,
        // giving y = 140 - 78 = 62.
        QCOMPARE(red[0].y(), (h - 10) - (4 * (h - 15) + 6) / 7);  // h - 10 - ceil(4 (h - 15) / 7)
        QCOMPARE(red[200].y(), (h - 10) - (3 * (h - 15) + 6) / 7);
    }
}

void HistogramTest::paintsFrameGridAndCurves()
{
    const CDibImage page = test::Uniform(5, 3, 0, 0, 255);
    dlg_->Update(&page);
    auto* graph = static_cast<CHistogramCtrl*>(dlg_->Graph());
    const int h = GraphHeight();
    const QImage image = GrabGraph();
    QCOMPARE(image.size(), graph->size());

    // Frame: solid left, bottom and right edges.
    for (int y = 3; y <= h - 9; ++y) {
        // The left and right edges run from y = 3 down to the bottom edge at h - 9, one pixel
        // below the curves' baseline.
        QCOMPARE(image.pixel(9, y), graph->FrameColour().rgb());
        QCOMPARE(image.pixel(266, y), graph->FrameColour().rgb());
    }
    for (int x = 9; x <= 266; ++x)
        QCOMPARE(image.pixel(x, h - 9), graph->FrameColour().rgb());
    // Outside the frame only the face colour and the grid's stubs.
    QCOMPARE(image.pixel(2, 2), graph->FaceColour().rgb());
    QCOMPARE(image.pixel(270, h / 2), graph->FaceColour().rgb());
    QCOMPARE(image.pixel(9, 2), graph->FaceColour().rgb());

    // Grid: a dotted vertical line at x = 41, none beside it away from the
    // horizontal lines (every (h - 5) / 10 pixels up from the bottom edge).
    const int step = (h - 5) / 10;
    int gridDots = 0;
    for (int y = 5; y < h - 10; ++y) {  // the flat curves run along y = h - 10
        gridDots += image.pixel(41, y) == graph->GridColour().rgb();
        // Column 40 beside the dotted line must be plain face, except on rows where a horizontal
        // grid line crosses it.
        if ((h - 9 - y) % step != 0)
            QCOMPARE(image.pixel(40, y), graph->FaceColour().rgb());
    }
    QVERIFY(image.pixel(40, h - 9 - step) == graph->GridColour().rgb() ||
            image.pixel(41, h - 9 - step) == graph->GridColour().rgb() ||
            image.pixel(42, h - 9 - step) == graph->GridColour().rgb());
    // The range holds h - 15 rows, so a solid line would give h - 15 dots; fewer than h - 14 but
    // more than 5 means dotted.
    QVERIFY(gridDots > 5 && gridDots < h - 14);  // dotted, not solid

    // Curves: the peaks at their x, the flat parts on y = h - 10.
    QCOMPARE(image.pixel(265, 5), CHistogramDlg::CurveColour(0).rgb());
    QCOMPARE(image.pixel(95, 5), CHistogramDlg::CurveColour(3).rgb());
    QCOMPARE(image.pixel(10, 5), CHistogramDlg::CurveColour(2).rgb());  // blue over green
    // All four flat parts overlap on the baseline, and grey, painted last, is the colour that
    // shows.
    QCOMPARE(image.pixel(150, h - 10), CHistogramDlg::CurveColour(3).rgb());
    QCOMPARE(image.pixel(150, 60), graph->FaceColour().rgb());
}

void HistogramTest::hiddenWindowKeepsCountsCurrent()
{
    QVERIFY(!dlg_->isVisible());
    const CDibImage a = test::Uniform(2, 2, 0, 0, 255);
    const CDibImage b = test::Uniform(3, 2, 9, 9, 9);
    dlg_->Update(&a);
    dlg_->Update(&b);
    // Three by two pixels of value 9 give 6 in bin 9; the earlier page's bin 255 must be gone, so
    // each Update replaces the counts and does not add to them.
    QCOMPARE(dlg_->Counts(0)[9], 6u);
    QCOMPARE(dlg_->Counts(0)[255], 0u);
    dlg_->show();
    // The grey peak of the second page is at x = 10 + 9, which shows that counts taken while
    // hidden are drawn when the window appears.
    QCOMPARE(GrabGraph().pixel(19, 5), CHistogramDlg::CurveColour(3).rgb());
}

QTEST_MAIN(HistogramTest)
#include "histogram_test.moc"
