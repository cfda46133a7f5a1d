#include "formats/jpeg.h"

namespace tintora {

JpegHeaderInfo ScanJpegHeader(const uint8_t*, size_t) { return {}; }
int DecodeJpegBuffer(const uint8_t*, size_t, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int ReadJpegFile(const std::string&, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int WriteJpegFile(const std::string&, const CDibImage&, int, int, int, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}

}  // namespace tintora
