/*
 * Builds the drop-down lists shared by the parameter-editing windows. In each list the item index
 * is the slot value, so a value is shown by selecting its row directly.
 */
#include "app/dialogs/param_controls.h"

#include <QCoreApplication>

#include "i18n/engine_texts.h"
#include "params/param_block.h"

namespace tintora {

QComboBox* MakeList(const QStringList& items)
{
    auto* list = new QComboBox;
    list->addItems(items);
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    list->setMaxVisibleItems(18);
    return list;
}

// Item 0 is the none entry, so item i is level i. A `levels` of 0 or less gives that entry alone.
QStringList LevelItems(int levels)
{
    QStringList items{QCoreApplication::translate("ParamControls", "无")};
    for (int i = 1; i <= levels; ++i)
        items << QCoreApplication::translate("ParamControls", "%1级").arg(QString::asprintf("%02d", i));
    return items;
}

QStringList ColourModeItems()
{
    QStringList items;
    for (int i = 0; i < kColourModeCount; ++i)
        items << EngineText(ColourModeOf(i).text);
    return items;
}

void SelectListValue(QComboBox* list, int value)
{
    // An index of -1 clears the selection rather than showing a wrong item.
    list->setCurrentIndex(value >= 0 && value < list->count() ? value : -1);
}

}  // namespace tintora
