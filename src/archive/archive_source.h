#pragma once

// The bytes of an archive: a file read with pread (never mapped, so a file
// shortened by another program while a book is open gives a read error, not
// SIGBUS) or a block in memory. Reads are safe from several threads at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tintora::archive_detail {

class ByteSource {
public:
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // A regular file (links followed); nullptr with "cannot open", "not a
    // file" or "empty".
    static std::unique_ptr<ByteSource> OpenFile(const std::string& path, std::string* reason);
    // Bytes that outlive the source.
    static std::unique_ptr<ByteSource> FromMemory(const uint8_t* data, size_t size);

    uint64_t Size() const { return size_; }
    // Exactly `n` bytes at `offset`; false when they are not all there.
    bool ReadAt(uint64_t offset, void* buffer, size_t n) const;
    // The whole block of a memory source, nullptr for a file.
    const uint8_t* Memory() const { return memory_; }
    // A name that opens this same file (through /proc when it exists, so a
    // file renamed meanwhile is still the one read), "" for memory.
    std::string SameFilePath() const;
    int Fd() const { return fd_; }

private:
    ByteSource() = default;
    int fd_ = -1;
    const uint8_t* memory_ = nullptr;
    uint64_t size_ = 0;
    std::string path_;
};

}  // namespace tintora::archive_detail
