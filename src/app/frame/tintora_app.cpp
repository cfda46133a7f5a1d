#include "app/frame/tintora_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "app/common/app_icons.h"
#include "app/common/app_language.h"
#include "app/common/app_settings.h"
#include "app/common/message_box.h"
#include "app/common/recent_files.h"
#include "app/frame/main_frame.h"
#include "app/frame/reading_position.h"
#include "app/launch/launch_request.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "archive/archive_names.h"
#include "batch/folder_scan.h"
#include "formats/format_registry.h"
#include "i18n/engine_texts.h"
#include "image/tone.h"
#include "viewer/dir_manager.h"

namespace tintora {

namespace {

// The folder or archive whose pages `page` is among: an archive itself, the
// archive of ARCHIVE/INNER, or the folder of a file. Empty for anything else.
QString PlaceOf(const QString& page)
{
    const QFileInfo info(page);
    if (info.isFile())
        return CDirManager::IsArchiveFile(page.toStdString()) ? info.absoluteFilePath() : info.absolutePath();
    std::string archive;
    std::string inner;
    if (QDir::isAbsolutePath(page) && SplitArchivePageName(page.toStdString(), &archive, &inner))
        return QString::fromStdString(archive);
    return {};
}

// The same page: the same name, or the same file however it is named.
bool SamePage(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}

}  // namespace

CTintoraProApp& TheApp()
{
    static CTintoraProApp app;
    return app;
}

bool CTintoraProApp::InitInstance(bool showWindow)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorn Tools"));
    QCoreApplication::setApplicationName(QStringLiteral("TintoraPro"));
    // Before any text is made: menus and dialogs take their texts once.
    InstallAppLanguage();
    RecentFiles().Load();
    CDirManager::SetSortSettingsStore(
        [](const char* section, const char* entry, int defaultValue) {
            return GetProfileInt(QString::fromUtf8(section), QString::fromUtf8(entry), defaultValue);
        },
        [](const char* section, const char* entry, int value) {
            WriteProfileInt(QString::fromUtf8(section), QString::fromUtf8(entry), value);
        });
    CDirManager::SetBeep([] { QApplication::beep(); });
    CDirManager::LoadSortSettings();
    SetFormatMessageSink([this](const std::string& text) { AppMessageBox(frame_, EngineText(text)); });
    SetPumpMessages([] { QCoreApplication::processEvents(); });
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    BuildToneTables();

    QApplication::setWindowIcon(AppIcon());
    frame_ = new CMainFrame;
    // Files named at start are opened by OpenLaunchRequest once the window is up.
    if (showWindow) {
        // The size a maximised window has, also where no window manager maximises it.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            frame_->setGeometry(screen->availableGeometry());
        frame_->showMaximized();
        // Once the frame has its final size.
        QTimer::singleShot(0, frame_, [frame = frame_] { frame->PlaceFloatingWindows(); });
    }
    return true;
}

