#include "formats/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "formats/reason.h"
#include "image/limits.h"

namespace tintora {

namespace {

struct Source {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool ranOut = false;  // giflib asked for bytes past the end of the file
};

int ReadFromSource(GifFileType* gif, GifByteType* out, int n)
{
    auto* src = static_cast<Source*>(gif->UserData);
    if (n <= 0)
        return 0;
    const size_t count = std::min(static_cast<size_t>(n), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
    if (count < static_cast<size_t>(n))
        src->ranOut = true;
    return static_cast<int>(count);
}

// giflib reports a file that ends early and one it cannot decode with the
// same read error; only running out of bytes makes a file "truncated".
const char* DecodeFailure(const Source& src, const char* otherwise)
{
    return src.ranOut ? "truncated" : otherwise;
}

struct GifCloser {
    GifFileType* gif = nullptr;
    ~GifCloser()
    {
        if (gif) {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    }
};

const char* OpenFailure(int error)
{
    switch (error) {
    case D_GIF_ERR_NOT_GIF_FILE: return "not a GIF";
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_NO_SCRN_DSCR:  // what DGifOpen reports for a short screen descriptor or table
        return "truncated";
    case D_GIF_ERR_NOT_ENOUGH_MEM: return "out of memory";
    default: return "bad GIF header";
    }
}

// Stream order of the rows of an interlaced image: every 8th row from 0,
// every 8th from 4, every 4th from 2, every 2nd from 1.
std::vector<int> RowOrder(int height, bool interlaced)
{
    std::vector<int> order;
    order.reserve(static_cast<size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            order.push_back(y);
        return order;
    }
    constexpr int kStart[4] = {0, 4, 2, 1};
    constexpr int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            order.push_back(y);
    return order;
}

}  // namespace

int DecodeGifBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    if (!data || size < 6 || std::memcmp(data, "GIF8", 4) != 0)
        return Fail(reason, "not a GIF");
    Source src{data, size, 0};
    int error = 0;
    GifCloser closer;
    closer.gif = DGifOpen(&src, ReadFromSource, &error);
    GifFileType* gif = closer.gif;
    if (!gif)
        return Fail(reason, OpenFailure(error));

    // Up to the first image: only a Graphic Control Extension matters (its
    // transparent index); the last one before the image applies.
    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) != GIF_OK)
            return Fail(reason, DecodeFailure(src, "bad GIF data"));
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
        if (record == TERMINATE_RECORD_TYPE)
            return Fail(reason, "no image");
        if (record != EXTENSION_RECORD_TYPE)
            return Fail(reason, "bad GIF data");
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK)
            return Fail(reason, DecodeFailure(src, "bad GIF data"));
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
            GraphicsControlBlock gcb;
            if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                transparent = gcb.TransparentColor;
        }
        while (block) {
            if (DGifGetExtensionNext(gif, &block) != GIF_OK)
                return Fail(reason, DecodeFailure(src, "bad GIF data"));
        }
    }

    // giflib sets up its LZW decoder here: a minimum code size above 8 (which
    // it cannot decode) fails with its read error although nothing is missing.
    if (DGifGetImageDesc(gif) != GIF_OK) {
        const char* what = gif->Error == D_GIF_ERR_READ_FAILED ? "unsupported LZW code size" : "bad image descriptor";
        return Fail(reason, DecodeFailure(src, what));
    }
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0)
        return Fail(reason, "no colour table");
    if (!PageSizeAllowed(desc.Width, desc.Height))
        return Fail(reason, kTooLargeReason);
    if (desc.Width <= 0 || desc.Height <= 0)
        return Fail(reason, "bad size");

    // The image sits on the logical screen at its offset when it fits there;
    // a screen it does not fit (zero, too small: damaged or hand-made files),
    // or one above the page limits, is ignored and the page is the image
    // itself, so no pixel is cut off and a small image always opens.
    const bool onScreen = int64_t{desc.Left} + desc.Width <= gif->SWidth &&
                          int64_t{desc.Top} + desc.Height <= gif->SHeight && desc.Left >= 0 && desc.Top >= 0 &&
                          PageSizeAllowed(gif->SWidth, gif->SHeight);
    const int pageW = onScreen ? gif->SWidth : desc.Width;
    const int pageH = onScreen ? gif->SHeight : desc.Height;
    const int left = onScreen ? desc.Left : 0;
    const int top = onScreen ? desc.Top : 0;

    CDibImage decoded;
    std::vector<GifPixelType> line;
    try {
        line.resize(static_cast<size_t>(desc.Width));
    } catch (const std::bad_alloc&) {
        return Fail(reason, "out of memory");
    }
    // Created untouched: a stream that delivers nothing costs no page memory.
    if (!decoded.Create(pageW, pageH))
        return Fail(reason, "out of memory");

    // Indices past the table are black; the transparent one shows white.
    std::array<uint8_t, 256 * 3> lut{};
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
        lut[3 * i + 0] = map->Colors[i].Blue;
        lut[3 * i + 1] = map->Colors[i].Green;
        lut[3 * i + 2] = map->Colors[i].Red;
    }
    if (transparent >= 0 && transparent < 256)
        lut[3 * transparent] = lut[3 * transparent + 1] = lut[3 * transparent + 2] = 255;
    const int greyFlag = map->ColorCount <= 2 ? 1 : 0;

    // A stream that breaks off keeps the rows decoded so far; one that
    // delivers no row at all is no page.
    const std::vector<int> order = RowOrder(desc.Height, desc.Interlace);
    size_t delivered = 0;
    for (; delivered < order.size(); ++delivered) {
        if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK)
            break;
        uint8_t* d = decoded.Row(pageH - 1 - (top + order[delivered])) + 3 * static_cast<size_t>(left);
        for (int x = 0; x < desc.Width; ++x, d += 3)
            std::memcpy(d, &lut[3 * line[x]], 3);
    }
    if (delivered == 0)
        return Fail(reason, "truncated");

    // Screen outside the image, and rows a short stream never delivered, are white paper.
    std::vector<bool> imageRowDone(static_cast<size_t>(desc.Height), false);
    for (size_t i = 0; i < delivered; ++i)
        imageRowDone[static_cast<size_t>(order[i])] = true;
    const size_t rowBytes = static_cast<size_t>(pageW) * 3;
    const size_t imageStart = 3 * static_cast<size_t>(left),
                 imageEnd = imageStart + 3 * static_cast<size_t>(desc.Width);
    for (int y = 0; y < pageH; ++y) {
        uint8_t* row = decoded.Row(pageH - 1 - y);
        const int imageRow = y - top;
        if (imageRow >= 0 && imageRow < desc.Height && imageRowDone[static_cast<size_t>(imageRow)]) {
            std::memset(row, 0xFF, imageStart);
            std::memset(row + imageEnd, 0xFF, rowBytes - imageEnd);
        } else {
            std::memset(row, 0xFF, rowBytes);
        }
    }

    page = std::move(decoded);
    grey = greyFlag;
    return delivered < order.size() ? Incomplete(reason) : 1;
}

