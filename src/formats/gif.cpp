#include "formats/gif.h"

namespace tintora {

int DecodeGifBuffer(const uint8_t*, size_t, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int ReadGifFile(const std::string&, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}

}  // namespace tintora
