#pragma once

// Where the reader left each folder and archive: the page shown, the scroll
// position and the reading and fit modes, so that opening the folder or the
// archive again returns there. Kept in a settings file of its own ("Halvorn
// Tools/TintoraPro Reading Positions"), keyed by the folder's or archive's
// canonical path, at most kMaxEntries, the one left longest ago forgotten
// first.

#include <QPoint>
#include <QSettings>
#include <QString>
#include <optional>

#include "app/view/reading_mode.h"

namespace tintora {

struct ReadingPosition {
    QString page;  // a file of the folder, or ARCHIVE/INNER
    QPoint scroll;
    ReadingMode mode;
    bool zoomToWindow = false;

    bool operator==(const ReadingPosition&) const = default;
};

class ReadingPositions {
public:
    static constexpr int kMaxEntries = 1000;

    explicit ReadingPositions(QSettings& settings) : settings_(settings) {}

    // The key of a folder or an archive: its canonical path; empty when it
    // names nothing that exists.
    static QString KeyOf(const QString& folderOrArchive);

    std::optional<ReadingPosition> Find(const QString& key) const;
    // Remembers `position` for `key`, as the most recent entry.
    void Remember(const QString& key, const ReadingPosition& position);
    int Count() const;

private:
    QSettings& settings_;
};

// The store of the program (its own settings file beside the main one).
ReadingPositions& TheReadingPositions();

// The option "记住阅读位置" of the view menu, remembered; on unless turned off.
bool RememberReadingPositions();
void SetRememberReadingPositions(bool on);

}  // namespace tintora
