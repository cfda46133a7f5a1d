// The thumbnails panel: off until the reader turns it on (remembered), it
// lists the active window's folder or archive in order, marks the window's
// page and keeps it in sight as pages turn, shows a page on a click, follows
// the active window, and shows a crossed card for a page it cannot read.

#include <QAction>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>

#include "app/common/app_settings.h"
#include "app/frame/thumbnail_panel.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "app_fixtures.h"
#include "archive_maker.h"
#include "params/param_block.h"
#include "viewer/dir_manager.h"

using namespace tintora;
using namespace tintora::test;

namespace {

QAction* ViewMenuItem(CMainFrame* frame, const QString& text)
{
    for (QAction* top : frame->menuBar()->actions())
        if (top->text() == QStringLiteral("查看(&V)") && top->menu())
            for (QAction* item : top->menu()->actions())
                if (item->text() == text)
                    return item;
    return nullptr;
}

// The width of the thumbnail of `row`, 0 while it has none.
int ThumbnailWidth(ThumbnailModel* model, int row)
{
    if (model->StateOf(row) != ThumbnailModel::Made)
        return 0;
    return model->data(model->index(row), Qt::DecorationRole).value<QPixmap>().width();
}

}  // namespace

class ThumbnailPanelTest : public QObject {
    Q_OBJECT

    CMainFrame* frame = nullptr;
    ThumbnailPanel* panel = nullptr;
    QTemporaryDir dir;
    QString folderA, folderB;

    QString PathOf(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // `count` pages p01.png ... of widths 21, 22, ... in a new folder.
    QString WriteFolder(const QString& name, int count)
    {
        QDir(dir.path()).mkdir(name);
        const QString folder = PathOf(name);
        for (int i = 1; i <= count; ++i)
            WritePage(folder, QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), Gradient(20 + i, 40));
        return folder;
    }

    int CurrentRow() const { return panel->List()->currentIndex().row(); }

    bool CurrentRowInSight() const
    {
        const QRect rect = panel->List()->visualRect(panel->List()->currentIndex());
        return !rect.isEmpty() && panel->List()->viewport()->rect().contains(rect);
    }

    void TurnOn(bool on)
    {
        if (frame->ThumbnailsAction()->isChecked() != on)
            frame->ThumbnailsAction()->trigger();
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        folderA = WriteFolder(QStringLiteral("a"), 40);
        folderB = WriteFolder(QStringLiteral("b"), 3);
        CDirManager::SaveSortSettings(kSortByName, kSortAscending);
        frame = StartMainFrame({900, 600});
        QVERIFY(frame);
        panel = frame->Thumbnails();
        QVERIFY(panel);
    }
    void cleanupTestCase() { TheApp().ExitInstance(); }

    void init() { CurrentParams.Reset(); }

    void cleanup()
    {
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        TurnOn(false);
    }

    // Off by default: hidden, and nothing is listed or made for an open page.
    // The 查看 item switches it and the choice is remembered; the panel's own
    // close button turns the item off.
    void offByDefaultAndRemembered()
    {
        QAction* item = ViewMenuItem(frame, QStringLiteral("缩略图"));
        QVERIFY(item);
        QCOMPARE(item, frame->ThumbnailsAction());
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isChecked());
        QVERIFY(!panel->isVisible());
        QVERIFY(TheApp().OpenDocumentFile(QDir(folderA).filePath(QStringLiteral("p01.png"))));
        QCoreApplication::processEvents();
        QCOMPARE(panel->Model()->rowCount(), 0);

        item->trigger();
        QVERIFY(panel->isVisible());
        QCOMPARE(AppSettings().value(QStringLiteral("Setting/ThumbnailPanel")).toBool(), true);
        QCOMPARE(panel->Model()->rowCount(), 40);

        // Full screen shows the page alone; the panel comes back after it.
        frame->ToggleFullScreen();
        QVERIFY(!panel->isVisible());
        QVERIFY(item->isChecked());
        frame->ToggleFullScreen();
        QVERIFY(panel->isVisible());

