#include "app/dialogs/about_dlg.h"

#include "app/common/app_icons.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tintora {

namespace {

// A wrapped label whose text can be selected and copied with the mouse, though it takes no
// keyboard focus.
QLabel* Text(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* Link(const QString& caption, const QString& url, const QString& shown, QWidget* parent)
{
    // The caption is plain text before the link. All three parts are HTML-escaped, so a character
    // such as & or < shows as written instead of breaking the markup.
    auto* label = new QLabel(QStringLiteral("%1<a href=\"%2\">%3</a>")
                                 .arg(caption.toHtmlEscaped(), url.toHtmlEscaped(), shown.toHtmlEscaped()),
                             parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // A click hands the address to the system's handler, such as the mail program or browser,
    // instead of emitting linkActivated.
    label->setOpenExternalLinks(true);
    return label;
}

}  // namespace

AboutDlg::AboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("关于 TintoraPro"));

    QString version = QCoreApplication::applicationVersion();
    // When the application object has no version set, a fixed string is shown, so the title never
    // ends in an empty placeholder.
    if (version.isEmpty())
        version = QStringLiteral("0.1.0");

    auto* picture = new QLabel(this);
    picture->setPixmap(AboutPicture());
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* title = new QLabel(tr("TintoraPro  版本 %1").arg(version), this);
    title->setObjectName(QStringLiteral("title"));
    QFont big = title->font();
    // Example: a 9 pt default font becomes 12.6 pt for the title.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(title);
    QLabel* description = Text(tr("漫画扫描页的浏览、增强与批量转换工具。"
                                  "逐页阅读整个文件夹，边看边调亮度、对比度、曲线、锐化、切边等参数，"
                                  "并可把整个文件夹树按同一组参数批量转换，或批量设置图片的DPI。"),
                               this);
    // Wrapped text asks for its height at its narrowest; a fixed width keeps
    // the box from growing empty space below it.
    description->setFixedWidth(330);
    texts->addWidget(description);
    texts->addSpacing(8);
    texts->addWidget(Text(tr("作者：TintoraPro 开发组（Halvorn Tools）"), this));
    texts->addWidget(Link(tr("电子邮件："), QStringLiteral("mailto:support@tintora.example"),
                          QStringLiteral("support@tintora.example"), this));
    texts->addWidget(
        Link(tr("主页："), QStringLiteral("https://tintora.example"), QStringLiteral("https://tintora.example"), this));
    texts->addSpacing(8);
    texts->addWidget(Text(tr("版权所有 © Halvorn Tools。保留所有权利。"), this));

    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(picture, 0, Qt::AlignTop);
    body->addLayout(texts, 1);

    auto* buttons = new QDialogButtonBox(this);
    // The button box carries only an OK button, so accept is the only way out besides the window's
    // close button.
    QPushButton* ok = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 12);
    layout->addLayout(body);
    layout->addSpacing(6);
    layout->addWidget(buttons);

    // The dialog takes the layout's size hint and cannot be resized; together with the
    // description's fixed width this keeps the box compact.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace tintora
