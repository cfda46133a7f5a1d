// Where the reader left a folder or an archive: remembered across a restart
// (page, scroll, reading modes), returned to by the folder, the archive and
// the recent list, never instead of a page chosen by name, bounded, and
// switched off by the view menu's option.

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "app/common/recent_files.h"
#include "app/frame/main_frame.h"
#include "app/frame/reading_position.h"
#include "app/frame/tintora_app.h"
#include "app/launch/launch_request.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "app_fixtures.h"
#include "archive_maker.h"

using namespace tintora;
using namespace tintora::test;

class ResumeTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString folder;
    QString book;

    QString PathOf(const QString& name) const { return QDir(dir.path()).filePath(name); }

    static CTintoraProView* Only(CMainFrame* frame)
    {
        const auto windows = frame->ClientArea()->subWindowList();
        return windows.size() == 1 ? qobject_cast<CTintoraProView*>(windows[0]->widget()) : nullptr;
    }

    static QString PageName(CTintoraProView* view)
    {
        return view ? QFileInfo(view->GetDocument()->PathName()).fileName() : QString();
    }

    // The program ended and started again: every window closed, a new main window.
    static CMainFrame* Restart()
    {
        TheApp().ExitInstance();
        return StartMainFrame({800, 600});
    }

    static LaunchRequest Open(const QString& path)
    {
        LaunchRequest request;
        request.paths = {path};
        return request;
    }

