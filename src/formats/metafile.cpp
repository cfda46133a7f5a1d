#include "formats/metafile.h"

#include <cairo.h>
#include <emf2svg.h>
#include <librsvg/rsvg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include <unistd.h>

#include "formats/reason.h"
#include "image/limits.h"
#include "util/byte_order.h"

namespace tintora {

namespace {

// a x b / c rounded half away from zero, as the Windows MulDiv; 0 when c is 0.
int64_t MulDiv(int64_t a, int64_t b, int64_t c)
{
    if (c == 0)
        return 0;
    const int64_t p = a * b;
    const bool negative = (p < 0) != (c < 0);
    const int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -c : c;
    const int64_t q = (ap + ac / 2) / ac;
    return negative ? -q : q;
}

constexpr int kScreenDpi = 96;
// Text the renderers produce for one metafile; beyond this the drawing is not a page.
constexpr size_t kMaxSvgBytes = size_t{128} << 20;
// Records a metafile may hold before we call it hostile.
constexpr size_t kMaxRecords = 4u << 20;

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kWmfHeaderSize = 18;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr size_t kEmfHeaderMin = 88;

// The picture's size in 0.01 mm, turned into pixels at 96 per inch.
bool PixelSize(int64_t width01mm, int64_t height01mm, int& cx, int& cy, std::string* reason)
{
    const int64_t w = MulDiv(width01mm < 0 ? -width01mm : width01mm, kScreenDpi, 2540);
    const int64_t h = MulDiv(height01mm < 0 ? -height01mm : height01mm, kScreenDpi, 2540);
    if (w <= 0 || h <= 0)
        return Fail(reason, "empty picture");
    // Cairo's image surfaces stop at 32767 pixels a side.
    if (!PageSizeAllowed(w, h) || w > 32767 || h > 32767)
        return Fail(reason, kTooLargeReason);
    cx = static_cast<int>(w);
    cy = static_cast<int>(h);
    return true;
}

// ---- structure checks, before any library sees the bytes ----

// A placeable WMF: the 22-byte placeable header, the 18-byte metafile header,
// then records of (size in 16-bit words, function) up to META_EOF.
bool CheckWmf(const uint8_t* data, size_t size, int& cx, int& cy, size_t& used, uint32_t& largest, std::string* reason)
{
    if (size < kPlaceableSize + kWmfHeaderSize || ReadLe32(data) != kPlaceableKey)
        return Fail(reason, "not a placeable metafile");
    // The bounding box is signed.
    const int64_t left = static_cast<int16_t>(ReadLe16(data + 6)), top = static_cast<int16_t>(ReadLe16(data + 8));
    const int64_t right = static_cast<int16_t>(ReadLe16(data + 10)), bottom = static_cast<int16_t>(ReadLe16(data + 12));
    const int64_t inch = ReadLe16(data + 14);
    if (inch == 0)
        return Fail(reason, "bad header");
    // The picture service keeps the size in 0.01 mm first.
    if (!PixelSize(MulDiv(right - left, 2540, inch), MulDiv(bottom - top, 2540, inch), cx, cy, reason))
        return false;
    const uint8_t* h = data + kPlaceableSize;
    const uint16_t type = ReadLe16(h), headerWords = ReadLe16(h + 2);
    if ((type != 1 && type != 2) || headerWords != 9)
        return Fail(reason, "bad header");
    size_t pos = kPlaceableSize + kWmfHeaderSize;
    largest = 0;
    for (size_t n = 0; n < kMaxRecords; ++n) {
        if (size - pos < 6)
            return Fail(reason, "truncated");
        const uint64_t bytes = uint64_t{ReadLe32(data + pos)} * 2;
        const uint16_t function = ReadLe16(data + pos + 4);
        if (bytes < 6 || bytes > size - pos)
            return Fail(reason, "damaged record");
        largest = std::max(largest, static_cast<uint32_t>(bytes / 2));
        pos += static_cast<size_t>(bytes);
        if (function == 0) {
            used = pos;
            return true;
        }
    }
    return Fail(reason, "too many records");
}

// An EMF: EMR_HEADER first, records of (type, size in bytes) up to EMR_EOF.
bool CheckEmf(const uint8_t* data, size_t size, int& cx, int& cy, size_t& used, std::string* reason)
{
    if (size < kEmfHeaderMin || ReadLe32(data) != kEmrHeader || ReadLe32(data + 40) != kEmfSignature)
        return Fail(reason, "not a metafile");
    const uint32_t headerSize = ReadLe32(data + 4);
    if (headerSize < kEmfHeaderMin || headerSize > size || headerSize % 4 != 0)
        return Fail(reason, "bad header");
    // The frame (rclFrame, 0.01 mm) is signed.
    const int64_t left = static_cast<int32_t>(ReadLe32(data + 24)), top = static_cast<int32_t>(ReadLe32(data + 28));
    const int64_t right = static_cast<int32_t>(ReadLe32(data + 32)), bottom = static_cast<int32_t>(ReadLe32(data + 36));
    if (!PixelSize(right - left, bottom - top, cx, cy, reason))
        return false;
    size_t pos = 0;
    for (size_t n = 0; n < kMaxRecords; ++n) {
        if (pos == size) {
            used = pos;  // no EMR_EOF: play what is there
            return true;
        }
        if (size - pos < 8)
            return Fail(reason, "truncated");
        const uint32_t type = ReadLe32(data + pos), bytes = ReadLe32(data + pos + 4);
        if (bytes < 8 || bytes % 4 != 0 || bytes > size - pos || (n > 0 && type == kEmrHeader))
            return Fail(reason, "damaged record");
        pos += bytes;
        if (type == kEmrEof) {
            used = pos;
            return true;
        }
    }
    return Fail(reason, "too many records");
}

// ---- the metafile as SVG ----

// Stops a drawing that runs too long; libwmf asks between records.
struct WmfBudget {
    std::chrono::steady_clock::time_point deadline;
};

int WmfStatus(void* context, float)
{
    return std::chrono::steady_clock::now() > static_cast<WmfBudget*>(context)->deadline ? 1 : 0;
}

// libwmf measures text with FreeType and fails on any text without its font
// files. Debian's libwmf looks for the URW base 35 fonts (fonts-urw-base35)
// by itself; without them every PostScript name it knows is pointed at one
// font that is there, which serves drawings without text.
constexpr const char* kUrwFont = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
struct WmfFont {
    const char* dir;
    const char* file;
};
constexpr WmfFont kFallbackFonts[] = {
    {"/usr/share/fonts/truetype/dejavu", "DejaVuSans.ttf"},
    {"/usr/share/fonts/truetype/liberation", "LiberationSans-Regular.ttf"},
};
constexpr const char* kPostScriptNames[] = {
    "Times-Roman",    "Times-Italic",          "Times-Bold", "Times-BoldItalic", "Helvetica",    "Helvetica-Oblique",
    "Helvetica-Bold", "Helvetica-BoldOblique", "Courier",    "Courier-Oblique",  "Courier-Bold", "Courier-BoldOblique",
    "Symbol",
};

// Null when libwmf's own font set is installed.
const WmfFont* FallbackFont()
{
    if (access(kUrwFont, R_OK) == 0)
        return nullptr;
    for (const WmfFont& f : kFallbackFonts)
        if (access((std::string(f.dir) + "/" + f.file).c_str(), R_OK) == 0)
            return &f;
    return nullptr;
}

bool WmfToSvg(const uint8_t* data, size_t size, uint32_t largest, int cx, int cy, std::string& svg, std::string* reason)
{
    static const WmfFont* fallback = FallbackFont();
    char* dirs[2] = {nullptr, nullptr};
    wmfMapping map[std::size(kPostScriptNames) + 1];
    std::memset(map, 0, sizeof map);
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_svg_function;
    unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (fallback) {
        dirs[0] = const_cast<char*>(fallback->dir);
        for (size_t i = 0; i < std::size(kPostScriptNames); ++i) {
            map[i].name = const_cast<char*>(kPostScriptNames[i]);
            map[i].mapping = const_cast<char*>(fallback->file);
        }
        options.fontdirs = dirs;
        options.font.ps = map;
        flags |= WMF_OPT_FONTDIRS | WMF_OPT_FONTMAP;
    }
    wmfAPI* api = nullptr;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        return Fail(reason, "renderer failed");
    }
    // libwmf reads through a non-const pointer; it gets its own copy, whose
    // header states the file size and the largest record as they really are:
    // libwmf sizes its record buffer from that field alone.
    std::vector<unsigned char> bytes(data, data + size);
    WriteLe32(bytes.data() + kPlaceableSize + 6, static_cast<uint32_t>((size - kPlaceableSize) / 2));
    WriteLe32(bytes.data() + kPlaceableSize + 12, largest);
    WmfBudget budget{std::chrono::steady_clock::now() + std::chrono::seconds(5)};
    wmf_status_function(api, &budget, WmfStatus);
    bool ok = false;
    wmfD_Rect bbox;
    if (wmf_mem_open(api, bytes.data(), static_cast<long>(bytes.size())) == wmf_E_None &&
        wmf_scan(api, 0, &bbox) == wmf_E_None) {
        wmf_svg_t* dev = WMF_SVG_GetData(api);
        dev->out = wmf_stream_create(api, nullptr);
        dev->Description = const_cast<char*>("metafile");
        // libwmf's device units follow the file's own mapping mode, so the
        // frame of the placeable header cannot be given in them; the drawing's
        // own extent is mapped onto the picture, as libwmf's converters do.
        dev->bbox = bbox;
        dev->width = static_cast<unsigned int>(cx);
        dev->height = static_cast<unsigned int>(cy);
        dev->flags |= WMF_SVG_INLINE_IMAGES;
        if (dev->out) {
            const bool played = wmf_play(api, 0, &bbox) == wmf_E_None;
            char* text = nullptr;
            unsigned long length = 0;
            wmf_stream_destroy(api, dev->out, &text, &length);
            dev->out = nullptr;
            if (played && text && length > 0 && length <= kMaxSvgBytes) {
                svg.assign(text, length);
                ok = true;
            }
        }
        wmf_mem_close(api);
    }
    wmf_api_destroy(api);
    return ok ? true : Fail(reason, "cannot draw the metafile");
}

// An offset and byte count inside the header record, or both cleared: the
// converter reads the description and the pixel format wherever the header points.
void KeepInsideHeader(std::vector<char>& bytes, size_t countAt, size_t offsetAt, uint64_t unit, size_t headerSize)
{
    if (headerSize < offsetAt + 4)
        return;
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    const uint64_t count = ReadLe32(p + countAt), offset = ReadLe32(p + offsetAt);
    if (count == 0 || offset < kEmfHeaderMin || offset + count * unit > headerSize) {
        WriteLe32(p + countAt, 0);
        WriteLe32(p + offsetAt, 0);
    }
}

bool EmfToSvg(const uint8_t* data, size_t size, int cx, int cy, std::string& svg, std::string* reason)
{
    std::vector<char> bytes(data, data + size);
    const size_t headerSize = ReadLe32(data + 4);
    KeepInsideHeader(bytes, 60, 64, 2, headerSize);  // description, UTF-16
    KeepInsideHeader(bytes, 88, 92, 1, headerSize);  // pixel format descriptor
    generatorOptions options;
    std::memset(&options, 0, sizeof options);
    options.nameSpace = const_cast<char*>("svg");
    options.verbose = false;
    // EMF+ records are comments to the classic player; the EMF records draw the picture.
    options.emfplus = false;
    options.svgDelimiter = true;
    options.imgWidth = cx;
    options.imgHeight = cy;
    char* out = nullptr;
    size_t length = 0;
    const int ok = emf2svg(bytes.data(), bytes.size(), &out, &length, &options);
    const bool good = ok != 0 && out && length > 0 && length <= kMaxSvgBytes;
    if (good)
        svg.assign(out, length);
    std::free(out);
    return good ? true : Fail(reason, "cannot draw the metafile");
}

// Draws the SVG onto white at cx x cy and copies it into a 24-bit page.
bool RenderSvg(const std::string& svg, int cx, int cy, CDibImage& page, std::string* reason)
{
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    if (error)
        g_error_free(error);
    if (!handle)
        return Fail(reason, "cannot draw the metafile");
    CDibImage drawn;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cx, cy);
    bool ok = false;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && drawn.Create(cx, cy)) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        RsvgRectangle viewport{0, 0, static_cast<double>(cx), static_cast<double>(cy)};
        error = nullptr;
        // A drawing that fails part-way keeps what it drew, as the picture service does.
        rsvg_handle_render_document(handle, cr, &viewport, &error);
        if (error)
            g_error_free(error);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const uint8_t* base = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < cy; ++y) {
            const uint8_t* src = base + static_cast<size_t>(y) * stride;
            uint8_t* dst = drawn.Row(cy - 1 - y);
            for (int x = 0; x < cx; ++x) {
                uint32_t v;
                std::memcpy(&v, src + 4 * x, 4);
                dst[3 * x] = static_cast<uint8_t>(v);
                dst[3 * x + 1] = static_cast<uint8_t>(v >> 8);
                dst[3 * x + 2] = static_cast<uint8_t>(v >> 16);
            }
        }
        ok = true;
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    if (!ok)
        return Fail(reason, "out of memory");
    page = std::move(drawn);
    return true;
}

}  // namespace

int DecodeMetafileBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    if (!data || size < 4)
        return Fail(reason, "not a metafile");
    int cx = 0, cy = 0;
    size_t used = 0;
    std::string svg;
    if (ReadLe32(data) == kPlaceableKey) {
        uint32_t largest = 0;
        if (!CheckWmf(data, size, cx, cy, used, largest, reason) || !WmfToSvg(data, used, largest, cx, cy, svg, reason))
            return 0;
    } else if (ReadLe32(data) == kEmrHeader) {
        if (!CheckEmf(data, size, cx, cy, used, reason) || !EmfToSvg(data, used, cx, cy, svg, reason))
            return 0;
    } else {
        // A bare WMF without the placeable header has no size of its own: refused.
        return Fail(reason, "not a placeable metafile");
    }
    CDibImage drawn;
    if (!RenderSvg(svg, cx, cy, drawn, reason))
        return 0;
    page = std::move(drawn);
    grey = 0;
    return 1;
}

}  // namespace tintora
