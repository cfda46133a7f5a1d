// Timings of the viewer as a reader meets them, in the real main window
// (offscreen or on an X server), printed as medians:
//  1. turning to a 2480×3508 JPEG page shown fitted in a 1280×800 window,
//     against decoding that page alone;
//  2. a parameter change until the new rendering is painted, against the
//     pipeline time of the fitted page;
//  3. a page step in a folder of 20 files and in one of 20,000;
//  4. forward turns through 2480×3508 JPEG pages at a reader's pace (one
//     every 0.5 s), with and without the pages made beforehand, one page
//     and two-page spreads, in a folder and in a CBZ of the same pages:
//     median and worst of 50 turns from the step to the new page painted,
//     and the memory in use.
//   viewer_timing WORKDIR [ROUNDS [BOOKS]]   (BOOKS: part of the names in 4, e.g. "two pages")

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/frame/main_frame.h"
#include "app/frame/tintora_app.h"
#include "app/view/reading_mode.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "archive/cbz_writer.h"
#include "bench_page.h"
#include "formats/format_registry.h"
#include "params/param_block.h"
#include "params/pipeline.h"
#include "tools/viewer_bench.h"

using namespace tintora;
using tintora::bench::MakeScanPage;
using tintora::bench::Median;
namespace fs = std::filesystem;

namespace {

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The view painted for real, as the screen would be.
void PaintNow(CTintoraProView* view)
{
    view->viewport()->repaint();
}

void MakeFolder(const fs::path& dir, const fs::path& page, int count)
{
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%05d.jpg", i);
        const fs::path target = dir / name;
        if (!fs::exists(target))
            fs::create_hard_link(page, target);
    }
}

