#pragma once

// The per-user settings store: company "Halvorn Tools", program "TintoraPro".
// Holds the folder order, the recent files and the toolbar layout.

#include <QSettings>
#include <QString>
#include <QVariant>

namespace tintora {

QSettings& AppSettings();
int GetProfileInt(const QString& section, const QString& entry, int defaultValue);
void WriteProfileInt(const QString& section, const QString& entry, int value);

}  // namespace tintora
