/*
 * Keeps paths back to back in one text buffer, with a table of byte offsets to where each starts.
 * Append grows both buffers in fixed steps before copying anything. Get turns a 1-based index into
 * a pointer into the text. Clear frees both buffers and serves the destructor and the move
 * assignment.
 */
#include "batch/path_list.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tintora {

PathList::~PathList()
{
    Clear();
}

PathList::PathList(PathList&& other) noexcept
    : text_(std::exchange(other.text_, nullptr)),
      textUsed_(std::exchange(other.textUsed_, 0)),
      textCapacity_(std::exchange(other.textCapacity_, 0)),
      starts_(std::exchange(other.starts_, nullptr)),
      tableCapacity_(std::exchange(other.tableCapacity_, 0)),
      count_(std::exchange(other.count_, 0))
{
}

PathList& PathList::operator=(PathList&& other) noexcept
{
    if (this != &other) {
        // Frees this list's own buffers before taking over the other's; the other is left empty
        // and usable.
        Clear();
        text_ = std::exchange(other.text_, nullptr);
        textUsed_ = std::exchange(other.textUsed_, 0);
        textCapacity_ = std::exchange(other.textCapacity_, 0);
        starts_ = std::exchange(other.starts_, nullptr);
        tableCapacity_ = std::exchange(other.tableCapacity_, 0);
        count_ = std::exchange(other.count_, 0);
    }
    return *this;
}

int PathList::Append(const char* path)
{
    if (!path)
        return kNullPath;
    // strnlen stops at kMaxPathBytes, so a length equal to the limit stands for any path of 4095
    // bytes or more.
    const size_t len = strnlen(path, kMaxPathBytes);
    if (len >= kMaxPathBytes)
        return kTooLong;
    // The new count is returned as the index, so it must stay within int.
    if (count_ == INT_MAX)
        return kOutOfMemory;

    // Both buffers are grown before anything is written, so a failure of the
    // second leaves the list as it was (a grown first buffer is harmless).
    const size_t need = textUsed_ + len + 1;
    if (need > textCapacity_) {
        // Rounds the shortfall up to whole steps: with capacity 4096, 4090 bytes used and a 9-byte
        // path, need is 4100, steps is 1 and the capacity becomes 8192.
        const size_t steps = (need - textCapacity_ + kTextStep - 1) / kTextStep;
        const size_t capacity = textCapacity_ + steps * kTextStep;
        char* grown = static_cast<char*>(std::realloc(text_, capacity));
        if (!grown)
            return kOutOfMemory;
        text_ = grown;
        textCapacity_ = capacity;
    }
    // Grows one step ahead of filling: with 1024 slots it grows once count_ reaches 1023.
    if (static_cast<size_t>(count_) + 1 >= tableCapacity_) {
        const size_t capacity = tableCapacity_ + kTableStep;
        size_t* grown = static_cast<size_t*>(std::realloc(starts_, capacity * sizeof(size_t)));
        if (!grown)
            return kOutOfMemory;
        starts_ = grown;
        tableCapacity_ = capacity;
    }

    std::memcpy(text_ + textUsed_, path, len + 1);
    starts_[count_] = textUsed_;
    textUsed_ = need;
    return ++count_;
}

const char* PathList::Get(int index) const
{
    if (index < 1 || index > count_)
        return nullptr;
    return text_ + starts_[index - 1];
}

void PathList::Clear()
{
    std::free(text_);
    std::free(starts_);
    text_ = nullptr;
    starts_ = nullptr;
    textUsed_ = textCapacity_ = tableCapacity_ = 0;
    count_ = 0;
}

}  // namespace tintora
