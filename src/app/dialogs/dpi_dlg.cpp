/*
 * A dialog that collects a source folder, a subfolder flag, four file-type flags and a target DPI,
 * then runs RunDpiTool from inside the Start handler. The run talks back through callbacks:
 * messages, yes/no questions, the current file, opening the log and a stop poll. The first stop
 * poll switches the dialog into its running state. While running_ is set, Start only requests a
 * stop and closing is deferred until the run returns. A folder, or a file standing for its folder,
 * dropped on the dialog or on either line edit becomes the source. Logs open through a replaceable
 * process-wide opener.
 */
#include "app/dialogs/dpi_dlg.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "app/common/message_box.h"
#include "batch/batch_log.h"
#include "batch/dpi_tool.h"
#include "i18n/engine_texts.h"

namespace tintora {

// The current-file line: a long path is shortened in the middle so that both
// the drive end and the file name stay readable.
class PathLine : public QLabel {
public:
    // An ignored horizontal policy keeps a long path from widening the dialog. The label takes
    // whatever width the layout gives.
    explicit PathLine(QWidget* parent) : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setTextInteractionFlags(Qt::NoTextInteraction);
    }
    void SetPath(const QString& path)
    {
        path_ = path;
        setToolTip(path);
        Elide();
    }
    QString Path() const { return path_; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // The elision depends on the width, so it is redone on every resize.
        Elide();
    }

private:
    void Elide() { setText(fontMetrics().elidedText(path_, Qt::ElideMiddle, qMax(0, contentsRect().width()))); }

    QString path_;
};

