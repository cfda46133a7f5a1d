/*
 * Drives the non-native multi-file open dialog through its own child widgets, found by their Qt
 * object names, and checks its filters, its starting folder and its preview pane. The preview is
 * loaded after a delay and reported through previewShown, so checks on it poll with QTRY until the
 * state arrives. The preview check box reads and writes the OpenPreview slot in the global
 * CurrentParams, which is shared by every dialog; init resets it before each test. Pages builds a
 * temporary folder of sample files that is removed when the fixture goes out of scope.
 */
#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/dialogs/image_file_dlg.h"
#include "app_fixtures.h"
#include "params/param_block.h"

using namespace tintora;
using tintora::test::WriteAll;
using tintora::test::WritePage;

namespace {

QCheckBox* PreviewBox(CImageFileMultSel& dlg)
{
    // qFatal stops the whole run, since no later check can work without the box.
    auto* box = dlg.findChild<QCheckBox*>(QStringLiteral("preview"));
    if (!box)
        qFatal("no preview box");
    return box;
}

// A person typing a name into the name box.
void TypeName(CImageFileMultSel& dlg, const QString& path)
{
    auto* names = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(names);
    // Selecting the text first makes the typed name replace whatever the box already holds. Only
    // the file name is typed, so it is taken relative to the dialog's current folder.
    names->selectAll();
    QTest::keyClicks(names, QFileInfo(path).fileName());
}

// A person clicking a file in the list, once the list has loaded it.
void ClickInList(CImageFileMultSel& dlg, const QString& path)
{
    auto* list = dlg.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    QVERIFY(list);
    const QString name = QFileInfo(path).fileName();
    QModelIndex found;
    // The list model may not have read the folder yet, so QTRY_VERIFY calls this again until the
    // name appears. When names repeat, the last match is kept.
    const auto lookUp = [&] {
        const QAbstractItemModel* model = list->model();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, list->rootIndex());
            if (index.data().toString() == name)
                found = index;
        }
        return found.isValid();
    };
    QTRY_VERIFY(lookUp());
    list->setFocus();
    // Moving the current index with ClearAndSelect changes the selection, which is what the dialog
    // watches to start a preview.
    list->selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// A folder with two readable pages of different sizes and one file that
// only pretends to be a page.
struct Pages {
    QTemporaryDir dir;
    QString small, wide, broken;
    Pages()
    {
        small = WritePage(dir.path(), QStringLiteral("small.png"), test::Gradient(40, 30));
        wide = WritePage(dir.path(), QStringLiteral("wide.bmp"), test::Gradient(120, 20));
        broken = dir.filePath(QStringLiteral("broken.jpg"));
        // The extension claims an image, but the content cannot be read as one; this drives the
        // unreadable-file path.
        if (!WriteAll(broken, "\xFF\xD8\xFF\xE0 not really a JPEG"))
            qFatal("cannot write %s", qPrintable(broken));
    }
};

}  // namespace

class ImageFileDlgTest : public QObject {
    Q_OBJECT

private slots:
    // previewBoxFollowsAndSetsSlot turns the slot off, so every test must start from the default
    // of 1.
    void init() { CurrentParams.SetValue(ParamIndex::OpenPreview, 1); }

