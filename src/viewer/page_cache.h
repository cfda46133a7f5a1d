#pragma once

// Display pages made before they are asked for: a window renders the pages
// beside the one it shows in the background and keeps them here, so a page
// turn that finds its page shows it without reading or enhancing anything.
//
// A page is found only under everything its pixels depend on: the page's
// name with the size and modification time of its file (for a page inside an
// archive, the archive's), every slot of the set it was enhanced with, and
// the fit area, scale, fit and trim flags it was brought to. A changed file,
// a changed parameter or a resized window therefore never gets an old page.
// The pages held are bounded in bytes; the least recently used goes first.
// Safe to use from several threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "image/dib_image.h"
#include "params/param_block.h"

namespace tintora {

// The size and modification time of the file behind a page name; a name
// that is no file (a page inside an archive, ARCHIVE/INNER) takes those of
// the nearest existing file above it. `exists` false when none was found.
struct PageStamp {
    bool exists = false;
    uintmax_t size = 0;
    int64_t modified = 0;  // nanoseconds of the file clock
    bool operator==(const PageStamp&) const = default;
};
PageStamp StampOf(const std::string& name);

struct PageCacheKey {
    std::string name;
    PageStamp stamp;
    std::array<int32_t, kParamCount> params{};
    int areaWidth = 0, areaHeight = 0, scale = 0;
    bool fit = false, trim = false;
    bool operator==(const PageCacheKey&) const = default;

    // The key of `name` as it is on disk now, rendered with `params`.
    static PageCacheKey Make(const std::string& name, const CParaBlock& params, bool fit, int scale, int areaWidth,
                             int areaHeight, bool trim);
};

// A page as read (with the grey flag its reader gave, -1 when it gave none)
// and as displayed.
struct ReadyPage {
    std::shared_ptr<const CDibImage> source;
    std::shared_ptr<const CDibImage> display;
    int grey = 0;
};

class PageCache {
public:
    static constexpr size_t kDefaultBytes = size_t{256} << 20;

    explicit PageCache(size_t capacityBytes = kDefaultBytes) : capacity_(capacityBytes) {}
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    // The page kept under exactly `key` (it becomes the most recently used),
    // or an empty page.
    ReadyPage Find(const PageCacheKey& key);
    bool Contains(const PageCacheKey& key) const;
    // The page as read of any page kept under `name` and `stamp`, whatever
    // it was rendered with (its display page left out), or an empty page: a
    // page as read depends on its file alone. Counts as neither hit nor miss.
    ReadyPage FindSource(const std::string& name, const PageStamp& stamp);
    // Keeps `page` under `key` (replacing one kept under it), then drops the
    // least recently used pages until the bound holds. A page larger than
    // the whole bound is not kept; false then.
    bool Put(const PageCacheKey& key, ReadyPage page);
    // Drops every page, or those of `name`.
    void Clear();
    void Remove(const std::string& name);

    size_t BytesInUse() const;
    size_t Count() const;
    size_t Capacity() const { return capacity_; }
    // Pages found and not found by Find since this object was made.
    int Hits() const;
    int Misses() const;

    // The bytes a page holds in memory (source and display page).
    static size_t BytesOf(const ReadyPage& page);

private:
    struct Entry {
        PageCacheKey key;
        ReadyPage page;
        size_t bytes = 0;
    };
    void EvictTo(size_t bytes);

    const size_t capacity_;
    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
    size_t bytes_ = 0;
    int hits_ = 0, misses_ = 0;
};

}  // namespace tintora
