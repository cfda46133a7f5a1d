/*
 * Drives the crop preview control and the crop dialog through Qt Test. The first group uses a bare
 * CCropPreview: fitting a page into the control, painting, mapping a selection in client pixels
 * back to page pixels, placing a selection from per-mille margins, and hover cursors. The second
 * group builds a CCropDlg over a folder of pages and covers reading CurrentParams, paging,
 * refusing OK when too little is left, resizing and dragging handles. Pages are solid-colour
 * images written to a temporary folder or made in memory, so every expected value follows from
 * sizes alone. Tests that need exact positions show the dialog and pin the preview's size first,
 * and cleanup resets the shared parameters after each run.
 */
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>
#include <vector>

#include "app/app_fixtures.h"
#include "app/dialogs/crop_dlg.h"
#include "params/param_block.h"
#include "viewer/dir_manager.h"

using namespace tintora;
using tintora::test::MessageLog;
using tintora::test::Uniform;
using tintora::test::WriteAll;
using tintora::test::WritePage;

namespace {

// Four margins in the order SetMargins and SetParams take them, each in per mille of the page's
// width or height; the dialog shows 113 as the text 11.3.
struct Margins {
    int left, top, right, bottom;
};

// A folder of pages listed by name; each page gets its own width so the page
// on show tells which file it came from. An empty image stands for a file
// that no reader accepts.
class PageFolder {
public:
    // Writes one file per size, named p0.png, p1.png and so on in index order, then hands the
    // first path to the list. sizes must hold at least one entry, because paths_.first() is read.
    explicit PageFolder(const std::vector<QSize>& sizes)
    {
        for (size_t i = 0; i < sizes.size(); ++i) {
            const QString name = QStringLiteral("p%1.png").arg(i);
            // A default QSize is (-1, -1), which isEmpty reports as empty, so {} in a size list
            // marks a file with text in place of image data.
            if (sizes[i].isEmpty()) {
                // qFatal ends the whole run, because every later check assumes the file exists.
                if (!WriteAll(dir_.filePath(name), "not a picture at all, only words in a file named like one"))
                    qFatal("cannot write %s", qPrintable(name));
            } else {
                // Uniform takes its channels as blue, green, red:
                // paintsPageFaceSelectionAndHandles reads these files' colour back as QColor(200,
                // 60, 30).
                WritePage(dir_.path(), name, Uniform(sizes[i].width(), sizes[i].height(), 30, 60, 200));
            }
            paths_.append(dir_.filePath(name));
        }
        list.SetFolderFromFile(paths_.first().toStdString());
    }
    // Deletes the files but leaves the list naming them; nothingToShow's "files gone" case relies
    // on this.
    void RemoveFiles()
    {
        for (const QString& p : paths_)
            QFile::remove(p);
    }

