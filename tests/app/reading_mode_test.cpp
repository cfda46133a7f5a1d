// Reading modes of the page window: two-page spreads and their pairing,
// right-to-left order, the fits beside full size and zoom to window, zoom
// steps, the wheel turning pages, going to a page, and the settings kept
// for new windows.

#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "app/common/commands.h"
#include "app/frame/main_frame.h"
#include "app/view/reading_mode.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "app_fixtures.h"
#include "archive_maker.h"
#include "params/param_block.h"

using namespace tintora;
using namespace tintora::test;

namespace {

// Page i of a folder is uniform grey 10 × i, so its colour names it.
int PageNumberOfColour(const QColor& c)
{
    return c.red() / 10;
}

// Answers the next page-number dialog with `value` once it is shown.
void AnswerPageDialog(int value)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, value] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QInputDialog*>(w); dialog && dialog->isVisible()) {
                dialog->setIntValue(value);
                dialog->accept();
                poll->deleteLater();
                return;
            }
    });
    poll->start(10);
}

void Wheel(QWidget* target, int dy, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at(10, 10);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(target, &wheel);
}

}  // namespace

Q_DECLARE_METATYPE(tintora::ReadingMode)

class ReadingModeTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // A document showing `page` of its folder and a view of client size cw×ch
    // in `mode`.
    struct Fixture {
        CTintoraProDoc doc;
        CTintoraProView* view = nullptr;
        Fixture(const QString& page, int cw, int ch, const ReadingMode& mode)
        {
            SaveReadingMode(mode);  // what a new window takes
            view = new CTintoraProView(&doc);
            view->resize(cw, ch);
            view->show();
            if (!doc.OpenPage(page))
                qFatal("page not read");
            doc.Folder().SetFolderFromFile(page.toStdString());
            view->InitialUpdate();
        }
        ~Fixture() { delete view; }
        int Current() { return int(doc.Folder().GetCurrentIndex()); }
        // The page number painted at `x` of the window's middle row.
        int PageAt(int x)
        {
            const QImage shot = view->viewport()->grab().toImage();
            return PageNumberOfColour(shot.pixelColor(x, shot.height() / 2));
        }
    };

    // A folder of `count` pages w×h, each a uniform grey naming its number;
    // the pages in `wide` are 2w×h. Returns the path of the first.
    QString Book(const QString& name, int count, int w, int h, std::initializer_list<int> wide = {})
    {
        QDir(dir.path()).mkpath(name);
        const QString folder = QDir(dir.path()).filePath(name);
        for (int i = 1; i <= count; ++i) {
            const int pw = std::find(wide.begin(), wide.end(), i) != wide.end() ? 2 * w : w;
            const auto grey = uint8_t(10 * i);
            WritePage(folder, QStringLiteral("p%1.bmp").arg(i, 2, 10, QLatin1Char('0')),
                      Uniform(pw, h, grey, grey, grey));
        }
        return QDir(folder).filePath(QStringLiteral("p01.bmp"));
    }

    static ReadingMode TwoPage(bool rightToLeft = false, bool coverAlone = true)
    {
        ReadingMode mode;
        mode.twoPage = true;
        mode.rightToLeft = rightToLeft;
        mode.coverAlone = coverAlone;
        return mode;
    }

