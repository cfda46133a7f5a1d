// Drawing page images on a Qt surface: 1:1 copies of any part, rows stored
// bottom-up, palette pages, stretching, and the empty cases.

#include <QImage>
#include <QPainter>
#include <QTest>

#include "app/common/dib_paint.h"
#include "test_pages.h"

using namespace tintora;
using namespace tintora::test;

namespace {

// The colour of picture pixel (x, y): row 0 is the top of the picture.
QRgb PagePixel(const CDibImage& page, int x, int y)
{
    // The picture's bytes come back in reverse channel order: p[2], p[1] and p[0] become red,
    // green and blue, so the stored order is blue, green, red.
    const uint8_t* p = PicturePixel(page, x, y);
    return qRgb(p[2], p[1], p[0]);
}

QImage Surface(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // Magenta marks untouched pixels; every check of a spot nothing should cover compares it with
    // qRgb(255, 0, 255).
    img.fill(Qt::magenta);
    return img;
}

}  // namespace

class DibPaintTest : public QObject {
    Q_OBJECT

private slots:
    void CopiesAnyPartOneToOne_data()
    {
        QTest::addColumn<QRect>("source");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("whole") << QRect(0, 0, 13, 9) << QPoint(0, 0);
        QTest::newRow("inner part") << QRect(3, 2, 5, 4) << QPoint(7, 1);
        QTest::newRow("bottom row only") << QRect(0, 8, 13, 1) << QPoint(2, 2);
        // The source runs over x 10..17 and y 6..13, so only 3×3 of it lies on the 13×9 page, and
        // 3 rows are expected back.
        QTest::newRow("past the edge") << QRect(10, 6, 8, 8) << QPoint(0, 0);
    }
    void CopiesAnyPartOneToOne()
    {
        QFETCH(QRect, source);
        QFETCH(QPoint, at);
        const CDibImage page = Random(13, 9, 7);  // odd width: padded rows
        QImage surface = Surface(30, 20);
        {
            QPainter p(&surface);
            const QRect dest(at, source.size());
            // The painter lives in an inner scope, so painting has ended before the loop below
            // reads the surface.
            const int rows = PaintUnscaled(p, page, &dest, &source);
            // The expected row count is the source clipped to the page: 9 for whole, 4 for inner
            // part, 1 for bottom row only, and 3 for past the edge.
            QCOMPARE(rows, source.intersected(QRect(0, 0, 13, 9)).height());
        }
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x) {
                // Maps a surface point back into the page; for "inner part", surface (7,1) minus
                // at (7,1) plus (3,2) gives page point (3,2).
                const QPoint inPage = QPoint(x, y) - at + source.topLeft();
                // A pixel counts as covered only when it is inside the destination and its page
                // point is on the page; the part of the destination beyond the page must stay
                // magenta.
                const bool covered = QRect(at, source.size()).contains(x, y) && QRect(0, 0, 13, 9).contains(inPage);
                const QRgb want = covered ? PagePixel(page, inPage.x(), inPage.y()) : qRgb(255, 0, 255);
                if (surface.pixel(x, y) != want)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
    }

    void DefaultsAreTheWholeImageAtTheOrigin()
    {
        const CDibImage page = Gradient(6, 4);
        QImage surface = Surface(8, 8);
        QPainter p(&surface);
        QCOMPARE(Paint(p, page), 4);
        // Painting ends before pixels are read from the surface.
        p.end();
        QCOMPARE(surface.pixel(5, 3), PagePixel(page, 5, 3));
        QCOMPARE(surface.pixel(0, 0), PagePixel(page, 0, 0));
        // Column 6 is just past the 6-wide page, so no pixel is drawn beyond the page's own size.
        QCOMPARE(surface.pixel(6, 0), qRgb(255, 0, 255));
    }

    void StretchesWhenTheSizesDiffer()
    {
        const CDibImage page = Uniform(4, 4, 10, 20, 200);
        QImage surface = Surface(16, 16);
        QPainter p(&surface);
        const QRect dest(0, 0, 8, 8);
        // The 4×4 page is stretched over 8×8, and the count returned is the 8 rows of the
        // destination.
        QCOMPARE(Paint(p, page, &dest), 8);
        // PaintUnscaled never stretches: only the 4×4 page is copied.
        const QRect wide(8, 8, 8, 8);
        QCOMPARE(PaintUnscaled(p, page, &wide), 4);
        p.end();
        // (7,7) is the last pixel of the stretched copy; (11,11) is the last of the 4×4 unscaled
        // copy at 8..11; (13,13) lies past it and stays magenta.
        QCOMPARE(surface.pixel(7, 7), qRgb(200, 20, 10));
        QCOMPARE(surface.pixel(11, 11), qRgb(200, 20, 10));
        QCOMPARE(surface.pixel(13, 13), qRgb(255, 0, 255));
    }

    void PalettePagesAreDrawnInTheirColours()
    {
        // An 8-bit page: one row of palette index 1 = (B 1, G 2, R 3).
        CDibImage source = Uniform(3, 2, 1, 2, 3);
        KitImage kit;
        // The reduction must succeed; the result then goes through a packed DIB, so the page
        // painted is the palette page read back from it.
        QVERIFY(source.ReduceToPaletteImage(0, 8, 256, kit));
        const std::vector<uint8_t> packed = kit.ToPackedDib();
        CDibImage palette;
        QVERIFY(palette.FromPackedDib(packed.data(), packed.size()));
        QImage surface = Surface(4, 4);
        QPainter p(&surface);
        QCOMPARE(PaintUnscaled(p, palette), 2);
        p.end();
        // (2,1) is the bottom-right pixel of the 3×2 page; its palette entry must come out as red
        // 3, green 2, blue 1.
        QCOMPARE(surface.pixel(2, 1), qRgb(3, 2, 1));
    }

    void NothingToDrawGivesZero()
    {
        QImage surface = Surface(4, 4);
        QPainter p(&surface);
        const CDibImage empty;
        // A default-constructed page has nothing to draw and gives 0 rows.
        QCOMPARE(Paint(p, empty), 0);
        const CDibImage page = Uniform(2, 2, 0, 0, 0);
        const QRect outside(5, 5, 2, 2);
        // With no destination given, a source wholly outside the 2×2 page still gives 0 rows.
        QCOMPARE(PaintUnscaled(p, page, nullptr, &outside), 0);
        const QRect none(0, 0, 0, 0);
        // A destination of zero size also gives 0.
        QCOMPARE(Paint(p, page, &none), 0);
    }
};

QTEST_MAIN(DibPaintTest)
#include "dib_paint_test.moc"