    // Public so a test can pass its address to the dialog. In every test it is declared before the
    // dialog, so it outlives the dialog that points at it.
    CDirManager list;

private:
    // Removed together with its files when the PageFolder is destroyed, because QTemporaryDir
    // removes itself by default.
    QTemporaryDir dir_;
    QStringList paths_;
};

// An in-memory page whose default colour matches PageFolder's files.
std::unique_ptr<CDibImage> Page(int w, int h, uint8_t b = 30, uint8_t g = 60, uint8_t r = 200)
{
    return std::make_unique<CDibImage>(Uniform(w, h, b, g, r));
}

// Writes into the shared CurrentParams that the CCropDlg constructor reads. cleanup resets these
// values after each test, so settings never carry from one test into the next.
void SetParams(const Margins& m, int fill = 0)
{
    CurrentParams.SetValue(ParamIndex::CroppingLeft_P, m.left);
    CurrentParams.SetValue(ParamIndex::CroppingTop_P, m.top);
    CurrentParams.SetValue(ParamIndex::CroppingRight_P, m.right);
    CurrentParams.SetValue(ParamIndex::CroppingBottom_P, m.bottom);
    CurrentParams.SetValue(ParamIndex::FillBlank, fill);
}

Margins MarginsOf(const CCropDlg& dlg)
{
    return {dlg.Left(), dlg.Top(), dlg.Right(), dlg.Bottom()};
}

// Left, top, right, bottom (exclusive) of a rectangle carried as (x, y, w, h).
QList<int> Edges(const QRect& r)
{
    // (0, 50, 400, 200) gives {0, 50, 400, 250}. Adding width and height keeps right and bottom
    // exclusive, one past QRect::right() and QRect::bottom().
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    // The event is sent synchronously, so the widget has handled it before the call returns and
    // the next check sees its effect. The global position comes from the widget's own mapping.
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
void Press(QWidget* w, QPoint at)
{
    // A press reports the left button both as the cause and as held.
    Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}
void MoveHeld(QWidget* w, QPoint at)
{
    // Qt reports a move with no causing button, so the held set alone says that the left button is
    // down.
    Mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}
void Release(QWidget* w, QPoint at)
{
    // After the release nothing is held any more.
    Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
void Drag(QWidget* w, QPoint from, QPoint to)
{
    // One move at the midpoint comes before the move to the end. QPoint division rounds, so a drag
    // from (5, 5) to (100, 60) passes (53, 33).
    Press(w, from);
    MoveHeld(w, (from + to) / 2);
    MoveHeld(w, to);
    Release(w, to);
}

// A shown dialog whose preview has exactly `preview` size.
void FixPreview(CCropDlg& dlg, QSize preview)
{
    // Showing the dialog and waiting for exposure lets the layout give real sizes first. The fixed
    // size is set afterwards, and activate applies it at once so that the following checks see the
    // pinned size.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.Preview()->setFixedSize(preview);
    dlg.layout()->activate();
    QCOMPARE(dlg.Preview()->size(), preview);
}

QPushButton* ButtonText(const CCropDlg& dlg, const QString& text)
{
    // Matches the whole text exactly and returns the first match in findChildren order; nullptr
    // means no such button, which paging checks with QVERIFY.
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

}  // namespace

// Registers Margins with the meta-type system so it can serve as a QTest data column and be read
// with QFETCH.
Q_DECLARE_METATYPE(Margins)

class CropDlgTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and after each data row, undoing what SetParams or the dialog
    // left in CurrentParams.
    void cleanup() { CurrentParams.Reset(); }

    // ---- the preview on its own ----

    void fitsPageToControl_data()
    {
        // The page is scaled by the smaller of the width and height ratios, enlarging as well as
        // shrinking, and centred across the other direction. For example, 800 × 400 in 400 × 300
        // has scale 0.5, so it is shown 200 high at y = (300 - 200) / 2 = 50.
        QTest::addColumn<QSize>("control");
        QTest::addColumn<QSize>("page");
        QTest::addColumn<QRect>("shown");
        QTest::newRow("landscape, width limits") << QSize(400, 300) << QSize(800, 400) << QRect(0, 50, 400, 200);
        // 350/400 of 400 is 350 > 300: the height limits, 300 / 0.875 = 342.86.
        QTest::newRow("landscape, height limits") << QSize(400, 300) << QSize(400, 350) << QRect(28, 0, 343, 300);
        // Scale 300/1500 = 0.2 gives 200 × 300, centred at x = (400 - 200) / 2 = 100.
        QTest::newRow("portrait, height limits") << QSize(400, 300) << QSize(1000, 1500) << QRect(100, 0, 200, 300);
        // Scale 200/300 gives a height of 266.67, which rounds to 267. The offset (400 - 267) / 2
        // = 66.5 comes out as 66, so the size rounds but the offset drops its half.
        QTest::newRow("portrait, width limits") << QSize(200, 400) << QSize(300, 400) << QRect(0, 66, 200, 267);
        QTest::newRow("square") << QSize(400, 300) << QSize(500, 500) << QRect(50, 0, 300, 300);
        // Scale 2 enlarges the page to 200 × 300.
        QTest::newRow("small portrait enlarged") << QSize(400, 300) << QSize(100, 150) << QRect(100, 0, 200, 300);
        QTest::newRow("small square enlarged") << QSize(400, 300) << QSize(20, 20) << QRect(50, 0, 300, 300);
        QTest::newRow("page of the control's size") << QSize(400, 300) << QSize(400, 300) << QRect(0, 0, 400, 300);
        // 2 × 400/3000 is 0.27 of a row, yet one row is kept, placed at (300 - 1) / 2 = 149.
        QTest::newRow("sliver keeps a row") << QSize(400, 300) << QSize(3000, 2) << QRect(0, 149, 400, 1);
    }
    void fitsPageToControl()
    {
        QFETCH(QSize, control);
        QFETCH(QSize, page);
        QFETCH(QRect, shown);
        // A preview that is never shown: resize alone sets the size that SetImage fits to. The
        // page stays at its own size, while DisplayCopy is scaled to the shown rectangle.
        CCropPreview p;
        p.resize(control);
        p.SetImage(Page(page.width(), page.height()));
        QCOMPARE(p.DisplayRect(), shown);
        QCOMPARE(QSize(p.DisplayCopy().Width(), p.DisplayCopy().Height()), shown.size());
        QCOMPARE(p.Page()->Width(), page.width());
        // With no selection yet the whole shown page is selected, limited to the control.
        const QRect expected(shown.x(), shown.y(), std::min(shown.right() + 1, control.width() - 1) - shown.x(),
                             std::min(shown.bottom() + 1, control.height() - 1) - shown.y());
        // The default selection's right and bottom stop one short of the control. For the
        // "landscape, width limits" row this is (0, 50, 399, 200): the right edge is capped at
        // 399, and the bottom, 250, is already inside the 299 limit.
        QCOMPARE(p.Selection(), expected);
    }

    // At scale 0.08, a 5000 × 3000 page is shown 400 × 240 at y = 30. Only the display copy has
    // that size; the selection mapped to the page still spans all 5000 × 3000.
    void hugePageKeepsOnlyTheFittedCopy()
    {
        CCropPreview p;
        p.resize(400, 300);
        p.SetImage(Page(5000, 3000));
        QCOMPARE(p.DisplayRect(), QRect(0, 30, 400, 240));
        QCOMPARE(p.DisplayCopy().Width(), 400);
        QCOMPARE(p.DisplayCopy().Height(), 240);
        QCOMPARE(Edges(p.GetSelectionInPage()), (QList<int>{0, 0, 5000, 3000}));
        // Replacing it frees it and fits the new page.
        p.SetImage(Page(100, 150));
        QCOMPARE(p.DisplayRect(), QRect(100, 0, 200, 300));
    }

    void noPageShowsNothingAndSelectsNothing()
    {
        CCropPreview p;
        p.resize(200, 100);
        // With a null page, SetMargins, a drag and painting must all go through: nothing is shown,
        // nothing is selected and the face gets the Button colour.
        p.SetImage(nullptr);
        p.SetMargins(100, 100, 100, 100);
        QVERIFY(p.DisplayRect().isEmpty());
        QVERIFY(!p.DisplayCopy().HasBlock());
        QCOMPARE(p.GetSelectionInPage(), QRect());
        Drag(&p, QPoint(5, 5), QPoint(100, 60));
        QCOMPARE(p.Selection(), QRect());
        QImage shot(p.size(), QImage::Format_RGB32);
        p.render(&shot);
        QCOMPARE(shot.pixelColor(100, 50), p.palette().color(QPalette::Button));
    }

    void paintsPageFaceSelectionAndHandles()
    {
        CCropPreview p;
        p.resize(400, 300);
        // The selection is drawn over the page face; inside and outside it the page's own colour
        // shows.
        p.SetImage(Page(800, 400, 30, 60, 200));  // shown at (0, 50), 400 × 200
        p.SetSelection(QRect(100, 100, 200, 100));
        QImage shot(p.size(), QImage::Format_RGB32);
        p.render(&shot);
        QCOMPARE(shot.pixelColor(50, 75), QColor(200, 60, 30));                    // page, outside the selection
        QCOMPARE(shot.pixelColor(200, 20), p.palette().color(QPalette::Button));   // band above
        QCOMPARE(shot.pixelColor(200, 280), p.palette().color(QPalette::Button));  // band below
        QCOMPARE(shot.pixelColor(150, 100), QColor(Qt::red));                      // top edge
        // The selection (100, 100, 200, 100) covers columns 100 to 299, and its red outline sits
        // on column 299, not on 300.
        QCOMPARE(shot.pixelColor(299, 120), QColor(Qt::red));                      // right edge, last inside column
        QCOMPARE(shot.pixelColor(300, 120), QColor(200, 60, 30));                  // just outside it
        // Each of the eight handles is drawn black at least from offset (-4, -4) to (3, 3) around
        // HandlePoint.
        for (int h = 0; h < 8; ++h) {
            const QPoint c = p.HandlePoint(h);
            QCOMPARE(shot.pixelColor(c), QColor(Qt::black));
            QCOMPARE(shot.pixelColor(c + QPoint(-4, -4)), QColor(Qt::black));
            QCOMPARE(shot.pixelColor(c + QPoint(3, 3)), QColor(Qt::black));
        }
        QCOMPARE(shot.pixelColor(200, 150), QColor(200, 60, 30));  // inside the selection
    }

    void selectionInPage_data()
    {
        QTest::addColumn<QSize>("page");
        QTest::addColumn<QRect>("selection");  // client pixels, control 400 × 300
        QTest::addColumn<QList<int>>("inPage");
        // 800 × 400 shows at (0, 50), 400 × 200, scale 1/2.
        QTest::newRow("whole shown page") << QSize(800, 400) << QRect(0, 50, 400, 200) << QList<int>{0, 0, 800, 400};
        QTest::newRow("within 2 of every edge")
            << QSize(800, 400) << QRect(2, 52, 396, 196) << QList<int>{0, 0, 800, 400};
        QTest::newRow("3 from every edge") << QSize(800, 400) << QRect(3, 53, 394, 194) << QList<int>{6, 6, 794, 394};
        // The negative width and height are normalised first: 397 - 394 = 3 and 247 - 194 = 53, so
        // the result matches the row above.
        QTest::newRow("drawn backwards") << QSize(800, 400) << QRect(397, 247, -394, -194)
                                         << QList<int>{6, 6, 794, 394};
        // A selection that reaches above and below the shown page is clipped to it and gives the
        // whole page.
        QTest::newRow("out over the face") << QSize(800, 400) << QRect(0, 10, 399, 280) << QList<int>{0, 0, 800, 400};
        // 100 × 150 shows at (100, 0), 200 × 300, scale 2: halves round up.
        QTest::newRow("enlarged, halves up")
            << QSize(100, 150) << QRect(120, 40, 130, 161) << QList<int>{10, 20, 75, 101};
        // In the row above, (120 - 100) / 2 = 10, 40 / 2 = 20, (250 - 100) / 2 = 75 and 201 / 2 =
        // 100.5, which becomes 101. In this row, 3 display pixels from the left is 1.5 page pixels
        // and still comes out as 0.
        QTest::newRow("enlarged, page edges snap")
            << QSize(100, 150) << QRect(103, 3, 194, 292) << QList<int>{0, 0, 100, 150};
        // (105 - 100) / 2 = 2.5 rounds up to 3; (293 - 100) / 2 = 96.5 gives 97, so 97; and 290 /
        // 2 = 145 is far enough from 150 to stay as it is.
        QTest::newRow("enlarged, just clear of the snap")
            << QSize(100, 150) << QRect(105, 5, 188, 285) << QList<int>{3, 3, 97, 145};
    }
    void selectionInPage()
    {
        QFETCH(QSize, page);
        QFETCH(QRect, selection);
        QFETCH(QList<int>, inPage);
        CCropPreview p;
        p.resize(400, 300);
        p.SetImage(Page(page.width(), page.height()));
        p.SetSelection(selection);
        QCOMPARE(Edges(p.GetSelectionInPage()), inPage);
    }

    void marginsPlaceSelection_data()
    {
        QTest::addColumn<QSize>("page");
        QTest::addColumn<Margins>("margins");
        QTest::addColumn<QList<int>>("selection");
        // Shown at (0, 50), 400 × 200; the right edge is held at 399, so
        // horizontal margins are taken of 399 pixels.
        QTest::newRow("none") << QSize(800, 400) << Margins{0, 0, 0, 0} << QList<int>{0, 50, 399, 250};
        // Each margin's pixel count is cut to a whole number before it is applied: left 0 + 39.9
        // gives 39, right 399 - 79.8 gives 399 - 79 = 320, top 50 + 10 = 60 and bottom 250 - 5 =
        // 245.
        QTest::newRow("all four") << QSize(800, 400) << Margins{100, 50, 200, 25} << QList<int>{39, 60, 320, 245};
        // Shown at (100, 0), 200 × 300; the bottom is held at 299.
        QTest::newRow("enlarged portrait")
            << QSize(100, 150) << Margins{50, 100, 50, 100} << QList<int>{110, 29, 290, 270};
    }
    // In the enlarged portrait row, 50‰ of 200 is 10, so the edges sit at 110 and 290. 100‰ of the
    // held height 299 is 29.9, cut to 29, which gives a top of 29 and a bottom of 299 - 29 = 270.
    void marginsPlaceSelection()
    {
        QFETCH(QSize, page);
        QFETCH(Margins, margins);
        QFETCH(QList<int>, selection);
        CCropPreview p;
        p.resize(400, 300);
        p.SetImage(Page(page.width(), page.height()));
        p.SetSelection(QRect(7, 7, 20, 20));  // anything: SetMargins starts afresh
        p.SetMargins(margins.left, margins.top, margins.right, margins.bottom);
        QCOMPARE(Edges(p.Selection()), selection);
    }

    // ---- the dialog ----

    void startsFromCurrentParams()
    {
        PageFolder folder({{200, 300}, {210, 300}, {220, 300}});
        SetParams({25, 5, 113, 0}, 1);
        CCropDlg dlg(&folder.list, 1);
        // MarginText indexes its texts as top, bottom, left and right, which differs from the
        // left, top, right, bottom order of the parameters. Each text is the per-mille value over
        // ten with one decimal.
        QCOMPARE(dlg.MarginText(0), QStringLiteral("0.5"));   // top
        QCOMPARE(dlg.MarginText(1), QStringLiteral("0.0"));   // bottom
        QCOMPARE(dlg.MarginText(2), QStringLiteral("2.5"));   // left
        QCOMPARE(dlg.MarginText(3), QStringLiteral("11.3"));  // right
        QCOMPARE(dlg.FillBox()->isChecked(), true);
        QCOMPARE(dlg.Fill(), 1);
        QCOMPARE(dlg.PageIndex(), 1);
        // The counter is the one-based index over the page count.
        QCOMPARE(dlg.CounterText(), QStringLiteral("2/3"));
        QVERIFY(dlg.Preview()->Page());
        // Widths of 200, 210 and 220 tell which file is on show; index 1 is the second page.
        QCOMPARE(dlg.Preview()->Page()->Width(), 210);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("裁边"));
        // The constructor makes its starting size the minimum; resizingRefitsAndKeepsMargins
        // checks that a smaller size is refused.
        QCOMPARE(dlg.minimumSize(), dlg.size());
        // Reading the parameters is all it does to them.
        QCOMPARE(CurrentParams.GetValue(ParamIndex::CroppingRight_P), 113);
    }

    void zeroMarginsSelectWholePage()
    {
        PageFolder folder({{640, 480}});
        CCropDlg dlg(&folder.list, 0);
        // 640 × 480 fills 400 × 300 exactly at scale 0.625. The selection still stops at 399 and
        // 299, and it still maps to the whole page.
        FixPreview(dlg, QSize(400, 300));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(dlg.MarginText(i), QStringLiteral("0.0"));
        QCOMPARE(Edges(dlg.Preview()->GetSelectionInPage()), (QList<int>{0, 0, 640, 480}));
        // RecomputeMargins reads the margins back from the preview's selection in place of keeping
        // the values the dialog started with.
        dlg.RecomputeMargins();
        QCOMPARE(MarginsOf(dlg).left + MarginsOf(dlg).top + MarginsOf(dlg).right + MarginsOf(dlg).bottom, 0);
        QCOMPARE(dlg.CounterText(), QStringLiteral("1/1"));
    }

    // Margins placed on the preview and read back from it: exact where the
    // page's pixels fall on whole display pixels, otherwise within one.
    void marginRoundTrip_data()
    {
        QTest::addColumn<QSize>("page");
        QTest::addColumn<Margins>("margins");
        QTest::addColumn<Margins>("expected");
        // Shown 400 × 200: 100 per mille of 399 pixels is 39, 78 page pixels.
        QTest::newRow("landscape") << QSize(800, 400) << Margins{100, 50, 0, 0} << Margins{98, 50, 0, 0};
        // Shown 200 × 300 at twice its size: whole page pixels all the way.
        QTest::newRow("small portrait") << QSize(100, 150) << Margins{50, 100, 50, 100} << Margins{50, 100, 50, 100};
        // At scale 0.6, 500 × 500 is shown 300 × 300 at x = 50, and with no margins nothing is
        // lost on the way back.
        QTest::newRow("square, none") << QSize(500, 500) << Margins{0, 0, 0, 0} << Margins{0, 0, 0, 0};
        // 8 per mille of 300 shown pixels is 2 pixels: inside the edge snap.
        QTest::newRow("square, too thin to keep") << QSize(500, 500) << Margins{8, 8, 8, 0} << Margins{0, 0, 0, 0};
    }
    // The path runs SetParams, then the constructor places the selection, then RecomputeMargins
    // maps it back. In the landscape row, 39 display pixels are 78 page pixels, and 78/800 = 97.5‰
    // rounds to 98. In the portrait row, 29 display pixels are 14.5 page pixels, which rounds to
    // 15, and 15/150 gives exactly 100‰.
    void marginRoundTrip()
    {
        QFETCH(QSize, page);
        QFETCH(Margins, margins);
        QFETCH(Margins, expected);
        PageFolder folder({page});
        SetParams(margins);
        CCropDlg dlg(&folder.list, 0);
        FixPreview(dlg, QSize(400, 300));
        dlg.RecomputeMargins();
        const Margins got = MarginsOf(dlg);
        QCOMPARE(got.left, expected.left);
        QCOMPARE(got.top, expected.top);
        QCOMPARE(got.right, expected.right);
        QCOMPARE(got.bottom, expected.bottom);
    }

    void marginRoundTripWithinADisplayPixel_data()
    {
        QTest::addColumn<QSize>("control");
        QTest::addColumn<QSize>("page");
        QTest::newRow("landscape") << QSize(400, 300) << QSize(1600, 900);
        QTest::newRow("portrait") << QSize(400, 300) << QSize(1200, 1700);
        QTest::newRow("square") << QSize(400, 300) << QSize(1000, 1000);
        QTest::newRow("smaller than the control") << QSize(500, 400) << QSize(90, 130);
        QTest::newRow("tall control") << QSize(260, 500) << QSize(2400, 1800);
    }
    // The allowance is one coarse pixel in per mille plus one for rounding. For a 1600 × 900 page
    // in 400 × 300, shown 400 × 225, slackX = ceil(2.5) + 1 = 4 and slackY = ceil(4.44) + 1 = 6.
    void marginRoundTripWithinADisplayPixel()
    {
        QFETCH(QSize, control);
        QFETCH(QSize, page);
        PageFolder folder({page});
        CCropDlg dlg(&folder.list, 0);
        FixPreview(dlg, control);
        const QRect shown = dlg.Preview()->DisplayRect();
        // One display or page pixel, whichever is coarser, in per mille, and
        // a last rounding.
        const int slackX = int(std::ceil(1000.0 / std::min(shown.width(), page.width()))) + 1;
        const int slackY = int(std::ceil(1000.0 / std::min(shown.height(), page.height()))) + 1;
        const Margins cases[] = {
            {100, 100, 100, 100}, {50, 250, 333, 60}, {399, 0, 400, 0}, {0, 399, 0, 400}, {40, 75, 125, 175}};
        for (const Margins& m : cases) {
            dlg.Preview()->SetMargins(m.left, m.top, m.right, m.bottom);
            dlg.RecomputeMargins();
            const Margins got = MarginsOf(dlg);
            // The message lists the margins put in and the margins read back, to show which case
            // failed.
            const QString what = QStringLiteral("%1,%2,%3,%4 -> %5,%6,%7,%8")
                                     .arg(m.left)
                                     .arg(m.top)
                                     .arg(m.right)
                                     .arg(m.bottom)
                                     .arg(got.left)
                                     .arg(got.top)
                                     .arg(got.right)
                                     .arg(got.bottom);
            QVERIFY2(std::abs(got.left - m.left) <= slackX, qPrintable(what));
            QVERIFY2(std::abs(got.right - m.right) <= slackX, qPrintable(what));
            QVERIFY2(std::abs(got.top - m.top) <= slackY, qPrintable(what));
            QVERIFY2(std::abs(got.bottom - m.bottom) <= slackY, qPrintable(what));
        }
    }

    void paging_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("steps");  // b: button text, k: key
        QTest::addColumn<int>("index");
        // Steps are read two characters at a time: k or b, then >, <, E or H. With k they press
        // PageDown, PageUp, End or Home; with b they click the >, <, >| or |< button. For example,
        // "b>b>" clicks > twice and goes from 0 to 2.
        QTest::newRow("PgDn") << 0 << "k>" << 1;
        // A step past either end leaves the index where it is.
        QTest::newRow("PgDn on the last page") << 3 << "k>" << 3;
        QTest::newRow("PgUp") << 2 << "k<" << 1;
        QTest::newRow("PgUp on the first page") << 0 << "k<" << 0;
        QTest::newRow("End") << 1 << "kE" << 3;
        QTest::newRow("Home") << 2 << "kH" << 0;
        QTest::newRow("Home on the first page") << 0 << "kH" << 0;
        QTest::newRow("buttons > >") << 0 << "b>b>" << 2;
        QTest::newRow("button < on the first page") << 0 << "b<" << 0;
        QTest::newRow("button >|") << 0 << "bE" << 3;
        QTest::newRow("button |<") << 3 << "bH" << 0;
        QTest::newRow("button > on the last page") << 3 << "b>" << 3;
    }
    void paging()
    {
        QFETCH(int, start);
        QFETCH(QString, steps);
        QFETCH(int, index);
        PageFolder folder({{200, 300}, {210, 300}, {220, 300}, {230, 300}});
        // Margins of 100‰ on the left and right let the checks below see that each new page is
        // placed with the same margins.
        SetParams({100, 0, 100, 0});
        CCropDlg dlg(&folder.list, start);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // i + 1 < size stops an odd trailing character from being read as half a step.
        for (int i = 0; i + 1 < steps.size(); i += 2) {
            const QChar which = steps[i + 1];
            if (steps[i] == 'k') {
                const Qt::Key key = which == '>'   ? Qt::Key_PageDown
                                    : which == '<' ? Qt::Key_PageUp
                                    : which == 'E' ? Qt::Key_End
                                                   : Qt::Key_Home;
                QTest::keyClick(&dlg, key);
            } else {
                const QString text = which == '>'   ? QStringLiteral(">")
                                     : which == '<' ? QStringLiteral("<")
                                     : which == 'E' ? QStringLiteral(">|")
                                                    : QStringLiteral("|<");
                QPushButton* b = ButtonText(dlg, text);
                QVERIFY(b);
                QTest::mouseClick(b, Qt::LeftButton);
            }
        }
        QCOMPARE(dlg.PageIndex(), index);
        QCOMPARE(dlg.CounterText(), QStringLiteral("%1/4").arg(index + 1));
        // Widths of 200 + 10 × index tell which file is shown, so the image follows the index.
        QCOMPARE(dlg.Preview()->Page()->Width(), 200 + 10 * index);
        // The new page carries the same margins.
        const QRect sel = dlg.Preview()->Selection();
        const QRect shown = dlg.Preview()->DisplayRect();
        QVERIFY(sel.x() > shown.x() && sel.x() + sel.width() < shown.x() + shown.width());
        // None of the paging keys, End and Home included, closes the dialog.
        QVERIFY(dlg.isVisible());
    }

