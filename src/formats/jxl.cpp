/*
 * Reads and writes JPEG XL through libjxl. Decoding takes the first frame into a 24-bit bottom-up
 * BGR page. Measuring stops at the basic info. Writing packs the page into top-down RGB or grey
 * rows, and a JPEG can be recompressed into a container or rebuilt from one. Decoder, encoder and
 * thread pool are held in unique_ptrs with deleters, so every early Fail return frees them. Rows
 * reach the page through the PutPixels callback, which reads a Target filled when the decoder asks
 * for an output buffer. Resolution travels in an Exif box: ContainerDpi reads it by walking the
 * boxes itself, and ExifBoxForDpi builds one for writing.
 */
#include "formats/jxl.h"

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "formats/over_white.h"
#include "formats/reason.h"
#include "formats/safe_file.h"
#include "image/limits.h"
#include "util/byte_order.h"

namespace tintora {

namespace {

// These deleters let unique_ptr call the matching libjxl destroy function, so each return path
// releases the decoder, encoder or runner.
struct DecoderDeleter {
    void operator()(JxlDecoder* d) const noexcept { JxlDecoderDestroy(d); }
};
struct EncoderDeleter {
    void operator()(JxlEncoder* e) const noexcept { JxlEncoderDestroy(e); }
};
// The runner is an opaque void pointer, hence unique_ptr<void> with this deleter.
struct RunnerDeleter {
    void operator()(void* r) const noexcept { JxlThreadParallelRunnerDestroy(r); }
};
using DecoderPtr = std::unique_ptr<JxlDecoder, DecoderDeleter>;
using EncoderPtr = std::unique_ptr<JxlEncoder, EncoderDeleter>;
using RunnerPtr = std::unique_ptr<void, RunnerDeleter>;

// libjxl's own thread pool, as many workers as cjxl and djxl start.
RunnerPtr MakeRunner()
{
    // A failed creation gives a null RunnerPtr, which every caller tests before use.
    return RunnerPtr(JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
}

// ---- resolution in Exif ----

// The TIFF structure of an Exif block, every offset checked.
class ExifResolution {
public:
    // Keeps only a view of the bytes, so the buffer must outlive the object.
    ExifResolution(const uint8_t* tiff, size_t size) : p_(tiff), size_(size) {}

    // Dots per inch of IFD0's XResolution (ResolutionUnit 3: per centimetre),
    // 0 when there is none or it makes no sense.
    int Dpi() const
    {
        // Eight bytes hold the byte-order mark, the magic number and the offset of the first
        // directory read below.
        if (size_ < 8)
            return 0;
        // The byte-order mark decides how U16 and U32 read every later field; little_ is mutable
        // because Dpi is const yet sets it.
        if (std::memcmp(p_, "II*\0", 4) == 0)
            little_ = true;
        else if (std::memcmp(p_, "MM\0*", 4) == 0)
            little_ = false;
        else
            return 0;
        // The offset is held in 64 bits, so ifd + 2 cannot wrap before it is compared with size_.
        const uint64_t ifd = U32(4);
        if (ifd + 2 > size_)
            return 0;
        const unsigned count = U16(static_cast<size_t>(ifd));
        double x = 0;
        unsigned unit = 2;
        // Each directory entry is 12 bytes: tag, type, count, then a value or an offset. A
        // directory running past the end is cut short rather than rejected, and whatever was
        // already found is kept.
        for (unsigned i = 0; i < count; ++i) {
            const uint64_t entry = ifd + 2 + uint64_t{12} * i;
            if (entry + 12 > size_)
                break;
            const size_t e = static_cast<size_t>(entry);
            const unsigned tag = U16(e), type = U16(e + 2);
            // XResolution as a rational: the value field holds an offset to a numerator and a
            // denominator, so 300 over 1 gives x = 300.
            if (tag == 0x011A && type == 5) {
                const uint64_t at = U32(e + 8);
                if (at + 8 > size_)
                    return 0;
                const uint32_t num = U32(static_cast<size_t>(at)), den = U32(static_cast<size_t>(at) + 4);
                // A zero denominator makes the whole resolution unusable, not just this entry.
                if (den == 0)
                    return 0;
                x = static_cast<double>(num) / den;
            } else if (tag == 0x0128 && type == 3) {
                // A short ResolutionUnit sits in the first two bytes of the value field; without
                // one, unit keeps its default 2 (inches).
                unit = U16(e + 8);
            }
        }
        // Per centimetre becomes per inch: 118 per cm gives 299.72, which rounds to 300. Any unit
        // other than 2 or 3 gives 0.
        if (unit == 3)
            x *= 2.54;
        else if (unit != 2)
            return 0;
        // Values below 1 or above 65535, including an x that was never set, give 0.
        return x >= 1 && x <= 65535 ? static_cast<int>(std::lround(x)) : 0;
    }

private:
    unsigned U16(size_t at) const
    {
        // Callers have already checked that at + 2 lies within size_.
        return little_ ? unsigned{p_[at]} | unsigned{p_[at + 1]} << 8 : unsigned{p_[at]} << 8 | p_[at + 1];
    }
    uint32_t U32(size_t at) const { return little_ ? ReadLe32(p_ + at) : ReadBe32(p_ + at); }

    const uint8_t* p_;
    size_t size_;
    mutable bool little_ = true;
};

// The resolution in the Exif box of a container file; 0 without one. The
// boxes are walked here rather than through the decoder, which would reach a
// box behind the codestream only after decoding every frame.
int ContainerDpi(const uint8_t* data, size_t size)
{
    // This is the container's fixed leading box. A bare codestream does not start with it, so it
    // has no Exif resolution here.
    static constexpr uint8_t kSignature[12] = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return 0;
    size_t at = sizeof kSignature;
    // Comparing what remains, not at + 8, avoids overflow; eight bytes are enough for a box's size
    // and type.
    while (size - at >= 8) {
        uint64_t boxSize = ReadBe32(data + at);
        size_t header = 8;
        // A size of 1 means a 64-bit size follows the type, which makes the header 16 bytes.
        if (boxSize == 1) {
            if (size - at < 16)
                return 0;
            boxSize = uint64_t{ReadBe32(data + at + 8)} << 32 | ReadBe32(data + at + 12);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = size - at;  // to the end of the file
        }
        // A box smaller than its own header or reaching past the data ends the walk with 0. Each
        // accepted box moves at forward by at least 8, so a damaged box table can neither read out
        // of bounds nor loop.
        if (boxSize < header || boxSize > size - at)
            return 0;
        if (std::memcmp(data + at + 4, "Exif", 4) == 0) {
            // Four bytes give where the TIFF header starts within the rest.
            const uint8_t* body = data + at + header;
            const size_t bodySize = static_cast<size_t>(boxSize) - header;
            if (bodySize < 4)
                return 0;
            const uint32_t skip = ReadBe32(body);
            // skip is checked against what is left after the four offset bytes, so body + 4 + skip
            // stays inside the box; boxes from ExifBoxForDpi have skip 0.
            if (skip > bodySize - 4)
                return 0;
            return ExifResolution(body + 4 + skip, bodySize - 4 - skip).Dpi();
        }
        if (std::memcmp(data + at + 4, "jxlc", 4) == 0)
            return 0;  // the codestream is the last box that may come first
        at += static_cast<size_t>(boxSize);
    }
    return 0;
}

// An Exif block saying `dpi` dots per inch both ways, as the Exif box holds
// it: four zero bytes (no offset to the TIFF header), then little-endian TIFF
// with IFD0's XResolution, YResolution and ResolutionUnit.
std::vector<uint8_t> ExifBoxForDpi(int dpi)
{
    // 4 offset bytes plus 66 TIFF bytes: an 8-byte header, a 2-byte count, three 12-byte entries,
    // a 4-byte next-directory offset ending at 46, then two 8-byte rationals at 50 and 58.
    std::vector<uint8_t> box(4 + 66, 0);
    uint8_t* t = box.data() + 4;
    auto put16 = [t](size_t at, unsigned v) {
        t[at] = static_cast<uint8_t>(v);
        t[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::memcpy(t, "II*\0", 4);
    // IFD0 starts right after the 8-byte header.
    WriteLe32(t + 4, 8);
    put16(8, 3);
    const unsigned tags[3] = {0x011A, 0x011B, 0x0128};
    for (unsigned i = 0; i < 3; ++i) {
        const size_t e = 10 + 12 * size_t{i};
        put16(e, tags[i]);
        // Type 5 (rational) for the two resolutions and 3 (short) for the unit, each with a count
        // of 1.
        put16(e + 2, i < 2 ? 5 : 3);
        WriteLe32(t + e + 4, 1);
        if (i < 2)
            WriteLe32(t + e + 8, 50 + 8 * i);
        else
            put16(e + 8, 2);  // inches
    }
    WriteLe32(t + 46, 0);  // no further directory
    for (size_t r = 50; r <= 58; r += 8) {
        // Each rational is dpi over 1; 300 dpi stores 300, then 1.
        WriteLe32(t + r, static_cast<uint32_t>(dpi));
        WriteLe32(t + r + 4, 1);
    }
    return box;
}

// ---- decoding ----

// Where the decoder's rows go: the page, bottom-up B, G, R.
struct Target {
    // Stays null until the decoder asks for an output buffer; PutPixels is registered only once
    // this is set.
    CDibImage* page = nullptr;
    int channels = 3;  // per pixel as libjxl hands them out: grey or colour, then alpha
    bool alpha = false;
};

// libjxl calls this with count pixels of row y, starting at column x. Target is only read here.
void PutPixels(void* opaque, size_t x, size_t y, size_t count, const void* pixels)
{
    const Target& t = *static_cast<const Target*>(opaque);
    CDibImage& page = *t.page;
    // A span outside the page is dropped rather than written, so a size mismatch cannot write past
    // a row.
    if (y >= static_cast<size_t>(page.Height()) || x >= static_cast<size_t>(page.Width()) ||
        count > static_cast<size_t>(page.Width()) - x)
        return;
    const uint8_t* s = static_cast<const uint8_t*>(pixels);
    // The page is bottom-up, so libjxl's row y lands on page row Height - 1 - y; on a 100-row
    // page, y = 0 goes to row 99.
    uint8_t* d = page.Row(page.Height() - 1 - static_cast<int>(y)) + 3 * x;
    switch (t.channels) {
    // Grey copies its one sample into B, G and R.
    case 1:
        for (size_t i = 0; i < count; ++i, d += 3)
            d[0] = d[1] = d[2] = s[i];
        break;
    // Grey with alpha is composited over white. The decoder was asked for unpremultiplied alpha,
    // so s[0] is the plain grey value.
    case 2:
        for (size_t i = 0; i < count; ++i, s += 2, d += 3)
            d[0] = d[1] = d[2] = OverWhite(s[0], s[1]);
        break;
    case 3:
        // libjxl hands out R, G, B and the page stores B, G, R, hence the swapped bytes.
        for (size_t i = 0; i < count; ++i, s += 3, d += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
        break;
    // Four channels are RGBA; each colour is composited over white before the same swap.
    default:
        for (size_t i = 0; i < count; ++i, s += 4, d += 3) {
            d[0] = OverWhite(s[2], s[3]);
            d[1] = OverWhite(s[1], s[3]);
            d[2] = OverWhite(s[0], s[3]);
        }
        break;
    }
}

// The page's size once the orientation is applied (the decoder turns it).
void UprightSize(const JxlBasicInfo& info, int& width, int& height)
{
    // Orientations from JXL_ORIENT_TRANSPOSE up turn the image a quarter, so width and height
    // swap: a 400x300 stored image with such an orientation becomes 300 wide and 400 high.
    const bool quarter = info.orientation >= JXL_ORIENT_TRANSPOSE;
    width = static_cast<int>(quarter ? info.ysize : info.xsize);
    height = static_cast<int>(quarter ? info.xsize : info.ysize);
}

bool Signature(const uint8_t* data, size_t size)
{
    // Both a bare codestream and a container are accepted; anything else, a too-short buffer
    // included, fails.
    const JxlSignature s = JxlSignatureCheck(data, size);
    return s == JXL_SIG_CODESTREAM || s == JXL_SIG_CONTAINER;
}

// ---- encoding ----

// Runs the encoder to the end and writes what it made through a temporary file.
int FinishAndWrite(JxlEncoder* enc, const std::string& path, std::string* reason)
{
    // Output starts at 64 KiB and doubles whenever the encoder asks for more. The bytes already
    // used are counted before resize can move the buffer, and next and avail are then rebuilt from
    // that count.
    std::vector<uint8_t> out(64 * 1024);
    uint8_t* next = out.data();
    size_t avail = out.size();
    JxlEncoderStatus status;
    while ((status = JxlEncoderProcessOutput(enc, &next, &avail)) == JXL_ENC_NEED_MORE_OUTPUT) {
        const size_t used = static_cast<size_t>(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used;
        avail = out.size() - used;
    }
    if (status != JXL_ENC_SUCCESS)
        return Fail(reason, "encoding failed");
    // Trims the buffer to the bytes actually produced.
    out.resize(static_cast<size_t>(next - out.data()));
    // On a failed write, Abandon drops the partial output. Open and Commit are handed reason
    // themselves, so their failures return 0 without Fail.
    SafeFileWriter writer;
    if (!writer.Open(path, reason))
        return 0;
    if (!writer.Write(out.data(), out.size())) {
        writer.Abandon();
        return Fail(reason, "write failed");
    }
    return writer.Commit(reason) ? 1 : 0;
}

}  // namespace

// Returns 1 with page and grey set. On failure it returns through Fail and leaves page untouched,
// because the decoded image moves into page only at the end.
int DecodeJxlBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    if (!data || !Signature(data, size))
        return Fail(reason, "not a JPEG XL");
    DecoderPtr dec(JxlDecoderCreate(nullptr));
    RunnerPtr runner = MakeRunner();
    if (!dec || !runner)
        return Fail(reason, "out of memory");
    // Only basic info and the full image are subscribed, so other events do not stop the loop.
    // Alpha comes out unpremultiplied, which is what the compositing in PutPixels works on.
    if (JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(dec.get(), JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(dec.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec.get(), data, size) != JXL_DEC_SUCCESS)
        return Fail(reason, "decoder failed");
    // Closing the input marks the whole buffer as given, so a stream that still needs bytes
    // reports NEED_MORE_INPUT and is treated as truncated.
    JxlDecoderCloseInput(dec.get());

    JxlBasicInfo info{};
    CDibImage decoded;
    Target target;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec.get());
        switch (status) {
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS)
                return Fail(reason, "bad header");
            int w = 0, h = 0;
            UprightSize(info, w, h);
            if (w <= 0 || h <= 0)
                return Fail(reason, "bad size");
            // Checked before anything the size of the page exists.
            if (!PageSizeAllowed(w, h))
                return Fail(reason, kTooLargeReason);
            break;
        }
        // The page is allocated here at the turned size. Rows come through PutPixels rather than a
        // separate buffer, so only the 24-bit page is held.
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            int w = 0, h = 0;
            UprightSize(info, w, h);
            if (!decoded.Create(w, h))
                return Fail(reason, "out of memory");
            target.page = &decoded;
            target.alpha = info.alpha_bits > 0;
            // One or three colour channels, plus one for alpha: RGBA gives 4 and grey with alpha
            // gives 2, matching the cases in PutPixels.
            target.channels = (info.num_color_channels == 1 ? 1 : 3) + (target.alpha ? 1 : 0);
            // 8-bit samples in native byte order, with 0 for no row alignment.
            const JxlPixelFormat format{static_cast<uint32_t>(target.channels), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
            if (JxlDecoderSetImageOutCallback(dec.get(), &format, PutPixels, &target) != JXL_DEC_SUCCESS)
                return Fail(reason, "decoder failed");
            break;
        }
        case JXL_DEC_FULL_IMAGE: {
            // The first frame (an animation's first as shown) is the page.
            if (!target.page)
                return Fail(reason, "no image");
            // The Exif resolution is read from the raw boxes only after a full frame has been
            // decoded.
            if (const int dpi = ContainerDpi(data, size))
                decoded.SetDpi(dpi);
            // The page is moved in only here, so a failure leaves the caller's page as it was.
            page = std::move(decoded);
            grey = info.num_color_channels == 1 ? 1 : 0;
            return 1;
        }
        // The input is closed, so needing more means the data ends early; the partly decoded image
        // is discarded.
        case JXL_DEC_NEED_MORE_INPUT: return Fail(reason, "truncated");
        // Success before a full image means the stream held no frame.
        case JXL_DEC_SUCCESS: return Fail(reason, "no image");
        case JXL_DEC_ERROR: return Fail(reason, "damaged");
        // Any other status loops back to the decoder.
        default: break;
        }
    }
}

// Decodes only the basic info, with no thread pool. It sets width and height to the turned size
// and returns 1, or returns 0 and leaves them unchanged.
int MeasureJxlBuffer(const uint8_t* data, size_t size, int& width, int& height)
{
    if (!data || !Signature(data, size))
        return 0;
    DecoderPtr dec(JxlDecoderCreate(nullptr));
    if (!dec || JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec.get(), data, size) != JXL_DEC_SUCCESS)
        return 0;
    JxlDecoderCloseInput(dec.get());
    JxlBasicInfo info{};
    if (JxlDecoderProcessInput(dec.get()) != JXL_DEC_BASIC_INFO ||
        JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS)
        return 0;
    int w = 0, h = 0;
    UprightSize(info, w, h);
    if (w <= 0 || h <= 0)
        return 0;
    width = w;
    height = h;
    return 1;
}

double JxlDistanceFromQuality(int quality)
{
    // Quality below 1 counts as 1. From 30 to 99 the distance falls linearly, from 0.1 + 70 × 0.09
    // = 6.4 down to 0.19.
    const double q = quality < 1 ? 1 : quality;
    if (q >= 100)
        return 0;
    if (q >= 30)
        return 0.1 + (100 - q) * 0.09;
    // Below 30 a quadratic takes over that also gives 6.4 at quality 30 and rises to about 23.87
    // at quality 1.
    return 53.0 / 3000.0 * q * q - 23.0 / 20.0 * q + 25.0;
}

// A quality of 100 or more means lossless, and a dpi above 0 adds an Exif box. The page must be
// 24-bit and non-empty.
int WriteJxlFile(const std::string& path, const CDibImage& page, int grey, int quality, int dpi, std::string* reason)
{
    if (!page.Is24() || page.Width() <= 0 || page.Height() <= 0)
        return Fail(reason, "empty page");
    const bool lossless = quality >= 100;
    const size_t w = static_cast<size_t>(page.Width()), h = static_cast<size_t>(page.Height());
    const size_t channels = grey == 1 ? 1 : 3;
    // libjxl takes rows top first, R, G, B (grey: the green byte, which
    // a grey page has equal to the others).
    std::vector<uint8_t> pixels;
    // w × h × channels can be large, so an allocation failure is reported instead of thrown.
    try {
        pixels.resize(w * h * channels);
    } catch (const std::bad_alloc&) {
        return Fail(reason, "out of memory");
    }
    for (size_t y = 0; y < h; ++y) {
        // Row h - 1 - y of the bottom-up page is image row y.
        const uint8_t* s = page.Row(static_cast<int>(h - 1 - y));
        uint8_t* d = pixels.data() + y * w * channels;
        if (channels == 1) {
            for (size_t x = 0; x < w; ++x)
                d[x] = s[3 * x + 1];
        } else {
            for (size_t x = 0; x < w; ++x, s += 3, d += 3) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        }
    }

    EncoderPtr enc(JxlEncoderCreate(nullptr));
    RunnerPtr runner = MakeRunner();
    if (!enc || !runner)
        return Fail(reason, "out of memory");
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<uint32_t>(w);
    info.ysize = static_cast<uint32_t>(h);
    info.bits_per_sample = 8;
    info.num_color_channels = static_cast<uint32_t>(channels);
    // Lossless keeps the samples as they are; lossy works in XYB.
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    JxlColorEncoding colour;
    // Grey pages are tagged as grey sRGB, colour pages as sRGB.
    JxlColorEncodingSetToSRGB(&colour, channels == 1 ? JXL_TRUE : JXL_FALSE);
    const std::vector<uint8_t> exif = dpi > 0 ? ExifBoxForDpi(dpi) : std::vector<uint8_t>();
    // Box support is requested only when an Exif box will be added, so pages without a resolution
    // skip it.
    if (JxlEncoderSetParallelRunner(enc.get(), JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS ||
        (!exif.empty() && JxlEncoderUseBoxes(enc.get()) != JXL_ENC_SUCCESS) ||
        JxlEncoderSetBasicInfo(enc.get(), &info) != JXL_ENC_SUCCESS ||
        JxlEncoderSetColorEncoding(enc.get(), &colour) != JXL_ENC_SUCCESS)
        return Fail(reason, "encoder refused the page");
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
    if (!settings ||
        JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, kJxlEffort) != JXL_ENC_SUCCESS ||
        (lossless ? JxlEncoderSetFrameLossless(settings, JXL_TRUE)
                  : JxlEncoderSetFrameDistance(settings, static_cast<float>(JxlDistanceFromQuality(quality)))) !=
            JXL_ENC_SUCCESS)
        return Fail(reason, "encoder refused the settings");
    // The Exif box goes in before the image frame, and boxes are closed right after; JXL_FALSE
    // stores the box uncompressed.
    if (!exif.empty()) {
        if (JxlEncoderAddBox(enc.get(), "Exif", exif.data(), exif.size(), JXL_FALSE) != JXL_ENC_SUCCESS)
            return Fail(reason, "encoder refused the resolution");
        JxlEncoderCloseBoxes(enc.get());
    }
    const JxlPixelFormat format{static_cast<uint32_t>(channels), JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    if (JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS)
        return Fail(reason, "encoder refused the page");
    JxlEncoderCloseInput(enc.get());
    // Frees the pixel copy before the output buffer starts growing in FinishAndWrite.
    pixels = std::vector<uint8_t>();
    return FinishAndWrite(enc.get(), path, reason);
}

// Stores the JPEG's own data plus reconstruction metadata in a container, so
// ReconstructJpegFromJxl can rebuild the JPEG file. A JPEG the encoder will not take fails with a
// reason.
int RecompressJpegToJxlFile(const std::string& path, const uint8_t* jpeg, size_t size, std::string* reason)
{
    if (!jpeg || size == 0)
        return Fail(reason, "empty");
    EncoderPtr enc(JxlEncoderCreate(nullptr));
    RunnerPtr runner = MakeRunner();
    if (!enc || !runner)
        return Fail(reason, "out of memory");
    if (JxlEncoderSetParallelRunner(enc.get(), JxlThreadParallelRunner, runner.get()) != JXL_ENC_SUCCESS ||
        JxlEncoderUseContainer(enc.get(), JXL_TRUE) != JXL_ENC_SUCCESS ||
        JxlEncoderStoreJPEGMetadata(enc.get(), JXL_TRUE) != JXL_ENC_SUCCESS)
        return Fail(reason, "encoder failed");
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
    if (!settings ||
        JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, kJxlEffort) != JXL_ENC_SUCCESS)
        return Fail(reason, "encoder failed");
    if (JxlEncoderAddJPEGFrame(settings, jpeg, size) != JXL_ENC_SUCCESS)
        return Fail(reason, "JPEG not recompressible");
    JxlEncoderCloseInput(enc.get());
    return FinishAndWrite(enc.get(), path, reason);
}

// Returns 1 with jpeg holding the rebuilt file only when the input carries reconstruction data;
// otherwise it returns 0 and leaves jpeg unchanged.
int ReconstructJpegFromJxl(const uint8_t* data, size_t size, std::vector<uint8_t>& jpeg)
{
    if (!data || !Signature(data, size))
        return 0;
    DecoderPtr dec(JxlDecoderCreate(nullptr));
    if (!dec ||
        JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_JPEG_RECONSTRUCTION | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(dec.get(), data, size) != JXL_DEC_SUCCESS)
        return 0;
    JxlDecoderCloseInput(dec.get());
    std::vector<uint8_t> out;
    bool reconstructing = false;
    for (;;) {
        switch (JxlDecoderProcessInput(dec.get())) {
        case JXL_DEC_JPEG_RECONSTRUCTION:
            reconstructing = true;
            // Starts at twice the input size or 64 KiB, whichever is larger: a 10 KiB file starts
            // with 64 KiB, a 100 KiB file with 200 KiB.
            out.resize(std::max<size_t>(size * 2, 64 * 1024));
            if (JxlDecoderSetJPEGBuffer(dec.get(), out.data(), out.size()) != JXL_DEC_SUCCESS)
                return 0;
            break;
        case JXL_DEC_JPEG_NEED_MORE_OUTPUT: {
            // The release returns the unwritten bytes, so used is what was written; the buffer
            // doubles and the decoder resumes right after the used part.
            const size_t used = out.size() - JxlDecoderReleaseJPEGBuffer(dec.get());
            out.resize(out.size() * 2);
            if (JxlDecoderSetJPEGBuffer(dec.get(), out.data() + used, out.size() - used) != JXL_DEC_SUCCESS)
                return 0;
            break;
        }
        // A full image after reconstruction began means the JPEG is complete, and the unwritten
        // tail is trimmed away.
        case JXL_DEC_FULL_IMAGE: {
            if (!reconstructing)
                return 0;
            out.resize(out.size() - JxlDecoderReleaseJPEGBuffer(dec.get()));
            jpeg = std::move(out);
            return 1;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: return 0;  // pixels, not a JPEG: no reconstruction data
        default: return 0;
        }
    }
}

}  // namespace tintora
