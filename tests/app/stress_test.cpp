// Many rapid page steps and parameter changes across three windows while the
// render workers hand their pages over: every window must always show a page
// made from the document's current page, and once the workers are idle a page
// made with the window's current parameters.
//
// TINTORA_STRESS_STEPS sets the number of operations (10000 by default),
// TINTORA_STRESS_SEED repeats a run; the seed is part of every failure.

#include <QCheckBox>
#include <QFileInfo>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <cstdlib>
#include <random>

#include "app/common/commands.h"
#include "app/dialogs/param_bar.h"
#include "app/frame/main_frame.h"
#include "app/frame/tintora_app.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "app_fixtures.h"
#include "params/param_block.h"
#include "params/pipeline.h"
#include "viewer/dir_manager.h"

using namespace tintora;
using namespace tintora::test;

namespace {

constexpr int kPageCount = 24;
constexpr int kDamagedIndex = 13;

// The size the fitted page is made for: the view's whole client area.
struct ViewPeek : CTintoraProView {
    static QSize FitClient(const CTintoraProView& view)
    {
        const auto maximum = &ViewPeek::maximumViewportSize;
        return (view.*maximum)();
    }
};

// The display page a view should show for its current state, made here
// without the view's fitted-page cache.
CDibImage FreshRender(const CTintoraProView& view)
{
    const CParaBlock& params = view.WorkingParams;
    const ScopedThreadParams ownMethod(params);  // the window's resampling method
    CDibImage page(*view.SourcePage());
    if (!view.ZoomToWindow()) {
        EnhancePage(params, page);
        return page;
    }
    const QSize client = ViewPeek::FitClient(view);
    const int rotate = params.GetValue(ParamIndex::Rotate);
    int w = page.Width(), h = page.Height();
    if (rotate >= 1 && rotate <= 3) {
        ApplyRotation(params, page);
        w = page.Width(), h = page.Height();
        FitSizeForWindow(page, client.width(), client.height(), params, w, h);
        page.ResizeTo(w, h);
    } else {
        FitSizeForWindow(page, client.width(), client.height(), params, w, h);
        CDibImage fitted;
        if (fitted.ResizeFrom(page, w, h))
            page = std::move(fitted);
    }
    EnhancePage(params, page, {}, {}, nullptr, {}, 1, 1);
    return page;
}

bool SameImage(const CDibImage& a, const CDibImage& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() && a.BlockSize() == b.BlockSize() &&
           (a.BlockSize() == 0 || std::memcmp(a.Block(), b.Block(), a.BlockSize()) == 0);
}

int StepsFromEnvironment()
{
    const char* text = std::getenv("TINTORA_STRESS_STEPS");
    const int steps = text ? std::atoi(text) : 0;
    return steps > 0 ? steps : 10000;
}

uint32_t SeedFromEnvironment()
{
    if (const char* text = std::getenv("TINTORA_STRESS_SEED"))
        return uint32_t(std::strtoul(text, nullptr, 10));
    return std::random_device{}();
}

}  // namespace

class StressTest : public QObject {
    Q_OBJECT

    CMainFrame* frame = nullptr;
    QTemporaryDir dir;
    // File name → size of the page written to it; the size tells the pages apart.
    QHash<QString, QSize> sizes;
    QString damaged;