    void unreadablePageKeepsThePreviousOne()
    {
        PageFolder folder({{200, 300}, {}, {220, 300}});
        CCropDlg dlg(&folder.list, 0);
        // The index moves onto page 1, but the counter and the image stay on the last page that
        // could be read.
        dlg.NextPage();  // the unreadable one
        QCOMPARE(dlg.PageIndex(), 1);
        QCOMPARE(dlg.CounterText(), QStringLiteral("1/3"));
        QCOMPARE(dlg.Preview()->Page()->Width(), 200);
        dlg.NextPage();  // and past it
        QCOMPARE(dlg.CounterText(), QStringLiteral("3/3"));
        QCOMPARE(dlg.Preview()->Page()->Width(), 220);
        dlg.PrevPage();
        QCOMPARE(dlg.PageIndex(), 1);
        // Stepping back sets the index to the unreadable page again, while the counter and the
        // image stay on page 3.
        QCOMPARE(dlg.CounterText(), QStringLiteral("3/3"));
        QCOMPARE(dlg.Preview()->Page()->Width(), 220);
    }

    void nothingToShow_data()
    {
        QTest::addColumn<int>("kind");
        // Case 0 passes no list at all, case 1 an empty list, case 2 two files deleted after
        // listing and case 3 two unreadable files.
        QTest::newRow("no folder") << 0;
        QTest::newRow("empty list") << 1;
        QTest::newRow("files gone") << 2;
        QTest::newRow("first page unreadable") << 3;
    }
    void nothingToShow()
    {
        QFETCH(int, kind);
        std::unique_ptr<PageFolder> folder;
        CDirManager empty;
        CDirManager* list = nullptr;
        if (kind == 1)
            list = &empty;
        if (kind >= 2) {
            folder = std::make_unique<PageFolder>(kind == 2 ? std::vector<QSize>{{200, 300}, {210, 300}}
                                                            : std::vector<QSize>{{}, {}});
            if (kind == 2)
                folder->RemoveFiles();
            list = &folder->list;
        }
        SetParams({100, 20, 30, 40});
        MessageLog log;
        // Index 5 is past the end in every case.
        CCropDlg dlg(list, 5);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        const QString counter = dlg.CounterText();
        // The total counts listed entries, so both cases with two entries show 0/2 even though no
        // page can be shown.
        QCOMPARE(counter, kind >= 2 ? QStringLiteral("0/2") : QStringLiteral("0/0"));
        dlg.NextPage();
        dlg.LastPage();
        dlg.FirstPage();
        QTest::keyClick(&dlg, Qt::Key_PageDown);
        QCOMPARE(dlg.CounterText(), counter);
        QCOMPARE(dlg.Preview()->Page(), nullptr);
        Drag(dlg.Preview(), QPoint(10, 10), QPoint(100, 100));
        // A drag with no page changes nothing, so the margins stay as SetParams wrote them: left
        // 100, and the right's 30 shown as 3.0.
        QCOMPARE(dlg.Left(), 100);
        QCOMPARE(dlg.MarginText(3), QStringLiteral("3.0"));
        // Resizing with no page must not fail.
        dlg.resize(dlg.size() + QSize(40, 30));
        // 100 + 30 and 20 + 40 leave enough of the page, so OK closes the dialog even though no
        // page is shown.
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // MessageLog caught no message, so neither the missing pages nor the OK check produced a
        // report.
        QVERIFY(log.texts.isEmpty());
    }

