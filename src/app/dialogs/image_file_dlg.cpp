#include "app/dialogs/image_file_dlg.h"

#include <sys/stat.h>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QTreeView>
#include <QVBoxLayout>
#include <string>

#include "app/common/dib_paint.h"
#include "app/common/message_box.h"
#include "archive/archive_names.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "params/param_block.h"
#include "viewer/dir_manager.h"

namespace tintora {

QString ImageOpenFilter()
{
    return QStringLiteral(
               "Supported Files (*.jpg *.jpeg *.jpe *.gif *.ufo *.bmp *.dib *.png *.tif *.tiff *.wmf *.emf *.jp2 *.j2k "
               "*.jpc *.j2c *.webp *.avif *.heif *.heic *.jxl *.cbz *.cbr *.cb7 *.cbt *.zip *.rar *.7z *.tar"
               " *.pdf"
               ");;"
               "Jpeg Files(*.jpg;*.jpeg;*.jpe) (*.jpg *.jpeg *.jpe);;"
               "Gif Files(*.gif) (*.gif);;"
               "Ufo Files(*.ufo) (*.ufo);;"
               "Bmp Files(*.bmp;*.dib) (*.bmp *.dib);;"
               "Png Files(*.png) (*.png);;"
               "Tiff Files(*.tif;*.tiff) (*.tif *.tiff);;"
               "Wmf Files(*.wmf) (*.wmf *.emf);;"
               "Jpeg 2000 Files(*.j2p;*.j2k;*.jpc;*.j2c) (*.jp2 *.j2k *.jpc *.j2c);;"
               "Webp Files(*.webp) (*.webp);;"
               "Avif Files(*.avif) (*.avif);;"
               "Heif Files(*.heif;*.heic) (*.heif *.heic);;"
               "Jpeg XL Files(*.jxl) (*.jxl);;") +
           QCoreApplication::translate("ImageFileDialog",
                                       "漫画压缩包 Comic Archives(*.cbz;*.cbr;*.cb7;*.cbt;*.zip;*.rar;*.7z;*.tar) ") +
           QStringLiteral("(*.cbz *.cbr *.cb7 *.cbt *.zip *.rar *.7z *.tar);;") +
           QCoreApplication::translate("ImageFileDialog", "PDF 文件 PDF Files(*.pdf) ") +
           QStringLiteral(
               "(*.pdf);;"
               "All Files(*.*) (*)");
}

namespace {

// The worker shrinks the page to at most this size, so the pane repaints
// from a small picture however large the page is.
constexpr int kThumbLimit = 480;

QSize FitInto(QSize size, QSize box)
{
    if (size.isEmpty() || box.isEmpty())
        return {};
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

}  // namespace

// Shows the thumbnail fitted and centred on a plain background.
class PreviewPane : public QWidget {
public:
    explicit PreviewPane(QWidget* parent) : QWidget(parent)
    {
        setMinimumSize(220, 240);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    void SetImage(const QImage& image)
    {
        image_ = image;
        update();
    }
    const QImage& Image() const { return image_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect r = rect();
        painter.fillRect(r, palette().color(QPalette::Base));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        if (image_.isNull())
            return;
        const QRect inner = r.adjusted(4, 4, -4, -4);
        const QSize fitted = FitInto(image_.size(), inner.size());
        if (fitted.isEmpty())
            return;
        const QRect dest(inner.x() + (inner.width() - fitted.width()) / 2,
                         inner.y() + (inner.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(dest, image_);
    }

private:
    QImage image_;
};

CImageFileMultSel::CImageFileMultSel(QWidget* parent, const QString& title, const QString& start)
    : QFileDialog(parent, title, QString(), ImageOpenFilter())
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowTitle(title);

    const QFileInfo info(start);
    if (start.isEmpty() || !info.exists()) {
        setDirectory(start.isEmpty() || !info.absoluteDir().exists() ? QDir::homePath() : info.absolutePath());
    } else if (info.isDir()) {
        setDirectory(info.absoluteFilePath());
    } else {
        setDirectory(info.absolutePath());
        selectFile(info.fileName());
    }

    pane_ = new PreviewPane(this);
    sizeLabel_ = new QLabel(this);
    sizeLabel_->setAlignment(Qt::AlignCenter);
    previewBox_ = new QCheckBox(tr("预览"), this);
    previewBox_->setObjectName(QStringLiteral("preview"));
    previewBox_->setChecked(CurrentParams.GetValue(ParamIndex::OpenPreview) != 0);

    auto* side = new QVBoxLayout;
    side->setContentsMargins(8, 0, 0, 0);
    side->addWidget(previewBox_);
    side->addWidget(pane_, 1);
    side->addWidget(sizeLabel_);
    // The widget-based dialog lays itself out on a grid; the pane becomes a
    // new column on the right spanning every row.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addLayout(side, 0, grid->columnCount(), grid->rowCount(), 1);
    else if (layout())
        layout()->addItem(side);

    pool_.setMaxThreadCount(1);
    delay_.setSingleShot(true);
    delay_.setInterval(kPreviewDelayMs);
    connect(&delay_, &QTimer::timeout, this, [this] { RequestPreview(pending_); });
    connect(this, &QFileDialog::currentChanged, this, &CImageFileMultSel::OnCurrentChanged);
    // The name box follows every selection, also one made by typing or by
    // selectFile, which do not move the current item.
    if (auto* names = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(names, &QLineEdit::textChanged, this, &CImageFileMultSel::OnNamesChanged);
    // Selecting in the list (by mouse or selectFile) while the name box has
    // the focus leaves the box alone: follow the list's selection as well.
    if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")); list && list->selectionModel())
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &CImageFileMultSel::OnNamesChanged);
    OnNamesChanged();

    // The detail view keeps fixed column widths that cut sizes and dates
    // short; fit them to what a folder holds once it has been read.
    auto* details = findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* files = findChild<QFileSystemModel*>();
    if (details && files)
        connect(files, &QFileSystemModel::directoryLoaded, details, [details] {
            for (int column = 1; column < details->header()->count(); ++column)
                details->resizeColumnToContents(column);
        });
    connect(previewBox_, &QCheckBox::toggled, this, &CImageFileMultSel::OnPreviewToggled);
    // Room for the list's size and date columns beside the pane.
    resize(sizeHint().expandedTo(QSize(1040, 560)));
}

CImageFileMultSel::~CImageFileMultSel()
{
    // Results still on their way are posted events of this object; they die
    // with it once the worker has finished.
    ++generation_;
    pool_.clear();
    pool_.waitForDone();
}

QImage CImageFileMultSel::PreviewImage() const
{
    return pane_->Image();
}

QString CImageFileMultSel::PreviewSizeText() const
{
    return sizeLabel_->text();
}

void CImageFileMultSel::OnCurrentChanged(const QString& path)
{
    pending_ = path;
    delay_.start();  // restarts: only a selection that stays put is read
}

void CImageFileMultSel::OnNamesChanged()
{
    // Of several selected files the one last made current is shown.
    const QStringList files = selectedFiles();
    if (!files.contains(pending_))
        pending_ = files.isEmpty() ? QString() : files.constFirst();
    delay_.start();
}

void CImageFileMultSel::OnPreviewToggled(bool on)
{
    CurrentParams.SetValue(ParamIndex::OpenPreview, on ? 1 : 0);
    if (!on) {
        delay_.stop();
        ++generation_;
        ClearPreview();
        return;
    }
    OnNamesChanged();
}

void CImageFileMultSel::RequestPreview(const QString& path)
{
    const int generation = ++generation_;
    pool_.clear();  // reads queued behind the running one are stale already
    if (!previewBox_->isChecked() || path.isEmpty() || !QFileInfo(path).isFile()) {
        ClearPreview();
        return;
    }
    pool_.start([this, generation, path] {
        if (generation_.load() != generation)
            return;
        CDibImage page;
        int grey = 0;
        QImage thumb;
        QSize pageSize;
        // An archive shows its first page in the folder list's order.
        const std::string file = path.toStdString();
        int read = 0;
        if (CDirManager::IsArchiveFile(file)) {
            CDirManager pages;
            pages.ScanFolder(file);
            if (pages.IsArchive() && pages.GetCount() > 0 && generation_.load() == generation)
                read = pages.LoadPage(pages.GetFilePath(1), page, grey);
        } else {
            read = LoadImageFile(file, page, grey);
        }
        if (read && page.HasBlock() && generation_.load() == generation) {
            pageSize = QSize(page.Width(), page.Height());
            const QSize fitted = FitInto(pageSize, QSize(kThumbLimit, kThumbLimit));
            thumb = QImage(fitted, QImage::Format_RGB32);
            thumb.fill(Qt::white);
            int rows = 0;
            {
                QPainter painter(&thumb);
                const QRect dest(QPoint(0, 0), fitted);
                rows = Paint(painter, page, &dest);
            }
            if (rows == 0)
                thumb = QImage();
        }
        // The destructor waits for this task, so the object is alive here;
        // the posted call is dropped if the dialog goes before it runs.
        QMetaObject::invokeMethod(
            this, [this, generation, path, thumb, pageSize] { OnPreviewLoaded(generation, path, thumb, pageSize); },
            Qt::QueuedConnection);
    });
}

void CImageFileMultSel::OnPreviewLoaded(int generation, const QString& path, const QImage& thumb, const QSize& pageSize)
{
    if (generation != generation_.load())
        return;
    if (thumb.isNull() || !previewBox_->isChecked()) {
        ClearPreview();
        return;
    }
    shownPath_ = path;
    shownSize_ = pageSize;
    pane_->SetImage(thumb);
    sizeLabel_->setText(QString::asprintf("%d×%d", pageSize.width(), pageSize.height()));
    emit previewShown(path);
}

void CImageFileMultSel::ClearPreview()
{
    shownPath_.clear();
    shownSize_ = QSize();
    pane_->SetImage(QImage());
    sizeLabel_->clear();
}

// ---- save as ----

namespace {

// The types a page can be written as; "All Files" shows every file, also
// those without an extension.
const char* const kSaveFilters[] = {"Jpeg Files(*.jpg)",  "BMP Files(*.bmp)",       "PNG Files(*.png)",
                                    "Tiff Files(*.tif)",  "Jpeg 2000 Files(*.jp2)", "WebP Files(*.webp)",
                                    "AVIF Files(*.avif)", "JPEG XL Files(*.jxl)",   "All Files(*.*) (*)"};

// "png" of "PNG Files(*.png)"; empty for a filter that names no single type.
QString FilterExtension(const QString& filter)
{
    static const QRegularExpression single(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)$"));
    const QRegularExpressionMatch match = single.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool HasImageExtension(const QString& name)
{
    const QString suffix = QFileInfo(name).suffix();
    return !suffix.isEmpty() && IsImageExtension((QLatin1Char('.') + suffix).toStdString());
}

// One file under two names (symbolic or hard links, "..", "./").
bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {
    }, sb{};
    return !a.isEmpty() && !b.isEmpty() && ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

ImageSaveDlg::Runner& SaveRunner()
{
    static ImageSaveDlg::Runner runner;
    return runner;
}

}  // namespace

ImageSaveDlg::ImageSaveDlg(QWidget* parent, const QString& title, const QString& page)
    : QFileDialog(parent, title), page_(page)
{
    // Widget-based, so that accepting comes through accept() below and the
    // replace question is ours, asked about the path that will be written.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const char* filter : kSaveFilters)
        filters << QString::fromLatin1(filter);
    setNameFilters(filters);
    selectNameFilter(filters.constFirst());
    // No default suffix: Qt would add the one of the type shown at the start
    // whatever type is chosen later; ChosenPath settles the extension.
    setDefaultSuffix(QString());
    std::string archive;
    std::string inner;
    if (!page.isEmpty() && !QFileInfo::exists(page) && SplitArchivePageName(page.toStdString(), &archive, &inner)) {
        // A page inside an archive: beside the archive, under the entry's
        // own name (its last component).
        archive_ = QString::fromStdString(archive);
        setDirectory(QFileInfo(archive_).absolutePath());
        QString name = QString::fromStdString(inner).section(QLatin1Char('/'), -1);
        name = name.section(QLatin1Char('\\'), -1);
        selectFile(QFileInfo(name).completeBaseName());
    } else if (!page.isEmpty()) {
        const QFileInfo info(page);
        setDirectory(info.absolutePath());
        selectFile(info.completeBaseName());
    }
}

QString ImageSaveDlg::PathForFilter(const QString& name, const QString& filter)
{
    if (name.isEmpty())
        return name;
    const QString extension = FilterExtension(filter);
    if (!extension.isEmpty())
        return HasImageExtension(name) ? name : name + QLatin1Char('.') + extension;
    return QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".jpg") : name;
}

QString ImageSaveDlg::ChosenPath() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : PathForFilter(files.constFirst(), selectedNameFilter());
}

void ImageSaveDlg::accept()
{
    const QStringList files = selectedFiles();
    // A folder typed into the name box is opened, as the dialog does.
    if (files.isEmpty() || QFileInfo(files.constFirst()).isDir()) {
        QFileDialog::accept();
        return;
    }
    const QString path = ChosenPath();
    const QFileInfo target(path);
    // The archive the page comes from is never replaced by one page of it.
    if (!archive_.isEmpty() && SameFile(path, archive_)) {
        AppMessageBox(this, tr("不能用页面替换它所在的压缩包，请另选文件名。\r\n"
                               "(The page cannot replace the archive it is in. Choose another name.)\r\n") +
                                QDir::toNativeSeparators(path));
        return;
    }
    if (target.exists() || target.isSymLink()) {
        const QString shown = QDir::toNativeSeparators(path);
        // The page being viewed: replacing it loses the original scan.
        const QString question =
            SameFile(path, page_)
                ? tr("这是正在查看的页面，要用增强后的图像替换它吗？\r\n"
                     "(This is the page being viewed. Replace it with the enhanced page?)\r\n") +
                      shown
                : tr("文件已存在，要替换它吗？\r\n(The file already exists. Replace it?)\r\n") + shown;
        if (AppMessageBox(this, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::No) !=
            QMessageBox::Yes)
            return;
    }
    QFileDialog::accept();
}

void ImageSaveDlg::SetRunner(Runner runner)
{
    SaveRunner() = std::move(runner);
}

int ImageSaveDlg::Run()
{
    if (SaveRunner())
        return SaveRunner()(*this);
    return exec();
}

}  // namespace tintora
