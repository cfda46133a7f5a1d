// "自动切边" in the viewer: the page windows cut the scanner border of their
// page before fitting and enhancing it; the 查看 menu item switches every
// window, is remembered, and windows opened later take it.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <cstring>

#include "app/common/app_settings.h"
#include "app/frame/auto_trim_option.h"
#include "app/view/reading_mode.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "app_fixtures.h"
#include "params/param_block.h"

using namespace tintora;
using namespace tintora::test;

namespace {

// A 300 x 400 scan: a random 200 x 300 picture with a white border of 40
// left, 60 right, 30 top and 70 bottom.
CDibImage BorderedScan()
{
    CDibImage scan = Uniform(300, 400, 250, 250, 250);
    const CDibImage picture = Random(200, 300, 11);
    for (int y = 0; y < 300; ++y)
        std::memcpy(scan.Row(y + 70) + 3 * 40, picture.Row(y), 3 * 200);
    return scan;
}

QSize SizeOf(const std::shared_ptr<const CDibImage>& page)
{
    return page ? QSize(page->Width(), page->Height()) : QSize();
}

QAction* ViewMenuItem(CMainFrame* frame, const QString& text)
{
    for (QAction* top : frame->menuBar()->actions())
        if (top->text() == QStringLiteral("查看(&V)") && top->menu())
            for (QAction* item : top->menu()->actions())
                if (item->text() == text)
                    return item;
    return nullptr;
}

}  // namespace

class AutoTrimTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString page;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        page = WritePage(dir.path(), QStringLiteral("scan.bmp"), BorderedScan());
    }

    void init() { CurrentParams.Reset(); }

    // Full size and fitted alike, the window shows the picture without its
    // border, and the set's own margins come off what is left.
    void windowShowsThePageWithoutItsBorder()
    {
        CTintoraProDoc doc;
        auto* view = new CTintoraProView(&doc);
        view->resize(240, 240);
        view->show();
        QVERIFY(doc.OpenPage(page));
        view->InitialUpdate();
        QCOMPARE(SizeOf(view->DisplayPage()), QSize(300, 400));

        view->SetAutoTrim(true);
        QVERIFY(view->AutoTrim());
        QCOMPARE(SizeOf(view->DisplayPage()), QSize(200, 300));
        QCOMPARE(view->DocumentSize(), QSize(200, 300));

        view->WorkingParams.SetValue(ParamIndex::CroppingLeft_P, 100);  // 10 % of the trimmed width
        view->ShowFullSize();
        QCOMPARE(SizeOf(view->DisplayPage()), QSize(200 - 20, 300));
        view->WorkingParams.SetValue(ParamIndex::CroppingLeft_P, 0);

        view->OnFitToWindow();  // fitted: the trimmed page fills the height
        QVERIFY(view->ZoomToWindow());
        const QSize fitted = SizeOf(view->DisplayPage());
        QVERIFY2(fitted.height() > 200 && fitted.height() <= 240, qPrintable(QString::number(fitted.height())));
        QVERIFY(qAbs(fitted.width() * 3 - fitted.height() * 2) <= 3);

        view->SetAutoTrim(false);
        const QSize whole = SizeOf(view->DisplayPage());
        QVERIFY(qAbs(whole.width() * 4 - whole.height() * 3) <= 4);
        delete view;
    }

    // In two-page mode both pages of the pair are trimmed alike.
    void bothPagesOfAPairAreTrimmed()
    {
        const QString book = QDir(dir.path()).filePath(QStringLiteral("pair"));
        QDir().mkpath(book);
        const QString first = WritePage(book, QStringLiteral("p1.bmp"), BorderedScan());
        WritePage(book, QStringLiteral("p2.bmp"), BorderedScan());
        ReadingMode mode;
        mode.twoPage = true;
        mode.coverAlone = false;
        SaveReadingMode(mode);
        CTintoraProDoc doc;
        auto* view = new CTintoraProView(&doc);
        view->resize(800, 600);
        view->show();
        QVERIFY(doc.OpenPage(first));
        doc.Folder().SetFolderFromFile(first.toStdString());
        view->InitialUpdate();
        QCOMPARE(view->ShownSpread(), (Spread{1, 2}));
        view->SetAutoTrim(true);
        QCOMPARE(SizeOf(view->DisplayPage()), QSize(200, 300));
        QCOMPARE(SizeOf(view->PartnerPage()), QSize(200, 300));
        QCOMPARE(view->DocumentSize(), QSize(400, 300));
        delete view;
        SaveReadingMode(ReadingMode{});
    }

    // The menu item switches the open windows, is remembered, and a window
    // opened afterwards takes it.
    void menuItemSwitchesWindowsAndIsRemembered()
    {
        AppSettings().remove(QStringLiteral("Setting/AutoTrim"));
        CMainFrame* frame = StartMainFrame({900, 700});
        QVERIFY(frame);
        CTintoraProView* view = TheApp().OpenDocumentFile(page);
        QVERIFY(view);
        QAction* item = ViewMenuItem(frame, QStringLiteral("自动切边"));
        QVERIFY(item);
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isChecked());
        QVERIFY(!view->AutoTrim());

        item->trigger();
        QVERIFY(view->AutoTrim());
        QCOMPARE(AppSettings().value(QStringLiteral("Setting/AutoTrim")).toBool(), true);
        const QSize shown = SizeOf(view->DisplayPage());
        QVERIFY(qAbs(shown.width() * 3 - shown.height() * 2) <= 3);  // the 200 x 300 picture

        CTintoraProView* second = TheApp().NewWindow(view->GetDocument());
        QVERIFY(second && second->AutoTrim());

        // A new menu item (a later start of the program) reads the choice.
        AutoTrimOption later(nullptr);
        QVERIFY(later.On());

        item->trigger();
        QVERIFY(!view->AutoTrim() && !second->AutoTrim());
        QCOMPARE(AppSettings().value(QStringLiteral("Setting/AutoTrim")).toBool(), false);
        TheApp().ExitInstance();
    }
};

QTEST_MAIN(AutoTrimTest)
#include "auto_trim_test.moc"
