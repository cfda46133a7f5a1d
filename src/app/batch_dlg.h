#pragma once

// "批量漫画增强": the batch conversion dialog. Edits CurrentParams and the
// remembered folders, and runs the batch engine with progress and Stop.

#include <QDialog>

namespace tintora {

class CBatchDlg : public QDialog {
    Q_OBJECT
public:
    explicit CBatchDlg(QWidget* parent = nullptr);
    ~CBatchDlg() override;
};

}  // namespace tintora
