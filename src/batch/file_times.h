#pragma once

// The times of a file, remembered from a source and put on a file made from
// it. Linux can set access and modification times only: a file's birth time
// is fixed by the file system when the file is created, so the creation time
// is read (where the file system keeps one) but never written.

#include <ctime>
#include <string>

namespace tintora {

struct FileTimes {
    timespec created{};  // birth time, or the modification time where there is none
    timespec modified{};
    timespec accessed{};
};

// False when the file cannot be examined.
bool GetFileTimes(const std::string& path, FileTimes& out);

// Sets the access and modification times of `path` (following links);
// false when the file system refuses.
bool SetFileTimes(const std::string& path, const FileTimes& times);

}  // namespace tintora
