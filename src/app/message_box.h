#pragma once

// Modal message boxes captioned with the program's name. Tests install an
// answerer so that no box waits for a person.

#include <QMessageBox>
#include <QString>
#include <functional>

namespace tintora {

inline constexpr const char* kAppName = "TintoraPro";

// Shows `text` with `buttons` and returns the button chosen.
QMessageBox::StandardButton AppMessageBox(QWidget* parent, const QString& text,
                                          QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                          QMessageBox::Icon icon = QMessageBox::Information);

// Replaces the box: gets the text and buttons, returns the answer. An empty
// function restores the real box.
using MessageAnswerer = std::function<QMessageBox::StandardButton(const QString& text,
                                                                  QMessageBox::StandardButtons buttons)>;
void SetMessageAnswerer(MessageAnswerer answerer);

}  // namespace tintora
