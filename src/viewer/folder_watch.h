#pragma once

// Watches one folder for entries created, deleted or renamed directly inside
// it (files and subfolders alike), and for the folder itself going away.
// Content, time and attribute changes are not reported, and neither is
// anything inside subfolders. Polling never blocks.

#include <memory>
#include <string>

namespace tintora {

class FolderWatch {
public:
    virtual ~FolderWatch() = default;

    // True when a change was reported since the last call; re-arms the watch.
    // A lost event queue counts as a change.
    virtual bool PollChanged() = 0;

    // False once the watched folder was deleted, moved or unmounted: the watch
    // will report nothing more and should be opened again on the path.
    virtual bool IsAlive() const = 0;
};

// Never reports a change; stands in where the platform has no watch.
class NullFolderWatch final : public FolderWatch {
public:
    bool PollChanged() override { return false; }
    bool IsAlive() const override { return true; }
};

// Opens a watch on `folder`; null when the platform cannot watch it (no such
// folder, no watch support, the user's watch limit reached).
std::unique_ptr<FolderWatch> OpenFolderWatch(const std::string& folder);

}  // namespace tintora
