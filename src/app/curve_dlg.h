#pragma once

// "曲线调节": the tone curve's two handles dragged in a square graph, or one
// of four presets; the four curve slots are written live while the handles
// move.

#include <QDialog>
#include <QPoint>
#include <QWidget>
#include <functional>

namespace tintora {

// Receives each changed curve slot; empty: written into CurrentParams.
using ParamSetter = std::function<void(int slot, int value)>;

class CCurveCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CCurveCtrl(QWidget* parent = nullptr);
    void SetTarget(ParamSetter target);
    // All four 0 means the neutral curve (0, 0, 255, 255).
    void SetCurve(int x1, int y1, int x2, int y2);
    // Writes handle 1 (X1, Y1) or 2 (X2, Y2) through the target or into CurrentParams.
    void StoreHandle(int handle);
    int X1() const;
    int Y1() const;
    int X2() const;
    int Y2() const;
    QPoint HandlePosition(int handle) const;  // client pixels
};

class CCurveDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCurveDlg(ParamSetter target = {}, QWidget* parent = nullptr);
    CCurveCtrl* Curve() const;
    // Clicks preset 0..3 ("原画面保持不变", "原画面背景杂乱", "原画面整体发白", "原画面整体发暗").
    void ChoosePreset(int index);
    QString ValueText(int which) const;  // 0 X1, 1 Y1, 2 X2, 3 Y2
};

}  // namespace tintora