    // Pages of every size from 60×48 to 221×163, as BMP, PNG and JPEG in
    // turn; one file in the middle is a PNG cut short.
    QString MakeFolder()
    {
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("pages"));
        QDir().mkpath(folder);
        static const char* const kExtensions[] = {"bmp", "png", "jpg"};
        for (int i = 0; i < kPageCount; ++i) {
            const QString name =
                QStringLiteral("p%1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(QLatin1String(kExtensions[i % 3]));
            if (i == kDamagedIndex) {
                if (!WriteAll(QDir(folder).filePath(name), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20)))
                    qFatal("cannot write %s", qPrintable(name));
                damaged = name;
                continue;
            }
            const int w = 60 + 7 * i, h = 48 + 5 * i;
            WritePage(folder, name, Random(w, h, uint32_t(i + 1)));
            sizes.insert(name, QSize(w, h));
        }
        return folder;
    }

    // Empty when `view` shows a page made from its document's current page
    // and that page is the one of the document's path.
    QString CheckView(const CTintoraProView* view) const
    {
        const CTintoraProDoc* doc = view->GetDocument();
        const QString name = QFileInfo(doc->PathName()).fileName();
        const std::shared_ptr<const CDibImage> page = doc->Page();
        if (name == damaged) {
            if (doc->HasPage())
                return QStringLiteral("the damaged file has a page");
            if (view->DisplayPage() || view->SourcePage())
                return QStringLiteral("a page is shown for the damaged file");
            return {};
        }
        if (!sizes.contains(name))
            return QStringLiteral("unknown path %1").arg(doc->PathName());
        if (!doc->HasPage())
            return QStringLiteral("no page for %1").arg(name);
        const QSize size(page->Width(), page->Height());
        if (size != sizes.value(name))
            return QStringLiteral("%1 holds a page of %2×%3").arg(name).arg(size.width()).arg(size.height());
        if (view->SourcePage() != page)
            return QStringLiteral("the window keeps another source page than %1").arg(name);
        if (!view->DisplayPage())
            return QStringLiteral("nothing shown for %1").arg(name);
        if (view->DisplaySource() != page)
            return QStringLiteral("the shown page was made from another page than %1").arg(name);
        return {};
    }

    QString CheckAll(const QList<CTintoraProView*>& views) const
    {
        for (int i = 0; i < views.size(); ++i) {
            const QString problem = CheckView(views[i]);
            if (!problem.isEmpty())
                return QStringLiteral("window %1: %2").arg(i).arg(problem);
        }
        return {};
    }

    // Empty when every window shows what a render of its current state makes now.
    QString CheckSettled(const QList<CTintoraProView*>& views) const
    {
        for (int i = 0; i < views.size(); ++i) {
            const CTintoraProView* view = views[i];
            if (!view->SourcePage())
                continue;
            if (!view->DisplayPage())
                return QStringLiteral("window %1 shows nothing").arg(i);
            if (!SameImage(*view->DisplayPage(), FreshRender(*view)))
                return QStringLiteral("window %1 shows a page of older parameters").arg(i);
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        CurrentParams.Reset();
        ParamsPerWindow = 0;
        CDirManager::SaveSortSettings(0, 0);
        QVERIFY(dir.isValid());
        frame = StartMainFrame({1280, 800});
        QVERIFY(frame);
    }

    void cleanupTestCase()
    {
        frame->ClientArea()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        TheApp().ExitInstance();
    }

    void RapidStepsAndChangesShowTheCurrentPage()
    {
        MessageLog log;  // the damaged file's message
        const QString folder = MakeFolder();
        const int steps = StepsFromEnvironment();
        const uint32_t seed = SeedFromEnvironment();
        qInfo("seed %u, %d operations", seed, steps);
        std::mt19937 random(seed);
        const auto pick = [&random](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };

        // Two windows on one document (Window → New Window), one on a second.
        CTintoraProView* first = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("p00.bmp")));
        QVERIFY(first);
        frame->RunCommand(ID_WINDOW_NEW);
        CTintoraProView* second = frame->ActiveView();
        QVERIFY(second && second != first && second->GetDocument() == first->GetDocument());
        CTintoraProView* third = TheApp().OpenDocumentFile(QDir(folder).filePath(QStringLiteral("p12.bmp")));
        QVERIFY(third && third->GetDocument() != first->GetDocument());
        const QList<CTintoraProView*> views{first, second, third};
        // Smaller than most pages, so fitting shrinks them.
        static const QSize kWindowSizes[] = {{180, 150}, {140, 120}, {240, 200}, {120, 180}};
        for (int i = 0; i < views.size(); ++i)
            SubWindowOf(views[i])->resize(kWindowSizes[i]);
        QCOMPARE(first->GetDocument()->Folder().GetCount(), uint32_t(kPageCount));
        // The damaged file shows nothing and says so once.
        third->OnNextPage();
        QCOMPARE(QFileInfo(third->GetDocument()->PathName()).fileName(), damaged);
        QCOMPARE(log.texts.size(), 1);
        QCOMPARE(CheckAll(views), QString());
        third->OnPrevPage();
        second->OnFitToWindow();
        QCOMPARE(CheckAll(views), QString());

        ParamBar* bar = frame->ParameterBar();
        // Slots and the values the bar may send them.
        struct Change {
            ParamIndex slot;
            int low, high;
        };
        static const Change kChanges[] = {
            {ParamIndex::Brightness, 40, 180},
            {ParamIndex::Contrast, 40, 180},
            {ParamIndex::Rotate, 0, 3},
            {ParamIndex::Resize, 50, 160},
            {ParamIndex::Sharpen, 0, 9},
            {ParamIndex::GreyScale, 0, 1},
            {ParamIndex::GreyScale, 0, 17},
            {ParamIndex::CroppingLeft_P, 0, 300},
            {ParamIndex::CroppingTop_P, 0, 300},
            {ParamIndex::CroppingRight_P, 0, 300},
            {ParamIndex::CroppingBottom_P, 0, 300},
            {ParamIndex::FillBlank, 0, 1},
            {ParamIndex::ResizeType, 0, 2},
            {ParamIndex::Negate, 0, 1},
        };
        int pageSteps = 0, paramChanges = 0, waits = 0, damagedShown = 0;
        for (int step = 0; step < steps; ++step) {
            CTintoraProView* view = views[pick(0, int(views.size()) - 1)];
            const int kind = pick(0, 99);
            const char* what = "";
            if (kind < 24) {
                what = "page step";
                ++pageSteps;
                // Mostly one page on or back, so the walk crosses the whole
                // folder instead of staying near its ends.
                const int move = pick(0, 199);
                if (move == 0)
                    view->OnFirstPage();
                else if (move == 1)
                    view->OnLastPage();
                else if (move < 12)
                    frame->RunCommand(ID_NEXT_PAGE);  // the active window
                else if (move < 22)
                    frame->RunCommand(ID_PREV_PAGE);
                else if (move < 111)
                    view->OnNextPage();
                else
                    view->OnPrevPage();
            } else if (kind < 56) {
                what = "parameter change";
                ++paramChanges;
                const Change& c = kChanges[pick(0, int(std::size(kChanges)) - 1)];
                bar->SetParam(c.slot, pick(c.low, c.high));
            } else if (kind < 80) {
                what = "events";
                ++waits;
                const int ms = pick(0, 4);
                if (ms == 0)
                    QCoreApplication::processEvents();
                else
                    QTest::qWait(ms);
            } else if (kind < 88) {
                what = "activation";
                frame->ClientArea()->setActiveSubWindow(SubWindowOf(view));
            } else if (kind < 94) {
                what = "fit toggle";
                view->OnFitToWindow();
            } else if (kind < 97) {
                what = "per-window toggle";
                bar->SetPerWindow(!bar->PerWindowBox()->isChecked());
            } else {
                what = "window size";
                SubWindowOf(view)->resize(kWindowSizes[pick(0, int(std::size(kWindowSizes)) - 1)]);
            }
            for (const CTintoraProView* v : views)
                if (QFileInfo(v->GetDocument()->PathName()).fileName() == damaged)
                    ++damagedShown;
            const QString problem = CheckAll(views);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("seed %1, operation %2 (%3): %4")
                                                       .arg(seed)
                                                       .arg(step)
                                                       .arg(QLatin1String(what), problem)));
        }

        // Settled: every window shows a page made with its current parameters
        // and keeps it while the workers stay idle. (A worker may still hand
        // over a page for a set the window has already shown itself.)
        const auto accepted = [&views] {
            int n = 0;
            for (const CTintoraProView* v : views)
                n += v->RenderedCount();
            return n;
        };
        bool settled = false;
        for (int round = 0; round < 20 && !settled; ++round) {
            QTRY_VERIFY2_WITH_TIMEOUT(CheckSettled(views).isEmpty(),
                                      qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(CheckSettled(views))),
                                      60000);
            const int before = accepted();
            QTest::qWait(300);
            settled = accepted() == before && CheckSettled(views).isEmpty();
        }
        QVERIFY2(settled, qPrintable(QStringLiteral("seed %1: the windows never stopped rendering").arg(seed)));
        QVERIFY2(CheckAll(views).isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(CheckAll(views))));
        int dropped = 0;
        for (const CTintoraProView* v : views)
            dropped += v->DroppedCount();
        qInfo(
            "%d operations: %d page steps, %d parameter changes, %d waits; renders accepted %d, dropped %d; "
            "damaged file in a window after %d operations, %d messages; %d menus under the menu bar",
            steps, pageSteps, paramChanges, waits, accepted(), dropped, damagedShown, int(log.texts.size()),
            int(frame->menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size()));
    }
};

QTEST_MAIN(StressTest)
#include "stress_test.moc"
