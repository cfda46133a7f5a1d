/*
 * Holds the process's interface language in one function-local state. ChooseLanguage picks a
 * language from the environment variable, the setting and the locale. InstallLanguage loads the
 * embedded English table and Qt's own translations, and registers them with QCoreApplication when
 * one exists. Translate asks the held English translator directly, so lookups work with or without
 * an application. Calling InstallLanguage again first removes what the previous call installed.
 */
#include "i18n/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace tintora {

namespace {

struct Installed {
    // Stays Chinese until an English table has actually loaded.
    UiLanguage language = UiLanguage::Chinese;
    // Held apart from the application so the command-line program, which has
    // no QCoreApplication, translates through the same table.
    std::unique_ptr<QTranslator> english;
    // Set only when a QCoreApplication exists and Qt's translation file was found.
    std::unique_ptr<QTranslator> qtTexts;
    // Records whether the translators were handed to the application, so the next InstallLanguage
    // knows to remove them before dropping them.
    bool inApplication = false;
};

Installed& State()
{
    static Installed state;
    return state;
}

bool IsChineseLocale(std::string_view name)
{
    if (name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.") || name.starts_with("POSIX."))
        return true;
    return name.starts_with("zh");
}

}  // namespace

UiLanguage ChooseLanguage(const char* envValue, LanguageSetting setting, const std::string& localeName)
{
    // A null pointer, as getenv gives for an unset variable, counts as no value.
    const std::string_view env = envValue ? envValue : "";
    if (env == "zh")
        return UiLanguage::Chinese;
    if (env == "en")
        return UiLanguage::English;
    if (setting == LanguageSetting::Chinese)
        return UiLanguage::Chinese;
    if (setting == LanguageSetting::English)
        return UiLanguage::English;
    return IsChineseLocale(localeName) ? UiLanguage::Chinese : UiLanguage::English;
}

std::string MessageLocaleName()
{
    // The first variable holding a non-empty value wins; an empty value is passed over as if
    // unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

UiLanguage LanguageOfProcess(LanguageSetting setting)
{
    return ChooseLanguage(std::getenv("TINTORA_LANG"), setting, MessageLocaleName());
}

bool InstallLanguage(UiLanguage language)
{
    Installed& s = State();
    QCoreApplication* app = QCoreApplication::instance();
    // Translators installed by the previous call are removed before the pointers holding them are
    // reset.
    if (s.inApplication) {
        if (s.english)
            QCoreApplication::removeTranslator(s.english.get());
        if (s.qtTexts)
            QCoreApplication::removeTranslator(s.qtTexts.get());
    }
    s.english.reset();
    s.qtTexts.reset();
    // Chinese is recorded first, so a failed English load leaves Chinese as the reported language.
    s.language = UiLanguage::Chinese;
    s.inApplication = app != nullptr;

    bool loaded = true;
    if (language == UiLanguage::English) {
        auto table = std::make_unique<QTranslator>();
        // Loaded from the Qt resource system, so no file beside the program is needed.
        loaded = table->load(QStringLiteral(":/i18n/tintora_en.qm"));
        if (loaded) {
            s.english = std::move(table);
            s.language = UiLanguage::English;
        }
    }
    // Qt's standard buttons and dialogs: its Chinese beside the Chinese texts;
    // its own English (built in, or qtbase_en where installed) otherwise.
    auto qt = std::make_unique<QTranslator>();
    const QString qtName =
        s.language == UiLanguage::Chinese ? QStringLiteral("qtbase_zh_CN") : QStringLiteral("qtbase_en");
    // Qt's own tables are loaded only inside an application; a missing file leaves qtTexts empty
    // and does not change the return value.
    if (app && qt->load(qtName, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        s.qtTexts = std::move(qt);
    if (app) {
        if (s.qtTexts)
            QCoreApplication::installTranslator(s.qtTexts.get());
        // English goes in after Qt's table; Qt searches the most recently installed translator
        // first.
        if (s.english)
            QCoreApplication::installTranslator(s.english.get());
    }
    // Reports only the English load; a request for Chinese always returns true.
    return loaded;
}

UiLanguage InstalledLanguage()
{
    return State().language;
}

QString Translate(const char* context, const char* source)
{
    const Installed& s = State();
    if (s.english) {
        QString text = s.english->translate(context, source);
        // An entry with an empty translation falls back to the Chinese source rather than showing
        // nothing.
        if (!text.isNull() && !text.isEmpty())
            return text;
    }
    return QString::fromUtf8(source);
}

std::string TranslateUtf8(const char* context, const char* source)
{
    return Translate(context, source).toStdString();
}

}  // namespace tintora
