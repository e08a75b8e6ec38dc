/*
 * Runs grid operations so a failure reaches an error reporter instead of escaping, and merges
 * repeated requests for deferred work into one call.
 */
#include "grid/GridGuard.h"

#include "Error.h"

#include <QTimer>

#include <utility>

namespace vantrel::grid {

bool guarded(const ErrorReporter& report, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const Error& e) {
        report(e.message());
    } catch (const std::exception& e) {
        report(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void inNextTurn(QObject* context, bool& queued, const std::function<void()>& work) {
    // std::exchange sets the flag and returns its old value, so only the first request queues a
    // call; the flag clears before work runs, so work may queue another turn, and `queued` is
    // captured by reference, so it must outlive the timer.
    if (std::exchange(queued, true)) return;
    QTimer::singleShot(0, context, [&queued, work] {
        queued = false;
        work();
    });
}

} // namespace vantrel::grid
