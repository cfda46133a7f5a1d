#pragma once

// "设置管理": saves CurrentParams under a name, or lists the stored sets,
// shows the values of the chosen one, deletes sets and loads one into
// CurrentParams.

#include <QDialog>
#include <QString>
#include <map>

#include "params/named_sets.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;

namespace tintora {

class NamedSetDlg : public QDialog {
    Q_OBJECT
public:
    enum Mode { SaveMode, LoadMode };
    NamedSetDlg(Mode mode, const QString& prompt, QWidget* parent = nullptr);

    Mode DialogMode() const { return mode_; }
    QLineEdit* NameBox() const;     // save mode: the name typed
    QListWidget* NameList() const;  // the stored names, sorted
    // The value text shown for a slot, as the dialog shows it (tests): the
    // text of a text key, the chosen item of a list (empty for none), "1" or
    // "0" for a flag, the DPI box; empty for a slot that is not shown.
    QString ShownValue(ParamIndex slot) const;
    QString ShownCropSummary() const;
    // Why the stored sets could not be listed; empty when they could.
    QString StoreProblem() const { return storeProblem_; }
    // Deletes the selected set after asking (load mode).
    void DeleteSelected();
    void accept() override;  // saves or loads as described; may stay open

private:
    void BuildValueArea(QGridLayout* grid);
    void FillList();
    void ShowValues(const NamedSetValues& values);
    void ClearValues();
    void ShowSelected();
    void AcceptSave();
    void AcceptLoad();

    Mode mode_;
    QLabel* prompt_ = nullptr;
    QLineEdit* name_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* delete_ = nullptr;
    std::map<ParamIndex, QLabel*> texts_;     // text keys
    std::map<ParamIndex, QComboBox*> lists_;  // list-type slots
    std::map<ParamIndex, QCheckBox*> flags_;  // 0/1 slots
    QLabel* curve1_ = nullptr;                // "X1-Y1"
    QLabel* curve2_ = nullptr;                // "X2-Y2"
    QLineEdit* dpi_ = nullptr;
    QLineEdit* crop_ = nullptr;
    // The values on show: what OK applies.
    NamedSetValues shown_{};
    bool hasShown_ = false;
    QString readProblem_;  // why the selected set could not be read
    QString storeProblem_;
};

// Opens the dialog modally; true on OK.
bool ShowSettingsDialog(NamedSetDlg::Mode mode, const QString& prompt, QWidget* parent);

}  // namespace tintora
