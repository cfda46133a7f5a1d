#pragma once

// The user's toolbar: which command buttons it shows in which order, the icon
// size and where the button texts go. Kept in AppSettings() under
// "Setting/ToolBarEx1"; edited in the "自定义工具栏" dialog.

#include "app/common/commands.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolBar;

namespace tintora {

struct ToolbarStyle {
    int iconSize = 1;                      // 0 large (32), 1 medium (24), 2 small (16)
    int textPosition = 0;                  // 0 icons only, 1 text beside, 2 text below
    QList<int> buttons = ToolbarLayout();  // command ids in order, 0 = separator

    bool operator==(const ToolbarStyle&) const = default;
};

// Every command that can sit on the toolbar, in menu order.
const QList<int>& ToolbarCommands();
// Icon edge in pixels for an iconSize value (out-of-range values give medium).
int ToolbarIconPixels(int iconSize);

// The stored style; the defaults when nothing is stored or the stored value
// cannot be read. Unknown and repeated command ids are dropped, and
// separators never lead, trail or follow each other.
ToolbarStyle LoadToolbarStyle();
void SaveToolbarStyle(const ToolbarStyle& style);

// Rebuilds `bar` from `style`: actionFor(id) gives the QAction of a command
// (null: the button is left out). Each placed action gets its short button
// text and, when it has none, its command icon.
void ApplyToolbarStyle(QToolBar* bar, const ToolbarStyle& style, const std::function<QAction*(int)>& actionFor);

// The "自定义工具栏" dialog. Result() is the style as the controls show it.
class CCustomizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit CCustomizeDialog(const ToolbarStyle& current, QWidget* parent = nullptr);
    ToolbarStyle Result() const;

public slots:
    void AddSelected();     // the chosen available button goes after the chosen current one
    void RemoveSelected();  // the chosen current button goes back to the available list
    void MoveUp();
    void MoveDown();
    void Reset();  // the default buttons, medium icons, no text

private:
    void SetButtons(const QList<int>& buttons);
    void FillAvailable();
    void UpdateButtons();
    QListWidgetItem* MakeItem(int id) const;

    QListWidget* available_ = nullptr;
    QListWidget* current_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
    QComboBox* iconSize_ = nullptr;
    QComboBox* textPosition_ = nullptr;
};

}  // namespace tintora
