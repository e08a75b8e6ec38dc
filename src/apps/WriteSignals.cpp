/*
 * Ignores SIGXFSZ and SIGPIPE on POSIX so failing writes return errors.
 */
#include "WriteSignals.h"

#include <csignal>

namespace vantrel {

void ignoreWriteSignals() {
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

} // namespace vantrel
