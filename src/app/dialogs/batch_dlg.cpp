/*
 * Runs the batch enhancement dialog and draws the busy wheel shown beside its buttons.
 * LoadControls fills the folder boxes, the option controls and the sliders from CurrentParams,
 * FolderMemory and three entries in the user's settings. StoreControls writes them back, and it
 * runs before a save and before every run. Run hands the stored values to BatchConverter on this
 * thread, and callbacks update the progress bar, status line and file counter. The running_,
 * stopRequested_ and closeAfterRun_ flags turn the convert buttons, closing and Escape into stop
 * requests while a run is on. Static hooks can replace file opening, folder and file choosing, and
 * modal dialogs.
 */
#include "app/dialogs/batch_dlg.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "app/common/app_settings.h"
#include "app/common/message_box.h"
#include "app/dialogs/curve_dlg.h"
#include "app/dialogs/image_file_dlg.h"
#include "app/dialogs/named_set_dlg.h"
#include "app/dialogs/page_shaping_box.h"
#include "app/dialogs/param_controls.h"
#include "batch/batch_converter.h"
#include "batch/batch_log.h"
#include "batch/first_file_finder.h"
#include "batch/folder_memory.h"
#include "i18n/engine_texts.h"
#include "image/dpi.h"
#include "params/param_block.h"

