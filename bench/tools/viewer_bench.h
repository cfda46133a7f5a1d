#pragma once

// Shared by the viewer timing harnesses: medians, and a page opened in the
// real main window and fitted to it.

#include <QApplication>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/frame/main_frame.h"
#include "app/frame/tintora_app.h"
#include "app/view/tintora_view.h"

namespace tintora::bench {

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Starts the program without showing it maximised, shows the main window at
// w×h, opens `page` and fits it to the window. Null when the page cannot be read.
inline CTintoraProView* OpenFitted(const std::filesystem::path& page, int w = 1280, int h = 800)
{
    CTintoraProApp& app = TheApp();
    app.InitInstance(false);
    CMainFrame* frame = app.Frame();
    frame->resize(w, h);
    frame->show();
    CTintoraProView* view = app.OpenDocumentFile(QString::fromStdString(page.string()));
    if (!view)
        return nullptr;
    QApplication::processEvents();
    view->OnFitToWindow();
    QApplication::processEvents();
    return view;
}

}  // namespace tintora::bench
