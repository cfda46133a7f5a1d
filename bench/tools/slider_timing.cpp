// The parameter bar's slider dragged across its whole range over a fitted
// 2480×3508 JPEG page in the real main window (offscreen or on an X server):
//  - the longest time the UI thread was away from its event loop during the
//    drag and until the last rendering arrived (a 1 ms timer measures the gaps
//    between its own ticks);
//  - the time from the last move to the view's rendering of the final value,
//    against one pipeline pass over the fitted page.
// Each drag runs once as fast as the event loop turns (one turn per step) and
// once paced like mouse moves (one step every 8 ms).
//   slider_timing WORKDIR [ROUNDS]

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/dialogs/param_bar.h"
#include "app/frame/main_frame.h"
#include "app/frame/tintora_app.h"
#include "app/view/tintora_view.h"
#include "bench_page.h"
#include "formats/format_registry.h"
#include "params/param_block.h"
#include "params/pipeline.h"
#include "tools/viewer_bench.h"

using namespace tintora;
using tintora::bench::MakeScanPage;
namespace fs = std::filesystem;
using tintora::bench::Median;

namespace {

double Ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// Runs the event loop for `ms` milliseconds.
void Spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct DragResult {
    double longestStall = 0;  // ms
    double lastToFinal = 0;   // ms from the last move to the final rendering
    int renders = 0;          // renderings that reached the screen
    bool finalShown = false;  // the view ended on the final value
};

class Meter {
public:
    explicit Meter(CTintoraProView* view) : view_(view)
    {
        clock_.start();
        tick_.setTimerType(Qt::PreciseTimer);
        tick_.setInterval(1);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (measuring_)
                longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        QObject::connect(view_, &CTintoraProView::pageRendered, [this] { renders_.push_back(clock_.nsecsElapsed()); });
        tick_.start();
    }

    DragResult Drag(QSlider* slider, int pacingMs)
    {
        slider->setValue(slider->minimum());
        Spin(1000);  // the start value rendered, the worker idle
        renders_.clear();
        longest_ = 0;
        last_ = clock_.nsecsElapsed();
        measuring_ = true;
        qint64 lastMove = 0;
        for (int v = slider->minimum(); v <= slider->maximum(); ++v) {
            slider->setValue(v);
            lastMove = clock_.nsecsElapsed();
            if (pacingMs > 0)
                Spin(pacingMs);
            else
                QApplication::processEvents();
        }
        Spin(1500);  // no more changes: the final rendering arrives and the worker goes idle
        measuring_ = false;
        DragResult r;
        r.longestStall = Ms(longest_);
        r.renders = int(renders_.size());
        if (!renders_.empty() && renders_.back() > lastMove)
            r.lastToFinal = Ms(renders_.back() - lastMove);
        r.finalShown = view_->RenderedParams.GetValue(ParamIndex::Brightness) == slider->maximum() &&
                       view_->WorkingParams.GetValue(ParamIndex::Brightness) == slider->maximum();
        return r;
    }

private:
    CTintoraProView* view_;
    QElapsedTimer clock_;
    QTimer tick_;
    bool measuring_ = false;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    std::vector<qint64> renders_;
};

// One pipeline pass over the page as the view renders it when fitted, with
// the brightness off neutral so that its step runs.
double PipelineMs(CTintoraProView* view, int rounds)
{
    CParaBlock params;
    params.CopyFrom(view->WorkingParams);
    params.SetValue(ParamIndex::Brightness, 150);
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        CDibImage fitted(*view->SourcePage());
        int w = 0, h = 0;
        FitSizeForWindow(fitted, view->ClientSize().width(), view->ClientSize().height(), params, w, h);
        fitted.ResizeTo(w, h);
        QElapsedTimer t;
        t.start();
        EnhancePage(params, fitted, {}, {}, nullptr, {}, 1, 1);
        times.push_back(Ms(t.nsecsElapsed()));
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: slider_timing WORKDIR [ROUNDS]\n");
        return 2;
    }
    const fs::path work = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    fs::create_directories(work);
    const fs::path a4 = work / "slider_page.jpg";
    CDibImage scan = MakeScanPage();
    if (!SaveImageFile(a4.string(), scan, 0, 85, 300))
        return 1;

    CTintoraProView* view = tintora::bench::OpenFitted(a4);
    if (!view)
        return 1;
    CTintoraProApp& app = TheApp();
    CMainFrame* frame = app.Frame();
    ParamBar* bar = frame->ParameterBar();
    bar->show();
    bar->Tabs()->setCurrentIndex(ParamBar::kBrightnessTab);
    std::printf("window client %dx%d, fitted page %dx%d\n", view->ClientSize().width(), view->ClientSize().height(),
                view->DocumentSize().width(), view->DocumentSize().height());

    Meter meter(view);
    struct Setting {
        const char* name;
        int sharpen;
    } settings[] = {{"brightness only", 0}, {"with sharpen 3", 3}};
    for (const Setting& s : settings) {
        bar->SetParam(ParamIndex::Sharpen, s.sharpen);
        Spin(500);
        const double pipeline = PipelineMs(view, 5);
        for (int pacing : {0, 8}) {
            std::vector<double> stall, latency;
            int renders = 0;
            bool allFinal = true;
            for (int i = 0; i < rounds; ++i) {
                const DragResult r = meter.Drag(bar->Slider(), pacing);
                stall.push_back(r.longestStall);
                latency.push_back(r.lastToFinal);
                renders = std::max(renders, r.renders);
                allFinal = allFinal && r.finalShown;
            }
            std::printf(
                "%-16s %-22s longest UI stall %6.1f ms (max %6.1f)   last move to final rendering %6.1f ms "
                "(max %6.1f; budget 100 + pipeline %.1f)   renders up to %d   final value shown: %s\n",
                s.name, pacing ? "paced 8 ms per step" : "one loop turn per step", Median(stall),
                *std::max_element(stall.begin(), stall.end()), Median(latency),
                *std::max_element(latency.begin(), latency.end()), pipeline, renders, allFinal ? "yes" : "NO");
        }
    }
    app.ExitInstance();
    return 0;
}
