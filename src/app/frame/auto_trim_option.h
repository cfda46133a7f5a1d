#pragma once

// The viewer option "自动切边" (auto trim) of the 查看 menu: every page window
// cuts the scanner border of its page before fitting and enhancing it. The
// option is program-wide and remembered in the settings store; a window
// opened later takes it too.

#include <QObject>

class QAction;

namespace tintora {

class CTintoraProView;

class AutoTrimOption : public QObject {
    Q_OBJECT
public:
    explicit AutoTrimOption(QObject* parent);

    // The checkable menu item.
    QAction* Action() const { return action_; }
    bool On() const;

    // Gives `view` the option as it stands (views made after a change).
    void ApplyTo(CTintoraProView* view) const;

signals:
    // The reader switched the option; every open window is to follow.
    void changed(bool on);

private:
    QAction* action_ = nullptr;
};

}  // namespace tintora
