#pragma once

// The application object: start-up, the open documents, opening files.

#include <QList>
#include <QObject>
#include <QString>

namespace tintora {

class CMainFrame;
class CTintoraProDoc;
class CTintoraProView;

class CTintoraProApp : public QObject {
    Q_OBJECT
public:
    // Start-up in order; false when the main window could not be made.
    // `showWindow` false keeps the main window hidden (tests).
    bool InitInstance(bool showWindow = true);
    // Closes every window and forgets the main window.
    void ExitInstance();

    // Activates the window already showing `path`, or opens it in a new
    // window. The view showing the file, or null when it could not be read.
    CTintoraProView* OpenDocumentFile(const QString& path);
    // A second window on the active document.
    CTintoraProView* NewWindow(CTintoraProDoc* doc);
    const QList<CTintoraProDoc*>& Documents() const { return documents_; }
    CMainFrame* Frame() const { return frame_; }

private:
    void OnLastViewClosed(CTintoraProDoc* doc);

    CMainFrame* frame_ = nullptr;
    QList<CTintoraProDoc*> documents_;
};

CTintoraProApp& TheApp();

}  // namespace tintora
