#pragma once

// 查看 → "语言 / Language": follow the system, Chinese or English. The choice
// is remembered in the settings store and takes effect at the next start
// (the windows' texts are made once); a message says so when it changes the
// language. TINTORA_LANG, when set, still decides over it.

#include <QObject>

#include "i18n/language.h"

class QActionGroup;
class QMenu;
class QWidget;

namespace tintora {

class LanguageOption : public QObject {
    Q_OBJECT
public:
    LanguageOption(QWidget* parent, QMenu* owner);

    QMenu* Menu() const { return menu_; }

private:
    void Choose(LanguageSetting setting);

    QWidget* parent_;
    QMenu* menu_ = nullptr;
    QActionGroup* group_ = nullptr;
};

}  // namespace tintora
