/*
 * Saves CurrentParams under a typed name, or lists the stored sets, shows the selected set's
 * values in a read-only grid, deletes sets and loads one into CurrentParams. The constructor
 * builds the grid, registering each value widget by slot in texts_, lists_ or flags_, then fills
 * the list from the store and wires the mode's behaviour. ShowValues and ClearValues walk those
 * maps. shown_ together with hasShown_ holds exactly what OK will apply. accept dispatches to
 * AcceptSave or AcceptLoad; each calls ApplyNamedSet on CurrentParams and closes only when every
 * check passed.
 */
#include "app/dialogs/named_set_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "app/common/message_box.h"
#include "app/dialogs/param_controls.h"
#include "batch/batch_converter.h"
#include "i18n/engine_texts.h"
#include "params/param_block.h"
#include "params/settings_folder.h"
#include "util/ascii_case.h"

namespace tintora {
namespace {

// Converts a UTF-8 std::string to a QString.
QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Value fields look like read-only boxes so the grid reads as a form.
QLabel* ValueLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);  // hand-edited values are never markup
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // At least seven digits wide whatever the value, so short values still read as boxes.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A disabled combo used only for display, with nothing selected until ShowValues picks an entry by
// number.
QComboBox* ListOf(QWidget* parent, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setEnabled(false);
    box->setCurrentIndex(-1);
    return box;
}

// The element count is deduced from the array reference, so only real arrays of UTF-8 C strings
// can be passed, not bare pointers.
template <size_t N>
QStringList Items(const char* const (&texts)[N])
{
    QStringList items;
    for (const char* text : texts)
        items << QString::fromUtf8(text);
    return items;
}

// The values of a live set in the form a stored set is read in.
NamedSetValues ValuesOf(const CParaBlock& params)
{
    // Covers only the slots in kNamedSetKeyOrder, giving each its number and decimal text (a
    // Brightness of 120 gives 120 and "120"); all other slots keep NamedSetValues' defaults.
    NamedSetValues values;
    for (ParamIndex slot : kNamedSetKeyOrder) {
        const int value = params.GetValue(slot);
        values.number[slot] = value;
        values.text[slot] = std::to_string(value);
    }
    return values;
}

// Empty both when nothing is selected and when the selected name is only spaces; DeleteSelected
// treats these two cases differently.
QString SelectedName(const QListWidget* list)
{
    const QList<QListWidgetItem*> items = list->selectedItems();
    if (items.isEmpty())
        return {};
    return items.first()->text().trimmed();
}

}  // namespace

NamedSetDlg::NamedSetDlg(Mode mode, const QString& prompt, QWidget* parent) : QDialog(parent), mode_(mode)
{
    setWindowTitle(tr("设置管理"));

    prompt_ = new QLabel(prompt, this);
    prompt_->setTextFormat(Qt::PlainText);
    name_ = new QLineEdit(this);
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Wide enough for the save-mode prompt plus 16 px, in either mode.
    list_->setMinimumWidth(fontMetrics().horizontalAdvance(tr("请输入新设置的名称：")) + 16);

    auto* nameColumn = new QVBoxLayout;
    nameColumn->addWidget(prompt_);
    nameColumn->addWidget(name_);
    nameColumn->addWidget(list_, 1);
    // The prompt's mnemonic moves focus to the name box when saving and to the list when loading.
    prompt_->setBuddy(mode_ == SaveMode ? static_cast<QWidget*>(name_) : list_);

    auto* values = new QGroupBox(this);
    auto* grid = new QGridLayout(values);
    BuildValueArea(grid);

    auto* ok = new QPushButton(tr("确定"), this);
    auto* cancel = new QPushButton(tr("取消"), this);
    delete_ = new QPushButton(tr("删除"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &NamedSetDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &NamedSetDlg::reject);
    connect(delete_, &QPushButton::clicked, this, &NamedSetDlg::DeleteSelected);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addSpacing(12);
    buttons->addWidget(delete_);
    buttons->addStretch(1);

    auto* top = new QHBoxLayout(this);
    top->addLayout(nameColumn, 1);
    top->addWidget(values);
    top->addLayout(buttons);

    // Filled before the mode branch so load mode can preselect a row and save mode can pick one;
    // any store failure is left in storeProblem_ for ShowSettingsDialog.
    FillList();
    if (mode_ == SaveMode) {
        delete_->hide();
        name_->setText(Q(CurrentParams.GetName()));
        // In save mode the live set becomes shown_, which AcceptSave hands to ApplyNamedSet.
        shown_ = ValuesOf(CurrentParams);
        hasShown_ = true;
        ShowValues(shown_);
        // Picking a stored name is the quick way to overwrite that set.
        connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
            const QString picked = SelectedName(list_);
            if (!picked.isEmpty())
                name_->setText(picked);
        });
        name_->setFocus();
    } else {
        name_->hide();
        // Load mode shows nothing until a row is selected, so OK refuses until a set has been
        // read.
        ClearValues();
        // Connected before the preselection below, so selecting the current set's row already
        // reads and shows it.
        connect(list_, &QListWidget::itemSelectionChanged, this, &NamedSetDlg::ShowSelected);
        connect(list_, &QListWidget::itemDoubleClicked, this, &NamedSetDlg::accept);
        // The match ignores ASCII case; an empty current name preselects nothing.
        const std::string current = CurrentParams.GetName();
        for (int i = 0; i < list_->count(); ++i)
            if (!current.empty() && EqualsIgnoringAsciiCase(list_->item(i)->text().toStdString(), current)) {
                list_->setCurrentRow(i);
                break;
            }
        list_->setFocus();
    }
}

