#pragma once

// A growable list of paths in insertion order, indexed from 1. The texts sit
// back to back (each with its NUL) in one buffer, so a folder of thousands of
// pages costs two allocations that grow in steps rather than one per path.

#include <cstddef>

namespace tintora {

class PathList {
public:
    // Paths of this many bytes or more are refused; Linux paths are at most
    // PATH_MAX (4096) bytes with their NUL, so nothing a folder lists is lost.
    static constexpr size_t kMaxPathBytes = 4095;

    static constexpr int kNullPath = 0;
    static constexpr int kOutOfMemory = -1;
    static constexpr int kTooLong = -2;

    PathList() = default;
    ~PathList();
    PathList(const PathList&) = delete;
    PathList& operator=(const PathList&) = delete;
    PathList(PathList&& other) noexcept;
    PathList& operator=(PathList&& other) noexcept;

    // Copies `path` (UTF-8) and returns its index, which is the new count;
    // 0 for a null path, kTooLong for kMaxPathBytes bytes or more, kOutOfMemory
    // when a buffer cannot grow. On every failure the list is unchanged.
    int Append(const char* path);

    // The path at `index` (1..Count()), or null for any other index. Valid
    // until the next Append, Clear or destruction.
    const char* Get(int index) const;

    int Count() const { return count_; }

    // Frees both buffers; the list is empty and usable again.
    void Clear();

private:
    static constexpr size_t kTextStep = 4096;
    static constexpr size_t kTableStep = 1024;

    char* text_ = nullptr;
    size_t textUsed_ = 0;
    size_t textCapacity_ = 0;
    // Offsets rather than pointers, so moving the text buffer needs no
    // rebuilding of the table.
    size_t* starts_ = nullptr;
    size_t tableCapacity_ = 0;
    int count_ = 0;
};

}  // namespace tintora
