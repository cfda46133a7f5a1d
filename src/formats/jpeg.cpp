#include "formats/jpeg.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <sys/mman.h>

#include "formats/reason.h"
#include "formats/safe_file.h"
#include "image/limits.h"
#include "util/byte_order.h"

// The whole-image coefficient buffers of multi-scan decoding and of
// progressive, optimised encoding are managed here rather than by libjpeg
// (see CoefficientArena); libjpeg only declares this type.
struct jvirt_barray_control {
    JBLOCKARRAY rows;
    JDIMENSION numRows;
    JDIMENSION blocksPerRow;
    JDIMENSION maxAccess;
    boolean preZero;
    jvirt_barray_control* next;
};

namespace tintora {

namespace {

// ---------------------------------------------------------------------------
// Marker and EXIF scan

constexpr int kMaxStoredSegments = 20;
constexpr int kMaxPaddingBytes = 6;

// The TIFF structure inside an EXIF APP1 segment. Every offset is checked
// against the segment in 64-bit arithmetic, each directory is read at most
// once and the number of directories is capped, so hostile links can neither
// reach outside the segment nor loop.
class ExifParser {
public:
    ExifParser(const uint8_t* tiff, size_t length, int& orientation)
        : base_(tiff), length_(length), orientation_(orientation)
    {
    }

    void Parse()
    {
        if (length_ < 8)
            return;
        if (base_[0] == 'I' && base_[1] == 'I')
            little_ = true;
        else if (base_[0] == 'M' && base_[1] == 'M')
            little_ = false;
        else
            return;  // invalid byte order mark
        if (U16(base_ + 2) != 42)
            return;
        const uint32_t first = U32(base_ + 4);
        Directory(8, 0);
        if (!stopped_ && first > 8)
            Directory(first, 0);
    }

private:
    static constexpr int kMaxDepth = 4;
    static constexpr int kMaxDirectories = 32;
    static constexpr uint16_t kTagOrientation = 0x0112;
    static constexpr uint16_t kTagExifIfd = 0x8769;
    static constexpr uint16_t kTagInteropIfd = 0xA005;

    uint16_t U16(const uint8_t* p) const { return little_ ? ReadLe16(p) : ReadBe16(p); }
    uint32_t U32(const uint8_t* p) const { return little_ ? ReadLe32(p) : ReadBe32(p); }
    uint64_t U64(const uint8_t* p) const { return little_ ? ReadLe64(p) : ReadBe64(p); }

    static int BytesPerFormat(uint16_t format)
    {
        static constexpr int kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        return format >= 1 && format <= 12 ? kSizes[format] : 0;
    }

    // The value of a numeric field as an integer (rationals divided out, floats truncated).
    int64_t Number(const uint8_t* p, uint16_t format) const
    {
        switch (format) {
        case 1:
        case 7: return p[0];
        case 6: return static_cast<int8_t>(p[0]);
        case 3: return U16(p);
        case 8: return static_cast<int16_t>(U16(p));
        case 4: return U32(p);
        case 9: return static_cast<int32_t>(U32(p));
        case 5: {
            const uint32_t den = U32(p + 4);
            return den ? U32(p) / den : 0;
        }
        case 10: {
            const int32_t num = static_cast<int32_t>(U32(p)), den = static_cast<int32_t>(U32(p + 4));
            return den && !(num == INT32_MIN && den == -1) ? num / den : 0;
        }
        case 11: {
            const uint32_t bits = U32(p);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f > -1e9f && f < 1e9f ? static_cast<int64_t>(f) : 0;
        }
        case 12: {
            const uint64_t bits = U64(p);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d > -1e9 && d < 1e9 ? static_cast<int64_t>(d) : 0;
        }
        default: return 0;
        }
    }

