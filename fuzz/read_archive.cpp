// Opens arbitrary bytes as an archive and reads its pages: forward, then a
// step back and a jump, which restart the stream kinds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/archive_backend.h"
#include "archive/archive_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Lower limits keep every run short; the checks are the same code.
    static const bool limited = [] {
        tintora::ArchiveLimits limits;
        limits.maxEntries = 2000;
        limits.maxEntryBytes = uint64_t(8) << 20;
        limits.maxStreamBytes = uint64_t(32) << 20;
        tintora::SetArchiveLimits(limits);
        // TINTORA_FUZZ_LOUD=1 keeps libunarr's stderr (and any report in it).
        if (std::getenv("TINTORA_FUZZ_LOUD"))
            tintora::archive_detail::SetUnarrDiagnosticsQuiet(false);
        return true;
    }();
    (void)limited;
    tintora::ArchiveReader reader;
    if (!reader.OpenMemory(data, size))
        return 0;
    const std::vector<tintora::ArchivePage>& pages = reader.Pages();
    std::vector<uint8_t> bytes;
    const size_t n = pages.size() < 64 ? pages.size() : 64;
    for (size_t i = 0; i < n; ++i)
        static_cast<void>(reader.ReadPage(pages[i].index, bytes));
    if (n >= 2) {
        static_cast<void>(reader.ReadPage(pages[n - 2].index, bytes));
        static_cast<void>(reader.ReadPage(pages[0].index, bytes));
        static_cast<void>(reader.ReadPage(pages[n - 1].index, bytes));
    }
    reader.FindPage("a.jpg");
    return 0;
}
