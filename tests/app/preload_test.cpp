// Pages made before they are asked for: a turn to a page the worker has
// made shows it at once, and what it shows is what a cold turn shows (single
// pages and pairs, every fit, pages of a folder and of an archive); a
// parameter change or a file changed on disk is never answered with the
// page made before; a jump never waits for a page being made.

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "app/view/reading_mode.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "app_fixtures.h"
#include "archive_maker.h"
#include "params/param_block.h"

using namespace tintora;
using namespace tintora::test;

Q_DECLARE_METATYPE(tintora::ReadingMode)

namespace {

// A hook that holds the preloading thread in front of its next read until
// released (or, should the window wait for it, until a time limit passes).
class Gate {
public:
    void Hold(const std::string&)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        entry_.notify_all();
        if (!wake_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; }))
            timedOut_ = true;
    }
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return entry_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }
    bool TimedOut()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return timedOut_;
    }

private:
    std::mutex mutex_;
    std::condition_variable entry_, wake_;
    bool entered_ = false, released_ = false, timedOut_ = false;
};

}  // namespace

class PreloadTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString pages[4];  // 1..3
    // Six tall pages of differing widths in a folder and in a CBZ, for the
    // layouts that scale each page by its own or its partner's size.
    QString bookPages[7], bookArchive;

    // A document showing `page` (a file, or an archive at its first page),
    // turned to page `start` of its list, in a window of 240 × 180, with
    // preloading on or off. `fitted`: zoom to window on.
    struct Fixture {
        CTintoraProDoc doc;
        CTintoraProView* view = nullptr;
        Fixture(const QString& page, bool preload, const ReadingMode& mode = {}, bool fitted = true, int start = 0)
        {
            SaveReadingMode(mode);
            view = new CTintoraProView(&doc);
            view->SetPreloading(preload);
            view->resize(240, 180);
            view->show();
            if (!doc.OpenPage(page))
                qFatal("page not read");
            if (doc.ArchivePath().isEmpty())
                doc.Folder().SetFolderFromFile(page.toStdString());
            view->InitialUpdate();
            if (fitted)
                view->OnFitToWindow();
            if (start > 0)
                view->GoToPage(start);
        }
        ~Fixture() { delete view; }
        // Waits until the worker has made `page` (with the window's set of now:
        // a change of the set drops every page made before).
        bool Kept(const QString& page)
        {
            const std::string name = page.toStdString();
            return QTest::qWaitFor(
                [this, &name] { return view->ReadyPages().FindSource(name, StampOf(name)).source != nullptr; }, 10000);
        }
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
    // A parameter changed as the parameter bar changes it in shared mode.
    static void ChangeSet(CTintoraProView* view, ParamIndex slot, int value)
    {
        CurrentParams.SetValue(slot, value);
        view->OnParamChanged(slot, value);
    }

    // The name of page `index` of the book, in the folder or in the archive.
    QString BookPage(bool archive, int index) const
    {
        return archive ? bookArchive + QStringLiteral("/b%1.bmp").arg(index) : bookPages[index];
    }

    void initTestCase()
    {
        // Pages of differing sizes and content, so a wrong page or a wrong
        // fit shows in the pixels.
        for (int i = 1; i <= 3; ++i)
            pages[i] = WritePage(dir.path(), QStringLiteral("p%1.bmp").arg(i), MarkedRandom(600 + 40 * i, 800, i));
        QDir(dir.path()).mkdir(QStringLiteral("book"));
        const QString book = QDir(dir.path()).filePath(QStringLiteral("book"));
        std::vector<MadeEntry> entries;
        for (int i = 1; i <= 6; ++i) {
            const QString name = QStringLiteral("b%1.bmp").arg(i);
            bookPages[i] = WritePage(book, name, MarkedRandom(500 + 60 * i, 900 - 20 * i, 10 + i));
            const QByteArray bytes = ReadAll(bookPages[i]);
            entries.push_back({name.toStdString(), Bytes(bytes.begin(), bytes.end())});
        }
        bookArchive = QDir(dir.path()).filePath(QStringLiteral("book.cbz"));
        WriteBytes(bookArchive.toStdString(), MakeArchive("zip", entries));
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
        f.view->OnParamChanged(ParamIndex::Negate, 1);
        // The page may have been made anew with the new set meanwhile, never
        // shown as made with the old one.
        f.view->OnNextPage();
        QCOMPARE(f.doc.PathName(), pages[3]);
        QVERIFY(SamePixels(*f.view->DisplayPage(), coldNegated));

        // Made anew with the new set, then found.
        f.view->OnFirstPage();
        const int ready = f.view->ReadyTurns();
        QVERIFY(f.Kept(pages[2]));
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

    void TurnFromTheCacheLooksLikeAPlainTurn_data()
    {
        QTest::addColumn<ReadingMode>("mode");
        QTest::addColumn<bool>("fitted");
        QTest::addColumn<bool>("archive");
        QTest::addColumn<bool>("changeSet");  // a parameter changed once the pages were made
        ReadingMode pairs;
        pairs.twoPage = true;
        ReadingMode pairsRtlWidth = pairs;
        pairsRtlWidth.rightToLeft = true;
        pairsRtlWidth.fit = FitMode::Width;
        ReadingMode width;
        width.fit = FitMode::Width;
        ReadingMode height;
        height.fit = FitMode::Height;
        QTest::newRow("two pages fitted") << pairs << true << false << false;
        QTest::newRow("two pages right to left, fit to width") << pairsRtlWidth << false << false << false;
        QTest::newRow("fit to width") << width << false << false << false;
        QTest::newRow("fit to height") << height << false << false << false;
        QTest::newRow("archive, one page fitted") << ReadingMode{} << true << true << false;
        QTest::newRow("archive, two pages fitted") << pairs << true << true << false;
        QTest::newRow("archive, fit to width") << width << false << true << false;
        QTest::newRow("two pages, set changed") << pairs << true << false << true;
        QTest::newRow("archive, two pages, set changed") << pairs << true << true << true;
    }

    // The book opens at pages 2-3 (the cover stands alone); the turn goes
    // to pages 4-5 (or from page 2 to page 3).
    void TurnFromTheCacheLooksLikeAPlainTurn()
    {
        QFETCH(ReadingMode, mode);
        QFETCH(bool, fitted);
        QFETCH(bool, archive);
        QFETCH(bool, changeSet);
        const QString open = archive ? bookArchive : bookPages[1];
        const QString next = BookPage(archive, mode.twoPage ? 4 : 3);

        Fixture cold(open, false, mode, fitted, 2);
        if (changeSet)
            ChangeSet(cold.view, ParamIndex::Negate, 1);
        cold.view->OnNextPage();
        QCOMPARE(cold.doc.PathName(), next);
        const QImage coldScreen = cold.view->viewport()->grab().toImage();
        CurrentParams.Reset();

        Fixture f(open, true, mode, fitted, 2);
        QVERIFY(f.Kept(next));
        if (mode.twoPage)
            QVERIFY(f.Kept(BookPage(archive, 5)));
        if (changeSet) {
            ChangeSet(f.view, ParamIndex::Negate, 1);  // every page made is dropped...
            QVERIFY(f.Kept(next));                     // ...and made anew
            if (mode.twoPage)
                QVERIFY(f.Kept(BookPage(archive, 5)));
        }
        const int ready = f.view->ReadyTurns();
        f.view->OnNextPage();
        QCOMPARE(f.view->ReadyTurns(), ready + 1);
        QCOMPARE(f.doc.PathName(), next);
        QCOMPARE(f.view->ShownSpread(), cold.view->ShownSpread());
        QVERIFY(SamePixels(*f.view->DisplayPage(), *cold.view->DisplayPage()));
        if (mode.twoPage)
            QVERIFY(SamePixels(*f.view->PartnerPage(), *cold.view->PartnerPage()));
        QCOMPARE(f.view->PageRect(), cold.view->PageRect());
        QCOMPARE(f.view->PartnerRect(), cold.view->PartnerRect());
        QCOMPARE(f.view->DocumentSize(), cold.view->DocumentSize());
        QCOMPARE(f.view->viewport()->grab().toImage(), coldScreen);
    }

    // Home while the preloading thread is held in front of a read: the page
    // asked for is shown, and a new set on it rendered, without waiting.
    void JumpDoesNotWaitForAPageBeingMade()
    {
        const CDibImage coldFirst = [this] {
            Fixture cold(pages[2], false);
            ChangeSet(cold.view, ParamIndex::Brightness, 130);
            cold.view->OnFirstPage();
            CurrentParams.Reset();
            return *cold.view->DisplayPage();
        }();
        Gate gate;
        Fixture f(pages[2], true);
        f.view->SetPreloadHook([&gate](const std::string& name) { gate.Hold(name); });
        ChangeSet(f.view, ParamIndex::Brightness, 130);  // the pages are made anew: the next read is held
        QVERIFY(gate.WaitEntered());

        f.view->OnFirstPage();
        QCOMPARE(f.doc.PathName(), pages[1]);
        QVERIFY(SamePixels(*f.view->DisplayPage(), coldFirst));
        QSignalSpy rendered(f.view, &CTintoraProView::pageRendered);
        ChangeSet(f.view, ParamIndex::Negate, 1);
        QVERIFY(rendered.wait(4000));
        QVERIFY(!gate.TimedOut());  // all of it while the read was still held
        gate.Release();
        f.view->SetPreloadHook({});
    }
};

QTEST_MAIN(PreloadTest)
#include "preload_test.moc"
