#pragma once

// "设置文件显示顺序": the order every folder list steps through its files.

#include <QDialog>
#include <vector>

class QButtonGroup;

namespace tintora {

class CDirManager;

class ShowOrderDlg : public QDialog {
    Q_OBJECT
public:
    // `openLists`: the folder list of every open document (may be empty).
    explicit ShowOrderDlg(std::vector<CDirManager*> openLists, QWidget* parent = nullptr);

    // The radio buttons' state now: sort key 0..3, direction 0..1.
    int SortKey() const;
    int SortDirection() const;
    void SetChoice(int sortKey, int sortDirection);
    // Back to name order, ascending; the dialog stays open.
    void Restore();
    // When the choice differs from the one shown on opening: re-sorts every
    // open list (each saves the order), or saves it when none is open.
    void accept() override;

private:
    std::vector<CDirManager*> lists_;
    QButtonGroup* keys_ = nullptr;
    QButtonGroup* directions_ = nullptr;
    int startKey_ = -1;
    int startDirection_ = -1;
};

}  // namespace tintora
