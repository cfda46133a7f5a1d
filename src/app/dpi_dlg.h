#pragma once

// "批量设置DPI": sets the DPI stored in the BMP, JPEG, PNG and TIFF files of
// a folder tree, in place, with the batch DPI engine.

#include <QDialog>

namespace tintora {

class CDpiDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDpiDlg(QWidget* parent = nullptr);
    ~CDpiDlg() override;
};

}  // namespace tintora
