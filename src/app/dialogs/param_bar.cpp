/*
 * A tool window that edits CurrentParams. A tab bar sits over a stacked upper area: one slider
 * page shared by the seven slider tabs, plus curve, crop and other pages. Below it is a row of
 * controls shown on every tab. Every change goes through SetParam, which writes the slot, copies
 * the per-window box into ParamsPerWindow and emits paramPosted. Switching tabs writes the old
 * tab's controls into CurrentParams and loads the new one with signals blocked, so loading posts
 * nothing. Whole-set changes (restore, load, after a batch) snapshot the set, reload the controls,
 * then post only the slots that differ. Dialogs run through one replaceable static runner.
 */
#include "app/dialogs/param_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "app/dialogs/crop_dlg.h"
#include "app/dialogs/curve_dlg.h"
#include "app/dialogs/named_set_dlg.h"
#include "app/dialogs/param_controls.h"
#include "i18n/engine_texts.h"
#include "viewer/dir_manager.h"

namespace tintora {
namespace {

// Marked with the context "tintora::ParamBar" so tr() in the constructor can translate them; the
// array order is the tab index.
const char* const kTabTexts[ParamBar::kTabCount] = {
    QT_TRANSLATE_NOOP("tintora::ParamBar", "亮度"),    QT_TRANSLATE_NOOP("tintora::ParamBar", "对比度"),
    QT_TRANSLATE_NOOP("tintora::ParamBar", "高亮度"),  QT_TRANSLATE_NOOP("tintora::ParamBar", "Gamma校正"),
    QT_TRANSLATE_NOOP("tintora::ParamBar", "曲线"),    QT_TRANSLATE_NOOP("tintora::ParamBar", "缩放"),
    QT_TRANSLATE_NOOP("tintora::ParamBar", "Jpg质量"), QT_TRANSLATE_NOOP("tintora::ParamBar", "Jp2压缩"),
    QT_TRANSLATE_NOOP("tintora::ParamBar", "切边"),    QT_TRANSLATE_NOOP("tintora::ParamBar", "其它"),
};

// The slider tabs edit the slot of their own number.
bool IsSliderTab(int tab)
{
    switch (tab) {
    case ParamBar::kBrightnessTab:
    case ParamBar::kContrastTab:
    case ParamBar::kHighlightTab:
    case ParamBar::kGammaTab:
    case ParamBar::kResizeTab:
    case ParamBar::kJpegTab:
    case ParamBar::kJp2Tab: return true;
    default: return false;
    }
}

// Highlight runs 100–200, JPEG and JP2 run 0–100, and every other slider tab runs 0–200.
std::pair<int, int> SliderRange(int tab)
{
    if (tab == ParamBar::kHighlightTab)
        return {100, 200};
    if (tab == ParamBar::kJpegTab || tab == ParamBar::kJp2Tab)
        return {0, 100};
    return {0, 200};
}

// The curve slots in the order of the shown numbers.
constexpr ParamIndex kCurveSlots[4] = {ParamIndex::X1, ParamIndex::Y1, ParamIndex::X2, ParamIndex::Y2};

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// A function-local static shared by every ParamBar; when it is empty, dialogs run with exec().
ParamBar::DialogRunner& Runner()
{
    static ParamBar::DialogRunner runner;
    return runner;
}

}  // namespace

ParamBar::ParamBar(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("ParamBar"));
    // The starting snapshot for RefreshAfterBatch, until KeepBatchCopy replaces it.
    batchCopy_.CopyFrom(CurrentParams);

    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("ParamTabs"));
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(false);
    tabs_->setDrawBase(false);
    tabs_->setFocusPolicy(Qt::TabFocus);
    for (const char* text : kTabTexts)
        tabs_->addTab(tr(text));

    auto* save = new QPushButton(tr("保存"));
    auto* load = new QPushButton(tr("调入"));
    auto* restore = new QPushButton(tr("恢复"));
    for (QPushButton* button : {save, load, restore}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
    }
    save->setObjectName(QStringLiteral("SaveButton"));
    load->setObjectName(QStringLiteral("LoadButton"));
    restore->setObjectName(QStringLiteral("RestoreButton"));

    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    top->addWidget(tabs_, 0, Qt::AlignBottom);
    top->addStretch(1);
    top->addWidget(save);
    top->addWidget(load);
    top->addWidget(restore);

    BuildUpperArea();
    auto* upperFrame = new QFrame;
    upperFrame->setFrameShape(QFrame::StyledPanel);
    upperFrame->setFrameShadow(QFrame::Raised);
    auto* upperLayout = new QVBoxLayout(upperFrame);
    upperLayout->setContentsMargins(8, 8, 8, 8);
    upperLayout->addWidget(upper_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(upperFrame);
    layout->addSpacing(6);
    // Must come after the layout is installed on this widget, because it appends its row through
    // layout().
    BuildLowerArea();
    // The window takes its size from the layout, so it follows the page on show.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(save, &QPushButton::clicked, this, &ParamBar::OnSave);
    connect(load, &QPushButton::clicked, this, &ParamBar::OnLoad);
    connect(restore, &QPushButton::clicked, this, &ParamBar::OnRestoreDefaults);
    // An index of -1 is ignored; SwitchTab gets the tab being left from tab_.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
        if (tab >= 0)
            SwitchTab(tab_, tab);
    });

    UpdateCaption();
    // Same tab twice: loads the controls without first writing stale control values into
    // CurrentParams.
    SwitchTab(kBrightnessTab, kBrightnessTab);
}

