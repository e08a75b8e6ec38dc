#pragma once
// The message of the Error that an action throws, or empty text when it throws none.

#include "Error.h"

#include <QString>

#include <functional>

namespace vantrel::test {

inline QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

} // namespace vantrel::test
