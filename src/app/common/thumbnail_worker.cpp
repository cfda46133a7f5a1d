/*
 * Runs one thread that takes jobs from a queue guarded by mutex_. It makes each thumbnail through
 * the cache without the lock held and emits made with the serial that was current when the job was
 * taken. SetJobs replaces the queue and the serial together and wakes the thread. The destructor
 * sets stop_, wakes the thread and joins it.
 */
#include "app/common/thumbnail_worker.h"

#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include "app/common/thumbnail_cache.h"
#include "viewer/thumbnail_rules.h"

namespace tintora {

ThumbnailWorker::ThumbnailWorker(ThumbnailCache& cache, int side, QObject* parent)
    : QObject(parent), cache_(cache), side_(side)
{
    thread_ = QThread::create([this] { Run(); });
    thread_->setObjectName(QStringLiteral("Thumbnails"));
    thread_->start();
}

ThumbnailWorker::~ThumbnailWorker()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    // stop_ is checked only between jobs, so this returns once the page being made is finished and
    // its made signal sent.
    thread_->wait();
    delete thread_;
}

void ThumbnailWorker::SetJobs(quint64 serial, const QList<Job>& jobs)
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Set under the same lock as the queue, so a popped job is always paired with the serial
        // of the list it came from.
        serial_ = serial;
        jobs_.assign(jobs.begin(), jobs.end());
    }
    wake_.notify_all();
}

int ThumbnailWorker::Waiting() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return int(jobs_.size());
}

void ThumbnailWorker::Run()
{
    // Below the page windows' render threads: a thumbnail gives way to the
    // page being read. A nice value rather than an idle class, so thumbnails
    // still come while other programs keep the processors busy.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    ThumbnailReader reader;
    for (;;) {
        Job job;
        quint64 serial = 0;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            // The predicate covers spurious wakeups, and stop_ wins over any jobs still waiting.
            wake_.wait(hold, [this] { return stop_ || !jobs_.empty(); });
            if (stop_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            serial = serial_;
        }
        // SetJobs may replace the queue while this runs; the result still goes out under its old
        // serial, which the receiver can compare with its current list.
        const ThumbnailCache::Result result =
            job.archive.isEmpty() ? cache_.Get(job.name, side_, reader)
                                  : cache_.GetArchivePage(job.name, job.archive, side_, reader, job.cover);
        emit made(serial, job.row, result.image);
    }
}

}  // namespace tintora
