#include "formats/ufo.h"

namespace tintora {

int DecodeUfoBuffer(const uint8_t*, size_t, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int ReadUfoFile(const std::string&, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}

}  // namespace tintora
