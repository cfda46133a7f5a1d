/*
 * Gives one process-wide settings store, plus integer helpers that join section and entry with a
 * slash into one key.
 */
#include "app/common/app_settings.h"

namespace tintora {

QSettings& AppSettings()
{
    static QSettings settings(QStringLiteral("Halvorn Tools"), QStringLiteral("TintoraPro"));
    return settings;
}

int GetProfileInt(const QString& section, const QString& entry, int defaultValue)
{
    bool ok = false;
    const int v = AppSettings().value(section + QLatin1Char('/') + entry).toInt(&ok);
    // A missing or non-numeric value gives defaultValue.
    return ok ? v : defaultValue;
}

void WriteProfileInt(const QString& section, const QString& entry, int value)
{
    AppSettings().setValue(section + QLatin1Char('/') + entry, value);
}

}  // namespace tintora