// Each helper puts the label at `column` and the field at `column + 1`: the left half uses columns
// 0–1, column 2 is a 12 px gap and the right half uses 3–4. The slot maps filled here drive
// ShowValues, ClearValues and ShownValue.
void NamedSetDlg::BuildValueArea(QGridLayout* grid)
{
    QWidget* box = grid->parentWidget();
    auto addRow = [&](int row, int column, const QString& text, QWidget* field) {
        auto* label = new QLabel(text, box);
        label->setBuddy(field);
        grid->addWidget(label, row, column);
        grid->addWidget(field, row, column + 1);
    };
    auto textField = [&](ParamIndex slot) {
        QLabel* label = ValueLabel(box);
        texts_[slot] = label;
        return label;
    };
    auto listField = [&](ParamIndex slot, const QStringList& items) {
        QComboBox* list = ListOf(box, items);
        lists_[slot] = list;
        return list;
    };

    // Left half: the levels, as numbers; right half: the lists and flags.
    addRow(0, 0, tr("亮度:"), textField(ParamIndex::Brightness));
    addRow(1, 0, tr("对比度:"), textField(ParamIndex::Contrast));
    addRow(2, 0, tr("高亮度:"), textField(ParamIndex::Highlight));
    addRow(3, 0, tr("高亮值:"), textField(ParamIndex::Threshold));
    addRow(4, 0, tr("Gamma校正:"), textField(ParamIndex::Gamma));
    addRow(5, 0, tr("尺寸缩放:"), textField(ParamIndex::Resize));
    // The resize method sits unlabelled under the resize number, in row 6, column 1.
    grid->addWidget(listField(ParamIndex::ResizeType,
                              {QStringLiteral("bilinear"), QStringLiteral("bicubic"), QStringLiteral("nearest")}),
                    6, 1);
    addRow(7, 0, tr("JPG质量:"), textField(ParamIndex::JpegQuality));
    addRow(8, 0, tr("JP2压缩比:"), textField(ParamIndex::Jp2Rate));
    // The curve labels are kept out of texts_ because each one joins two slots; ShowValues and
    // ShownValue handle them separately.
    curve1_ = ValueLabel(box);
    curve2_ = ValueLabel(box);
    addRow(9, 0, tr("曲线 X1-Y1:"), curve1_);
    addRow(10, 0, tr("曲线 X2-Y2:"), curve2_);

    grid->setColumnMinimumWidth(2, 12);
    addRow(0, 3, tr("锐化:"), listField(ParamIndex::Sharpen, LevelItems(9)));
    addRow(1, 3, tr("柔化:"), listField(ParamIndex::Blur, LevelItems(5)));
    addRow(2, 3, tr("色彩:"), listField(ParamIndex::GreyScale, ColourModeItems()));
    addRow(3, 3, tr("自动色阶:"),
           listField(ParamIndex::AutoLevels,
                     {tr("（无）"), tr("自动色阶1"), tr("自动色阶2"), tr("自动对比1"), tr("自动对比2")}));
    addRow(4, 3, tr("旋转:"), listField(ParamIndex::Rotate, {tr("(无)"), tr("左旋"), tr("右旋"), tr("颠倒")}));
    addRow(5, 3, tr("加粗:"), listField(ParamIndex::Erode, {tr("无"), QStringLiteral("01"), QStringLiteral("02")}));
    addRow(6, 3, tr("新文件扩展名:"), listField(ParamIndex::TargetFiles, Items(kBatchTargetExtensions)));
    // DPI is not in any map and is set explicitly by ShowValues and ShownValue.
    dpi_ = new QLineEdit(box);
    dpi_->setReadOnly(true);
    addRow(7, 3, QStringLiteral("DPI:"), dpi_);
    // The three flags fill rows 8–10 in column 4, each registered in flags_.
    int flagRow = 8;
    for (auto [slot, text] : {std::pair{ParamIndex::ChangeRGB, tr("红蓝互换")},
                              {ParamIndex::Negate, tr("反白")},
                              {ParamIndex::LumCorrect, tr("去阴影")}}) {
        auto* flag = new QCheckBox(text, box);
        flag->setEnabled(false);
        flags_[slot] = flag;
        grid->addWidget(flag, flagRow++, 4);
    }

    // The long pattern list and the crop line span the whole width.
    auto addWideRow = [&](int row, const QString& text, QWidget* field) {
        auto* label = new QLabel(text, box);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1, 1, 4);
    };
    addWideRow(11, tr("源文件:"), listField(ParamIndex::SourceFiles, Items(kBatchSourcePatterns)));
    crop_ = new QLineEdit(box);
    crop_->setReadOnly(true);
    addWideRow(12, tr("裁边:"), crop_);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
}

