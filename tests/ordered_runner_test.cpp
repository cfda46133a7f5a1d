#include "util/ordered_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tintora {
namespace {

using Runner = OrderedRunner<int, std::string>;
using namespace std::chrono_literals;

// Waits for a flag without any timing: the tests force orders with flags and
// latches, never with sleeps.
void WaitFor(const std::atomic<bool>& flag)
{
    while (!flag.load())
        std::this_thread::yield();
}

// Three jobs held so that they finish last to first: job 2 lets job 1 end,
// job 1 lets job 0 end. The results still arrive 0, 1, 2, on the caller's
// thread, and the jobs ran on workers.
TEST(OrderedRunner, HandsResultsOverInSubmissionOrderWhateverFinishesFirst)
{
    std::atomic<bool> mayEnd[3] = {false, false, true};
    std::mutex mutex;
    std::vector<int> finished, delivered;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> workedOnCaller{0};

    Runner::Hooks hooks;
    hooks.work = [&](const int& job, const std::atomic<bool>&) {
        if (std::this_thread::get_id() == caller)
            ++workedOnCaller;
        WaitFor(mayEnd[job]);
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished.push_back(job);
        }
        if (job > 0)
            mayEnd[job - 1] = true;
        return "page " + std::to_string(job);
    };
    hooks.deliver = [&](int& job, std::string& result) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(result, "page " + std::to_string(job));
        delivered.push_back(job);
    };
    Runner runner(3, 3, hooks, 1ms);
    ASSERT_EQ(runner.Workers(), 3);
    for (int job = 0; job < 3; ++job)
        ASSERT_TRUE(runner.Submit(job));
    runner.Finish();
    EXPECT_EQ(finished, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(workedOnCaller.load(), 0);
}

// The same jobs give the same deliveries with the work on the calling thread
// (no workers), on one worker and on several, with a window that keeps
// every worker busy and one that is too small to; never more jobs are out
// than the window allows, and jobs that share a key never overlap.
TEST(OrderedRunner, AnyNumberOfWorkersGivesTheSequentialDeliveries)
{
    constexpr int kJobs = 60;
    auto keyOf = [](int job) { return job % 7 == 0 ? 0 : job; };  // every seventh job shares key 0
    std::vector<std::string> sequential;
    for (int job = 0; job < kJobs; ++job)
        sequential.push_back(std::to_string(job * job % 17));

    struct Case {
        int workers;
        size_t window;
    };
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 4}, Case{4, 8}, Case{4, 2}, Case{8, 1}}) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, window " + std::to_string(c.window));
        std::atomic<int> started{0}, deliveredCount{0}, sharedKeyRunning{0};
        std::atomic<bool> windowExceeded{false}, sharedKeyOverlap{false};
        std::vector<std::string> delivered;
        Runner::Hooks hooks;
        hooks.work = [&](const int& job, const std::atomic<bool>&) {
            if (++started - deliveredCount > static_cast<int>(c.window))
                windowExceeded = true;
            const bool shared = keyOf(job) == 0;
            if (shared && ++sharedKeyRunning > 1)
                sharedKeyOverlap = true;
            // Some work, so that later jobs may overtake earlier ones.
            unsigned v = static_cast<unsigned>(job);
            for (int i = 0; i < (kJobs - job) * 500; ++i)
                v = v * 1664525u + 1013904223u;
            if (shared)
                --sharedKeyRunning;
            return std::to_string(job * job % 17) + (v == 1 ? "!" : "");
        };
        hooks.deliver = [&](int&, std::string& result) {
            ++deliveredCount;
            delivered.push_back(result);
        };
        hooks.mustWait = [&](const int& earlier, const int& next) { return keyOf(earlier) == keyOf(next); };
        Runner runner(c.workers, c.window, hooks, 1ms);
        for (int job = 0; job < kJobs; ++job)
            ASSERT_TRUE(runner.Submit(job));
        runner.Finish();
        EXPECT_EQ(delivered, sequential);
        EXPECT_FALSE(windowExceeded.load());
        EXPECT_FALSE(sharedKeyOverlap.load());
    }
}

