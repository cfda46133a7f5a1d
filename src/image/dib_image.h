#pragma once

// One page in memory: a packed device-independent bitmap (40-byte header,
// colour table, bottom-up pixel rows padded to 4 bytes) in one owned block.
// The working format of every operation is 24 bits per pixel, bytes B, G, R.
// Operations return 1 for success and 0 for failure; a failed operation
// leaves the page as it was.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/kit_image.h"
#include "util/byte_order.h"

namespace tintora {

inline constexpr uint32_t kInfoHeaderSize = 40;

uint16_t DibNumColors(const uint8_t* dib);
uint16_t DibPaletteSize(const uint8_t* dib);
int DibWidth(const uint8_t* dib);
int DibHeight(const uint8_t* dib);
int DibBitCount(const uint8_t* dib);
size_t DibHeaderSize(const uint8_t* dib);
const uint8_t* DibBits(const uint8_t* dib);
uint8_t* DibBits(uint8_t* dib);

// Writes a 40-byte information header at `dib` (resolutions and colours
// important 0); the bytes after it are left alone.
inline void WriteInfoHeader(uint8_t* dib, int width, int height, int bitCount, uint32_t imageSize, uint32_t coloursUsed)
{
    WriteLe32(dib + 0, kInfoHeaderSize);
    WriteLe32(dib + 4, static_cast<uint32_t>(width));
    WriteLe32(dib + 8, static_cast<uint32_t>(height));
    WriteLe16(dib + 12, 1);
    WriteLe16(dib + 14, static_cast<uint16_t>(bitCount));
    WriteLe32(dib + 16, 0);
    WriteLe32(dib + 20, imageSize);
    WriteLe32(dib + 24, 0);
    WriteLe32(dib + 28, 0);
    WriteLe32(dib + 32, coloursUsed);
    WriteLe32(dib + 36, 0);
}

inline int DibStride(int width, int bitCount)
{
    return static_cast<int>(((static_cast<int64_t>(width) * bitCount + 31) / 32) * 4);
}

struct FreeDeleter {
    void operator()(uint8_t* p) const noexcept;
};

// While one is alive on a thread, the last large page block the thread frees
// is kept and handed to its next page of about that size, instead of being
// unmapped and mapped afresh. A batch worker makes page after page of one
// size; a fresh block costs it a fault and a zeroing of every 2 MiB. At most
// one block is kept; it is freed when the outermost scope on the thread ends,
// or when a page of another size needs memory.
class ScopedPageBlockReuse {
public:
    ScopedPageBlockReuse();
    ~ScopedPageBlockReuse();
    ScopedPageBlockReuse(const ScopedPageBlockReuse&) = delete;
    ScopedPageBlockReuse& operator=(const ScopedPageBlockReuse&) = delete;
};

// A codec's own large anonymous mapping (a whole image of coefficients) is
// kept the same way, one at a time: KeepMapping takes it over under a scope
// (true; the caller forgets it), TakeKeptMapping hands it back when it holds
// at least `minLength` bytes and not much more, with its length.
bool KeepMapping(void* address, size_t length);
void* TakeKeptMapping(size_t minLength, size_t& length);

// The packed-DIB memory block an image owns.
struct DibBlock {
    std::unique_ptr<uint8_t[], FreeDeleter> data;
    size_t size = 0;

    // Allocates `n` bytes; zeroed when `zero`. Returns false on exhaustion.
    bool Allocate(size_t n, bool zero);
    // Gives the bytes past `n` back (n <= size); keeps the block as it is
    // when the allocator cannot. Under a ScopedPageBlockReuse the bytes stay
    // mapped, for the thread's next page, and only `size` becomes `n`.
    void Shrink(size_t n);
};

DibBlock CopyBlock(const DibBlock& block);

// ---- bounds ----

class ImageBounds {
public:
    ImageBounds() = default;
    ImageBounds(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    virtual ~ImageBounds() = default;

    virtual bool Contains(int32_t x, int32_t y) const;
    virtual void GetRect(int32_t& l, int32_t& t, int32_t& r, int32_t& b) const;
    virtual std::unique_ptr<ImageBounds> Clone() const;

    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Drawing palette. The halftone palette is represented by the flag alone;
// our drawing surfaces are true colour.
struct DisplayPalette {
    bool halftone = false;
    std::vector<RgbQuad> entries;
};

// Margins in tenths of a percent of the page's width (left, right) or height
// (top, bottom); `fill` paints them white instead of cutting them away.
struct PageMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int fill = 0;
};

struct KernelFilter;
struct ToneChain;

class CDibImage {
public:
    CDibImage() = default;
    CDibImage(const CDibImage& other);
    CDibImage& operator=(const CDibImage& other);  // deep copy; copying an empty image empties this one
    CDibImage(CDibImage&& other) noexcept;
    CDibImage& operator=(CDibImage&& other) noexcept;
    ~CDibImage();