// If listing fails, its reason becomes storeProblem_, and the list is still cleared and filled
// with whatever names ListNamedSets left behind.
void NamedSetDlg::FillList()
{
    std::vector<std::string> names;
    std::string reason;
    if (!ListNamedSets(names, &reason))
        storeProblem_ = Q(reason);
    list_->clear();
    // The store hands the names in list order already.
    for (const std::string& name : names)
        list_->addItem(Q(name));
}

// Text slots take NamedSetValueText, lists are selected by number and flags are ticked when
// non-zero. Each curve line joins raw texts, so X1 "64" and Y1 "32" show "64-32".
void NamedSetDlg::ShowValues(const NamedSetValues& values)
{
    for (auto& [slot, label] : texts_)
        label->setText(Q(NamedSetValueText(values, slot)));
    curve1_->setText(Q(values.text[ParamIndex::X1] + "-" + values.text[ParamIndex::Y1]));
    curve2_->setText(Q(values.text[ParamIndex::X2] + "-" + values.text[ParamIndex::Y2]));
    for (auto& [slot, list] : lists_) {
        const int value = NamedSetValueNumber(values, slot);
        SelectListValue(list, value);
    }
    for (auto& [slot, flag] : flags_)
        flag->setChecked(NamedSetValueNumber(values, slot) != 0);
    dpi_->setText(QString::number(values.number[ParamIndex::DPI]));
    // CropSummary describes a CParaBlock, so the five crop slots are copied into a scratch block
    // first.
    CParaBlock crop;
    for (ParamIndex slot : {ParamIndex::CroppingLeft_P, ParamIndex::CroppingTop_P, ParamIndex::CroppingRight_P,
                            ParamIndex::CroppingBottom_P, ParamIndex::FillBlank})
        crop.SetValue(slot, NamedSetValueNumber(values, slot));
    crop_->setText(EngineText(CropSummary(crop)));
}

void NamedSetDlg::ClearValues()
{
    // Clearing hasShown_ is what makes AcceptLoad refuse and ShownValue return empty for the curve
    // slots; the old shown_ stays in memory but is ignored.
    hasShown_ = false;
    for (auto& [slot, label] : texts_)
        label->clear();
    curve1_->clear();
    curve2_->clear();
    for (auto& [slot, list] : lists_)
        list->setCurrentIndex(-1);
    for (auto& [slot, flag] : flags_)
        flag->setChecked(false);
    dpi_->clear();
    crop_->clear();
}

void NamedSetDlg::ShowSelected()
{
    // Reset on every selection, so a failed read of an earlier row cannot explain a later one.
    readProblem_.clear();
    const QString name = SelectedName(list_);
    if (name.isEmpty()) {
        ClearValues();
        return;
    }
    NamedSetValues values;
    std::string reason;
    if (!ReadNamedSet(name.toStdString(), values, &reason)) {
        // Nothing is shown that OK could apply; OK tells why.
        ClearValues();
        readProblem_ = Q(reason);
        return;
    }
    // OK applies these values as they were read at selection time; the set is not read again.
    shown_ = values;
    hasShown_ = true;
    ShowValues(shown_);
}

QLineEdit* NamedSetDlg::NameBox() const
{
    return name_;
}

QListWidget* NamedSetDlg::NameList() const
{
    return list_;
}

