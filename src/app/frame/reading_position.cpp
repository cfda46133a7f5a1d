/*
 * Remembers, per folder or archive, where the reader left off, as one string-list entry in a
 * settings file of its own. Remember writes an entry stamped from a rising counter and, when it
 * adds an entry, drops the lowest stamps until at most kMaxEntries remain. Find reads an entry
 * back and accepts it only if it is well formed. Both take the key made by KeyOf, so one place
 * maps to one entry. The on/off option for remembering lives in the main application settings.
 */
#include "app/frame/reading_position.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QStringList>
#include <limits>

#include "app/common/app_settings.h"

namespace tintora {

namespace {

const QString kGroup = QStringLiteral("Positions");
const QString kNextKey = QStringLiteral("Order/Next");
const QString kOptionKey = QStringLiteral("Setting/RememberPosition");

// Paths hold '/', which the settings store reads as groups: each entry is
// named by a hash of its key and holds the key itself.
QString EntryName(const QString& key)
{
    // The full key is also stored inside the entry, and Find compares it, so a hash collision
    // yields no position rather than a wrong one.
    return kGroup + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

int ModeBits(const ReadingMode& mode)
{
    // One bit per flag: right-to-left, two pages and centred give 1|2|16 = 19.
    return (mode.rightToLeft ? 1 : 0) | (mode.twoPage ? 2 : 0) | (mode.coverAlone ? 4 : 0) | (mode.wheelTurns ? 8 : 0) |
           (mode.centre ? 16 : 0);
}

ReadingMode ModeFrom(int bits, int fit)
{
    ReadingMode mode;
    mode.rightToLeft = bits & 1;
    mode.twoPage = bits & 2;
    mode.coverAlone = bits & 4;
    mode.wheelTurns = bits & 8;
    mode.centre = bits & 16;
    // Any other number, including text that fails to parse (toInt gives 0), falls back to Default.
    mode.fit = fit == 1 ? FitMode::Width : fit == 2 ? FitMode::Height : FitMode::Default;
    return mode;
}

// Fields of an entry, in order.
enum Field { kKey, kPage, kScrollX, kScrollY, kModes, kFit, kZoomToWindow, kStamp, kFields };

}  // namespace

QString ReadingPositions::KeyOf(const QString& folderOrArchive)
{
    // canonicalFilePath is empty for a path that does not exist, so such a path gets an empty key,
    // which Find and Remember ignore.
    return folderOrArchive.isEmpty() ? QString() : QFileInfo(folderOrArchive).canonicalFilePath();
}

std::optional<ReadingPosition> ReadingPositions::Find(const QString& key) const
{
    if (key.isEmpty())
        return std::nullopt;
    const QStringList fields = settings_.value(EntryName(key)).toStringList();
    // An entry with the wrong field count, a different key or no page counts as absent.
    if (fields.size() != kFields || fields[kKey] != key || fields[kPage].isEmpty())
        return std::nullopt;
    ReadingPosition position;
    position.page = fields[kPage];
    // Negative scroll offsets are clamped to 0.
    position.scroll = QPoint(std::max(0, fields[kScrollX].toInt()), std::max(0, fields[kScrollY].toInt()));
    position.mode = ModeFrom(fields[kModes].toInt(), fields[kFit].toInt());
    position.zoomToWindow = fields[kZoomToWindow].toInt() != 0;
    return position;
}

void ReadingPositions::Remember(const QString& key, const ReadingPosition& position)
{
    if (key.isEmpty() || position.page.isEmpty())
        return;
    const QString name = EntryName(key);
    // Checked before writing, so only a new entry can push the count over the bound.
    const bool added = !settings_.contains(name);
    // The counter lives outside the group, so with a stored 41 this entry is stamped 42.
    const qlonglong stamp = settings_.value(kNextKey, 0).toLongLong() + 1;
    settings_.setValue(kNextKey, stamp);
    settings_.setValue(name, QStringList{key, position.page, QString::number(position.scroll.x()),
                                         QString::number(position.scroll.y()), QString::number(ModeBits(position.mode)),
                                         QString::number(int(position.mode.fit)),
                                         QString::number(position.zoomToWindow ? 1 : 0), QString::number(stamp)});
    if (!added)
        return;
    // Over the bound: forget the entries left longest ago.
    settings_.beginGroup(kGroup);
    QStringList names = settings_.childKeys();
    while (names.size() > kMaxEntries) {
        qsizetype oldest = -1;
        qlonglong oldestStamp = std::numeric_limits<qlonglong>::max();
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QStringList fields = settings_.value(names[i]).toStringList();
            // A malformed entry counts as stamp 0, so it is removed before any valid one.
            const qlonglong s = fields.size() == kFields ? fields[kStamp].toLongLong() : 0;
            if (s < oldestStamp) {
                oldestStamp = s;
                oldest = i;
            }
        }
        settings_.remove(names[oldest]);
        names.removeAt(oldest);
    }
    settings_.endGroup();
}

int ReadingPositions::Count() const
{
    settings_.beginGroup(kGroup);
    const int count = int(settings_.childKeys().size());
    settings_.endGroup();
    return count;
}

ReadingPositions& TheReadingPositions()
{
    // Both statics are built once, on the first call.
    static QSettings settings(QStringLiteral("Halvorn Tools"), QStringLiteral("TintoraPro Reading Positions"));
    static ReadingPositions positions(settings);
    return positions;
}

bool RememberReadingPositions()
{
    // True when the option was never set.
    return AppSettings().value(kOptionKey, true).toBool();
}

void SetRememberReadingPositions(bool on)
{
    AppSettings().setValue(kOptionKey, on);
}

}  // namespace tintora
