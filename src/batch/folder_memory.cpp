/*
 * Records an opened page's folder in the dialog's two remembered folders.
 */
#include "batch/folder_memory.h"

#include <filesystem>

namespace tintora {

std::array<std::string, 2> FolderMemory;

void RememberPageFolder(std::string_view pagePath)
{
    std::string folder = std::filesystem::path(pagePath).parent_path().string();
    // A bare file name has no parent folder and leaves both entries unchanged.
    if (folder.empty())
        return;
    FolderMemory[0] = folder;
    if (FolderMemory[1].empty())
        FolderMemory[1] = folder;
}

}  // namespace tintora
