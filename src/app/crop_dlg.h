#pragma once

// "裁边": the crop margins and the fill flag set by drawing a rectangle on
// the pages of the current folder, shown as read (not enhanced).

#include <QDialog>
#include <QRect>
#include <QWidget>
#include <memory>

#include "image/dib_image.h"

namespace tintora {

class CDirManager;

class CCropPreview : public QWidget {
    Q_OBJECT
public:
    explicit CCropPreview(QWidget* parent = nullptr);
    // Takes the page, rebuilds the display copy, repaints.
    void SetImage(std::unique_ptr<CDibImage> page);
    // Margins in per mille of the page.
    void SetMargins(int left, int top, int right, int bottom);
    // The selection in page pixels.
    QRect GetSelectionInPage() const;
    QRect Selection() const;        // client pixels
    void SetSelection(const QRect& selection);  // client pixels (tests)
    const CDibImage* Page() const;
signals:
    void selectionChanged();  // while the selection moves (command 1100)
};

class CCropDlg : public QDialog {
    Q_OBJECT
public:
    // `folder`: the list whose pages are shown; `index`: the page shown first (0-based).
    CCropDlg(CDirManager* folder, int index, QWidget* parent = nullptr);
    CCropPreview* Preview() const;
    // Margins per mille and the fill flag: from CurrentParams at the start,
    // read back by the caller after OK.
    int Left() const;
    int Top() const;
    int Right() const;
    int Bottom() const;
    int Fill() const;
    int PageIndex() const;
    QString MarginText(int which) const;  // 0 top, 1 bottom, 2 left, 3 right ("%.1f")
    QString CounterText() const;          // "%d/%d"
    void FirstPage();
    void PrevPage();
    void NextPage();
    void LastPage();
    void accept() override;  // refuses margins that leave too little of the page
};

}  // namespace tintora
