#include "app/common/thumbnail_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "image/dib_image.h"
#include "viewer/thumbnail_rules.h"

namespace tintora {

namespace {

// The folder the failure notes of this program go in: the standard gives
// each program (and version of its readers) a folder of its own.
constexpr const char* kFailFolder = "fail/tintora-1";

// The bytes of `path` made absolute, as the system names the file.
QByteArray AbsoluteName(const QString& path)
{
    return QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

std::string UriOf(const QByteArray& absolute, UriStyle style = UriStyle::Qt)
{
    return FileUriOf(std::string_view(absolute.constData(), size_t(absolute.size())), style);
}

struct FileFacts {
    QByteArray name;  // absolute
    std::string uri;
    int64_t mtime = 0;
    int64_t size = 0;
};

// The URI, modification time and length of the file `path`; false when it
// is no readable regular file.
bool FactsOf(const QString& path, FileFacts& facts)
{
    const QByteArray local = AbsoluteName(path);
    struct stat st {};
    if (::stat(local.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    facts.name = local;
    facts.uri = UriOf(local);
    facts.mtime = int64_t(st.st_mtim.tv_sec);
    facts.size = int64_t(st.st_size);
    return true;
}

// Makes `folder` and every missing folder above it, each new one readable by
// the user alone. Folders that exist are left as they are.
bool MakeFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !MakeFolder(parent))
        return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

QString KeyOf(const QString& name, int side)
{
    return QString::number(side) + QLatin1Char(':') + name;
}

// Writes `image` with its texts to a new file in the folder of `target` and
// renames it over `target` once complete; the new file is the user's alone.
bool WriteAtomically(const QString& target, const QImage& image)
{
    if (!MakeFolder(QFileInfo(target).absolutePath()))
        return false;
    QTemporaryFile temp(target + QStringLiteral(".XXXXXX"));  // made 0600
    if (!temp.open())
        return false;
    QImageWriter writer(&temp, "png");
    if (!writer.write(image) || !temp.flush())
        return false;
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    temp.setAutoRemove(false);
    return true;
}

}  // namespace

ThumbnailCache::ThumbnailCache(const QString& root) : root_(root.isEmpty() ? DefaultRoot() : root) {}

QString ThumbnailCache::DefaultRoot()
{
    QString base = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(base + QStringLiteral("/thumbnails"));
}

QString ThumbnailCache::ThumbnailPath(const QString& path, int side) const
{
    return FolderOf(side) + QString::fromStdString(ThumbnailFileName(UriOf(AbsoluteName(path))));
}

QString ThumbnailCache::FolderOf(int side) const
{
    return root_ + QLatin1Char('/') + QLatin1String(ThumbnailFolderName(side)) + QLatin1Char('/');
}

// The image of the thumbnail file `file` when it is one of `side` for the
// file `uri` modified at `mtime`, else a null image.
QImage ThumbnailCache::ReadCurrent(const QString& file, int side, const std::string& uri, int64_t mtime)
{
    QImageReader reader(file, "png");
    // A thumbnail larger than its size is no thumbnail: not decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > side || size.height() > side)
        return QImage();
    QImage image;
    if (!reader.read(&image))
        return QImage();
    // The image's own texts: QImageReader::text() splits keys at the colon.
    if (!ThumbnailIsCurrent(image.text(QStringLiteral("Thumb::URI")).toStdString(),
                            image.text(QStringLiteral("Thumb::MTime")).toStdString(), uri, mtime))
        return QImage();
    return image;
}

QString ThumbnailCache::FailurePath(const QString& path) const
{
    return root_ + QLatin1Char('/') + QLatin1String(kFailFolder) + QLatin1Char('/') +
           QString::fromStdString(ThumbnailFileName(UriOf(AbsoluteName(path))));
}

QImage ThumbnailCache::Find(const QString& path, int side) const
{
    FileFacts facts;
    if (!FactsOf(path, facts))
        return QImage();
    QImage image = ReadCurrent(FolderOf(side) + QString::fromStdString(ThumbnailFileName(facts.uri)), side, facts.uri,
                               facts.mtime);
    // GLib's programs name it by their own form of the URI.
    const std::string glibUri = UriOf(facts.name, UriStyle::Glib);
    if (image.isNull() && glibUri != facts.uri)
        image = ReadCurrent(FolderOf(side) + QString::fromStdString(ThumbnailFileName(glibUri)), side, glibUri,
                            facts.mtime);
    return image;
}

bool ThumbnailCache::Store(const QString& path, int side, const QImage& thumbnail, QSize source) const
{
    FileFacts facts;
    if (thumbnail.isNull() || !FactsOf(path, facts))
        return false;
    QImage image = thumbnail;
    image.setText(QStringLiteral("Thumb::URI"), QString::fromStdString(facts.uri));
    image.setText(QStringLiteral("Thumb::MTime"), QString::number(facts.mtime));
    image.setText(QStringLiteral("Thumb::Size"), QString::number(facts.size));
    if (source.isValid()) {
        image.setText(QStringLiteral("Thumb::Image::Width"), QString::number(source.width()));
        image.setText(QStringLiteral("Thumb::Image::Height"), QString::number(source.height()));
    }
    image.setText(QStringLiteral("Software"), QStringLiteral("TintoraPro"));
    return WriteAtomically(ThumbnailPath(path, side), image);
}

bool ThumbnailCache::WriteFailure(const QString& path) const
{
    FileFacts facts;
    if (!FactsOf(path, facts))
        return false;
    QImage note(1, 1, QImage::Format_ARGB32);
    note.fill(Qt::transparent);
    note.setText(QStringLiteral("Thumb::URI"), QString::fromStdString(facts.uri));
    note.setText(QStringLiteral("Thumb::MTime"), QString::number(facts.mtime));
    note.setText(QStringLiteral("Software"), QStringLiteral("TintoraPro"));
    return WriteAtomically(FailurePath(path), note);
}

bool ThumbnailCache::FailureIsCurrent(const QString& path) const
{
    FileFacts facts;
    if (!FactsOf(path, facts))
        return false;
    return !ReadCurrent(FailurePath(path), 1, facts.uri, facts.mtime).isNull();
}

ThumbnailCache::Result ThumbnailCache::Get(const QString& path, int side, ThumbnailReader& reader)
{
    Result result;
    result.image = Find(path, side);
    if (!result.image.isNull()) {
        result.fromCache = true;
        return result;
    }
    if (FailureIsCurrent(path)) {
        result.reason = QStringLiteral("unreadable");
        return result;
    }
    ThumbnailPage page;
    std::string reason;
    ++pagesRead_;
    if (!reader.Load(QFile::encodeName(path).toStdString(), std::string(), side, page, &reason)) {
        result.reason = QString::fromStdString(reason);
        WriteFailure(path);
        return result;
    }
    result.image = ToQImage(page.image);
    Store(path, side, result.image, QSize(page.sourceWidth, page.sourceHeight));
    return result;
}

ThumbnailCache::Result ThumbnailCache::GetArchivePage(const QString& name, const QString& archive, int side,
                                                      ThumbnailReader& reader, bool cover)
{
    Result result;
    const QString key = KeyOf(name, side);
    {
        std::lock_guard<std::mutex> hold(memoryMutex_);
        if (const QImage* kept = archivePages_.object(key)) {
            result.image = *kept;
            result.fromCache = true;
        } else if (archiveFailures_.contains(key)) {
            result.reason = QStringLiteral("unreadable");
            return result;
        }
    }
    if (result.image.isNull()) {
        ThumbnailPage page;
        std::string reason;
        ++pagesRead_;
        if (!reader.Load(QFile::encodeName(name).toStdString(), QFile::encodeName(archive).toStdString(), side, page,
                         &reason)) {
            result.reason = QString::fromStdString(reason);
            std::lock_guard<std::mutex> hold(memoryMutex_);
            archiveFailures_.insert(key);
            return result;
        }
        result.image = ToQImage(page.image);
        std::lock_guard<std::mutex> hold(memoryMutex_);
        archivePages_.insert(key, new QImage(result.image), qsizetype(result.image.sizeInBytes()));
    }
    if (cover && Find(archive, side).isNull())
        Store(archive, side, result.image, QSize());
    return result;
}

QImage ThumbnailCache::ToQImage(const CDibImage& page)
{
    if (!page.Is24())
        return QImage();
    const int w = page.Width(), h = page.Height();
    QImage image(w, h, QImage::Format_BGR888);
    if (image.isNull())
        return image;
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), page.Row(h - 1 - y), size_t(w) * 3);
    return image;
}

}  // namespace tintora
