#pragma once

// Archives made to exhaust memory or time, shared by tests/archive_bomb_test.cpp
// (memory, in a forked child) and bench/archive_bombs.sh (time and memory of
// a whole process). Each must be refused; what each read answers is listed.

#include <string>
#include <vector>

#include "archive_maker.h"

namespace tintora::test {

struct ArchiveBomb {
    const char* name;
    Bytes bytes;
    // What reading its pages must answer: the reason every page is refused
    // with, or "open: REASON" when the archive itself is refused.
    const char* refusal;
};

inline std::vector<ArchiveBomb> AllArchiveBombs()
{
    std::vector<ArchiveBomb> bombs;
    // 4 GiB of zeros deflated (4 MiB), declared honestly in ZIP64 fields.
    {
        RawZipEntry e;
        e.name = "page.jpg";
        e.data = DeflatedZeros(4096);
        e.method = 8;
        e.size = uint64_t(4) << 30;
        e.zip64 = true;
        bombs.push_back({"declared_4gib.cbz", RawZip({e}), "too large"});
        // The same data declared as 1 MiB.
        e.size = 1 << 20;
        e.zip64 = false;
        bombs.push_back({"lying_1mib_is_4gib.cbz", RawZip({e}), "larger than declared"});
        // Declared just under the entry limit: the data runs past it.
        e.size = (uint64_t(1) << 30) - 1;
        bombs.push_back({"lying_1gib_is_4gib.cbz", RawZip({e}), "larger than declared"});
    }
    // One small deflated block claimed by 10,000 entries of 1 GiB each.
    {
        std::vector<RawZipEntry> entries;
        RawZipEntry first;
        first.name = "p0.jpg";
        first.data = DeflatedZeros(1024);
        first.method = 8;
        first.size = uint64_t(1) << 30;
        entries.push_back(first);
        for (int i = 1; i < 10000; ++i) {
            RawZipEntry e;
            e.name = NumberedName("p", i, ".jpg");
            e.sameDataAs = 0;
            entries.push_back(e);
        }
        bombs.push_back({"overlapping_10000x1gib.cbz", RawZip(entries), "damaged: overlapping entries"});
    }
    // A stored page declaring 900 MiB in a file of a few bytes.
    {
        RawZipEntry e = Stored("page.jpg", Bytes(16, 0xFF));
        e.size = 900u << 20;
        RawZipEntry f = e;
        f.name = "other.jpg";
        bombs.push_back({"stored_claims_900mib.cbz", RawZip({e}), "damaged: stored sizes differ"});
    }
    // More entries than allowed.
    {
        std::vector<RawZipEntry> entries(100001);
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].name = NumberedName("", (long long)i, ".jpg");
        bombs.push_back({"entries_100001.cbz", RawZip(entries), "open: too many entries"});
    }
    return bombs;
}

}  // namespace tintora::test
