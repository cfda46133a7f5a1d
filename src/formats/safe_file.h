#pragma once

// Writing a file so that a failure never leaves a partial file behind and
// never damages the file being replaced: bytes go to a temporary file in the
// target's own folder (so the final rename stays on one file system), which
// is synced and given the target's name only on Commit().
//
// On Linux the temporary file is unnamed (O_TMPFILE), so even a killed
// process leaves nothing: Commit() links it straight to the target's name
// when that is free, or to a hidden name renamed over the target at once.
// Where the file system or a missing /proc refuses unnamed files, a hidden
// ".<target name>.XXXXXX" is written instead and renamed on Commit().

#include <cstddef>
#include <cstdio>
#include <string>

namespace tintora {

class SafeFileWriter {
public:
    SafeFileWriter() = default;
    // Without a successful Commit() the temporary file is removed.
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the temporary file in the folder of `target`. A new file gets
    // the usual mode of a new file (0666 less the umask); replacing an
    // existing regular file keeps that file's permission bits.
    bool Open(const std::string& target, std::string* reason = nullptr);

    // Appends bytes; false (and the writer is marked failed) on any error.
    bool Write(const void* data, size_t size);

    // For libraries that write through a descriptor or a stdio stream. Use one
    // way of writing per file, or Write() and the stream in any order (Write()
    // goes through the stream once it exists). Never close either yourself.
    int Fd() const { return fd_; }
    FILE* Stream();

    // Marks the output failed, e.g. when a library reported an error through
    // its own channel; Commit() then refuses.
    void Fail() { failed_ = true; }

    // Flushes, syncs and renames over the target. On failure the temporary
    // file is removed and the target is left as it was.
    bool Commit(std::string* reason = nullptr);

    // Removes the temporary file; the target is untouched.
    void Abandon();

    bool IsOpen() const { return fd_ >= 0; }
    // A path that opens the temporary file while it is open: its hidden
    // name, or "/proc/self/fd/N" for an unnamed file.
    const std::string& TempPath() const { return tempPath_; }
    const std::string& Target() const { return target_; }

private:
    bool FlushAndSync();
    bool CloseFile();
    // Gives the finished file the target's name; 0 or an errno value.
    int NameAndReplace();

    std::string target_;
    std::string tempPath_;
    int fd_ = -1;
    FILE* stream_ = nullptr;
    bool failed_ = false;
    bool unnamed_ = false;  // O_TMPFILE: no name until Commit()
};

}  // namespace tintora
