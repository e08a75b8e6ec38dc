#pragma once
// A modal progress dialog for long work that runs on the user-interface thread (preparation, export,
// import). It blocks input to the windows while the work runs and lets them repaint: at once when it
// opens, and at each report() from the work. Closes when destroyed.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

namespace vantrel::app {

class WorkProgress {
public:
    WorkProgress(QWidget* parent, const QString& label);
    ~WorkProgress();
    WorkProgress(const WorkProgress&) = delete;
    WorkProgress& operator=(const WorkProgress&) = delete;

    // For the work to call as it goes: `done` of `total` steps (total 0: unknown). Repaints at most every
    // few tens of milliseconds, so it costs nothing when called per row. Always returns true: the work
    // cannot be cancelled halfway.
    bool report(int done, int total);

private:
    void repaint();

    QPointer<QProgressDialog> dialog_;
    QElapsedTimer sinceRepaint_;
};

} // namespace vantrel::app
