// The batch conversion dialog as a reader works it: runs over real folder
// trees with their summary and progress, Stop from the button and from
// closing, the refusals before a run, the colour-list rule, loading and
// storing every control, "恢复", named sets, the curve, folder choosers,
// drops, and the file-viewing buttons.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstring>
#include <filesystem>
#include <functional>

#include "app/common/app_settings.h"
#include "app/dialogs/batch_dlg.h"
#include "app/dialogs/curve_dlg.h"
#include "app/dialogs/named_set_dlg.h"
#include "app/dialogs/page_shaping_box.h"
#include "app_fixtures.h"
#include "archive/archive_reader.h"
#include "archive/cbz_writer.h"
#include "batch/batch_log.h"
#include "batch/folder_memory.h"
#include "batch/folder_scan.h"
#include "params/named_sets.h"
#include "params/param_block.h"
#include "params/settings_folder.h"
#include "pdf_maker.h"

using namespace tintora;
using namespace tintora::test;

namespace {

// Positions in the target format list, in list order. The colour-rule tables and the output
// extensions checked below rely on them.
constexpr int kJpg = 0, kBmp = 1, kPng = 2, kTif = 3, kJp2 = 4, kWebp = 5, kAvif = 6, kJxl = 7;

// Starts with a newline because it is appended to the summary text when a run was stopped.
const QString kStopped = QStringLiteral("\n您选择了中途停止。");

QString Summary(int count, int converted)
{
    // Summary(3, 2) is the text of a run over three files where one failed. The summary is built
    // with "\n", not CR-LF.
    return QStringLiteral("%1个文件需要转换，\n%2个文件转换成功。").arg(count).arg(converted);
}

// A source tree: `top` pages in the root and `nested` in "sub", all PNG.
void MakeTree(const QString& root, int top, int nested)
{
    // "sub" is created even when `nested` is 0, so the source tree always has a subfolder, and an
    // empty one adds no files.
    QDir(root).mkpath(QStringLiteral("sub"));
    for (int i = 0; i < top; ++i)
        WritePage(root, QStringLiteral("p%1.png").arg(i), Uniform(48, 64, uint8_t(20 * i), 90, 200));
    for (int i = 0; i < nested; ++i)
        WritePage(root + QStringLiteral("/sub"), QStringLiteral("q%1.png").arg(i), Uniform(48, 64, 10, 200, 60));
}

int FilesUnder(const QString& root)
{
    // Counts files only, recursing into folders. An empty folder adds 0, and a missing root counts
    // 0.
    int count = 0;
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        count += entry.isDir() ? FilesUnder(entry.filePath()) : 1;
    return count;
}

// Calls `step` from the engine's pumped messages until it returns true.
class DuringRun {
public:
    // A 0 ms timer fires whenever events are processed. The engine pumps events through the hook
    // set in initTestCase, so `step` runs while a run is under way. The object must outlive the
    // run it watches.
    explicit DuringRun(std::function<bool()> step) : step_(std::move(step))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Once `step` returns true the timer stops, so the action inside it, such as pressing
            // Stop, happens only once.
            if (step_())
                timer_.stop();
        });
        timer_.start(0);
    }

private:
    // Called on each timer tick until it returns true.
    std::function<bool()> step_;
    QTimer timer_;
};

}  // namespace