namespace tintora {
namespace {

// Positions in the target extension list, which is filled from kBatchTargetExtensions in order;
// ApplyColourRule selects by these numbers, so they must match that list's order.
constexpr int kExtJpg = 0, kExtBmp = 1, kExtPng = 2, kExtTif = 3;
// Colour formats beside JPEG, PNG and BMP.
constexpr int kExtWebp = 5, kExtAvif = 6, kExtJxl = 7;

// Where the user's settings keep the "输出为CBZ" box.
const QString kBatchSection = QStringLiteral("Batch");
// These three options are read and written with GetProfileInt and WriteProfileInt, not through
// CurrentParams.
const QString kArchiveToCbzEntry = QStringLiteral("ArchiveToCbz");
const QString kUpdateEntry = QStringLiteral("SkipUpToDate");
// The resolution PDF pages are rendered at.
const QString kPdfDpiEntry = QStringLiteral("PdfDpi");

// The slider slots in the order of their rows, with the ranges this dialog gives them.
struct SliderRow {
    ParamIndex slot;
    const char* label;
    int low;
    int high;
};
// The table's order gives each slider's grid row. BuildOptionsGroup puts the threshold box beside
// row 2 (Highlight) and the resize list beside row 4 (Resize), so reordering rows moves those
// controls away from their sliders. The low and high bounds become each slider's range, and a
// stored value outside it is clamped by QSlider on load.
constexpr SliderRow kSliderRows[] = {
    {ParamIndex::Brightness, QT_TRANSLATE_NOOP("tintora::BatchDlg", "亮度:"), 0, 200},
    {ParamIndex::Contrast, QT_TRANSLATE_NOOP("tintora::BatchDlg", "对比度:"), 0, 200},
    {ParamIndex::Highlight, QT_TRANSLATE_NOOP("tintora::BatchDlg", "高亮度:"), 100, 200},
    {ParamIndex::Gamma, QT_TRANSLATE_NOOP("tintora::BatchDlg", "Gamma校正:"), 0, 200},
    {ParamIndex::Resize, QT_TRANSLATE_NOOP("tintora::BatchDlg", "尺寸缩放:"), 0, 200},
    {ParamIndex::JpegQuality, QT_TRANSLATE_NOOP("tintora::BatchDlg", "JPG质量:"), 10, 100},
    {ParamIndex::Jp2Rate, QT_TRANSLATE_NOOP("tintora::BatchDlg", "JP2压缩比:"), 1, 100},
};

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QPushButton* MakeButton(const QString& text)
{
    // No auto-default, so a focused button is not pressed by Enter; only the explicit default, the
    // convert-all button, answers Enter.
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(text) + 24);
    return button;
}

// Function-local statics shared by every BatchDlg and kept until replaced through the Set* hooks.
// Each one stays empty until a hook is set, and each caller checks for that and falls back to the
// real Qt behaviour.
BatchDlg::FileOpener& Opener()
{
    static BatchDlg::FileOpener opener;
    return opener;
}
BatchDlg::FolderChooser& Chooser()
{
    static BatchDlg::FolderChooser chooser;
    return chooser;
}
BatchDlg::FileChooser& FilePicker()
{
    static BatchDlg::FileChooser chooser;
    return chooser;
}
BatchDlg::DialogRunner& Runner()
{
    static BatchDlg::DialogRunner runner;
    return runner;
}

void OpenFile(const QString& path)
{
    if (Opener())
        Opener()(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Returns the folder with native separators, or an empty string when the chooser is cancelled;
// callers treat empty as nothing chosen.
QString ChooseFolder(QWidget* parent, const QString& start, bool allowNewFolder)
{
    const QString caption = BatchDlg::tr("打开文件夹");
    if (Chooser())
        return Chooser()(parent, caption, start, allowNewFolder);
    // A read-only view has no button for new folders.
    QFileDialog::Options options = QFileDialog::ShowDirsOnly;
    if (!allowNewFolder)
        options |= QFileDialog::ReadOnly;
    return QDir::toNativeSeparators(QFileDialog::getExistingDirectory(parent, caption, start, options));
}

QStringList ChooseFiles(QWidget* parent, const QString& title, const QString& start)
{
    if (FilePicker())
        return FilePicker()(parent, title, start);
    // When no hook is set, the multi-select image file dialog is used, and a cancelled dialog
    // yields an empty list.
    CImageFileMultSel dialog(parent, title, start);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

// The first local path of a drop, or empty.
QString FirstDroppedPath(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    // Non-local URLs are skipped, and the first local one wins even when several items are
    // dropped.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

}  // namespace

// ---- the busy wheel ----

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent)
{
    // A fixed policy keeps the 36 by 36 size hint so the button column does not stretch the wheel.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BusySpinner::sizeHint() const
{
    return {36, 36};
}

void BusySpinner::Start()
{
    // Calling Start twice keeps the one timer. At 80 ms a frame, the twelve frames take 960 ms for
    // a full turn.
    if (!timerId_)
        timerId_ = startTimer(80);
}

void BusySpinner::Stop()
{
    // Stopping resets the frame and repaints, so the wheel falls back to its even pale look at
    // once.
    if (timerId_)
        killTimer(timerId_);
    timerId_ = 0;
    frame_ = 0;
    update();
}

void BusySpinner::timerEvent(QTimerEvent*)
{
    // Steps through the twelve spokes and wraps from 11 back to 0.
    frame_ = (frame_ + 1) % 12;
    update();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen;
    // For the default 36 px side: a pen 3 px wide, with spokes from 7.92 to 15.84 px from the
    // centre.
    pen.setWidthF(side / 12.0);
    pen.setCapStyle(Qt::RoundCap);
    const QColor base = palette().color(QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
        // The spoke at the frame is darkest, the ones behind it fade; a
        // stopped wheel is drawn evenly pale.
        const int behind = (frame_ - i + 12) % 12;
        QColor colour = base;
        // Example with frame_ 5: spoke 5 is at alpha 1.0, spoke 4 at about 0.92, and spoke 6,
        // which is 11 behind, at about 0.15.
        colour.setAlphaF(timerId_ ? 1.0f - static_cast<float>(behind) / 13.0f : 0.3f);
        pen.setColor(colour);
        painter.setPen(pen);
        // Spokes are 30 degrees apart. Spoke 0 points straight up, and rising indexes go clockwise
        // on screen, because y grows downward.
        const double angle = i * std::numbers::pi / 6.0;
        const double inner = side * 0.22, outer = side * 0.44;
        painter.drawLine(QPointF(inner * std::sin(angle), -inner * std::cos(angle)),
                         QPointF(outer * std::sin(angle), -outer * std::cos(angle)));
    }
}

// ---- building ----

BatchDlg::BatchDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BatchDlg"));
    setWindowTitle(tr("批量漫画增强"));
    // Drops on the dialog itself reach dropEvent; drops on its text boxes go through eventFilter.
    setAcceptDrops(true);

    auto* folders = new QVBoxLayout;
    folders->addWidget(BuildSourceGroup());
    folders->addWidget(BuildTargetGroup());

    auto* top = new QHBoxLayout;
    top->addLayout(folders, 1);
    top->addLayout(BuildButtonColumn());

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(BuildOptionsGroup());
    layout->addWidget(BuildStatusArea());
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    // Loading blocks the colour list's signal, so the rule is applied once here. It may change the
    // loaded target extension to one that suits the loaded colour mode.
    LoadControls();
    ApplyColourRule();

    // Every box that takes typed text would take a dropped path as text too
    // (and the DPI box would then refuse it): the dialog takes it instead.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (edit != source_ && edit != target_)
            edit->installEventFilter(this);
}

BatchDlg::~BatchDlg() = default;

QWidget* BatchDlg::BuildSourceGroup()
{
    sourceGroup_ = new QGroupBox(tr("需增强的漫画"));
    source_ = new QLineEdit;
    source_->setObjectName(QStringLiteral("SourceBox"));
    // About 44 characters wide, so typical folder paths show without scrolling.
    source_->setMinimumWidth(source_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 44);
    // source_ and target_ get the filter here, which is why the constructor's loop skips them;
    // installing it twice would not add anything.
    source_->installEventFilter(this);
    auto* choose = MakeButton(tr("选择"));
    subfolders_ = new QCheckBox(tr("包括子文件夹"));
    QStringList patterns;
    for (const char* pattern : kBatchSourcePatterns)
        patterns << Utf8(pattern);
    sourceList_ = new QComboBox;
    sourceList_->addItems(patterns);
    sourceList_->setObjectName(QStringLiteral("SourceList"));
    // The first pattern is long: the box keeps a sensible width and the
    // opened list shows every pattern in full.
    sourceList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sourceList_->setMinimumContentsLength(24);
    // The popup is widened to the first pattern's full width plus room for the scroll bar, while
    // the closed box stays narrow.
    sourceList_->view()->setMinimumWidth(sourceList_->fontMetrics().horizontalAdvance(patterns.first()) + 24);
    auto* view = MakeButton(tr("查看文件"));
    pdfDpi_ = new QSpinBox;
    pdfDpi_->setObjectName(QStringLiteral("PdfDpiBox"));
    pdfDpi_->setRange(kMinPdfDpi, kMaxPdfDpi);
    // This default only shows until LoadControls reads the stored value.
    pdfDpi_->setValue(kDefaultPdfDpi);
    pdfDpi_->setToolTip(
        tr("PDF 中不是单张图像的页面按此分辨率渲染 (PDF pages that are not one image are "
           "rendered at this resolution)"));
    auto* pdfRow = new QHBoxLayout;
    pdfRow->addWidget(new QLabel(tr("PDF 页面 DPI:")));
    pdfRow->addWidget(pdfDpi_);
    pdfRow->addStretch(1);

    auto* grid = new QGridLayout(sourceGroup_);
    grid->addWidget(new QLabel(tr("存放源文件的文件夹:")), 0, 0);
    grid->addWidget(source_, 0, 1, 1, 2);
    grid->addWidget(choose, 0, 3);
    grid->addWidget(new QLabel(tr("源文件:")), 1, 0);
    grid->addWidget(sourceList_, 1, 1);
    grid->addWidget(subfolders_, 1, 2);
    grid->addWidget(view, 1, 3);
    grid->addLayout(pdfRow, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    connect(choose, &QPushButton::clicked, this, &BatchDlg::OnChooseSource);
    connect(view, &QPushButton::clicked, this, &BatchDlg::OnViewSource);
    return sourceGroup_;
}

QWidget* BatchDlg::BuildTargetGroup()
{
    targetGroup_ = new QGroupBox(tr("增强后的漫画"));
    target_ = new QLineEdit;
    target_->setObjectName(QStringLiteral("TargetBox"));
    target_->installEventFilter(this);
    auto* choose = MakeButton(tr("选择"));
    copyTimes_ = new QCheckBox(tr("复制文件日期、时间"));
    archiveToCbz_ = new QCheckBox(tr("输出为CBZ"));
    archiveToCbz_->setObjectName(QStringLiteral("ArchiveToCbzBox"));
    archiveToCbz_->setToolTip(
        tr("漫画压缩包的页面存为一个CBZ文件 (Output as CBZ: the pages of each comic "
           "archive go into one CBZ file)"));
    update_ = new QCheckBox(tr("跳过已是最新的文件"));
    update_->setObjectName(QStringLiteral("UpdateBox"));
    update_->setToolTip(
        tr("新文件已存在且不比源文件旧时不再转换 (Skip files that are up to date: "
           "a new file that exists and is not older than its source is kept)"));
    QStringList extensions;
    for (const char* extension : kBatchTargetExtensions)
        extensions << Utf8(extension);
    targetList_ = MakeList(extensions);
    targetList_->setObjectName(QStringLiteral("TargetList"));
    dpi_ = new QLineEdit;
    dpi_->setObjectName(QStringLiteral("DpiBox"));
    // Up to five digits and an empty text pass, so typing can pass through any partial number. The
    // range is enforced later, when StoreControls runs the number through ClampDpi and writes it
    // back.
    dpi_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), dpi_));
    dpi_->setMaximumWidth(dpi_->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    auto* view = MakeButton(tr("查看文件"));

    auto* row = new QHBoxLayout;
    row->addWidget(targetList_);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("DPI:")));
    row->addWidget(dpi_);
    row->addSpacing(12);
    row->addWidget(copyTimes_);
    row->addSpacing(12);
    row->addWidget(archiveToCbz_);
    row->addSpacing(12);
    row->addWidget(update_);
    row->addStretch(1);

