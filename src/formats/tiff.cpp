#include "formats/tiff.h"

namespace tintora {

int DecodeTiffBuffer(const uint8_t*, size_t, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int ReadTiffFile(const std::string&, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int WriteTiffFile(const std::string&, const CDibImage&, int, int, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int WritePaletteTiffFile(const std::string&, const KitImage&, int, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
void MakeSquarePixels(CDibImage&, float, float) {}

}  // namespace tintora
