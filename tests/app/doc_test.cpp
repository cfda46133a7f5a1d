// The document as a reader meets it: which paths open, what save-as writes
// for each chosen type and typed name, the questions before a file is
// replaced, the refusals of saving, and the cursor their boxes show.

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QTest>
#include <functional>

#include "app/dialogs/image_file_dlg.h"
#include "app/frame/main_frame.h"
#include "app/frame/tintora_app.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "app_fixtures.h"
#include "params/param_block.h"

using namespace tintora;
using namespace tintora::test;

namespace {

// The refusal expected for reduced-colour modes, whatever other type or extension is asked for
// (see the refusal rows below).
const QString kReduced = QStringLiteral("抱歉，减色后的图像只能保存为PNG、BMP或TIFF格式，请重新选择。");
// The app's own message constant; it is decoded from UTF-8 so it compares equal to the box text.
const QString kNoWriter = QString::fromUtf8(kSaveExtensionMessage);
// These filter texts must match the dialog's offered filters exactly, since selectNameFilter picks
// by text and SaveAsDialogStartsAsOffered checks the full list in this order.
const QString kJpeg = QStringLiteral("Jpeg Files(*.jpg)");
const QString kBmp = QStringLiteral("BMP Files(*.bmp)");
const QString kPng = QStringLiteral("PNG Files(*.png)");
const QString kTiff = QStringLiteral("Tiff Files(*.tif)");
const QString kJp2 = QStringLiteral("Jpeg 2000 Files(*.jp2)");
const QString kWebp = QStringLiteral("WebP Files(*.webp)");
const QString kAvif = QStringLiteral("AVIF Files(*.avif)");
const QString kJxl = QStringLiteral("JPEG XL Files(*.jxl)");
const QString kAll = QStringLiteral("All Files(*.*) (*)");

// The format a file holds, from its first bytes.
QString Holds(const QString& path)
{
    // Only the first 12 bytes are examined: two formats are known by a full 12-byte signature, the
    // rest by a prefix.
    const QByteArray head = ReadAll(path).left(12);
    if (head.startsWith("\xFF\xD8"))
        return QStringLiteral("jpeg");
    if (head.startsWith("BM"))
        return QStringLiteral("bmp");
    if (head.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (head.startsWith("II*") || head.startsWith("MM\x00*"))
        return QStringLiteral("tiff");
    if (head == QByteArray::fromHex("0000000c6a5020200d0a870a"))
        return QStringLiteral("jp2");
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    if (head.startsWith("\xFF\x0A") || head == QByteArray::fromHex("0000000c4a584c200d0a870a"))
        return QStringLiteral("jxl");
    // No bytes gives a null string, so a missing file fails the QCOMPARE in the save-as test;
    // unrecognised bytes give "other".
    return head.isEmpty() ? QString() : QStringLiteral("other");
}

// Every box with the override cursor it was shown under (0: none).
class CursorLog {
public:
    explicit CursorLog(QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        // Every box is answered here without being shown; the override cursor is sampled at that
        // moment, so the log shows what cursor the reader would have seen under each box.
        SetMessageAnswerer([this, answer](const QString& text, QMessageBox::StandardButtons) {
            texts.append(text);
            const QCursor* cursor = QGuiApplication::overrideCursor();
            shapes.append(cursor ? int(cursor->shape()) : 0);
            return answer;
        });
    }
    // Destruction clears the answerer instead of restoring an earlier one, so CursorLog scopes
    // must not overlap.
    ~CursorLog() { SetMessageAnswerer({}); }
    QStringList texts;
    QList<int> shapes;
};

// Answers the save-as dialog: chooses `filter`, types `name` unless it is
// empty (the preset name stays), presses OK.
void AnswerSaveAs(const QString& filter, const QString& name)
{
    // Replaces the dialog's modal run: the filter is chosen first and the typed name second, so a
    // typed name overrides the preset; accept() sets the result returned in place of exec's.
    ImageSaveDlg::SetRunner([filter, name](ImageSaveDlg& dialog) {
        dialog.selectNameFilter(filter);
        if (!name.isEmpty())
            dialog.selectFile(name);
        dialog.accept();
        return dialog.result();
    });
}

}  // namespace

class DocTest : public QObject {
    Q_OBJECT

    CMainFrame* frame = nullptr;
    QTemporaryDir dir;

