/*
 * Sends error messages through a single replaceable reporter, which starts as a critical message
 * box titled with the application's name.
 */
#include "app/ErrorGuard.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace vantrel::app {

namespace {

void standardDialog(QWidget* parent, const QString& message) {
    QMessageBox::critical(parent, QCoreApplication::applicationName(), message);
}

ErrorReporter& currentReporter() {
    static ErrorReporter reporter = standardDialog;
    return reporter;
}

} // namespace

void reportError(QWidget* parent, const QString& message) {
    currentReporter()(parent, message);
}

ErrorReporter setErrorReporter(ErrorReporter reporter) {
    ErrorReporter previous = std::move(currentReporter());
    // An empty reporter is never stored, so reportError always has a function to call.
    currentReporter() = reporter ? std::move(reporter) : ErrorReporter(standardDialog);
    return previous;
}

} // namespace vantrel::app