// The resident memory of the process in MB.
double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Lets the program run for `ms` as it would between two key presses.
void Idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: viewer_timing WORKDIR [ROUNDS [BOOKS]]\n");
        return 2;
    }
    const fs::path work = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    const char* only = argc > 3 ? argv[3] : nullptr;  // the forward turns of these books only ("CBZ, two")
    fs::create_directories(work / "a4");
    CDibImage scan = MakeScanPage();
    const fs::path a4 = work / "a4" / "page1.jpg";
    for (const char* name : {"page1.jpg", "page2.jpg"})
        if (!SaveImageFile((work / "a4" / name).string(), scan, 0, 85, 300))
            return 1;

    // Decoding alone.
    std::vector<double> decode;
    for (int i = 0; i < rounds; ++i) {
        CDibImage page;
        int grey = 0;
        QElapsedTimer t;
        t.start();
        if (!LoadImageFile(a4.string(), page, grey, nullptr))
            std::fprintf(stderr, "cannot read %s\n", a4.string().c_str());
        decode.push_back(Ms(t));
    }

    CTintoraProView* view = tintora::bench::OpenFitted(a4);
    if (!view)
        return 1;
    CTintoraProApp& app = TheApp();

    // 1. Turning to the page with the fit on: read, fit, render, paint.
    std::vector<double> open;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        view->OnNextPage();  // two pages: next, then the end reloads the last one
        PaintNow(view);
        open.push_back(Ms(t));
        view->OnFirstPage();
        QApplication::processEvents();
    }
    std::printf("window client %dx%d, fitted page %dx%d\n", view->ClientSize().width(), view->ClientSize().height(),
                view->DocumentSize().width(), view->DocumentSize().height());
    std::printf("decode 2480x3508 JPEG alone          %8.1f ms\n", Median(decode));
    std::printf("turn to it, fitted and painted       %8.1f ms   ratio %.2f\n", Median(open),
                Median(open) / Median(decode));

    // 2. Parameter change → new rendering on screen.
    std::vector<double> change, pipeline;
    for (int i = 0; i < rounds; ++i) {
        const int value = 110 + (i % 2) * 20;
        CurrentParams.SetValue(ParamIndex::Brightness, value);
        CurrentParams.SetValue(ParamIndex::Sharpen, 3);
        QElapsedTimer t;
        t.start();
        QEventLoop loop;
        QObject::connect(view, &CTintoraProView::pageRendered, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        view->PostParamChanged(ParamIndex::Brightness, value);
        view->PostParamChanged(ParamIndex::Sharpen, 3);
        loop.exec();
        PaintNow(view);
        change.push_back(Ms(t));
        // The pipeline alone on the fitted page with the same set.
        CDibImage fitted(*view->SourcePage());
        int w = 0, h = 0;
        FitSizeForWindow(fitted, view->ClientSize().width(), view->ClientSize().height(), view->WorkingParams, w, h);
        fitted.ResizeTo(w, h);
        QElapsedTimer p;
        p.start();
        EnhancePage(view->WorkingParams, fitted, {}, {}, nullptr, {}, 1, 1);
        pipeline.push_back(Ms(p));
    }
    std::printf(
        "parameter change until painted       %8.1f ms   (pipeline of the fitted page %.1f ms; copy, fit and resize of "
        "the source are the rest)\n",
        Median(change), Median(pipeline));

    // 4. Forward turns at a reader's pace, with and without preloading: one
    // page and two-page spreads, through a folder and through a CBZ of the
    // same pages.
    {
        constexpr int kTurns = 50;
        constexpr int kPages = 2 * kTurns + 4;  // two-page mode turns two pages a time
        const fs::path book = work / "book";
        MakeFolder(book, a4, kPages);
        const fs::path cbz = work / "book.cbz";
        if (!fs::exists(cbz)) {
            CbzWriter writer;
            bool written = writer.Open(cbz.string()) != 0;
            for (int i = 0; written && i < kPages; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "p%05d.jpg", i);
                written = writer.AddFile(name, a4.string()) != 0;
            }
            if (!written || !writer.Commit())
                std::fprintf(stderr, "cannot write %s\n", cbz.string().c_str());
        }
        const struct {
            const char* what;
            fs::path open;
            bool twoPage;
        } books[] = {{"folder, one page", book / "p00000.jpg", false},
                     {"folder, two pages", book / "p00000.jpg", true},
                     {"CBZ, one page", cbz, false},
                     {"CBZ, two pages", cbz, true}};
        for (const auto& b : books) {
            if (only && !std::strstr(b.what, only))
                continue;
            for (const bool preload : {false, true}) {
                ReadingMode mode;
                mode.twoPage = b.twoPage;
                SaveReadingMode(mode);  // the mode a new window starts with
                CTintoraProView* v = app.OpenDocumentFile(QString::fromStdString(b.open.string()));
                if (!v)
                    return 1;
                v->SetPreloading(preload);
                if (!v->ZoomToWindow())
                    v->OnFitToWindow();
                // One turn first, uncounted: the window has just opened the book.
                Idle(500);
                v->OnNextPage();
                PaintNow(v);
                const int readyBefore = v->ReadyTurns();
                std::vector<double> turns;
                double memory = 0;
                for (int i = 0; i < kTurns; ++i) {
                    Idle(500);
                    QElapsedTimer t;
                    t.start();
                    v->OnNextPage();
                    PaintNow(v);
                    turns.push_back(Ms(t));
                    memory = std::max(memory, ResidentMb());
                }
                std::printf(
                    "forward turn every 0.5 s, %-17s %-10s median %7.1f ms, worst %7.1f ms (%d of %d shown "
                    "made beforehand); pages kept %5.1f MB, process at most %6.1f MB\n",
                    b.what, preload ? "preloaded" : "no preload", Median(turns),
                    *std::max_element(turns.begin(), turns.end()), v->ReadyTurns() - readyBefore, kTurns,
                    double(v->ReadyPages().BytesInUse()) / (1024.0 * 1024.0), memory);
                std::fflush(stdout);
                if (auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget()))
                    sub->close();
                QApplication::processEvents();
            }
        }
        SaveReadingMode(ReadingMode{});
    }

    // 3. Page steps in a small and a big folder of small pages.
    CDibImage small = MakeScanPage(200, 280);
    const fs::path smallPage = work / "small.jpg";
    if (!SaveImageFile(smallPage.string(), small, 0, 85, 300))
        std::fprintf(stderr, "cannot write %s\n", smallPage.string().c_str());
    for (int count : {20, 20000}) {
        const fs::path dir = work / ("folder" + std::to_string(count));
        MakeFolder(dir, smallPage, count);
        CTintoraProView* v = app.OpenDocumentFile(QString::fromStdString((dir / "p00000.jpg").string()));
        if (!v)
            return 1;
        std::vector<double> steps;
        for (int i = 0; i < std::max(rounds, 15); ++i) {
            QElapsedTimer t;
            t.start();
            v->OnNextPage();
            PaintNow(v);
            steps.push_back(Ms(t));
        }
        std::printf("page step, folder of %6d files    %8.2f ms\n", count, Median(steps));
    }
    app.ExitInstance();
    return 0;
}
