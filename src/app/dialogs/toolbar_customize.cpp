/*
 * Reads, stores, applies and edits the toolbar's layout: its icon size, its text position and an
 * ordered list of command ids in which 0 stands for a separator. The layout lives under one
 * settings key as text of the form size=n;text=n;buttons=a,b,…. Decode reads that text field by
 * field and keeps defaults for whatever it cannot use. Loading, saving and the dialog's result all
 * pass the button list through Normalised. ApplyToolbarStyle rebuilds a QToolBar through a
 * caller-supplied action lookup. CCustomizeDialog edits two lists and rebuilds the available list
 * from the toolbar list after each change.
 */
#include "app/dialogs/toolbar_customize.h"

#include "app/common/app_icons.h"
#include "app/common/app_settings.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QToolBar>
#include <QVBoxLayout>

namespace tintora {

namespace {

const QString kKey = QStringLiteral("Setting/ToolBarEx1");

// A command counts as known only if it is in ToolbarCommands; this is a linear search of that
// list.
bool IsToolbarCommand(int id)
{
    return ToolbarCommands().contains(id);
}

// Drops unknown and repeated commands (an action can sit on a toolbar only
// once) and separators that lead, trail or double up.
QList<int> Normalised(const QList<int>& ids)
{
    QList<int> out;
    QSet<int> seen;
    // Example, with 5 and 7 known: {0, 5, 5, 0, 0, 7, 0} gives {5, 0, 7}. The leading 0 is skipped
    // because out is empty, the second 5 is already seen, the doubled 0 collapses, and the
    // trailing 0 is removed below.
    for (int id : ids) {
        if (id == 0) {
            if (!out.isEmpty() && out.last() != 0)
                out.append(0);
        } else if (IsToolbarCommand(id) && !seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    }
    while (!out.isEmpty() && out.last() == 0)
        out.removeLast();
    return out;
}

// Example: size 1, text 0 and buttons {5, 0, 7} give size=1;text=0;buttons=5,0,7. Ids are written
// as given, so callers that store the text normalise first.
QString Encode(const ToolbarStyle& style)
{
    QStringList ids;
    for (int id : style.buttons)
        ids.append(QString::number(id));
    return QStringLiteral("size=%1;text=%2;buttons=%3")
        .arg(style.iconSize)
        .arg(style.textPosition)
        .arg(ids.join(QLatin1Char(',')));
}

// Surrounding spaces are accepted. On failure *value is still written (0), so callers must test
// the result.
bool ParseInt(const QString& text, int* value)
{
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}

// Reads the stored text; false when it is not ours at all.
bool Decode(const QString& text, ToolbarStyle* style)
{
    // any turns true once a recognised key appears, even if its value is bad. Unknown keys and
    // fields without = are ignored. A size or text that is unreadable or outside 0..2 leaves that
    // field of `style` untouched.
    bool any = false;
    for (const QString& field : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = field.left(eq).trimmed();
        // The value is not trimmed here because ParseInt trims each number itself.
        const QString value = field.mid(eq + 1);
        int n = 0;
        if (key == QLatin1String("size")) {
            if (ParseInt(value, &n) && n >= 0 && n <= 2)
                style->iconSize = n;
            any = true;
        } else if (key == QLatin1String("text")) {
            if (ParseInt(value, &n) && n >= 0 && n <= 2)
                style->textPosition = n;
            any = true;
        } else if (key == QLatin1String("buttons")) {
            QList<int> ids;
            bool stored = false;
            // Empty parts from a doubled comma are skipped. An unreadable part is dropped but
            // still marks the list as stored.
            for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                stored = true;
                if (ParseInt(part, &n))
                    ids.append(n);
            }
            // Examples: buttons= alone has no parts, so stored stays false and the toolbar is set
            // empty. buttons=x,y or buttons=0,0 normalise to nothing while stored is true, so the
            // default buttons stay.
            const QList<int> kept = Normalised(ids);
            // A list whose every entry is unreadable is damage, not a choice:
            // keep the default buttons then. An empty list is the user's own.
            if (!stored || !kept.isEmpty())
                style->buttons = kept;
            any = true;
        }
    }
    return any;
}

}  // namespace

// Built once, on first use, from ToolbarLayout with its separators removed, and ID_FILE_SAVE is
// inserted right after each ID_FILE_OPEN. This order is the order of the dialog's available list.
const QList<int>& ToolbarCommands()
{
    static const QList<int> commands = [] {
        QList<int> ids;
        for (int id : ToolbarLayout()) {
            if (id == 0)
                continue;
            ids.append(id);
            if (id == ID_FILE_OPEN)
                ids.append(ID_FILE_SAVE);
        }
        return ids;
    }();
    return commands;
}

// Index 0 gives 32 pixels and 2 gives 16; 1 and any out-of-range value give 24.
int ToolbarIconPixels(int iconSize)
{
    switch (iconSize) {
    case 0: return 32;
    case 2: return 16;
    default: return 24;
    }
}

ToolbarStyle LoadToolbarStyle()
{
    ToolbarStyle style;
    const QVariant stored = AppSettings().value(kKey);
    QString text;
    // Any other type, including a missing key, returns the defaults untouched.
    if (stored.typeId() == QMetaType::QString)
        text = stored.toString();
    else if (stored.typeId() == QMetaType::QStringList)  // an unquoted value edited by hand
        text = stored.toStringList().join(QLatin1Char(','));
    else
        return style;
    ToolbarStyle read;
    // Decoding into a fresh default style means fields missing from the text keep their defaults.
    // Text with no recognised field also yields the defaults.
    return Decode(text, &read) ? read : style;
}

void SaveToolbarStyle(const ToolbarStyle& style)
{
    // Normalising before encoding keeps unknown and repeated ids out of the stored text.
    ToolbarStyle clean = style;
    clean.buttons = Normalised(style.buttons);
    AppSettings().setValue(kKey, Encode(clean));
    // Written to storage at once rather than when the settings object is destroyed.
    AppSettings().sync();
}

void ApplyToolbarStyle(QToolBar* bar, const ToolbarStyle& style, const std::function<QAction*(int)>& actionFor)
{
    if (!bar)
        return;
    // The separators are the toolbar's own actions; clear() only detaches them.
    QList<QAction*> oldSeparators;
    // Only separators parented to the bar are deleted; every other action is just detached by
    // clear() and stays alive for reuse.
    for (QAction* a : bar->actions())
        if (a->isSeparator() && a->parent() == bar)
            oldSeparators.append(a);
    bar->clear();
    qDeleteAll(oldSeparators);

    // A separator is added only before the next button that has an action, and only after some
    // earlier button. Example: {0, 5, 0, 0, 7, 0} with no action for 5 shows just 7, with no
    // separator on either side.
    bool pendingSeparator = false;
    bool anyButton = false;
    for (int id : style.buttons) {
        if (id == 0) {
            pendingSeparator = anyButton;
            continue;
        }
        QAction* action = actionFor ? actionFor(id) : nullptr;
        if (!action)
            continue;
        if (pendingSeparator)
            bar->addSeparator();
        pendingSeparator = false;
        // The shared action is changed in place: its icon text is replaced only by a non-empty
        // text, and an icon it already has is kept.
        const QString text = ButtonText(id);
        if (!text.isEmpty())
            action->setIconText(text);
        if (action->icon().isNull())
            action->setIcon(CommandIcon(id));
        bar->addAction(action);
        anyButton = true;
    }

    // Any textPosition other than 1 or 2 gives icons only.
    const int px = ToolbarIconPixels(style.iconSize);
    bar->setIconSize(QSize(px, px));
    switch (style.textPosition) {
    case 1: bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon); break;
    case 2: bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon); break;
    default: bar->setToolButtonStyle(Qt::ToolButtonIconOnly); break;
    }
}

