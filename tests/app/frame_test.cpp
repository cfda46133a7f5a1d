// The program as a reader drives it: opening pages, turning them in every
// order, the single-key tour, the slide show, parameters reaching the right
// windows, saving, dropping, the status bar, menus and tabs.

#include <sys/stat.h>
#include <utime.h>
#include <QAction>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <filesystem>

#include "app/common/app_settings.h"
#include "app/common/commands.h"
#include "app/common/recent_files.h"
#include "app/dialogs/batch_dlg.h"
#include "app/dialogs/curve_dlg.h"
#include "app/dialogs/histogram_dlg.h"
#include "app/dialogs/param_bar.h"
#include "app/frame/main_frame.h"
#include "app/frame/tintora_app.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "app_fixtures.h"
#include "batch/folder_memory.h"
#include "params/param_block.h"
#include "viewer/dir_manager.h"

using namespace tintora;
using namespace tintora::test;

namespace {

// Collects the text of each top-level action of the bar, in bar order. Tests compare the whole
// list, so a menu that appears or disappears with the page windows shows up as a changed list.
QStringList MenuTitles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* a : bar->actions())
        titles << a->text();
    return titles;
}

// The menu of the bar whose title is `title`, or null.
QMenu* BarMenu(QMenuBar* bar, const QString& title)
{
    // The comparison is exact, mnemonic ampersand included, so callers pass the title as the bar
    // shows it. When two actions share a title, the first one wins.
    for (QAction* a : bar->actions())
        if (a->text() == title)
            return a->menu();
    // RecentEntries and several tests dereference the result without a check, so a title that is
    // not on the bar crashes the test run instead of failing one comparison.
    return nullptr;
}

