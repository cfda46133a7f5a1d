/*
 * A modal dialog that chooses the sort key and direction of the folder lists with two radio
 * groups, whose button ids are the stored values themselves. The constructor reads the stored
 * order from CDirManager, maps it onto a shown radio and keeps that as the starting choice. accept
 * compares the radios with that start and only on a difference re-sorts each non-null list it was
 * given, or saves the settings directly when there is none. Restore only moves the radios; nothing
 * is applied before OK.
 */
#include "app/dialogs/show_order_dlg.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "viewer/dir_manager.h"

namespace tintora {
namespace {

// A radio's id, which is the stored sort value, and its untranslated text. QT_TRANSLATE_NOOP only
// marks the text, and tr looks it up when the radio is built.
struct Choice {
    int value;
    const char* text;
};
// Entry order is the top-to-bottom order of the radios.
constexpr Choice kKeys[] = {
    {kSortByName, QT_TRANSLATE_NOOP("tintora::ShowOrderDlg", "按文件名字母顺序")},
    {kSortByTime, QT_TRANSLATE_NOOP("tintora::ShowOrderDlg", "按文件创建时间顺序")},
    {kSortBySize, QT_TRANSLATE_NOOP("tintora::ShowOrderDlg", "按文件长度顺序")},
    {kSortByNumber, QT_TRANSLATE_NOOP("tintora::ShowOrderDlg", "按文件名末尾数字")},
};
constexpr Choice kDirections[] = {
    {kSortAscending, QT_TRANSLATE_NOOP("tintora::ShowOrderDlg", "按从小到大的顺序")},
    {kSortDescending, QT_TRANSLATE_NOOP("tintora::ShowOrderDlg", "按从大到小的顺序")},
};

// The radio a stored value sorts as: unknown keys sort by creation time,
// unknown directions ascending.
int ShownKey(int key)
{
    return key == kSortByName || key == kSortBySize || key == kSortByNumber ? key : kSortByTime;
}
int ShownDirection(int direction)
{
    return direction == kSortDescending ? kSortDescending : kSortAscending;
}

// Adds a titled box with one radio per choice. Each button's id is the choice's value, so
// checkedId yields the value with no lookup. The group is parented to the dialog, not the box, and
// is exclusive by default.
template <size_t N>
QButtonGroup* AddRadioGroup(const QString& title, const Choice (&choices)[N], QWidget* dialog, QVBoxLayout* column)
{
    auto* box = new QGroupBox(title, dialog);
    auto* inner = new QVBoxLayout(box);
    auto* group = new QButtonGroup(dialog);
    for (const Choice& c : choices) {
        auto* radio = new QRadioButton(ShowOrderDlg::tr(c.text), box);
        group->addButton(radio, c.value);
        inner->addWidget(radio);
    }
    column->addWidget(box);
    return group;
}

}  // namespace

ShowOrderDlg::ShowOrderDlg(std::vector<CDirManager*> openLists, QWidget* parent)
    : QDialog(parent), lists_(std::move(openLists))
{
    setWindowTitle(tr("设置文件显示顺序"));

    auto* groups = new QVBoxLayout;
    keys_ = AddRadioGroup(tr("排序"), kKeys, this, groups);
    directions_ = AddRadioGroup(tr("顺序"), kDirections, this, groups);

    auto* ok = new QPushButton(tr("确定"), this);
    auto* cancel = new QPushButton(tr("取消"), this);
    auto* restore = new QPushButton(tr("复原"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &ShowOrderDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &ShowOrderDlg::reject);
    connect(restore, &QPushButton::clicked, this, &ShowOrderDlg::Restore);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addSpacing(12);
    buttons->addWidget(restore);
    buttons->addStretch(1);

    auto* top = new QHBoxLayout(this);
    top->addLayout(groups, 1);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    // What is shown is what counts as the starting choice, so a stored value
    // outside the radios' range is not rewritten by an OK without a change.
    startKey_ = ShownKey(CDirManager::SortKey());
    startDirection_ = ShownDirection(CDirManager::SortDirection());
    SetChoice(startKey_, startDirection_);
}

// Returns -1 when no radio is checked; the constructor always checks one, so afterwards it is a
// key value.
int ShowOrderDlg::SortKey() const
{
    return keys_->checkedId();
}
int ShowOrderDlg::SortDirection() const
{
    return directions_->checkedId();
}

void ShowOrderDlg::SetChoice(int sortKey, int sortDirection)
{
    // ShownKey and ShownDirection only return ids that exist in the groups, so button() is never
    // null here.
    keys_->button(ShownKey(sortKey))->setChecked(true);
    directions_->button(ShownDirection(sortDirection))->setChecked(true);
}

void ShowOrderDlg::Restore()
{
    SetChoice(kSortByName, kSortAscending);
}

void ShowOrderDlg::accept()
{
    const int key = SortKey();
    const int direction = SortDirection();
    // Example: a stored key of 7 shows as creation time and startKey_ is kSortByTime, so an OK
    // without a change writes nothing and the stored 7 survives.
    if (key != startKey_ || direction != startDirection_) {
        bool anyList = false;
        // Null entries are skipped; if every entry is null the order is saved directly below.
        for (CDirManager* list : lists_)
            if (list) {
                list->SetSortOrder(key, direction);
                anyList = true;
            }
        if (!anyList)
            CDirManager::SaveSortSettings(key, direction);
    }
    // The dialog closes whether or not anything was written.
    QDialog::accept();
}

}  // namespace tintora
