/*
 * Keeps the reader's language choice in the settings store as an integer and turns it into the
 * language the process installs.
 */
#include "app/common/app_language.h"

#include <QString>

#include "app/common/app_settings.h"

namespace tintora {

namespace {

const QString kLanguageKey = QStringLiteral("Setting/Language");

}  // namespace

LanguageSetting StoredLanguageSetting()
{
    bool ok = false;
    const int value = AppSettings().value(kLanguageKey).toInt(&ok);
    // A missing or non-numeric value, or one outside 0 to English, falls back to System.
    if (!ok || value < 0 || value > static_cast<int>(LanguageSetting::English))
        return LanguageSetting::System;
    return static_cast<LanguageSetting>(value);
}

void StoreLanguageSetting(LanguageSetting setting)
{
    AppSettings().setValue(kLanguageKey, static_cast<int>(setting));
    AppSettings().sync();
}

UiLanguage AppLanguageFor(LanguageSetting setting)
{
    return LanguageOfProcess(setting);
}

void InstallAppLanguage()
{
    InstallLanguage(AppLanguageFor(StoredLanguageSetting()));
}

}  // namespace tintora
