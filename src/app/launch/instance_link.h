#pragma once

// One program per user and display: the first start listens on a local
// socket in the user's runtime folder; a later start hands its request to
// it and ends, so "Open with" from a file manager adds windows to the
// program already running instead of starting a second one.

#include <QObject>
#include <QString>

#include "app/launch/launch_request.h"

class QLocalServer;
class QLocalSocket;

namespace tintora {

class InstanceLink : public QObject {
    Q_OBJECT
public:
    explicit InstanceLink(QObject* parent = nullptr);
    ~InstanceLink() override;

    // The socket of this user's program on this display: in $XDG_RUNTIME_DIR,
    // else in a private folder (mode 0700) of the temporary folder. Empty
    // when no such folder can be had; the program then runs on its own.
    static QString SocketPath();
    // The name inside `folder` for user `uid` on `display` (any characters;
    // those unfit for a file name become '_').
    static QString SocketPathIn(const QString& folder, unsigned uid, const QString& display);

    enum class Role {
        Primary,     // listening: later starts hand their requests here
        HandedOver,  // a running program took the request; this start ends
        Alone,       // runs on its own without listening (--new-instance, no folder, no socket)
    };
    // Hands `request` to the program listening on `socketPath`, or, when
    // none answers there (no socket, or one left by a program that ended
    // without removing it), listens there itself. --new-instance neither
    // hands over nor touches the socket.
    Role Claim(const QString& socketPath, const LaunchRequest& request, int timeoutMs = 10000);
    bool Listening() const;

    // Sends `request` and waits for the running program to take it.
    static bool HandOver(const QString& socketPath, const LaunchRequest& request, int timeoutMs);

signals:
    // A later start asked for these windows.
    void requestReceived(const tintora::LaunchRequest& request);

private:
    static bool Send(QLocalSocket& socket, const LaunchRequest& request, int timeoutMs);
    bool Listen(const QString& socketPath);
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
};

}  // namespace tintora
