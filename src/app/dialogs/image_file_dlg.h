#pragma once

// The open-file dialog for pages: several files at once, the page filters,
// and a preview pane with the "预览" box (slot OpenPreview) showing the
// selected file a moment after the selection changes. And the save-as
// dialog of a page.

#include <QFileDialog>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <functional>

class QCheckBox;
class QLabel;

namespace tintora {

// "Supported Files (...);;Jpeg Files(...)...;;All Files(*.*) (*)" as Qt filters.
QString ImageOpenFilter();

class PreviewPane;

class CImageFileMultSel : public QFileDialog {
    Q_OBJECT
public:
    // `start`: a file (its folder is opened and the file preselected) or a
    // folder; empty opens the user's home folder.
    CImageFileMultSel(QWidget* parent, const QString& title, const QString& start);
    ~CImageFileMultSel() override;

    // Delay between the last selection change and the reading of the file.
    static constexpr int kPreviewDelayMs = 200;

    // What the pane shows: the file, its page size, and the page fitted into
    // a bounded thumbnail. Empty path and null image when nothing is shown.
    QString PreviewPath() const { return shownPath_; }
    QSize PreviewPageSize() const { return shownSize_; }
    QImage PreviewImage() const;
    QString PreviewSizeText() const;

    // Reads `path` for the pane now (no delay) when "预览" is ticked; a
    // result of an earlier request that arrives later is dropped.
    void RequestPreview(const QString& path);

signals:
    // A page reached the pane (after the read finished on the worker).
    void previewShown(const QString& path);

private:
    void OnCurrentChanged(const QString& path);
    void OnNamesChanged();
    void OnPreviewToggled(bool on);
    void OnPreviewLoaded(int generation, const QString& path, const QImage& thumb, const QSize& pageSize);
    void ClearPreview();

    PreviewPane* pane_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QCheckBox* previewBox_ = nullptr;
    QTimer delay_;
    QString pending_;
    QString shownPath_;
    QSize shownSize_;
    // Bumped by every request and by clearing: a worker result carrying an
    // older number is stale. Workers read it to skip reads nobody wants.
    std::atomic<int> generation_{0};
    QThreadPool pool_;
};

// Save-as of a page: the five writable types and "All Files", the first
// selected. The written file gets the extension of the chosen type unless
// the name already ends in an image extension (typed ".bmp" wins over the
// JPEG type); with "All Files" a name without any extension gets ".jpg".
// An existing file is replaced only after a question, a pointed one when it
// is the page being viewed.
class ImageSaveDlg : public QFileDialog {
    Q_OBJECT
public:
    // `page`: the file the page was read from; the name box starts with its
    // name without the extension, in its folder. A page inside an archive
    // (ARCHIVE/INNER) starts beside the archive, under the entry's name;
    // the archive itself cannot be chosen.
    ImageSaveDlg(QWidget* parent, const QString& title, const QString& page);

    // The path to write, once accepted.
    QString ChosenPath() const;
    // The rule of ChosenPath: `name` as the dialog resolved it, under the
    // name filter `filter`.
    static QString PathForFilter(const QString& name, const QString& filter);

    // Shows the dialog and returns its result. Tests install a runner that
    // fills and accepts it instead; an empty function restores exec().
    using Runner = std::function<int(ImageSaveDlg& dialog)>;
    static void SetRunner(Runner runner);
    int Run();

    void accept() override;

private:
    QString page_;
    QString archive_;  // the archive holding the page, when it is in one
};

}  // namespace tintora
