/*
 * Builds the page-shaping controls in one margin-free row and turns their state into a
 * PageShaping; the direction list is enabled only while splitting is ticked.
 */
#include "app/dialogs/page_shaping_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>

namespace tintora {

PageShapingBox::PageShapingBox(QWidget* parent) : QWidget(parent)
{
    autoTrim_ = new QCheckBox(tr("自动切边"));
    // Object names let callers find the controls with findChild.
    autoTrim_->setObjectName(QStringLiteral("AutoTrimBox"));
    split_ = new QCheckBox(tr("拆分跨页"));
    split_->setObjectName(QStringLiteral("SplitSpreadsBox"));
    direction_ = new QComboBox;
    direction_->setObjectName(QStringLiteral("SplitDirectionList"));
    direction_->addItems({tr("从左到右"), tr("从右到左")});
    direction_->setEnabled(false);
    connect(split_, &QCheckBox::toggled, direction_, &QComboBox::setEnabled);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(autoTrim_);
    layout->addWidget(split_);
    layout->addWidget(direction_);
}

PageShaping PageShapingBox::Shaping() const
{
    PageShaping shaping;
    shaping.autoTrim = autoTrim_->isChecked();
    // With splitting off, splitSpreads keeps PageShaping's default. With it on, index 1 means
    // right to left and any other index left to right.
    if (split_->isChecked())
        shaping.splitSpreads =
            direction_->currentIndex() == 1 ? ReadingDirection::RightToLeft : ReadingDirection::LeftToRight;
    return shaping;
}

}  // namespace tintora
