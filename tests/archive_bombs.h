#pragma once

// Archives made to exhaust memory or time, shared by tests/archive_bomb_test.cpp
// (memory, in a forked child) and bench/archive_bombs.sh (time and memory of
// a whole process). Each must be refused; what each read answers is listed.

#include <string>
#include <vector>

#include "archive_maker.h"
#include "pdf_maker.h"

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
    // PDF books: a page of 200 x 200 inches (60000 x 60000 pixels at
    // 300 DPI); a page declaring an image of 100000 x 100000 pixels in a few
    // bytes; a small image drawn a million points wide.
    {
        bombs.push_back(
            {"page_200in.pdf", MakePdf({VectorPage(14400, 14400, "0 0 1 rg 0 0 9 9 re f\n")}), "too large"});
        PdfImage declared;
        declared.width = 100000;
        declared.height = 100000;
        declared.colorSpace = "/DeviceGray";
        declared.filter = "/FlateDecode";
        declared.data = Deflate(Bytes(1 << 16, 0));
        bombs.push_back({"image_100000x100000.pdf", MakePdf({ImagePage(declared, 612, 792)}), "too large"});
        PdfImage small;
        small.width = 2;
        small.height = 2;
        small.colorSpace = "/DeviceGray";
        small.data = Bytes(4, 0x80);
        PdfPage wide = ImagePage(small, 612, 792);
        wide.content = "q 1000000 0 0 1000000 0 0 cm /Im0 Do Q\n";
        bombs.push_back({"image_drawn_1e6pt.pdf", MakePdf({wide}), "too large"});
    }
    return bombs;
}

}  // namespace tintora::test
