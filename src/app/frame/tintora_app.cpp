#include "app/frame/tintora_app.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <ctime>

#include "app/common/app_icons.h"
#include "app/common/app_language.h"
#include "app/common/app_settings.h"
#include "app/common/message_box.h"
#include "app/common/recent_files.h"
#include "app/frame/main_frame.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "batch/folder_scan.h"
#include "formats/format_registry.h"
#include "i18n/engine_texts.h"
#include "image/tone.h"
#include "viewer/dir_manager.h"

namespace tintora {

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
    // The command line is not used: the program starts without a document.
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

CTintoraProView* CTintoraProApp::OpenDocumentFile(const QString& path)
{
    if (!frame_)
        return nullptr;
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
    if (!doc->OpenPage(path)) {
        sub->close();
        return nullptr;
    }
    sub->show();
    frame_->ClientArea()->setActiveSubWindow(sub);
    view->InitialUpdate();
    // The page read: for an archive its first page, whose list is made already.
    doc->Folder().SetFolderFromFile(doc->PathName().toStdString());
    doc->ShowFolderPosition();
    frame_->UpdateCommandUI();
    return view;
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
    frame_->UpdateCommandUI();
    return view;
}

void CTintoraProApp::OnLastViewClosed(CTintoraProDoc* doc)
{
    documents_.removeAll(doc);
    doc->deleteLater();
}

}  // namespace tintora