    auto* grid = new QGridLayout(targetGroup_);
    grid->addWidget(new QLabel(tr("存放新文件的文件夹:")), 0, 0);
    grid->addWidget(target_, 0, 1);
    grid->addWidget(choose, 0, 2);
    grid->addWidget(new QLabel(tr("新文件扩展名:")), 1, 0);
    grid->addLayout(row, 1, 1);
    grid->addWidget(view, 1, 2);
    grid->setColumnStretch(1, 1);

    connect(choose, &QPushButton::clicked, this, &BatchDlg::OnChooseTarget);
    connect(view, &QPushButton::clicked, this, &BatchDlg::OnViewTarget);
    return targetGroup_;
}

QWidget* BatchDlg::BuildOptionsGroup()
{
    options_ = new QGroupBox;
    options_->setObjectName(QStringLiteral("Options"));

    // Left: the sliders, each with its number, and the two controls that belong to a slider.
    auto* sliders = new QGridLayout;
    sliders->setHorizontalSpacing(6);
    int row = 0;
    for (const SliderRow& info : kSliderRows) {
        auto* value = new QLabel;
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("200")) + 4);
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(info.low, info.high);
        slider->setSingleStep(1);
        slider->setPageStep(5);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(10);
        slider->setMinimumWidth(200);
        // Both arrays are indexed by SlotNumber of the slot, not by row, and every later lookup
        // (ShowSliderValue, StoreControls, Slider) uses the same index.
        sliders_[SlotNumber(info.slot)] = slider;
        sliderValues_[SlotNumber(info.slot)] = value;
        sliders->addWidget(new QLabel(tr(info.label)), row, 0);
        sliders->addWidget(value, row, 1);
        sliders->addWidget(slider, row, 2);
        const ParamIndex slot = info.slot;
        // Each move rewrites the number label. StoreControls reads the value back from that label,
        // so the label must stay in step with the slider.
        connect(slider, &QSlider::valueChanged, this, [this, slot] { ShowSliderValue(slot); });
        ++row;
    }
    threshold_ = new QSpinBox;
    threshold_->setObjectName(QStringLiteral("Threshold"));
    threshold_->setRange(170, 255);
    resizeType_ = MakeList({QStringLiteral("bilinear"), QStringLiteral("bicubic"), QStringLiteral("nearest")});
    auto* thresholdRow = new QHBoxLayout;
    thresholdRow->addWidget(new QLabel(tr("高亮值:")));
    thresholdRow->addWidget(threshold_);
    thresholdRow->addStretch(1);
    // Row 2 is the Highlight slider's row, so the threshold box sits beside it.
    sliders->addLayout(thresholdRow, 2, 3);
    // Row 4 is the Resize slider's row.
    sliders->addWidget(resizeType_, 4, 3, Qt::AlignLeft);
    sliders->setColumnStretch(2, 1);

    // Right: lists, the curve, the crop line, the flags and the set buttons.
    sharpen_ = MakeList(LevelItems(9));
    blur_ = MakeList(LevelItems(5));
    colour_ = MakeList(ColourModeItems());
    colour_->setObjectName(QStringLiteral("ColourList"));
    skipColour_ = new QCheckBox(tr("不处理彩色图像文件"));
    for (QLabel*& text : curveText_) {
        text = new QLabel;
        text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        text->setAlignment(Qt::AlignCenter);
        // Wide enough for the widest pair the "%d-%d" format can give when both values are
        // negative.
        text->setMinimumWidth(text->fontMetrics().horizontalAdvance(QStringLiteral("-255--255")) + 8);
    }
    auto* curveSetup = MakeButton(tr("设置"));
    crop_ = new QLineEdit;
    crop_->setObjectName(QStringLiteral("CropLine"));
    // The crop line only shows CropSummary of CurrentParams and takes no input or focus; it
    // changes when LoadControls runs again.
    crop_->setReadOnly(true);
    crop_->setFocusPolicy(Qt::NoFocus);
    shaping_ = new PageShapingBox;
    autoLevels_ = MakeList({tr("（无）"), tr("自动色阶1"), tr("自动色阶2"), tr("自动对比度1"), tr("自动对比度2")});
    rotate_ = MakeList({tr("(无)"), tr("左旋"), tr("右旋"), tr("颠倒")});
    erode_ = MakeList({tr("无"), QStringLiteral("01"), QStringLiteral("02")});
    changeRgb_ = new QCheckBox(tr("红蓝互换"));
    negate_ = new QCheckBox(tr("反白"));
    lumCorrect_ = new QCheckBox(tr("去阴影"));
    auto* save = MakeButton(tr("保存"));
    auto* load = MakeButton(tr("调入"));
    auto* restore = MakeButton(tr("恢复"));
    save->setObjectName(QStringLiteral("SaveButton"));
    load->setObjectName(QStringLiteral("LoadButton"));
    restore->setObjectName(QStringLiteral("RestoreButton"));

    auto* right = new QGridLayout;
    right->setHorizontalSpacing(6);
    // Puts the given widgets in a row with a trailing stretch, so each line keeps its natural
    // width and stays left-aligned.
    auto line = [](std::initializer_list<QWidget*> widgets) {
        auto* box = new QHBoxLayout;
        for (QWidget* widget : widgets)
            box->addWidget(widget);
        box->addStretch(1);
        return box;
    };
    right->addWidget(new QLabel(tr("锐化:")), 0, 0);
    right->addLayout(line({sharpen_, new QLabel(tr("柔化:")), blur_}), 0, 1);
    right->addWidget(new QLabel(tr("色彩:")), 1, 0);
    right->addLayout(line({colour_, skipColour_}), 1, 1);
    right->addWidget(new QLabel(tr("曲线:")), 2, 0);
    right->addLayout(line({curveText_[0], curveText_[1], curveSetup}), 2, 1);
    right->addWidget(new QLabel(tr("切边:")), 3, 0);
    right->addWidget(crop_, 3, 1);
    right->addWidget(new QLabel(tr("色阶:")), 4, 0);
    right->addLayout(line({autoLevels_, new QLabel(tr("旋转:")), rotate_}), 4, 1);
    right->addWidget(new QLabel(tr("加粗:")), 5, 0);
    right->addLayout(line({erode_, changeRgb_, negate_, lumCorrect_}), 5, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(load);
    buttons->addWidget(restore);
    right->addLayout(line({shaping_}), 6, 1);
    // The save, load and restore buttons span both columns under the shaping box, and the empty
    // row 8 takes any extra height.
    right->addLayout(buttons, 7, 0, 1, 2);
    right->setRowStretch(8, 1);

    auto* layout = new QHBoxLayout(options_);
    layout->addLayout(sliders, 1);
    layout->addSpacing(16);
    layout->addLayout(right);

    // Any change of colour mode may switch the target extension and enables or disables the
    // skip-colour box.
    connect(colour_, &QComboBox::currentIndexChanged, this, &BatchDlg::ApplyColourRule);
    connect(curveSetup, &QPushButton::clicked, this, &BatchDlg::OnCurveSetup);
    connect(save, &QPushButton::clicked, this, &BatchDlg::OnSave);
    connect(load, &QPushButton::clicked, this, &BatchDlg::OnLoad);
    connect(restore, &QPushButton::clicked, this, &BatchDlg::OnRestore);
    return options_;
}