    // ---- the page image ----
    int Assign(const CDibImage& other);  // an empty `other` leaves this image unchanged
    int Create(int width, int height);
    // Create for a reader that writes every pixel of every row itself: the
    // pixels are left as the memory was, the row padding is zeroed.
    int CreateForFill(int width, int height);
    int Attach(DibBlock block);
    void Release();
    int FromPackedDib(const uint8_t* bytes, size_t size);
    int ToKitImage(KitImage& kit, int grey) const;
    int ConvertTo24();
    // Named after the documented operations, but nothing is locked: LockBits
    // is Bits() (the first byte of the bottom-up, 4-byte-padded rows, null
    // without a block) and UnlockBits does nothing. Kept for callers that
    // pair them; new code uses Bits()/Row().
    uint8_t* LockBits();
    void UnlockBits();
    int SetDpi(int dpi);
    int IsGreyImage() const;

    // ---- tone (tone.cpp) ----
    int AdjustBrightness(int level);
    int AdjustContrast(int level);
    int AdjustGamma(int level);
    int AdjustHighlight(int level, int threshold);
    int ApplyCurve(int x1, int y1, int x2, int y2);
    // Replaces every channel byte v by table[v]. Needs a block and 24 bits.
    int ApplyTable(const uint8_t table[256]);
    // The steps of `chain` in one pass (tone.h). Needs a block and 24 bits.
    int ApplyToneChain(const ToneChain& chain);

    // ---- neighbourhood filters (filters.cpp) ----
    int Sharpen(int level);
    // Sharpen(level), then ApplyToneChain(chain) row by row as the sharpen
    // finishes each row, in one pass. `toned` tells whether the chain ran;
    // when it did not, the result is Sharpen(level)'s alone.
    int SharpenWithToneChain(int level, const ToneChain& chain, bool& toned);
    // SharpenWithToneChain(level, chain), then ResizeTo half the width and
    // height, in one pass: each pair of rows is halved as soon as the sharpen
    // has finished it, while it is in cache. 1 when done; 0, with the page
    // untouched, when the page does not allow it (a kernel outside the
    // table, an odd side, a halving that would not be exact in place).
    int SharpenToneAndHalve(int level, const ToneChain& chain);
    int Soften(int level);
    int Convolve3x3(const KernelFilter& kernel);
    int Embolden(int size);

    // ---- geometry (geometry.cpp; ResizeTo in resample.cpp) ----
    int Resize(int percent);
    int ResizeTo(int newWidth, int newHeight);
    // Makes this image `source` brought to newWidth × newHeight as ResizeTo
    // would, without copying the source first.
    int ResizeFrom(const CDibImage& source, int newWidth, int newHeight);
    int Rotate(int clockwise);
    int FlipVertical();
    int MirrorHorizontal();
    int Crop(int left, int top, int right, int bottom, int fill);
    // Size to pass to ResizeTo so the page, once cut by `margins`, fits a
    // window client area of windowWidth x windowHeight. Changes nothing.
    void FitSizeForWindow(int windowWidth, int windowHeight, const PageMargins& margins, int& outWidth,
                          int& outHeight) const;

    // ---- colour (colour.cpp) ----
    int ToGrey();
    int Negate();
    int SwapRedBlue();
    int AutoLevels(int mode);
    int RemoveShadow();

    // ---- colour reduction (reduce.cpp) ----
    int ReduceColours(int grey, int bits, int colours);
    int ReduceToPaletteImage(int grey, int bits, int colours, KitImage& target) const;
    int QuantiseGreyLevels(int colours);

    // ---- accessors ----
    bool HasBlock() const { return static_cast<bool>(block_.data); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }
    int BitCount() const { return bitCount_; }
    const uint8_t* Block() const { return block_.data.get(); }
    uint8_t* Block() { return block_.data.get(); }
    size_t BlockSize() const { return block_.size; }
    // First stored row (the bottom row of the picture); null when empty.
    uint8_t* Bits();
    const uint8_t* Bits() const;
    uint8_t* Row(int y) { return Bits() + static_cast<size_t>(y) * stride_; }
    const uint8_t* Row(int y) const { return Bits() + static_cast<size_t>(y) * stride_; }
    const ImageBounds* Bounds() const { return bounds_.get(); }
    const DisplayPalette* GetDisplayPalette() const { return displayPalette_.get(); }
    int XPelsPerMeter() const;
    int YPelsPerMeter() const;

    // True when the image holds a 24-bit block (what every pixel operation needs).
    bool Is24() const { return HasBlock() && bitCount_ == 24; }

    // Sets width/height/stride in the fields and in the header, keeping the block.
    // Used by operations that shrink the page inside its block.
    void SetGeometryInPlace(int width, int height);

private:
    void DeriveFields();  // width, height, bitCount, stride, bounds, palette from the block
    int CreateBlock(int width, int height, bool zero);
    // ResizeTo(newWidth, newHeight) may halve the rows inside the block; then
    // EndHalvingInPlace makes the block the half page's once they are halved.
    bool HalvesInPlace(int newWidth, int newHeight) const;
    void EndHalvingInPlace(int newWidth, int newHeight);
    void CopyFrom(const CDibImage& other);

    DibBlock block_;
    std::unique_ptr<DisplayPalette> displayPalette_;
    std::unique_ptr<ImageBounds> bounds_;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    int bitCount_ = 0;
};

}  // namespace tintora
