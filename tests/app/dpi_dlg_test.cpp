/*
 * Tests the dialog that sets the resolution of every ticked image type in a folder. Tree builds
 * one file of each type plus a BMP in a subfolder and keeps their bytes, so each test can tell
 * exactly which files a run rewrote. A test makes a dialog, sets the folder, DPI and ticked types,
 * then clicks start; the run goes to its end inside that click and reports through a message box
 * that MessageLog or a test answerer records. PumpHook hooks the scan's per-file pump to act or
 * look mid-run (drops, stop, close, control states), and the log opener is swapped out in init so
 * log opening is only recorded.
 */
#include <QCheckBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <functional>
#include <map>

#include "app/dialogs/dpi_dlg.h"
#include "app_fixtures.h"
#include "batch/batch_log.h"
#include "batch/folder_scan.h"

using namespace tintora;
using tintora::test::Drop;
using tintora::test::MessageLog;
using tintora::test::ReadAll;
using tintora::test::WriteAll;
using tintora::test::WritePage;

namespace {

uint32_t Le32(const QByteArray& bytes, int at)
{
    // Builds a little-endian value from bytes at..at+3; for example 0x46, 0x5C, 0x00, 0x00 gives
    // 0x5C46, which is 23622.
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(bytes[at + i]);
    return v;
}

// One file of each type in the top folder and a BMP in a subfolder, with
// their bytes as written, so a test sees exactly which files a run touched.
struct Tree {
    QTemporaryDir dir;
    // The keys bmp, jpeg, png and tiff match the check box names used by TickOnly, and "sub" is
    // the BMP in the subfolder.
    std::map<QString, QString> paths;  // key → full path
    std::map<QString, QByteArray> before;

    Tree()
    {
        // Every file holds the same 24×16 gradient and differs only in the name it is written
        // under.
        const CDibImage page = test::Gradient(24, 16);
        QDir(dir.path()).mkpath(QStringLiteral("sub"));
        for (const auto& [key, name] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"bmp", "a.bmp"}, {"jpeg", "b.jpg"}, {"png", "c.png"}, {"tiff", "d.tif"}, {"sub", "sub/e.bmp"}})
            paths[QLatin1String(key)] = WritePage(dir.path(), QLatin1String(name), page);
        for (const auto& [key, path] : paths)
            before[key] = ReadAll(path);
    }
    // at() throws on an unknown key, so a misspelt key fails loudly instead of reading as
    // unchanged.
    bool Changed(const QString& key) const { return ReadAll(paths.at(key)) != before.at(key); }
};

// Runs `each` on every pump of a scan (once before every file), or nothing.
std::function<void()> g_onPump;

struct PumpHook {
    explicit PumpHook(std::function<void()> each)
    {
        g_onPump = std::move(each);
        // Events are processed before the callback, so clicks, drops and closes made in one pump
        // reach the dialog; the lambda captures nothing and reaches `each` through the global.
        SetPumpMessages([] {
            QCoreApplication::processEvents();
            if (g_onPump)
                g_onPump();
        });
    }
    ~PumpHook()
    {
        // Both the pump and the callback are removed, so later tests and runs go without the hook.
        SetPumpMessages(nullptr);
        g_onPump = nullptr;
    }
};

template <typename T>
T* Child(QObject& parent, const char* name)
{
    // Looks controls up by object name; a missing one aborts the whole test run rather than
    // dereferencing null.
    T* child = parent.findChild<T*>(QLatin1String(name));
    if (!child)
        qFatal("no control %s", name);
    return child;
}

QPushButton* StartButton(DpiDlg& dlg)
{
    return Child<QPushButton>(dlg, "start");
}

void TickOnly(DpiDlg& dlg, const QStringList& types)
{
    // Ticks exactly the listed types among the four and leaves the subfolders box as it is.
    for (const char* name : {"bmp", "png", "jpeg", "tiff"})
        Child<QCheckBox>(dlg, name)->setChecked(types.contains(QLatin1String(name)));
}

}  // namespace

class DpiDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The opener only records paths in opened_; the list is emptied for each test.
        DpiDlg::SetLogOpener([this](const QString& path) { opened_.append(path); });
        opened_.clear();
    }
    void cleanup() { DpiDlg::SetLogOpener({}); }

    void opensWithInitialValues()
    {
        DpiDlg dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("批量设置DPI"));
        for (const char* name : {"subfolders", "bmp", "png", "jpeg", "tiff"})
            QVERIFY2(Child<QCheckBox>(dlg, name)->isChecked(), name);
        QCOMPARE(Child<QLineEdit>(dlg, "dpi")->text(), QStringLiteral("300"));
        QVERIFY(dlg.Folder().isEmpty());
        QVERIFY(Child<QLineEdit>(dlg, "folder")->isReadOnly());
        QCOMPARE(StartButton(dlg)->text(), QStringLiteral("开始"));
        QVERIFY(!dlg.IsRunning());
    }

    void refusesBadInputs_data()
    {
        QTest::addColumn<QString>("dpi");
        QTest::addColumn<int>("folder");  // 0 none, 1 the tree, 2 a missing folder, 3 a file
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("message");
        const QStringList all = {"bmp", "png", "jpeg", "tiff"};
        const QString range = QStringLiteral("抱歉，DPI须在80～1000之间");
        QTest::newRow("79") << "79" << 1 << all << range;
        QTest::newRow("1001") << "1001" << 1 << all << range;
        QTest::newRow("empty DPI") << "" << 1 << all << range;
        // Both DPI "0" and no folder are wrong, yet only the range message appears, so the DPI is
        // checked first.
        QTest::newRow("DPI checked before folder") << "0" << 0 << all << range;
        QTest::newRow("no folder") << "300" << 0 << all << QStringLiteral("请先选择源文件夹。");
        QTest::newRow("missing folder") << "300" << 2 << all << QStringLiteral("源文件夹无效，请重新选择。");
        QTest::newRow("file as folder") << "300" << 3 << all << QStringLiteral("源文件夹无效，请重新选择。");
        QTest::newRow("no type") << "300" << 1 << QStringList() << QStringLiteral("请勾选需要设置的文件。");
    }
    void refusesBadInputs()
    {
        QFETCH(QString, dpi);
        QFETCH(int, folder);
        QFETCH(QStringList, types);
        QFETCH(QString, message);
        Tree tree;
        MessageLog log;
        DpiDlg dlg;
        // Indexed by the folder column: none, the tree, a missing "gone" folder, and the BMP file.
        const QString folders[] = {QString(), tree.dir.path(), tree.dir.filePath(QStringLiteral("gone")),
                                   tree.paths["bmp"]};
        dlg.SetFolder(folders[folder]);
        Child<QLineEdit>(dlg, "dpi")->setText(dpi);
        TickOnly(dlg, types);

        StartButton(dlg)->click();

        QCOMPARE(log.texts, QStringList{message});
        // A refused start must leave every file unchanged.
        for (const auto& [key, path] : tree.paths)
            QVERIFY2(!tree.Changed(key), qPrintable(key));
        QVERIFY(!dlg.IsRunning());
        QCOMPARE(StartButton(dlg)->text(), QStringLiteral("开始"));
        QVERIFY(Child<QCheckBox>(dlg, "bmp")->isEnabled());
    }

    void dpiBoxTakesDigitsOnly()
    {
        DpiDlg dlg;
        auto* dpi = Child<QLineEdit>(dlg, "dpi");
        dpi->clear();
        // The box takes digits only: "6x0-0" keeps 6, 0, 0 and becomes "600".
        QTest::keyClicks(dpi, QStringLiteral("6x0-0"));
        QCOMPARE(dpi->text(), QStringLiteral("600"));
    }

    // A folder, or a file for its folder, dropped on the dialog or on either
    // of its boxes becomes the source folder.
    void dropsSetTheFolder_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("dropFile");
        QTest::newRow("folder on dialog") << "dialog" << false;
        QTest::newRow("file on dialog") << "dialog" << true;
        QTest::newRow("folder on folder box") << "folder" << false;
        QTest::newRow("folder on dpi box") << "dpi" << false;
        QTest::newRow("file on dpi box") << "dpi" << true;
    }
    void dropsSetTheFolder()
    {
        QFETCH(QString, where);
        QFETCH(bool, dropFile);
        Tree tree;
        const QString sub = QDir(tree.dir.path()).filePath(QStringLiteral("sub"));
        DpiDlg dlg;
        // "dialog" targets the dialog itself; otherwise the child named "folder" or "dpi".
        QWidget* target = where == "dialog" ? static_cast<QWidget*>(&dlg) : Child<QWidget>(dlg, qPrintable(where));
        // A dropped file stands for its folder, so both cases must give the "sub" folder.
        QVERIFY(Drop(target, dropFile ? tree.paths.at(QStringLiteral("sub")) : sub));
        QCOMPARE(dlg.Folder(), sub);
        // A drop on the DPI box sets the folder and leaves the DPI text as it was.
        QCOMPARE(Child<QLineEdit>(dlg, "dpi")->text(), QStringLiteral("300"));
    }

    void dropsDuringRunAreRefused()
    {
        Tree tree;
        MessageLog log;
        DpiDlg dlg;
        dlg.SetFolder(tree.dir.path());
        bool taken = true;
        PumpHook hook([&] {
            // One drop is tried once the run is going; Drop's false result for a refused drop ends
            // the tries and is asserted below.
            if (dlg.IsRunning() && taken)
                taken = Drop(&dlg, QDir(tree.dir.path()).filePath(QStringLiteral("sub")));
        });
        StartButton(dlg)->click();
        QVERIFY(!taken);
        QCOMPARE(dlg.Folder(), tree.dir.path());
    }

    void runPatchesTickedTypes_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<bool>("subfolders");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("all, subfolders") << QStringList{"bmp", "png", "jpeg", "tiff"} << true
                                         << QStringList{"bmp", "png", "jpeg", "tiff", "sub"};
        QTest::newRow("all, top only") << QStringList{"bmp", "png", "jpeg", "tiff"} << false
                                       << QStringList{"bmp", "png", "jpeg", "tiff"};
        // With subfolders on, BMP changes both the top a.bmp and sub/e.bmp; the other types exist
        // only at the top.
        QTest::newRow("BMP") << QStringList{"bmp"} << true << QStringList{"bmp", "sub"};
        QTest::newRow("PNG") << QStringList{"png"} << true << QStringList{"png"};
        QTest::newRow("JPEG") << QStringList{"jpeg"} << true << QStringList{"jpeg"};
        QTest::newRow("TIFF") << QStringList{"tiff"} << true << QStringList{"tiff"};
    }
    void runPatchesTickedTypes()
    {
        QFETCH(QStringList, types);
        QFETCH(bool, subfolders);
        QFETCH(QStringList, changed);
        Tree tree;
        DpiDlg dlg;
        // What the dialog looked like when the run ended, before it settled.
        QStringList startTexts;
        bool boxEnabledAtEnd = true;
        MessageLog log;
        // The answerer samples the dialog as the done box shows: the start button still has its
        // running text and the type boxes are still locked, so the dialog settles only after the
        // box.
        SetMessageAnswerer([&](const QString& text, QMessageBox::StandardButtons) {
            log.texts.append(text);
            startTexts.append(StartButton(dlg)->text());
            boxEnabledAtEnd = Child<QCheckBox>(dlg, "bmp")->isEnabled();
            return QMessageBox::Ok;
        });
        dlg.SetFolder(tree.dir.path());
        Child<QLineEdit>(dlg, "dpi")->setText(QStringLiteral("600"));
        Child<QCheckBox>(dlg, "subfolders")->setChecked(subfolders);
        TickOnly(dlg, types);

        StartButton(dlg)->click();

        QCOMPARE(log.texts, QStringList{QStringLiteral("处理完毕。")});
        QCOMPARE(startTexts, QStringList{QStringLiteral("停止")});
        QVERIFY(!boxEnabledAtEnd);
        for (const auto& [key, path] : tree.paths)
            QVERIFY2(tree.Changed(key) == changed.contains(key), qPrintable(key));
        if (changed.contains(QStringLiteral("bmp"))) {
            const QByteArray bmp = ReadAll(tree.paths["bmp"]);
            // Offsets 38 and 42 of a BMP hold its horizontal and vertical pixels per metre; 600 /
            // 0.0254 ≈ 23622.
            QCOMPARE(Le32(bmp, 38), 23622u);  // 600 DPI in pixels per metre
            QCOMPARE(Le32(bmp, 42), 23622u);
        }
        if (changed.contains(QStringLiteral("jpeg"))) {
            const QByteArray jpeg = ReadAll(tree.paths["jpeg"]);
            QCOMPARE(jpeg.mid(13, 5), QByteArray("\x01\x02\x58\x02\x58", 5));
        }
        QVERIFY(!dlg.IsRunning());
        QCOMPARE(StartButton(dlg)->text(), QStringLiteral("开始"));
        QVERIFY(Child<QCheckBox>(dlg, "bmp")->isEnabled());
        QVERIFY(Child<QPushButton>(dlg, "exit")->isEnabled());
        // The current-file label is emptied once the run is over.
        QVERIFY(dlg.findChild<QLabel*>(QStringLiteral("currentFile"))->text().isEmpty());
    }

    void controlsLockedDuringRun()
    {
        Tree tree;
        MessageLog log;
        DpiDlg dlg;
        dlg.SetFolder(tree.dir.path());
        QStringList seen;
        PumpHook hook([&] {
            if (!dlg.IsRunning())
                return;
            QString state = StartButton(dlg)->text();
            for (const char* name :
                 {"folder", "choose", "subfolders", "bmp", "png", "jpeg", "tiff", "dpi", "showLog", "exit"})
                if (Child<QWidget>(dlg, name)->isEnabled())
                    state += QLatin1Char(' ') + QLatin1String(name);
            if (StartButton(dlg)->isEnabled())
                state += QStringLiteral(" start");
            seen.append(state);
        });

        StartButton(dlg)->click();

        // The first pump comes before the first file is asked about; from the
        // second on the dialog is in its running state.
        QCOMPARE(seen.size(), 5);
        for (int i = 1; i < seen.size(); ++i)
            QCOMPARE(seen[i], QStringLiteral("停止 start"));
    }

    void logQuestionOpensLogOnYes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opens");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
    }
    void logQuestionOpensLogOnYes()
    {
        QFETCH(int, answer);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        // An Exif JPEG: no JFIF header, so the run logs it and leaves it alone.
        const QByteArray exif(
            "\xFF\xD8\xFF\xE1\x00\x10"
            "Exif\x00\x00"
            "0123456789abcdef",
            28);
        const QString path = dir.filePath(QStringLiteral("exif.jpg"));
        QVERIFY(WriteAll(path, exif));
        MessageLog log{QMessageBox::StandardButton(answer)};
        DpiDlg dlg;
        dlg.SetFolder(dir.path());

        StartButton(dlg)->click();

        QCOMPARE(log.texts, QStringList{QStringLiteral("处理完毕。您想查看错误记录吗？")});
        // The Exif file is logged but its bytes stay as they were.
        QCOMPARE(ReadAll(path), exif);
        // The log is opened only when the question is answered Yes.
        QCOMPARE(opened_, opens ? QStringList{QString::fromStdString(TheBatchLog().Path())} : QStringList());
        QVERIFY(QFile::exists(QString::fromStdString(TheBatchLog().Path())));

        // The log button opens the same file at any time.
        opened_.clear();
        Child<QPushButton>(dlg, "showLog")->click();
        QCOMPARE(opened_, QStringList{QString::fromStdString(TheBatchLog().Path())});
    }

    void showLogWithoutLogSaysSo()
    {
        // With the log cleared, the button must say there is nothing to show and open nothing.
        TheBatchLog().ClearLog();
        MessageLog log;
        DpiDlg dlg;
        Child<QPushButton>(dlg, "showLog")->click();
        QCOMPARE(log.texts, QStringList{QStringLiteral("抱歉，目前没有日志可看。")});
        QVERIFY(opened_.isEmpty());
    }

    // Stop (the start button) and closing both end the run after the file in
    // hand; files already patched stay patched.
    void stopEndsRunAfterFileInHand_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("stop button") << false;
        QTest::newRow("close") << true;
    }
    void stopEndsRunAfterFileInHand()
    {
        QFETCH(bool, close);
        Tree tree;
        MessageLog log;
        DpiDlg dlg;
        dlg.show();
        dlg.SetFolder(tree.dir.path());
        TickOnly(dlg, {QStringLiteral("bmp"), QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("tiff")});
        int pumps = 0;
        bool visibleAfterClose = false;
        PumpHook hook([&] {
            // The action comes at the second pump, before the second file, so exactly one file has
            // been rewritten.
            if (++pumps != 2)
                return;
            if (close) {
                // Closing mid-run is held until the run ends: the dialog is still visible right
                // after close(), then it closes with Rejected.
                dlg.close();
                visibleAfterClose = dlg.isVisible();
            } else {
                // During a run the start button acts as stop.
                QTest::mouseClick(StartButton(dlg), Qt::LeftButton);
            }
        });

        StartButton(dlg)->click();

        // No third pump means the run ended after the file in hand.
        QCOMPARE(pumps, 2);
        int changed = 0;
        for (const auto& [key, path] : tree.paths)
            changed += tree.Changed(key) ? 1 : 0;
        QCOMPARE(changed, 1);
        QCOMPARE(log.texts, QStringList{QStringLiteral("处理完毕。")});
        QVERIFY(!dlg.IsRunning());
        QCOMPARE(StartButton(dlg)->text(), QStringLiteral("开始"));
        if (close) {
            QVERIFY(visibleAfterClose);  // not before the run has ended
            QVERIFY(!dlg.isVisible());
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
        } else {
            QVERIFY(dlg.isVisible());
            // A new run starts normally after a stopped one.
            StartButton(dlg)->click();
            QCOMPARE(log.texts.size(), 2);
            for (const auto& [key, path] : tree.paths)
                QVERIFY2(tree.Changed(key), qPrintable(key));
        }
    }

private:
    // Paths handed to the log opener, in order.
    QStringList opened_;
};

QTEST_MAIN(DpiDlgTest)
#include "dpi_dlg_test.moc"
