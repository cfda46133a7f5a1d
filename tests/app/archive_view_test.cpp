// Comic archives in the viewer: opened as a folder of their pages from the
// open command, a drop and the recent list, turned through, named
// ARCHIVE/INNER everywhere, never written into, and their failures told.

#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>

#include "app/common/commands.h"
#include "app/common/recent_files.h"
#include "app/dialogs/crop_dlg.h"
#include "app/dialogs/image_file_dlg.h"
#include "app/frame/main_frame.h"
#include "app/frame/tintora_app.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "app_fixtures.h"
#include "archive_maker.h"
#include "params/param_block.h"
#include "pdf_maker.h"
#include "viewer/dir_manager.h"

using namespace tintora;
using namespace tintora::test;

namespace {

// The encoded bytes of a PNG page `width` pixels wide.
Bytes PngPage(const QString& scratch, int width)
{
    // Each call writes the same scratch file enc.png and reads it straight back, so the bytes are
    // taken before the next call overwrites it. The page is `width` by 8 pixels, so PngPage(dir,
    // 9) gives the 9 x 8 page that the preview test expects.
    const QString path = WritePage(scratch, QStringLiteral("enc.png"), Gradient(width, 8));
    const QByteArray bytes = ReadAll(path);
    return Bytes(bytes.begin(), bytes.end());
}

}  // namespace

// One main frame, started in initTestCase, serves every test function. cleanup() closes its
// windows between tests, so each test opens its own book into an empty client area.
class ArchiveViewTest : public QObject {
    Q_OBJECT

    CMainFrame* frame = nullptr;
    // Holds every book and copy the tests write. It lives as long as the test object, so each test
    // writes under its own file name (vol01.cbz, recent.cbz, keep.cbz and so on) to keep tests
    // apart.
    QTemporaryDir dir;
    // Incremented by the beep hook set in initTestCase and reset to zero in init(), so a test sees
    // only its own beeps.
    int beeps = 0;

