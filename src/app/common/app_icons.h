#pragma once

// The program's pictures, all drawn in code so that they stay sharp at every
// size and need no image files: the toolbar and menu icons of the commands,
// the program icon, the banner on the empty main window and the about box
// picture.

#include <QIcon>
#include <QPixmap>

namespace tintora {

// The icon of a toolbar command (every id of ToolbarLayout() and the save
// command), with pixmaps of 16, 24, 32 and 48 pixels; a null icon for any
// other id.
QIcon CommandIcon(int commandId);
// The program's icon, the same design as data/tintora.svg.
QIcon AppIcon();
// 501 × 71 pixels for the black empty area of the main window: the program's
// name and a short tagline, light on black.
QPixmap ClientAreaPicture();
// The picture of the about box.
QPixmap AboutPicture();

}  // namespace tintora
