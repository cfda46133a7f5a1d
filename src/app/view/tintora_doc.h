#pragma once

// One open page: the image as read from its file, the list of its folder's
// image files and the path. The windows showing it (views) enhance their own
// copies; turning the page reads the next file into this document. Its
// messages and dialogs belong to the window its views live in; what the main
// window shows of it goes out by signals.

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "image/dib_image.h"
#include "viewer/dir_manager.h"

class QWidget;

namespace tintora {

class CTintoraProView;

class CTintoraProDoc : public QObject {
    Q_OBJECT
public:
    CTintoraProDoc();
    ~CTintoraProDoc() override;

    // Reads `path` into the document; 1 when the file was read. An archive,
    // or a page name inside one (ARCHIVE/INNER), reads that archive's first
    // page, or that page, through the folder list's reader.
    // `ready` (when given) is the page already read from that file, with
    // the grey flag its reader gave (-1: none, the document's stays): it is
    // taken instead of reading again.
    int OpenPage(const QString& path, std::shared_ptr<const CDibImage> ready = nullptr, int readyGrey = 0);
    // Enhances the active view's page with its parameters and writes it; 1 on success.
    int SavePage(const QString& path);
    // Announces "%d/%d" of the folder list for the folder-position pane.
    void ShowFolderPosition();

    void OnFileSave();       // Ctrl+S
    void OnFileSaveAs();     // asks for a name, then SavePage
    void OnRefreshFolder();  // F5

    // The page exactly as read; shared read-only with the views (never changed
    // in place: a new read replaces the whole object).
    std::shared_ptr<const CDibImage> Page() const { return page_; }
    bool HasPage() const { return page_ && page_->HasBlock(); }
    int GreySource() const { return greySource_; }
    CDirManager& Folder() { return dirManager_; }
    const QString& PathName() const { return path_; }
    // The archive the page was read from (the path is ARCHIVE/INNER); empty
    // for a page file.
    const QString& ArchivePath() const { return archive_; }
    QString Title() const;

    CTintoraProView* ActiveView() const { return activeView_; }
    void SetActiveView(CTintoraProView* view) { activeView_ = view; }
    const QList<CTintoraProView*>& Views() const { return views_; }
    void AddView(CTintoraProView* view);
    void RemoveView(CTintoraProView* view);

    int reportErrors = 1;  // 0: a failed read shows no message (slide show, single-key browse)

signals:
    void titleChanged(const QString& title);
    void lastViewClosed(CTintoraProDoc* doc);
    // Text for the status-bar pane `paneId` (the folder position).
    void statusTextChanged(int paneId, const QString& text);

private:
    // The parent of message boxes and dialogs: the window of the active view,
    // else of the first one; null without views.
    QWidget* DialogParent() const;

    std::shared_ptr<const CDibImage> page_;
    int greySource_ = 0;
    CDirManager dirManager_;
    QString path_;
    QString archive_;
    CTintoraProView* activeView_ = nullptr;
    QList<CTintoraProView*> views_;
};

}  // namespace tintora
