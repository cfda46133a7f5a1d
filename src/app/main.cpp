#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "app/frame/tintora_app.h"

namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

int main(int argc, char** argv)
{
    // Without a screen Qt aborts with a core dump; say what is missing instead.
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        std::fputs(
            "tintora: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
            "start it in a desktop session, or on a server with xvfb-run tintora\n",
            stderr);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    if (!tintora::TheApp().InitInstance())
        return 1;
    const int result = QApplication::exec();
    tintora::TheApp().ExitInstance();
    return result;
}
