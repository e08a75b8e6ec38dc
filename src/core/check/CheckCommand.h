#pragma once
// `vantrel-cli check --strict`: the check of one file, printed for people or scripts. Kept apart from the
// command line's parsing so that any parser can call it with the values it parsed.

#include "check/Check.h"
#include "exchange/XMLDocument.h"

#include <QTextStream>

namespace vantrel::check {

struct CheckCommand {
    QString file;
    QString namespaceUri;
    bool warningsAsErrors = false;                        // warnings decide the exit status as errors do
    bool json = false;                                    // --format json
    qint64 maxInputSize = exchange::kDefaultMaxInputSize; // a larger file is refused
};

// The exit status that findings give: 0 when none counts, 3 when an error (or, with warningsAsErrors, a
// warning) is among them.
inline constexpr int kCheckFailed = 3;
int checkStatus(const std::vector<Finding>& findings, bool warningsAsErrors);

// One finding a line, "severity rule path: message", then the summary by rule; or one JSON object
// {"findings": [...], "summary": {"errors", "warnings", "rules": {rule: count}}}, each finding with its
// severity, rule, path and message and in plain words its record, problem and what to do
// (check/FindingText.h).
void printFindings(QTextStream& out, const std::vector<Finding>& findings, bool json);

// Checks the file, prints the findings to `out` and returns the exit status. Throws Error when the file
// cannot be read or is not an exchange document.
int runCheck(const CheckCommand& command, QTextStream& out);

} // namespace vantrel::check