int MeasureGifBuffer(const uint8_t* data, size_t size, int& width, int& height)
{
    if (!data || size < 13 || std::memcmp(data, "GIF", 3) != 0)
        return 0;
    const auto le16 = [data](size_t at) { return int(data[at]) | int(data[at + 1]) << 8; };
    const int screenW = le16(6), screenH = le16(8);
    // Past the global colour table and the extensions to the first image
    // descriptor, which decides as the decoder does whether the page is
    // the logical screen or the image.
    size_t pos = 13;
    if (data[10] & 0x80)
        pos += size_t{3} << ((data[10] & 7) + 1);
    while (pos < size && data[pos] == 0x21) {
        pos += 2;  // introducer and label
        while (pos < size && data[pos] != 0)
            pos += size_t{data[pos]} + 1;
        ++pos;  // the block terminator
    }
    if (pos >= size || size - pos < 9 || data[pos] != 0x2C)
        return 0;
    const int left = le16(pos + 1), top = le16(pos + 3), w = le16(pos + 5), h = le16(pos + 7);
    if (w <= 0 || h <= 0)
        return 0;
    const bool onScreen = left + w <= screenW && top + h <= screenH && PageSizeAllowed(screenW, screenH);
    width = onScreen ? screenW : w;
    height = onScreen ? screenH : h;
    return 1;
}

}  // namespace tintora
