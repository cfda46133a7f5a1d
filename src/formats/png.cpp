#include "formats/png.h"

namespace tintora {

int DecodePngBuffer(const uint8_t*, size_t, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int ReadPngFile(const std::string&, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int WritePngFile(const std::string&, const CDibImage&, int, int, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int WritePalettePngFile(const std::string&, const KitImage&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}

}  // namespace tintora
