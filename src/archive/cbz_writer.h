#pragma once

// Writes a CBZ (a ZIP of pages) for the batch's archive output: each entry is
// stored as given (the pages are already encoded; no recompression), in the
// order added, into a temporary file in the target's folder that takes the
// target's name only on Commit() (SafeFileWriter). One thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tintora {

class CbzWriter {
public:
    CbzWriter();
    // Without a successful Commit() nothing is left behind.
    ~CbzWriter();
    CbzWriter(const CbzWriter&) = delete;
    CbzWriter& operator=(const CbzWriter&) = delete;

    // Starts the archive that Commit() will put at `target`. Returns 1, or 0
    // with the reason.
    [[nodiscard]] int Open(const std::string& target, std::string* reason = nullptr);

    // Adds an entry holding `size` bytes, stored. `entryName` is a relative
    // path with '/' between folders (a page's safePath with its new
    // extension); absolute names, ".." components and names that are not
    // UTF-8 are refused ("bad entry name"). `unixTime` is the entry's
    // modification time (seconds since 1970; negative: now). After a failed
    // Add the archive is abandoned and Commit() refuses.
    [[nodiscard]] int Add(std::string_view entryName, const uint8_t* data, size_t size, int64_t unixTime = -1,
                          std::string* reason = nullptr);
    // The same with the bytes and the modification time of the file `path`.
    [[nodiscard]] int AddFile(std::string_view entryName, const std::string& path, std::string* reason = nullptr);

    // Finishes the archive and gives it the target's name. Returns 1, or 0
    // with the reason (the target is then left as it was).
    [[nodiscard]] int Commit(std::string* reason = nullptr);
    // Drops the temporary file; the target is untouched.
    void Abandon();

    // Entries added so far.
    size_t Count() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tintora
