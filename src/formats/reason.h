#pragma once

// The short reason a reader, writer or patcher gives beside its 0 ("too
// large", "truncated", ...), so that each failure is one line:
//     return Fail(reason, "truncated");
// A reader that succeeds with part of a damaged file (the rest of the page
// white) says so through the same channel beside its 1:
//     return Incomplete(reason);

#include <string>

namespace tintora {

// Stores `text` in `reason` when one is wanted and returns 0 (false).
inline int Fail(std::string* reason, const char* text)
{
    if (reason)
        *reason = text;
    return 0;
}

// The reason a successful read gives when the file broke off or was damaged
// part-way and the page holds only what could be decoded.
inline constexpr const char* kIncompleteReason = "incomplete";

// Stores kIncompleteReason in `reason` when one is wanted and returns 1: the
// page was read, but not all of it.
inline int Incomplete(std::string* reason)
{
    if (reason)
        *reason = kIncompleteReason;
    return 1;
}

// Whether a successful read reported a partial page.
inline bool IsIncomplete(const std::string& reason)
{
    return reason == kIncompleteReason;
}

}  // namespace tintora
