/*
 * Exercises NamedSetDlg in its save and load modes against the named-sets settings file. The init
 * slot deletes that file and resets the global CurrentParams before every test, so each test
 * starts with no stored sets and default values. WriteStore seeds the file and StoreText reads it
 * back byte for byte. MessageLog records every message box the dialog raises and can supply the
 * answer to a question. Each test builds a dialog, drives it through its accessors and accept,
 * reject or DeleteSelected, then checks the dialog's result, the logged texts, the file and
 * CurrentParams.
 */
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/dialogs/named_set_dlg.h"
#include "app_fixtures.h"
#include "params/named_sets.h"
#include "params/param_block.h"
#include "params/settings_folder.h"

using namespace tintora;
using test::MessageLog;

namespace {

// The settings file as the test left it ("" when there is none).
std::string StoreText()
{
    // When the file does not exist the stream is not open, so the insertion below copies no
    // characters and the returned string is empty.
    std::ifstream in(NamedSetsPath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The settings folder is created first because std::ofstream does not create directories. The
// temporary stream truncates any existing file and closes at the end of the statement, so the
// bytes are on disk before the dialog reads them.
void WriteStore(const std::string& text)
{
    QVERIFY(EnsureSettingsFolder());
    std::ofstream(NamedSetsPath(), std::ios::binary) << text;
}

// Returns the texts in row order, so a comparison against a literal list also checks the dialog's
// sort order.
QStringList ListedNames(const NamedSetDlg& dialog)
{
    QStringList names;
    for (int i = 0; i < dialog.NameList()->count(); ++i)
        names << dialog.NameList()->item(i)->text();
    return names;
}

// Requires exactly one exact, case-sensitive match, then makes it the current item, as a click in
// the list would.
void Select(NamedSetDlg& dialog, const QString& name)
{
    const QList<QListWidgetItem*> found = dialog.NameList()->findItems(name, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    dialog.NameList()->setCurrentItem(found.first());
}

// The dialog can refuse accept() and stay open, so tests read result() to tell whether the accept
// actually took effect.
bool Accepted(const NamedSetDlg& dialog)
{
    return dialog.result() == QDialog::Accepted;
}

// These are the dialog's prompt texts and the two questions. MessageLog answers the questions, and
// tests compare its recorded texts against these constants.
const QString kSavePrompt = QStringLiteral("请输入新设置的名称：");
const QString kLoadPrompt = QStringLiteral("请选择欲读取的设置：");
const QString kOverwrite = QStringLiteral("在磁盘中有同名的设置存在，您想覆盖吗？");
const QString kDeleteQuestion = QStringLiteral("您真的想从磁盘记录中删除当前设置吗？");

// A hand-written set touching every kind of field.
const char* const kFullSet =
    "[Scan]\n"
    "Brightness=150\nContrast=90\nHighlight=120\nThreshold=200\nGamma=80\nResize=50\n"
    "JpegQuality=85\nJp2Rate=20\nX1=10\nX2=200\nY1=-5\nY2=240\n"
    "GreyScale=7\nSharpen=3\nBlur=0\nResizeType=2\nSourceFiles=5\nTargetFiles=3\n"
    "FillBlank=1\nCroppingLeft_P=25\nCroppingTop_P=0\nCroppingRight_P=0\nCroppingBottom_P=10\n"
    "AutoLevels=2\nRotate=1\nErode=2\nChangeRGB=1\nNegate=0\nLumCorrect=1\nDPI=600\n";

}  // namespace

// Qt Test runs each private slot as a separate test and calls init before every one of them.
class NamedSetDlgTest : public QObject {
    Q_OBJECT
private slots:
    // remove_all with an error_code never throws. A missing file is not an error here, and it also
    // clears the directory that unwritableStoreStaysOpen leaves at the file's path. After Reset
    // the tests rely on Brightness 100, DPI 300 and an empty set name.
    void init()
    {
        std::error_code ec;
        std::filesystem::remove_all(NamedSetsPath(), ec);
        CurrentParams.Reset();
    }

    // Blanks around the typed name are trimmed before it is used both as the section name and as
    // CurrentParams' name. AutoPlaySeconds is not one of the stored keys, yet it must survive the
    // save unchanged.
    void saveStoresTrimmedNameAndNamesCurrentParams()
    {
        WriteStore("[Other]\nSharpen=1\n");
        CurrentParams.SetValue(ParamIndex::Brightness, 150);
        CurrentParams.SetValue(ParamIndex::Sharpen, 4);
        CurrentParams.SetValue(ParamIndex::CroppingLeft_P, 25);
        CurrentParams.SetValue(ParamIndex::AutoPlaySeconds, 7);
        MessageLog log;
        NamedSetDlg dialog(NamedSetDlg::SaveMode, kSavePrompt);
        // isVisibleTo is used because the dialog is never shown; it reports whether the box would
        // be visible once the dialog is shown.
        QVERIFY(dialog.NameBox()->isVisibleTo(&dialog));
        dialog.NameBox()->setText(QStringLiteral("  夜间 Scan  "));
        dialog.accept();
        QVERIFY(Accepted(dialog));
        // A valid new name raises no message box.
        QVERIFY(log.texts.isEmpty());
        QCOMPARE(CurrentParams.GetName(), std::string("夜间 Scan"));
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Brightness), 150);
        QCOMPARE(CurrentParams.GetValue(ParamIndex::AutoPlaySeconds), 7);

        NamedSetValues stored;
        QVERIFY(ReadNamedSet("夜间 Scan", stored));
        QCOMPARE(NamedSetValueNumber(stored, ParamIndex::Brightness), 150);
        QCOMPARE(stored.number[ParamIndex::Sharpen], 4);
        QCOMPARE(stored.number[ParamIndex::CroppingLeft_P], 25);
        // Finding the old section at offset 0 shows the earlier set is still at the start of the
        // file, unchanged, with the new section written after it.
        QVERIFY(StoreText().find("[Other]\nSharpen=1\n") == 0);  // other sets kept
        QVERIFY(StoreText().find("[夜间 Scan]") != std::string::npos);
    }

    // In save mode the value panel shows CurrentParams, not any stored set, and the name box
    // starts with the current set's name.
    void saveModeShowsCurrentParams()
    {
        WriteStore("[b]\nSharpen=0\n[A]\nSharpen=0\n");
        CurrentParams.SetName("Mine");
        CurrentParams.SetValue(ParamIndex::Contrast, 130);
        CurrentParams.SetValue(ParamIndex::GreyScale, 1);
        CurrentParams.SetValue(ParamIndex::Negate, 1);
        CurrentParams.SetValue(ParamIndex::CroppingTop_P, 5);
        NamedSetDlg dialog(NamedSetDlg::SaveMode, kSavePrompt);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("设置管理"));
        QCOMPARE(dialog.NameBox()->text(), QStringLiteral("Mine"));
        QCOMPARE(ListedNames(dialog), (QStringList{"A", "b"}));
        QCOMPARE(dialog.ShownValue(ParamIndex::Contrast), QStringLiteral("130"));
        // GreyScale 1 is shown as a text label while Negate 1 is shown as a bare number, so each
        // field has its own formatting.
        QCOMPARE(dialog.ShownValue(ParamIndex::GreyScale), QStringLiteral("256级灰度"));
        QCOMPARE(dialog.ShownValue(ParamIndex::Negate), QStringLiteral("1"));
        // DPI was never set, so the panel shows the default 300.
        QCOMPARE(dialog.ShownValue(ParamIndex::DPI), QStringLiteral("300"));
        // CroppingTop_P 5 is shown as 0.5%, which means crop values are held in tenths of a
        // percent.
        QCOMPARE(dialog.ShownCropSummary(), QStringLiteral("上0.5%"));
        // No delete in save mode; picking a stored name fills the box.
        const auto buttons = dialog.findChildren<QPushButton*>();
        // The delete button exists but stays hidden in save mode.
        for (QPushButton* button : buttons)
            if (button->text() == QStringLiteral("删除"))
                QVERIFY(!button->isVisibleTo(&dialog));
        Select(dialog, "b");
        QCOMPARE(dialog.NameBox()->text(), QStringLiteral("b"));
        // Selecting a stored name only copies its name into the box; the panel keeps showing the
        // values that will be saved.
        QCOMPARE(dialog.ShownValue(ParamIndex::Contrast), QStringLiteral("130"));  // still the values to save
    }

