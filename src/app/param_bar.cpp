/*
 * Passes parameter changes from the floating window to CurrentParams and to the views. Each method
 * first updates the program-wide state and then, only if a main frame exists, posts the change to
 * the views that should take it. Without a frame only the stored values change.
 */
#include "app/param_bar.h"

#include "app/main_frame.h"
#include "app/tintora_view.h"
#include "params/param_block.h"

namespace tintora {

CParamBar::CParamBar(QWidget* owner) : QWidget(owner, Qt::Tool) {
    setWindowTitle(QStringLiteral("参数：") + QString::fromStdString(CurrentParams.GetName()));
}

void CParamBar::SetParam(int slot, int value) {
    CurrentParams.SetValue(slot, value);
    CMainFrame* frame = MainFrame();
    if (!frame) return;
    // In per-window mode only the active view is told; with no active view the value is only
    // stored.
    if (ParamsPerWindow) {
        if (CTintoraProView* view = frame->ActiveView()) view->PostParamChanged(slot, value);
        return;
    }
    for (CTintoraProView* view : frame->AllViews()) view->PostParamChanged(slot, value);
}

void CParamBar::SetPerWindow(bool perWindow) {
    // ParamsPerWindow is stored as 1 or 0 before the views are told, so they see the new mode.
    ParamsPerWindow = perWindow ? 1 : 0;
    CMainFrame* frame = MainFrame();
    if (!frame) return;
    CTintoraProView* active = frame->ActiveView();
    for (CTintoraProView* view : frame->AllViews())
        if (view != active) view->PostParamsScopeChanged();
}

void CParamBar::ReloadControls() {
    setWindowTitle(QStringLiteral("参数：") + QString::fromStdString(CurrentParams.GetName()));
}

void CParamBar::RefreshAfterBatch() {
    ReloadControls();
    CMainFrame* frame = MainFrame();
    if (!frame) return;
    // Unlike SetPerWindow, every view including the active one is told, since the batch changed
    // the stored set.
    for (CTintoraProView* view : frame->AllViews()) view->PostParamsScopeChanged();
}

}  // namespace tintora
