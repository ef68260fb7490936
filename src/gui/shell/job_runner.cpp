#include "gui/shell/job_runner.h"

#include <QTimer>

#include "gui/widgets/please_wait.h"
#include "scan/scan_model.h"

namespace tandrel {

namespace {

// Progress lines may end in a line break, which the status line would show
// as an empty second line.
std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

TJobRunner::TJobRunner(TViewHost& host, TJobSlot slot)
    : host_(host), model_(host.Model()), slot_(slot), poll_(new QTimer(this)) {
    setObjectName("JobRunner");
    poll_->setInterval(100);
    connect(poll_, &QTimer::timeout, this, &TJobRunner::Poll);
}

TJobRunner::~TJobRunner() { Stop(); }

void TJobRunner::Stop() {
    poll_->stop();
    if (job_) {
        model_.CancelOperation = true;
        job_.reset();  // waits for the worker
    }
    steps_ = {};
    if (window_) window_->deleteLater();
    window_ = nullptr;
}

TFormPleaseWait* TJobRunner::Window() const { return window_.data(); }

void TJobRunner::Cancel() {
    if (!job_) return;
    // The lock keeps the flag from turning while a worker is between its check and its change.
    std::lock_guard lock(model_.csTreemap);
    model_.CancelOperation = true;
}

bool TJobRunner::Start(std::unique_ptr<TWorkerThread> job, TJobOptions options, TErasedSteps steps) {
    if (job_ || !job) return false;
    model_.ClearForNewJob();
    job_ = std::move(job);
    steps_ = std::move(steps);
    reportsOwnFailure_ = options.reportsOwnFailure;
    // Made before the start: making it clears the token, which the worker may
    // already have set by then.
    if (options.window)
        window_ = MakeToolPleaseWait(host_.PleaseWaitSlot(slot_), model_, host_.HostWindow(), options.pause);
    host_.BusyChanged();
    job_->Start();
    if (window_) {
        if (options.setup) options.setup(*window_);
        if (options.show) ShowToolPleaseWait(*window_);
    }
    poll_->start();
    return true;
}

void TJobRunner::Poll() {
    if (window_) {
        window_->Step();
        host_.SetStatus(window_, WithoutLineEnd(model_.ProgressText.GetText()));
    }
    if (job_ && job_->threadRunning.load() && !model_.AppClosing.load()) {
        if (steps_.tick) steps_.tick();
        return;
    }
    End();
}

void TJobRunner::End() {
    poll_->stop();
    // Taken out first: done may start the next job on this runner.
    std::unique_ptr<TWorkerThread> job = std::move(job_);
    TErasedSteps steps = std::move(steps_);
    steps_ = {};
    if (job) job->WaitFor();
    if (window_) {
        // Deleted later: the slot lets go now, so the busy guard does too.
        QPointer<TFormPleaseWait>& slot = host_.PleaseWaitSlot(slot_);
        if (slot == window_) slot = nullptr;
        window_->close();
        window_ = nullptr;
        host_.BusyChanged();
    }
    if (model_.AppClosing.load()) {
        if (steps.closed) steps.closed();
        return;
    }
    if (job && job->Failed() && !reportsOwnFailure_) host_.AddErrorLine(job->ErrorText());
    if (job && steps.done) steps.done(*job);
}

}  // namespace tandrel
