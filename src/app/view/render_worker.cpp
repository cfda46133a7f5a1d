/*
 * Runs one procedure on a std::thread that polls a stop flag and waits on a wake signal. Stop sets
 * the flag, wakes and joins, then clears both flags so the next Start begins fresh.
 */
#include "app/view/render_worker.h"

namespace tintora {

void RenderWorker::SetProcedure(Procedure procedure)
{
    Stop();
    procedure_ = std::move(procedure);
}

void RenderWorker::Start()
{
    if (!procedure_)
        return;
    Stop();
    thread_ = std::thread([this] { procedure_(*this); });
}

void RenderWorker::Stop()
{
    if (!thread_.joinable())
        return;
    stop_.store(true, std::memory_order_release);
    // Waking after setting stop makes a waiting procedure return at once instead of sitting out
    // its limit.
    Wake();
    thread_.join();
    stop_.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = false;
}

void RenderWorker::Wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

void RenderWorker::WaitForWake(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, limit, [this] { return woken_ || StopRequested(); });
    // Cleared after each wait, so one Wake ends at most one wait. A Wake that comes before the
    // wait is not lost.
    woken_ = false;
}

}  // namespace tintora
