#pragma once

// ASCII-only case folding: file patterns and profile names ignore the case of
// A..Z only, so bytes of other UTF-8 characters always compare exactly.

#include <cstddef>
#include <string_view>

namespace tintora {

inline char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

}  // namespace tintora
