#include "formats/heif.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "formats/heif_boxes.h"
#include "formats/jpeg.h"
#include "formats/reason.h"
#include "formats/sample_rows.h"
#include "image/limits.h"

namespace tintora {

namespace {

constexpr int kScreenDpi = 96;
// libheif refuses any picture or tile wider or taller than this before it
// allocates ("too large"): its own default, below the page limit's 65535,
// so a HEIF page has at most 32768 pixels a side.
constexpr int kHeifSideLimit = 32768;
// An EXIF block larger than this is not read for its orientation.
constexpr size_t kMaxExifBytes = size_t{1} << 20;

struct ContextDeleter {
    void operator()(heif_context* c) const noexcept { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const noexcept { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const noexcept { heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const noexcept { heif_decoding_options_free(o); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;

const char* Failure(const heif_error& err)
{
    if (err.code == heif_error_Memory_allocation_error && err.subcode == heif_suberror_Security_limit_exceeded)
        return kTooLargeReason;
    if (err.code == heif_error_Memory_allocation_error)
        return "out of memory";
    if (err.subcode == heif_suberror_End_of_data)
        return "truncated";
    if (err.code == heif_error_Unsupported_feature || err.code == heif_error_Unsupported_filetype)
        return "unsupported HEIF feature";
    if (err.code == heif_error_Invalid_input && err.subcode == heif_suberror_No_ftyp_box)
        return "not a HEIF";
    return "bad HEIF";
}

// The file's boxes read (nothing decoded) and its primary picture.
struct Opened {
    ContextPtr context;
    HandlePtr handle;
};

bool Open(const uint8_t* data, size_t size, Opened& opened, std::string* reason)
{
    // Decoder plugins are registered once for the process.
    static const bool initialised = heif_init(nullptr).code == heif_error_Ok;
    if (!initialised)
        return Fail(reason, "no HEIF decoder");
    if (!data || size == 0)
        return Fail(reason, "truncated");
    opened.context.reset(heif_context_alloc());
    if (!opened.context)
        return Fail(reason, "out of memory");
    heif_context_set_maximum_image_size_limit(opened.context.get(), kHeifSideLimit);
    heif_error err = heif_context_read_from_memory_without_copy(opened.context.get(), data, size, nullptr);
    if (err.code != heif_error_Ok)
        return Fail(reason, Failure(err));
    heif_image_handle* handle = nullptr;
    err = heif_context_get_primary_image_handle(opened.context.get(), &handle);
    opened.handle.reset(handle);
    if (err.code != heif_error_Ok || !handle)
        return Fail(reason, Failure(err));
    return true;
}

// The EXIF orientation the page takes: only where the file has no `irot`
// or `imir`, whose turn libheif has applied and which writers that store
// both describe a second time in the EXIF block.
int ExifOrientation(const uint8_t* data, size_t size, heif_image_handle* handle)
{
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1)
        return 0;
    if (HasTransformProperty(data, size))
        return 0;
    const size_t bytes = heif_image_handle_get_metadata_size(handle, id);
    if (bytes == 0 || bytes > kMaxExifBytes || bytes > size)
        return 0;
    std::vector<uint8_t> exif(bytes);
    if (heif_image_handle_get_metadata(handle, id, exif.data()).code != heif_error_Ok)
        return 0;
    return ReadExifOrientation(exif.data(), exif.size());
}

}  // namespace

int DecodeHeifBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    Opened opened;
    if (!Open(data, size, opened, reason))
        return 0;
    heif_image_handle* handle = opened.handle.get();
    const int w = heif_image_handle_get_width(handle), h = heif_image_handle_get_height(handle);
    if (w <= 0 || h <= 0)
        return Fail(reason, "bad size");
    if (!PageSizeAllowed(w, h))
        return Fail(reason, kTooLargeReason);

    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle);
    const bool deep = bits > 8;
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    if (!DerivationsComplete(data, size))
        return Fail(reason, "bad HEIF");
    // The HEVC decoder allocates by the sizes the parameter sets declare.
    switch (CheckCodedSizes(data, size)) {
    case CodedSizes::Allowed: break;
    case CodedSizes::TooLarge: return Fail(reason, kTooLargeReason);
    case CodedSizes::Bad: return Fail(reason, "bad HEIF");
    }
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(heif_decoding_options_alloc());
    if (!options)
        return Fail(reason, "out of memory");
    options->convert_hdr_to_8bit = 0;
    heif_image* decoded = nullptr;
    const heif_error err = heif_decode_image(handle, &decoded, heif_colorspace_RGB, chroma, options.get());
    const std::unique_ptr<heif_image, ImageDeleter> image(decoded);
    if (err.code != heif_error_Ok || !image)
        return Fail(reason, Failure(err));
    const int iw = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int ih = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* samples = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!samples || iw <= 0 || ih <= 0 || stride <= 0)
        return Fail(reason, "bad HEIF");
    // libheif does not hold the coded picture to the declared size: a file
    // whose two disagree is damaged, and its page would not be the size the
    // boxes tell (and were checked for).
    if (iw != w || ih != h)
        return Fail(reason, "bad HEIF");
    SampleLayout layout;
    layout.channels = alpha ? 4 : 3;
    layout.depth =
        deep ? std::clamp(heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved), 9, 16) : 8;
    layout.premultiplied = heif_image_handle_is_premultiplied_alpha(handle) != 0;
    if (static_cast<size_t>(stride) < static_cast<size_t>(iw) * static_cast<size_t>(layout.channels) * (deep ? 2 : 1))
        return Fail(reason, "bad HEIF");

    CDibImage out;
    if (!out.Create(iw, ih))
        return Fail(reason, "out of memory");
    PutSampleRows(samples, static_cast<size_t>(stride), iw, ih, layout, out);
    if (!ApplyExifOrientation(out, ExifOrientation(data, size, handle)))
        return Fail(reason, "out of memory");
    out.SetDpi(kScreenDpi);

    page = std::move(out);
    grey = AllPicturesMonochrome(data, size) ? 1 : 0;
    return 1;
}

int MeasureHeifBuffer(const uint8_t* data, size_t size, int& width, int& height)
{
    Opened opened;
    if (!Open(data, size, opened, nullptr))
        return 0;
    const int w = heif_image_handle_get_width(opened.handle.get());
    const int h = heif_image_handle_get_height(opened.handle.get());
    if (w <= 0 || h <= 0)
        return 0;
    const bool turned = ExifOrientation(data, size, opened.handle.get()) >= 5;
    width = turned ? h : w;
    height = turned ? w : h;
    return 1;
}

}  // namespace tintora
