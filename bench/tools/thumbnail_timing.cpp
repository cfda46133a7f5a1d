// Timings of the thumbnails panel in the real main window (offscreen or on
// an X server), on a folder of pages such as 1,000 A4 JPEG pages made by
// comic_pages:
//  1. scrolling through the whole list with an empty thumbnail cache, one
//     row a frame (16 ms), while a 1 ms timer measures how late the
//     interface thread's event loop runs: the longest stall and the 99th
//     percentile, with the worker reading pages all the while;
//  2. every page's thumbnail made and written to the cache, in ms a page;
//  3. with the cache warm: from opening the folder's first page to every
//     thumbnail on screen made (median and worst of ROUNDS);
//  4. the scroll of 1. again, the cache warm;
// and, to read them by: the timer's lateness with the program idle (what
// the machine's other work costs), and one page decoded whole against
// decoded reduced for a thumbnail.
// The cache is a fresh folder under WORKDIR; the user's own is not touched.
//   thumbnail_timing FOLDER WORKDIR [ROUNDS]

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QMdiArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/common/thumbnail_cache.h"
#include "app/frame/main_frame.h"
#include "app/frame/thumbnail_panel.h"
#include "app/frame/tintora_app.h"
#include "app/view/tintora_view.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "tools/viewer_bench.h"
#include "viewer/thumbnail_rules.h"

using namespace tintora;
using tintora::bench::Median;

namespace {

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Rows whose thumbnails are on screen.
std::vector<int> RowsInSight(ThumbnailPanel* panel)
{
    std::vector<int> rows;
    QListView* list = panel->List();
    for (int r = 0; r < panel->Model()->rowCount(); ++r)
        if (list->visualRect(panel->Model()->index(r)).intersects(list->viewport()->rect()))
            rows.push_back(r);
    return rows;
}

bool AllMade(ThumbnailPanel* panel)
{
    const std::vector<int> rows = RowsInSight(panel);
    return !rows.empty() && std::all_of(rows.begin(), rows.end(), [panel](int r) {
        return panel->Model()->StateOf(r) != ThumbnailModel::Waiting;
    });
}

struct Stalls {
    double longest = 0, p99 = 0;
    int ticks = 0;
    double seconds = 0;
};

// Scrolls the list from the top to the end, one row a frame, and measures
// the lateness of a 1 ms timer meanwhile; with `idleSeconds`, measures it
// that long without scrolling instead.
Stalls ScrollThrough(ThumbnailPanel* panel, double idleSeconds = 0)
{
    QListView* list = panel->List();
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(0);
    QApplication::processEvents();
    const int step = std::max(1, list->gridSize().height());
    std::vector<double> gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(double(now - last) / 1e6 - 1.0);
        last = now;
    });
    QEventLoop loop;
    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    frame.setInterval(16);
    QObject::connect(&frame, &QTimer::timeout, [&] {
        if (idleSeconds > 0) {
            if (Ms(clock) >= idleSeconds * 1000)
                loop.quit();
            return;
        }
        if (bar->value() >= bar->maximum()) {
            loop.quit();
            return;
        }
        bar->setValue(bar->value() + step);
        // Painted now, as a screen would show it every frame.
        list->viewport()->repaint();
    });
    tick.start();
    frame.start();
    loop.exec();
    tick.stop();
    frame.stop();
    Stalls s;
    s.seconds = Ms(clock) / 1000.0;
    s.ticks = int(gaps.size());
    if (!gaps.empty()) {
        std::sort(gaps.begin(), gaps.end());
        s.longest = std::max(0.0, gaps.back());
        s.p99 = std::max(0.0, gaps[gaps.size() * 99 / 100]);
    }
    return s;
}

void Report(const char* what, const Stalls& s)
{
    std::printf("%s: %.1f s, %d ticks; UI thread late by at most %.1f ms (99th percentile %.2f ms)\n", what, s.seconds,
                s.ticks, s.longest, s.p99);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: thumbnail_timing FOLDER WORKDIR [ROUNDS]\n");
        return 2;
    }
    const QString workdir = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QDir().mkpath(workdir + QStringLiteral("/cache"));
    QDir(workdir + QStringLiteral("/cache/thumbnails")).removeRecursively();
    // Before anything reads it: the panel's cache lives here.
    setenv("XDG_CACHE_HOME", qPrintable(workdir + QStringLiteral("/cache")), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(workdir + QStringLiteral("/config")), 1);
    setenv("TINTORA_HOME", qPrintable(workdir + QStringLiteral("/config")), 1);
    QApplication application(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    QStringList pages = folder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    if (pages.isEmpty()) {
        std::fprintf(stderr, "no .jpg pages in %s\n", argv[1]);
        return 1;
    }
    const QString first = folder.filePath(pages.first());

    CTintoraProView* view = tintora::bench::OpenFitted(first.toStdString());
    if (!view)
        return 1;
    CMainFrame* frame = TheApp().Frame();
    ThumbnailPanel* panel = frame->Thumbnails();
    frame->ThumbnailsAction()->setChecked(true);
    QApplication::processEvents();
    std::printf("%lld pages; panel %dx%d, %zu thumbnails on screen\n", (long long)pages.size(), panel->width(),
                panel->height(), RowsInSight(panel).size());

    Report("idle, for comparison", ScrollThrough(panel, 10));
    Report("scroll, cache empty", ScrollThrough(panel));

    {
        std::vector<double> whole, reduced;
        const std::string page = first.toStdString();
        for (int i = 0; i < rounds; ++i) {
            CDibImage image;
            int grey = 0;
            QElapsedTimer t;
            t.start();
            if (!LoadImageFile(page, image, grey))
                return 1;
            whole.push_back(Ms(t));
            t.restart();
            if (!LoadImageFileForSide(page, kThumbnailNormal, image, grey))
                return 1;
            reduced.push_back(Ms(t));
        }
        std::printf("one page decoded: whole %.1f ms, reduced for a thumbnail %.1f ms (medians of %d)\n", Median(whole),
                    Median(reduced), rounds);
    }

    // Every page's thumbnail, on this thread alone.
    {
        ThumbnailCache cache;
        ThumbnailReader reader;
        QElapsedTimer t;
        t.start();
        int made = 0;
        for (const QString& name : pages)
            if (!cache.Get(folder.filePath(name), kThumbnailNormal, reader).image.isNull())
                ++made;
        std::printf("making: %d thumbnails in %.1f s, %.1f ms a page (%d read, the rest were in the cache)\n", made,
                    Ms(t) / 1000.0, Ms(t) / pages.size(), cache.PagesRead());
    }

    std::vector<double> fills;
    for (int i = 0; i < rounds; ++i) {
        frame->ClientArea()->closeAllSubWindows();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        view = TheApp().OpenDocumentFile(first);
        if (!view)
            return 1;
        while (!AllMade(panel) && t.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        fills.push_back(Ms(t));
    }
    std::printf("fill, cache warm: %.0f ms median, %.0f ms worst of %d (page opened to every thumbnail on screen)\n",
                Median(fills), *std::max_element(fills.begin(), fills.end()), rounds);

    Report("scroll, cache warm", ScrollThrough(panel));
    TheApp().ExitInstance();
    return 0;
}
