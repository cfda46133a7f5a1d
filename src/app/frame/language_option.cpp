#include "app/frame/language_option.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "app/common/app_language.h"
#include "app/common/message_box.h"

namespace tintora {

// The menu's texts name each language in itself, so that a reader who cannot
// read the other language still finds the way back; they are not translated.
LanguageOption::LanguageOption(QWidget* parent, QMenu* owner) : QObject(parent), parent_(parent)
{
    menu_ = new QMenu(QStringLiteral("语言 / Language"), owner);  // not translated
    menu_->setObjectName(QStringLiteral("LanguageMenu"));
    group_ = new QActionGroup(this);
    group_->setExclusive(true);
    const LanguageSetting stored = StoredLanguageSetting();
    const std::pair<LanguageSetting, QString> items[] = {
        {LanguageSetting::System, QStringLiteral("跟随系统 / System")},  // not translated
        {LanguageSetting::Chinese, QStringLiteral("中文")},              // not translated
        {LanguageSetting::English, QStringLiteral("English")},
    };
    for (const auto& [setting, text] : items) {
        QAction* a = menu_->addAction(text);
        a->setCheckable(true);
        a->setChecked(setting == stored);
        a->setData(static_cast<int>(setting));
        group_->addAction(a);
        connect(a, &QAction::triggered, this, [this, s = setting] { Choose(s); });
    }
}

void LanguageOption::Choose(LanguageSetting setting)
{
    if (setting == StoredLanguageSetting())
        return;
    StoreLanguageSetting(setting);
    if (AppLanguageFor(setting) == InstalledLanguage())
        return;
    // In both languages: the new one is not installed yet.
    AppMessageBox(parent_, QStringLiteral("界面语言将在下次启动 TintoraPro 时更改。\n"  // not translated
                                          "The interface language changes the next time TintoraPro starts."));
}

}  // namespace tintora