    void okRefusesTooLittleLeft_data()
    {
        QTest::addColumn<Margins>("margins");
        QTest::addColumn<bool>("accepted");
        // Opposite margins summing to 799‰ pass, while 800‰, leaving 200‰, is refused. This holds
        // across and down, whether the 800 is split between two sides or all on one side.
        QTest::newRow("399 + 400 across") << Margins{399, 0, 400, 0} << true;
        QTest::newRow("400 + 400 across") << Margins{400, 0, 400, 0} << false;
        QTest::newRow("399 + 400 down") << Margins{0, 400, 0, 399} << true;
        QTest::newRow("400 + 400 down") << Margins{0, 400, 0, 400} << false;
        QTest::newRow("all on one side") << Margins{0, 0, 800, 0} << false;
        QTest::newRow("none") << Margins{0, 0, 0, 0} << true;
    }
    void okRefusesTooLittleLeft()
    {
        QFETCH(Margins, margins);
        QFETCH(bool, accepted);
        PageFolder folder({{300, 400}});
        SetParams(margins);
        MessageLog log;
        CCropDlg dlg(&folder.list, 0);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.accept();
        // A refused OK keeps the dialog open; result() still holds the Rejected value, since
        // nothing accepted the dialog.
        QCOMPARE(dlg.isVisible(), !accepted);
        QCOMPARE(dlg.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // On refusal the message is logged with exactly this text, and it is logged only then.
        QCOMPARE(log.texts, accepted ? QStringList() : QStringList{QStringLiteral("剩余区域不能低于20%，请更正。")});
        // A refused OK changes none of the margins.
        QCOMPARE(MarginsOf(dlg).left, margins.left);
        QCOMPARE(MarginsOf(dlg).bottom, margins.bottom);
    }

    void refusedMarginsCanBeDrawnRight()
    {
        PageFolder folder({{800, 400}});
        SetParams({400, 0, 400, 0});
        MessageLog log;
        CCropDlg dlg(&folder.list, 0);
        FixPreview(dlg, QSize(400, 300));
        dlg.accept();
        QVERIFY(dlg.isVisible());
        // Pull the left edge back to the page's edge.
        CCropPreview* p = dlg.Preview();
        // Handle 7 is the left edge. Dragging it to x = 0, the page's left edge, brings the left
        // margin to 0, so the second OK passes.
        Drag(p, p->HandlePoint(7), QPoint(0, 150));
        QCOMPARE(dlg.Left(), 0);
        dlg.accept();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Only the first, refused OK logged a message.
        QCOMPARE(log.texts.size(), 1);
    }

    void fillIsReadOnOk_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("result");
        QTest::newRow("off, left off") << 0 << false << 0;
        QTest::newRow("off, turned on") << 0 << true << 1;
        QTest::newRow("on, turned off") << 1 << false << 0;
        QTest::newRow("on, left on") << 1 << true << 1;
    }
    void fillIsReadOnOk()
    {
        QFETCH(int, initial);
        QFETCH(bool, checked);
        QFETCH(int, result);
        PageFolder folder({{300, 400}});
        SetParams({10, 0, 0, 0}, initial);
        CCropDlg dlg(&folder.list, 0);
        QCOMPARE(dlg.FillBox()->isChecked(), initial != 0);
        dlg.FillBox()->setChecked(checked);
        // Fill() keeps the value read from the parameters until OK reads the check box.
        QCOMPARE(dlg.Fill(), initial);  // not before OK
        dlg.accept();
        QCOMPARE(dlg.Fill(), result);
        // Accepting the dialog does not write FillBlank back into CurrentParams.
        QCOMPARE(CurrentParams.GetValue(ParamIndex::FillBlank), initial);
    }

