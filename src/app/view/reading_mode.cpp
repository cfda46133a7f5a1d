/*
 * Loads and saves the reading layout as integer entries of the "ReadingMode" settings section, and
 * steps the zoom through a fixed table. Flags are stored as 0 or 1 and the fit as its FitMode
 * number. A missing entry falls back to the default of the corresponding ReadingMode field.
 */
#include "app/view/reading_mode.h"

#include <QString>
#include <algorithm>
#include <iterator>

#include "app/common/app_settings.h"

namespace tintora {
namespace {

const QString kSection = QStringLiteral("ReadingMode");
// Must stay sorted ascending for the binary searches in ZoomStep, and its ends are the zoom
// limits.
constexpr int kSteps[] = {kMinZoom, 125, 167, 250, 333, 500, 667, 750, 1000, 1250, 1500, 2000, 3000, kMaxZoom};

bool ReadFlag(const char* name, bool defaultValue)
{
    return GetProfileInt(kSection, QString::fromLatin1(name), defaultValue ? 1 : 0) != 0;
}

}  // namespace

ReadingMode LoadReadingMode()
{
    ReadingMode mode;
    mode.rightToLeft = ReadFlag("RightToLeft", mode.rightToLeft);
    mode.twoPage = ReadFlag("TwoPage", mode.twoPage);
    mode.coverAlone = ReadFlag("CoverAlone", mode.coverAlone);
    mode.wheelTurns = ReadFlag("WheelTurns", mode.wheelTurns);
    mode.centre = ReadFlag("Centre", mode.centre);
    const int fit = GetProfileInt(kSection, QStringLiteral("Fit"), 0);
    mode.fit = fit == 1 ? FitMode::Width : fit == 2 ? FitMode::Height : FitMode::Default;  // anything else: default
    return mode;
}

void SaveReadingMode(const ReadingMode& mode)
{
    WriteProfileInt(kSection, QStringLiteral("RightToLeft"), mode.rightToLeft ? 1 : 0);
    WriteProfileInt(kSection, QStringLiteral("TwoPage"), mode.twoPage ? 1 : 0);
    WriteProfileInt(kSection, QStringLiteral("CoverAlone"), mode.coverAlone ? 1 : 0);
    WriteProfileInt(kSection, QStringLiteral("WheelTurns"), mode.wheelTurns ? 1 : 0);
    WriteProfileInt(kSection, QStringLiteral("Centre"), mode.centre ? 1 : 0);
    WriteProfileInt(kSection, QStringLiteral("Fit"), static_cast<int>(mode.fit));
}

int ZoomStep(int current, int direction)
{
    if (direction > 0) {
        // upper_bound finds the first step strictly above current: 1000 and 1100 both go to 1250.
        // At 4000 or above there is none, so kMaxZoom is returned.
        const int* next = std::upper_bound(std::begin(kSteps), std::end(kSteps), current);
        return next == std::end(kSteps) ? kMaxZoom : *next;
    }
    // lower_bound finds the first step not below current, so the one before it is strictly below:
    // 1000 goes to 750 and 1100 to 1000. At or under 100 the result is kMinZoom. A direction of 0
    // also steps down.
    const int* below = std::lower_bound(std::begin(kSteps), std::end(kSteps), current);
    return below == std::begin(kSteps) ? kMinZoom : *(below - 1);
}

}  // namespace tintora
