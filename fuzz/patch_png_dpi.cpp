// Plans and applies the pHYs rewrite of the DPI tool on arbitrary bytes, and
// checks what the tool relies on: a patched file is the input with exactly
// one 21-byte pHYs chunk in place, and patching it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "batch/dpi_tool.h"
#include "image/limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        tintora::SetPagePixelLimit(1 << 22);
        return true;
    }();
    (void)once;
    const int dpi = size ? 80 + data[size - 1] * 4 : 300;
    std::vector<uint8_t> out;
    if (!tintora::PatchPngDpiBytes(data, size, dpi, out))
        return 0;
    tintora::PngDpiEdit edit;
    if (!tintora::PlanPngDpiEdit(data, size, dpi, edit) || edit.cutBegin > edit.cutEnd || edit.cutEnd > size ||
        out.size() != size - (edit.cutEnd - edit.cutBegin) + sizeof edit.chunk ||
        std::memcmp(out.data(), data, edit.cutBegin) != 0 ||
        std::memcmp(out.data() + edit.cutBegin + sizeof edit.chunk, data + edit.cutEnd, size - edit.cutEnd) != 0)
        __builtin_trap();
    std::vector<uint8_t> again;
    if (!tintora::PatchPngDpiBytes(out.data(), out.size(), dpi, again) || again != out)
        __builtin_trap();
    return 0;
}