private slots:
    void init()
    {
        CurrentParams.Reset();
        ParamsPerWindow = 0;
        SaveReadingMode(ReadingMode{});
    }

    // Cover alone, pairs, a wide page alone in the middle, pairing resumed
    // after it, the last page alone, and both ends holding.
    void SpreadsOfABook()
    {
        Fixture f(Book(QStringLiteral("book"), 8, 100, 140, {5}), 800, 600, TwoPage());
        // The pane's text as the main window would show it: the document's
        // "n/N", then the window's "12-13/N" for a pair.
        QString pane;
        const auto take = [&pane](int id, const QString& text) {
            if (id == kPaneFolderPosition)
                pane = text;
        };
        QObject::connect(&f.doc, &CTintoraProDoc::statusTextChanged, f.view, take);
        QObject::connect(f.view, &CTintoraProView::statusTextChanged, f.view, take);
        f.view->InitialUpdate();
        struct Step {
            Spread spread;
            QSize size;
            const char* pane;  // null: the document's own "n/N"
        };
        const Step steps[] = {
            {{1, 1}, {100, 140}, nullptr}, {{2, 3}, {200, 140}, "2-3/8"}, {{4, 4}, {100, 140}, nullptr},
            {{5, 5}, {200, 140}, nullptr}, {{6, 7}, {200, 140}, "6-7/8"}, {{8, 8}, {100, 140}, nullptr},
            {{8, 8}, {100, 140}, nullptr},  // the end holds
        };
        for (const Step& s : steps) {
            QCOMPARE(f.view->ShownSpread(), s.spread);
            QCOMPARE(f.view->DocumentSize(), s.size);
            QCOMPARE(f.Current(), int(s.spread.first));
            if (s.pane)
                QCOMPARE(pane, QString::fromLatin1(s.pane));
            else
                QCOMPARE(pane, QStringLiteral("%1/8").arg(s.spread.first));
            f.view->OnNextPage();
        }
        // And back, two pages a step where they pair.
        for (const Spread expected :
             {Spread{6, 7}, Spread{5, 5}, Spread{4, 4}, Spread{2, 3}, Spread{1, 1}, Spread{1, 1}}) {
            f.view->OnPrevPage();
            QCOMPARE(f.view->ShownSpread(), expected);
        }
    }

    // A wide page stands alone whatever its format, read by the engine's own
    // header readers, in a folder and inside an archive.
    void WidePageOfAnyFormatStandsAlone_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("archive");
        for (const char* ext : {"jp2", "ufo", "tif", "png", "jpg"})
            QTest::newRow(ext) << QString::fromLatin1(ext) << false;
        QTest::newRow("jp2 in a CBZ") << QStringLiteral("jp2") << true;
        QTest::newRow("ufo in a CBZ") << QStringLiteral("ufo") << true;
    }
    void WidePageOfAnyFormatStandsAlone()
    {
        QFETCH(QString, ext);
        QFETCH(bool, archive);
        // Pages 1, 2, 4 and 5 are tall BMP pages; page 3 is wide.
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("wide-") + QTest::currentDataTag());
        QDir().mkpath(folder);
        for (int i : {1, 2, 4, 5})
            WritePage(folder, QStringLiteral("p%1.bmp").arg(i), Uniform(100, 140, 30, 30, 30));
        const CDibImage wide = Uniform(200, 140, 90, 90, 90);
        const QString widePath = QDir(folder).filePath(QStringLiteral("p3.") + ext);
        if (ext == QLatin1String("ufo")) {
            // A JPEG whose first ten bytes were replaced.
            QByteArray bytes = ReadAll(WritePage(folder, QStringLiteral("tmp.jpg"), wide));
            QFile::remove(QDir(folder).filePath(QStringLiteral("tmp.jpg")));
            bytes.replace(0, 10, QByteArray(10, '\0'));
            QVERIFY(WriteAll(widePath, bytes));
        } else {
            WritePage(folder, QStringLiteral("p3.") + ext, wide);
        }
        QString open = QDir(folder).filePath(QStringLiteral("p1.bmp"));
        if (archive) {
            std::vector<MadeEntry> entries;
            for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
                const QByteArray bytes = ReadAll(QDir(folder).filePath(name));
                entries.push_back({name.toStdString(), Bytes(bytes.begin(), bytes.end())});
            }
            open = folder + QStringLiteral(".cbz");
            WriteBytes(open.toStdString(), MakeArchive("zip", entries));
        }
        Fixture f(open, 800, 600, TwoPage());
        QCOMPARE(f.view->ShownSpread(), (Spread{1, 1}));
        f.view->OnNextPage();
        QCOMPARE(f.view->ShownSpread(), (Spread{2, 2}));  // the next page is wide
        f.view->OnNextPage();
        QCOMPARE(f.view->ShownSpread(), (Spread{3, 3}));
        QCOMPARE(f.view->DocumentSize(), QSize(200, 140));
        f.view->OnNextPage();
        QCOMPARE(f.view->ShownSpread(), (Spread{4, 5}));
    }

    void CoverAloneOffPairsFromTheFirstPage()
    {
        Fixture f(Book(QStringLiteral("nocover"), 5, 100, 140), 800, 600, TwoPage(false, false));
        QCOMPARE(f.view->ShownSpread(), (Spread{1, 2}));
        f.view->OnNextPage();
        QCOMPARE(f.view->ShownSpread(), (Spread{3, 4}));
        f.view->OnNextPage();
        QCOMPARE(f.view->ShownSpread(), (Spread{5, 5}));
    }

    // The earlier page stands on the left, on the right from right to left;
    // the pages are painted side by side with no gap.
    void OrderOfThePair_data()
    {
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }
    void OrderOfThePair()
    {
        QFETCH(bool, rightToLeft);
        ReadingMode mode = TwoPage(rightToLeft);
        mode.centre = false;
        Fixture f(Book(QStringLiteral("order"), 4, 100, 140), 800, 600, mode);
        f.view->OnNextPage();
        QCOMPARE(f.view->ShownSpread(), (Spread{2, 3}));
        // The pair is 200 wide, centred in the window.
        const int left = f.view->PageOrigin().x();
        QCOMPARE(left, (f.view->ClientSize().width() - 200) / 2);
        QCOMPARE(f.PageAt(left + 50), rightToLeft ? 3 : 2);
        QCOMPARE(f.PageAt(left + 150), rightToLeft ? 2 : 3);
        QCOMPARE(f.PageAt(left + 99), rightToLeft ? 3 : 2);
        QCOMPARE(f.PageAt(left + 100), rightToLeft ? 2 : 3);
        QCOMPARE(f.PageAt(left - 1), 0);  // black beside the pair
    }

    // "错开一页" at a pair makes its first page stand alone, moving the pairs
    // after it; pressed there again it undoes itself.
    void ShiftCommand()
    {
        Fixture f(Book(QStringLiteral("shift"), 7, 100, 140), 800, 600, TwoPage());
        f.view->OnNextPage();
        QCOMPARE(f.view->ShownSpread(), (Spread{2, 3}));
        f.view->OnShiftPairing();
        QCOMPARE(f.view->ShownSpread(), (Spread{2, 2}));
        f.view->OnNextPage();
        QCOMPARE(f.view->ShownSpread(), (Spread{3, 4}));
        f.view->OnNextPage();
        QCOMPARE(f.view->ShownSpread(), (Spread{5, 6}));
        f.view->OnFirstPage();
        f.view->OnNextPage();
        f.view->OnShiftPairing();  // on the page it made stand alone
        QCOMPARE(f.view->ShownSpread(), (Spread{2, 3}));
        f.view->OnNextPage();
        QCOMPARE(f.view->ShownSpread(), (Spread{4, 5}));
    }

    // A parameter change renders each page of the pair again on the worker.
    void ParameterChangeRendersBothPages()
    {
        Fixture f(Book(QStringLiteral("params"), 3, 100, 140), 800, 600, TwoPage());
        f.view->OnNextPage();
        const std::shared_ptr<const CDibImage> page = f.view->DisplayPage(), partner = f.view->PartnerPage();
        QVERIFY(page && partner);
        f.view->OnParamChanged(ParamIndex::Negate, 1);
        QTRY_VERIFY(f.view->DisplayPage() != page && f.view->PartnerPage() != partner);
        const int left = f.view->PageOrigin().x();
        const QImage shot = f.view->viewport()->grab().toImage();
        QCOMPARE(shot.pixelColor(left + 50, shot.height() / 2).red(), 255 - 20);
        QCOMPARE(shot.pixelColor(left + 150, shot.height() / 2).red(), 255 - 30);
    }

    // The side keys turn a page that fits the window's width, the left key
    // forward from right to left; a page wider than the window scrolls; with
    // no reading mode on they only scroll, as always.
    void SideKeysTurnPages_data()
    {
        QTest::addColumn<bool>("twoPage");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<int>("forwardKey");
        QTest::newRow("two pages, left to right") << true << false << int(Qt::Key_Right);
        QTest::newRow("two pages, right to left") << true << true << int(Qt::Key_Left);
        QTest::newRow("one page, right to left") << false << true << int(Qt::Key_Left);
    }
    void SideKeysTurnPages()
    {
        QFETCH(bool, twoPage);
        QFETCH(bool, rightToLeft);
        QFETCH(int, forwardKey);
        const int backKey = forwardKey == Qt::Key_Left ? Qt::Key_Right : Qt::Key_Left;
        ReadingMode mode = TwoPage(rightToLeft);
        mode.twoPage = twoPage;
        Fixture f(Book(QStringLiteral("keys"), 6, 100, 140), 800, 600, mode);
        QTest::keyClick(f.view, Qt::Key(forwardKey));
        QCOMPARE(f.Current(), 2);
        QTest::keyClick(f.view, Qt::Key(forwardKey));
        QCOMPARE(f.Current(), twoPage ? 4 : 3);
        QTest::keyClick(f.view, Qt::Key(backKey));
        QCOMPARE(f.Current(), 2);
    }

    void SideKeysScrollAWidePageAndTheDefaultMode()
    {
        ReadingMode rtl;
        rtl.rightToLeft = true;
        Fixture wide(Book(QStringLiteral("wide"), 3, 1500, 300), 800, 600, rtl);
        wide.view->setFocus();
        QApplication::setActiveWindow(wide.view);
        QTRY_VERIFY(wide.view->hasFocus());
        QTest::keyPress(wide.view, Qt::Key_Right);
        QTRY_VERIFY(wide.view->ScrollPosition().x() > 0);
        QTest::keyRelease(wide.view, Qt::Key_Right);
        QCOMPARE(wide.Current(), 1);

        Fixture plain(Book(QStringLiteral("plain"), 3, 100, 140), 800, 600, ReadingMode{});
        QTest::keyClick(plain.view, Qt::Key_Right);
        QTest::keyClick(plain.view, Qt::Key_Left);
        QCOMPARE(plain.Current(), 1);
    }

    // Fit to width scrolls down, fit to height across; neither enlarges; a
    // page smaller than the window sits in its middle (top left by default).
    void FitModesAndCentring()
    {
        const QString tall = Book(QStringLiteral("tall"), 1, 2000, 3000);
        const QString wide = Book(QStringLiteral("wideonly"), 1, 3000, 2000);
        const QString small = Book(QStringLiteral("small"), 1, 300, 200);
        ReadingMode width;
        width.fit = FitMode::Width;
        ReadingMode height;
        height.fit = FitMode::Height;
        {
            Fixture f(tall, 801, 601, width);
            const QSize doc = f.view->DocumentSize(), client = f.view->ClientSize();
            QVERIFY2(doc.width() <= client.width() && doc.width() >= client.width() - 3,
                     qPrintable(QStringLiteral("%1 in %2").arg(doc.width()).arg(client.width())));
            QVERIFY(doc.height() > client.height());
            QCOMPARE(f.view->verticalScrollBar()->maximum(), doc.height() - client.height());
            QCOMPARE(f.view->horizontalScrollBar()->maximum(), 0);
        }
        {
            Fixture f(wide, 801, 601, height);
            const QSize doc = f.view->DocumentSize(), client = f.view->ClientSize();
            QVERIFY(doc.height() <= client.height() && doc.height() >= client.height() - 3);
            QVERIFY(doc.width() > client.width());
        }
        for (const ReadingMode& mode : {width, height}) {
            Fixture f(small, 801, 601, mode);
            QCOMPARE(f.view->DocumentSize(), QSize(300, 200));
            QCOMPARE(f.view->PageOrigin(), QPoint((801 - 300) / 2, (601 - 200) / 2));
            const QImage shot = f.view->viewport()->grab().toImage();
            QCOMPARE(PageNumberOfColour(shot.pixelColor(400, 300)), 1);
            QCOMPARE(shot.pixelColor(10, 10), QColor(Qt::black));
        }
        Fixture plain(small, 801, 601, ReadingMode{});
        QCOMPARE(plain.view->PageOrigin(), QPoint(0, 0));
        QCOMPARE(PageNumberOfColour(plain.view->viewport()->grab().toImage().pixelColor(10, 10)), 1);
    }

    // A pair fitted to the window is fitted together: one scale, side by side.
    void PairFittedTogether()
    {
        Fixture f(Book(QStringLiteral("fitpair"), 3, 500, 1400), 801, 601, TwoPage());
        f.view->OnNextPage();
        f.view->OnFitToWindow();
        QVERIFY(f.view->ZoomToWindow());
        const QSize doc = f.view->DocumentSize();
        QVERIFY(doc.height() <= 600 && doc.height() >= 597);
        QCOMPARE(f.view->DisplayPage()->Width(), f.view->PartnerPage()->Width());
        QCOMPARE(doc.width(), 2 * f.view->DisplayPage()->Width());
    }

    // With crop margins in the set the fits still fill the window: the scale
    // is worked out for the pages as cut, not as read.
    void FitsFillTheWindowWithTheSetsCrop_data()
    {
        QTest::addColumn<ReadingMode>("mode");
        QTest::addColumn<bool>("pairFitted");
        ReadingMode width;
        width.fit = FitMode::Width;
        ReadingMode height;
        height.fit = FitMode::Height;
        QTest::newRow("fit to width") << width << false;
        QTest::newRow("fit to height") << height << false;
        QTest::newRow("pair fitted to the window") << TwoPage() << true;
        QTest::newRow("pair, fit to width") << [] {
            ReadingMode m = TwoPage();
            m.fit = FitMode::Width;
            return m;
        }() << false;
    }
    void FitsFillTheWindowWithTheSetsCrop()
    {
        QFETCH(ReadingMode, mode);
        QFETCH(bool, pairFitted);
        CurrentParams.SetValue(ParamIndex::CroppingLeft_P, 100);
        CurrentParams.SetValue(ParamIndex::CroppingRight_P, 100);
        CurrentParams.SetValue(ParamIndex::CroppingTop_P, 150);
        CurrentParams.SetValue(ParamIndex::CroppingBottom_P, 50);
        Fixture f(Book(QStringLiteral("crop-") + QTest::currentDataTag(), 3, 1000, 1400), 601, 501, mode);
        if (mode.twoPage)
            f.view->OnNextPage();  // pages 2 and 3
        if (pairFitted)
            f.view->OnFitToWindow();
        const QSize doc = f.view->DocumentSize(), client = f.view->ClientSize();
        const bool byWidth = mode.fit == FitMode::Width || (pairFitted && doc.height() < client.height() - 3);
        const int shown = byWidth ? doc.width() : doc.height(), room = byWidth ? client.width() : client.height();
        QVERIFY2(shown <= room && shown >= room - 4, qPrintable(QStringLiteral("%1 in %2").arg(shown).arg(room)));
    }

    // Ctrl++ and Ctrl + wheel zoom by steps; Ctrl+Shift+- zooms out while
    // Ctrl+- keeps meaning zoom to window.
    void ZoomSteps()
    {
        Fixture f(Book(QStringLiteral("zoom"), 1, 400, 300), 801, 601, ReadingMode{});
        QTest::keyClick(f.view, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(f.view->Zoom(), 1250);
        QCOMPARE(f.view->DocumentSize(), QSize(500, 375));
        Wheel(f.view->viewport(), 120, Qt::ControlModifier);
        QCOMPARE(f.view->Zoom(), 1500);
        Wheel(f.view->viewport(), -60, Qt::ControlModifier);  // half a notch does nothing yet
        QCOMPARE(f.view->Zoom(), 1500);
        Wheel(f.view->viewport(), -60, Qt::ControlModifier);
        QCOMPARE(f.view->Zoom(), 1250);
        QTest::keyClick(f.view, Qt::Key_Minus, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.view->Zoom(), 1000);
        QTest::keyClick(f.view, Qt::Key_Minus, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.view->Zoom(), 750);
        QCOMPARE(f.view->DocumentSize(), QSize(300, 225));
        QVERIFY(!f.view->ZoomToWindow());
        QTest::keyClick(f.view, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(f.view->ZoomToWindow());
        QCOMPARE(f.view->Zoom(), 0);
        QCOMPARE(f.view->DocumentSize(), QSize(400, 300));  // never enlarged
    }

    // At the bottom a wheel turn goes forward, at the top back (to the
    // previous page's bottom); elsewhere, and with the option off, it scrolls.
    void WheelTurnsPages()
    {
        ReadingMode mode;
        mode.wheelTurns = true;
        Fixture f(Book(QStringLiteral("wheel"), 3, 300, 2000), 400, 300, mode);
        QWidget* vp = f.view->viewport();
        Wheel(vp, -120);
        QCOMPARE(f.Current(), 1);
        QVERIFY(f.view->ScrollPosition().y() > 0);
        f.view->ScrollTo(QPoint(0, f.view->verticalScrollBar()->maximum()));
        Wheel(vp, -120);
        QCOMPARE(f.Current(), 2);
        QCOMPARE(f.view->ScrollPosition().y(), 0);
        Wheel(vp, 120);
        QCOMPARE(f.Current(), 1);
        QCOMPARE(f.view->ScrollPosition().y(), f.view->verticalScrollBar()->maximum());

        Fixture off(Book(QStringLiteral("nowheel"), 3, 300, 2000), 400, 300, ReadingMode{});
        off.view->ScrollTo(QPoint(0, off.view->verticalScrollBar()->maximum()));
        Wheel(off.view->viewport(), -120);
        Wheel(off.view->viewport(), -120);
        QCOMPARE(off.Current(), 1);
    }

    void GoToPage()
    {
        Fixture f(Book(QStringLiteral("goto"), 9, 100, 140), 800, 600, TwoPage());
        f.view->GoToPage(5);
        QCOMPARE(f.view->ShownSpread(), (Spread{4, 5}));
        f.view->GoToPage(0);
        f.view->GoToPage(10);
        QCOMPARE(f.view->ShownSpread(), (Spread{4, 5}));
        AnswerPageDialog(9);
        f.view->OnGoToPage();
        QCOMPARE(f.view->ShownSpread(), (Spread{8, 9}));
        QCOMPARE(f.Current(), 9);  // the page asked for stays current
    }

    // In the main window: Ctrl+G and the "n/N" pane ask for the page; the
    // commands act on the active window, and a new window takes the modes
    // last used; Ctrl+- keeps its accelerator.
    void InTheMainWindow()
    {
        CMainFrame* frame = StartMainFrame(QSize(1000, 700));
        QVERIFY(frame);
        const QString first = Book(QStringLiteral("frame"), 6, 100, 140);
        CTintoraProView* a = TheApp().OpenDocumentFile(first);
        QVERIFY(a);
        QTRY_COMPARE(frame->ActiveView(), a);
        QCOMPARE(a->Mode(), ReadingMode{});

        frame->RunCommand(ID_TWO_PAGE);
        QVERIFY(a->Mode().twoPage);
        QVERIFY(frame->Action(ID_TWO_PAGE)->isChecked());
        frame->RunCommand(ID_READ_RIGHT_TO_LEFT);
        QVERIFY(a->Mode().rightToLeft);

        AnswerPageDialog(3);
        frame->Action(ID_GO_TO_PAGE)->trigger();
        QCOMPARE(a->ShownSpread(), (Spread{2, 3}));
        QCOMPARE(frame->StatusText(kPaneFolderPosition), QStringLiteral("2-3/6"));

        QLabel* pane = nullptr;
        for (QLabel* label : frame->statusBar()->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("2-3/6"))
                pane = label;
        QVERIFY(pane);
        AnswerPageDialog(6);
        QTest::mouseClick(pane, Qt::LeftButton);
        QTRY_COMPARE(a->ShownSpread(), (Spread{6, 6}));

        // A new window takes the last used modes; changing them there
        // leaves the first window as it is.
        CTintoraProView* b = TheApp().NewWindow(a->GetDocument());
        QVERIFY(b);
        QTRY_COMPARE(frame->ActiveView(), b);
        QCOMPARE(b->Mode(), a->Mode());
        frame->RunCommand(ID_TWO_PAGE);
        QVERIFY(!b->Mode().twoPage);
        QVERIFY(a->Mode().twoPage);
        QVERIFY(!LoadReadingMode().twoPage);

        QVERIFY(frame->Action(ID_FIT_TO_WINDOW)->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Minus)));
        for (const QKeySequence& key : frame->Action(ID_ZOOM_OUT)->shortcuts())
            QVERIFY(!frame->Action(ID_FIT_TO_WINDOW)->shortcuts().contains(key));
        QVERIFY(frame->Action(ID_ZOOM_OUT)->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Minus)));

        frame->RunCommand(ID_CLOSE_ALL);
        TheApp().ExitInstance();
    }
};

QTEST_MAIN(ReadingModeTest)
#include "reading_mode_test.moc"