    // Empty and blank-only names share one generic message. The bracket and tab rows take their
    // expected text from NamedSetNameProblem, so these rows follow that function's wording.
    void saveRefusesBadNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << QStringLiteral("请输入有效的设置名称。");
        QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral("请输入有效的设置名称。");
        QTest::newRow("bracket") << QStringLiteral("a]b") << QString::fromStdString(NamedSetNameProblem("a]b"));
        QTest::newRow("control character")
            << QStringLiteral("a\tb") << QString::fromStdString(NamedSetNameProblem("a\tb"));
    }
    void saveRefusesBadNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        // Guards against NamedSetNameProblem returning no text, which would turn the later
        // comparison into a check for nothing.
        QVERIFY(!message.isEmpty());
        MessageLog log;
        NamedSetDlg dialog(NamedSetDlg::SaveMode, kSavePrompt);
        dialog.NameBox()->setText(name);
        dialog.accept();
        // A refused name keeps the dialog open, creates no file and leaves CurrentParams unnamed.
        QVERIFY(!Accepted(dialog));
        QCOMPARE(log.texts, QStringList{message});
        QCOMPARE(StoreText(), std::string());
        QCOMPARE(CurrentParams.GetName(), std::string());
    }

    // Whether a section counts as an existing set depends on its Sharpen key. Only a section whose
    // Sharpen is present and not -1 triggers the overwrite question.
    void overwrite_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        const QByteArray withSharpen = "[Keep]\nBrightness=40\nSharpen=2\nNote=hand\n";
        QTest::newRow("yes overwrites") << withSharpen << true << int(QMessageBox::Yes) << true;
        QTest::newRow("no stays open") << withSharpen << true << int(QMessageBox::No) << false;
        // Sharpen=-1 or no Sharpen key counts as no set: written without asking.
        QTest::newRow("sharpen -1") << QByteArray("[Keep]\nBrightness=40\nSharpen=-1\n") << false
                                    << int(QMessageBox::No) << true;
        // The lower-case section has no Sharpen key, so the save goes ahead without a question.
        // The check near the end shows that the save replaces this section rather than adding a
        // "Keep" beside it.
        QTest::newRow("no sharpen key") << QByteArray("[keep]\nBrightness=40\n") << false << int(QMessageBox::No)
                                        << true;
    }
    void overwrite()
    {
        QFETCH(QByteArray, existing);
        QFETCH(bool, asked);
        QFETCH(int, answer);
        QFETCH(bool, written);
        WriteStore(existing.toStdString());
        CurrentParams.SetValue(ParamIndex::Brightness, 160);
        // The MessageLog is constructed with the button it should answer to any question.
        MessageLog log{QMessageBox::StandardButton(answer)};
        NamedSetDlg dialog(NamedSetDlg::SaveMode, kSavePrompt);
        dialog.NameBox()->setText(QStringLiteral("Keep"));
        dialog.accept();
        QCOMPARE(log.texts, asked ? QStringList{kOverwrite} : QStringList{});
        QCOMPARE(Accepted(dialog), written);
        NamedSetValues stored;
        QVERIFY(ReadNamedSet("Keep", stored));
        // Brightness 160 comes from CurrentParams when the save goes through; otherwise the
        // section keeps the 40 it was seeded with.
        QCOMPARE(NamedSetValueNumber(stored, ParamIndex::Brightness), written ? 160 : 40);
        QCOMPARE(CurrentParams.GetName(), written ? std::string("Keep") : std::string());
        // Answering No leaves the dialog open with the typed name still in the box, so the user
        // can choose another name.
        if (!written)
            QCOMPARE(dialog.NameBox()->text(), QStringLiteral("Keep"));
        if (written)
            QCOMPARE(ListNamedSets().size(), size_t(1));  // same section, any case
    }

    // A settings file that cannot be read or replaced: the user is told, the
    // dialog stays open and CurrentParams keeps its name.
    void unwritableStoreStaysOpen()
    {
        // A directory at the file's path makes both reading and replacing the file fail.
        QVERIFY(EnsureSettingsFolder());
        std::filesystem::create_directory(NamedSetsPath());
        MessageLog log;
        NamedSetDlg dialog(NamedSetDlg::SaveMode, kSavePrompt);
        // The problem is detected when the dialog is built, before anything is typed.
        QVERIFY(!dialog.StoreProblem().isEmpty());
        dialog.NameBox()->setText(QStringLiteral("New"));
        dialog.accept();
        QVERIFY(!Accepted(dialog));
        QCOMPARE(log.texts.size(), 1);
        // The single message includes the file's path.
        QVERIFY(log.texts[0].contains(QString::fromStdString(NamedSetsPath())));
        QCOMPARE(CurrentParams.GetName(), std::string());
    }

    // The list sorts without regard to case: "Zeta" comes after "gamma" even though 'Z' sorts
    // before lowercase letters in ASCII. The Chinese name comes last.
    void listSortedAndCurrentNameSelected()
    {
        WriteStore(
            "[gamma]\nBrightness=3\n[中文]\nBrightness=4\n[Alpha]\nBrightness=1\n[beta]\nBrightness=2\n"
            "[Zeta]\nBrightness=5\n");
        // CurrentParams is named "BETA", yet the entry "beta" is preselected, so matching the
        // current name ignores case.
        CurrentParams.SetName("BETA");
        NamedSetDlg dialog(NamedSetDlg::LoadMode, kLoadPrompt);
        QCOMPARE(ListedNames(dialog), (QStringList{"Alpha", "beta", "gamma", "Zeta", "中文"}));
        QCOMPARE(dialog.NameList()->selectedItems().size(), 1);
        QCOMPARE(dialog.NameList()->selectedItems().first()->text(), QStringLiteral("beta"));
        // The preselected set's stored Brightness 2 is shown, not the current value 100.
        QCOMPARE(dialog.ShownValue(ParamIndex::Brightness), QStringLiteral("2"));
        QVERIFY(!dialog.NameBox()->isVisibleTo(&dialog));
        bool promptShown = false;
        // The load prompt passed to the constructor must appear as the text of some label.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            promptShown |= label->text() == kLoadPrompt;
        QVERIFY(promptShown);

        // A name that is not stored selects nothing and shows nothing.
        CurrentParams.SetName("Missing");
        // With no match nothing is selected, and every value field is left empty rather than
        // filled with defaults.
        NamedSetDlg none(NamedSetDlg::LoadMode, kLoadPrompt);
        QVERIFY(none.NameList()->selectedItems().isEmpty());
        QCOMPARE(none.ShownValue(ParamIndex::Brightness), QString());
        QCOMPARE(none.ShownValue(ParamIndex::GreyScale), QString());
        QCOMPARE(none.ShownValue(ParamIndex::DPI), QString());
    }

    // Each row pairs slotList[i] with shown[i]. crop is the expected summary text, with an empty
    // string meaning no crop is shown.
    void selectionShowsStoredValues_data()
    {
        QTest::addColumn<QByteArray>("store");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<ParamIndex>>("slotList");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("crop");
        const QList<ParamIndex> slotList{
            ParamIndex::Brightness,  ParamIndex::Threshold,  ParamIndex::Gamma,       ParamIndex::Resize,
            ParamIndex::JpegQuality, ParamIndex::Jp2Rate,    ParamIndex::X1,          ParamIndex::Y1,
            ParamIndex::X2,          ParamIndex::Y2,         ParamIndex::GreyScale,   ParamIndex::Sharpen,
            ParamIndex::Blur,        ParamIndex::ResizeType, ParamIndex::SourceFiles, ParamIndex::TargetFiles,
            ParamIndex::AutoLevels,  ParamIndex::Rotate,     ParamIndex::Erode,       ParamIndex::ChangeRGB,
            ParamIndex::Negate,      ParamIndex::LumCorrect, ParamIndex::DPI};
        // kFullSet traced through the fields: GreyScale 7 is shown as "纯黑白", Sharpen 3 as "03级",
        // Blur 0 as "无", ResizeType 2 as "nearest", SourceFiles 5 as "*.png" and TargetFiles 3 as
        // ".tif". In the crop summary, CroppingLeft_P 25 becomes 2.5%, CroppingBottom_P 10 becomes
        // 1.0%, and FillBlank 1 appends "填白".
        QTest::newRow("every kind of field")
            << QByteArray(kFullSet) << "Scan" << slotList
            << QStringList{"150",       "200",  "80",     "50",   "85", "20",      "10",    "-5",
                           "200",       "240",  "纯黑白", "03级", "无", "nearest", "*.png", ".tif",
                           "自动色阶2", "左旋", "02",     "1",    "0",  "1",       "600"}
            << QStringLiteral("左2.5%, 下1.0%, 填白");
        // Missing keys: grey 256, bilinear, no selection for the three -1 lists.
        QTest::newRow("only brightness")
            << QByteArray("[Hand]\nBrightness=150\n") << "Hand" << slotList
            << QStringList{"150",
                           "190",
                           "100",
                           "100",
                           "70",
                           "15",
                           "0",
                           "0",
                           "0",
                           "0",
                           "256级灰度",
                           "无",
                           "无",
                           "bilinear",
                           "*.jpg;*.jpeg;*.gif;*.ufo;*.bmp;*.png;*.tif;*.wmf;*.jp2;*.j2k;*.jpc;*.j2c;*.webp;*.avif;*."
                           "heif;*.heic;*.jxl",
                           ".jpg",
                           "",
                           "",
                           "",
                           "0",
                           "0",
                           "0",
                           "300"}
            << QString();
        // DPI 50 is shown as 96, so low values are raised. Texts that are not numbers are shown as
        // written. Sharpen 12 and Rotate -3 lie outside their lists and are shown empty.
        QTest::newRow("low DPI and odd texts")
            << QByteArray("[Odd]\nDPI=50\nBrightness=abc\nGamma= 120x\nSharpen=12\nRotate=-3\n") << "Odd"
            << QList<ParamIndex>{ParamIndex::DPI, ParamIndex::Brightness, ParamIndex::Gamma, ParamIndex::Sharpen,
                                 ParamIndex::Rotate}
            << QStringList{"96", "abc", "120x", "", ""} << QString();
    }
    // The store always begins with a set "First" that has a crop, so selecting the row's set must
    // replace that crop summary, including clearing it to empty.
    void selectionShowsStoredValues()
    {
        QFETCH(QByteArray, store);
        QFETCH(QString, name);
        QFETCH(QList<ParamIndex>, slotList);
        QFETCH(QStringList, shown);
        QFETCH(QString, crop);
        WriteStore("[First]\nBrightness=1\nCroppingTop_P=5\n" + store.toStdString());
        NamedSetDlg dialog(NamedSetDlg::LoadMode, kLoadPrompt);
        Select(dialog, "First");
        QCOMPARE(dialog.ShownCropSummary(), QStringLiteral("上0.5%"));
        Select(dialog, name);
        // On failure the message names the slot number and the text actually shown.
        for (int i = 0; i < slotList.size(); ++i)
            QVERIFY2(
                dialog.ShownValue(slotList[i]) == shown[i],
                qPrintable(
                    QStringLiteral("slot %1: %2").arg(SlotNumber(slotList[i])).arg(dialog.ShownValue(slotList[i]))));
        QCOMPARE(dialog.ShownCropSummary(), crop);
    }

    // Loading copies only the stored keys into CurrentParams. The slots listed in unstored must
    // keep whatever values they had before the load.
    void loadAppliesStoredSlotsOnly()
    {
        WriteStore(std::string(kFullSet) + "[Odd]\nBrightness=abc\nGamma= 120x\nDPI=5000\n");
        const ParamIndex unstored[] = {ParamIndex::Spare8, ParamIndex::IncludeSubfolders, ParamIndex::AutoPlaySeconds,
                                       ParamIndex::OpenPreview, ParamIndex::CopyFileTimes};
        // 40 plus the slot number gives each unstored slot its own value, so a slot that was
        // overwritten cannot go unnoticed.
        for (ParamIndex slot : unstored)
            CurrentParams.SetValue(slot, 40 + SlotNumber(slot));
        CurrentParams.SetName("Before");

        MessageLog log;
        NamedSetDlg dialog(NamedSetDlg::LoadMode, kLoadPrompt);
        Select(dialog, "Scan");
        dialog.accept();
        QVERIFY(Accepted(dialog));
        QVERIFY(log.texts.isEmpty());
        QCOMPARE(CurrentParams.GetName(), std::string("Scan"));
        NamedSetValues stored;
        QVERIFY(ReadNamedSet("Scan", stored));
        // Each key slot must equal the number parsed from the stored text, including negative
        // values such as Y1 -5.
        for (ParamIndex slot : kNamedSetKeyOrder)
            QCOMPARE(CurrentParams.GetValue(slot), NamedSetValueNumber(stored, slot));
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Y1), -5);
        QCOMPARE(CurrentParams.GetValue(ParamIndex::CroppingBottom_P), 10);
        for (ParamIndex slot : unstored)
            QCOMPARE(CurrentParams.GetValue(slot), 40 + SlotNumber(slot));

        // Texts that are no number apply as 0, a leading number as itself; DPI clamped.
        NamedSetDlg odd(NamedSetDlg::LoadMode, kLoadPrompt);
        Select(odd, "Odd");
        odd.accept();
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Brightness), 0);
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Gamma), 120);
        QCOMPARE(CurrentParams.GetValue(ParamIndex::DPI), 1000);
        QCOMPARE(CurrentParams.GetValue(ParamIndex::GreyScale), 1);
        QCOMPARE(CurrentParams.GetValue(ParamIndex::AutoLevels), -1);
    }

    // OK with nothing selected shows a message, keeps the dialog open and loads nothing, so
    // Brightness stays at its default 100.
    void loadWithoutSelectionStaysOpen()
    {
        WriteStore("[A]\nBrightness=10\n");
        MessageLog log;
        NamedSetDlg dialog(NamedSetDlg::LoadMode, kLoadPrompt);
        QVERIFY(dialog.NameList()->selectedItems().isEmpty());
        dialog.accept();
        QVERIFY(!Accepted(dialog));
        QCOMPARE(log.texts, QStringList{QStringLiteral("抱歉，请先从列表中选择您希望读取的设置。")});
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Brightness), 100);
    }

    // The set vanished from the file after the dialog listed it.
    void loadOfVanishedSetStaysOpen()
    {
        // The file is rewritten after the dialog has listed both sets, so "A" is still listed but
        // can no longer be read when OK is pressed.
        WriteStore("[A]\nBrightness=10\n[B]\nBrightness=20\n");
        MessageLog log;
        NamedSetDlg dialog(NamedSetDlg::LoadMode, kLoadPrompt);
        WriteStore("[B]\nBrightness=20\n");
        Select(dialog, "A");
        dialog.accept();
        QVERIFY(!Accepted(dialog));
        QCOMPARE(log.texts.size(), 1);
        // The message quotes the missing set's name.
        QVERIFY(log.texts[0].contains(QStringLiteral("“A”")));
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Brightness), 100);
        QCOMPARE(CurrentParams.GetName(), std::string());
    }

    // After a delete the new first row is selected and its Brightness is shown. With nothing
    // selected, a different message is shown in place of the question and nothing is deleted.
    void deleteSet_data()
    {
        QTest::addColumn<QByteArray>("store");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("shownBrightness");
        const QByteArray three = "[A]\nBrightness=10\n[B]\nBrightness=20\n[C]\nBrightness=30\n";
        QTest::newRow("yes removes and shows the first")
            << three << "B" << int(QMessageBox::Yes) << QStringList{kDeleteQuestion} << QStringList{"A", "C"} << "10";
        QTest::newRow("yes on the first shows the next first")
            << three << "A" << int(QMessageBox::Yes) << QStringList{kDeleteQuestion} << QStringList{"B", "C"} << "20";
        QTest::newRow("no keeps it") << three << "B" << int(QMessageBox::No) << QStringList{kDeleteQuestion}
                                     << QStringList{"A", "B", "C"} << "20";
        QTest::newRow("the only set leaves nothing")
            << QByteArray("[A]\nBrightness=10\n") << "A" << int(QMessageBox::Yes) << QStringList{kDeleteQuestion}
            << QStringList{} << "";
        QTest::newRow("nothing selected") << three << "" << int(QMessageBox::Yes)
                                          << QStringList{QStringLiteral("抱歉，请先从列表中选择您希望删除的设置。")}
                                          << QStringList{"A", "B", "C"} << "";
    }
    void deleteSet()
    {
        QFETCH(QByteArray, store);
        QFETCH(QString, selected);
        QFETCH(int, answer);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, left);
        QFETCH(QString, shownBrightness);
        WriteStore(store.toStdString());
        MessageLog log{QMessageBox::StandardButton(answer)};
        NamedSetDlg dialog(NamedSetDlg::LoadMode, kLoadPrompt);
        if (!selected.isEmpty())
            Select(dialog, selected);
        // DeleteSelected is called directly, doing what the delete button does.
        dialog.DeleteSelected();
        QCOMPARE(log.texts, messages);
        QCOMPARE(ListedNames(dialog), left);
        QStringList onDisk;
        for (const std::string& name : ListNamedSets())
            onDisk << QString::fromStdString(name);
        // The list on disk must match the dialog's list, so the dialog removed the section from
        // the file and did not only hide the row.
        QCOMPARE(onDisk, left);
        QCOMPARE(dialog.ShownValue(ParamIndex::Brightness), shownBrightness);
        if (left.isEmpty()) {
            QCOMPARE(dialog.ShownValue(ParamIndex::DPI), QString());
            QCOMPARE(dialog.ShownValue(ParamIndex::ResizeType), QString());
            QCOMPARE(dialog.ShownCropSummary(), QString());
            // OK now has nothing to load.
            log.texts.clear();
            // With every set deleted, OK has nothing to load and gives the same message as a load
            // with no selection.
            dialog.accept();
            QCOMPARE(log.texts, QStringList{QStringLiteral("抱歉，请先从列表中选择您希望读取的设置。")});
        }
        // Deleting never closes the dialog, whatever the answer.
        QVERIFY(!Accepted(dialog));
    }

    // Cancel leaves CurrentParams untouched, even though a set was selected and its values were
    // shown.
    void cancelChangesNothing()
    {
        WriteStore(kFullSet);
        NamedSetDlg dialog(NamedSetDlg::LoadMode, kLoadPrompt);
        Select(dialog, "Scan");
        dialog.reject();
        QCOMPARE(CurrentParams.GetValue(ParamIndex::Brightness), 100);
        QCOMPARE(CurrentParams.GetName(), std::string());
    }
};

QTEST_MAIN(NamedSetDlgTest)
#include "named_set_dlg_test.moc"
