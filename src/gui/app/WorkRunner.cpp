/*
 * Job is the state the worker thread and the window's thread share: the step name under a mutex,
 * and the amount and the Running/Cancelled/Final state in atomics. runErased owns a run from start
 * to end. It shows the dialog, starts the work on the thread pool and spins a local event loop
 * until the future finishes, while a timer copies the job's step and amount into the dialog. A
 * cancel, from the dialog or from cancelAndWait, only moves the job's state; the work sees it
 * through report() or cancelRequested().
 */
#include "app/WorkRunner.h"

#include "Error.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace vantrel::app {

namespace {
constexpr int kDialogIntervalMs = 50; // how often the dialog shows the work's progress
}

void WorkRunner::Job::setStep(const QString& step) {
    nameStep(step);
    done_ = 0;
    total_ = 0;
}

void WorkRunner::Job::nameStep(const QString& step) {
    const std::lock_guard lock(mutex_);
    step_ = step;
}

void WorkRunner::Job::enterStep(const QString& step) {
    nameStep(step);
    if (onStep_) onStep_(step);
}

QString WorkRunner::Job::step() const {
    const std::lock_guard lock(mutex_);
    return step_;
}

bool WorkRunner::Job::report(int done, int total) {
    done_ = done;
    total_ = total;
    return !cancelRequested();
}

bool WorkRunner::Job::enterFinalStep(const QString& step) {
    int running = Running;
    // The state moves only from Running. Once Cancelled, there is no final step; once Final,
    // cancel() finds no Running state and has no effect.
    if (!state_.compare_exchange_strong(running, Final)) return false;
    setStep(step);
    return true;
}

void WorkRunner::Job::cancel() {
    int running = Running;
    state_.compare_exchange_strong(running, Cancelled);
}

WorkRunner::WorkRunner(QWidget* window) : QObject(window), window_(window) {}

WorkRunner::~WorkRunner() = default;

QProgressDialog* WorkRunner::dialog() const {
    return dialog_.data();
}

bool WorkRunner::runVoid(const QString& step, const std::function<void(Job&)>& work) {
    runErased(step, work);
    return !cancelled_;
}

void WorkRunner::runErased(const QString& step, const std::function<void(Job&)>& work) {
    if (busy_) throw Error(QStringLiteral("Other work is still running"));
    Job job;
    job.setStep(step);
    job.onStep_ = beforeWork_;
    job_ = &job;
    busy_ = true;
    cancelled_ = false;

    auto* dialog = new QProgressDialog(step, QStringLiteral("Cancel"), 0, 0, window_);
    dialog->setObjectName(QStringLiteral("WorkProgress"));
    dialog->setWindowTitle(QCoreApplication::applicationName());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    // Capturing job by reference holds because the dialog is deleted below, before job goes out of
    // scope.
    connect(dialog, &QProgressDialog::canceled, this, [&job] { job.cancel(); });
    dialog_ = dialog;
    dialog->show();
    Q_EMIT busyChanged(true); // the dialog is there: whoever listens may already cancel

    std::exception_ptr failure;
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setInterval(kDialogIntervalMs);
    connect(&timer, &QTimer::timeout, this, &WorkRunner::updateDialog);
    timer.start();
    // The worker captures locals by reference; the waitForFinished below keeps them alive until
    // the worker has returned.
    watcher.setFuture(QtConcurrent::run([&work, &job, &failure, &step, before = beforeWork_] {
        try {
            if (before) before(step);
            work(job);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    // Lets cancelAndWait, called from an event handled inside the loop, block until the work has
    // ended.
    waitForEnd_ = [&watcher] { watcher.waitForFinished(); };
    loop.exec();
    // The loop also ends when the application quits: the work must have ended before its state goes.
    watcher.waitForFinished();
    timer.stop();

    waitForEnd_ = nullptr;
    dialog->disconnect(this);
    delete dialog;
    job_ = nullptr;
    busy_ = false;
    // This is read from the job's state, so a cancel that came after enterFinalStep leaves the
    // state Final and does not count.
    cancelled_ = job.cancelRequested();
    Q_EMIT busyChanged(false);
    // A cancelled run changes nothing, whatever the work did before it stopped.
    if (!cancelled_ && failure) std::rethrow_exception(failure);
}

void WorkRunner::updateDialog() {
    if (!job_ || !dialog_) return;
    const QString step = job_->step();
    if (dialog_->labelText() != step) dialog_->setLabelText(step);
    const int total = job_->total_.load();
    const int done = job_->done_.load();
    if (total > 0) {
        dialog_->setMaximum(100);
        // The value is the percentage of the known amount: done 30 of 120 gives 25. A done beyond
        // total is capped at 100, and the 64-bit product keeps 100 × done from overflowing int.
        dialog_->setValue(static_cast<int>(100LL * std::min(done, total) / total));
    } else {
        dialog_->setMaximum(0);
        dialog_->setValue(0);
    }
}

void WorkRunner::cancelAndWait() {
    if (!busy_ || !job_) return;
    job_->cancel();
    if (waitForEnd_) waitForEnd_();
}

QString cancelledMessage(const QString& step) {
    QString what = step;
    // Trailing dots are dropped: "Saving..." gives "Saving was cancelled. Nothing was changed."
    while (what.endsWith(u'.'))
        what.chop(1);
    return what + QStringLiteral(" was cancelled. Nothing was changed.");
}

} // namespace vantrel::app
