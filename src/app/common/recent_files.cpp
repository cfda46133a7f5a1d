#include "app/common/recent_files.h"

#include <QDir>
#include <QFileInfo>

#include "app/common/app_settings.h"

namespace tintora {

RecentFileList& RecentFiles()
{
    static RecentFileList list;
    return list;
}

void RecentFileList::Load()
{
    files_.clear();
    for (int i = 1; i <= kSize; ++i) {
        const QString f = AppSettings().value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
        if (!f.isEmpty() && !files_.contains(f))
            files_.append(f);
    }
    emit changed();
}

void RecentFileList::Save() const
{
    for (int i = 1; i <= kSize; ++i) {
        const QString key = QStringLiteral("Recent File List/File%1").arg(i);
        if (i <= files_.size())
            AppSettings().setValue(key, files_[i - 1]);
        else
            AppSettings().remove(key);
    }
}

void RecentFileList::Add(const QString& path)
{
    // A page inside an archive (no file of that name) keeps its name as it
    // is: ".." there is part of an entry's name, not a step up.
    const QString full =
        QFileInfo::exists(path) || !QDir::isAbsolutePath(path) ? QFileInfo(path).absoluteFilePath() : path;
    files_.removeAll(full);
    files_.prepend(full);
    while (files_.size() > kSize)
        files_.removeLast();
    Save();
    emit changed();
}

void RecentFileList::Remove(int index)
{
    if (index < 0 || index >= files_.size())
        return;
    files_.removeAt(index);
    Save();
    emit changed();
}

void RecentFileList::Remove(const QString& path)
{
    Remove(int(files_.indexOf(path)));
}

}  // namespace tintora