void ParamBar::BuildUpperArea()
{
    upper_ = new QStackedWidget;

    // Slider tabs: the number, the slider, and on two tabs a control at its right.
    sliderPage_ = new QWidget;
    sliderValue_ = new QLabel;
    sliderValue_->setObjectName(QStringLiteral("SliderValue"));
    sliderValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderValue_->setMinimumWidth(sliderValue_->fontMetrics().horizontalAdvance(QStringLiteral("-200")) + 4);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName(QStringLiteral("Slider"));
    // Placeholder range and value; LoadTab sets both for each slider tab.
    slider_->setRange(0, 200);
    slider_->setValue(100);
    slider_->setSingleStep(1);
    slider_->setPageStep(5);
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setTickInterval(10);
    slider_->setMinimumWidth(240);
    thresholdLabel_ = new QLabel(tr("高亮值:"));
    threshold_ = new QSpinBox;
    threshold_->setObjectName(QStringLiteral("Threshold"));
    // The spin box clamps any threshold to 170–255.
    threshold_->setRange(170, 255);
    threshold_->setValue(190);
    resizeType_ = MakeList({QStringLiteral("bilinear"), QStringLiteral("bicubic"), QStringLiteral("nearest")});
    resizeType_->setObjectName(QStringLiteral("ResizeType"));
    auto* sliderRow = new QHBoxLayout(sliderPage_);
    sliderRow->setContentsMargins(0, 0, 0, 0);
    sliderRow->addWidget(sliderValue_);
    sliderRow->addWidget(slider_, 1);
    sliderRow->addSpacing(6);
    sliderRow->addWidget(thresholdLabel_);
    sliderRow->addWidget(threshold_);
    sliderRow->addWidget(resizeType_);
    upper_->addWidget(sliderPage_);

    // Curve: the four numbers as they stand, and the editor behind "设置".
    curvePage_ = new QWidget;
    auto* curveRow = new QHBoxLayout(curvePage_);
    curveRow->setContentsMargins(0, 0, 0, 0);
    const char* const curveLabels[4] = {"X1:", "Y1:", "X2:", "Y2:"};
    for (int i = 0; i < 4; ++i) {
        curve_[i] = new QLabel;
        curve_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        curve_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        curve_[i]->setMinimumWidth(curve_[i]->fontMetrics().horizontalAdvance(QStringLiteral("-9999")) + 8);
        curveRow->addWidget(new QLabel(Utf8(curveLabels[i])));
        curveRow->addWidget(curve_[i]);
        curveRow->addSpacing(8);
    }
    curveRow->addStretch(1);
    auto* curveSetup = new QPushButton(tr("设置"));
    curveSetup->setObjectName(QStringLiteral("CurveSetup"));
    curveSetup->setAutoDefault(false);
    curveRow->addWidget(curveSetup);
    upper_->addWidget(curvePage_);

    // Crop: the margins in words, and the dialog behind "设置".
    cropPage_ = new QWidget;
    auto* cropRow = new QHBoxLayout(cropPage_);
    cropRow->setContentsMargins(0, 0, 0, 0);
    cropSummary_ = new QLineEdit;
    cropSummary_->setObjectName(QStringLiteral("CropSummary"));
    cropSummary_->setReadOnly(true);
    cropSummary_->setFocusPolicy(Qt::NoFocus);
    auto* cropSetup = new QPushButton(tr("设置"));
    cropSetup->setObjectName(QStringLiteral("CropSetup"));
    cropSetup->setAutoDefault(false);
    cropRow->addWidget(cropSummary_, 1);
    cropRow->addWidget(cropSetup);
    upper_->addWidget(cropPage_);

    // Other: sharpen, soften, colour mode.
    otherPage_ = new QWidget;
    auto* otherRow = new QHBoxLayout(otherPage_);
    otherRow->setContentsMargins(0, 0, 0, 0);
    sharpen_ = MakeList(LevelItems(9));
    blur_ = MakeList(LevelItems(5));
    colour_ = MakeList(ColourModeItems());
    otherRow->addWidget(new QLabel(tr("锐化:")));
    otherRow->addWidget(sharpen_);
    otherRow->addSpacing(12);
    otherRow->addWidget(new QLabel(tr("柔化:")));
    otherRow->addWidget(blur_);
    otherRow->addSpacing(12);
    otherRow->addWidget(new QLabel(tr("色彩:")));
    otherRow->addWidget(colour_);
    otherRow->addStretch(1);
    upper_->addWidget(otherPage_);

    // The slider does not post directly; OnSliderMoved posts for the slot of the current tab_.
    connect(slider_, &QSlider::valueChanged, this, &ParamBar::OnSliderMoved);
    connect(threshold_, &QSpinBox::valueChanged, this, [this](int value) { SetParam(ParamIndex::Threshold, value); });
    connect(resizeType_, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetParam(ParamIndex::ResizeType, index); });
    connect(sharpen_, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetParam(ParamIndex::Sharpen, index); });
    connect(blur_, &QComboBox::currentIndexChanged, this, [this](int index) { SetParam(ParamIndex::Blur, index); });
    connect(colour_, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetParam(ParamIndex::GreyScale, index); });
    connect(curveSetup, &QPushButton::clicked, this, &ParamBar::OnSetup);
    // Both buttons share OnSetup, which picks the action by the current tab.
    connect(cropSetup, &QPushButton::clicked, this, &ParamBar::OnSetup);
}

