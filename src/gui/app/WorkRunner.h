#pragma once
// Long work on a worker thread, for a window: connecting, preparation, export, import. The work runs on
// the thread pool while the window's events go on (it paints, answers and can be closed); a progress
// dialog, modal to the window, names the step, shows a percentage where the amount is known, and has a
// Cancel button. The call returns when the work has ended, so a handler reads as one sequence:
//
//     const auto built = runner.run(u"Preparing Arachne data..."_qs, [&](WorkRunner::Job& job) {
//         return buildArachneData(sources, header, job.progress());
//     });
//     if (!built) return; // cancelled: nothing changed
//     built->tables.commitTo(data); // on the window's thread, in one step
//
// The work must touch no model or widget: it reads what does not change while it runs and builds its
// result aside; the caller puts the result in place afterwards. A cancel that arrives before the work
// has ended discards its result, so a cancelled run never changes anything. A failure of the work is
// thrown again on the window's thread. A cancel is its own type (Cancelled), never a failure.
//
// Threads: a WorkRunner is made and called on the window's thread only; a Job is called from the worker.

#include "prepare/Progress.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

class QProgressDialog;
class QWidget;

namespace vantrel::app {

class WorkRunner : public QObject {
    Q_OBJECT
public:
    // What the work sees of the runner; every function may be called from the worker thread.
    class Job {
    public:
        // Names the step now running, for the dialog's label; the amount becomes unknown again.
        void setStep(const QString& step);
        // done of total (total 0: not known); false once a cancel is asked.
        bool report(int done, int total);
        bool cancelRequested() const { return state_.load() == Cancelled; }
        // Enters the last step (a save, say), which a cancel no longer stops: from here the work's
        // effect stands. False when a cancel came first: the work must then stop without its effect.
        bool enterFinalStep(const QString& step);
        // report() and the work's own names of its steps as a core Progress.
        Progress progress() {
            return {[this](int done, int total) { return report(done, total); },
                    [this](const QString& step) { enterStep(step); }};
        }
        // cancelRequested() as a question a database wait asks (db::Interrupt).
        std::function<bool()> interrupt() const {
            return [this] { return cancelRequested(); };
        }

    private:
        friend class WorkRunner;
        enum State { Running, Cancelled, Final };
        void cancel();                       // Running -> Cancelled; nothing in the final step
        void nameStep(const QString& step);  // the amount goes on
        void enterStep(const QString& step); // a step the work names: nameStep, then the runner's hook
        std::function<void(const QString&)> onStep_;
        QString step() const;

        mutable std::mutex mutex_;
        QString step_;
        std::atomic<int> done_{0};
        std::atomic<int> total_{0};
        std::atomic<int> state_{Running};
    };

    explicit WorkRunner(QWidget* window);
    ~WorkRunner() override;

    bool isBusy() const { return busy_; }
    // The dialog of the running work; nullptr when idle.
    QProgressDialog* dialog() const;

    // Runs work(job) on a worker thread and waits for it while events go on. Returns its result, or
    // nothing when the work was cancelled; rethrows its failure. One work at a time: throws Error when
    // busy.
    template <typename Work> auto run(const QString& step, Work work) {
        using Result = decltype(work(std::declval<Job&>()));
        std::optional<Result> result;
        runErased(step, [&](Job& job) { result.emplace(work(job)); });
        if (cancelled_) result.reset();
        return result;
    }
    // The same for work without a result: true when it ran to its end, false when cancelled.
    bool runVoid(const QString& step, const std::function<void(Job&)>& work);

    // Asks the running work to stop and waits until it has (events go on meanwhile). Nothing when idle.
    void cancelAndWait();

    // Runs on the worker thread before each work, given the work's step, and as the work enters each step
    // it names, while the window is busy: a test holds the work there to see what the window shows and
    // lets a user do meanwhile. Set it while idle.
    void setBeforeWork(std::function<void(const QString& step)> hook) { beforeWork_ = std::move(hook); }

Q_SIGNALS:
    // Work starts (its dialog is shown, the work not yet started) or has ended.
    void busyChanged(bool busy);

private:
    void runErased(const QString& step, const std::function<void(Job&)>& work);
    void updateDialog();

    QWidget* window_;
    QPointer<QProgressDialog> dialog_;
    Job* job_ = nullptr;
    bool busy_ = false;
    bool cancelled_ = false;
    std::function<void()> waitForEnd_;
    std::function<void(const QString&)> beforeWork_;
};

// The message shown when the user cancelled the work of `step`: nothing has changed.
QString cancelledMessage(const QString& step);

} // namespace vantrel::app
