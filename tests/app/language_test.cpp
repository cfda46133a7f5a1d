// The language of the texts: which one is chosen (TINTORA_LANG, then the
// menu's setting, then the locale), the windows in English and in Chinese,
// the menu that changes it, and the engine's texts in English.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>
#include <cstdlib>

#include "app/common/app_language.h"
#include "app/common/app_settings.h"
#include "app/common/commands.h"
#include "app_fixtures.h"
#include "i18n/engine_texts.h"
#include "i18n/language.h"

using namespace tintora;
using namespace tintora::test;

namespace {

// Sets (or, with null, removes) an environment variable for one scope.
class ScopedEnv {
public:
    // Reads the old value before overwriting it, so the destructor can put it back; `had_` tells a
    // variable that was unset apart from one that was set, even to an empty value.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        // A null `value` removes the variable instead of setting it.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Restores the saved value or removes the variable again. Objects are destroyed in reverse
    // order, so nested ScopedEnv objects for the same name unwind correctly, as in
    // LocaleComesFromTheEnvironment. Copying is deleted because two copies would both restore.
    ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Collects the texts of the menu bar's top-level actions that carry a menu; actions without one
// are skipped.
QStringList MenuTitles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* a : bar->actions())
        if (a->menu())
            titles << a->text();
    return titles;
}

// Returns null when `index` is past the last top-level action.
QMenu* SubMenu(QMenuBar* bar, int index)
{
    const QList<QAction*> tops = bar->actions();
    return index < tops.size() ? tops[index]->menu() : nullptr;
}

// Searches only the second top-level menu (View in the titles checked below). It matches the
// submenu by object name rather than title, so it is found in either language.
QMenu* LanguageMenu(QMenuBar* bar)
{
    QMenu* view = SubMenu(bar, 1);
    if (!view)
        return nullptr;
    for (QAction* a : view->actions())
        if (a->menu() && a->menu()->objectName() == QStringLiteral("LanguageMenu"))
            return a->menu();
    return nullptr;
}

// Short names for the two languages used throughout the test rows.
constexpr auto Zh = UiLanguage::Chinese;
constexpr auto En = UiLanguage::English;

}  // namespace

// Lets the enums be used as QTest data columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(tintora::UiLanguage)
Q_DECLARE_METATYPE(tintora::LanguageSetting)

class LanguageTest : public QObject {
    Q_OBJECT

    // Starts the program as it starts for a reader, with TINTORA_LANG `lang`.
    CMainFrame* Start(const char* lang)
    {
        // The variable is restored when Start returns, so the language must be chosen while
        // StartMainFrame runs.
        ScopedEnv env("TINTORA_LANG", lang);
        return StartMainFrame({1000, 700});
    }

private slots:
    // Runs after every test function. It removes the stored menu choice so one test's choice
    // cannot decide the next test's start, and it puts Chinese back as the installed language.
    void cleanup()
    {
        TheApp().ExitInstance();
        AppSettings().remove(QStringLiteral("Setting/Language"));
        InstallLanguage(Zh);
    }

