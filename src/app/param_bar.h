#pragma once

// The floating parameter window: every change of a slot goes through SetParam,
// which stores it in the program-wide set and tells the views.

#include <QWidget>

namespace tintora {

class CParamBar : public QWidget {
    Q_OBJECT
public:
    explicit CParamBar(QWidget* owner);

    // Stores `value` in CurrentParams and posts it to every view, or only to
    // the active one in per-window mode.
    void SetParam(int slot, int value);
    // Switches per-window mode; every view but the active one takes its new set.
    void SetPerWindow(bool perWindow);
    // Shows the values of CurrentParams in the controls.
    void ReloadControls();
    // After the batch dialog changed CurrentParams: tells the views what changed.
    void RefreshAfterBatch();
};

}  // namespace tintora
