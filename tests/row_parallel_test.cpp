/*
 * Tests the row-band helpers. ForEachRowBand splits a row count into consecutive bands and calls
 * back once per band, band 0 on the calling thread. RowBandCount chooses how many bands a job gets
 * from its pixels, rows, size per band, an optional cap and the thread setting. ScopedRowThreads
 * sets that setting for the program and ScopedThreadRowThreads for one thread, and UsableCores
 * counts the cores the affinity mask allows.
 */
#include "image/row_parallel.h"

#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tintora {
namespace {

// Every row lands in exactly one band, the bands are consecutive in index
// order and differ by a row at most, and band 0 runs on the calling thread;
// for no rows, one row, fewer rows than bands, primes and a page's worth.
TEST(RowParallel, EveryRowIsCoveredExactlyOnce)
{
    struct Case {
        int rows, bands, expectedBands;
    };
    // Zero or negative band counts and negative row counts fall back to one band, bands never
    // outnumber positive row counts, and zero rows still give one empty band.
    const Case cases[] = {
        {0, 1, 1},   {0, 4, 1}, {1, 1, 1},  {1, 8, 1},  {3, 8, 3}, {2, 2, 2}, {7, 2, 2},    {13, 5, 5},      {97, 7, 7},
        {101, 3, 3}, {7, 0, 1}, {7, -3, 1}, {-5, 3, 1}, {4, 4, 4}, {5, 4, 4}, {3508, 7, 7}, {65535, 64, 64},
    };
    const std::thread::id caller = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.bands) + " bands");
        // Negative row counts are taken as none here; hits has one spare slot so it is never of
        // size zero.
        const size_t rows = static_cast<size_t>(std::max(c.rows, 0));
        auto hits = std::make_unique<std::atomic<int>[]>(rows + 1);
        std::mutex mutex;
        std::vector<RowBand> seen;
        bool firstOnCaller = false;
        // Bands may run on several threads at once, so row hits are atomic and the list of bands
        // is guarded by the mutex.
        ForEachRowBand(c.rows, c.bands, [&](const RowBand& band) {
            for (int y = band.begin; y < band.end; ++y)
                ++hits[static_cast<size_t>(y)];
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(band);
            if (band.index == 0)
                firstOnCaller = std::this_thread::get_id() == caller;
        });
        for (size_t y = 0; y < rows; ++y)
            ASSERT_EQ(hits[y].load(), 1) << "row " << y;
        ASSERT_EQ(static_cast<int>(seen.size()), c.expectedBands);
        // Bands finish in any order, so they are sorted by index before their ranges are checked
        // to chain from 0 up to rows.
        std::sort(seen.begin(), seen.end(), [](const RowBand& a, const RowBand& b) { return a.index < b.index; });
        int next = 0, smallest = INT_MAX, largest = 0;
        for (int i = 0; i < c.expectedBands; ++i) {
            EXPECT_EQ(seen[static_cast<size_t>(i)].index, i);
            EXPECT_EQ(seen[static_cast<size_t>(i)].begin, next);
            next = seen[static_cast<size_t>(i)].end;
            smallest = std::min(smallest, seen[static_cast<size_t>(i)].end - seen[static_cast<size_t>(i)].begin);
            largest = std::max(largest, seen[static_cast<size_t>(i)].end - seen[static_cast<size_t>(i)].begin);
        }
        EXPECT_EQ(next, static_cast<int>(rows));
        EXPECT_LE(largest - smallest, 1);
        EXPECT_TRUE(firstOnCaller);
    }
}

// Per-band sums, as an operation that keeps a tally per band would keep
// them, add up to the one-band total for every split.
TEST(RowParallel, PerBandResultsAddUpToTheOneBandResult)
{
    constexpr int kRows = 1009;  // prime
    auto valueOf = [](int y) { return static_cast<uint64_t>(y) * 2654435761u % 1000003u; };
    uint64_t whole = 0;
    for (int y = 0; y < kRows; ++y)
        whole += valueOf(y);
    for (int bands : {1, 2, 3, 8, 31}) {
        SCOPED_TRACE(bands);
        std::vector<uint64_t> perBand(static_cast<size_t>(bands), 0);
        // Each band adds only to its own slot, so no lock is needed, and the total must not depend
        // on how the 1009 rows are split.
        ForEachRowBand(kRows, bands, [&](const RowBand& band) {
            for (int y = band.begin; y < band.end; ++y)
                perBand[static_cast<size_t>(band.index)] += valueOf(y);
        });
        uint64_t total = 0;
        for (uint64_t v : perBand)
            total += v;
        EXPECT_EQ(total, whole);
    }
}

