#pragma once

#include <functional>

#include "batch/folder_scan.h"

namespace tintora {

// Walks a tree for the batch DPI tool and hands each matching file to the
// patch step, listening for the owner's Stop before every file. The patch
// itself (format detection, the per-format rewrite, logging) is supplied by
// the caller, either as a function or by overriding PatchFile.
class DpiPatcher : public CSrchDir {
public:
    using PatchFn = std::function<void(const std::string& path)>;

    // No folder is excluded: the tool changes files in place.
    void Run(std::string_view root, std::string_view patterns, bool recurse, StopQuery owner = {}, PatchFn patch = {});

protected:
    void OnFile(const std::string& path, const FindData& findData) override;
    bool WantsFileDetails() const override { return false; }
    // By default calls the function given to Run, if any.
    virtual void PatchFile(const std::string& path);

private:
    StopQuery owner_;
    PatchFn patch_;
};

}  // namespace tintora