    // A fresh folder under the test's folder.
    QString Folder(const QString& name)
    {
        // Each test gets its own subfolder under the one temporary folder, so file counts see only
        // that test's files.
        const QString folder = QDir(dir.path()).filePath(name);
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    void initTestCase()
    {
        frame = StartMainFrame({1024, 768});
        QVERIFY(frame);
    }

    void cleanupTestCase() { TheApp().ExitInstance(); }

    // Parameters are global; resetting them stops a value set by one test (brightness, grey mode)
    // from reaching the next.
    void init() { CurrentParams.Reset(); }

    void cleanup()
    {
        // Removes the save-as runner, pops any override cursors a failed test left behind, closes
        // every document window, then delivers the deferred deletes so the next test starts with
        // no views.
        ImageSaveDlg::SetRunner({});
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // ---- opening ----

    void OpensEveryExistingName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        // Opening must treat ?, *, [ and ] in folder and file names as plain characters, not as
        // patterns.
        QTest::newRow("question mark") << "q1"
                                       << "what?.bmp";
        QTest::newRow("only a question mark") << "q2"
                                              << "?.bmp";
        QTest::newRow("in a folder with one") << "why?"
                                              << "page?.bmp";
        QTest::newRow("wildcards") << "q3"
                                   << "*[a]?.bmp";
    }
    void OpensEveryExistingName()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const QString path = WritePage(Folder(folder), name, Gradient(20, 10));
        CursorLog log;
        CTintoraProView* view = TheApp().OpenDocumentFile(path);
        QVERIFY(view);
        // No box may appear while opening a file that exists.
        QVERIFY(log.texts.isEmpty());
        // The title is the bare file name, wildcard characters included.
        QCOMPARE(view->GetDocument()->Title(), name);
        QCOMPARE(view->SourcePage()->Width(), 20);
    }

