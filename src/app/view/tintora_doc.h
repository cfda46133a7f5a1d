#pragma once

// One open page: the image as read from its file, the list of its folder's
// image files and the path. The windows showing it (views) enhance their own
// copies; turning the page reads the next file into this document.

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "image/dib_image.h"
#include "viewer/dir_manager.h"

namespace tintora {

class CTintoraProView;

class CTintoraProDoc : public QObject {
    Q_OBJECT
public:
    CTintoraProDoc();
    ~CTintoraProDoc() override;

    // Reads `path` into the document; 1 when the file was read.
    int OpenPage(const QString& path);
    // Enhances the active view's page with its parameters and writes it; 1 on success.
    int SavePage(const QString& path);
    // "%d/%d" of the folder list in the status bar.
    void ShowFolderPosition();

    void OnFileSave();                        // Ctrl+S
    void OnFileSaveAs();                      // asks for a name, then SavePage
    void OnRefreshFolder();                   // F5

    // The page exactly as read; shared read-only with the views (never changed
    // in place: a new read replaces the whole object).
    std::shared_ptr<const CDibImage> Page() const { return page_; }
    bool HasPage() const { return page_ && page_->HasBlock(); }
    int GreySource() const { return greySource_; }
    CDirManager& Folder() { return dirManager_; }
    const QString& PathName() const { return path_; }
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

private:
    std::shared_ptr<const CDibImage> page_;
    int greySource_ = 0;
    CDirManager dirManager_;
    QString path_;
    CTintoraProView* activeView_ = nullptr;
    QList<CTintoraProView*> views_;
};

}  // namespace tintora
