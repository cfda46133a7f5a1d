#pragma once

#include <functional>
#include <string>

#include "batch/folder_scan.h"

namespace tintora {

// Counts the matching files of a tree before a batch run, listening for the
// owner's Stop between files.
class FileCounter : public CSrchDir {
public:
    // The number of matching files below `root`; 0 when the owner asked to
    // stop during the count.
    int Run(std::string_view root, std::string_view patterns, bool recurse, std::string_view excluded,
            StopQuery owner = {});

    int count = 0;
    // Archives (by extension, then signature) count their pages the patterns
    // pick, as the batch converts them (ArchiveUnits).
    bool archives = false;
    // When set, only the files it accepts count (a shard's).
    std::function<bool(const std::string& path)> accept;

protected:
    void OnFile(const std::string& path, const FindData& findData) override;
    bool WantsFileDetails() const override { return false; }

private:
    StopQuery owner_;
};

}  // namespace tintora