    void Directory(uint64_t offset, int depth)
    {
        if (stopped_ || depth > kMaxDepth || visitedCount_ >= kMaxDirectories)
            return;
        for (int i = 0; i < visitedCount_; ++i)
            if (visited_[i] == offset)
                return;
        visited_[visitedCount_++] = offset;

        if (offset + 2 > length_)
            return Stop();
        const uint16_t count = U16(base_ + offset);
        const uint64_t entriesEnd = offset + 2 + uint64_t{12} * count;
        if (entriesEnd > length_)
            return Stop();

        for (uint16_t i = 0; i < count && !stopped_; ++i) {
            const uint8_t* entry = base_ + offset + 2 + size_t{12} * i;
            const uint16_t tag = U16(entry);
            const uint16_t format = U16(entry + 2);
            const uint32_t components = U32(entry + 4);
            const int unit = BytesPerFormat(format);
            if (unit == 0)
                return Stop();
            const uint64_t byteCount = uint64_t{components} * static_cast<uint64_t>(unit);
            const uint8_t* value = entry + 8;
            if (byteCount > 4) {
                const uint64_t at = U32(entry + 8);
                if (at + byteCount > length_)
                    return Stop();
                value = base_ + at;
            }
            if (tag == kTagOrientation) {
                // An empty field has no value to read (an 8-byte format would reach past the entry).
                if (orientation_ == 0 && components > 0) {
                    const int64_t v = Number(value, format);
                    orientation_ = v >= 1 && v <= 8 ? static_cast<int>(v) : 0;
                }
            } else if (tag == kTagExifIfd || tag == kTagInteropIfd) {
                // The four bytes at `value` are inside the segment whatever the count.
                const uint64_t sub = U32(value);
                if (sub >= length_)
                    return Stop();
                Directory(sub, depth + 1);
            }
        }
        if (stopped_ || entriesEnd + 4 > length_)
            return;
        const uint64_t next = U32(base_ + entriesEnd);
        if (next == 0)
            return;
        if (next >= length_)
            return Stop();
        Directory(next, depth + 1);
    }

    void Stop() { stopped_ = true; }

