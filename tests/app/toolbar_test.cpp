// The customisable toolbar: the stored style, rebuilding a toolbar from it,
// the customise dialog, and the command icons.
#include "app/common/app_icons.h"
#include "app/common/app_settings.h"
#include "app/common/commands.h"
#include "app/dialogs/toolbar_customize.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

using namespace tintora;

// Registers ToolbarStyle with the meta-type system, so it can be a QTest data column and travel
// through QFETCH; addColumn<ToolbarStyle> needs this.
Q_DECLARE_METATYPE(ToolbarStyle)

namespace {

// Settings key that holds the stored style. init() removes it before each test, and some tests
// read or write it directly to get around SaveToolbarStyle and LoadToolbarStyle.
const QString kKey = QStringLiteral("Setting/ToolBarEx1");

// Builds a style from its three tested fields, so each data row and each expectation fits in one
// expression.
ToolbarStyle Style(int iconSize, int textPosition, const QList<int>& buttons)
{
    ToolbarStyle s;
    s.iconSize = iconSize;
    s.textPosition = textPosition;
    s.buttons = buttons;
    return s;
}

// Checks field by field, so a failure names the field that differs. A failing QCOMPARE returns
// from this helper only; the failure is still recorded for the calling test.
void CompareStyles(const ToolbarStyle& actual, const ToolbarStyle& expected)
{
    QCOMPARE(actual.iconSize, expected.iconSize);
    QCOMPARE(actual.textPosition, expected.textPosition);
    QCOMPARE(actual.buttons, expected.buttons);
}

// One QAction per toolbar command, as the main window would make them.
struct Actions {
    // Parent of every QAction made below, so they are deleted with the Actions object.
    QObject owner;
    // Command id to action; ApplyToolbarStyle's lookup lambda reads this map.
    QHash<int, QAction*> byId;
    // Reverse map, used by Read to turn the bar's actions back into ids.
    QHash<QAction*, int> idOf;
    Actions()
    {
        // One action per command that ToolbarCommands() lists, labelled with its menu text.
        for (int id : ToolbarCommands()) {
            auto* a = new QAction(MenuText(id), &owner);
            byId.insert(id, a);
            idOf.insert(a, id);
        }
    }
    // The bar's contents as command ids, 0 for a separator, -1 for a stranger.
    QList<int> Read(const QToolBar& bar) const
    {
        QList<int> ids;
        // Separators are tested first because the bar creates its own separator actions, which
        // idOf does not hold and would otherwise read as -1.
        for (QAction* a : bar.actions())
            ids.append(a->isSeparator() ? 0 : idOf.value(a, -1));
        return ids;
    }
};

// Selects the row of `list` that holds command `id` (0: the separator).
bool SelectId(QListWidget* list, int id)
{
    // Linear search on each row's Qt::UserRole id. It returns false when no row matches, so
    // callers can QVERIFY that the row exists before they click.
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toInt() == id) {
            list->setCurrentRow(row);
            return true;
        }
    }
    return false;
}

// Reads the rows in display order as the ids stored under Qt::UserRole.
QList<int> Ids(const QListWidget* list)
{
    QList<int> ids;
    for (int row = 0; row < list->count(); ++row)
        ids.append(list->item(row)->data(Qt::UserRole).toInt());
    return ids;
}

}  // namespace

class ToolbarTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // QTest runs init before every test function and every data row, so each one starts with
        // no stored style; sync pushes the removal to the file.
        AppSettings().remove(kKey);
        AppSettings().sync();
    }

    void defaultsWhenNothingStored()
    {
        const ToolbarStyle s = LoadToolbarStyle();
        // With nothing stored, the defaults are icon size 1, text position 0 and the
        // ToolbarLayout() buttons.
        CompareStyles(s, Style(1, 0, ToolbarLayout()));
    }

    void roundTrip_data()
    {
        QTest::addColumn<ToolbarStyle>("style");
        // Rows cover the default-constructed style, separators with a reordered list, a single
        // button, and an empty list. The last row shows that an empty saved list is kept and not
        // replaced by the default layout.
        QTest::newRow("defaults") << ToolbarStyle();
        QTest::newRow("large, text beside, reordered")
            << Style(0, 1, {ID_APP_EXIT, 0, ID_FILE_SAVE, ID_FILE_OPEN, 0, ID_NEXT_PAGE});
        QTest::newRow("small, text below, one button") << Style(2, 2, {ID_HELP_FINDER});
        QTest::newRow("no buttons at all") << Style(1, 2, {});
    }
    void roundTrip()
    {
        QFETCH(ToolbarStyle, style);
        // Saves and loads through the same AppSettings, then compares all three fields.
        SaveToolbarStyle(style);
        CompareStyles(LoadToolbarStyle(), style);
    }

    // The value must survive the settings file itself: a list with commas
    // can come back as a string list from an INI file.
    void storedFileReadsBackAsText()
    {
        // Several ids and separators, so the stored text has several comma-separated entries.
        const ToolbarStyle style = Style(2, 1, {ID_FILE_OPEN, 0, ID_PREV_PAGE, ID_NEXT_PAGE});
        SaveToolbarStyle(style);
        const QString file = AppSettings().fileName();
        QVERIFY(QFile::exists(file));
        // Opens the file with a separate QSettings in INI format, so the value is read as the file
        // holds it and not from AppSettings.
        QSettings fresh(file, QSettings::IniFormat);
        const QVariant onDisk = fresh.value(kKey);
        // The style must be stored as one string, never as a list, or an INI reader would split it
        // at the commas.
        QCOMPARE(onDisk.typeId(), int(QMetaType::QString));
        QCOMPARE(onDisk.toString(), AppSettings().value(kKey).toString());
    }

    void invalidStored_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<ToolbarStyle>("expected");
        const QList<int> def = ToolbarLayout();
        // Text that cannot be parsed, or a value that is not text, gives the full defaults: size
        // 1, text 0 and the default layout.
        QTest::newRow("garbage text") << QVariant(QStringLiteral("hello world")) << Style(1, 0, def);
        QTest::newRow("a number") << QVariant(42) << Style(1, 0, def);
        // Each field falls back on its own. Size 9 and text -1 are out of range and become 1 and
        // 0, while the readable buttons are kept as stored.
        QTest::newRow("sizes out of range")
            << QVariant(QStringLiteral("size=9;text=-1;buttons=57601,32787")) << Style(1, 0, {57601, 32787});
        QTest::newRow("sizes not numbers")
            << QVariant(QStringLiteral("size=big;text=;buttons=57601")) << Style(1, 0, {57601});
        // Ids that are not toolbar commands are dropped, and the separator between the surviving
        // buttons stays.
        QTest::newRow("unknown ids dropped") << QVariant(QStringLiteral("size=0;text=2;buttons=57601,99999,0,12,32787"))
                                             << Style(0, 2, {57601, 0, 32787});
        QTest::newRow("menu-only command dropped")
            << QVariant(QStringLiteral("size=2;text=0;buttons=57602,57601")) << Style(2, 0, {57601});
        // Traced from the expected value: the leading separator goes, the double separator
        // collapses to one, the second copy of the repeated id is dropped, and the trailing
        // separator goes. 0,57601,0,0,57601,32787,0 becomes 57601,0,32787.
        QTest::newRow("repeats and stray separators")
            << QVariant(QStringLiteral("size=1;text=0;buttons=0,57601,0,0,57601,32787,0"))
            << Style(1, 0, {57601, 0, 32787});
        // A non-empty buttons list with nothing usable falls back to the default layout, while
        // size 2 and text 1 are still kept. Compare the next row, where an empty list is kept
        // empty.
        QTest::newRow("nothing readable keeps the defaults")
            << QVariant(QStringLiteral("size=2;text=1;buttons=abc,99999")) << Style(2, 1, def);
        QTest::newRow("empty list is kept") << QVariant(QStringLiteral("size=2;text=1;buttons=")) << Style(2, 1, {});
        // A QStringList, as an INI reader yields for unquoted text with a comma. The expected
        // style shows the parts are joined back with a comma before parsing.
        QTest::newRow("hand-edited value read as a list")
            << QVariant(QStringList{QStringLiteral("size=2;text=1;buttons=57601"), QStringLiteral("32787")})
            << Style(2, 1, {57601, 32787});
    }
    void invalidStored()
    {
        QFETCH(QVariant, stored);
        QFETCH(ToolbarStyle, expected);
        // Writes the raw variant under the key, getting around SaveToolbarStyle, so
        // LoadToolbarStyle meets exactly this value.
        AppSettings().setValue(kKey, stored);
        CompareStyles(LoadToolbarStyle(), expected);
    }

    void applyPutsActionsInOrder()
    {
        Actions actions;
        QToolBar bar;
        const ToolbarStyle style = Style(0, 2, {ID_FILE_OPEN, 0, ID_NEXT_PAGE, ID_PREV_PAGE, 0, ID_APP_EXIT});
        // The lambda gives ApplyToolbarStyle the action for each id, and separators in the list
        // come back as separators.
        ApplyToolbarStyle(&bar, style, [&](int id) { return actions.byId.value(id); });
        QCOMPARE(actions.Read(bar), style.buttons);
        // Icon size 0 maps to 32 pixels and text position 2 to text under the icon.
        QCOMPARE(bar.iconSize(), QSize(32, 32));
        QCOMPARE(bar.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        // Buttons get the short text and, lacking one, their icon.
        QAction* open = actions.byId.value(ID_FILE_OPEN);
        QCOMPARE(open->iconText(), ButtonText(ID_FILE_OPEN));
        QVERIFY(!open->icon().isNull());
    }

    void applySetsSizeAndTextStyle_data()
    {
        QTest::addColumn<int>("iconSize");
        QTest::addColumn<int>("textPosition");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("buttonStyle");
        // The table maps size 0, 1, 2 to 32, 24, 16 pixels and text 0, 1, 2 to icon only, beside
        // and under.
        QTest::newRow("large, icons only") << 0 << 0 << 32 << int(Qt::ToolButtonIconOnly);
        QTest::newRow("medium, text beside") << 1 << 1 << 24 << int(Qt::ToolButtonTextBesideIcon);
        QTest::newRow("small, text below") << 2 << 2 << 16 << int(Qt::ToolButtonTextUnderIcon);
        // Out-of-range values give the same result as the defaults 1 and 0: 24 pixels and icon
        // only.
        QTest::newRow("out of range") << 7 << -3 << 24 << int(Qt::ToolButtonIconOnly);
    }
    void applySetsSizeAndTextStyle()
    {
        QFETCH(int, iconSize);
        QFETCH(int, textPosition);
        QFETCH(int, pixels);
        QFETCH(int, buttonStyle);
        Actions actions;
        QToolBar bar;
        ApplyToolbarStyle(&bar, Style(iconSize, textPosition, ToolbarLayout()),
                          [&](int id) { return actions.byId.value(id); });
        QCOMPARE(bar.iconSize(), QSize(pixels, pixels));
        QCOMPARE(int(bar.toolButtonStyle()), buttonStyle);
        // Size and text style must not change the buttons, which still follow the layout.
        QCOMPARE(actions.Read(bar), ToolbarLayout());
    }

    // Commands without an action leave no empty group behind.
    void applySkipsMissingActions()
    {
        Actions actions;
        QToolBar bar;
        // Removes several commands from the lookup: the lambda returns nullptr for them.
        const QList<int> missing = {ID_FILE_OPEN, ID_FILE_SAVE_AS, ID_BATCH_CONVERT, ID_BATCH_DPI, ID_APP_EXIT};
        ApplyToolbarStyle(&bar, ToolbarStyle(),
                          [&](int id) { return missing.contains(id) ? nullptr : actions.byId.value(id); });
        // Builds the expected bar by the rule under test. Missing commands are skipped, a
        // separator is skipped when nothing precedes it or another separator does, and trailing
        // separators are trimmed afterwards. A group whose commands are all missing therefore
        // leaves no separator behind.
        QList<int> expected;
        for (int id : ToolbarLayout())
            if (!missing.contains(id) && !(id == 0 && (expected.isEmpty() || expected.last() == 0)))
                expected.append(id);
        while (expected.last() == 0)
            expected.removeLast();
        QCOMPARE(actions.Read(bar), expected);
        // Both ends of the derived list are commands, not separators.
        QCOMPARE(expected.first(), int(ID_FIRST_PAGE));
        QCOMPARE(expected.last(), int(ID_HELP_FINDER));
    }

    // Applying again replaces the contents; old separators do not pile up.
    void reapplyReplacesContents()
    {
        Actions actions;
        QToolBar bar;
        auto actionFor = [&](int id) { return actions.byId.value(id); };
        // Three applies of the default layout come first, to create any separators that could be
        // left behind.
        for (int i = 0; i < 3; ++i)
            ApplyToolbarStyle(&bar, ToolbarStyle(), actionFor);
        const ToolbarStyle small = Style(2, 0, {ID_FILE_OPEN, 0, ID_APP_EXIT});
        ApplyToolbarStyle(&bar, small, actionFor);
        QCOMPARE(actions.Read(bar), small.buttons);
        int separators = 0;
        // Counts the separator actions still owned by the bar, not only those shown. Exactly one,
        // for the single 0 in the new list, means the separators from earlier applies were deleted
        // and not just taken off the bar.
        for (QAction* a : bar.findChildren<QAction*>(Qt::FindDirectChildrenOnly))
            if (a->isSeparator())
                ++separators;
        QCOMPARE(separators, 1);
    }

    void dialogStartsFromCurrent()
    {
        const ToolbarStyle current = Style(2, 1, {ID_FILE_OPEN, 0, ID_NEXT_PAGE});
        CCustomizeDialog dlg(current);
        // The dialog starts with its result equal to the style it was given.
        CompareStyles(dlg.Result(), current);
        // The combo boxes show the entries at index 2 for icon size and index 1 for text position.
        QCOMPARE(dlg.findChild<QComboBox*>(QStringLiteral("iconSize"))->currentText(), QString::fromUtf8("小图标"));
        QCOMPARE(dlg.findChild<QComboBox*>(QStringLiteral("textPosition"))->currentText(),
                 QString::fromUtf8("文字在右"));
        // Available: the separator, then every toolbar command not yet placed.
        const QList<int> available = Ids(dlg.findChild<QListWidget*>(QStringLiteral("available")));
        QCOMPARE(available.first(), 0);
        // One row for the separator plus every toolbar command except the two placed ones. The
        // separator already in the current list takes nothing from the available list.
        QCOMPARE(available.size(), 1 + ToolbarCommands().size() - 2);
        QVERIFY(!available.contains(ID_FILE_OPEN));
        QVERIFY(!available.contains(ID_NEXT_PAGE));
        QVERIFY(available.contains(ID_FILE_SAVE));
    }

    void dialogAddAndRemove()
    {
        CCustomizeDialog dlg(Style(1, 0, {ID_FILE_OPEN, ID_NEXT_PAGE}));
        auto* available = dlg.findChild<QListWidget*>(QStringLiteral("available"));
        auto* current = dlg.findChild<QListWidget*>(QStringLiteral("current"));
        auto* add = dlg.findChild<QPushButton*>(QStringLiteral("add"));
        auto* remove = dlg.findChild<QPushButton*>(QStringLiteral("remove"));

        // Added after the chosen button, and gone from the available list.
        QVERIFY(SelectId(current, ID_FILE_OPEN));
        QVERIFY(SelectId(available, ID_FILE_SAVE));
        add->click();
        // The new button goes right after the selected one, so the list is OPEN, SAVE, NEXT.
        QCOMPARE(dlg.Result().buttons, (QList<int>{ID_FILE_OPEN, ID_FILE_SAVE, ID_NEXT_PAGE}));
        QVERIFY(!Ids(available).contains(ID_FILE_SAVE));

        // The separator can be added again and again.
        QVERIFY(SelectId(available, 0));
        // The newly added item is now current, so this separator goes after SAVE: OPEN, SAVE, 0,
        // NEXT. The next one goes after OPEN.
        add->click();
        QVERIFY(SelectId(current, ID_FILE_OPEN));
        QVERIFY(SelectId(available, 0));
        add->click();
        QCOMPARE(dlg.Result().buttons, (QList<int>{ID_FILE_OPEN, 0, ID_FILE_SAVE, 0, ID_NEXT_PAGE}));
        // The separator stays available exactly once, however often it is used.
        QCOMPARE(Ids(available).count(0), 1);

        // Removed buttons return to the available list.
        QVERIFY(SelectId(current, ID_FILE_SAVE));
        remove->click();
        QCOMPARE(dlg.Result().buttons, (QList<int>{ID_FILE_OPEN, 0, ID_NEXT_PAGE}));
        QVERIFY(Ids(available).contains(ID_FILE_SAVE));

        // Removing everything leaves an empty toolbar and Remove disabled.
        while (current->count() > 0) {
            current->setCurrentRow(0);
            remove->click();
        }
        QVERIFY(dlg.Result().buttons.isEmpty());
        QVERIFY(!remove->isEnabled());
        // Once all are removed, every command is available again, plus a single separator; the
        // removed separators add no copies.
        QCOMPARE(Ids(available).size(), 1 + ToolbarCommands().size());
    }

    void dialogMoveUpAndDown()
    {
        CCustomizeDialog dlg(Style(1, 0, {ID_FILE_OPEN, 0, ID_NEXT_PAGE, ID_LAST_PAGE}));
        auto* current = dlg.findChild<QListWidget*>(QStringLiteral("current"));
        auto* up = dlg.findChild<QPushButton*>(QStringLiteral("up"));
        auto* down = dlg.findChild<QPushButton*>(QStringLiteral("down"));

        QVERIFY(SelectId(current, ID_NEXT_PAGE));
        up->click();
        // Each Up swaps the selected item with the one above it, and the selection follows the
        // item.
        QCOMPARE(dlg.Result().buttons, (QList<int>{ID_FILE_OPEN, ID_NEXT_PAGE, 0, ID_LAST_PAGE}));
        up->click();
        QCOMPARE(dlg.Result().buttons, (QList<int>{ID_NEXT_PAGE, ID_FILE_OPEN, 0, ID_LAST_PAGE}));
        // Up is disabled on the first row, and a direct MoveUp call there also leaves the order
        // alone.
        QVERIFY(!up->isEnabled());
        dlg.MoveUp();  // at the top: nothing moves
        QCOMPARE(dlg.Result().buttons, (QList<int>{ID_NEXT_PAGE, ID_FILE_OPEN, 0, ID_LAST_PAGE}));

        QVERIFY(SelectId(current, ID_FILE_OPEN));
        down->click();
        down->click();
        // Two Downs carry OPEN past the separator and LAST_PAGE to the bottom, where Down disables
        // and MoveDown does nothing.
        QCOMPARE(dlg.Result().buttons, (QList<int>{ID_NEXT_PAGE, 0, ID_LAST_PAGE, ID_FILE_OPEN}));
        QVERIFY(!down->isEnabled());
        dlg.MoveDown();
        QCOMPARE(dlg.Result().buttons, (QList<int>{ID_NEXT_PAGE, 0, ID_LAST_PAGE, ID_FILE_OPEN}));
        QCOMPARE(current->currentItem()->data(Qt::UserRole).toInt(), int(ID_FILE_OPEN));
    }

    void dialogOptionsAndReset()
    {
        CCustomizeDialog dlg(Style(0, 2, {ID_APP_EXIT}));
        dlg.findChild<QComboBox*>(QStringLiteral("iconSize"))->setCurrentIndex(2);
        dlg.findChild<QComboBox*>(QStringLiteral("textPosition"))->setCurrentIndex(1);
        // The combo index maps straight to the field: index 2 gives iconSize 2 and index 1 gives
        // textPosition 1.
        CompareStyles(dlg.Result(), Style(2, 1, {ID_APP_EXIT}));

        dlg.findChild<QPushButton*>(QStringLiteral("reset"))->click();
        // Reset restores the default style, so it equals a default-constructed ToolbarStyle.
        CompareStyles(dlg.Result(), ToolbarStyle());
        const QList<int> available = Ids(dlg.findChild<QListWidget*>(QStringLiteral("available")));
        // After a reset only the separator and ID_FILE_SAVE are available, so the default layout
        // places every other toolbar command.
        QCOMPARE(available, (QList<int>{0, ID_FILE_SAVE}));
    }

    void iconsForEveryToolbarCommand()
    {
        // ID_FILE_SAVE is added by hand because, as the reset test shows, it is a toolbar command
        // that the default layout leaves out; the loop skips separators.
        QList<int> ids = {ID_FILE_SAVE};
        for (int id : ToolbarLayout())
            if (id != 0)
                ids.append(id);
        // Raw pixels at 24 pixels, mapped to the command that drew them, to find duplicates.
        QHash<QByteArray, int> seen;
        for (int id : ids) {
            const QIcon icon = CommandIcon(id);
            QVERIFY2(!icon.isNull(), qPrintable(ButtonText(id)));
            for (int size : {16, 24, 32}) {
                // Each of 16, 24 and 32 must be an exact size of the icon, not a scaled one.
                QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(ButtonText(id)));
                const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
                QCOMPARE(image.size(), QSize(size, size));
                // Drawn on a transparent background, with something on it.
                int clear = 0, solid = 0;
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x) {
                        const int alpha = qAlpha(image.pixel(x, y));
                        clear += alpha == 0;
                        solid += alpha == 255;
                    }
                // At least one fully transparent pixel and at least 2 × size fully opaque ones,
                // for example 32 at 16 pixels.
                QVERIFY2(clear > 0 && solid >= 2 * size, qPrintable(ButtonText(id)));
            }
            // No two commands share a picture.
            const QImage at24 = icon.pixmap(24).toImage().convertToFormat(QImage::Format_ARGB32);
            // The key is the full ARGB32 pixel buffer of the 24-pixel image.
            const QByteArray bytes(reinterpret_cast<const char*>(at24.constBits()), at24.sizeInBytes());
            QVERIFY2(!seen.contains(bytes),
                     qPrintable(ButtonText(id) + QLatin1String(" looks like ") + ButtonText(seen.value(bytes))));
            seen.insert(bytes, id);
        }
    }

    void otherCommandsHaveNoIcon_data()
    {
        QTest::addColumn<int>("id");
        // A command that is not on the toolbar, a corner command, the separator id 0 and an
        // unknown id all give a null icon.
        QTest::newRow("close") << int(ID_FILE_CLOSE);
        QTest::newRow("corner") << int(ID_CORNER_TOP_LEFT);
        QTest::newRow("separator") << 0;
        QTest::newRow("unknown") << 12345;
    }
    void otherCommandsHaveNoIcon()
    {
        QFETCH(int, id);
        QVERIFY(CommandIcon(id).isNull());
    }

    void programPictures()
    {
        const QIcon app = AppIcon();
        QVERIFY(!app.isNull());
        // The program icon must hold each of these sizes exactly.
        for (int size : {16, 32, 48, 256})
            QVERIFY(app.availableSizes().contains(QSize(size, size)));

        const QImage banner = ClientAreaPicture().toImage();
        // The corner points below are its last column 500 and last row 70.
        QCOMPARE(banner.size(), QSize(501, 71));
        // Black at the edges, light text inside.
        for (QPoint corner : {QPoint(0, 0), QPoint(500, 0), QPoint(0, 70), QPoint(500, 70)})
            QCOMPARE(banner.pixelColor(corner), QColor(Qt::black));
        int light = 0;
        for (int y = 0; y < banner.height(); ++y)
            for (int x = 0; x < banner.width(); ++x)
                light += qGray(banner.pixel(x, y)) > 200;
        QVERIFY(light > 500);

        QVERIFY(!AboutPicture().isNull());
    }
};

QTEST_MAIN(ToolbarTest)
#include "toolbar_test.moc"
