#pragma once

// "批量设置DPI": sets the DPI stored in the BMP, JPEG, PNG and TIFF files of
// a folder tree, in place, with the batch DPI engine.

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QLineEdit;
class QMimeData;
class QProgressBar;
class QPushButton;

namespace tintora {

class PathLine;

class DpiDlg : public QDialog {
    Q_OBJECT
public:
    explicit DpiDlg(QWidget* parent = nullptr);
    ~DpiDlg() override;

    // Opens the log file with the desktop's program. Tests install their own
    // opener so that nothing is launched; an empty function restores it.
    using LogOpener = std::function<void(const QString& path)>;
    static void SetLogOpener(LogOpener opener);

    // The source folder (the chooser or a drop sets it; the line itself is
    // read-only).
    void SetFolder(const QString& folder);
    QString Folder() const;

    // A run is in progress: the start button reads "停止" and acts as Stop.
    bool IsRunning() const { return running_; }

    // The start button: starts a run, or asks the running one to stop after
    // the file in hand. The run keeps the user-interface thread and pumps
    // its events before every file.
    void OnStart();
    void OnChooseFolder();
    void OnShowLog();

    // Closing while a run is in progress stops it first and closes when it
    // has ended.
    void done(int result) override;

    // A dropped path: a folder becomes the source folder, a file gives its
    // folder. Ignored during a run.
    void TakeDroppedPath(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool AcceptsDrop(const QMimeData* mime) const;
    void ShowRunning(bool on);

    QLineEdit* folder_ = nullptr;
    QPushButton* choose_ = nullptr;
    QCheckBox* subfolders_ = nullptr;
    QCheckBox* bmp_ = nullptr;
    QCheckBox* png_ = nullptr;
    QCheckBox* jpeg_ = nullptr;
    QCheckBox* tiff_ = nullptr;
    QLineEdit* dpi_ = nullptr;
    PathLine* current_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* showLog_ = nullptr;
    QPushButton* exit_ = nullptr;

    bool running_ = false;
    bool runShown_ = false;
    bool stopRequested_ = false;
    bool closeAfterRun_ = false;
    int closeResult_ = 0;
};

}  // namespace tintora