        panel->close();
        QVERIFY(!item->isChecked());
        QVERIFY(!panel->isVisible());
        QCOMPARE(AppSettings().value(QStringLiteral("Setting/ThumbnailPanel")).toBool(), false);
    }

    // The rows are the window's folder list in order, each with its page's
    // thumbnail; the window's page is the marked row, in sight, and follows
    // the turns.
    void listsThePagesAndFollowsTheCurrentOne()
    {
        TurnOn(true);
        CTintoraProView* view = TheApp().OpenDocumentFile(QDir(folderA).filePath(QStringLiteral("p03.png")));
        QVERIFY(view);
        QCoreApplication::processEvents();
        ThumbnailModel* model = panel->Model();
        CDirManager& folder = view->GetDocument()->Folder();
        QCOMPARE(model->rowCount(), 40);
        for (int row = 0; row < 40; ++row)
            QCOMPARE(model->Pages()[row], QString::fromUtf8(folder.GetFilePath(uint32_t(row + 1))));
        QCOMPARE(CurrentRow(), 2);
        QVERIFY(panel->List()->selectionModel()->isSelected(panel->List()->currentIndex()));
        QTRY_COMPARE(ThumbnailWidth(model, 0), 21);
        QTRY_COMPARE(ThumbnailWidth(model, 2), 23);

        view->OnNextPage();
        QCoreApplication::processEvents();
        QCOMPARE(CurrentRow(), 3);
        // A page far down the list is brought into sight, and its thumbnail made.
        view->GoToPage(38);
        QCoreApplication::processEvents();
        QCOMPARE(CurrentRow(), 37);
        QVERIFY(CurrentRowInSight());
        QTRY_COMPARE(ThumbnailWidth(model, 37), 58);
        view->OnFirstPage();
        QCoreApplication::processEvents();
        QCOMPARE(CurrentRow(), 0);
        QVERIFY(CurrentRowInSight());
    }

    // Only the rows on screen and a screen beside them are asked for.
    void asksOnlyForTheRowsInSight()
    {
        TurnOn(true);
        QVERIFY(TheApp().OpenDocumentFile(QDir(folderA).filePath(QStringLiteral("p01.png"))));
        QCoreApplication::processEvents();
        QTRY_VERIFY(!panel->Asked().isEmpty() || panel->Model()->StateOf(0) == ThumbnailModel::Made);
        QListView* list = panel->List();
        int lastInSight = -1;
        for (int row = 0; row < 40; ++row)
            if (list->visualRect(panel->Model()->index(row)).intersects(list->viewport()->rect()))
                lastInSight = row;
        QVERIFY(lastInSight > 0);
        QVERIFY(lastInSight < 20);
        for (const int row : panel->Asked())
            QVERIFY2(row <= 2 * (lastInSight + 1), qPrintable(QString::number(row)));
        QVERIFY(panel->Model()->StateOf(39) == ThumbnailModel::Waiting);

        // Scrolled to the end, the rows at the top are no longer asked for.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QTRY_VERIFY(panel->Asked().contains(39) || panel->Model()->StateOf(39) == ThumbnailModel::Made);
        for (const int row : panel->Asked())
            QVERIFY2(row >= 39 - 2 * (lastInSight + 1), qPrintable(QString::number(row)));
        QTRY_COMPARE(panel->Model()->StateOf(39), ThumbnailModel::Made);
    }

    // A click shows that page in the active window.
    void aClickShowsThePage()
    {
        TurnOn(true);
        CTintoraProView* view = TheApp().OpenDocumentFile(QDir(folderA).filePath(QStringLiteral("p01.png")));
        QVERIFY(view);
        QCoreApplication::processEvents();
        QListView* list = panel->List();
        const QRect rect = list->visualRect(panel->Model()->index(4));
        QVERIFY(!rect.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QCoreApplication::processEvents();
        QCOMPARE(view->GetDocument()->PathName(), QDir(folderA).filePath(QStringLiteral("p05.png")));
        QCOMPARE(view->SourcePage()->Width(), 25);
        QCOMPARE(CurrentRow(), 4);
    }

    // Each window has its own list; activating one shows its folder.
    void followsTheActiveWindow()
    {
        TurnOn(true);
        CTintoraProView* first = TheApp().OpenDocumentFile(QDir(folderA).filePath(QStringLiteral("p07.png")));
        CTintoraProView* second = TheApp().OpenDocumentFile(QDir(folderB).filePath(QStringLiteral("p02.png")));
        QVERIFY(first && second);
        QCoreApplication::processEvents();
        QCOMPARE(panel->View(), second);
        QCOMPARE(panel->Model()->rowCount(), 3);
        QCOMPARE(CurrentRow(), 1);

        frame->ClientArea()->setActiveSubWindow(SubWindowOf(first));
        QCoreApplication::processEvents();
        QCOMPARE(panel->View(), first);
        QCOMPARE(panel->Model()->rowCount(), 40);
        QCOMPARE(CurrentRow(), 6);

        // The last window closed empties the list.
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_COMPARE(panel->Model()->rowCount(), 0);
    }

    // An archive's pages in the archive's order; a page that cannot be read
    // gets the crossed card and is not asked for again.
    void listsAnArchiveAndMarksAnUnreadablePage()
    {
        auto png = [&](int width) {
            const QByteArray bytes = ReadAll(WritePage(dir.path(), QStringLiteral("enc.png"), Gradient(width, 30)));
            return Bytes(bytes.begin(), bytes.end());
        };
        const QString book = PathOf(QStringLiteral("vol01.cbz"));
        WriteBytes(book.toStdString(), MakeArchive("zip", {{"ch1/p10.png", png(50)},
                                                           {"ch1/p9.png", png(49)},
                                                           {"ch1/p11.png", Bytes(64, 'g')},
                                                           {"ch2/p1.png", png(61)}}));
        TurnOn(true);
        CTintoraProView* view = TheApp().OpenDocumentFile(book);
        QVERIFY(view);
        QCoreApplication::processEvents();
        ThumbnailModel* model = panel->Model();
        QCOMPARE(model->Archive(), book);
        const QStringList expected = {book + QStringLiteral("/ch1/p9.png"), book + QStringLiteral("/ch1/p10.png"),
                                      book + QStringLiteral("/ch1/p11.png"), book + QStringLiteral("/ch2/p1.png")};
        QCOMPARE(model->Pages(), expected);
        QTRY_COMPARE(ThumbnailWidth(model, 3), 61);
        QTRY_COMPARE(model->StateOf(2), ThumbnailModel::Unreadable);
        QCOMPARE(ThumbnailWidth(model, 0), 49);
        QCOMPARE(ThumbnailWidth(model, 1), 50);
        const QPixmap card = model->data(model->index(2), Qt::DecorationRole).value<QPixmap>();
        QVERIFY(!card.isNull());
        QVERIFY(model->data(model->index(2), Qt::ToolTipRole).toString().contains(QStringLiteral("无法读取此页")));
        // Scrolling and turning do not ask for it again.
        view->OnNextPage();
        panel->List()->verticalScrollBar()->setValue(1);
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QVERIFY(!panel->Asked().contains(2));
    }
};

QTEST_MAIN(ThumbnailPanelTest)
#include "thumbnail_panel_test.moc"
