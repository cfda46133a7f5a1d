// Pages made before they are asked for: a turn to a page the worker has
// made shows it at once, and what it shows is what a cold turn shows; a
// parameter change or a file changed on disk is never answered with the
// page made before.

#include <QFile>
#include <QTest>
#include <chrono>
#include <filesystem>

#include "app/view/reading_mode.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "app_fixtures.h"
#include "params/param_block.h"

using namespace tintora;
using namespace tintora::test;

class PreloadTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString pages[4];  // 1..3

    // A document showing page `index` of the folder, fitted to a window of
    // 240 × 180, with preloading on or off.
    struct Fixture {
        CTintoraProDoc doc;
        CTintoraProView* view = nullptr;
        Fixture(const QString& page, bool preload)
        {
            SaveReadingMode(ReadingMode{});
            view = new CTintoraProView(&doc);
            view->SetPreloading(preload);
            view->resize(240, 180);
            view->show();
            if (!doc.OpenPage(page))
                qFatal("page not read");
            doc.Folder().SetFolderFromFile(page.toStdString());
            view->InitialUpdate();
            view->OnFitToWindow();
        }
        ~Fixture() { delete view; }
        // Waits until the worker has made the next and the previous page.
        bool Preloaded(size_t count = 2)
        {
            return QTest::qWaitFor([this, count] { return view->ReadyPages().Count() == count; }, 10000);
        }
    };

    // What a window without preloading shows after turning from page 2 by
    // `direction` with `slot` set to `value` (a slot of -1: none).
    CDibImage ColdTurn(int direction, ParamIndex slot = ParamIndex::Brightness, int value = -1)
    {
        Fixture cold(pages[2], false);
        if (value >= 0)
            cold.view->OnParamChanged(slot, value);
        if (direction > 0)
            cold.view->OnNextPage();
        else
            cold.view->OnPrevPage();
        return *cold.view->DisplayPage();
    }

private slots:
    void initTestCase()
    {
        // Pages of differing sizes and content, so a wrong page or a wrong
        // fit shows in the pixels.
        for (int i = 1; i <= 3; ++i)
            pages[i] = WritePage(dir.path(), QStringLiteral("p%1.bmp").arg(i), MarkedRandom(600 + 40 * i, 800, i));
    }

    void init()
    {
        CurrentParams.Reset();
        ParamsPerWindow = 0;
    }

    void TurnShowsTheReadyPageWithoutWaiting()
    {
        const CDibImage coldNext = ColdTurn(1), coldPrev = ColdTurn(-1);
        Fixture f(pages[2], true);
        QVERIFY(f.Preloaded());
        const int rendered = f.view->RenderedCount();

        f.view->OnNextPage();  // no event handled between: the worker plays no part
        QCOMPARE(f.view->ReadyTurns(), 1);
        QCOMPARE(f.doc.PathName(), pages[3]);
        QVERIFY(f.view->DisplaySource() == f.doc.Page());
        QVERIFY(SamePixels(*f.view->DisplayPage(), coldNext));
        QCOMPARE(f.view->DocumentSize(), QSize(coldNext.Width(), coldNext.Height()));

        // Back: page 2 is made beforehand from page 3 (pages 1 and 3 are
        // still kept), and page 1 was kept from page 2.
        QVERIFY(f.Preloaded(3));
        f.view->OnPrevPage();
        QCOMPARE(f.view->ReadyTurns(), 2);
        f.view->OnPrevPage();
        QCOMPARE(f.view->ReadyTurns(), 3);
        QCOMPARE(f.doc.PathName(), pages[1]);
        QVERIFY(SamePixels(*f.view->DisplayPage(), coldPrev));
        QCOMPARE(f.view->RenderedCount(), rendered);  // nothing waited for the worker
    }

    void ParameterChangeAfterPreloadingIsNeverStale()
    {
        const CDibImage coldNegated = ColdTurn(1, ParamIndex::Negate, 1);
        Fixture f(pages[2], true);
        QVERIFY(f.Preloaded());
        const int ready = f.view->ReadyTurns();
        f.view->OnParamChanged(ParamIndex::Negate, 1);
        f.view->OnNextPage();
        QCOMPARE(f.doc.PathName(), pages[3]);
        QVERIFY(SamePixels(*f.view->DisplayPage(), coldNegated));
        QCOMPARE(f.view->ReadyTurns(), ready);

        // Made anew with the new set, then found.
        f.view->OnFirstPage();
        QVERIFY(f.Preloaded(1));
        f.view->OnNextPage();
        QCOMPARE(f.view->ReadyTurns(), ready + 1);
    }

    void FileChangedOnDiskAfterPreloadingIsReadAgain()
    {
        Fixture f(pages[2], true);
        QVERIFY(f.Preloaded());
        // Same name, same size, new pixels and a new time.
        const QString changed = pages[3];
        const std::filesystem::path path = changed.toStdString();
        const auto before = std::filesystem::last_write_time(path);
        WritePage(dir.path(), QStringLiteral("p3.bmp"), MarkedRandom(720, 800, 99));
        std::filesystem::last_write_time(path, before + std::chrono::seconds(3));
        const CDibImage coldChanged = ColdTurn(1);

        const int ready = f.view->ReadyTurns();
        f.view->OnNextPage();
        QCOMPARE(f.view->ReadyTurns(), ready);
        QCOMPARE(f.doc.PathName(), changed);
        QVERIFY(SamePixels(*f.view->DisplayPage(), coldChanged));
        QVERIFY(SamePixels(*f.doc.Page(), MarkedRandom(720, 800, 99)));
    }

    void PreloadingOffIsAsBefore()
    {
        Fixture f(pages[2], false);
        QTest::qWait(300);
        QCOMPARE(f.view->ReadyPages().Count(), size_t{0});
        f.view->OnNextPage();
        QCOMPARE(f.view->ReadyTurns(), 0);
        QVERIFY(SamePixels(*f.view->DisplayPage(), ColdTurn(1)));
    }
};

QTEST_MAIN(PreloadTest)
#include "preload_test.moc"
