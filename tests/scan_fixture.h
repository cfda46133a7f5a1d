#pragma once

// A scanner for the scanner tests that records every hook call with paths
// relative to the root of a TempTree.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "batch/folder_scan.h"
#include "temp_tree.h"

namespace tintora::test {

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
