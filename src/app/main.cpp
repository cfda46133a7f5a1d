#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "app/common/app_language.h"
#include "app/frame/tintora_app.h"
#include "app/launch/instance_link.h"
#include "app/launch/launch_request.h"

namespace {

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// --help, --version and a wrong command line answer without a display.
int Answer(int argc, char** argv, const QStringList& arguments)
{
    QCoreApplication core(argc, argv);
    // The answer is in the reader's language, so the line is read again once
    // the language is installed.
    tintora::InstallAppLanguage();
    const tintora::CommandLine line = tintora::ParseCommandLine(arguments, QDir::currentPath());
    switch (line.action) {
    case tintora::CommandLine::Action::Help:
        std::fputs(tintora::UsageText().toLocal8Bit().constData(), stdout);
        return 0;
    case tintora::CommandLine::Action::Version:
        std::fputs(tintora::VersionText().toLocal8Bit().constData(), stdout);
        return 0;
    default: break;
    }
    const QString text = QStringLiteral("tintora: ") + line.error + QLatin1Char('\n') +
                         QCoreApplication::translate("CommandLine", "用 tintora --help 查看用法。") + QLatin1Char('\n');
    std::fputs(text.toLocal8Bit().constData(), stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt's own options (-platform, -style ...) are left to QApplication.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const tintora::CommandLine line = tintora::ParseCommandLine(arguments, QDir::currentPath());
    if (line.action != tintora::CommandLine::Action::Run)
        return Answer(argc, argv, arguments);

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
    // A program of this user already on this display opens the windows.
    tintora::InstanceLink link;
    if (link.Claim(tintora::InstanceLink::SocketPath(), line.request) == tintora::InstanceLink::Role::HandedOver)
        return 0;
    if (!tintora::TheApp().InitInstance())
        return 1;
    QObject::connect(&link, &tintora::InstanceLink::requestReceived, &tintora::TheApp(),
                     [](const tintora::LaunchRequest& request) { tintora::TheApp().OpenLaunchRequest(request, true); });
    // Once the main window has its size.
    QTimer::singleShot(0, &tintora::TheApp(), [request = line.request] {
        if (!request.paths.isEmpty() || request.fullScreen)
            tintora::TheApp().OpenLaunchRequest(request);
    });
    const int result = QApplication::exec();
    tintora::TheApp().ExitInstance();
    return result;
}
