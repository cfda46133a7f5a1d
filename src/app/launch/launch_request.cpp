/*
 * Turns the argument list into a CommandLine, and turns a LaunchRequest into bytes and back.
 * ParseCommandLine walks the arguments once. It collects paths made absolute against the working
 * folder and sets the request's fields. It returns at once on help, version or the first error,
 * and it steps over options that QApplication reads itself. EncodeLaunchRequest writes the magic,
 * the path count, the paths, the page and two flags in the Qt 6.0 QDataStream format.
 * DecodeLaunchRequest reads them back in the same order and refuses bytes that differ in size,
 * magic, count, path form or trailing data. newInstance is never written, so a decoded request
 * always has it false.
 */
#include "app/launch/launch_request.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QIODevice>

namespace tintora {

namespace {

// Written first and checked first when decoding, so bytes not made by EncodeLaunchRequest are
// refused before any path is read.
constexpr quint32 kMagic = 0x544E5431;  // "TNT1"

// Options QApplication takes itself, with the number of values each has.
int QtOptionValues(const QString& argument)
{
    // Returns how many following arguments to skip: 1 for "-style fusion", 0 for "-style=fusion"
    // or a flag, and -1 when Qt does not take the option, which the parser then reports as
    // unknown.
    static const QStringList withValue{QStringLiteral("-platform"),        QStringLiteral("-platformpluginpath"),
                                       QStringLiteral("-platformtheme"),   QStringLiteral("-plugin"),
                                       QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowicon"),
                                       QStringLiteral("-qwindowtitle"),    QStringLiteral("-geometry"),
                                       QStringLiteral("-title"),           QStringLiteral("-display"),
                                       QStringLiteral("-style"),           QStringLiteral("-stylesheet"),
                                       QStringLiteral("-session"),         QStringLiteral("-name")};
    static const QStringList flags{QStringLiteral("-reverse"), QStringLiteral("-widgetcount"),
                                   QStringLiteral("-nograb"), QStringLiteral("-dograb"), QStringLiteral("-sync")};
    // Options with a value are matched on the part before the first '=', so "-platform=xcb"
    // matches. Flags are matched whole, so "-sync=1" gives -1.
    const QString name = argument.section(QLatin1Char('='), 0, 0);
    if (withValue.contains(name))
        return argument.contains(QLatin1Char('=')) ? 0 : 1;
    if (flags.contains(argument))
        return 0;
    return -1;
}

// Only the action and the error are set, so any request parsed before the failure is dropped.
CommandLine Failure(const QString& error)
{
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.error = error;
    return result;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder)
{
    CommandLine result;
    LaunchRequest& request = result.request;
    const QDir here(workingFolder);
    bool optionsEnd = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // An argument is a path after "--", when it does not start with '-', or when it is exactly
        // "-" (a file named "-" in the working folder). Empty arguments are dropped.
        if (optionsEnd || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            if (!argument.isEmpty())
                request.paths.append(QDir::isAbsolutePath(argument) ? argument : here.absoluteFilePath(argument));
            continue;
        }
        // "--" itself is not kept, and every later argument, even "--help", becomes a path.
        if (argument == QLatin1String("--")) {
            optionsEnd = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            // Help and version return before the remaining arguments are read, so "--help --bogus"
            // gives Help rather than an error.
            result.action = CommandLine::Action::Help;
            return result;
        } else if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            result.action = CommandLine::Action::Version;
            return result;
        } else if (argument == QLatin1String("--fullscreen")) {
            request.fullScreen = true;
        } else if (argument == QLatin1String("--slideshow")) {
            request.slideShow = true;
        } else if (argument == QLatin1String("--new-instance")) {
            request.newInstance = true;
        } else if (argument == QLatin1String("--page") || argument.startsWith(QLatin1String("--page="))) {
            QString number;
            if (argument == QLatin1String("--page")) {
                // The next argument is taken as the number whatever it looks like, so "--page
                // --fullscreen" fails with "--fullscreen" as the invalid number.
                if (i + 1 >= arguments.size())
                    return Failure(QCoreApplication::translate("CommandLine", "--page 后面缺少页码"));
                number = arguments[++i];
            } else {
                // 7 is the length of "--page=", so "--page=3" gives "3". "--page=" gives an empty
                // string, which toInt refuses.
                number = argument.mid(7);
            }
            bool ok = false;
            const int page = number.toInt(&ok);
            // Page 0 is refused here because 0 in the request means no page was asked for.
            if (!ok || page < 1)
                return Failure(QCoreApplication::translate("CommandLine", "--page 的页码无效：%1（应为从 1 起的整数）")
                                   .arg(number));
            // A later --page replaces an earlier one.
            request.page = page;
        } else if (const int values = QtOptionValues(argument); values >= 0) {
            i += values;  // QApplication reads it
        } else {
            // Any other argument starting with '-' is refused, including single-dash forms not
            // known to Qt.
            return Failure(QCoreApplication::translate("CommandLine", "未知选项：%1").arg(argument));
        }
    }
    return result;
}

QString UsageText()
{
    return QCoreApplication::translate(
        "CommandLine",
        "用法：tintora [选项] [文件|文件夹|压缩包|压缩包内的页面]...\n"
        "每个参数在自己的窗口中打开：文件夹打开其中（含子文件夹）的第一页，压缩包打开其第一页。\n"
        "已有 tintora 在运行时，参数交给它打开。\n"
        "\n"
        "选项：\n"
        "  --page N         打开第一个参数所在文件夹或压缩包的第 N 页\n"
        "  --fullscreen     以全屏浏览启动\n"
        "  --slideshow      以自动播放启动\n"
        "  --new-instance   不交给已在运行的程序，另起一个\n"
        "  -h, --help       显示本说明后退出\n"
        "  -v, --version    显示版本后退出\n");
}

QString VersionText()
{
    return QStringLiteral("tintora %1\n").arg(QStringLiteral("0.1.0"));
}

QByteArray EncodeLaunchRequest(const LaunchRequest& request)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    // The count goes before the paths so the decoder can check it against kMaxLaunchPaths before
    // reading them.
    out << kMagic << qint32(request.paths.size());
    for (const QString& path : request.paths)
        out << path;
    out << qint32(request.page) << request.fullScreen << request.slideShow;
    return bytes;
}

std::optional<LaunchRequest> DecodeLaunchRequest(const QByteArray& bytes)
{
    // The size is checked before any parsing, so input over 1 << 20 bytes is never read.
    if (bytes.size() > kMaxLaunchBytes)
        return std::nullopt;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    qint32 count = 0;
    in >> magic >> count;
    // A short stream leaves the status not Ok, and a negative or oversized count from damaged
    // bytes is refused before the loop runs.
    if (in.status() != QDataStream::Ok || magic != kMagic || count < 0 || count > kMaxLaunchPaths)
        return std::nullopt;
    LaunchRequest request;
    for (qint32 i = 0; i < count; ++i) {
        QString path;
        in >> path;
        // One relative path, or one containing a NUL, refuses the whole request.
        if (in.status() != QDataStream::Ok || !QDir::isAbsolutePath(path) || path.contains(QChar(0)))
            return std::nullopt;
        request.paths.append(path);
    }
    qint32 page = 0;
    in >> page >> request.fullScreen >> request.slideShow;
    // atEnd refuses trailing bytes after the last flag. Page 0 is accepted here because it means
    // no page.
    if (in.status() != QDataStream::Ok || !in.atEnd() || page < 0)
        return std::nullopt;
    request.page = page;
    return request;
}

}  // namespace tintora
