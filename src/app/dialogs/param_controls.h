#pragma once

// Pieces shared by the windows that edit parameter slots with lists: the
// parameter bar, the batch dialog and the named-set dialog.

#include <QComboBox>
#include <QStringList>

namespace tintora {

// A drop-down list of `items`, as wide as its longest item.
QComboBox* MakeList(const QStringList& items);
// "无", then "01级" .. "nn级" (the sharpen and soften levels).
QStringList LevelItems(int levels);
// The texts of the colour modes, in slot order.
QStringList ColourModeItems();
// Shows `value`; a value outside the items (a set that left the slot out)
// shows as no selection.
void SelectListValue(QComboBox* list, int value);

}  // namespace tintora
