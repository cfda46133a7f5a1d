#pragma once

// "设置管理": saves CurrentParams under a name, or lists the stored sets,
// shows the values of the chosen one, deletes sets and loads one into
// CurrentParams.

#include <QDialog>
#include <QString>

class QListWidget;
class QLineEdit;

namespace tintora {

class CNamedSetDlg : public QDialog {
    Q_OBJECT
public:
    enum Mode { SaveMode, LoadMode };
    CNamedSetDlg(Mode mode, const QString& prompt, QWidget* parent = nullptr);

    Mode DialogMode() const { return mode_; }
    QLineEdit* NameBox() const;        // save mode: the name typed
    QListWidget* NameList() const;     // the stored names, sorted
    // The value text shown for a slot, as the dialog shows it (tests).
    QString ShownValue(int slot) const;
    QString ShownCropSummary() const;
    // Deletes the selected set after asking (load mode).
    void DeleteSelected();
    void accept() override;  // saves or loads as described; may stay open

private:
    Mode mode_;
};

// Opens the dialog modally; true on OK.
bool ShowSettingsDialog(CNamedSetDlg::Mode mode, const QString& prompt, QWidget* parent);

}  // namespace tintora