    const uint8_t* base_;
    uint64_t length_;
    int& orientation_;
    bool little_ = true;
    bool stopped_ = false;
    uint64_t visited_[kMaxDirectories] = {};
    int visitedCount_ = 0;
};

void ParseAdobe(const uint8_t* d, size_t n, JpegHeaderInfo& info)
{
    if (n < 12 || std::memcmp(d, "Adobe", 5) != 0)
        return;
    const uint16_t flags0 = ReadBe16(d + 7);
    const uint16_t flags1 = ReadBe16(d + 9);
    const uint8_t transform = d[11];
    if (flags0 == 0x4000 || (flags0 == 0 && transform == 2) || (transform == 0 && info.jfifSeen) ||
        (flags0 == 0 && flags1 == 0 && transform == 0))
        info.invertedCmyk = true;
}

}  // namespace

JpegHeaderInfo ScanJpegHeader(const uint8_t* data, size_t size)
{
    JpegHeaderInfo info;
    if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return info;
    size_t pos = 2;
    int stored = 0;
    bool commentSeen = false;
    while (stored < kMaxStoredSegments) {
        int padding = 0;
        uint8_t marker = 0;
        for (;;) {
            if (pos >= size)
                return info;
            marker = data[pos++];
            if (marker != 0xFF)
                break;
            if (++padding > kMaxPaddingBytes)
                return info;
        }
        if (size - pos < 2)
            return info;
        const size_t length = ReadBe16(data + pos);
        if (length < 2 || length > size - pos)
            return info;
        const uint8_t* body = data + pos + 2;
        const size_t bodySize = length - 2;
        pos += length;

        if (marker == 0xDA || marker == 0xD9)
            return info;  // first scan reached, or an image without one
        bool keep = true;
        if (marker == 0xE0) {
            info.jfifSeen = true;
            keep = false;
        } else if (marker == 0xE1) {
            keep = bodySize >= 4 && std::memcmp(body, "Exif", 4) == 0;
            if (keep && bodySize >= 6 && body[4] == 0 && body[5] == 0)
                ExifParser(body + 6, bodySize - 6, info.orientation).Parse();
        } else if (marker == 0xE2) {
            info.invertedCmyk = true;
        } else if (marker == 0xEE) {
            ParseAdobe(body, bodySize, info);
        } else if (marker == 0xFE) {
            keep = !commentSeen;
            commentSeen = true;
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC &&
                   bodySize >= 5 && info.width == 0) {
            // A frame header: precision, then the height and the width.
            info.height = ReadBe16(body + 1);
            info.width = ReadBe16(body + 3);
        }
        // Frame headers and every other segment are kept; only their count matters here.
        if (keep)
            ++stored;
    }
    return info;
}

int ReadExifOrientation(const uint8_t* exif, size_t size)
{
    // The TIFF structure starts at its byte-order mark; what comes before it
    // ("Exif\0\0", a HEIF item's offset field) is skipped. Only the first
    // bytes are searched, so a block of noise costs nothing.
    constexpr size_t kMaxLead = 64;
    if (!exif)
        return 0;
    for (size_t at = 0; at + 8 <= size && at <= kMaxLead; ++at) {
        const uint8_t* p = exif + at;
        if ((p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
            (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42)) {
            int orientation = 0;
            ExifParser(p, size - at, orientation).Parse();
            return orientation;
        }
    }
    return 0;
}

bool ApplyExifOrientation(CDibImage& page, int orientation)
{
    switch (orientation) {
    case 2: return page.MirrorHorizontal();
    case 3: return page.MirrorHorizontal() && page.FlipVertical();
    case 4: return page.FlipVertical();
    case 5: return page.Rotate(0) && page.FlipVertical();
    case 6: return page.Rotate(1);
    case 7: return page.Rotate(0) && page.MirrorHorizontal();
    case 8: return page.Rotate(0);
    default: return true;
    }
}

int MeasureJpegBuffer(const uint8_t* data, size_t size, int& width, int& height)
{
    const JpegHeaderInfo info = ScanJpegHeader(data, size);
    if (info.width <= 0 || info.height <= 0)
        return 0;
    // Orientations 5 to 8 turn the page by a quarter.
    const bool turned = info.orientation >= 5;
    width = turned ? info.height : info.width;
    height = turned ? info.width : info.height;
    return 1;
}

// ---------------------------------------------------------------------------
// libjpeg plumbing

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void SilentOutput(j_common_ptr) {}

void InstallErrorManager(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = SilentOutput;
}

// A progressive stream can hold any number of scans, each a pass over the
// whole coefficient buffer; a few hundred bytes of empty scans would keep a
// large page busy for minutes. Real encoders use at most a few dozen.
constexpr int kMaxScans = 1000;

// Everything the codec may allocate for a page it was allowed to make: the
// whole-image coefficient buffer of a multi-scan stream (two bytes a sample
// for each component, plus block padding) and generous room for row buffers.
long MemoryBudget(int64_t width, int64_t height, int components)
{
    const int64_t coefficients = int64_t{2} * components * (width + 64) * (height + 64);
    const int64_t rows = int64_t{64} * components * (width + 64) * 4;
    return static_cast<long>(coefficients + rows + (int64_t{64} << 20));
}

// A fresh buffer is faulted in 4 KiB at a time on first write; for a
// scanned page that costs more than decoding its rows. Large pages make that
// a few dozen faults. Only a hint: nothing changes where the system does not
// offer them.
void AdviseHugePages(void* block, size_t size)
{
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    if (size < 2 * kHuge)
        return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// libjpeg's own coefficient buffers come from malloc and are zeroed block row
// by block row on first use, a page fault every 4 KiB. Mapping them fresh
// instead gives memory the kernel has already zeroed, in large pages where
// it can; together with the budget check this replaces libjpeg's memory
// limit for these buffers. All arrays of an image share one mapping, which a
// batch worker keeps for its next image (see KeepMapping). One arena serves
// one image.
class CoefficientArena {
public:
    CoefficientArena() = default;
    CoefficientArena(const CoefficientArena&) = delete;
    CoefficientArena& operator=(const CoefficientArena&) = delete;
    ~CoefficientArena()
    {
        if (mapping_ && !KeepMapping(mapping_, length_))
            ::munmap(mapping_, length_);
    }

    // `cinfo->client_data` must point to the CodecState holding this arena.
    void Install(j_common_ptr cinfo)
    {
        originalRealize_ = cinfo->mem->realize_virt_arrays;
        cinfo->mem->request_virt_barray = Request;
        cinfo->mem->realize_virt_arrays = Realize;
        cinfo->mem->access_virt_barray = Access;
    }

    void SetBudget(uint64_t bytes) { budget_ = bytes; }

private:
    static constexpr uint64_t kAlign = 64;

    static CoefficientArena& Of(j_common_ptr cinfo);

    static uint64_t BytesOf(const jvirt_barray_control* a)
    {
        const uint64_t bytes = uint64_t{a->numRows} * a->blocksPerRow * sizeof(JBLOCK);
        return (bytes + kAlign - 1) & ~(kAlign - 1);
    }

    static jvirt_barray_ptr Request(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                    JDIMENSION numRows, JDIMENSION maxAccess)
    {
        if (pool != JPOOL_IMAGE)
            ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
        auto* array =
            static_cast<jvirt_barray_control*>(cinfo->mem->alloc_small(cinfo, pool, sizeof(jvirt_barray_control)));
        CoefficientArena& arena = Of(cinfo);
        *array = {nullptr, numRows, blocksPerRow, maxAccess, preZero, arena.pending_};
        arena.pending_ = array;
        return array;
    }

    static void Realize(j_common_ptr cinfo)
    {
        CoefficientArena& arena = Of(cinfo);
        arena.originalRealize_(cinfo);  // sample arrays, if any
        // libjpeg realizes once per image; the arrays are all known by then.
        uint64_t total = 0;
        for (jvirt_barray_control* a = arena.pending_; a; a = a->next) {
            if (a->rows)
                continue;
            // Each array is at most a whole image of blocks; the sum cannot
            // wrap before the budget refuses it.
            total += BytesOf(a);
            if (total > arena.budget_ || total > SIZE_MAX / 2)
                ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
        }
        if (arena.mapping_ || !arena.pending_)
            return;
        total = std::max(total, kAlign);  // arrays of no rows still get rows
        size_t length = 0;
        auto* base = static_cast<uint8_t*>(TakeKeptMapping(static_cast<size_t>(total), length));
        const bool reused = base != nullptr;
        if (!reused) {
            length = static_cast<size_t>(total);
            void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 11);
            base = static_cast<uint8_t*>(p);
            AdviseHugePages(p, length);
        }
        arena.mapping_ = base;
        arena.length_ = length;
        for (jvirt_barray_control* a = arena.pending_; a; a = a->next) {
            if (a->rows)
                continue;
            const uint64_t bytes = BytesOf(a);
            // A kept mapping holds the last image's coefficients.
            if (reused && a->preZero)
                std::memset(base, 0, static_cast<size_t>(bytes));
            a->rows = static_cast<JBLOCKARRAY>(
                cinfo->mem->alloc_large(cinfo, JPOOL_IMAGE, sizeof(JBLOCKROW) * std::max<JDIMENSION>(a->numRows, 1)));
            auto* row = reinterpret_cast<JBLOCKROW>(base);
            for (JDIMENSION r = 0; r < a->numRows; ++r, row += a->blocksPerRow)
                a->rows[r] = row;
            base += bytes;
        }
    }

    static JBLOCKARRAY Access(j_common_ptr cinfo, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count, boolean)
    {
        if (!array->rows || uint64_t{start} + count > array->numRows || count > array->maxAccess)
            ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
        return array->rows + start;
    }

    void (*originalRealize_)(j_common_ptr) = nullptr;
    jvirt_barray_control* pending_ = nullptr;
    void* mapping_ = nullptr;
    size_t length_ = 0;
    uint64_t budget_ = 0;
};

// Where a stream that breaks off stopped delivering pixels. libjpeg goes on
// to the last row regardless, filling blocks without data with mid-grey; the
// rows from the block row where the data ran out are made white instead.
struct TruncationWatch {
    void (*defaultEmit)(j_common_ptr, int) = nullptr;
    boolean (*innerFill)(j_decompress_ptr) = nullptr;
    bool exhausted = false;     // the source has no bytes left
    int64_t firstLostRow = -1;  // first stream row without data, -1 when complete
};

// What the codec callbacks reach through `client_data`.
struct CodecState {
    CoefficientArena arena;
    TruncationWatch watch;
};

CoefficientArena& CoefficientArena::Of(j_common_ptr cinfo)
{
    return static_cast<CodecState*>(cinfo->client_data)->arena;
}

class Decompressor {
public:
    Decompressor()
    {
        InstallErrorManager(err_);
        state_.watch.defaultEmit = err_.pub.emit_message;
        err_.pub.emit_message = EmitMessage;
        cinfo_.err = &err_.pub;
        jpeg_create_decompress(&cinfo_);
        cinfo_.client_data = &state_;
        state_.arena.Install(reinterpret_cast<j_common_ptr>(&cinfo_));
        progress_.progress_monitor = LimitScans;
        cinfo_.progress = &progress_;
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo_); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    bool ReadHeader(const uint8_t* data, size_t size)
    {
        if (setjmp(err_.jump))
            return false;
        jpeg_mem_src(&cinfo_, data, static_cast<unsigned long>(size));
        state_.watch.innerFill = cinfo_.src->fill_input_buffer;
        cinfo_.src->fill_input_buffer = FillInput;
        jpeg_read_header(&cinfo_, TRUE);
        return true;
    }

    jpeg_decompress_struct& Info() { return cinfo_; }

    // The stream needed more bytes than the file holds.
    bool RanOut() const { return state_.watch.exhausted; }

    // Stream rows from the top that hold decoded pixels: those delivered
    // before the codec stopped, and before the data ran out.
    int64_t GoodRows() const
    {
        int64_t good = delivered_ >= 0 ? delivered_ : int64_t{cinfo_.output_scanline};
        if (state_.watch.firstLostRow >= 0)
            good = std::min(good, state_.watch.firstLostRow / scale_);
        return std::min<int64_t>(good, outputHeight_ > 0 ? outputHeight_ : int64_t{cinfo_.image_height});
    }

    // Decode at 1/`denominator` of the stream's size (1, 2, 4 or 8): the
    // codec scales in its inverse DCT, so a small page costs a fraction of a
    // whole one. The page is then `width` x `height`; a codec that makes
    // another size delivers no rows.
    void SetScale(int denominator, int64_t width, int64_t height)
    {
        scale_ = denominator;
        outputWidth_ = width;
        outputHeight_ = height;
    }
    // The codec started and makes rows of another size than SetScale's.
    bool SizeDisagrees() const { return started_ && !sizeAgrees_; }

    // Decodes rows top first into `rows` (one pointer per output row); stops
    // quietly at the first codec error. Rows from GoodRows() on may hold
    // anything.
    void DecodeRows(JSAMPROW* rows)
    {
        if (setjmp(err_.jump))
            return;
        Start(JCS_EXT_BGR);
        while (cinfo_.output_scanline < cinfo_.output_height && !StopEarly()) {
            const JDIMENSION done = cinfo_.output_scanline;
            if (jpeg_read_scanlines(&cinfo_, rows + done, cinfo_.output_height - done) == 0)
                break;
        }
    }

    // Four-component streams: decodes in bands of `band` rows into `buffer`
    // (width x 4 bytes a row) and hands each finished band to `sink`.
    template <typename Sink>
    void DecodeBands(uint8_t* buffer, int band, Sink&& sink)
    {
        if (setjmp(err_.jump))
            return;
        delivered_ = 0;
        Start(JCS_CMYK);
        const size_t stride = size_t{4} * cinfo_.output_width;
        JSAMPROW rows[64];
        band = std::min(band, 64);
        for (int i = 0; i < band; ++i)
            rows[i] = buffer + stride * static_cast<size_t>(i);
        while (cinfo_.output_scanline < cinfo_.output_height && !StopEarly()) {
            const JDIMENSION first = cinfo_.output_scanline;
            const JDIMENSION want = std::min<JDIMENSION>(static_cast<JDIMENSION>(band), cinfo_.output_height - first);
            JDIMENSION got = 0;
            while (got < want) {
                const JDIMENSION n = jpeg_read_scanlines(&cinfo_, rows + got, want - got);
                if (n == 0)
                    break;
                got += n;
            }
            sink(static_cast<int>(first), static_cast<int>(got));
            delivered_ = int64_t{first} + got;
            if (got < want)
                break;
        }
    }

private:
    void Start(J_COLOR_SPACE out)
    {
        cinfo_.out_color_space = out;
        cinfo_.scale_num = 1;
        cinfo_.scale_denom = static_cast<unsigned>(scale_);
        const long budget = MemoryBudget(cinfo_.image_width, cinfo_.image_height, cinfo_.num_components);
        cinfo_.mem->max_memory_to_use = budget;
        state_.arena.SetBudget(static_cast<uint64_t>(budget));
        jpeg_start_decompress(&cinfo_);
        sizeAgrees_ = outputWidth_ == 0 ||
                      (int64_t{cinfo_.output_width} == outputWidth_ && int64_t{cinfo_.output_height} == outputHeight_);
        started_ = true;
    }

    // Rows from where the first scan's data ran out are made white anyway, so
    // nothing from there on is worth decoding. A single-scan stream finds that
    // out while rows are read; a multi-scan one has read all of its input
    // before the first row.
    bool StopEarly() const
    {
        return !sizeAgrees_ || (state_.watch.firstLostRow >= 0 &&
                                int64_t{cinfo_.output_scanline} * scale_ >= state_.watch.firstLostRow);
    }

    static TruncationWatch& Watch(j_common_ptr cinfo) { return static_cast<CodecState*>(cinfo->client_data)->watch; }

    static boolean FillInput(j_decompress_ptr cinfo)
    {
        TruncationWatch& w = Watch(reinterpret_cast<j_common_ptr>(cinfo));
        w.exhausted = true;
        return w.innerFill(cinfo);
    }

    static void EmitMessage(j_common_ptr cinfo, int level)
    {
        TruncationWatch& w = Watch(cinfo);
        // Entropy data that runs into the end of the bytes, or into the end
        // of the image marker: the stream broke off in this block row. Only
        // the first scan's break loses pixels; a later scan merely leaves the
        // page less sharp.
        if (level == -1 && cinfo->err->msg_code == JWRN_HIT_MARKER && w.firstLostRow < 0 && cinfo->is_decompressor &&
            (w.exhausted || reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker == JPEG_EOI)) {
            auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
            if (d->input_scan_number <= 1)
                w.firstLostRow = int64_t{d->input_iMCU_row} * d->max_v_samp_factor * DCTSIZE;
        }
        w.defaultEmit(cinfo, level);
    }

    static void LimitScans(j_common_ptr cinfo)
    {
        if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
            ErrorExit(cinfo);
    }

    ErrorManager err_;
    CodecState state_;
    int64_t delivered_ = -1;  // rows handed to the band sink; -1: rows go straight to the page
    int scale_ = 1;
    int64_t outputWidth_ = 0, outputHeight_ = 0;  // the page's size
    bool sizeAgrees_ = false;                     // the codec makes rows of that size
    bool started_ = false;
    jpeg_decompress_struct cinfo_;
    jpeg_progress_mgr progress_{};
};

inline uint8_t Clamp255(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

void CmykRowToBgr(const uint8_t* s, uint8_t* d, int width, bool inverted)
{
    if (inverted) {
        for (int x = 0; x < width; ++x, s += 4, d += 3) {
            const int k = s[3];
            d[0] = static_cast<uint8_t>((s[2] * k + 1) >> 8);
            d[1] = static_cast<uint8_t>((s[1] * k + 1) >> 8);
            d[2] = static_cast<uint8_t>((s[0] * k + 1) >> 8);
        }
    } else {
        for (int x = 0; x < width; ++x, s += 4, d += 3) {
            const int k = s[3];
            d[0] = Clamp255(((s[2] * k + 1) >> 8) - k - s[2] + 255);
            d[1] = Clamp255(((s[1] * k + 1) >> 8) - k - s[1] + 255);
            d[2] = Clamp255(((s[0] * k + 1) >> 8) - k - s[0] + 255);
        }
    }
}

}  // namespace

namespace {

// The decoder of both: `minSide` 0 decodes the whole page, above 0 the
// smallest DCT scale whose longer side keeps at least `minSide` pixels.
int DecodeJpeg(const uint8_t* data, size_t size, int minSide, CDibImage& page, int& grey, std::string* reason,
               int* storedWidth = nullptr, int* storedHeight = nullptr)
{
    if (!data || size < 10)
        return Fail(reason, "truncated");
    const JpegHeaderInfo header = ScanJpegHeader(data, size);

    Decompressor codec;
    if (!codec.ReadHeader(data, size))
        return Fail(reason, "not a JPEG");
    jpeg_decompress_struct& info = codec.Info();
    const int components = info.num_components;
    if (components != 1 && components != 3 && components != 4)
        return Fail(reason, "unsupported components");
    int64_t width = info.image_width, height = info.image_height;
    // The limit holds for the page as stored, whatever size it is read at.
    if (!PageSizeAllowed(width, height))
        return Fail(reason, kTooLargeReason);
    const bool turned = header.orientation >= 5 && header.orientation <= 8;
    const int64_t storedW = turned ? height : width, storedH = turned ? width : height;
    int scale = 1;
    if (minSide > 0)
        for (const int d : {8, 4, 2})
            if ((std::max(width, height) + d - 1) / d >= minSide) {
                scale = d;
                break;
            }
    // libjpeg rounds a scaled side up.
    width = (width + scale - 1) / scale;
    height = (height + scale - 1) / scale;
    codec.SetScale(scale, width, height);

    // Every row is written below: decoded, or white where the stream stopped.
    CDibImage out;
    if (!out.CreateForFill(static_cast<int>(width), static_cast<int>(height)))
        return Fail(reason, "out of memory");
    const int w = out.Width(), h = out.Height();
    AdviseHugePages(out.Block(), out.BlockSize());

    if (components == 4) {
        const bool inverted = header.invertedCmyk;
        constexpr int kBand = 16;
        std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[size_t{4} * w * kBand]);
        if (!band)
            return Fail(reason, "out of memory");
        codec.DecodeBands(band.get(), kBand, [&](int first, int count) {
            for (int i = 0; i < count; ++i)
                CmykRowToBgr(band.get() + size_t{4} * w * i, out.Row(h - 1 - (first + i)), w, inverted);
        });
    } else {
        std::unique_ptr<JSAMPROW[]> rows(new (std::nothrow) JSAMPROW[static_cast<size_t>(h)]);
        if (!rows)
            return Fail(reason, "out of memory");
        for (int y = 0; y < h; ++y)
            rows[static_cast<size_t>(y)] = out.Row(h - 1 - y);
        codec.DecodeRows(rows.get());
    }
    if (codec.SizeDisagrees())
        return Fail(reason, "unsupported scale");
    // Whatever the stream did not deliver is white.
    const int64_t good = codec.GoodRows();
    for (int64_t y = good; y < h; ++y)
        std::memset(out.Row(h - 1 - static_cast<int>(y)), 0xFF, size_t{3} * w);

    if (!ApplyExifOrientation(out, header.orientation))
        return Fail(reason, "out of memory");
    page = std::move(out);
    grey = components == 1 ? 1 : 0;
    if (storedWidth)
        *storedWidth = static_cast<int>(storedW);
    if (storedHeight)
        *storedHeight = static_cast<int>(storedH);
    // Rows made white, or data that ran out before the end (a later scan of
    // a progressive file lost): the page is not what the file should hold.
    if (good < h || codec.RanOut())
        return Incomplete(reason);
    return 1;
}

}  // namespace

int DecodeJpegBuffer(const uint8_t* data, size_t size, CDibImage& page, int& grey, std::string* reason)
{
    return DecodeJpeg(data, size, 0, page, grey, reason);
}

int DecodeJpegBufferReduced(const uint8_t* data, size_t size, int minSide, CDibImage& page, int& grey,
                            std::string* reason, int* storedWidth, int* storedHeight)
{
    return DecodeJpeg(data, size, std::max(minSide, 1), page, grey, reason, storedWidth, storedHeight);
}

// ---------------------------------------------------------------------------
// Writer

namespace {

class Compressor {
public:
    Compressor()
    {
        InstallErrorManager(err_);
        cinfo_.err = &err_.pub;
        jpeg_create_compress(&cinfo_);
        cinfo_.client_data = &state_;
        state_.arena.Install(reinterpret_cast<j_common_ptr>(&cinfo_));
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo_); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // Runs the whole compression; false on any codec error.
    bool Run(FILE* stream, const CDibImage& page, int quality, bool grey, uint16_t density)
    {
        if (setjmp(err_.jump))
            return false;
        jpeg_stdio_dest(&cinfo_, stream);
        state_.arena.SetBudget(static_cast<uint64_t>(MemoryBudget(page.Width(), page.Height(), 3)));
        cinfo_.image_width = static_cast<JDIMENSION>(page.Width());
        cinfo_.image_height = static_cast<JDIMENSION>(page.Height());
        cinfo_.input_components = 3;
        cinfo_.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&cinfo_);
        if (grey) {
            jpeg_set_colorspace(&cinfo_, JCS_GRAYSCALE);
        } else {
            jpeg_set_colorspace(&cinfo_, JCS_YCbCr);
            cinfo_.comp_info[0].h_samp_factor = 2;
            cinfo_.comp_info[0].v_samp_factor = 2;
            for (int c = 1; c < 3; ++c)
                cinfo_.comp_info[c].h_samp_factor = cinfo_.comp_info[c].v_samp_factor = 1;
        }
        jpeg_set_quality(&cinfo_, quality, TRUE);
        jpeg_simple_progression(&cinfo_);
        cinfo_.optimize_coding = TRUE;
        cinfo_.write_JFIF_header = TRUE;
        cinfo_.JFIF_major_version = 1;
        cinfo_.JFIF_minor_version = 1;
        cinfo_.density_unit = 1;
        cinfo_.X_density = density;
        cinfo_.Y_density = density;

