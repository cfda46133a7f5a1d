// The thumbnail cache shared with file managers: the files it writes are
// what the thumbnail standard asks for, it reuses current thumbnails
// (its own and other programs'), makes them again when the file changes and
// does not read an unreadable page again and again.

#include <sys/stat.h>
#include <utime.h>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImageReader>
#include <QTest>
#include <QUrl>

#include "app/common/thumbnail_cache.h"
#include "app_fixtures.h"
#include "archive_maker.h"
#include "viewer/thumbnail_rules.h"

using namespace tintora;
using namespace tintora::test;

namespace {

QString UriOf(const QString& path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
}

QString Md5NameOf(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(UriOf(path).toLatin1(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

// Sets the file's modification time to `seconds`.
bool SetMtime(const QString& path, int64_t seconds)
{
    utimbuf times{time_t(seconds), time_t(seconds)};
    return ::utime(QFile::encodeName(path).constData(), &times) == 0;
}

int ModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

}  // namespace

class ThumbnailCacheTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString PathOf(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QString Root() const { return PathOf(QStringLiteral("cache/thumbnails")); }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // The names are the MD5 of the URI in the form QUrl and file managers
    // write it, for names with characters that need escaping too.
    void namesAreThoseFileManagersUse()
    {
        for (const QString& name : {QStringLiteral("plain.jpg"), QStringLiteral("a b%c#d?e.png"),
                                    QStringLiteral("[卷一] 第1话 (彩).png"), QStringLiteral("x&y=z;@!'.bmp")}) {
            const QString path = PathOf(name);
            QCOMPARE(QString::fromStdString(FileUriOf(QFile::encodeName(path).toStdString())), UriOf(path));
            const ThumbnailCache cache(Root());
            QCOMPARE(cache.ThumbnailPath(path, 128), Root() + QStringLiteral("/normal/") + Md5NameOf(path));
            QCOMPARE(cache.ThumbnailPath(path, 256), Root() + QStringLiteral("/large/") + Md5NameOf(path));
        }
        qputenv("XDG_CACHE_HOME", PathOf(QStringLiteral("xdg")).toUtf8());
        QCOMPARE(ThumbnailCache::DefaultRoot(), PathOf(QStringLiteral("xdg/thumbnails")));
        qputenv("XDG_CACHE_HOME", "relative/not/allowed");
        QCOMPARE(ThumbnailCache::DefaultRoot(), QDir::homePath() + QStringLiteral("/.cache/thumbnails"));
    }

    // Both sizes: a PNG any reader takes, no larger than its size, with the
    // file's URI and time, its length and size, in folders and files of the
    // user's alone; no temporary file is left beside it.
    void writtenThumbnailsFollowTheStandard()
    {
        const QString page = WritePage(dir.path(), QStringLiteral("page one.jpg"), Gradient(600, 900));
        QVERIFY(SetMtime(page, 1700000000));
        ThumbnailCache cache(Root());
        ThumbnailReader reader;
        for (const int side : {128, 256}) {
            const ThumbnailCache::Result made = cache.Get(page, side, reader);
            QVERIFY(!made.image.isNull());
            QVERIFY(!made.fromCache);
            const QString file = cache.ThumbnailPath(page, side);
            QImageReader reader(file);
            QCOMPARE(reader.format(), QByteArray("png"));
            const QImage png = reader.read();
            QCOMPARE(png.text(QStringLiteral("Thumb::URI")), UriOf(page));
            QCOMPARE(png.text(QStringLiteral("Thumb::MTime")), QStringLiteral("1700000000"));
            QCOMPARE(png.text(QStringLiteral("Thumb::Size")), QString::number(QFileInfo(page).size()));
            QCOMPARE(png.text(QStringLiteral("Thumb::Image::Width")), QStringLiteral("600"));
            QCOMPARE(png.text(QStringLiteral("Thumb::Image::Height")), QStringLiteral("900"));
            QVERIFY(!png.text(QStringLiteral("Software")).isEmpty());
            QCOMPARE(png.size(), QSize(qRound(side * 2 / 3.0), side));
            QCOMPARE(ModeOf(file), 0600);
            QCOMPARE(ModeOf(QFileInfo(file).absolutePath()), 0700);
            QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{Md5NameOf(page)});
        }
        QCOMPARE(ModeOf(Root()), 0700);
        QCOMPARE(cache.PagesRead(), 2);
    }

    // Asked again, the cache answers without reading the page; after the
    // file changes, the page is read again and the thumbnail written anew.
    void reusedUntilTheFileChanges()
    {
        const QString page = WritePage(dir.path(), QStringLiteral("change.png"), Uniform(300, 300, 0, 0, 255));
        QVERIFY(SetMtime(page, 1700000000));
        ThumbnailCache cache(Root());
        ThumbnailReader reader;
        QVERIFY(!cache.Get(page, 128, reader).fromCache);
        QCOMPARE(cache.PagesRead(), 1);
        ThumbnailCache::Result again = cache.Get(page, 128, reader);
        QVERIFY(again.fromCache);
        QCOMPARE(cache.PagesRead(), 1);
        QCOMPARE(again.image.pixelColor(10, 10), QColor(255, 0, 0));

        WritePage(dir.path(), QStringLiteral("change.png"), Uniform(300, 300, 255, 0, 0));
        QVERIFY(SetMtime(page, 1700000100));
        again = cache.Get(page, 128, reader);
        QVERIFY(!again.fromCache);
        QCOMPARE(cache.PagesRead(), 2);
        QCOMPARE(again.image.pixelColor(10, 10), QColor(0, 0, 255));
        QCOMPARE(QImage(cache.ThumbnailPath(page, 128)).text(QStringLiteral("Thumb::MTime")),
                 QStringLiteral("1700000100"));
    }

    // A thumbnail another program wrote in the standard's form is used as it
    // is; one written for an older state of the file, or larger than its
    // size, is made again.
    void foreignThumbnailsAreReusedWhenCurrent()
    {
        const QString page = WritePage(dir.path(), QStringLiteral("foreign.png"), Uniform(400, 200, 0, 255, 0));
        QVERIFY(SetMtime(page, 1700000000));
        ThumbnailCache cache(Root());
        ThumbnailReader reader;
        auto writeForeign = [&](QSize size, const QString& mtime) {
            QImage foreign(size, QImage::Format_ARGB32);
            foreign.fill(QColor(200, 0, 200));
            foreign.setText(QStringLiteral("Thumb::URI"), UriOf(page));
            foreign.setText(QStringLiteral("Thumb::MTime"), mtime);
            QDir().mkpath(Root() + QStringLiteral("/normal"));
            QVERIFY(foreign.save(cache.ThumbnailPath(page, 128), "PNG"));
        };
        writeForeign({128, 64}, QStringLiteral("1700000000"));
        ThumbnailCache::Result got = cache.Get(page, 128, reader);
        QVERIFY(got.fromCache);
        QCOMPARE(cache.PagesRead(), 0);
        QCOMPARE(got.image.pixelColor(5, 5), QColor(200, 0, 200));

        const struct {
            QSize size;
            QString mtime;
        } stale[] = {{{128, 64}, QStringLiteral("1699999999")}, {{4000, 2000}, QStringLiteral("1700000000")}};
        for (const auto& c : stale) {
            writeForeign(c.size, c.mtime);
            const int before = cache.PagesRead();
            got = cache.Get(page, 128, reader);
            QVERIFY(!got.fromCache);
            QCOMPARE(cache.PagesRead(), before + 1);
            QCOMPARE(got.image.pixelColor(5, 5), QColor(0, 255, 0));
            QCOMPARE(QImageReader(cache.ThumbnailPath(page, 128)).size(), QSize(128, 64));
        }

        // GNOME's programs escape '[', ']' and ';' in the URI they hash.
        const QString bracketed = WritePage(dir.path(), QStringLiteral("[v01];x.png"), Uniform(400, 200, 0, 255, 0));
        QVERIFY(SetMtime(bracketed, 1700000000));
        const QString glibUri = UriOf(bracketed)
                                    .replace(QLatin1Char('['), QStringLiteral("%5B"))
                                    .replace(QLatin1Char(']'), QStringLiteral("%5D"))
                                    .replace(QLatin1Char(';'), QStringLiteral("%3B"));
        QVERIFY(glibUri != UriOf(bracketed));
        QImage gnome(128, 64, QImage::Format_RGB32);
        gnome.fill(QColor(0, 100, 200));
        gnome.setText(QStringLiteral("Thumb::URI"), glibUri);
        gnome.setText(QStringLiteral("Thumb::MTime"), QStringLiteral("1700000000"));
        const QString gnomeName =
            QString::fromLatin1(QCryptographicHash::hash(glibUri.toLatin1(), QCryptographicHash::Md5).toHex());
        QVERIFY(gnome.save(Root() + QStringLiteral("/normal/") + gnomeName + QStringLiteral(".png"), "PNG"));
        const int before = cache.PagesRead();
        got = cache.Get(bracketed, 128, reader);
        QVERIFY(got.fromCache);
        QCOMPARE(cache.PagesRead(), before);
        QCOMPARE(got.image.pixelColor(5, 5), QColor(0, 100, 200));
    }

    // An unreadable page leaves a note and no thumbnail; it is not read
    // again until the file changes.
    void unreadablePagesAreNotReadAgain()
    {
        const QString page = PathOf(QStringLiteral("broken.jpg"));
        QVERIFY(WriteAll(page, QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01", 13)));
        QVERIFY(SetMtime(page, 1700000000));
        ThumbnailCache cache(Root());
        ThumbnailReader reader;
        for (int i = 0; i < 3; ++i) {
            const ThumbnailCache::Result got = cache.Get(page, 128, reader);
            QVERIFY(got.image.isNull());
            QVERIFY(!got.reason.isEmpty());
        }
        QCOMPARE(cache.PagesRead(), 1);
        QVERIFY(!QFileInfo::exists(cache.ThumbnailPath(page, 128)));
        QVERIFY(QFileInfo::exists(cache.FailurePath(page)));
        QCOMPARE(cache.FailurePath(page), Root() + QStringLiteral("/fail/tintora-1/") + Md5NameOf(page));

        WritePage(dir.path(), QStringLiteral("broken.jpg"), Gradient(50, 50));
        QVERIFY(SetMtime(page, 1700000200));
        QVERIFY(!cache.Get(page, 128, reader).image.isNull());
        QCOMPARE(cache.PagesRead(), 2);
    }

    // Pages inside an archive are kept in memory only; the first page is
    // written as the archive file's own thumbnail.
    void archivePagesStayInMemoryAndTheCoverIsWritten()
    {
        const Bytes png =
            ReadBytes(WritePage(dir.path(), QStringLiteral("inner.png"), Gradient(100, 160)).toStdString());
        const QString book = PathOf(QStringLiteral("book.cbz"));
        WriteBytes(book.toStdString(), MakeArchive("zip", {{"01.png", png}, {"02.jpg", Bytes(30, 1)}}));
        ThumbnailCache cache(PathOf(QStringLiteral("archive-cache")));
        ThumbnailReader reader;
        const QString first = book + QStringLiteral("/01.png"), second = book + QStringLiteral("/02.jpg");
        ThumbnailCache::Result got = cache.GetArchivePage(first, book, 128, reader, true);
        QCOMPARE(got.image.size(), QSize(80, 128));
        QVERIFY(!cache.Find(book, 128).isNull());
        QCOMPARE(QImage(cache.ThumbnailPath(book, 128)).text(QStringLiteral("Thumb::URI")), UriOf(book));
        QVERIFY(cache.GetArchivePage(first, book, 128, reader, true).fromCache);
        for (int i = 0; i < 3; ++i)
            QVERIFY(cache.GetArchivePage(second, book, 128, reader, false).image.isNull());
        QCOMPARE(cache.PagesRead(), 2);
        // Only the cover is on disk.
        QCOMPARE(QDir(cache.Root() + QStringLiteral("/normal")).entryList(QDir::Files), QStringList{Md5NameOf(book)});
        QVERIFY(!QDir(cache.Root() + QStringLiteral("/fail")).exists());
    }
};

QTEST_MAIN(ThumbnailCacheTest)
#include "thumbnail_cache_test.moc"
