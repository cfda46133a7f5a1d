/*
 * Shows a modal QMessageBox captioned with kAppName, unless an answerer function is installed;
 * then that function returns the button and no box appears.
 */
#include "app/message_box.h"

namespace tintora {
namespace {
// A function-local static, so the answerer exists on first use.
MessageAnswerer& Answerer() {
    static MessageAnswerer answerer;
    return answerer;
}
}  // namespace

QMessageBox::StandardButton AppMessageBox(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::Icon icon) {
    if (Answerer()) return Answerer()(text, buttons);
    QMessageBox box(icon, QString::fromLatin1(kAppName), text, buttons, parent);
    return QMessageBox::StandardButton(box.exec());
}

void SetMessageAnswerer(MessageAnswerer answerer) { Answerer() = std::move(answerer); }

}  // namespace tintora