        jpeg_start_compress(&cinfo_, TRUE);
        const int h = page.Height();
        constexpr int kBatch = 16;
        JSAMPROW rows[kBatch];
        while (cinfo_.next_scanline < cinfo_.image_height) {
            const int first = static_cast<int>(cinfo_.next_scanline);
            const int n = std::min(kBatch, h - first);
            for (int i = 0; i < n; ++i)
                rows[i] = const_cast<JSAMPROW>(page.Row(h - 1 - (first + i)));
            jpeg_write_scanlines(&cinfo_, rows, static_cast<JDIMENSION>(n));
        }
        jpeg_finish_compress(&cinfo_);
        return true;
    }

private:
    ErrorManager err_;
    CodecState state_;
    jpeg_compress_struct cinfo_;
};

}  // namespace

int WriteJpegFile(const std::string& path, const CDibImage& page, int quality, int grey, int dpi, std::string* reason)
{
    if (!page.Is24() || page.Width() <= 0 || page.Height() <= 0)
        return Fail(reason, "no page");
    quality = std::clamp(quality, 1, 100);
    // The density field holds 16 bits; a value outside them is pinned to the nearest end.
    const uint16_t density = static_cast<uint16_t>(std::clamp(dpi, 0, 65535));

    SafeFileWriter writer;
    if (!writer.Open(path, reason))
        return 0;
    FILE* stream = writer.Stream();
    if (!stream) {
        writer.Abandon();
        return Fail(reason, "cannot write");
    }
    bool ok;
    {
        Compressor codec;
        ok = codec.Run(stream, page, quality, grey != 0, density);
    }
    if (!ok) {
        writer.Fail();
        writer.Abandon();
        return Fail(reason, "cannot write");
    }
    return writer.Commit(reason) ? 1 : 0;
}

}  // namespace tintora
