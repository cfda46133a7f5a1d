#include "image/geometry.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "image/cpu_dispatch.h"
#include "image/dib_image.h"
#include "image/limits.h"

namespace tintora {

namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int MarginCount(int size, int perMille)
{
    const int64_t n = FloorDiv(int64_t{size} * perMille * 10 + 5, 10000);
    // Margins of a pixel or two are scanner noise, not a border worth cutting.
    return n <= 2 ? 0 : static_cast<int>(std::min<int64_t>(n, INT_MAX));
}

void CopyResolution(const CDibImage& from, CDibImage& to, bool swapAxes)
{
    const int x = from.XPelsPerMeter(), y = from.YPelsPerMeter();
    WriteLe32(to.Block() + 24, static_cast<uint32_t>(swapAxes ? y : x));
    WriteLe32(to.Block() + 28, static_cast<uint32_t>(swapAxes ? x : y));
}

// Tiles keep both the rows read and the rows written in cache while a column
// of one becomes a row of the other.
constexpr int kTile = 32;

TINTORA_HOT_LOOP void RotatePixels(const uint8_t* src, size_t srcStride, int width, int height, uint8_t* dst,
                                   size_t dstStride, bool clockwise)
{
    for (int y0 = 0; y0 < height; y0 += kTile) {
        const int y1 = std::min(height, y0 + kTile);
        for (int x0 = 0; x0 < width; x0 += kTile) {
            const int x1 = std::min(width, x0 + kTile);
            for (int x = x0; x < x1; ++x) {
                // Clockwise, stored row y of the source becomes column y of
                // stored row width-1-x; counter-clockwise, column height-1-y of row x.
                uint8_t* d = clockwise ? dst + (width - 1 - x) * dstStride : dst + x * dstStride;
                for (int y = y0; y < y1; ++y) {
                    const uint8_t* s = src + y * srcStride + 3 * x;
                    uint8_t* p = d + 3 * (clockwise ? y : height - 1 - y);
                    p[0] = s[0];
                    p[1] = s[1];
                    p[2] = s[2];
                }
            }
        }
    }
}

TINTORA_HOT_LOOP void MirrorRows(uint8_t* bits, size_t stride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bits + y * stride;
        for (int l = 0, r = width - 1; l < r; ++l, --r) {
            uint8_t* a = row + 3 * l;
            uint8_t* b = row + 3 * r;
            for (int c = 0; c < 3; ++c)
                std::swap(a[c], b[c]);
        }
    }
}

}  // namespace

// Margins that leave no pixel on an axis, or negative ones, only come from a
// hand-edited parameter set; they are refused rather than guessed at.
bool MarginsUsable(int left, int top, int right, int bottom)
{
    return left >= 0 && top >= 0 && right >= 0 && bottom >= 0 && int64_t{left} + right < 1000 &&
           int64_t{top} + bottom < 1000;
}

MarginCounts MarginPixels(int width, int height, int left, int top, int right, int bottom)
{
    return MarginCounts{MarginCount(width, left), MarginCount(height, top), MarginCount(width, right),
                        MarginCount(height, bottom)};
}

void ReverseRowsInPlace(uint8_t* bits, size_t stride, int height, uint8_t* scratch)
{
    for (int k = 0, m = height - 1; k < m; ++k, --m) {
        uint8_t* a = bits + k * stride;
        uint8_t* b = bits + m * stride;
        if (scratch) {
            std::memcpy(scratch, a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, scratch, stride);
        } else {
            std::swap_ranges(a, a + stride, b);
        }
    }
}

int CDibImage::Resize(int percent)
{
    if (!Is24() || percent < 0)
        return 0;
    if (percent == 100)
        return 1;
    const int64_t w = int64_t{percent} * width_ / 100;
    const int64_t h = int64_t{percent} * height_ / 100;
    if (!PageSizeAllowed(w, h))
        return 0;
    return ResizeTo(static_cast<int>(w), static_cast<int>(h));
}

int CDibImage::Rotate(int clockwise)
{
    if (!Is24())
        return 0;
    CDibImage out;
    if (!out.Create(height_, width_))
        return 0;
    RotatePixels(LockBits(), static_cast<size_t>(stride_), width_, height_, out.Bits(),
                 static_cast<size_t>(out.Stride()), clockwise != 0);
    UnlockBits();
    CopyResolution(*this, out, true);
    *this = std::move(out);
    return 1;
}

