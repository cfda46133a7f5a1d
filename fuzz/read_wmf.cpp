// Decodes arbitrary bytes as a metafile (placeable WMF or EMF, told apart by
// the content), the way the registry hands a ".wmf" file to the reader.
#include <cstddef>
#include <cstdint>

#include "formats/format_registry.h"
#include "image/dib_image.h"
#include "image/limits.h"

// libemf2svg 1.1 loses a few bytes on some records (POLYLINE16 among them),
// and fontconfig keeps its font cache for the life of the process once text
// is drawn; neither is ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libemf2svg.so\nleak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool limited = (tintora::SetPagePixelLimit(1 << 22), true);
    (void)limited;
    tintora::CDibImage page;
    int grey = 0;
    static_cast<void>(tintora::DecodeImageBuffer(tintora::FORMAT_METAFILE, data, size, page, grey));
    return 0;
}
