#pragma once

// Splitting a page's rows over threads. A page is cut into bands of
// consecutive rows; each band's work must depend only on the rows it is
// given (and write only those), so the result is the same for any number of
// bands, one included.

#include <climits>
#include <cstdint>
#include <functional>

namespace tintora {

// Rows [begin, end) of band `index`.
struct RowBand {
    int index = 0;
    int begin = 0;
    int end = 0;
};

// The cores this process may run on (its CPU affinity: `taskset`, a
// container's cpuset), at least 1.
int UsableCores();

// The threads row work may use: the usable cores, unless set with
// SetRowThreads, or for the calling thread with ScopedThreadRowThreads.
int RowThreads();
// Sets the threads of row work for the whole program (tests force a split
// with it whatever the machine); 0 goes back to the cores. Returns the
// previous setting.
int SetRowThreads(int threads);

// SetRowThreads for a scope.
class ScopedRowThreads {
public:
    explicit ScopedRowThreads(int threads) : saved_(SetRowThreads(threads)) {}
    ~ScopedRowThreads() { SetRowThreads(saved_); }
    ScopedRowThreads(const ScopedRowThreads&) = delete;
    ScopedRowThreads& operator=(const ScopedRowThreads&) = delete;

private:
    int saved_;
};

// The row threads of the calling thread only, for a scope: a batch worker
// whose sibling workers already fill the cores takes 1, instead of starting
// helper threads that would only queue behind them.
class ScopedThreadRowThreads {
public:
    explicit ScopedThreadRowThreads(int threads);
    ~ScopedThreadRowThreads();
    ScopedThreadRowThreads(const ScopedThreadRowThreads&) = delete;
    ScopedThreadRowThreads& operator=(const ScopedThreadRowThreads&) = delete;

private:
    int saved_;
};

// How many bands suit `rows` rows of work that grows with `pixels`: one per
// `pixelsPerBand` (at least one), at most RowThreads(), `maxBands` and `rows`.
int RowBandCount(int64_t pixels, int rows, int64_t pixelsPerBand, int maxBands = INT_MAX);

// Band `index` of `rows` rows cut into `bands`: rows [rows * index / bands,
// rows * (index + 1) / bands), so the bands differ by a row at most and
// together cover every row once.
RowBand RowBandOf(int rows, int bands, int index);

// Calls `work` for every band of `rows` rows cut into `bands` (brought into
// 1 .. max(rows, 1)): band 0 on the calling thread, the others on threads of
// their own (a band whose thread cannot be started runs on the calling
// thread). Returns when all are done; an exception from a band is rethrown
// here after every band has ended (the lowest band's first).
void ForEachRowBand(int rows, int bands, const std::function<void(const RowBand& band)>& work);

}  // namespace tintora