    void StepsOntoANameWithAQuestionMark()
    {
        const QString folder = Folder(QStringLiteral("step"));
        WritePage(folder, QStringLiteral("1.bmp"), Uniform(10, 10, 1, 2, 3));
        WritePage(folder, QStringLiteral("2?.bmp"), Uniform(12, 12, 1, 2, 3));
        CTintoraProView* view = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("1.bmp")));
        QVERIFY(view);
        CursorLog log;
        // Moving to the next page must load "2?.bmp"; a width of 12 proves the second file was
        // read, not the first again.
        view->OnNextPage();
        QVERIFY(log.texts.isEmpty());
        QCOMPARE(view->GetDocument()->Title(), QStringLiteral("2?.bmp"));
        QCOMPARE(view->SourcePage()->Width(), 12);
    }

    void RefusesPathsThatNameNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "missing.bmp";
        QTest::newRow("question mark") << "missing?.bmp";
    }
    void RefusesPathsThatNameNothing()
    {
        QFETCH(QString, name);
        const QString path = QDir(Folder(QStringLiteral("refused"))).filePath(name);
        CursorLog log;
        // A path to no file is refused with exactly one box: a fixed prefix, CRLF, then the full
        // path, with or without a question mark in it.
        QVERIFY(!TheApp().OpenDocumentFile(path));
        QCOMPARE(log.texts, QStringList{QStringLiteral("路径含无效字符：\r\n") + path});
        QCoreApplication::processEvents();
        // Pending events run first, so any window that was opened and closed has gone before the
        // count is checked.
        QCOMPARE(frame->ClientArea()->subWindowList().size(), 0);
    }

    // ---- save as ----

    void SaveAsFollowsTheChosenType_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");    // empty: the preset name
        QTest::addColumn<QString>("written");  // the file that must appear
        QTest::addColumn<QString>("format");   // what it must hold
        QTest::newRow("jpeg type") << kJpeg << ""
                                   << "page.jpg"
                                   << "jpeg";
        QTest::newRow("bmp type") << kBmp << ""
                                  << "page.bmp"
                                  << "bmp";
        QTest::newRow("png type") << kPng << ""
                                  << "page.png"
                                  << "png";
        QTest::newRow("tiff type") << kTiff << ""
                                   << "page.tif"
                                   << "tiff";
        QTest::newRow("jpeg 2000 type") << kJp2 << ""
                                        << "page.jp2"
                                        << "jp2";
        QTest::newRow("webp type") << kWebp << ""
                                   << "page.webp"
                                   << "webp";
        QTest::newRow("jpeg xl type") << kJxl << ""
                                      << "page.jxl"
                                      << "jxl";
        // A typed extension the app knows beats the chosen filter, and case does not matter:
        // out.JXL under the JPEG filter is written as JPEG XL under the typed name.
        QTest::newRow("typed jxl beats jpeg type") << kJpeg << "out.JXL"
                                                   << "out.JXL"
                                                   << "jxl";
        QTest::newRow("typed bmp beats png type") << kPng << "out.bmp"
                                                  << "out.bmp"
                                                  << "bmp";
        QTest::newRow("typed TIF beats jpeg type") << kJpeg << "out.TIF"
                                                   << "out.TIF"
                                                   << "tiff";
        QTest::newRow("typed jpeg beats tiff type") << kTiff << "out.jpeg"
                                                    << "out.jpeg"
                                                    << "jpeg";
        // "1" is no image extension, so the filter's extension is added: vol.1 becomes vol.1.png.
        QTest::newRow("dot in the name") << kPng << "vol.1"
                                         << "vol.1.png"
                                         << "png";
        // With All Files and no typed extension, the preset name page.jpg is written as JPEG.
        QTest::newRow("all files, no extension") << kAll << ""
                                                 << "page.jpg"
                                                 << "jpeg";
        QTest::newRow("all files, typed png") << kAll << "out.png"
                                              << "out.png"
                                              << "png";
    }
    void SaveAsFollowsTheChosenType()
    {
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QString, format);
        // The data tag gives each row its own folder, so the two-file check below counts only this
        // row's output.
        const QString folder = Folder(QStringLiteral("as-") + QString::fromLatin1(QTest::currentDataTag()));
        // A page whose own type is none of the ones offered, so nothing is
        // taken from its extension; large enough for the JPEG 2000 budget.
        const QString page = WritePage(folder, QStringLiteral("page.dib"), Gradient(160, 120));
        CTintoraProView* view = TheApp().OpenDocumentFile(page);
        QVERIFY(view);
        AnswerSaveAs(filter, typed);
        CursorLog log;
        // The runner set above answers the dialog from inside OnFileSaveAs.
        view->GetDocument()->OnFileSaveAs();
        QVERIFY2(log.texts.isEmpty(), qPrintable(log.texts.join(QLatin1Char('|'))));
        const QString out = QDir(folder).filePath(written);
        QCOMPARE(Holds(out), format);
        // Nothing else was written.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        // Save-as writes a copy; the document still points at the page it opened.
        QCOMPARE(view->GetDocument()->PathName(), page);
    }

    void SaveAsAsksBeforeReplacing_data()
    {
        QTest::addColumn<QString>("source");  // the page opened
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("target");    // the existing file the choice lands on
        QTest::addColumn<QString>("question");  // the first line of the question
        const QString viewed = QStringLiteral("这是正在查看的页面，要用增强后的图像替换它吗？");
        const QString exists = QStringLiteral("文件已存在，要替换它吗？");
        // The first three rows land on the page being viewed (by preset name, typed name and the
        // type's extension) and get the viewed-page question; the last lands on another existing
        // file.
        QTest::newRow("the viewed page by its preset name") << "page.jpg" << kJpeg << ""
                                                            << "page.jpg" << viewed;
        QTest::newRow("the viewed page, typed") << "page.png" << kJpeg << "page.png"
                                                << "page.png" << viewed;
        QTest::newRow("the viewed page by the type") << "page.bmp" << kBmp << ""
                                                     << "page.bmp" << viewed;
        QTest::newRow("another page") << "page.bmp" << kPng << ""
                                      << "page.png" << exists;
    }
    void SaveAsAsksBeforeReplacing()
    {
        QFETCH(QString, source);
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, target);
        QFETCH(QString, question);
        const QString folder = Folder(QStringLiteral("replace-") + QString::fromLatin1(QTest::currentDataTag()));
        const QString page = WritePage(folder, source, Gradient(30, 20));
        const QString existing = QDir(folder).filePath(target);
        // When the target is the source itself, the page is the existing file; otherwise a
        // separate 5×5 file stands in the way.
        if (existing != page)
            WritePage(folder, target, Uniform(5, 5, 9, 9, 9));
        const QByteArray before = ReadAll(existing);
        CTintoraProView* view = TheApp().OpenDocumentFile(page);
        QVERIFY(view);
        view->WorkingParams.SetValue(ParamIndex::Brightness, 160);  // the enhanced page differs from the file
        AnswerSaveAs(filter, typed);
        {
            // No: the file stays as it was and the dialog stays open.
            CursorLog log(QMessageBox::No);
            view->GetDocument()->OnFileSaveAs();
            // One question only: its first line is checked against the expected one and its text
            // must end with the full target path.
            QCOMPARE(log.texts.size(), 1);
            QCOMPARE(log.texts.first().section(QStringLiteral("\r\n"), 0, 0), question);
            QVERIFY(log.texts.first().endsWith(existing));
            QCOMPARE(ReadAll(existing), before);
        }
        {
            CursorLog log(QMessageBox::Yes);
            view->GetDocument()->OnFileSaveAs();
            QCOMPARE(log.texts.size(), 1);
            QVERIFY(ReadAll(existing) != before);
            // Yes overwrites in place: one file remains when the viewed page was replaced, two
            // when another file was.
            QCOMPARE(QDir(folder).entryList(QDir::Files).size(), existing == page ? 1 : 2);
        }
    }

    void SaveAsDialogStartsAsOffered()
    {
        const QString page =
            WritePage(Folder(QStringLiteral("offered")), QStringLiteral("scan.v2.png"), Gradient(8, 8));
        // Only the last extension of the page name is replaced, so scan.v2.png is offered as
        // scan.v2.jpg in the page's own folder, JPEG being the first filter.
        ImageSaveDlg dialog(nullptr, QStringLiteral("另存为"), page);
        QCOMPARE(dialog.nameFilters(), (QStringList{kJpeg, kBmp, kPng, kTiff, kJp2, kWebp, kAvif, kJxl, kAll}));
        QCOMPARE(dialog.selectedNameFilter(), kJpeg);
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(QFileInfo(dialog.ChosenPath()).fileName(), QStringLiteral("scan.v2.jpg"));
        QCOMPARE(QFileInfo(dialog.ChosenPath()).absolutePath(), QFileInfo(page).absolutePath());
    }

    // ---- refusals of saving ----

    void SaveRefusalsGiveTheRightMessage_data()
    {
        // The GreyScale mode; as the row tags show, the reduced modes get kReduced even for jpg,
        // webp and jxl, while other modes get kNoWriter for gif, j2k or no extension.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("256 colours as gif") << 3 << "out.gif" << kReduced;
        QTest::newRow("black and white, unknown extension") << 7 << "out.txt" << kReduced;
        QTest::newRow("32 greys, no extension") << 17 << "out" << kReduced;
        QTest::newRow("256 colours as jpg") << 3 << "out.jpg" << kReduced;
        QTest::newRow("colour as gif") << 0 << "out.gif" << kNoWriter;
        QTest::newRow("grey as j2k") << 1 << "out.j2k" << kNoWriter;
        QTest::newRow("256 colours as webp") << 3 << "out.webp" << kReduced;
        QTest::newRow("16 greys as jxl") << 4 << "out.jxl" << kReduced;
        QTest::newRow("as the source, no extension") << 2 << "out" << kNoWriter;
    }
    void SaveRefusalsGiveTheRightMessage()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QString folder = Folder(QStringLiteral("refuse"));
        CTintoraProView* view =
            TheApp().OpenDocumentFile(WritePage(folder, QStringLiteral("page.bmp"), Gradient(16, 16)));
        QVERIFY(view);
        view->WorkingParams.SetValue(ParamIndex::GreyScale, mode);
        CursorLog log;
        const QString out = QDir(folder).filePath(name);
        // A refused save returns 0, shows exactly one box and creates no file.
        QCOMPARE(view->GetDocument()->SavePage(out), 0);
        QCOMPARE(log.texts, QStringList{message});
        QVERIFY(!QFileInfo::exists(out));
    }

    // ---- the cursor of message boxes ----

    void BoxesShowTheNormalCursor_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("message");
        QTest::newRow("damaged page") << "read" << QStringLiteral("文件读取失败。");
        QTest::newRow("refused extension") << "refuse" << kNoWriter;
        QTest::newRow("failed write") << "write" << QStringLiteral("文件存盘失败。");
    }
    void BoxesShowTheNormalCursor()
    {
        QFETCH(QString, what);
        QFETCH(QString, message);
        const QString folder = Folder(QStringLiteral("cursor"));
        CTintoraProView* view =
            TheApp().OpenDocumentFile(WritePage(folder, QStringLiteral("page.bmp"), Gradient(16, 16)));
        QVERIFY(view);
        CursorLog log;
        // Three failures: a damaged JPEG read (a valid start, then junk), a save to gif, and a
        // write into a folder that does not exist.
        if (what == "read") {
            const QString damaged = QDir(folder).filePath(QStringLiteral("damaged.jpg"));
            QVERIFY(WriteAll(damaged, "\xFF\xD8\xFF damaged"));
            QCOMPARE(view->GetDocument()->OpenPage(damaged), 0);
        } else if (what == "refuse") {
            QCOMPARE(view->GetDocument()->SavePage(QDir(folder).filePath(QStringLiteral("out.gif"))), 0);
        } else {
            QCOMPARE(view->GetDocument()->SavePage(QDir(folder).filePath(QStringLiteral("no/such/folder/out.bmp"))), 0);
        }
        QCOMPARE(log.texts, QStringList{message});
        // Each box was shown with no override cursor, even though these operations show a wait
        // cursor while they run.
        QCOMPARE(log.shapes, QList<int>{0});
        // The wait cursor of the operation has gone with it.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void BoxLiftsEveryOverrideCursorAndPutsThemBack()
    {
        // Two stacked override cursors; the box must lift both and then put them back in the same
        // order.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        {
            CursorLog log;
            AppMessageBox(nullptr, QStringLiteral("x"));
            QCOMPARE(log.shapes, QList<int>{0});
        }
        QVERIFY(QGuiApplication::overrideCursor());
        // After the box the stack is as before: BusyCursor on top, then WaitCursor, then nothing.
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QGuiApplication::restoreOverrideCursor();
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(DocTest)
#include "doc_test.moc"
