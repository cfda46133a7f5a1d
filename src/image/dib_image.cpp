/*
 * Reads packed-DIB headers in both the info layout and the 12-byte core layout, and manages the
 * memory blocks that hold pages. While a ScopedPageBlockReuse lives on a thread, each large freed
 * block or kept mapping is held back for that thread's next page of similar size. CDibImage owns
 * one block holding header, colour table and rows. Attach and DeriveFields read its fields from
 * that header. FromPackedDib validates incoming bytes, attaches a copy and turns it into a 24-bit
 * page with ConvertTo24. KitImage is a separate plain pixel buffer that can be written back out as
 * a packed DIB.
 */
#include "image/dib_image.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "image/dpi.h"
#include "image/limits.h"

namespace tintora {

// ---- packed-DIB helpers ----

size_t DibHeaderSize(const uint8_t* dib)
{
    // The first 32-bit field of every DIB header is the header's own size.
    return ReadLe32(dib);
}

static bool IsInfoHeader(const uint8_t* dib)
{
    // Any other size is read with the core layout by the functions below.
    return ReadLe32(dib) == kInfoHeaderSize;
}

uint16_t DibNumColors(const uint8_t* dib)
{
    // A non-zero colours-used count in an info header wins. Otherwise 1, 4 and 8 bits give 2, 16
    // and 256 colours, and any other depth gives no table.
    int bits;
    if (IsInfoHeader(dib)) {
        uint32_t used = ReadLe32(dib + 32);
        if (used != 0)
            return static_cast<uint16_t>(used);
        bits = ReadLe16(dib + 14);
    } else {
        bits = ReadLe16(dib + 10);
    }
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

uint16_t DibPaletteSize(const uint8_t* dib)
{
    // Info headers use 4-byte table entries and core headers 3-byte ones.
    return static_cast<uint16_t>(DibNumColors(dib) * (IsInfoHeader(dib) ? 4 : 3));
}

int DibWidth(const uint8_t* dib)
{
    // Info widths and heights are signed 32-bit, where a negative height means top-down rows; core
    // sizes are unsigned 16-bit.
    return IsInfoHeader(dib) ? static_cast<int32_t>(ReadLe32(dib + 4)) : ReadLe16(dib + 4);
}

int DibHeight(const uint8_t* dib)
{
    return IsInfoHeader(dib) ? static_cast<int32_t>(ReadLe32(dib + 8)) : ReadLe16(dib + 6);
}

int DibBitCount(const uint8_t* dib)
{
    return IsInfoHeader(dib) ? ReadLe16(dib + 14) : ReadLe16(dib + 10);
}

const uint8_t* DibBits(const uint8_t* dib)
{
    // Rows begin straight after the header and the colour table.
    return dib + DibHeaderSize(dib) + DibPaletteSize(dib);
}
uint8_t* DibBits(uint8_t* dib)
{
    return dib + DibHeaderSize(dib) + DibPaletteSize(dib);
}

namespace {

// Blocks from this size on are mappings of their own, worth keeping.
constexpr size_t kReuseFrom = size_t{4} << 20;

// Per-thread reuse state. `scopes` counts the nested ScopedPageBlockReuse objects; `block` and
// `mapping` each hold at most one kept allocation.
struct BlockReserve {
    int scopes = 0;
    uint8_t* block = nullptr;
    size_t capacity = 0;
    void* mapping = nullptr;
    size_t mappingLength = 0;
};
// Thread-local, so no locking is needed; a block is reused only by the thread that freed it.
thread_local BlockReserve t_reserve;

// Kept memory serves a request that needs most of it.
bool Fits(size_t capacity, size_t n)
{
    // The kept memory may exceed the request by at most a quarter. A 10 MiB block serves 8 MiB (2
    // ≤ 2) but not 7 MiB (3 > 1.75).
    return capacity >= n && capacity - n <= n / 4;
}

void DropMapping(BlockReserve& r)
{
    if (r.mapping)
        ::munmap(r.mapping, r.mappingLength);
    r.mapping = nullptr;
    r.mappingLength = 0;
}

// Without glibc the size is reported as 0, below kReuseFrom, so FreeDeleter frees every block.
size_t UsableSize(uint8_t* p)
{
#ifdef __GLIBC__
    return ::malloc_usable_size(p);
#else
    (void)p;
    return 0;  // unknown: nothing is kept
#endif
}

void DropReserve(BlockReserve& r)
{
    std::free(r.block);
    r.block = nullptr;
    r.capacity = 0;
}

// The kept block when it fits `n` without holding much more than it needs;
// otherwise the kept block is freed first, so that a page of another size
// never has two large blocks at once.
uint8_t* TakeReserve(size_t n)
{
    BlockReserve& r = t_reserve;
    // Small requests neither take the kept block nor disturb it.
    if (!r.block || n < kReuseFrom)
        return nullptr;
    if (Fits(r.capacity, n)) {
        uint8_t* p = r.block;
        r.block = nullptr;
        r.capacity = 0;
        return p;
    }
    // A large request that the kept block does not fit frees it before the caller allocates.
    DropReserve(r);
    return nullptr;
}

}  // namespace

ScopedPageBlockReuse::ScopedPageBlockReuse()
{
    // Scopes nest; only the end of the outermost one releases what is kept.
    ++t_reserve.scopes;
}

ScopedPageBlockReuse::~ScopedPageBlockReuse()
{
    BlockReserve& r = t_reserve;
    if (--r.scopes == 0) {
        DropReserve(r);
        DropMapping(r);
    }
}

// Accepted only inside a scope and from 4 MiB up. It replaces, and unmaps, any mapping kept
// before; false tells the caller it still owns the mapping.
bool KeepMapping(void* address, size_t length)
{
    BlockReserve& r = t_reserve;
    if (r.scopes == 0 || !address || length < kReuseFrom)
        return false;
    DropMapping(r);
    r.mapping = address;
    r.mappingLength = length;
    return true;
}

// On success the caller owns the mapping and gets its real length, which may exceed minLength by
// up to a quarter.
void* TakeKeptMapping(size_t minLength, size_t& length)
{
    BlockReserve& r = t_reserve;
    if (!r.mapping || minLength < kReuseFrom)
        return nullptr;
    if (!Fits(r.mappingLength, minLength)) {
        DropMapping(r);  // never two large mappings at once
        return nullptr;
    }
    void* p = r.mapping;
    length = r.mappingLength;
    r.mapping = nullptr;
    r.mappingLength = 0;
    return p;
}

// Inside a scope, a block of at least 4 MiB replaces the kept block instead of being freed; the
// block kept before it is freed.
void FreeDeleter::operator()(uint8_t* p) const noexcept
{
    BlockReserve& r = t_reserve;
    if (p && r.scopes > 0) {
        const size_t capacity = UsableSize(p);
        if (capacity >= kReuseFrom) {
            DropReserve(r);
            r.block = p;
            r.capacity = capacity;
            return;
        }
    }
    std::free(p);
}

void DibBlock::Shrink(size_t n)
{
    // Zero, or a size no smaller than the current one, leaves the block unchanged.
    if (!data || n == 0 || n >= size)
        return;
    if (t_reserve.scopes > 0) {
        // Only the recorded size drops; the full capacity goes back to the reserve when the block
        // is freed.
        size = n;  // the rest stays mapped, for the thread's next page
        return;
    }
    uint8_t* old = data.release();
    // A large block is a mapping of its own: realloc unmaps the tail in place.
    auto* p = static_cast<uint8_t*>(std::realloc(old, n));
    // If realloc fails, the old block stays valid and the size is unchanged.
    if (!p) {
        data.reset(old);
        return;
    }
    data.reset(p);
    size = n;
}

// calloc hands out fresh zero pages for large blocks, so a new page is not
// written twice (once zeroed, once filled) by the operations that create one.
bool DibBlock::Allocate(size_t n, bool zero)
{
    // A zero-size request becomes 1 byte, so a successful Allocate always leaves non-null data.
    if (n == 0)
        n = 1;
    if (uint8_t* kept = TakeReserve(n)) {
        // A reused block still holds the previous page's bytes, so zeroing has to be done by hand.
        if (zero)
            std::memset(kept, 0, n);
        data.reset(kept);
        size = n;
        return true;
    }
    auto* p = static_cast<uint8_t*>(zero ? std::calloc(n, 1) : std::malloc(n));
    if (!p)
        return false;
    // A page is touched once per row pass; faulting it in 2 MiB at a time
    // instead of 4 KiB costs a fraction of the first pass.
    constexpr size_t kHugeFrom = size_t{4} << 20;
    if (n >= kHugeFrom) {
        const uintptr_t pageSize = 4096;
        // The advice covers only whole 4 KiB pages inside the block; start rounds up and end
        // rounds down. Its result is ignored.
        const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + pageSize - 1) & ~(pageSize - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(pageSize - 1);
        if (end > start)
            ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    data.reset(p);
    size = n;
    return true;
}

DibBlock CopyBlock(const DibBlock& block)
{
    DibBlock copy;
    // If the allocation fails, the copy comes back with null data, which callers test.
    if (block.data && copy.Allocate(block.size, false))
        std::memcpy(copy.data.get(), block.data.get(), block.size);
    return copy;
}

// ---- bounds ----

bool ImageBounds::Contains(int32_t x, int32_t y) const
{
    // Half-open: right and bottom lie outside.
    return x >= left && x < right && y >= top && y < bottom;
}

void ImageBounds::GetRect(int32_t& l, int32_t& t, int32_t& r, int32_t& b) const
{
    l = left;
    t = top;
    r = right;
    b = bottom;
}

std::unique_ptr<ImageBounds> ImageBounds::Clone() const
{
    return std::make_unique<ImageBounds>(left, top, right, bottom);
}

// ---- the page image ----

CDibImage::CDibImage(const CDibImage& other)
{
    CopyFrom(other);
}

CDibImage& CDibImage::operator=(const CDibImage& other)
{
    if (this != &other) {
        // Assigning from an empty image empties this one. A failed copy keeps this image's old
        // contents.
        if (other.HasBlock())
            CopyFrom(other);
        else
            Release();
    }
    return *this;
}

CDibImage::CDibImage(CDibImage&& other) noexcept
    : block_(std::move(other.block_)),
      displayPalette_(std::move(other.displayPalette_)),
      bounds_(std::move(other.bounds_)),
      width_(other.width_),
      height_(other.height_),
      stride_(other.stride_),
      bitCount_(other.bitCount_)
{
    // The moved-from block keeps a size of 0 to match its now-null data.
    other.block_.size = 0;
}

CDibImage& CDibImage::operator=(CDibImage&& other) noexcept
{
    if (this != &other) {
        block_ = std::move(other.block_);
        other.block_.size = 0;
        displayPalette_ = std::move(other.displayPalette_);
        bounds_ = std::move(other.bounds_);
        width_ = other.width_;
        height_ = other.height_;
        stride_ = other.stride_;
        bitCount_ = other.bitCount_;
    }
    return *this;
}

CDibImage::~CDibImage() = default;

void CDibImage::CopyFrom(const CDibImage& other)
{
    // An empty source or a failed allocation leaves this image as it was; otherwise the bounds and
    // palette are deep-copied.
    if (!other.HasBlock())
        return;
    DibBlock copy = CopyBlock(other.block_);
    if (!copy.data)
        return;
    block_ = std::move(copy);
    width_ = other.width_;
    height_ = other.height_;
    stride_ = other.stride_;
    bitCount_ = other.bitCount_;
    bounds_ = other.bounds_ ? other.bounds_->Clone() : nullptr;
    displayPalette_.reset();
    if (other.displayPalette_)
        displayPalette_ = std::make_unique<DisplayPalette>(*other.displayPalette_);
}

int CDibImage::Assign(const CDibImage& other)
{
    if (!other.HasBlock())
        return 0;
    if (this != &other)
        CopyFrom(other);
    // Returns 0 for an empty source and otherwise reports whether this image now holds a block.
    return HasBlock() ? 1 : 0;
}

int CDibImage::Create(int width, int height)
{
    return CreateBlock(width, height, true);
}

int CDibImage::CreateForFill(int width, int height)
{
    return CreateBlock(width, height, false);
}

int CDibImage::CreateBlock(int width, int height, bool zero)
{
    // Released first, so a refused size or a failed allocation leaves an empty image.
    Release();
    if (!PageSizeAllowed(width, height))
        return 0;
    const int stride = DibStride(width, 24);
    const size_t rows = static_cast<size_t>(height) * stride;
    DibBlock block;
    // Four spare bytes follow the last row; they are zeroed here too when the block is not.
    if (!block.Allocate(kInfoHeaderSize + rows + 4, zero))
        return 0;
    if (!zero) {
        // Whatever the reader leaves is zero: the padding and the tail.
        uint8_t* bits = block.data.get() + kInfoHeaderSize;
        const size_t used = size_t{3} * static_cast<size_t>(width);
        if (used < static_cast<size_t>(stride))
            for (int y = 0; y < height; ++y)
                std::memset(bits + static_cast<size_t>(y) * stride + used, 0, stride - used);
        std::memset(bits + rows, 0, 4);
    }
    WriteInfoHeader(block.data.get(), width, height, 24, 0, 0);
    block_ = std::move(block);
    DeriveFields();
    // A newly created 24-bit page carries a halftone display palette.
    displayPalette_ = std::make_unique<DisplayPalette>();
    displayPalette_->halftone = true;
    return 1;
}

int CDibImage::Attach(DibBlock block)
{
    // The block is taken as it is. FromPackedDib validates before it calls this; other callers
    // pass blocks they built themselves.
    Release();
    if (!block.data)
        return 0;
    block_ = std::move(block);
    DeriveFields();
    return 1;
}

void CDibImage::DeriveFields()
{
    const uint8_t* dib = block_.data.get();
    width_ = DibWidth(dib);
    height_ = DibHeight(dib);
    bitCount_ = DibBitCount(dib);
    stride_ = DibStride(width_, bitCount_);
    // Bounds are reset to the whole image; ConvertTo24 sizes its output from them.
    bounds_ = std::make_unique<ImageBounds>(0, 0, width_, height_);
    displayPalette_.reset();
    const int n = DibNumColors(dib);
    if (n > 0) {
        auto pal = std::make_unique<DisplayPalette>();
        const size_t entry = IsInfoHeader(dib) ? 4 : 3;
        const uint8_t* table = dib + DibHeaderSize(dib);
        // Never read a table entry beyond the block.
        for (int i = 0; i < n; ++i) {
            const size_t off = static_cast<size_t>(table - dib) + i * entry;
            if (off + 3 > block_.size)
                break;
            // Table entries are read blue, green, red into RgbQuad's blue, green, red fields; the
            // fourth byte is not copied.
            pal->entries.push_back(RgbQuad{table[i * entry], table[i * entry + 1], table[i * entry + 2], 0});
        }
        displayPalette_ = std::move(pal);
    }
}

void CDibImage::Release()
{
    bounds_.reset();
    displayPalette_.reset();
    block_.data.reset();
    block_.size = 0;
}

uint8_t* CDibImage::Bits()
{
    return HasBlock() ? DibBits(block_.data.get()) : nullptr;
}
const uint8_t* CDibImage::Bits() const
{
    return HasBlock() ? DibBits(block_.data.get()) : nullptr;
}

int CDibImage::XPelsPerMeter() const
{
    // Resolution exists only in the info header; core-header pages report 0.
    return HasBlock() && IsInfoHeader(block_.data.get()) ? static_cast<int32_t>(ReadLe32(block_.data.get() + 24)) : 0;
}

int CDibImage::YPelsPerMeter() const
{
    return HasBlock() && IsInfoHeader(block_.data.get()) ? static_cast<int32_t>(ReadLe32(block_.data.get() + 28)) : 0;
}

// The block is not resized, so the new rows must fit the existing block. The header and bounds are
// rewritten to match.
void CDibImage::SetGeometryInPlace(int width, int height)
{
    width_ = width;
    height_ = height;
    stride_ = DibStride(width, bitCount_);
    uint8_t* h = block_.data.get();
    WriteLe32(h + 4, static_cast<uint32_t>(width));
    WriteLe32(h + 8, static_cast<uint32_t>(height));
    bounds_ = std::make_unique<ImageBounds>(0, 0, width_, height_);
}

// A block handed in from outside must hold its own header, table and rows
// before we derive fields from it or convert it.
static bool PackedDibConsistent(const uint8_t* dib, size_t size)
{
    // 12 bytes is the core header, the smallest accepted.
    if (size < 12)
        return false;
    const size_t header = ReadLe32(dib);
    if (header != kInfoHeaderSize && header != 12)
        return false;
    if (size < header)
        return false;
    const int64_t w = DibWidth(dib);
    int64_t h = DibHeight(dib);
    if (h < 0)
        return false;  // top-down rows are turned bottom-up by the readers before this point
    // Rejects a negative width, a size PageSizeAllowed refuses, and depths outside 1..32.
    const int bits = DibBitCount(dib);
    if (w < 0 || !PageSizeAllowed(w, h) || bits <= 0 || bits > 32)
        return false;
    // Header, table and every row must fit inside the bytes handed in.
    const size_t rows = header + DibPaletteSize(dib) + static_cast<size_t>(h) * DibStride(static_cast<int>(w), bits);
    return rows <= size;
}

int CDibImage::FromPackedDib(const uint8_t* bytes, size_t size)
{
    Release();
    DibBlock block;
    if (!bytes || !PackedDibConsistent(bytes, size) || !block.Allocate(size, false)) {
        // A failed load leaves a 1x1 black page for callers that draw regardless.
        Create(1, 1);
        return 0;
    }
    std::memcpy(block.data.get(), bytes, size);
    // The block is attached as it was given; ConvertTo24 decides the result.
    Attach(std::move(block));
    return ConvertTo24();
}

int CDibImage::ToKitImage(KitImage& kit, int grey) const
{
    if (!Is24())
        return 0;
    // Colour copies the rows as stored, and grey stores the plain mean of the three bytes with a
    // 0..255 grey ramp palette. Both keep the resolution.
    if (!grey) {
        if (!kit.Create(width_, height_, 24))
            return 0;
        std::memcpy(kit.pixels.data(), Bits(), static_cast<size_t>(stride_) * height_);
    } else {
        if (!kit.Create(width_, height_, 8))
            return 0;
        for (int i = 0; i < 256; ++i)
            kit.palette[i] = RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
        for (int y = 0; y < height_; ++y) {
            const uint8_t* s = Row(y);
            uint8_t* d = kit.Row(y);
            for (int x = 0; x < width_; ++x, s += 3)
                d[x] = static_cast<uint8_t>((s[0] + s[1] + s[2]) / 3);
        }
    }
    kit.xPelsPerMeter = XPelsPerMeter();
    kit.yPelsPerMeter = YPelsPerMeter();
    return 1;
}

int CDibImage::ConvertTo24()
{
    if (!HasBlock())
        return 0;
    // A page that is already 24-bit is left as it is and counts as success.
    if (bitCount_ == 24)
        return 1;
    const uint8_t* dib = block_.data.get();
    const int bits = bitCount_;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 32)
        return 0;
    const int numColours = DibNumColors(dib);
    // Depths below 15 need a colour table, counted by DibNumColors.
    if (bits < 15 && numColours == 0)
        return 0;
    const size_t entry = IsInfoHeader(dib) ? 4 : 3;
    const uint8_t* table = dib + DibHeaderSize(dib);
    const uint8_t* srcBits = DibBits(dib);
    const size_t srcOffset = static_cast<size_t>(srcBits - dib);
    const int srcStride = DibStride(width_, bits);
    // The rows must lie inside the block; a short block cannot be converted.
    if (srcOffset + static_cast<size_t>(srcStride) * height_ > block_.size)
        return 0;
    // The declared table must fit between the header and the rows.
    if (srcOffset - DibHeaderSize(dib) < static_cast<size_t>(numColours) * entry)
        return 0;

    int32_t l, t, r, b;
    bounds_->GetRect(l, t, r, b);
    CDibImage out;
    if (!out.Create(r - l, b - t))
        return 0;
    const int w = out.Width();
    const int h = out.Height();
    // Read before the block is replaced, then written into the new header.
    const int xPels = XPelsPerMeter(), yPels = YPelsPerMeter();

    auto indexed = [&](uint8_t* d, unsigned index) {
        // An index past the table has no defined colour; black keeps us inside the block.
        if (index < static_cast<unsigned>(numColours)) {
            const uint8_t* e = table + index * entry;
            d[0] = e[0];
            d[1] = e[1];
            d[2] = e[2];
        } else {
            d[0] = d[1] = d[2] = 0;
        }
    };

    for (int row = 0; row < h; ++row) {
        // Picture top row first: stored row h - 1 - row of both images.
        const int y = h - 1 - row;
        const uint8_t* s = srcBits + static_cast<size_t>(y) * srcStride;
        uint8_t* d = out.Row(y);
        for (int x = 0; x < w; ++x, d += 3) {
            switch (bits) {
            // The leftmost pixel is the high bit. At x = 10, that is byte 1 shifted right by 7 − 2
            // = 5.
            case 1: indexed(d, (s[x >> 3] >> (7 - (x & 7))) & 1); break;
            case 2: indexed(d, (s[x >> 2] >> (6 - 2 * (x & 3))) & 3); break;
            // Even x takes the high nibble and odd x the low one.
            case 4: indexed(d, (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4)); break;
            case 8: indexed(d, s[x]); break;
            case 15:
            case 16: {
                // Both 15 and 16 bits are read as little-endian 5-5-5 words, each field times 8.
                // 0x7FFF gives 248 in all three channels.
                const unsigned lo = s[2 * x], hi = s[2 * x + 1];
                d[0] = static_cast<uint8_t>((lo & 0x1F) * 8);
                d[1] = static_cast<uint8_t>(((lo >> 5) | ((hi & 3) << 3)) * 8);
                d[2] = static_cast<uint8_t>(((hi >> 2) & 0x1F) * 8);
                break;
            }
            case 32:
                // The fourth byte of a 32-bit pixel is dropped.
                d[0] = s[4 * x];
                d[1] = s[4 * x + 1];
                d[2] = s[4 * x + 2];
                break;
            }
        }
    }
    WriteLe32(out.Block() + 24, static_cast<uint32_t>(xPels));
    WriteLe32(out.Block() + 28, static_cast<uint32_t>(yPels));
    // The new block is moved out of `out` and attached, so DeriveFields reads the width, height,
    // depth and bounds from the new 24-bit header.
    DibBlock newBlock = std::move(out.block_);
    out.Release();
    Attach(std::move(newBlock));
    return 1;
}

uint8_t* CDibImage::LockBits()
{
    // The rows always lie in ordinary memory, so locking just returns them and unlocking does
    // nothing.
    return Bits();
}

void CDibImage::UnlockBits() {}

int CDibImage::SetDpi(int dpi)
{
    if (!HasBlock() || !IsInfoHeader(block_.data.get()))
        return 0;
    // The value passes through ClampDpi and is written to both pels-per-metre fields; core headers
    // have no such fields and give 0.
    int v = dpi;
    ClampDpi(v, true);
    WriteLe32(block_.data.get() + 24, static_cast<uint32_t>(v));
    WriteLe32(block_.data.get() + 28, static_cast<uint32_t>(v));
    return 1;
}

int CDibImage::IsGreyImage() const
{
    if (!Is24())
        return 0;
    // Returns 0 at the first pixel whose three bytes differ; a 24-bit page with no pixels counts
    // as grey.
    for (int y = 0; y < height_; ++y) {
        const uint8_t* p = Row(y);
        for (int x = 0; x < width_; ++x, p += 3)
            if (p[0] != p[1] || p[1] != p[2])
                return 0;
    }
    return 1;
}

// ---- kit image ----

bool KitImage::Create(int w, int h, int bits)
{
    // Only 1, 4, 8 and 24 bits are accepted. Width, height and depth are set before the
    // allocations, so a failure leaves them changed with the pixels cleared.
    if (!PageSizeAllowed(w, h) || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return false;
    try {
        width = w;
        height = h;
        bitCount = bits;
        stride = StrideFor(w, bits);
        // Indexed depths get 2, 16 or 256 zeroed entries; 24 bits gets none.
        palette.assign(bits <= 8 ? (1u << bits) : 0u, RgbQuad{});
        pixels.assign(static_cast<size_t>(stride) * h, 0);
        coloursImportant = 0;
    } catch (const std::bad_alloc&) {
        pixels.clear();
        return false;
    }
    return true;
}

std::vector<uint8_t> KitImage::ToPackedDib() const
{
    // Written as an info header, then 4-byte table entries, then the pixels exactly as stored.
    const size_t table = palette.size() * 4;
    std::vector<uint8_t> dib(kInfoHeaderSize + table + pixels.size(), 0);
    uint8_t* h = dib.data();
    WriteInfoHeader(h, width, height, bitCount, static_cast<uint32_t>(pixels.size()),
                    static_cast<uint32_t>(palette.size()));
    WriteLe32(h + 24, static_cast<uint32_t>(xPelsPerMeter));
    WriteLe32(h + 28, static_cast<uint32_t>(yPelsPerMeter));
    WriteLe32(h + 36, static_cast<uint32_t>(coloursImportant));
    for (size_t i = 0; i < palette.size(); ++i) {
        uint8_t* e = h + kInfoHeaderSize + i * 4;
        e[0] = palette[i].blue;
        e[1] = palette[i].green;
        e[2] = palette[i].red;
        e[3] = 0;
    }
    if (!pixels.empty())
        std::memcpy(h + kInfoHeaderSize + table, pixels.data(), pixels.size());
    return dib;
}

}  // namespace tintora