// Each test works in a fresh pair of folders, so output files from earlier tests never show up in
// a count.
class BatchDlgTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // `src` is created by init(), `dst` is not. A run must create the target, and a refused run
    // must leave it missing.
    QString src, dst;
    // Paths passed to the file-opener hook in place of opening them for real.
    QStringList opened;

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // Batch runs block the caller. Processing events from the engine's pump keeps the dialog,
        // the answerers and DuringRun timers working during a run.
        SetPumpMessages([] { QCoreApplication::processEvents(); });
        BatchDlg::SetFileOpener([this](const QString& path) { opened << path; });
        // By default every folder chooser returns an empty path, which means cancelled. Tests that
        // need a choice set their own and put this one back.
        BatchDlg::SetFolderChooser([](QWidget*, const QString&, const QString&, bool) { return QString(); });
    }

    void init()
    {
        CurrentParams.Reset();
        FolderMemory = {};
        opened.clear();
        // The counter is static, so it counts across test functions and data rows alike: the calls
        // get r1, r2, r3 and so on.
        static int round = 0;
        const QString base = tmp.filePath(QStringLiteral("r%1").arg(++round));
        src = base + QStringLiteral("/in");
        dst = base + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(src));
    }

    // ---- runs ----

    void runConvertsTreeWithSummaryAndFullBar()
    {
        // Two pages in the root and one in "sub": three files to convert.
        MakeTree(src, 2, 1);
        BatchDlg dlg;
        dlg.SourceBox()->setText(src);
        dlg.TargetBox()->setText(dst);
        dlg.TargetList()->setCurrentIndex(kPng);
        QStringList texts;
        int barAtSummary = -1, barTop = -2;
        QString countAtSummary;
        // The answer runs while the summary is on screen, so it records the bar and the file count
        // as they were at that moment, before the dialog resets them.
        SetMessageAnswerer([&](const QString& text, QMessageBox::StandardButtons) {
            texts << text;
            barAtSummary = dlg.Progress()->value();
            barTop = dlg.Progress()->maximum();
            countAtSummary = dlg.FileCount()->text();
            return QMessageBox::Ok;
        });
        dlg.ConvertAllButton()->click();
        // The answerer captures locals by reference, so it is removed before they go out of scope.
        SetMessageAnswerer({});

        QCOMPARE(texts, QStringList{Summary(3, 3)});
        // The summary shows a full bar, with value equal to maximum. barTop > 0 rules out an empty
        // 0/0 bar.
        QCOMPARE(barAtSummary, barTop);
        // Files finished of all, beside the bar; gone after the run.
        QCOMPARE(countAtSummary, QStringLiteral("3/3"));
        QVERIFY(dlg.FileCount()->text().isEmpty());
        QVERIFY(barTop > 0);
        for (const char* out : {"p0.png", "p1.png", "sub/q0.png"})
            QVERIFY2(QFileInfo::exists(dst + '/' + out), out);
        // The run stored the controls and the folders.
        QCOMPARE(CurrentParams.GetValue(ParamIndex::TargetFiles), kPng);
        // FolderMemory holds the source in slot 0 and the target in slot 1.
        QCOMPARE(QString::fromStdString(FolderMemory[0]), src);
        QCOMPARE(QString::fromStdString(FolderMemory[1]), dst);
        // Afterwards: idle look again.
        QVERIFY(!dlg.IsRunning());
        QCOMPARE(dlg.ConvertAllButton()->text(), QStringLiteral("全部转换"));
        QVERIFY(dlg.OptionsGroup()->isEnabled());
        QVERIFY(dlg.ConvertSelectedButton()->isEnabled());
        QCOMPARE(dlg.Progress()->value(), 0);
        QVERIFY(dlg.StatusText().isEmpty());
        QVERIFY(!dlg.Spinner()->IsSpinning());
    }

    void updateBoxSkipsUpToDateFilesAndIsRemembered()
    {
        MakeTree(src, 2, 1);
        QStringList texts;
        SetMessageAnswerer([&](const QString& text, QMessageBox::StandardButtons) {
            texts << text;
            return QMessageBox::Ok;
        });
        {
            BatchDlg dlg;
            QCOMPARE(dlg.UpdateBox()->text(), QStringLiteral("跳过已是最新的文件"));
            QVERIFY(!dlg.UpdateBox()->isChecked());
            dlg.SourceBox()->setText(src);
            dlg.TargetBox()->setText(dst);
            dlg.ConvertAllButton()->click();
            dlg.UpdateBox()->setChecked(true);
            // Worked trace: the first run converts 3 of 3. With the box checked, the second run
            // finds all three up to date, converts 0 and reports 3 skipped. The new dialog starts
            // checked, and unchecking it converts all 3 again.
            dlg.ConvertAllButton()->click();
        }
        BatchDlg again;
        QVERIFY(again.UpdateBox()->isChecked());
        again.UpdateBox()->setChecked(false);
        again.ConvertAllButton()->click();
        SetMessageAnswerer({});
        QCOMPARE(texts, (QStringList{Summary(3, 3),
                                     QStringLiteral("3个文件需要转换，\n0个文件转换成功。\n3个文件已是最新，跳过。"),
                                     Summary(3, 3)}));
    }

    void runWithoutSubfoldersLeavesThemOut()
    {
        MakeTree(src, 1, 2);
        // Set before the dialog is built so that its check box starts unchecked.
        CurrentParams.SetValue(ParamIndex::IncludeSubfolders, 0);
        BatchDlg dlg;
        QVERIFY(!dlg.Box(ParamIndex::IncludeSubfolders)->isChecked());
        dlg.SourceBox()->setText(src);
        dlg.TargetBox()->setText(dst);
        MessageLog log;
        dlg.ConvertAllButton()->click();
        QCOMPARE(log.texts, QStringList{Summary(1, 1)});
        QCOMPARE(FilesUnder(dst), 1);
        // With reset parameters the output is JPEG, so p0.png becomes p0.jpg.
        QVERIFY(QFileInfo::exists(dst + QStringLiteral("/p0.jpg")));
    }

    // "输出为CBZ" sends an archive's pages into one CBZ instead of a folder,
    // and the dialog remembers the box.
    void archiveBoxWritesCbzAndIsRemembered()
    {
        // Removing the key makes the box start unchecked, whatever an earlier run stored.
        AppSettings().remove(QStringLiteral("Batch/ArchiveToCbz"));
        MakeTree(src, 1, 0);
        const QString page = WritePage(src, QStringLiteral("inner.png"), Uniform(48, 64, 10, 20, 30));
        CbzWriter book;
        QVERIFY(book.Open((src + QStringLiteral("/book.cbz")).toStdString()));
        // The same page goes in under ch1/2.png and ch1/10.png. The loose copy is then deleted,
        // leaving p0.png and book.cbz: 1 + 2 = 3 pages to convert.
        QVERIFY(book.AddFile("ch1/2.png", page.toStdString()));
        QVERIFY(book.AddFile("ch1/10.png", page.toStdString()));
        QVERIFY(book.Commit());
        QVERIFY(QFile::remove(page));
        {
            BatchDlg dlg;
            QCOMPARE(dlg.ArchiveToCbzBox()->text(), QStringLiteral("输出为CBZ"));
            QVERIFY(!dlg.ArchiveToCbzBox()->isChecked());
            dlg.ArchiveToCbzBox()->setChecked(true);
            dlg.SourceBox()->setText(src);
            dlg.TargetBox()->setText(dst);
            MessageLog log;
            dlg.ConvertAllButton()->click();
            QCOMPARE(log.texts, QStringList{Summary(3, 3)});
            QVERIFY(QFileInfo::exists(dst + QStringLiteral("/book.cbz")));
            // With the box checked the pages go into book.cbz and no folder named book is made.
            QVERIFY(!QFileInfo::exists(dst + QStringLiteral("/book")));
            ArchiveReader reader;
            QVERIFY(reader.Open((dst + QStringLiteral("/book.cbz")).toStdString()));
            QCOMPARE(reader.Pages().size(), size_t(2));
            // The first page is ch1/2.jpg. 2 comes before 10 in natural order, and each page takes
            // the JPEG extension.
            QCOMPARE(QString::fromStdString(reader.Pages()[0].path), QStringLiteral("ch1/2.jpg"));
        }
        BatchDlg again;
        QVERIFY(again.ArchiveToCbzBox()->isChecked());
        again.ArchiveToCbzBox()->setChecked(false);
        again.SourceBox()->setText(src);
        again.TargetBox()->setText(dst + QStringLiteral("2"));
        MessageLog log;
        again.ConvertAllButton()->click();
        QCOMPARE(log.texts, QStringList{Summary(3, 3)});
        // Unchecked, the archive's pages go into a folder named after it, keeping their inner
        // paths.
        QVERIFY(QFileInfo::exists(dst + QStringLiteral("2/book/ch1/10.jpg")));
        // The default -1 tells a missing key apart from a stored 0, so this proves the unchecked
        // box was written.
        QCOMPARE(GetProfileInt(QStringLiteral("Batch"), QStringLiteral("ArchiveToCbz"), -1), 0);
    }

    // "PDF 页面 DPI" sets the resolution a PDF's drawn pages are rendered at;
    // a new dialog starts at 300 and then shows the value last used.
    void pdfDpiBoxRendersPdfPagesAndIsRemembered()
    {
        // Without the key the box starts at 300.
        AppSettings().remove(QStringLiteral("Batch/PdfDpi"));
        QDir().mkpath(src);
        // One drawn page of 144 x 72 points.
        const std::vector<uint8_t> pdf = test::MakePdf({test::VectorPage(144, 72, "0 g 10 10 40 40 re f\n")});
        QFile file(src + QStringLiteral("/book.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(pdf.data()), qint64(pdf.size()));
        file.close();
        const auto sizeOf = [](const QString& path) {
            int w = 0, h = 0;
            // A failed read gives an invalid QSize, so the comparison fails instead of testing
            // zeros.
            return ReadImageSize(path.toStdString(), w, h) ? QSize(w, h) : QSize();
        };
        {
            BatchDlg dlg;
            QCOMPARE(dlg.PdfDpiBox()->value(), 300);
            dlg.SourceBox()->setText(src);
            dlg.TargetBox()->setText(dst);
            MessageLog log;
            dlg.ConvertAllButton()->click();
            QCOMPARE(log.texts, QStringList{Summary(1, 1)});
            // Worked numbers: 144 x 72 points at 300 DPI is 600 x 300 pixels. At 72 DPI it is 144
            // x 72.
            QCOMPARE(sizeOf(dst + QStringLiteral("/book/0001.jpg")), QSize(600, 300));
            dlg.PdfDpiBox()->setValue(72);
            dlg.TargetBox()->setText(dst + QStringLiteral("2"));
            dlg.ConvertAllButton()->click();
            QCOMPARE(sizeOf(dst + QStringLiteral("2/book/0001.jpg")), QSize(144, 72));
        }
        BatchDlg again;
        QCOMPARE(again.PdfDpiBox()->value(), 72);
        QCOMPARE(GetProfileInt(QStringLiteral("Batch"), QStringLiteral("PdfDpi"), -1), 72);
    }

    // "拆分跨页" writes a spread as two pages in the chosen reading order,
    // "自动切边" cuts the scan's border first; the direction list works only
    // with splitting on, and a new dialog starts with both off.
    void runSplitsSpreadsAndTrimsWhenAsked()
    {
        // A 64 x 24 spread (left half random, right half red) in a white border of 8.
        CDibImage spread = Uniform(80, 40, 255, 255, 255);
        // The 32 x 24 random half goes at columns 8 to 39 of rows 8 to 31. The red half fills
        // columns 40 to 71, which leaves a white border of 8 on every side.
        const CDibImage left = Random(32, 24, 5);
        for (int y = 0; y < 24; ++y) {
            std::memcpy(spread.Row(y + 8) + 3 * 8, left.Row(y), 3 * 32);
            for (int x = 40; x < 72; ++x) {
                uint8_t* p = spread.Row(y + 8) + 3 * x;
                p[0] = 0;
                p[1] = 0;
                p[2] = 200;
            }
        }
        WritePage(src, QStringLiteral("s.png"), spread);
        BatchDlg dlg;
        PageShapingBox* box = dlg.ShapingBox();
        // Both boxes start off, and the direction list stays disabled until splitting is on.
        QVERIFY(!box->AutoTrimBox()->isChecked() && !box->SplitBox()->isChecked());
        QCOMPARE(box->AutoTrimBox()->text(), QStringLiteral("自动切边"));
        QCOMPARE(box->SplitBox()->text(), QStringLiteral("拆分跨页"));
        QCOMPARE(box->DirectionList()->itemText(0), QStringLiteral("从左到右"));
        QCOMPARE(box->DirectionList()->itemText(1), QStringLiteral("从右到左"));
        QVERIFY(!box->DirectionList()->isEnabled());
        box->SplitBox()->setChecked(true);
        QVERIFY(box->DirectionList()->isEnabled());
        // Position 1 is right to left.
        box->DirectionList()->setCurrentIndex(1);
        box->AutoTrimBox()->setChecked(true);
        dlg.SourceBox()->setText(src);
        dlg.TargetBox()->setText(dst);
        dlg.TargetList()->setCurrentIndex(kPng);
        MessageLog log;
        dlg.ConvertAllButton()->click();
        QCOMPARE(log.texts, QStringList{Summary(1, 1)});
        QCOMPARE(FilesUnder(dst), 2);
        CDibImage first, second;
        int grey = 0;
        // Trimming the 8-pixel border leaves 64 x 24, and splitting gives two 32 x 24 pages. Under
        // right to left, s_1 is the red half and s_2 the random one.
        QCOMPARE(LoadImageFile((dst + QStringLiteral("/s_1.png")).toStdString(), first, grey), 1);
        QCOMPARE(LoadImageFile((dst + QStringLiteral("/s_2.png")).toStdString(), second, grey), 1);
        QCOMPARE(first.Width(), 32);
        QCOMPARE(first.Height(), 24);
        QCOMPARE(int(first.Row(0)[2]), 200);  // right to left: the red half first
        // Comparing the first row of s_2 with the random picture shows the left half was kept
        // pixel for pixel.
        QCOMPARE(std::memcmp(second.Row(0), left.Row(0), 3 * 32), 0);
    }

    // The chooser fills both boxes, so the run asks the same-folder question;
    // Yes writes beside the sources.
    void chosenSourceFillsTargetAndAsksSameFolder()
    {
        MakeTree(src, 2, 0);
        // Returns the source only for the open-folder caption without a new-folder button, so the
        // test fails if the chooser is asked in any other way.
        BatchDlg::SetFolderChooser([this](QWidget*, const QString& caption, const QString&, bool newFolder) {
            return caption == QStringLiteral("打开文件夹") && !newFolder ? src : QString();
        });
        BatchDlg dlg;
        dlg.OnChooseSource();
        // The normal cancelling chooser goes back at once, so later choosers in the test do not
        // return src.
        BatchDlg::SetFolderChooser([](QWidget*, const QString&, const QString&, bool) { return QString(); });
        QCOMPARE(dlg.SourceBox()->text(), src);
        QCOMPARE(dlg.TargetBox()->text(), src);

        // The first question is answered Yes, so the run goes ahead into the same folder, and the
        // summary is the second text.
        MessageLog log(QMessageBox::Yes);
        dlg.ConvertAllButton()->click();
        QCOMPARE(log.texts.size(), 2);
        QCOMPARE(log.texts[0], QStringLiteral("源文件夹与目标文件夹相同，源文件将被转换后的文件所覆盖。要继续吗？"));
        QCOMPARE(log.texts[1], Summary(2, 2));
        // Written beside the sources as .jpg, the default output.
        QVERIFY(QFileInfo::exists(src + QStringLiteral("/p0.jpg")));
        QVERIFY(QFileInfo::exists(src + QStringLiteral("/p1.jpg")));
    }

    void targetChooserStartsAtSourceWhenTargetEmpty()
    {
        QString startSeen;
        bool newFolderSeen = false;
        // Records the start folder and the new-folder flag, and returns `dst` as the choice.
        BatchDlg::SetFolderChooser([&](QWidget*, const QString&, const QString& start, bool newFolder) {
            startSeen = start;
            newFolderSeen = newFolder;
            return dst;
        });
        BatchDlg dlg;
        dlg.SourceBox()->setText(src);
        dlg.OnChooseTarget();
        BatchDlg::SetFolderChooser([](QWidget*, const QString&, const QString&, bool) { return QString(); });
        // With the target box empty, the chooser starts at the source.
        QCOMPARE(startSeen, src);
        QVERIFY(newFolderSeen);
        QCOMPARE(dlg.TargetBox()->text(), dst);
        // Choosing the target leaves the source box as it was.
        QCOMPARE(dlg.SourceBox()->text(), src);
    }

    // Stop from the pressed button, or by closing the dialog, once the first
    // file is in hand: the run ends early with the stop line.
    void stopDuringRun_data()
    {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("button") << false;
        QTest::newRow("close") << true;
    }
    void stopDuringRun()
    {
        QFETCH(bool, byClosing);
        // Six files, so the run is still going when the first file is in hand.
        MakeTree(src, 6, 0);
        BatchDlg dlg;
        dlg.SourceBox()->setText(src);
        dlg.TargetBox()->setText(dst);
        // A sentinel: only closing sets a real result, so the final comparison tells the two rows
        // apart.
        dlg.setResult(-1);
        bool looked = false;
        DuringRun stopper([&] {
            // Nothing happens until the engine reports a current file, so the stop always comes
            // after a run has started.
            if (dlg.CurrentFilePath().isEmpty())
                return false;
            // The running look, seen from inside the run.
            looked = dlg.IsRunning() && dlg.ConvertAllButton()->text() == QStringLiteral("停止转换") &&
                     dlg.ConvertAllButton()->isEnabled() && !dlg.ConvertSelectedButton()->isEnabled() &&
                     !dlg.OptionsGroup()->isEnabled() && !dlg.SourceBox()->isEnabled() && dlg.Spinner()->IsSpinning() &&
                     dlg.CurrentFileShown().contains(QStringLiteral("p"));
            if (byClosing)
                dlg.reject();
            else
                dlg.ConvertAllButton()->click();
            return true;
        });
        MessageLog log;
        dlg.ConvertAllButton()->click();

        // `looked` is true only if the step ran inside the run and saw every part of the running
        // state.
        QVERIFY(looked);
        QCOMPARE(log.texts.size(), 1);
        QVERIFY2(log.texts[0].startsWith(QStringLiteral("6个文件需要转换，\n")), qPrintable(log.texts[0]));
        QVERIFY2(log.texts[0].endsWith(kStopped), qPrintable(log.texts[0]));
        // Fewer than six outputs shows the stop cut the run short.
        QVERIFY(FilesUnder(dst) < 6);
        QVERIFY(!dlg.IsRunning());
        // The stop request is cleared after the run, so a later run is not stopped at once.
        QVERIFY(!dlg.StopRequested());
        QCOMPARE(dlg.ConvertAllButton()->text(), QStringLiteral("全部转换"));
        QVERIFY(dlg.OptionsGroup()->isEnabled());
        QVERIFY(!dlg.Spinner()->IsSpinning());
        // Closing waited for the engine, then closed; the button leaves the dialog open.
        QCOMPARE(dlg.result(), byClosing ? int(QDialog::Rejected) : -1);
        // A second run after a Stop converts everything again.
        if (!byClosing) {
            log.texts.clear();
            dlg.ConvertAllButton()->click();
            // The second run converts all six files again.
            QCOMPARE(log.texts, QStringList{Summary(6, 6)});
        }
    }

    // A path wider than the line keeps its start and its file name.
    void longCurrentFileIsShortenedInTheMiddle()
    {
        // Three folder levels of 60 characters each make a path far wider than the label.
        const QString deep = src + QStringLiteral("/") + QString(60, QLatin1Char('a')) + QStringLiteral("/") +
                             QString(60, QLatin1Char('b')) + QStringLiteral("/") + QString(60, QLatin1Char('c'));
        QVERIFY(QDir().mkpath(deep));
        WritePage(deep, QStringLiteral("last_page.png"), Uniform(32, 32, 1, 2, 3));
        BatchDlg dlg;
        dlg.SourceBox()->setText(src);
        dlg.TargetBox()->setText(dst);
        // The dialog is shown so the label has a real width to shorten the path against.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QString shown;
        DuringRun look([&] {
            if (dlg.CurrentFilePath().isEmpty())
                return false;
            shown = dlg.CurrentFileShown();
            return true;
        });
        MessageLog log;
        dlg.ConvertAllButton()->click();
        QCOMPARE(log.texts, QStringList{Summary(1, 1)});
        // U+2026 is the ellipsis character, which marks the middle of the path that was cut.
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY2(shown.startsWith(src.left(8)), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("last_page.png")), qPrintable(shown));
        // The current file is cleared once the run ends.
        QVERIFY(dlg.CurrentFilePath().isEmpty());  // cleared after the run
    }

    void refusalsBeforeRun_data()
    {
        QTest::addColumn<QString>("source");  // "S" the tree, "E" an empty folder, "M" missing, "" none
        QTest::addColumn<QString>("target");  // "D" the target folder, "S" the source, "" none
        // GreyScale list position, where the row names say 3 is 256 colours and 4 is 16 greys.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("extension");
        QTest::addColumn<QString>("message");
        const QString none = QStringLiteral("抱歉，在源文件夹下没有可供转换的文件。");
        QTest::newRow("no source") << ""
                                   << "D" << 2 << kJpg << QStringLiteral("请先选择存放源文件的文件夹。");
        QTest::newRow("no target") << "S"
                                   << "" << 2 << kJpg << QStringLiteral("请先选择存放新文件的文件夹。");
        QTest::newRow("256 colours as jpg")
            << "S"
            << "D" << 3 << kJpg << QStringLiteral("抱歉，减色后的图像只能保存为PNG格式，请重新选择。");
        QTest::newRow("16 greys as jp2") << "S"
                                         << "D" << 4 << kJp2
                                         << QStringLiteral("抱歉，减色后的图像只能保存为PNG格式，请重新选择。");
        QTest::newRow("missing source") << "M"
                                        << "D" << 2 << kJpg << none;
        QTest::newRow("empty source") << "E"
                                      << "D" << 2 << kJpg << none;
        QTest::newRow("same folder, No") << "S"
                                         << "S" << 2 << kJpg
                                         << QStringLiteral(
                                                "源文件夹与目标文件夹相同，源文件将被转换后的文件所覆盖。要继续吗？");
    }
    void refusalsBeforeRun()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(int, mode);
        QFETCH(int, extension);
        QFETCH(QString, message);
        MakeTree(src, 2, 0);
        // A sibling of `src` that holds no pages.
        const QString empty = src + QStringLiteral("/../empty");
        QDir().mkpath(empty);
        // The letter codes become paths. "M" is a "nope" folder that never exists.
        const QString sourceText = source == "S" ? src : source == "E" ? empty : source == "M" ? src + "/nope" : "";
        BatchDlg dlg;
        dlg.SourceBox()->setText(sourceText);
        dlg.TargetBox()->setText(target == "D" ? dst : target == "S" ? src : "");
        dlg.List(ParamIndex::GreyScale)->setCurrentIndex(mode);
        // Chosen after the colour, past the rule, as a person can.
        dlg.TargetList()->setCurrentIndex(extension);
        MessageLog log;  // answers a question with OK, which is not Yes
        const int before = FilesUnder(src);
        dlg.ConvertAllButton()->click();
        QCOMPARE(log.texts, QStringList{message});
        // Refused runs leave the source tree unchanged and never create the target.
        QCOMPARE(FilesUnder(src), before);
        QVERIFY(!QFileInfo::exists(dst));
        QVERIFY(!dlg.IsRunning());
        QVERIFY(dlg.OptionsGroup()->isEnabled());
        // After a refusal the dialog stays idle.
        QCOMPARE(dlg.ConvertAllButton()->text(), QStringLiteral("全部转换"));
    }

    // ---- "选择转换" ----

    void convertSelectedNeedsTarget()
    {
        bool asked = false;
        // Records whether the file chooser was asked at all.
        BatchDlg::SetFileChooser([&](QWidget*, const QString&, const QString&) {
            asked = true;
            return QStringList();
        });
        BatchDlg dlg;
        dlg.SourceBox()->setText(src);
        MessageLog log;
        dlg.ConvertSelectedButton()->click();
        BatchDlg::SetFileChooser({});
        QCOMPARE(log.texts, QStringList{QStringLiteral("请先选择存放新文件的文件夹。")});
        // The missing target is refused before any file chooser opens.
        QVERIFY(!asked);
    }

    // Files from a folder other than the source box land directly in the
    // target; an empty source box takes the selection's folder.
    void convertSelectedWritesIntoTarget_data()
    {
        QTest::addColumn<bool>("sourceEmpty");
        QTest::newRow("source box empty") << true;
        QTest::newRow("other source box") << false;
    }
    void convertSelectedWritesIntoTarget()
    {
        QFETCH(bool, sourceEmpty);
        MakeTree(src, 3, 1);
        const QString other = src + QStringLiteral("/sub");
        QString title, start;
        // Records the chooser's title and start folder, and returns two root pages out of order.
        BatchDlg::SetFileChooser([&](QWidget*, const QString& t, const QString& s) {
            title = t;
            start = s;
            return QStringList{src + QStringLiteral("/p2.png"), src + QStringLiteral("/p0.png")};
        });
        BatchDlg dlg;
        dlg.SourceBox()->setText(sourceEmpty ? QString() : other);
        dlg.TargetBox()->setText(dst);
        MessageLog log;
        dlg.ConvertSelectedButton()->click();
        BatchDlg::SetFileChooser({});

        QCOMPARE(title, QStringLiteral("选择欲转换的文件"));
        // An empty source box starts the chooser at the file system root. Otherwise it starts at
        // the source box's folder.
        QCOMPARE(start, sourceEmpty ? QDir::rootPath() : other);
        QCOMPARE(log.texts, QStringList{Summary(2, 2)});
        // Only the two chosen pages are written, straight into the target with no subfolder, even
        // when the source box names "sub".
        QCOMPARE(FilesUnder(dst), 2);
        QVERIFY(QFileInfo::exists(dst + QStringLiteral("/p0.jpg")));
        QVERIFY(QFileInfo::exists(dst + QStringLiteral("/p2.jpg")));
        // An empty source box takes the chosen files' folder. A filled one is left as it was.
        QCOMPARE(dlg.SourceBox()->text(), sourceEmpty ? src : other);
        QCOMPARE(dlg.ConvertSelectedButton()->text(), QStringLiteral("选择转换"));
        // After the run both buttons are back to normal.
        QVERIFY(dlg.ConvertAllButton()->isEnabled());
    }

    // ---- the colour-list rule ----

    void colourRule_data()
    {
        QTest::addColumn<int>("extension");
        QTest::addColumn<int>("mode");
        // The list position the colour rule must leave.
        QTest::addColumn<int>("expectedExtension");
        // Whether the skip-colour box ends up usable. The test expects it usable only for
        // reduced-colour modes and unusable for the 24-bit and keep-as-is modes.
        QTest::addColumn<bool>("skipEnabled");
        QTest::newRow("纯黑白 from jpg") << kJpg << 7 << kTif << true;
        QTest::newRow("纯黑白 from png") << kPng << 7 << kTif << true;
        QTest::newRow("256色 from jpg") << kJpg << 3 << kPng << true;
        QTest::newRow("256色 from jp2") << kJp2 << 3 << kPng << true;
        QTest::newRow("256色 keeps bmp") << kBmp << 3 << kBmp << true;
        QTest::newRow("16级灰度 keeps tif") << kTif << 4 << kTif << true;
        QTest::newRow("32级灰度 from jpg") << kJpg << 17 << kPng << true;
        QTest::newRow("256级灰度 from tif") << kTif << 1 << kJpg << true;
        QTest::newRow("256级灰度 keeps png") << kPng << 1 << kPng << true;
        QTest::newRow("24位色 from jp2") << kJp2 << 0 << kJpg << false;
        QTest::newRow("24位色 keeps bmp") << kBmp << 0 << kBmp << false;
        QTest::newRow("保持原样 from tif") << kTif << 2 << kJpg << false;
        // WebP, AVIF and JPEG XL are colour formats: kept for colour, left for reduced colours.
        QTest::newRow("24位色 keeps webp") << kWebp << 0 << kWebp << false;
        QTest::newRow("256级灰度 keeps avif") << kAvif << 1 << kAvif << true;
        QTest::newRow("保持原样 keeps jxl") << kJxl << 2 << kJxl << false;
        QTest::newRow("256色 from webp") << kWebp << 3 << kPng << true;
        QTest::newRow("纯黑白 from jxl") << kJxl << 7 << kTif << true;
    }
    void colourRule()
    {
        QFETCH(int, extension);
        QFETCH(int, mode);
        QFETCH(int, expectedExtension);
        QFETCH(bool, skipEnabled);
        CurrentParams.SetValue(ParamIndex::GreyScale,
                               mode == 8 ? 9 : 8);  // a starting mode that keeps the box usable
        BatchDlg dlg;
        // Checked first, so the rows with the box disabled also prove it was unchecked.
        dlg.SkipColourBox()->setChecked(true);
        dlg.TargetList()->setCurrentIndex(extension);
        dlg.List(ParamIndex::GreyScale)->setCurrentIndex(mode);
        QCOMPARE(dlg.TargetList()->currentIndex(), expectedExtension);
        QCOMPARE(dlg.SkipColourBox()->isEnabled(), skipEnabled);
        QCOMPARE(dlg.SkipColourBox()->isChecked(), skipEnabled);
    }

    void colourRuleOnOpeningAndReEnabling()
    {
        CurrentParams.SetValue(ParamIndex::GreyScale, 7);
        CurrentParams.SetValue(ParamIndex::TargetFiles, kJpg);
        BatchDlg black;
        // Opening on mode 7 with JPEG stored shows TIFF, so the rule applies when the dialog is
        // built and not only on a change.
        QCOMPARE(black.TargetList()->currentIndex(), kTif);

        CurrentParams.SetValue(ParamIndex::GreyScale, 0);
        CurrentParams.SetValue(ParamIndex::TargetFiles, kJp2);
        BatchDlg colour;
        QCOMPARE(colour.TargetList()->currentIndex(), kJpg);
        QVERIFY(!colour.SkipColourBox()->isEnabled());
        colour.List(ParamIndex::GreyScale)->setCurrentIndex(3);
        QVERIFY(colour.SkipColourBox()->isEnabled());
        // Mode 3 makes the box usable again but leaves it unchecked.
        QVERIFY(!colour.SkipColourBox()->isChecked());
    }

    // "调入" and "恢复" show the stored extension as it is, even one the
    // colour list would not pick; the skip-colour box follows the mode shown.
    void loadingKeepsTheStoredExtension_data()
    {
        QTest::addColumn<bool>("viaLoad");  // "调入", else "恢复"
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("extension");
        QTest::addColumn<bool>("skipEnabled");
        QTest::newRow("恢复 256色 with jpg") << false << 3 << kJpg << true;
        QTest::newRow("恢复 纯黑白 with png") << false << 7 << kPng << true;
        QTest::newRow("恢复 24位色 with tif") << false << 0 << kTif << false;
        QTest::newRow("调入 16级灰度 with jp2") << true << 4 << kJp2 << true;
        QTest::newRow("调入 保持原样 with tif") << true << 2 << kTif << false;
    }
    void loadingKeepsTheStoredExtension()
    {
        QFETCH(bool, viaLoad);
        QFETCH(int, mode);
        QFETCH(int, extension);
        QFETCH(bool, skipEnabled);
        // Opened on a mode that gives the box the other state.
        CurrentParams.SetValue(ParamIndex::GreyScale, skipEnabled ? 0 : 3);
        CurrentParams.SetValue(ParamIndex::TargetFiles, kBmp);
        BatchDlg dlg;
        QCOMPARE(dlg.SkipColourBox()->isEnabled(), !skipEnabled);
        dlg.SkipColourBox()->setChecked(!skipEnabled);

        // The set now in CurrentParams, as saving it from the parameter bar can leave it.
        CurrentParams.SetValue(ParamIndex::GreyScale, mode);
        CurrentParams.SetValue(ParamIndex::TargetFiles, extension);
        if (viaLoad) {
            // The load dialog is accepted with no name picked. The test expects the controls to
            // show what CurrentParams holds.
            BatchDlg::SetDialogRunner([](QDialog&) { return int(QDialog::Accepted); });
            dlg.findChild<QPushButton*>(QStringLiteral("LoadButton"))->click();
            BatchDlg::SetDialogRunner({});
        } else {
            dlg.findChild<QPushButton*>(QStringLiteral("RestoreButton"))->click();
        }
        QCOMPARE(dlg.List(ParamIndex::GreyScale)->currentIndex(), mode);
        QCOMPARE(dlg.TargetList()->currentIndex(), extension);
        QCOMPARE(dlg.SkipColourBox()->isEnabled(), skipEnabled);
        if (!skipEnabled)
            QVERIFY(!dlg.SkipColourBox()->isChecked());

        // Changing the list afterwards still applies the rule.
        dlg.List(ParamIndex::GreyScale)->setCurrentIndex(mode == 7 ? 3 : 7);
        // Moving to mode 3 gives PNG and moving to mode 7 gives TIFF, so loading did not switch
        // the rule off.
        QCOMPARE(dlg.TargetList()->currentIndex(), mode == 7 ? kPng : kTif);
    }

    // ---- loading and storing ----

    void controlsShowAndStoreEverySlot()
    {
        // One value per slot, all set into CurrentParams before the dialog is built.
        const std::pair<ParamIndex, int> values[] = {
            {ParamIndex::Brightness, 150},
            {ParamIndex::Contrast, 40},
            {ParamIndex::Highlight, 130},
            {ParamIndex::Gamma, 70},
            {ParamIndex::Resize, 60},
            {ParamIndex::JpegQuality, 85},
            {ParamIndex::Jp2Rate, 20},
            {ParamIndex::Threshold, 200},
            {ParamIndex::ResizeType, 2},
            {ParamIndex::SourceFiles, 5},
            {ParamIndex::TargetFiles, 2},
            {ParamIndex::GreyScale, 4},
            {ParamIndex::Sharpen, 3},
            {ParamIndex::Blur, 5},
            {ParamIndex::IncludeSubfolders, 0},
            {ParamIndex::CopyFileTimes, 1},
            {ParamIndex::AutoLevels, 3},
            {ParamIndex::Erode, 2},
            {ParamIndex::ChangeRGB, 1},
            {ParamIndex::Negate, 1},
            {ParamIndex::LumCorrect, 1},
            {ParamIndex::Rotate, 2},
            {ParamIndex::DPI, 600},
            {ParamIndex::X1, 10},
            {ParamIndex::Y1, -5},
            {ParamIndex::X2, 200},
            {ParamIndex::Y2, 240},
            {ParamIndex::CroppingLeft_P, 25},
        };
        for (const auto& [slot, value] : values)
            CurrentParams.SetValue(slot, value);
        CurrentParams.SetName("扫描");
        FolderMemory = {src.toStdString(), dst.toStdString()};
        BatchDlg dlg;

        // Shown where they belong.
        for (ParamIndex slot : {ParamIndex::Brightness, ParamIndex::Contrast, ParamIndex::Highlight, ParamIndex::Gamma,
                                ParamIndex::Resize, ParamIndex::JpegQuality, ParamIndex::Jp2Rate}) {
            QCOMPARE(dlg.Slider(slot)->value(), CurrentParams.GetValue(slot));
            QCOMPARE(dlg.SliderText(slot), QString::number(CurrentParams.GetValue(slot)));
            // Every slider pages by 5 and has a tick every 10.
            QCOMPARE(dlg.Slider(slot)->pageStep(), 5);
            QCOMPARE(dlg.Slider(slot)->tickInterval(), 10);
        }
        for (ParamIndex slot :
             {ParamIndex::ResizeType, ParamIndex::SourceFiles, ParamIndex::TargetFiles, ParamIndex::GreyScale,
              ParamIndex::Sharpen, ParamIndex::Blur, ParamIndex::AutoLevels, ParamIndex::Erode, ParamIndex::Rotate})
            QCOMPARE(dlg.List(slot)->currentIndex(), CurrentParams.GetValue(slot));
        for (ParamIndex slot : {ParamIndex::IncludeSubfolders, ParamIndex::CopyFileTimes, ParamIndex::ChangeRGB,
                                ParamIndex::Negate, ParamIndex::LumCorrect})
            QCOMPARE(dlg.Box(slot)->isChecked(), CurrentParams.GetValue(slot) != 0);
        QCOMPARE(dlg.ThresholdBox()->value(), 200);
        QCOMPARE(dlg.DpiBox()->text(), QStringLiteral("600"));
        // Curve points are shown as X-Y, so Y1 = -5 gives "10--5".
        QCOMPARE(dlg.CurveText(0), QStringLiteral("10--5"));
        QCOMPARE(dlg.CurveText(1), QStringLiteral("200-240"));
        QCOMPARE(dlg.CropText(), QString::fromStdString(CropSummary(CurrentParams)));
        // CroppingLeft_P is 25, so the crop summary has text.
        QVERIFY(!dlg.CropText().isEmpty());
        QCOMPARE(dlg.OptionsCaption(), QStringLiteral("选项：扫描"));
        QCOMPARE(dlg.SourceBox()->text(), src);
        QCOMPARE(dlg.TargetBox()->text(), dst);
        QCOMPARE(dlg.List(ParamIndex::AutoLevels)->currentText(), QStringLiteral("自动对比度1"));

        // Stored back from the controls, also after the set was lost.
        CurrentParams.Reset();
        FolderMemory = {};
        dlg.StoreControls();
        for (const auto& [slot, value] : values)
            if (slot < ParamIndex::CroppingLeft_P || slot > ParamIndex::FillBlank)
                QVERIFY2(CurrentParams.GetValue(slot) == value, ParamInfoOf(slot).name);
        QCOMPARE(QString::fromStdString(FolderMemory[0]), src);
        QCOMPARE(QString::fromStdString(FolderMemory[1]), dst);
    }

    // Values the controls cannot show come back within their ranges.
    void outOfRangeValuesAreBroughtIn_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("stored");
        // Columns take ints, so the slot is passed as its number and turned back with SlotAt.
        QTest::newRow("quality below 10") << int(ParamIndex::JpegQuality) << 0 << 10;
        QTest::newRow("jp2 rate 0") << int(ParamIndex::Jp2Rate) << 0 << 1;
        QTest::newRow("highlight below 100") << int(ParamIndex::Highlight) << 50 << 100;
        // Below range, DPI is stored as 96, not at the 80 in the row name, while above range it
        // stops at 1000. Threshold 100 comes back as 170.
        QTest::newRow("dpi 79") << int(ParamIndex::DPI) << 79 << 96;
        QTest::newRow("dpi 1001") << int(ParamIndex::DPI) << 1001 << 1000;
        QTest::newRow("threshold 100") << int(ParamIndex::Threshold) << 100 << 170;
    }
    void outOfRangeValuesAreBroughtIn()
    {
        QFETCH(int, number);
        QFETCH(int, value);
        QFETCH(int, stored);
        const ParamIndex slot = SlotAt(number);
        CurrentParams.SetValue(slot, value);
        BatchDlg dlg;
        dlg.StoreControls();
        QCOMPARE(CurrentParams.GetValue(slot), stored);
    }

    void typedDpiIsClampedOnStore_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("79") << "79" << 96;
        QTest::newRow("1001") << "1001" << 1000;
        // An empty box stores 96. The box is rewritten with the stored number in every row.
        QTest::newRow("empty") << "" << 96;
        QTest::newRow("400") << "400" << 400;
    }
    void typedDpiIsClampedOnStore()
    {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        BatchDlg dlg;
        dlg.DpiBox()->setText(typed);
        dlg.StoreControls();
        QCOMPARE(CurrentParams.GetValue(ParamIndex::DPI), stored);
        QCOMPARE(dlg.DpiBox()->text(), QString::number(stored));
    }

    void sliderMoveShowsNumberAndRestorePutsItBack()
    {
        CurrentParams.SetValue(ParamIndex::Brightness, 120);
        FolderMemory = {src.toStdString(), dst.toStdString()};
        BatchDlg dlg;
        dlg.Slider(ParamIndex::Brightness)->setValue(37);
        QCOMPARE(dlg.SliderText(ParamIndex::Brightness), QStringLiteral("37"));
        // A page step adds 5: 37 becomes 42.
        dlg.Slider(ParamIndex::Brightness)->triggerAction(QSlider::SliderPageStepAdd);
        QCOMPARE(dlg.SliderText(ParamIndex::Brightness), QStringLiteral("42"));
        dlg.SourceBox()->setText(QStringLiteral("/elsewhere"));
        // Moving a slider stores nothing. CurrentParams changes only when the controls are stored.
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Brightness), 120);  // nothing stored yet

        dlg.findChild<QPushButton*>(QStringLiteral("RestoreButton"))->click();
        QCOMPARE(dlg.Slider(ParamIndex::Brightness)->value(), 120);
        QCOMPARE(dlg.SliderText(ParamIndex::Brightness), QStringLiteral("120"));
        // Restore puts back 120 from CurrentParams and the source box from FolderMemory.
        QCOMPARE(dlg.SourceBox()->text(), src);
    }

    // ---- named sets and the curve ----

    void saveStoresControlsAndNamesCaption()
    {
        std::error_code ec;
        // Starts from no named-set file. The error_code form does not throw when the file is
        // missing.
        std::filesystem::remove(NamedSetsPath(), ec);
        BatchDlg dlg;
        dlg.Slider(ParamIndex::Contrast)->setValue(77);
        // Runs both named-set dialogs. A save dialog gets the name 夜读 and is accepted, and any
        // other mode is refused.
        BatchDlg::SetDialogRunner([](QDialog& dialog) {
            auto& sets = static_cast<NamedSetDlg&>(dialog);
            if (sets.DialogMode() != NamedSetDlg::SaveMode)
                return int(QDialog::Rejected);
            sets.NameBox()->setText(QStringLiteral("夜读"));
            sets.accept();
            return sets.result();
        });
        dlg.findChild<QPushButton*>(QStringLiteral("SaveButton"))->click();
        // Saving stores the controls first, so 77 reaches CurrentParams and the caption takes the
        // set's name.
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Contrast), 77);
        QCOMPARE(dlg.OptionsCaption(), QStringLiteral("选项：夜读"));

        // Loading it back after a change shows the stored values.
        dlg.Slider(ParamIndex::Contrast)->setValue(10);
        // Reset, so only loading the stored set can bring 77 back.
        CurrentParams.Reset();
        BatchDlg::SetDialogRunner([](QDialog& dialog) {
            auto& sets = static_cast<NamedSetDlg&>(dialog);
            if (sets.DialogMode() != NamedSetDlg::LoadMode)
                return int(QDialog::Rejected);
            const auto found = sets.NameList()->findItems(QStringLiteral("夜读"), Qt::MatchExactly);
            if (found.isEmpty())
                return int(QDialog::Rejected);
            sets.NameList()->setCurrentItem(found.first());
            sets.accept();
            return sets.result();
        });
        dlg.findChild<QPushButton*>(QStringLiteral("LoadButton"))->click();
        BatchDlg::SetDialogRunner({});
        // The set read back from the file restores 77 over the 10 set after saving.
        QCOMPARE(dlg.Slider(ParamIndex::Contrast)->value(), 77);
        QCOMPARE(dlg.SliderText(ParamIndex::Contrast), QStringLiteral("77"));
        QCOMPARE(dlg.OptionsCaption(), QStringLiteral("选项：夜读"));
    }

    void cancelledLoadKeepsControls()
    {
        BatchDlg dlg;
        dlg.Slider(ParamIndex::Gamma)->setValue(55);
        BatchDlg::SetDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
        dlg.OnLoad();
        BatchDlg::SetDialogRunner({});
        // A rejected load dialog changes no control.
        QCOMPARE(dlg.Slider(ParamIndex::Gamma)->value(), 55);
    }

    void curveEditorResultIsShown()
    {
        BatchDlg dlg;
        // The curve text starts at "0-0" after a reset.
        QCOMPARE(dlg.CurveText(0), QStringLiteral("0-0"));
        BatchDlg::SetDialogRunner([](QDialog& dialog) {
            auto& curve = static_cast<CCurveDlg&>(dialog);
            curve.Curve()->SetCurve(30, 5, 220, 250);
            curve.Curve()->StoreHandle(1);
            curve.Curve()->StoreHandle(2);
            return int(QDialog::Accepted);
        });
        dlg.OnCurveSetup();
        BatchDlg::SetDialogRunner({});
        // The accepted editor's handles 1 and 2 become the two curve texts.
        QCOMPARE(dlg.CurveText(0), QStringLiteral("30-5"));
        QCOMPARE(dlg.CurveText(1), QStringLiteral("220-250"));
        // The numbers shown are the ones a run stores.
        CurrentParams.Reset();
        dlg.StoreControls();
        QCOMPARE(CurrentParams.GetValue(ParamIndex::X1), 30);
        // Storing after a reset yields the edited curve, so the texts and the stored values match.
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Y2), 250);
    }

    // The dialog knows no main window: the help file and the parameter bar
    // are asked for by signals, the bar only after the curve editor ran.
    void helpAndCurveAreAskedOfTheOwner()
    {
        BatchDlg dlg;
        QSignalSpy help(&dlg, &BatchDlg::helpRequested);
        QSignalSpy params(&dlg, &BatchDlg::currentParamsChanged);
        QPushButton* helpButton = nullptr;
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("帮助"))
                helpButton = b;
        QVERIFY(helpButton);
        helpButton->click();
        QCOMPARE(help.count(), 1);
        QCOMPARE(params.count(), 0);
        BatchDlg::SetDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
        dlg.OnCurveSetup();
        BatchDlg::SetDialogRunner({});
        // The parameter signal fires even though the curve editor was rejected, and help was not
        // asked again.
        QCOMPARE(params.count(), 1);
        QCOMPARE(help.count(), 1);
    }

    // ---- drops ----

    void drops_data()
    {
        // "dpi" and "threshold" rows also exist. Any other text drops on the source box.
        QTest::addColumn<QString>("where");  // "dialog", "target", "source"
        QTest::addColumn<bool>("dropFile");  // a file (its folder is taken) or a folder
        // Whether the source box must take the folder as well as the target box.
        QTest::addColumn<bool>("sourceSet");
        QTest::newRow("folder on dialog") << "dialog" << false << true;
        QTest::newRow("file on dialog") << "dialog" << true << true;
        QTest::newRow("file on target box") << "target" << true << false;
        QTest::newRow("folder on target box") << "target" << false << false;
        QTest::newRow("file on source box") << "source" << true << true;
        QTest::newRow("folder on dpi box") << "dpi" << false << true;
        QTest::newRow("file on dpi box") << "dpi" << true << true;
        QTest::newRow("folder on threshold box") << "threshold" << false << true;
    }
    void drops()
    {
        QFETCH(QString, where);
        QFETCH(bool, dropFile);
        QFETCH(bool, sourceSet);
        MakeTree(src, 1, 1);
        const QString folder = src + QStringLiteral("/sub");
        BatchDlg dlg;
        dlg.SourceBox()->setText(QStringLiteral("/before"));
        dlg.TargetBox()->setText(QStringLiteral("/before"));
        const QString dpi = dlg.DpiBox()->text();
        // The threshold drop goes to the spin box's inner line edit, where a real drop lands.
        QWidget* target = where == "dialog"      ? static_cast<QWidget*>(&dlg)
                          : where == "target"    ? static_cast<QWidget*>(dlg.TargetBox())
                          : where == "dpi"       ? static_cast<QWidget*>(dlg.DpiBox())
                          : where == "threshold" ? static_cast<QWidget*>(dlg.ThresholdBox()->findChild<QLineEdit*>())
                                                 : static_cast<QWidget*>(dlg.SourceBox());
        QVERIFY(target);
        // A dropped file counts as its folder, so both kinds of row expect "sub".
        Drop(target, dropFile ? folder + QStringLiteral("/q0.png") : folder);
        QCOMPARE(dlg.TargetBox()->text(), folder);
        QCOMPARE(dlg.SourceBox()->text(), sourceSet ? folder : QStringLiteral("/before"));
        // Drops on the DPI and threshold boxes set the folders and never end up as text in the DPI
        // box.
        QCOMPARE(dlg.DpiBox()->text(), dpi);
    }

    // ---- viewing files and the log ----

    void viewFile_data()
    {
        QTest::addColumn<bool>("target");
        // "" leaves the box empty, and "E" is a folder holding only a .txt file.
        QTest::addColumn<QString>("folder");  // "" none, "S" source tree, "E" no match
        QTest::addColumn<QString>("message");
        // Relative to `src`. Empty when nothing may be opened.
        QTest::addColumn<QString>("openedFile");
        QTest::newRow("source empty box") << false << "" << QStringLiteral("请先选择源文件夹。") << "";
        QTest::newRow("target empty box") << true << "" << QStringLiteral("请先选择目标文件夹。") << "";
        QTest::newRow("source nothing found")
            << false << "E" << QStringLiteral("抱歉，在源文件夹中找不到可查看的文件。") << "";
        QTest::newRow("target nothing found")
            << true << "E" << QStringLiteral("抱歉，在目标文件夹中找不到可查看的文件。") << "";
        QTest::newRow("source found") << false << "S"
                                      << ""
                                      << "p0.png";
        QTest::newRow("target by extension") << true << "S"
                                             << ""
                                             << "p0.png";
    }
    void viewFile()
    {
        QFETCH(bool, target);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QFETCH(QString, openedFile);
        MakeTree(src, 1, 0);
        // Only a .txt in the "no match" folder: neither pattern matches it.
        const QString empty = src + QStringLiteral("/../nomatch");
        QDir().mkpath(empty);
        QVERIFY(WriteAll(empty + QStringLiteral("/note.txt"), QByteArray()));
        BatchDlg dlg;
        const QString text = folder == "S" ? src : folder == "E" ? empty : QString();
        (target ? dlg.TargetBox() : dlg.SourceBox())->setText(text);
        // PNG is chosen so viewing the target can find p0.png by the target's extension.
        dlg.TargetList()->setCurrentIndex(kPng);
        MessageLog log;
        if (target)
            dlg.OnViewTarget();
        else
            dlg.OnViewSource();
        QCOMPARE(log.texts, message.isEmpty() ? QStringList() : QStringList{message});
        // The hook gets the full path of the first file found.
        QCOMPARE(opened, openedFile.isEmpty() ? QStringList() : QStringList{QDir(src).filePath(openedFile)});
    }

    void viewLogWithoutLogSaysSo()
    {
        // With no log to open, the dialog must say so and open nothing.
        TheBatchLog().ClearLog();
        BatchDlg dlg;
        MessageLog log;
        dlg.OnViewLog();
        QCOMPARE(log.texts, QStringList{QStringLiteral("抱歉，目前没有日志可看。")});
        QVERIFY(opened.isEmpty());
    }

    // A failed file makes the summary offer the log; Yes opens it.
    void failedFileOffersLog()
    {
        MakeTree(src, 2, 0);
        // bad.png holds text, not a picture: three files to convert, two converted.
        QVERIFY(WriteAll(src + QStringLiteral("/bad.png"), "not a page"));
        BatchDlg dlg;
        dlg.SourceBox()->setText(src);
        dlg.TargetBox()->setText(dst);
        MessageLog log(QMessageBox::Yes);
        dlg.ConvertAllButton()->click();
        QCOMPARE(log.texts, QStringList{Summary(3, 2) + QStringLiteral("\n您想看结果记录吗？")});
        // Yes to the summary's question opens the batch log's file.
        QCOMPARE(opened, QStringList{QString::fromStdString(TheBatchLog().Path())});
        opened.clear();
        dlg.OnViewLog();
        // Viewing the log afterwards opens the same path.
        QCOMPARE(opened, QStringList{QString::fromStdString(TheBatchLog().Path())});
    }
};

// Creates the application and runs the private slots in order. The moc include is needed for the
// Q_OBJECT class in this .cpp file.
QTEST_MAIN(BatchDlgTest)
#include "batch_dlg_test.moc"
