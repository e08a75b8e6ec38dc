#pragma once
// The one error type of the core. Its message is what the user reads, in the window's error dialog or on
// the command line's stderr.

#include <QString>
#include <stdexcept>

namespace vantrel {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// Work stopped because the user asked for it: not a failure, so not an Error. A progress callback that
// answers false, or a wait for a server given up, throws it; the window's runner drops it with the work's
// result, and nothing that did not ask for a cancel ever sees one.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Cancelled"; }
};

} // namespace vantrel