    void resizingRefitsAndKeepsMargins()
    {
        PageFolder folder({{1200, 1700}});
        SetParams({100, 50, 150, 200});
        CCropDlg dlg(&folder.list, 0);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        CCropPreview* p = dlg.Preview();
        const QSize before = p->size();
        const QRect shownBefore = p->DisplayRect();
        const QPoint corner = p->pos();

        // QTRY_COMPARE waits because the layout resizes the preview in a later event-loop pass.
        dlg.resize(dlg.size() + QSize(120, 90));
        QTRY_COMPARE(p->size(), before + QSize(120, 90));
        // The preview grows from a fixed top-left corner.
        QCOMPARE(p->pos(), corner);
        // A 1200 × 1700 page is limited by the height, so the added height shows it larger.
        QVERIFY(p->DisplayRect().height() > shownBefore.height());
        QCOMPARE(p->DisplayCopy().Height(), p->DisplayRect().height());
        // The margins are not recomputed from the refitted selection, so the per-mille values
        // survive the resize unchanged.
        QCOMPARE((QList<int>{dlg.Left(), dlg.Top(), dlg.Right(), dlg.Bottom()}), (QList<int>{100, 50, 150, 200}));
        // The selection was placed again for the new size.
        CCropPreview fresh;
        fresh.resize(p->size());
        fresh.SetImage(Page(1200, 1700));
        fresh.SetMargins(100, 50, 150, 200);
        QCOMPARE(p->Selection(), fresh.Selection());

        // Never smaller than it started.
        dlg.resize(dlg.minimumSize() - QSize(100, 100));
        QCOMPARE(dlg.size(), dlg.minimumSize());
    }