QLayout* BatchDlg::BuildButtonColumn()
{
    convertAll_ = new QPushButton(tr("全部转换"));
    convertAll_->setObjectName(QStringLiteral("ConvertAll"));
    // The only default button, so Enter in the dialog starts a full run, or stops one that is
    // under way, since the same slot handles both.
    convertAll_->setDefault(true);
    convertSelected_ = MakeButton(tr("选择转换"));
    convertSelected_->setObjectName(QStringLiteral("ConvertSelected"));
    viewLog_ = MakeButton(tr("查看日志"));
    help_ = MakeButton(tr("帮助"));
    // Wide enough for "停止转换" so the column does not jump when a run starts.
    const int width = convertAll_->fontMetrics().horizontalAdvance(tr("停止转换")) + 40;
    for (QPushButton* button : {convertAll_, convertSelected_, viewLog_, help_})
        button->setMinimumWidth(width);
    spinner_ = new BusySpinner;

    auto* column = new QVBoxLayout;
    column->addSpacing(8);
    column->addWidget(convertAll_);
    column->addWidget(convertSelected_);
    column->addSpacing(8);
    column->addWidget(viewLog_);
    column->addWidget(help_);
    column->addStretch(1);
    // The stretches above and below centre the wheel in the space left under the buttons.
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(convertAll_, &QPushButton::clicked, this, &BatchDlg::OnConvertAll);
    connect(convertSelected_, &QPushButton::clicked, this, &BatchDlg::OnConvertSelected);
    connect(viewLog_, &QPushButton::clicked, this, &BatchDlg::OnViewLog);
    connect(help_, &QPushButton::clicked, this, &BatchDlg::OnHelp);
    return column;
}

QWidget* BatchDlg::BuildStatusArea()
{
    auto* area = new QWidget;
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("StatusLine"));
    fileLine_ = new QLabel;
    fileLine_->setObjectName(QStringLiteral("CurrentFileLine"));
    // The elided path decides the width, not the full one.
    fileLine_->setMinimumWidth(1);
    // With an ignored horizontal policy the label never asks for the width of a long path;
    // CurrentFileShown elides the path to the width the label is given.
    fileLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress_ = new QProgressBar;
    progress_->setTextVisible(false);
    // A placeholder range; setProgressRange replaces it when a run starts.
    progress_->setRange(0, 100);
    progress_->setValue(0);
    const int lineHeight = status_->fontMetrics().height() + 4;
    status_->setMinimumHeight(lineHeight);
    fileLine_->setMinimumHeight(lineHeight);

    auto* layout = new QGridLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(status_, 0, 0);
    layout->addWidget(fileLine_, 0, 1);
    fileCount_ = new QLabel;
    fileCount_->setObjectName(QStringLiteral("FileCount"));
    fileCount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(progress_, 1, 0, 1, 2);
    layout->addWidget(fileCount_, 1, 2);
    layout->setColumnStretch(1, 1);
    // The status column is at least as wide as the "统计文件数" status text, so the path column does
    // not shift while that text shows.
    layout->setColumnMinimumWidth(0, status_->fontMetrics().horizontalAdvance(tr("统计文件数")) + 16);
    return area;
}

// ---- loading and storing ----

