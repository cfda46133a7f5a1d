#pragma once

// The language of the texts people read: Chinese (the texts as written in
// the sources) or English (translations/tintora_en.ts, embedded as a .qm).
// Shared by the viewer and tintora-cli; needs Qt Core only.

#include <QString>
#include <string>

namespace tintora {

enum class UiLanguage { Chinese, English };

// What the viewer's menu holds: follow the system, or one language.
enum class LanguageSetting { System = 0, Chinese = 1, English = 2 };

// TINTORA_LANG's value ("zh", "en"; anything else is ignored), then the
// setting, then the locale: zh_*, C and POSIX (and no locale) are Chinese,
// every other locale English.
UiLanguage ChooseLanguage(const char* envValue, LanguageSetting setting, const std::string& localeName);

// The locale that names the language of messages: LC_ALL, LC_MESSAGES, LANG,
// the first one set; empty when none is.
std::string MessageLocaleName();

// The language of this process under `setting`: ChooseLanguage with
// TINTORA_LANG and MessageLocaleName().
UiLanguage LanguageOfProcess(LanguageSetting setting = LanguageSetting::System);

// Makes `language` the one Translate() and, when a QCoreApplication exists,
// tr() answer in; Qt's own texts follow (its Chinese for Chinese). False when
// the English table could not be loaded (the texts stay Chinese).
bool InstallLanguage(UiLanguage language);
UiLanguage InstalledLanguage();

// The text of `source` in the installed language; `source` when it has none.
QString Translate(const char* context, const char* source);
// The same as UTF-8, for the command-line program.
std::string TranslateUtf8(const char* context, const char* source);

}  // namespace tintora
