#pragma once
// Runs one background job of a page at a time: the progress window in the
// page's slot, the poll every 100 ms, the error line of a failed job and the
// window closing under a running job. A page keeps only what it does with
// the result. Each page owns its runner; declared last among the page's
// members, it stops the job before the state the job writes is destroyed.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "common/worker_thread.h"
#include "gui/shell/view_host.h"

class QTimer;

namespace tandrel {

class ScanModel;
class TFormPleaseWait;

struct TJobOptions {
    bool window = true;  // a progress window in the slot, which the busy guard sees
    bool show = true;    // false: held in the slot but never shown (an unattended run)
    bool pause = false;  // the window's Pause button
    // The job shows its own failure (a message box): no error line besides.
    bool reportsOwnFailure = false;
    // Sets the window up before it appears, after the job has started.
    std::function<void(TFormPleaseWait&)> setup = {};
};

template <class Job>
struct TJobSteps {
    std::function<void(Job&)> tick = {};  // each poll while the job runs
    // Once the job has ended, its window closed and its error reported; the
    // runner is free again, so it may start the next job.
    std::function<void(Job&)> done = {};
    // Instead of done when the window is closing: no widget work there.
    std::function<void()> closed = {};
};

class TJobRunner : public QObject {
    Q_OBJECT
public:
    TJobRunner(TViewHost& host, TJobSlot slot);
    // Stops a running job.
    ~TJobRunner() override;

    // Starts a job made and set up but not started. False, and nothing
    // starts, while the last one runs.
    template <class Job>
    bool Run(std::unique_ptr<Job> job, TJobOptions options, TJobSteps<Job> steps);

    // From Run until the job has ended: false again in done.
    bool Running() const { return job_ != nullptr; }
    // As the progress window's Cancel: the job sees it and ends.
    void Cancel();
    // Cancels a running job and waits for its worker, for an owner going
    // away: neither done nor closed runs.
    void Stop();
    // The open progress window, else null.
    TFormPleaseWait* Window() const;

private:
    struct TErasedSteps {
        std::function<void()> tick;
        std::function<void(TWorkerThread&)> done;
        std::function<void()> closed;
    };
    bool Start(std::unique_ptr<TWorkerThread> job, TJobOptions options, TErasedSteps steps);
    void Poll();
    void End();

    TViewHost& host_;
    ScanModel& model_;  // also reached while the window is being destroyed
    const TJobSlot slot_;
    QTimer* poll_;
    std::unique_ptr<TWorkerThread> job_;
    TErasedSteps steps_;
    bool reportsOwnFailure_ = false;
    QPointer<TFormPleaseWait> window_;
};

template <class Job>
bool TJobRunner::Run(std::unique_ptr<Job> job, TJobOptions options, TJobSteps<Job> steps) {
    Job* typed = job.get();
    TErasedSteps erased;
    if (steps.tick) erased.tick = [typed, tick = std::move(steps.tick)] { tick(*typed); };
    if (steps.done)
        erased.done = [done = std::move(steps.done)](TWorkerThread& ended) { done(static_cast<Job&>(ended)); };
    erased.closed = std::move(steps.closed);
    return Start(std::move(job), std::move(options), std::move(erased));
}

}  // namespace tandrel
