/*
 * Decides at start-up whether this program listens for later starts, hands its LaunchRequest to a
 * running one, or runs alone. The socket path is built from the user's runtime folder, or a
 * private temporary folder, together with the display names. The sender writes a 4-byte big-endian
 * length followed by the encoded request, then waits for a one-byte answer. The listener collects
 * each message whole, checks its length against kMaxLaunchBytes, decodes it, answers and emits
 * requestReceived.
 */
#include "app/launch/instance_link.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

namespace tintora {

namespace {

// A start that connects but sends nothing whole is dropped after this.
constexpr int kReceiveTimeoutMs = 5000;
// The byte the listener writes once a request has decoded; any other answer, or none, makes Send
// fail.
constexpr char kTaken = 'K';

// The private folder of the user in the temporary folder: made with mode
// 0700, and used only when it is a real folder of the user that nobody else
// may enter.
QString PrivateFolder()
{
    // getuid() in the name keeps each user's folder separate.
    const QString folder = QDir::tempPath() + QStringLiteral("/tintora-%1").arg(getuid());
    const QByteArray native = QFile::encodeName(folder);
    ::mkdir(native.constData(), 0700);
    struct stat info = {};
    // lstat does not follow links, so a symbolic link fails the folder test; group or other
    // permission bits also reject it.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return folder;
}

}  // namespace

InstanceLink::InstanceLink(QObject* parent) : QObject(parent) {}

InstanceLink::~InstanceLink()
{
    if (server_)
        server_->close();  // removes the socket file
}

QString InstanceLink::SocketPathIn(const QString& folder, unsigned uid, const QString& display)
{
    // Characters other than ASCII letters, digits, '.' and '-' become '_', and the name is cut to
    // 40: for example "wayland-0+:0" becomes "wayland-0__0".
    QString name = display.isEmpty() ? QStringLiteral("default") : display;
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return QDir(folder).filePath(QStringLiteral("tintora-%1-%2").arg(uid).arg(name.left(40)));
}

QString InstanceLink::SocketPath()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A missing or non-folder XDG_RUNTIME_DIR falls back to the private folder; if that fails too,
    // the empty path makes Claim run alone.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = PrivateFolder();
    if (folder.isEmpty())
        return {};
    QStringList display;
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"})
        if (const QString value = qEnvironmentVariable(name); !value.isEmpty())
            display << value;
    // With neither display variable set, the platform name keeps separate sessions apart.
    if (display.isEmpty())
        display << qEnvironmentVariable("QT_QPA_PLATFORM");
    return SocketPathIn(folder, getuid(), display.join(QLatin1Char('+')));
}

InstanceLink::Role InstanceLink::Claim(const QString& socketPath, const LaunchRequest& request, int timeoutMs)
{
    // Each Role::Alone result means this start neither listens nor hands over.
    if (request.newInstance || socketPath.isEmpty())
        return Role::Alone;
    {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        // A program that is listening but does not take the request leaves this start alone, not
        // primary.
        if (socket.waitForConnected(timeoutMs))
            return Send(socket, request, timeoutMs) ? Role::HandedOver : Role::Alone;
        // Anything but "nobody there" (no file, or a file nobody listens on)
        // may be a program that is alive: leave its socket alone.
        const auto error = socket.error();
        if (error != QLocalSocket::ServerNotFoundError && error != QLocalSocket::ConnectionRefusedError)
            return Role::Alone;
    }
    // The socket object is gone by here; only a stale socket file is removed before listening.
    QLocalServer::removeServer(socketPath);
    return Listen(socketPath) ? Role::Primary : Role::Alone;
}

bool InstanceLink::Listening() const
{
    return server_ && server_->isListening();
}

bool InstanceLink::HandOver(const QString& socketPath, const LaunchRequest& request, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    return socket.waitForConnected(timeoutMs) && Send(socket, request, timeoutMs);
}

bool InstanceLink::Send(QLocalSocket& socket, const LaunchRequest& request, int timeoutMs)
{
    const QByteArray payload = EncodeLaunchRequest(request);
    // An oversize request is refused before anything is written, since the listener would abort it
    // anyway.
    if (payload.size() > kMaxLaunchBytes)
        return false;
    QByteArray message(4, '\0');
    qToBigEndian(quint32(payload.size()), message.data());
    message += payload;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Each wait may take up to timeoutMs; the loop ends once the one-byte answer has arrived.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == kTaken;
}

bool InstanceLink::Listen(const QString& socketPath)
{
    auto* server = new QLocalServer(this);
    // UserAccessOption restricts connections to the same user.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // On failure server_ stays null, so Listening() reports false.
    if (!server->listen(socketPath)) {
        delete server;
        return false;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &InstanceLink::OnNewConnection);
    return true;
}

void InstanceLink::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The buffer holds at most the header and the largest allowed payload.
        socket->setReadBufferSize(kMaxLaunchBytes + 4);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        // The timer is parented to the socket, so it goes away with a socket already deleted.
        QTimer::singleShot(kReceiveTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void InstanceLink::OnReadyRead(QLocalSocket* socket)
{
    // Once a message has been taken, any further bytes are read and thrown away.
    if (socket->property("done").toBool()) {
        socket->readAll();
        return;
    }
    // The whole message is collected first; its length is read before any
    // of it is kept, so a start cannot make this program hold more.
    if (socket->bytesAvailable() < 4)
        return;
    // peek leaves the header in the buffer until the whole message is present, so each readyRead
    // checks it again.
    QByteArray head = socket->peek(4);
    const quint32 size = qFromBigEndian<quint32>(head.constData());
    if (size > quint32(kMaxLaunchBytes)) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(size) + 4)
        return;
    socket->read(4);
    const QByteArray payload = socket->read(size);
    socket->setProperty("done", true);
    const std::optional<LaunchRequest> request = DecodeLaunchRequest(payload);
    // An undecodable request is dropped without the answer byte, so the sender's Send returns
    // false.
    if (!request) {
        socket->disconnectFromServer();
        return;
    }
    socket->putChar(kTaken);
    socket->flush();
    socket->disconnectFromServer();
    emit requestReceived(*request);
}

}  // namespace tintora
