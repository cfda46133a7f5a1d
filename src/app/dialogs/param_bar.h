#pragma once

// The floating parameter window: a row of tabs choosing what the upper area
// edits, and a lower row that is always shown. Every change of a slot goes
// through SetParam, which stores it in the program-wide set and announces it;
// the main window posts it to the views, which re-render on their own
// threads. The bar knows no views: it asks for what it needs by signals.

#include <QWidget>
#include <functional>

#include "params/param_block.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTabBar;

namespace tintora {

class CDirManager;

class ParamBar : public QWidget {
    Q_OBJECT
public:
    enum Tab {
        kBrightnessTab = 0,
        kContrastTab = 1,
        kHighlightTab = 2,
        kGammaTab = 3,
        kCurveTab = 4,
        kResizeTab = 5,
        kJpegTab = 6,
        kJp2Tab = 7,
        kCropTab = 8,
        kOtherTab = 9,
        kTabCount = 10,
    };

    // A tool window owned by `owner` (the main window); closing it only hides it.
    explicit ParamBar(QWidget* owner);

    // Stores `value` in CurrentParams, reads the per-window box into
    // ParamsPerWindow and announces the change (paramPosted).
    void SetParam(ParamIndex slot, int value);
    // Ticks or clears the per-window box as a click would; a change of the
    // mode is announced (paramsScopeChanged).
    void SetPerWindow(bool perWindow);
    // Shows CurrentParams in the shown tab and the lower row; posts nothing.
    void ReloadControls();
    // Called before the batch dialog opens: keeps a copy of CurrentParams.
    void KeepBatchCopy();
    // After the batch dialog changed CurrentParams: shows it and posts every
    // slot that differs from the copy kept by KeepBatchCopy.
    void RefreshAfterBatch();

    // The buttons.
    void OnSave();             // "保存"
    void OnLoad();             // "调入"
    void OnRestoreDefaults();  // "恢复"
    void OnSetup();            // "设置" of the curve and crop tabs
    // The crop dialog on the pages of `folder` from its current one, or on
    // `page` alone when the list holds nothing; what is chosen is set.
    void OpenCropDialog(CDirManager& folder, const QString& page);

    int ShownTab() const { return tab_; }
    QTabBar* Tabs() const { return tabs_; }
    QSlider* Slider() const { return slider_; }
    QString SliderText() const;  // the number at the slider's left
    QSpinBox* ThresholdBox() const { return threshold_; }
    // The list or box editing `slot` (9, 10, 11, 14, 15, 19, 31 lists;
    // 16, 17, 18 boxes), null for other slots.
    QComboBox* List(ParamIndex slot) const;
    QCheckBox* Box(ParamIndex slot) const;
    QCheckBox* PerWindowBox() const { return perWindow_; }
    QString CurveText(int which) const;  // 0 X1, 1 Y1, 2 X2, 3 Y2
    QString CropText() const;
    // The upper area's widget and whether a control of it is on show (tests).
    QWidget* UpperArea() const;

    // Runs the modal dialogs the bar opens and returns their result; tests
    // replace it to work the dialog without a person. Empty: the dialogs run
    // modally as usual.
    using DialogRunner = std::function<int(QDialog&)>;
    static void SetDialogRunner(DialogRunner runner);

signals:
    // SetParam stored `value` of `slot`; it is for every view, or only the
    // active one in per-window mode.
    // The slot as its number: signal arguments stay plain for queued use and spies.
    void paramPosted(int slot, int value);
    // The per-window box changed the mode: every view but the active one is
    // to take its new set.
    void paramsScopeChanged();
    // "设置" of the crop tab: the owner calls OpenCropDialog with the pages
    // of the active window, if there is one.
    void cropSetupRequested();

private:
    void BuildUpperArea();
    void BuildLowerArea();
    void SwitchTab(int oldTab, int newTab);
    void StoreTab(int tab);
    void LoadTab(int tab);
    void LoadLowerArea();
    void UpdateCaption();
    void OnSliderMoved(int value);
    void OnPerWindowClicked();
    // SetParam of every slot in which CurrentParams differs from `kept`.
    void PostChangesSince(const CParaBlock& kept);
    void OpenCurveEditor();
    int RunDialog(QDialog& dialog);
    // The named-set dialog through ShowSettingsDialog, or through the runner
    // when a test installed one; true on OK.
    bool RunNamedSetDialog(int mode, const QString& prompt);

    int tab_ = kBrightnessTab;
    CParaBlock batchCopy_;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* upper_ = nullptr;
    // Slider page, shared by the slider tabs.
    QWidget* sliderPage_ = nullptr;
    QLabel* sliderValue_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* thresholdLabel_ = nullptr;
    QSpinBox* threshold_ = nullptr;
    QComboBox* resizeType_ = nullptr;
    // Curve page.
    QWidget* curvePage_ = nullptr;
    QLabel* curve_[4] = {nullptr, nullptr, nullptr, nullptr};
    // Crop page.
    QWidget* cropPage_ = nullptr;
    QLineEdit* cropSummary_ = nullptr;
    // Other page.
    QWidget* otherPage_ = nullptr;
    QComboBox* sharpen_ = nullptr;
    QComboBox* blur_ = nullptr;
    QComboBox* colour_ = nullptr;
    // Lower row.
    QCheckBox* changeRgb_ = nullptr;
    QComboBox* erode_ = nullptr;
    QComboBox* rotate_ = nullptr;
    QComboBox* autoLevels_ = nullptr;
    QCheckBox* negate_ = nullptr;
    QCheckBox* lumCorrect_ = nullptr;
    QCheckBox* perWindow_ = nullptr;
};

}  // namespace tintora