void ParamBar::BuildLowerArea()
{
    changeRgb_ = new QCheckBox(tr("红蓝互换"));
    erode_ = MakeList({tr("无"), QStringLiteral("01"), QStringLiteral("02")});
    rotate_ = MakeList({tr("(无)"), tr("左旋"), tr("右旋"), tr("颠倒")});
    autoLevels_ = MakeList({tr("（无）"), tr("自动色阶1"), tr("自动色阶2"), tr("自动对比1"), tr("自动对比2")});
    negate_ = new QCheckBox(tr("反白"));
    lumCorrect_ = new QCheckBox(tr("去阴影"));
    perWindow_ = new QCheckBox(tr("以上参数仅用于当前窗口"));
    perWindow_->setObjectName(QStringLiteral("PerWindow"));

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(changeRgb_);
    row->addSpacing(6);
    row->addWidget(new QLabel(tr("加粗:")));
    row->addWidget(erode_);
    row->addSpacing(6);
    row->addWidget(rotate_);
    row->addWidget(autoLevels_);
    row->addSpacing(6);
    row->addWidget(negate_);
    row->addWidget(lumCorrect_);
    row->addStretch(1);
    row->addWidget(perWindow_);
    // Assumes the constructor's QVBoxLayout is already set on this widget.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);

    connect(erode_, &QComboBox::currentIndexChanged, this, [this](int index) { SetParam(ParamIndex::Erode, index); });
    connect(rotate_, &QComboBox::currentIndexChanged, this, [this](int index) { SetParam(ParamIndex::Rotate, index); });
    connect(autoLevels_, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetParam(ParamIndex::AutoLevels, index); });
    // clicked, not toggled: setChecked in LoadLowerArea emits no clicked, so loading the boxes
    // posts nothing.
    connect(changeRgb_, &QCheckBox::clicked, this, [this](bool on) { SetParam(ParamIndex::ChangeRGB, on ? 1 : 0); });
    connect(negate_, &QCheckBox::clicked, this, [this](bool on) { SetParam(ParamIndex::Negate, on ? 1 : 0); });
    connect(lumCorrect_, &QCheckBox::clicked, this, [this](bool on) { SetParam(ParamIndex::LumCorrect, on ? 1 : 0); });
    connect(perWindow_, &QCheckBox::clicked, this, &ParamBar::OnPerWindowClicked);
}

