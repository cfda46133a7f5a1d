#pragma once

// The batch dialog's controls for shaping pages before the enhancement:
// "自动切边" (auto trim) and "拆分跨页" (split spreads) with its reading
// direction, "从左到右" (left to right) or "从右到左" (right to left). All off
// when the dialog opens.

#include <QWidget>

#include "batch/page_shaping.h"

class QCheckBox;
class QComboBox;

namespace tintora {

class PageShapingBox : public QWidget {
    Q_OBJECT
public:
    explicit PageShapingBox(QWidget* parent = nullptr);

    // What the boxes ask for.
    PageShaping Shaping() const;

    QCheckBox* AutoTrimBox() const { return autoTrim_; }
    QCheckBox* SplitBox() const { return split_; }
    QComboBox* DirectionList() const { return direction_; }

private:
    QCheckBox* autoTrim_ = nullptr;
    QCheckBox* split_ = nullptr;
    QComboBox* direction_ = nullptr;
};

}  // namespace tintora
