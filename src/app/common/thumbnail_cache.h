#pragma once

// The thumbnail cache shared with file managers: $XDG_CACHE_HOME/thumbnails
// (~/.cache/thumbnails) holds "normal" (128 pixels) and "large" (256) PNG
// thumbnails named by the MD5 of the file's URI, each carrying the URI and
// the file's modification time. A thumbnail is used only while both match
// the file, whoever wrote it; otherwise the page is read and a new one is
// written beside the old name and renamed over it once complete. A page
// that cannot be read leaves a note under fail/ and is not read again until
// the file changes. Pages inside archives have no URI of their own: theirs
// are kept in memory only, and an archive's first page becomes the
// thumbnail of the archive file itself (its cover, as file managers show it).
//
// Every call may come from any thread; nothing is locked while a page is
// read or a file written.

#include <QCache>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace tintora {

class CDibImage;
class ThumbnailReader;

class ThumbnailCache {
public:
    // `root` is the thumbnails folder; empty: DefaultRoot().
    explicit ThumbnailCache(const QString& root = QString());

    // $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails when that is unset
    // or not absolute.
    static QString DefaultRoot();
    const QString& Root() const { return root_; }

    // Where the thumbnail of the file `path` of size `side` (128 or 256) is
    // kept, and where the note of a failed read of it is.
    QString ThumbnailPath(const QString& path, int side) const;
    QString FailurePath(const QString& path) const;

    struct Result {
        QImage image;  // null when the page could not be read
        bool fromCache = false;
        QString reason;  // why there is no image
    };

    // The thumbnail of the page file `path`: the cached one while current,
    // else read with `reader`, written to the cache and returned.
    Result Get(const QString& path, int side, ThumbnailReader& reader);
    // The thumbnail of the page `name` inside `archive`, kept in memory.
    // `cover`: the archive's first page, also written as the thumbnail of
    // the archive file when that has no current one.
    Result GetArchivePage(const QString& name, const QString& archive, int side, ThumbnailReader& reader, bool cover);

    // The cached thumbnail of `path` when it is current, else a null image.
    QImage Find(const QString& path, int side) const;
    // Writes `thumbnail` as the thumbnail of `path` (which must exist) with
    // the standard's texts; `source` is the page's own size. False when the
    // file or the cache cannot be written; nothing half-written stays.
    bool Store(const QString& path, int side, const QImage& thumbnail, QSize source) const;

    // Pages read since the cache was made (tests and timing).
    int PagesRead() const { return pagesRead_.load(); }

    // The page as a top-down QImage.
    static QImage ToQImage(const CDibImage& page);

private:
    QString FolderOf(int side) const;  // with the closing '/'
    static QImage ReadCurrent(const QString& file, int side, const std::string& uri, int64_t mtime);
    bool WriteFailure(const QString& path) const;
    bool FailureIsCurrent(const QString& path) const;

    QString root_;
    std::atomic<int> pagesRead_{0};
    mutable std::mutex memoryMutex_;                  // the two below; held only to look up or insert
    QCache<QString, QImage> archivePages_{64 << 20};  // by name + side, cost in bytes
    QSet<QString> archiveFailures_;
};

}  // namespace tintora
