// The page window on its own: zoom to window, scrolling, dragging, the
// smooth arrow keys, the corners and the render worker.

#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/common/commands.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "app_fixtures.h"
#include "params/param_block.h"
#include "params/pipeline.h"

using namespace tintora;
using namespace tintora::test;

class ViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // A document with one page of w×h and a view of client size cw×ch.
    struct Fixture {
        // Declared before the view, and the destructor deletes the view first, so the view never
        // outlives its document.
        CTintoraProDoc doc;
        CTintoraProView* view = nullptr;
        Fixture(const QString& page, int cw, int ch)
        {
            // The view is sized and shown before a page is opened, so InitialUpdate sees the final
            // client size.
            view = new CTintoraProView(&doc);
            view->resize(cw, ch);
            view->show();
            // qFatal ends the whole run, because no test can go on without its page.
            if (!doc.OpenPage(page))
                qFatal("page not read");
            view->InitialUpdate();
        }
        ~Fixture() { delete view; }
    };

    QString Page(int w, int h)
    {
        // A gradient bitmap named after its size in the temporary folder; asking for the same size
        // again rewrites the same file.
        return WritePage(dir.path(), QStringLiteral("p%1x%2.bmp").arg(w).arg(h), Gradient(w, h));
    }

private slots:
    void init()
    {
        // Tests change the shared CurrentParams and ParamsPerWindow, so both are reset before each
        // one.
        CurrentParams.Reset();
        ParamsPerWindow = 0;
    }

    void FitsTheWindowAndBack()
    {
        Fixture f(Page(3000, 4000), 801, 601);
        QCOMPARE(f.view->DocumentSize(), QSize(3000, 4000));
        // Scrolls first, to show that leaving fit mode resets the position.
        f.view->ScrollTo(QPoint(500, 700));
        f.view->OnFitToWindow();
        QVERIFY(f.view->ZoomToWindow());
        // The height limits: W = ((10 × 600 × 3000 / 4000) + 5) / 10 = 450.
        QCOMPARE(f.view->DocumentSize(), QSize(450, 600));
        QCOMPARE(f.view->DisplayPage()->Width(), 450);
        f.view->OnFitToWindow();
        QVERIFY(!f.view->ZoomToWindow());
        // Fitting again switches zoom off, and the page returns to full size scrolled to the
        // origin.
        QCOMPARE(f.view->DocumentSize(), QSize(3000, 4000));
        QCOMPARE(f.view->ScrollPosition(), QPoint(0, 0));
    }

    void FitTakesTheCropIntoAccount()
    {
        CurrentParams.SetValue(ParamIndex::CroppingLeft_P, 50);
        CurrentParams.SetValue(ParamIndex::CroppingRight_P, 50);
        Fixture f(Page(3000, 4000), 801, 601);
        f.view->OnFitToWindow();
        // Fitted to (450, 600), then the pipeline takes 5 % off each side.
        CDibImage fitted = Uniform(450, 600, 1, 2, 3);
        EnhancePage(CurrentParams, fitted, {}, {}, nullptr, {}, 1, 1);
        QCOMPARE(f.view->DocumentSize(), QSize(fitted.Width(), 600));
        QVERIFY(qAbs(fitted.Width() - 405) <= 1);
    }

    void SmallPageIsNeverEnlarged()
    {
        Fixture f(Page(300, 200), 801, 601);
        f.view->OnFitToWindow();
        // A page smaller than the client area keeps its own size when fitted.
        QCOMPARE(f.view->DocumentSize(), QSize(300, 200));
    }

    void ResizingRefitsOnlyWithZoomOn()
    {
        Fixture f(Page(3000, 4000), 801, 601);
        // With zoom off, a resize leaves the full page size.
        f.view->resize(401, 801);
        QCOMPARE(f.view->DocumentSize(), QSize(3000, 4000));
        f.view->OnFitToWindow();
        // In a 400×800 area the width limits: 3000 shrinks to 400, which gives a height of 533.
        QCOMPARE(f.view->DocumentSize().width(), 400);
        f.view->resize(801, 601);
        // With zoom on, the resize refits, and the height limits again.
        QCOMPARE(f.view->DocumentSize(), QSize(450, 600));
    }

    void ScrollByStepStaysOnThePage()
    {
        Fixture f(Page(2000, 1500), 500, 400);
        const QSize client = f.view->ClientSize();
        const QPoint last(2000 - client.width(), 1500 - client.height());
        // The return value tells whether the position changed: a zero step never moves, and a step
        // past the origin is clamped to where it already is.
        QVERIFY(!f.view->ScrollByStep(0, 0));
        QVERIFY(!f.view->ScrollByStep(-10, -10));
        QVERIFY(f.view->ScrollByStep(30, 20));
        QCOMPARE(f.view->ScrollPosition(), QPoint(30, 20));
        // A huge step is clamped to the last position, the page size minus the client size.
        QVERIFY(f.view->ScrollByStep(100000, 100000));
        QCOMPARE(f.view->ScrollPosition(), last);
        QVERIFY(!f.view->ScrollByStep(10, 10));
    }

    void DraggingMovesThePageWithThePointer()
    {
        Fixture f(Page(2000, 1500), 500, 400);
        f.view->ScrollTo(QPoint(100, 100));
        QWidget* vp = f.view->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 200), vp->mapToGlobal(QPointF(200, 200)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &press);
        QCOMPARE(vp->cursor().shape(), Qt::ClosedHandCursor);
        QMouseEvent move(QEvent::MouseMove, QPointF(230, 190), vp->mapToGlobal(QPointF(230, 190)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        // The page follows the pointer: a move of (+30, −10) changes the scroll position from
        // (100, 100) to (70, 110).
        QCOMPARE(f.view->ScrollPosition(), QPoint(70, 110));
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(230, 190), vp->mapToGlobal(QPointF(230, 190)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &release);
        QCOMPARE(vp->cursor().shape(), Qt::OpenHandCursor);
        // After the release a move no longer drags.
        QMouseEvent hover(QEvent::MouseMove, QPointF(300, 300), vp->mapToGlobal(QPointF(300, 300)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &hover);
        QCOMPARE(f.view->ScrollPosition(), QPoint(70, 110));
    }

    // Pages that fit only without bars, or need one bar, or need the second
    // because of the first, coming from a page that showed the vertical bar
    // alone: the bars settle on the right pair (they used to flip between
    // "horizontal only" and "vertical only" without end).
    void ScrollBarsSettleTogether_data()
    {
        QTest::addColumn<int>("dw");  // page size minus the area without bars, in bar widths
        QTest::addColumn<int>("dh");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("fits only without bars") << -1 << -1 << false << false;
        QTest::newRow("wider: both bars") << 1 << -1 << true << true;
        QTest::newRow("taller: both bars") << -1 << 1 << true << true;
        QTest::newRow("wider, room under the bar") << 1 << -3 << true << false;
        QTest::newRow("taller, room beside the bar") << -3 << 1 << false << true;
    }
    void ScrollBarsSettleTogether()
    {
        QFETCH(int, dw);
        QFETCH(int, dh);
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);
        Fixture f(Page(20, 20), 240, 180);
        const QSize full = f.view->viewport()->size();
        const int bar = f.view->verticalScrollBar()->sizeHint().width();
        QVERIFY(bar > 0);
        // Half a bar either way keeps clear of the exact edges.
        const auto side = [bar](int length, int d) { return length + d * bar / 2 + (d > 0 ? 1 : -1); };
        // Too tall and just narrow enough to fit beside the vertical bar, so this starting page
        // shows the vertical bar alone.
        QVERIFY(f.doc.OpenPage(Page(full.width() - bar - 5, full.height() + 50)));
        f.view->InitialUpdate();
        // Waits so the layout changes that the scroll bars cause can settle.
        QTest::qWait(20);
        QVERIFY(f.view->verticalScrollBar()->isVisible());
        QVERIFY(!f.view->horizontalScrollBar()->isVisible());
        QVERIFY(f.doc.OpenPage(Page(side(full.width(), dw), side(full.height(), dh))));
        f.view->InitialUpdate();
        QTest::qWait(50);
        QCOMPARE(f.view->horizontalScrollBar()->isVisible(), horizontal);
        QCOMPARE(f.view->verticalScrollBar()->isVisible(), vertical);
        // The viewport loses one bar width for each visible bar.
        QCOMPARE(f.view->viewport()->size(),
                 QSize(full.width() - (vertical ? bar : 0), full.height() - (horizontal ? bar : 0)));
    }

    // The thumb is as long, against its groove, as the part of the page in
    // sight is against the page; a click beside it still moves a tenth of
    // the page.
    void ThumbShowsTheVisiblePart_data()
    {
        QTest::addColumn<QSize>("page");
        QTest::newRow("wider") << QSize(2000, 300);
        QTest::newRow("taller") << QSize(300, 2000);
        QTest::newRow("both") << QSize(2000, 1500);
    }
    void ThumbShowsTheVisiblePart()
    {
        QFETCH(QSize, page);
        Fixture f(Page(page.width(), page.height()), 500, 400);
        // Lets the scroll bars settle before their ranges are read.
        QTest::qWait(20);
        const QSize client = f.view->ClientSize();
        struct Bar {
            QScrollBar* bar;
            int page, visible;
        } bars[] = {{f.view->horizontalScrollBar(), page.width(), client.width()},
                    {f.view->verticalScrollBar(), page.height(), client.height()}};
        for (const Bar& b : bars) {
            if (b.page <= b.visible) {
                QVERIFY(!b.bar->isVisible());
                continue;
            }
            QVERIFY(b.bar->isVisible());
            // pageStep equals the visible length, so the thumb is in proportion to the part in
            // sight.
            QCOMPARE(b.bar->pageStep(), b.visible);
            QCOMPARE(b.bar->maximum(), b.page - b.visible);
            b.bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            // A page step still moves a tenth of the page (200 for a 2000-pixel page), not
            // pageStep.
            QCOMPARE(b.bar->value(), b.page / 10);
            b.bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            QCOMPARE(b.bar->value(), 2 * (b.page / 10));
            b.bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            QCOMPARE(b.bar->value(), b.page / 10);
            // One pixel before the end, a page step is clamped to the maximum.
            b.bar->setValue(b.bar->maximum() - 1);
            b.bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            QCOMPARE(b.bar->value(), b.bar->maximum());
        }
    }

    void CursorIsAnArrowWhenThePageFits()
    {
        Fixture f(Page(300, 200), 500, 400);
        QWidget* vp = f.view->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), vp->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &press);
        // When the page fits there is nothing to drag, so a press keeps the arrow cursor.
        QCOMPARE(vp->cursor().shape(), Qt::ArrowCursor);
    }

    void HeldArrowScrollsToTheEdgeAndStops()
    {
        Fixture f(Page(2400, 2400), 500, 400);
        f.view->setFocus();
        // The key events are sent straight to the view, but the view's timer-driven scrolling
        // checks focus, so the window is activated and focus awaited.
        QApplication::setActiveWindow(f.view);
        QTRY_VERIFY(f.view->hasFocus());
        const int right = 2400 - f.view->ClientSize().width();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(f.view, &press);
        QCOMPARE(f.view->ScrollPosition(), QPoint(10, 0));  // the first step comes at once
        // While the key is held, timer ticks keep scrolling until the right edge.
        QTRY_COMPARE(f.view->ScrollPosition(), QPoint(right, 0));
        // Down while right is still held at the edge: the loop has ended.
        QTest::qWait(30);
        QCOMPARE(f.view->ScrollPosition(), QPoint(right, 0));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(f.view, &release);
        // Down and left together move diagonally.
        f.view->ScrollTo(QPoint(right, 0));
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(f.view, &down);
        QApplication::sendEvent(f.view, &left);
        QTRY_VERIFY(f.view->ScrollPosition().y() >= 100);
        QKeyEvent upDown(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
        QKeyEvent upLeft(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(f.view, &upDown);
        QApplication::sendEvent(f.view, &upLeft);
        const QPoint at = f.view->ScrollPosition();
        QVERIFY(at.x() < right);
        // Down arrives first and moves 10 down on its own; after that each tick moves both axes
        // equally, so the distance from the right equals y − 10.
        QCOMPARE(right - at.x(), at.y() - 10);  // the first tick moved down only
        QTest::qWait(30);
        // After both releases the position stays put.
        QCOMPARE(f.view->ScrollPosition(), at);
    }

    void CornersJumpOnlyWhenThePageIsLarger_data()
    {
        QTest::addColumn<QSize>("page");
        QTest::addColumn<int>("moves");
        // Expected CornerMoves per page shape; it is 0 when the page fits the 600×500 client.
        QTest::newRow("taller") << QSize(300, 3000) << 1;
        QTest::newRow("wider") << QSize(3000, 300) << 2;
        QTest::newRow("both") << QSize(2400, 3000) << 7;
        QTest::newRow("fits") << QSize(300, 200) << 0;
    }
    void CornersJumpOnlyWhenThePageIsLarger()
    {
        QFETCH(QSize, page);
        QFETCH(int, moves);
        Fixture f(Page(page.width(), page.height()), 600, 500);
        QCOMPARE(f.view->CornerMoves(), moves);
        const QSize c = f.view->ClientSize();
        // Clamped at 0, so along an axis that fits every corner lands at 0.
        const int right = std::max(page.width() - c.width(), 0), bottom = std::max(page.height() - c.height(), 0);
        f.view->OnCornerBottomRight();
        QCOMPARE(f.view->ScrollPosition(), QPoint(right, bottom));
        f.view->OnCornerTopRight();
        QCOMPARE(f.view->ScrollPosition(), QPoint(right, 0));
        f.view->OnCornerBottomLeft();
        QCOMPARE(f.view->ScrollPosition(), QPoint(0, bottom));
        f.view->OnCornerTopLeft();
        QCOMPARE(f.view->ScrollPosition(), QPoint(0, 0));
    }

    void ParameterChangeReachesTheScreen()
    {
        Fixture f(Page(200, 100), 400, 300);
        // A sample byte from the displayed page before the change.
        const uint8_t before = f.view->DisplayPage()->Row(50)[30];
        const int rendered = f.view->RenderedCount();
        f.view->PostParamChanged(ParamIndex::Negate, 1);
        // PostParamChanged only queues the change; WorkingParams keeps its old value until the
        // worker handles it.
        QCOMPARE(f.view->WorkingParams.GetValue(ParamIndex::Negate), 0);  // posted, not yet handled
        QTRY_COMPARE(f.view->RenderedCount(), rendered + 1);
        QCOMPARE(f.view->WorkingParams.GetValue(ParamIndex::Negate), 1);
        // Negate turns each sample byte v into 255 − v in the displayed page.
        QCOMPARE(f.view->DisplayPage()->Row(50)[30], uint8_t(255 - before));
        // The source page is never touched.
        QCOMPARE(f.view->SourcePage()->Row(50)[30], before);
        // No change, no render.
        QTest::qWait(250);
        QCOMPARE(f.view->RenderedCount(), rendered + 1);
    }

    void WorkerRendersTheFittedPage()
    {
        Fixture f(Page(3000, 4000), 801, 601);
        f.view->OnFitToWindow();
        const int rendered = f.view->RenderedCount();
        f.view->PostParamChanged(ParamIndex::Rotate, 2);
        QTRY_COMPARE(f.view->RenderedCount(), rendered + 1);
        // Turned a quarter, then fitted: 4000 × 3000 in 800 × 600.
        QCOMPARE(f.view->DocumentSize(), QSize(800, 600));
    }

    void EmptyPageShowsNothing()
    {
        const QString bad = QDir(dir.path()).filePath(QStringLiteral("broken.jpg"));
        // A file named .jpg whose contents cannot be read as an image.
        QVERIFY(WriteAll(bad, "\xFF\xD8\xFF\xE0 not really"));
        MessageLog log;
        CTintoraProDoc doc;
        auto* view = new CTintoraProView(&doc);
        view->resize(300, 300);
        // Opening fails with 0 and logs exactly one message.
        QCOMPARE(doc.OpenPage(bad), 0);
        QCOMPARE(log.texts, QStringList{QStringLiteral("文件读取失败。")});
        view->InitialUpdate();
        // With no page there is nothing displayed, the size is zero and no corner moves; fitting
        // twice must cope with that.
        QVERIFY(!view->DisplayPage());
        QCOMPARE(view->DocumentSize(), QSize(0, 0));
        QCOMPARE(view->CornerMoves(), 0);
        view->OnFitToWindow();  // nothing to fit, nothing breaks
        view->OnFitToWindow();
        QVERIFY(!view->DisplayPage());
        delete view;
    }

    // Built without a main window, the view and its document announce what a
    // main window would show: the status texts, the command states, the
    // page for the histogram, renders, and the set of an activated window.
    void AnnouncesWhatTheMainWindowShows()
    {
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("signals"));
        // Two pages in one folder; the page opened is the second, which the status shows as 2/2.
        QDir().mkpath(folder);
        WritePage(folder, QStringLiteral("1.bmp"), Gradient(50, 40));
        const QString page = WritePage(folder, QStringLiteral("2.bmp"), Gradient(2000, 1500));
        CTintoraProDoc doc;
        auto* view = new CTintoraProView(&doc);
        view->resize(500, 400);
        view->show();
        QList<std::pair<int, QString>> texts;
        // Status texts from both the view and the document go into one list in emission order.
        const auto keep = [&texts](int pane, const QString& text) { texts.append({pane, text}); };
        connect(view, &CTintoraProView::statusTextChanged, this, keep);
        connect(&doc, &CTintoraProDoc::statusTextChanged, this, keep);
        QList<const CDibImage*> histogramPages;
        connect(view, &CTintoraProView::pageShown, this,
                [&histogramPages](const CDibImage* page) { histogramPages.append(page); });
        QSignalSpy commands(view, &CTintoraProView::commandStateChanged);
        QSignalSpy refreshed(view, &CTintoraProView::displayRefreshed);
        QSignalSpy current(view, &CTintoraProView::currentParamsChanged);

        QVERIFY(doc.OpenPage(page));
        doc.Folder().SetFolderFromFile(page.toStdString());
        view->InitialUpdate();
        QVERIFY(texts.contains({kPaneFolderPosition, QStringLiteral("2/2")}));
        // The page size comes last, as width*height.
        QCOMPARE(texts.last(), std::make_pair(int(kPanePageSize), QStringLiteral("2000*1500")));
        QCOMPARE(histogramPages, QList<const CDibImage*>{view->DisplayPage().get()});
        // InitialUpdate announces the command states once.
        QCOMPARE(commands.count(), 1);

        // Zoom (by the command and by Ctrl with the main keyboard's minus)
        // and the slide show change the commands' states.
        view->OnFitToWindow();
        // Fitting both changes the command states and refreshes the display once.
        QCOMPARE(commands.count(), 2);
        QCOMPARE(refreshed.count(), 1);
        // Ctrl with the main keyboard's minus switches fit mode off, which counts as another
        // command-state change.
        QKeyEvent zoomKey(QEvent::KeyPress, Qt::Key_Minus, Qt::ControlModifier, QStringLiteral("-"));
        QApplication::sendEvent(view, &zoomKey);
        QVERIFY(!view->ZoomToWindow());
        QCOMPARE(commands.count(), 3);
        view->OnAutoPlay();
        QVERIFY(view->SlideShowRunning());
        view->OnAutoPlay();
        // Starting and stopping the slide show each announce the command states: 3 + 2 = 5.
        QCOMPARE(commands.count(), 5);

        // A render of the worker is announced once it is on screen.
        const int before = refreshed.count();
        view->PostParamChanged(ParamIndex::Brightness, 140);
        // The view's first worker render; the display refresh is announced only once the render is
        // on screen.
        QTRY_COMPARE(view->RenderedCount(), 1);
        QCOMPARE(refreshed.count(), before + 1);

        // Activation shows the window's page again; in per-window mode the
        // window's set becomes the program-wide one, and that is announced.
        texts.clear();
        view->Activate(true);
        QCOMPARE(doc.ActiveView(), view);
        QCOMPARE(histogramPages.size(), 2);
        QCOMPARE(histogramPages.last(), view->DisplayPage().get());
        // Activation sends the folder position and then the page size again, and shows the page
        // once more for the histogram.
        QCOMPARE(texts, (QList<std::pair<int, QString>>{{kPaneFolderPosition, QStringLiteral("2/2")},
                                                        {kPanePageSize, QStringLiteral("2000*1500")}}));
        // With ParamsPerWindow 0, activation does not announce a change of the program-wide set.
        QCOMPARE(current.count(), 0);
        ParamsPerWindow = 1;
        // In per-window mode, this window's own set differs from the program-wide one before it is
        // reactivated.
        view->WorkingParams.SetValue(ParamIndex::Contrast, 61);
        view->Activate(false);
        QVERIFY(!doc.ActiveView());
        view->Activate(true);
        QCOMPARE(current.count(), 1);
        // Reactivation copies the window's set into CurrentParams, and that is announced once.
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Contrast), 61);
        delete view;
    }

    // The document's message boxes belong to the window its views live in.
    void DocumentMessagesBelongToTheViewsWindow()
    {
        CTintoraProDoc doc;  // outlives the window, which deletes the view
        QWidget top;
        // The view is a child of top, so top deletes it; doc is declared first and is destroyed
        // last.
        auto* view = new CTintoraProView(&doc, &top);
        top.show();
        QWidget* parent = nullptr;
        QTimer poll;
        // OpenPage shows its box modally and waits, so a timer polls for the box, notes its parent
        // and closes it.
        connect(&poll, &QTimer::timeout, this, [&parent] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                parent = box->parentWidget();
                box->done(QMessageBox::Ok);
            }
        });
        poll.start(10);
        // Opening a file that does not exist returns 0 and raises a message box.
        QCOMPARE(doc.OpenPage(QDir(dir.path()).filePath(QStringLiteral("none.bmp"))), 0);
        poll.stop();
        // The box's parent is the top-level window that holds the view.
        QCOMPARE(parent, &top);
        QCOMPARE(view->window(), &top);
    }
};

QTEST_MAIN(ViewTest)
#include "view_test.moc"
