#pragma once

// The short reason a reader, writer or patcher gives beside its 0 ("too
// large", "truncated", ...), so that each failure is one line:
//     return Fail(reason, "truncated");

#include <string>

namespace tintora {

// Stores `text` in `reason` when one is wanted and returns 0 (false).
inline int Fail(std::string* reason, const char* text)
{
    if (reason)
        *reason = text;
    return 0;
}

}  // namespace tintora