void BatchDlg::LoadControls()
{
    // options_ must already exist, since the caption is its title; the constructor builds the
    // groups before loading.
    UpdateCaption();
    SelectListValue(sourceList_, CurrentParams.GetValue(ParamIndex::SourceFiles));
    SelectListValue(targetList_, CurrentParams.GetValue(ParamIndex::TargetFiles));
    threshold_->setValue(CurrentParams.GetValue(ParamIndex::Threshold));
    SelectListValue(resizeType_, CurrentParams.GetValue(ParamIndex::ResizeType));
    for (const SliderRow& info : kSliderRows) {
        sliders_[SlotNumber(info.slot)]->setValue(CurrentParams.GetValue(info.slot));
        ShowSliderValue(info.slot);
    }
    {
        // The rule runs once after loading, not for a half-loaded dialog.
        const QSignalBlocker block(colour_);
        SelectListValue(colour_, CurrentParams.GetValue(ParamIndex::GreyScale));
    }
    subfolders_->setChecked(CurrentParams.GetValue(ParamIndex::IncludeSubfolders) != 0);
    SelectListValue(sharpen_, CurrentParams.GetValue(ParamIndex::Sharpen));
    SelectListValue(blur_, CurrentParams.GetValue(ParamIndex::Blur));
    copyTimes_->setChecked(CurrentParams.GetValue(ParamIndex::CopyFileTimes) != 0);
    // These three come from the user's settings with their defaults (off, off, kDefaultPdfDpi)
    // when no entry is stored.
    archiveToCbz_->setChecked(GetProfileInt(kBatchSection, kArchiveToCbzEntry, 0) != 0);
    update_->setChecked(GetProfileInt(kBatchSection, kUpdateEntry, 0) != 0);
    pdfDpi_->setValue(GetProfileInt(kBatchSection, kPdfDpiEntry, kDefaultPdfDpi));
    SelectListValue(autoLevels_, CurrentParams.GetValue(ParamIndex::AutoLevels));
    SelectListValue(erode_, CurrentParams.GetValue(ParamIndex::Erode));
    changeRgb_->setChecked(CurrentParams.GetValue(ParamIndex::ChangeRGB) != 0);
    negate_->setChecked(CurrentParams.GetValue(ParamIndex::Negate) != 0);
    lumCorrect_->setChecked(CurrentParams.GetValue(ParamIndex::LumCorrect) != 0);
    SelectListValue(rotate_, CurrentParams.GetValue(ParamIndex::Rotate));
    int dpi = CurrentParams.GetValue(ParamIndex::DPI);
    // The stored DPI is clamped before it is shown, so the box starts with a value StoreControls
    // would accept unchanged.
    ClampDpi(dpi, false);
    dpi_->setText(QString::number(dpi));
    const ParamIndex curveSlots[4] = {ParamIndex::X1, ParamIndex::Y1, ParamIndex::X2, ParamIndex::Y2};
    for (int i = 0; i < 4; ++i)
        curve_[i] = CurrentParams.GetValue(curveSlots[i]);
    ShowCurve();
    crop_->setText(EngineText(CropSummary(CurrentParams)));
    // Index 0 is the source folder and index 1 the target, the same order Run passes to
    // BatchInputsFromParams.
    source_->setText(QString::fromStdString(FolderMemory[0]));
    target_->setText(QString::fromStdString(FolderMemory[1]));
}

void BatchDlg::StoreControls()
{
    // An empty box gives 0 from toInt, and ClampDpi brings that into range; the clamped number is
    // written back so the box shows what is stored.
    int dpi = dpi_->text().toInt();
    ClampDpi(dpi, false);
    dpi_->setText(QString::number(dpi));
    for (const SliderRow& info : kSliderRows)
        CurrentParams.SetValue(info.slot, sliderValues_[SlotNumber(info.slot)]->text().toInt());
    CurrentParams.SetValue(ParamIndex::Threshold, threshold_->value());
    CurrentParams.SetValue(ParamIndex::ResizeType, resizeType_->currentIndex());
    CurrentParams.SetValue(ParamIndex::SourceFiles, sourceList_->currentIndex());
    CurrentParams.SetValue(ParamIndex::TargetFiles, targetList_->currentIndex());
    CurrentParams.SetValue(ParamIndex::GreyScale, colour_->currentIndex());
    CurrentParams.SetValue(ParamIndex::Sharpen, sharpen_->currentIndex());
    CurrentParams.SetValue(ParamIndex::Blur, blur_->currentIndex());
    CurrentParams.SetValue(ParamIndex::IncludeSubfolders, subfolders_->isChecked() ? 1 : 0);
    CurrentParams.SetValue(ParamIndex::CopyFileTimes, copyTimes_->isChecked() ? 1 : 0);
    // Written to the user's settings at once, so these options persist even if the run is then
    // stopped.
    WriteProfileInt(kBatchSection, kArchiveToCbzEntry, archiveToCbz_->isChecked() ? 1 : 0);
    WriteProfileInt(kBatchSection, kUpdateEntry, update_->isChecked() ? 1 : 0);
    WriteProfileInt(kBatchSection, kPdfDpiEntry, pdfDpi_->value());
    CurrentParams.SetValue(ParamIndex::AutoLevels, autoLevels_->currentIndex());
    CurrentParams.SetValue(ParamIndex::Erode, erode_->currentIndex());
    CurrentParams.SetValue(ParamIndex::ChangeRGB, changeRgb_->isChecked() ? 1 : 0);
    CurrentParams.SetValue(ParamIndex::Negate, negate_->isChecked() ? 1 : 0);
    CurrentParams.SetValue(ParamIndex::LumCorrect, lumCorrect_->isChecked() ? 1 : 0);
    CurrentParams.SetValue(ParamIndex::Rotate, rotate_->currentIndex());
    CurrentParams.SetValue(ParamIndex::DPI, dpi);
    const ParamIndex curveSlots[4] = {ParamIndex::X1, ParamIndex::Y1, ParamIndex::X2, ParamIndex::Y2};
    for (int i = 0; i < 4; ++i)
        CurrentParams.SetValue(curveSlots[i], curve_[i]);
    // The folder boxes are stored as typed, without checking that the folders exist.
    FolderMemory[0] = source_->text().toStdString();
    FolderMemory[1] = target_->text().toStdString();
}