TEST(RowParallel, BandCountFollowsTheWorkTheThreadsAndTheRows)
{
    struct Case {
        const char* name;
        int threads;
        int64_t pixels;
        int rows;
        int64_t perBand;
        int maxBands;
        int expected;
    };
    // From these cases: one band up to one band's worth of pixels, a band per full perBand
    // otherwise, no more than the threads, the rows or the cap, at least one, and as many as the
    // threads when perBand is 0.
    const Case cases[] = {
        {"below one band's work", 8, (1 << 20) - 1, 1000, 1 << 20, INT_MAX, 1},
        {"exactly one band's work", 8, 1 << 20, 1000, 1 << 20, INT_MAX, 1},
        {"two bands' work", 8, 2 << 20, 1000, 1 << 20, INT_MAX, 2},
        {"more work than threads", 4, 100 << 20, 1000, 1 << 20, INT_MAX, 4},
        {"one thread", 1, 100 << 20, 1000, 1 << 20, INT_MAX, 1},
        {"fewer rows than threads", 8, 100 << 20, 3, 1 << 20, INT_MAX, 3},
        {"one row", 8, 100 << 20, 1, 1 << 20, INT_MAX, 1},
        {"no rows", 8, 100 << 20, 0, 1 << 20, INT_MAX, 1},
        {"capped by the caller", 8, 100 << 20, 1000, 1 << 20, 2, 2},
        {"no work", 8, 0, 1000, 1 << 20, INT_MAX, 1},
        {"no size per band: as many as allowed", 6, 10, 1000, 0, INT_MAX, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedRowThreads threads(c.threads);
        EXPECT_EQ(RowThreads(), c.threads);
        EXPECT_EQ(RowBandCount(c.pixels, c.rows, c.perBand, c.maxBands), c.expected);
    }
    EXPECT_GE(RowThreads(), 1);  // the cores again
}

// A band that throws: the others still run to their end before the
// exception reaches the caller, so no thread outlives the call.
TEST(RowParallel, AnExceptionComesBackAfterEveryBandHasEnded)
{
    // Band 0 throws on the calling thread and band 2 on another; either way the other three bands
    // must be counted as ended before the catch.
    for (int failing : {0, 2}) {
        SCOPED_TRACE(failing);
        std::atomic<int> ended{0};
        std::string caught;
        try {
            ForEachRowBand(40, 4, [&](const RowBand& band) {
                if (band.index == failing)
                    throw std::runtime_error("band " + std::to_string(band.index));
                ++ended;
            });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        EXPECT_EQ(caught, "band " + std::to_string(failing));
        EXPECT_EQ(ended.load(), 3);
    }
}

// A batch worker's own setting holds on its thread only and wins over the
// program's; the cores counted are those the process may run on.
TEST(RowParallel, AThreadsOwnSettingStaysOnThatThread)
{
    const ScopedRowThreads program(6);
    int inWorker = 0, inWorkerAfter = 0, inWorkerBands = 0, otherThread = 0;
    std::thread worker([&] {
        {
            // The worker's setting of 1 holds it to one band even for plenty of work, while a
            // thread it starts, and the worker itself after the scope, see the program's 6.
            const ScopedThreadRowThreads mine(1);
            inWorker = RowThreads();
            inWorkerBands = RowBandCount(int64_t{100} << 20, 1000, 1 << 20);
            std::thread([&] { otherThread = RowThreads(); }).join();
        }
        inWorkerAfter = RowThreads();
    });
    worker.join();
    EXPECT_EQ(inWorker, 1);
    EXPECT_EQ(inWorkerBands, 1);
    EXPECT_EQ(otherThread, 6);
    EXPECT_EQ(inWorkerAfter, 6);
    EXPECT_EQ(RowThreads(), 6);
}

TEST(RowParallel, UsableCoresFollowTheAffinity)
{
    int pinned = 0;
    bool couldPin = false;
    // A fresh thread is pinned so the main thread's mask stays as it was; sched_setaffinity with
    // pid 0 acts on the calling thread.
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        couldPin = sched_setaffinity(0, sizeof one, &one) == 0;
        pinned = UsableCores();
    }).join();
    if (!couldPin)
        GTEST_SKIP() << "cannot pin a thread to CPU 0 here";
    EXPECT_EQ(pinned, 1);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // On the main thread the count must equal the CPUs in its affinity mask.
    EXPECT_EQ(UsableCores(), CPU_COUNT(&all));
}

}  // namespace
}  // namespace tintora
