#pragma once

// Helpers of the viewer tests: a temporary folder of pages, message boxes
// answered without a person, and the main window made and torn down.

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "app/common/message_box.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "test_pages.h"

namespace tintora::test {

// Writes `page` to `dir/name` in the format of its extension; the full path.
inline QString WritePage(const QString& dir, const QString& name, CDibImage page, int grey = 0) {
    const QString path = QDir(dir).filePath(name);
    if (!SaveImageFile(path.toStdString(), page, grey, 90, 96)) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Records every message box and answers it with `answer`.
class MessageLog {
public:
    explicit MessageLog(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer_(answer) {
        SetMessageAnswerer([this](const QString& text, QMessageBox::StandardButtons) {
            texts.append(text);
            return answer_;
        });
    }
    ~MessageLog() { SetMessageAnswerer({}); }
    void SetAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
    QStringList texts;

private:
    QMessageBox::StandardButton answer_;
};

}  // namespace tintora::test