void BatchDlg::ApplySkipColourRule()
{
    const int mode = colour_->currentIndex();
    // In colour modes 0 and 2 the skip-colour option is cleared and locked; any other mode enables
    // it and leaves its check as it was.
    if (mode == 0 || mode == 2) {
        skipColour_->setChecked(false);
        skipColour_->setEnabled(false);
    } else {
        skipColour_->setEnabled(true);
    }
}

void BatchDlg::ApplyColourRule()
{
    ApplySkipColourRule();
    const int mode = colour_->currentIndex();
    const int ext = targetList_->currentIndex();
    // Rules, from the code: mode 7 always gives TIF; modes 3 and up keep PNG, TIF or BMP and
    // otherwise switch to PNG; modes below 3 keep JPEG, PNG, BMP, WebP, AVIF or JXL and otherwise
    // switch to JPEG. Example: mode 4 with JPEG selected switches to PNG.
    if (mode == 7) {
        targetList_->setCurrentIndex(kExtTif);
    } else if (mode >= 3) {
        if (ext != kExtPng && ext != kExtTif && ext != kExtBmp)
            targetList_->setCurrentIndex(kExtPng);
    } else if (ext != kExtPng && ext != kExtBmp && ext != kExtJpg && ext != kExtWebp && ext != kExtAvif &&
               ext != kExtJxl) {
        // This also covers index 4 and TIF in modes 0 to 2, which both become JPEG.
        targetList_->setCurrentIndex(kExtJpg);
    }
}

void BatchDlg::ShowSliderValue(ParamIndex slot)
{
    const int row = SlotNumber(slot);
    // Row is the same SlotNumber index used when the arrays were filled.
    sliderValues_[row]->setText(QString::asprintf("%d", sliders_[row]->value()));
}

void BatchDlg::ShowCurve()
{
    curveText_[0]->setText(QString::asprintf("%d-%d", curve_[0], curve_[1]));
    curveText_[1]->setText(QString::asprintf("%d-%d", curve_[2], curve_[3]));
}

void BatchDlg::UpdateCaption()
{
    // The caption shows the name of the current named set, so it must be refreshed after loading
    // or saving a set.
    options_->setTitle(tr("选项：") + QString::fromStdString(CurrentParams.GetName()));
}

// ---- folders and files ----

void BatchDlg::OnChooseSource()
{
    // The chooser cannot make new folders here, since the source must already hold files.
    const QString folder = ChooseFolder(this, source_->text(), false);
    if (folder.isEmpty())
        return;
    source_->setText(folder);
    // The target follows the source, so by default new files go beside their sources; it can be
    // changed afterwards.
    target_->setText(folder);
}

void BatchDlg::OnChooseTarget()
{
    // With no target yet, the chooser opens at the source folder.
    const QString start = target_->text().isEmpty() ? source_->text() : target_->text();
    const QString folder = ChooseFolder(this, start, true);
    if (!folder.isEmpty())
        target_->setText(folder);
}

void BatchDlg::ViewFirstFile(const QString& folder, const std::string& patterns, const QString& noFolder,
                             const QString& noFile)
{
    if (folder.isEmpty()) {
        AppMessageBox(this, noFolder);
        return;
    }
    FirstFileFinder finder;
    // Only the first matching file is opened. The subfolder box decides whether the search goes
    // below the folder.
    const std::string found = finder.Run(folder.toStdString(), patterns, subfolders_->isChecked());
    if (found.empty()) {
        AppMessageBox(this, noFile);
        return;
    }
    OpenFile(QString::fromStdString(found));
}

void BatchDlg::OnViewSource()
{
    const int index = sourceList_->currentIndex();
    // With no selection (index -1) the first pattern is used, so the lookup never reads outside
    // the table.
    ViewFirstFile(source_->text(), kBatchSourcePatterns[index >= 0 ? index : 0], tr("请先选择源文件夹。"),
                  tr("抱歉，在源文件夹中找不到可查看的文件。"));
}

void BatchDlg::OnViewTarget()
{
    const int index = targetList_->currentIndex();
    // The target is searched for one extension only, the one selected, made into a wildcard
    // pattern.
    ViewFirstFile(target_->text(), std::string("*") + kBatchTargetExtensions[index >= 0 ? index : 0],
                  tr("请先选择目标文件夹。"), tr("抱歉，在目标文件夹中找不到可查看的文件。"));
}

void BatchDlg::TakeDroppedPath(const QString& path, bool onTargetBox)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // A dropped file gives its folder; anything else is taken as a folder path as it stands.
    const QString folder = QDir::toNativeSeparators(info.isFile() ? info.absolutePath() : path);
    // Example: a file dropped on the target box sets only the target; the same file dropped on any
    // other box or on the dialog sets both folders to its folder.
    target_->setText(folder);
    if (!onTargetBox)
        source_->setText(folder);
}

