#pragma once

#include "batch/folder_scan.h"

namespace tintora {

// Finds one matching file of a tree: the first one the root folder lists, or,
// when the root has none, the first found in its subfolders in scan order.
class FirstFileFinder : public CSrchDir {
public:
    // The path of the first matching file, or empty when there is none.
    std::string Run(std::string_view root, std::string_view patterns, bool recurse, std::string_view excluded = {});

    std::string result;

protected:
    void OnFile(const std::string& path, const FindData& findData) override;
    bool WantsFileDetails() const override { return false; }
};

}  // namespace tintora
