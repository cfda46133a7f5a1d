#pragma once

// Runs jobs on worker threads and hands their results back on the calling
// thread strictly in the order the jobs were submitted, whatever order they
// finish in. Whatever the results do there (log lines, counts, pages shown)
// therefore happens exactly as a sequential loop over the jobs would do it,
// only sooner.
//
// The calling thread blocks in Submit and Finish, but keeps asking whether to
// stop while it waits, so a front end that pumps its messages in that
// question stays responsive. Hooks run as follows:
//   work           on a worker thread, one job at a time per worker;
//   deliver        on the calling thread, in submission order, never while
//                  the runner's lock is held (it may call Stop);
//   mustWait       on the calling thread under the runner's lock (it must not
//                  call back into the runner);
//   stopRequested  on the calling thread, before each job is handed out and
//                  after every wake-up while waiting, without the lock.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tintora {

template <class Job, class Result>
class OrderedRunner {
public:
    struct Hooks {
        // Does one job. `abandon` turns true once the run stops: a long job
        // may look at it and cut itself short; its result is still delivered.
        std::function<Result(const Job& job, const std::atomic<bool>& abandon)> work;
        // Receives a finished job and its result; the runner is done with both.
        std::function<void(Job& job, Result& result)> deliver;
        // Whether `next` may start only once `earlier`, handed out before it,
        // has finished (they write the same file, say). Empty: never.
        std::function<bool(const Job& earlier, const Job& next)> mustWait;
        // True stops the run. Empty: never.
        std::function<bool()> stopRequested;
    };

    // `workers` threads (none: every job runs on the calling thread inside
    // Submit); at most `window` jobs (at least one) handed out and not yet
    // delivered; `pollInterval` is how often a waiting caller asks to stop.
    OrderedRunner(int workers, size_t window, Hooks hooks,
                  std::chrono::milliseconds pollInterval = std::chrono::milliseconds(20))
        : hooks_(std::move(hooks)), window_(std::max<size_t>(window, 1)), pollInterval_(pollInterval)
    {
        for (int i = 0; i < workers; ++i) {
            try {
                workers_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;  // fewer threads, or none: the calling thread does the work
            }
        }
    }

    // Stops the run and waits for the workers; results not yet delivered are
    // dropped.
    ~OrderedRunner()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
            StopLocked();
        }
        workCv_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }

    OrderedRunner(const OrderedRunner&) = delete;
    OrderedRunner& operator=(const OrderedRunner&) = delete;

    // Hands `job` out once there is room in the window and no unfinished
    // earlier job it must wait for, delivering finished results meanwhile.
    // False, with the job dropped, once the run has stopped. A job that threw
    // has its exception rethrown here at its place in the order (every earlier
    // result delivered first), and the run is stopped; so does a delivery
    // that throws.
    bool Submit(Job job)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            DeliverFinished(lock);
            if (stopped_)
                return false;
            const bool room = pending_.size() < window_;
            const bool clash = hooks_.mustWait && std::any_of(pending_.begin(), pending_.end(), [&](const auto& e) {
                                   return !e->done && hooks_.mustWait(e->job, job);
                               });
            if (room && !clash)
                break;
            WaitAndPoll(lock);
        }
        lock.unlock();
        // Asked once per job, as a sequential loop would ask before each.
        if (AskStop()) {
            Stop();
            return false;
        }
        if (workers_.empty()) {
            RunHere(job);
            return true;
        }
        auto entry = std::make_shared<Entry>(std::move(job));
        lock.lock();
        pending_.push_back(entry);
        queue_.push_back(std::move(entry));
        lock.unlock();
        workCv_.notify_one();
        return true;
    }

    // Waits for every job handed out and delivers the results in order. Jobs
    // that never started because of a stop are skipped.
    void Finish()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            DeliverFinished(lock);
            if (pending_.empty())
                return;
            WaitAndPoll(lock);
        }
    }

    // No further job starts; jobs in hand see `abandon` and are still
    // delivered by Finish.
    void Stop()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        StopLocked();
    }

    bool Stopped() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }

    // The worker threads that could be started (0: the calling thread works).
    int Workers() const { return static_cast<int>(workers_.size()); }

private:
    struct Entry {
        explicit Entry(Job&& j) : job(std::move(j)) {}
        Job job;
        std::optional<Result> result;
        std::exception_ptr error;
        bool started = false;
        bool done = false;
    };

    bool AskStop() const { return hooks_.stopRequested && hooks_.stopRequested(); }

    void StopLocked()
    {
        stopped_ = true;
        abandon_ = true;
        for (const auto& entry : queue_)
            entry->done = true;  // never started: nothing to deliver
        queue_.clear();
    }

    void WaitAndPoll(std::unique_lock<std::mutex>& lock)
    {
        doneCv_.wait_for(lock, pollInterval_);
        if (stopped_)
            return;
        lock.unlock();
        const bool stopNow = AskStop();
        lock.lock();
        if (stopNow)
            StopLocked();
    }

    // Delivers the finished jobs at the front of the order.
    void DeliverFinished(std::unique_lock<std::mutex>& lock)
    {
        while (!pending_.empty() && pending_.front()->done) {
            std::shared_ptr<Entry> entry = std::move(pending_.front());
            pending_.pop_front();
            if (!entry->started)
                continue;
            if (entry->error) {
                StopLocked();
                lock.unlock();
                std::rethrow_exception(entry->error);
            }
            lock.unlock();
            Deliver(entry->job, *entry->result);
            lock.lock();
        }
    }

    // A delivery that throws ends the run as a throwing job does.
    void Deliver(Job& job, Result& result)
    {
        try {
            hooks_.deliver(job, result);
        } catch (...) {
            Stop();
            throw;
        }
    }

    void RunHere(Job& job)
    {
        std::optional<Result> result;
        try {
            result.emplace(hooks_.work(job, abandon_));
        } catch (...) {
            Stop();
            throw;
        }
        Deliver(job, *result);
    }

    void Work()
    {
        for (;;) {
            std::shared_ptr<Entry> entry;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                workCv_.wait(lock, [this] { return quit_ || !queue_.empty(); });
                if (quit_)
                    return;
                entry = std::move(queue_.front());
                queue_.pop_front();
                entry->started = true;
            }
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                result.emplace(hooks_.work(entry->job, abandon_));
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                entry->result = std::move(result);
                entry->error = std::move(error);
                entry->done = true;
                // From here the calling thread alone owns the entry, so the
                // result and any exception are destroyed on that thread.
                entry.reset();
            }
            doneCv_.notify_all();
        }
    }

    const Hooks hooks_;
    const size_t window_;
    const std::chrono::milliseconds pollInterval_;
    mutable std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable doneCv_;
    std::deque<std::shared_ptr<Entry>> queue_;    // waiting for a worker
    std::deque<std::shared_ptr<Entry>> pending_;  // handed out, not yet delivered, in order
    std::atomic<bool> abandon_{false};
    bool stopped_ = false;
    bool quit_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace tintora
