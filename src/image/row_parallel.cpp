/*
 * Splits a run of rows into contiguous bands and runs a callback on each: band 0 on the calling
 * thread, the others on new threads. The thread limit is the calling thread's override, else the
 * program-wide setting, else the cores this process may use. RowBandCount turns a pixel total into
 * a band count within that limit, and RowBandOf gives each band's rows.
 */
#include "image/row_parallel.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace tintora {

namespace {

std::atomic<int> g_rowThreads{0};
// A per-thread override, set by ScopedThreadRowThreads; when above zero it wins over g_rowThreads.
thread_local int t_rowThreads = 0;

}  // namespace

int UsableCores()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can allow fewer cores than the machine has, so it is checked first.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int RowThreads()
{
    if (t_rowThreads > 0)
        return t_rowThreads;
    const int set = g_rowThreads.load(std::memory_order_relaxed);
    if (set > 0)
        return set;
    // Counted once, on the first call that needs it.
    static const int cores = UsableCores();
    return cores;
}

ScopedThreadRowThreads::ScopedThreadRowThreads(int threads) : saved_(t_rowThreads)
{
    t_rowThreads = std::max(threads, 0);
}

ScopedThreadRowThreads::~ScopedThreadRowThreads()
{
    t_rowThreads = saved_;
}

int SetRowThreads(int threads)
{
    return g_rowThreads.exchange(std::max(threads, 0), std::memory_order_relaxed);
}

int RowBandCount(int64_t pixels, int rows, int64_t pixelsPerBand, int maxBands)
{
    const int most = std::min({RowThreads(), rows, maxBands});
    if (most <= 1 || pixels <= 0)
        return 1;
    // 4,000,000 pixels at 1 << 19 per band gives 7, then clamped to [1, most].
    const int64_t wanted = pixelsPerBand > 0 ? pixels / pixelsPerBand : most;
    return static_cast<int>(std::clamp<int64_t>(wanted, 1, most));
}

RowBand RowBandOf(int rows, int bands, int index)
{
    // The 64-bit product cannot overflow; 5 rows in 2 bands gives [0, 2) and [2, 5).
    const auto rowAt = [&](int i) { return static_cast<int>(int64_t{rows} * i / bands); };
    return RowBand{index, rowAt(index), rowAt(index + 1)};
}

void ForEachRowBand(int rows, int bands, const std::function<void(const RowBand& band)>& work)
{
    rows = std::max(rows, 0);
    bands = std::clamp(bands, 1, std::max(rows, 1));
    std::vector<std::exception_ptr> errors(static_cast<size_t>(bands));
    const auto run = [&](int index) {
        try {
            work(RowBandOf(rows, bands, index));
        } catch (...) {
            errors[static_cast<size_t>(index)] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(bands - 1));
    std::vector<int> leftOver;
    for (int index = 1; index < bands; ++index) {
        try {
            helpers.emplace_back(run, index);
        } catch (const std::system_error&) {
            leftOver.push_back(index);
        }
    }
    run(0);
    for (int index : leftOver)
        run(index);
    for (std::thread& t : helpers)
        t.join();
    // Every thread is joined first; then the lowest-indexed band's exception is rethrown.
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

}  // namespace tintora
