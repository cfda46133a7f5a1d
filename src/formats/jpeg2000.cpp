#include "formats/jpeg2000.h"

namespace tintora {

int DecodeJpeg2000Buffer(int, const uint8_t*, size_t, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int ReadJpeg2000File(const std::string&, CDibImage&, int&, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int WriteJp2File(const std::string&, const CDibImage&, int, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}
int WriteJp2FileWithRate(const std::string&, const CDibImage&, int, int, std::string* reason)
{
    if (reason)
        *reason = "not built yet";
    return 0;
}

}  // namespace tintora
