#pragma once

// A whole existing file mapped into memory (mmap), with a read-into-buffer
// fallback for files that cannot be mapped (some special file systems).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tintora {

// Reads up to `size` bytes from `fd`, going on after interruptions and short
// reads; returns how many arrived (fewer only at the end of the file or on error).
size_t ReadUpTo(int fd, void* buffer, size_t size);

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { Close(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps all of `path` (read-only, or read-write sharing changes with the
    // file). Fails for a missing, empty or non-regular file and for files of
    // 4 GB or more. Returns 1 and fills data/size, or 0 with both cleared and
    // `reason` set: "cannot open", "not a file", "empty", "too large",
    // "cannot read", "out of memory" or, read-write only, "cannot map".
    int Open(bool readOnly, const std::string& path, uint8_t*& data, size_t& size, std::string* reason = nullptr);
    void Close();

    uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    int fd_ = -1;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
    std::vector<uint8_t> buffer_;  // the fallback copy (read-only opening only)
};

// The one way a page file's bytes are reached for reading: `path` is opened
// and mapped once and `use` sees all its bytes, for as long as it runs.
// Returns what `use` returns, or 0 with the reason of MappedFile::Open.
int UseFileBytes(const std::string& path, const std::function<int(const uint8_t* data, size_t size)>& use,
                 std::string* reason = nullptr);

}  // namespace tintora