// ---- the one path of every change ----

void ParamBar::SetParam(ParamIndex slot, int value)
{
    CurrentParams.SetValue(slot, value);
    // The scope flag is refreshed from the box on every change, so each post carries the box's
    // current mode.
    ParamsPerWindow = perWindow_->isChecked() ? 1 : 0;
    emit paramPosted(SlotNumber(slot), value);
}

// setChecked does not emit clicked, so the handler is called directly; it signals only if the mode
// actually changed.
void ParamBar::SetPerWindow(bool perWindow)
{
    perWindow_->setChecked(perWindow);
    OnPerWindowClicked();
}

void ParamBar::OnPerWindowClicked()
{
    const int now = perWindow_->isChecked() ? 1 : 0;
    if (now == ParamsPerWindow)
        return;
    ParamsPerWindow = now;
    emit paramsScopeChanged();
}

void ParamBar::OnSliderMoved(int value)
{
    // The number updates even off the slider tabs, but only a slider tab posts.
    sliderValue_->setText(QString::asprintf("%d", value));
    if (IsSliderTab(tab_))
        SetParam(SlotAt(tab_), value);
}

// Only differing slots are posted. If the kept Brightness is 100 and the current one is 120, a
// single SetParam(Brightness, 120) is emitted.
void ParamBar::PostChangesSince(const CParaBlock& kept)
{
    for (const ParamIndex slot : kAllSlots) {
        const int value = CurrentParams.GetValue(slot);
        if (value != kept.GetValue(slot))
            SetParam(slot, value);
    }
}

// ---- showing the set ----

void ParamBar::UpdateCaption()
{
    setWindowTitle(tr("参数：") + QString::fromStdString(CurrentParams.GetName()));
}

void ParamBar::SwitchTab(int oldTab, int newTab)
{
    // Skipping the store on a reload keeps the controls' old values from overwriting a set that
    // was just replaced.
    if (oldTab != newTab)
        StoreTab(oldTab);
    tab_ = newTab;
    LoadTab(newTab);
    LoadLowerArea();
}

// Each change was posted when it was made, so leaving a tab only writes the
// set; nothing goes to the views.
void ParamBar::StoreTab(int tab)
{
    if (IsSliderTab(tab)) {
        CurrentParams.SetValue(SlotAt(tab), slider_->value());
        if (tab == kHighlightTab)
            CurrentParams.SetValue(ParamIndex::Threshold, threshold_->value());
        if (tab == kResizeTab)
            CurrentParams.SetValue(ParamIndex::ResizeType, resizeType_->currentIndex());
    } else if (tab == kCurveTab) {
        // The curve values are parsed back from their label texts.
        for (int i = 0; i < 4; ++i)
            CurrentParams.SetValue(kCurveSlots[i], curve_[i]->text().toInt());
    } else if (tab == kOtherTab) {
        CurrentParams.SetValue(ParamIndex::Sharpen, sharpen_->currentIndex());
        CurrentParams.SetValue(ParamIndex::Blur, blur_->currentIndex());
        CurrentParams.SetValue(ParamIndex::GreyScale, colour_->currentIndex());
    }
}