int CDibImage::FlipVertical()
{
    if (!Is24())
        return 0;
    const size_t stride = static_cast<size_t>(stride_);
    CDibImage out;
    if (out.Create(width_, height_)) {
        const uint8_t* src = LockBits();
        for (int y = 0; y < height_; ++y)
            std::memcpy(out.Row(height_ - 1 - y), src + y * stride, stride);
        UnlockBits();
        CopyResolution(*this, out, false);
        *this = std::move(out);
        return 1;
    }
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[stride]);
    ReverseRowsInPlace(LockBits(), stride, height_, scratch.get());
    UnlockBits();
    return 1;
}

int CDibImage::MirrorHorizontal()
{
    if (!Is24())
        return 0;
    if (width_ > 1) {
        MirrorRows(LockBits(), static_cast<size_t>(stride_), width_, height_);
        UnlockBits();
    }
    return 1;
}

int CDibImage::Crop(int left, int top, int right, int bottom, int fill)
{
    if (!Is24())
        return 0;
    if (left == 0 && top == 0 && right == 0 && bottom == 0)
        return 0;
    if (!MarginsUsable(left, top, right, bottom))
        return 0;
    const MarginCounts m = MarginPixels(width_, height_, left, top, right, bottom);
    // Usable per-mille margins always leave a pixel; this guards the row
    // arithmetic below against any rounding surprise.
    if (int64_t{m.left} + m.right >= std::max(width_, 1) || int64_t{m.top} + m.bottom >= std::max(height_, 1))
        return 0;

    const size_t stride = static_cast<size_t>(stride_);
    uint8_t* bits = LockBits();
    if (fill) {
        // Top rows of the picture are the last stored rows.
        for (int y = 0; y < m.bottom; ++y)
            std::memset(bits + y * stride, 0xFF, stride);
        for (int y = height_ - m.top; y < height_; ++y)
            std::memset(bits + y * stride, 0xFF, stride);
        if (m.left || m.right) {
            for (int y = 0; y < height_; ++y) {
                uint8_t* row = bits + y * stride;
                std::memset(row, 0xFF, static_cast<size_t>(3) * m.left);
                std::memset(row + 3 * (width_ - m.right), 0xFF, static_cast<size_t>(3) * m.right);
            }
        }
        UnlockBits();
        return 1;
    }

    const int newHeight = height_ - m.top - m.bottom;
    const int newWidth = width_ - m.left - m.right;
    if (m.bottom)
        std::memmove(bits, bits + m.bottom * stride, (height_ - m.bottom) * stride);
    if (m.left || m.right) {
        // The new stride is never longer than the old one, so repacking rows
        // first to last never overwrites a row still to be read.
        const size_t newStride = static_cast<size_t>(DibStride(newWidth, 24));
        const size_t rowBytes = static_cast<size_t>(3) * newWidth;
        for (int y = 0; y < newHeight; ++y)
            std::memmove(bits + y * newStride, bits + y * stride + 3 * m.left, rowBytes);
    }
    UnlockBits();
    SetGeometryInPlace(newWidth, newHeight);
    return 1;
}

void CDibImage::FitSizeForWindow(int windowWidth, int windowHeight, const PageMargins& margins, int& outWidth,
                                 int& outHeight) const
{
    if (!HasBlock()) {
        outWidth = outHeight = 0;
        return;
    }
    int left = margins.left, top = margins.top, right = margins.right, bottom = margins.bottom;
    // Margins Crop would refuse leave the page uncut, so the whole page is fitted.
    if (margins.fill || !MarginsUsable(left, top, right, bottom))
        left = top = right = bottom = 0;

    const MarginCounts m = MarginPixels(width_, height_, left, top, right, bottom);
    const int64_t cw = int64_t{width_} - m.left - m.right;
    const int64_t ch = int64_t{height_} - m.top - m.bottom;
    // A window of one pixel or less has no room at all; fit to one pixel
    // rather than divide by zero.
    const int64_t aw = std::max<int64_t>(int64_t{windowWidth} - 1, 1);
    const int64_t ah = std::max<int64_t>(int64_t{windowHeight} - 1, 1);

    if (cw <= aw && ch <= ah) {
        outWidth = width_;
        outHeight = height_;
        return;
    }
    // cw and ch are not negative here, and the branch that divides by one of
    // them is only taken when it is positive.
    int64_t fw, fh;
    if (cw * 1000 / aw < ch * 1000 / ah) {
        fh = ah;
        fw = (cw * ah * 10 / ch + 5) / 10;
    } else {
        fw = aw;
        fh = (ch * aw * 10 / cw + 5) / 10;
    }
    const int64_t w = fw * 1000 / (1000 - left - right);
    const int64_t h = fh * 1000 / (1000 - top - bottom);
    outWidth = static_cast<int>(std::min<int64_t>(w, INT_MAX));
    outHeight = static_cast<int>(std::min<int64_t>(h, INT_MAX));
}

}  // namespace tintora
