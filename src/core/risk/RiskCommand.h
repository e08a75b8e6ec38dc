#pragma once
// `vantrel-cli risks`: the red-flag tests of one exchange document, printed for people or scripts. Kept
// apart from the command line's parsing so that any parser can call it with the values it parsed.

#include "exchange/XMLDocument.h"
#include "risk/RiskTests.h"

#include <QTextStream>

namespace vantrel::risk {

struct RiskCommand {
    QString file;
    QString namespaceUri;
    bool json = false; // --format json
    Parameters parameters;
    qint64 maxInputSize = exchange::kDefaultMaxInputSize;
};

// The exit status when a test flagged something; 0 when none did, so that a scheduled run can act on it.
inline constexpr int kRisksFlagged = 4;

// One finding a line, "test project: message [expenses ...]", then each test's count (or why it did not
// run) and the Benford conformity of the programme; or one JSON object {"tests": [...], "findings": [...],
// "benford": {...}}.
void printRiskReport(QTextStream& out, const Report& report, bool json);

// "test.parameter=value" as the command line gives it, into `parameters`; false for any other form, or
// a test or parameter that does not exist.
bool parseParameter(const QString& text, Parameters& parameters);

// Reads the file into staging tables of its own, runs the tests, prints the report and returns the exit
// status. Throws Error when the file cannot be read or is not an exchange document.
int runRisks(const RiskCommand& command, QTextStream& out, const Progress& progress = {});

} // namespace vantrel::risk
