#pragma once

// The thumbnails panel ("缩略图" of the 查看 menu): a dock beside the page
// windows showing the pages of the active window's folder or archive as
// thumbnails, in the folder list's order, with the window's page marked and
// kept in sight. A click shows that page in the window. Thumbnails are made
// by a ThumbnailWorker for the rows on screen only, and the list is filled
// only while the panel is shown.

#include <QAbstractListModel>
#include <QDockWidget>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <memory>

class QListView;

namespace tintora {

class CTintoraProView;
class ThumbnailCache;
class ThumbnailWorker;

// The rows of the panel: one page each, its thumbnail once made.
class ThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum State { Waiting = 0, Made = 1, Unreadable = 2 };
    static constexpr int kStateRole = Qt::UserRole + 1;
    static constexpr int kNameRole = Qt::UserRole + 2;

    explicit ThumbnailModel(int side, QObject* parent = nullptr);

    // A new list of pages (full names) of `archive` (empty for a folder);
    // the thumbnails made so far are dropped unless the list is the same.
    // Returns false when nothing changed.
    bool SetPages(const QStringList& names, const QString& archive);
    const QStringList& Pages() const { return names_; }
    const QString& Archive() const { return archive_; }
    quint64 Serial() const { return serial_; }
    State StateOf(int row) const;

    // A thumbnail of the worker for the list `serial` (null: unreadable).
    void TakeThumbnail(quint64 serial, int row, const QImage& image);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int side_;
    QStringList names_;
    QString archive_;
    quint64 serial_ = 1;
    QHash<int, QPixmap> made_;
    QHash<int, bool> unreadable_;
    QPixmap waiting_, broken_;
};

class ThumbnailPanel : public QDockWidget {
    Q_OBJECT
public:
    // `cache` (null: the user's thumbnail cache) must outlive the panel.
    explicit ThumbnailPanel(QWidget* parent, ThumbnailCache* cache = nullptr);
    ~ThumbnailPanel() override;

    // Shows the pages of `view`'s folder (null: none) and follows its turns.
    void SetView(CTintoraProView* view);
    CTintoraProView* View() const { return view_; }

    QListView* List() const { return list_; }
    ThumbnailModel* Model() const { return model_; }
    // The rows the worker was last asked for, in order (tests).
    const QList<int>& Asked() const { return asked_; }

signals:
    // The panel's own close button was used.
    void closedByUser();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The list made anew from the view's folder when it changed, and the
    // view's page marked and brought into sight.
    void Follow();
    // Asks the worker for the rows on screen that have no thumbnail yet,
    // then for those a screen above and below.
    void AskForVisible();
    void OnClicked(const QModelIndex& index);

    std::unique_ptr<ThumbnailCache> ownCache_;
    ThumbnailCache* cache_;
    QListView* list_ = nullptr;
    ThumbnailModel* model_ = nullptr;
    ThumbnailWorker* worker_ = nullptr;  // made when first shown
    QPointer<CTintoraProView> view_;
    QList<QMetaObject::Connection> viewConnections_;
    QTimer followTimer_;
    QTimer askTimer_;
    QList<int> asked_;
};

}  // namespace tintora
