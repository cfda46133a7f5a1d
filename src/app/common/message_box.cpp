/*
 * Shows message boxes captioned with kAppName, or hands their text and buttons to an installed
 * answerer instead. It also manages the override cursor stack: AppMessageBox lifts every override
 * cursor through a NormalCursor before asking, so the box and the answerer both run under the
 * normal cursor, and the cursors are put back when it returns.
 */
#include "app/common/message_box.h"

#include <QGuiApplication>

namespace tintora {
namespace {
// A function-local static, so the answerer exists on first use whatever order statics are set up
// in.
MessageAnswerer& Answerer()
{
    static MessageAnswerer answerer;
    return answerer;
}
}  // namespace

QMessageBox::StandardButton AppMessageBox(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton)
{
    // Held until return, so the lifted cursors come back only after the box closes or the answerer
    // answers.
    const NormalCursor normal;
    if (Answerer())
        return Answerer()(text, buttons);
    QMessageBox box(icon, QString::fromLatin1(kAppName), text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

void SetMessageAnswerer(MessageAnswerer answerer)
{
    Answerer() = std::move(answerer);
}

WaitCursor::WaitCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

NormalCursor::NormalCursor()
{
    // The top of the stack comes off first, and prepending keeps the bottom first. For a stack of
    // [wait, busy], busy is popped, then wait, leaving lifted_ as [wait, busy], which the
    // destructor pushes back in that order.
    while (const QCursor* top = QGuiApplication::overrideCursor()) {
        lifted_.prepend(*top);
        QGuiApplication::restoreOverrideCursor();
    }
}

NormalCursor::~NormalCursor()
{
    for (const QCursor& cursor : lifted_)
        QGuiApplication::setOverrideCursor(cursor);
}

}  // namespace tintora
