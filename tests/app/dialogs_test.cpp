/*
 * Checks ShowOrderDlg, which chooses the key and direction that CDirManager file lists sort by,
 * and AutoPlayDlg, which edits AutoPlaySeconds in CurrentParams. Sort settings are read and
 * written through callbacks, and OrderStore replaces them with an in-memory map that logs each
 * write. That lets tests check both what was saved and whether anything was saved at all.
 * ImageFolder builds real temporary folders, and CDirManager lists opened on them show how
 * accepting the dialog re-sorts every open list while each list keeps its current file. init and
 * cleanup bracket each test, so each starts from stored key 0, direction 0 and a reset
 * CurrentParams.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/dialogs/auto_play_dlg.h"
#include "app/dialogs/show_order_dlg.h"
#include "params/param_block.h"
#include "viewer/dir_manager.h"

using namespace tintora;

namespace {

// The settings store of the folder order, in memory, with every write logged.
struct OrderStore {
    // Keys have the form "section/entry", such as "ShowOrder/SortType".
    std::map<std::string, int> values;
    // One "key=value" string per write, in order. An empty vector means nothing was saved.
    std::vector<std::string> writes;

    void Bind()
    {
        // Both callbacks capture this, so the store must not move while bound. DialogsTest keeps
        // it as a member and binds it again in init.
        CDirManager::SetSortSettingsStore(
            [this](const char* section, const char* entry, int defaultValue) {
                auto it = values.find(std::string(section) + "/" + entry);
                // A missing key returns the default the caller passed in.
                return it == values.end() ? defaultValue : it->second;
            },
            [this](const char* section, const char* entry, int value) {
                const std::string key = std::string(section) + "/" + entry;
                values[key] = value;
                writes.push_back(key + "=" + std::to_string(value));
            });
    }
    // Puts a stored order in place as the program would find it at start-up.
    void Preset(int key, int direction)
    {
        // Writes the map directly, bypassing the logged writer, then has CDirManager read it as at
        // start-up.
        values["ShowOrder/SortType"] = key;
        values["ShowOrder/SortDir"] = direction;
        CDirManager::LoadSortSettings();
        // Anything logged while loading is dropped, so tests see only the writes made after this
        // point.
        writes.clear();
    }
};

// A folder with image files of given names and lengths.
class ImageFolder {
public:
    // dir_ is built before the body runs, so the folder exists when the files are written. Each
    // file holds length bytes of 'x', which sets up the length order.
    explicit ImageFolder(const std::vector<std::pair<std::string, int>>& files)
    {
        for (const auto& [name, length] : files)
            std::ofstream(Path(name), std::ios::binary) << std::string(size_t(length), 'x');
    }
    std::string Path(const std::string& name) const
    {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

private:
    // QTemporaryDir removes the folder and its files when the ImageFolder is destroyed.
    QTemporaryDir dir_;
};

// File indices are 1-based, running from 1 to GetCount inclusive.
std::vector<std::string> Names(const CDirManager& list)
{
    std::vector<std::string> names;
    for (uint32_t i = 1; i <= list.GetCount(); ++i) {
        const std::string path = list.GetFilePath(i);
        // Keeps only the part after the last slash. With no slash, rfind gives npos, npos + 1
        // wraps to 0, and the whole path is kept.
        names.push_back(path.substr(path.rfind('/') + 1));
    }
    return names;
}

std::string CurrentName(const CDirManager& list)
{
    const std::string path = list.GetFilePath(list.GetCurrentIndex());
    return path.substr(path.rfind('/') + 1);
}

// Matches the checked radio by its parent's title property, so the two radio groups can be told
// apart. Returns an empty string if none matches.
QString CheckedText(const QWidget& dialog, const QString& groupTitle)
{
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
        if (radio->isChecked() && radio->parentWidget()->property("title").toString() == groupTitle)
            return radio->text();
    return {};
}

// Returns the first child of type T whose text is exactly this one, or nullptr.
template <class T>
T* ChildWithText(const QWidget& parent, const QString& text)
{
    for (T* child : parent.findChildren<T*>())
        if (child->text() == text)
            return child;
    return nullptr;
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void orderOpensWithStoredChoice_data();
    void orderOpensWithStoredChoice();
    void orderRadioTextsMapToValues_data();
    void orderRadioTextsMapToValues();
    void orderOkWithChangeResortsEveryOpenList();
    void orderOkWithoutChangeWritesNothing_data();
    void orderOkWithoutChangeWritesNothing();
    void orderCancelChangesNothing();
    void orderWithNoOpenListSavesSettings();
    void orderButtons();

    void autoPlayShowsStoredSeconds_data();
    void autoPlayShowsStoredSeconds();
    void autoPlayOkStoresCancelDoesNot();
    void autoPlayTypedTextOutsideRange();

private:
    OrderStore store_;
};

void DialogsTest::init()
{
    // Assigning a fresh store clears the previous test's values and writes but keeps the member's
    // address. Bind then points the callbacks at it again.
    store_ = OrderStore{};
    store_.Bind();
    // Every test starts from a stored name-ascending order, key 0 and direction 0.
    store_.Preset(0, 0);
    CurrentParams.Reset();
}

void DialogsTest::cleanup()
{
    // The callbacks hold a pointer into store_, so they are removed once the test is over.
    CDirManager::SetSortSettingsStore(nullptr, nullptr);
    // Then asks CDirManager to save key 0 and direction 0, the name-ascending order, with no store
    // attached.
    CDirManager::SaveSortSettings(0, 0);
}

void DialogsTest::orderOpensWithStoredChoice_data()
{
    QTest::addColumn<int>("storedKey");
    QTest::addColumn<int>("storedDirection");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QString>("directionText");
    // Keys 0 to 3 and directions 0 or 1 each select one radio in their group.
    QTest::newRow("name ascending") << 0 << 0 << "按文件名字母顺序"
                                    << "按从小到大的顺序";
    QTest::newRow("time descending") << 1 << 1 << "按文件创建时间顺序"
                                     << "按从大到小的顺序";
    QTest::newRow("length descending") << 2 << 1 << "按文件长度顺序"
                                       << "按从大到小的顺序";
    QTest::newRow("number ascending") << 3 << 0 << "按文件名末尾数字"
                                      << "按从小到大的顺序";
    // Stored values outside the radios show what the lists sort by.
    QTest::newRow("key 7, direction 5") << 7 << 5 << "按文件创建时间顺序"
                                        << "按从小到大的顺序";
    // Negative stored values fall back the same way as values above the range.
    QTest::newRow("key -1, direction -1") << -1 << -1 << "按文件创建时间顺序"
                                          << "按从小到大的顺序";
}

void DialogsTest::orderOpensWithStoredChoice()
{
    QFETCH(int, storedKey);
    QFETCH(int, storedDirection);
    QFETCH(QString, keyText);
    QFETCH(QString, directionText);
    // The stored pair is loaded before the dialog is built, so the dialog opens on it.
    store_.Preset(storedKey, storedDirection);

    ShowOrderDlg dlg({});
    QCOMPARE(dlg.windowTitle(), QStringLiteral("设置文件显示顺序"));
    QCOMPARE(CheckedText(dlg, QStringLiteral("排序")), keyText);
    QCOMPARE(CheckedText(dlg, QStringLiteral("顺序")), directionText);

    // Restore moves the radios and SortKey/SortDirection back to 0, 0 without touching the store.
    dlg.Restore();
    QCOMPARE(CheckedText(dlg, QStringLiteral("排序")), QStringLiteral("按文件名字母顺序"));
    QCOMPARE(CheckedText(dlg, QStringLiteral("顺序")), QStringLiteral("按从小到大的顺序"));
    QCOMPARE(dlg.SortKey(), 0);
    QCOMPARE(dlg.SortDirection(), 0);
    QVERIFY(store_.writes.empty());  // "复原" only sets the radios
}

void DialogsTest::orderRadioTextsMapToValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("direction");
    // Clicking one radio changes only its own group. The other group keeps the 0 set up in init.
    QTest::newRow("1001") << "按文件创建时间顺序" << 1 << 0;
    QTest::newRow("1002") << "按文件长度顺序" << 2 << 0;
    QTest::newRow("1061") << "按文件名末尾数字" << 3 << 0;
    QTest::newRow("1004") << "按从大到小的顺序" << 0 << 1;
}

void DialogsTest::orderRadioTextsMapToValues()
{
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(int, direction);
    ShowOrderDlg dlg({});
    QRadioButton* radio = ChildWithText<QRadioButton>(dlg, text);
    QVERIFY(radio);
    radio->click();
    QCOMPARE(dlg.SortKey(), key);
    QCOMPARE(dlg.SortDirection(), direction);
    // Accepting publishes the choice to CDirManager's shared SortKey and SortDirection.
    dlg.accept();
    QCOMPARE(CDirManager::SortKey(), key);
    QCOMPARE(CDirManager::SortDirection(), direction);
}

void DialogsTest::orderOkWithChangeResortsEveryOpenList()
{
    // The lengths are chosen so that the length order differs from the name order in both folders.
    const ImageFolder first({{"b.jpg", 300}, {"a10.jpg", 100}, {"a2.jpg", 200}});
    // notes.txt never appears in the list, so only the image files are listed.
    const ImageFolder second({{"x1.png", 50}, {"y.png", 10}, {"z.png", 30}, {"notes.txt", 99}});
    CDirManager a;
    CDirManager b;
    a.SetFolderFromFile(first.Path("a2.jpg"));
    b.SetFolderFromFile(second.Path("z.png"));
    // Name order puts a2 before a10, so the trailing digits compare by numeric value.
    QCOMPARE(Names(a), (std::vector<std::string>{"a2.jpg", "a10.jpg", "b.jpg"}));
    QCOMPARE(Names(b), (std::vector<std::string>{"x1.png", "y.png", "z.png"}));
    // Each list starts on the file it was opened from, a2.jpg at index 1 and z.png at index 3.
    QCOMPARE(a.GetCurrentIndex(), 1u);
    QCOMPARE(b.GetCurrentIndex(), 3u);

    ShowOrderDlg dlg({&a, &b});
    // Key 2 and direction 1 sort by length, longest first.
    dlg.SetChoice(2, 1);  // by length, longest first
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));

    // Lengths 300, 200, 100 and 50, 30, 10 give these orders. Each list follows its current file,
    // which now sits at index 2.
    QCOMPARE(Names(a), (std::vector<std::string>{"b.jpg", "a2.jpg", "a10.jpg"}));
    QCOMPARE(Names(b), (std::vector<std::string>{"x1.png", "z.png", "y.png"}));
    QCOMPARE(CurrentName(a), std::string("a2.jpg"));
    QCOMPARE(CurrentName(b), std::string("z.png"));
    QCOMPARE(a.GetCurrentIndex(), 2u);
    QCOMPARE(b.GetCurrentIndex(), 2u);
    QCOMPARE(store_.values["ShowOrder/SortType"], 2);
    QCOMPARE(store_.values["ShowOrder/SortDir"], 1);
    QCOMPARE(CDirManager::SortKey(), 2);
    QCOMPARE(CDirManager::SortDirection(), 1);

    // Back by "复原": name order again, each list still on its file.
    ShowOrderDlg again({&a, &b});
    // The button resets the choice to 0, 0. Accepting then counts as a change from the stored 2, 1
    // and sorts by name again.
    ChildWithText<QPushButton>(again, QStringLiteral("复原"))->click();
    again.accept();
    QCOMPARE(Names(a), (std::vector<std::string>{"a2.jpg", "a10.jpg", "b.jpg"}));
    QCOMPARE(CurrentName(a), std::string("a2.jpg"));
    QCOMPARE(CurrentName(b), std::string("z.png"));
    QCOMPARE(store_.values["ShowOrder/SortType"], 0);
    QCOMPARE(store_.values["ShowOrder/SortDir"], 0);
}

void DialogsTest::orderOkWithoutChangeWritesNothing_data()
{
    QTest::addColumn<int>("storedKey");
    QTest::addColumn<int>("storedDirection");
    QTest::addColumn<bool>("toggleAndBack");
    // Accepting with no net change writes nothing to the store and leaves the list and its index
    // as they were.
    QTest::newRow("untouched") << 2 << 1 << false;
    QTest::newRow("changed and changed back") << 3 << 0 << true;
    // Stored key 7 and direction 5 survive an untouched OK, even though the radios show key 1 and
    // direction 0.
    QTest::newRow("stored key 7 kept") << 7 << 5 << false;
}

void DialogsTest::orderOkWithoutChangeWritesNothing()
{
    QFETCH(int, storedKey);
    QFETCH(int, storedDirection);
    QFETCH(bool, toggleAndBack);
    store_.Preset(storedKey, storedDirection);
    const ImageFolder folder({{"p1.jpg", 5}, {"p2.jpg", 9}, {"p3.jpg", 1}});
    CDirManager list;
    list.SetFolderFromFile(folder.Path("p2.jpg"));
    const std::vector<std::string> before = Names(list);
    const uint32_t index = list.GetCurrentIndex();

    ShowOrderDlg dlg({&list});
    if (toggleAndBack) {
        // Restore followed by setting the stored pair back leaves the choice where it started.
        dlg.Restore();
        dlg.SetChoice(storedKey, storedDirection);
    }
    dlg.accept();
    QVERIFY(store_.writes.empty());
    QCOMPARE(CDirManager::SortKey(), storedKey);
    QCOMPARE(CDirManager::SortDirection(), storedDirection);
    QCOMPARE(Names(list), before);
    QCOMPARE(list.GetCurrentIndex(), index);
}

void DialogsTest::orderCancelChangesNothing()
{
    const ImageFolder folder({{"c.jpg", 1}, {"a.jpg", 3}, {"b.jpg", 2}});
    CDirManager list;
    list.SetFolderFromFile(folder.Path("b.jpg"));
    ShowOrderDlg dlg({&list});
    dlg.SetChoice(2, 1);
    // Rejecting discards the length order. The store, the shared key and the list's name order
    // stay as they were.
    dlg.reject();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(store_.writes.empty());
    QCOMPARE(CDirManager::SortKey(), 0);
    QCOMPARE(Names(list), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

void DialogsTest::orderWithNoOpenListSavesSettings()
{
    // Runs twice, once with no lists and once with one null pointer. In both rounds the choice
    // must still be saved and published.
    for (const std::vector<CDirManager*>& lists : {std::vector<CDirManager*>{}, std::vector<CDirManager*>{nullptr}}) {
        // Resetting to 0, 0 each round keeps 3, 1 a change for the second dialog too.
        store_.Preset(0, 0);
        ShowOrderDlg dlg(lists);
        dlg.SetChoice(3, 1);
        dlg.accept();
        QCOMPARE(store_.values["ShowOrder/SortType"], 3);
        QCOMPARE(store_.values["ShowOrder/SortDir"], 1);
        QCOMPARE(CDirManager::SortKey(), 3);
        QCOMPARE(CDirManager::SortDirection(), 1);
    }
}

void DialogsTest::orderButtons()
{
    ShowOrderDlg dlg({});
    QPushButton* ok = ChildWithText<QPushButton>(dlg, QStringLiteral("确定"));
    QPushButton* cancel = ChildWithText<QPushButton>(dlg, QStringLiteral("取消"));
    QVERIFY(ok && cancel && ChildWithText<QPushButton>(dlg, QStringLiteral("复原")));
    // OK is the default button, so Enter accepts the dialog.
    QVERIFY(ok->isDefault());

    dlg.SetChoice(1, 1);
    // Cancel rejects the dialog and writes nothing, even after the choice changed.
    cancel->click();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(store_.writes.empty());

    ShowOrderDlg second({});
    second.SetChoice(1, 1);
    ChildWithText<QPushButton>(second, QStringLiteral("确定"))->click();
    QCOMPARE(second.result(), int(QDialog::Accepted));
    QCOMPARE(CDirManager::SortKey(), 1);
}

void DialogsTest::autoPlayShowsStoredSeconds_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("10") << 10 << 10;
    // Shown seconds are clamped into 1..10.
    QTest::newRow("0 clamps up") << 0 << 1;
    QTest::newRow("11 clamps down") << 11 << 10;
    QTest::newRow("-3 clamps up") << -3 << 1;
    // Only the low 16 bits count, read as a signed number. 0x10005 gives 5, 0x7FFF is 32767 and
    // clamps to 10, and 0xFFFF is -1 and clamps to 1.
    QTest::newRow("high word ignored") << 0x10005 << 5;
    QTest::newRow("0x7fff clamps down") << 0x7FFF << 10;
    QTest::newRow("0xffff is -1") << 0xFFFF << 1;
}

void DialogsTest::autoPlayShowsStoredSeconds()
{
    QFETCH(int, stored);
    QFETCH(int, shown);
    CurrentParams.SetValue(ParamIndex::AutoPlaySeconds, stored);
    AutoPlayDlg dlg;
    QCOMPARE(dlg.SecondsBox()->value(), shown);
    QCOMPARE(CurrentParams.GetValue(ParamIndex::AutoPlaySeconds), stored);  // opening writes nothing
}

void DialogsTest::autoPlayOkStoresCancelDoesNot()
{
    // First run: the default interval.
    AutoPlayDlg first;
    QCOMPARE(first.windowTitle(), QStringLiteral("自动播放设置"));
    QSpinBox* box = first.SecondsBox();
    // The spin box opens at 1, is limited to 1..10, is right-aligned and shows no group
    // separators.
    QCOMPARE(box->value(), 1);
    QCOMPARE(box->minimum(), 1);
    QCOMPARE(box->maximum(), 10);
    QVERIFY(box->alignment() & Qt::AlignRight);
    QVERIFY(!box->isGroupSeparatorShown());
    QVERIFY(ChildWithText<QPushButton>(first, QStringLiteral("确定"))->isDefault());
    QVERIFY(ChildWithText<QLabel>(first, QStringLiteral("自动播放时间间隔:")));
    QVERIFY(ChildWithText<QLabel>(first, QStringLiteral("秒")));

    // The arrows stop at both ends.
    box->stepDown();
    // stepDown at the minimum and stepUp at the maximum leave the value where it is.
    QCOMPARE(box->value(), 1);
    box->setValue(10);
    box->stepUp();
    QCOMPARE(box->value(), 10);

    box->setValue(7);
    // Cancel after editing to 7 keeps the stored 1.
    ChildWithText<QPushButton>(first, QStringLiteral("取消"))->click();
    QCOMPARE(CurrentParams.GetValue(ParamIndex::AutoPlaySeconds), 1);

    AutoPlayDlg second;
    second.SecondsBox()->setValue(7);
    // Accepting stores the box value.
    second.accept();
    QCOMPARE(second.result(), int(QDialog::Accepted));
    QCOMPARE(CurrentParams.GetValue(ParamIndex::AutoPlaySeconds), 7);

    // A stored value with high bits set is replaced by the shown 3 when OK is pressed, even
    // without any edit.
    CurrentParams.SetValue(ParamIndex::AutoPlaySeconds, 0x10003);
    AutoPlayDlg third;
    ChildWithText<QPushButton>(third, QStringLiteral("确定"))->click();
    QCOMPARE(CurrentParams.GetValue(ParamIndex::AutoPlaySeconds), 3);
}

void DialogsTest::autoPlayTypedTextOutsideRange()
{
    CurrentParams.SetValue(ParamIndex::AutoPlaySeconds, 4);
    // typed is the Latin-1 text entered into the box's editor, and stored is what AutoPlaySeconds
    // must hold after accept.
    struct Case {
        const char* typed;
        int stored;
    } cases[] = {
        {"8", 8},    // a valid number is taken
        {"0", 4},    // below the range: the last valid value stays
        {"", 4},     // nothing typed
        {"12", 1},   // the box refuses the second digit: "1" remains
        {"abc", 4},  // not a number at all
    };
    for (const Case& c : cases) {
        // Each case starts from 4 in a fresh dialog, so one case's result cannot carry into the
        // next.
        CurrentParams.SetValue(ParamIndex::AutoPlaySeconds, 4);
        AutoPlayDlg dlg;
        // Keystrokes go to the spin box's inner line edit, as a user's typing would.
        QLineEdit* edit = dlg.SecondsBox()->findChild<QLineEdit*>();
        QVERIFY(edit);
        // Selecting all and deleting empties the editor first, so only the typed text remains.
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        dlg.accept();
        QVERIFY2(CurrentParams.GetValue(ParamIndex::AutoPlaySeconds) == c.stored,
                 qPrintable(QString("typed \"%1\": stored %2")
                                .arg(c.typed)
                                .arg(CurrentParams.GetValue(ParamIndex::AutoPlaySeconds))));
    }
}

// Creates the application object and runs every private slot of DialogsTest as a test function.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
