#include "app/common/dib_paint.h"

#include <QImage>

namespace tintora {
namespace {

// The picture rows of `src` (clipped to the image) as a top-down image.
// Rows are stored bottom-up, so the band is taken as it lies and flipped.
QImage PictureBand(const CDibImage& image, const QRect& src)
{
    const int h = image.Height();
    const uint8_t* lowest = image.Row(h - (src.top() + src.height())) + static_cast<size_t>(src.left()) * 3;
    const QImage band(lowest, src.width(), src.height(), image.Stride(), QImage::Format_BGR888);
    return band.mirrored(false, true);
}

int Draw(QPainter& surface, const CDibImage& image, const QRect* dest, const QRect* source, bool scaled)
{
    if (!image.HasBlock() || image.Width() <= 0 || image.Height() <= 0)
        return 0;
    const QRect whole(0, 0, image.Width(), image.Height());
    const QRect src = source ? *source : whole;
    const QRect dst = dest ? *dest : whole;
    if (src.isEmpty() || dst.isEmpty())
        return 0;

    const CDibImage* page = &image;
    CDibImage converted;
    if (image.BitCount() != 24) {
        converted = image;
        if (!converted.ConvertTo24())
            return 0;
        page = &converted;
    }
    if (!scaled || src.size() == dst.size()) {
        // 1:1: only the part of the source inside the image is copied.
        const QRect part = src.intersected(whole);
        if (part.isEmpty())
            return 0;
        const QRect clippedToDest(part.topLeft(), part.size().boundedTo(dst.size() - QSize(part.left() - src.left(),
                                                                                           part.top() - src.top())));
        if (clippedToDest.isEmpty())
            return 0;
        surface.drawImage(dst.topLeft() + (part.topLeft() - src.topLeft()), PictureBand(*page, clippedToDest));
        return clippedToDest.height();
    }
    const QRect part = src.intersected(whole);
    if (part.isEmpty())
        return 0;
    surface.save();
    surface.setRenderHint(QPainter::SmoothPixmapTransform, true);
    surface.drawImage(dst, PictureBand(*page, part));
    surface.restore();
    return dst.height();
}

}  // namespace

int Paint(QPainter& surface, const CDibImage& image, const QRect* dest, const QRect* source,
          const DisplayPalette* /*palette: our surfaces are true colour*/)
{
    return Draw(surface, image, dest, source, true);
}

int PaintUnscaled(QPainter& surface, const CDibImage& image, const QRect* dest, const QRect* source)
{
    return Draw(surface, image, dest, source, false);
}

}  // namespace tintora
