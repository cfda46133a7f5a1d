#pragma once

// A fresh folder under the temporary folder for one test, removed with
// everything in it when the tree goes, folders a test locked included. Plain
// C++ (no test framework), so the viewer tests use it as well.

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "file_bytes.h"

namespace tintora::test {

class TempTree {
public:
    // Throws when no folder can be made: a tree without a root would put the
    // test's files at "/name".
    explicit TempTree(const std::string& prefix = "tintora_test")
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot make a temporary folder from " + tmpl);
        root_ = tmpl;
    }
    ~TempTree() { Remove(); }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    // Taking another tree removes this one's folder first: a fresh tree for
    // each case of a table is `tree = TempTree();`.
    TempTree(TempTree&& other) noexcept : root_(std::exchange(other.root_, {})) {}
    TempTree& operator=(TempTree&& other) noexcept
    {
        if (this != &other) {
            Remove();
            root_ = std::exchange(other.root_, {});
        }
        return *this;
    }

    bool Ok() const { return !root_.empty(); }
    // Without a trailing '/'.
    const std::string& Root() const { return root_; }
    std::string Path(const std::string& rel) const
    {
        if (root_.empty())
            throw std::logic_error("a moved-from temporary tree has no folder");
        return root_ + "/" + rel;
    }

    // Creates the file `rel` (and its folders) holding `text`; its full path.
    std::string File(const std::string& rel, const std::string& text = "x") const
    {
        WriteText(Path(rel), text);
        return Path(rel);
    }
    std::string BinaryFile(const std::string& rel, const std::vector<uint8_t>& bytes) const
    {
        WriteBytes(Path(rel), bytes);
        return Path(rel);
    }
    // Creates the folder `rel` and those above it; its full path.
    std::string Folder(const std::string& rel) const
    {
        std::filesystem::create_directories(Path(rel));
        return Path(rel);
    }
    void Link(const std::string& target, const std::string& rel) const
    {
        std::filesystem::create_symlink(target, Path(rel));
    }
    // Entries directly in the folder `rel` ("" the root), hidden ones too.
    size_t EntryCount(const std::string& rel = "") const
    {
        const std::string dir = rel.empty() ? root_ : Path(rel);
        return static_cast<size_t>(
            std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
    }
    // Every regular file below the folder `rel` ("" the root), relative to
    // it, sorted.
    std::vector<std::string> FilesUnder(const std::string& rel) const
    {
        namespace fs = std::filesystem;
        const std::string dir = rel.empty() ? root_ : Path(rel);
        std::vector<std::string> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file())
                out.push_back(fs::relative(it->path(), dir).string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    void Remove() noexcept
    {
        if (root_.empty())
            return;
        namespace fs = std::filesystem;
        std::error_code walk, probe;
        // Folders a test locked must be opened again before they can be emptied.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, probe);
        for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, walk);
             !walk && it != fs::recursive_directory_iterator(); it.increment(walk))
            if (!it->is_symlink(probe) && it->is_directory(probe))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, probe);
        fs::remove_all(root_, probe);
        root_.clear();
    }

    std::string root_;
};

}  // namespace tintora::test
