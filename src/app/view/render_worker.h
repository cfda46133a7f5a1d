#pragma once

// The background thread of one view: runs a procedure until asked to stop,
// with a wake signal the procedure waits on between passes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tintora {

class RenderWorker {
public:
    using Procedure = std::function<void(RenderWorker& worker)>;

    RenderWorker() = default;
    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;
    ~RenderWorker() { Stop(); }

    // Stops a running thread, then keeps `procedure` for the next Start.
    void SetProcedure(Procedure procedure);
    // Stops a running thread and starts a new one with the procedure.
    void Start();
    // Wakes the thread, asks it to stop and waits until it has ended.
    void Stop();
    bool StopRequested() const { return stop_.load(std::memory_order_acquire); }
    bool Running() const { return thread_.joinable(); }

    // Wakes a waiting procedure (or makes its next wait return at once).
    void Wake();
    // Called by the procedure: waits until woken, asked to stop, or `limit` passed.
    void WaitForWake(std::chrono::milliseconds limit);

private:
    Procedure procedure_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
};

}  // namespace tintora
