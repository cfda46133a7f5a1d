#pragma once

// What a start of the viewer asks for: the files, folders and archives to
// open and how to show them. Read from the command line, and handed from a
// second start to the program already running (as bytes, bounded and checked).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tintora {

struct LaunchRequest {
    QStringList paths;  // absolute, against the working folder of the start that asked
    int page = 0;       // --page N: page N (from 1) of the first path's folder or archive; 0 = none
    bool fullScreen = false;
    bool slideShow = false;
    bool newInstance = false;  // never handed over, so never part of the bytes

    bool operator==(const LaunchRequest&) const = default;
};

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    LaunchRequest request;
    QString error;  // Action::Error: what was wrong, one line
};

// Reads the arguments after the program's name. Relative paths are made
// absolute against `workingFolder` without folding "..", which may be part
// of an entry's name inside an archive.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& workingFolder);

// The usage text of --help and the version line of --version.
QString UsageText();
QString VersionText();

// The bytes handed to a running program, and back. Decoding refuses
// anything that is not exactly such a message: too long, damaged, relative
// paths, too many of them.
inline constexpr int kMaxLaunchBytes = 1 << 20;
inline constexpr int kMaxLaunchPaths = 1000;
QByteArray EncodeLaunchRequest(const LaunchRequest& request);
std::optional<LaunchRequest> DecodeLaunchRequest(const QByteArray& bytes);

}  // namespace tintora
