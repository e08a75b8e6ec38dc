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

} // namespace vantrel
