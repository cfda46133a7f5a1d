#pragma once

// "曲线调节": the tone curve's two handles dragged in a square graph, or one
// of four presets; the four curve slots are written live while the handles
// move.

#include <QDialog>
#include <QPoint>
#include <QWidget>
#include <functional>

#include "params/param_block.h"

class QButtonGroup;
class QLabel;

namespace tintora {

// Receives each changed curve slot; empty: written into CurrentParams.
using ParamSetter = std::function<void(ParamIndex slot, int value)>;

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
    // The handle within 5 pixels of `pos` in both directions (handle 1
    // first), or 0.
    int HandleAt(QPoint pos) const;
    int DraggedHandle() const { return drag_; }

    // Curve values and client pixels of a graph `size` pixels wide or high,
    // whose plotting area keeps a margin of kMargin on every side.
    static constexpr int kMargin = 20;
    static int ValueToPx(int x, int width);
    static int ValueToPy(int y, int height);
    static int PxToValue(int px, int width);
    static int PyToValue(int py, int height);

signals:
    // The values changed (SetCurve or a drag).
    void curveChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PlaceHandles() const;
    // Places the handles again when the size changed since they were placed
    // (a hidden control gets no resize event).
    void FollowSize() const;

    ParamSetter target_;
    int x1_ = 0, y1_ = 0, x2_ = 255, y2_ = 255;
    mutable QPoint handle1_, handle2_;
    mutable QSize placedFor_;
    int drag_ = 0;  // 0 none, 1 or 2
};

class CCurveDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCurveDlg(ParamSetter target = {}, QWidget* parent = nullptr);
    CCurveCtrl* Curve() const;
    // Clicks preset 0..3 ("原画面保持不变", "原画面背景杂乱", "原画面整体发白", "原画面整体发暗").
    void ChoosePreset(int index);
    QString ValueText(int which) const;     // 0 X1, 1 Y1, 2 X2, 3 Y2
    int Preset() const { return preset_; }  // -1 until a preset is chosen

private:
    void ShowValues();

    CCurveCtrl* curve_ = nullptr;
    QButtonGroup* presets_ = nullptr;
    QLabel* values_[4] = {};
    int preset_ = -1;
};

}  // namespace tintora
