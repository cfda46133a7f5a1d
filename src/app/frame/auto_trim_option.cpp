/*
 * Wraps the program-wide auto-trim switch in one checkable action. Its state is read from the
 * settings store at construction, and each toggle writes it back and emits changed. ApplyTo copies
 * the current state into a single view.
 */
#include "app/frame/auto_trim_option.h"

#include <QAction>

#include "app/common/app_settings.h"
#include "app/view/tintora_view.h"

namespace tintora {

namespace {

const QString kAutoTrimKey = QStringLiteral("Setting/AutoTrim");

}  // namespace

AutoTrimOption::AutoTrimOption(QObject* parent) : QObject(parent)
{
    action_ = new QAction(tr("自动切边"), this);
    action_->setObjectName(QStringLiteral("AutoTrimAction"));
    action_->setStatusTip(tr("切去页面四周扫描留下的白边或黑边"));
    action_->setCheckable(true);
    action_->setChecked(AppSettings().value(kAutoTrimKey, false).toBool());
    connect(action_, &QAction::toggled, this, [this](bool on) {
        AppSettings().setValue(kAutoTrimKey, on);
        emit changed(on);
    });
}

bool AutoTrimOption::On() const
{
    return action_->isChecked();
}

void AutoTrimOption::ApplyTo(CTintoraProView* view) const
{
    view->SetAutoTrim(On());
}

}  // namespace tintora
