// Starting the viewer: the command line read, a second start handing its
// request to the program already running (and a socket left by one that
// ended), and the request opened as windows.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <future>

#include "app/frame/main_frame.h"
#include "app/frame/tintora_app.h"
#include "app/launch/instance_link.h"
#include "app/launch/launch_request.h"
#include "app/view/tintora_doc.h"
#include "app/view/tintora_view.h"
#include "app_fixtures.h"
#include "archive_maker.h"

using namespace tintora;
using namespace tintora::test;

// Lets a LaunchRequest travel in QVariant, so QSignalSpy can record it and
// `value<LaunchRequest>()` can read it back.
Q_DECLARE_METATYPE(tintora::LaunchRequest)

namespace {

// Builds a request; by default it asks for page 0 and sets no flags.
LaunchRequest Request(QStringList paths, int page = 0, bool fullScreen = false, bool slideShow = false,
                      bool newInstance = false)
{
    LaunchRequest request;
    request.paths = std::move(paths);
    request.page = page;
    request.fullScreen = fullScreen;
    request.slideShow = slideShow;
    request.newInstance = newInstance;
    return request;
}

// A socket file nobody listens on, as a program killed while running leaves it.
bool MakeStaleSocket(const QString& path)
{
    // Converts the path to the file system's encoding for the raw socket calls.
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The address is zero-filled, so leaving at least one byte free keeps sun_path NUL-terminated;
    // a path that does not fit is refused.
    if (size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // bind creates the socket file. Closing the descriptor without unlinking leaves the file in
    // place with nothing listening on it.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

// A second start in a thread of its own: the first one's event loop must run
// to take the request while the second waits for the answer.
std::future<InstanceLink::Role> SecondStart(const QString& socketPath, const LaunchRequest& request)
{
    // std::launch::async forces a new thread. The lambda captures path and request by value, so
    // they stay valid in that thread.
    return std::async(std::launch::async, [socketPath, request] {
        InstanceLink second;
        return second.Claim(socketPath, request, 3000);
    });
}

// Polls every 5 ms and runs this thread's events in between. A blocking get() would stop the first
// InstanceLink in this thread from ever taking the connection, so the second start could not
// finish.
InstanceLink::Role Wait(std::future<InstanceLink::Role>& start)
{
    while (start.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return start.get();
}

}  // namespace

// All test functions share `dir`, a temporary folder that QTemporaryDir removes when the test
// object is destroyed.
class LaunchTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString PathOf(const QString& name) const { return QDir(dir.path()).filePath(name); }

private slots:
    // Registration is needed so the spies can store requestReceived's LaunchRequest argument.
    void initTestCase() { qRegisterMetaType<tintora::LaunchRequest>(); }

    void parses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("flags");  // f: full screen, s: slide show, n: new instance
        QTest::addColumn<QString>("error");  // part of the message

        using A = CommandLine::Action;
        // Relative arguments are resolved against "/work", which parses passes as the base folder.
        const QStringList none;
        QTest::newRow("nothing") << none << int(A::Run) << none << 0 << ""
                                 << "";
        // Relative paths get "/work" put in front, but ".." is not folded: "sub/../c" stays as
        // written.
        QTest::newRow("relative and absolute") << QStringList{"a.jpg", "/x/b.cbz", "sub/../c"} << int(A::Run)
                                               << QStringList{"/work/a.jpg", "/x/b.cbz", "/work/sub/../c"} << 0 << ""
                                               << "";
        QTest::newRow("page in archive") << QStringList{"v.cbz/ch1/003.jpg"} << int(A::Run)
                                         << QStringList{"/work/v.cbz/ch1/003.jpg"} << 0 << ""
                                         << "";
        // Options and paths may mix in any order; "fsn" marks full screen, slide show and new
        // instance.
        QTest::newRow("options") << QStringList{"--fullscreen", "a", "--slideshow", "--page", "7", "--new-instance"}
                                 << int(A::Run) << QStringList{"/work/a"} << 7 << "fsn"
                                 << "";
        QTest::newRow("page=") << QStringList{"--page=3", "a"} << int(A::Run) << QStringList{"/work/a"} << 3 << ""
                               << "";
        // After "--", every argument is a path, even one that looks like an option.
        QTest::newRow("after --") << QStringList{"--", "--help", "-x"} << int(A::Run)
                                  << QStringList{"/work/--help", "/work/-x"} << 0 << ""
                                  << "";
        // Qt's own options are neither paths nor errors; "offscreen", the value of -platform, is
        // skipped along with it.
        QTest::newRow("Qt's options") << QStringList{"-platform", "offscreen", "-reverse", "-style=fusion", "a"}
                                      << int(A::Run) << QStringList{"/work/a"} << 0 << ""
                                      << "";
        // --help wins even when an unknown option follows it.
        QTest::newRow("help") << QStringList{"a", "--help", "--bogus"} << int(A::Help) << none << 0 << ""
                              << "";
        QTest::newRow("-h") << QStringList{"-h"} << int(A::Help) << none << 0 << ""
                            << "";
        QTest::newRow("version") << QStringList{"--version"} << int(A::Version) << none << 0 << ""
                                 << "";
        // The error message is in Chinese and names the unknown option.
        QTest::newRow("unknown") << QStringList{"a", "--bogus"} << int(A::Error) << none << 0 << ""
                                 << "未知选项：--bogus";
        QTest::newRow("page no number") << QStringList{"--page", "seven", "a"} << int(A::Error) << none << 0 << ""
                                        << "seven";
        // Pages count from 1, so 0 is refused, as is -2 below. There "-2" is read as the value of
        // --page, not as an option.
        QTest::newRow("page zero") << QStringList{"--page=0", "a"} << int(A::Error) << none << 0 << ""
                                   << "--page";
        QTest::newRow("page negative") << QStringList{"--page", "-2"} << int(A::Error) << none << 0 << ""
                                       << "-2";
        QTest::newRow("page missing") << QStringList{"a", "--page"} << int(A::Error) << none << 0 << ""
                                      << "--page";
    }

    void parses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QStringList, paths);
        QFETCH(int, page);
        QFETCH(QString, flags);
        QFETCH(QString, error);
        // Parses against the "/work" base folder used in every expected path.
        const CommandLine line = ParseCommandLine(arguments, QStringLiteral("/work"));
        QCOMPARE(int(line.action), action);
        // For an error, only the message is checked, and only that it contains the expected piece.
        if (line.action == CommandLine::Action::Error) {
            QVERIFY2(line.error.contains(error), qPrintable(line.error));
            return;
        }
        // Help and Version rows check only the action.
        if (line.action != CommandLine::Action::Run)
            return;
        QCOMPARE(line.request.paths, paths);
        QCOMPARE(line.request.page, page);
        QCOMPARE(line.request.fullScreen, flags.contains(QLatin1Char('f')));
        QCOMPARE(line.request.slideShow, flags.contains(QLatin1Char('s')));
        QCOMPARE(line.request.newInstance, flags.contains(QLatin1Char('n')));
    }

    void usageNamesEveryOption()
    {
        const QString usage = UsageText();
        for (const char* option : {"--page N", "--fullscreen", "--slideshow", "--new-instance", "--help", "--version"})
            QVERIFY2(usage.contains(QLatin1String(option)), option);
    }

    // What is handed over comes back as it went; anything else is nothing.
    void requestBytes()
    {
        const LaunchRequest request =
            Request({QStringLiteral("/a/第1话.jpg"), QStringLiteral("/b/v.cbz/ch1/../p.png")}, 4, true, true);
        const QByteArray bytes = EncodeLaunchRequest(request);
        QCOMPARE(DecodeLaunchRequest(bytes), std::optional<LaunchRequest>(request));

        // An empty buffer, a buffer one byte short, one with a trailing byte, and one with a wrong
        // first byte are all refused, so decoding needs the exact length and the leading bytes
        // intact.
        QVERIFY(!DecodeLaunchRequest(QByteArray()));
        QVERIFY(!DecodeLaunchRequest(bytes.left(bytes.size() - 1)));
        QVERIFY(!DecodeLaunchRequest(bytes + 'x'));
        QByteArray wrongMagic = bytes;
        wrongMagic[0] = 'X';
        QVERIFY(!DecodeLaunchRequest(wrongMagic));
        // Encoding does not check the request, but decoding refuses a relative path and a negative
        // page.
        QVERIFY(!DecodeLaunchRequest(EncodeLaunchRequest(Request({QStringLiteral("relative.jpg")}))));
        QVERIFY(!DecodeLaunchRequest(EncodeLaunchRequest(Request({QStringLiteral("/a")}, -1))));
        QStringList many;
        // `i` runs from 0 to kMaxLaunchPaths inclusive, giving one path more than the limit.
        for (int i = 0; i <= kMaxLaunchPaths; ++i)
            many << QStringLiteral("/p%1").arg(i);
        QVERIFY(!DecodeLaunchRequest(EncodeLaunchRequest(Request(many))));
        // A count that promises more paths than there are bytes.
        QByteArray huge = EncodeLaunchRequest(Request({}));
        // Overwrites the four bytes at offset 4 with the largest allowed count while no path bytes
        // follow; decoding must refuse the buffer rather than read past its end.
        qToBigEndian(quint32(kMaxLaunchPaths), huge.data() + 4);
        QVERIFY(!DecodeLaunchRequest(huge));
    }

    // One name per user and display, in the runtime folder.
    void socketNames()
    {
        // Arguments are the runtime folder, the user id and the display; changing either of the
        // last two must change the name.
        const QString a = InstanceLink::SocketPathIn(QStringLiteral("/run/user/7"), 7, QStringLiteral(":0"));
        const QString b = InstanceLink::SocketPathIn(QStringLiteral("/run/user/7"), 7, QStringLiteral(":1"));
        const QString c = InstanceLink::SocketPathIn(QStringLiteral("/run/user/7"), 8, QStringLiteral(":0"));
        QVERIFY(a.startsWith(QStringLiteral("/run/user/7/tintora-7-")));
        QVERIFY(a != b && a != c);
        // A display name holding slashes and ".." still yields a file directly inside the runtime
        // folder.
        const QString odd = InstanceLink::SocketPathIn(QStringLiteral("/r"), 1, QStringLiteral("../x/y:0"));
        QCOMPARE(QFileInfo(odd).path(), QStringLiteral("/r"));

        // SocketPath reads XDG_RUNTIME_DIR; the old value is saved and written back before the
        // checks.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
        const QString here = InstanceLink::SocketPath();
        qputenv("XDG_RUNTIME_DIR", runtime);
        QCOMPARE(QFileInfo(here).path(), dir.path());
        QVERIFY(QFileInfo(here).fileName().startsWith(QStringLiteral("tintora-%1-").arg(getuid())));
    }

    // A second start hands its request over and ends; the first opens it.
    void handsOverToTheRunningProgram()
    {
        const QString socket = PathOf(QStringLiteral("tintora-hand-over"));
        InstanceLink first;
        QSignalSpy received(&first, &InstanceLink::requestReceived);
        // With no one listening yet, this link becomes the primary one and serves the socket.
        QCOMPARE(first.Claim(socket, Request({})), InstanceLink::Role::Primary);
        QVERIFY(first.Listening());
        // Only the user may connect.
        QCOMPARE(QFileInfo(socket).permissions() &
                     (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 QFile::Permissions());

        const LaunchRequest request = Request({QStringLiteral("/a/b.jpg"), QStringLiteral("/c")}, 2, true, false);
        auto second = SecondStart(socket, request);
        QCOMPARE(Wait(second), InstanceLink::Role::HandedOver);
        // The signal can arrive after the second Claim returns, so QTRY_COMPARE keeps running
        // events until it does.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received[0][0].value<LaunchRequest>(), request);

        // --new-instance neither hands over nor takes the socket.
        InstanceLink own;
        // The new-instance flag makes Claim return Alone without connecting or listening, so the
        // first link keeps the socket.
        QCOMPARE(own.Claim(socket, Request({QStringLiteral("/x")}, 0, false, false, true)), InstanceLink::Role::Alone);
        QVERIFY(!own.Listening());
        // The third start still reaches the first link, proving the new-instance link took nothing
        // over.
        auto third = SecondStart(socket, Request({QStringLiteral("/d")}));
        QCOMPARE(Wait(third), InstanceLink::Role::HandedOver);
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received[1][0].value<LaunchRequest>().paths, QStringList{QStringLiteral("/d")});
    }

    // A socket left by a program that ended without removing it is cleared.
    void staleSocketIsTakenOver()
    {
        const QString socket = PathOf(QStringLiteral("tintora-stale"));
        QVERIFY(MakeStaleSocket(socket));
        InstanceLink link;
        QSignalSpy received(&link, &InstanceLink::requestReceived);
        // The leftover file has no listener, so Claim still becomes Primary and serves at that
        // path.
        QCOMPARE(link.Claim(socket, Request({})), InstanceLink::Role::Primary);
        auto second = SecondStart(socket, Request({QStringLiteral("/p.png")}));
        QCOMPARE(Wait(second), InstanceLink::Role::HandedOver);
        QTRY_COMPARE(received.size(), 1);
    }

    // Bytes that are no request open nothing, and the program keeps listening.
    void malformedMessagesOpenNothing()
    {
        const QString socket = PathOf(QStringLiteral("tintora-malformed"));
        InstanceLink link;
        QSignalSpy received(&link, &InstanceLink::requestReceived);
        QCOMPARE(link.Claim(socket, Request({})), InstanceLink::Role::Primary);

        // Connects as a raw client, writes the bytes and expects the program to hang up without
        // sending any answer.
        auto send = [&](const QByteArray& bytes) {
            QLocalSocket client;
            client.connectToServer(socket);
            QVERIFY(client.waitForConnected(1000));
            client.write(bytes);
            QVERIFY(client.waitForBytesWritten(1000));
            // The program answers nothing and hangs up.
            QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
            QCOMPARE(client.bytesAvailable(), 0);
        };
        // A four-byte big-endian length of 5 followed by exactly 5 bytes: the frame is whole, but
        // its content is no request.
        QByteArray garbage(4, '\0');
        qToBigEndian(quint32(5), garbage.data());
        send(garbage + "hello");
        // Announces one byte more than kMaxLaunchBytes but sends only 64. The hang-up the check
        // waits for must come from the length alone, since the rest never arrives.
        QByteArray tooLong(4, '\0');
        qToBigEndian(quint32(kMaxLaunchBytes + 1), tooLong.data());
        send(tooLong + QByteArray(64, 'x'));
        QCOMPARE(received.size(), 0);

        // After both bad clients, a real request still gets through, so the link is still
        // listening.
        auto good = SecondStart(socket, Request({QStringLiteral("/ok.png")}));
        QCOMPARE(Wait(good), InstanceLink::Role::HandedOver);
        QTRY_COMPARE(received.size(), 1);
    }

    // Each path in a window of its own; what cannot be opened is told and
    // the rest still open; --page, --fullscreen and --slideshow.
    void opensTheRequestAsWindows()
    {
        CMainFrame* frame = StartMainFrame({1024, 768});
        QVERIFY(frame);
        MessageLog log;
        const QString book = PathOf(QStringLiteral("book"));
        QVERIFY(QDir().mkpath(book + QStringLiteral("/sub")));
        // The five pages sit only in "sub"; "book" itself holds no files.
        for (int i = 1; i <= 5; ++i)
            WritePage(book + QStringLiteral("/sub"), QStringLiteral("p%1.png").arg(i), Gradient(40 + i, 30));
        const QString loose = WritePage(dir.path(), QStringLiteral("loose.png"), Gradient(20, 20));
        const QString empty = PathOf(QStringLiteral("empty"));
        QVERIFY(QDir().mkpath(empty));

        std::vector<MadeEntry> entries;
        for (int i = 1; i <= 3; ++i) {
            // Each round overwrites "enc.png" and reads its bytes into an archive entry "ch/1.png"
            // to "ch/3.png".
            const QByteArray bytes = ReadAll(WritePage(dir.path(), QStringLiteral("enc.png"), Gradient(10 + i, 10)));
            entries.push_back({QStringLiteral("ch/%1.png").arg(i).toStdString(), Bytes(bytes.begin(), bytes.end())});
        }
        const QString archive = PathOf(QStringLiteral("vol.cbz"));
        WriteBytes(archive.toStdString(), MakeArchive("zip", entries));

        const QString damaged = PathOf(QStringLiteral("damaged.png"));
        // The file holds the PNG signature followed by text, so it cannot be read as a page.
        QVERIFY(WriteAll(damaged, QByteArray("\x89PNG not a page")));

        // Seven paths, page 4, full screen and slide show. The folder, the loose page, the archive
        // and the page inside it open as four windows. The missing file, the empty folder and the
        // damaged page give three messages, in that order.
        TheApp().OpenLaunchRequest(Request({book, PathOf(QStringLiteral("missing.png")), empty, damaged, loose, archive,
                                            archive + QStringLiteral("/ch/3.png")},
                                           4, true, true));
        const QList<QMdiSubWindow*> windows = frame->ClientArea()->subWindowList();
        QCOMPARE(windows.size(), 4);
        QCOMPARE(log.texts.size(), 3);
        QVERIFY(log.texts[0].contains(QStringLiteral("missing.png")));
        QVERIFY(log.texts[1].contains(QStringLiteral("empty")));
        QCOMPARE(log.texts[2], QStringLiteral("文件读取失败。"));  // the open command's own message

        auto* first = qobject_cast<CTintoraProView*>(windows[0]->widget());
        auto* second = qobject_cast<CTintoraProView*>(windows[1]->widget());
        QVERIFY(first && second);
        // The folder's first page was in its subfolder; --page 4 of that folder.
        QCOMPARE(QFileInfo(first->GetDocument()->PathName()).fileName(), QStringLiteral("p4.png"));
        QCOMPARE(QFileInfo(second->GetDocument()->PathName()).fileName(), QStringLiteral("loose.png"));
        auto* third = qobject_cast<CTintoraProView*>(windows[2]->widget());
        auto* fourth = qobject_cast<CTintoraProView*>(windows[3]->widget());
        // The whole archive opens at its first entry, while the path into it opens that very
        // entry.
        QCOMPARE(third->GetDocument()->PathName(), archive + QStringLiteral("/ch/1.png"));
        QCOMPARE(fourth->GetDocument()->PathName(), archive + QStringLiteral("/ch/3.png"));
        QVERIFY(frame->FullScreen());
        for (CTintoraProView* view : {first, second, third, fourth})
            QVERIFY(view->SlideShowRunning());
        // Leaves full screen and closes every window. Sending the deferred deletes actually
        // destroys them before the next request.
        frame->ToggleFullScreen();
        frame->ClientArea()->closeAllSubWindows();
        QTRY_COMPARE(frame->ClientArea()->subWindowList().size(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // A page past the last: the last page.
        TheApp().OpenLaunchRequest(Request({book}, 99));
        QCOMPARE(frame->ClientArea()->subWindowList().size(), 1);
        auto* view = qobject_cast<CTintoraProView*>(frame->ClientArea()->subWindowList()[0]->widget());
        QCOMPARE(QFileInfo(view->GetDocument()->PathName()).fileName(), QStringLiteral("p5.png"));
        QVERIFY(!view->SlideShowRunning());
        QVERIFY(!frame->FullScreen());
        // Ends the program so the next test starts its own.
        TheApp().ExitInstance();
    }

    // The file system lists a folder in its own order (in the order made,
    // newest first on tmpfs, by hash on ext4); a folder named on the command line opens at
    // page 1 of the viewer's order all the same.
    void aFolderOpensAtItsPageOne()
    {
        CMainFrame* frame = StartMainFrame({800, 600});
        QVERIFY(frame);
        const QString book = PathOf(QStringLiteral("ordered"));
        QVERIFY(QDir().mkpath(book));
        // Page 1 is neither the first file made nor the last.
        for (int i : {5, 1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 3})
            WritePage(book, QStringLiteral("page%1.png").arg(i, 3, 10, QLatin1Char('0')), Gradient(20 + i, 20));
        TheApp().OpenLaunchRequest(Request({book}));
        QCOMPARE(frame->ClientArea()->subWindowList().size(), 1);
        auto* view = qobject_cast<CTintoraProView*>(frame->ClientArea()->subWindowList()[0]->widget());
        // The window opens at page001.png, whatever order the file system listed.
        QCOMPARE(QFileInfo(view->GetDocument()->PathName()).fileName(), QStringLiteral("page001.png"));
        TheApp().ExitInstance();
    }
};

QTEST_MAIN(LaunchTest)
#include "launch_test.moc"
