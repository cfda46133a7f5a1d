/*
 * Run stores the stop query and patch function, then scans the tree. OnFile pumps messages and
 * checks for Stop before each file, then patches it. Both callbacks are cleared after the scan.
 */
#include "batch/dpi_patcher.h"

#include <utility>

namespace tintora {

void DpiPatcher::Run(std::string_view root, std::string_view patterns, bool recurseIn, StopQuery owner, PatchFn patch)
{
    owner_ = std::move(owner);
    patch_ = std::move(patch);
    Configure(patterns, recurseIn, {});
    ScanTree(root);
    owner_ = nullptr;
    patch_ = nullptr;
}

void DpiPatcher::OnFile(const std::string& path, const FindData&)
{
    PumpMessages();
    if (owner_ && owner_()) {
        stop = true;
        return;
    }
    PatchFile(path);
}

void DpiPatcher::PatchFile(const std::string& path)
{
    if (patch_)
        patch_(path);
}

}  // namespace tintora
