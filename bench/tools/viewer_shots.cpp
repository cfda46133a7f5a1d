// Opens pages in the real main window and saves pictures of it, for the
// README and for checking the windows by eye.
//   viewer_shots OUT.png PAGE [--fit] [--histogram] [--size WxH] [--windows N] [--step K]
//                [--two-page] [--rtl] [--fit-width] [--wait MS]
// The reading modes are switched on in the window (and so kept in the settings).
// Runs on any platform plugin (offscreen or an X server).

#include <QApplication>
#include <QMdiArea>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cstring>

#include "app/common/commands.h"
#include "app/dialogs/histogram_dlg.h"
#include "app/frame/main_frame.h"
#include "app/frame/tintora_app.h"
#include "app/view/tintora_view.h"

using namespace tintora;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 3)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString page = QString::fromLocal8Bit(argv[2]);
    bool fit = false, histogram = false;
    QList<int> modes;
    int w = 1280, h = 800, windows = 1, steps = 0, wait = 400;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--fit"))
            fit = true;
        if (!std::strcmp(argv[i], "--histogram"))
            histogram = true;
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &w, &h);
        if (!std::strcmp(argv[i], "--windows") && i + 1 < argc)
            windows = std::atoi(argv[++i]);
        if (!std::strcmp(argv[i], "--wait") && i + 1 < argc)
            wait = std::atoi(argv[++i]);
        if (!std::strcmp(argv[i], "--step") && i + 1 < argc)
            steps = std::atoi(argv[++i]);
        if (!std::strcmp(argv[i], "--two-page"))
            modes.append(ID_TWO_PAGE);
        if (!std::strcmp(argv[i], "--rtl"))
            modes.append(ID_READ_RIGHT_TO_LEFT);
        if (!std::strcmp(argv[i], "--fit-width"))
            modes.append(ID_FIT_WIDTH);
    }
    CTintoraProApp& app = TheApp();
    app.InitInstance(false);
    CMainFrame* frame = app.Frame();
    frame->resize(w, h);
    frame->show();
    CTintoraProView* view = app.OpenDocumentFile(page);
    if (!view)
        return 1;
    for (int i = 1; i < windows; ++i)
        app.NewWindow(view->GetDocument());
    if (windows > 1)
        frame->RunCommand(57652);  // tile side by side
    QApplication::processEvents();
    view = frame->ActiveView();
    for (int id : modes)
        frame->RunCommand(id);
    for (int i = 0; i < steps; ++i)
        view->OnNextPage();
    if (fit)
        view->OnFitToWindow();
    if (histogram)
        frame->RunCommand(32793);
    QTimer::singleShot(wait, [&] {
        QPixmap shot = frame->grab();
        if (histogram && frame->Histogram()->isVisible()) {
            // Put the floating window into the picture where it stands.
            QPainter p(&shot);
            const QPoint at = frame->mapFromGlobal(frame->Histogram()->frameGeometry().topLeft());
            p.drawPixmap(at, frame->Histogram()->grab());
        }
        shot.save(out);
        QApplication::quit();
    });
    const int r = QApplication::exec();
    app.ExitInstance();
    return r;
}
