#pragma once

// Drawing a page image on a Qt surface.

#include <QPainter>
#include <QRect>

#include "image/dib_image.h"

namespace tintora {

// Draws `source` of the image (whole image when null) onto `dest` (the
// image's own rectangle at the origin when null): 1:1 when both have the same
// size, otherwise stretched smoothly. Returns the number of rows drawn, 0 on
// failure. Palette images are drawn through their own colour table.
int Paint(QPainter& surface, const CDibImage& image, const QRect* dest = nullptr, const QRect* source = nullptr,
          const DisplayPalette* palette = nullptr);
// Always 1:1: the source rectangle is copied to the top-left of `dest`.
int PaintUnscaled(QPainter& surface, const CDibImage& image, const QRect* dest = nullptr,
                  const QRect* source = nullptr);

}  // namespace tintora