void ParamBar::LoadTab(int tab)
{
    // Without the blocker, setCurrentIndex would emit currentChanged and call SwitchTab again.
    const QSignalBlocker blockTabs(tabs_);
    if (tabs_->currentIndex() != tab)
        tabs_->setCurrentIndex(tab);
    if (IsSliderTab(tab)) {
        const QSignalBlocker blockSlider(slider_);
        const QSignalBlocker blockThreshold(threshold_);
        const QSignalBlocker blockResize(resizeType_);
        // The slider ends where the control at its right begins.
        thresholdLabel_->setVisible(tab == kHighlightTab);
        threshold_->setVisible(tab == kHighlightTab);
        resizeType_->setVisible(tab == kResizeTab);
        // The range is set before the value so the value is not clamped to the previous tab's
        // range. A Highlight of 150 set while the JPEG range 0–100 is still active would become
        // 100.
        const auto [low, high] = SliderRange(tab);
        slider_->setRange(low, high);
        slider_->setValue(CurrentParams.GetValue(SlotAt(tab)));
        // Read back from the slider, so a stored 250 on a 0–200 tab shows 200. StoreTab writes
        // that 200 into CurrentParams when the tab is left.
        sliderValue_->setText(QString::asprintf("%d", slider_->value()));
        // The threshold and the resize method are loaded on every slider tab, even when hidden.
        threshold_->setValue(CurrentParams.GetValue(ParamIndex::Threshold));
        SelectListValue(resizeType_, CurrentParams.GetValue(ParamIndex::ResizeType));
        upper_->setCurrentWidget(sliderPage_);
    } else if (tab == kCurveTab) {
        for (int i = 0; i < 4; ++i)
            curve_[i]->setText(QString::asprintf("%d", CurrentParams.GetValue(kCurveSlots[i])));
        upper_->setCurrentWidget(curvePage_);
    } else if (tab == kCropTab) {
        cropSummary_->setText(EngineText(CropSummary(CurrentParams)));
        upper_->setCurrentWidget(cropPage_);
    } else if (tab == kOtherTab) {
        const QSignalBlocker blockSharpen(sharpen_);
        const QSignalBlocker blockBlur(blur_);
        const QSignalBlocker blockColour(colour_);
        SelectListValue(sharpen_, CurrentParams.GetValue(ParamIndex::Sharpen));
        SelectListValue(blur_, CurrentParams.GetValue(ParamIndex::Blur));
        SelectListValue(colour_, CurrentParams.GetValue(ParamIndex::GreyScale));
        upper_->setCurrentWidget(otherPage_);
    }
}

void ParamBar::LoadLowerArea()
{
    // Only the lists are blocked; the check boxes post on clicked, which setChecked never emits.
    const QSignalBlocker blockErode(erode_);
    const QSignalBlocker blockRotate(rotate_);
    const QSignalBlocker blockLevels(autoLevels_);
    SelectListValue(autoLevels_, CurrentParams.GetValue(ParamIndex::AutoLevels));
    SelectListValue(erode_, CurrentParams.GetValue(ParamIndex::Erode));
    SelectListValue(rotate_, CurrentParams.GetValue(ParamIndex::Rotate));
    changeRgb_->setChecked(CurrentParams.GetValue(ParamIndex::ChangeRGB) != 0);
    negate_->setChecked(CurrentParams.GetValue(ParamIndex::Negate) != 0);
    lumCorrect_->setChecked(CurrentParams.GetValue(ParamIndex::LumCorrect) != 0);
}

void ParamBar::ReloadControls()
{
    // The box follows the flag, so the next SetParam cannot flip the mode
    // behind the views' backs.
    perWindow_->setChecked(ParamsPerWindow != 0);
    UpdateCaption();
    SwitchTab(tab_, tab_);
}

// Must be taken before a batch changes CurrentParams, so RefreshAfterBatch can post what the batch
// changed.
void ParamBar::KeepBatchCopy()
{
    batchCopy_.CopyFrom(CurrentParams);
}

void ParamBar::RefreshAfterBatch()
{
    ReloadControls();
    PostChangesSince(batchCopy_);
}

// ---- buttons ----

void ParamBar::OnRestoreDefaults()
{
    // The pre-reset copy lets PostChangesSince post only the slots the reset actually changed.
    CParaBlock kept;
    kept.CopyFrom(CurrentParams);
    CurrentParams.Reset();
    ReloadControls();
    PostChangesSince(kept);
}

// Without a runner, ShowSettingsDialog also reports a store failure. With a runner that message is
// skipped and the runner decides the result.
bool ParamBar::RunNamedSetDialog(int mode, const QString& prompt)
{
    const auto dialogMode = NamedSetDlg::Mode(mode);
    if (!Runner())
        return ShowSettingsDialog(dialogMode, prompt, this);
    NamedSetDlg dialog(dialogMode, prompt, this);
    return Runner()(dialog) == QDialog::Accepted;
}