// The menus under the bar; the bar's own overflow menu has no title.
QList<QMenu*> TitledMenus(QMenuBar* bar)
{
    QList<QMenu*> menus;
    // Only direct children of the bar are searched, so submenus of the menus are not counted. A
    // menu made anew and parented to the bar on each page turn would add to this list, and the
    // menu-count check relies on that.
    for (QMenu* m : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        if (!m->title().isEmpty())
            menus << m;
    return menus;
}

// The texts of a menu's items; separators are "-", submenus their title.
QStringList ItemTexts(const QMenu* menu)
{
    QStringList texts;
    // Item order is kept so that whole menus can be compared as lists, including where each
    // separator stands.
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// The recent-file entries of the File menu ("&1 path" ...), in order.
QList<QAction*> RecentEntries(QMenuBar* bar)
{
    QList<QAction*> entries;
    // The pattern needs an ampersand, a single digit and a space at the start of the text.
    // Numbered recent entries match, while other File menu items do not; an entry numbered with
    // two digits would not match.
    static const QRegularExpression entry(QStringLiteral("^&\\d "));
    // The File menu is looked up by its displayed title, and the result is not checked for null.
    for (QAction* a : BarMenu(bar, QStringLiteral("文件(&F)"))->actions())
        if (entry.match(a->text()).hasMatch())
            entries << a;
    return entries;
}

// Keeps only the texts so entry lists compare with QCOMPARE on strings rather than on action
// pointers.
QStringList EntryTexts(const QList<QAction*>& entries)
{
    QStringList texts;
    for (QAction* a : entries)
        texts << a->text();
    return texts;
}

void SetTimes(const QString& path, int secondsAgo)
{
    struct utimbuf t;
    // Access and modification times are set to the same moment, secondsAgo seconds before now. For
    // example, 500 makes b-10.bmp the oldest page of the ordered folder.
    t.actime = t.modtime = time(nullptr) - secondsAgo;
    utime(path.toLocal8Bit().constData(), &t);
}

}  // namespace

// One main frame serves every test slot. initTestCase creates it, cleanup closes the page windows
// after each test, and cleanupTestCase exits the application.
class FrameTest : public QObject {
    Q_OBJECT

    CMainFrame* frame = nullptr;
    // Every folder and file the tests write lives under this directory. QTemporaryDir removes it
    // when the fixture is destroyed.
    QTemporaryDir dir;
    // The two paths seeded as the previous session's recent files. Index 0 is written to disk;
    // index 1 never is.
    QStringList lastSession;

    // Tests identify the page shown by the document's title, which is the file name without
    // folder.
    QString Title(CTintoraProView* view) const { return view->GetDocument()->Title(); }

    // Folder of five small pages whose name, time, length and trailing number
    // orders all differ.
    QString MakeOrderedFolder()
    {
        // Every caller writes into the same "order" folder. Later calls therefore overwrite the
        // five pages and reset their times rather than adding new files.
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("order"));
        QDir().mkpath(folder);
        struct Page {
            const char* name;
            int side;        // bigger side → longer file
            int secondsAgo;  // creation order
        } pages[] = {
            {"b-10.bmp", 30, 500}, {"a-2.bmp", 10, 100}, {"c-1.bmp", 50, 300},
            {"d-33.bmp", 20, 400}, {"e-4.bmp", 40, 200},
        };
        // With sides 10, 20, 30, 40 and 50, the size order is a-2, d-33, b-10, e-4, c-1. The
        // trailing-number order is c-1 (1), a-2 (2), e-4 (4), b-10 (10), d-33 (33). Oldest
        // modification first, the order is b-10 (500 s), d-33, c-1, e-4, a-2.
        for (const Page& p : pages)
            SetTimes(WritePage(folder, QString::fromLatin1(p.name), Gradient(p.side, p.side)), p.secondsAgo);
        return folder;
    }

    QStringList StepThrough(CTintoraProView* view, int steps)
    {
        // The page shown at the start is included, so the result holds steps + 1 titles. A step
        // that cannot move records the same title again.
        QStringList seen{Title(view)};
        for (int i = 0; i < steps; ++i) {
            view->OnNextPage();
            seen << Title(view);
        }
        return seen;
    }

private slots:
    void initTestCase()
    {
        // The recent files a previous session left behind: one page still
        // there, one deleted since.
        lastSession = {WritePage(dir.path(), QStringLiteral("kept.bmp"), Uniform(12, 10, 1, 2, 3)),
                       QDir(dir.path()).filePath(QStringLiteral("deleted.bmp"))};
        // The settings keys are numbered from 1. They are written before StartMainFrame so the
        // frame finds them when it builds its File menu.
        for (int i = 0; i < lastSession.size(); ++i)
            AppSettings().setValue(QStringLiteral("Recent File List/File%1").arg(i + 1), lastSession[i]);
        // Later expectations assume this 1280×800 size, such as which tour pages overflow the
        // window and the size restored after the resize in the tabs test.
        frame = StartMainFrame({1280, 800});
        QVERIFY(frame);
    }

    // Ends the application instance once after the last slot, so the settings and lists it keeps
    // are closed out.
    void cleanupTestCase() { TheApp().ExitInstance(); }

    void init()
    {
        // init runs before each test slot. It resets parameters to their defaults, returns to the
        // shared parameter mode, and restores sort key 0 with direction 0, so one data row's order
        // cannot leak into the next test.
        CurrentParams.Reset();
        ParamsPerWindow = 0;
        CDirManager::SaveSortSettings(0, 0);
    }

    void cleanup()
    {
        // Closing only schedules the page windows for deletion. Sending the deferred deletes and
        // processing events makes them go before the next test counts windows or tabs.
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Runs first: the File menu offers the last session's files at once; one
    // that can no longer be opened leaves the list and the menu.
    void RecentFilesOfTheLastSessionAreOffered()
    {
        // The menu shows paths with native separators, so the expected texts are built the same
        // way.
        const QString kept = QDir::toNativeSeparators(lastSession[0]);
        const QString deleted = QDir::toNativeSeparators(lastSession[1]);
        // Settings order becomes menu order: File1 is "&1", File2 is "&2".
        QCOMPARE(EntryTexts(RecentEntries(frame->menuBar())),
                 (QStringList{QStringLiteral("&1 ") + kept, QStringLiteral("&2 ") + deleted}));
        QVERIFY(!ItemTexts(BarMenu(frame->menuBar(), QStringLiteral("文件(&F)"))).contains(QStringLiteral("最近文件")));
        MessageLog log;
        // Entry 1 is the file never written. Triggering it must raise exactly one message, open no
        // view, and remove that path from the list and the menu, leaving the kept file as "&1".
        RecentEntries(frame->menuBar())[1]->trigger();
        QCOMPARE(log.texts.size(), 1);
        QVERIFY(!frame->ActiveView());
        QCOMPARE(RecentFiles().Files(), QStringList{lastSession[0]});
        QCOMPARE(EntryTexts(RecentEntries(frame->menuBar())), QStringList{QStringLiteral("&1 ") + kept});
        // The entries are looked up again because the menu is rebuilt after the removal.
        RecentEntries(frame->menuBar())[0]->trigger();
        QVERIFY(frame->ActiveView());
        QCOMPARE(Title(frame->ActiveView()), QStringLiteral("kept.bmp"));
        // Opening the kept file adds no message to the one already logged.
        QVERIFY(log.texts.size() == 1);
    }

    // A recent file that fails to open, gone or unreadable, is dropped; the
    // others stay in their order.
    void RecentFileThatFailsIsDropped_data()
    {
        QTest::addColumn<bool>("exists");
        // "deleted" removes the bad file after adding it to the list; "damaged" leaves it on disk,
        // where it cannot be decoded.
        QTest::newRow("deleted") << false;
        QTest::newRow("damaged") << true;
    }
    void RecentFileThatFailsIsDropped()
    {
        QFETCH(bool, exists);
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("recent"));
        QDir().mkpath(folder);
        const QString good = WritePage(folder, QStringLiteral("good.bmp"), Uniform(8, 8, 1, 1, 1));
        const QString bad = QDir(folder).filePath(QStringLiteral("bad.png"));
        // The eight-byte PNG signature followed by text makes a file that looks like PNG but fails
        // to decode.
        QVERIFY(WriteAll(bad, "\x89PNG\r\n\x1a\n broken"));
        RecentFiles().Add(good);
        // The last path added stands first, as the check on entries[0] shows.
        RecentFiles().Add(bad);
        if (!exists)
            QVERIFY(QFile::remove(bad));
        QList<QAction*> entries = RecentEntries(frame->menuBar());
        // At least two entries, because recent files added by earlier tests remain in the list.
        QVERIFY(entries.size() >= 2);
        QCOMPARE(entries[0]->text(), QStringLiteral("&1 ") + QDir::toNativeSeparators(bad));
        MessageLog log;
        entries[0]->trigger();
        QCOMPARE(log.texts.size(), 1);
        // Lets any window a failed open might have queued appear before the count of subwindows.
        QCoreApplication::processEvents();
        QCOMPARE(frame->ClientArea()->subWindowList().size(), 0);
        QVERIFY(!RecentFiles().Files().contains(bad));
        QCOMPARE(RecentFiles().Files().value(0), good);
        entries = RecentEntries(frame->menuBar());
        // The menu must hold exactly one entry per listed file after the removal.
        QCOMPARE(entries.size(), RecentFiles().Files().size());
        QCOMPARE(entries[0]->text(), QStringLiteral("&1 ") + QDir::toNativeSeparators(good));
    }

    void OpeningAPageShowsItAndItsPlace()
    {
        const QString folder = MakeOrderedFolder();
        // Under the name order set by init, c-1.bmp is the third of five pages, hence "3/5". Its
        // 50-pixel side gives "50*50".
        CTintoraProView* view = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("c-1.bmp")));
        QVERIFY(view);
        QCOMPARE(Title(view), QStringLiteral("c-1.bmp"));
        QCOMPARE(frame->StatusText(kPaneFolderPosition), QStringLiteral("3/5"));
        QCOMPARE(frame->StatusText(kPanePageSize), QStringLiteral("50*50"));
        QCOMPARE(frame->WindowTabs()->count(), 1);
        QCOMPARE(frame->WindowTabs()->tabText(0), QStringLiteral("c-1.bmp"));
        // The folder memory keeps the absolute folder path as a std::string.
        QCOMPARE(QString::fromStdString(FolderMemory[0]), QFileInfo(folder).absoluteFilePath());
        // The recent-file list stores the absolute path, newest first.
        QCOMPARE(RecentFiles().Files().value(0),
                 QFileInfo(QDir(folder).filePath(QStringLiteral("c-1.bmp"))).absoluteFilePath());
        // The same file again activates the window that shows it.
        QCOMPARE(TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("c-1.bmp"))), view);
        // Opening the same file again returns the existing view; the subwindow count stays at one.
        QCOMPARE(frame->ClientArea()->subWindowList().size(), 1);
    }

    void RefusedPathsOpenNoWindow()
    {
        MessageLog log;
        // The question mark in the name makes the path refused before any read. The message is the
        // invalid-character text, CRLF, then the path.
        QVERIFY(!TheApp().OpenDocumentFile(QDir(dir.path()).filePath(QStringLiteral("what?.jpg"))));
        const QString broken = QDir(dir.path()).filePath(QStringLiteral("broken.png"));
        QVERIFY(WriteAll(broken, "\x89PNG\r\n\x1a\n broken"));
        // A readable path with undecodable content gives the read-failure message instead.
        QVERIFY(!TheApp().OpenDocumentFile(broken));
        // Messages are logged in the order of the attempts: the refused path first, then the read
        // failure.
        QCOMPARE(log.texts, (QStringList{QStringLiteral("路径含无效字符：\r\n") +
                                             QDir(dir.path()).filePath(QStringLiteral("what?.jpg")),
                                         QStringLiteral("文件读取失败。")}));
        QCoreApplication::processEvents();
        QCOMPARE(frame->ClientArea()->subWindowList().size(), 0);
    }

    void StepsFollowEveryOrder_data()
    {
        QTest::addColumn<int>("key");
        // direction 1 reverses the order of direction 0, as the "desc" rows expect.
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("expected");
        const QStringList byName{"a-2.bmp", "b-10.bmp", "c-1.bmp", "d-33.bmp", "e-4.bmp"};
        const QStringList byTime{"b-10.bmp", "d-33.bmp", "c-1.bmp", "e-4.bmp", "a-2.bmp"};
        const QStringList bySize{"a-2.bmp", "d-33.bmp", "b-10.bmp", "e-4.bmp", "c-1.bmp"};
        const QStringList byNumber{"c-1.bmp", "a-2.bmp", "e-4.bmp", "b-10.bmp", "d-33.bmp"};
        // The parameter is a copy, so reversing it leaves the named lists intact for the other
        // rows.
        auto reversed = [](QStringList l) {
            std::reverse(l.begin(), l.end());
            return l;
        };
        // The rows pair key 0 with name order, key 2 with size order and key 3 with
        // trailing-number order. Key 1 has no row.
        QTest::newRow("name") << 0 << 0 << byName;
        QTest::newRow("name desc") << 0 << 1 << reversed(byName);
        QTest::newRow("size") << 2 << 0 << bySize;
        QTest::newRow("number") << 3 << 0 << byNumber;
        QTest::newRow("number desc") << 3 << 1 << reversed(byNumber);
        // Creation time where the file system keeps it is when the files
        // were written; the modification times set here rule elsewhere.
        Q_UNUSED(byTime);
    }
    void StepsFollowEveryOrder()
    {
        QFETCH(int, key);
        QFETCH(int, direction);
        QFETCH(QStringList, expected);
        // The sort is saved before opening, so the page list built when the folder is read follows
        // it.
        CDirManager::SaveSortSettings(key, direction);
        const QString folder = MakeOrderedFolder();
        // Opening the first page of the expected order puts the window at position "1/5".
        CTintoraProView* view = TheApp().OpenDocumentFile(QDir(folder).filePath(expected.first()));
        QVERIFY(view);
        QCOMPARE(frame->StatusText(kPaneFolderPosition), QStringLiteral("1/5"));
        // Forward to the end; one more step stays on the last page.
        QCOMPARE(StepThrough(view, 5), expected + QStringList{expected.last()});
        QCOMPARE(frame->StatusText(kPaneFolderPosition), QStringLiteral("5/5"));
        view->OnFirstPage();
        QCOMPARE(Title(view), expected.first());
        view->OnPrevPage();  // beeps, stays
        QCOMPARE(Title(view), expected.first());
        // After jumping to the last page, one step back lands on expected[3], the fourth page of
        // the order.
        view->OnLastPage();
        QCOMPARE(Title(view), expected.last());
        view->OnPrevPage();
        QCOMPARE(Title(view), expected[3]);
    }

    void TypedCharactersAndMouseTurnPages()
    {
        const QString folder = MakeOrderedFolder();
        // a-2.bmp is the first page under the name order restored by init.
        CTintoraProView* view = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("a-2.bmp")));
        QVERIFY(view);
        struct Key {
            int key;
            const char* text;
            const char* expected;
        } keys[] = {{Qt::Key_Plus, "+", "b-10.bmp"},
                    {Qt::Key_Period, ".", "c-1.bmp"},
                    {Qt::Key_Comma, ",", "b-10.bmp"},
                    {Qt::Key_Minus, "-", "a-2.bmp"}};
        for (const Key& k : keys) {
            // The event carries both key code and text. Starting at a-2, '+' and '.' step forward
            // and ',' and '-' step back: b-10, c-1, b-10, a-2.
            QKeyEvent e(QEvent::KeyPress, k.key, Qt::NoModifier, QString::fromLatin1(k.text));
            QApplication::sendEvent(view, &e);
            QCOMPARE(Title(view), QString::fromLatin1(k.expected));
        }
        QWidget* vp = view->viewport();
        // A left double click steps forward to b-10. The QTRY form allows the step to land after
        // the event has returned.
        QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTRY_COMPARE(Title(view), QStringLiteral("b-10.bmp"));
        // A left press followed by a right press while the left is still held steps back to a-2.
        QMouseEvent left(QEvent::MouseButtonPress, QPointF(10, 10), vp->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &left);
        QMouseEvent right(QEvent::MouseButtonPress, QPointF(10, 10), vp->mapToGlobal(QPointF(10, 10)), Qt::RightButton,
                          Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &right);
        QTRY_COMPARE(Title(view), QStringLiteral("a-2.bmp"));
        // Enter through the accelerator.
        frame->Action(ID_NEXT_PAGE)->trigger();
        QCOMPARE(Title(view), QStringLiteral("b-10.bmp"));
        // Ctrl with minus (keypad or main keyboard) is the zoom, not a page step.
        frame->activateWindow();
        view->setFocus();
        // Ctrl with keypad minus turns ZoomToWindow on. Ctrl with main-keyboard minus then turns
        // it off again. The page stays b-10.
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
        QVERIFY(view->ZoomToWindow());
        QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(!view->ZoomToWindow());
        QCOMPARE(Title(view), QStringLiteral("b-10.bmp"));
    }

    void SpaceToursTheCornersThenTurns_data()
    {
        QTest::addColumn<QSize>("page");
        QTest::addColumn<int>("corners");
        // In the 1280×800 frame, a 300-wide page overflows only downward (one corner), 2400×3000
        // overflows both ways (three corners), and 200×200 fits (none).
        QTest::newRow("taller") << QSize(300, 3000) << 1;
        QTest::newRow("both") << QSize(2400, 3000) << 3;
        QTest::newRow("fits") << QSize(200, 200) << 0;
    }
    void SpaceToursTheCornersThenTurns()
    {
        QFETCH(QSize, page);
        QFETCH(int, corners);
        // The folder is named after the page width so each row writes its own folder.
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("tour%1").arg(page.width()));
        QDir().mkpath(folder);
        WritePage(folder, QStringLiteral("1.bmp"), Gradient(page.width(), page.height()));
        WritePage(folder, QStringLiteral("2.bmp"), Gradient(page.width(), page.height()));
        CTintoraProView* view = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("1.bmp")));
        QVERIFY(view);
        const QSize c = view->ClientSize();
        // right and bottom are the largest scroll offsets. Each is 0 on a side where the page fits
        // the client area.
        const int right = std::max(page.width() - c.width(), 0), bottom = std::max(page.height() - c.height(), 0);
        // The tour visits bottom-left, top-right, then bottom-right. A page that only overflows
        // downward keeps the first stop.
        QList<QPoint> expected{{0, bottom}, {right, 0}, {right, bottom}};
        if (corners == 1)
            expected = {{0, bottom}};
        if (corners == 0)
            expected = {};
        for (const QPoint& p : expected) {
            view->ScrollTo(QPoint(5, 5));  // where the reader scrolled does not matter
            frame->Action(ID_SINGLE_KEY_BROWSE)->trigger();
            QCOMPARE(view->ScrollPosition(), p);
            QCOMPARE(Title(view), QStringLiteral("1.bmp"));
        }
        // After the corners, one more trigger turns to 2.bmp and shows it from its top-left
        // corner.
        frame->Action(ID_SINGLE_KEY_BROWSE)->trigger();
        QCOMPARE(Title(view), QStringLiteral("2.bmp"));
        QCOMPARE(view->ScrollPosition(), QPoint(0, 0));
        // On the last page Space reloads it and the tour starts over.
        for (int i = 0; i < corners; ++i)
            frame->Action(ID_SINGLE_KEY_BROWSE)->trigger();
        // After touring 2.bmp's corners, a further trigger on the last page reloads it rather than
        // leaving it.
        frame->Action(ID_SINGLE_KEY_BROWSE)->trigger();
        QCOMPARE(Title(view), QStringLiteral("2.bmp"));
        // The expected move count equals the corner count, except for the three-corner page, where
        // it is 7.
        QCOMPARE(view->CornerMoves(), corners == 3 ? 7 : corners);
    }

    void SlideShowEndsOnTheLastPage()
    {
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("show"));
        QDir().mkpath(folder);
        for (int i = 1; i <= 3; ++i)
            WritePage(folder, QStringLiteral("%1.bmp").arg(i), Uniform(20, 20, i, i, i));
        CTintoraProView* view = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("1.bmp")));
        QVERIFY(view);
        // One second becomes a SlideShowInterval of 1000 ms.
        CurrentParams.SetValue(ParamIndex::AutoPlaySeconds, 1);
        frame->Action(ID_AUTO_PLAY)->trigger();
        QVERIFY(view->SlideShowRunning());
        QVERIFY(frame->Action(ID_AUTO_PLAY)->isChecked());
        QCOMPARE(view->SlideShowInterval(), 1000);
        // The 3000 ms timeout covers a one-second interval with room to spare.
        QTRY_COMPARE_WITH_TIMEOUT(Title(view), QStringLiteral("2.bmp"), 3000);
        QVERIFY(view->SlideShowRunning());
        // Reaching the last page ends the show there.
        QTRY_COMPARE_WITH_TIMEOUT(Title(view), QStringLiteral("3.bmp"), 3000);
        // Reaching 3.bmp ends the show, and the action's check mark clears with it.
        QVERIFY(!view->SlideShowRunning());
        QVERIFY(!frame->Action(ID_AUTO_PLAY)->isChecked());
        // Started on the last page: one interval, the page again, the end.
        frame->Action(ID_AUTO_PLAY)->trigger();
        QVERIFY(view->SlideShowRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!view->SlideShowRunning(), 3000);
        QCOMPARE(Title(view), QStringLiteral("3.bmp"));
    }

    void DamagedPageDuringStepsKeepsTheWindow()
    {
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("damaged"));
        QDir().mkpath(folder);
        WritePage(folder, QStringLiteral("1.bmp"), Uniform(20, 20, 1, 2, 3));
        // JPEG start bytes followed by text give a file counted as a page but impossible to
        // decode.
        QVERIFY(WriteAll(QDir(folder).filePath(QStringLiteral("2.jpg")), "\xFF\xD8\xFF damaged"));
        WritePage(folder, QStringLiteral("3.bmp"), Uniform(30, 30, 1, 2, 3));
        CTintoraProView* view = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("1.bmp")));
        QVERIFY(view);
        MessageLog log;
        // Stepping onto it raises one read-failure message. The title becomes 2.jpg with no
        // display page, and the window stays open.
        view->OnNextPage();
        QCOMPARE(log.texts, QStringList{QStringLiteral("文件读取失败。")});
        QCOMPARE(Title(view), QStringLiteral("2.jpg"));
        QVERIFY(!view->DisplayPage());
        QCOMPARE(frame->ClientArea()->subWindowList().size(), 1);
        // The window goes on to the next page after the damaged one.
        view->OnNextPage();
        QCOMPARE(Title(view), QStringLiteral("3.bmp"));
        QCOMPARE(view->DisplayPage()->Width(), 30);
        // Quietly during the single-key browse.
        view->OnFirstPage();
        // From 1.bmp, whose 20×20 page has no corners to visit, the single-key browse moves
        // straight to 2.jpg. The log stays at one message, so this path raises none.
        view->OnSingleKeyBrowse();
        QCOMPARE(Title(view), QStringLiteral("2.jpg"));
        QCOMPARE(log.texts.size(), 1);
    }

    void ParameterChangesReachTheRightWindows()
    {
        const QString folder = MakeOrderedFolder();
        CTintoraProView* a = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("a-2.bmp")));
        // b opens last and is the active window.
        CTintoraProView* b = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("b-10.bmp")));
        QVERIFY(a && b);
        QCOMPARE(frame->ActiveView(), b);
        ParamBar* bar = frame->ParameterBar();
        // Shared: every window.
        const int renderedA = a->RenderedCount(), renderedB = b->RenderedCount();
        // init left the shared mode on, so the change goes to the program-wide set and to every
        // window.
        bar->SetParam(ParamIndex::Brightness, 150);
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Brightness), 150);
        QTRY_COMPARE(a->WorkingParams.GetValue(ParamIndex::Brightness), 150);
        QTRY_COMPARE(b->WorkingParams.GetValue(ParamIndex::Brightness), 150);
        QTRY_VERIFY(a->RenderedCount() > renderedA && b->RenderedCount() > renderedB);
        // Per window: only the active one, which keeps it in its own set too.
        bar->SetPerWindow(true);
        // The short wait lets the switch to per-window mode take effect before the next change.
        QTest::qWait(10);
        bar->SetParam(ParamIndex::Contrast, 60);
        QTRY_COMPARE(b->WorkingParams.GetValue(ParamIndex::Contrast), 60);
        QCOMPARE(b->WindowParams.GetValue(ParamIndex::Contrast), 60);
        // The 150 ms wait gives a the chance to wrongly pick up the change. Its contrast must stay
        // at the default 100.
        QTest::qWait(150);
        QCOMPARE(a->WorkingParams.GetValue(ParamIndex::Contrast), 100);
        // Activating the other window shows its set.
        frame->ClientArea()->setActiveSubWindow(SubWindowOf(a));
        QCOMPARE(frame->ActiveView(), a);
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Contrast), 100);
        frame->ClientArea()->setActiveSubWindow(SubWindowOf(b));
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Contrast), 60);
        // Back to shared: the other windows take the program-wide set.
        bar->SetPerWindow(false);
        QTRY_COMPARE(a->WorkingParams.GetValue(ParamIndex::Contrast), 60);
    }

    void SavingFollowsTheColourMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("greySource");
        QTest::addColumn<int>("bits");  // bits per pixel read back from the BMP header; 0: nothing written
        // The rows pair modes with bit depths: 0 gives 24, 1 gives 8, 3 gives 8, 4 gives 4 and 7
        // gives 1. Mode 2 follows the source, 24 for colour and 8 for grey.
        QTest::newRow("colour") << 0 << "out0.bmp" << false << 24;
        QTest::newRow("grey") << 1 << "out1.bmp" << false << 8;
        QTest::newRow("as source, colour") << 2 << "out2c.bmp" << false << 24;
        QTest::newRow("as source, grey") << 2 << "out2g.bmp" << true << 8;
        QTest::newRow("256 colours") << 3 << "out3.bmp" << false << 8;
        QTest::newRow("16 greys") << 4 << "out4.bmp" << false << 4;
        QTest::newRow("black and white") << 7 << "out7.bmp" << false << 1;
        // Mode 3 into a JPEG name is refused, and nothing is written.
        QTest::newRow("reduced as jpeg") << 3 << "out3.jpg" << false << 0;
    }
    void SavingFollowsTheColourMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(bool, greySource);
        QFETCH(int, bits);
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("save"));
        QDir().mkpath(folder);
        const QString source = greySource
                                   ? WritePage(folder, QStringLiteral("grey.jpg"), Uniform(40, 30, 90, 90, 90), 1)
                                   : WritePage(folder, QStringLiteral("colour.bmp"), Gradient(40, 30));
        CTintoraProView* view = TheApp().OpenDocumentFile(source);
        QVERIFY(view);
        // The grey JPEG source reads back as grey (1) and the bitmap source as colour (0).
        QCOMPARE(view->GetDocument()->GreySource(), greySource ? 1 : 0);
        // The mode is set on this view's working parameters, which SavePage then follows.
        view->WorkingParams.SetValue(ParamIndex::GreyScale, mode);
        MessageLog log;
        const QString out = QDir(folder).filePath(name);
        // SavePage returns 1 on success and 0 on refusal, as the two branches check.
        const int ok = view->GetDocument()->SavePage(out);
        if (!bits) {
            QCOMPARE(ok, 0);
            QCOMPARE(log.texts,
                     QStringList{QStringLiteral("抱歉，减色后的图像只能保存为PNG、BMP或TIFF格式，请重新选择。")});
            QVERIFY(!QFileInfo::exists(out));
            return;
        }
        QCOMPARE(ok, 1);
        QVERIFY(log.texts.isEmpty());
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Byte 28 of a BMP file is the low byte of the bits-per-pixel field: 14 bytes of file
        // header plus offset 14 in the info header. Reading 30 bytes covers both bytes of that
        // field.
        const QByteArray header = f.read(30);
        QCOMPARE(int(uint8_t(header[28])), bits);
    }

    void SavingWritesTheFullPageWithClampedDpi()
    {
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("dpi"));
        QDir().mkpath(folder);
        CTintoraProView* view =
            TheApp().OpenDocumentFile(WritePage(folder, QStringLiteral("big.bmp"), Gradient(3000, 2000)));
        QVERIFY(view);
        view->OnFitToWindow();
        QVERIFY(view->DocumentSize().width() < 3000);
        struct Case {
            int dpi;
            int expected;
        } cases[] = {{50, 96}, {1500, 1000}, {300, 300}};
        for (const Case& c : cases) {
            view->WorkingParams.SetValue(ParamIndex::DPI, c.dpi);
            const QString out = QDir(folder).filePath(QStringLiteral("dpi%1.bmp").arg(c.dpi));
            QCOMPARE(view->GetDocument()->SavePage(out), 1);
            QFile f(out);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // 54 bytes hold the 14-byte file header and the 40-byte info header.
            const QByteArray h = f.read(54);
            auto le32 = [&h](int at) { return qFromLittleEndian<qint32>(h.constData() + at); };
            QCOMPARE(le32(18), 3000);  // the full page, not the fitted one
            // Offset 38 is the horizontal resolution in pixels per metre. Multiplying by 0.0254
            // gives dots per inch, for example 11811 × 0.0254 ≈ 300.
            QCOMPARE(qRound(le32(38) * 0.0254), c.expected);
        }
    }

    void SaveAsksBeforeWritingAJpegBesideAGif()
    {
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("gif"));
        QDir().mkpath(folder);
        // A GIF made by hand: 1×1, one white entry.
        const QString gif = QDir(folder).filePath(QStringLiteral("page.gif"));
        QVERIFY(WriteAll(
            gif, QByteArray::fromHex("47494638396101000100800000ffffff0000002c00000000010001000002024401003b")));
        CTintoraProView* view = TheApp().OpenDocumentFile(gif);
        QVERIFY(view);
        // The log answers No to the question, so this first save writes nothing.
        MessageLog log(QMessageBox::No);
        view->GetDocument()->OnFileSave();
        QCOMPARE(log.texts, QStringList{QStringLiteral("图像文件只能保存为Jpeg格式，要继续吗？")});
        QVERIFY(!QFileInfo::exists(gif + QStringLiteral(".jpg")));
        log.SetAnswer(QMessageBox::Yes);
        view->GetDocument()->OnFileSave();
        // The JPEG is written beside the GIF under the GIF's full name with ".jpg" appended.
        QVERIFY(QFileInfo::exists(gif + QStringLiteral(".jpg")));
        QCOMPARE(view->GetDocument()->PathName(), gif);  // saving never renames the document
    }

    void DroppingOpensTheFirstImage()
    {
        const QString root = QDir(dir.path()).filePath(QStringLiteral("drop"));
        // The root holds a text file and a subfolder with two bitmaps. Dropping the root opens a
        // page whose folder lists 2 entries, so the text file is not counted.
        QDir().mkpath(root + QStringLiteral("/inner"));
        QFile(root + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly);
        WritePage(root + QStringLiteral("/inner"), QStringLiteral("z.bmp"), Uniform(8, 8, 1, 1, 1));
        WritePage(root + QStringLiteral("/inner"), QStringLiteral("y.bmp"), Uniform(8, 8, 1, 1, 1));
        frame->OpenDropped(root);
        CTintoraProView* view = frame->ActiveView();
        QVERIFY(view);
        QCOMPARE(view->GetDocument()->Folder().GetCount(), 2u);
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::processEvents();
        const QString empty = QDir(dir.path()).filePath(QStringLiteral("nothing"));
        QDir().mkpath(empty);
        // A folder holding no pages opens no window.
        frame->OpenDropped(empty);
        QVERIFY(!frame->ActiveView());
    }

    void ClosingTheLastWindowEmptiesThePanes()
    {
        const QString folder = MakeOrderedFolder();
        CTintoraProView* view = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("e-4.bmp")));
        QVERIFY(view);
        // The histogram command toggles. It shows the panel here and hides it at the second call
        // below.
        frame->RunCommand(ID_VIEW_HISTOGRAM);
        QVERIFY(frame->Histogram()->isVisible());
        QVERIFY(frame->Histogram()->LargestCount() > 0);
        QCOMPARE(frame->WindowTabs()->count(), 1);
        frame->RunCommand(ID_CLOSE_ALL);
        // The panes clear once the windows have closed. QTRY waits for the close to finish.
        QTRY_COMPARE(frame->StatusText(kPaneFolderPosition), QString());
        QCOMPARE(frame->StatusText(kPanePageSize), QString());
        // After the last window closes, the histogram holds no counts.
        QCOMPARE(frame->Histogram()->LargestCount(), 0u);
        QCOMPARE(frame->WindowTabs()->count(), 0);
        frame->RunCommand(ID_VIEW_HISTOGRAM);
        QVERIFY(!frame->Histogram()->isVisible());
    }

    void MenusTabsAndPanesFollowTheWindows()
    {
        // With no page window the bar holds three menus. Opening a page inserts a fourth, between
        // the second and the last.
        QCOMPARE(MenuTitles(frame->menuBar()),
                 (QStringList{QStringLiteral("文件(&F)"), QStringLiteral("查看(&V)"), QStringLiteral("帮助(&H)")}));
        const QString folder = MakeOrderedFolder();
        CTintoraProView* a = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("a-2.bmp")));
        QVERIFY(a);
        QCOMPARE(MenuTitles(frame->menuBar()), (QStringList{QStringLiteral("文件(&F)"), QStringLiteral("查看(&V)"),
                                                            QStringLiteral("窗口(&W)"), QStringLiteral("帮助(&H)")}));
        // NewWindow makes a second view of the same document. Its tab, index 1, becomes current.
        CTintoraProView* second = TheApp().NewWindow(a->GetDocument());
        QVERIFY(second);
        QCOMPARE(frame->WindowTabs()->count(), 2);
        QCOMPARE(frame->WindowTabs()->currentIndex(), 1);
        // Turning the page in one window turns it in both, each keeps its zoom.
        second->OnNextPage();
        QCOMPARE(frame->WindowTabs()->tabText(0), QStringLiteral("b-10.bmp"));
        QCOMPARE(a->SourcePage()->Width(), 30);
        // Emitting the tab bar's click signal for tab 0 activates a.
        frame->WindowTabs()->tabBarClicked(0);
        QCOMPARE(frame->ActiveView(), a);
        frame->resize(1000, 700);
        // At a frame width of 1000 the tab bar is 600 wide. The frame is then restored to 1280×800
        // for later tests.
        QCOMPARE(frame->WindowTabs()->width(), 600);
        frame->resize(1280, 800);
        // Full screen on and off.
        frame->RunCommand(ID_FULL_SCREEN);
        QVERIFY(frame->FullScreen());
        // Full screen hides the status bar, and leaving it shows the bar again.
        QVERIFY(!frame->statusBar()->isVisible());
        frame->RunCommand(ID_FULL_SCREEN);
        QVERIFY(!frame->FullScreen());
        QVERIFY(frame->statusBar()->isVisible());
        QVERIFY(frame->Action(ID_FULL_SCREEN)->shortcuts().contains(QKeySequence(Qt::Key_Escape)));

        // Opening pages and turning them leaves the menus as they were: none
        // piles up under the bar, however often it happens.
        const QList<QMenu*> menus = TitledMenus(frame->menuBar());
        // Twenty rounds of page turns and reopenings, alternating a-2 and c-1, must leave the same
        // four menu objects. Deferred deletions are flushed before the pointer lists are compared.
        QCOMPARE(menus.size(), 4);
        for (int i = 0; i < 20; ++i) {
            a->OnNextPage();
            TheApp().OpenDocumentFile(
                QDir(folder).filePath(i % 2 ? QStringLiteral("a-2.bmp") : QStringLiteral("c-1.bmp")));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(TitledMenus(frame->menuBar()), menus);
    }

    // A menu the reader opened stays open, and stays the same menu, while a
    // slide show turns pages, windows open and close, and the document-only
    // items come and go in it.
    void OpenMenuStaysOpenWhilePagesTurn()
    {
        const QString folder = MakeOrderedFolder();
        CTintoraProView* view = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("a-2.bmp")));
        QVERIFY(view);
        QMenuBar* bar = frame->menuBar();
        // QPointer turns null if the menu is deleted, so a menu replaced behind the reader's back
        // is detected.
        QPointer<QMenu> viewMenu = BarMenu(bar, QStringLiteral("查看(&V)"));
        QPointer<QMenu> fileMenu = BarMenu(bar, QStringLiteral("文件(&F)"));
        QVERIFY(viewMenu && fileMenu);
        const QStringList withDocument = ItemTexts(viewMenu);
        QVERIFY(withDocument.contains(QStringLiteral("页面浏览")));
        QVERIFY(withDocument.contains(MenuText(ID_AUTO_PLAY)));
        // popup returns at once, unlike exec, so the test carries on while the menu is shown.
        viewMenu->popup(frame->mapToGlobal(QPoint(40, 40)));
        QTRY_VERIFY(viewMenu->isVisible());
        // Deferred deletions and pending events are flushed first. The menu must then be alive,
        // visible, and still the one the bar returns for its title, as must the File menu.
        auto stillOpen = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            return viewMenu && viewMenu->isVisible() && BarMenu(bar, QStringLiteral("查看(&V)")) == viewMenu &&
                   BarMenu(bar, QStringLiteral("文件(&F)")) == fileMenu;
        };
        // Each page read changes the recent files.
        for (int i = 0; i < 3; ++i) {
            // Three steps from a-2 under name order reach d-33. Each step checks the menus
            // survived.
            view->OnNextPage();
            QVERIFY2(stillOpen(), qPrintable(Title(view)));
        }
        // The page just read stands first in the recent entries.
        QCOMPARE(EntryTexts(RecentEntries(bar)).value(0),
                 QStringLiteral("&1 ") +
                     QDir::toNativeSeparators(QFileInfo(view->GetDocument()->PathName()).absoluteFilePath()));
        // The menu stays usable: stopping a show from it.
        CurrentParams.SetValue(ParamIndex::AutoPlaySeconds, 1);
        // With a one-second interval, the trigger starts the show. Jumping to the first page keeps
        // it running, and a second trigger stops it.
        frame->Action(ID_AUTO_PLAY)->trigger();
        QVERIFY(view->SlideShowRunning());
        view->OnFirstPage();
        QVERIFY(stillOpen());
        QVERIFY(view->SlideShowRunning());
        frame->Action(ID_AUTO_PLAY)->trigger();
        QVERIFY(!view->SlideShowRunning());
        // A second window, then none: the same menus, items changed in place.
        QVERIFY(TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("e-4.bmp"))));
        QVERIFY(stillOpen());
        // Closing every window removes the document-only items in place. The open View menu keeps
        // only the items listed next, and the bar loses the window-dependent menu.
        frame->RunCommand(ID_CLOSE_ALL);
        QTRY_COMPARE(frame->ClientArea()->subWindowList().size(), 0);
        QVERIFY(stillOpen());
        QCOMPARE(ItemTexts(viewMenu),
                 (QStringList{MenuText(ID_VIEW_TOOLBAR), MenuText(ID_VIEW_STATUS_BAR), MenuText(ID_CUSTOMIZE_TOOLBAR),
                              QStringLiteral("-"), MenuText(ID_VIEW_PARAMBAR), MenuText(ID_VIEW_HISTOGRAM),
                              QStringLiteral("缩略图"), MenuText(ID_SHOW_ORDER), QStringLiteral("-"),
                              MenuText(ID_FULL_SCREEN), QStringLiteral("-"), QStringLiteral("语言 / Language")}));
        QCOMPARE(MenuTitles(bar),
                 (QStringList{QStringLiteral("文件(&F)"), QStringLiteral("查看(&V)"), QStringLiteral("帮助(&H)")}));
        QVERIFY(TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("a-2.bmp"))));
        QVERIFY(stillOpen());
        // Reopening a page restores exactly the item list the menu had with a document.
        QCOMPARE(ItemTexts(viewMenu), withDocument);
        viewMenu->hide();
    }

    // The check marks of "参数栏" and "直方图" follow the windows, also when a
    // window is closed with its own close button.
    void FloatingWindowMarksFollowTheWindows_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("参数栏") << int(ID_VIEW_PARAMBAR);
        QTest::newRow("直方图") << int(ID_VIEW_HISTOGRAM);
    }
    void FloatingWindowMarksFollowTheWindows()
    {
        QFETCH(int, command);
        // The command decides which floating window is checked: the parameter bar or the
        // histogram.
        QWidget* window = command == ID_VIEW_PARAMBAR ? static_cast<QWidget*>(frame->ParameterBar())
                                                      : static_cast<QWidget*>(frame->Histogram());
        QAction* action = frame->Action(command);
        // Earlier tests may have left the window shown, so it is hidden first to start from a
        // known state.
        if (window->isVisible())
            frame->RunCommand(command);
        QVERIFY(!window->isVisible());
        QVERIFY(!action->isChecked());
        frame->RunCommand(command);
        QVERIFY(window->isVisible());
        QVERIFY(action->isChecked());
        // close returns true when the window accepted being closed. Its menu mark must clear as
        // well.
        QVERIFY(window->close());  // its own close button
        QVERIFY(!window->isVisible());
        QVERIFY(!action->isChecked());
        // The menu item shows it again.
        frame->RunCommand(command);
        QVERIFY(window->isVisible());
        QVERIFY(action->isChecked());
        // Hiding the window directly also clears the mark.
        window->hide();
        QVERIFY(!action->isChecked());
    }

    // Full screen: the bars of the page windows leave the screen (the whole
    // screen shows the page, scrolling goes on by keys and dragging) and
    // come back afterwards; a window opened meanwhile follows.
    void FullScreenTakesTheScrollBarsOffTheScreen()
    {
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("fullscreen"));
        QDir().mkpath(folder);
        // A 3000×2500 page overflows the window both ways, so both scroll bars show.
        const QString big = WritePage(folder, QStringLiteral("big.bmp"), Gradient(3000, 2500));
        CTintoraProView* view = TheApp().OpenDocumentFile(big);
        QVERIFY(view);
        QTRY_VERIFY(view->verticalScrollBar()->isVisible() && view->horizontalScrollBar()->isVisible());
        frame->RunCommand(ID_FULL_SCREEN);
        QVERIFY(frame->FullScreen());
        QTRY_VERIFY(!view->verticalScrollBar()->isVisible() && !view->horizontalScrollBar()->isVisible());
        // Without scroll bars the client area is the whole view.
        QTRY_COMPARE(view->ClientSize(), view->size());
        // The oversized step is clamped to the largest scroll position, page size minus client
        // size in each direction.
        QVERIFY(view->ScrollByStep(100000, 100000));
        QCOMPARE(view->ScrollPosition(), QPoint(3000 - view->ClientSize().width(), 2500 - view->ClientSize().height()));
        const QString other = WritePage(folder, QStringLiteral("other.bmp"), Gradient(2800, 2400));
        CTintoraProView* second = TheApp().OpenDocumentFile(other);
        QVERIFY(second);
        // A window opened while in full screen starts without scroll bars.
        QTRY_COMPARE(second->ClientSize(), second->size());
        QVERIFY(!second->verticalScrollBar()->isVisible());
        frame->RunCommand(ID_FULL_SCREEN);
        QVERIFY(!frame->FullScreen());
        QTRY_VERIFY(second->verticalScrollBar()->isVisible() && second->horizontalScrollBar()->isVisible());
        QTRY_VERIFY(view->verticalScrollBar()->isVisible() && view->horizontalScrollBar()->isVisible());
        QVERIFY(view->ClientSize().width() < view->size().width());
    }

    // The main window follows what the page windows, their documents and the
    // dialogs it opens announce, whoever made them change: the status panes,
    // the check marks, the histogram (the active or only window), and the
    // parameter bar.
    void FollowsWhatTheWindowsAnnounce()
    {
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("announce"));
        QDir().mkpath(folder);
        WritePage(folder, QStringLiteral("1.bmp"), Uniform(20, 20, 1, 2, 3));
        WritePage(folder, QStringLiteral("2.bmp"), Uniform(1600, 1200, 4, 5, 6));
        CTintoraProView* view = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("1.bmp")));
        QVERIFY(view);
        frame->RunCommand(ID_VIEW_HISTOGRAM);
        // A uniform 20×20 page puts all 400 pixels in one bin.
        QCOMPARE(frame->Histogram()->LargestCount(), 400u);

        // A page step made by the window itself.
        view->OnNextPage();
        QCOMPARE(frame->StatusText(kPaneFolderPosition), QStringLiteral("2/2"));
        QCOMPARE(frame->StatusText(kPanePageSize), QStringLiteral("1600*1200"));
        // A uniform 1600×1200 page gives one bin of 1,920,000.
        QCOMPARE(frame->Histogram()->LargestCount(), 1600u * 1200u);
        view->OnFitToWindow();
        QVERIFY(frame->Action(ID_FIT_TO_WINDOW)->isChecked());
        const QSize fitted = view->DocumentSize();
        QVERIFY(fitted.width() < 1600);
        // The histogram counts the displayed, fitted pixels rather than the full page.
        QCOMPARE(frame->Histogram()->LargestCount(), uint32_t(fitted.width() * fitted.height()));
        // A ten-second interval keeps the show from turning a page between the two toggles.
        CurrentParams.SetValue(ParamIndex::AutoPlaySeconds, 10);
        view->OnAutoPlay();
        QVERIFY(frame->Action(ID_AUTO_PLAY)->isChecked());
        view->OnAutoPlay();
        QVERIFY(!frame->Action(ID_AUTO_PLAY)->isChecked());

        // With two windows a render of the inactive one leaves the histogram
        // alone; activating it shows its page.
        CTintoraProView* other = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("1.bmp")));
        QVERIFY(other && other != view);
        QCOMPARE(frame->ActiveView(), other);
        QCOMPARE(frame->Histogram()->LargestCount(), 400u);
        // view was fitted, so this call turns fitting off and returns to the full 1600×1200.
        // Because view is inactive, the histogram keeps the active window's 400.
        view->OnFitToWindow();
        QCOMPARE(view->DocumentSize(), QSize(1600, 1200));
        QCOMPARE(frame->Histogram()->LargestCount(), 400u);
        frame->ClientArea()->setActiveSubWindow(SubWindowOf(view));
        QCOMPARE(frame->Histogram()->LargestCount(), 1600u * 1200u);
        QCOMPARE(frame->StatusText(kPanePageSize), QStringLiteral("1600*1200"));

        // Per window: the bar shows the set of the window activated.
        ParamBar* bar = frame->ParameterBar();
        // With the brightness tab current, Slider shows brightness.
        bar->Tabs()->setCurrentIndex(ParamBar::kBrightnessTab);
        bar->SetPerWindow(true);
        // The value is set on other directly. Only activating other brings it onto the bar; view
        // keeps the default 100.
        other->WorkingParams.SetValue(ParamIndex::Brightness, 130);
        frame->ClientArea()->setActiveSubWindow(SubWindowOf(other));
        QCOMPARE(bar->Slider()->value(), 130);
        frame->ClientArea()->setActiveSubWindow(SubWindowOf(view));
        QCOMPARE(bar->Slider()->value(), 100);
        bar->SetPerWindow(false);

        // The curve editor of the batch dialog: the bar shows what it wrote.
        bar->Tabs()->setCurrentIndex(ParamBar::kCurveTab);
        QString shownX1;
        QTimer poll;
        // RunCommand for the batch conversion blocks in the dialog's modal loop. This 10 ms timer
        // fires inside that loop, finds the dialog, and drives it.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* batch = qobject_cast<BatchDlg*>(QApplication::activeModalWidget());
            if (!batch)
                return;
            poll.stop();
            // The runner replaces how the batch dialog runs its curve dialog. The lambda sets and
            // stores the points, then reports acceptance without user input. It is reset right
            // after.
            BatchDlg::SetDialogRunner([](QDialog& dialog) {
                auto& curve = static_cast<CCurveDlg&>(dialog);
                curve.Curve()->SetCurve(30, 5, 220, 250);
                curve.Curve()->StoreHandle(1);
                curve.Curve()->StoreHandle(2);
                return int(QDialog::Accepted);
            });
            batch->OnCurveSetup();
            BatchDlg::SetDialogRunner({});
            // The bar's text is read while the dialog is still open. Rejecting the dialog then
            // ends the modal loop so RunCommand returns.
            shownX1 = bar->CurveText(0);
            batch->reject();
        });
        poll.start(10);
        frame->RunCommand(ID_BATCH_CONVERT);
        QCOMPARE(shownX1, QStringLiteral("30"));
        bar->Tabs()->setCurrentIndex(ParamBar::kBrightnessTab);
        // Toggles the histogram off again so later tests find it hidden.
        frame->RunCommand(ID_VIEW_HISTOGRAM);
    }

    void OrderChangeResortsOpenLists()
    {
        const QString folder = MakeOrderedFolder();
        CTintoraProView* view = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("c-1.bmp")));
        QVERIFY(view);
        // Under name order c-1 is third. The index is one-based, matching the "3/5" pane.
        QCOMPARE(view->GetDocument()->Folder().GetCurrentIndex(), 3u);
        view->GetDocument()->Folder().SetSortOrder(3, 0);  // what the order dialog does on OK
        // Under trailing-number order c-1 comes first, so its index becomes 1, and the next page
        // is a-2.
        QCOMPARE(view->GetDocument()->Folder().GetCurrentIndex(), 1u);
        view->OnNextPage();
        QCOMPARE(Title(view), QStringLiteral("a-2.bmp"));
    }
};

// QTEST_MAIN builds the application object and runs the private slots in declaration order.
// RecentFilesOfTheLastSessionAreOffered relies on that order.
QTEST_MAIN(FrameTest)
#include "frame_test.moc"
