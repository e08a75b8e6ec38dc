#pragma once
// The one error guard of the windows. Every handler runs its work inside guarded(): a vantrel::Error (or
// any std::exception) ends the handler and reaches the user as the standard error dialog with the error's
// message; the window stays usable. Nothing is rolled back here: the core's own operations decide that.
//
// The dialog goes through a replaceable reporter, so tests can record messages instead of being blocked
// by a modal box.

#include "Error.h"

#include <QString>

#include <exception>
#include <functional>
#include <utility>

class QWidget;

namespace vantrel::app {

using ErrorReporter = std::function<void(QWidget* parent, const QString& message)>;

// Shows `message` through the current reporter (by default QMessageBox::critical, parented to `parent`).
void reportError(QWidget* parent, const QString& message);
// Replaces the reporter; an empty function restores the standard dialog. Returns the previous one.
ErrorReporter setErrorReporter(ErrorReporter reporter);

// Runs `work`; returns true when it ended normally, false when it failed and the failure was reported.
template <class Work> bool guarded(QWidget* parent, Work&& work) {
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const Error& e) {
        reportError(parent, e.message());
    } catch (const std::exception& e) {
        reportError(parent, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace vantrel::app
