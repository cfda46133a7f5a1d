#include "app/view/tintora_doc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/common/commands.h"
#include "app/common/message_box.h"
#include "app/common/recent_files.h"
#include "app/dialogs/image_file_dlg.h"
#include "app/view/tintora_view.h"
#include "archive/archive_names.h"
#include "archive/archive_reader.h"
#include "batch/folder_memory.h"
#include "formats/format_registry.h"
#include "i18n/engine_texts.h"
#include "params/pipeline.h"
#include "params/save_page.h"

namespace tintora {
namespace {

// Shown through EngineText, which has it with the engine's texts.
constexpr const char* kReducedColourSaveMessage =
    "抱歉，减色后的图像只能保存为PNG、BMP或TIFF格式，请重新选择。";  // not translated

// A name with no file behind it that goes through an archive: the relative
// ones made absolute without folding "..", which is part of an entry's name.
std::string ArchivePageName(const QString& path)
{
    std::string name = path.toStdString();
    if (!name.empty() && name.front() != '/')
        name = QDir::currentPath().toStdString() + "/" + name;
    std::string archive;
    std::string inner;
    return SplitArchivePageName(name, &archive, &inner) ? name : std::string();
}

// An archive's reason as shown: a PDF's password refusal in words of its
// own, any other reason as the reader gave it.
QString ReasonText(const std::string& reason)
{
    if (reason == kPdfPasswordReason)
        return QCoreApplication::translate("CTintoraProDoc", "PDF 文件已加密，需要密码。");
    return QString::fromStdString(reason);
}

}  // namespace

CTintoraProDoc::CTintoraProDoc() = default;
CTintoraProDoc::~CTintoraProDoc() = default;

QString CTintoraProDoc::Title() const
{
    // A page inside an archive shows the archive's name with the entry's path.
    if (!archive_.isEmpty() && path_.startsWith(archive_ + QLatin1Char('/')))
        return QFileInfo(archive_).fileName() + path_.mid(archive_.size());
    return QFileInfo(path_).fileName();
}

QWidget* CTintoraProDoc::DialogParent() const
{
    // The window the views live in (the main window once they are placed).
    CTintoraProView* view = activeView_ ? activeView_ : views_.value(0);
    return view ? view->window() : nullptr;
}

void CTintoraProDoc::AddView(CTintoraProView* view)
{
    if (!views_.contains(view))
        views_.append(view);
}

void CTintoraProDoc::RemoveView(CTintoraProView* view)
{
    views_.removeAll(view);
    if (activeView_ == view)
        activeView_ = nullptr;
    if (views_.isEmpty())
        emit lastViewClosed(this);
}

int CTintoraProDoc::OpenPage(const QString& pathArg, std::shared_ptr<const CDibImage> ready, int readyGrey)
{
    QString path = pathArg;
    std::string utf8 = path.toStdString();
    // A page inside an archive, or an archive (opened at its first page):
    // the folder list takes the archive first, and the page is read through
    // the reader it keeps.
    QString archive;
    if (!path.isEmpty() && QFileInfo::exists(path) && CDirManager::IsArchiveFile(utf8)) {
        WaitCursor wait;
        dirManager_.SetFolderFromFile(QFileInfo(path).absoluteFilePath().toStdString());
        const char* first = dirManager_.IsArchive() ? dirManager_.GetFilePath(dirManager_.GetCurrentIndex()) : nullptr;
        if (!first) {
            if (reportErrors)
                AppMessageBox(DialogParent(), tr("文件读取失败。\r\n") + path + QStringLiteral("\r\n(") +
                                                  ReasonText(dirManager_.ArchiveProblem()) + QLatin1Char(')'));
            return 0;
        }
        utf8 = first;
        path = QString::fromStdString(utf8);
        archive = QString::fromStdString(dirManager_.Folder());
    } else if (!path.isEmpty() && !QFileInfo::exists(path)) {
        const std::string name = ArchivePageName(path);
        if (!name.empty()) {
            if (!dirManager_.HoldsPage(name))
                dirManager_.SetFolderFromFile(name);
            std::string inner;
            std::string archiveUtf8;
            SplitArchivePageName(name, &archiveUtf8, &inner);
            utf8 = name;
            path = QString::fromStdString(utf8);
            archive = QString::fromStdString(archiveUtf8);
        }
    }
    // Only a path that names nothing is refused: '?' is an ordinary character
    // of file names here.
    if (path.isEmpty() || (archive.isEmpty() && !QFileInfo::exists(path))) {
        AppMessageBox(DialogParent(), tr("路径含无效字符：\r\n") + path);
        return 0;
    }
    int result = 0;
    {
        WaitCursor wait;
        page_.reset();
        int grey = greySource_;
        std::string reason;
        if (ready && ready->HasBlock()) {
            result = 1;
            if (readyGrey >= 0)
                grey = readyGrey;
            page_ = std::move(ready);
        } else {
            auto page = std::make_shared<CDibImage>();
            result = archive.isEmpty() ? LoadImageFile(utf8, *page, grey, nullptr)
                                       : dirManager_.LoadPage(utf8, *page, grey, &reason);
            if (result)
                page_ = std::move(page);
        }
        if (result)
            greySource_ = grey;
        if (!result && reportErrors) {
            // A page of an archive has no file to look at: its full name and
            // the archive's reason ("encrypted", "damaged", ...) say which and why.
            if (archive.isEmpty())
                AppMessageBox(DialogParent(), tr("文件读取失败。"));
            else
                AppMessageBox(
                    DialogParent(),
                    tr("文件读取失败。\r\n") + path +
                        (reason.empty() ? QString() : QStringLiteral("\r\n(") + ReasonText(reason) + QLatin1Char(')')));
        } else {
            RememberPageFolder(archive.isEmpty() ? utf8 : archive.toStdString());
        }
        path_ = path;
        archive_ = archive;
        RecentFiles().Add(path);
        emit titleChanged(Title());
        // Every window that has shown a page takes the new one; a window made
        // just now gets its first update from whoever made it.
        for (CTintoraProView* view : QList<CTintoraProView*>(views_))
            if (view->Initialised())
                view->InitialUpdate();
    }
    return result;
}

int CTintoraProDoc::SavePage(const QString& path)
{
    WaitCursor wait;
    CTintoraProView* view = activeView_;
    if (!view || !view->SourcePage() || !view->SourcePage()->HasBlock())
        return 1;
    const CParaBlock& params = view->WorkingParams;
    int mode = params.GetValue(ParamIndex::GreyScale);
    if (mode == 2)
        mode = greySource_ ? 1 : 0;
    const std::string utf8 = path.toStdString();
    std::string message;
    switch (CheckSavePath(utf8, mode, message)) {
    case SavePathCheck::Ok: break;
    case SavePathCheck::NoWriter:
        if (mode >= kColourModeCount)
            return 1;
        // With reduced colours only the palette formats would do, so the
        // general message (which suggests jpg) would send the reader astray.
        if (mode >= 3)
            message = kReducedColourSaveMessage;
        AppMessageBox(DialogParent(), EngineText(message));
        return 0;
    case SavePathCheck::NeedsIndexedFormat: AppMessageBox(DialogParent(), EngineText(message)); return 0;
    }
    CDibImage copy(*view->SourcePage());
    EnhancePage(params, copy);
    const int result = SaveEnhancedPage(utf8, copy, params, greySource_);
    if (!result)
        AppMessageBox(DialogParent(), tr("文件存盘失败。"));
    return result;
}

void CTintoraProDoc::OnFileSave()
{
    // A page of an archive is never written back into it: the page gets a
    // file of its own, chosen in the save-as dialog.
    if (!archive_.isEmpty()) {
        OnFileSaveAs();
        return;
    }
    if (FormatCanBeSaved(DetectFormatFromExtension(path_.toStdString()))) {
        SavePage(path_);
        return;
    }
    if (AppMessageBox(DialogParent(), tr("图像文件只能保存为Jpeg格式，要继续吗？"), QMessageBox::Yes | QMessageBox::No,
                      QMessageBox::Question) == QMessageBox::Yes)
        SavePage(path_ + QStringLiteral(".jpg"));
}

void CTintoraProDoc::OnFileSaveAs()
{
    ImageSaveDlg dialog(DialogParent(), MenuText(ID_FILE_SAVE_AS).section(QLatin1Char('('), 0, 0), path_);
    if (dialog.Run() != QDialog::Accepted)
        return;
    const QString path = dialog.ChosenPath();
    if (!path.isEmpty())
        SavePage(path);
}

void CTintoraProDoc::OnRefreshFolder()
{
    dirManager_.SetFolderFromFile(path_.toStdString());
    ShowFolderPosition();
}

void CTintoraProDoc::ShowFolderPosition()
{
    emit statusTextChanged(kPaneFolderPosition,
                           QString::asprintf("%d/%d", int(dirManager_.GetCurrentIndex()), int(dirManager_.GetCount())));
}

}  // namespace tintora