// Maps are searched in the order text, list, flag. Curve slots come from shown_ because each label
// holds two values.
QString NamedSetDlg::ShownValue(ParamIndex slot) const
{
    if (auto it = texts_.find(slot); it != texts_.end())
        return it->second->text();
    if (auto it = lists_.find(slot); it != lists_.end())
        return it->second->currentText();
    if (auto it = flags_.find(slot); it != flags_.end())
        return it->second->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (slot == ParamIndex::DPI)
        return dpi_->text();
    if (slot == ParamIndex::X1 || slot == ParamIndex::Y1 || slot == ParamIndex::X2 || slot == ParamIndex::Y2) {
        if (!hasShown_)
            return {};
        return Q(shown_.text[slot]);
    }
    return {};
}

QString NamedSetDlg::ShownCropSummary() const
{
    return crop_->text();
}

void NamedSetDlg::DeleteSelected()
{
    // Nothing selected gets a message; a selected row whose name trims to empty only beeps.
    if (list_->selectedItems().isEmpty()) {
        AppMessageBox(this, tr("抱歉，请先从列表中选择您希望删除的设置。"));
        return;
    }
    const QString name = SelectedName(list_);
    if (name.isEmpty()) {
        QApplication::beep();
        return;
    }
    // Anything but Yes leaves the set and the list untouched.
    if (AppMessageBox(this, tr("您真的想从磁盘记录中删除当前设置吗？"), QMessageBox::Yes | QMessageBox::No,
                      QMessageBox::Question) != QMessageBox::Yes)
        return;
    std::string reason;
    if (!DeleteNamedSet(name.toStdString(), &reason)) {
        AppMessageBox(this, tr("抱歉，无法从磁盘记录中删除设置“%1”。\n%2").arg(name, Q(reason)), QMessageBox::Ok,
                      QMessageBox::Warning);
        return;
    }
    // Deleting a QListWidgetItem also removes it from its list widget.
    delete list_->selectedItems().first();
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
        ShowSelected();  // also when the first row was already current
    } else {
        // With no rows left, the values are cleared, so OK in load mode refuses.
        ClearValues();
    }
}

// Neither path closes the dialog when a check or the store fails.
void NamedSetDlg::accept()
{
    if (mode_ == SaveMode)
        AcceptSave();
    else
        AcceptLoad();
}

void NamedSetDlg::AcceptSave()
{
    // The trimmed name is what gets validated, stored and applied. A problem text comes from the
    // engine and is translated through EngineText.
    const std::string name = TrimSetName(name_->text().toStdString());
    if (const std::string problem = NamedSetNameProblem(name); !problem.empty()) {
        AppMessageBox(this, EngineText(problem));
        name_->setFocus();
        return;
    }
    // The overwrite question is asked only for an existing name; No keeps the dialog open with the
    // typed name.
    if (NamedSetExists(name) &&
        AppMessageBox(this, tr("在磁盘中有同名的设置存在，您想覆盖吗？"), QMessageBox::Yes | QMessageBox::No,
                      QMessageBox::Question) != QMessageBox::Yes)
        return;
    std::string reason;
    if (!SaveNamedSet(name, CurrentParams, &reason)) {
        // Stay open: the set is not on disk, so CurrentParams must not take its name.
        AppMessageBox(this, tr("抱歉，设置无法保存到 %1。\n%2").arg(Q(NamedSetsPath()), Q(reason)), QMessageBox::Ok,
                      QMessageBox::Warning);
        return;
    }
    // Runs only after the store succeeded, so CurrentParams is renamed only to a set that exists
    // on disk.
    ApplyNamedSet(name, shown_, CurrentParams);
    QDialog::accept();
}

void NamedSetDlg::AcceptLoad()
{
    if (list_->selectedItems().isEmpty()) {
        AppMessageBox(this, tr("抱歉，请先从列表中选择您希望读取的设置。"));
        return;
    }
    const QString name = SelectedName(list_);
    // A selection whose read failed leaves hasShown_ false; the message then shows the reason
    // ShowSelected kept.
    if (!hasShown_) {
        AppMessageBox(this, tr("抱歉，无法读取设置“%1”。\n%2").arg(name, readProblem_), QMessageBox::Ok,
                      QMessageBox::Warning);
        return;
    }
    ApplyNamedSet(name.toStdString(), shown_, CurrentParams);
    QDialog::accept();
}

// A listing failure is reported before the dialog opens, but the dialog still opens with whatever
// names were listed.
bool ShowSettingsDialog(NamedSetDlg::Mode mode, const QString& prompt, QWidget* parent)
{
    NamedSetDlg dialog(mode, prompt, parent);
    if (!dialog.StoreProblem().isEmpty())
        AppMessageBox(parent,
                      NamedSetDlg::tr("抱歉，无法读取设置文件 %1。\n%2").arg(Q(NamedSetsPath()), dialog.StoreProblem()),
                      QMessageBox::Ok, QMessageBox::Warning);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace tintora