namespace {

// Function-local static shared by every DpiDlg. Empty means the system handler.
DpiDlg::LogOpener& LogOpenerSlot()
{
    static DpiDlg::LogOpener opener;
    return opener;
}

// Without an installed opener, the log file is handed to the desktop's default application for its
// type.
void OpenLog(const QString& path)
{
    if (const auto& opener = LogOpenerSlot())
        opener(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The first local path of a drop, or empty.
QString FirstDroppedPath(const QMimeData* mime)
{
    // A null mime, or one without URLs, gives an empty string.
    if (!mime || !mime->hasUrls())
        return {};
    // Non-local URLs are skipped; only the first local one counts.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

}  // namespace

// Affects every dialog, both after a run and for the Show Log button.
void DpiDlg::SetLogOpener(LogOpener opener)
{
    LogOpenerSlot() = std::move(opener);
}

DpiDlg::DpiDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("批量设置DPI"));

    folder_ = new QLineEdit(this);
    folder_->setReadOnly(true);
    folder_->setMinimumWidth(300);
    choose_ = new QPushButton(tr("选择"), this);
    auto* folderLabel = new QLabel(tr("源文件夹："), this);
    folderLabel->setBuddy(choose_);
    subfolders_ = new QCheckBox(tr("包括子文件夹"), this);

    bmp_ = new QCheckBox(QStringLiteral("BMP"), this);
    png_ = new QCheckBox(QStringLiteral("PNG"), this);
    jpeg_ = new QCheckBox(QStringLiteral("JPEG(JFIF)"), this);
    tiff_ = new QCheckBox(tr("单页TIFF"), this);
    auto* types = new QGroupBox(tr("文件类型"), this);
    auto* typeRow = new QHBoxLayout(types);
    for (QCheckBox* box : {bmp_, png_, jpeg_, tiff_})
        typeRow->addWidget(box);
    typeRow->addStretch(1);

    dpi_ = new QLineEdit(this);
    // Digits only; four of them reach every value the range allows and one
    // beyond it, which the run refuses with its message.
    dpi_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), dpi_));
    // Paired with the validator, so pasting cannot exceed four digits.
    dpi_->setMaxLength(4);
    // Sized for five digits plus padding.
    dpi_->setFixedWidth(dpi_->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    auto* dpiLabel = new QLabel(tr("DPI："), this);
    dpiLabel->setBuddy(dpi_);

    current_ = new PathLine(this);
    current_->setObjectName(QStringLiteral("currentFile"));
    busy_ = new QProgressBar(this);
    busy_->setTextVisible(false);
    // Range 0..1 at value 0 shows an empty, still bar when idle.
    busy_->setRange(0, 1);
    busy_->setValue(0);
    busy_->setFixedHeight(busy_->sizeHint().height() * 2 / 3);

    start_ = new QPushButton(tr("开始"), this);
    showLog_ = new QPushButton(tr("查看日志"), this);
    exit_ = new QPushButton(tr("退出"), this);
    // Enter presses Start (Stop while running); the other buttons never become default.
    start_->setDefault(true);
    showLog_->setAutoDefault(false);
    exit_->setAutoDefault(false);
    choose_->setAutoDefault(false);
    // Room for the longer of the two texts, so the button keeps its width.
    start_->setMinimumWidth(start_->fontMetrics().horizontalAdvance(tr("停止").repeated(2)) + 24);

    auto* grid = new QGridLayout;
    grid->addWidget(folderLabel, 0, 0);
    grid->addWidget(folder_, 0, 1);
    grid->addWidget(choose_, 0, 2);
    grid->addWidget(subfolders_, 1, 1, 1, 2);
    grid->addWidget(types, 2, 0, 1, 3);
    auto* dpiRow = new QHBoxLayout;
    dpiRow->addWidget(dpi_);
    dpiRow->addStretch(1);
    grid->addWidget(dpiLabel, 3, 0);
    grid->addLayout(dpiRow, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    left->addSpacing(6);
    left->addWidget(current_);
    left->addWidget(busy_);
    left->addStretch(1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(showLog_);
    buttons->addWidget(exit_);
    buttons->addStretch(1);

    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addSpacing(8);
    top->addLayout(buttons);

    // Initial values: every box ticked, 300 DPI, no folder.
    for (QCheckBox* box : {subfolders_, bmp_, png_, jpeg_, tiff_})
        box->setChecked(true);
    dpi_->setText(QStringLiteral("300"));

    // Names for finding the controls from outside (tests, style sheets).
    const std::pair<QWidget*, const char*> names[] = {
        {folder_, "folder"},   {choose_, "choose"}, {subfolders_, "subfolders"},
        {bmp_, "bmp"},         {png_, "png"},       {jpeg_, "jpeg"},
        {tiff_, "tiff"},       {dpi_, "dpi"},       {start_, "start"},
        {showLog_, "showLog"}, {exit_, "exit"},     {busy_, "busy"}};
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));

    // A folder (or a file, for its folder) dropped anywhere becomes the
    // source folder; the boxes would otherwise take or refuse it as text.
    setAcceptDrops(true);
    // The filter intercepts the line edits' own drag handling.
    for (QLineEdit* edit : {folder_, dpi_})
        edit->installEventFilter(this);

    connect(start_, &QPushButton::clicked, this, &DpiDlg::OnStart);
    connect(choose_, &QPushButton::clicked, this, &DpiDlg::OnChooseFolder);
    connect(showLog_, &QPushButton::clicked, this, &DpiDlg::OnShowLog);
    connect(exit_, &QPushButton::clicked, this, &DpiDlg::reject);
}

DpiDlg::~DpiDlg() = default;

void DpiDlg::SetFolder(const QString& folder)
{
    folder_->setText(folder);
}

QString DpiDlg::Folder() const
{
    return folder_->text();
}

void DpiDlg::TakeDroppedPath(const QString& path)
{
    // Ignored while a run is in progress or when the path is empty.
    if (path.isEmpty() || running_)
        return;
    const QFileInfo info(path);
    SetFolder(QDir::toNativeSeparators(info.isFile() ? info.absolutePath() : path));
}

// The same test serves the dialog and the filtered line edits. It refuses during a run or without
// a local path.
bool DpiDlg::AcceptsDrop(const QMimeData* mime) const
{
    return !running_ && !FirstDroppedPath(mime).isEmpty();
}

void DpiDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (AcceptsDrop(event->mimeData()))
        event->acceptProposedAction();
}

void DpiDlg::dropEvent(QDropEvent* event)
{
    if (!AcceptsDrop(event->mimeData()))
        return;
    TakeDroppedPath(FirstDroppedPath(event->mimeData()));
    event->acceptProposedAction();
}