    void ChoiceOrder_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<LanguageSetting>("setting");
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<UiLanguage>("expected");
        // System means no explicit choice, so TINTORA_LANG or the locale decides.
        const auto sys = LanguageSetting::System;
        // The locale alone: Chinese and the C/POSIX locale are Chinese, the others English.
        QTest::newRow("zh_CN") << QByteArray() << sys << QByteArray("zh_CN.UTF-8") << Zh;
        QTest::newRow("zh_TW") << QByteArray() << sys << QByteArray("zh_TW") << Zh;
        QTest::newRow("C") << QByteArray() << sys << QByteArray("C") << Zh;
        QTest::newRow("C.UTF-8") << QByteArray() << sys << QByteArray("C.UTF-8") << Zh;
        QTest::newRow("POSIX") << QByteArray() << sys << QByteArray("POSIX") << Zh;
        // An empty locale string counts as Chinese, like C and POSIX.
        QTest::newRow("no locale") << QByteArray() << sys << QByteArray() << Zh;
        QTest::newRow("en_US") << QByteArray() << sys << QByteArray("en_US.UTF-8") << En;
        QTest::newRow("de_DE") << QByteArray() << sys << QByteArray("de_DE.UTF-8") << En;
        QTest::newRow("ja_JP") << QByteArray() << sys << QByteArray("ja_JP.UTF-8") << En;
        // The menu's setting over the locale.
        QTest::newRow("setting en over zh") << QByteArray() << LanguageSetting::English << QByteArray("zh_CN") << En;
        QTest::newRow("setting zh over de") << QByteArray() << LanguageSetting::Chinese << QByteArray("de_DE") << Zh;
        // TINTORA_LANG over both; other values of it are ignored.
        QTest::newRow("env en over setting zh")
            << QByteArray("en") << LanguageSetting::Chinese << QByteArray("zh_CN") << En;
        QTest::newRow("env zh over setting en")
            << QByteArray("zh") << LanguageSetting::English << QByteArray("en_US") << Zh;
        QTest::newRow("env zh over de") << QByteArray("zh") << sys << QByteArray("de_DE") << Zh;
        // "fr" is not a known value, so it is skipped and the en_US locale decides.
        QTest::newRow("env unknown") << QByteArray("fr") << sys << QByteArray("en_US") << En;
        // A set but empty TINTORA_LANG is ignored like an unknown value, so the stored Chinese
        // setting wins over en_US.
        QTest::newRow("env empty") << QByteArray("") << LanguageSetting::Chinese << QByteArray("en_US") << Zh;
    }

    void ChoiceOrder()
    {
        QFETCH(QByteArray, env);
        QFETCH(LanguageSetting, setting);
        QFETCH(QByteArray, locale);
        QFETCH(UiLanguage, expected);
        // A null QByteArray becomes nullptr, meaning the variable is unset; a non-null empty one
        // passes an empty string.
        QCOMPARE(ChooseLanguage(env.isNull() ? nullptr : env.constData(), setting, locale.toStdString()), expected);
    }

    // Clears every variable that could outrank LANG, so only the values set below count. The
    // checks show the order LC_ALL, then LC_MESSAGES, then LANG, with TINTORA_LANG above them all.
    void LocaleComesFromTheEnvironment()
    {
        ScopedEnv lang("TINTORA_LANG", nullptr);
        ScopedEnv all("LC_ALL", nullptr);
        ScopedEnv messages("LC_MESSAGES", nullptr);
        {
            ScopedEnv l("LANG", "de_DE.UTF-8");
            QCOMPARE(LanguageOfProcess(), En);
            // LC_MESSAGES outranks LANG, so German gives way to Chinese.
            ScopedEnv m("LC_MESSAGES", "zh_CN.UTF-8");
            QCOMPARE(LanguageOfProcess(), Zh);
            // LC_ALL outranks both, and the C locale counts as Chinese.
            ScopedEnv a("LC_ALL", "C");
            QCOMPARE(LanguageOfProcess(), Zh);
        }
        // The inner block has ended, so LC_ALL, LC_MESSAGES and the first LANG are restored to
        // unset before this LANG is set.
        ScopedEnv l("LANG", "en_US.UTF-8");
        QCOMPARE(LanguageOfProcess(), En);
        // An explicit setting beats the en_US locale.
        QCOMPARE(LanguageOfProcess(LanguageSetting::Chinese), Zh);
        ScopedEnv e("TINTORA_LANG", "zh");
        // TINTORA_LANG beats even an explicit English setting.
        QCOMPARE(LanguageOfProcess(LanguageSetting::English), Zh);
    }

    void WindowSpeaksEnglish()
    {
        CMainFrame* frame = Start("en");
        QVERIFY(frame);
        QCOMPARE(InstalledLanguage(), En);
        QCOMPARE(MenuTitles(frame->menuBar()), (QStringList{"&File", "&View", "&Help"}));
        QCOMPARE(MenuText(ID_FILE_OPEN), QStringLiteral("&Open...\tCtrl+O"));
        QCOMPARE(MenuText(ID_FIT_WIDTH), QStringLiteral("Fit to Width"));
        QCOMPARE(ToolTipText(ID_TWO_PAGE), QStringLiteral("Two-page spread"));
        QMenu* language = LanguageMenu(frame->menuBar());
        QVERIFY(language);
        // The language menu's title holds both languages, and this check shows it stays so in an
        // English window.
        QCOMPARE(language->title(), QStringLiteral("语言 / Language"));
    }

    void WindowKeepsItsChineseTexts()
    {
        CMainFrame* frame = Start("zh");
        QVERIFY(frame);
        QCOMPARE(InstalledLanguage(), Zh);
        QCOMPARE(MenuTitles(frame->menuBar()),
                 (QStringList{QStringLiteral("文件(&F)"), QStringLiteral("查看(&V)"), QStringLiteral("帮助(&H)")}));
        QCOMPARE(MenuText(ID_FILE_OPEN), QStringLiteral("打开(&O)...\tCtrl+O"));
        // Some Chinese entries carry their English wording in parentheses.
        QCOMPARE(MenuText(ID_FIT_WIDTH), QStringLiteral("适合宽度 (Fit to width)"));
        QCOMPARE(StatusPrompt(ID_TWO_PAGE), QStringLiteral("并排显示相邻两页 (Two-page spreads)"));
    }

    // The menu stores the choice; the next start speaks it, and the reader is
    // told so when it changes the language.
    void MenuChoiceIsRememberedForTheNextStart()
    {
        // TINTORA_LANG is unset and LC_ALL is Chinese, so the System choice resolves to Chinese.
        ScopedEnv lang("TINTORA_LANG", nullptr);
        ScopedEnv all("LC_ALL", "zh_CN.UTF-8");
        CMainFrame* frame = StartMainFrame({1000, 700});
        QVERIFY(frame);
        QCOMPARE(InstalledLanguage(), Zh);
        QMenu* language = LanguageMenu(frame->menuBar());
        QVERIFY(language);
        const QList<QAction*> items = language->actions();
        // Three items. Index 0 is System and index 2 is English; index 1 is not used here.
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0]->text(), QStringLiteral("跟随系统 / System"));
        QVERIFY(items[0]->isChecked());
        // `log` gathers the messages shown while it exists.
        MessageLog log;
        // English differs from the installed Chinese, so the choice is stored and one message, in
        // both languages, says it takes effect at the next start.
        items[2]->trigger();  // English
        QCOMPARE(StoredLanguageSetting(), LanguageSetting::English);
        QCOMPARE(log.texts.size(), 1);
        QVERIFY(log.texts[0].contains(QStringLiteral("下次启动")));
        QVERIFY(log.texts[0].contains(QStringLiteral("next time")));
        // System resolves to the Chinese already installed, so the setting is stored but no second
        // message appears.
        items[0]->trigger();  // back to the system's Chinese: nothing changes, nothing said
        QCOMPARE(StoredLanguageSetting(), LanguageSetting::System);
        QCOMPARE(log.texts.size(), 1);
        // English again, so the stored setting is English when the program exits.
        items[2]->trigger();
        TheApp().ExitInstance();

        // LC_ALL is still Chinese here, so the English window proves the stored setting beats the
        // locale.
        frame = StartMainFrame({1000, 700});
        QVERIFY(frame);
        QCOMPARE(InstalledLanguage(), En);
        QCOMPARE(MenuTitles(frame->menuBar()).constFirst(), QStringLiteral("&File"));
        // The English item starts checked, reflecting the stored setting.
        QVERIFY(LanguageMenu(frame->menuBar())->actions()[2]->isChecked());
    }

    void EngineTextsInEnglish_data()
    {
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::newRow("fixed") << QStringLiteral("抱歉，在源文件夹下没有可供转换的文件。")
                               << QStringLiteral("Sorry, the source folder holds no files to convert.");
        QTest::newRow("summary lines")
            << QStringLiteral("40个文件需要转换，\n38个文件转换成功。\n您选择了中途停止。\n您想看结果记录吗？")
            << QStringLiteral(
                   "Files to convert: 40\nFiles converted: 38\nYou stopped the conversion.\nDo you want to see "
                   "the log?");
        // The Chinese text holds the count twice, once in its English parenthesis; the translation
        // keeps a single English sentence.
        QTest::newRow("one number twice")
            << QStringLiteral(
                   "处理完毕。\n跳过3个压缩包（压缩包不作修改）。(3 archives skipped: archives are never modified.)")
            << QStringLiteral("Done.\n3 archives skipped: archives are never modified.");
        QTest::newRow("crop pieces") << QStringLiteral("左2.5%, 下10.0%, 填白")
                                     << QStringLiteral("left 2.5%, bottom 10.0%, Fill with white");
        QTest::newRow("colour mode") << QStringLiteral("16级灰度") << QStringLiteral("16 greys");
        // The line break stays CR LF, and the path after it is kept as it is, Chinese character
        // included.
        QTest::newRow("CR LF kept") << QStringLiteral("处理完毕。\r\n/tmp/页/a.bmp")
                                    << QStringLiteral("Done.\r\n/tmp/页/a.bmp");
        // Text without a translation comes back unchanged.
        QTest::newRow("unknown text as it is") << QStringLiteral("truncated") << QStringLiteral("truncated");
    }

    void EngineTextsInEnglish()
    {
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        // InstallLanguage reports success; the English translations must be installed for
        // EngineText to translate.
        QVERIFY(InstallLanguage(En));
        QCOMPARE(EngineText(chinese.toStdString()), english);
        // With Chinese installed, EngineText returns its input unchanged. cleanup also reinstalls
        // Chinese after each row.
        InstallLanguage(Zh);
        QCOMPARE(EngineText(chinese.toStdString()), chinese);
    }
};

QTEST_MAIN(LanguageTest)
#include "language_test.moc"
