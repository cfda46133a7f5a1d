#pragma once

// The application object: start-up, the open documents, opening files.

#include <QList>
#include <QObject>
#include <QString>

namespace tintora {

class CMainFrame;
class CTintoraProDoc;
class CTintoraProView;
struct LaunchRequest;

// How a file is opened: the page named (the open dialog's page files), or
// where the reader left its folder or archive (a folder, an archive, a
// recent entry), when the reading position is remembered.
enum class Reopen {
    Exactly,    // the page named, as it always opened
    WhereLeft,  // the folder's or archive's last page, with its scroll and modes
    AtPage,     // the page named, with its scroll and modes when it is the one left
};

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
    CTintoraProView* OpenDocumentFile(const QString& path, Reopen how = Reopen::Exactly);
    // Opens what a start of the program names (the command line, or a
    // later start handing over): each path in a window of its own as the
    // open command or a drop would, then --page, --fullscreen and
    // --slideshow. `raise` brings the main window to the front.
    void OpenLaunchRequest(const LaunchRequest& request, bool raise = false);
    // Remembers where `view` is: its folder's or archive's page, scroll and modes.
    void RememberPosition(CTintoraProView* view);
    // A second window on the active document.
    CTintoraProView* NewWindow(CTintoraProDoc* doc);
    const QList<CTintoraProDoc*>& Documents() const { return documents_; }
    CMainFrame* Frame() const { return frame_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnLastViewClosed(CTintoraProDoc* doc);
    // One path of a start: a folder as a drop, anything else as the open command.
    CTintoraProView* OpenArgument(const QString& path);

    CMainFrame* frame_ = nullptr;
    QList<CTintoraProDoc*> documents_;
};

CTintoraProApp& TheApp();

}  // namespace tintora