void BatchDlg::dragEnterEvent(QDragEnterEvent* event)
{
    // Nothing is accepted during a run, so the folders cannot change under the engine.
    if (!running_ && !FirstDroppedPath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void BatchDlg::dropEvent(QDropEvent* event)
{
    if (running_)
        return;
    const QString path = FirstDroppedPath(event->mimeData());
    if (path.isEmpty())
        return;
    TakeDroppedPath(path, false);
    event->acceptProposedAction();
}

// Paths dropped on a text box go to the folder boxes; without this a line
// edit would swallow them as text. Other text is left to the box.
bool BatchDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (qobject_cast<QLineEdit*>(watched)) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // DragEnter events derive from QDragMoveEvent, so one cast covers both event types.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!running_ && !FirstDroppedPath(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                // Consuming the event keeps the line edit from taking the drag as text; drops with
                // no local path fall through to the box.
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = FirstDroppedPath(drop->mimeData());
            if (!running_ && !path.isEmpty()) {
                // Only the target box keeps the source unchanged; a drop on any other box,
                // including the read-only crop line and the spin boxes' inner editors, sets both
                // folders.
                TakeDroppedPath(path, watched == target_);
                drop->acceptProposedAction();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- options ----

int BatchDlg::RunDialog(QDialog& dialog)
{
    // A set runner replaces exec, and its return value is used as the dialog result.
    if (Runner())
        return Runner()(dialog);
    return dialog.exec();
}

void BatchDlg::OnCurveSetup()
{
    CCurveDlg dialog({}, this);
    // The result is ignored. The curve dialog with no setter writes its slots into CurrentParams
    // while the handles move, so the values are read back from there in every case.
    RunDialog(dialog);
    const ParamIndex curveSlots[4] = {ParamIndex::X1, ParamIndex::Y1, ParamIndex::X2, ParamIndex::Y2};
    for (int i = 0; i < 4; ++i)
        curve_[i] = CurrentParams.GetValue(curveSlots[i]);
    ShowCurve();
    // Tells the owner that CurrentParams changed outside StoreControls.
    emit currentParamsChanged();
}

void BatchDlg::OnSave()
{
    // Stores first, so the saved set holds what the controls show and not stale values.
    StoreControls();
    const QString prompt = tr("请输入新设置的名称：");
    bool accepted;
    if (Runner()) {
        NamedSetDlg dialog(NamedSetDlg::SaveMode, prompt, this);
        accepted = Runner()(dialog) == QDialog::Accepted;
    } else {
        accepted = ShowSettingsDialog(NamedSetDlg::SaveMode, prompt, this);
    }
    // A saved set gets a new name, which the caption shows.
    if (accepted)
        UpdateCaption();
}

void BatchDlg::OnLoad()
{
    const QString prompt = tr("请选择欲读取的设置：");
    bool accepted;
    if (Runner()) {
        NamedSetDlg dialog(NamedSetDlg::LoadMode, prompt, this);
        accepted = Runner()(dialog) == QDialog::Accepted;
    } else {
        accepted = ShowSettingsDialog(NamedSetDlg::LoadMode, prompt, this);
    }
    if (!accepted)
        return;
    // Loading replaces every control from the loaded CurrentParams. The full colour rule is not
    // applied, so the loaded target extension stays.
    LoadControls();
    ApplySkipColourRule();
}

// The extension comes back as it was stored, even one the colour list would
// not pick; only the skip-colour box follows the colour mode shown.
void BatchDlg::OnRestore()
{
    // Discards unstored edits by reloading from CurrentParams, FolderMemory and the user's
    // settings.
    LoadControls();
    ApplySkipColourRule();
}

void BatchDlg::OnViewLog()
{
    // The log can be opened with the same opener hook used for files, and any message it reports
    // goes through the app's message box.
    TheBatchLog().ShowLog([](const std::string& path) { OpenFile(QString::fromStdString(path)); },
                          [this](const std::string& text) { AppMessageBox(this, EngineText(text)); });
}

void BatchDlg::OnHelp()
{
    emit helpRequested();
}

// ---- runs ----

void BatchDlg::OnConvertAll()
{
    // During a run this button reads "停止转换", so a click only sets the flag, which the engine polls
    // through stopRequested.
    if (running_) {
        stopRequested_ = true;
        return;
    }
    Run(convertAll_, std::nullopt);
}

void BatchDlg::OnConvertSelected()
{
    if (running_) {
        stopRequested_ = true;
        return;
    }
    // A target folder is required before any files are chosen, since the source can be filled from
    // the selection but the target cannot.
    if (target_->text().isEmpty()) {
        AppMessageBox(this, tr("请先选择存放新文件的文件夹。"));
        return;
    }
    // Without a source folder, the file dialog opens at the file system root.
    const QString start = source_->text().isEmpty() ? QDir::rootPath() : source_->text();
    const QStringList files = ChooseFiles(this, tr("选择欲转换的文件"), start);
    if (files.isEmpty())
        return;
    // An empty source is set to the first chosen file's folder, so StoreControls passes a source
    // with the selection.
    if (source_->text().isEmpty())
        source_->setText(QDir::toNativeSeparators(QFileInfo(files.first()).absolutePath()));
    std::vector<std::string> selection;
    // Paths are converted to native separators, the same form the folder boxes hold.
    selection.reserve(size_t(files.size()));
    for (const QString& file : files)
        selection.push_back(QDir::toNativeSeparators(file).toStdString());
    Run(convertSelected_, std::move(selection));
}

void BatchDlg::Run(QPushButton* pressed, std::optional<std::vector<std::string>> selection)
{
    // Stores first because BatchInputsFromParams reads CurrentParams and FolderMemory, not the
    // controls.
    StoreControls();
    // Set before the engine starts: clicks that arrive while it pumps messages then request a stop
    // instead of starting a second run.
    running_ = true;
    stopRequested_ = false;
    SetRunningLook(pressed, true);

    BatchInputs inputs = BatchInputsFromParams(CurrentParams, FolderMemory[0], FolderMemory[1]);
    inputs.skipColourImages = skipColour_->isChecked();
    inputs.archiveToCbz = archiveToCbz_->isChecked();
    inputs.update = update_->isChecked();
    inputs.pdfDpi = pdfDpi_->value();
    // Options kept outside CurrentParams are set on the inputs directly.
    inputs.shaping = shaping_->Shaping();
    inputs.selection = std::move(selection);
    // On this thread the engine pumps the messages that let Stop through.
    inputs.jobs = 1;

    BatchCallbacks callbacks;
    // Steps per file as counted in the progress range. Example: 5 files with 17 steps give a
    // maximum of 102, and 102 / 17 - 1 = 5 files in the counter.
    const int steps = inputs.resizeAt100 ? 16 : 17;
    filesDone_ = filesTotal_ = 0;
    callbacks.setProgressRange = [this, steps](int maximum) {
        // At least 1, because a 0..0 range would turn the bar into a busy indicator.
        progress_->setRange(0, std::max(maximum, 1));
        // The range is (files + 1) steps a file.
        filesTotal_ = maximum / steps - 1;
        fileCount_->setText(QStringLiteral("0/%1").arg(filesTotal_));
    };
    callbacks.fileDone = [this](const FileReport&) {
        ++filesDone_;
        fileCount_->setText(QStringLiteral("%1/%2").arg(filesDone_).arg(filesTotal_));
    };
    callbacks.setProgress = [this](int position) { progress_->setValue(position); };
    callbacks.setStatus = [this](const std::string& text) { status_->setText(EngineText(text)); };
    callbacks.showCurrentFile = [this](const std::string& path) { ShowCurrentFile(QString::fromStdString(path)); };
    // The engine polls this flag; the stop buttons, close and Escape only set it.
    callbacks.stopRequested = [this] { return stopRequested_; };
    // Returns true only for Yes; closing the box counts as No.
    callbacks.askYesNo = [this](const std::string& text) {
        return AppMessageBox(this, EngineText(text), QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) ==
               QMessageBox::Yes;
    };
    callbacks.message = [this](const std::string& text) { AppMessageBox(this, EngineText(text)); };
    callbacks.openLog = [](const std::string& path) { OpenFile(QString::fromStdString(path)); };

    BatchConverter converter;
    // Blocks until the run ends, been stopped or failed; everything after it runs once per run.
    converter.RunBatch(inputs, callbacks);
    fileCount_->clear();

    running_ = false;
    // Cleared after the run, so a stop request that arrives late does not carry into the next run.
    stopRequested_ = false;
    SetRunningLook(pressed, false);
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        // The base reject is called directly; running_ is already false, so the dialog closes now.
        QDialog::reject();
    }
}

void BatchDlg::SetRunningLook(QPushButton* pressed, bool running)
{
    // Locks everything the engine reads; the pressed button stays enabled to act as the stop
    // button.
    for (QWidget* widget :
         {static_cast<QWidget*>(sourceGroup_), static_cast<QWidget*>(targetGroup_), static_cast<QWidget*>(options_),
          static_cast<QWidget*>(viewLog_), static_cast<QWidget*>(help_)})
        widget->setEnabled(!running);
    // The other convert button is disabled, so only the pressed one can stop the run.
    QPushButton* other = pressed == convertAll_ ? convertSelected_ : convertAll_;
    other->setEnabled(!running);
    // The original caption is chosen by which button was pressed, so both buttons get their text
    // back.
    pressed->setText(running ? tr("停止转换") : (pressed == convertAll_ ? tr("全部转换") : tr("选择转换")));
    if (running)
        spinner_->Start();
    else
        spinner_->Stop();
}

void BatchDlg::ShowCurrentFile(const QString& path)
{
    // The full path is kept, so it can be elided again when the label's width changes.
    currentFile_ = QDir::toNativeSeparators(path);
    fileLine_->setText(CurrentFileShown());
}

QString BatchDlg::CurrentFileShown() const
{
    // Elided in the middle, which keeps both the drive or top folder and the file name. The width
    // used is at least 40 px, even before the label is laid out.
    return fileLine_->fontMetrics().elidedText(currentFile_, Qt::ElideMiddle, std::max(fileLine_->width(), 40));
}

void BatchDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Re-elides the stored full path for the new width; the label's own text is already shortened
    // and cannot be widened again.
    fileLine_->setText(CurrentFileShown());
}

// Closing during a run stops it first; the dialog closes once the engine has returned.
void BatchDlg::closeEvent(QCloseEvent* event)
{
    if (running_) {
        // The close is deferred: the event is ignored, and Run closes the dialog once the engine
        // returns.
        stopRequested_ = true;
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void BatchDlg::reject()
{
    // Escape and Cancel land here, and during a run they are turned into a stop followed by a
    // close, like closeEvent.
    if (running_) {
        stopRequested_ = true;
        closeAfterRun_ = true;
        return;
    }
    QDialog::reject();
}

// ---- accessors and hooks ----

QSlider* BatchDlg::Slider(ParamIndex slot) const
{
    const int row = SlotNumber(slot);
    // Slots whose number falls outside 0..7 give null instead of indexing past the arrays.
    return row >= 0 && row < 8 ? sliders_[row] : nullptr;
}

QString BatchDlg::SliderText(ParamIndex slot) const
{
    const int row = SlotNumber(slot);
    // Also empty when no label was created at that index.
    return row >= 0 && row < 8 && sliderValues_[row] ? sliderValues_[row]->text() : QString();
}

QComboBox* BatchDlg::List(ParamIndex slot) const
{
    switch (slot) {
    case ParamIndex::Sharpen: return sharpen_;
    case ParamIndex::Blur: return blur_;
    case ParamIndex::GreyScale: return colour_;
    case ParamIndex::AutoLevels: return autoLevels_;
    case ParamIndex::Erode: return erode_;
    case ParamIndex::Rotate: return rotate_;
    case ParamIndex::SourceFiles: return sourceList_;
    case ParamIndex::TargetFiles: return targetList_;
    case ParamIndex::ResizeType: return resizeType_;
    // Any slot without a list in this dialog gives null.
    default: return nullptr;
    }
}

QCheckBox* BatchDlg::Box(ParamIndex slot) const
{
    switch (slot) {
    case ParamIndex::IncludeSubfolders: return subfolders_;
    case ParamIndex::ChangeRGB: return changeRgb_;
    case ParamIndex::Negate: return negate_;
    case ParamIndex::LumCorrect: return lumCorrect_;
    case ParamIndex::CopyFileTimes: return copyTimes_;
    // Slots shown by other controls, or not at all, give null.
    default: return nullptr;
    }
}

QString BatchDlg::CurveText(int which) const
{
    // which selects one of the two curve labels: 0 for the first handle pair, 1 for the second.
    return curveText_[which]->text();
}
QString BatchDlg::CropText() const
{
    return crop_->text();
}
QString BatchDlg::OptionsCaption() const
{
    return options_->title();
}
QString BatchDlg::StatusText() const
{
    return status_->text();
}

void BatchDlg::SetFileOpener(FileOpener opener)
{
    // Hooks are static, so a hook set here applies to every BatchDlg until it is replaced; an
    // empty function restores the default behaviour.
    Opener() = std::move(opener);
}
void BatchDlg::SetFolderChooser(FolderChooser chooser)
{
    Chooser() = std::move(chooser);
}
void BatchDlg::SetFileChooser(FileChooser chooser)
{
    FilePicker() = std::move(chooser);
}
void BatchDlg::SetDialogRunner(DialogRunner runner)
{
    Runner() = std::move(runner);
}

}  // namespace tintora