bool DpiDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == folder_ || watched == dpi_) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Both event types are QDragMoveEvent objects; a drag enter event derives from the
            // drag move event.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (AcceptsDrop(drag->mimeData())) {
                drag->acceptProposedAction();
                // Returning true keeps the line edit from handling the drag itself.
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (AcceptsDrop(drop->mimeData())) {
                TakeDroppedPath(FirstDroppedPath(drop->mimeData()));
                drop->acceptProposedAction();
                return true;
            }
        }
    }
    // Everything else, including refused drops, goes to the normal handling.
    return QDialog::eventFilter(watched, event);
}

void DpiDlg::OnChooseFolder()
{
    // Opens at the current folder text.
    QFileDialog chooser(this, tr("打开文件夹"), Folder());
    chooser.setFileMode(QFileDialog::Directory);
    // Widget-based so that read-only takes the new-folder button away.
    chooser.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    chooser.setLabelText(QFileDialog::LookIn, tr("请选择希望打开的文件夹"));
    // Cancel or an empty selection leaves the folder unchanged.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    SetFolder(QDir::toNativeSeparators(chooser.selectedFiles().constFirst()));
}

void DpiDlg::OnShowLog()
{
    // Message texts from the log go through EngineText before they are shown.
    TheBatchLog().ShowLog([](const std::string& path) { OpenLog(QString::fromStdString(path)); },
                          [this](const std::string& text) { AppMessageBox(this, EngineText(text)); });
}

void DpiDlg::OnStart()
{
    // Second click during a run: only sets the flag that the stopRequested callback returns.
    if (running_) {
        stopRequested_ = true;
        return;
    }
    DpiToolInputs in;
    in.folder = Folder().toStdString();
    in.includeSubfolders = subfolders_->isChecked();
    in.doBmp = bmp_->isChecked();
    in.doPng = png_->isChecked();
    in.doJpeg = jpeg_->isChecked();
    in.doTiff = tiff_->isChecked();
    // An empty box is 0, which the range check refuses.
    in.targetDpi = dpi_->text().toInt();

    DpiToolCallbacks cb;
    cb.message = [this](const std::string& text) { AppMessageBox(this, EngineText(text)); };
    cb.ask = [this](const std::string& text) {
        return AppMessageBox(this, EngineText(text), QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) ==
               QMessageBox::Yes;
    };
    cb.currentFile = [this](const std::string& path) { current_->SetPath(QString::fromStdString(path)); };
    // Asked before every file once the inputs have been accepted, so the
    // first question is where the dialog turns into its running state.
    cb.stopRequested = [this] {
        if (!runShown_)
            ShowRunning(true);
        return stopRequested_;
    };
    cb.openLog = [](const std::string& path) { OpenLog(QString::fromStdString(path)); };

    // Both flags are set before the run and reset after it, so a stop request cannot carry into
    // the next run.
    running_ = true;
    stopRequested_ = false;
    RunDpiTool(in, cb);
    running_ = false;
    stopRequested_ = false;
    // Runs even when the inputs were refused before any poll, re-enabling controls that were never
    // disabled.
    ShowRunning(false);
    current_->SetPath(QString());

    // Finishes a close that done deferred during the run, using the result it recorded.
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        QDialog::done(closeResult_);
    }
}

void DpiDlg::ShowRunning(bool on)
{
    // runShown_ makes the stop poll switch the dialog only once per run.
    runShown_ = on;
    for (QWidget* w : std::initializer_list<QWidget*>{folder_, choose_, subfolders_, bmp_, png_, jpeg_, tiff_, dpi_,
                                                      showLog_, exit_})
        w->setEnabled(!on);
    start_->setText(on ? tr("停止") : tr("开始"));
    busy_->setRange(0, on ? 0 : 1);  // an empty range animates
    busy_->setValue(0);
}

// Reached through accept, reject, Exit and closing the window. During a run it asks for a stop and
// records the result, and OnStart closes after RunDpiTool returns.
void DpiDlg::done(int result)
{
    if (running_) {
        stopRequested_ = true;
        closeAfterRun_ = true;
        closeResult_ = result;
        return;
    }
    QDialog::done(result);
}

}  // namespace tintora
