#pragma once

// Real folder trees in the temporary folder for the scanner tests, and a
// scanner that records every hook call with paths relative to the root.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "batch/folder_scan.h"

namespace tintora::test {

class TempTree {
public:
    TempTree()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tintora_scan_XXXXXX").string();
        if (mkdtemp(tmpl.data()))
            root_ = tmpl;
    }
    ~TempTree()
    {
        if (root_.empty())
            return;
        std::error_code ec;
        // Locked folders from a test must be opened again before removal.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 root_, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    bool Ok() const { return !root_.empty(); }
    // Without a trailing '/'.
    std::string Root() const { return root_; }
    std::string Path(const std::string& rel) const { return root_ + "/" + rel; }

    // Creates the file `rel` (and its folders) holding `text`.
    void File(const std::string& rel, const std::string& text = "x") const
    {
        std::filesystem::create_directories(std::filesystem::path(Path(rel)).parent_path());
        std::ofstream(Path(rel), std::ios::binary) << text;
    }
    void Folder(const std::string& rel) const { std::filesystem::create_directories(Path(rel)); }
    void Link(const std::string& target, const std::string& rel) const
    {
        std::filesystem::create_symlink(target, Path(rel));
    }

private:
    std::string root_;
};

// Records hook calls as "file:a/b.jpg", "done:a/", "enter:a/", "leave:a/"
// ("done:" alone for the root).
class RecordingScan : public CSrchDir {
public:
    explicit RecordingScan(std::string root) : root_(std::move(root)) {}

    std::vector<std::string> events;

protected:
    void OnFile(const std::string& path, const FindData& fd) override
    {
        EXPECT_FALSE(fd.isFolder) << path;
        EXPECT_EQ(std::filesystem::path(path).filename().string(), fd.name);
        events.push_back("file:" + Rel(path));
    }
    void OnEnterFolder(const std::string& path, const FindData& fd) override
    {
        EXPECT_TRUE(fd.isFolder) << path;
        events.push_back("enter:" + Rel(path));
    }
    void OnLeaveFolder(const std::string& path, const FindData& fd) override
    {
        EXPECT_TRUE(fd.isFolder) << path;
        events.push_back("leave:" + Rel(path));
    }
    void OnFolderDone(const std::string& folder) override { events.push_back("done:" + Rel(folder)); }

    std::string Rel(const std::string& path) const
    {
        const std::string prefix = root_ + "/";
        return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : "?" + path;
    }

    std::string root_;
};

// Just the reported files, sorted: for tests about which files, not when.
inline std::vector<std::string> Files(const std::vector<std::string>& events)
{
    std::vector<std::string> files;
    for (const std::string& e : events)
        if (e.rfind("file:", 0) == 0)
            files.push_back(e.substr(5));
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace tintora::test
