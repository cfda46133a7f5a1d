// The archive bombs for bench/archive_bombs.sh:
//   tintora_archive_tool bombs DIR   writes every bomb into DIR and prints
//                                    "NAME<TAB>EXPECTED ANSWER" a line
//   tintora_archive_tool read FILE   opens FILE and reads every page; prints
//                                    the first refusal ("open: REASON" when the
//                                    archive is refused) or "read"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive_bombs.h"

int main(int argc, char** argv)
{
    using namespace tintora;
    if (argc == 3 && std::strcmp(argv[1], "bombs") == 0) {
        for (const test::ArchiveBomb& bomb : test::AllArchiveBombs()) {
            test::WriteBytes(std::string(argv[2]) + "/" + bomb.name, bomb.bytes);
            std::printf("%s\t%s\n", bomb.name, bomb.refusal);
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) {
        ArchiveReader r;
        std::string reason;
        if (!r.Open(argv[2], &reason)) {
            std::printf("open: %s\n", reason.c_str());
            return 1;
        }
        std::string answer = "read";
        for (const ArchivePage& p : r.Pages()) {
            std::vector<uint8_t> bytes;
            if (!r.ReadPage(p.index, bytes, &reason) && answer == "read")
                answer = reason;
        }
        std::printf("%s\n", answer.c_str());
        return answer == "read" ? 0 : 1;
    }
    std::fprintf(stderr, "usage: tintora_archive_tool bombs DIR | read FILE\n");
    return 2;
}
