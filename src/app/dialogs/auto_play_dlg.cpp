#include "app/dialogs/auto_play_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstdint>

#include "params/param_block.h"

namespace tintora {
namespace {
constexpr int kMinSeconds = 1;
constexpr int kMaxSeconds = 10;
}  // namespace

AutoPlayDlg::AutoPlayDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("自动播放设置"));

    seconds_ = new QSpinBox(this);
    seconds_->setRange(kMinSeconds, kMaxSeconds);
    seconds_->setAlignment(Qt::AlignRight);
    seconds_->setGroupSeparatorShown(false);
    // The slot's low 16 bits are the position, a signed 16-bit number.
    const int stored = int16_t(uint16_t(CurrentParams.GetValue(ParamIndex::AutoPlaySeconds) & 0xFFFF));
    seconds_->setValue(stored);  // QSpinBox clamps into its range

    auto* label = new QLabel(tr("自动播放时间间隔:"), this);
    label->setBuddy(seconds_);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(seconds_);
    row->addWidget(new QLabel(tr("秒"), this));
    row->addStretch(1);

    auto* ok = new QPushButton(tr("确定"), this);
    auto* cancel = new QPushButton(tr("取消"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &AutoPlayDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &AutoPlayDlg::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* top = new QHBoxLayout(this);
    top->addLayout(row, 1);
    top->addSpacing(8);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);
}

void AutoPlayDlg::accept()
{
    // A complete number in range becomes the value; anything else (empty, or
    // a text the box would not accept) leaves the last valid value.
    seconds_->interpretText();
    CurrentParams.SetValue(ParamIndex::AutoPlaySeconds, seconds_->value());
    QDialog::accept();
}

}  // namespace tintora