    void isAMultiFileOpenDialogWithPageFilters()
    {
        CImageFileMultSel dlg(nullptr, QStringLiteral("选择文件"), QString());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("选择文件"));
        QCOMPARE(dlg.fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dlg.acceptMode(), QFileDialog::AcceptOpen);
        // Only the non-native dialog has the named child widgets that the helpers above look for.
        QVERIFY(dlg.testOption(QFileDialog::DontUseNativeDialog));
        const QStringList filters = dlg.nameFilters();
        QCOMPARE(filters.size(), 16);
        // The dialog's list must match the shared filter string split on ";;" entry for entry, so
        // the two cannot drift apart.
        QCOMPARE(filters, ImageOpenFilter().split(QStringLiteral(";;")));
        QCOMPARE(filters.first(),
                 QStringLiteral(
                     "Supported Files (*.jpg *.jpeg *.jpe *.gif *.ufo *.bmp *.dib *.png *.tif *.tiff *.wmf "
                     "*.emf *.jp2 *.j2k *.jpc *.j2c *.webp *.avif *.heif *.heic *.jxl *.cbz *.cbr *.cb7 *.cbt *.zip "
                     "*.rar *.7z *.tar *.pdf)"));
        QCOMPARE(filters[10], QStringLiteral("Avif Files(*.avif) (*.avif)"));
        QCOMPARE(filters[11], QStringLiteral("Heif Files(*.heif;*.heic) (*.heif *.heic)"));
        QCOMPARE(filters[12], QStringLiteral("Jpeg XL Files(*.jxl) (*.jxl)"));
        QCOMPARE(filters[13],
                 QStringLiteral("漫画压缩包 Comic Archives(*.cbz;*.cbr;*.cb7;*.cbt;*.zip;*.rar;*.7z;*.tar) "
                                "(*.cbz *.cbr *.cb7 *.cbt *.zip *.rar *.7z *.tar)"));
        QCOMPARE(filters[14], QStringLiteral("PDF 文件 PDF Files(*.pdf) (*.pdf)"));
        QCOMPARE(filters.last(), QStringLiteral("All Files(*.*) (*)"));
        QCOMPARE(dlg.selectedNameFilter(), filters.first());
    }

    void startsWhereItIsTold_data()
    {
        QTest::addColumn<int>("start");   // 0 a file, 1 a folder, 2 nothing, 3 a missing file
        QTest::addColumn<int>("folder");  // 0 the pages' folder, 1 home
        QTest::addColumn<bool>("preselected");
        QTest::newRow("file") << 0 << 0 << true;
        QTest::newRow("folder") << 1 << 0 << false;
        QTest::newRow("empty") << 2 << 1 << false;
        QTest::newRow("missing file in a folder") << 3 << 0 << false;
    }
    void startsWhereItIsTold()
    {
        QFETCH(int, start);
        QFETCH(int, folder);
        QFETCH(bool, preselected);
        Pages pages;
        // Indexed by start: an existing page, the pages' folder, nothing, and a file that does not
        // exist in that folder.
        const QString starts[] = {pages.small, pages.dir.path(), QString(),
                                  pages.dir.filePath(QStringLiteral("gone.png"))};
        CImageFileMultSel dlg(nullptr, QStringLiteral("选择文件"), starts[start]);
        const QString expected = folder == 0 ? pages.dir.path() : QDir::homePath();
        // canonicalFilePath resolves symbolic links, so a temporary folder reached by another path
        // still compares equal.
        QCOMPARE(QFileInfo(dlg.directory().absolutePath()).canonicalFilePath(),
                 QFileInfo(expected).canonicalFilePath());
        // Only an existing file given as the start becomes the selection; a folder or a missing
        // file selects nothing.
        if (preselected)
            QCOMPARE(dlg.selectedFiles(), QStringList{pages.small});
    }

    void previewShowsSelectedPageAfterDelay()
    {
        Pages pages;
        CImageFileMultSel dlg(nullptr, QStringLiteral("选择文件"), pages.small);
        QSignalSpy shown(&dlg, &CImageFileMultSel::previewShown);
        dlg.show();
        // The preview comes after a delay, so the check polls until the path arrives.
        QTRY_COMPARE(dlg.PreviewPath(), pages.small);
        QCOMPARE(dlg.PreviewPageSize(), QSize(40, 30));
        QCOMPARE(dlg.PreviewSizeText(), QStringLiteral("40×30"));
        const QImage thumb = dlg.PreviewImage();
        QVERIFY(!thumb.isNull());
        // Fitted with the page's proportions.
        QCOMPARE(thumb.width() * 30, thumb.height() * 40);

        // Another file chosen in the list replaces it.
        ClickInList(dlg, pages.wide);
        QTRY_COMPARE(dlg.PreviewPath(), pages.wide);
        QCOMPARE(dlg.PreviewSizeText(), QStringLiteral("120×20"));
        QCOMPARE(dlg.PreviewImage().width() * 20, dlg.PreviewImage().height() * 120);
        // Two emissions: one for the first page and one for the list click.
        QCOMPARE(shown.count(), 2);

        // So does a name typed into the name box.
        TypeName(dlg, pages.small);
        QTRY_COMPARE(dlg.PreviewPath(), pages.small);
        QCOMPARE(shown.count(), 3);
    }

    void unreadableFileShowsNothing()
    {
        Pages pages;
        CImageFileMultSel dlg(nullptr, QStringLiteral("选择文件"), pages.small);
        dlg.show();
        QTRY_COMPARE(dlg.PreviewPath(), pages.small);
        // The spy starts after the first preview has arrived, so any count here comes from the
        // broken file alone.
        QSignalSpy shown(&dlg, &CImageFileMultSel::previewShown);
        ClickInList(dlg, pages.broken);
        QTRY_VERIFY(dlg.PreviewPath().isEmpty());
        QVERIFY(dlg.PreviewImage().isNull());
        QVERIFY(dlg.PreviewSizeText().isEmpty());
        // An unreadable file clears the pane and emits nothing.
        QCOMPARE(shown.count(), 0);
    }

    void previewBoxFollowsAndSetsSlot()
    {
        Pages pages;
        CurrentParams.SetValue(ParamIndex::OpenPreview, 0);
        CImageFileMultSel dlg(nullptr, QStringLiteral("选择文件"), pages.small);
        QSignalSpy shown(&dlg, &CImageFileMultSel::previewShown);
        dlg.show();
        QVERIFY(!PreviewBox(dlg)->isChecked());
        // Well past the delay nothing has been read.
        QTest::qWait(CImageFileMultSel::kPreviewDelayMs * 3);
        QCOMPARE(shown.count(), 0);
        QVERIFY(dlg.PreviewImage().isNull());

        PreviewBox(dlg)->setChecked(true);
        // Checking the box writes 1 to the slot straight away and starts a preview of the current
        // selection.
        QCOMPARE(CurrentParams.GetValue(ParamIndex::OpenPreview), 1);
        QTRY_COMPARE(dlg.PreviewPath(), pages.small);

        PreviewBox(dlg)->setChecked(false);
        QCOMPARE(CurrentParams.GetValue(ParamIndex::OpenPreview), 0);
        // Unchecking clears the pane at once, so no polling is needed here.
        QVERIFY(dlg.PreviewPath().isEmpty());
        QVERIFY(dlg.PreviewImage().isNull());
        QVERIFY(dlg.PreviewSizeText().isEmpty());

        // A new dialog starts from the slot.
        CurrentParams.SetValue(ParamIndex::OpenPreview, 1);
        CImageFileMultSel again(nullptr, QStringLiteral("选择文件"), QString());
        // The box takes its state from the slot when the dialog is built.
        QVERIFY(PreviewBox(again)->isChecked());
    }

    // Quick changes: an earlier read that finishes later never reaches the
    // pane, whether the requests come straight or through the selection.
    void staleReadsAreDropped()
    {
        Pages pages;
        // A 1600 x 1200 page takes longer to read than the small ones, so its result can come back
        // after a later request.
        const QString big = WritePage(pages.dir.path(), QStringLiteral("big.png"), test::Gradient(1600, 1200));
        CImageFileMultSel dlg(nullptr, QStringLiteral("选择文件"), pages.dir.path());
        QSignalSpy shown(&dlg, &CImageFileMultSel::previewShown);
        dlg.show();

        dlg.RequestPreview(big);
        dlg.RequestPreview(pages.small);
        QTRY_COMPARE(dlg.PreviewPath(), pages.small);
        // The 40 x 30 size shows that the pane holds the small page's result and not the big
        // one's.
        QCOMPARE(dlg.PreviewPageSize(), QSize(40, 30));

        ClickInList(dlg, big);
        ClickInList(dlg, pages.wide);
        QTRY_COMPARE(dlg.PreviewPath(), pages.wide);
        // Let anything still under way arrive.
        QTest::qWait(CImageFileMultSel::kPreviewDelayMs * 2);
        QCOMPARE(dlg.PreviewPath(), pages.wide);
        // Exactly two emissions, small and then wide: the big page's reads never reach
        // previewShown.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).at(0).toString(), pages.small);
        QCOMPARE(shown.at(1).at(0).toString(), pages.wide);
    }

    void closingWhileReadingIsSafe()
    {
        Pages pages;
        const QString big = WritePage(pages.dir.path(), QStringLiteral("big.png"), test::Gradient(1600, 1200));
        auto* dlg = new CImageFileMultSel(nullptr, QStringLiteral("选择文件"), pages.dir.path());
        dlg->RequestPreview(big);
        // The dialog is deleted while the big page may still be loading.
        delete dlg;  // waits for the read; its result must not reach a dead dialog
        // The wait runs the event loop, so any result that the read had posted toward the deleted
        // dialog would be handled here, inside this test.
        QTest::qWait(50);
    }
};

QTEST_MAIN(ImageFileDlgTest)
#include "image_file_dlg_test.moc"
