#pragma once

// The four most recently opened files, kept in the settings store under
// "Recent File List" as "File1" … "File4". Every change is announced, so the
// menus that list them follow.

#include <QObject>
#include <QStringList>

namespace tintora {

class RecentFileList : public QObject {
    Q_OBJECT
public:
    static constexpr int kSize = 4;
    void Load();
    void Save() const;
    // Moves `path` to the top (once, compared as the file system would).
    void Add(const QString& path);
    void Remove(int index);
    void Remove(const QString& path);
    const QStringList& Files() const { return files_; }

signals:
    // The list was loaded or changed.
    void changed();

private:
    QStringList files_;
};

RecentFileList& RecentFiles();

}  // namespace tintora
