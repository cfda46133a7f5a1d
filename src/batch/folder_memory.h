#pragma once

// The two folders the batch dialog remembers for the run of the program:
// entry 0 the source folder, entry 1 the target folder. Opening a page makes
// its folder the source (and the target while none is set).

#include <array>
#include <string>
#include <string_view>

namespace tintora {

extern std::array<std::string, 2> FolderMemory;

// Remembers the folder of `pagePath` as described above.
void RememberPageFolder(std::string_view pagePath);

}  // namespace tintora
