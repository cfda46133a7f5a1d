#pragma once

// The about box: the program's picture, name and version, a short
// description and the contact lines with a clickable e-mail address and home
// page.

#include <QDialog>

namespace tintora {

class AboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit AboutDlg(QWidget* parent = nullptr);
};

}  // namespace tintora
