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
//
// A target that is a symbolic link (or a chain of them) is written through:
// the file at the end of the links is replaced and the links stay, as text
// editors do. A dangling link gets its file created; a loop fails Open().
//
// A replaced file keeps what the rename alone would lose, as far as this
// process may set it: its owner and group (the group alone when only that is
// allowed), its extended attributes with the ACLs among them, and its mode,
// set-id bits included.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace tintora {

class SafeFileWriter {
public:
    SafeFileWriter() = default;
    // Without a successful Commit() the temporary file is removed.
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the temporary file in the folder of the file `target` names
    // (after following its links). A new file gets the usual mode of a new
    // file (0666 less the umask); replacing an existing regular file keeps
    // that file's permission bits from the start, so a private file's new
    // bytes are never readable by others.
    [[nodiscard]] bool Open(const std::string& target, std::string* reason = nullptr);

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

    // Flushes, gives the new file the replaced file's owner, attributes and
    // mode, syncs and renames over the target. On failure the temporary file
    // is removed and the target is left as it was.
    [[nodiscard]] bool Commit(std::string* reason = nullptr);

    // Removes the temporary file; the target is untouched.
    void Abandon();

    bool IsOpen() const { return fd_ >= 0; }
    // A path that opens the temporary file while it is open: its hidden
    // name, or "/proc/self/fd/N" for an unnamed file.
    const std::string& TempPath() const { return tempPath_; }
    // The file that Commit() replaces: the target with its links followed.
    const std::string& Target() const { return target_; }

private:
    bool Flush();
    bool CloseFile();
    // Gives the finished file the target's name; 0 or an errno value.
    int NameAndReplace();

    std::string target_;
    std::string tempPath_;
    int fd_ = -1;
    FILE* stream_ = nullptr;
    std::unique_ptr<char[]> streamBuffer_;  // stream_'s, freed after it closes
    bool failed_ = false;
    bool unnamed_ = false;  // O_TMPFILE: no name until Commit()
};

}  // namespace tintora