void ParamBar::OnLoad()
{
    CParaBlock kept;
    kept.CopyFrom(CurrentParams);
    // A cancelled load posts nothing and leaves the controls as they were.
    if (!RunNamedSetDialog(NamedSetDlg::LoadMode, tr("请选择欲读取的设置：")))
        return;
    ReloadControls();
    PostChangesSince(kept);
}

void ParamBar::OnSave()
{
    RunNamedSetDialog(NamedSetDlg::SaveMode, tr("请输入新设置的名称："));
    // Only the caption is refreshed, whatever the dialog's result; nothing is posted.
    UpdateCaption();
}

void ParamBar::OnSetup()
{
    if (tab_ == kCurveTab)
        OpenCurveEditor();
    else if (tab_ == kCropTab)
        emit cropSetupRequested();
}

void ParamBar::OpenCurveEditor()
{
    // The editor posts each change through SetParam while it is open; the curve page is reloaded
    // afterwards if it is showing.
    CCurveDlg dialog([this](ParamIndex slot, int value) { SetParam(slot, value); }, this);
    RunDialog(dialog);
    if (tab_ == kCurveTab)
        LoadTab(kCurveTab);
}

void ParamBar::OpenCropDialog(CDirManager& folder, const QString& page)
{
    // A page whose folder could not be listed is cropped on its own.
    const int index = std::max(0, int(folder.GetCurrentIndex()) - 1);
    std::unique_ptr<CCropDlg> dialog = folder.GetCount() > 0 ? std::make_unique<CCropDlg>(&folder, index, this)
                                                             : std::make_unique<CCropDlg>(page, this);
    if (RunDialog(*dialog) != QDialog::Accepted)
        return;
    const std::pair<ParamIndex, int> chosen[] = {
        {ParamIndex::FillBlank, dialog->Fill()},          {ParamIndex::CroppingLeft_P, dialog->Left()},
        {ParamIndex::CroppingTop_P, dialog->Top()},       {ParamIndex::CroppingRight_P, dialog->Right()},
        {ParamIndex::CroppingBottom_P, dialog->Bottom()},
    };
    // Each crop value is compared with CurrentParams, so only changed slots are posted.
    for (const auto& [slot, value] : chosen)
        if (CurrentParams.GetValue(slot) != value)
            SetParam(slot, value);
    if (tab_ == kCropTab)
        LoadTab(kCropTab);
}

int ParamBar::RunDialog(QDialog& dialog)
{
    // A runner replaces exec() for every dialog this bar opens.
    if (Runner())
        return Runner()(dialog);
    return dialog.exec();
}

void ParamBar::SetDialogRunner(DialogRunner runner)
{
    Runner() = std::move(runner);
}

// ---- accessors ----

QString ParamBar::SliderText() const
{
    return sliderValue_->text();
}

// nullptr for any slot without a combo.
QComboBox* ParamBar::List(ParamIndex slot) const
{
    switch (slot) {
    case ParamIndex::Sharpen: return sharpen_;
    case ParamIndex::Blur: return blur_;
    case ParamIndex::GreyScale: return colour_;
    case ParamIndex::AutoLevels: return autoLevels_;
    case ParamIndex::Erode: return erode_;
    case ParamIndex::Rotate: return rotate_;
    case ParamIndex::ResizeType: return resizeType_;
    default: return nullptr;
    }
}

// nullptr for any slot without a check box.
QCheckBox* ParamBar::Box(ParamIndex slot) const
{
    switch (slot) {
    case ParamIndex::ChangeRGB: return changeRgb_;
    case ParamIndex::Negate: return negate_;
    case ParamIndex::LumCorrect: return lumCorrect_;
    default: return nullptr;
    }
}

// `which` indexes the four curve labels directly: it must be 0–3 and is not checked.
QString ParamBar::CurveText(int which) const
{
    return curve_[which]->text();
}

QString ParamBar::CropText() const
{
    return cropSummary_->text();
}

// The page currently shown in the stacked area.
QWidget* ParamBar::UpperArea() const
{
    return upper_->currentWidget();
}

}  // namespace tintora
