#pragma once

// Helpers of the viewer tests: pages written to a folder, files read back,
// message boxes answered without a person, drops as file managers make them
// and the main window started.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <string>

#include "app/common/message_box.h"
#include "app/frame/main_frame.h"
#include "app/frame/tintora_app.h"
#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "test_pages.h"

namespace tintora::test {

// Writes `page` to `dir/name` in the format of its extension; the full path.
inline QString WritePage(const QString& dir, const QString& name, CDibImage page, int grey = 0)
{
    const QString path = QDir(dir).filePath(name);
    if (!SaveImageFile(path.toStdString(), page, grey, 90, 96))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The bytes of a file; empty when it cannot be read.
inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file with `bytes`; false when it cannot be written.
inline bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A drop as file managers make it: the path as a URL and as text. True when
// the receiver took it.
inline bool Drop(QWidget* target, const QString& path)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    mime.setText(QUrl::fromLocalFile(path).toString());
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// Starts the application and shows its main window at `size`; null when it
// does not start or the window is never shown. ExitInstance ends it.
inline CMainFrame* StartMainFrame(const QSize& size)
{
    if (!TheApp().InitInstance(false))
        return nullptr;
    CMainFrame* frame = TheApp().Frame();
    frame->resize(size);
    frame->show();
    return QTest::qWaitForWindowExposed(frame) ? frame : nullptr;
}

// Records every message box and answers it with `answer`.
class MessageLog {
public:
    explicit MessageLog(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer_(answer)
    {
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
