#pragma once
// How a grid's parts run their work: an operation of the dataset that may fail, its failure's message
// going to the grid's error reporter (its errorOccurred signal, or a message box) instead of up through
// Qt's event loop; and work put off to the next turn of the event loop.

#include <QString>

class QObject;

#include <functional>

namespace vantrel::grid {

using ErrorReporter = std::function<void(const QString& message)>;

// Runs `action`; an Error or another std::exception is reported. True when it ran through.
bool guarded(const ErrorReporter& report, const std::function<void()>& action);

// Runs `work` in the next turn of the event loop (while `context` lives), once however often asked
// meanwhile; `queued` is true until it runs.
void inNextTurn(QObject* context, bool& queued, const std::function<void()>& work);

} // namespace vantrel::grid