void CTintoraProApp::ExitInstance()
{
    if (!frame_)
        return;
    frame_->ClientArea()->closeAllSubWindows();
    RecentFiles().Save();
    delete frame_;
    frame_ = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

CTintoraProView* CTintoraProApp::OpenDocumentFile(const QString& pathArg, Reopen how)
{
    if (!frame_)
        return nullptr;
    QString path = pathArg;
    std::optional<ReadingPosition> left;
    if (how != Reopen::Exactly && RememberReadingPositions()) {
        const QString key = ReadingPositions::KeyOf(PlaceOf(path));
        left = TheReadingPositions().Find(key);
        // The page left, while it is still a page of the same folder or archive.
        if (left && how == Reopen::WhereLeft && ReadingPositions::KeyOf(PlaceOf(left->page)) == key)
            path = left->page;
        // The scroll and modes come back only with the page they belong to.
        if (left && !SamePage(left->page, path))
            left.reset();
    }
    const QFileInfo wanted(path);
    for (CTintoraProDoc* doc : documents_) {
        if (doc->Views().isEmpty() || doc->PathName().isEmpty())
            continue;
        // Pages inside archives have no file to compare: their names are.
        const QFileInfo shown(doc->PathName());
        if (wanted.exists() && shown.exists() ? shown == wanted : doc->PathName() == path) {
            CTintoraProView* view = doc->Views().first();
            if (QMdiSubWindow* sub = SubWindowOf(view))
                frame_->ClientArea()->setActiveSubWindow(sub);
            return view;
        }
    }
    auto* doc = new CTintoraProDoc;
    documents_.append(doc);
    connect(doc, &CTintoraProDoc::lastViewClosed, this, &CTintoraProApp::OnLastViewClosed);
    auto* view = new CTintoraProView(doc);
    QMdiSubWindow* sub = frame_->AddChildWindow(view);
    // The page left may be gone from its archive by now: not worth a message.
    doc->reportErrors = path == pathArg ? 1 : 0;
    const int read = doc->OpenPage(path);
    doc->reportErrors = 1;
    if (!read) {
        if (path == pathArg) {
            sub->close();
            return nullptr;
        }
        // The page left is gone or unreadable now: the folder or archive as named.
        left.reset();
        if (!doc->OpenPage(pathArg)) {
            sub->close();
            return nullptr;
        }
    }
    sub->show();
    frame_->ClientArea()->setActiveSubWindow(sub);
    view->InitialUpdate();
    view->installEventFilter(this);
    // The page read: for an archive its first page, whose list is made already.
    doc->Folder().SetFolderFromFile(doc->PathName().toStdString());
    doc->ShowFolderPosition();
    if (left) {
        // Modes of the window only: the program-wide last choice stays as it was.
        const ReadingMode last = LoadReadingMode();
        view->SetReadingMode(left->mode);
        if (view->ZoomToWindow() != left->zoomToWindow)
            view->OnFitToWindow();
        SaveReadingMode(last);
        view->ScrollTo(left->scroll);
    }
    frame_->UpdateCommandUI();
    return view;
}

CTintoraProView* CTintoraProApp::OpenArgument(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        CTintoraProView* view = frame_->OpenDropped(path);
        if (!view) {
            AppMessageBox(frame_, QCoreApplication::translate("CTintoraProApp", "文件夹中没有可打开的页面：\n") +
                                      QDir::toNativeSeparators(path));
            return nullptr;
        }
        // The search takes the file the file system lists first, in no useful
        // order; a reader naming a folder means its page 1, unless the folder
        // is remembered where it was left.
        const bool remembered =
            RememberReadingPositions() &&
            TheReadingPositions().Find(ReadingPositions::KeyOf(PlaceOf(view->GetDocument()->PathName())));
        if (!remembered && view->GetDocument()->Folder().GetCurrentIndex() != 1)
            view->GoToPage(1);
        return view;
    }
    if (!info.exists() && PlaceOf(path).isEmpty()) {
        AppMessageBox(frame_,
                      QCoreApplication::translate("CTintoraProApp", "找不到文件：\n") + QDir::toNativeSeparators(path));
        return nullptr;
    }
    return OpenDocumentFile(
        path, info.isFile() && CDirManager::IsArchiveFile(path.toStdString()) ? Reopen::WhereLeft : Reopen::Exactly);
}

void CTintoraProApp::OpenLaunchRequest(const LaunchRequest& request, bool raise)
{
    if (!frame_)
        return;
    if (raise) {
        frame_->setWindowState(frame_->windowState() & ~Qt::WindowMinimized);
        frame_->show();
        frame_->raise();
        frame_->activateWindow();
    }
    QList<CTintoraProView*> opened;
    for (qsizetype i = 0; i < request.paths.size(); ++i) {
        CTintoraProView* view = OpenArgument(request.paths[i]);
        if (!view)
            continue;
        if (i == 0 && request.page > 0) {
            // Past the last page: the last page, as a reader asking for "the end" means.
            const int count = int(view->GetDocument()->Folder().GetCount());
            if (count > 0)
                view->GoToPage(std::clamp(request.page, 1, count));
        }
        opened.append(view);
    }
    if (request.fullScreen && !frame_->FullScreen())
        frame_->ToggleFullScreen();
    for (CTintoraProView* view : opened)
        if (request.slideShow && !view->SlideShowRunning())
            view->OnAutoPlay();
    frame_->UpdateCommandUI();
}

void CTintoraProApp::RememberPosition(CTintoraProView* view)
{
    CTintoraProDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || !doc->HasPage() || !RememberReadingPositions())
        return;
    const QString place = doc->ArchivePath().isEmpty() ? QFileInfo(doc->PathName()).absolutePath() : doc->ArchivePath();
    ReadingPosition position;
    position.page = doc->PathName();
    position.scroll = view->ScrollPosition();
    position.mode = view->Mode();
    position.zoomToWindow = view->ZoomToWindow();
    TheReadingPositions().Remember(ReadingPositions::KeyOf(place), position);
}

bool CTintoraProApp::eventFilter(QObject* watched, QEvent* event)
{
    // A page window closing (its own, all windows, the program ending).
    if (event->type() == QEvent::Close)
        if (auto* view = qobject_cast<CTintoraProView*>(watched))
            RememberPosition(view);
    return QObject::eventFilter(watched, event);
}

CTintoraProView* CTintoraProApp::NewWindow(CTintoraProDoc* doc)
{
    if (!frame_ || !doc)
        return nullptr;
    auto* view = new CTintoraProView(doc);
    QMdiSubWindow* sub = frame_->AddChildWindow(view);
    sub->show();
    frame_->ClientArea()->setActiveSubWindow(sub);
    view->InitialUpdate();
    view->installEventFilter(this);
    frame_->UpdateCommandUI();
    return view;
}

void CTintoraProApp::OnLastViewClosed(CTintoraProDoc* doc)
{
    documents_.removeAll(doc);
    doc->deleteLater();
}

}  // namespace tintora
