#pragma once

// Modal message boxes captioned with the program's name. Tests install an
// answerer so that no box waits for a person. A box always shows the normal
// cursor, whatever wait cursor its caller has put up.

#include <QCursor>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <functional>

namespace tintora {

inline constexpr const char* kAppName = "TintoraPro";

// Shows `text` with `buttons` and returns the button chosen. `defaultButton`
// is the one Enter presses (NoButton: the box decides).
QMessageBox::StandardButton AppMessageBox(QWidget* parent, const QString& text,
                                          QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                          QMessageBox::Icon icon = QMessageBox::Information,
                                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Replaces the box: gets the text and buttons, returns the answer. An empty
// function restores the real box.
using MessageAnswerer =
    std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::StandardButtons buttons)>;
void SetMessageAnswerer(MessageAnswerer answerer);

// The hourglass while it lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The normal cursor while it lives: every override cursor is taken down and
// put back in the same order afterwards, so the wait cursors of the callers
// stay balanced with their own restores.
class NormalCursor {
public:
    NormalCursor();
    ~NormalCursor();
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;

private:
    QList<QCursor> lifted_;  // the bottom of the stack first
};

}  // namespace tintora
