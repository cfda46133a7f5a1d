#pragma once

// The viewer's language: TINTORA_LANG, else the reader's choice in the 查看
// menu (kept in the settings store), else the system's locale.

#include "i18n/language.h"

namespace tintora {

LanguageSetting StoredLanguageSetting();
void StoreLanguageSetting(LanguageSetting setting);

// The language the viewer starts in with `setting`.
UiLanguage AppLanguageFor(LanguageSetting setting);

// Installs the language of the stored setting into the application; called
// before the first window is made.
void InstallAppLanguage();

}  // namespace tintora