    // Each handle moves its own edges; the texts follow while dragging and
    // the rectangle comes out normalised.
    void dragHandles_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<int>("cursor");
        // Start: margins 100 each on 800 × 400 shown at (0, 50) in 400 × 300:
        // selection (39, 70) - (360, 230).
        QTest::newRow("0 top-left") << 0 << QPoint(60, 90) << QList<int>{60, 90, 360, 230} << int(Qt::SizeFDiagCursor);
        QTest::newRow("1 top") << 1 << QPoint(10, 90) << QList<int>{39, 90, 360, 230} << int(Qt::SizeVerCursor);
        QTest::newRow("2 top-right") << 2 << QPoint(300, 80) << QList<int>{39, 80, 300, 230}
                                     << int(Qt::SizeBDiagCursor);
        QTest::newRow("3 right") << 3 << QPoint(330, 5) << QList<int>{39, 70, 330, 230} << int(Qt::SizeHorCursor);
        QTest::newRow("4 bottom-right") << 4 << QPoint(380, 240) << QList<int>{39, 70, 380, 240}
                                        << int(Qt::SizeFDiagCursor);
        QTest::newRow("5 bottom") << 5 << QPoint(200, 200) << QList<int>{39, 70, 360, 200} << int(Qt::SizeVerCursor);
        QTest::newRow("6 bottom-left") << 6 << QPoint(20, 220) << QList<int>{20, 70, 360, 220}
                                       << int(Qt::SizeBDiagCursor);
        QTest::newRow("7 left") << 7 << QPoint(50, 0) << QList<int>{50, 70, 360, 230} << int(Qt::SizeHorCursor);
        // The left edge dragged to 380, past the right edge at 360, ends up as the new right edge
        // once the rectangle is normalised.
        QTest::newRow("left past right") << 7 << QPoint(380, 150) << QList<int>{360, 70, 380, 230}
                                         << int(Qt::SizeHorCursor);
        // The edges are held inside 1 to 398 across and 1 to 298 down. The left stops at 1, and a
        // top pushed below the bottom is clamped to 298 and swapped with the bottom at 230.
        QTest::newRow("top-left out of the control")
            << 0 << QPoint(-50, 400) << QList<int>{1, 230, 360, 298} << int(Qt::SizeFDiagCursor);
        // A move keeps the selection's size: a shift of (20, 20) gives {59, 90, 380, 250}.
        QTest::newRow("inside") << 8 << QPoint(220, 170) << QList<int>{59, 90, 380, 250} << int(Qt::SizeAllCursor);
        // The 321 × 160 box stops at the limits: its right edge at 398 puts the left at 77, and
        // its top at 1 puts the bottom at 161.
        QTest::newRow("inside to the limit")
            << 8 << QPoint(900, -900) << QList<int>{77, 1, 398, 161} << int(Qt::SizeAllCursor);
    }
    void dragHandles()
    {
        QFETCH(int, handle);
        QFETCH(QPoint, to);
        QFETCH(QList<int>, selection);
        QFETCH(int, cursor);
        PageFolder folder({{800, 400}});
        SetParams({100, 100, 100, 100});
        CCropDlg dlg(&folder.list, 0);
        FixPreview(dlg, QSize(400, 300));
        CCropPreview* p = dlg.Preview();
        // Left 39 is 100‰ of 399 cut to a whole pixel, top 50 + 20 = 70, right 399 - 39 = 360 and
        // bottom 250 - 20 = 230.
        QCOMPARE(Edges(p->Selection()), (QList<int>{39, 70, 360, 230}));

        const QPoint from = handle == 8 ? QPoint(200, 150) : p->HandlePoint(handle);
        QSignalSpy changes(p, &CCropPreview::selectionChanged);
        // A press 3 pixels right and 2 up still lands on the handle's square; a move starts from
        // the centre.
        Press(p, handle == 8 ? from : from + QPoint(3, -2));  // anywhere on the handle's square
        // While dragging, DragMode holds the handle number and the cursor shows its direction.
        QCOMPARE(p->DragMode(), handle);
        QCOMPARE(int(p->cursor().shape()), cursor);
        MoveHeld(p, to);
        // One move gives exactly one selectionChanged.
        QCOMPARE(changes.count(), 1);
        // The margins have followed the selection while it moved.
        const Margins seen = MarginsOf(dlg);
        const QStringList texts{dlg.MarginText(0), dlg.MarginText(1), dlg.MarginText(2), dlg.MarginText(3)};
        // The margins were updated during the drag itself, and RecomputeMargins afterwards finds
        // the same numbers and texts.
        QVERIFY(seen.left != 100 || seen.top != 100 || seen.right != 100 || seen.bottom != 100);
        dlg.RecomputeMargins();
        QCOMPARE(MarginsOf(dlg).left, seen.left);
        QCOMPARE(MarginsOf(dlg).top, seen.top);
        QCOMPARE(MarginsOf(dlg).right, seen.right);
        QCOMPARE(MarginsOf(dlg).bottom, seen.bottom);
        QCOMPARE(texts, (QStringList{dlg.MarginText(0), dlg.MarginText(1), dlg.MarginText(2), dlg.MarginText(3)}));
        Release(p, to);
        // Release ends the drag: DragMode goes back to -1 and the cursor to an arrow.
        QCOMPARE(p->DragMode(), -1);
        QCOMPARE(int(p->cursor().shape()), int(Qt::ArrowCursor));
        QCOMPARE(Edges(p->Selection()), selection);
    }

    void dragToPageCornerGivesZeroMargins()
    {
        PageFolder folder({{800, 400}});
        SetParams({100, 100, 100, 100});
        CCropDlg dlg(&folder.list, 0);
        FixPreview(dlg, QSize(400, 300));
        CCropPreview* p = dlg.Preview();
        // (2, 52) is 2 display pixels inside the page's corner, close enough to give margins of 0.
        Drag(p, p->HandlePoint(0), QPoint(2, 52));  // page's corner is (0, 50)
        QCOMPARE(dlg.Left(), 0);
        QCOMPARE(dlg.Top(), 0);
        QCOMPARE(dlg.MarginText(0), QStringLiteral("0.0"));
        QCOMPARE(dlg.MarginText(2), QStringLiteral("0.0"));
        QCOMPARE(dlg.Right(), 100);
        QCOMPARE(dlg.MarginText(3), QStringLiteral("10.0"));
        // (398, 248) is likewise within 2 of the shown right edge at 399 and the bottom at 250, so
        // all four margins become 0.
        Drag(p, p->HandlePoint(4), QPoint(398, 248));
        QCOMPARE((QList<int>{dlg.Left(), dlg.Top(), dlg.Right(), dlg.Bottom()}), (QList<int>{0, 0, 0, 0}));
    }

    void pressOutsideDoesNothing()
    {
        PageFolder folder({{800, 400}});
        SetParams({100, 100, 100, 100});
        CCropDlg dlg(&folder.list, 0);
        FixPreview(dlg, QSize(400, 300));
        CCropPreview* p = dlg.Preview();
        const QRect before = p->Selection();
        QSignalSpy changes(p, &CCropPreview::selectionChanged);
        // Each press lands 6 pixels down and right of its point, past the 3-pixel reach of any
        // handle: at (26, 26) it is outside the selection, at (366, 156) right of the right edge
        // and at (206, 236) below the bottom.
        for (const QPoint at : {QPoint(20, 20), QPoint(360, 150), QPoint(200, 230)}) {  // outside; right, bottom edges
            Press(p, at + QPoint(6, 6));
            QCOMPARE(p->DragMode(), -1);
            MoveHeld(p, QPoint(200, 150));
            Release(p, QPoint(200, 150));
        }
        // A right-button drag is no drag either.
        Mouse(p, QEvent::MouseButtonPress, QPoint(200, 150), Qt::RightButton, Qt::RightButton);
        QCOMPARE(p->DragMode(), -1);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(p->Selection(), before);
        QCOMPARE(dlg.Left(), 100);
    }

    void hoverShowsCursors()
    {
        CCropPreview p;
        p.resize(400, 300);
        p.SetImage(Page(800, 400));
        p.SetSelection(QRect(100, 100, 200, 100));
        // Hover over the bare preview with no button held sets the cursor.
        const struct {
            QPoint at;
            Qt::CursorShape shape;
        } cases[] = {
            {{100, 100}, Qt::SizeFDiagCursor}, {{200, 96}, Qt::SizeVerCursor},    {{304, 104}, Qt::SizeBDiagCursor},
            {{300, 150}, Qt::SizeHorCursor},   {{300, 200}, Qt::SizeFDiagCursor}, {{200, 200}, Qt::SizeVerCursor},
            {{100, 200}, Qt::SizeBDiagCursor}, {{100, 150}, Qt::SizeHorCursor},   {{150, 130}, Qt::SizeAllCursor},
            {{50, 50}, Qt::ArrowCursor},       {{305, 150}, Qt::ArrowCursor}};
        for (const auto& c : cases) {
            Mouse(&p, QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton);
            QCOMPARE(p.cursor().shape(), c.shape);
        }
    }
};

// QTEST_MAIN builds the application and runs every private slot in order, each _data slot feeding
// the test of the same name.
QTEST_MAIN(CropDlgTest)
#include "crop_dlg_test.moc"
