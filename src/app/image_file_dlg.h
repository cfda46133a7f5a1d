#pragma once

// The open-file dialog for pages: several files at once, the page filters,
// and a preview pane with the "预览" box (slot OpenPreview) showing the
// selected file a moment after the selection changes.

#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace tintora {

// "Supported Files (...);;Jpeg Files(...)...;;All Files(*.*) (*)" as Qt filters.
QString ImageOpenFilter();

class CImageFileMultSel : public QFileDialog {
    Q_OBJECT
public:
    // `start`: a file (its folder is opened and the file preselected) or a folder.
    CImageFileMultSel(QWidget* parent, const QString& title, const QString& start);
};

}  // namespace tintora