// A job that must wait for an earlier one with the same key starts only once
// that one has finished. Job 0 is held until the caller has asked for a stop
// twice after handing it out, which happens only while the caller waits:
// a runner that handed job 1 out at once would start it while job 0 is held.
TEST(OrderedRunner, AJobWaitsForAnUnfinishedEarlierJobItMustFollow)
{
    std::atomic<bool> release{false}, firstDone{false}, secondStartedEarly{false};
    std::atomic<int> asks{0};
    Runner::Hooks hooks;
    hooks.work = [&](const int& job, const std::atomic<bool>&) {
        if (job == 0) {
            WaitFor(release);
            firstDone = true;
        } else if (!firstDone) {
            secondStartedEarly = true;
        }
        return std::string();
    };
    hooks.deliver = [](int&, std::string&) {};
    hooks.mustWait = [](const int&, const int&) { return true; };
    hooks.stopRequested = [&] {
        if (++asks == 3)
            release = true;
        return false;
    };
    Runner runner(2, 4, hooks, 1ms);
    ASSERT_TRUE(runner.Submit(0));
    ASSERT_TRUE(runner.Submit(1));
    runner.Finish();
    EXPECT_TRUE(firstDone.load());
    EXPECT_FALSE(secondStartedEarly.load());
}

// A stop while the caller waits: the job in hand sees the abandon flag and is
// still delivered; the jobs queued behind it never start; Submit refuses
// every later job.
TEST(OrderedRunner, StopDropsJobsNotStartedAndDeliversTheJobInHand)
{
    std::latch firstStarted(1);
    std::atomic<int> asks{0};
    std::atomic<bool> laterStarted{false};
    std::vector<int> delivered;
    std::string firstResult;
    Runner::Hooks hooks;
    hooks.work = [&](const int& job, const std::atomic<bool>& abandon) {
        if (job != 0) {
            laterStarted = true;
            return std::string("later");
        }
        firstStarted.count_down();
        WaitFor(abandon);
        return std::string("abandoned");
    };
    hooks.deliver = [&](int& job, std::string& result) {
        delivered.push_back(job);
        if (job == 0)
            firstResult = result;
    };
    // Asked once before each of jobs 0..2 is handed out; the fourth question
    // comes while job 3 waits for room in the window.
    hooks.stopRequested = [&] {
        if (++asks < 4)
            return false;
        firstStarted.wait();
        return true;
    };
    Runner runner(1, 3, hooks, 1ms);
    for (int job = 0; job < 3; ++job)
        ASSERT_TRUE(runner.Submit(job));
    EXPECT_FALSE(runner.Submit(3));
    EXPECT_TRUE(runner.Stopped());
    EXPECT_FALSE(runner.Submit(4));
    runner.Finish();
    EXPECT_EQ(delivered, std::vector<int>{0});
    EXPECT_EQ(firstResult, "abandoned");
    EXPECT_FALSE(laterStarted.load());
}

// A job that throws: every earlier result is delivered, then the exception
// comes out of Submit or Finish on the calling thread and the run stops, as
// a sequential loop would end there. The same with the work on the calling
// thread, and for a delivery that throws.
TEST(OrderedRunner, AnExceptionArrivesInOrderAndStopsTheRun)
{
    struct Case {
        const char* name;
        int workers;
        bool inDelivery;
    };
    for (const Case c : {Case{"job, calling thread", 0, false}, Case{"job, one worker", 1, false},
                         Case{"job, three workers", 3, false}, Case{"delivery, three workers", 3, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<int> delivered;
        Runner::Hooks hooks;
        hooks.work = [&](const int& job, const std::atomic<bool>&) {
            if (job == 2 && !c.inDelivery)
                throw std::runtime_error("job 2");
            return std::to_string(job);
        };
        hooks.deliver = [&](int& job, std::string&) {
            if (job == 2 && c.inDelivery)
                throw std::runtime_error("job 2");
            delivered.push_back(job);
        };
        Runner runner(c.workers, 4, hooks, 1ms);
        std::string caught;
        try {
            for (int job = 0; job < 8; ++job)
                runner.Submit(job);
            runner.Finish();
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        EXPECT_EQ(caught, "job 2");
        EXPECT_EQ(delivered, (std::vector<int>{0, 1}));
        EXPECT_TRUE(runner.Stopped());
        EXPECT_FALSE(runner.Submit(9));
    }
}

// Leaving a runner with jobs in hand abandons them and joins its workers.
TEST(OrderedRunner, DestroyingARunnerAbandonsItsJobs)
{
    std::atomic<int> abandoned{0};
    std::latch started(2);
    {
        Runner::Hooks hooks;
        hooks.work = [&](const int&, const std::atomic<bool>& abandon) {
            started.count_down();
            WaitFor(abandon);
            ++abandoned;
            return std::string();
        };
        hooks.deliver = [](int&, std::string&) { ADD_FAILURE() << "delivered"; };
        Runner runner(2, 4, hooks, 1ms);
        ASSERT_TRUE(runner.Submit(0));
        ASSERT_TRUE(runner.Submit(1));
        started.wait();
    }
    EXPECT_EQ(abandoned.load(), 2);
}

}  // namespace
}  // namespace tintora