// Values of `current` outside 0..2 show as the middle icon size and as no text. The first toolbar
// row is selected so that the move buttons start in a usable state.
CCustomizeDialog::CCustomizeDialog(const ToolbarStyle& current, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("自定义工具栏"));

    available_ = new QListWidget(this);
    available_->setObjectName(QStringLiteral("available"));
    current_ = new QListWidget(this);
    current_->setObjectName(QStringLiteral("current"));
    for (QListWidget* list : {available_, current_}) {
        list->setIconSize(QSize(24, 24));
        list->setMinimumSize(200, 300);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    }

    // autoDefault is off so that pressing Enter goes to OK rather than to whichever of these
    // buttons has focus.
    auto makeButton = [this](const char* text, const char* name) {
        auto* b = new QPushButton(tr(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    // The text is only marked here; makeButton's tr translates it in this class's context.
    add_ = makeButton(QT_TRANSLATE_NOOP("tintora::CCustomizeDialog", "添加(&A) →"), "add");
    remove_ = makeButton(QT_TRANSLATE_NOOP("tintora::CCustomizeDialog", "← 删除(&R)"), "remove");
    up_ = makeButton(QT_TRANSLATE_NOOP("tintora::CCustomizeDialog", "上移(&U)"), "up");
    down_ = makeButton(QT_TRANSLATE_NOOP("tintora::CCustomizeDialog", "下移(&D)"), "down");
    QPushButton* reset = makeButton(QT_TRANSLATE_NOOP("tintora::CCustomizeDialog", "重置(&E)"), "reset");

    iconSize_ = new QComboBox(this);
    iconSize_->setObjectName(QStringLiteral("iconSize"));
    // Item index equals iconSize, matching ToolbarIconPixels; likewise the text list's index
    // equals textPosition in ApplyToolbarStyle.
    iconSize_->addItems({tr("大图标"), tr("中图标"), tr("小图标")});
    textPosition_ = new QComboBox(this);
    textPosition_->setObjectName(QStringLiteral("textPosition"));
    textPosition_->addItems({tr("无文字"), tr("文字在右"), tr("文字在下")});

    auto* availableLabel = new QLabel(tr("可用按钮(&V)："), this);
    availableLabel->setBuddy(available_);
    auto* currentLabel = new QLabel(tr("工具栏按钮(&T)："), this);
    currentLabel->setBuddy(current_);
    auto* iconLabel = new QLabel(tr("图标大小(&I)："), this);
    iconLabel->setBuddy(iconSize_);
    auto* textLabel = new QLabel(tr("按钮文字(&X)："), this);
    textLabel->setBuddy(textPosition_);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(add_);
    middle->addWidget(remove_);
    middle->addStretch();

    auto* right = new QVBoxLayout;
    right->addWidget(up_);
    right->addWidget(down_);
    right->addSpacing(12);
    right->addWidget(reset);
    right->addStretch();

    auto* grid = new QGridLayout;
    grid->addWidget(availableLabel, 0, 0);
    grid->addWidget(currentLabel, 0, 2);
    grid->addWidget(available_, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(current_, 1, 2);
    grid->addLayout(right, 1, 3);

    auto* options = new QHBoxLayout;
    options->addWidget(iconLabel);
    options->addWidget(iconSize_);
    options->addSpacing(16);
    options->addWidget(textLabel);
    options->addWidget(textPosition_);
    options->addStretch();

    auto* box = new QDialogButtonBox(this);
    box->addButton(tr("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    box->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(options);
    layout->addWidget(box);

    connect(add_, &QPushButton::clicked, this, &CCustomizeDialog::AddSelected);
    connect(remove_, &QPushButton::clicked, this, &CCustomizeDialog::RemoveSelected);
    connect(up_, &QPushButton::clicked, this, &CCustomizeDialog::MoveUp);
    connect(down_, &QPushButton::clicked, this, &CCustomizeDialog::MoveDown);
    connect(reset, &QPushButton::clicked, this, &CCustomizeDialog::Reset);
    // A double-click adds from the left list or removes from the right, just like the arrow
    // buttons.
    connect(available_, &QListWidget::itemDoubleClicked, this, &CCustomizeDialog::AddSelected);
    connect(current_, &QListWidget::itemDoubleClicked, this, &CCustomizeDialog::RemoveSelected);
    connect(available_, &QListWidget::currentRowChanged, this, &CCustomizeDialog::UpdateButtons);
    connect(current_, &QListWidget::currentRowChanged, this, &CCustomizeDialog::UpdateButtons);

    iconSize_->setCurrentIndex(current.iconSize >= 0 && current.iconSize <= 2 ? current.iconSize : 1);
    textPosition_->setCurrentIndex(current.textPosition >= 0 && current.textPosition <= 2 ? current.textPosition : 0);
    // Repeated or unknown ids in `current` never reach the lists.
    SetButtons(Normalised(current.buttons));
    current_->setCurrentRow(current_->count() > 0 ? 0 : -1);
}

// The rows are read back through the id kept in Qt::UserRole. Normalising drops separators the
// user left at an end or doubled, so the result can be shorter than the list.
ToolbarStyle CCustomizeDialog::Result() const
{
    ToolbarStyle style;
    style.iconSize = iconSize_->currentIndex();
    style.textPosition = textPosition_->currentIndex();
    QList<int> ids;
    for (int row = 0; row < current_->count(); ++row)
        ids.append(current_->item(row)->data(Qt::UserRole).toInt());
    style.buttons = Normalised(ids);
    return style;
}

// The id in Qt::UserRole is the only link from a row back to its command.
QListWidgetItem* CCustomizeDialog::MakeItem(int id) const
{
    auto* item = new QListWidgetItem;
    item->setData(Qt::UserRole, id);
    if (id == 0) {
        // A blank icon keeps the text in line with the command items.
        static const QIcon blank = [] {
            QPixmap pm(24, 24);
            pm.fill(Qt::transparent);
            return QIcon(pm);
        }();
        item->setIcon(blank);
        item->setText(tr("—— 分隔符 ——"));
    } else {
        item->setText(ButtonText(id));
        item->setIcon(CommandIcon(id));
        item->setToolTip(StatusPrompt(id));
    }
    return item;
}

// The toolbar list is filled first because FillAvailable derives the available commands from it.
void CCustomizeDialog::SetButtons(const QList<int>& buttons)
{
    current_->clear();
    for (int id : buttons)
        current_->addItem(MakeItem(id));
    FillAvailable();
    UpdateButtons();
}

// The separator is always available; a command only while it is not on the
// toolbar.
void CCustomizeDialog::FillAvailable()
{
    // The previous row is clamped back into range after the rebuild. Example: row 4 of 5 becomes
    // row 3 once a command leaves. The separator row means the list is never empty, so the result
    // is at least 0.
    const int row = available_->currentRow();
    QSet<int> used;
    for (int r = 0; r < current_->count(); ++r)
        used.insert(current_->item(r)->data(Qt::UserRole).toInt());
    available_->clear();
    available_->addItem(MakeItem(0));
    for (int id : ToolbarCommands())
        if (!used.contains(id))
            available_->addItem(MakeItem(id));
    available_->setCurrentRow(qMin(qMax(row, 0), available_->count() - 1));
}

// After FillAvailable an available row is always selected, so add stays enabled; remove, up and
// down depend on the toolbar row.
void CCustomizeDialog::UpdateButtons()
{
    const int row = current_->currentRow();
    add_->setEnabled(available_->currentRow() >= 0);
    remove_->setEnabled(row >= 0);
    up_->setEnabled(row > 0);
    down_->setEnabled(row >= 0 && row + 1 < current_->count());
}

void CCustomizeDialog::AddSelected()
{
    const QListWidgetItem* chosen = available_->currentItem();
    if (!chosen)
        return;
    const int id = chosen->data(Qt::UserRole).toInt();
    // Inserts after the selected toolbar row, or at the end when none is selected. The separator
    // may be added any number of times; Result collapses doubles.
    const int at = current_->currentRow() >= 0 ? current_->currentRow() + 1 : current_->count();
    current_->insertItem(at, MakeItem(id));
    current_->setCurrentRow(at);
    // The added command leaves the available list; the separator row always stays.
    FillAvailable();
    UpdateButtons();
}

void CCustomizeDialog::RemoveSelected()
{
    const int row = current_->currentRow();
    if (row < 0)
        return;
    delete current_->takeItem(row);
    // The selection moves to the row that took the removed one's place, or to the new last row, or
    // to -1 when the list is empty.
    current_->setCurrentRow(qMin(row, current_->count() - 1));
    FillAvailable();
    UpdateButtons();
}

void CCustomizeDialog::MoveUp()
{
    const int row = current_->currentRow();
    if (row <= 0)
        return;
    // takeItem and insertItem move the same item without rebuilding it; the selection is set again
    // to follow it.
    current_->insertItem(row - 1, current_->takeItem(row));
    current_->setCurrentRow(row - 1);
    UpdateButtons();
}

void CCustomizeDialog::MoveDown()
{
    const int row = current_->currentRow();
    if (row < 0 || row + 1 >= current_->count())
        return;
    current_->insertItem(row + 1, current_->takeItem(row));
    current_->setCurrentRow(row + 1);
    UpdateButtons();
}

void CCustomizeDialog::Reset()
{
    // A default-constructed ToolbarStyle supplies the defaults. Only the dialog's controls change
    // here.
    const ToolbarStyle defaults;
    iconSize_->setCurrentIndex(defaults.iconSize);
    textPosition_->setCurrentIndex(defaults.textPosition);
    SetButtons(defaults.buttons);
}

}  // namespace tintora
