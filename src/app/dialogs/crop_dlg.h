#pragma once

// "裁边": the crop margins and the fill flag set by drawing a rectangle on
// the pages of the current folder, shown as read (not enhanced).

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>

#include "image/dib_image.h"

class QCheckBox;
class QLabel;

namespace tintora {

class CDirManager;

// Rectangles of this file are Windows-style: `left`/`top` inclusive,
// `right`/`bottom` exclusive, carried in a QRect as (left, top,
// right − left, bottom − top).
class CCropPreview : public QWidget {
    Q_OBJECT
public:
    explicit CCropPreview(QWidget* parent = nullptr);
    ~CCropPreview() override;
    // Takes the page, rebuilds the display copy, repaints.
    void SetImage(std::unique_ptr<CDibImage> page);
    // Margins in per mille of the page.
    void SetMargins(int left, int top, int right, int bottom);
    // The selection in page pixels.
    QRect GetSelectionInPage() const;
    QRect Selection() const;                    // client pixels
    void SetSelection(const QRect& selection);  // client pixels (tests)
    const CDibImage* Page() const;
    // The page fitted to the control, drawn 1:1 (empty without a page).
    const CDibImage& DisplayCopy() const { return display_; }
    // Where the display copy lies in the control.
    QRect DisplayRect() const;
    // The size the page takes when fitted to a control of `client` size;
    // empty without a page.
    QSize FitSize(const QSize& client) const;
    // -1 none, 0..7 a handle, 8 the whole rectangle.
    int DragMode() const { return dragMode_; }
    // The handle (0..7) whose 8 × 8 square holds `p`, else -1.
    int HandleAt(const QPoint& p) const;
    QPoint HandlePoint(int handle) const;

signals:
    void selectionChanged();  // while the selection moves (command 1100)
    void resized();           // after the display copy was rebuilt for a new size

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void RebuildDisplayCopy();
    void PlaceSelection();  // whole shown page when empty, then limited to the control
    void Normalise();
    void ShowCursorFor(int mode);

    std::unique_ptr<CDibImage> page_;
    CDibImage display_;
    QSize builtFor_;  // client size the display copy was made for
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    int dragMode_ = -1;
    QPoint last_;
};

class CCropDlg : public QDialog {
    Q_OBJECT
public:
    // `folder`: the list whose pages are shown; `index`: the page shown first (0-based).
    CCropDlg(CDirManager* folder, int index, QWidget* parent = nullptr);
    // The one page at `path`, for a page whose folder list holds nothing.
    explicit CCropDlg(const QString& path, QWidget* parent = nullptr);
    CCropPreview* Preview() const;
    // Margins per mille and the fill flag: from CurrentParams at the start,
    // read back by the caller after OK.
    int Left() const;
    int Top() const;
    int Right() const;
    int Bottom() const;
    int Fill() const;
    int PageIndex() const;
    int PageCount() const { return count_; }
    QString MarginText(int which) const;  // 0 top, 1 bottom, 2 left, 3 right ("%.1f")
    QString CounterText() const;          // "%d/%d"
    QCheckBox* FillBox() const { return fillBox_; }
    void FirstPage();
    void PrevPage();
    void NextPage();
    void LastPage();
    void accept() override;  // refuses margins that leave too little of the page

    // Loads the page at the current index; a page that cannot be read keeps
    // the previous one and its counter.
    void ShowPage();
    // Margins from the selection on the preview.
    void RecomputeMargins();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CCropDlg(CDirManager* folder, int index, const QString& onePage, QWidget* parent);
    void ShowMargins();
    void PlaceSelection();

    CDirManager* folder_;
    QString onePage_;  // the page shown without a folder list
    int index_ = 0;
    int count_ = 0;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    int fill_ = 0;
    CCropPreview* preview_ = nullptr;
    QLabel* marginLabels_[4] = {};  // top, bottom, left, right
    QLabel* counter_ = nullptr;
    QCheckBox* fillBox_ = nullptr;
};

// The refusal shown by OK when the margins leave less than a fifth of the page.
inline constexpr const char* kCropTooLittleLeft =
    QT_TRANSLATE_NOOP("tintora::CCropDlg", "剩余区域不能低于20%，请更正。");

}  // namespace tintora
