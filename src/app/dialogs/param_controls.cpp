#include "app/dialogs/param_controls.h"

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

QStringList LevelItems(int levels)
{
    QStringList items{QStringLiteral("无")};
    for (int i = 1; i <= levels; ++i)
        items << QString::asprintf("%02d", i) + QStringLiteral("级");
    return items;
}

QStringList ColourModeItems()
{
    QStringList items;
    for (int i = 0; i < kColourModeCount; ++i)
        items << QString::fromUtf8(ColourModeOf(i).text);
    return items;
}

void SelectListValue(QComboBox* list, int value)
{
    list->setCurrentIndex(value >= 0 && value < list->count() ? value : -1);
}

}  // namespace tintora
