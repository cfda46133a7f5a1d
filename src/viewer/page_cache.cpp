/*
 * Keeps rendered pages in one list ordered from most to least recently used, guarded by a mutex,
 * with a running byte total. StampOf ties a key to the file on disk and Make builds a full key
 * from it. Find and FindSource look up an entry and move it to the front, while Put inserts at the
 * front and trims from the back. Every public member takes mutex_ itself; EvictTo relies on its
 * caller already holding it.
 */
#include "viewer/page_cache.h"

#include <filesystem>
#include <system_error>

namespace tintora {

PageStamp StampOf(const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // A page inside an archive is named below the archive's path: the
    // archive is the file that changes.
    for (fs::path path(name); !path.empty(); path = path.parent_path()) {
        if (fs::is_regular_file(path, error)) {
            PageStamp stamp;
            stamp.size = fs::file_size(path, error);
            if (error)
                return {};
            const fs::file_time_type time = fs::last_write_time(path, error);
            if (error)
                return {};
            stamp.modified = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
            stamp.exists = true;
            return stamp;
        }
        // The root is its own parent, so without this stop the loop would never end for a name
        // with no file above it.
        if (path == path.parent_path())
            break;
    }
    return {};
}

PageCacheKey PageCacheKey::Make(const std::string& name, const CParaBlock& params, bool fit, int scale, int areaWidth,
                                int areaHeight, bool trim)
{
    PageCacheKey key;
    key.name = name;
    key.stamp = StampOf(name);
    for (size_t i = 0; i < kAllSlots.size(); ++i)
        key.params[i] = params.GetValue(kAllSlots[i]);
    key.fit = fit;
    key.scale = scale;
    // The area plays a part only when the page is fitted to it.
    if (fit && scale <= 0) {
        key.areaWidth = areaWidth;
        key.areaHeight = areaHeight;
    }
    key.trim = trim;
    return key;
}

size_t PageCache::BytesOf(const ReadyPage& page)
{
    size_t bytes = 0;
    if (page.source)
        bytes += page.source->BlockSize();
    // A display page that is the same image as the source is counted only once.
    if (page.display && page.display != page.source)
        bytes += page.display->BlockSize();
    return bytes;
}

ReadyPage PageCache::Find(const PageCacheKey& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) {
            // Moving the hit to the front keeps the list ordered by use, so eviction from the back
            // drops the least recently used entry.
            entries_.splice(entries_.begin(), entries_, it);
            ++hits_;
            return entries_.front().page;
        }
    }
    ++misses_;
    return {};
}

ReadyPage PageCache::FindSource(const std::string& name, const PageStamp& stamp)
{
    // Without a file there is no stamp to match on, so nothing is returned.
    if (!stamp.exists)
        return {};
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key.name == name && it->key.stamp == stamp && it->page.source) {
            entries_.splice(entries_.begin(), entries_, it);
            return {entries_.front().page.source, nullptr, entries_.front().page.grey};
        }
    }
    return {};
}

bool PageCache::Contains(const PageCacheKey& key) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : entries_)
        if (e.key == key)
            return true;
    return false;
}

bool PageCache::Put(const PageCacheKey& key, ReadyPage page)
{
    const size_t bytes = BytesOf(page);
    std::lock_guard<std::mutex> lock(mutex_);
    // Any entry under the same key is dropped first, so keys stay unique and its bytes leave the
    // total; a page then rejected below leaves nothing under the key.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) {
            bytes_ -= it->bytes;
            entries_.erase(it);
            break;
        }
    }
    if (!page.display || bytes > capacity_)
        return false;
    // Makes room for the new page: with 256 MiB capacity and a 10 MiB page, entries go from the
    // back until at most 246 MiB remain. The check above keeps this subtraction from wrapping.
    EvictTo(capacity_ - bytes);
    entries_.push_front(Entry{key, std::move(page), bytes});
    bytes_ += bytes;
    return true;
}

// Callers must hold mutex_.
void PageCache::EvictTo(size_t bytes)
{
    while (bytes_ > bytes && !entries_.empty()) {
        bytes_ -= entries_.back().bytes;
        entries_.pop_back();
    }
}

void PageCache::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    bytes_ = 0;
}

void PageCache::Remove(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Matches on name alone, so entries of every stamp and every rendering are dropped.
        if (it->key.name == name) {
            bytes_ -= it->bytes;
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

size_t PageCache::BytesInUse() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

size_t PageCache::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

int PageCache::Hits() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_;
}

int PageCache::Misses() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return misses_;
}

}  // namespace tintora