    // The full path of `name` inside the temporary folder. The folder is not created anew per
    // test.
    QString PathOf(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // A book whose byte order (ch1/p10, ch1/p9, ch2/p1) is not its natural
    // order (ch1/p9, ch1/p10, ch2/p1); page widths 10, 9 and 21.
    QString WriteBook(const QString& name, const char* format = "zip", const char* options = nullptr,
                      const char* passphrase = nullptr)
    {
        // ComicInfo.xml holds 8 bytes of 'x' and is not a page. The folder position "1/3" asserted
        // later shows that only the three .png entries count.
        const std::vector<MadeEntry> made = {{"ch1/p10.png", PngPage(dir.path(), 10), 1600000000, false},
                                             {"ComicInfo.xml", Bytes(8, 'x'), 1600000000, false},
                                             {"ch1/p9.png", PngPage(dir.path(), 9), 1600000000, false},
                                             {"ch2/p1.png", PngPage(dir.path(), 21), 1600000000, false}};
        const QString path = PathOf(name);
        // A null options or passphrase writes a plain archive.
        // unreadablePagesAreNamedWithTheirReason passes both to get an encrypted zip.
        WriteBytes(path.toStdString(), MakeArchive(format, made, options, passphrase));
        return path;
    }

private slots:
    void initTestCase()
    {
        // The frame is 1024 x 768. A null frame stops the whole test case here.
        frame = StartMainFrame({1024, 768});
        QVERIFY(frame);
        // With the hook in place, the end-of-book beep only increments a counter, so a test can
        // count beeps.
        CDirManager::SetBeep([this] { ++beeps; });
    }

    // Shuts the application down once, after the last test function.
    void cleanupTestCase() { TheApp().ExitInstance(); }

    void init()
    {
        CurrentParams.Reset();
        // Every test starts in ascending name order, whatever order an earlier test set.
        // opensAtTheFirstPageAndTurnsThroughTheBook sets descending order on its folder.
        CDirManager::SaveSortSettings(kSortByName, kSortAscending);
        beeps = 0;
    }

    void cleanup()
    {
        // The save runners capture a test's locals by reference. Clearing the runner keeps a later
        // save from calling into a finished test's stack.
        ImageSaveDlg::SetRunner({});
        frame->ClientArea()->closeAllSubWindows();
        // closeAllSubWindows only schedules the deletion of the windows. Sending the deferred
        // deletes destroys them now, so the next test does not find an old view.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void opensAtTheFirstPageAndTurnsThroughTheBook_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        // Each row pairs a file name with the container format actually written. The .cbr row
        // holds zip bytes and is still expected to open like the others.
        QTest::newRow("cbz") << "vol01.cbz"
                             << "zip";
        QTest::newRow("cbr that is a zip") << "vol02.cbr"
                                           << "zip";
        QTest::newRow("cb7") << "vol03.cb7"
                             << "7zip";
        QTest::newRow("cbt") << "vol04.cbt"
                             << "ustar";
    }
    void opensAtTheFirstPageAndTurnsThroughTheBook()
    {
        QFETCH(QString, file);
        QFETCH(QString, format);
        // MakeArchive takes the format as a C string. The Latin-1 bytes live until the end of the
        // statement, which is long enough for the call.
        const QString book = WriteBook(file, format.toLatin1().constData());
        // Collects every message box text raised while it lives. An empty list at the end means
        // the whole walk through the book raised none.
        MessageLog log;
        CTintoraProView* view = TheApp().OpenDocumentFile(book);
        QVERIFY(view);
        CTintoraProDoc* doc = view->GetDocument();
        // PathName is the full ARCHIVE/INNER path, while Title uses only the archive's file name.
        // Both name ch1/p9.png, the first page in natural order even though p10 comes first in the
        // archive's bytes.
        QCOMPARE(doc->PathName(), book + QStringLiteral("/ch1/p9.png"));
        QCOMPARE(doc->Title(), file + QStringLiteral("/ch1/p9.png"));
        QCOMPARE(view->SourcePage()->Width(), 9);
        QCOMPARE(frame->StatusText(kPaneFolderPosition), QStringLiteral("1/3"));
        // The recent list records the page shown, not the archive file, so reopening it can return
        // to that page.
        QCOMPARE(RecentFiles().Files().value(0), book + QStringLiteral("/ch1/p9.png"));

        view->OnNextPage();
        QCOMPARE(doc->Title(), file + QStringLiteral("/ch1/p10.png"));
        QCOMPARE(view->SourcePage()->Width(), 10);
        view->OnLastPage();
        QCOMPARE(view->SourcePage()->Width(), 21);
        QCOMPARE(beeps, 0);
        // Worked trace: after OnLastPage the view is on ch2/p1 (width 21). One more OnNextPage
        // raises beeps from 0 to 1, and the title still names ch2/p1.png.
        view->OnNextPage();  // past the last page: the end beep, the page stays
        QCOMPARE(beeps, 1);
        QCOMPARE(doc->Title(), file + QStringLiteral("/ch2/p1.png"));
        view->OnFirstPage();
        QCOMPARE(view->SourcePage()->Width(), 9);

        // The folder order command's orders apply to the book.
        doc->Folder().SetSortOrder(kSortByName, kSortDescending);
        // Under descending name order the first page becomes ch2/p1.png, so the width goes from 9
        // to 21.
        view->OnFirstPage();
        QCOMPARE(view->SourcePage()->Width(), 21);
        QVERIFY(log.texts.isEmpty());
    }

    void reopensARecentPageAndOpensADrop()
    {
        // The drop as it always opened: at the first page (where the reader
        // left the book is resume_test's).
        frame->RememberPositionAction()->setChecked(false);
        // The guard checks the item again even when a QVERIFY returns early, so later tests keep
        // remembering positions.
        const auto rememberAgain = qScopeGuard([this] { frame->RememberPositionAction()->setChecked(true); });
        const QString book = WriteBook(QStringLiteral("recent.cbz"));
        CTintoraProView* view = TheApp().OpenDocumentFile(book);
        QVERIFY(view);
        view->OnNextPage();
        const QString page = book + QStringLiteral("/ch1/p10.png");
        // Turning one page moves the top recent entry from p9 to p10.
        QCOMPARE(RecentFiles().Files().value(0), page);
        // cleanup() is called mid-test to close the window, so the recent entry must open a fresh
        // view and not find the old one.
        cleanup();

        frame->OpenRecentFile(0);
        CTintoraProView* again = frame->ActiveView();
        QVERIFY(again);
        QCOMPARE(again->GetDocument()->PathName(), page);
        QCOMPARE(again->SourcePage()->Width(), 10);
        // The reopened page is the second of three in natural order, hence "2/3".
        QCOMPARE(frame->StatusText(kPaneFolderPosition), QStringLiteral("2/3"));
        cleanup();

        QVERIFY(Drop(frame, book));
        // The drop may open its window after Drop returns, so the check polls until a view is
        // active.
        QTRY_VERIFY(frame->ActiveView() != nullptr);
        QCOMPARE(frame->ActiveView()->GetDocument()->PathName(), book + QStringLiteral("/ch1/p9.png"));
        cleanup();

        // A folder of archives and no loose pages opens its first archive.
        const QString shelf = QDir(dir.path()).filePath(QStringLiteral("shelf"));
        QVERIFY(QDir().mkpath(shelf));
        // b.cbz is copied before a.cbz, so an opener that went by copy order would pick b. Either
        // archive passes, because the order the file system lists them in is not fixed.
        QVERIFY(QFile::copy(book, shelf + QStringLiteral("/b.cbz")));
        QVERIFY(QFile::copy(book, shelf + QStringLiteral("/a.cbz")));
        QVERIFY(Drop(frame, shelf));
        QTRY_VERIFY(frame->ActiveView() != nullptr);
        // The first found, in the order the file system lists them, as for pages.
        const QString opened = frame->ActiveView()->GetDocument()->PathName();
        QVERIFY2(opened == shelf + QStringLiteral("/a.cbz/ch1/p9.png") ||
                     opened == shelf + QStringLiteral("/b.cbz/ch1/p9.png"),
                 qPrintable(opened));
    }

    void saveGoesThroughSaveAsAndNeverIntoTheArchive()
    {
        const QString book = WriteBook(QStringLiteral("keep.cbz"));
        const QByteArray before = ReadAll(book);
        CTintoraProView* view = TheApp().OpenDocumentFile(book);
        QVERIFY(view);
        QString offeredFolder;
        QString offeredName;
        QString typed;
        // The runner records what the dialog offered, picks the PNG filter, types a name only when
        // `typed` is set, and accepts without showing anything.
        ImageSaveDlg::SetRunner([&](ImageSaveDlg& dialog) {
            offeredFolder = dialog.directory().absolutePath();
            offeredName = dialog.selectedFiles().value(0);
            dialog.selectNameFilter(QStringLiteral("PNG Files(*.png)"));
            if (!typed.isEmpty())
                dialog.selectFile(typed);
            dialog.accept();
            return dialog.result();
        });
        MessageLog log;
        view->GetDocument()->OnFileSave();
        QVERIFY(log.texts.isEmpty());
        QCOMPARE(offeredFolder, QFileInfo(book).absolutePath());
        // The offered name is the inner page's base name without its extension, in the archive's
        // own folder, not a path inside the archive.
        QCOMPARE(QFileInfo(offeredName).fileName(), QStringLiteral("p9"));
        QVERIFY(QFileInfo::exists(PathOf(QStringLiteral("p9.png"))));
        // Byte-for-byte comparison: saving a page never rewrites the archive it came from.
        QCOMPARE(ReadAll(book), before);

        // The archive itself is refused as the target, and stays as it was.
        typed = book;
        ImageSaveDlg::SetRunner([&](ImageSaveDlg& dialog) {
            dialog.selectNameFilter(QStringLiteral("All Files(*.*) (*)"));
            dialog.selectFile(typed);
            dialog.accept();
            return dialog.result();
        });
        view->GetDocument()->OnFileSave();
        QCOMPARE(log.texts.size(), 1);
        QVERIFY(log.texts[0].contains(QStringLiteral("压缩包")));
        QCOMPARE(ReadAll(book), before);
    }

    // A PDF is a book of its pages: a scanned page is its image at its own
    // size, a drawn page is rendered at 300 DPI; one that needs a password
    // is refused in words of its own.
    void opensAPdfAsABookAndRefusesALockedOne()
    {
        // Builds a width x height RGB image of 3 bytes per pixel, every byte the same fill value.
        const auto image = [](int width, int height) {
            PdfImage im;
            im.width = width;
            im.height = height;
            im.data.assign(size_t(width) * size_t(height) * 3, 0x80);
            return im;
        };
        const QString book = PathOf(QStringLiteral("book.pdf"));
        // Three pages: a 40 x 60 image on a 144 x 216 point page, a 144 x 72 point page drawn with
        // one filled rectangle, and a 30 x 30 image on a 72 x 72 point page.
        WriteBytes(book.toStdString(),
                   MakePdf({ImagePage(image(40, 60), 144, 216), VectorPage(144, 72, "0 g 10 10 40 40 re f\n"),
                            ImagePage(image(30, 30), 72, 72)}));
        MessageLog log;
        CTintoraProView* view = TheApp().OpenDocumentFile(book);
        QVERIFY(view);
        CTintoraProDoc* doc = view->GetDocument();
        // PDF pages are named by their number with four digits, starting at 0001.
        QCOMPARE(doc->PathName(), book + QStringLiteral("/0001"));
        QCOMPARE(doc->Title(), QStringLiteral("book.pdf/0001"));
        // The scanned page shows its image's own 40 pixels, not a size worked out from its
        // 144-point page width.
        QCOMPARE(view->SourcePage()->Width(), 40);
        QCOMPARE(frame->StatusText(kPaneFolderPosition), QStringLiteral("1/3"));
        view->OnNextPage();
        // Worked numbers: the drawn page is 144 x 72 points, and at 300 DPI that is 144 / 72 x 300
        // = 600 by 72 / 72 x 300 = 300 pixels.
        QCOMPARE(view->SourcePage()->Width(), 600);
        QCOMPARE(view->SourcePage()->Height(), 300);
        view->OnLastPage();
        QCOMPARE(view->SourcePage()->Width(), 30);
        QVERIFY(log.texts.isEmpty());

        // Without qpdf only the encrypted half is skipped. The checks above have already run by
        // then.
        if (std::system("qpdf --version >/dev/null 2>&1") != 0)
            QSKIP("qpdf makes the encrypted PDF");
        const QString locked = PathOf(QStringLiteral("locked.pdf"));
        // Encrypts book.pdf into locked.pdf with the user password secret, the owner password
        // owner and a 256-bit key.
        const QString command = QStringLiteral("qpdf --encrypt secret owner 256 -- '%1' '%2'").arg(book, locked);
        QCOMPARE(std::system(command.toLocal8Bit().constData()), 0);
        QVERIFY(!TheApp().OpenDocumentFile(locked));
        // The message is the failure line, the full path and the PDF's own reason in brackets,
        // with CR-LF line breaks.
        QCOMPARE(log.texts, QStringList{QStringLiteral("文件读取失败。\r\n") + locked +
                                        QStringLiteral("\r\n(PDF 文件已加密，需要密码。)")});
    }

    void unreadablePagesAreNamedWithTheirReason()
    {
        // Every page encrypted: the first one's message names it and says why.
        const QString locked = WriteBook(QStringLiteral("locked.cbz"), "zip", "zip:encryption=zipcrypt", "secret");
        MessageLog log;
        // Every entry is encrypted, so no page reads and the open returns null. The message names
        // ch1/p9.png, the first page in natural order.
        QVERIFY(!TheApp().OpenDocumentFile(locked));
        QCOMPARE(log.texts, QStringList{QStringLiteral("文件读取失败。\r\n") + locked +
                                        QStringLiteral("/ch1/p9.png\r\n(encrypted)")});
        QCoreApplication::processEvents();
        // The failed open must leave no window behind once pending events have run.
        QCOMPARE(frame->ClientArea()->subWindowList().size(), 0);

        // A damaged page among good ones: the good ones read, the bad one is
        // named; the window stays.
        const std::vector<MadeEntry> made = {{"p1.png", PngPage(dir.path(), 11), 1600000000, false},
                                             {"p2.png", Bytes(64, 'g'), 1600000000, false},
                                             {"p3.png", PngPage(dir.path(), 13), 1600000000, false}};
        const QString damaged = PathOf(QStringLiteral("damaged.cbz"));
        WriteBytes(damaged.toStdString(), MakeArchive("zip", made));
        log.texts.clear();
        CTintoraProView* view = TheApp().OpenDocumentFile(damaged);
        QVERIFY(view);
        view->OnNextPage();
        QCOMPARE(log.texts.size(), 1);
        // Only the start is compared, because the reason after the page's name comes from the
        // image reader.
        QVERIFY(log.texts[0].startsWith(QStringLiteral("文件读取失败。\r\n") + damaged + QStringLiteral("/p2.png")));
        // The title moves to the unreadable page even though it cannot be shown.
        QCOMPARE(view->GetDocument()->Title(), QStringLiteral("damaged.cbz/p2.png"));
        view->OnNextPage();
        QCOMPARE(view->SourcePage()->Width(), 13);

        // A name inside an archive that has no such page is refused by name.
        log.texts.clear();
        // An inner name the archive does not hold makes the open return null, and the message
        // carries the full ARCHIVE/INNER path.
        QVERIFY(!TheApp().OpenDocumentFile(damaged + QStringLiteral("/missing.png")));
        QCOMPARE(log.texts.size(), 1);
        QVERIFY(log.texts[0].contains(damaged + QStringLiteral("/missing.png")));
    }

    void hostileInnerNamesAreShownOnly()
    {
        // Both inner names climb out with "..". The test expects them to be shown as names under
        // the archive and never resolved against the disk.
        const std::vector<MadeEntry> made = {{"../../up.png", PngPage(dir.path(), 14), 1600000000, false},
                                             {"a/../../b.png", PngPage(dir.path(), 15), 1600000000, false}};
        const QString book = PathOf(QStringLiteral("hostile.cbz"));
        WriteBytes(book.toStdString(), MakeArchive("zip", made));
        MessageLog log;
        CTintoraProView* view = TheApp().OpenDocumentFile(book);
        QVERIFY(view);
        const QString first = view->GetDocument()->PathName();
        // The page name stays under the archive path plus '/', however the inner name climbs.
        QVERIFY(first.startsWith(book + QLatin1Char('/')));
        view->OnNextPage();
        QVERIFY(log.texts.isEmpty());
        // The recent list keeps the name as it is and reopens that page.
        const QString second = view->GetDocument()->PathName();
        QCOMPARE(RecentFiles().Files().value(0), second);
        const int width = view->SourcePage()->Width();
        cleanup();
        frame->OpenRecentFile(0);
        QVERIFY(frame->ActiveView());
        QCOMPARE(frame->ActiveView()->SourcePage()->Width(), width);
        // No up.png appeared beside the temporary folder, so reading and reopening the page wrote
        // nothing outside it.
        QVERIFY(!QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("../up.png"))));
    }

    void cropDialogPagesThroughTheBook()
    {
        const QString book = WriteBook(QStringLiteral("crop.cbz"));
        CTintoraProView* view = TheApp().OpenDocumentFile(book);
        QVERIFY(view);
        // Index 1 is the second page in natural order, ch1/p10 (width 10), so the counter reads
        // "2/3".
        CCropDlg dialog(&view->GetDocument()->Folder(), 1);
        QCOMPARE(dialog.CounterText(), QStringLiteral("2/3"));
        QVERIFY(dialog.Preview()->Page());
        QCOMPARE(dialog.Preview()->Page()->Width(), 10);
        // A page on its own, named inside its archive.
        CCropDlg single(book + QStringLiteral("/ch2/p1.png"));
        QVERIFY(single.Preview()->Page());
        QCOMPARE(single.Preview()->Page()->Width(), 21);
    }

    void openDialogPreviewsTheFirstPage()
    {
        const QString book = WriteBook(QStringLiteral("preview.cbz"));
        // The open dialog previews only while this parameter is 1.
        CurrentParams.SetValue(ParamIndex::OpenPreview, 1);
        CImageFileMultSel dialog(nullptr, QStringLiteral("选择文件"), book);
        QSignalSpy shown(&dialog, &CImageFileMultSel::previewShown);
        dialog.RequestPreview(book);
        // The preview is loaded asynchronously, so the path is polled. Its size 9 x 8 is the first
        // page in natural order, ch1/p9.png.
        QTRY_VERIFY(dialog.PreviewPath() == book);
        QCOMPARE(dialog.PreviewPageSize(), QSize(9, 8));
    }
};

// Creates the application and runs the private slots in order. The moc include is needed because
// the Q_OBJECT class sits in this .cpp file.
QTEST_MAIN(ArchiveViewTest)
#include "archive_view_test.moc"
