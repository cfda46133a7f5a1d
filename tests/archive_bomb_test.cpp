// Archive bombs must be refused without the memory they ask for: each is read
// in a forked child that measures its own peak memory growth (the time bound
// is checked by bench/archive_bombs.sh, not here).

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "archive/archive_reader.h"
#include "archive_bombs.h"
#include "scan_fixture.h"

namespace tintora {
namespace {

constexpr int64_t kMaxGrowthKb = 100 * 1024;

int64_t StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::char_traits<char>::length(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::atoll(line.c_str() + n);
    return -1;
}

struct Outcome {
    int64_t growthKb = -1;
    char answer[120] = {};
};

// Opens `path` and reads every page in a child; the answer is the first
// refusal ("open: ..." when the archive itself is refused), or "read".
Outcome ReadInChild(const std::string& path)
{
    Outcome outcome;
    int fds[2];
    if (pipe(fds) != 0)
        return outcome;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Outcome o;
        // Drops the peak to the current size, so the next peak is the read's.
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const int64_t before = StatusKb("VmRSS:");
        std::string answer = "read";
        ArchiveReader r;
        std::string reason;
        if (!r.Open(path, &reason)) {
            answer = "open: " + reason;
        } else {
            for (const ArchivePage& p : r.Pages()) {
                std::vector<uint8_t> bytes;
                if (!r.ReadPage(p.index, bytes, &reason) && answer == "read")
                    answer = reason;
            }
        }
        o.growthKb = StatusKb("VmHWM:") - before;
        std::snprintf(o.answer, sizeof o.answer, "%s", answer.c_str());
        const ssize_t n = write(fds[1], &o, sizeof o);
        _exit(n == ssize_t(sizeof o) ? 0 : 3);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return outcome;
    }
    size_t have = 0;
    while (have < sizeof outcome) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(&outcome) + have, sizeof outcome - have);
        if (n <= 0)
            break;
        have += size_t(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (have != sizeof outcome)
        std::snprintf(outcome.answer, sizeof outcome.answer, "child ended: status %d", status);
    return outcome;
}

TEST(ArchiveBombs, EveryBombIsRefusedCheaply)
{
    test::TempTree tree;
    for (const test::ArchiveBomb& bomb : test::AllArchiveBombs()) {
        SCOPED_TRACE(bomb.name);
        EXPECT_LT(bomb.bytes.size(), size_t(12) << 20) << "a bomb is meant to be small";
        const std::string path = tree.Path(bomb.name);
        test::WriteBytes(path, bomb.bytes);
        const Outcome o = ReadInChild(path);
        EXPECT_STREQ(o.answer, bomb.refusal);
        EXPECT_GE(o.growthKb, 0);
        EXPECT_LT(o.growthKb, kMaxGrowthKb);
        std::remove(path.c_str());
    }
}

}  // namespace
}  // namespace tintora
