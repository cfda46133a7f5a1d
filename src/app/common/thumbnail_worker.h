#pragma once

// The thread that makes thumbnails for the thumbnails panel: one page at a
// time, from the thumbnail cache when it holds the page, at a lower priority
// than the program's other threads. Its queue is replaced, never added to:
// the panel hands it the rows on screen, first one first, and rows scrolled
// away are dropped before they are made. It shares no lock with the page
// windows and their render threads.

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>

class QThread;

namespace tintora {

class ThumbnailCache;

class ThumbnailWorker : public QObject {
    Q_OBJECT
public:
    struct Job {
        int row = 0;
        QString name;        // the page file, or ARCHIVE/INNER
        QString archive;     // the archive the page lies in; empty for a page file
        bool cover = false;  // an archive's first page: also the archive's own thumbnail
    };

    // Starts the thread. `cache` must outlive the worker.
    ThumbnailWorker(ThumbnailCache& cache, int side, QObject* parent = nullptr);
    // Stops the thread after the page it is making.
    ~ThumbnailWorker() override;

    // What to make next for the list `serial`, in order; replaces whatever
    // was waiting.
    void SetJobs(quint64 serial, const QList<Job>& jobs);
    int Waiting() const;

signals:
    // A thumbnail of row `row` of the list `serial` is made (a null image:
    // the page could not be read). Sent from the worker's thread.
    void made(quint64 serial, int row, const QImage& image);

private:
    void Run();

    ThumbnailCache& cache_;
    const int side_;
    QThread* thread_ = nullptr;
    mutable std::mutex mutex_;  // the fields below; never held while a page is read
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    quint64 serial_ = 0;
    bool stop_ = false;
};

}  // namespace tintora