private slots:
    void initTestCase()
    {
        // Pages taller than the window, so that there is a scroll position to keep.
        folder = PathOf(QStringLiteral("book"));
        QVERIFY(QDir().mkpath(folder));
        for (int i = 1; i <= 9; ++i)
            WritePage(folder, QStringLiteral("p%1.png").arg(i), Gradient(300 + i, 2000));
        std::vector<MadeEntry> entries;
        for (int i = 1; i <= 4; ++i) {
            const QByteArray bytes = ReadAll(WritePage(dir.path(), QStringLiteral("enc.png"), Gradient(200 + i, 1800)));
            entries.push_back({QStringLiteral("ch/%1.png").arg(i).toStdString(), Bytes(bytes.begin(), bytes.end())});
        }
        book = PathOf(QStringLiteral("vol.cbz"));
        WriteBytes(book.toStdString(), MakeArchive("zip", entries));
        QVERIFY(StartMainFrame({800, 600}));
    }

    void cleanupTestCase() { TheApp().ExitInstance(); }

    // The store: a position comes back as it went, at most 1,000 entries,
    // the one left longest ago forgotten first.
    void storeIsBounded()
    {
        QSettings settings(PathOf(QStringLiteral("positions.ini")), QSettings::IniFormat);
        ReadingPositions store(settings);
        const QString a = PathOf(QStringLiteral("a"));
        ReadingPosition position;
        position.page = a + QStringLiteral("/7.png");
        position.scroll = QPoint(3, 400);
        position.mode.rightToLeft = true;
        position.mode.twoPage = true;
        position.mode.coverAlone = false;
        position.mode.fit = FitMode::Height;
        position.zoomToWindow = true;
        store.Remember(a, position);
        QCOMPARE(store.Find(a), std::optional<ReadingPosition>(position));
        QVERIFY(!store.Find(PathOf(QStringLiteral("b"))));

        ReadingPosition other;
        for (int i = 1; i < ReadingPositions::kMaxEntries; ++i) {
            other.page = QStringLiteral("/k%1/p.png").arg(i);
            store.Remember(QStringLiteral("/k%1").arg(i), other);
        }
        QCOMPARE(store.Count(), ReadingPositions::kMaxEntries);
        // Left again: now the most recent, so /k1 is the oldest.
        store.Remember(a, position);
        other.page = QStringLiteral("/new/p.png");
        store.Remember(QStringLiteral("/new"), other);
        QCOMPARE(store.Count(), ReadingPositions::kMaxEntries);
        QVERIFY(store.Find(a));
        QVERIFY(!store.Find(QStringLiteral("/k1")));
        QVERIFY(store.Find(QStringLiteral("/k2")));
        QVERIFY(store.Find(QStringLiteral("/new")));
        // An entry already there changes in place: nothing forgotten.
        store.Remember(QStringLiteral("/k2"), other);
        QVERIFY(store.Find(QStringLiteral("/k3")));
    }

    // A folder: page 7, scrolled, with its modes; after a restart the folder
    // (as a drop or the command line) and the recent entry return there, a
    // page chosen by name opens that page.
    void folderAcrossARestart()
    {
        CMainFrame* frame = TheApp().Frame();
        QVERIFY(frame->OpenDropped(folder));
        CTintoraProView* view = Only(frame);
        QCOMPARE(PageName(view), QStringLiteral("p1.png"));
        view->GoToPage(7);
        ReadingMode mode = view->Mode();
        mode.centre = true;
        mode.rightToLeft = true;
        view->SetReadingMode(mode);
        view->ScrollTo(QPoint(0, 900));
        QCOMPARE(view->ScrollPosition(), QPoint(0, 900));
        SaveReadingMode(ReadingMode());  // the last choice for new windows: plain

        frame = Restart();
        QVERIFY(frame);
        QVERIFY(frame->OpenDropped(folder));
        view = Only(frame);
        QCOMPARE(PageName(view), QStringLiteral("p7.png"));
        QCOMPARE(view->ScrollPosition(), QPoint(0, 900));
        QVERIFY(view->Mode().centre && view->Mode().rightToLeft);
        // The window's modes only: new windows still take the last choice.
        QCOMPARE(LoadReadingMode(), ReadingMode());
        view->OnNextPage();
        view->ScrollTo(QPoint(0, 300));

        frame = Restart();
        TheApp().OpenLaunchRequest(Open(folder));
        view = Only(frame);
        QCOMPARE(PageName(view), QStringLiteral("p8.png"));
        QCOMPARE(view->ScrollPosition(), QPoint(0, 300));
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The recent entry of the page left returns to its place too.
        frame = Restart();
        QCOMPARE(RecentFiles().Files().value(0), QDir(folder).filePath(QStringLiteral("p8.png")));
        frame->OpenRecentFile(0);
        view = Only(frame);
        QCOMPARE(PageName(view), QStringLiteral("p8.png"));
        QCOMPARE(view->ScrollPosition(), QPoint(0, 300));
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // A page chosen by name: that page, from its top.
        view = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("p2.png")));
        QCOMPARE(PageName(view), QStringLiteral("p2.png"));
        QCOMPARE(view->ScrollPosition(), QPoint(0, 0));
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void archiveAcrossARestart()
    {
        CMainFrame* frame = TheApp().Frame();
        TheApp().OpenLaunchRequest(Open(book));
        CTintoraProView* view = Only(frame);
        QCOMPARE(view->GetDocument()->PathName(), book + QStringLiteral("/ch/1.png"));
        view->GoToPage(3);
        view->ScrollTo(QPoint(0, 700));

        frame = Restart();
        QVERIFY(frame);
        QVERIFY(Drop(frame, book));
        QTRY_VERIFY(Only(frame));
        view = Only(frame);
        QCOMPARE(view->GetDocument()->PathName(), book + QStringLiteral("/ch/3.png"));
        QCOMPARE(view->ScrollPosition(), QPoint(0, 700));
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The page left is no longer in the book: its first page, without a word.
        MessageLog log;
        ReadingPosition gone;
        gone.page = book + QStringLiteral("/ch/9.png");
        gone.scroll = QPoint(0, 500);
        TheReadingPositions().Remember(ReadingPositions::KeyOf(book), gone);
        QVERIFY(frame->OpenDropped(book));
        view = Only(frame);
        QCOMPARE(view->GetDocument()->PathName(), book + QStringLiteral("/ch/1.png"));
        QCOMPARE(view->ScrollPosition(), QPoint(0, 0));
        QVERIFY2(log.texts.isEmpty(), qPrintable(log.texts.join(QLatin1Char('|'))));
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The option off: the folder and the archive open at their first page,
    // and the choice is remembered.
    void optionOffOpensTheFirstPage()
    {
        CMainFrame* frame = TheApp().Frame();
        QAction* option = frame->RememberPositionAction();
        QVERIFY(option->isChecked());
        option->setChecked(false);

        frame = Restart();
        QVERIFY(!frame->RememberPositionAction()->isChecked());
        QVERIFY(frame->OpenDropped(folder));
        CTintoraProView* view = Only(frame);
        QCOMPARE(PageName(view), QStringLiteral("p1.png"));
        QCOMPARE(view->ScrollPosition(), QPoint(0, 0));
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frame->OpenDropped(book));
        QCOMPARE(Only(frame)->GetDocument()->PathName(), book + QStringLiteral("/ch/1.png"));
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame->RememberPositionAction()->setChecked(true);
    }
};

QTEST_MAIN(ResumeTest)
#include "resume_test.moc"
