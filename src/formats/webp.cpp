#include "formats/webp.h"

namespace tintora {

int DecodeWebpBuffer(const uint8_t*, size_t, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int ReadWebpFile(const std::string&, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}

}  // namespace tintora
