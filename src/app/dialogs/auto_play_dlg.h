#pragma once

// "自动播放设置": the slide-show interval in seconds, 1 to 10.

#include <QDialog>

class QSpinBox;

namespace tintora {

class AutoPlayDlg : public QDialog {
    Q_OBJECT
public:
    // Shows the stored interval (low 16 bits of the slot), clamped to 1..10.
    explicit AutoPlayDlg(QWidget* parent = nullptr);

    QSpinBox* SecondsBox() const { return seconds_; }
    // Stores the box's value; a half-typed text keeps the last valid value.
    void accept() override;

private:
    QSpinBox* seconds_ = nullptr;
};

}  // namespace tintora
